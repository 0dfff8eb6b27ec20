// Navigation and reshaping: the next-cell walk, Tab, fixed-cell clicks, inserting, removing, exchanging and
// moving lines with their properties, sorting and the automatic width of the last column.
#include "AligridFixture.h"

#include <gtest/gtest.h>

namespace {

using Navigation = AligridTest;

// Checks movement through the grid and changes to its lines: the next-cell walk, Tab, clicks on
// fixed cells, and inserting, removing, exchanging, moving and sorting rows or columns. Tests
// begin with the fixture's 4 by 4 grid, whose scrolling cells run from 1 to 3 both ways because
// row 0 and column 0 are fixed. Line operations must carry texts, cell records and whole-line
// properties to the same new index, so the tests mark a line, reshape the grid and look the marks
// up at their new place. The last tests do this while an edit is open.
struct StepCase {
    T_nextcell Direction;
    Integer FromCol, FromRow;
    Integer ToCol, ToRow;
};

TEST_F(Navigation, EachDirectionStepsAndWrapsInsideTheScrollingCells)
{
    // The first word of a direction is the way of a step, the second the way to the next line
    // after a wrap. So nc_rightdown goes from (3,1) to (1,2), and nc_upleft from the top cell
    // (2,1) to the bottom of the column on its left, (1,3).
    const StepCase cases[] = {
        {nc_rightdown, 1, 1, 2, 1}, {nc_rightdown, 3, 1, 1, 2}, {nc_downright, 1, 3, 2, 1},
        {nc_leftdown, 1, 1, 3, 2},  {nc_downleft, 2, 3, 1, 1},  {nc_leftup, 1, 2, 3, 1},
        {nc_upleft, 2, 1, 1, 3},    {nc_rightup, 3, 2, 1, 1},   {nc_upright, 1, 1, 2, 3},
    };
    for (const auto& c : cases) {
        Integer col = c.FromCol;
        Integer row = c.FromRow;
        // StepCell overwrites the col and row passed in. None of these starts is the last cell of
        // its walk, so the lc_stop rule does not come into play.
        grid->StepCell(c.Direction, lc_stop, col, row);
        EXPECT_EQ(col, c.ToCol) << c.Direction << " from " << c.FromCol << "," << c.FromRow;
        EXPECT_EQ(row, c.ToRow) << c.Direction << " from " << c.FromCol << "," << c.FromRow;
    }
}

TEST_F(Navigation, PastTheLastCellEachRuleDecides)
{
    Integer col = 3, row = 3;
    grid->StepCell(nc_rightdown, lc_stop, col, row);
    // A pair of -1 means there is no next cell; a caller has to test for it before using the
    // indexes.
    EXPECT_EQ(col, -1);
    EXPECT_EQ(row, -1);
    col = 3, row = 3;
    grid->StepCell(nc_rightdown, lc_first, col, row);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 1);
    col = 3, row = 3;
    // Walking by rows adds a row: the count goes from 4 to 5 and the walk goes on at (1,4).
    grid->StepCell(nc_rightdown, lc_newcolrow, col, row);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 4);
    // The row added above makes (3,4) the last cell. Walking by columns adds a column instead, so
    // the next cell is the top of column 4.
    col = 3, row = 4;
    grid->StepCell(nc_downright, lc_newcolrow, col, row);
    EXPECT_EQ(grid->ColCount(), 5);
    EXPECT_EQ(col, 4);
    EXPECT_EQ(row, 1);
}

TEST_F(Navigation, LeavingPastTheLastCellMovesTheFocusOn)
{
    // The grid takes the focus first, so that leaving it can be seen as the focus passing to the
    // edit beside it.
    grid->SetFocus();
    Application->ProcessMessages();
    Integer col = 3, row = 3;
    grid->StepCell(nc_rightdown, lc_exit, col, row);
    Application->ProcessMessages();
    EXPECT_EQ(col, -1);
    EXPECT_TRUE(other->Focused());
}

