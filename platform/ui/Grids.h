// Grids: the class library's grids. TCustomGrid lays out cells in fixed and scrolling rows and columns, keeps
// the current cell and the selection, navigates with the keyboard and the mouse, and runs the in-place editor
// protocol; TDrawGrid surfaces the protocol as events; TStringGrid keeps a text and an object per cell.
//
// The editor protocol, as the class library has it:
//   - ShowEditor switches EditorMode on and calls UpdateEdit; HideEditor switches it off and hides the editor,
//     which first stores the editor's text through SetEditText for the cell it was loaded for.
//   - UpdateEdit asks CanEditShow; when it allows, the editor is created (CreateEditor) or, on another cell,
//     hidden (storing its text) and loaded again (GetEditMask, GetEditText); CanEditShow is then asked a second
//     time before the editor is placed on the cell.
//   - Every change of the editor's text reaches the grid as an EN_CHANGE command, which stores the text through
//     SetEditText; a descendant may handle WM_COMMAND itself instead.
//   - Moving the current cell asks SelectCell first; without goAlwaysShowEditor the editor is hidden.
#pragma once

#include "platform/graphics/Canvas.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Mask.h"

#include <memory>
#include <vector>

class TCustomGrid;

PUBLISHED_ENUM(TGridOption, goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
               goDrawFocusSelected, goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs,
               goRowSelect, goAlwaysShowEditor, goThumbTracking);
PUBLISHED_SET(TGridOptions, TGridOption);

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TSet<TGridDrawStateItem>;

struct TGridCoord {
    Integer X = 0;
    Integer Y = 0;
    bool operator==(const TGridCoord&) const = default;
};

struct TGridRect {
    Integer Left = 0;
    Integer Top = 0;
    Integer Right = 0;
    Integer Bottom = 0;
    bool operator==(const TGridRect&) const = default;
};

YR_DECLARE_EXCEPTION(EInvalidGridOperation, Exception);

using TDrawCellEvent =
    TEvent<void(TObject* sender, Integer col, Integer row, const TRect& rect, TGridDrawState state)>;
using TSelectCellEvent = TEvent<void(TObject* sender, Integer col, Integer row, bool& canSelect)>;
using TGetEditEvent = TEvent<void(TObject* sender, Integer col, Integer row, AnsiString& value)>;
using TSetEditEvent = TEvent<void(TObject* sender, Integer col, Integer row, const AnsiString& value)>;
using TMovedEvent = TEvent<void(TObject* sender, Integer fromIndex, Integer toIndex)>;

// The editor the grid places over its current cell: a mask edit that hands the keys moving between cells to
// the grid and tells the grid of every change of its text with an EN_CHANGE command.
class TInplaceEdit : public TCustomMaskEdit {
    DECLARE_CLASS(TInplaceEdit, TCustomMaskEdit)
public:
    explicit TInplaceEdit(TComponent* owner);

    TCustomGrid* Grid() const { return m_grid; }
    void SetGrid(TCustomGrid* grid) { m_grid = grid; }
    void Deselect();

    // Loads the current cell: mask, text and limit from the grid.
    virtual void UpdateContents();
    // Places the editor on a cell rectangle, shows it and takes the focus when the grid has it.
    void Move(const TRect& loc);
    void UpdateLoc(const TRect& loc);
    void Hide();
    bool EditCanModify() override;

protected:
    void Change() override;
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    LRESULT DialogCode() const override;

private:
    void SendToGrid(Word& key, TShiftState shift);

    TCustomGrid* m_grid = nullptr;
    bool m_loading = false;
    friend class TCustomGrid;
};

class TCustomGrid : public TCustomControl {
    DECLARE_CLASS(TCustomGrid, TCustomControl)
public:
    explicit TCustomGrid(TComponent* owner);
    ~TCustomGrid() override;

    Integer ColCount() const { return static_cast<Integer>(m_colWidths.size()); }
    void SetColCount(Integer count);
    Integer RowCount() const { return static_cast<Integer>(m_rowHeights.size()); }
    void SetRowCount(Integer count);
    Integer FixedCols() const { return m_fixedCols; }
    void SetFixedCols(Integer count);
    Integer FixedRows() const { return m_fixedRows; }
    void SetFixedRows(Integer count);
    Integer Col() const { return m_current.X; }
    void SetCol(Integer col);
    Integer Row() const { return m_current.Y; }
    void SetRow(Integer row);

