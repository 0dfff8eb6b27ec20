/*
 * Draws a check box from one picture per state and handles its clicks, keys and focus. The state
 * is the index for both the pictures and their resource names, and the setters repaint after a
 * change. Mouse clicks and the space bar go through Click, which toggles and then fires the event,
 * while an accelerator key calls Toggle directly. Painting enters through PaintWindow, which
 * readies the canvas that Paint and its helpers draw on.
 */
#include "controls/BtChkBox.h"

#include "controls/ControlImages.h"
#include "controls/Publishing.h"

#include <algorithm>

namespace {

constexpr LRESULT DlgcButton = 0x2000;

// Indexed by TCheckBoxState like m_glyphs, so the order must follow that type: unchecked, checked,
// grayed.
const char* const StateResource[] = {"UNCHECKED", "CHECKED", "GRAYED"};

} // namespace

TBitCheckBox::TBitCheckBox(TComponent* owner) : TCustomControl(owner)
{
    ControlStyle = {csSetCaption, csCaptureMouse, csClickEvents, csDoubleClicks};
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
    // Loads the library pictures into bitmaps that already exist; each frame count stays at its
    // initial 1.
    for (size_t i = 0; i < m_glyphs.size(); ++i)
        LoadControlBitmap(m_glyphs[i].Bitmap.get(), StateResource[i]);
}

TBitCheckBox::~TBitCheckBox() = default;

void TBitCheckBox::SetAlignment(TLeftRight value)
{
    if (m_alignment == value)
        return;
    m_alignment = value;
    Invalidate();
}

// Only repaints: setting the state from code does not fire OnClick.
void TBitCheckBox::SetState(TCheckBoxState value)
{
    if (m_state == value)
        return;
    m_state = value;
    Invalidate();
}

// The control keeps ownership. Drawing on the returned bitmap neither repaints the control nor
// updates the frame count; SetGlyph does both.
TBitmap* TBitCheckBox::Glyph(TCheckBoxState state) const
{
    return m_glyphs[state].Bitmap.get();
}

void TBitCheckBox::SetGlyph(TCheckBoxState state, const TBitmap* value)
{
    TStateGlyph& glyph = m_glyphs[state];
    if (!value || value->Empty())
        LoadControlBitmap(glyph.Bitmap.get(), StateResource[state]);
    else
        glyph.Bitmap->Assign(value);
    const TBitmap& bitmap = *glyph.Bitmap;
    // Frames are taken to be square and side by side: 26 x 13 gives 2, 13 x 13 gives 1, and 39 x
    // 13 is limited to 2. If the width is no multiple of the height, as in 20 x 13, the previous
    // count stays.
    if (bitmap.Height() > 0 && bitmap.Width() % bitmap.Height() == 0)
        glyph.NumGlyphs = std::clamp(bitmap.Width() / bitmap.Height(), 1, 2);
    Invalidate();
}

Integer TBitCheckBox::NumGlyphs(TCheckBoxState state) const
{
    return m_glyphs[state].NumGlyphs;
}

void TBitCheckBox::SetNumGlyphs(TCheckBoxState state, Integer value)
{
    // Limited before the comparison, so writing 5 where 2 is already set causes no repaint.
    value = std::clamp(value, 1, 2);
    if (m_glyphs[state].NumGlyphs == value)
        return;
    m_glyphs[state].NumGlyphs = value;
    Invalidate();
}

void TBitCheckBox::Toggle()
{
    switch (m_state) {
    case cbUnchecked: SetState(AllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
    }
}

void TBitCheckBox::Click()
{
    // Toggled before the inherited call, so an OnClick handler reads the new state. The focus
    // comes last and is tested then, because the handler may have hidden or disabled the control.
    Toggle();
    TCustomControl::Click();
    if (Showing() && CanFocus())
        SetFocus();
}

void TBitCheckBox::KeyPress(char& key)
{
    // The inherited call lets OnKeyPress see the key first; a handler that changes the space to
    // something else prevents the click.
    TCustomControl::KeyPress(key);
    if (key == ' ')
        Click();
}

void TBitCheckBox::DoEnter()
{
    TCustomControl::DoEnter();
    // The focus frame is part of Paint, so gaining the focus needs a repaint, as does losing it in
    // DoExit.
    Invalidate();
}

void TBitCheckBox::DoExit()
{
    TCustomControl::DoExit();
    Invalidate();
}

void TBitCheckBox::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_GETDLGCODE:
        message.Result = DlgcButton | DLGC_WANTCHARS;
        return;
    case CM_DIALOGCHAR:
        // The accelerator toggles without OnClick.
        if (Enabled() && CanFocus() && IsAccel(message.CharCode(), Caption())) {
            SetFocus();
            // The focus may not arrive, for instance when the control being left takes it back;
            // the state then stays as it is. The key counts as handled either way.
            if (Focused())
                Toggle();
            message.Result = 1;
            return;
        }
        break;
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
    case CM_COLORCHANGED:
        // The inherited handling goes first, so the repaint already uses the new text, font or
        // colour.
        TCustomControl::Dispatch(message);
        Invalidate();
        return;
    default: break;
    }
    TCustomControl::Dispatch(message);
}

void TBitCheckBox::PaintWindow(HDC dc)
{
    if (dc == 0)
        return;
    m_painter.Paint(dc, this, false, [this] { Paint(); });
}

