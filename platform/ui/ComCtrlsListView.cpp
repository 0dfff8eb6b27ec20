/*
 * Holds a list of items with captions and sub-items, and draws and edits it in report, list or
 * icon form. An item's caption, selection and image setters ask the view through ItemChanging,
 * store the value, then report through ItemChanged, which fires the event and asks for a repaint.
 * Item rectangles, hit tests, paging and painting share Layout() and the first line showing, so a
 * click lands on what is drawn. The item list owns the items, while the view keeps bare pointers
 * to the focused, anchor and edited ones. It therefore relies on ItemRemoving before an item is
 * freed and on ListChanged afterwards.
 */
#include "platform/ui/ComCtrlsListView.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>

namespace {

// Counted on both sides when a width is measured, and used as the left inset when text is drawn.
constexpr Integer kCellMargin = 6;
// The icon style's cells: their least width and the room of a large icon above the caption.
constexpr Integer kIconCellWidth = 76;
// A least value: IconRoom() goes beyond it once a large image is taller than 32, so an image 48
// high gets 52.
constexpr Integer kIconRoom = 36;
// A small image and the caption after it.
constexpr Integer kImageGap = 2;

} // namespace

// ---- TListColumn --------------------------------------------------------------------------------------------------

TListColumn::TListColumn(TCollection* collection) : TCollectionItem(collection)
{
}

void TListColumn::SetCaption(const AnsiString& value)
{
    if (m_caption == value)
        return;
    m_caption = value;
    Changed(false);
}

// A width equal to ColumnTextWidth stands for automatic sizing and is worked out afresh on each
// call by measuring all items, so it follows the texts without being stored. A widest text of 80
// gives 92 with both margins.
Integer TListColumn::Width() const
{
    if (m_width != ColumnTextWidth)
        return m_width;
    // Sized to the widest of the caption and the column's texts.
    const auto* columns = dynamic_cast<const TListColumns*>(Collection());
    const TCustomListView* view = columns ? columns->Owner() : nullptr;
    const TFont* font = view ? view->Font() : nullptr;
    if (!font)
        return 50;
    Integer widest = MeasureText(font, m_caption).cx;
    const Integer column = Index();
    // Only column 0 shows the small image, so only its texts need the extra room. The view can't
    // be null here, because the font came from it.
    const Integer image = column == 0 ? view->SmallImageRoom() : 0;
    for (Integer i = 0; i < view->Items()->Count(); ++i)
        widest = std::max(widest, image + MeasureText(font, ListItemText(view->Items()->Item(i), column)).cx);
    return widest + 2 * kCellMargin;
}

// The value is stored as given, including ColumnTextWidth, which turns automatic sizing on.
void TListColumn::SetWidth(Integer value)
{
    if (m_width == value)
        return;
    m_width = value;
    Changed(true);
}

void TListColumn::SetAlignment(TAlignment value)
{
    if (m_alignment == value)
        return;
    m_alignment = value;
    Changed(false);
}

void TListColumn::Assign(const TPersistent* source)
{
    const auto* column = dynamic_cast<const TListColumn*>(source);
    if (!column) {
        TCollectionItem::Assign(source);
        return;
    }
    // The fields are written directly so that the three values cause one change notice instead of
    // three.
    m_caption = column->m_caption;
    m_width = column->m_width;
    m_alignment = column->m_alignment;
    Changed(true);
}

TListColumns::TListColumns(TCustomListView* owner) : TCollection(TListColumn::StaticClass()), m_owner(owner)
{
}

TPersistent* TListColumns::GetOwner() const
{
    return m_owner;
}

// Whichever column changed, the whole view is repainted, since a new width shifts the columns to
// its right.
void TListColumns::Update(TCollectionItem*)
{
    if (m_owner)
        m_owner->Invalidate();
}

// ---- TListItem ----------------------------------------------------------------------------------------------------

TListItem::TListItem(TListItems* owner) : m_owner(owner), m_subItems(TStringList::Create())
{
}

TListItem::~TListItem() = default;

// Null when the item has no list or the list has no view. The setters then store their value
// without asking or telling anyone.
TCustomListView* TListItem::ListView() const
{
    return m_owner ? m_owner->Owner() : nullptr;
}

// A linear search on each call; the index isn't stored, so sorting and inserting need not maintain
// it.
Integer TListItem::Index() const
{
    return m_owner ? m_owner->IndexOf(this) : -1;
}

// A refusal by OnChanging leaves the old caption without an error. ItemTextChanged comes last
// because it may sort the list, so the item's index can differ once this returns.
void TListItem::SetCaption(const AnsiString& value)
{
    if (m_caption == value)
        return;
    TCustomListView* view = ListView();
    if (view && !view->ItemChanging(this, ctText))
        return;
    m_caption = value;
    if (view) {
        view->ItemChanged(this, ctText);
        view->ItemTextChanged(this);
    }
}

TStrings* TListItem::SubItems() const
{
    return m_subItems.get();
}

// Replacing the sub-items skips ItemChanging and ItemChanged, so it can't be refused, fires no
// OnChange and doesn't sort.
void TListItem::SetSubItems(const TStrings* value)
{
    m_subItems->Assign(value);
    if (TCustomListView* view = ListView())
        view->Invalidate();
}

