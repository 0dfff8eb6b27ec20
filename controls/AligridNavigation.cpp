// TStringAlignGrid: navigation between cells, row and column operations, sorting, the last column and sizes.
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

// ---- navigation ---------------------------------------------------------------------------------------------

namespace {

// Reversed for Shift: each direction n becomes n xor 4.
T_nextcell Reversed(T_nextcell direction)
{
    // Flipping one bit makes the function its own inverse, so reversing twice gives the first
    // direction back. It relies on opposite directions lying 4 apart in T_nextcell.
    return static_cast<T_nextcell>(direction ^ 4);
}

} // namespace

// Moves col and row one cell on in the given direction, wrapping inside the non-fixed area. The
// first half of a direction's name is the axis that moves on each step, the second half the axis
// that moves when the first wraps. When the second axis runs out too, afterLast decides the
// outcome, and -1 in both col and row tells the caller that there is no next cell.
void TStringAlignGrid::StepCell(T_nextcell direction, T_lastcell afterLast, Integer& col, Integer& row)
{
    const Integer fixedCols = FixedCols();
    const Integer fixedRows = FixedRows();
    bool end = false;
    switch (direction) {
    case nc_rightdown:
        // With 3 columns, 3 rows and one fixed of each, (2,1) wraps to (1,2). From (2,2) the row
        // becomes 3, which is past the last row and sets end.
        if (++col >= ColCount()) {
            col = fixedCols;
            end = ++row >= RowCount();
        }
        break;
    case nc_downright:
        if (++row >= RowCount()) {
            row = fixedRows;
            end = ++col >= ColCount();
        }
        break;
    case nc_leftdown:
        if (--col < fixedCols) {
            col = ColCount() - 1;
            end = ++row >= RowCount();
        }
        break;
    case nc_downleft:
        if (++row >= RowCount()) {
            row = fixedRows;
            end = --col < fixedCols;
        }
        break;
    case nc_leftup:
        if (--col < fixedCols) {
            col = ColCount() - 1;
            end = --row < fixedRows;
        }
        break;
    case nc_upleft:
        if (--row < fixedRows) {
            row = RowCount() - 1;
            end = --col < fixedCols;
        }
        break;
    case nc_rightup:
        if (++col >= ColCount()) {
            col = fixedCols;
            end = --row < fixedRows;
        }
        break;
    case nc_upright:
        if (--row < fixedRows) {
            row = RowCount() - 1;
            end = ++col >= ColCount();
        }
        break;
    }
    if (!end)
        return;
    // The wrapped position is outside the grid here, so it is dropped before the choice below.
    // lc_stop and lc_exit leave the -1 pair as the result.
    col = -1;
    row = -1;
    switch (afterLast) {
    // This case changes the grid's size, which callers detect by comparing ColCount and RowCount
    // with the values they saved.
    case lc_newcolrow: AppendLine(direction, col, row); break;
    case lc_stop: break;
    case lc_first: FirstCell(direction, col, row); break;
    case lc_exit:
        if (TCustomForm* form = GetParentForm(this))
            form->Perform(WM_NEXTDLGCTL, 0, 0);
        break;
    }
}

// Adds a row or column at the edge the walk ran over and sets col and row to the first cell of the
// new line in walking order. The counts are read again after the insertion, so ColCount() - 1 and
// RowCount() - 1 already include the new line.
void TStringAlignGrid::AppendLine(T_nextcell direction, Integer& col, Integer& row)
{
    switch (direction) {
    case nc_rightdown:
        InsertRow(RowCount());
        col = FixedCols();
        row = RowCount() - 1;
        break;
    case nc_downright:
        InsertColumn(ColCount());
        col = ColCount() - 1;
        row = FixedRows();
        break;
    case nc_leftdown:
        InsertRow(RowCount());
        col = ColCount() - 1;
        row = RowCount() - 1;
        break;
    // Walking left runs out at the first non-fixed column, so the new column goes in there and the
    // old ones shift right.
    case nc_downleft:
        InsertColumn(FixedCols());
        col = FixedCols();
        row = FixedRows();
        break;
    case nc_leftup:
        // Walking up runs out at the top, so the new row becomes the first non-fixed one, and a
        // leftward walk enters it at its last column.
        InsertRow(FixedRows());
        col = ColCount() - 1;
        row = FixedRows();
        break;
    case nc_upleft:
        InsertColumn(FixedCols());
        col = FixedCols();
        row = RowCount() - 1;
        break;
    case nc_rightup:
        InsertRow(FixedRows());
        col = FixedCols();
        row = FixedRows();
        break;
    case nc_upright:
        InsertColumn(ColCount());
        col = ColCount() - 1;
        row = RowCount() - 1;
        break;
    }
}

