/*
 * Keeps a square button at the right edge of a linked control and turns a click into a look-up
 * request to the window of that control's owner. Setting the link, the gap or the alignment flag
 * places the button again through Align. Click moves the focus first and sends the request only
 * once the control has it.
 */
#include "controls/F2Button.h"

#include "platform/rtl/TypInfo.h"
#include "platform/ui/Dialogs.h"

void SendF2Request(TComponent* owner, TWinControl* control)
{
    auto* form = dynamic_cast<TWinControl*>(owner);
    if (!form || !control)
        return;
    // The pointer is cast to TObject before it becomes a number, so the receiver must cast LParam
    // back to TObject first. SendMessage returns only after the window has handled the request.
    SendMessage(form->Handle(), WM_F2REQUEST, 0, reinterpret_cast<LPARAM>(static_cast<TObject*>(control)));
}

TF2Button::TF2Button(TComponent* owner) : TGSpeedButton(owner)
{
    SetGlyphIndex(8);
    SetFlat(true);
}

void TF2Button::SetAutoAlign(bool value)
{
    m_autoAlign = value;
    Align();
}

void TF2Button::SetGap(Byte value)
{
    if (m_gap == value)
        return;
    m_gap = value;
    Align();
}

bool TF2Button::ServedElsewhere(const TWinControl* control) const
{
    // Only buttons owned by the parent are seen: two buttons on a panel (which owns nothing) pass.
    const TWinControl* parent = Parent();
    if (!parent)
        return false;
    for (Integer i = 0; i < parent->ComponentCount(); ++i) {
        const auto* other = dynamic_cast<const TF2Button*>(parent->Components(i));
        if (other && other->m_f2Control == control) {
            if (other != this)
                MessageDlg("不能同时有两个 F2Button 指到同一个 Edit.", mtError, {mbOK}, 0);
            // Also true when this button already holds the control; then there is no message and
            // the link stays.
            return true;
        }
    }
    return false;
}

void TF2Button::SetF2Control(TWinControl* control)
{
    if (control && ServedElsewhere(control))
        return;
    // The link changes before Align, which reads it; with null the button stays where it was.
    ReplaceLink(m_f2Control, control);
    Align();
}

void TF2Button::Align()
{
    if (!m_f2Control || !m_autoAlign)
        return;
    const Integer side = m_f2Control->Height();
    // A control at left 10, 100 wide and 21 high, with a gap of 2, puts a 21 by 21 button at 112.
    SetBounds(m_f2Control->Left() + m_f2Control->Width() + m_gap, m_f2Control->Top(), side, side);
}

void TF2Button::Click()
{
    TGSpeedButton::Click();
    // Checked after the inherited click, whose handler may have changed or disabled the control.
    if (!m_f2Control || !m_f2Control->Enabled())
        return;
    if (m_f2Control->CanFocus())
        m_f2Control->SetFocus();
    // SetFocus can fail to take hold, for instance when leaving another control moves the focus
    // elsewhere; no request goes out then.
    if (m_f2Control->Focused())
        SendF2Request(m_f2Control->Owner(), m_f2Control);
}

void TF2Button::Notification(TComponent* component, TOperation operation)
{
    TGSpeedButton::Notification(component, operation);
    // A freed edit must not stay behind as the button's target.
    if (operation == opRemove && component == m_f2Control)
        m_f2Control = nullptr;
}

PUBLISHED(TF2Button, TGSpeedButton)
{
    property("AutoAlign", &TF2Button::AutoAlign, &TF2Button::SetAutoAlign).NoDefault();
    property("F2Control", &TF2Button::F2Control, &TF2Button::SetF2Control);
    property("Gap", &TF2Button::Gap, &TF2Button::SetGap).NoDefault();
}
