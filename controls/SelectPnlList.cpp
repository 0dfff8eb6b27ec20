// The selection panel's buttons and list: look-up requests, delete, clear, sorting and duplicates, the inner
// controls' events passed on, and the published properties.
#include "controls/SelectPnl.h"

#include "controls/Publishing.h"
#include "platform/rtl/TypInfo.h"

using namespace SelectPnl;

// ---- Buttons ------------------------------------------------------------------------------------------------------

void TSelectPanel::F2ButtonClick(TObject* Sender)
{
    if (Designing())
        return;
    // Any sender other than the list's or the start button counts as the end button. The casts
    // give the three branches one common type.
    TWinControl* inner = Sender == ListF2Button ? static_cast<TWinControl*>(ValueList)
                         : Sender == StartF2Button ? static_cast<TWinControl*>(StartValueEdit)
                                                   : static_cast<TWinControl*>(EndValueEdit);
    if (inner->CanFocus())
        inner->SetFocus();
    // Asked even when the control could not take the focus.
    SendF2Request(Owner(), inner);
    // The handler gets the inner control as its sender, not the button, and runs after the request
    // was sent.
    OnOpenWinClick(this, inner);
}

void TSelectPanel::DeleteButtonClick(TObject*)
{
    bool accept = true;
    // Asked once for the whole selection; a handler that clears accept keeps the items. While
    // designing, nothing is asked.
    if (!Designing())
        OnDeleteClick(DeleteButton, accept);
    if (!accept)
        return;
    TListItems* items = Items();
    items->BeginUpdate();
    // Runs from the end because deleting shifts the later items down: with 1 and 2 selected, 2
    // goes first and 1 keeps its index. Going upwards would skip an item.
    for (Integer i = items->Count() - 1; i >= 0; --i) {
        if (items->Item(i)->Selected())
            items->Delete(i);
    }
    items->EndUpdate();
}

void TSelectPanel::ClearButtonClick(TObject*)
{
    // Unlike delete, clearing asks no one first; OnClearClick reports it when the list is already
    // empty.
    Items()->Clear();
    if (ValueList->CanFocus())
        ValueList->SetFocus();
    if (!Designing())
        OnClearClick(ClearButton);
}

// ---- Sorting and duplicates ---------------------------------------------------------------------------------------

Integer TSelectPanel::CompareItems(TListItem* a, TListItem* b) const
{
    // Ties are broken in steps: the sort column, then the caption, then the first sub-item,
    // leaving out a column already compared. Sorting by column 2 thus compares 2, 0, 1.
    // AnsiCompareText ignores case, so "ab" and "AB" tie.
    Integer result = AnsiCompareText(ListItemText(a, SortColumn), ListItemText(b, SortColumn));
    if (result == 0 && SortColumn != 0)
        result = AnsiCompareText(a->Caption(), b->Caption());
    if (result == 0 && SortColumn != 1)
        result = AnsiCompareText(ListItemText(a, 1), ListItemText(b, 1));
    // The sign is turned for the whole result, so the tie-breaking columns run downwards too.
    return SortAscending ? result : -result;
}

void TSelectPanel::ValueListCompare(TObject*, TListItem* Item1, TListItem* Item2, Integer, Integer& Compare)
{
    // Gives the list's own sorting the same order that SortList uses.
    Compare = CompareItems(Item1, Item2);
}

void TSelectPanel::SortList()
{
    ValueList->CustomSort([this](TListItem* a, TListItem* b) { return CompareItems(a, b); });
}

void TSelectPanel::ValueListColumnClick(TObject*, TListColumn* Column)
{
    // Index 0 is the caption and n the n-th sub-item, as SortColumn counts them. From column 0
    // ascending, a click on 0 turns the order round, and a click on 2 then sorts by 2 ascending.
    const Integer column = Column->Index();
    if (column == SortColumn) {
        SortAscending = !SortAscending;
    } else {
        SortColumn = column;
        SortAscending = true;
    }
    // Sorts at once whether or not SortListBox is set.
    SortList();
}

void TSelectPanel::SetSortListBox(bool value)
{
    if (m_sortListBox == value)
        return;
    m_sortListBox = value;
    // With stText the list sorts by itself and asks ValueListCompare for the order.
    ValueList->SetSortType(value ? stText : stNone);
}

