// TF2Button: a flat look-up button glued to the right of an edit. A click focuses the edit and asks the
// edit's form for its look-up window with WM_F2REQUEST (Messages.h), as if F2 had been pressed in the edit.
#pragma once

#include "controls/GSpdBtn.h"

// Sends WM_F2REQUEST (WParam 0, LParam the control) to the window of the control's owner, when the owner
// is a windowed control; every sender of the controls library asks through here.
void SendF2Request(TComponent* owner, TWinControl* control);

class TF2Button : public TGSpeedButton {
    DECLARE_CLASS(TF2Button, TGSpeedButton)
public:
    explicit TF2Button(TComponent* owner);

    bool AutoAlign() const { return m_autoAlign; }
    void SetAutoAlign(bool value);
    TWinControl* F2Control() const { return m_f2Control; }
    void SetF2Control(TWinControl* control);
    Byte Gap() const { return m_gap; }
    void SetGap(Byte value);

    void Click() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    // Another button among the components of this one's parent already serving control.
    bool ServedElsewhere(const TWinControl* control) const;
    void Align();

    bool m_autoAlign = true;
    TWinControl* m_f2Control = nullptr;
    Byte m_gap = 2;
};
