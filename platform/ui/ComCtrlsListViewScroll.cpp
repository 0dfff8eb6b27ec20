// The list view's scrolling: how the items lie in the room the scroll bars leave, the bars themselves, and the
// mouse on them (arrows, track, thumb drags, the wheel).
#include "platform/ui/ComCtrlsListView.h"

#include "platform/ui/WinUser.h"

#include <algorithm>

namespace {

constexpr Integer kLeastThumb = 8;
// Pixels a click on an arrow of the report's horizontal bar scrolls, and lines a wheel notch does.
constexpr Integer kPixelStep = 16;
constexpr Integer kWheelLines = 3;
constexpr Integer kWheelDelta = 120;

Integer BarSize()
{
    return GetSystemMetrics(SM_CXVSCROLL);
}

// The parts of a bar along its length: the arrows at both ends, the track between, the thumb in it.
struct TBarParts {
    Integer Start = 0;      // where the track starts (after the first arrow)
    Integer Length = 0;     // the track's length
    Integer ThumbStart = 0; // the thumb's start and length on the track
    Integer ThumbLength = 0;
};

TBarParts PartsOf(const TCustomListView::TScrollBarInfo& bar)
{
    const TRect& r = bar.Bounds;
    const Integer size = BarSize();
    const Integer from = bar.Vertical ? r.Top : r.Left;
    const Integer length = (bar.Vertical ? r.Bottom - r.Top : r.Right - r.Left) - 2 * size;
    TBarParts parts;
    parts.Start = from + size;
    parts.Length = std::max(0, length);
    const Integer whole = bar.Max + bar.Page;
    parts.ThumbLength = std::clamp(parts.Length * bar.Page / std::max(1, whole), std::min(kLeastThumb, parts.Length),
                                   parts.Length);
    const Integer travel = parts.Length - parts.ThumbLength;
    parts.ThumbStart = parts.Start + (bar.Max > 0 ? travel * bar.Position / bar.Max : 0);
    return parts;
}

} // namespace

Integer TCustomListView::ColumnsWidth() const
{
    Integer width = 0;
    for (Integer i = 0; i < m_columns->Count(); ++i)
        width += m_columns->Items(i)->Width();
    return width;
}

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
            area.Right -= BarSize();
        if (layout.Horizontal)
            area.Bottom -= BarSize();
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
        layout.Lines = (count + layout.PerLine - 1) / layout.PerLine;
        if (m_viewStyle == vsList)
            horizontal = layout.Lines > layout.Page;
        else if (m_viewStyle != vsReport)
            vertical = layout.Lines > layout.Page;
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
    return std::min(m_firstLine * Layout().PerLine, std::max(0, m_items->Count() - 1));
}

void TCustomListView::MakeVisible(const TListItem* item)
{
    MakeVisible(m_items->IndexOf(item));
}

void TCustomListView::MakeVisible(Integer index)
{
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
    if (m_editItem)
        EndEdit(true);
    m_firstLine = line;
    Invalidate();
}

void TCustomListView::SetScrollLeft(Integer left)
{
    const TLayout layout = Layout();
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
    const Integer size = BarSize();
    if (vertical)
        bar.Bounds = TRect(ClientWidth() - kBorder - size, kBorder, ClientWidth() - kBorder, layout.Items.Bottom);
    else
        bar.Bounds = TRect(kBorder, ClientHeight() - kBorder - size, layout.Items.Right, ClientHeight() - kBorder);
    // The report's horizontal bar moves its columns by pixels; every other bar moves lines.
    if (!vertical && m_viewStyle == vsReport) {
        bar.Page = std::max<Integer>(1, layout.Items.Right - layout.Items.Left);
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
        const TRect& r = bar.Bounds;
        if (r.Right <= r.Left || x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom)
            continue;
        const TBarParts parts = PartsOf(bar);
        const Integer at = vertical ? y : x;
        const Integer step = !vertical && m_viewStyle == vsReport ? kPixelStep : 1;
        const Integer page = std::max(1, bar.Page - (step == 1 ? 1 : 0));
        if (at < parts.Start)
            SetScrollPosition(vertical, bar.Position - step);
        else if (at >= parts.Start + parts.Length)
            SetScrollPosition(vertical, bar.Position + step);
        else if (at < parts.ThumbStart)
            SetScrollPosition(vertical, bar.Position - page);
        else if (at >= parts.ThumbStart + parts.ThumbLength)
            SetScrollPosition(vertical, bar.Position + page);
        else {
            m_dragging = true;
            m_dragVertical = vertical;
            m_dragGrab = at - parts.ThumbStart;
        }
        return true;
    }
    return false;
}

