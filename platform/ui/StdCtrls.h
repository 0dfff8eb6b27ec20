// Standard controls: labels, edits, memos, push buttons, check and radio buttons, group boxes, list and combo
// boxes. Each keeps its state in memory and draws itself on a canvas over its device context; the user's keys
// and clicks change the state exactly as the methods do, and fire the same events.
#pragma once

#include "platform/graphics/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

class TStringList;

// The class library calls this TTextLayout; that name is taken by the text layout of the graphics unit.
PUBLISHED_ENUM(TTextVertLayout, tlTop, tlCenter, tlBottom);
PUBLISHED_ENUM(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase);
PUBLISHED_ENUM(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed);
PUBLISHED_ENUM(TScrollStyle, ssNone, ssHorizontal, ssVertical, ssBoth);
PUBLISHED_ENUM(TListBoxStyle, lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable);
PUBLISHED_ENUM(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable);
enum TOwnerDrawStateItem { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odComboBoxEdit };
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;

using TDrawItemEvent = TEvent<void(TWinControl* control, Integer index, TRect rect, TOwnerDrawState state)>;
using TMeasureItemEvent = TEvent<void(TWinControl* control, Integer index, Integer& height)>;
PUBLISHED_EVENT(TDrawItemEvent);
PUBLISHED_EVENT(TMeasureItemEvent);

// True when caption marks key with "&" (an "&&" is a plain ampersand); compared without case.
bool IsAccel(Word key, const AnsiString& caption);
// The caption without its accelerator marks.
AnsiString StripHotkey(const AnsiString& caption);

// The canvas a control paints with: bound to the device context of one paint, with the control's font.
class TControlPainter {
public:
    TControlPainter();
    ~TControlPainter();
    TCanvas* Canvas() const { return m_canvas.get(); }
    // A graphic control paints on its parent's context: origin moved to its corner, clipped to its bounds.
    void Begin(HDC dc, const TControl* control, bool onParent);
    void End();
    // Begin, paint, End — End also when paint raises.
    void Paint(HDC dc, const TControl* control, bool onParent, const std::function<void()>& paint);

private:
    std::unique_ptr<TCanvas, TObjectFree> m_canvas;
    HDC m_dc = 0;
    Integer m_saved = 0;
};

// Text extent in a font, without a window, measured as SetTextMetrics says (Canvas.h).
TSize MeasureText(const TFont* font, const AnsiString& text);

// A single line of editable text with a selection: the editing rules the edit and the combo box share.
struct TEditBuffer {
    AnsiString Text;
    Integer Anchor = 0; // where the selection began
    Integer Caret = 0;  // where it ends; the caret
    Integer MaxLength = 0;

    Integer SelStart() const { return std::min(Anchor, Caret); }
    Integer SelLength() const { return std::abs(Caret - Anchor); }
    AnsiString SelText() const { return Text.substr(SelStart(), SelLength()); }
    void Select(Integer start, Integer length);
    void SelectAll() { Select(0, static_cast<Integer>(Text.size())); }
    // Replaces the selection; text beyond MaxLength is cut. Answers whether the text changed.
    bool Replace(const AnsiString& text);
    // Moves the caret to position, extending the selection or not.
    void MoveTo(Integer position, bool extend);
    void Clamp();
};

// A label: text on its parent, sized to its text, that moves the focus to FocusControl on its accelerator.
class TCustomLabel : public TGraphicControl {
    DECLARE_CLASS(TCustomLabel, TGraphicControl)
public:
    explicit TCustomLabel(TComponent* owner);

    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value);
    TWinControl* FocusControl() const { return m_focusControl; }
    void SetFocusControl(TWinControl* control);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    TTextVertLayout Layout() const { return m_layout; }
    void SetLayout(TTextVertLayout value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetShowAccelChar(bool value);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool value);
    TCanvas* Canvas() const { return m_painter.Canvas(); }

    void SetText(const AnsiString& text) override;
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;
    // The DrawText format of the caption (without alignment).
    Cardinal TextFormat() const;
    void AdjustBounds();

private:
    void Changed();

    bool m_autoSize = true;
    TWinControl* m_focusControl = nullptr;
    TAlignment m_alignment = taLeftJustify;
    TTextVertLayout m_layout = tlTop;
    bool m_transparent = false;
    bool m_showAccelChar = true;
    bool m_wordWrap = false;
    TControlPainter m_painter;
};

class TLabel : public TCustomLabel {
    DECLARE_CLASS(TLabel, TCustomLabel)
public:
    explicit TLabel(TComponent* owner) : TCustomLabel(owner) {}
};