void TListItem::SetSelected(bool value)
{
    if (m_selected == value)
        return;
    TCustomListView* view = ListView();
    if (view && !view->ItemChanging(this, ctState))
        return;
    // A single-selection list keeps one selected item.
    if (value && view && !view->MultiSelect()) {
        // The others go through their own SetSelected, so their events come before this item's.
        // With A selected, selecting B asks for B, asks for A, reports A deselected and then
        // reports B selected. The list pointer is known to be set, since the view was reached
        // through it.
        for (TListItem* other : m_owner->m_items) {
            if (other != this && other->m_selected)
                other->SetSelected(false);
        }
    }
    m_selected = value;
    if (view) {
        view->ItemChanged(this, ctState);
        view->ItemSelected(this, value);
    }
}

void TListItem::SetImageIndex(Integer value)
{
    if (m_imageIndex == value)
        return;
    TCustomListView* view = ListView();
    if (view && !view->ItemChanging(this, ctImage))
        return;
    m_imageIndex = value;
    if (view)
        view->ItemChanged(this, ctImage);
}

bool TListItem::Focused() const
{
    const TCustomListView* view = ListView();
    return view && view->ItemFocused() == this;
}

// Passing false matters only for the item that has the focus; it doesn't take the focus from
// another item.
void TListItem::SetFocused(bool value)
{
    TCustomListView* view = ListView();
    if (!view)
        return;
    if (value)
        view->SetItemFocused(this);
    else if (Focused())
        view->SetItemFocused(nullptr);
}

bool TListItem::EditCaption()
{
    TCustomListView* view = ListView();
    return view && view->BeginEdit(this);
}

// The list frees this item during the call, so neither this method nor its caller may touch the
// item afterwards.
void TListItem::Delete()
{
    if (m_owner)
        m_owner->Delete(Index());
}

void TListItem::Assign(const TPersistent* source)
{
    const auto* item = dynamic_cast<const TListItem*>(source);
    if (!item) {
        TPersistent::Assign(source);
        return;
    }
    // The setters are used here, so OnChanging can refuse the caption or the image separately and
    // a sorted list may move the item. Selection and focus are not copied.
    SetCaption(item->m_caption);
    SetSubItems(item->m_subItems.get());
    SetImageIndex(item->m_imageIndex);
    Data = item->Data;
}

// Column 0 is the caption and column n is sub-item n - 1. With two sub-items, column 2 reads
// Strings(1) and column 3 gives an empty text, so short items need no padding.
AnsiString ListItemText(const TListItem* item, Integer column)
{
    if (column <= 0)
        return item->Caption();
    const TStrings* subItems = item->SubItems();
    return column <= subItems->Count() ? subItems->Strings(column - 1) : AnsiString();
}

// ---- TListItems ---------------------------------------------------------------------------------------------------

TListItems::TListItems(TCustomListView* owner) : m_owner(owner)
{
}

// Items are freed directly, without ItemRemoving or ListChanged, so the view must have dropped its
// own pointers to them by then.
TListItems::~TListItems()
{
    for (TListItem* item : m_items)
        item->Free();
}

// Delete fetches its item through here too, so a bad index throws before anything has changed.
TListItem* TListItems::Item(Integer index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return m_items[index];
}

Integer TListItems::IndexOf(const TListItem* item) const
{
    const auto found = std::find(m_items.begin(), m_items.end(), item);
    return found == m_items.end() ? -1 : static_cast<Integer>(found - m_items.begin());
}

TListItem* TListItems::Add()
{
    return Insert(Count());
}

// The index is clamped rather than rejected: with three items, 10 appends and -1 inserts at the
// front. The item is still blank when ListChanged runs, so a sorted list puts it in place only
// when its caption is set.
TListItem* TListItems::Insert(Integer index)
{
    index = std::clamp(index, 0, Count());
    TListItem* item = TListItem::Create(this);
    m_items.insert(m_items.begin() + index, item);
    if (m_owner)
        m_owner->ListChanged();
    return item;
}

// The order matters: the view lets go of the item while it is still alive and listed, then the
// item leaves the list and is freed, and only then does the view look at the new count.
void TListItems::Delete(Integer index)
{
    TListItem* item = Item(index);
    if (m_owner)
        m_owner->ItemRemoving(item);
    m_items.erase(m_items.begin() + index);
    item->Free();
    if (m_owner)
        m_owner->ListChanged();
}

void TListItems::Clear()
{
    // Holds ListChanged back until all items are gone. Deleting from the end spares moving the
    // remaining pointers each time.
    BeginUpdate();
    while (Count() > 0)
        Delete(Count() - 1);
    EndUpdate();
}

void TListItems::EndUpdate()
{
    // Only the outermost EndUpdate reports the change, and a call without a matching BeginUpdate
    // does nothing.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_owner)
        m_owner->ListChanged();
}

void TListItems::Assign(const TPersistent* source)
{
    const auto* items = dynamic_cast<const TListItems*>(source);
    if (!items) {
        TPersistent::Assign(source);
        return;
    }
    // Clear would otherwise empty the source before it is copied.
    if (items == this)
        return;
    // Clear opens and closes an update of its own; this outer one keeps the count above zero, so
    // the view hears of the change once.
    BeginUpdate();
    Clear();
    for (const TListItem* from : items->m_items) {
        TListItem* item = Add();
        // Writing the fields directly avoids an OnChanging, an OnChange and possibly a sort for
        // each copied item. That is why the sort has to be made up for once at the end.
        item->m_caption = from->m_caption;
        item->m_subItems->Assign(from->m_subItems.get());
        item->m_imageIndex = from->m_imageIndex;
        item->Data = from->Data;
    }
    EndUpdate();
    if (m_owner && (m_owner->SortType() == stText || m_owner->SortType() == stBoth))
        m_owner->AlphaSort();
}

