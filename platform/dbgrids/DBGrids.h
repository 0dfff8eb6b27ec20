// DBGrids: the class library's data grid. TCustomDBGrid shows the records of a data source, one row per buffer
// of its data link and one column per visible field, and edits the current record's fields in place.
//
// How it ties the grid to the data:
//   - rows: the title row (dgTitles), then as many record rows as fit; the data link keeps that many buffers and
//     the grid draws each by pointing the link's ActiveRecord at it, so the fields read that record;
//   - the current row is always the dataset's cursor: moving to another row scrolls the dataset, and every
//     scroll of the dataset moves the current row;
//   - columns: the indicator (dgIndicator), then one per visible field in field order, DisplayWidth characters
//     wide with the DisplayLabel as title;
//   - editing: the editor loads the field's Text; typed text is kept and handed to the field's SetText (and so
//     OnSetText and OnValidate) when the column is left or the record is posted. A refused value raises and the
//     field keeps its old value.
// Descendants (the grid library's grid) colour cells, decorate titles, show check boxes and custom editors
// through the protected hooks.
#pragma once

#include "platform/data/DB.h"
#include "platform/graphics/ImgList.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

#include <memory>
#include <vector>

class TCustomDBGrid;

// The class library's options, then the grid library's own (word wrap and the rest), so one Options property
// serves both grids.
PUBLISHED_ENUM(TDBGridOption, dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines,
               dgRowLines, dgTabs, dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect,
               dgWordWrap, dgPerfectRowFit, dgShowFooter, dgTrailingEllipsis, dgShowCellHint, dgFixedResizable,
               dgDblClickColSizing);
PUBLISHED_SET(TDBGridOptions, TDBGridOption);

// One column: the field it shows, its title and width.
struct TDBGridColumn {
    TField* Field = nullptr;
    AnsiString Title;
    Integer Width = 64;
};

// The grid's link: hands every notification of the data source to the grid.
class TGridDataLink : public TDataLink {
public:
    explicit TGridDataLink(TCustomDBGrid* grid) : m_grid(grid) {}
    TCustomDBGrid* Grid() const { return m_grid; }

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(Integer distance) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;
    void FocusControl(TField*& field) override;

private:
    TCustomDBGrid* m_grid;
};

class TCustomDBGrid : public TCustomGrid {
    DECLARE_CLASS(TCustomDBGrid, TCustomGrid)
public:
    explicit TCustomDBGrid(TComponent* owner);
    ~TCustomDBGrid() override;

    TDataSource* DataSource() const { return m_dataLink->DataSource(); }
    void SetDataSource(TDataSource* source);
    TGridDataLink* DataLink() const { return m_dataLink.get(); }
    // The data grid's options (they hide the plain grid's, which follow from them).
    TDBGridOptions Options() const { return m_dbOptions; }
    void SetOptions(TDBGridOptions options);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    TFont* TitleFont() const { return m_titleFont.get(); }
    void SetTitleFont(const TFont* font) { m_titleFont->Assign(font); }
    // Fixed data columns after the indicator (the indicator is not counted).
    Integer FixedDataCols() const { return m_fixedDataCols; }
    void SetFixedDataCols(Integer count);

    // Columns.
    const std::vector<TDBGridColumn>& Columns() const { return m_columns; }
    Integer FieldCount() const { return static_cast<Integer>(m_columns.size()); }
    TField* Fields(Integer index) const;
    Integer IndicatorOffset() const { return m_dbOptions.Contains(dgIndicator) ? 1 : 0; }
    Integer TitleOffset() const { return m_dbOptions.Contains(dgTitles) ? 1 : 0; }
    // Grid column to column index (-1 for the indicator) and back.
    Integer RawToDataColumn(Integer rawCol) const { return rawCol - IndicatorOffset(); }
    Integer DataToRawColumn(Integer dataCol) const { return dataCol + IndicatorOffset(); }

    Integer SelectedIndex() const { return RawToDataColumn(Col()); }
    void SetSelectedIndex(Integer index);
    TField* SelectedField() const { return Fields(SelectedIndex()); }
    void SetSelectedField(TField* field);
    // The cell under the mouse at the last button press ((-1, -1) outside every cell).
    TGridCoord MouseCell() const { return m_mouseCell; }

    // Selected records (dgMultiSelect): bookmarks in the order they were selected.
    const std::vector<TBookmark>& SelectedRows() const { return m_selectedRows; }
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool selected);
    void ClearSelectedRows();
    // Selects every record of the dataset; the cursor stays where it was.
    void SelectAllRows();

    TNotifyEvent OnColEnter;
    TNotifyEvent OnColExit;

    void Dispatch(TMessage& message) override;

