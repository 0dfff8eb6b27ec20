#include "controls/GSpdBtn.h"

#include "platform/graphics/Glyphs.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Dialogs.h"

void TGSpeedButton::SetGlyphIndex(Integer value)
{
    if (m_glyphIndex == value)
        return;
    m_glyphIndex = value;
    SetCaption(IntToStr(value));
    try {
        LoadGlyph();
    } catch (const Exception&) {
        MessageDlg("读取 BMP 发生错误", mtError, {mbOK}, 0);
    }
}

void TGSpeedButton::LoadGlyph()
{
    // A number the library does not hold (negative ones included) must not reach it.
    if (m_glyphIndex < 1 || m_glyphIndex > GetMaxBmpID()) {
        SetGlyph(nullptr);
        return;
    }
    TBitmap bitmap;
    if (!LoadBmp(&bitmap, m_glyphIndex) || bitmap.Height() <= 0)
        return;
    SetGlyph(&bitmap);
    SetCaption("");
    SetNumGlyphs(std::max(1, bitmap.Width() / bitmap.Height()));
}

PUBLISHED(TGSpeedButton, TSpeedButton)
{
    property("GlyphIndex", &TGSpeedButton::GlyphIndex, &TGSpeedButton::SetGlyphIndex).Default(0);
    property("HintIndex", &TGSpeedButton::HintIndex).Default(0);
    // The picture always comes from GlyphIndex, so it is never written.
    property("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph).Stored(false);
}