// Gives the corner from which a walk in this direction covers the whole non-fixed area: the side
// opposite to the movement on both axes. For nc_leftup that is the last column and the last row.
void TStringAlignGrid::FirstCell(T_nextcell direction, Integer& col, Integer& row) const
{
    switch (direction) {
    case nc_rightdown:
    case nc_downright:
        col = FixedCols();
        row = FixedRows();
        break;
    case nc_leftdown:
    case nc_downleft:
        col = ColCount() - 1;
        row = FixedRows();
        break;
    case nc_leftup:
    case nc_upleft:
        col = ColCount() - 1;
        row = RowCount() - 1;
        break;
    case nc_rightup:
    case nc_upright:
        col = FixedCols();
        row = RowCount() - 1;
        break;
    }
}

// Steps from the given cell until GetEditCell accepts one. On return, col and row hold that cell,
// a cell in a newly added line, the starting cell if nothing else qualified, or -1 if the walk
// ended.
void TStringAlignGrid::FindNextEditCell(Integer& col, Integer& row)
{
    const Integer startCol = col;
    const Integer startRow = row;
    const Integer colCount = ColCount();
    const Integer rowCount = RowCount();
    // Each pass visits every cell at most once, so a full round comes back to the start.
    for (;;) {
        StepCell(NextCellEdit, AfterLastCellEdit, col, row);
        // Without this test, lc_first would circle forever in a grid where no cell can be edited.
        if (col == startCol && row == startRow)
            return;
        if (col < 0 || row < 0)
            return;
        // A line was added during the step. The walk ends on its first cell without asking
        // GetEditCell; going on could add line after line.
        if (ColCount() != colCount || RowCount() != rowCount)
            return;
        if (GetEditCell(col, row))
            return;
    }
}

void TStringAlignGrid::KeyDown(Word& key, TShiftState shift)
{
    // With EditMultiline set, Return is left to the inherited handling.
    if (key == VK_RETURN && AutoEditNextCell && !EditMultiline) {
        const T_nextcell saved = NextCellEdit;
        // The handler of the message takes its direction from the NextCellEdit member, so Shift
        // reverses that member for the duration of the call.
        if (shift.Contains(ssShift))
            NextCellEdit = Reversed(saved);
        // Perform runs the handler before it returns, so the direction can be put back straight
        // afterwards. An exception must restore it as well, or the grid would stay reversed after
        // one Shift+Return.
        try {
            Perform(WM_CELLENDEDITENTER, static_cast<WPARAM>(Col()), static_cast<LPARAM>(Row()));
        } catch (...) {
            NextCellEdit = saved;
            throw;
        }
        NextCellEdit = saved;
        // Zero marks the key as handled, so the inherited KeyDown called below does not act on
        // Return again.
        key = 0;
    } else if (key == VK_INSERT && shift.Contains(ssShift)) {
        Perform(WM_PASTE, 0, 0);
    } else if (key == VK_INSERT && shift.Contains(ssCtrl)) {
        Perform(WM_COPY, 0, 0);
    } else if (key == VK_DELETE && shift.Contains(ssShift)) {
        Perform(WM_CUT, 0, 0);
    } else if (key == VK_TAB && !shift.Contains(ssAlt)) {
        TabToNextCell(shift.Contains(ssShift));
        key = 0;
    }
    TStringGrid::KeyDown(key, shift);
}

