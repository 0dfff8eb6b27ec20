// TGSpeedButton: a speed button whose glyph comes by number from the glyph library, so form resources
// carry the number, never the picture.
#pragma once

#include "platform/ui/Buttons.h"

class TGSpeedButton : public TSpeedButton {
    DECLARE_CLASS(TGSpeedButton, TSpeedButton)
public:
    explicit TGSpeedButton(TComponent* owner) : TSpeedButton(owner) {}

    // 0 (and anything below 1) means no glyph; the caption shows the number until a glyph is loaded.
    Integer GlyphIndex() const { return m_glyphIndex; }
    void SetGlyphIndex(Integer value);
    // Kept and streamed; nothing reads it.
    Integer HintIndex = 0;

private:
    void LoadGlyph();

    Integer m_glyphIndex = 0;
};