void TSelectPanel::SetCheckDuplicate(TCheckDuplicate value)
{
    m_checkDuplicate = value;
    // Sorting comes before RemoveDuplicates, which looks at neighbours only and relies on equal
    // captions standing together. It stays on when the check is later set back to cd_None.
    if (value != cd_None)
        SetSortListBox(true);
    // Values in a list that is not in use are left alone.
    if (ListInUse())
        RemoveDuplicates();
}

namespace {

// Under cd_None nothing counts as the same, so AddValue accepts every value. "ab" and "AB" are the
// same under cd_CaseInsensitive and different under cd_CheckCase.
bool SameValue(TCheckDuplicate rule, const AnsiString& a, const AnsiString& b)
{
    switch (rule) {
    case cd_CheckCase: return a == b;
    case cd_CaseInsensitive: return AnsiUpperCase(a) == AnsiUpperCase(b);
    case cd_None: return false;
    }
    // Reached only with a value outside the enumeration.
    return false;
}

} // namespace

void TSelectPanel::RemoveDuplicates()
{
    if (m_checkDuplicate == cd_None)
        return;
    TListItems* items = Items();
    items->BeginUpdate();
    // Each item is compared with the one before it, from the end, so the first of a run survives:
    // A, A, B loses the item at 1 and leaves A, B. An empty list or a single item never enters the
    // loop.
    for (Integer i = items->Count() - 1; i > 0; --i) {
        if (SameValue(m_checkDuplicate, items->Item(i)->Caption(), items->Item(i - 1)->Caption()))
            items->Delete(i);
    }
    items->EndUpdate();
}

TListItem* TSelectPanel::AddValue(const AnsiString& value)
{
    TListItems* items = Items();
    // Looks through the whole list, so it does not depend on sorting; only captions count, not
    // sub-items.
    for (Integer i = 0; i < items->Count(); ++i) {
        if (SameValue(m_checkDuplicate, items->Item(i)->Caption(), value))
            return nullptr;
    }
    TListItem* item = items->Add();
    // The item is in the list before it has its caption, so change handlers can meet it without
    // one.
    item->SetCaption(value);
    return item;
}

void TSelectPanel::ValueListSelectItem(TObject* Sender, TListItem* Item, bool Selected)
{
    // The sender stays the list, and a missing item is reported with index -1.
    OnItemSelect(Sender, Item, Item ? Item->Index() : -1, Selected);
}

// ---- Events of the inner controls ---------------------------------------------------------------------------------

TPoint TSelectPanel::ToPanel(const TControl* control, Integer x, Integer y) const
{
    TPoint point{x, y};
    // Adds the offset of each parent up to the panel, whose own position is left out. A point (5,
    // 3) in a label at (2, 1) on a page at (2, 15) becomes (7, 4), then (9, 19).
    for (const TControl* c = control; c && c != this; c = c->Parent()) {
        point.X += c->Left();
        point.Y += c->Top();
    }
    return point;
}

void TSelectPanel::PassClicks(TControl* control, bool asSender)
{
    // With asSender the handler learns which inner control was clicked; otherwise the click looks
    // like one on the panel itself.
    TObject* sender = asSender ? static_cast<TObject*>(control) : this;
    // The panel's event is looked up when the click comes, so a handler assigned after
    // construction is found too.
    control->OnClick = [this, sender](TObject*) { OnClick(sender); };
    control->OnDblClick = [this, sender](TObject*) { OnDblClick(sender); };
}

void TSelectPanel::PassMouse(TControl* control, bool asSender)
{
    // The edits and the list speak in their own coordinates; the rest in the panel's.
    auto where = [this, control, asSender](Integer x, Integer y) {
        return asSender ? TPoint{x, y} : ToPanel(control, x, y);
    };
    TObject* sender = asSender ? static_cast<TObject*>(control) : this;
    // The handlers outlive this call, so they hold where and sender by copy.
    control->OnMouseDown = [this, sender, where](TObject*, TMouseButton button, TShiftState shift, Integer x,
                                                 Integer y) {
        const TPoint p = where(x, y);
        OnMouseDown(sender, button, shift, p.X, p.Y);
    };
    control->OnMouseMove = [this, sender, where](TObject*, TShiftState shift, Integer x, Integer y) {
        const TPoint p = where(x, y);
        OnMouseMove(sender, shift, p.X, p.Y);
    };
    control->OnMouseUp = [this, sender, where](TObject*, TMouseButton button, TShiftState shift, Integer x, Integer y) {
        const TPoint p = where(x, y);
        OnMouseUp(sender, button, shift, p.X, p.Y);
    };
}

