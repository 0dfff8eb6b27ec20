// The list view's scrolling: how the items lie in the room the scroll bars leave, the bars themselves, and the
// mouse on them (arrows, track, thumb drags, the wheel).
#include "platform/ui/ComCtrlsListView.h"

#include "platform/ui/WinUser.h"

#include <algorithm>

namespace {

// Pixels a click on an arrow of the report's horizontal bar scrolls, and lines a wheel notch does.
constexpr Integer kPixelStep = 16;
constexpr Integer kWheelLines = 3;
constexpr Integer kWheelDelta = 120;

} // namespace

// Asks each column through Width(), so a column sized to its text counts with its answered width
// and not with ColumnTextWidth (-2). Without columns the sum is 0.
Integer TCustomListView::ColumnsWidth() const
{
    Integer width = 0;
    for (Integer i = 0; i < m_columns->Count(); ++i)
        width += m_columns->Items(i)->Width();
    return width;
}

// Nothing is cached: painting, hit testing and scrolling each work the layout out afresh from the
// client size, the items and the columns, so they agree as long as those stay the same. The rounds
// start with no bars. With 10 rows of 16 pixels in a height of 160, columns slightly too wide call
// for the horizontal bar; a bar of 16 pixels leaves 144, which is 9 rows, so the vertical bar
// follows, and the third round confirms both.
TCustomListView::TLayout TCustomListView::Layout() const
{
    const TRect inner(kBorder, kBorder + HeaderHeight(), ClientWidth() - kBorder, ClientHeight() - kBorder);
    const Integer count = m_items->Count();
    const TSize cell = m_viewStyle == vsReport ? TSize{0, RowHeight()} : CellSize();
    TLayout layout;
    layout.Cell = cell;
    // A bar takes room from the other direction, which may call for the other bar: settle in a few rounds.
    for (int round = 0; round < 3; ++round) {
        TRect area = inner;
        if (layout.Vertical)
            area.Right -= ScrollBarSize();
        if (layout.Horizontal)
            area.Bottom -= ScrollBarSize();
        // At least 1, so a control smaller than its borders and bars still gets a page and a line
        // of one.
        const Integer width = std::max<Integer>(1, area.Right - area.Left);
        const Integer height = std::max<Integer>(1, area.Bottom - area.Top);
        bool vertical = false;
        bool horizontal = false;
        switch (m_viewStyle) {
        case vsReport:
            layout.PerLine = 1;
            layout.Page = std::max<Integer>(1, height / cell.cy);
            vertical = count > layout.Page;
            horizontal = m_columns->Count() > 0 && ColumnsWidth() > width;
            break;
        case vsList:
            layout.PerLine = std::max<Integer>(1, height / std::max<Integer>(1, cell.cy));
            layout.Page = std::max<Integer>(1, width / std::max<Integer>(1, cell.cx));
            break;
        default:
            layout.PerLine = std::max<Integer>(1, width / std::max<Integer>(1, cell.cx));
            layout.Page = std::max<Integer>(1, height / std::max<Integer>(1, cell.cy));
            break;
        }
        // Rounds up, so a partly filled line counts: 10 items at 4 per line make 3 lines, and no
        // items make 0.
        layout.Lines = (count + layout.PerLine - 1) / layout.PerLine;
        // These styles can decide on their bar only now, since it depends on Lines; the report
        // settled both of its bars in the switch.
        if (m_viewStyle == vsList)
            horizontal = layout.Lines > layout.Page;
        else if (m_viewStyle != vsReport)
            vertical = layout.Lines > layout.Page;
        // Stored before the test, so that when the loop breaks the area is the one measured with
        // exactly the bars that show.
        layout.Items = area;
        if (vertical == layout.Vertical && horizontal == layout.Horizontal)
            break;
        layout.Vertical = vertical;
        layout.Horizontal = horizontal;
    }
    return layout;
}

Integer TCustomListView::TopIndex() const
{
    // The cap keeps the index inside the list; an empty list answers 0.
    return std::min(m_firstLine * Layout().PerLine, std::max(0, m_items->Count() - 1));
}

void TCustomListView::MakeVisible(const TListItem* item)
{
    MakeVisible(m_items->IndexOf(item));
}

void TCustomListView::MakeVisible(Integer index)
{
    // A negative index stands for no item and leaves the scroll position alone.
    if (index < 0)
        return;
    const TLayout layout = Layout();
    const Integer line = index / layout.PerLine;
    if (line < m_firstLine)
        SetFirstLine(line);
    else if (line >= m_firstLine + layout.Page)
        SetFirstLine(line - layout.Page + 1);
}

void TCustomListView::SetFirstLine(Integer line)
{
    const TLayout layout = Layout();
    line = std::clamp(line, 0, std::max(0, layout.Lines - layout.Page));
    if (m_firstLine == line)
        return;
    // An open caption edit is accepted while the old position still holds. A request that changes
    // nothing has returned above and leaves the edit open.
    if (m_editItem)
        EndEdit(true);
    m_firstLine = line;
    Invalidate();
}

