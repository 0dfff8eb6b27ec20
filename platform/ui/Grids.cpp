// TCustomGrid: layout, current cell, selection, scrolling, navigation and painting. The in-place editor
// protocol lives in GridEditor.cpp, the draw and string grids in StringGrid.cpp.
#include "platform/ui/Grids.h"

#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr const char* kIndexOutOfRange = "Grid index out of range";

// Where an index lands when the line at fromIndex moves to toIndex.
Integer MoveAdjust(Integer value, Integer fromIndex, Integer toIndex)
{
    if (value == fromIndex)
        return toIndex;
    if (fromIndex < toIndex && fromIndex < value && value <= toIndex)
        return value - 1;
    if (fromIndex > toIndex && toIndex <= value && value < fromIndex)
        return value + 1;
    return value;
}

template <class T>
void MoveItem(std::vector<T>& items, Integer fromIndex, Integer toIndex)
{
    T item = items[fromIndex];
    items.erase(items.begin() + fromIndex);
    items.insert(items.begin() + toIndex, item);
}

} // namespace

// One direction of the layout: the fixed lines first, then the scrolling ones from First.
struct TCustomGrid::Axis {
    const std::vector<Integer>& Extents;
    Integer Fixed;
    Integer First;
    Integer FixedLine;
    Integer Line;
    Integer Client;

    Integer Count() const { return static_cast<Integer>(Extents.size()); }
    Integer LineOf(Integer i) const { return i < Fixed ? FixedLine : Line; }
    Integer Step(Integer i) const { return Extents[i] + LineOf(i); }
    Integer FixedExtent() const
    {
        Integer sum = 0;
        for (Integer i = 0; i < Fixed && i < Count(); ++i)
            sum += Step(i);
        return sum;
    }
    // The start of a line, or -1 when it is scrolled out on the near side.
    Integer Start(Integer i) const
    {
        if (i < Fixed) {
            Integer pos = 0;
            for (Integer j = 0; j < i; ++j)
                pos += Step(j);
            return pos;
        }
        if (i < First)
            return -1;
        Integer pos = FixedExtent();
        for (Integer j = First; j < i; ++j)
            pos += Step(j);
        return pos;
    }
    // The last line drawn at least in part, and the last one wholly inside the client area.
    Integer LastPartial() const
    {
        Integer pos = FixedExtent();
        Integer i = First;
        while (i < Count() && pos < Client)
            pos += Step(i++);
        return i - 1;
    }
    Integer LastFull() const
    {
        Integer pos = FixedExtent();
        Integer i = First;
        while (i < Count() && pos + Extents[i] <= Client)
            pos += Step(i++);
        return i - 1;
    }
    // The line under a client position, -1 when none.
    Integer At(Integer pos) const
    {
        if (pos < 0)
            return -1;
        for (Integer i = 0; i < Count(); ++i) {
            if (i >= Fixed && i < First)
                continue;
            const Integer start = Start(i);
            if (start >= Client)
                return -1;
            if (pos < start + Step(i))
                return i;
        }
        return -1;
    }
    // The smallest First that still shows the last line wholly, never below the fixed lines.
    Integer MaxFirst() const
    {
        const Integer space = Client - FixedExtent();
        Integer used = 0;
        Integer i = Count() - 1;
        for (; i >= Fixed; --i) {
            used += Step(i);
            if (used - LineOf(i) > space)
                break;
        }
        return std::max(Fixed, std::min(Count() - 1, i + 1));
    }
};

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner), m_canvas(TCanvas::Create())
{
    ControlStyle = {csCaptureMouse, csOpaque, csDoubleClicks};
    SetTabStop(true);
    SetBounds(0, 0, 320, 120);
    ChangeSize(5, 5);
}

TCustomGrid::~TCustomGrid() = default;

TCustomGrid::Axis TCustomGrid::ColAxis(Integer extent) const
{
    return {m_colWidths,
            m_fixedCols,
            m_topLeft.X,
            m_options.Contains(goFixedVertLine) ? m_gridLineWidth : 0,
            m_options.Contains(goVertLine) ? m_gridLineWidth : 0,
            extent < 0 ? ClientWidth() : extent};
}