void TSelectPanel::PassDrag(TControl* control)
{
    // Drags name the panel as sender and use its coordinates even for the edits and the list,
    // unlike PassMouse.
    control->OnDragDrop = [this, control](TObject*, TObject* source, Integer x, Integer y) {
        const TPoint p = ToPanel(control, x, y);
        OnDragDrop(this, source, p.X, p.Y);
    };
    // accept goes on by reference, so the panel's handler decides for the inner control.
    control->OnDragOver = [this, control](TObject*, TObject* source, Integer x, Integer y, TDragState state,
                                          bool& accept) {
        const TPoint p = ToPanel(control, x, y);
        OnDragOver(this, source, p.X, p.Y, state, accept);
    };
    // dragObject is passed by reference as well, so an object supplied by the panel's handler gets
    // back to the control.
    control->OnStartDrag = [this](TObject*, TDragObject*& dragObject) { OnStartDrag(this, dragObject); };
    control->OnEndDrag = [this, control](TObject*, TObject* target, Integer x, Integer y) {
        const TPoint p = ToPanel(control, x, y);
        OnEndDrag(this, target, p.X, p.Y);
    };
}

void TSelectPanel::PassKeys(TWinControl* control)
{
    // The sender stays the inner control, and key is a reference: a handler that sets it to 0
    // changes it for that control too.
    control->OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) { OnKeyDown(sender, key, shift); };
    control->OnKeyUp = [this](TObject* sender, Word& key, TShiftState shift) { OnKeyUp(sender, key, shift); };
    control->OnKeyPress = [this](TObject* sender, char& key) { OnKeyPress(sender, key); };
}

void TSelectPanel::BindEvents()
{
    // The panel's buttons, check box and list answer through the panel.
    for (TF2Button* button : {StartF2Button, EndF2Button, ListF2Button})
        button->OnClick = Method(this, &TSelectPanel::F2ButtonClick);
    DeleteButton->OnClick = Method(this, &TSelectPanel::DeleteButtonClick);
    ClearButton->OnClick = Method(this, &TSelectPanel::ClearButtonClick);
    // The box's click is taken for the choice and comes out as OnTypeClick, so PassClicks is not
    // used on it; only its double click is passed on below.
    ChoiceCheckBox->OnClick = Method(this, &TSelectPanel::ChoiceCheckBoxClick);
    ValueList->OnColumnClick = Method(this, &TSelectPanel::ValueListColumnClick);
    ValueList->OnSelectItem = Method(this, &TSelectPanel::ValueListSelectItem);
    ValueList->OnCompare = Method(this, &TSelectPanel::ValueListCompare);
    // Reads the panel's event at the time of the change, so it need not be assigned yet.
    ValueList->OnChange = [this](TObject* sender, TListItem* item, TItemChange change) {
        OnItemChange(sender, item, change);
    };
    ValueList->OnChanging = [this](TObject* sender, TListItem* item, TItemChange change, bool& allow) {
        OnItemChanging(sender, item, change, allow);
    };

    // What the user does in the inner controls reaches the panel's own events.
    PassMouse(ChoiceCheckBox, false);
    ChoiceCheckBox->OnDblClick = [this](TObject*) { OnDblClick(this); };
    PassDrag(ChoiceCheckBox);
    PassKeys(ChoiceCheckBox);
    // Pages and labels count as the panel's own surface: the panel is the sender, in its
    // coordinates.
    for (TControl* control : std::initializer_list<TControl*>{RangePage, ListPage, StartLabel, EndLabel}) {
        PassClicks(control, false);
        PassMouse(control, false);
        PassDrag(control);
    }
    // The edits and the list show themselves as senders of clicks and mouse events.
    for (TWinControl* control : std::initializer_list<TWinControl*>{StartValueEdit, EndValueEdit, ValueList}) {
        PassClicks(control, true);
        PassMouse(control, true);
        PassDrag(control);
        PassKeys(control);
    }
    // Mouse events only: passing clicks as well would overwrite the OnClick handlers set above.
    for (TControl* button :
         std::initializer_list<TControl*>{StartF2Button, EndF2Button, ListF2Button, DeleteButton, ClearButton})
        PassMouse(button, false);
}

// ---- Published properties -----------------------------------------------------------------------------------------

PUBLISHED(TToskMaskEdit, TMaskEdit)
{
}