void TCustomListView::MouseMove(TShiftState shift, Integer x, Integer y)
{
    if (m_dragging) {
        const TScrollBarInfo bar = ScrollBar(m_dragVertical);
        const TBarParts parts = PartsOf(bar);
        const Integer travel = parts.Length - parts.ThumbLength;
        const Integer thumb = (m_dragVertical ? y : x) - m_dragGrab - parts.Start;
        if (travel > 0)
            SetScrollPosition(m_dragVertical, (thumb * bar.Max + travel / 2) / travel);
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TCustomListView::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (button == mbLeft)
        m_dragging = false;
    TCustomControl::MouseUp(button, shift, x, y);
}

bool TCustomListView::MouseWheelScroll(Integer delta)
{
    const TLayout layout = Layout();
    // The wheel scrolls the way the items run: down the report and the icons, across the list style's columns.
    const bool vertical = m_viewStyle != vsList;
    if (vertical ? !layout.Vertical : !layout.Horizontal)
        return false;
    SetFirstLine(m_firstLine - delta / kWheelDelta * kWheelLines);
    return true;
}

void TCustomListView::PaintScrollBars(TCanvas* canvas)
{
    const TScrollBarInfo vertical = ScrollBar(true);
    const TScrollBarInfo horizontal = ScrollBar(false);
    for (const TScrollBarInfo* bar : {&vertical, &horizontal}) {
        const TRect& r = bar->Bounds;
        if (r.Right <= r.Left)
            continue;
        const TBarParts parts = PartsOf(*bar);
        const Integer size = BarSize();
        const bool v = bar->Vertical;
        canvas->Brush()->SetColor(clScrollBar);
        canvas->FillRect(r);
        TRect back = v ? TRect(r.Left, r.Top, r.Right, r.Top + size) : TRect(r.Left, r.Top, r.Left + size, r.Bottom);
        TRect forward =
            v ? TRect(r.Left, r.Bottom - size, r.Right, r.Bottom) : TRect(r.Right - size, r.Top, r.Right, r.Bottom);
        canvas->DrawFrameControl(back, DFC_SCROLL, v ? DFCS_SCROLLUP : DFCS_SCROLLLEFT);
        canvas->DrawFrameControl(forward, DFC_SCROLL, v ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);
        if (parts.ThumbLength <= 0)
            continue;
        TRect thumb = v ? TRect(r.Left, parts.ThumbStart, r.Right, parts.ThumbStart + parts.ThumbLength)
                        : TRect(parts.ThumbStart, r.Top, parts.ThumbStart + parts.ThumbLength, r.Bottom);
        canvas->Brush()->SetColor(clBtnFace);
        canvas->FillRect(thumb);
        canvas->DrawEdge(thumb, EDGE_RAISED, BF_RECT);
    }
    // The corner where both bars meet.
    if (vertical.Bounds.Right > vertical.Bounds.Left && horizontal.Bounds.Right > horizontal.Bounds.Left) {
        canvas->Brush()->SetColor(clBtnFace);
        canvas->FillRect(TRect(vertical.Bounds.Left, horizontal.Bounds.Top, vertical.Bounds.Right,
                               horizontal.Bounds.Bottom));
    }
}
