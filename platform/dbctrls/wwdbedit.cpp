// The grid library's data-aware edit and the button of its combo editors.
#include "platform/dbctrls/wwdbedit.h"

#include "platform/rtl/TypInfo.h"

namespace {
constexpr Integer kButtonWidth = 17;
}

void TwwComboButton::Paint()
{
    TSpeedButton::Paint();
    if (!DownArrow || !Glyph()->Empty() || !Caption().empty())
        return;
    // Centres a triangle 6 wide and 3 high, moved one pixel right and down while pressed. A button
    // of 17 by 21 gives x = 8 and y = 10, so the corners are (5,9), (11,9) and (8,12).
    const Integer x = Width() / 2 + (State() == bsDown ? 1 : 0);
    const Integer y = Height() / 2 + (State() == bsDown ? 1 : 0);
    TCanvas* canvas = Canvas();
    const TColor color = Enabled() ? clBtnText : clGrayText;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(color);
    canvas->Pen()->SetColor(color);
    canvas->Polygon({{x - 3, y - 1}, {x + 3, y - 1}, {x, y + 2}});
}

TwwDBCustomCombo::TwwDBCustomCombo(TComponent* owner) : TwwDBCustomEdit(owner)
{
    m_button = TwwComboButton::Create(this);
    // The combo keeps a plain pointer to the button; this notice lets Notification clear it if the
    // button is destroyed first.
    m_button->FreeNotification(this);
    m_button->OnClick = [this](TObject*) { ButtonClick(); };
    m_button->SetParent(this);
    SetBounds(Left(), Top(), 121, 21);
    // BoundsChanged places the button only on a change of size, so the constructor also places it
    // itself.
    PlaceButton();
}

void TwwDBCustomCombo::Notification(TComponent* component, TOperation operation)
{
    TwwDBCustomEdit::Notification(component, operation);
    if (operation == opRemove && component == m_button)
        m_button = nullptr;
}

void TwwDBCustomCombo::SetShowButton(bool value)
{
    if (value == m_showButton)
        return;
    m_showButton = value;
    if (m_button)
        m_button->SetVisible(value);
    PlaceButton();
}

void TwwDBCustomCombo::SetButtonStyle(TwwComboButtonStyle value)
{
    if (value == m_buttonStyle)
        return;
    m_buttonStyle = value;
    if (m_button) {
        m_button->SetCaption(value == cbsEllipsis ? "..." : "");
        m_button->DownArrow = value == cbsDownArrow;
    }
    Invalidate();
}

void TwwDBCustomCombo::PlaceButton()
{
    if (!m_button)
        return;
    const TRect client = ClientRect();
    // The button fills the full client height at the right edge: in a client area 117 wide it
    // starts at 100.
    m_button->SetBounds(client.Width() - kButtonWidth, 0, kButtonWidth, client.Height());
}

void TwwDBCustomCombo::BoundsChanged(bool moved, bool sized)
{
    TwwDBCustomEdit::BoundsChanged(moved, sized);
    if (sized)
        PlaceButton();
}

void TwwDBCustomCombo::DropDown()
{
    if (m_droppedDown)
        return;
    // The flag is set before the event, so a handler sees the combo as dropped down and may call
    // CloseUp. A second DropDown while open does nothing.
    m_droppedDown = true;
    OnDropDown(this);
}

void TwwDBCustomCombo::CloseUp(bool)
{
    if (!m_droppedDown)
        return;
    // Cleared before OnCloseUp, so a handler that calls CloseUp again returns at once and one that
    // calls DropDown can reopen.
    m_droppedDown = false;
    OnCloseUp(this);
}

void TwwDBCustomCombo::ButtonClick()
{
    if (!m_showButton || !Enabled())
        return;
    // The combo takes the focus before it drops, so that leaving it later sends the exit message
    // on which Dispatch closes the list.
    if (CanFocus() && !Focused())
        SetFocus();
    if (m_droppedDown)
        CloseUp(false);
    else
        DropDown();
}

void TwwDBCustomCombo::KeyDown(Word& key, TShiftState shift)
{
    if (key == VK_DOWN && shift.Contains(ssAlt)) {
        key = 0;
        // Alt+Down on an open list accepts the choice, while a click on the button cancels it.
        if (m_droppedDown)
            CloseUp(true);
        else
            DropDown();
        return;
    }
    TwwDBCustomEdit::KeyDown(key, shift);
}

LRESULT TwwDBCustomCombo::DialogCode() const
{
    // Asks for all keys only while dropped down; at other times Enter and Escape stay with the
    // form's default and cancel buttons.
    return TwwDBCustomEdit::DialogCode() | (m_droppedDown ? DLGC_WANTALLKEYS : 0);
}

void TwwDBCustomCombo::Dispatch(TMessage& message)
{
    // A click elsewhere closes the list; one on the combo or its button is the combo's own business.
    const auto* sender = reinterpret_cast<const TControl*>(message.LParam);
    // The pointer is only compared, never followed, since other messages carry something else in
    // LParam. The button is exempt because its press would otherwise close the list and the click
    // that follows would open it again.
    if (message.Msg == CM_EXIT || (message.Msg == CM_CANCELMODE && sender != this && sender != m_button))
        CloseUp(false);
    TwwDBCustomEdit::Dispatch(message);
}

PUBLISHED(TwwComboButton, TSpeedButton)
{
}

PUBLISHED(TwwDBCustomEdit, TCustomDBEdit)
{
}

PUBLISHED(TwwDBEdit, TwwDBCustomEdit)
{
}

PUBLISHED(TwwDBCustomCombo, TwwDBCustomEdit)
{
    property("ButtonStyle", &TwwDBCustomCombo::ButtonStyle, &TwwDBCustomCombo::SetButtonStyle);
    property("ShowButton", &TwwDBCustomCombo::ShowButton, &TwwDBCustomCombo::SetShowButton).Default(true);
    property("OnCloseUp", &TwwDBCustomCombo::OnCloseUp);
    property("OnDropDown", &TwwDBCustomCombo::OnDropDown);
}