// Looks for the next cell whose column is a tab stop and makes it current. If the walk ends
// without one, the current cell stays where it is.
void TStringAlignGrid::TabToNextCell(bool backwards)
{
    const T_nextcell direction = backwards ? Reversed(NextCellTab) : NextCellTab;
    // These counts from before the walk are what reveals an added line in the loop below.
    const Integer colCount = ColCount();
    const Integer rowCount = RowCount();
    Integer col = Col();
    Integer row = Row();
    do {
        // One line appended at most: without a tab stop in it, the next end stops the search.
        const bool appended = ColCount() != colCount || RowCount() != rowCount;
        // The end of the loop compares with the live Col() and Row(), not with saved values,
        // because an insertion before the current cell shifts it. Meeting the current cell again
        // means that a full round found no other tab stop.
        StepCell(direction, appended ? lc_stop : AfterLastCellTab, col, row);
    } while (col >= 0 && row >= 0 && !(col == Col() && row == Row()) && !TabStops(col));
    if (col < 0 || row < 0)
        return;
    MoveTo(col, row);
}

void TStringAlignGrid::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (button == mbLeft) {
        // A point outside the cells gives negative coordinates, which the test below filters out.
        const TGridCoord cell = MouseCoord(x, y);
        // Cells that are fixed in both directions belong to neither a row nor a column heading, so
        // they raise no click event.
        const bool corner = cell.X < FixedCols() && cell.Y < FixedRows();
        if (cell.X >= 0 && cell.Y >= 0 && !corner) {
            if (cell.X < FixedCols()) {
                if (OnFixedRowClick)
                    OnFixedRowClick(this, cell.Y);
            } else if (cell.Y < FixedRows()) {
                if (OnFixedColClick)
                    OnFixedColClick(this, cell.X);
            }
        }
    }
    TStringGrid::MouseDown(button, shift, x, y);
}

void TStringAlignGrid::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    // The inherited handler comes first, so a column resize that ends with this button release is
    // already in the widths that AdjustLastCol reads.
    TStringGrid::MouseUp(button, shift, x, y);
    if (m_autoAdjustLastCol)
        AdjustLastCol();
}

// ---- row and column operations ------------------------------------------------------------------------------

namespace {

// The property and hint lists may be shorter than the grid. If the list ends before index, there
// is no entry to shift and nothing is inserted. Otherwise the new line gets a default-constructed
// entry.
template <class T>
void InsertEntry(std::vector<T>& list, Integer index)
{
    if (index < static_cast<Integer>(list.size()))
        list.insert(list.begin() + index, T());
}

// Like InsertEntry, this leaves a list alone that does not reach index.
template <class T>
void DeleteEntry(std::vector<T>& list, Integer index)
{
    if (index < static_cast<Integer>(list.size()))
        list.erase(list.begin() + index);
}

// Both positions must exist for the swap, so a short list first grows to the larger index plus
// one. That lets an entry change places with a line that had none.
template <class T>
void ExchangeEntries(std::vector<T>& list, Integer index1, Integer index2)
{
    const auto needed = static_cast<size_t>(std::max(index1, index2)) + 1;
    if (list.size() < needed)
        list.resize(needed);
    std::swap(list[index1], list[index2]);
}

// Afterwards the item stands at toIndex in the resulting list, whichever way it moved. With A B C
// D, moving 1 to 3 gives A C D B, and moving 3 to 1 gives A D B C.
template <class T>
void MoveEntryOf(std::vector<T>& list, Integer fromIndex, Integer toIndex)
{
    const auto needed = static_cast<size_t>(std::max(fromIndex, toIndex)) + 1;
    if (list.size() < needed)
        list.resize(needed);
    T item = std::move(list[fromIndex]);
    list.erase(list.begin() + fromIndex);
    // After the erase, the list still holds at least toIndex items, so this position is valid even
    // when it is the end.
    list.insert(list.begin() + toIndex, std::move(item));
}

} // namespace

// Returns true if this call hid the editor. InsertRow, InsertColumn and the exchange methods keep
// the result so that they show the editor again just when they had hidden it themselves.
bool TStringAlignGrid::HideEditorFor(bool onLine)
{
    TInplaceEdit* editor = InplaceEditor();
    if (!onLine || !editor || !editor->Visible())
        return false;
    HideEditor();
    return true;
}

