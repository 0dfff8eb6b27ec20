// The grid library's data-aware combo box with mapped items.
#include "platform/dbctrls/wwdbcomb.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/StdCtrls.h"

namespace {

// An item with no tab serves as its own display text and, through AfterTab, as its own value. The
// split is at the first tab, so an item of three parts gives the first part here and leaves the
// other two, with their tab, as the value.
AnsiString BeforeTab(const AnsiString& item)
{
    const auto tab = item.find('\t');
    return tab == AnsiString::npos ? item : item.substr(0, tab);
}

AnsiString AfterTab(const AnsiString& item)
{
    const auto tab = item.find('\t');
    return tab == AnsiString::npos ? item : item.substr(tab + 1);
}

constexpr Integer kItemHeight = 16;

// Folds the letters a to z and leaves other bytes as they are, so FindByKey ignores case for plain
// letters alone.
char FoldCase(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

TwwDBCustomComboBox::TwwDBCustomComboBox(TComponent* owner) : TwwDBCustomCombo(owner), m_items(new TStringList())
{
    // Items() hands out the list itself, so callers can add or delete lines without SetItems. This
    // handler catches those changes too and keeps the shown text and index in step.
    m_items->OnChange = [this](TObject*) { ItemsChanged(); };
}

TwwDBCustomComboBox::~TwwDBCustomComboBox()
{
    // The handlers capture this box. They are unhooked before the list closes, so that closing it
    // cannot call back into a box that is being destroyed.
    m_items->OnChange = nullptr;
    if (m_list) {
        m_list->OnPick = nullptr;
        m_list->OnCancel = nullptr;
        // A list still open goes with the box, not with the application's window.
        m_list->Close();
    }
}

TStrings* TwwDBCustomComboBox::Items() const
{
    return m_items.get();
}

void TwwDBCustomComboBox::SetItems(const TStrings* items)
{
    m_items->Assign(items);
}

void TwwDBCustomComboBox::SetMapList(bool value)
{
    if (value == m_mapList)
        return;
    m_mapList = value;
    ItemsChanged();
}

void TwwDBCustomComboBox::SetStyle(TComboBoxStyle value)
{
    if (value == m_style)
        return;
    m_style = value;
    Invalidate();
}

// With a field and no unsaved typing, the text is read again from the field. Otherwise the text
// stays as the user left it and its index is looked up again in the new items.
void TwwDBCustomComboBox::ItemsChanged()
{
    // The shown text follows the items: a value that is mapped now shows its display text.
    if (Field() && !DataLink()->IsModified())
        DataChange();
    else
        m_itemIndex = IndexOfDisplay(Text());
}

AnsiString TwwDBCustomComboBox::ItemDisplay(Integer index) const
{
    if (index < 0 || index >= m_items->Count())
        return {};
    return m_mapList ? BeforeTab(m_items->Strings(index)) : m_items->Strings(index);
}

AnsiString TwwDBCustomComboBox::ItemValue(Integer index) const
{
    if (index < 0 || index >= m_items->Count())
        return {};
    return m_mapList ? AfterTab(m_items->Strings(index)) : m_items->Strings(index);
}

// An exact match wins over one that differs in case, even when it stands later: with the values
// "a" and "A", a search for "A" gives 1, not 0. An empty value finds nothing, even if an item's
// value part is empty.
Integer TwwDBCustomComboBox::IndexOfValue(const AnsiString& value) const
{
    if (value.empty())
        return -1;
    for (Integer i = 0; i < m_items->Count(); ++i)
        if (ItemValue(i) == value)
            return i;
    for (Integer i = 0; i < m_items->Count(); ++i)
        if (AnsiSameText(ItemValue(i), value))
            return i;
    return -1;
}

// Two items may share a display text; the first one is then found, and GetComboValue returns the
// value of that one.
Integer TwwDBCustomComboBox::IndexOfDisplay(const AnsiString& display) const
{
    if (display.empty())
        return -1;
    for (Integer i = 0; i < m_items->Count(); ++i)
        if (ItemDisplay(i) == display)
            return i;
    for (Integer i = 0; i < m_items->Count(); ++i)
        if (AnsiSameText(ItemDisplay(i), display))
            return i;
    return -1;
}

AnsiString TwwDBCustomComboBox::GetComboDisplay(const AnsiString& value) const
{
    const Integer index = IndexOfValue(value);
    return index >= 0 ? ItemDisplay(index) : value;
}

AnsiString TwwDBCustomComboBox::GetComboValue(const AnsiString& display) const
{
    const Integer index = IndexOfDisplay(display);
    return index >= 0 ? ItemValue(index) : display;
}

AnsiString TwwDBCustomComboBox::Value() const
{
    return GetComboValue(Text());
}

void TwwDBCustomComboBox::SetValue(const AnsiString& value)
{
    StoreText(GetComboDisplay(value));
}

void TwwDBCustomComboBox::SetItemIndex(Integer value)
{
    // An index out of range becomes -1. ItemDisplay(-1) is empty, so ShowItem then empties the box
    // instead of failing.
    if (value < -1 || value >= m_items->Count())
        value = -1;
    ShowItem(value);
}

void TwwDBCustomComboBox::ShowItem(Integer index)
{
    StoreText(ItemDisplay(index));
    // The index is set by hand after the text, because a search by text would stop at the first of
    // two items with the same display text.
    m_itemIndex = index;
    if (m_list)
        m_list->SetItemIndex(index);
    SelectAll();
    Invalidate();
}

AnsiString TwwDBCustomComboBox::FieldToText(TField* field) const
{
    if (m_mapList && !field->IsNull()) {
        // A stored value that no item maps falls through to the base class and is shown as the
        // field gives it.
        const Integer index = IndexOfValue(field->Text());
        if (index >= 0)
            return ItemDisplay(index);
    }
    return TwwDBCustomCombo::FieldToText(field);
}

void TwwDBCustomComboBox::TextToField(TField* field)
{
    // A cleared combo has no value.
    if (Text().empty()) {
        field->Clear();
        return;
    }
    field->SetText(Value());
}

void TwwDBCustomComboBox::Change()
{
    m_itemIndex = IndexOfDisplay(Text());
    TwwDBCustomCombo::Change();
}

void TwwDBCustomComboBox::PickItem(Integer index)
{
    if (index < 0 || index >= m_items->Count() || !EditCanModify())
        return;
    ShowItem(index);
    // The list closes before the field is written, so a value the field refuses raises its error
    // with the list already gone.
    CloseUp(true);
    // A choice from the list goes to the field at once; a refused one shows the field's value again.
    try {
        DataLink()->UpdateRecord();
    } catch (...) {
        Reset();
        throw;
    }
}

void TwwDBCustomComboBox::DropDown()
{
    if (DroppedDown())
        return;
    // Taken before the OnDropDown handler runs, so a later cancel returns to the item shown before
    // the drop, whatever the handler selects.
    m_indexBeforeDrop = m_itemIndex;
    TwwDBCustomCombo::DropDown();
    // The OnDropDown handler may have closed the combo again; no list window is opened then.
    if (!DroppedDown())
        return;
    if (!m_list) {
        m_list = TDropDownList::Create(this);
        // The window is made once and reused. It asks the box for each text by index, so it needs
        // no copy of the items, and its picks and cancels come back through PickItem and CloseUp.
        m_list->ItemText = [this](Integer index) { return ItemDisplay(index); };
        m_list->OnPick = [this](Integer index) { PickItem(index); };
        m_list->OnCancel = [this] { CloseUp(false); };
    }
    m_list->Font()->Assign(Font());
    m_list->SetItemIndex(m_itemIndex);
    // The count is read after OnDropDown has run, so a handler can fill the items just before they
    // are shown.
    m_list->Open(this, Width(), m_items->Count(), m_dropDownCount, kItemHeight);
}

void TwwDBCustomComboBox::CloseUp(bool accept)
{
    if (!DroppedDown())
        return;
    if (m_list)
        m_list->Close();
    // The arrow keys change the shown item while the list is open, and a cancel takes that back:
    // opened on item 2, moved to 4, then Escape shows item 2 again.
    if (!accept && m_itemIndex != m_indexBeforeDrop && m_indexBeforeDrop >= 0)
        ShowItem(m_indexBeforeDrop);
    // The base class comes last because it clears the dropped-down flag and raises OnCloseUp; the
    // handler then sees the final item.
    TwwDBCustomCombo::CloseUp(accept);
}

Integer TwwDBCustomComboBox::FindByKey(char key) const
{
    const Integer count = m_items->Count();
    for (Integer step = 1; step <= count; ++step) {
        // Starts after the current item and wraps round, coming to the current item last. With 3
        // items and index 2, the steps visit 0, 1 and 2; with no current item (-1), the first step
        // gives 0. With no items the loop does not run, so the remainder is never taken by zero.
        const Integer index = (m_itemIndex + step + count) % count;
        const AnsiString display = ItemDisplay(index);
        if (!display.empty() && FoldCase(display[0]) == FoldCase(key))
            return index;
    }
    return -1;
}

void TwwDBCustomComboBox::ClearValue()
{
    if (!EditCanModify())
        return;
    StoreText("");
    m_itemIndex = -1;
}

void TwwDBCustomComboBox::KeyDown(Word& key, TShiftState shift)
{
    // Zeroing the key keeps Enter and Escape from also acting on the field or the form after they
    // have closed the list.
    if (DroppedDown() && (key == VK_RETURN || key == VK_ESCAPE)) {
        CloseUp(key == VK_RETURN);
        key = 0;
        return;
    }
    if ((key == VK_UP || key == VK_DOWN) && !shift.Contains(ssAlt)) {
        const Integer next = std::clamp(m_itemIndex + (key == VK_UP ? -1 : 1), 0, m_items->Count() - 1);
        key = 0;
        if (m_items->Count() > 0 && next != m_itemIndex && EditCanModify())
            ShowItem(next);
        return;
    }
    if (!HasEdit() && key == VK_DELETE) {
        if (m_allowClearKey)
            ClearValue();
        key = 0;
        return;
    }
    TwwDBCustomCombo::KeyDown(key, shift);
}

void TwwDBCustomComboBox::KeyPress(char& key)
{
    // Escape and the other control characters except Backspace go to the base class even when the
    // box takes no typing.
    if (HasEdit() || key == '\x1b' || (static_cast<unsigned char>(key) < ' ' && key != '\b')) {
        TwwDBCustomCombo::KeyPress(key);
        return;
    }
    // A list takes no typing: a character moves to the next item beginning with it, the clear keys clear.
    if (key == '\b') {
        if (m_allowClearKey)
            ClearValue();
    } else if (const Integer index = FindByKey(key); index >= 0 && EditCanModify()) {
        ShowItem(index);
    }
    key = 0;
}

bool TwwDBCustomComboBox::UserReplace(const AnsiString& text)
{
    if (!HasEdit())
        return false;
    if (!TwwDBCustomCombo::UserReplace(text))
        return false;
    // An empty text means a deletion. Completing then would put back the letters the user has just
    // removed.
    if (m_showMatchText && !text.empty())
        MatchText();
    return true;
}

void TwwDBCustomComboBox::MatchText()
{
    const AnsiString typed = Text();
    const auto typedLength = static_cast<Integer>(typed.size());
    // Completion happens only with the caret at the end, so an insertion in the middle of the text
    // is left alone.
    if (SelStart() != typedLength)
        return;
    for (Integer i = 0; i < m_items->Count(); ++i) {
        const AnsiString display = ItemDisplay(i);
        if (display.size() > typed.size() && AnsiStartsText(typed, display)) {
            StoreText(display);
            // The completed part is selected, so the next typed character replaces it. After
            // typing "Be" with an item "Berlin", the text is "Berlin" with 4 characters selected
            // from position 2.
            Buffer().Select(typedLength, static_cast<Integer>(display.size()) - typedLength);
            return;
        }
    }
}

void TwwDBCustomComboBox::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (button == mbLeft) {
        // A list takes no caret: a click on it opens or closes the list.
        if (!HasEdit() && y < Height()) {
            if (CanFocus() && !Focused())
                SetFocus();
            DroppedDown() ? CloseUp(false) : DropDown();
            return;
        }
    }
    TwwDBCustomCombo::MouseDown(button, shift, x, y);
}

PUBLISHED(TwwDBCustomComboBox, TwwDBCustomCombo)
{
    property("AllowClearKey", &TwwDBCustomComboBox::AllowClearKey, &TwwDBCustomComboBox::SetAllowClearKey)
        .Default(false);
    property("DropDownCount", &TwwDBCustomComboBox::DropDownCount, &TwwDBCustomComboBox::SetDropDownCount).Default(8);
    property("ItemIndex", &TwwDBCustomComboBox::ItemIndex, &TwwDBCustomComboBox::SetItemIndex);
    property("Items", &TwwDBCustomComboBox::Items, &TwwDBCustomComboBox::SetItems);
    property("MapList", &TwwDBCustomComboBox::MapList, &TwwDBCustomComboBox::SetMapList).Default(false);
    property("ShowMatchText", &TwwDBCustomComboBox::ShowMatchText, &TwwDBCustomComboBox::SetShowMatchText)
        .Default(false);
    property("Style", &TwwDBCustomComboBox::Style, &TwwDBCustomComboBox::SetStyle).Default(csDropDown);
    property("Value", &TwwDBCustomComboBox::Value, &TwwDBCustomComboBox::SetValue);
}

PUBLISHED(TwwDBComboBox, TwwDBCustomComboBox)
{
}
