// Standard controls. This unit starts with the push button that dialogs and modal forms are closed with; the
// other standard controls (labels, edits, check boxes, list and combo boxes, ...) join it here.
#pragma once

#include "platform/ui/Controls.h"

// A control that is pushed or checked.
class TButtonControl : public TWinControl {
    DECLARE_CLASS(TButtonControl, TWinControl)
public:
    explicit TButtonControl(TComponent* owner);
};

// A push button. Clicking it sets its form's ModalResult (when it has one) and fires OnClick; Enter clicks
// the default button unless another button has the focus, Escape clicks the cancel button.
class TButton : public TButtonControl {
    DECLARE_CLASS(TButton, TButtonControl)
public:
    explicit TButton(TComponent* owner);

    bool Default() const { return m_default; }
    void SetDefault(bool value);
    bool Cancel = false;
    TModalResult ModalResult = mrNone;
    // The button Enter clicks now: the default one while no other button has the focus, or the focused one.
    bool Active() const { return m_active; }

    void Click() override;
    void Dispatch(TMessage& message) override;

protected:
    void KeyUp(Word& key, TShiftState shift) override;

private:
    bool m_default = false;
    bool m_active = false;
};