// Inserts an empty row and shifts texts, objects, properties, hints, the edited cell and the
// current cell along with their rows. A position inside the fixed rows is raised to the first
// non-fixed one, while RowCount() appends.
void TStringAlignGrid::InsertRow(Integer row)
{
    row = std::max(row, FixedRows());
    const bool hidden = HideEditorFor(Row() >= row);
    // The count grows first, because the shift below needs a free last row to copy into.
    SetRowCount(RowCount() + 1);
    FollowEditedRow([row](Integer r) { return r >= row ? r + 1 : r; });
    InsertEntry(m_propRow, row);
    InsertEntry(m_propFixedRow, row);
    // m_propCell and m_hintCell hold one list per column, indexed by row, so a new row means an
    // entry in each of these inner lists.
    for (auto& cells : m_propCell)
        InsertEntry(cells, row);
    for (auto& hints : m_hintCell)
        InsertEntry(hints, row);
    // Copies from the bottom up, so that no row is overwritten before it has been read. Inserting
    // at 1 into 4 rows copies 3 to 4, 2 to 3 and 1 to 2, then clears row 1.
    for (Integer r = RowCount() - 1; r > row; --r) {
        for (Integer c = 0; c < ColCount(); ++c) {
            SetCells(c, r, Cells(c, r - 1));
            SetObjects(c, r, Objects(c, r - 1));
        }
    }
    for (Integer c = 0; c < ColCount(); ++c) {
        SetCells(c, row, {});
        SetObjects(c, row, nullptr);
    }
    // The current cell stays on the line it was on, whose index has just gone up by one.
    if (Row() >= row && Row() + 1 < RowCount())
        MoveCurrentQuietly(Col(), Row() + 1);
    if (hidden)
        ShowEditor();
    Invalidate();
}

// The counterpart of InsertRow for columns, with the same order of steps: grow, adjust the edited
// cell and the lists, shift the contents from the far end, clear the new line, then move the
// current cell.
void TStringAlignGrid::InsertColumn(Integer col)
{
    col = std::max(col, FixedCols());
    const bool hidden = HideEditorFor(Col() >= col);
    SetColCount(ColCount() + 1);
    FollowEditedCol([col](Integer c) { return c >= col ? c + 1 : c; });
    InsertEntry(m_propCol, col);
    InsertEntry(m_propFixedCol, col);
    // The outer index of these two lists is the column, so one default entry, an empty inner list,
    // covers all cells of the new column.
    InsertEntry(m_propCell, col);
    InsertEntry(m_hintCell, col);
    for (Integer c = ColCount() - 1; c > col; --c) {
        for (Integer r = 0; r < RowCount(); ++r) {
            SetCells(c, r, Cells(c - 1, r));
            SetObjects(c, r, Objects(c - 1, r));
        }
    }
    for (Integer r = 0; r < RowCount(); ++r) {
        SetCells(col, r, {});
        SetObjects(col, r, nullptr);
    }
    if (Col() >= col && Col() + 1 < ColCount())
        MoveCurrentQuietly(Col() + 1, Row());
    if (hidden)
        ShowEditor();
    Invalidate();
}

// Closes the gap by moving the later rows up, together with their properties, hints and objects.
// Fixed rows and indexes outside the grid are ignored.
void TStringAlignGrid::RemoveRow(Integer row)
{
    if (row < FixedRows() || row >= RowCount())
        return;
    HideEditorFor(Row() >= row);
    // An edited cell in the removed row maps to -1, which ends the tracking of that edit; cells
    // below it move up by one.
    FollowEditedRow([row](Integer r) { return r == row ? -1 : r > row ? r - 1 : r; });
    DeleteEntry(m_propRow, row);
    DeleteEntry(m_propFixedRow, row);
    for (auto& cells : m_propCell)
        DeleteEntry(cells, row);
    for (auto& hints : m_hintCell)
        DeleteEntry(hints, row);
    // Runs from the top down, the opposite of InsertRow, since each row now takes its content from
    // the one below it.
    for (Integer r = row; r < RowCount() - 1; ++r) {
        for (Integer c = 0; c < ColCount(); ++c) {
            SetCells(c, r, Cells(c, r + 1));
            SetObjects(c, r, Objects(c, r + 1));
        }
    }
    for (Integer c = 0; c < ColCount(); ++c) {
        SetCells(c, RowCount() - 1, {});
        SetObjects(c, RowCount() - 1, nullptr);
    }
    // The grid must keep at least one non-fixed row. With one fixed row and RowCount() 2, removing
    // row 1 empties it and leaves the count at 2.
    const bool keepsLastRow = RowCount() == FixedRows() + 1;
    if (Row() > row)
        MoveCurrentQuietly(Col(), Row() - 1);
    if (!keepsLastRow)
        SetRowCount(RowCount() - 1);
    ShowEditor();
    Invalidate();
}