// A single-line edit. Text set by the program fires OnChange but leaves Modified alone; the user's edits set it.
class TCustomEdit : public TWinControl {
    DECLARE_CLASS(TCustomEdit, TWinControl)
public:
    explicit TCustomEdit(TComponent* owner);

    void SetText(const AnsiString& text) override;
    Integer MaxLength() const { return m_buffer.MaxLength; }
    void SetMaxLength(Integer value);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);
    bool Modified() const { return m_modified; }
    void SetModified(bool value) { m_modified = value; }
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool value) { m_autoSelect = value; }
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase value);
    char PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(char value);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);

    Integer SelStart() const { return m_buffer.SelStart(); }
    void SetSelStart(Integer value);
    Integer SelLength() const { return m_buffer.SelLength(); }
    void SetSelLength(Integer value);
    AnsiString SelText() const { return m_buffer.SelText(); }
    // Replaces the selection (as typing would, so Modified is set).
    void SetSelText(const AnsiString& value);
    void SelectAll();
    void ClearSelection();
    void Clear() { SetText(""); }
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    TCanvas* Canvas() const { return m_painter.Canvas(); }

    TNotifyEvent OnChange;

    void Dispatch(TMessage& message) override;

protected:
    virtual void Change();
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoEnter() override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void PaintWindow(HDC dc) override;
    virtual void Paint();
    // Replaces the selection by the user's text; false (and nothing changes) when read-only.
    virtual bool UserReplace(const AnsiString& text);
    // Deletes the selection, or the character before (backward) or after the caret.
    virtual void UserDelete(bool backward);
    virtual LRESULT DialogCode() const { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    // Sets the edit text without Modified; OnChange fires when it changed.
    void StoreText(const AnsiString& text);
    // Text as the program reads it for an edit text (a mask edit leaves out blanks and maybe literals).
    virtual AnsiString TextOfEditText(const AnsiString& editText) const { return editText; }
    TEditBuffer& Buffer() { return m_buffer; }
    const TEditBuffer& Buffer() const { return m_buffer; }
    // The character index nearest to a client x.
    Integer PositionAt(Integer x) const;
    AnsiString ApplyCharCase(const AnsiString& text) const;

private:
    TEditBuffer m_buffer;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_autoSelect = true;
    TEditCharCase m_charCase = ecNormal;
    char m_passwordChar = 0;
    TBorderStyle m_borderStyle = bsSingle;
    TControlPainter m_painter;
};

class TEdit : public TCustomEdit {
    DECLARE_CLASS(TEdit, TCustomEdit)
public:
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

// A multi-line edit. Lines and Text are one content: lines joined by CR LF, without a final line break.
class TCustomMemo : public TCustomEdit {
    DECLARE_CLASS(TCustomMemo, TCustomEdit)
public:
    explicit TCustomMemo(TComponent* owner);
    ~TCustomMemo() override;

    TStrings* Lines() const;
    void SetLines(const TStrings* lines);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool value);
    bool WantReturns() const { return m_wantReturns; }
    void SetWantReturns(bool value) { m_wantReturns = value; }
    bool WantTabs() const { return m_wantTabs; }
    void SetWantTabs(bool value) { m_wantTabs = value; }
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle value);
    // The caret as line (Y) and column (X).
    TPoint CaretPos() const;
    // The first line showing, and how far the text is scrolled left in pixels.
    Integer TopLine() const { return m_topLine; }
    void SetTopLine(Integer line);
    Integer ScrollLeft() const { return m_scrollLeft; }
    void SetScrollLeft(Integer left);

    void SetText(const AnsiString& text) override;
    void Dispatch(TMessage& message) override;

protected:
    void KeyPress(char& key) override;
    void KeyDown(Word& key, TShiftState shift) override;
    void Change() override;
    void Paint() override;
    LRESULT DialogCode() const override;
    void BoundsChanged(bool moved, bool sized) override;
    // The wheel scrolls three lines a notch, as the system's edit does.
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
    virtual Integer LineHeight() const;
    // Lines wrap at the right edge only without a horizontal bar.
    bool Wrapping() const { return m_wordWrap && m_scrollBars != ssHorizontal && m_scrollBars != ssBoth; }

