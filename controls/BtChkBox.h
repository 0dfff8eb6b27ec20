// TBitCheckBox: a check box drawn entirely by itself from three state pictures, by default the library's
// "CHECKED", "UNCHECKED" and "GRAYED". TToskCheckBox is the same box under the selection panel's name.
#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/ui/StdCtrls.h"

#include <array>
#include <memory>

// taRightJustify: picture at the left, caption right of it; taLeftJustify: caption left, picture at the
// right edge.
using TLeftRight = TAlignment;

class TBitCheckBox : public TCustomControl {
    DECLARE_CLASS(TBitCheckBox, TCustomControl)
public:
    explicit TBitCheckBox(TComponent* owner);
    ~TBitCheckBox() override;

    TLeftRight Alignment() const { return m_alignment; }
    void SetAlignment(TLeftRight value);
    bool AllowGrayed = false;
    TCheckBoxState State() const { return m_state; }
    void SetState(TCheckBoxState value);
    bool Checked() const { return m_state == cbChecked; }
    void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
    // The embossed grey caption of a disabled box.
    bool Ctl3D = true;

    // A state's picture: writing null (or an empty bitmap) reloads the library picture, any other is copied.
    TBitmap* CheckedGlyph() const { return Glyph(cbChecked); }
    void SetCheckedGlyph(const TBitmap* value) { SetGlyph(cbChecked, value); }
    TBitmap* UncheckedGlyph() const { return Glyph(cbUnchecked); }
    void SetUncheckedGlyph(const TBitmap* value) { SetGlyph(cbUnchecked, value); }
    TBitmap* GrayedGlyph() const { return Glyph(cbGrayed); }
    void SetGrayedGlyph(const TBitmap* value) { SetGlyph(cbGrayed, value); }
    // Frames in a picture, 1 or 2; the second is the disabled look.
    Integer CheckedNumGlyphs() const { return NumGlyphs(cbChecked); }
    void SetCheckedNumGlyphs(Integer value) { SetNumGlyphs(cbChecked, value); }
    Integer UncheckedNumGlyphs() const { return NumGlyphs(cbUnchecked); }
    void SetUncheckedNumGlyphs(Integer value) { SetNumGlyphs(cbUnchecked, value); }
    Integer GrayedNumGlyphs() const { return NumGlyphs(cbGrayed); }
    void SetGrayedNumGlyphs(Integer value) { SetNumGlyphs(cbGrayed, value); }

    TBitmap* Glyph(TCheckBoxState state) const;
    void SetGlyph(TCheckBoxState state, const TBitmap* value);
    Integer NumGlyphs(TCheckBoxState state) const;
    void SetNumGlyphs(TCheckBoxState state, Integer value);

    // Unchecked -> grayed (when AllowGrayed) or checked; checked -> unchecked; grayed -> checked.
    virtual void Toggle();
    // A click toggles, fires OnClick and takes the focus.
    void Click() override;
    TCanvas* Canvas() const { return m_painter.Canvas(); }
    // The rectangle the caption is drawn in (client coordinates), for the focus frame as well.
    TRect CaptionRect();

    void Dispatch(TMessage& message) override;

protected:
    void KeyPress(char& key) override;
    void DoEnter() override;
    void DoExit() override;
    void PaintWindow(HDC dc) override;
    void Paint() override;

private:
    struct TStateGlyph {
        std::unique_ptr<TBitmap> Bitmap = std::make_unique<TBitmap>();
        Integer NumGlyphs = 1;
    };
    void DrawCaption(const TRect& rect);
    void DrawGlyph();

    TLeftRight m_alignment = taRightJustify;
    TCheckBoxState m_state = cbUnchecked;
    std::array<TStateGlyph, 3> m_glyphs;
    TControlPainter m_painter;
};

class TToskCheckBox : public TBitCheckBox {
    DECLARE_CLASS(TToskCheckBox, TBitCheckBox)
public:
    explicit TToskCheckBox(TComponent* owner) : TBitCheckBox(owner) {}
};