// ---- TCustomListView ----------------------------------------------------------------------------------------------

TCustomListView::TCustomListView(TComponent* owner)
    : TCustomControl(owner), m_columns(TListColumns::Create(this)), m_items(TListItems::Create(this))
{
    ControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks};
    SetBounds(0, 0, 250, 150);
    SetTabStop(true);
    // Turned off so that the list keeps its window colour instead of taking its parent's.
    SetParentColor(false);
    SetColor(clWindow);
}

TCustomListView::~TCustomListView()
{
    // Items leaving with the list tell nobody.
    m_focused = nullptr;
    m_anchor = nullptr;
    TListItems* items = m_items.get();
    // With the view cut off, the items' ListView() finds nothing and the list's own destructor can
    // free them without calling into a view that is half gone.
    items->m_owner = nullptr;
    // Freed by hand while the view's members still exist, because TListColumns::Update reaches the
    // view through an owner pointer that is not cleared.
    m_columns.reset();
}

void TCustomListView::BeforeDestruction()
{
    // An open edit ends unheard; the edit goes with the list's child controls.
    m_editItem = nullptr;
    m_endingItem = nullptr;
    if (m_editor) {
        // Both handlers capture this view. They are cleared so that an edit losing the focus
        // during teardown can't call EndEdit.
        m_editor->OnExit = {};
        m_editor->OnKeyDown = {};
        m_editor = nullptr;
    }
    TCustomControl::BeforeDestruction();
}

void TCustomListView::SetColumns(const TListColumns* value)
{
    m_columns->Assign(value);
}

void TCustomListView::SetItems(const TListItems* value)
{
    m_items->Assign(value);
}

void TCustomListView::SetViewStyle(TViewStyle value)
{
    if (m_viewStyle == value)
        return;
    // The edit box was placed for the old style's caption rectangle, so the edit is dropped and
    // its text discarded.
    if (m_editItem)
        EndEdit(false);
    m_viewStyle = value;
    // A line is one item in the report style but PerLine items in the others, so the old scroll
    // position has no meaning in the new style.
    m_firstLine = 0;
    m_scrollLeft = 0;
    Invalidate();
}

void TCustomListView::SetMultiSelect(bool value)
{
    if (m_multiSelect == value)
        return;
    m_multiSelect = value;
    if (!value) {
        // Leaving multiple selection keeps the first selected item alone.
        bool kept = false;
        for (TListItem* item : m_items->m_items) {
            // Going through SetSelected fires the events for each item dropped: with items 2, 5
            // and 7 selected, 5 and 7 are deselected and 2 stays.
            if (item->m_selected && kept)
                item->SetSelected(false);
            kept = kept || item->m_selected;
        }
    }
    Invalidate();
}

void TCustomListView::SetRowSelect(bool value)
{
    if (m_rowSelect == value)
        return;
    m_rowSelect = value;
    Invalidate();
}

void TCustomListView::SetShowColumnHeaders(bool value)
{
    if (m_showColumnHeaders == value)
        return;
    m_showColumnHeaders = value;
    Invalidate();
}

void TCustomListView::SetHideSelection(bool value)
{
    if (m_hideSelection == value)
        return;
    m_hideSelection = value;
    Invalidate();
}

void TCustomListView::SetLargeImages(TCustomImageList* value)
{
    if (m_largeImages == value)
        return;
    ReplaceLink(m_largeImages, value);
    Invalidate();
}

void TCustomListView::SetSmallImages(TCustomImageList* value)
{
    if (m_smallImages == value)
        return;
    ReplaceLink(m_smallImages, value);
    Invalidate();
}

// An image list may be destroyed before this view. Clearing the link keeps measuring and painting
// from using a dead pointer.
void TCustomListView::Notification(TComponent* component, TOperation operation)
{
    TCustomControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == m_largeImages)
        m_largeImages = nullptr;
    // Tested separately from the large images, since one image list may serve for both.
    if (component == m_smallImages)
        m_smallImages = nullptr;
}

// Only stText and stBoth sort at once and after caption changes; any other value is merely stored
// and leaves the present order.
void TCustomListView::SetSortType(TSortType value)
{
    if (m_sortType == value)
        return;
    m_sortType = value;
    if (value == stText || value == stBoth)
        AlphaSort();
}

// The first selected item in list order, which with multiple selection need not be the one
// selected last.
TListItem* TCustomListView::Selected() const
{
    for (TListItem* item : m_items->m_items) {
        if (item->m_selected)
            return item;
    }
    return nullptr;
}

Integer TCustomListView::SelCount() const
{
    return static_cast<Integer>(std::count_if(m_items->m_items.begin(), m_items->m_items.end(),
                                              [](const TListItem* item) { return item->m_selected; }));
}

// Moves the focus mark only and leaves the selection alone; UserSelect does both. Null removes the
// mark without scrolling.
void TCustomListView::SetItemFocused(TListItem* item)
{
    if (m_focused == item)
        return;
    m_focused = item;
    if (item)
        MakeVisible(item->Index());
    Invalidate();
}

