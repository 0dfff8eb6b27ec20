// Buttons with glyphs: the bitmap button (a push button with a picture) and the speed button (a graphic
// control for tool bars, which can stay down and work in groups). A glyph holds NumGlyphs frames side by side:
// up, disabled, clicked and down.
#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/ui/StdCtrls.h"

PUBLISHED_ENUM(TBitBtnKind, bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore,
               bkAll);
PUBLISHED_ENUM(TButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom);
PUBLISHED_ENUM(TButtonState, bsUp, bsDisabled, bsDown, bsExclusive);
using TNumGlyphs = Integer;

// The glyph and its frames, shared by both buttons.
class TButtonGlyph {
public:
    TButtonGlyph();
    TBitmap* Glyph() const { return m_glyph.get(); }
    void SetGlyph(const TBitmap* glyph);
    TNumGlyphs NumGlyphs() const { return m_numGlyphs; }
    // 1 to 4; other numbers are ignored.
    void SetNumGlyphs(TNumGlyphs value);
    // The frame for a state (the up frame when the glyph has no frame for it).
    TRect FrameRect(TButtonState state) const;
    TSize FrameSize() const;
    // Draws the glyph and the caption inside rect.
    void Draw(TCanvas* canvas, const TRect& rect, const AnsiString& caption, TButtonLayout layout, Integer margin,
              Integer spacing, TButtonState state) const;
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TBitmap, TObjectFree> m_glyph;
    TNumGlyphs m_numGlyphs = 1;
};

// A push button with a glyph. Kind gives the standard buttons their caption, glyph and modal result.
class TBitBtn : public TButton {
    DECLARE_CLASS(TBitBtn, TButton)
public:
    explicit TBitBtn(TComponent* owner);

    TBitmap* Glyph() const { return m_glyph.Glyph(); }
    void SetGlyph(const TBitmap* glyph) { m_glyph.SetGlyph(glyph); }
    TNumGlyphs NumGlyphs() const { return m_glyph.NumGlyphs(); }
    void SetNumGlyphs(TNumGlyphs value) { m_glyph.SetNumGlyphs(value); }
    TBitBtnKind Kind() const { return m_kind; }
    void SetKind(TBitBtnKind value);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout value);
    Integer Margin() const { return m_margin; }
    void SetMargin(Integer value);
    Integer Spacing() const { return m_spacing; }
    void SetSpacing(Integer value);

    void Click() override;

protected:
    void Paint() override;

private:
    TButtonGlyph m_glyph;
    TBitBtnKind m_kind = bkCustom;
    TButtonLayout m_layout = blGlyphLeft;
    Integer m_margin = -1;
    Integer m_spacing = 4;
};

// A graphic button. With a GroupIndex it stays down when clicked and the others of its group on the same
// parent go up; AllowAllUp lets a click raise the last one. Clicks by the mouse and Click() fire OnClick.
class TSpeedButton : public TGraphicControl {
    DECLARE_CLASS(TSpeedButton, TGraphicControl)
public:
    explicit TSpeedButton(TComponent* owner);

    TBitmap* Glyph() const { return m_glyph.Glyph(); }
    void SetGlyph(const TBitmap* glyph) { m_glyph.SetGlyph(glyph); }
    TNumGlyphs NumGlyphs() const { return m_glyph.NumGlyphs(); }
    void SetNumGlyphs(TNumGlyphs value) { m_glyph.SetNumGlyphs(value); }
    bool Flat() const { return m_flat; }
    void SetFlat(bool value);
    bool Down() const { return m_down; }
    void SetDown(bool value);
    Integer GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(Integer value);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool value);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout value);
    Integer Margin() const { return m_margin; }
    void SetMargin(Integer value);
    Integer Spacing() const { return m_spacing; }
    void SetSpacing(Integer value);
    // Drawn pressed: down, or held by the mouse.
    TButtonState State() const { return m_state; }
    TCanvas* Canvas() const { return m_painter.Canvas(); }

    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;

private:
    void UpdateExclusive();

    TButtonGlyph m_glyph;
    bool m_flat = false;
    bool m_down = false;
    Integer m_groupIndex = 0;
    bool m_allowAllUp = false;
    TButtonLayout m_layout = blGlyphLeft;
    Integer m_margin = -1;
    Integer m_spacing = 4;
    TButtonState m_state = bsUp;
    bool m_mouseInControl = false;
    TControlPainter m_painter;
};
