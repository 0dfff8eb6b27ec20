#include "platform/ui/CheckLst.h"

#include "platform/graphics/WinGDI.h"
#include "platform/rtl/TypInfo.h"

namespace {

constexpr Integer kCheckWidth = 13;

} // namespace

TCheckListBox::TCheckListBox(TComponent* owner) : TCustomListBox(owner)
{
}

void TCheckListBox::CheckIndex(Integer index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

TCheckBoxState TCheckListBox::State(Integer index) const
{
    CheckIndex(index);
    return index < static_cast<Integer>(m_states.size()) ? m_states[index].State : cbUnchecked;
}

void TCheckListBox::SetState(Integer index, TCheckBoxState value)
{
    CheckIndex(index);
    m_states.resize(Count());
    if (m_states[index].State == value)
        return;
    m_states[index].State = value;
    Invalidate();
}

bool TCheckListBox::ItemEnabled(Integer index) const
{
    CheckIndex(index);
    return index < static_cast<Integer>(m_states.size()) ? m_states[index].Enabled : true;
}

void TCheckListBox::SetItemEnabled(Integer index, bool value)
{
    CheckIndex(index);
    m_states.resize(Count());
    if (m_states[index].Enabled == value)
        return;
    m_states[index].Enabled = value;
    Invalidate();
}

void TCheckListBox::ItemsRemapped(const std::vector<Integer>& oldIndex)
{
    TCustomListBox::ItemsRemapped(oldIndex);
    std::vector<TItemState> states(oldIndex.size());
    for (std::size_t i = 0; i < oldIndex.size(); ++i) {
        const Integer old = oldIndex[i];
        if (old >= 0 && old < static_cast<Integer>(m_states.size()))
            states[i] = m_states[old];
    }
    m_states = std::move(states);
}

TRect TCheckListBox::CheckRect(Integer index) const
{
    const TRect item = ItemRect(index);
    const Integer top = item.Top + (item.Height() - kCheckWidth) / 2;
    return {item.Left + 2, top, item.Left + 2 + kCheckWidth, top + kCheckWidth};
}

void TCheckListBox::UserToggle(Integer index)
{
    if (index < 0 || index >= Count() || !ItemEnabled(index) || !Enabled())
        return;
    switch (State(index)) {
    case cbUnchecked: SetState(index, cbChecked); break;
    case cbChecked: SetState(index, m_allowGrayed ? cbGrayed : cbUnchecked); break;
    case cbGrayed: SetState(index, cbUnchecked); break;
    }
    if (OnClickCheck)
        OnClickCheck(this);
}

void TCheckListBox::KeyPress(char& key)
{
    TCustomListBox::KeyPress(key);
    if (key == ' ') {
        UserToggle(ItemIndex());
        key = 0;
    }
}

void TCheckListBox::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TCustomListBox::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    const Integer index = ItemAtPos({x, y}, true);
    if (index >= 0 && PtInRect(CheckRect(index), TPoint{x, y}))
        UserToggle(index);
}

void TCheckListBox::DrawItem(Integer index, TRect rect, TOwnerDrawState state)
{
    // The box stands before the item; the item (or the owner) draws to its right.
    TCanvas* canvas = Canvas();
    const TColor itemColor = canvas->Brush()->Color();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(TRect(rect.Left, rect.Top, rect.Left + kCheckWidth + 4, rect.Bottom));
    TRect box = CheckRect(index);
    const TCheckBoxState checkState = State(index);
    UINT flags = DFCS_BUTTONCHECK;
    if (checkState == cbChecked)
        flags |= DFCS_CHECKED;
    else if (checkState == cbGrayed)
        flags |= DFCS_CHECKED | DFCS_INACTIVE;
    if (!ItemEnabled(index))
        flags |= DFCS_INACTIVE;
    canvas->DrawFrameControl(box, DFC_BUTTON, flags);
    canvas->Brush()->SetColor(itemColor);
    rect.Left += kCheckWidth + 4;
    if (!ItemEnabled(index)) {
        state.Include(odDisabled);
        canvas->Font()->SetColor(clGrayText);
    }
    TCustomListBox::DrawItem(index, rect, state);
}

PUBLISHED(TCheckListBox, TCustomListBox)
{
    property("AllowGrayed", &TCheckListBox::AllowGrayed, &TCheckListBox::SetAllowGrayed).Default(false);
    property("OnClickCheck", &TCheckListBox::OnClickCheck);
}