    Integer DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(Integer width);
    Integer DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(Integer height);
    Integer ColWidths(Integer col) const;
    void SetColWidths(Integer col, Integer width);
    Integer RowHeights(Integer row) const;
    void SetRowHeights(Integer row, Integer height);
    bool TabStops(Integer col) const;
    void SetTabStops(Integer col, bool tabStop);
    Integer GridLineWidth() const { return m_gridLineWidth; }
    void SetGridLineWidth(Integer width);
    TColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(TColor color);
    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions options);
    bool DefaultDrawing = true;
    // The scroll bars the grid shows when its lines overflow the client area.
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle value);

    Integer TopRow() const { return m_topLeft.Y; }
    void SetTopRow(Integer row);
    Integer LeftCol() const { return m_topLeft.X; }
    void SetLeftCol(Integer col);
    // Scrolling columns and rows wholly inside the client area from LeftCol and TopRow.
    Integer VisibleColCount() const;
    Integer VisibleRowCount() const;
    TGridRect Selection() const;
    void SetSelection(const TGridRect& selection);

    // The cell's rectangle in client coordinates, clipped to the client area; empty when it is not visible.
    TRect CellRect(Integer col, Integer row) const;
    // The cell at a client point; (-1, -1) outside every cell.
    TGridCoord MouseCoord(Integer x, Integer y) const;
    void MouseToCell(Integer x, Integer y, Integer& col, Integer& row) const;

    bool EditorMode() const { return m_editorMode; }
    void SetEditorMode(bool value);
    TInplaceEdit* InplaceEditor() const { return m_editor; }

    void MoveColumn(Integer fromIndex, Integer toIndex);
    void MoveRow(Integer fromIndex, Integer toIndex);

    TCanvas* Canvas() const { return m_canvas.get(); }
    TNotifyEvent OnTopLeftChanged;

    void Dispatch(TMessage& message) override;

protected:
    // The editor protocol.
    virtual TInplaceEdit* CreateEditor();
    virtual bool CanEditShow();
    virtual bool CanEditModify();
    virtual bool CanEditAcceptKey(char key);
    virtual AnsiString GetEditText(Integer col, Integer row);
    virtual void SetEditText(Integer col, Integer row, const AnsiString& value);
    virtual AnsiString GetEditMask(Integer col, Integer row);
    virtual Integer GetEditLimit();
    virtual bool SelectCell(Integer col, Integer row);
    void ShowEditor();
    void HideEditor();
    void ShowEditorChar(char ch);
    void UpdateEdit();
    // Stores the editor's text in the cell it was loaded for and hides it; EditorMode stays as it is.
    void HideEdit();
    void UpdateText();
    void InvalidateEditor();
    bool IsActiveControl() const;

    virtual void DrawCell(Integer col, Integer row, const TRect& rect, TGridDrawState state) = 0;
    virtual void ColumnMoved(Integer fromIndex, Integer toIndex);
    virtual void RowMoved(Integer fromIndex, Integer toIndex);
    virtual void TopLeftChanged();
    virtual void SizeChanged(Integer oldColCount, Integer oldRowCount);
    virtual void ColWidthsChanged() {}
    virtual void RowHeightsChanged() {}
    // The scroll bars: which show (a bar shows when its lines do not fit; ScrollBars allowing), and where they
    // stand. ScrollBarNeeded answers for a client area that long in the bar's direction; ScrollBarRange gives
    // the first scrolling line's range (a data grid: the record's). A change of the bars that show, and so of
    // the client area, calls ScrollBarsToggled.
    void UpdateScrollBars();
    virtual bool ScrollBarNeeded(bool vertical, Integer extent) const;
    virtual void ScrollBarRange(bool vertical, Integer& min, Integer& max, Integer& page, Integer& position) const;
    virtual void ScrollBarsToggled() {}
    // WM_VSCROLL / WM_HSCROLL: the code and the thumb's position.
    virtual void Scroll(bool vertical, Word code, Integer pos);
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
    void BoundsChanged(bool moved, bool sized) override;
    void InvalidateCell(Integer col, Integer row);
    void FocusCell(Integer col, Integer row, bool moveAnchor);
    void MoveCurrent(Integer col, Integer row, bool moveAnchor, bool show);

    void Paint() override;
    void PaintWindow(HDC dc) override;
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void DoEnter() override;
    void DoExit() override;
    void Notification(TComponent* component, TOperation operation) override;
    friend class TInplaceEdit;