void TCustomListView::SetScrollLeft(Integer left)
{
    const TLayout layout = Layout();
    // Columns of 500 pixels in a room of 300 scroll by at most 200.
    left = std::clamp(left, 0, std::max(0, ColumnsWidth() - (layout.Items.Right - layout.Items.Left)));
    if (m_scrollLeft == left)
        return;
    if (m_editItem)
        EndEdit(true);
    m_scrollLeft = left;
    Invalidate();
}

TCustomListView::TScrollBarInfo TCustomListView::ScrollBar(bool vertical) const
{
    const TLayout layout = Layout();
    TScrollBarInfo bar;
    bar.Vertical = vertical;
    if (vertical ? !layout.Vertical : !layout.Horizontal)
        return bar;
    const Integer size = ScrollBarSize();
    // The vertical bar starts beside the column header, not below it. Each bar ends where the item
    // area does, which leaves the corner free when both show.
    if (vertical)
        bar.Bounds = TRect(ClientWidth() - kBorder - size, kBorder, ClientWidth() - kBorder, layout.Items.Bottom);
    else
        bar.Bounds = TRect(kBorder, ClientHeight() - kBorder - size, layout.Items.Right, ClientHeight() - kBorder);
    // The report's horizontal bar moves its columns by pixels; every other bar moves lines.
    if (!vertical && m_viewStyle == vsReport) {
        bar.Page = std::max<Integer>(1, layout.Items.Right - layout.Items.Left);
        // Max is the same limit that SetScrollLeft clamps to, as the one below is for
        // SetFirstLine, so the thumb's range matches the positions that can be reached.
        bar.Max = std::max(0, ColumnsWidth() - bar.Page);
        bar.Position = m_scrollLeft;
    } else {
        bar.Page = layout.Page;
        bar.Max = std::max(0, layout.Lines - layout.Page);
        bar.Position = m_firstLine;
    }
    return bar;
}

void TCustomListView::SetScrollPosition(bool vertical, Integer position)
{
    if (!vertical && m_viewStyle == vsReport)
        SetScrollLeft(position);
    else
        SetFirstLine(position);
}

bool TCustomListView::ScrollBarMouseDown(Integer x, Integer y)
{
    for (const bool vertical : {true, false}) {
        const TScrollBarInfo bar = ScrollBar(vertical);
        const Integer code = ScrollBarHitCode(bar, {x, y});
        if (code < 0) {
            // A point on the bar but on none of its parts still counts as a click on the bar.
            if (bar.Shown() && PtInRect(bar.Bounds, TPoint{x, y}))
                return true;
            continue;
        }
        const Integer step = !vertical && m_viewStyle == vsReport ? kPixelStep : 1;
        // A page by lines keeps one line of the old page in view: a page of 10 moves 9, and a page
        // of 1 still moves 1. The pixel bar moves its whole page. Positions past either end are
        // left to the setters to clamp.
        const Integer page = std::max(1, bar.Page - (step == 1 ? 1 : 0));
        switch (code) {
        case SB_LINEUP: SetScrollPosition(vertical, bar.Position - step); break;
        case SB_LINEDOWN: SetScrollPosition(vertical, bar.Position + step); break;
        case SB_PAGEUP: SetScrollPosition(vertical, bar.Position - page); break;
        case SB_PAGEDOWN: SetScrollPosition(vertical, bar.Position + page); break;
        default: m_thumbDrag.Start(bar, {x, y}); break;
        }
        return true;
    }
    return false;
}

void TCustomListView::MouseMove(TShiftState shift, Integer x, Integer y)
{
    if (m_thumbDrag.Active()) {
        const bool vertical = m_thumbDrag.Vertical();
        // The bar is read anew on each move, so the drag is measured against the current bounds
        // and range.
        SetScrollPosition(vertical, m_thumbDrag.PositionAt(ScrollBar(vertical), {x, y}));
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TCustomListView::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (button == mbLeft)
        m_thumbDrag.Stop();
    TCustomControl::MouseUp(button, shift, x, y);
}

bool TCustomListView::MouseWheelScroll(Integer delta)
{
    const TLayout layout = Layout();
    // The wheel scrolls the way the items run: down the report and the icons, across the list style's columns.
    const bool vertical = m_viewStyle != vsList;
    // A report that shows only its horizontal bar answers false here, as the wheel moves lines and
    // not pixels.
    if (vertical ? !layout.Vertical : !layout.Horizontal)
        return false;
    // A delta of 240 is two notches and goes back 6 lines; -120 goes forward 3.
    SetFirstLine(m_firstLine - delta / kWheelDelta * kWheelLines);
    return true;
}

void TCustomListView::PaintScrollBars(TCanvas* canvas)
{
    // Taken from the same ScrollBar() that ScrollBarMouseDown tests against, so clicks land on the
    // bars as drawn.
    const TScrollBarInfo vertical = ScrollBar(true);
    const TScrollBarInfo horizontal = ScrollBar(false);
    PaintScrollBar(canvas, vertical);
    PaintScrollBar(canvas, horizontal);
    PaintScrollBarCorner(canvas, vertical, horizontal);
}
