// TFCheckListBox: an owner-drawn list box whose items carry a checked flag, drawn as a Wingdings mark
// (boxes or arrows) before the text. Each item owns its flag: it moves with the item when the items are
// sorted, inserted or deleted.
#pragma once

#include "controls/ControlEvents.h"
#include "platform/ui/StdCtrls.h"

#include <vector>

using TCheckEvent = TIndexEvent;

class TFCheckListBox : public TCustomListBox {
    DECLARE_CLASS(TFCheckListBox, TCustomListBox)
public:
    explicit TFCheckListBox(TComponent* owner);

    // Side of the mark area; a value not below the item height becomes the item height.
    Integer BoxSize() const { return m_boxSize; }
    void SetBoxSize(Integer value);
    TColor BarColor() const { return m_barColor; }
    void SetBarColor(TColor value);
    // 0 no mark; 1 checked box / empty box; 2 the inverse; 3 up arrow / down arrow; 4 the inverse.
    Integer CheckStyle() const { return m_checkStyle; }
    void SetCheckStyle(Integer value);

    bool GetChecked(Integer index) const;
    // Stores the flag, repaints the item and fires OnCheck, also when the flag did not change.
    void SetChecked(Integer index, bool value);
    void Toggle(Integer index) { SetChecked(index, !GetChecked(index)); }
    // The mark area of an item, in client coordinates.
    TRect MarkRect(Integer index) const;

    TCheckEvent OnCheck;

protected:
    virtual void DoCheck(Integer index);
    void DrawItem(Integer index, TRect rect, TOwnerDrawState state) override;
    void ItemsRemapped(const std::vector<Integer>& oldIndex) override;
    void KeyDown(Word& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;

private:
    void CheckIndex(Integer index) const;
    void DrawMark(TCanvas* canvas, const TRect& item, bool checked, bool selected);

    std::vector<bool> m_checked;
    Integer m_boxSize = 18;
    TColor m_barColor = clActiveCaption;
    Integer m_checkStyle = 1;
};