// Swaps two rows with all that belongs to them, and the current and edited cells go along. Sorting
// is built on this method, so whatever it carries also follows a sorted row.
void TStringAlignGrid::ExchangeRows(Integer row1, Integer row2)
{
    if (row1 == row2)
        return;
    const bool hidden = HideEditorFor(Row() == row1 || Row() == row2);
    FollowEditedRow([row1, row2](Integer r) { return r == row1 ? row2 : r == row2 ? row1 : r; });
    std::vector<std::pair<TGridCoord, TGridCoord>> cells;
    for (Integer c = 0; c < ColCount(); ++c)
        cells.push_back({{c, row1}, {c, row2}});
    // This has to happen before the properties are exchanged below, because GetCellText depends on
    // them.
    const auto texts = CellTextsOf(cells);
    ExchangeEntries(m_propRow, row1, row2);
    ExchangeEntries(m_propFixedRow, row1, row2);
    // Gives every column an inner list, so the loops below reach all columns, including those that
    // had no entries yet.
    if (m_propCell.size() < static_cast<size_t>(ColCount()))
        m_propCell.resize(ColCount());
    if (m_hintCell.size() < static_cast<size_t>(ColCount()))
        m_hintCell.resize(ColCount());
    for (auto& cells : m_propCell)
        ExchangeEntries(cells, row1, row2);
    for (auto& hints : m_hintCell)
        ExchangeEntries(hints, row1, row2);
    ExchangeCellTexts(cells, texts);
    if (Row() == row1)
        MoveCurrentQuietly(Col(), row2);
    else if (Row() == row2)
        MoveCurrentQuietly(Col(), row1);
    if (hidden)
        ShowEditor();
    Invalidate();
}

// Works like ExchangeRows, but needs no loop over inner lists: swapping the outer entries of
// m_propCell and m_hintCell moves a column's whole list at once.
void TStringAlignGrid::ExchangeCols(Integer col1, Integer col2)
{
    if (col1 == col2)
        return;
    const bool hidden = HideEditorFor(Col() == col1 || Col() == col2);
    FollowEditedCol([col1, col2](Integer c) { return c == col1 ? col2 : c == col2 ? col1 : c; });
    std::vector<std::pair<TGridCoord, TGridCoord>> cells;
    for (Integer r = 0; r < RowCount(); ++r)
        cells.push_back({{col1, r}, {col2, r}});
    const auto texts = CellTextsOf(cells);
    ExchangeEntries(m_propCol, col1, col2);
    ExchangeEntries(m_propFixedCol, col1, col2);
    ExchangeEntries(m_propCell, col1, col2);
    ExchangeEntries(m_hintCell, col1, col2);
    ExchangeCellTexts(cells, texts);
    if (Col() == col1)
        MoveCurrentQuietly(col2, Row());
    else if (Col() == col2)
        MoveCurrentQuietly(col1, Row());
    if (hidden)
        ShowEditor();
    Invalidate();
}

std::vector<std::pair<AnsiString, AnsiString>>
TStringAlignGrid::CellTextsOf(const std::vector<std::pair<TGridCoord, TGridCoord>>& cells) const
{
    // Read with the properties the cells had: a check-box cell gives its checked or unchecked value, and a
    // plain text is never read through a check box that only arrives with the exchange.
    std::vector<std::pair<AnsiString, AnsiString>> texts;
    for (const auto& [a, b] : cells)
        texts.emplace_back(GetCellText(a.X, a.Y), GetCellText(b.X, b.Y));
    return texts;
}

// Writes each saved text into the other cell of its pair and swaps the attached objects. The texts
// must come from CellTextsOf for the same pairs in the same order, as both lists are read by one
// index.
void TStringAlignGrid::ExchangeCellTexts(const std::vector<std::pair<TGridCoord, TGridCoord>>& cells,
                                         const std::vector<std::pair<AnsiString, AnsiString>>& texts)
{
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto& [a, b] = cells[i];
        // Both objects are fetched before anything is written, so neither is lost to the first
        // assignment.
        TObject* objectA = Objects(a.X, a.Y);
        TObject* objectB = Objects(b.X, b.Y);
        SetCells(a.X, a.Y, texts[i].second);
        SetCells(b.X, b.Y, texts[i].first);
        SetObjects(a.X, a.Y, objectB);
        SetObjects(b.X, b.Y, objectA);
    }
}

