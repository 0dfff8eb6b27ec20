// TStringAlignGrid: the in-place editor with its pick list and the edit life cycle.
#include "controls/Aligrid.h"

#include "controls/ControlImages.h"
#include "controls/GridTools.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ModuleImages.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Mask.h"

#include <algorithm>
#include <limits>

namespace {

// Selects the first item that begins with text, ignoring case.
bool SelectByPrefix(TCustomListBox* list, const AnsiString& text)
{
    // An empty text is a prefix of every item, so without this test it would move the selection to
    // the first one.
    if (text.empty())
        return false;
    for (Integer i = 0; i < list->Count(); ++i) {
        const AnsiString item = list->Items()->Strings(i);
        // With the items "Alpha", "Beta" and "Bern", the text "be" selects index 1: the first
        // match wins, so the order of the items decides.
        if (item.size() >= text.size() && AnsiCompareText(item.substr(0, text.size()), text) == 0) {
            list->SetItemIndex(i);
            return true;
        }
    }
    return false;
}

// One key of an incremental search: within two seconds of the last key it extends the search text (at most 32
// characters), else it starts afresh; the first item beginning with the text, else with the key alone, is
// selected. True when one was.
bool SearchStep(TCustomListBox* list, AnsiString& searchText, DWORD& lastKeyTime, char key)
{
    const DWORD now = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps to zero between two keys:
    // from 0xFFFFFF00 to 0x00000100 it yields 512 ms.
    if (now - lastKeyTime > 2000)
        searchText.clear();
    lastKeyTime = now;
    if (searchText.size() < 32)
        searchText += key;
    // If "a" is followed by "b" and no item begins with "ab", "b" is tried alone; the text stays
    // "ab", and the next key is added to that.
    return SelectByPrefix(list, searchText) || SelectByPrefix(list, AnsiString(1, key));
}

// The extent of a text in a font, measured outside painting.
TSize TextSize(const TFont* font, const AnsiString& text)
{
    // The bitmap only lends its canvas for the measurement; the smart pointer frees it even if
    // measuring throws.
    std::unique_ptr<TBitmap, TObjectFree> measure(TBitmap::Create());
    measure->Canvas()->Font()->Assign(font);
    return measure->Canvas()->TextExtent(text);
}

} // namespace

// ---- TPopupListbox ------------------------------------------------------------------------------------------

TPopupListbox::TPopupListbox(TComponent* owner) : TCustomListBox(owner)
{
    SetStyle(lbOwnerDrawFixed);
    SetItemHeight(14);
    SetVisible(false);
}

void TPopupListbox::CreateParams(TCreateParams& params)
{
    // A top-level tool window above the others that never takes the activation.
    TCustomListBox::CreateParams(params);
    // Assigned, not or-ed: a child style left over from the inherited call would conflict with
    // WS_POPUP. The two lines below only add bits.
    params.Style = WS_POPUP | WS_BORDER;
    params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    params.WindowClass.style |= CS_SAVEBITS;
}

// Refills the list from a pick list; null leaves it empty. The lines are taken at this moment, so
// DropDown and IncrementalSearch call it again before they use the list.
void TPopupListbox::SetItems(const TStrings* pickList)
{
    Items()->BeginUpdate();
    Items()->Clear();
    if (pickList) {
        for (Integer i = 0; i < pickList->Count(); ++i) {
            const AnsiString line = pickList->Strings(i);
            // Only the part before the first tab is shown: "Red\t1" becomes "Red". Without a tab,
            // find returns npos and substr yields the whole line.
            Items()->Add(line.substr(0, line.find('\t')));
        }
    }
    Items()->EndUpdate();
}

void TPopupListbox::DrawItem(Integer index, TRect rect, TOwnerDrawState)
{
    // Filled before the index test, so a row without an item still gets its background.
    Canvas()->FillRect(rect);
    if (index < 0 || index >= Count())
        return;
    TMyAlign alignment = TMyAlign::alLeft;
    if (const auto* editor = dynamic_cast<const TNewInplaceEdit*>(Owner()))
        alignment = editor->Alignment;
    // DT_NOPREFIX keeps an ampersand in an item visible instead of turning it into an underline.
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    TRect textRect = rect;
    switch (alignment) {
    case TMyAlign::alRight:
        format |= DT_RIGHT;
        textRect.Right -= 2;
        break;
    case TMyAlign::alCenter: format |= DT_CENTER; break;
    default:
        format |= DT_LEFT;
        textRect.Left += 2;
        break;
    }
    Canvas()->DrawText(Items()->Strings(index), textRect, format);
}

void TPopupListbox::KeyPress(char& key)
{
    // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with the
    // space, so accented letters would never be searched.
    const auto ch = static_cast<unsigned char>(key);
    if (key == '\b' || key == '\x1b') {
        SearchText.clear();
    } else if (ch >= ' ' && SearchStep(this, SearchText, LastKeyTime, key)) {
        // A key that found an item is used up; a key without a match goes on to the list box
        // unchanged.
        key = 0;
    }
    TCustomListBox::KeyPress(key);
}