PUBLISHED(TToskListView, TListView)
{
    property("ColumnsAutoSize", &TToskListView::ColumnsAutoSize).Default(true);
}

PUBLISHED(TSelectPanel, TCustomGroupBox)
{
    // The defaults below have to match the field initialisers in the class. If only one side
    // changed, a stored panel that left the value out would come back with another one.
    property("Style", &TSelectPanel::Style, &TSelectPanel::SetStyle).Default(sp_Range);
    property("UserChoice", &TSelectPanel::UserChoice, &TSelectPanel::SetUserChoice).Default(true);
    property("HintWord", &TSelectPanel::HintWord, &TSelectPanel::SetHintWord);
    property("BeginWords", &TSelectPanel::BeginWords, &TSelectPanel::SetBeginWords);
    property("FinalWords", &TSelectPanel::FinalWords, &TSelectPanel::SetFinalWords);
    property("ValueType", &TSelectPanel::ValueType).Default(vt_String);
    property("DateType", &TSelectPanel::DateType).Default(dt_NoneCare);
    property("DateSign", &TSelectPanel::DateSign);
    property("AutoChangeDateSite", &TSelectPanel::AutoChangeDateSite).Default(true);
    property("Discard", &TSelectPanel::Discard);
    property("UseDiscard", &TSelectPanel::UseDiscard).Default(false);
    property("EditMask", &TSelectPanel::EditMask, &TSelectPanel::SetEditMask);
    property("CanOpenWin", &TSelectPanel::CanOpenWin, &TSelectPanel::SetCanOpenWin).Default(true);
    // A new panel starts with the look-up glyph, so that is what a stored panel leaves out.
    property("GlyphIndex", &TSelectPanel::GlyphIndex, &TSelectPanel::SetGlyphIndex).Default(8);
    property("UseVertical", &TSelectPanel::UseVertical, &TSelectPanel::SetUseVertical).Default(false);
    // OtherWidth and OtherHeight are written straight to the fields, so setting them moves nothing
    // until the next size swap.
    property("OtherWidth", &TSelectPanel::OtherWidth).Default(200);
    property("OtherHeight", &TSelectPanel::OtherHeight).Default(105);
    property("CheckDuplicate", &TSelectPanel::CheckDuplicate, &TSelectPanel::SetCheckDuplicate).Default(cd_None);
    property("SortListBox", &TSelectPanel::SortListBox, &TSelectPanel::SetSortListBox).Default(false);
    property("ChildHints", &TSelectPanel::ChildHints, &TSelectPanel::SetChildHints);
    property("Items", &TSelectPanel::Items, &TSelectPanel::SetItems);
    property("Columns", &TSelectPanel::Columns, &TSelectPanel::SetColumns);
    // Not stored, because Columns already carries the captions; reading them back as well would
    // clear and rebuild the columns.
    property("ColumnCaptions", &TSelectPanel::ColumnCaptions, &TSelectPanel::SetColumnCaptions).Stored(false);
    property("ShowColumnHeader", &TSelectPanel::ShowColumnHeader, &TSelectPanel::SetShowColumnHeader).Default(false);
    // Matches the false that BuildControls sets on the list, as the header default above does.
    property("HideSelection", &TSelectPanel::HideSelection, &TSelectPanel::SetHideSelection).Default(false);
    property("ColumnsAutoSize", &TSelectPanel::ColumnsAutoSize, &TSelectPanel::SetColumnsAutoSize).Default(true);
    property("OnOpenWinClick", &TSelectPanel::OnOpenWinClick);
    property("OnClearClick", &TSelectPanel::OnClearClick);
    property("OnDeleteClick", &TSelectPanel::OnDeleteClick);
    property("OnTypeClick", &TSelectPanel::OnTypeClick);
    property("OnStyleChanging", &TSelectPanel::OnStyleChanging);
    property("OnStyleChange", &TSelectPanel::OnStyleChange);
    property("OnItemSelect", &TSelectPanel::OnItemSelect);
    property("OnItemChange", &TSelectPanel::OnItemChange);
    property("OnItemChanging", &TSelectPanel::OnItemChanging);
    // These four are inherited events; PassDrag raises them for the inner controls as well.
    property("OnDragDrop", &TControl::OnDragDrop);
    property("OnDragOver", &TControl::OnDragOver);
    property("OnStartDrag", &TControl::OnStartDrag);
    property("OnEndDrag", &TControl::OnEndDrag);
}