TCustomGrid::Axis TCustomGrid::RowAxis(Integer extent) const
{
    return {m_rowHeights,
            m_fixedRows,
            m_topLeft.Y,
            m_options.Contains(goFixedHorzLine) ? m_gridLineWidth : 0,
            m_options.Contains(goHorzLine) ? m_gridLineWidth : 0,
            extent < 0 ? ClientHeight() : extent};
}

// ---- counts and sizes -----------------------------------------------------------------------------------------

void TCustomGrid::SetColCount(Integer count)
{
    if (count == ColCount())
        return;
    ChangeSize(count, RowCount());
}

void TCustomGrid::SetRowCount(Integer count)
{
    if (count == RowCount())
        return;
    ChangeSize(ColCount(), count);
}

void TCustomGrid::ChangeSize(Integer colCount, Integer rowCount)
{
    colCount = std::max(colCount, 1);
    rowCount = std::max(rowCount, 1);
    const Integer oldCols = ColCount();
    const Integer oldRows = RowCount();
    // What was typed goes to its cell first: the editor is loaded again below.
    if (m_editorMode && m_editor)
        UpdateText();
    // The fixed lines always leave one scrolling line, as the class library does.
    m_fixedCols = std::min(m_fixedCols, colCount - 1);
    m_fixedRows = std::min(m_fixedRows, rowCount - 1);
    m_colWidths.resize(colCount, m_defaultColWidth);
    m_tabStops.resize(colCount, true);
    m_rowHeights.resize(rowCount, m_defaultRowHeight);
    // An editor on a cell that went away has nowhere to store its text.
    if (m_inplaceCol >= colCount || m_inplaceRow >= rowCount) {
        m_inplaceCol = -1;
        m_inplaceRow = -1;
    }
    SizeChanged(oldCols, oldRows);
    auto clampCell = [&](TGridCoord& c) {
        c.X = std::clamp(c.X, m_fixedCols, colCount - 1);
        c.Y = std::clamp(c.Y, m_fixedRows, rowCount - 1);
    };
    clampCell(m_current);
    clampCell(m_anchor);
    clampCell(m_topLeft);
    const TGridCoord maxTopLeft = MaxTopLeft();
    m_topLeft.X = std::min(m_topLeft.X, maxTopLeft.X);
    m_topLeft.Y = std::min(m_topLeft.Y, maxTopLeft.Y);
    UpdateScrollBars();
    Invalidate();
    if (m_editorMode && m_editor)
        InvalidateEditor();
}

void TCustomGrid::SizeChanged(Integer, Integer)
{
}

void TCustomGrid::SetFixedCols(Integer count)
{
    if (count < 0 || count >= ColCount())
        throw EInvalidGridOperation("Fixed column count must be less than column count");
    if (count == m_fixedCols)
        return;
    m_fixedCols = count;
    StartAtFirstScrolling({count, m_current.Y}, {count, m_topLeft.Y});
}

void TCustomGrid::SetFixedRows(Integer count)
{
    if (count < 0 || count >= RowCount())
        throw EInvalidGridOperation("Fixed row count must be less than row count");
    if (count == m_fixedRows)
        return;
    m_fixedRows = count;
    StartAtFirstScrolling({m_current.X, count}, {m_topLeft.X, count});
}

// A new count of fixed lines starts that axis over at its first scrolling line, as the class library does:
// the old current cell or top-left may now be fixed, or scrolled past lines that all fit.
void TCustomGrid::StartAtFirstScrolling(TGridCoord current, TGridCoord topLeft)
{
    const bool cellMoved = current != m_current;
    // The editor's text belongs to the cell it was loaded for, so it is stored before the cell moves.
    if (cellMoved)
        HideEdit();
    m_current = current;
    if (m_options.Contains(goRowSelect))
        m_current.X = m_fixedCols;
    m_anchor = m_current;
    if (m_options.Contains(goRowSelect))
        m_anchor.X = ColCount() - 1;
    const bool scrolled = topLeft != m_topLeft;
    m_topLeft = topLeft;
    UpdateScrollBars();
    Invalidate();
    if (cellMoved && m_editorMode && m_editor)
        InvalidateEditor();
    if (scrolled)
        TopLeftChanged();
}

