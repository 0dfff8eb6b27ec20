// TDrawGrid (the grid's protocol as events) and TStringGrid (a text and an object per cell).
#include "platform/rtl/TypInfo.h"
#include "platform/ui/GridPublishing.h"
#include "platform/ui/Grids.h"

#include <algorithm>

// ---- TDrawGrid ------------------------------------------------------------------------------------------------

TDrawGrid::TDrawGrid(TComponent* owner) : TCustomGrid(owner)
{
}

void TDrawGrid::DrawCell(Integer col, Integer row, const TRect& rect, TGridDrawState state)
{
    if (OnDrawCell)
        OnDrawCell(this, col, row, rect, state);
}

bool TDrawGrid::SelectCell(Integer col, Integer row)
{
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(this, col, row, canSelect);
    return canSelect;
}

AnsiString TDrawGrid::GetEditText(Integer col, Integer row)
{
    AnsiString value;
    if (OnGetEditText)
        OnGetEditText(this, col, row, value);
    return value;
}

void TDrawGrid::SetEditText(Integer col, Integer row, const AnsiString& value)
{
    if (OnSetEditText)
        OnSetEditText(this, col, row, value);
}

AnsiString TDrawGrid::GetEditMask(Integer col, Integer row)
{
    AnsiString value;
    if (OnGetEditMask)
        OnGetEditMask(this, col, row, value);
    return value;
}

void TDrawGrid::ColumnMoved(Integer fromIndex, Integer toIndex)
{
    if (OnColumnMoved)
        OnColumnMoved(this, fromIndex, toIndex);
}

void TDrawGrid::RowMoved(Integer fromIndex, Integer toIndex)
{
    if (OnRowMoved)
        OnRowMoved(this, fromIndex, toIndex);
}

PUBLISHED(TDrawGrid, TCustomGrid)
{
    property("ColCount", &TCustomGrid::ColCount, &TCustomGrid::SetColCount).Default(5);
    property("RowCount", &TCustomGrid::RowCount, &TCustomGrid::SetRowCount).Default(5);
    property("FixedCols", &TCustomGrid::FixedCols, &TCustomGrid::SetFixedCols).Default(1);
    property("FixedRows", &TCustomGrid::FixedRows, &TCustomGrid::SetFixedRows).Default(1);
    property("DefaultColWidth", &TCustomGrid::DefaultColWidth, &TCustomGrid::SetDefaultColWidth).Default(64);
    property("DefaultRowHeight", &TCustomGrid::DefaultRowHeight, &TCustomGrid::SetDefaultRowHeight).Default(24);
    property("GridLineWidth", &TCustomGrid::GridLineWidth, &TCustomGrid::SetGridLineWidth).Default(1);
    property("FixedColor", &TCustomGrid::FixedColor, &TCustomGrid::SetFixedColor);
    property("Options", &TCustomGrid::Options, &TCustomGrid::SetOptions);
    YR_PUBLISH_GRID_CONTROL();
    property("OnClick", &TControl::OnClick);
    property("OnDblClick", &TControl::OnDblClick);
    property("OnEnter", &TWinControl::OnEnter);
    property("OnExit", &TWinControl::OnExit);
    property("OnKeyDown", &TWinControl::OnKeyDown);
    property("OnKeyPress", &TWinControl::OnKeyPress);
    property("OnMouseDown", &TControl::OnMouseDown);
    property("DefaultDrawing", &TDrawGrid::DefaultDrawing).Default(true);
    property("OnDrawCell", &TDrawGrid::OnDrawCell);
    property("OnSelectCell", &TDrawGrid::OnSelectCell);
    property("OnGetEditText", &TDrawGrid::OnGetEditText);
    property("OnGetEditMask", &TDrawGrid::OnGetEditMask);
    property("OnSetEditText", &TDrawGrid::OnSetEditText);
    property("OnColumnMoved", &TDrawGrid::OnColumnMoved);
    property("OnRowMoved", &TDrawGrid::OnRowMoved);
    property("OnTopLeftChanged", &TCustomGrid::OnTopLeftChanged);
}

// ---- TStringGrid ----------------------------------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner)
{
    SizeChanged(0, 0);
}

void TStringGrid::SizeChanged(Integer, Integer)
{
    m_rows.resize(static_cast<size_t>(RowCount()));
    for (auto& row : m_rows)
        row.resize(static_cast<size_t>(ColCount()));
}

void TStringGrid::CheckCell(Integer col, Integer row) const
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        throw EInvalidGridOperation("Grid index out of range");
}

AnsiString TStringGrid::Cells(Integer col, Integer row) const
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return {};
    return m_rows[row][col].Text;
}

void TStringGrid::SetCells(Integer col, Integer row, const AnsiString& text)
{
    CheckCell(col, row);
    m_rows[row][col].Text = text;
    InvalidateCell(col, row);
    // A program writing the cell being edited sees its text in the editor at once; text stored from the
    // editor itself does not reload it. Only an editor in use is reloaded, so no editor is created here.
    if (m_editUpdate == 0 && col == Col() && row == Row() && EditorMode() && InplaceEditor())
        InvalidateEditor();
}

TObject* TStringGrid::Objects(Integer col, Integer row) const
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return nullptr;
    return m_rows[row][col].Object;
}

void TStringGrid::SetObjects(Integer col, Integer row, TObject* object)
{
    CheckCell(col, row);
    m_rows[row][col].Object = object;
}

void TStringGrid::DrawCell(Integer col, Integer row, const TRect& rect, TGridDrawState state)
{
    if (DefaultDrawing)
        Canvas()->TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
    TDrawGrid::DrawCell(col, row, rect, state);
}

AnsiString TStringGrid::GetEditText(Integer col, Integer row)
{
    AnsiString value = Cells(col, row);
    if (OnGetEditText)
        OnGetEditText(this, col, row, value);
    return value;
}

void TStringGrid::SetEditText(Integer col, Integer row, const AnsiString& value)
{
    ++m_editUpdate;
    try {
        if (value != Cells(col, row))
            SetCells(col, row, value);
    } catch (...) {
        --m_editUpdate;
        throw;
    }
    --m_editUpdate;
    TDrawGrid::SetEditText(col, row, value);
}

void TStringGrid::ColumnMoved(Integer fromIndex, Integer toIndex)
{
    for (auto& row : m_rows) {
        Cell cell = row[fromIndex];
        row.erase(row.begin() + fromIndex);
        row.insert(row.begin() + toIndex, cell);
    }
    TDrawGrid::ColumnMoved(fromIndex, toIndex);
}

void TStringGrid::RowMoved(Integer fromIndex, Integer toIndex)
{
    auto row = std::move(m_rows[fromIndex]);
    m_rows.erase(m_rows.begin() + fromIndex);
    m_rows.insert(m_rows.begin() + toIndex, std::move(row));
    TDrawGrid::RowMoved(fromIndex, toIndex);
}

PUBLISHED(TStringGrid, TDrawGrid)
{
}