protected:
    // Hooks for descendants. Every cell's colours are settled by CalcCellColors before it is drawn (title cells
    // with the fixed state); titles get CalcTitleAttributes too.
    virtual void CalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush);
    virtual void CalcTitleAttributes(const AnsiString& fieldName, TFont* font, TBrush* brush, TAlignment& alignment);
    virtual Integer TitleImageIndex(TField* field);
    virtual TCustomImageList* TitleImages() const { return nullptr; }
    // Draws the field of the record being drawn; the canvas holds the cell's colours and the cell is filled.
    virtual void DrawDataCell(const TRect& rect, TField* field, TGridDrawState state);
    // The text a cell shows for the field of the record being read.
    virtual AnsiString CellText(TField* field) const { return field->DisplayText(); }
    // The drawing of a field shown as a check box.
    virtual void DrawCheckBox(const TRect& rect, TCheckBoxState state);
    // Whether the field is shown as a check box, and its state in the record being read.
    virtual bool FieldCheckBoxState(TField* field, TCheckBoxState& state) const;
    // Toggles a check-box field of the current record.
    virtual void ToggleCheckBox(TField* field);
    // The control that edits the field in place of the grid's editor (null: the grid's editor).
    virtual TWinControl* CustomEditor(TField* field) const;
    // Key permissions: Insert (and Down past the last record) adds, Ctrl+Del deletes, Enter moves like Tab.
    virtual bool CanInsertByKey() const;
    virtual bool CanDeleteByKey() const;
    virtual bool EnterActsAsTab() const { return false; }
    // Multi-select by mouse: a plain click clears the selection, Shift+click selects the records up to the
    // last one clicked (Ctrl+click always toggles the record).
    virtual bool ClickUnselects() const { return true; }
    virtual bool ShiftSelects() const { return true; }
    virtual void ColEnter();
    virtual void ColExit();
    virtual void TitleClick(Integer dataCol) { (void)dataCol; }
    // The columns were built again (dataset opened, fields changed, options changed).
    virtual void ColumnsChanged() {}

    // The grid row whose cell is being coloured or drawn; -1 outside drawing.
    Integer DrawingRow() const { return m_drawRow; }
    // Height of the title and record rows the grid shows, each with the line below it.
    Integer RowsHeight() const;
    Integer RowLineWidth() const { return m_dbOptions.Contains(dgRowLines) ? GridLineWidth() : 0; }
    Integer ColLineWidth() const { return m_dbOptions.Contains(dgColLines) ? GridLineWidth() : 0; }
    bool DataLinkActive() const { return m_dataLink->Active(); }
    // Text typed into the editor that the field has not taken yet.
    bool EditModified() const { return m_editModified; }

    // The data link's notifications.
    virtual void LinkActive(bool active);
    virtual void DataChanged();
    virtual void Scrolled(Integer distance);
    virtual void LayoutChanged();
    virtual void RecordChanged(TField* field);
    virtual void EditingChanged();
    virtual void UpdateData();
    friend class TGridDataLink;

    void DrawCell(Integer col, Integer row, const TRect& rect, TGridDrawState state) override;
    bool SelectCell(Integer col, Integer row) override;
    bool CanEditShow() override;
    bool CanEditModify() override;
    AnsiString GetEditText(Integer col, Integer row) override;
    void SetEditText(Integer col, Integer row, const AnsiString& value) override;
    AnsiString GetEditMask(Integer col, Integer row) override;
    Integer GetEditLimit() override;
    void Paint() override;
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void Click() override;
    void DoExit() override;
    void BoundsChanged(bool moved, bool sized) override;
    void ColWidthsChanged() override;
    // The vertical bar always shows, as the class library's: its thumb stands at the current record among the
    // records the dataset holds (RecNo of RecordCount), and it moves the record.
    bool ScrollBarNeeded(bool vertical, Integer extent) const override;
    void ScrollBarRange(bool vertical, Integer& min, Integer& max, Integer& page, Integer& position) const override;
    void ScrollBarsToggled() override;
    void Scroll(bool vertical, Word code, Integer pos) override;
    // The wheel moves the current record: down Next, up Prior.
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
    void Notification(TComponent* component, TOperation operation) override;

    // Moves the cursor by records (posting as the dataset does); Down past the end appends when allowed and
    // mayAppend (the keyboard; not the scroll bar or the wheel).
    void MoveRecord(Integer distance, bool mayAppend = true);
    // Moves to a column of the current record (the edited text goes to the field first).
    void MoveToColumn(Integer dataCol);
    void HideCustomEditor();

private:
    void UpdateLayout();
    void UpdateRowCount();
    void UpdateActive();
    void ApplyGridOptions();
    Integer VisibleDataRows() const;
    bool Highlighted(TGridDrawState state) const;
    void DrawTitleCell(Integer dataCol, const TRect& rect);
    void DrawIndicatorCell(Integer row, const TRect& rect);
    void DrawRecordCell(Integer col, Integer row, const TRect& rect, TGridDrawState state);
    void ShowCustomEditor(TWinControl* editor);
    void TabToColumn(bool backward);
    void DeleteByKey();
    void SelectRange(const TBookmark& from, const TBookmark& to);
    void TitleFontChanged(TObject*) { Invalidate(); }

    std::unique_ptr<TGridDataLink> m_dataLink;
    std::unique_ptr<TFont, TObjectFree> m_titleFont;
    std::vector<TDBGridColumn> m_columns;
    std::vector<TBookmark> m_selectedRows;
    TDBGridOptions m_dbOptions{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
                               dgConfirmDelete, dgCancelOnExit};
    Integer m_fixedDataCols = 0;
    bool m_readOnly = false;
    bool m_syncing = false;
    bool m_layoutLock = false;
    Integer m_drawRow = -1;
    Integer m_lastCol = -1;
    TGridCoord m_mouseCell{-1, -1};
    Integer m_titleDown = -1;
    TBookmark m_anchorRow;
    AnsiString m_editText;
    bool m_editModified = false;
    TWinControl* m_customEditor = nullptr;
};

// The class library's published data grid.
class TDBGrid : public TCustomDBGrid {
    DECLARE_CLASS(TDBGrid, TCustomDBGrid)
public:
    explicit TDBGrid(TComponent* owner) : TCustomDBGrid(owner) {}
};