void TCustomGrid::SetDefaultColWidth(Integer width)
{
    if (width == m_defaultColWidth)
        return;
    m_defaultColWidth = width;
    std::fill(m_colWidths.begin(), m_colWidths.end(), width);
    ColWidthsChanged();
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(Integer height)
{
    if (height == m_defaultRowHeight)
        return;
    m_defaultRowHeight = height;
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), height);
    RowHeightsChanged();
    UpdateScrollBars();
    Invalidate();
}

Integer TCustomGrid::ColWidths(Integer col) const
{
    return col >= 0 && col < ColCount() ? m_colWidths[col] : m_defaultColWidth;
}

void TCustomGrid::SetColWidths(Integer col, Integer width)
{
    if (col < 0 || col >= ColCount())
        throw EInvalidGridOperation(kIndexOutOfRange);
    if (m_colWidths[col] == width)
        return;
    m_colWidths[col] = width;
    ColWidthsChanged();
    UpdateScrollBars();
    Invalidate();
}

Integer TCustomGrid::RowHeights(Integer row) const
{
    return row >= 0 && row < RowCount() ? m_rowHeights[row] : m_defaultRowHeight;
}

void TCustomGrid::SetRowHeights(Integer row, Integer height)
{
    if (row < 0 || row >= RowCount())
        throw EInvalidGridOperation(kIndexOutOfRange);
    if (m_rowHeights[row] == height)
        return;
    m_rowHeights[row] = height;
    RowHeightsChanged();
    UpdateScrollBars();
    Invalidate();
}

bool TCustomGrid::TabStops(Integer col) const
{
    return col >= 0 && col < ColCount() ? m_tabStops[col] : true;
}

void TCustomGrid::SetTabStops(Integer col, bool tabStop)
{
    if (col < 0 || col >= ColCount())
        throw EInvalidGridOperation(kIndexOutOfRange);
    m_tabStops[col] = tabStop;
}

void TCustomGrid::SetGridLineWidth(Integer width)
{
    if (width == m_gridLineWidth)
        return;
    m_gridLineWidth = width;
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::SetFixedColor(TColor color)
{
    if (color == m_fixedColor)
        return;
    m_fixedColor = color;
    Invalidate();
}

void TCustomGrid::SetOptions(TGridOptions options)
{
    // A selected row shows no editor.
    if (options.Contains(goRowSelect))
        options.Exclude(goAlwaysShowEditor);
    if (options == m_options)
        return;
    m_options = options;
    // Switching editing off (or row selection on) also takes a shown editor away, storing its text; the class
    // library would leave it on the grid until the next move.
    if (!m_options.Contains(goEditing) || m_options.Contains(goRowSelect))
        HideEditor();
    else if (!m_editorMode && m_options.Contains(goAlwaysShowEditor))
        ShowEditor();
    if (m_options.Contains(goRowSelect)) {
        m_current.X = m_fixedCols;
        m_anchor.X = ColCount() - 1;
    }
    UpdateScrollBars();
    Invalidate();
}

// ---- geometry -------------------------------------------------------------------------------------------------

Integer TCustomGrid::VisibleColCount() const
{
    const Axis axis = ColAxis();
    return std::max(0, axis.LastFull() - axis.First + 1);
}

Integer TCustomGrid::VisibleRowCount() const
{
    const Axis axis = RowAxis();
    return std::max(0, axis.LastFull() - axis.First + 1);
}

TRect TCustomGrid::CellRect(Integer col, Integer row) const
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return {};
    const Axis cols = ColAxis();
    const Axis rows = RowAxis();
    const Integer x = cols.Start(col);
    const Integer y = rows.Start(row);
    if (x < 0 || y < 0 || x >= cols.Client || y >= rows.Client)
        return {};
    return Rect(x, y, std::min(x + m_colWidths[col], cols.Client), std::min(y + m_rowHeights[row], rows.Client));
}

