// Painting: check-box pictures, cell buttons, colours the owner decides, masked texts; and hints per cell.
#include "AligridFixture.h"

#include <gtest/gtest.h>

namespace {

// Each helper repaints the grid and reads the recorded drawing operations, so a test sets the grid
// up first and then asks for counts, texts or fills. Nothing is cached: two queries in one test
// are two separate paints.
class GridPainting : public AligridTest {
protected:
    const std::vector<TDrawOp>& Paint()
    {
        // The recording is kept in a member because the returned reference must outlive this call.
        // The next Paint replaces it, so a reference from an earlier call must not be used after
        // that.
        recording = PaintRecorded(grid);
        return recording->Ops();
    }
    int CountImages(const char* name)
    {
        int count = 0;
        // Names are compared whole, so counting "CHECK" does not pick up "UNCHECK".
        for (const TDrawOp& op : Paint())
            count += op.Kind == dkBlit && op.ImageName == name;
        return count;
    }
    // The texts drawn, in order.
    std::vector<AnsiString> Texts()
    {
        std::vector<AnsiString> texts;
        for (const TDrawOp& op : Paint())
            if (op.Kind == dkText)
                texts.push_back(op.Text());
        return texts;
    }
    // Fills of a cell's whole rectangle, last one last.
    std::vector<TColor> CellFills(Integer col, Integer row)
    {
        const TRect cell = grid->CellRect(col, row);
        std::vector<TColor> fills;
        // A fill is matched by its top-left corner alone; its width and height are not compared.
        for (const TDrawOp& op : Paint())
            if (op.Kind == dkFillRect && op.Rect.Left == cell.Left && op.Rect.Top == cell.Top)
                fills.push_back(op.Brush.Color);
        return fills;
    }
    std::unique_ptr<TRecordingCanvas> recording;
};

TEST_F(GridPainting, CheckBoxCellsShowTheirPicture)
{
    // Row -1 applies the setting to the whole column. With "Y" in one cell and the other two
    // empty, the three pictures split into one checked and two unchecked.
    grid->SetControlCell(2, -1, ck_checkbox, "Y;N", false);
    grid->SetCells(2, 1, "Y");
    EXPECT_EQ(CountImages("CHECK"), 1);
    EXPECT_EQ(CountImages("UNCHECK"), 2);
    grid->SetControlCell(2, -1, ck_checkbox, "", false);
    EXPECT_EQ(CountImages("CHECK"), 3) << "with both values empty every cell reads as checked";
}

TEST_F(GridPainting, OnlyTheSelectedPickListCellShowsItsButton)
{
    // Options are added to the existing set, so the grid keeps what the fixture gave it.
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    grid->SetControlCell(2, -1, ck_picklist, "a\r\nb", true);
    grid->SetCol(2);
    grid->SetRow(2);
    // A cell button is recognised by a fill exactly 16 pixels wide, so any other fill of that
    // width would be counted too.
    auto buttons = [&] {
        int count = 0;
        for (const TDrawOp& op : Paint())
            count += op.Kind == dkFillRect && op.Rect.Width() == 16;
        return count;
    };
    EXPECT_EQ(buttons(), 1);
    grid->SetOptions(grid->Options() + TGridOptions{goRowSelect});
    EXPECT_EQ(buttons(), 0) << "row selection draws no cell buttons";
}

class TColorRule : public TObject {
public:
    void Calc(TObject*, Integer col, Integer row, const TRect&, TGridDrawState, TFont*, TBrush* brush)
    {
        // One cell gets a colour of its own, while Calls counts each cell asked about. That lets a
        // test see that the event ran even when nothing was filled.
        if (col == 1 && row == 1)
            brush->SetColor(clRed);
        ++Calls;
    }
    int Calls = 0;
};

TEST_F(GridPainting, TheOwnerHasTheLastWordOnColours)
{
    TColorRule rule;
    grid->OnCalcCellColors = Method(&rule, &TColorRule::Calc);
    // The coloured cell is also the current one, so the owner's red has to win over the colour the
    // grid would use for it.
    grid->SetCol(1);
    grid->SetRow(1);
    const auto fills = CellFills(1, 1);
    // back() on an empty vector is undefined, so the test has to stop here if no fill was
    // recorded.
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.back(), clRed);
    // Without default drawing the grid no longer fills the cell itself, yet it must still ask the
    // owner for colours. The counter is reset so that it covers just the next paint.
    grid->DefaultDrawing = false;
    rule.Calls = 0;
    EXPECT_TRUE(CellFills(1, 1).empty());
    EXPECT_GT(rule.Calls, 0);
}