private:
    void LinesChanged();
    // The scroll bars ScrollBars asks for (always shown, greyed when nothing scrolls, as the system's edit
    // does), their ranges, and the caret's line kept in sight.
    void UpdateScrollBars();
    void ScrollToCaret();
    Integer PageLines() const;
    Integer TextWidth() const;
    void Scroll(bool vertical, Word code, Integer pos);

    std::unique_ptr<TStringList, TObjectFree> m_lines;
    bool m_syncing = false;
    bool m_wordWrap = true;
    bool m_wantReturns = true;
    bool m_wantTabs = false;
    TScrollStyle m_scrollBars = ssNone;
    Integer m_topLine = 0;
    Integer m_scrollLeft = 0;
};

class TMemo : public TCustomMemo {
    DECLARE_CLASS(TMemo, TCustomMemo)
public:
    explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
};

// A control that is pushed or checked.
class TButtonControl : public TWinControl {
    DECLARE_CLASS(TButtonControl, TWinControl)
public:
    explicit TButtonControl(TComponent* owner);
    TCanvas* Canvas() const { return m_painter.Canvas(); }

protected:
    void PaintWindow(HDC dc) override;
    virtual void Paint() {}

private:
    TControlPainter m_painter;
};

// A push button. Clicking it sets its form's ModalResult (when it has one) and fires OnClick; Enter clicks
// the default button unless another button has the focus, Escape clicks the cancel button.
class TButton : public TButtonControl {
    DECLARE_CLASS(TButton, TButtonControl)
public:
    explicit TButton(TComponent* owner);

    bool Default() const { return m_default; }
    void SetDefault(bool value);
    bool Cancel = false;
    TModalResult ModalResult = mrNone;
    // The button Enter clicks now: the default one while no other button has the focus, or the focused one.
    bool Active() const { return m_active; }

    void Click() override;
    void Dispatch(TMessage& message) override;

protected:
    void KeyUp(Word& key, TShiftState shift) override;
    void Paint() override;

private:
    bool m_default = false;
    bool m_active = false;
};

// A check box: unchecked, checked and, when AllowGrayed, grayed. Each change of state fires OnClick.
class TCustomCheckBox : public TButtonControl {
    DECLARE_CLASS(TCustomCheckBox, TButtonControl)
public:
    explicit TCustomCheckBox(TComponent* owner);

    TCheckBoxState State() const { return m_state; }
    void SetState(TCheckBoxState value);
    bool Checked() const { return m_state == cbChecked; }
    void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
    bool AllowGrayed() const { return m_allowGrayed; }
    void SetAllowGrayed(bool value) { m_allowGrayed = value; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    // The next state a click gives: unchecked, checked, grayed (when allowed), unchecked.
    virtual void Toggle();

    void Dispatch(TMessage& message) override;

protected:
    void Click() override;
    void KeyUp(Word& key, TShiftState shift) override;
    void Paint() override;

private:
    TCheckBoxState m_state = cbUnchecked;
    bool m_allowGrayed = false;
    TAlignment m_alignment = taRightJustify;
    bool m_toggling = false;
};

class TCheckBox : public TCustomCheckBox {
    DECLARE_CLASS(TCheckBox, TCustomCheckBox)
public:
    explicit TCheckBox(TComponent* owner) : TCustomCheckBox(owner) {}
};

// Unchecks the other controls of the same class directly on the control's parent (a radio button checking itself).
template <class TRadio>
void UncheckSiblings(TRadio* control)
{
    TWinControl* parent = control->Parent();
    if (!parent)
        return;
    for (Integer i = 0; i < parent->ControlCount(); ++i) {
        auto* sibling = dynamic_cast<TRadio*>(parent->Controls(i));
        if (sibling && sibling != control)
            sibling->SetChecked(false);
    }
}

// A radio button: checking it unchecks the radio buttons beside it on the same parent. Becoming checked
// fires OnClick.
class TRadioButton : public TButtonControl {
    DECLARE_CLASS(TRadioButton, TButtonControl)
public:
    explicit TRadioButton(TComponent* owner);

    bool Checked() const { return m_checked; }
    void SetChecked(bool value);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);

    void Dispatch(TMessage& message) override;

protected:
    void Click() override;
    void KeyUp(Word& key, TShiftState shift) override;
    void DoEnter() override;
    void Paint() override;

private:
    bool m_checked = false;
    TAlignment m_alignment = taRightJustify;
};

// A captioned frame around other controls.
class TCustomGroupBox : public TCustomControl {
    DECLARE_CLASS(TCustomGroupBox, TCustomControl)
public:
    explicit TCustomGroupBox(TComponent* owner);
    TCanvas* Canvas() const { return m_painter.Canvas(); }
    void SetText(const AnsiString& text) override;
    void Dispatch(TMessage& message) override;

protected:
    void AdjustClientRect(TRect& rect) override;
    void PaintWindow(HDC dc) override;
    void Paint() override;

private:
    TControlPainter m_painter;
};

