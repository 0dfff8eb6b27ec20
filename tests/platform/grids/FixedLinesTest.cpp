// Changing the number of fixed columns or rows: the current cell and the top-left start over at the first
// scrolling line of that axis, and the other axis stays where it was.
#include "StringGridFixture.h"

#include "platform/rtl/SysUtils.h"

namespace {

class FixedLinesTest : public StringGridTest {};

struct ColumnCase {
    const char* name;
    Integer colCount;
    Integer startCol; // the current column before the change
    Integer fixedCols;
    Integer wantCol;
    Integer wantLeftCol;
};

const ColumnCase kColumnCases[] = {
    // Everything fits: no column may stay scrolled out of view.
    {"NoFixedColumnsOnANewGrid", 5, 1, 0, 0, 0},
    {"TheCurrentColumnBecomesFixed", 5, 1, 2, 2, 2},
    {"MoreFixedColumnsLeftOfTheCurrentOne", 5, 4, 2, 2, 2},
    // The grid was scrolled far to the right: it comes back to the first scrolling column.
    {"AScrolledGridComesBackToTheStart", 30, 25, 2, 2, 2},
    {"FewerFixedColumnsOnAScrolledGrid", 30, 25, 0, 0, 0},
};

class FixedColsCase : public FixedLinesTest, public ::testing::WithParamInterface<ColumnCase> {};

} // namespace

TEST_P(FixedColsCase, CurrentAndLeftColumnStartAtTheFirstScrollingColumn)
{
    const ColumnCase& c = GetParam();
    grid->SetColCount(c.colCount);
    grid->SetRowCount(5);
    grid->SetRow(3);
    grid->SetCol(c.startCol);
    const Integer topRow = grid->TopRow();

    grid->SetFixedCols(c.fixedCols);

    EXPECT_EQ(grid->FixedCols(), c.fixedCols);
    EXPECT_EQ(grid->Col(), c.wantCol);
    EXPECT_EQ(grid->LeftCol(), c.wantLeftCol);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(grid->TopRow(), topRow);
    // The anchor follows, so the selection is the current cell alone.
    EXPECT_EQ(grid->Selection(), (TGridRect{c.wantCol, 3, c.wantCol, 3}));
    EXPECT_FALSE(IsRectEmpty(grid->CellRect(c.wantCol, 3)));
}

INSTANTIATE_TEST_SUITE_P(Grids, FixedColsCase, ::testing::ValuesIn(kColumnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FixedLinesTest, FixedRowsMoveTheCurrentAndTopRowAndKeepTheColumn)
{
    grid->SetColCount(5);
    grid->SetRowCount(5);
    grid->SetCol(3);
    grid->SetRow(1);

    grid->SetFixedRows(0);
    EXPECT_EQ(grid->Row(), 0);
    EXPECT_EQ(grid->TopRow(), 0);
    EXPECT_EQ(grid->Col(), 3);

    grid->SetFixedRows(2);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->TopRow(), 2);
    EXPECT_EQ(grid->Col(), 3);
}

TEST_F(FixedLinesTest, AnUnchangedCountMovesNothing)
{
    grid->SetColCount(5);
    grid->SetCol(3);
    grid->SetFixedCols(1);
    EXPECT_EQ(grid->Col(), 3);
}

TEST_F(FixedLinesTest, MovingTheTopLeftTellsTopLeftChanged)
{
    grid->SetColCount(5);
    int told = 0;
    grid->OnTopLeftChanged = [&](TObject*) { ++told; };
    grid->SetFixedCols(0);
    EXPECT_EQ(told, 1);
    grid->SetFixedRows(0);
    EXPECT_EQ(told, 2);
}

TEST_F(FixedLinesTest, TheEditedTextStaysInItsCellAndTheEditorFollowsTheCurrentCell)
{
    grid->SetOptions(grid->Options() + TGridOptions{goEditing, goAlwaysShowEditor});
    grid->SetColCount(5);
    grid->SetCells(2, 1, "next");
    TypeText("typed");
    Application->ProcessMessages();
    ASSERT_EQ(grid->Cells(1, 1), "typed");
    ASSERT_TRUE(grid->EditorMode());

    grid->SetFixedCols(2);

    EXPECT_EQ(grid->Cells(1, 1), "typed");
    EXPECT_EQ(grid->Col(), 2);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(grid->InplaceEditor()->Text(), "next");
    // Typing now goes to the new current cell, not the one that became fixed.
    TypeText("x");
    Application->ProcessMessages();
    EXPECT_EQ(grid->Cells(1, 1), "typed");
    EXPECT_EQ(grid->Cells(2, 1), "x");
}
