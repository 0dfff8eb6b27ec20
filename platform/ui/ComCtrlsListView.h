// The list view of the common controls: columns with captions and widths, items with a caption and sub-item
// texts, single or multiple selection, sorting by text or by the program's comparison, and captions edited in
// place. It keeps its state in memory and draws itself in the plain classic style: the report style in rows
// under the column headers, the list style in columns of captions, the icon styles in cells; each item with its
// image from the large image list (icon style) or the small one (the others). Items that overflow the list
// scroll: a vertical scroll bar in the report and icon styles, a horizontal one in the list style and for report
// columns wider than the list; the bars follow the mouse wheel, clicks and thumb drags, and the keyboard's moves.
#pragma once

#include "platform/graphics/ImgList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ScrollBars.h"

#include <functional>
#include <memory>
#include <vector>

PUBLISHED_ENUM(TViewStyle, vsIcon, vsSmallIcon, vsList, vsReport);
PUBLISHED_ENUM(TSortType, stNone, stData, stText, stBoth);
PUBLISHED_ENUM(TItemChange, ctText, ctImage, ctState);

class TCustomListView;
class TListItems;

class TListColumn : public TCollectionItem {
    DECLARE_CLASS(TListColumn, TCollectionItem)
public:
    explicit TListColumn(TCollection* collection);

    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& value);
    // ColumnTextWidth (-2) sizes the column to its caption and texts whenever it is drawn or asked.
    Integer Width() const;
    void SetWidth(Integer value);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);

    void Assign(const TPersistent* source) override;
    AnsiString DisplayName() const override { return m_caption; }

    static constexpr Integer ColumnTextWidth = -2;

private:
    AnsiString m_caption;
    Integer m_width = 50;
    TAlignment m_alignment = taLeftJustify;
};

class TListColumns : public TCollection {
    DECLARE_CLASS(TListColumns, TCollection)
public:
    explicit TListColumns(TCustomListView* owner = nullptr);
    TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
    TListColumn* Items(Integer index) const { return static_cast<TListColumn*>(TCollection::Items(index)); }
    TCustomListView* Owner() const { return m_owner; }

protected:
    TPersistent* GetOwner() const override;
    void Update(TCollectionItem* item) override;

private:
    TCustomListView* m_owner;
};

// One row: the caption is the first column's text, SubItems the texts of the columns after it.
class TListItem : public TPersistent {
    DECLARE_CLASS(TListItem, TPersistent)
public:
    explicit TListItem(TListItems* owner);
    ~TListItem() override;

    TListItems* Owner() const { return m_owner; }
    TCustomListView* ListView() const;
    Integer Index() const;
    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& value);
    TStrings* SubItems() const;
    void SetSubItems(const TStrings* value);
    bool Selected() const { return m_selected; }
    void SetSelected(bool value);
    bool Focused() const;
    void SetFocused(bool value);
    // The image of the item in the view's image lists; -1 none.
    Integer ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(Integer value);
    // Opens the in-place edit of the caption (not in a read-only list, nor when OnEditing refuses).
    bool EditCaption();
    void* Data = nullptr;
    // Removes and frees the item.
    void Delete();

    void Assign(const TPersistent* source) override;

private:
    friend class TCustomListView;
    friend class TListItems;
    TListItems* m_owner;
    AnsiString m_caption;
    std::unique_ptr<TStringList, TObjectFree> m_subItems;
    bool m_selected = false;
    Integer m_imageIndex = -1;
};

// The item's text in a column: the caption in column 0, else its sub-item (empty when it has none).
AnsiString ListItemText(const TListItem* item, Integer column);

class TListItems : public TPersistent {
    DECLARE_CLASS(TListItems, TPersistent)
public:
    explicit TListItems(TCustomListView* owner = nullptr);
    ~TListItems() override;

    TCustomListView* Owner() const { return m_owner; }
    Integer Count() const { return static_cast<Integer>(m_items.size()); }
    TListItem* Item(Integer index) const;
    TListItem* operator[](Integer index) const { return Item(index); }
    Integer IndexOf(const TListItem* item) const;
    TListItem* Add();
    TListItem* Insert(Integer index);
    void Delete(Integer index);
    void Clear();
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    // Copies captions, sub-items and data of another item list.
    void Assign(const TPersistent* source) override;

private:
    friend class TCustomListView;
    friend class TListItem;
    TCustomListView* m_owner;
    std::vector<TListItem*> m_items;
    Integer m_updateCount = 0;
};