class TGroupBox : public TCustomGroupBox {
    DECLARE_CLASS(TGroupBox, TCustomGroupBox)
public:
    explicit TGroupBox(TComponent* owner) : TCustomGroupBox(owner) {}
};

// A list of items, drawn by itself or by OnDrawItem. With MultiSelect each item is selected on its own and
// ItemIndex is the focused item. The user's selection changes fire OnClick.
class TCustomListBox : public TCustomControl {
    DECLARE_CLASS(TCustomListBox, TCustomControl)
public:
    explicit TCustomListBox(TComponent* owner);
    ~TCustomListBox() override;

    TStrings* Items() const;
    void SetItems(const TStrings* items);
    Integer ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(Integer value);
    Integer ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(Integer value);
    TListBoxStyle Style() const { return m_style; }
    void SetStyle(TListBoxStyle value);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool value);
    bool ExtendedSelect() const { return m_extendedSelect; }
    void SetExtendedSelect(bool value) { m_extendedSelect = value; }
    bool Selected(Integer index) const;
    void SetSelected(Integer index, bool value);
    Integer SelCount() const;
    bool Sorted() const;
    void SetSorted(bool value);
    Integer TopIndex() const { return m_topIndex; }
    void SetTopIndex(Integer value);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);
    TCanvas* Canvas() const { return m_painter.Canvas(); }

    // The item's rectangle in client coordinates (heights from OnMeasureItem for lbOwnerDrawVariable).
    TRect ItemRect(Integer index) const;
    // The item at a client point; -1 when none, or (existing false) the index past the last item.
    Integer ItemAtPos(TPoint pos, bool existing) const;
    Integer Count() const;
    void Clear();
    void ClearSelection();
    void SelectAll();
    // Items that fit in the client area from TopIndex.
    Integer VisibleCount() const;

    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

    void WndProc(TMessage& message) override;
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;
    void PaintWindow(HDC dc) override;
    virtual void DrawItem(Integer index, TRect rect, TOwnerDrawState state);
    void KeyDown(Word& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    Integer ItemHeightOf(Integer index) const;
    // After a change of Items: for each item, its index before the change (-1 for a new one). Per-item
    // state follows its item through inserts, deletes and sorting.
    virtual void ItemsRemapped(const std::vector<Integer>& oldIndex);

private:
    void ItemsChanging();
    void ItemsChanged();
    struct TItemKey {
        AnsiString Text;
        TObject* Object;
    };
    std::vector<TItemKey> m_before;
    bool m_haveBefore = false;
    // The user moved to index: selects it (alone unless extending), scrolls it into view, fires OnClick.
    void UserSelect(Integer index, TShiftState shift);
    void MakeVisible(Integer index);

    std::unique_ptr<TStringList, TObjectFree> m_items;
    std::vector<bool> m_selected;
    Integer m_itemIndex = -1;
    Integer m_itemHeight = 16;
    TListBoxStyle m_style = lbStandard;
    bool m_multiSelect = false;
    bool m_extendedSelect = true;
    Integer m_topIndex = 0;
    Integer m_anchor = -1;
    TBorderStyle m_borderStyle = bsSingle;
    TControlPainter m_painter;
};

class TListBox : public TCustomListBox {
    DECLARE_CLASS(TListBox, TCustomListBox)
public:
    explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

// Every drop-down list (a combo box's, a grid's pick list) opens the same way: as a top-level window of the
// application just below the control's screen rectangle, or above it when the screen has no room below, taking
// the mouse (grabbing the pointer at a display) so that a click outside reaches the list and closes it.
// The place for a list of width x height under the control.
TRect DropDownPlace(TWinControl* control, Integer width, Integer height);
// Shows list at place; it takes the mouse unless takeMouse is false (the control still tracks a press and hands
// the mouse over when it ends, TakeDropDownMouse).
void ShowDropDown(TWinControl* list, const TRect& place, bool takeMouse = true);
void TakeDropDownMouse(TWinControl* list);
// Hides the list and gives the mouse back.
void HideDropDown(TWinControl* list);
// A mouse-button message that reached an open list from outside it (the click that closes it).
bool IsClickOutsideDropDown(TWinControl* list, const TMessage& message);

// The open list of a drop-down control: a borderless top-level window just below the control, showing the items
// with the one chosen highlighted. While open it takes the mouse (grabbing the pointer at a display): a click on an
// item picks it, a click anywhere else closes the list unpicked. The control keeps the keys and tells the list
// which item is chosen.
class TDropDownList : public TCustomControl {
    DECLARE_CLASS(TDropDownList, TCustomControl)
public:
    explicit TDropDownList(TComponent* owner);

