/*
 * Keeps one flag per list item and paints it as a glyph in front of the text. The flags sit in
 * m_checked, matched to the items by position; the vector may be shorter than the list, and a
 * missing entry counts as unchecked. The space key and a left click on the mark both go through
 * Toggle to SetChecked, which stores the flag, repaints and then raises the event. When items
 * move, ItemsRemapped rebuilds the vector so that positions match again.
 */
#include "controls/ChkList.h"

#include "controls/Publishing.h"

namespace {

// Counted from the client's left edge by both DrawMark and MarkRect; the painted mark and the area
// that takes the click must share it.
constexpr Integer MarkLeft = 4;
constexpr Integer TextGap = 8;

struct TMark {
    char Glyph;
    TColor Color;
};

// Wingdings: $FE a ticked box, $A8 an empty box, $E9 an up arrow, $EA a down arrow.
TMark MarkOf(Integer style, bool checked)
{
    const TMark ticked{'\xFE', clRed};
    const TMark empty{'\xA8', clBlack};
    const TMark up{'\xE9', clRed};
    const TMark down{'\xEA', clBlack};
    switch (style) {
    case 1: return checked ? ticked : empty;
    case 2: return checked ? empty : ticked;
    case 3: return checked ? up : down;
    // Any style other than 1 to 3 lands here. Style 0 does not arrive from DrawItem, which draws
    // marks only for styles above 0.
    default: return checked ? down : up;
    }
}

} // namespace

TFCheckListBox::TFCheckListBox(TComponent* owner) : TCustomListBox(owner)
{
    // With the fixed style all rows share ItemHeight, on which the centring of mark and text
    // relies.
    SetStyle(lbOwnerDrawFixed);
    Font()->SetName("宋体");
    Font()->SetSize(11);
    SetItemHeight(24);
}

void TFCheckListBox::SetBoxSize(Integer value)
{
    // Clamped before the comparison, so with an item height of 24 a second request for 30 finds 24
    // already stored and does not repaint.
    value = std::min(value, ItemHeight());
    if (m_boxSize == value)
        return;
    m_boxSize = value;
    Invalidate();
}

void TFCheckListBox::SetBarColor(TColor value)
{
    if (m_barColor == value)
        return;
    m_barColor = value;
    Invalidate();
}

void TFCheckListBox::SetCheckStyle(Integer value)
{
    if (m_checkStyle == value)
        return;
    m_checkStyle = value;
    Invalidate();
}

void TFCheckListBox::CheckIndex(Integer index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

bool TFCheckListBox::GetChecked(Integer index) const
{
    CheckIndex(index);
    // The length test comes first because flags are allocated late: a list whose flags were never
    // set has an empty vector and answers false.
    return index < static_cast<Integer>(m_checked.size()) && m_checked[index];
}

void TFCheckListBox::SetChecked(Integer index, bool value)
{
    CheckIndex(index);
    if (GetChecked(index) != value) {
        // Grows to the item count before the write and does not shrink: 5 items with 2 stored
        // flags give 5 flags, the three new ones false.
        m_checked.resize(std::max<size_t>(m_checked.size(), Count()), false);
        m_checked[index] = value;
        Invalidate();
    }
    DoCheck(index);
}

void TFCheckListBox::DoCheck(Integer index)
{
    if (OnCheck)
        OnCheck(this, index);
}

void TFCheckListBox::ItemsRemapped(const std::vector<Integer>& oldIndex)
{
    TCustomListBox::ItemsRemapped(oldIndex);
    // An old index outside the stored flags, such as -1, leaves the item unchecked. Flags {true,
    // false, false} with oldIndex {2, -1, 0} become {false, false, true}.
    std::vector<bool> checked(oldIndex.size(), false);
    for (size_t i = 0; i < oldIndex.size(); ++i) {
        const Integer old = oldIndex[i];
        if (old >= 0 && old < static_cast<Integer>(m_checked.size()))
            checked[i] = m_checked[old];
    }
    m_checked = std::move(checked);
}

TRect TFCheckListBox::MarkRect(Integer index) const
{
    const TRect item = ItemRect(index);
    // Must stay the same centring as in DrawMark: item height 24 and box size 18 put the mark 3
    // pixels below the item's top.
    const Integer top = item.Top + (ItemHeight() - m_boxSize) / 2;
    return Rect(MarkLeft, top, m_boxSize + MarkLeft, top + m_boxSize);
}

void TFCheckListBox::DrawItem(Integer index, TRect rect, TOwnerDrawState state)
{
    TCanvas* canvas = Canvas();
    const bool selected = state.Contains(odSelected);
    if (selected)
        canvas->Brush()->SetColor(m_barColor);
    canvas->FillRect(rect);
    // A font sized in points has a negative Height, so the sum centres the text: 24 and -15 give
    // an offset of 4.
    const Integer y = rect.Top + (ItemHeight() + Font()->Height()) / 2;
    Integer x = rect.Left + TextGap;
    if (m_checkStyle > 0) {
        DrawMark(canvas, rect, GetChecked(index), selected);
        // DrawMark leaves the canvas font on Wingdings, so the list's own font has to come back
        // before the text is written.
        canvas->Font()->Assign(Font());
        if (selected)
            canvas->Font()->SetColor(clHighlightText);
        x = rect.Left + m_boxSize + TextGap;
    }
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(x, y, Items()->Strings(index));
    canvas->Brush()->SetStyle(bsSolid);
}

void TFCheckListBox::DrawMark(TCanvas* canvas, const TRect& item, bool checked, bool selected)
{
    const TMark mark = MarkOf(m_checkStyle, checked);
    TFont* font = canvas->Font();
    font->SetName("Wingdings");
    font->SetCharset(DEFAULT_CHARSET);
    font->SetHeight(m_boxSize);
    // Only black marks switch to the highlight colour on a selected row; red ones stay red.
    font->SetColor(mark.Color == clBlack && selected ? clHighlightText : mark.Color);
    canvas->Brush()->SetStyle(bsClear);
    const Integer top = item.Top + (ItemHeight() - m_boxSize) / 2;
    canvas->TextOut(MarkLeft, top, AnsiString(1, mark.Glyph));
    canvas->Brush()->SetStyle(bsSolid);
}

void TFCheckListBox::KeyDown(Word& key, TShiftState shift)
{
    TCustomListBox::KeyDown(key, shift);
    // Tested after the inherited call, which gets the key by reference and may have changed it.
    if (key == VK_SPACE && ItemIndex() >= 0)
        Toggle(ItemIndex());
}

void TFCheckListBox::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TCustomListBox::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    const Integer index = ItemAtPos({x, y}, true);
    if (index < 0)
        return;
    const TRect mark = MarkRect(index);
    // Right and bottom edges are exclusive: with box size 18 the mark takes x from 4 to 21.
    if (x >= mark.Left && x < mark.Right && y >= mark.Top && y < mark.Bottom)
        Toggle(index);
}

PUBLISHED(TFCheckListBox, TCustomListBox)
{
    YR_CONTROLS_PUBLISH_CONTROL();
    property("Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
    property("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight);
    property("BoxSize", &TFCheckListBox::BoxSize, &TFCheckListBox::SetBoxSize);
    property("BarColor", &TFCheckListBox::BarColor, &TFCheckListBox::SetBarColor);
    property("CheckStyle", &TFCheckListBox::CheckStyle, &TFCheckListBox::SetCheckStyle);
    property("OnCheck", &TFCheckListBox::OnCheck);
}
