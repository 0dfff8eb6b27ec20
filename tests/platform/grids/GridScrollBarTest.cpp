// The grid's scroll bars: they show when the lines overflow the client area (taking their width from it), and
// their arrows, track and thumb, and the wheel, move the grid as the user expects.
#include "StringGridFixture.h"

#include "platform/rtl/DateUtils.h"

namespace {

class GridScrollBarTest : public StringGridTest {
protected:
    // A point of the bar at the fraction of its length (0: its first arrow, 1: its last), client coordinates.
    TPoint Along(bool vertical, double fraction) const
    {
        const TScrollBarInfo bar = grid->WindowScrollBar(vertical);
        const TRect& r = bar.Bounds;
        const Integer across = vertical ? (r.Left + r.Right) / 2 : (r.Top + r.Bottom) / 2;
        const Integer from = vertical ? r.Top : r.Left;
        const Integer at = from + static_cast<Integer>(fraction * ((vertical ? r.Bottom : r.Right) - from - 1));
        return vertical ? TPoint{across, at} : TPoint{at, across};
    }

    void Press(TPoint client)
    {
        PostMouseInput(WM_MOUSEMOVE, grid->ClientToScreen(client));
        PostMouseInput(WM_LBUTTONDOWN, grid->ClientToScreen(client));
        Application->ProcessMessages();
    }
    void MoveHeld(TPoint client)
    {
        PostMouseInput(WM_MOUSEMOVE, grid->ClientToScreen(client), {ssLeft});
        Application->ProcessMessages();
    }
    void Release(TPoint client)
    {
        PostMouseInput(WM_LBUTTONUP, grid->ClientToScreen(client));
        Application->ProcessMessages();
    }

};

} // namespace

TEST_F(GridScrollBarTest, BarsShowWhenTheLinesOverflowAndTakeTheirWidthFromTheClientArea)
{
    const Integer bar = ScrollBarSize();
    struct TCase {
        Integer Cols;
        Integer Rows;
        TScrollStyle Style;
        bool Vertical;
        bool Horizontal;
    } const cases[] = {
        {5, 5, ssBoth, false, false},  {5, 30, ssBoth, true, false},     {20, 5, ssBoth, false, true},
        {20, 30, ssBoth, true, true},  {20, 30, ssVertical, true, false}, {20, 30, ssHorizontal, false, true},
        {20, 30, ssNone, false, false},
    };
    for (const TCase& c : cases) {
        grid->SetScrollBars(c.Style);
        grid->SetColCount(c.Cols);
        grid->SetRowCount(c.Rows);
        EXPECT_EQ(grid->ScrollBarShown(true), c.Vertical) << c.Cols << "x" << c.Rows << " " << c.Style;
        EXPECT_EQ(grid->ScrollBarShown(false), c.Horizontal) << c.Cols << "x" << c.Rows << " " << c.Style;
        EXPECT_EQ(grid->ClientWidth(), 400 - (c.Vertical ? bar : 0));
        EXPECT_EQ(grid->ClientHeight(), 200 - (c.Horizontal ? bar : 0));
        TRect window;
        GetClientRect(grid->Handle(), window);
        EXPECT_EQ(window.Width(), grid->ClientWidth()) << "the window system's client area agrees";
        EXPECT_EQ(window.Height(), grid->ClientHeight());
    }
    // The bar's range is the top row's, its page the rows that show.
    grid->SetScrollBars(ssBoth);
    const TScrollBarInfo vertical = grid->WindowScrollBar(true);
    EXPECT_EQ(vertical.Min, 1);
    EXPECT_EQ(vertical.Max, 30 - grid->VisibleRowCount());
    EXPECT_EQ(vertical.Page, grid->VisibleRowCount());
    grid->SetTopRow(5);
    EXPECT_EQ(grid->WindowScrollBar(true).Position, 5);
}