void TPopupListbox::Dispatch(TMessage& message)
{
    // The open list has the mouse: a click outside it closes it unaccepted.
    if (IsClickOutsideDropDown(this, message)) {
        if (auto* editor = dynamic_cast<TNewInplaceEdit*>(Owner()))
            editor->CloseUp(false);
        return;
    }
    TCustomListBox::Dispatch(message);
}

void TPopupListbox::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TCustomListBox::MouseUp(button, shift, x, y);
    if (auto* editor = dynamic_cast<TNewInplaceEdit*>(Owner())) {
        // A release inside the list accepts the selected item, one outside discards it. CloseUp
        // returns at once when the list is already closed, so a second call for the same release,
        // as from ListMouseUp, does nothing.
        if (button == mbLeft)
            editor->CloseUp(PtInRect(Rect(0, 0, Width(), Height()), Point(x, y)));
    }
}

PUBLISHED(TPopupListbox, TCustomListBox)
{
}

// ---- TNewInplaceEdit ----------------------------------------------------------------------------------------

TNewInplaceEdit::TNewInplaceEdit(TComponent* owner) : TInplaceEdit(owner)
{
}

// Null when the editor belongs to another kind of grid; most methods then fall back on the
// inherited behaviour or do nothing.
TStringAlignGrid* TNewInplaceEdit::AlignGrid() const
{
    return dynamic_cast<TStringAlignGrid*>(Grid());
}

void TNewInplaceEdit::UpdateContents()
{
    TStringAlignGrid* grid = AlignGrid();
    if (!grid) {
        TInplaceEdit::UpdateContents();
        return;
    }
    const Integer col = grid->Col();
    const Integer row = grid->Row();
    const TControlInfo* control = grid->GetCellControl(col, row);
    // Style 1 makes the button raise the edit-button event, style 2 makes it drop the pick list,
    // and 0 gives it no action. A pick-list cell that may not be edited stays at 0.
    Integer style = 0;
    if (control->Kind() == ck_button)
        style = 1;
    else if (control->Kind() == ck_picklist && control->PickList() && grid->GetEditCell(col, row))
        style = 2;
    SetButtonStyle(style);
    TInplaceEdit::UpdateContents();
    // Set only after the inherited call, so until then these still name the previous cell, or -1
    // for none. CanEditShow compares them with the grid's position to notice that a cell was left.
    EditCol = col;
    EditRow = row;
    Font()->Assign(grid->GetCellDrawFont(col, row));
    SetColor(grid->GetColorCell(col, row));
    Multiline = grid->EditMultiline;
    ImeMode = grid->ImeMode;
    ImeName = grid->ImeName;
}

// Creates the list box on the first pick-list cell and reuses it afterwards. m_activeList is
// non-null exactly while the style is 2, and then m_pickListBox exists too; DropDown relies on
// that.
void TNewInplaceEdit::SetButtonStyle(Integer style)
{
    m_buttonStyle = style;
    TStringAlignGrid* grid = AlignGrid();
    if (style == 2) {
        if (m_pickListBox) {
            if (grid) {
                m_pickListBox->Canvas()->Brush()->Assign(grid->GetCellDrawBrush(grid->Col(), grid->Row()));
                m_pickListBox->Canvas()->Font()->Assign(grid->GetCellDrawFont(grid->Col(), grid->Row()));
                // The extent's height comes from the font, not from the letter, so one character
                // is enough to size a row.
                m_pickListBox->SetItemHeight(TextSize(m_pickListBox->Canvas()->Font(), "w").cy);
            }
        } else {
            m_pickListBox = TPopupListbox::Create(this);
            m_pickListBox->SetVisible(false);
            m_pickListBox->OnMouseUp = Method(this, &TNewInplaceEdit::ListMouseUp);
            m_pickListBox->SetItemHeight(14);
        }
        m_activeList = m_pickListBox;
    } else {
        m_activeList = nullptr;
    }
    Invalidate();
}

// A strip at the right edge over the full height: with a width of 100 and a button of 17 it covers
// x from 83 to 99, as PtInRect leaves out the right edge.
TRect TNewInplaceEdit::ButtonRect() const
{
    return Rect(Width() - ButtonWidth, 0, Width(), Height());
}

// Typing is refused where the pick list allows only its own items. CloseUp must still be able to
// store a picked item, so it also accepts an editor that is merely not read-only.
bool TNewInplaceEdit::EditCanModify()
{
    bool result = TInplaceEdit::EditCanModify();
    TStringAlignGrid* grid = AlignGrid();
    if (grid && EditCol >= 0 && EditRow >= 0) {
        const TGridStrings* pickList = grid->GetCellPickList(grid->Col(), grid->Row());
        if (pickList && pickList->ListOnly)
            result = false;
    }
    return result;
}