using TLVCompareEvent =
    TEvent<void(TObject* sender, TListItem* item1, TListItem* item2, Integer data, Integer& compare)>;
using TLVColumnClickEvent = TEvent<void(TObject* sender, TListColumn* column)>;
using TLVSelectItemEvent = TEvent<void(TObject* sender, TListItem* item, bool selected)>;
using TLVChangeEvent = TEvent<void(TObject* sender, TListItem* item, TItemChange change)>;
using TLVChangingEvent = TEvent<void(TObject* sender, TListItem* item, TItemChange change, bool& allowChange)>;
// Before an in-place edit opens, and when it is accepted: S is the new caption; the handler may change it
// (setting it back to the item's caption keeps the caption).
using TLVEditingEvent = TEvent<void(TObject* sender, TListItem* item, bool& allowEdit)>;
using TLVEditedEvent = TEvent<void(TObject* sender, TListItem* item, AnsiString& s)>;
PUBLISHED_EVENT(TLVCompareEvent);
PUBLISHED_EVENT(TLVEditingEvent);
PUBLISHED_EVENT(TLVEditedEvent);
PUBLISHED_EVENT(TLVColumnClickEvent);
PUBLISHED_EVENT(TLVSelectItemEvent);
PUBLISHED_EVENT(TLVChangeEvent);
PUBLISHED_EVENT(TLVChangingEvent);

class TCustomListView : public TCustomControl {
    DECLARE_CLASS(TCustomListView, TCustomControl)
public:
    explicit TCustomListView(TComponent* owner);
    ~TCustomListView() override;
    void BeforeDestruction() override;

    TListColumns* Columns() const { return m_columns.get(); }
    void SetColumns(const TListColumns* value);
    TListItems* Items() const { return m_items.get(); }
    void SetItems(const TListItems* value);
    TViewStyle ViewStyle() const { return m_viewStyle; }
    void SetViewStyle(TViewStyle value);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool value);
    bool RowSelect() const { return m_rowSelect; }
    void SetRowSelect(bool value);
    bool ReadOnly = false;
    bool ShowColumnHeaders() const { return m_showColumnHeaders; }
    void SetShowColumnHeaders(bool value);
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool value);
    // stText and stBoth keep the items sorted: at once, and again whenever a caption is set.
    TSortType SortType() const { return m_sortType; }
    void SetSortType(TSortType value);
    // The icon style's images, and the small images of the other styles.
    TCustomImageList* LargeImages() const { return m_largeImages; }
    void SetLargeImages(TCustomImageList* value);
    TCustomImageList* SmallImages() const { return m_smallImages; }
    void SetSmallImages(TCustomImageList* value);

    // The first selected item, and the number selected.
    TListItem* Selected() const;
    Integer SelCount() const;
    TListItem* ItemFocused() const { return m_focused; }
    void SetItemFocused(TListItem* item);
    void ClearSelection();
    // Sorts by OnCompare when assigned, else by caption ignoring case.
    bool AlphaSort();
    // Sorts by compare (answers < 0, 0, > 0); a stable sort, so equal items keep their order.
    void CustomSort(const std::function<Integer(TListItem*, TListItem*)>& compare);

    Integer HeaderHeight() const;
    Integer RowHeight() const;
    // The item's rectangle in client coordinates (empty for an item not in the list): its row in the report
    // style, its cell in the others.
    TRect ItemRect(const TListItem* item) const;
    // The item at a client point, or null.
    TListItem* GetItemAt(Integer x, Integer y) const;
    // The column whose header lies at a client point, or -1.
    Integer ColumnAtHeader(Integer x, Integer y) const;
    // The first item of the first line showing (a report row, a list column, a row of icons).
    Integer TopIndex() const;
    // Scrolls so that the item shows whole.
    void MakeVisible(const TListItem* item);
    // The scroll bars showing now: their bounds in client coordinates (empty when the bar does not show), the
    // position, the largest position and the page, in lines (a report's horizontal bar: in pixels).
    using TScrollBarInfo = ::TScrollBarInfo;
    TScrollBarInfo ScrollBar(bool vertical) const;
    TCanvas* Canvas() const { return m_painter.Canvas(); }
    // The caption's edit while an item is being edited in place, else null. Enter accepts it (so does leaving
    // it), Esc cancels.
    bool IsEditing() const { return m_editItem != nullptr; }
    TCustomEdit* EditControl() const { return m_editItem ? m_editor : nullptr; }

    TLVCompareEvent OnCompare;
    TLVColumnClickEvent OnColumnClick;
    TLVSelectItemEvent OnSelectItem;
    TLVChangeEvent OnChange;
    TLVChangingEvent OnChanging;
    TLVEditingEvent OnEditing;
    TLVEditedEvent OnEdited;

    void Dispatch(TMessage& message) override;