// SetSelected returns at once for items that aren't selected, so events fire only for those that
// were.
void TCustomListView::ClearSelection()
{
    for (TListItem* item : m_items->m_items)
        item->SetSelected(false);
}

bool TCustomListView::AlphaSort()
{
    CustomSort([this](TListItem* a, TListItem* b) {
        // A negative result puts a before b. It starts at 0, so a handler that leaves it alone
        // declares the two equal and they keep their order.
        Integer result = 0;
        if (OnCompare)
            OnCompare(this, a, b, 0, result);
        else
            result = AnsiCompareText(a->Caption(), b->Caption());
        return result;
    });
    return true;
}

void TCustomListView::CustomSort(const std::function<Integer(TListItem*, TListItem*)>& compare)
{
    // A compare handler that sets a caption would start a second sort of the same vector in the
    // middle of this one; the flag turns that call away.
    if (m_sorting)
        return;
    m_sorting = true;
    // Only pointers move, so focus, anchor and selection stay with their items. Equal items keep
    // their order, which lets a sort by one key follow a sort by another.
    std::stable_sort(m_items->m_items.begin(), m_items->m_items.end(),
                     [&](TListItem* a, TListItem* b) { return compare(a, b) < 0; });
    m_sorting = false;
    Invalidate();
}

bool TCustomListView::ItemChanging(TListItem* item, TItemChange change)
{
    bool allow = true;
    if (OnChanging)
        OnChanging(this, item, change, allow);
    return allow;
}

void TCustomListView::ItemChanged(TListItem* item, TItemChange change)
{
    if (OnChange)
        OnChange(this, item, change);
    Invalidate();
}

void TCustomListView::ItemSelected(TListItem* item, bool selected)
{
    if (OnSelectItem)
        OnSelectItem(this, item, selected);
}

// BeginUpdate doesn't hold this back: in a list sorted by text, each caption change sorts again,
// even during an update.
void TCustomListView::ItemTextChanged(TListItem*)
{
    if (m_sortType == stText || m_sortType == stBoth)
        AlphaSort();
}

// Clears the view's pointers to an item about to be freed. An open edit on it is cancelled without
// OnEdited. m_endingItem covers a removal from inside OnEdited, when m_editItem is already null.
void TCustomListView::ItemRemoving(TListItem* item)
{
    if (m_editItem == item)
        EndEdit(false);
    if (m_endingItem == item)
        m_endingItem = nullptr;
    if (m_focused == item)
        m_focused = nullptr;
    if (m_anchor == item)
        m_anchor = nullptr;
}

void TCustomListView::ListChanged()
{
    if (m_items->m_updateCount > 0)
        return;
    // The first line is set again to its own value because the item count it was chosen for may
    // have changed.
    SetFirstLine(m_firstLine);
    Invalidate();
}

// Zero means no header, and both ColumnAtHeader and PaintHeader rely on that. The digit is
// measured only for the font's height: 13 gives a header of 19.
Integer TCustomListView::HeaderHeight() const
{
    return m_showColumnHeaders && m_viewStyle == vsReport ? MeasureText(Font(), "0").cy + 6 : 0;
}

// One height for all rows, which lets GetItemAt find a row by division. Text 13 high gives 16, and
// small images 16 high raise that to 17.
Integer TCustomListView::RowHeight() const
{
    const Integer text = MeasureText(Font(), "0").cy + 3;
    return m_smallImages ? std::max(text, m_smallImages->Height() + 1) : text;
}

// Reserved for each item once small images are set, even for one without an image, so that the
// captions line up.
Integer TCustomListView::SmallImageRoom() const
{
    return m_smallImages ? m_smallImages->Width() + kImageGap : 0;
}

Integer TCustomListView::IconRoom() const
{
    return m_largeImages ? std::max(kIconRoom, m_largeImages->Height() + 4) : kIconRoom;
}

// All cells share the size needed by the widest caption. In the icon style a caption of 50 needs
// 62 and gets the least width of 76, while one of 90 gets 102.
TSize TCustomListView::CellSize() const
{
    Integer widest = 0;
    for (const TListItem* item : m_items->m_items)
        widest = std::max(widest, MeasureText(Font(), item->Caption()).cx);
    widest += 2 * kCellMargin;
    if (m_viewStyle == vsIcon) {
        const Integer image = m_largeImages ? m_largeImages->Width() + 2 * kCellMargin : 0;
        return TSize{std::max({kIconCellWidth, widest, image}), IconRoom() + RowHeight() + 2};
    }
    return TSize{widest + SmallImageRoom(), RowHeight()};
}

// An item that isn't in the list gives an empty rectangle. Report rows span the items' area
// regardless of horizontal scrolling, which only ColumnLeft takes into account.
TRect TCustomListView::ItemRect(const TListItem* item) const
{
    const Integer index = m_items->IndexOf(item);
    if (index < 0)
        return {};
    const TLayout layout = Layout();
    if (m_viewStyle == vsReport) {
        const Integer top = layout.Items.Top + (index - m_firstLine) * RowHeight();
        return {layout.Items.Left, top, layout.Items.Right, top + RowHeight()};
    }
    // The list style fills columns top to bottom, the icon styles rows left to right; lines before the first
    // showing lie before the items' area.
    const Integer line = index / layout.PerLine - m_firstLine;
    const Integer place = index % layout.PerLine;
    const Integer column = m_viewStyle == vsList ? line : place;
    const Integer row = m_viewStyle == vsList ? place : line;
    const Integer left = layout.Items.Left + column * layout.Cell.cx;
    const Integer top = layout.Items.Top + row * layout.Cell.cy;
    return {left, top, left + layout.Cell.cx, top + layout.Cell.cy};
}