bool TNewInplaceEdit::InCheckBoxCell() const
{
    const TStringAlignGrid* grid = AlignGrid();
    return grid && grid->IsCheckBoxCell(grid->Col(), grid->Row());
}

// Needs a TStringAlignGrid and a check-box cell, as InCheckBoxCell confirms; there is no null test
// here. Every text other than the checked value counts as unchecked: with "1" and "0" as the
// values, "1" becomes "0", while "0" or an empty cell becomes "1".
void TNewInplaceEdit::ToggleCheckBox()
{
    TStringAlignGrid* grid = AlignGrid();
    const Integer col = grid->Col();
    const Integer row = grid->Row();
    const TControlInfo* control = grid->GetCellControl(col, row);
    const bool checked = grid->Cells(col, row) == control->CheckedValue();
    grid->SetCells(col, row, checked ? control->UncheckedValue() : control->CheckedValue());
}

// Turns a typed key into a choice from the pick list. The key is 0 on return in every case, so the
// inherited handler has nothing to type; backspace only shortens the search text and leaves the
// selection alone.
bool TNewInplaceEdit::IncrementalSearch(char& key)
{
    TStringAlignGrid* grid = AlignGrid();
    const TGridStrings* pickList = grid->GetCellPickList(grid->Col(), grid->Row());
    // A closed list may still hold the items of another cell, so it is refilled before the search.
    if (!m_droppedDown && m_activeList && m_activeList == m_pickListBox)
        m_pickListBox->SetItems(pickList);
    bool found = false;
    if (key == '\b') {
        if (!SearchText.empty())
            SearchText.pop_back();
    } else if (static_cast<unsigned char>(key) >= ' ' && m_activeList) {
        found = SearchStep(m_activeList, SearchText, LastKeyTime, key);
        if (found) {
            key = 0;
            const AnsiString text = m_activeList->Items()->Strings(m_activeList->ItemIndex());
            SetText(text);
            // The grid gets the text as well as the editor, so the event handler called next
            // already finds the new value in place.
            grid->SetEditText(grid->Col(), grid->Row(), text);
            grid->DoComboBoxClick();
        }
    }
    if (found)
        SelectAll();
    else
        key = 0;
    return found;
}

// Passes the key through a chain of tests, each of which may set it to 0, and hands what is left
// to the inherited handler. The order matters, since later tests see the key as earlier ones left
// it.
void TNewInplaceEdit::KeyPress(char& key)
{
    TStringAlignGrid* grid = AlignGrid();
    if (!grid) {
        TInplaceEdit::KeyPress(key);
        return;
    }
    if (EditCol == -1 || EditRow == -1)
        key = 0;
    if (ReadOnly()) {
        TInplaceEdit::KeyPress(key);
        return;
    }
    if (key == '\r' && Multiline && !grid->CanEditModify())
        key = 0;
    if (key == '\x1b' && !Multiline) {
        // Esc puts the old text back in the editor at once, but the cancel is posted, so
        // CellCancelEdit runs after this key is done. The key then continues as Enter, which the
        // character tests below let through because it is less than a space.
        SetText(RestoreText);
        PostMessage(grid->Handle(), WM_CELLCANCELEDIT, static_cast<WPARAM>(EditCol), static_cast<LPARAM>(EditRow));
        key = '\r';
    }
    if (key == '\t')
        key = 0;
    const auto ch = static_cast<unsigned char>(key);
    if (ch >= ' ' && !grid->CanEditAcceptKey(key)) {
        key = 0;
        MessageBeep(0);
    }
    // Backspace, Ctrl+V (0x16), Ctrl+X (0x18) and printable characters change the text and need
    // permission; Ctrl+C (0x03) is not held back here.
    if ((key == '\b' || key == '\x16' || key == '\x18' || static_cast<unsigned char>(key) >= ' ') &&
        !grid->CanEditModify())
        key = 0;
    // A check-box cell takes no typing: the space toggles it and other keys are dropped.
    if (key != 0 && InCheckBoxCell()) {
        if (key == ' ')
            ToggleCheckBox();
        key = 0;
    }
    if (key != 0 && m_buttonStyle == 2) {
        const TGridStrings* pickList = grid->GetCellPickList(grid->Col(), grid->Row());
        if (pickList && pickList->ListOnly)
            IncrementalSearch(key);
    }
    TInplaceEdit::KeyPress(key);
}

namespace {

// Takes the character message the key just pressed has queued for the window off the queue.
void KillMessage(HWND window, UINT message)
{
    TMsg msg{};
    // PeekMessage can return WM_QUIT whatever the filter says. It is posted again with its exit
    // code, or the program would miss its own end.
    if (PeekMessage(msg, window, message, message, PM_REMOVE) && msg.message == WM_QUIT)
        PostQuitMessage(static_cast<int>(msg.wParam));
}

} // namespace