TGridCoord TCustomGrid::MouseCoord(Integer x, Integer y) const
{
    const Integer col = ColAxis().At(x);
    const Integer row = RowAxis().At(y);
    if (col < 0 || row < 0)
        return {-1, -1};
    return {col, row};
}

void TCustomGrid::MouseToCell(Integer x, Integer y, Integer& col, Integer& row) const
{
    const TGridCoord cell = MouseCoord(x, y);
    col = cell.X;
    row = cell.Y;
}

TGridRect TCustomGrid::Selection() const
{
    TGridRect sel{std::min(m_anchor.X, m_current.X), std::min(m_anchor.Y, m_current.Y),
                  std::max(m_anchor.X, m_current.X), std::max(m_anchor.Y, m_current.Y)};
    if (m_options.Contains(goRowSelect)) {
        sel.Left = m_fixedCols;
        sel.Right = ColCount() - 1;
    }
    return sel;
}

void TCustomGrid::SetSelection(const TGridRect& selection)
{
    // The anchor takes the top-left corner and the current cell the bottom-right one, as the class library's
    // selection setter does; SelectCell is asked for the new current cell.
    MoveCurrent(selection.Left, selection.Top, true, false);
    MoveCurrent(selection.Right, selection.Bottom, false, true);
}

// ---- current cell and scrolling -------------------------------------------------------------------------------

void TCustomGrid::SetCol(Integer col)
{
    if (col == Col())
        return;
    FocusCell(col, Row(), true);
}

void TCustomGrid::SetRow(Integer row)
{
    if (row == Row())
        return;
    FocusCell(Col(), row, true);
}

void TCustomGrid::FocusCell(Integer col, Integer row, bool moveAnchor)
{
    MoveCurrent(col, row, moveAnchor, true);
    UpdateEdit();
    Click();
}

void TCustomGrid::MoveCurrent(Integer col, Integer row, bool moveAnchor, bool show)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        throw EInvalidGridOperation(kIndexOutOfRange);
    if (!SelectCell(col, row))
        return;
    const TGridCoord old = m_current;
    m_current = {col, row};
    if (!m_options.Contains(goAlwaysShowEditor))
        HideEditor();
    if (moveAnchor || !m_options.Contains(goRangeSelect)) {
        m_anchor = m_current;
        if (m_options.Contains(goRowSelect))
            m_anchor.X = ColCount() - 1;
    }
    if (m_options.Contains(goRowSelect))
        m_current.X = m_fixedCols;
    if (show)
        ClampInView(m_current);
    InvalidateCell(old.X, old.Y);
    InvalidateCell(m_current.X, m_current.Y);
}

bool TCustomGrid::SelectCell(Integer, Integer)
{
    return true;
}

void TCustomGrid::SetTopRow(Integer row)
{
    MoveTopLeft({m_topLeft.X, row});
}

void TCustomGrid::SetLeftCol(Integer col)
{
    MoveTopLeft({col, m_topLeft.Y});
}

TGridCoord TCustomGrid::MaxTopLeft() const
{
    return {ColAxis().MaxFirst(), RowAxis().MaxFirst()};
}

void TCustomGrid::MoveTopLeft(TGridCoord topLeft)
{
    const TGridCoord maxTopLeft = MaxTopLeft();
    topLeft.X = std::clamp(topLeft.X, m_fixedCols, std::max(m_fixedCols, maxTopLeft.X));
    topLeft.Y = std::clamp(topLeft.Y, m_fixedRows, std::max(m_fixedRows, maxTopLeft.Y));
    if (topLeft == m_topLeft)
        return;
    m_topLeft = topLeft;
    UpdateScrollBars();
    Invalidate();
    TopLeftChanged();
}

void TCustomGrid::ClampInView(TGridCoord cell)
{
    TGridCoord topLeft = m_topLeft;
    auto clampAxis = [](Axis axis, Integer index, Integer& first) {
        if (index < axis.Fixed)
            return;
        if (index < first) {
            first = index;
            return;
        }
        axis.First = first;
        while (axis.First < index && axis.Start(index) + axis.Extents[index] > axis.Client)
            ++axis.First;
        first = axis.First;
    };
    clampAxis(ColAxis(), cell.X, topLeft.X);
    clampAxis(RowAxis(), cell.Y, topLeft.Y);
    MoveTopLeft(topLeft);
}

