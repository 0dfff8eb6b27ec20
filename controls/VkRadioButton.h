// TVkRadioButton: a radio button that paints its own caption over the system's drawing. Checking it
// unchecks the other TVkRadioButtons directly on the same parent.
#pragma once

#include "platform/ui/StdCtrls.h"

class TVkRadioButton : public TButtonControl {
    DECLARE_CLASS(TVkRadioButton, TButtonControl)
public:
    explicit TVkRadioButton(TComponent* owner);

    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    bool Checked() const { return m_checked; }
    void SetChecked(bool value);

    // The button's own click checks it; OnClick follows from the change.
    void Click() override;
    void Dispatch(TMessage& message) override;

protected:
    void KeyUp(Word& key, TShiftState shift) override;
    void Paint() override;

private:
    void PaintCaption();

    TAlignment m_alignment = taRightJustify;
    bool m_checked = false;
};