void TNewInplaceEdit::KeyDown(Word& key, TShiftState shift)
{
    TStringAlignGrid* grid = AlignGrid();
    if (!grid) {
        TInplaceEdit::KeyDown(key, shift);
        return;
    }
    if (m_buttonStyle == 1 && key == VK_RETURN && shift == TShiftState{ssAlt} && !Multiline) {
        grid->DoEditButtonClick();
        // Alt+Enter counts as a click on the button. Its queued character is removed in both
        // forms, plain and system, or Enter would be handled a second time.
        KillMessage(Handle(), WM_CHAR);
        KillMessage(Handle(), WM_SYSCHAR);
    } else if (key == VK_RETURN && !Multiline && !shift.Contains(ssAlt) && !shift.Contains(ssCtrl)) {
        grid->KeyDown(key, shift);
        key = 0;
    } else if (key == VK_DELETE && shift != TShiftState{ssCtrl}) {
        // Delete changes the text without passing through KeyPress, so check-box and list-only
        // cells have to stop it here.
        const TGridStrings* pickList = grid->GetCellPickList(grid->Col(), grid->Row());
        if (InCheckBoxCell() || (pickList && pickList->ListOnly))
            key = 0;
    }
    // In a multi-line editor these keys move the caret. Calling the mask edit directly skips the
    // in-place editor's handling, which could use them to move through the grid.
    const bool staysInside = Multiline && (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME ||
                                           key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN);
    if (staysInside)
        TCustomMaskEdit::KeyDown(key, shift);
    else
        TInplaceEdit::KeyDown(key, shift);
}

// Sets the key to 0 when it was used, which tells Dispatch to stop there. Enter accepts and Esc
// discards an open list; Alt with Up or Down opens a closed list and closes an open one with
// acceptance.
void TNewInplaceEdit::DoDropDownKeys(Word& key, TShiftState shift)
{
    switch (key) {
    case VK_RETURN:
    case VK_ESCAPE:
        if (m_droppedDown && !shift.Contains(ssAlt)) {
            CloseUp(key == VK_RETURN);
            key = 0;
        }
        break;
    case VK_UP:
    case VK_DOWN:
        if (shift.Contains(ssAlt)) {
            if (m_droppedDown)
                CloseUp(true);
            else
                DropDown();
            key = 0;
        }
        break;
    default: break;
    }
}

void TNewInplaceEdit::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_SETFOCUS:
        // The editor never takes the focus in a check-box cell.
        if (InCheckBoxCell())
            return;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
        if (m_buttonStyle == 2) {
            Word key = static_cast<Word>(message.WParam);
            DoDropDownKeys(key, KeyDataToShiftState(message.LParam));
            if (key == 0)
                return;
            // The focus stays in the editor while the list is open, so keys are handed on by hand;
            // returning keeps the editor from typing them too.
            if (m_droppedDown && m_activeList) {
                m_activeList->Perform(message.Msg, message.WParam, message.LParam);
                return;
            }
        }
        break;
    case CM_CANCELMODE: {
        // LParam carries the control that caused the cancel. A click in the editor or in its own
        // list must not close the list.
        const auto* from = reinterpret_cast<const TControl*>(message.LParam);
        if (from != this && from != m_activeList)
            CloseUp(false);
        SearchText.clear();
        break;
    }
    case WM_CANCELMODE: StopTracking(); break;
    case WM_KILLFOCUS: CloseUp(false); break;
    case CM_HINTSHOW: ShowEditorHint(message); break;
    default: break;
    }
    TInplaceEdit::Dispatch(message);
}

void TNewInplaceEdit::ShowEditorHint(TMessage& message)
{
    TStringAlignGrid* grid = AlignGrid();
    auto* info = reinterpret_cast<THintInfo*>(message.LParam);
    if (!grid || !info || !grid->ShowCellHints)
        return;
    AnsiString hint = grid->GetHintCell(grid->Col(), grid->Row());
    bool canShow = true;
    if (grid->OnShowHintCell)
        grid->OnShowHintCell(grid, grid->Col(), grid->Row(), hint, canShow, *info);
    // A handler that clears canShow leaves an empty hint string.
    info->HintStr = canShow ? hint : AnsiString();
}