private:
    struct Axis;
    // An axis of the client area as it is, or extent long.
    Axis ColAxis(Integer extent = -1) const;
    Axis RowAxis(Integer extent = -1) const;
    void ChangeSize(Integer colCount, Integer rowCount);
    void StartAtFirstScrolling(TGridCoord current, TGridCoord topLeft);
    void ClampInView(TGridCoord cell);
    void MoveTopLeft(TGridCoord topLeft);
    TGridCoord MaxTopLeft() const;
    void SettleScrollBars();
    TGridCoord KeyTarget(Word key, TShiftState shift) const;
    TGridDrawState CellState(Integer col, Integer row, bool focused) const;
    void PaintLines(const TRect& cell, Integer vertical, Integer horizontal, bool fixed);

    std::vector<Integer> m_colWidths;
    std::vector<Integer> m_rowHeights;
    std::vector<bool> m_tabStops;
    Integer m_fixedCols = 1;
    Integer m_fixedRows = 1;
    Integer m_defaultColWidth = 64;
    Integer m_defaultRowHeight = 24;
    Integer m_gridLineWidth = 1;
    TColor m_fixedColor = clBtnFace;
    TGridOptions m_options{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    TGridCoord m_current{1, 1};
    TGridCoord m_anchor{1, 1};
    TGridCoord m_topLeft{1, 1};
    std::unique_ptr<TCanvas, TObjectFree> m_canvas;
    TInplaceEdit* m_editor = nullptr;
    bool m_editorMode = false;
    Integer m_inplaceCol = -1;
    Integer m_inplaceRow = -1;
    bool m_canEditModify = true;
    TScrollStyle m_scrollBars = ssBoth;
    bool m_updatingBars = false;
    bool m_barsChanged = false;
};

// A grid whose cells the program draws and edits through events.
class TDrawGrid : public TCustomGrid {
    DECLARE_CLASS(TDrawGrid, TCustomGrid)
public:
    explicit TDrawGrid(TComponent* owner);

    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TGetEditEvent OnGetEditText;
    TGetEditEvent OnGetEditMask;
    TSetEditEvent OnSetEditText;
    TMovedEvent OnColumnMoved;
    TMovedEvent OnRowMoved;

protected:
    void DrawCell(Integer col, Integer row, const TRect& rect, TGridDrawState state) override;
    bool SelectCell(Integer col, Integer row) override;
    AnsiString GetEditText(Integer col, Integer row) override;
    void SetEditText(Integer col, Integer row, const AnsiString& value) override;
    AnsiString GetEditMask(Integer col, Integer row) override;
    void ColumnMoved(Integer fromIndex, Integer toIndex) override;
    void RowMoved(Integer fromIndex, Integer toIndex) override;
};

// A grid that keeps a text and an object for every cell.
class TStringGrid : public TDrawGrid {
    DECLARE_CLASS(TStringGrid, TDrawGrid)
public:
    explicit TStringGrid(TComponent* owner);

    // Reading outside the grid gives "" (nullptr); writing there raises EInvalidGridOperation.
    AnsiString Cells(Integer col, Integer row) const;
    void SetCells(Integer col, Integer row, const AnsiString& text);
    TObject* Objects(Integer col, Integer row) const;
    void SetObjects(Integer col, Integer row, TObject* object);

protected:
    void DrawCell(Integer col, Integer row, const TRect& rect, TGridDrawState state) override;
    AnsiString GetEditText(Integer col, Integer row) override;
    void SetEditText(Integer col, Integer row, const AnsiString& value) override;
    void ColumnMoved(Integer fromIndex, Integer toIndex) override;
    void RowMoved(Integer fromIndex, Integer toIndex) override;
    void SizeChanged(Integer oldColCount, Integer oldRowCount) override;

private:
    struct Cell {
        AnsiString Text;
        TObject* Object = nullptr;
    };
    void CheckCell(Integer col, Integer row) const;
    std::vector<std::vector<Cell>> m_rows; // [row][col]
    Integer m_editUpdate = 0;
};
