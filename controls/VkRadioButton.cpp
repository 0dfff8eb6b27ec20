/*
 * Draws a radio button with its caption and unchecks its siblings when it becomes checked. A
 * click, a released space bar and a change from code all end in SetChecked, which alone changes
 * the state. The inherited click runs from there, on a change to checked and not while loading.
 * Painting draws the circle first and then the caption, whose fill must leave the circle free.
 */
#include "controls/VkRadioButton.h"

#include "controls/Publishing.h"
#include "controls/VKCheckBox.h"

namespace {

constexpr LRESULT DlgcRadioButton = 0x2000 | 0x0040;
constexpr Integer CircleSize = 13;

} // namespace

TVkRadioButton::TVkRadioButton(TComponent* owner) : TButtonControl(owner)
{
    ControlStyle = {csSetCaption, csDoubleClicks, csClickEvents, csCaptureMouse};
    SetBounds(0, 0, 113, 17);
}

void TVkRadioButton::SetAlignment(TAlignment value)
{
    if (m_alignment == value)
        return;
    m_alignment = value;
    Invalidate();
}

void TVkRadioButton::SetChecked(bool value)
{
    // Also ends a click on a button already checked: nothing is repainted and no click event
    // follows.
    if (m_checked == value)
        return;
    m_checked = value;
    SetTabStop(value);
    Invalidate();
    if (!value)
        return;
    UncheckSiblings(this);
    // The inherited Click has to be named here: the override would only call SetChecked again,
    // which returns at once as the value is already set.
    if (!ComponentState().Contains(csLoading))
        TButtonControl::Click();
}

void TVkRadioButton::Click()
{
    SetChecked(true);
}

void TVkRadioButton::KeyUp(Word& key, TShiftState shift)
{
    TButtonControl::KeyUp(key, shift);
    if (key == VK_SPACE && shift.Empty())
        Click();
}

void TVkRadioButton::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_GETDLGCODE:
        message.Result = DlgcRadioButton;
        return;
    case CM_DIALOGCHAR:
        if (IsAccel(message.CharCode(), Caption()) && CanFocus()) {
            SetFocus();
            message.Result = 1;
            return;
        }
        break;
    case CM_ENABLEDCHANGED:
        TButtonControl::Dispatch(message);
        Invalidate();
        return;
    default: break;
    }
    TButtonControl::Dispatch(message);
}

void TVkRadioButton::Paint()
{
    TCanvas* canvas = Canvas();
    const TRect client = ClientRect();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(client);
    // Centred: in a height of 17 the circle runs from 2 to 15.
    const Integer top = (client.Height() - CircleSize) / 2;
    TRect circle = m_alignment == taRightJustify
                       ? Rect(0, top, CircleSize, top + CircleSize)
                       : Rect(client.Right - CircleSize, top, client.Right, top + CircleSize);
    canvas->DrawFrameControl(circle, DFC_BUTTON,
                             DFCS_BUTTONRADIO | (m_checked ? DFCS_CHECKED : 0) | (Enabled() ? 0 : DFCS_INACTIVE));
    PaintCaption();
}

void TVkRadioButton::PaintCaption()
{
    // The caption sits after the circle whichever side the circle is on.
    TCanvas* canvas = Canvas();
    TRect r = ClientRect();
    r.Left += CaptionGlyphWidth(Font()->Size());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->Pen()->SetColor(Color());
    // With the circle on the right this fill would reach over it and wipe it out, as Paint draws
    // the circle before the caption.
    if (m_alignment == taRightJustify)
        canvas->Rectangle(Rect(r.Left - 4, r.Top - 4, r.Right + 4, r.Bottom + 4));
    canvas->Font()->Assign(Font());
    // Must follow Assign, which would put the control's own colour back.
    if (!Enabled())
        canvas->Font()->SetColor(clGrayText);
    canvas->Brush()->SetStyle(bsClear);
    canvas->DrawText(Caption(), r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

PUBLISHED(TVkRadioButton, TButtonControl)
{
    YR_CONTROLS_PUBLISH_CONTROL();
    property("Alignment", &TVkRadioButton::Alignment, &TVkRadioButton::SetAlignment).Default(taRightJustify);
    property("Checked", &TVkRadioButton::Checked, &TVkRadioButton::SetChecked).Default(false);
    property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false);
}