void TNewInplaceEdit::DropDown()
{
    TStringAlignGrid* grid = AlignGrid();
    if (m_droppedDown || !m_activeList || !grid)
        return;
    const TGridStrings* pickList = grid->GetCellPickList(grid->Col(), grid->Row());
    m_pickListBox->SetWidth(Width());
    m_pickListBox->SetItems(pickList);
    m_pickListBox->SetColor(Color());
    m_pickListBox->SetFont(Font());
    // Without a pick list 8 rows are assumed, the same number WriteControl stores in that case.
    const Integer rows = pickList ? pickList->DropDownRows : 8;
    const Integer itemHeight = m_pickListBox->ItemHeight();
    const Integer count = m_pickListBox->Count();
    // With 8 rows of 14 pixels, 20 items give 8 * 14 + 4 = 116, while 3 items give 46.
    const Integer height = (count < rows ? count : rows) * itemHeight + 4;
    Integer selected = 0;
    for (Integer i = 0; i < count; ++i) {
        if (AnsiCompareText(m_pickListBox->Items()->Strings(i), Text()) == 0) {
            selected = i;
            break;
        }
    }
    // The item equal to the editor's text is selected, else the first one; an empty list gets -1,
    // which CloseUp reads as no item.
    m_pickListBox->SetItemIndex(count > 0 ? selected : -1);
    // Widens the list to its longest item, never below the editor's width, and adds the border
    // back at the end: a client width of 98 in a window of 100 with an item of 130 gives 132.
    Integer width = m_pickListBox->ClientWidth();
    for (Integer i = 0; i < count; ++i)
        width = std::max(width, TextSize(Font(), m_pickListBox->Items()->Strings(i)).cx);
    width += m_pickListBox->Width() - m_pickListBox->ClientWidth();
    // While the button is held the editor keeps the mouse; the list takes it when the press ends.
    ShowDropDown(m_pickListBox, DropDownPlace(this, width, height), !m_tracking);
    m_droppedDown = true;
    Invalidate();
}

void TNewInplaceEdit::CloseUp(bool accept)
{
    if (!m_droppedDown)
        return;
    // Whichever window holds the mouse is told to let go first; if that is the editor, this ends
    // its button press through StopTracking.
    if (GetCapture())
        SendMessage(GetCapture(), WM_CANCELMODE, 0, 0);
    AnsiString text;
    const bool haveItem = m_activeList && m_activeList->ItemIndex() >= 0;
    if (haveItem)
        text = m_activeList->Items()->Strings(m_activeList->ItemIndex());
    HideDropDown(m_pickListBox);
    // Cleared before the cell is written, so a CloseUp called from within the grid's events
    // returns at once.
    m_droppedDown = false;
    Invalidate();
    TStringAlignGrid* grid = AlignGrid();
    // EditCanModify is false in a list-only cell, so the second half of the test is what lets a
    // picked item through there.
    if (!accept || !grid || !(EditCanModify() || !ReadOnly()))
        return;
    grid->SetCells(grid->Col(), grid->Row(), text);
    grid->DoComboBoxClick();
    SetModified(true);
}

void TNewInplaceEdit::ListMouseUp(TObject*, TMouseButton button, TShiftState, Integer x, Integer y)
{
    if (button == mbLeft)
        CloseUp(PtInRect(m_pickListBox->ClientRect(), Point(x, y)));
}

void TNewInplaceEdit::TrackButton(Integer x, Integer y)
{
    const bool pressed = PtInRect(ButtonRect(), Point(x, y));
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    Invalidate();
}

void TNewInplaceEdit::StopTracking()
{
    if (!m_tracking)
        return;
    // The point (-1, -1) lies outside the button, so this also draws it released.
    TrackButton(-1, -1);
    // Cleared before the capture is released, because messages caused by the release may lead back
    // here.
    m_tracking = false;
    ReleaseCapture();
    if (m_droppedDown)
        TakeDropDownMouse(m_pickListBox);
}

void TNewInplaceEdit::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TStringAlignGrid* grid = AlignGrid();
    if (grid && InCheckBoxCell()) {
        ToggleCheckBox();
    } else if (grid) {
        const TGridStrings* pickList = grid->GetCellPickList(grid->Col(), grid->Row());
        const bool inButton = PtInRect(ButtonRect(), Point(x, y));
        // Three left clicks act: on the button, anywhere in a list-only cell, and a double click
        // in a read-only editor that has a button.
        const bool acts = (button == mbLeft && m_buttonStyle != 0 && inButton) ||
                          (button == mbLeft && m_buttonStyle == 2 && pickList && pickList->ListOnly) ||
                          (button == mbLeft && shift.Contains(ssDouble) && m_buttonStyle != 0 && ReadOnly());
        if (acts && m_buttonStyle == 2) {
            if (m_droppedDown) {
                CloseUp(false);
            } else {
                SetCapture(Handle());
                // Must be set before DropDown, which leaves the mouse with the editor only while
                // tracking is on.
                m_tracking = true;
                TrackButton(x, y);
                if (m_activeList)
                    DropDown();
            }
        } else if (acts && m_buttonStyle == 1 && !m_pressed) {
            SetCapture(Handle());
            m_tracking = true;
            TrackButton(x, y);
        }
    }
    TInplaceEdit::MouseDown(button, shift, x, y);
}