protected:
    void KeyDown(Word& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void MouseMove(TShiftState shift, Integer x, Integer y) override;
    void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void Notification(TComponent* component, TOperation operation) override;
    void PaintWindow(HDC dc) override;
    virtual void Paint();
    virtual void ColClick(TListColumn* column);

private:
    // The sunken frame round the items and the column header.
    static constexpr Integer kBorder = 2;
    friend class TListItem;
    friend class TListItems;
    friend class TListColumn;
    friend class TListColumns;
    // Item notifications: false from ItemChanging refuses the change.
    bool ItemChanging(TListItem* item, TItemChange change);
    void ItemChanged(TListItem* item, TItemChange change);
    void ItemSelected(TListItem* item, bool selected);
    void ItemTextChanged(TListItem* item);
    void ItemRemoving(TListItem* item);
    void ListChanged();
    // The user moved to index: plain, with Ctrl (toggle) or Shift (range from the anchor).
    void UserSelect(Integer index, TShiftState shift);
    void MakeVisible(Integer index);
    // How the items lie now: the scroll bars that show, the area between them where items show, and the lines
    // (report rows, list columns, rows of icons): how many items one holds, how many there are, how many show.
    struct TLayout {
        bool Vertical = false;
        bool Horizontal = false;
        TRect Items;
        TSize Cell;
        Integer PerLine = 1;
        Integer Lines = 0;
        Integer Page = 1;
    };
    TLayout Layout() const;
    // The width of the report's columns together.
    Integer ColumnsWidth() const;
    // The first line showing, kept between 0 and the last page; and the report's columns scrolled by pixels.
    void SetFirstLine(Integer line);
    void SetScrollLeft(Integer left);
    void SetScrollPosition(bool vertical, Integer position);
    // A click on a scroll bar: true when the point was on one (an arrow, the track or the thumb).
    bool ScrollBarMouseDown(Integer x, Integer y);
    // A wheel turn of delta (120 a notch, away from the user positive): false when the items do not scroll.
    bool MouseWheelScroll(Integer delta);
    void PaintScrollBars(TCanvas* canvas);
    // The cells of the list and icon styles; the room of a large image above an icon's caption; the small
    // image's room left of a caption (0 without small images).
    TSize CellSize() const;
    Integer IconRoom() const;
    Integer SmallImageRoom() const;
    // The step of an arrow key in the current view style.
    Integer ArrowStep(Word key) const;
    bool BeginEdit(TListItem* item);
    void EndEdit(bool accept);
    TRect CaptionRect(const TListItem* item) const;
    Integer ColumnLeft(Integer column) const;
    void PaintHeader(TCanvas* canvas, Integer right);
    void PaintItem(TCanvas* canvas, TListItem* item, const TRect& row);
    void PaintCell(TCanvas* canvas, TListItem* item, const TRect& cell, const TRect& items);
    void PaintImage(TCanvas* canvas, const TListItem* item, const TRect& cell);

    std::unique_ptr<TListColumns, TObjectFree> m_columns;
    std::unique_ptr<TListItems, TObjectFree> m_items;
    TViewStyle m_viewStyle = vsIcon;
    bool m_multiSelect = false;
    bool m_rowSelect = false;
    bool m_showColumnHeaders = true;
    bool m_hideSelection = true;
    TSortType m_sortType = stNone;
    TListItem* m_focused = nullptr;
    TListItem* m_anchor = nullptr;
    Integer m_firstLine = 0;
    Integer m_scrollLeft = 0;
    TCustomImageList* m_largeImages = nullptr;
    TCustomImageList* m_smallImages = nullptr;
    TScrollThumbDrag m_thumbDrag;
    bool m_sorting = false;
    TEdit* m_editor = nullptr;       // owned as a component; made on the first edit
    TListItem* m_editItem = nullptr; // the item being edited
    TListItem* m_endingItem = nullptr; // the item whose accepted edit is being handed to OnEdited
    TControlPainter m_painter;
};

class TListView : public TCustomListView {
    DECLARE_CLASS(TListView, TCustomListView)
public:
    explicit TListView(TComponent* owner) : TCustomListView(owner) {}
};
