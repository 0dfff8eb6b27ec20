// A list box with a check box before each item. Each item's state follows it through changes of Items.
#pragma once

#include "platform/ui/StdCtrls.h"

#include <vector>

class TCheckListBox : public TCustomListBox {
    DECLARE_CLASS(TCheckListBox, TCustomListBox)
public:
    explicit TCheckListBox(TComponent* owner);

    bool Checked(Integer index) const { return State(index) == cbChecked; }
    void SetChecked(Integer index, bool value) { SetState(index, value ? cbChecked : cbUnchecked); }
    TCheckBoxState State(Integer index) const;
    void SetState(Integer index, TCheckBoxState value);
    bool ItemEnabled(Integer index) const;
    void SetItemEnabled(Integer index, bool value);
    bool AllowGrayed() const { return m_allowGrayed; }
    void SetAllowGrayed(bool value) { m_allowGrayed = value; }
    // The check box's rectangle within an item.
    TRect CheckRect(Integer index) const;

    // The user's toggles (a click on the box, the space bar) fire it after the state changed.
    TNotifyEvent OnClickCheck;

protected:
    void ItemsRemapped(const std::vector<Integer>& oldIndex) override;
    void DrawItem(Integer index, TRect rect, TOwnerDrawState state) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;

private:
    struct TItemState {
        TCheckBoxState State = cbUnchecked;
        bool Enabled = true;
    };
    void CheckIndex(Integer index) const;
    void UserToggle(Integer index);

    std::vector<TItemState> m_states;
    bool m_allowGrayed = false;
};