void TNewInplaceEdit::MouseMove(TShiftState shift, Integer x, Integer y)
{
    if (m_tracking) {
        TrackButton(x, y);
        if (m_droppedDown && m_activeList) {
            // Dragging from the button onto the open list hands the press over: StopTracking gives
            // the list the mouse, and the made-up button press lets the drag continue there, so
            // that the release picks an item.
            const TPoint listPoint = m_activeList->ScreenToClient(ClientToScreen(Point(x, y)));
            if (PtInRect(m_activeList->ClientRect(), listPoint)) {
                StopTracking();
                m_activeList->Perform(WM_LBUTTONDOWN, 0, MakeLParam(listPoint.X, listPoint.Y));
                return;
            }
        }
    }
    TInplaceEdit::MouseMove(shift, x, y);
    if (TStringAlignGrid* grid = AlignGrid()) {
        const TPoint gridPoint = grid->ScreenToClient(ClientToScreen(Point(x, y)));
        grid->MouseMove(shift, gridPoint.X, gridPoint.Y);
    }
}

void TNewInplaceEdit::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    // Read first, since StopTracking resets it. It is false when the mouse was released off the
    // button, which cancels the click.
    const bool wasPressed = m_pressed;
    StopTracking();
    if (button == mbLeft && m_buttonStyle == 1 && wasPressed) {
        if (TStringAlignGrid* grid = AlignGrid())
            grid->DoEditButtonClick();
    }
    TInplaceEdit::MouseUp(button, shift, x, y);
}

void TNewInplaceEdit::BoundsChanged(bool moved, bool sized)
{
    TInplaceEdit::BoundsChanged(moved, sized);
}

PUBLISHED(TNewInplaceEdit, TInplaceEdit)
{
}

// ---- TStringAlignGrid: the edit life cycle ------------------------------------------------------------------

TInplaceEdit* TStringAlignGrid::CreateEditor()
{
    TNewInplaceEdit* editor = TNewInplaceEdit::Create(this);
    // The value -1 marks an editor that holds no cell: no end of edit is posted for it, and
    // KeyPress drops its keys.
    editor->EditCol = -1;
    editor->EditRow = -1;
    return editor;
}

// Besides answering whether the editor may show, this drives the edit events: it posts the end for
// a cell just left, announces the edit of the current cell once, and detaches the editor when
// showing is refused.
bool TStringAlignGrid::CanEditShow()
{
    if (Options().Contains(goAlwaysShowEditor) && !EditorMode()) {
        // Switching the mode on asks again from inside; that inner question is no request to show.
        if (m_switchingMode)
            return false;
        m_switchingMode = true;
        try {
            SetEditorMode(true);
        } catch (...) {
            // A flag left set after an exception would make every later request fail while the
            // mode is off.
            m_switchingMode = false;
            throw;
        }
        m_switchingMode = false;
    }
    bool result = TStringGrid::CanEditShow();
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (editor && editor->EditCol >= 0 && editor->EditRow >= 0 && (editor->EditCol != Col() || editor->EditRow != Row())) {
        // Moving from cell (1, 2) to (2, 2) stores (1, 2) and its restore text here. When the
        // posted end arrives, the editor may already carry the text of the new cell, and Validate
        // needs the old one.
        m_leftCell = {editor->EditCol, editor->EditRow};
        m_leftRestoreText = editor->RestoreText;
        // Posted so that validation, which may move the grid back, runs only after the present
        // move is complete.
        PostMessage(Handle(), WM_CELLENDEDIT, static_cast<WPARAM>(editor->EditCol),
                    static_cast<LPARAM>(editor->EditRow));
        editor->BeforeEditSent = false;
    }
    if (!ComponentState().Contains(csDesigning))
        result = result && GetEditCell(Col(), Row());
    if (result) {
        if (editor && !editor->BeforeEditSent) {
            editor->BeforeEditSent = true;
            Perform(WM_CELLBEFOREEDIT, static_cast<WPARAM>(Col()), static_cast<LPARAM>(Row()));
            // Read after the before-edit handler has run, so Esc returns to the text as that
            // handler left it.
            editor->RestoreText = GetCellText(Col(), Row());
            editor->RestoreHeld = false;
        }
        if (editor && !SelectEditText)
            editor->Deselect();
        PostMessage(Handle(), WM_CELLEDITSHOWN, static_cast<WPARAM>(Col()), static_cast<LPARAM>(Row()));
    } else {
        if (editor) {
            editor->EditCol = -1;
            editor->EditRow = -1;
        }
        SetEditorMode(false);
    }
    return result;
}

AnsiString TStringAlignGrid::GetEditMask(Integer col, Integer row)
{
    if (IsCheckBoxCell(col, row))
        return {};
    return GetEditMaskCell(col, row);
}

void TStringAlignGrid::KeyPress(char& key)
{
    if (key == '\r' && EditMultiline)
        return;
    TStringGrid::KeyPress(key);
}

void TStringAlignGrid::MoveTo(Integer col, Integer row)
{
    // One move, so no cell in between is entered or left.
    if (col == Col() && row == Row())
        return;
    FocusCell(col, row, true);
}