void TCustomGrid::TopLeftChanged()
{
    if (m_editorMode && m_editor)
        m_editor->UpdateLoc(CellRect(Col(), Row()));
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

void TCustomGrid::Scroll(bool vertical, Word code, Integer pos)
{
    const Axis axis = vertical ? RowAxis() : ColAxis();
    const Integer page = std::max(1, vertical ? VisibleRowCount() : VisibleColCount());
    Integer first = axis.First;
    switch (code) {
    case SB_LINEUP: --first; break;
    case SB_LINEDOWN: ++first; break;
    case SB_PAGEUP: first -= page; break;
    case SB_PAGEDOWN: first += page; break;
    // The thumb position is taken as the line to show first; the thumb follows only with goThumbTracking.
    case SB_THUMBTRACK:
        if (!m_options.Contains(goThumbTracking))
            return;
        first = pos;
        break;
    case SB_THUMBPOSITION: first = pos; break;
    case SB_TOP: first = axis.Fixed; break;
    case SB_BOTTOM: first = axis.Count(); break;
    default: return;
    }
    MoveTopLeft(vertical ? TGridCoord{m_topLeft.X, first} : TGridCoord{first, m_topLeft.Y});
}

// ---- scroll bars ----------------------------------------------------------------------------------------------

void TCustomGrid::SetScrollBars(TScrollStyle value)
{
    if (m_scrollBars == value)
        return;
    m_scrollBars = value;
    UpdateScrollBars();
    Invalidate();
}

bool TCustomGrid::ScrollBarNeeded(bool vertical, Integer extent) const
{
    const Axis axis = vertical ? RowAxis(extent) : ColAxis(extent);
    return axis.MaxFirst() > axis.Fixed;
}

void TCustomGrid::ScrollBarRange(bool vertical, Integer& min, Integer& max, Integer& page, Integer& position) const
{
    const Axis axis = vertical ? RowAxis() : ColAxis();
    min = axis.Fixed;
    max = axis.MaxFirst();
    page = std::max(1, vertical ? VisibleRowCount() : VisibleColCount());
    position = axis.First;
}

void TCustomGrid::UpdateScrollBars()
{
    // A change the bars bring (a handler of the new client size) settles them again.
    if (m_updatingBars) {
        m_barsChanged = true;
        return;
    }
    m_updatingBars = true;
    try {
        for (int pass = 0; pass < 3; ++pass) {
            m_barsChanged = false;
            SettleScrollBars();
            if (!m_barsChanged)
                break;
        }
    } catch (...) {
        m_updatingBars = false;
        throw;
    }
    m_updatingBars = false;
}

void TCustomGrid::SettleScrollBars()
{
    const TRect insets = BorderInsets();
    const Integer width = Width() - insets.Left - insets.Right;
    const Integer height = Height() - insets.Top - insets.Bottom;
    const Integer size = ScrollBarSize();
    const bool allowVertical = m_scrollBars == ssVertical || m_scrollBars == ssBoth;
    const bool allowHorizontal = m_scrollBars == ssHorizontal || m_scrollBars == ssBoth;
    // A bar takes room from the other direction, which may call for the other bar: settle in a few rounds.
    bool vertical = false;
    bool horizontal = false;
    for (int round = 0; round < 3; ++round) {
        const bool needVertical = allowVertical && ScrollBarNeeded(true, height - (horizontal ? size : 0));
        const bool needHorizontal = allowHorizontal && ScrollBarNeeded(false, width - (vertical ? size : 0));
        if (needVertical == vertical && needHorizontal == horizontal)
            break;
        vertical = needVertical;
        horizontal = needHorizontal;
    }
    const bool toggled = vertical != ScrollBarShown(true) || horizontal != ScrollBarShown(false);
    for (const bool v : {true, false}) {
        const TScrollBarInfo bar = WindowScrollBar(v);
        SetScrollBar(v, v ? vertical : horizontal, bar.Min, bar.Max, bar.Page, bar.Position);
    }
    if (toggled) {
        // The client area changed: the lines scrolled past may all fit now.
        const TGridCoord maxTopLeft = MaxTopLeft();
        m_topLeft.X = std::min(m_topLeft.X, maxTopLeft.X);
        m_topLeft.Y = std::min(m_topLeft.Y, maxTopLeft.Y);
        ScrollBarsToggled();
    }
    for (const bool v : {true, false}) {
        Integer min = 0;
        Integer max = 0;
        Integer page = 1;
        Integer position = 0;
        ScrollBarRange(v, min, max, page, position);
        SetScrollBar(v, ScrollBarShown(v), min, max, page, position);
    }
}

void TCustomGrid::BoundsChanged(bool moved, bool sized)
{
    TCustomControl::BoundsChanged(moved, sized);
    if (sized)
        UpdateScrollBars();
}

// The class library's grid moves the current row by one a notch.
bool TCustomGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    if (TCustomControl::DoMouseWheelDown(shift, mousePos))
        return true;
    if (Row() < RowCount() - 1)
        SetRow(Row() + 1);
    return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    if (TCustomControl::DoMouseWheelUp(shift, mousePos))
        return true;
    if (Row() > m_fixedRows)
        SetRow(Row() - 1);
    return true;
}