TEST_F(Navigation, TabSkipsColumnsThatAreNoTabStops)
{
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    grid->SetTabStops(2, false);
    grid->SetFocus();
    grid->SetCol(1);
    Application->ProcessMessages();
    // From (1,1) Tab passes over column 2 to (3,1), the next Tab wraps to (1,2), and Shift+Tab
    // goes the same way back.
    PressKey(VK_TAB);
    EXPECT_EQ(grid->Col(), 3);
    PressKey(VK_TAB);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 2);
    PressKey(VK_TAB, {ssShift});
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(Navigation, TabWithoutAnyTabStopAppendsOneRowAtMost)
{
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    // With no tab stop left, each added row would again offer no cell to stop at. The search has
    // to give up after one new row at most and leave the current cell where it was.
    grid->AfterLastCellTab = lc_newcolrow;
    for (Integer c = 0; c < grid->ColCount(); ++c)
        grid->SetTabStops(c, false);
    grid->SetFocus();
    grid->SetCol(3);
    grid->SetRow(3);
    Application->ProcessMessages();
    PressKey(VK_TAB);
    EXPECT_LE(grid->RowCount(), 5);
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->Row(), 3);
}

// Keeps the order and the index of the clicks told by the grid.
class TClickLog : public TObject {
public:
    void ColClick(TObject*, Integer col) { Clicks.push_back("col " + std::to_string(col)); }
    void RowClick(TObject*, Integer row) { Clicks.push_back("row " + std::to_string(row)); }
    std::vector<std::string> Clicks;
};

TEST_F(Navigation, ClicksOnFixedCellsOutsideTheCornerAreTold)
{
    TClickLog clicks;
    grid->OnFixedColClick = Method(&clicks, &TClickLog::ColClick);
    grid->OnFixedRowClick = Method(&clicks, &TClickLog::RowClick);
    ClickCell(0, 0);
    ClickCell(2, 0);
    ClickCell(0, 3);
    ClickCell(2, 2);
    // Of the four clicks, the corner (0,0) and the data cell (2,2) are not told. Cell (2,0) in the
    // fixed row counts as a column click and (0,3) in the fixed column as a row click.
    const std::vector<std::string> expected = {"col 2", "row 3"};
    EXPECT_EQ(clicks.Clicks, expected);
}

using LineOperations = AligridTest;

TEST_F(LineOperations, AnInsertedRowPushesCellsWithTheirProperties)
{
    grid->SetCells(2, 3, "x");
    grid->SetAlignCell(2, 3, TMyAlign::alRight);
    grid->GetFontCell(2, 3)->SetColor(clRed);
    grid->SetHintCell(2, 3, "hint");
    // A property of the whole row is kept apart from the cell records, so both kinds must move
    // from 3 to 4.
    grid->SetAlignRow(3, TMyAlign::alCenter);
    grid->InsertRow(3);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->Cells(2, 4), "x");
    EXPECT_EQ(grid->Cells(2, 3), "");
    EXPECT_EQ(grid->GetAlignCell(2, 4), TMyAlign::alRight);
    EXPECT_EQ(grid->GetCellDrawFont(2, 4)->Color(), clRed);
    EXPECT_EQ(grid->GetHintCell(2, 4), "hint");
    EXPECT_EQ(grid->GetAlignCell(1, 4), TMyAlign::alCenter);
    // The new row 3 starts bare: neither the old cell's right nor the old row's centre may stay
    // behind.
    EXPECT_EQ(grid->GetAlignCell(2, 3), TMyAlign::alLeft);
}

TEST_F(LineOperations, InsertingBeforeTheFixedRowsInsertsAfterThem)
{
    grid->SetCells(1, 1, "first");
    // Row 0 is fixed, so the new row goes in at 1, the first scrolling row, and "first" moves to
    // row 2.
    grid->InsertRow(0);
    EXPECT_EQ(grid->Cells(1, 1), "");
    EXPECT_EQ(grid->Cells(1, 2), "first");
}

TEST_F(LineOperations, AnInsertedColumnPushesCellsRight)
{
    grid->SetCells(2, 1, "y");
    grid->SetAlignCol(2, TMyAlign::alRight);
    grid->InsertColumn(2);
    EXPECT_EQ(grid->ColCount(), 5);
    EXPECT_EQ(grid->Cells(3, 1), "y");
    EXPECT_EQ(grid->GetAlignCell(3, 1), TMyAlign::alRight);
    EXPECT_EQ(grid->GetAlignCell(2, 1), TMyAlign::alLeft);
}

TEST_F(LineOperations, RemovingARowPullsTheRestUp)
{
    grid->SetCells(1, 2, "b");
    grid->SetCells(1, 3, "c");
    grid->SetAlignCell(1, 3, TMyAlign::alCenter);
    // Row 3 moves up to 2 with its cell record; otherwise its alignment would stay with an index
    // that is gone.
    grid->RemoveRow(2);
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Cells(1, 2), "c");
    EXPECT_EQ(grid->GetAlignCell(1, 2), TMyAlign::alCenter);
    grid->RemoveRow(0);
    EXPECT_EQ(grid->RowCount(), 3) << "a fixed row is not removed";
}