// Marks the edit as running itself, because CanEditShow sends no before-edit message when
// BeforeEditSent is already true, as after a refusal.
void TStringAlignGrid::ReopenEditor()
{
    ShowEditor();
    m_editing = true;
}

void TStringAlignGrid::CellBeforeEdit(Integer col, Integer row)
{
    if (col >= 0 && row >= 0 && OnBeforeEdit)
        OnBeforeEdit(this, col, row);
    m_editing = true;
}

bool TStringAlignGrid::Validate(Integer col, Integer row)
{
    // Without a handler every entry is accepted.
    bool result = true;
    if (OnValidateEdit)
        OnValidateEdit(this, col, row, result);
    if (result)
        return true;
    // Back to the refused cell; the cell just entered was not edited, so its end is not told. The refused edit
    // goes on: no second before-edit, and Esc still brings back the text from before it.
    TNewInplaceEdit* editor = NewInplaceEditor();
    AnsiString restoreText;
    if (editor) {
        const bool elsewhere = editor->EditCol != col || editor->EditRow != row;
        restoreText = elsewhere && m_leftCell.X == col && m_leftCell.Y == row ? m_leftRestoreText : editor->RestoreText;
        if (elsewhere) {
            editor->EditCol = -1;
            editor->EditRow = -1;
        }
        editor->BeforeEditSent = true;
    }
    MoveTo(col, row);
    ReopenEditor();
    // Fetched again, as showing the editor can create one where there was none. The restore text
    // is set after the reopening, and RestoreHeld then keeps change notifications from replacing
    // it.
    if ((editor = NewInplaceEditor())) {
        editor->RestoreText = restoreText;
        editor->RestoreHeld = true;
    }
    return false;
}

bool TStringAlignGrid::RunsEditOf(const TNewInplaceEdit* editor, Integer col, Integer row) const
{
    // A posted end of a cell left behind must not touch the edit running on another cell.
    return !editor || editor->EditCol < 0 || editor->EditRow < 0 || (editor->EditCol == col && editor->EditRow == row);
}

// Ends an edit, storing text still held only in the editor before validation sees the cell, and
// then moves on to the next editable cell if AutoEditNextCell is set.
void TStringAlignGrid::CellEndEditEnter(Integer col, Integer row)
{
    m_editing = false;
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (editor) {
        editor->BeforeEditSent = false;
        editor->RestoreHeld = false;
    }
    if (col >= 0 && row >= 0) {
        if (editor && editor->Text() != GetCellText(col, row))
            SetEditText(col, row, editor->Text());
        if (Validate(col, row) && OnAfterEdit)
            OnAfterEdit(this, col, row);
    }
    // m_editing was cleared at the top, so true here means an edit was started again meanwhile, as
    // by a refused validation; the grid must then stay put.
    if (!AutoEditNextCell || m_editing || col < 0 || row < 0)
        return;
    Integer nextCol = Col();
    Integer nextRow = Row();
    FindNextEditCell(nextCol, nextRow);
    if (nextCol < 0 || nextRow < 0)
        return;
    if ((editor = NewInplaceEditor())) {
        // This edit has already been ended, so the editor is detached; otherwise CanEditShow would
        // post a second end for the cell.
        editor->EditCol = -1;
        editor->EditRow = -1;
    }
    MoveTo(nextCol, nextRow);
    ReopenEditor();
}

void TStringAlignGrid::CellEndEdit(Integer col, Integer row)
{
    TNewInplaceEdit* editor = NewInplaceEditor();
    // When the editor already works on another cell, its state is left alone, but the cell left
    // behind is still validated and reported.
    const bool own = RunsEditOf(editor, col, row);
    if (own) {
        m_editing = false;
        if (editor) {
            editor->BeforeEditSent = false;
            editor->RestoreHeld = false;
        }
    }
    if (col < 0 || row < 0)
        return;
    if (!Validate(col, row) || !OnAfterEdit)
        return;
    OnAfterEdit(this, col, row);
    if (own && (editor = NewInplaceEditor()))
        editor->BeforeEditSent = true;
}

// Reached from the message that Esc posts. The editor has its old text by then; the cell is put
// right here if needed, before the cancel event is raised.
void TStringAlignGrid::CellCancelEdit(Integer col, Integer row)
{
    m_editing = false;
    if (TNewInplaceEdit* editor = NewInplaceEditor()) {
        editor->BeforeEditSent = false;
        // A refused entry was stored in its cell: the text from before the edit goes back there as well.
        if (editor->RestoreHeld && editor->EditCol == col && editor->EditRow == row &&
            GetCellText(col, row) != editor->RestoreText)
            SetEditText(col, row, editor->RestoreText);
        editor->RestoreHeld = false;
    }
    if (col >= 0 && row >= 0 && OnCancelEdit)
        OnCancelEdit(this, col, row);
}