TListItem* TCustomListView::GetItemAt(Integer x, Integer y) const
{
    const TLayout layout = Layout();
    if (x < layout.Items.Left || x >= layout.Items.Right || y < layout.Items.Top || y >= layout.Items.Bottom)
        return nullptr;
    if (m_viewStyle != vsReport) {
        // Right and bottom edges count as outside, so a point on a shared edge belongs to just one
        // cell.
        for (TListItem* item : m_items->m_items) {
            const TRect cell = ItemRect(item);
            if (x >= cell.Left && x < cell.Right && y >= cell.Top && y < cell.Bottom)
                return item;
        }
        return nullptr;
    }
    const Integer index = m_firstLine + (y - layout.Items.Top) / RowHeight();
    return index < m_items->Count() ? m_items->Item(index) : nullptr;
}

// Passing the column count gives the right edge of the last column. Widths of 50 and 80 scrolled
// by 10 put that edge at kBorder + 120.
Integer TCustomListView::ColumnLeft(Integer column) const
{
    Integer left = kBorder - m_scrollLeft;
    for (Integer i = 0; i < column; ++i)
        left += m_columns->Items(i)->Width();
    return left;
}

// Gives -1 outside the header's height and past the last column. With no header showing, the
// height test fails for any y.
Integer TCustomListView::ColumnAtHeader(Integer x, Integer y) const
{
    if (y < kBorder || y >= kBorder + HeaderHeight())
        return -1;
    for (Integer i = 0; i < m_columns->Count(); ++i) {
        if (x >= ColumnLeft(i) && x < ColumnLeft(i + 1))
            return i;
    }
    return -1;
}

void TCustomListView::ColClick(TListColumn* column)
{
    if (OnColumnClick)
        OnColumnClick(this, column);
}

// The single path for selection by mouse and keyboard. Clamping the index lets KeyDown pass
// positions beyond the end.
void TCustomListView::UserSelect(Integer index, TShiftState shift)
{
    if (m_items->Count() == 0)
        return;
    index = std::clamp(index, 0, m_items->Count() - 1);
    TListItem* target = m_items->Item(index);
    // Tested before Shift, so Ctrl+Shift toggles as well. The toggled item becomes the anchor of
    // the next range.
    if (m_multiSelect && shift.Contains(ssCtrl)) {
        target->SetSelected(!target->Selected());
        m_anchor = target;
    } else if (m_multiSelect && shift.Contains(ssShift) && m_anchor) {
        // The anchor stays put, so a range can grow, shrink or flip: with the anchor at 3, Shift
        // on 6 selects 3 to 6 and Shift on 1 then selects 1 to 3. Items outside the range are
        // deselected.
        const Integer from = std::min(m_anchor->Index(), index);
        const Integer to = std::max(m_anchor->Index(), index);
        for (Integer i = 0; i < m_items->Count(); ++i)
            m_items->Item(i)->SetSelected(i >= from && i <= to);
    } else {
        // The others are deselected first, so handlers hear of the old selection going before the
        // new one comes.
        for (TListItem* item : m_items->m_items) {
            if (item != target)
                item->SetSelected(false);
        }
        target->SetSelected(true);
        m_anchor = target;
    }
    SetItemFocused(target);
}

void TCustomListView::KeyDown(Word& key, TShiftState shift)
{
    // The key is passed by reference and the inherited part runs first, so a handler that sets it
    // to 0 stops the list from acting on it.
    TCustomControl::KeyDown(key, shift);
    const Integer current = m_focused ? m_focused->Index() : -1;
    // A page: the lines showing but one, of whole lines' items.
    const TLayout layout = Layout();
    // Keeping one line back leaves some context: 3 lines of 4 items page by 8. At least one line
    // is moved, even when only one fits.
    const Integer page = std::max(1, layout.Page - 1) * layout.PerLine;
    switch (key) {
    case VK_UP:
    case VK_LEFT:
        if (ArrowStep(key) > 0)
            UserSelect(std::max(0, current - ArrowStep(key)), shift);
        break;
    case VK_DOWN:
    case VK_RIGHT:
        // No upper limit is needed here, because UserSelect clamps to the last item.
        if (ArrowStep(key) > 0)
            UserSelect(current + ArrowStep(key), shift);
        break;
    case VK_HOME: UserSelect(0, shift); break;
    case VK_END: UserSelect(m_items->Count() - 1, shift); break;
    case VK_PRIOR: UserSelect(std::max(0, current - page), shift); break;
    case VK_NEXT: UserSelect(current + page, shift); break;
    case VK_SPACE:
        if (current >= 0)
            UserSelect(current, TShiftState{ssCtrl});
        break;
    default: break;
    }
}