// ---- moving lines ---------------------------------------------------------------------------------------------

void TCustomGrid::MoveColumn(Integer fromIndex, Integer toIndex)
{
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= ColCount() || toIndex >= ColCount())
        throw EInvalidGridOperation(kIndexOutOfRange);
    if (fromIndex == toIndex)
        return;
    MoveItem(m_colWidths, fromIndex, toIndex);
    std::vector<bool> stops(m_tabStops.begin(), m_tabStops.end());
    MoveItem(stops, fromIndex, toIndex);
    m_tabStops = stops;
    m_current.X = MoveAdjust(m_current.X, fromIndex, toIndex);
    m_anchor.X = MoveAdjust(m_anchor.X, fromIndex, toIndex);
    if (m_inplaceCol >= 0)
        m_inplaceCol = MoveAdjust(m_inplaceCol, fromIndex, toIndex);
    ColumnMoved(fromIndex, toIndex);
    Invalidate();
    if (m_editorMode && m_editor)
        m_editor->UpdateLoc(CellRect(Col(), Row()));
}

void TCustomGrid::MoveRow(Integer fromIndex, Integer toIndex)
{
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= RowCount() || toIndex >= RowCount())
        throw EInvalidGridOperation(kIndexOutOfRange);
    if (fromIndex == toIndex)
        return;
    MoveItem(m_rowHeights, fromIndex, toIndex);
    m_current.Y = MoveAdjust(m_current.Y, fromIndex, toIndex);
    m_anchor.Y = MoveAdjust(m_anchor.Y, fromIndex, toIndex);
    if (m_inplaceRow >= 0)
        m_inplaceRow = MoveAdjust(m_inplaceRow, fromIndex, toIndex);
    RowMoved(fromIndex, toIndex);
    Invalidate();
    if (m_editorMode && m_editor)
        m_editor->UpdateLoc(CellRect(Col(), Row()));
}

void TCustomGrid::ColumnMoved(Integer, Integer)
{
}

void TCustomGrid::RowMoved(Integer, Integer)
{
}

// ---- input ----------------------------------------------------------------------------------------------------