TEST_F(GridPainting, MaskedTextsShowFormattedOrNotAtAll)
{
    // The mask wants six digits, and its middle field 0 keeps the hyphen out of the stored text:
    // the cell holds "123456" and is drawn as "123-456". Cell (2, 1) has the same mask but stays
    // empty.
    grid->SetEditMaskCell(1, 1, "000-000;0;_");
    grid->SetEditMaskCell(2, 1, "000-000;0;_");
    grid->SetCells(1, 1, "123456");
    const auto texts = Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "123-456"), texts.end());
    for (const auto& t : texts)
        EXPECT_NE(t, "___-___") << "an empty masked cell is painted empty";
}

TEST_F(GridPainting, CheckBoxCellsShowNoText)
{
    grid->SetControlCell(1, 1, ck_checkbox, "Yes;No", false);
    grid->SetCells(1, 1, "Yes");
    const auto texts = Texts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Yes"), texts.end());
}

using CellHints = AligridTest;

TEST_F(CellHints, TheHintFollowsTheCellUnderTheMouse)
{
    grid->SetHint("grid");
    grid->SetHintCell(1, 1, "one");
    // Asks for a hint as the application would. HintStr starts as the grid's own hint, so a cell
    // without a hint leaves "grid" in place; a nonzero result means that no hint may be shown.
    auto hintAt = [&](Integer col, Integer row) {
        THintInfo info;
        info.HintControl = grid;
        info.CursorPos = InCell(col, row);
        info.HintStr = grid->Hint();
        const LRESULT result = grid->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
        return result == 0 ? info.HintStr : AnsiString("(none)");
    };
    EXPECT_EQ(hintAt(1, 1), "one");
    EXPECT_EQ(grid->HintCol(), 1);
    EXPECT_EQ(hintAt(2, 1), "grid");
    grid->ShowCellHints = false;
    EXPECT_EQ(hintAt(1, 1), "grid") << "without cell hints the grid's own hint shows";
}

class THintRule : public TObject {
public:
    // Vetoes column 2 in any row and leaves the hint text as it is.
    void Show(TObject*, Integer col, Integer, AnsiString&, bool& canShow, THintInfo&) { canShow = col != 2; }
};

TEST_F(CellHints, TheOwnerMaySuppressOneCellsHint)
{
    THintRule rule;
    grid->OnShowHintCell = Method(&rule, &THintRule::Show);
    grid->SetHintCell(2, 1, "two");
    grid->SetHintCell(3, 1, "three");
    auto shows = [&](Integer col) {
        THintInfo info;
        info.HintControl = grid;
        info.CursorPos = InCell(col, 1);
        return grid->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
    };
    EXPECT_FALSE(shows(2));
    EXPECT_TRUE(shows(3));
}

TEST_F(CellHints, MovingToAnotherCellForgetsTheHintCell)
{
    grid->SetHintCell(1, 1, "one");
    THintInfo info;
    info.HintControl = grid;
    info.CursorPos = InCell(1, 1);
    grid->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    // The request has stored the cell. Moving inside that cell must keep it; entering another one
    // sets the column back to -1.
    MoveMouseTo(grid, InCell(1, 1));
    EXPECT_EQ(grid->HintCol(), 1);
    MoveMouseTo(grid, InCell(2, 2));
    EXPECT_EQ(grid->HintCol(), -1);
}

} // namespace