// How many indexes an arrow moves. List columns fill downwards, so with PerLine 5 Right goes from
// 2 to 7, while in the icon styles Up and Down make that jump. Zero in the report style leaves
// Left and Right without effect.
Integer TCustomListView::ArrowStep(Word key) const
{
    const bool vertical = key == VK_UP || key == VK_DOWN;
    switch (m_viewStyle) {
    case vsReport: return vertical ? 1 : 0;
    case vsList: return vertical ? 1 : Layout().PerLine;
    default: return vertical ? Layout().PerLine : 1;
    }
}

// ---- In-place editing of captions ----

TRect TCustomListView::CaptionRect(const TListItem* item) const
{
    // Used both for placing the edit box and for drawing cell captions, so the edit opens over the
    // text it replaces.
    TRect rect = ItemRect(item);
    if (m_viewStyle == vsIcon) {
        rect.Top += IconRoom();
        return rect;
    }
    if (m_viewStyle == vsReport && m_columns->Count() > 0) {
        rect.Left = ColumnLeft(0);
        rect.Right = std::min(rect.Right, ColumnLeft(1));
    }
    rect.Left += SmallImageRoom();
    return rect;
}

bool TCustomListView::BeginEdit(TListItem* item)
{
    if (ReadOnly || !item || m_items->IndexOf(item) < 0)
        return false;
    // The single edit box serves one item at a time, so an edit still open is accepted before the
    // new one asks OnEditing.
    if (m_editItem)
        EndEdit(true);
    bool allow = true;
    if (OnEditing)
        OnEditing(this, item, allow);
    if (!allow)
        return false;
    // Made on first use, then hidden and reused, so the handlers are attached just once.
    if (!m_editor) {
        m_editor = TEdit::Create(this);
        m_editor->SetParent(this);
        // Enter and Esc end the edit, not the dialog the list sits on.
        m_editor->WindowProc = [editProc = m_editor->WindowProc](TMessage& message) {
            const bool endKey = message.CharCode() == VK_RETURN || message.CharCode() == VK_ESCAPE;
            // Answering 1 claims the key for the edit, so it arrives in OnKeyDown below. Other
            // messages go on to the edit's former window procedure, kept in the capture.
            if (message.Msg == CM_WANTSPECIALKEY && endKey) {
                message.Result = 1;
                return;
            }
            editProc(message);
        };
        m_editor->OnKeyDown = [this](TObject*, Word& key, TShiftState) {
            if (key != VK_RETURN && key != VK_ESCAPE)
                return;
            EndEdit(key == VK_RETURN);
            // Clears the key so that nothing after this handler acts on the Enter or Esc that
            // ended the edit.
            key = 0;
        };
        m_editor->OnExit = [this](TObject*) { EndEdit(true); };
    }
    // Has to come before CaptionRect, since scrolling the item into view changes its rectangle.
    MakeVisible(item->Index());
    m_editItem = item;
    const TRect rect = CaptionRect(item);
    // At least 60 wide so that a narrow column can still be edited, and 4 taller than the
    // caption's rectangle: a column of 30 with rows of 17 gets a box of 60 by 21.
    m_editor->SetBounds(rect.Left, rect.Top, std::max<Integer>(rect.Right - rect.Left, 60), rect.Bottom - rect.Top + 4);
    m_editor->SetText(item->Caption());
    m_editor->SetVisible(true);
    m_editor->BringToFront();
    if (m_editor->CanFocus())
        m_editor->SetFocus();
    m_editor->SelectAll();
    return true;
}

// Ends the edit for Enter, Esc, loss of focus and removal of the item, and does nothing when no
// edit is open. Without accept the typed text is dropped and OnEdited stays silent.
void TCustomListView::EndEdit(bool accept)
{
    TListItem* item = m_editItem;
    if (!item)
        return;
    // Once only: taking the focus back leaves the edit, which ends it again.
    m_editItem = nullptr;
    AnsiString text = m_editor->Text();
    m_editor->SetVisible(false);
    if (CanFocus())
        SetFocus();
    if (!accept)
        return;
    m_endingItem = item;
    if (OnEdited)
        OnEdited(this, item, text);
    // The handler may have removed the item (a list filled afresh).
    if (m_endingItem == item)
        item->SetCaption(text);
    m_endingItem = nullptr;
}

void TCustomListView::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (button == mbLeft) {
        // Taking the focus also makes an open edit exit and be accepted before the click below
        // changes the selection.
        if (CanFocus() && !Focused())
            SetFocus();
        if (ScrollBarMouseDown(x, y)) {
            // The bar took the click.
        } else if (const Integer column = ColumnAtHeader(x, y); column >= 0) {
            ColClick(m_columns->Items(column));
        } else if (TListItem* item = GetItemAt(x, y)) {
            // A click where there is no item leaves the selection as it is.
            UserSelect(item->Index(), shift);
        }
    }
    // Called last, so the inherited handling sees the selection already changed.
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomListView::Dispatch(TMessage& message)
{
    if (message.Msg == WM_GETDLGCODE) {
        // Asks for the arrow keys, which a dialog would otherwise use to move between controls.
        message.Result = DLGC_WANTARROWS;
        return;
    }
    // The high word holds a signed distance: the cast turns 65416 into -120, a turn towards the
    // user. A wheel message that isn't used goes on to the inherited handling.
    if (message.Msg == WM_MOUSEWHEEL && MouseWheelScroll(static_cast<SmallInt>(message.WParamHi()))) {
        message.Result = 1;
        return;
    }
    // The colours of the selection and the focus rectangle depend on whether the list has the
    // focus.
    if (message.Msg == WM_SETFOCUS || message.Msg == WM_KILLFOCUS)
        Invalidate();
    TCustomControl::Dispatch(message);
}