// map receives the old row index and returns the new one, or a negative value if the row is gone.
// It is not called while EditRow is negative, which means that no cell is being tracked.
void TStringAlignGrid::FollowEditedRow(const std::function<Integer(Integer)>& map)
{
    // The editor's cell follows its line, so the end of its edit is told for the cell that was edited.
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (!editor || editor->EditRow < 0)
        return;
    editor->EditRow = map(editor->EditRow);
    // Both coordinates are reset together, so the pair does not stay half valid.
    if (editor->EditRow < 0)
        editor->EditCol = -1;
}

void TStringAlignGrid::FollowEditedCol(const std::function<Integer(Integer)>& map)
{
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (!editor || editor->EditCol < 0)
        return;
    editor->EditCol = map(editor->EditCol);
    if (editor->EditCol < 0)
        editor->EditRow = -1;
}

void TStringAlignGrid::MoveCurrentQuietly(Integer col, Integer row)
{
    // The current cell follows its line; no cell is entered or left.
    MoveCurrent(col, row, true, false);
}

// Takes the properties and hints along when a row is moved. They move before the inherited call,
// so anything that call triggers finds them in the new order.
void TStringAlignGrid::RowMoved(Integer fromIndex, Integer toIndex)
{
    if (fromIndex == toIndex)
        return;
    MoveEntryOf(m_propRow, fromIndex, toIndex);
    MoveEntryOf(m_propFixedRow, fromIndex, toIndex);
    for (auto& cells : m_propCell)
        MoveEntryOf(cells, fromIndex, toIndex);
    for (auto& hints : m_hintCell)
        MoveEntryOf(hints, fromIndex, toIndex);
    TStringGrid::RowMoved(fromIndex, toIndex);
    if (TNewInplaceEdit* editor = NewInplaceEditor()) {
        if (editor->EditRow == fromIndex)
            editor->EditRow = toIndex;
        else if (editor->EditRow == toIndex)
            editor->EditRow = toIndex + 1;
    }
}

void TStringAlignGrid::ColumnMoved(Integer fromIndex, Integer toIndex)
{
    if (fromIndex == toIndex)
        return;
    MoveEntryOf(m_propCol, fromIndex, toIndex);
    MoveEntryOf(m_propFixedCol, fromIndex, toIndex);
    // Moving one outer entry takes the properties of a whole column along; the hints in the next
    // line work the same way.
    MoveEntryOf(m_propCell, fromIndex, toIndex);
    MoveEntryOf(m_hintCell, fromIndex, toIndex);
    TStringGrid::ColumnMoved(fromIndex, toIndex);
    if (TNewInplaceEdit* editor = NewInplaceEditor()) {
        if (editor->EditCol == fromIndex)
            editor->EditCol = toIndex;
        else if (editor->EditCol == toIndex)
            editor->EditCol = toIndex + 1;
    }
}

// ---- sorting ------------------------------------------------------------------------------------------------

void TStringAlignGrid::SortColRow(Integer colRow, Integer fromIndex, Integer toIndex, bool rows, bool ascending)
{
    // Rows are ordered by the cells of one column, hence OnCompareCol for rows, and the reverse
    // for columns. colRow is the index of that column or row. Without a handler, nothing is
    // sorted.
    const TCompareFunction& compare = rows ? OnCompareCol : OnCompareRow;
    if (!compare)
        return;
    // Descending order uses the same comparison and merely looks for the opposite relation. Both
    // ends of the range are included.
    QuickSort(fromIndex, toIndex, compare, colRow, rows, ascending ? rel_less : rel_greater);
}

