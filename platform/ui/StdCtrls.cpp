#include "platform/ui/StdCtrls.h"

#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"

namespace {

constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_BUTTON = 0x2000;

} // namespace

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner)
{
}

TButton::TButton(TComponent* owner) : TButtonControl(owner)
{
    ControlStyle = {csSetCaption, csDoubleClicks, csClickEvents, csCaptureMouse};
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
}

void TButton::SetDefault(bool value)
{
    if (m_default == value)
        return;
    m_default = value;
    // Every button of the form works out again which one Enter clicks.
    if (TCustomForm* form = GetParentForm(this))
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
    else
        m_active = value;
    Invalidate();
}

void TButton::Click()
{
    if (TCustomForm* form = GetParentForm(this); form && ModalResult != mrNone)
        form->ModalResult = ModalResult;
    TButtonControl::Click();
}

void TButton::KeyUp(Word& key, TShiftState shift)
{
    TButtonControl::KeyUp(key, shift);
    if (key == VK_SPACE && shift.Empty())
        Click();
}

void TButton::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case CM_DIALOGKEY: {
        const Word key = message.CharCode();
        if (((key == VK_RETURN && m_active) || (key == VK_ESCAPE && Cancel)) &&
            KeyDataToShiftState(message.LParam).Empty() && CanFocus()) {
            Click();
            message.Result = 1;
            return;
        }
        break;
    }
    case CM_FOCUSCHANGED: {
        auto* sender = reinterpret_cast<TWinControl*>(message.LParam);
        const bool active = dynamic_cast<TButton*>(sender) ? sender == this : m_default;
        if (active != m_active) {
            m_active = active;
            Invalidate();
        }
        break;
    }
    case WM_GETDLGCODE:
        message.Result = DLGC_BUTTON | (m_active ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        return;
    default: break;
    }
    TButtonControl::Dispatch(message);
}

PUBLISHED(TButtonControl, TWinControl)
{
}

PUBLISHED(TButton, TButtonControl)
{
    property("Cancel", &TButton::Cancel).Default(false);
    property("Caption", &TControl::Caption, &TControl::SetCaption);
    property("Default", &TButton::Default, &TButton::SetDefault).Default(false);
    property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
    property("Font", &TControl::Font, &TControl::SetFont);
    property("ModalResult", &TButton::ModalResult).Default(mrNone);
    property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
    property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true);
    property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
    property("OnClick", &TControl::OnClick);
    property("OnEnter", &TWinControl::OnEnter);
    property("OnExit", &TWinControl::OnExit);
    property("OnKeyDown", &TWinControl::OnKeyDown);
    property("OnKeyPress", &TWinControl::OnKeyPress);
    property("OnKeyUp", &TWinControl::OnKeyUp);
    property("OnMouseDown", &TControl::OnMouseDown);
    property("OnMouseMove", &TControl::OnMouseMove);
    property("OnMouseUp", &TControl::OnMouseUp);
}