TEST_F(GridScrollBarTest, ArrowsTrackAndThumbMoveTheTopRowAndTheLeftColumn)
{
    grid->SetColCount(20);
    grid->SetRowCount(40);
    const Integer page = grid->VisibleRowCount();
    Press(Along(true, 0.99)); // the down arrow
    Release(Along(true, 0.99));
    EXPECT_EQ(grid->TopRow(), 2);
    Press(Along(true, 0.8)); // the track below the thumb: a page
    Release(Along(true, 0.8));
    EXPECT_EQ(grid->TopRow(), 2 + page);
    Press(Along(true, 0.0)); // the up arrow
    Release(Along(true, 0.0));
    EXPECT_EQ(grid->TopRow(), 1 + page);
    Press(Along(false, 0.99)); // the right arrow
    Release(Along(false, 0.99));
    EXPECT_EQ(grid->LeftCol(), 2);
    EXPECT_EQ(grid->Row(), 1) << "the bars move the view, not the current cell";

    // The thumb dragged to the end: without goThumbTracking the rows follow on the release.
    const auto thumbCentre = [&] {
        const TScrollBarInfo bar = grid->WindowScrollBar(true);
        for (double f = 0.05; f < 1.0; f += 0.01) {
            const TPoint p = Along(true, f);
            if (ScrollBarHitCode(bar, p) == SB_THUMBTRACK)
                return TPoint{p.X, p.Y + 3};
        }
        return Along(true, 0.5);
    };
    const TPoint below{Along(true, 0.5).X, grid->Height() + 60};
    const Integer before = grid->TopRow();
    Press(thumbCentre());
    MoveHeld(below);
    EXPECT_EQ(grid->TopRow(), before);
    EXPECT_EQ(grid->WindowScrollBar(true).Position, grid->WindowScrollBar(true).Max) << "the thumb follows the mouse";
    Release(below);
    EXPECT_EQ(grid->TopRow(), 40 - page);
    // With goThumbTracking the rows follow while the thumb moves.
    grid->SetOptions(grid->Options() + TGridOptions{goThumbTracking});
    const TPoint above{below.X, -60};
    Press(thumbCentre());
    MoveHeld(above);
    EXPECT_EQ(grid->TopRow(), 1);
    Release(above);
    EXPECT_EQ(grid->TopRow(), 1);
    EXPECT_EQ(GetCapture(), HWND(0)) << "the release lets the mouse go";
}

TEST_F(GridScrollBarTest, TheWheelMovesTheCurrentRowANotchAtATimeAndKeepsItInSight)
{
    grid->SetRowCount(40);
    const Integer page = grid->VisibleRowCount();
    for (Integer i = 0; i < page + 2; ++i)
        grid->Perform(WM_MOUSEWHEEL, MakeWParam(0, static_cast<Word>(-120)), 0);
    EXPECT_EQ(grid->Row(), 1 + page + 2);
    EXPECT_EQ(grid->TopRow(), grid->Row() - page + 1);
    grid->Perform(WM_MOUSEWHEEL, MakeWParam(0, 120), 0);
    EXPECT_EQ(grid->Row(), page + 2);
}

TEST_F(GridScrollBarTest, TheEditorAndTheKeysStayInsideTheClientAreaTheBarsLeave)
{
    grid->SetColCount(20);
    grid->SetRowCount(40);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    PressKey(VK_END, {ssCtrl});
    EXPECT_EQ(grid->Row(), 39);
    EXPECT_EQ(grid->Col(), 19);
    const TRect cell = grid->CellRect(grid->Col(), grid->Row());
    EXPECT_LE(cell.Right, grid->ClientWidth());
    EXPECT_LE(cell.Bottom, grid->ClientHeight());
    PressKey(VK_F2);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    const TRect editor = grid->InplaceEditor()->BoundsRect();
    EXPECT_LE(editor.Right, grid->ClientWidth());
    EXPECT_LE(editor.Bottom, grid->ClientHeight());
    // A click on a bar leaves the editor and the current cell where they are.
    Press(Along(true, 0.0));
    Release(Along(true, 0.0));
    EXPECT_EQ(grid->Row(), 39);
    EXPECT_EQ(grid->TopRow(), 39 - grid->VisibleRowCount());
}

TEST_F(GridScrollBarTest, AnArrowHeldDownRepeatsUntilTheRelease)
{
    grid->SetRowCount(40);
    TDateTime now = EncodeDateTime(2024, 5, 6, 8, 0, 0, 0);
    SetClockForTesting([&now] { return now; });
    const auto wait = [&](Integer milliseconds) {
        now = IncMilliSecond(now, milliseconds);
        Application->ProcessMessages();
    };
    Press(Along(true, 0.99)); // the down arrow, held
    EXPECT_EQ(grid->TopRow(), 2);
    wait(300);
    EXPECT_EQ(grid->TopRow(), 2) << "no repeat before the delay";
    wait(150);
    EXPECT_EQ(grid->TopRow(), 3);
    wait(60);
    EXPECT_EQ(grid->TopRow(), 4);
    Release(Along(true, 0.99));
    wait(500);
    EXPECT_EQ(grid->TopRow(), 4);
    EXPECT_EQ(GetCapture(), HWND(0));
    ResetClockForTesting();
}