// Sorts the lines lo to hi in place, with line hi as the pivot. The comparison receives line
// indexes, not values, so the pivot must stay at hi until the partition is done; the exchanges in
// the loop stay below hi. Equal lines may change their order.
void TStringAlignGrid::QuickSort(Integer lo, Integer hi, const TCompareFunction& compare, Integer colRow, bool rows,
                                 t_relation rel)
{
    if (hi - lo <= 0)
        return;
    auto cmp = [&](Integer a, Integer b) { return compare(this, colRow, a, b); };
    auto exchange = [&](Integer a, Integer b) {
        if (a == b)
            return;
        if (rows)
            ExchangeRows(a, b);
        else
            ExchangeCols(a, b);
    };
    // With 3, 1, 2 and rel_less the pivot is 2. The scans stop at 3 and 1 and swap them, giving 1,
    // 3, 2. Then i stops at 1, j is at lo, and the final exchange gives 1, 2, 3.
    Integer i = lo;
    Integer j = hi - 1;
    for (;;) {
        while (i < hi && cmp(i, hi) == rel)
            ++i;
        // The test against lo comes first, so j does not run below the range when every remaining
        // line belongs behind the pivot.
        while (j != lo && cmp(hi, j) == rel)
            --j;
        if (j <= i)
            break;
        exchange(i, j);
        ++i;
        --j;
    }
    // Everything before i belongs ahead of the pivot, so this puts the pivot in its final place,
    // and both recursive calls can leave i out.
    exchange(i, hi);
    QuickSort(lo, i - 1, compare, colRow, rows, rel);
    QuickSort(i + 1, hi, compare, colRow, rows, rel);
}

namespace {

t_relation Relation(const AnsiString& a, const AnsiString& b)
{
    // Just the sign of the result counts; its size is dropped.
    const int c = a.compare(b);
    return c < 0 ? rel_less : c == 0 ? rel_equal : rel_greater;
}

} // namespace

// Compares two rows by their texts in column colRow, in the form that SortColRow expects for
// sorting rows. CompareRowTexts does the same for two columns within one row.
t_relation TStringAlignGrid::CompareColTexts(TObject*, Integer colRow, Integer compare1, Integer compare2)
{
    return Relation(GetCellText(colRow, compare1), GetCellText(colRow, compare2));
}

t_relation TStringAlignGrid::CompareRowTexts(TObject*, Integer colRow, Integer compare1, Integer compare2)
{
    return Relation(GetCellText(compare1, colRow), GetCellText(compare2, colRow));
}

// ---- last column, scrolling, sizes --------------------------------------------------------------------------

void TStringAlignGrid::AdjustLastCol()
{
    // Adds up all columns except the last, which takes the rest of the client width.
    Integer widths = 0;
    for (Integer c = 0; c < ColCount() - 1; ++c)
        widths += ColWidths(c);
    const bool lines = Options().Contains(goFixedVertLine) || Options().Contains(goVertLine);
    // One line width is counted per column. With a client width of 300, three columns, the first
    // two 100 and 80 wide, and lines of 1, the last one gets 300 - 180 - 3 = 117.
    const Integer lineWidths = lines ? ColCount() * GridLineWidth() : 0;
    // If the other columns already fill the client area, the last one keeps its width. If the
    // lines alone use up what is left, the result would be negative and is raised to 0.
    if (widths < ClientWidth())
        SetColWidths(ColCount() - 1, std::max<Integer>(0, ClientWidth() - widths - lineWidths));
}

void TStringAlignGrid::SetAutoAdjustLastCol(bool value)
{
    m_autoAdjustLastCol = value;
    if (value)
        AdjustLastCol();
}

void TStringAlignGrid::SetGridLineWidth(Integer width)
{
    if (width == GridLineWidth())
        return;
    // The new line width must be set before the adjustment, since AdjustLastCol subtracts it for
    // each column.
    TCustomGrid::SetGridLineWidth(width);
    if (m_autoAdjustLastCol)
        AdjustLastCol();
}

void TStringAlignGrid::TopLeftChanged()
{
    TStringGrid::TopLeftChanged();
    // The message is posted rather than sent, so it is handled after the current scroll processing
    // has returned to the message loop.
    if (EditorMode())
        PostMessage(Handle(), WM_CELLEDITSHOWN, static_cast<WPARAM>(Col()), static_cast<LPARAM>(Row()));
}

void TStringAlignGrid::ColWidthsChanged()
{
    // This override does not call AdjustLastCol, so a width set there does not lead back into
    // another adjustment from here.
    TStringGrid::ColWidthsChanged();
    if (OnColWidthsChanged)
        OnColWidthsChanged(this);
}

void TStringAlignGrid::RowHeightsChanged()
{
    TStringGrid::RowHeightsChanged();
    if (OnRowHeightsChanged)
        OnRowHeightsChanged(this);
}