TRect TBitCheckBox::CaptionRect()
{
    TCanvas* canvas = Canvas();
    const TBitmap* picture = Glyph(m_state);
    // The count is kept at 1 or 2, so the division cannot fail. A picture 13 wide with one frame
    // puts the caption at 17.
    const Integer frameWidth = picture->Width() / NumGlyphs(m_state);
    const AnsiString caption = Caption();
    const TSize extent = canvas->TextExtent(caption);
    TRect rect;
    rect.Left = m_alignment == taLeftJustify ? 1 : frameWidth + 4;
    rect.Right = rect.Left + extent.cx;
    // The measured text includes the ampersand, which is drawn as an underline and takes no room
    // of its own.
    if (caption.find('&') != AnsiString::npos)
        rect.Right -= canvas->TextWidth("&");
    // With a client height of 17 and text 13 high, Top is 2 - 2 = 0 and Bottom is 16.
    rect.Top = (ClientHeight() - extent.cy) / 2 - 2;
    rect.Bottom = rect.Top + extent.cy + 3;
    TRect clipped;
    IntersectRect(clipped, rect, ClientRect());
    return clipped;
}

void TBitCheckBox::Paint()
{
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
    const TRect caption = CaptionRect();
    DrawCaption(caption);
    if (Focused()) {
        // The frame is one pixel larger than the caption on each side, except where left, top or
        // bottom already touch the edge.
        TRect focus = caption;
        if (focus.Left > 0)
            --focus.Left;
        if (focus.Top > 0)
            --focus.Top;
        ++focus.Right;
        if (focus.Bottom < Height())
            ++focus.Bottom;
        canvas->DrawFocusRect(focus);
    }
    DrawGlyph();
}

void TBitCheckBox::DrawCaption(const TRect& rect)
{
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetStyle(bsClear);
    constexpr Cardinal format = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    const AnsiString caption = Caption();
    if (!Enabled()) {
        // A highlight copy one pixel down and right, with the grey text over it, makes the caption
        // look embossed.
        if (Ctl3D) {
            TRect raised = rect;
            OffsetRect(raised, 1, 1);
            canvas->Font()->SetColor(clBtnHighlight);
            canvas->DrawText(caption, raised, format);
        }
        canvas->Font()->SetColor(clGrayText);
    }
    TRect text = rect;
    canvas->DrawText(caption, text, format);
    // Undoes the colour and brush changes, so the next drawing on this canvas does not inherit
    // them.
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetStyle(bsSolid);
}

void TBitCheckBox::DrawGlyph()
{
    const TBitmap* picture = Glyph(m_state);
    const Integer frames = NumGlyphs(m_state);
    const Integer frameWidth = picture->Width() / frames;
    if (frameWidth <= 0)
        return;
    const Integer x = m_alignment == taLeftJustify ? ClientWidth() - frameWidth : 0;
    const Integer y = (ClientHeight() - picture->Height()) / 2;
    // The second frame serves a disabled control: with a 26 x 13 picture, columns 13 to 25 are
    // copied. With a single frame the picture looks the same enabled or disabled.
    const Integer frame = !Enabled() && frames == 2 ? 1 : 0;
    const TRect source = Rect(frame * frameWidth, 0, (frame + 1) * frameWidth, picture->Height());
    Canvas()->Brush()->SetColor(Color());
    Canvas()->BrushCopy(Bounds(x, y, frameWidth, picture->Height()), picture, source, picture->TransparentColor());
}

PUBLISHED(TBitCheckBox, TCustomControl)
{
    YR_CONTROLS_PUBLISH_CONTROL();
    // The defaults must match the values a new control starts with, since a property equal to its
    // default is not written to the form. The pictures are not stored at all.
    property("Alignment", &TBitCheckBox::Alignment, &TBitCheckBox::SetAlignment).Default(taRightJustify);
    property("AllowGrayed", &TBitCheckBox::AllowGrayed).Default(false);
    property("State", &TBitCheckBox::State, &TBitCheckBox::SetState).Default(cbUnchecked);
    property("Checked", &TBitCheckBox::Checked, &TBitCheckBox::SetChecked).Default(false);
    property("Ctl3D", &TBitCheckBox::Ctl3D).Default(true);
    property("CheckedGlyph", &TBitCheckBox::CheckedGlyph, &TBitCheckBox::SetCheckedGlyph).Stored(false);
    property("UncheckedGlyph", &TBitCheckBox::UncheckedGlyph, &TBitCheckBox::SetUncheckedGlyph).Stored(false);
    property("GrayedGlyph", &TBitCheckBox::GrayedGlyph, &TBitCheckBox::SetGrayedGlyph).Stored(false);
    property("CheckedNumGlyphs", &TBitCheckBox::CheckedNumGlyphs, &TBitCheckBox::SetCheckedNumGlyphs).Default(1);
    property("UncheckedNumGlyphs", &TBitCheckBox::UncheckedNumGlyphs, &TBitCheckBox::SetUncheckedNumGlyphs)
        .Default(1);
    property("GrayedNumGlyphs", &TBitCheckBox::GrayedNumGlyphs, &TBitCheckBox::SetGrayedNumGlyphs).Default(1);
    property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
}

PUBLISHED(TToskCheckBox, TBitCheckBox)
{
}