TGridCoord TCustomGrid::KeyTarget(Word key, TShiftState shift) const
{
    TGridCoord to = m_current;
    const bool ctrl = shift.Contains(ssCtrl);
    const Integer page = std::max(1, VisibleRowCount());
    switch (key) {
    case VK_UP: --to.Y; break;
    case VK_DOWN: ++to.Y; break;
    case VK_LEFT: --to.X; break;
    case VK_RIGHT: ++to.X; break;
    case VK_PRIOR: to.Y = ctrl ? m_topLeft.Y : to.Y - page; break;
    case VK_NEXT: to.Y = ctrl ? m_topLeft.Y + page - 1 : to.Y + page; break;
    case VK_HOME:
        to.X = m_fixedCols;
        if (ctrl || m_options.Contains(goRowSelect))
            to.Y = m_fixedRows;
        break;
    case VK_END:
        to.X = ColCount() - 1;
        if (ctrl || m_options.Contains(goRowSelect))
            to.Y = RowCount() - 1;
        break;
    case VK_TAB:
        if (shift.Contains(ssAlt))
            break;
        // Tab walks the cells row by row, wrapping at the ends, and skips columns that are no tab stops.
        do {
            if (shift.Contains(ssShift)) {
                if (--to.X < m_fixedCols) {
                    to.X = ColCount() - 1;
                    if (--to.Y < m_fixedRows)
                        to.Y = RowCount() - 1;
                }
            } else if (++to.X >= ColCount()) {
                to.X = m_fixedCols;
                if (++to.Y >= RowCount())
                    to.Y = m_fixedRows;
            }
        } while (!TabStops(to.X) && to.X != m_current.X);
        break;
    default: break;
    }
    to.X = std::clamp(to.X, m_fixedCols, ColCount() - 1);
    to.Y = std::clamp(to.Y, m_fixedRows, RowCount() - 1);
    return to;
}

void TCustomGrid::KeyDown(Word& key, TShiftState shift)
{
    TCustomControl::KeyDown(key, shift);
    if (key == 0)
        return;
    if (key == VK_F2 && shift.Empty()) {
        SetEditorMode(true);
        return;
    }
    if (m_options.Contains(goRowSelect) && (key == VK_LEFT || key == VK_RIGHT)) {
        SetLeftCol(LeftCol() + (key == VK_LEFT ? -1 : 1));
        return;
    }
    const TGridCoord to = KeyTarget(key, shift);
    if (to == m_current)
        return;
    const bool extend = shift.Contains(ssShift) && key != VK_TAB && m_options.Contains(goRangeSelect);
    FocusCell(to.X, to.Y, !extend);
}