TEST_F(LineOperations, TheOnlyDataRowIsEmptiedButKept)
{
    // Two rows leave one fixed and one data row. Removing the latter would leave the grid without
    // a scrolling row, so its text is cleared instead.
    grid->SetRowCount(2);
    grid->SetCells(1, 1, "only");
    grid->RemoveRow(1);
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->Cells(1, 1), "");
}

TEST_F(LineOperations, ExchangedRowsTakeTheirPropertiesAndCheckValues)
{
    grid->SetControlCell(1, 1, ck_checkbox, "Y;N", false);
    // "junk" is neither of the two check values, so it reads as unchecked, and the exchange stores
    // that "N" in the new place rather than the raw text.
    grid->SetCells(1, 1, "junk");
    grid->SetCells(1, 2, "two");
    grid->SetHintCell(1, 2, "h2");
    grid->ExchangeRows(1, 2);
    EXPECT_EQ(grid->Cells(1, 1), "two");
    EXPECT_EQ(grid->GetHintCell(1, 1), "h2");
    EXPECT_TRUE(grid->IsCheckBoxCell(1, 2));
    EXPECT_EQ(grid->Cells(1, 2), "N") << "the check-box text is read through the control";
}

TEST_F(LineOperations, ExchangedColumnsTakeTheCurrentColumnAlong)
{
    grid->SetCol(1);
    grid->SetCells(1, 1, "a");
    grid->SetCells(3, 1, "c");
    grid->SetAlignCol(3, TMyAlign::alRight);
    grid->ExchangeCols(1, 3);
    EXPECT_EQ(grid->Cells(1, 1), "c");
    EXPECT_EQ(grid->Cells(3, 1), "a");
    EXPECT_EQ(grid->GetAlignCell(1, 2), TMyAlign::alRight);
    // The current column goes along with its contents, so the user stays on the same data, now at
    // index 3.
    EXPECT_EQ(grid->Col(), 3);
}

TEST_F(LineOperations, MovedRowsAndColumnsKeepTheirProperties)
{
    grid->SetCells(1, 1, "r1");
    grid->SetAlignCell(1, 1, TMyAlign::alRight);
    grid->MoveRow(1, 3);
    EXPECT_EQ(grid->Cells(1, 3), "r1");
    EXPECT_EQ(grid->GetAlignCell(1, 3), TMyAlign::alRight);
    EXPECT_EQ(grid->GetAlignCell(1, 1), TMyAlign::alLeft);
    grid->SetAlignCol(1, TMyAlign::alCenter);
    // Row 1 has already become row 3, so the text goes on from (1,3) to (2,3).
    grid->MoveColumn(1, 2);
    EXPECT_EQ(grid->Cells(2, 3), "r1");
    // Checked in row 2, because (2,3) has a right alignment of its own that would hide the
    // column's.
    EXPECT_EQ(grid->GetAlignCell(2, 2), TMyAlign::alCenter);
}

TEST_F(LineOperations, SortingOrdersRowsByAColumn)
{
    grid->SetRowCount(5);
    // The two equal keys make sure that duplicates are kept and end up side by side. Their hints
    // are equal too, so the order between them is not tested.
    const char* texts[] = {"b", "a", "c", "a"};
    for (Integer r = 1; r <= 4; ++r) {
        grid->SetCells(0, r, texts[r - 1]);
        grid->SetHintCell(1, r, texts[r - 1]);
    }
    // Column 0 is the key and rows 1 to 4 are the range; the first flag picks rows, the second
    // ascending order. The title row stays out of the sort.
    grid->SortColRow(0, 1, 4, true, true);
    const std::vector<AnsiString> ascending = {"a", "a", "b", "c"};
    for (Integer r = 1; r <= 4; ++r) {
        EXPECT_EQ(grid->Cells(0, r), ascending[r - 1]);
        EXPECT_EQ(grid->GetHintCell(1, r), ascending[r - 1]) << "properties travel with their row";
    }
    grid->SortColRow(0, 1, 4, true, false);
    const std::vector<AnsiString> descending = {"c", "b", "a", "a"};
    for (Integer r = 1; r <= 4; ++r)
        EXPECT_EQ(grid->Cells(0, r), descending[r - 1]);
}