    std::function<AnsiString(Integer index)> ItemText;
    std::function<void(Integer index)> OnPick;
    std::function<void()> OnCancel;
    // Draws an item instead of its text (owner-drawn combo boxes); the canvas is the list's.
    std::function<void(TCanvas* canvas, Integer index, const TRect& rect, bool selected)> DrawItem;

    // Opens below the control, width wide, with count items of the height, rows at most.
    void Open(TWinControl* control, Integer width, Integer count, Integer rows, Integer itemHeight);
    void Close();
    bool IsOpen() const { return m_open; }
    Integer ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(Integer index);
    // The item at a client point; -1 when none.
    Integer ItemAt(TPoint point) const;
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    void PaintWindow(HDC dc) override;

private:
    TControlPainter m_painter;
    Integer m_count = 0;
    Integer m_itemHeight = 16;
    Integer m_itemIndex = -1;
    Integer m_top = 0;
    bool m_open = false;
};

// A combo box in one of five styles: csDropDown (edit and drop-down list), csSimple (edit and a list always
// shown), csDropDownList (a list only; the text is the selected item) and the two owner-drawn forms of it.
// The program's ItemIndex fires nothing; the user's choice from the list sets Text, fires OnClick, then
// OnSelect (OnChange when there is no OnSelect). Editing the text fires OnChange.
class TCustomComboBox : public TCustomControl {
    DECLARE_CLASS(TCustomComboBox, TCustomControl)
public:
    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;

    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle value);
    TStrings* Items() const;
    void SetItems(const TStrings* items);
    Integer ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(Integer value);
    void SetText(const AnsiString& text) override;
    Integer ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(Integer value);
    Integer DropDownCount() const { return m_dropDownCount; }
    void SetDropDownCount(Integer value) { m_dropDownCount = std::max(1, value); }
    // The drop-down list's width; it is never narrower than the control (0: the control's width).
    Integer DropDownWidth() const { return m_dropDownWidth; }
    void SetDropDownWidth(Integer value);
    bool DroppedDown() const { return m_droppedDown; }
    void SetDroppedDown(bool value);
    bool Sorted() const;
    void SetSorted(bool value);
    Integer MaxLength() const { return m_buffer.MaxLength; }
    void SetMaxLength(Integer value);
    Integer SelStart() const { return m_buffer.SelStart(); }
    void SetSelStart(Integer value);
    Integer SelLength() const { return m_buffer.SelLength(); }
    void SetSelLength(Integer value);
    AnsiString SelText() const { return m_buffer.SelText(); }
    void SelectAll();
    void Clear();
    // True for the styles whose text the user types.
    bool HasEdit() const { return m_style == csDropDown || m_style == csSimple; }
    // The drop-down list's rectangle in client coordinates (below the control), or the list of csSimple.
    TRect ListRect() const;
    // The user picks an item from the list (a click on it): selects it and closes the list.
    void PickItem(Integer index);
    // The open list's window (null until the list first opens; csSimple shows its list inside the box).
    TDropDownList* ListWindow() const { return m_list; }
    // The box's canvas; while the open list draws an item, the list's.
    TCanvas* Canvas() const { return m_itemCanvas ? m_itemCanvas : m_painter.Canvas(); }

    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

    void Dispatch(TMessage& message) override;

protected:
    virtual void Change();
    virtual void Select();
    virtual void DropDown();
    virtual void CloseUp();
    virtual void DrawItem(Integer index, TRect rect, TOwnerDrawState state);
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void DoEnter() override;
    void PaintWindow(HDC dc) override;
    void Paint() override;

private:
    void UserChoose(Integer index);
    void ItemsChanged();
    void EditChanged();
    void OpenList();
    void CancelList();

    std::unique_ptr<TStringList, TObjectFree> m_items;
    TComboBoxStyle m_style = csDropDown;
    TEditBuffer m_buffer;
    Integer m_itemIndex = -1;
    Integer m_itemHeight = 16;
    Integer m_dropDownCount = 8;
    Integer m_dropDownWidth = 0;
    bool m_droppedDown = false;
    Integer m_indexBeforeDrop = -1;
    TControlPainter m_painter;
    TDropDownList* m_list = nullptr; // owned as a component
    TCanvas* m_itemCanvas = nullptr;
};

class TComboBox : public TCustomComboBox {
    DECLARE_CLASS(TComboBox, TCustomComboBox)
public:
    explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};