void TCustomListView::PaintWindow(HDC dc)
{
    // Without a device context (no display) there is nothing to draw on.
    if (dc == 0)
        return;
    m_painter.Paint(dc, this, false, [this] { Paint(); });
}

void TCustomListView::Paint()
{
    TCanvas* canvas = Canvas();
    TRect client(0, 0, ClientWidth(), ClientHeight());
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(client);
    const TLayout layout = Layout();
    if (m_viewStyle == vsReport) {
        // Starts at the first line showing and stops at the first row below the area, so rows out
        // of view aren't drawn. The last row is cut at the area's bottom.
        for (Integer i = m_firstLine; i < m_items->Count(); ++i) {
            TListItem* item = m_items->Item(i);
            const TRect row = ItemRect(item);
            if (row.Top >= layout.Items.Bottom)
                break;
            PaintItem(canvas, item, TRect(row.Left, row.Top, row.Right, std::min(row.Bottom, layout.Items.Bottom)));
        }
        PaintHeader(canvas, layout.Items.Right);
    } else {
        for (TListItem* item : m_items->m_items)
            PaintCell(canvas, item, ItemRect(item), layout.Items);
    }
    // The scroll bars and the border last, over what ran into them.
    PaintScrollBars(canvas);
    canvas->DrawEdge(client, EDGE_SUNKEN, BF_RECT);
}

void TCustomListView::PaintHeader(TCanvas* canvas, Integer right)
{
    const Integer height = HeaderHeight();
    if (height == 0)
        return;
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(TRect(kBorder, kBorder, right, kBorder + height));
    // Lets the captions be drawn over the face colour without a background of their own. The solid
    // style is put back at the end, for the fills that follow on the same canvas.
    canvas->Brush()->SetStyle(bsClear);
    for (Integer i = 0; i < m_columns->Count(); ++i) {
        TRect cell(ColumnLeft(i), kBorder, std::min(ColumnLeft(i + 1), right), kBorder + height);
        if (cell.Left >= cell.Right)
            break;
        canvas->TextRect(cell, cell.Left + kCellMargin, cell.Top + 3, m_columns->Items(i)->Caption());
        TRect edge = cell;
        canvas->DrawEdge(edge, EDGE_RAISED, BF_RECT);
    }
    canvas->Brush()->SetStyle(bsSolid);
}

void TCustomListView::PaintItem(TCanvas* canvas, TListItem* item, const TRect& row)
{
    // Without the focus a selection disappears when HideSelection is set; otherwise it stays, in
    // the button colour instead of the highlight colour.
    const bool showSelection = item->Selected() && (Focused() || !m_hideSelection);
    const TColor selectionColor = Focused() ? clHighlight : clBtnFace;
    // A selected row is marked across its whole width, past its last column too.
    if (showSelection && m_rowSelect) {
        canvas->Brush()->SetColor(selectionColor);
        canvas->FillRect(row);
    }
    // A report without columns still draws each caption, across the whole row.
    const Integer columns = std::max<Integer>(1, m_columns->Count());
    for (Integer column = 0; column < columns; ++column) {
        const Integer left = m_columns->Count() ? ColumnLeft(column) : row.Left;
        const Integer right = m_columns->Count() ? ColumnLeft(column + 1) : row.Right;
        TRect cell(left, row.Top, std::min(right, row.Right), row.Bottom);
        if (cell.Left >= cell.Right)
            break;
        // Without RowSelect only the first column is marked.
        const bool highlighted = showSelection && (m_rowSelect || column == 0);
        // Assigned afresh for each cell, because the previous one may have left its own text
        // colour on the canvas.
        canvas->Font()->Assign(Font());
        if (!Enabled())
            canvas->Font()->SetColor(clGrayText);
        else if (highlighted)
            canvas->Font()->SetColor(clHighlightText);
        canvas->Brush()->SetColor(highlighted ? selectionColor : Color());
        // Overrides the highlight colour chosen above: that text belongs on clHighlight, while an
        // unfocused selection is filled with clBtnFace.
        if (highlighted && !Focused())
            canvas->Font()->SetColor(clWindowText);
        const Integer image = column == 0 ? SmallImageRoom() : 0;
        canvas->TextRect(cell, cell.Left + kCellMargin + image, cell.Top + 1, ListItemText(item, column));
        // Drawn after the text, whose background fill would otherwise cover it.
        if (column == 0)
            PaintImage(canvas, item, cell);
    }
    if (item == m_focused && Focused())
        canvas->DrawFocusRect(TRect(row.Left, row.Top, m_rowSelect ? row.Right : ColumnLeft(1), row.Bottom));
}