void TCustomGrid::KeyPress(char& key)
{
    TCustomControl::KeyPress(key);
    // Enter switches the editor on and off unless it is always shown.
    if (key == '\r' && !m_options.Contains(goAlwaysShowEditor)) {
        if (m_editorMode)
            HideEditor();
        else
            ShowEditor();
        key = 0;
    }
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (button == mbLeft) {
        const TGridCoord cell = MouseCoord(x, y);
        if (cell.X >= m_fixedCols && cell.Y >= m_fixedRows) {
            if (m_options.Contains(goEditing)) {
                if (cell == m_current) {
                    ShowEditor();
                } else {
                    MoveCurrent(cell.X, cell.Y, true, true);
                    UpdateEdit();
                }
            } else {
                MoveCurrent(cell.X, cell.Y, !(shift.Contains(ssShift) && m_options.Contains(goRangeSelect)), true);
            }
            Click();
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomGrid::DoEnter()
{
    TCustomControl::DoEnter();
    Invalidate(); // the focused cell shows again
}

void TCustomGrid::DoExit()
{
    TCustomControl::DoExit();
    Invalidate();
    if (!m_options.Contains(goAlwaysShowEditor))
        HideEditor();
}

void TCustomGrid::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_GETDLGCODE:
        message.Result = DLGC_WANTARROWS;
        if (!m_options.Contains(goRowSelect)) {
            if (m_options.Contains(goTabs))
                message.Result |= DLGC_WANTTAB;
            if (m_options.Contains(goEditing))
                message.Result |= DLGC_WANTCHARS;
        }
        return;
    case WM_CHAR: {
        // Typing into the grid opens the editor with the character; the grid's key press never sees it.
        const auto ch = static_cast<unsigned char>(message.WParam);
        if (m_options.Contains(goEditing) && (ch == '\b' || ch >= ' ')) {
            ShowEditorChar(static_cast<char>(ch));
            return;
        }
        break;
    }
    case WM_COMMAND:
        // The editor's text changes are stored as they happen.
        if (m_editor && m_editor->HandleAllocated() && static_cast<HWND>(message.LParam) == m_editor->Handle() &&
            message.WParamHi() == EN_CHANGE) {
            UpdateText();
            return;
        }
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        Scroll(message.Msg == WM_VSCROLL, message.WParamLo(), ScrollThumbPosition(message));
        return;
    default: break;
    }
    TCustomControl::Dispatch(message);
}

// ---- painting -------------------------------------------------------------------------------------------------

void TCustomGrid::InvalidateCell(Integer, Integer)
{
    // The whole client area is repainted; cells are cheap to draw.
    Invalidate();
}

TGridDrawState TCustomGrid::CellState(Integer col, Integer row, bool focused) const
{
    TGridDrawState state;
    if (col < m_fixedCols || row < m_fixedRows) {
        state.Include(gdFixed);
        return state;
    }
    const TGridRect sel = Selection();
    if (col >= sel.Left && col <= sel.Right && row >= sel.Top && row <= sel.Bottom)
        state.Include(gdSelected);
    if (focused && row == m_current.Y && (col == m_current.X || m_options.Contains(goRowSelect)))
        state.Include(gdFocused);
    return state;
}

void TCustomGrid::Paint()
{
    const Axis cols = ColAxis();
    const Axis rows = RowAxis();
    const bool focused = IsActiveControl();
    std::vector<Integer> colList;
    std::vector<Integer> rowList;
    for (Integer c = 0; c < m_fixedCols; ++c)
        colList.push_back(c);
    for (Integer c = cols.First; c <= cols.LastPartial(); ++c)
        colList.push_back(c);
    for (Integer r = 0; r < m_fixedRows; ++r)
        rowList.push_back(r);
    for (Integer r = rows.First; r <= rows.LastPartial(); ++r)
        rowList.push_back(r);
    for (Integer r : rowList) {
        for (Integer c : colList) {
            const Integer x = cols.Start(c);
            const Integer y = rows.Start(r);
            if (x >= cols.Client || y >= rows.Client)
                continue;
            const TRect rect = Rect(x, y, x + m_colWidths[c], y + m_rowHeights[r]);
            const TGridDrawState state = CellState(c, r, focused);
            if (DefaultDrawing) {
                const bool highlight = state.Contains(gdSelected) &&
                                       (!state.Contains(gdFocused) || m_options.Contains(goDrawFocusSelected) ||
                                        m_options.Contains(goRowSelect));
                m_canvas->Font()->Assign(Font());
                if (state.Contains(gdFixed)) {
                    m_canvas->Brush()->SetColor(m_fixedColor);
                } else if (highlight) {
                    m_canvas->Brush()->SetColor(clHighlight);
                    m_canvas->Font()->SetColor(clHighlightText);
                } else {
                    m_canvas->Brush()->SetColor(Color());
                }
                m_canvas->FillRect(rect);
            }
            DrawCell(c, r, rect, state);
            PaintLines(rect, cols.LineOf(c), rows.LineOf(r), state.Contains(gdFixed));
            if (DefaultDrawing && state.Contains(gdFocused) && !m_options.Contains(goRowSelect) &&
                !(m_editorMode && m_editor && m_editor->Visible()))
                m_canvas->DrawFocusRect(rect);
        }
    }
}

void TCustomGrid::PaintLines(const TRect& cell, Integer vertical, Integer horizontal, bool fixed)
{
    // Each cell owns the lines to its right and below it: dark between fixed cells, light elsewhere.
    if (vertical <= 0 && horizontal <= 0)
        return;
    m_canvas->Brush()->SetColor(fixed ? clBlack : clSilver);
    if (vertical > 0)
        m_canvas->FillRect(Rect(cell.Right, cell.Top, cell.Right + vertical, cell.Bottom + horizontal));
    if (horizontal > 0)
        m_canvas->FillRect(Rect(cell.Left, cell.Bottom, cell.Right, cell.Bottom + horizontal));
}

void TCustomGrid::PaintWindow(HDC dc)
{
    if (!dc)
        return;
    m_canvas->SetHandle(dc);
    Paint();
    m_canvas->SetHandle(0);
}

PUBLISHED(TCustomGrid, TCustomControl)
{
    property("ScrollBars", &TCustomGrid::ScrollBars, &TCustomGrid::SetScrollBars).Default(ssBoth);
}