TEST_F(LineOperations, SortingOrdersColumnsByARow)
{
    grid->SetCells(1, 2, "z");
    grid->SetCells(2, 2, "x");
    grid->SetCells(3, 2, "y");
    // With the first flag false, row 2 is the key and columns 1 to 3 are put in order.
    grid->SortColRow(2, 1, 3, false, true);
    EXPECT_EQ(grid->Cells(1, 2), "x");
    EXPECT_EQ(grid->Cells(2, 2), "y");
    EXPECT_EQ(grid->Cells(3, 2), "z");
}

TEST_F(LineOperations, TheLastColumnFillsTheClientWidth)
{
    grid->SetColCount(3);
    grid->SetColWidths(0, 50);
    grid->SetColWidths(1, 60);
    grid->SetColWidths(2, 10);
    grid->SetClientWidth(300);
    grid->SetAutoAdjustLastCol(true);
    EXPECT_EQ(grid->ColWidths(2), 300 - 110 - 3 * grid->GridLineWidth());
    grid->SetGridLineWidth(2);
    // A new line width fits the column again without a further call: 300 - 110 - 6 = 184.
    EXPECT_EQ(grid->ColWidths(2), 300 - 110 - 3 * 2);
}

TEST_F(LineOperations, TheLastColumnNeverGetsANegativeWidth)
{
    grid->SetColCount(3);
    grid->SetColWidths(0, 150);
    grid->SetColWidths(1, 148);
    grid->SetClientWidth(300);
    grid->SetAutoAdjustLastCol(true);
    EXPECT_EQ(grid->ColWidths(2), 0);
}

TEST_F(LineOperations, TitlePropertiesFollowTheirColumnsAndRows)
{
    grid->SetFixedCols(1);
    grid->SetAlignFixedCol(2, TMyAlign::alCenter);
    grid->SetAlignFixedRow(2, TMyAlign::alRight);
    // The fixed-cell properties are kept apart from the plain ones and have to shift too: the
    // title of column 2 is now at 3, and the new column must not inherit it.
    grid->InsertColumn(1);
    EXPECT_EQ(grid->GetAlignCell(3, 0), TMyAlign::alCenter);
    EXPECT_NE(grid->GetAlignCell(2, 0), TMyAlign::alCenter);
    grid->InsertRow(1);
    EXPECT_EQ(grid->GetAlignCell(0, 3), TMyAlign::alRight);
    grid->RemoveRow(1);
    EXPECT_EQ(grid->GetAlignCell(0, 2), TMyAlign::alRight);
    // The grid has five columns since the insertion, so index 4 is the last one.
    grid->ExchangeCols(3, 4);
    EXPECT_EQ(grid->GetAlignCell(4, 0), TMyAlign::alCenter);
}

TEST_F(LineOperations, TypedTextSurvivesLinesChangedElsewhere)
{
    AlwaysEditing();
    ClickCell(1, 1);
    TypeText("typed");
    // The typed text is not in the cell yet. The changes here touch lines after (1,1), so its
    // address stays the same, and reloading the editor from the cell would lose "typed".
    grid->InsertRow(3);
    EXPECT_EQ(Editor()->Text(), "typed");
    grid->InsertColumn(3);
    EXPECT_EQ(Editor()->Text(), "typed");
    grid->RemoveRow(3);
    EXPECT_EQ(Editor()->Text(), "typed");
    grid->SetRowCount(6);
    EXPECT_EQ(Editor()->Text(), "typed");
    ClickCell(2, 2);
    EXPECT_EQ(grid->Cells(1, 1), "typed");
}

TEST_F(LineOperations, TheEditedCellFollowsAnInsertedRow)
{
    AlwaysEditing();
    ClickCell(1, 2);
    TypeText("kept");
    // The new row goes in above the edited cell, which moves from (1,2) to (1,3). The open edit
    // has to follow it, or "kept" would be written to the wrong row.
    grid->InsertRow(1);
    Application->ProcessMessages();
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(grid->Cells(1, 3), "kept");
    EXPECT_EQ(grid->Cells(1, 1), "");
    // Ending the edit under its old address would check a cell that now holds another row's data.
    for (const auto& e : events)
        EXPECT_NE(e, "validate 1,2") << "no edit ended for a cell that was not edited";
}

} // namespace