void TCustomListView::PaintCell(TCanvas* canvas, TListItem* item, const TRect& cell, const TRect& items)
{
    // Cells of lines scrolled away, or wholly past the items' area, are not drawn.
    if (cell.Right <= items.Left || cell.Bottom <= items.Top || cell.Left >= items.Right || cell.Top >= items.Bottom)
        return;
    const bool highlighted = item->Selected() && (Focused() || !m_hideSelection);
    const AnsiString& caption = item->Caption();
    // The icon style centres the caption under the image's room; the others start it after the small image.
    const TRect text = CaptionRect(item);
    // The mark hugs the caption rather than the cell, but never exceeds the caption's room. In an
    // icon cell 76 wide, a caption of 40 gets a mark of 52 starting 12 from the left.
    const Integer width = std::min<Integer>(MeasureText(Font(), caption).cx + 2 * kCellMargin, text.Right - text.Left);
    const Integer left = m_viewStyle == vsIcon ? text.Left + (text.Right - text.Left - width) / 2 : text.Left;
    const TRect area(left, text.Top, std::min(left + width, items.Right), std::min(text.Bottom, items.Bottom));
    PaintImage(canvas, item, cell);
    canvas->Font()->Assign(Font());
    if (!Enabled())
        canvas->Font()->SetColor(clGrayText);
    else if (highlighted)
        canvas->Font()->SetColor(Focused() ? clHighlightText : clWindowText);
    canvas->Brush()->SetColor(highlighted ? (Focused() ? clHighlight : clBtnFace) : Color());
    canvas->TextRect(area, area.Left + kCellMargin, area.Top + 1, caption);
    if (item == m_focused && Focused())
        canvas->DrawFocusRect(area);
}

void TCustomListView::PaintImage(TCanvas* canvas, const TListItem* item, const TRect& cell)
{
    const bool large = m_viewStyle == vsIcon;
    const TCustomImageList* images = large ? m_largeImages : m_smallImages;
    // An item without an image draws nothing, though the room for one stays reserved.
    if (!images || item->ImageIndex() < 0)
        return;
    // Large images are centred across the cell, 2 below its top: one 32 wide in a cell of 76
    // starts at 22. Small ones stand at the left, centred in height.
    if (large)
        images->Draw(canvas, cell.Left + (cell.Right - cell.Left - images->Width()) / 2, cell.Top + 2,
                     item->ImageIndex(), Enabled());
    else
        images->Draw(canvas, cell.Left + kImageGap, cell.Top + (cell.Bottom - cell.Top - images->Height()) / 2,
                     item->ImageIndex(), Enabled());
}

PUBLISHED(TListColumn, TCollectionItem)
{
    property("Caption", &TListColumn::Caption, &TListColumn::SetCaption);
    property("Width", &TListColumn::Width, &TListColumn::SetWidth).Default(50);
    property("Alignment", &TListColumn::Alignment, &TListColumn::SetAlignment).Default(taLeftJustify);
}

PUBLISHED(TListColumns, TCollection)
{
}

// Selection, focus and Data are not published; they exist only on the running list.
PUBLISHED(TListItem, TPersistent)
{
    property("Caption", &TListItem::Caption, &TListItem::SetCaption);
    property("SubItems", &TListItem::SubItems, &TListItem::SetSubItems);
    property("ImageIndex", &TListItem::ImageIndex, &TListItem::SetImageIndex).Default(-1);
}

PUBLISHED(TListItems, TPersistent)
{
}

PUBLISHED(TCustomListView, TCustomControl)
{
    property("Color", &TControl::Color, &TControl::SetColor);
    property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
    property("Font", &TControl::Font, &TControl::SetFont);
    property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
    property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
    // This default has to agree with the constructor's SetTabStop(true), since it stands for what
    // a new list holds.
    property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    property("OnClick", &TControl::OnClick);
    property("OnDblClick", &TControl::OnDblClick);
    property("OnKeyDown", &TWinControl::OnKeyDown);
    property("OnKeyPress", &TWinControl::OnKeyPress);
    property("OnKeyUp", &TWinControl::OnKeyUp);
    property("Columns", &TCustomListView::Columns, &TCustomListView::SetColumns);
    property("Items", &TCustomListView::Items, &TCustomListView::SetItems);
    property("ViewStyle", &TCustomListView::ViewStyle, &TCustomListView::SetViewStyle).Default(vsIcon);
    property("MultiSelect", &TCustomListView::MultiSelect, &TCustomListView::SetMultiSelect).Default(false);
    property("RowSelect", &TCustomListView::RowSelect, &TCustomListView::SetRowSelect).Default(false);
    // Has no setter, because nothing needs repainting: BeginEdit reads it when the next edit
    // starts.
    property("ReadOnly", &TCustomListView::ReadOnly).Default(false);
    property("ShowColumnHeaders", &TCustomListView::ShowColumnHeaders, &TCustomListView::SetShowColumnHeaders)
        .Default(true);
    property("HideSelection", &TCustomListView::HideSelection, &TCustomListView::SetHideSelection).Default(true);
    property("SortType", &TCustomListView::SortType, &TCustomListView::SetSortType).Default(stNone);
    property("LargeImages", &TCustomListView::LargeImages, &TCustomListView::SetLargeImages);
    property("SmallImages", &TCustomListView::SmallImages, &TCustomListView::SetSmallImages);
    property("OnCompare", &TCustomListView::OnCompare);
    property("OnColumnClick", &TCustomListView::OnColumnClick);
    property("OnSelectItem", &TCustomListView::OnSelectItem);
    property("OnChange", &TCustomListView::OnChange);
    property("OnChanging", &TCustomListView::OnChanging);
    property("OnEditing", &TCustomListView::OnEditing);
    property("OnEdited", &TCustomListView::OnEdited);
}

PUBLISHED(TListView, TCustomListView)
{
}