void TStringAlignGrid::EndEdit(bool cancel)
{
    m_editing = false;
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (!editor || !editor->Visible())
        return;
    if (cancel) {
        // Takes the same path as the Esc key, so the cancel event comes later, from the message
        // queue.
        editor->Perform(WM_CHAR, VK_ESCAPE, 0);
        return;
    }
    // Hidden before the end is handled: a refused validation shows the editor again, and that one
    // has to stay visible.
    HideEditor();
    CellEndEdit(Col(), Row());
}

void TStringAlignGrid::CellReshowEditor()
{
    ShowEditor();
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (!editor)
        return;
    // A negative length stands for selecting everything; Loaded sets it when SelectEditText is on.
    if (m_savedSelLength < 0) {
        editor->SelectAll();
        return;
    }
    editor->SetSelStart(m_savedSelStart);
    editor->SetSelLength(m_savedSelLength);
}

void TStringAlignGrid::DoExit()
{
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (editor && EditorMode()) {
        m_reentryWanted = true;
        // The selection is read before EndEdit hides the editor, for CellReshowEditor to bring
        // back later.
        m_savedSelStart = editor->SelStart();
        m_savedSelLength = editor->SelLength();
        EndEdit(false);
        if (m_editing) {
            // A refused validation keeps the user on the cell.
            SetFocus();
            return;
        }
        TStringGrid::DoExit();
        SetEditorMode(false);
        return;
    }
    TStringGrid::DoExit();
}

void TStringAlignGrid::DoEnter()
{
    TStringGrid::DoEnter();
    // An editor already shown takes the focus on with the grid, as the class library's grid hands it on.
    if (EditorMode() && InplaceEditor() && InplaceEditor()->Visible())
        UpdateEdit();
    if (m_reentryWanted && Options().Contains(goAlwaysShowEditor))
        PostMessage(Handle(), WM_CELLRESHOWEDITOR, 0, 0);
}

void TStringAlignGrid::DoComboBoxClick()
{
    if (OnComboBoxClick)
        OnComboBoxClick(this);
}

void TStringAlignGrid::DoEditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

void TStringAlignGrid::Dispatch(TMessage& message)
{
    // For the WM_CELL messages these are the cell; the casts undo those of the sender, so -1
    // survives the trip.
    const auto col = static_cast<Integer>(message.WParam);
    const auto row = static_cast<Integer>(message.LParam);
    switch (message.Msg) {
    case WM_CELLCANCELEDIT: CellCancelEdit(col, row); return;
    case WM_CELLENDEDITENTER: CellEndEditEnter(col, row); return;
    case WM_CELLENDEDIT: CellEndEdit(col, row); return;
    case WM_CELLBEFOREEDIT: CellBeforeEdit(col, row); return;
    case WM_CELLRESHOWEDITOR: CellReshowEditor(); return;
    case WM_CELLEDITSHOWN: return;
    case WM_CHAR: {
        const auto ch = static_cast<unsigned char>(message.WParam);
        if (Options().Contains(goEditing) && (ch == '\b' || ch >= ' ')) {
            ShowEditorChar(static_cast<char>(ch));
            // If no editor opened, the character goes to KeyPress instead of getting lost.
            if (!EditorMode()) {
                char key = static_cast<char>(ch);
                KeyPress(key);
            }
            return;
        }
        break;
    }
    case WM_COMMAND: {
        TNewInplaceEdit* editor = NewInplaceEditor();
        if (editor && editor->HandleAllocated() && static_cast<HWND>(message.LParam) == editor->Handle()) {
            // The restore text follows what is stored in the cell until a refused validation
            // freezes it through RestoreHeld.
            if (message.WParamHi() == EN_CHANGE && editor->EditCol >= 0 && editor->EditRow >= 0 &&
                !editor->RestoreHeld)
                editor->RestoreText = GetCellText(editor->EditCol, editor->EditRow);
            return;
        }
        break;
    }
    case CM_FONTCHANGED: {
        TStringGrid::Dispatch(message);
        if (TNewInplaceEdit* editor = NewInplaceEditor())
            editor->Font()->Assign(GetCellDrawFont(Col(), Row()));
        return;
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE: ClipboardMessage(message.Msg); break;
    case CM_HINTSHOW:
        if (ShowCellHint(message))
            return;
        break;
    case WM_SIZE:
        TStringGrid::Dispatch(message);
        if (m_autoAdjustLastCol)
            AdjustLastCol();
        return;
    case WM_HSCROLL:
    case WM_VSCROLL:
        TStringGrid::Dispatch(message);
        // Repeats the tracking message as a final position, so the cells move while the thumb is
        // dragged. The repeated code is no longer SB_THUMBTRACK, which ends the recursion after
        // one round.
        if (RedrawWhileScroll && message.WParamLo() == SB_THUMBTRACK)
            Perform(message.Msg, MakeWParam(SB_THUMBPOSITION, message.WParamHi()), message.LParam);
        return;
    default: break;
    }
    TStringGrid::Dispatch(message);
}
