// TCustomDBGrid: columns from the dataset's fields, rows from the data link's buffers, the cursor as the current
// row, and in-place editing through the fields.
#include "platform/dbgrids/DBGrids.h"

#include "platform/rtl/TypInfo.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/GridPublishing.h"

#include <algorithm>

namespace {

constexpr Integer kIndicatorWidth = 11;

// Sets a flag for the life of a scope.
class TFlagGuard {
public:
    // The old value is put back instead of false, so an inner guard on the same flag does not
    // unlock the scope of an outer one.
    explicit TFlagGuard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~TFlagGuard() { m_flag = m_old; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

// Points the data link at one of its buffers while a cell is drawn, and back at the cursor's afterwards.
class TActiveRecordGuard {
public:
    // The position is saved before the link is moved. The guard changes which buffer the fields
    // read from and leaves the dataset's cursor where it is.
    TActiveRecordGuard(TDataLink* link, Integer record) : m_link(link), m_saved(link->ActiveRecord())
    {
        m_link->SetActiveRecord(record);
    }
    ~TActiveRecordGuard() { m_link->SetActiveRecord(m_saved); }
    TActiveRecordGuard(const TActiveRecordGuard&) = delete;
    TActiveRecordGuard& operator=(const TActiveRecordGuard&) = delete;

private:
    TDataLink* m_link;
    Integer m_saved;
};

} // namespace

// ---- the link -------------------------------------------------------------------------------------------------

void TGridDataLink::ActiveChanged()
{
    m_grid->LinkActive(Active());
}

void TGridDataLink::DataSetChanged()
{
    m_grid->DataChanged();
}

void TGridDataLink::DataSetScrolled(Integer distance)
{
    m_grid->Scrolled(distance);
}

void TGridDataLink::LayoutChanged()
{
    m_grid->LayoutChanged();
}

void TGridDataLink::RecordChanged(TField* field)
{
    m_grid->RecordChanged(field);
}

void TGridDataLink::EditingChanged()
{
    m_grid->EditingChanged();
}

void TGridDataLink::UpdateData()
{
    m_grid->UpdateData();
}

void TGridDataLink::FocusControl(TField*& field)
{
    // The field is passed by reference, and clearing it reports that this grid has taken the
    // request. A field without a column here is left set, so another control can answer.
    if (!field)
        return;
    const auto& columns = m_grid->Columns();
    if (std::none_of(columns.begin(), columns.end(), [&](const TDBGridColumn& c) { return c.Field == field; }))
        return;
    m_grid->SetSelectedField(field);
    if (m_grid->CanFocus())
        m_grid->SetFocus();
    field = nullptr;
}

// ---- construction and settings --------------------------------------------------------------------------------

TCustomDBGrid::TCustomDBGrid(TComponent* owner)
    : TCustomGrid(owner), m_dataLink(std::make_unique<TGridDataLink>(this)), m_titleFont(TFont::Create())
{
    // The data grid draws every cell itself, colours included.
    DefaultDrawing = false;
    // The font is copied before OnChange is connected, so the copy does not call the grid back
    // during construction.
    m_titleFont->Assign(Font());
    m_titleFont->OnChange = Method(this, &TCustomDBGrid::TitleFontChanged);
    ApplyGridOptions();
    UpdateLayout();
}

TCustomDBGrid::~TCustomDBGrid()
{
    // The link must not call back into a grid being taken apart.
    m_dataLink->SetDataSource(nullptr);
}

void TCustomDBGrid::SetDataSource(TDataSource* source)
{
    if (source == DataSource())
        return;
    // The selection holds bookmarks of the old dataset, which mean nothing in another one.
    m_selectedRows.clear();
    m_dataLink->SetDataSource(source);
    UpdateLayout();
}

void TCustomDBGrid::SetOptions(TDBGridOptions options)
{
    if (options == m_dbOptions)
        return;
    // Titles and the indicator take up a row and a column of the base grid, so a change of either
    // shifts the mapping of cells to fields and records. The other options leave the layout as it
    // is.
    const bool layout = options.Contains(dgTitles) != m_dbOptions.Contains(dgTitles) ||
                        options.Contains(dgIndicator) != m_dbOptions.Contains(dgIndicator);
    if (!options.Contains(dgMultiSelect))
        m_selectedRows.clear();
    m_dbOptions = options;
    // Reads m_dbOptions, so it must follow the assignment above.
    ApplyGridOptions();
    if (layout)
        UpdateLayout();
    Invalidate();
}

// Builds the base grid's options from an empty set, so whatever is not translated here is switched
// off there. Options with no counterpart, such as dgTitles or dgMultiSelect, are read from
// m_dbOptions by this class.
void TCustomDBGrid::ApplyGridOptions()
{
    TGridOptions grid;
    if (m_dbOptions.Contains(dgEditing))
        grid.Include(goEditing);
    if (m_dbOptions.Contains(dgAlwaysShowEditor))
        grid.Include(goAlwaysShowEditor);
    if (m_dbOptions.Contains(dgColLines)) {
        grid.Include(goVertLine);
        grid.Include(goFixedVertLine);
    }
    if (m_dbOptions.Contains(dgRowLines)) {
        grid.Include(goHorzLine);
        grid.Include(goFixedHorzLine);
    }
    if (m_dbOptions.Contains(dgTabs))
        grid.Include(goTabs);
    if (m_dbOptions.Contains(dgRowSelect))
        grid.Include(goRowSelect);
    if (m_dbOptions.Contains(dgColumnResize))
        grid.Include(goColSizing);
    TCustomGrid::SetOptions(grid);
}

void TCustomDBGrid::SetReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    if (m_readOnly)
        HideCustomEditor();
    Invalidate();
}

void TCustomDBGrid::SetFixedDataCols(Integer count)
{
    count = std::max(0, count);
    if (count == m_fixedDataCols)
        return;
    m_fixedDataCols = count;
    UpdateLayout();
}

TField* TCustomDBGrid::Fields(Integer index) const
{
    return index >= 0 && index < FieldCount() ? m_columns[size_t(index)].Field : nullptr;
}

// ---- layout ---------------------------------------------------------------------------------------------------

void TCustomDBGrid::UpdateLayout()
{
    // Setting counts and widths below reports back through ColWidthsChanged and may bring other
    // notices. The lock keeps these from rebuilding the columns halfway.
    if (m_layoutLock)
        return;
    TFlagGuard lock(m_layoutLock);
    // The cell editor goes first, since its column may not exist after the rebuild.
    HideCustomEditor();
    m_columns.clear();
    if (TDataSet* dataSet = m_dataLink->DataSet(); dataSet && DataLinkActive()) {
        const Integer charWidth = MeasureText(Font(), "0").cx;
        for (TField* field : dataSet->Fields()->List()) {
            if (!field->Visible())
                continue;
            TDBGridColumn column{field, field->DisplayLabel(), 0};
            // The wider of the field's display width and its title, plus 4 pixels of margin. With
            // 8 pixels a character, a width of 10 and a title of 60 pixels give 84; a title of 95
            // gives 99.
            column.Width = std::max(field->DisplayWidth() * charWidth, MeasureText(m_titleFont.get(), column.Title).cx) + 4;
            m_columns.push_back(column);
        }
    }
    const Integer indicator = IndicatorOffset();
    const Integer count = FieldCount();
    // One data column stays even without fields, so the base grid has a cell for its cursor.
    // Fields() answers null for that column.
    SetColCount(indicator + std::max(1, count));
    if (indicator > 0)
        SetColWidths(0, kIndicatorWidth);
    for (Integer i = 0; i < count; ++i)
        SetColWidths(indicator + i, m_columns[size_t(i)].Width);
    // At least one data column is left to scroll: with 3 fields, an indicator and 5 fixed columns
    // asked for, 1 + min(5, 2) = 3 of the 4 columns are fixed.
    SetFixedCols(indicator + std::min(m_fixedDataCols, std::max(0, count - 1)));
    UpdateRowCount();
    // The new position counts as already entered, so the next Click does not raise OnColEnter just
    // because the layout moved the column.
    m_lastCol = Col();
    ColumnsChanged();
}

Integer TCustomDBGrid::VisibleDataRows() const
{
    const Integer line = RowLineWidth();
    const Integer title = TitleOffset() > 0 ? RowHeights(0) + line : 0;
    const Integer step = DefaultRowHeight() + line;
    // The last row needs no line below it, hence the added line width. With a client height of 89,
    // a title of 17, rows of 17 and lines of 1, this is (89 - 18 + 1) / 18 = 4 rows. The result is
    // at least 1, however small the grid is.
    return std::max(1, (ClientHeight() - title + line) / std::max(1, step));
}

void TCustomDBGrid::UpdateRowCount()
{
    const Integer title = TitleOffset();
    Integer records = 1;
    if (DataLinkActive()) {
        // The buffer count comes first because it limits how many records the link can report. An
        // empty dataset still gets one row.
        m_dataLink->SetBufferCount(VisibleDataRows());
        records = std::max(1, m_dataLink->RecordCount());
    }
    if (RowCount() != title + records)
        SetRowCount(title + records);
    // The rows are counted before the title row is fixed, so that there is a data row below it.
    if (FixedRows() != title)
        SetFixedRows(title);
    // The grid itself does not scroll vertically. The first data row stays on top, and the link
    // changes which records its buffers hold.
    SetTopRow(title);
    UpdateActive();
    UpdateScrollBars();
}

void TCustomDBGrid::UpdateActive()
{
    if (!DataLinkActive())
        return;
    // The active record counts from 0 within the buffers: with a title row, buffer 2 is row 3.
    const Integer row = TitleOffset() + m_dataLink->ActiveRecord();
    if (row == Row() || row < FixedRows() || row >= RowCount())
        return;
    {
        // This move follows the dataset. The flag makes SelectCell accept it as it is; otherwise
        // SelectCell would take the new row for a user's move and shift the dataset a second time.
        TFlagGuard syncing(m_syncing);
        MoveCurrent(Col(), row, true, false);
    }
    // The row now stands for another record, so an open editor has to read its text again.
    if (EditorMode())
        InvalidateEditor();
}

// Adds the fixed rows and the rows from TopRow down, each with its line. Paint uses the sum to
// find where the empty area begins.
Integer TCustomDBGrid::RowsHeight() const
{
    const Integer line = RowLineWidth();
    Integer height = 0;
    for (Integer r = 0; r < FixedRows(); ++r)
        height += RowHeights(r) + line;
    for (Integer r = TopRow(); r < RowCount(); ++r)
        height += RowHeights(r) + line;
    return height;
}

void TCustomDBGrid::BoundsChanged(bool moved, bool sized)
{
    TCustomGrid::BoundsChanged(moved, sized);
    // A new height changes how many records fit, so the link's buffers are counted again. During a
    // layout this is left to UpdateLayout, which ends with the same call.
    if (sized && !m_layoutLock)
        UpdateRowCount();
}

void TCustomDBGrid::ColWidthsChanged()
{
    TCustomGrid::ColWidthsChanged();
    // Widths set by UpdateLayout come from the fields already and must not be written back to
    // them.
    if (m_layoutLock)
        return;
    // A column sized by the user or the program keeps its width, and its field's DisplayWidth follows, so the
    // dataset's saved layout holds it.
    TFlagGuard lock(m_layoutLock);
    // Setting a display width may send a layout notice. Under the lock, UpdateLayout ignores it,
    // so m_columns is not rebuilt while this loop holds a reference into it.
    const Integer charWidth = MeasureText(Font(), "0").cx;
    for (Integer i = 0; i < FieldCount(); ++i) {
        TDBGridColumn& column = m_columns[size_t(i)];
        const Integer width = ColWidths(DataToRawColumn(i));
        if (width == column.Width)
            continue;
        column.Width = width;
        // Reverses the sum in UpdateLayout, rounding down: at 8 pixels a character, a width of 87
        // gives (87 - 4) / 8 = 10 characters. The column itself keeps its 87 pixels, and the field
        // gets at least one character.
        if (column.Field && charWidth > 0)
            column.Field->SetDisplayWidth(std::max(1, (width - 4) / charWidth));
    }
}

// ---- the data link's notifications ----------------------------------------------------------------------------

void TCustomDBGrid::LinkActive(bool active)
{
    if (!active)
        m_selectedRows.clear();
    // Typed text that was still pending belongs to the earlier state of the dataset and is
    // dropped, not written.
    m_editModified = false;
    UpdateLayout();
    Invalidate();
}

void TCustomDBGrid::DataChanged()
{
    if (m_layoutLock)
        return;
    // Deleted records leave the selection.
    if (TDataSet* dataSet = m_dataLink->DataSet(); dataSet && !m_selectedRows.empty())
        std::erase_if(m_selectedRows, [&](const TBookmark& mark) { return !dataSet->BookmarkValid(mark); });
    // Inserts and deletes change the number of records in the buffers, so the rows are counted and
    // the cursor placed again.
    UpdateRowCount();
    Invalidate();
    if (EditorMode() && InplaceEditor())
        InvalidateEditor();
}

void TCustomDBGrid::Scrolled(Integer)
{
    if (m_layoutLock)
        return;
    UpdateRowCount();
    Invalidate();
    // After a scroll the current record may stand in another row, so an editor still showing is
    // moved to the current cell.
    if (m_customEditor && m_customEditor->Visible())
        m_customEditor->SetBoundsRect(CellRect(Col(), Row()));
}

void TCustomDBGrid::LayoutChanged()
{
    UpdateLayout();
    Invalidate();
}

void TCustomDBGrid::RecordChanged(TField* field)
{
    Invalidate();
    // A null field means that the whole record may have changed. A change to another field leaves
    // the open editor's text alone.
    if (EditorMode() && InplaceEditor() && (!field || field == SelectedField()))
        InvalidateEditor();
}

void TCustomDBGrid::EditingChanged()
{
    // Once the dataset has left editing, by a post or a cancel, there is no record for the pending
    // text to go to.
    if (!m_dataLink->Editing())
        m_editModified = false;
    UpdateScrollBars();
    Invalidate();
}

void TCustomDBGrid::UpdateData()
{
    // The link asks for data on occasions when nothing was typed too; the flag keeps such calls
    // from writing m_editText over the field.
    if (!m_editModified)
        return;
    TField* field = SelectedField();
    if (!field) {
        m_editModified = false;
        return;
    }
    // A refused text raises here; the field keeps its value and the text stays pending.
    field->SetText(m_editText);
    // Cleared only after the field has accepted the text, so a refused text is offered again at
    // the next call.
    m_editModified = false;
}

// ---- columns and records --------------------------------------------------------------------------------------

void TCustomDBGrid::SetSelectedIndex(Integer index)
{
    MoveToColumn(index);
}

void TCustomDBGrid::SetSelectedField(TField* field)
{
    // A field with no visible column leaves the selection unchanged.
    for (Integer i = 0; i < FieldCount(); ++i) {
        if (m_columns[size_t(i)].Field == field) {
            MoveToColumn(i);
            return;
        }
    }
}

void TCustomDBGrid::MoveToColumn(Integer dataCol)
{
    if (FieldCount() == 0)
        return;
    // The range starts after the fixed data columns: with 5 fields and 2 fixed, index 0 becomes 2
    // and index 9 becomes 4. Callers can therefore pass one step too many at either end.
    dataCol = std::clamp(dataCol, std::min(m_fixedDataCols, FieldCount() - 1), FieldCount() - 1);
    const Integer raw = DataToRawColumn(dataCol);
    if (raw == Col() || raw < FixedCols())
        return;
    FocusCell(raw, Row(), true);
}

void TCustomDBGrid::MoveRecord(Integer distance, bool mayAppend)
{
    TDataSet* dataSet = m_dataLink->DataSet();
    if (!DataLinkActive() || !dataSet || distance == 0)
        return;
    // An untouched new record at the end goes away when the user leaves it upwards, and stays going down.
    const bool untouchedInsert = dataSet->State() == dsInsert && !dataSet->Modified() && !m_editModified;
    if (untouchedInsert) {
        if (distance > 0 && dataSet->Eof())
            return;
        if (distance < 0 || !dataSet->Eof()) {
            // Going down from an untouched new record in the middle ends with this cancel and
            // moves no further.
            dataSet->Cancel();
            if (distance > 0)
                return;
        }
    }
    m_dataLink->MoveBy(distance);
    // Eof is known only after the move has tried to pass the last record. A new record is then
    // added if the caller allows it and the grid may be edited.
    if (mayAppend && distance > 0 && dataSet->Eof() && CanInsertByKey())
        dataSet->Append();
}

bool TCustomDBGrid::CanInsertByKey() const
{
    TDataSet* dataSet = m_dataLink->DataSet();
    // Editing has to be allowed at every level: by the grid's options, its ReadOnly flag, the
    // dataset and the data link. Deleting by key follows the same rule.
    return m_dbOptions.Contains(dgEditing) && !m_readOnly && dataSet && dataSet->CanModify() &&
           !m_dataLink->ReadOnly();
}

bool TCustomDBGrid::CanDeleteByKey() const
{
    return CanInsertByKey();
}

void TCustomDBGrid::DeleteByKey()
{
    TDataSet* dataSet = m_dataLink->DataSet();
    if (!CanDeleteByKey() || !dataSet || dataSet->IsEmpty())
        return;
    // Without dgConfirmDelete the record goes at once. With it, an answer other than OK keeps the
    // record.
    if (m_dbOptions.Contains(dgConfirmDelete) &&
        MessageDlg("Delete record?", mtConfirmation, mbOKCancel, 0) != mrOk)
        return;
    dataSet->Delete();
}

void TCustomDBGrid::TabToColumn(bool backward)
{
    const Integer first = std::min(m_fixedDataCols, std::max(0, FieldCount() - 1));
    const Integer last = FieldCount() - 1;
    if (last < 0)
        return;
    const Integer index = SelectedIndex();
    // Tab past the last column goes to the first one that is not fixed, in the next record. With 4
    // columns and 1 fixed, the round is 1, 2, 3 and then 1 one record further; Shift+Tab runs the
    // other way.
    if (!backward && index >= last) {
        // The record moves first, so the column change and its events take place on the new
        // record.
        MoveRecord(1);
        MoveToColumn(first);
    } else if (backward && index <= first) {
        MoveRecord(-1);
        MoveToColumn(last);
    } else {
        MoveToColumn(index + (backward ? -1 : 1));
    }
}

void TCustomDBGrid::ColEnter()
{
    if (OnColEnter)
        OnColEnter(this);
}

void TCustomDBGrid::ColExit()
{
    if (OnColExit)
        OnColExit(this);
}

// ---- multi-select ---------------------------------------------------------------------------------------------

bool TCustomDBGrid::CurrentRowSelected() const
{
    TDataSet* dataSet = m_dataLink->DataSet();
    if (!DataLinkActive() || !dataSet || m_selectedRows.empty())
        return false;
    // Asks about the link's active record, which is not always the cursor's: while a row is drawn,
    // the link points at that row's buffer, and Highlighted relies on this.
    const TBookmark mark = dataSet->GetBookmark();
    return mark && std::find(m_selectedRows.begin(), m_selectedRows.end(), mark) != m_selectedRows.end();
}

void TCustomDBGrid::SetCurrentRowSelected(bool selected)
{
    TDataSet* dataSet = m_dataLink->DataSet();
    if (!DataLinkActive() || !dataSet)
        return;
    const TBookmark mark = dataSet->GetBookmark();
    // A record without a bookmark cannot be selected. The comparison with the present state also
    // keeps a bookmark from being added twice.
    if (!mark || selected == CurrentRowSelected())
        return;
    if (selected)
        m_selectedRows.push_back(mark);
    else
        std::erase(m_selectedRows, mark);
    Invalidate();
}

void TCustomDBGrid::ClearSelectedRows()
{
    if (m_selectedRows.empty())
        return;
    m_selectedRows.clear();
    Invalidate();
}

void TCustomDBGrid::SelectAllRows()
{
    TDataSet* dataSet = m_dataLink->DataSet();
    if (!DataLinkActive() || !dataSet)
        return;
    // Pending edits are settled before the bookmark is taken, because the walk below would leave
    // the record anyway and a refused post should stop it before anything has moved.
    dataSet->CheckBrowseMode();
    const TBookmark saved = dataSet->GetBookmark();
    // Keeps the controls still while every record is visited. Each way out, the exception's
    // included, must call EnableControls once to match.
    dataSet->DisableControls();
    try {
        m_selectedRows.clear();
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            m_selectedRows.push_back(dataSet->GetBookmark());
        // An empty dataset may have given no bookmark, and then there is no place to return to.
        if (saved)
            dataSet->GotoBookmark(saved);
    } catch (...) {
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();
    Invalidate();
}

void TCustomDBGrid::SelectRange(const TBookmark& from, const TBookmark& to)
{
    TDataSet* dataSet = m_dataLink->DataSet();
    if (!dataSet || !from || !to || !dataSet->BookmarkValid(from))
        return;
    // The anchor may lie below the clicked record; the walk then runs upwards, from the anchor to
    // the click in both cases.
    const bool forward = dataSet->CompareBookmarks(from, to) <= 0;
    dataSet->DisableControls();
    try {
        dataSet->GotoBookmark(from);
        while (!dataSet->Eof() && !dataSet->Bof()) {
            const TBookmark mark = dataSet->GetBookmark();
            // Ranges may overlap rows already selected, and a bookmark held twice would be wrong
            // for counting.
            if (std::find(m_selectedRows.begin(), m_selectedRows.end(), mark) == m_selectedRows.end())
                m_selectedRows.push_back(mark);
            // Tested after the record was added, so both ends belong to the range.
            if (mark == to)
                break;
            if (forward)
                dataSet->Next();
            else
                dataSet->Prior();
        }
        dataSet->GotoBookmark(to);
    } catch (...) {
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();
    Invalidate();
}

// ---- editing --------------------------------------------------------------------------------------------------

bool TCustomDBGrid::SelectCell(Integer col, Integer row)
{
    // The move comes from UpdateActive, after the dataset has moved already; nothing is left to
    // check or to write.
    if (m_syncing)
        return true;
    if (col < FixedCols())
        return false;
    if (row != Row() && DataLinkActive()) {
        // Another row is another record: the dataset moves, and its scroll moves the current row.
        HideCustomEditor();
        // Row numbers and buffers run in step, so the difference is the number of records to move:
        // from row 3 to row 5 is two records on.
        m_dataLink->MoveBy(row - Row());
        if (col != Col())
            MoveToColumn(RawToDataColumn(col));
        // The base grid is refused its own move, because UpdateActive has set the row from the
        // dataset by now. The dataset may also have stopped elsewhere.
        return false;
    }
    if (col != Col()) {
        // Must come before the column changes, since UpdateData writes to the selected field. A
        // refused text raises here, and the cursor stays in the column with the bad text.
        UpdateData();
        ColExit();
        HideCustomEditor();
    }
    return true;
}

void TCustomDBGrid::Click()
{
    // OnColExit was raised in SelectCell, before the move; this raises the matching OnColEnter
    // once the new column is current. A move between rows alone raises neither.
    if (Col() != m_lastCol) {
        m_lastCol = Col();
        ColEnter();
    }
    TCustomGrid::Click();
}

bool TCustomDBGrid::CanEditShow()
{
    if (m_layoutLock || !DataLinkActive() || !TCustomGrid::CanEditShow())
        return false;
    TField* field = SelectedField();
    if (!field)
        return false;
    TCheckBoxState state = cbUnchecked;
    // A check box cell is switched in place by a key or a click, so no text editor opens over it.
    if (FieldCheckBoxState(field, state))
        return false;
    if (TWinControl* editor = CustomEditor(field)) {
        if (TInplaceEdit* inplace = InplaceEditor(); inplace && inplace->Visible())
            inplace->Hide();
        ShowCustomEditor(editor);
        // The field's own control is now on screen. Answering false keeps the built-in editor from
        // opening on top of it.
        return false;
    }
    return true;
}

bool TCustomDBGrid::CanEditModify()
{
    if (m_readOnly || !DataLinkActive() || m_dataLink->ReadOnly())
        return false;
    TField* field = SelectedField();
    if (!field || !field->CanModify())
        return false;
    // Asking for edit can be refused without an error, so the state is checked afterwards. Only
    // then is the text marked as pending for UpdateData.
    m_dataLink->Edit();
    if (!m_dataLink->Editing())
        return false;
    m_editModified = true;
    return true;
}

AnsiString TCustomDBGrid::GetEditText(Integer col, Integer)
{
    TField* field = DataLinkActive() ? Fields(RawToDataColumn(col)) : nullptr;
    // The text is kept as well as returned, so that m_editText starts from the field's own text
    // and follows the editor through SetEditText.
    m_editText = field ? field->Text() : AnsiString();
    return m_editText;
}

void TCustomDBGrid::SetEditText(Integer, Integer, const AnsiString& value)
{
    m_editText = value;
}

AnsiString TCustomDBGrid::GetEditMask(Integer col, Integer)
{
    TField* field = DataLinkActive() ? Fields(RawToDataColumn(col)) : nullptr;
    return field ? field->EditMask() : AnsiString();
}

Integer TCustomDBGrid::GetEditLimit()
{
    TField* field = SelectedField();
    return field && field->DataType() == ftString ? field->Size() : 0;
}

// This class has no check box columns. The callers use the state only when the answer is true, so
// a false answer may leave it untouched.
bool TCustomDBGrid::FieldCheckBoxState(TField*, TCheckBoxState&) const
{
    return false;
}

void TCustomDBGrid::ToggleCheckBox(TField*)
{
}

TWinControl* TCustomDBGrid::CustomEditor(TField*) const
{
    return nullptr;
}

void TCustomDBGrid::ShowCustomEditor(TWinControl* editor)
{
    // One cell editor is shown at a time; a different one from an earlier column is put away
    // first.
    if (m_customEditor && m_customEditor != editor)
        HideCustomEditor();
    m_customEditor = editor;
    // The control may belong to someone else and be destroyed while shown. Notification then
    // clears the pointer.
    editor->FreeNotification(this);
    if (editor->Parent() != this)
        editor->SetParent(this);
    // The editor is a data-aware control: it edits the grid's field of the current record itself.
    if (IsPublishedProp(editor, "DataSource"))
        SetObjectProp(editor, "DataSource", DataSource());
    // Set after the source, so that the field name is looked up in the grid's own dataset.
    if (TField* field = SelectedField(); field && IsPublishedProp(editor, "DataField"))
        SetStrProp(editor, "DataField", field->FieldName());
    editor->SetBoundsRect(CellRect(Col(), Row()));
    editor->Show();
    // The focus moves into the editor only if the grid has it already, so showing a cell does not
    // take the focus from another control.
    if (IsActiveControl() && editor->CanFocus())
        editor->SetFocus();
}

void TCustomDBGrid::HideCustomEditor()
{
    TWinControl* editor = m_customEditor;
    if (!editor)
        return;
    // Cleared before the focus moves and the control hides, because both can call back into the
    // grid, and a nested call must find no editor left to hide.
    m_customEditor = nullptr;
    // The grid takes the focus back first; a focused control that is hidden would leave the
    // keyboard with no clear owner.
    if (editor->Focused() && CanFocus())
        SetFocus();
    editor->Hide();
}

// ---- input ----------------------------------------------------------------------------------------------------

void TCustomDBGrid::KeyDown(Word& key, TShiftState shift)
{
    // Skips the base grid's own cursor keys, which would move the cell without moving the dataset.
    // A key handler can stop the handling below by zeroing the key.
    TCustomControl::KeyDown(key, shift);
    if (key == 0 || !DataLinkActive())
        return;
    TDataSet* dataSet = m_dataLink->DataSet();
    const bool ctrl = shift.Contains(ssCtrl);
    switch (key) {
    case VK_UP: MoveRecord(-1); break;
    case VK_DOWN: MoveRecord(1); break;
    // A page is the number of rows that fit, not the number of records in the buffers.
    case VK_PRIOR: MoveRecord(-VisibleDataRows()); break;
    case VK_NEXT: MoveRecord(VisibleDataRows()); break;
    case VK_HOME:
        if (ctrl)
            dataSet->First();
        else
            MoveToColumn(0);
        break;
    case VK_END:
        if (ctrl)
            dataSet->Last();
        else
            MoveToColumn(FieldCount() - 1);
        break;
    case VK_LEFT:
        // With whole rows selected there is no cell to move, so the left and right keys scroll the
        // columns instead.
        if (m_dbOptions.Contains(dgRowSelect))
            SetLeftCol(LeftCol() - 1);
        else
            MoveToColumn(SelectedIndex() - 1);
        break;
    case VK_RIGHT:
        if (m_dbOptions.Contains(dgRowSelect))
            SetLeftCol(LeftCol() + 1);
        else
            MoveToColumn(SelectedIndex() + 1);
        break;
    case VK_TAB:
        if (!shift.Contains(ssAlt))
            TabToColumn(shift.Contains(ssShift));
        break;
    case VK_INSERT:
        if (shift.Empty() && CanInsertByKey())
            dataSet->Insert();
        break;
    case VK_DELETE:
        if (ctrl)
            DeleteByKey();
        break;
    case VK_ESCAPE:
        // Esc first drops the typed text, then the record's changes.
        if (m_editModified) {
            // Only the pending text is dropped here and the dataset stays in edit state. A second
            // Escape then finds nothing pending and cancels the record.
            m_editModified = false;
            if (EditorMode())
                InvalidateEditor();
        } else if (dataSet->State() == dsEdit || dataSet->State() == dsInsert) {
            dataSet->Cancel();
        }
        // With dgAlwaysShowEditor the editor stays open after Escape.
        if (!TCustomGrid::Options().Contains(goAlwaysShowEditor))
            HideEditor();
        break;
    case VK_F2:
        if (shift.Empty())
            SetEditorMode(true);
        break;
    case VK_SPACE: {
        TCheckBoxState state = cbUnchecked;
        // The check box test comes before CanEditModify, which puts the dataset into edit state; a
        // space on an ordinary field must not do that.
        if (TField* field = SelectedField(); field && FieldCheckBoxState(field, state) && CanEditModify())
            ToggleCheckBox(field);
        break;
    }
    default: break;
    }
}

void TCustomDBGrid::KeyPress(char& key)
{
    if (key == '\r' && EnterActsAsTab()) {
        // Goes past the base grid's handling of Enter but still lets a key handler see it. If the
        // handler zeroes the key, the cursor stays.
        TCustomControl::KeyPress(key);
        if (key == 0)
            return;
        key = 0;
        TabToColumn(false);
        return;
    }
    TCustomGrid::KeyPress(key);
}

void TCustomDBGrid::Dispatch(TMessage& message)
{
    if (message.Msg == WM_CHAR && DataLinkActive() && TCustomGrid::Options().Contains(goEditing)) {
        TField* field = SelectedField();
        TCheckBoxState state = cbUnchecked;
        const auto ch = static_cast<unsigned char>(message.WParam);
        // Space is included: KeyDown has already switched the box, and the character that follows
        // must not open an editor.
        if (field && ch >= ' ' && FieldCheckBoxState(field, state))
            return; // a check box toggles on the key itself and takes no text
        if (field && (ch == '\b' || ch >= ' ')) {
            if (TWinControl* editor = CustomEditor(field); editor && !m_readOnly) {
                // Opening goes through CanEditShow, which shows the field's own control. The typed
                // character is then passed on to it, so the first letter is not lost.
                SetEditorMode(true);
                if (editor->Visible())
                    PostMessage(editor->Handle(), WM_CHAR, message.WParam, message.LParam);
                return;
            }
        }
    }
    TCustomGrid::Dispatch(message);
    // Without this the dialog handling would give Enter to the form's default button, and KeyPress
    // would never see it.
    if (message.Msg == WM_GETDLGCODE && EnterActsAsTab())
        message.Result |= DLGC_WANTALLKEYS;
}

void TCustomDBGrid::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    m_mouseCell = MouseCoord(x, y);
    // Forgets an earlier press on a title; it is set again below only when this press is on one.
    m_titleDown = -1;
    const TGridCoord cell = m_mouseCell;
    if (button == mbLeft && shift.Contains(ssDouble)) {
        // The first press of the double click already moved to the cell.
        DblClick();
        return;
    }
    if (button == mbLeft && cell.X >= 0 && cell.Y >= 0) {
        if (CanFocus() && !IsActiveControl())
            SetFocus();
        if (cell.Y < TitleOffset()) {
            if (cell.X >= IndicatorOffset())
                m_titleDown = RawToDataColumn(cell.X);
        } else if (DataLinkActive() && cell.Y - TitleOffset() < m_dataLink->RecordCount()) {
            // Noted before anything moves. The first click on a cell therefore only goes there,
            // and a further click opens its editor or switches its check box.
            const bool sameCell = cell.X == Col() && cell.Y == Row();
            if (cell.Y != Row()) {
                HideCustomEditor();
                m_dataLink->MoveBy(cell.Y - Row());
            }
            // A click on the indicator or a fixed column changes the record but leaves the column
            // as it is.
            if (cell.X >= FixedCols() && cell.X != Col())
                MoveToColumn(RawToDataColumn(cell.X));
            if (m_dbOptions.Contains(dgMultiSelect)) {
                TDataSet* dataSet = m_dataLink->DataSet();
                if (shift.Contains(ssCtrl)) {
                    SetCurrentRowSelected(!CurrentRowSelected());
                } else if (shift.Contains(ssShift) && ShiftSelects()) {
                    // The dataset has already moved to the clicked row, so its bookmark is the far
                    // end of the range.
                    SelectRange(m_anchorRow, dataSet->GetBookmark());
                } else if (ClickUnselects()) {
                    ClearSelectedRows();
                }
                // Shift keeps the anchor, so several Shift+clicks in a row all extend from the
                // same record. Other clicks set a new one.
                if (!shift.Contains(ssShift))
                    m_anchorRow = dataSet->GetBookmark();
            }
            TCheckBoxState state = cbUnchecked;
            TField* field = SelectedField();
            if (sameCell && field && cell.X >= FixedCols()) {
                if (FieldCheckBoxState(field, state)) {
                    if (CanEditModify())
                        ToggleCheckBox(field);
                } else if (m_dbOptions.Contains(dgEditing)) {
                    ShowEditor();
                }
            }
        }
    }
    // Goes past the base grid's mouse handling, since the cell has been chosen above through the
    // dataset.
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomDBGrid::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    const Integer pressed = m_titleDown;
    m_titleDown = -1;
    TCustomGrid::MouseUp(button, shift, x, y);
    const TGridCoord cell = MouseCoord(x, y);
    // A title click counts only when the button is released on the title where it was pressed;
    // dragging to another column cancels it.
    if (button == mbLeft && pressed >= 0 && cell.Y >= 0 && cell.Y < TitleOffset() &&
        RawToDataColumn(cell.X) == pressed)
        TitleClick(pressed);
}

void TCustomDBGrid::DoExit()
{
    TCustomGrid::DoExit();
    if (m_customEditor && m_customEditor->Visible())
        return; // the focus went to the cell's own editor
    TDataSet* dataSet = m_dataLink->DataSet();
    // Leaving the grid drops a new record in which nothing was entered. One with changes or
    // pending text is kept.
    if (m_dbOptions.Contains(dgCancelOnExit) && DataLinkActive() && dataSet && dataSet->State() == dsInsert &&
        !dataSet->Modified() && !m_editModified)
        dataSet->Cancel();
}

void TCustomDBGrid::Notification(TComponent* component, TOperation operation)
{
    TCustomGrid::Notification(component, operation);
    if (operation == opRemove && component == m_customEditor)
        m_customEditor = nullptr;
}

// ---- drawing --------------------------------------------------------------------------------------------------

void TCustomDBGrid::CalcCellColors(TField*, TGridDrawState, bool, TFont*, TBrush*)
{
}

void TCustomDBGrid::CalcTitleAttributes(const AnsiString&, TFont*, TBrush*, TAlignment&)
{
}

Integer TCustomDBGrid::TitleImageIndex(TField*)
{
    return -1;
}

bool TCustomDBGrid::Highlighted(TGridDrawState state) const
{
    // Selected rows are highlighted across their full width, with or without the focus. The
    // cursor's own cell needs the focus or dgAlwaysShowSelection.
    if (m_dbOptions.Contains(dgMultiSelect) && CurrentRowSelected())
        return true;
    return state.Contains(gdSelected) && (m_dbOptions.Contains(dgAlwaysShowSelection) || IsActiveControl());
}

void TCustomDBGrid::Paint()
{
    TCustomGrid::Paint();
    // Below the last row and right of the last column the grid shows its colour.
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    // The base class has drawn the cells by now; what remains is a band across the bottom and a
    // strip on the right that ends where the band begins.
    const Integer bottom = RowsHeight();
    if (bottom < ClientHeight())
        canvas->FillRect(Rect(0, bottom, ClientWidth(), ClientHeight()));
    Integer right = 0;
    for (Integer c = 0; c < FixedCols(); ++c)
        right += ColWidths(c) + ColLineWidth();
    // Columns scrolled out of view take up no width, so the sum goes on from LeftCol after the
    // fixed ones.
    for (Integer c = LeftCol(); c < ColCount(); ++c)
        right += ColWidths(c) + ColLineWidth();
    if (right < ClientWidth())
        canvas->FillRect(Rect(right, 0, ClientWidth(), std::min(bottom, ClientHeight())));
}

void TCustomDBGrid::DrawCell(Integer col, Integer row, const TRect& rect, TGridDrawState state)
{
    struct DrawingRow {
        Integer& row;
        // The row is reset to -1 on leaving, even when a drawing handler raises, so m_drawRow
        // holds a row only while a cell is being drawn.
        ~DrawingRow() { row = -1; }
    } drawing{m_drawRow};
    m_drawRow = row;
    if (row < TitleOffset()) {
        if (col < IndicatorOffset()) {
            Canvas()->Brush()->SetColor(FixedColor());
            Canvas()->FillRect(rect);
        } else {
            DrawTitleCell(RawToDataColumn(col), rect);
        }
    } else if (col < IndicatorOffset()) {
        DrawIndicatorCell(row, rect);
    } else {
        DrawRecordCell(col, row, rect, state);
    }
}

void TCustomDBGrid::DrawTitleCell(Integer dataCol, const TRect& rect)
{
    TCanvas* canvas = Canvas();
    TField* field = Fields(dataCol);
    canvas->Font()->Assign(m_titleFont.get());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(FixedColor());
    // The colours are set in order: the grid's defaults, then CalcCellColors, then
    // CalcTitleAttributes, which has the last word. The background is filled only after both.
    CalcCellColors(field, TGridDrawState{gdFixed}, false, canvas->Font(), canvas->Brush());
    TAlignment alignment = taLeftJustify;
    const AnsiString title = dataCol < FieldCount() ? m_columns[size_t(dataCol)].Title : AnsiString();
    CalcTitleAttributes(field ? field->FieldName() : AnsiString(), canvas->Font(), canvas->Brush(), alignment);
    canvas->FillRect(rect);
    TRect textRect = rect;
    const Integer image = field ? TitleImageIndex(field) : -1;
    TCustomImageList* images = TitleImages();
    if (images && image >= 0 && image < images->Count()) {
        // The image takes its width and 2 pixels from the right of the text area, so a 16-pixel
        // image leaves 18 pixels less for the title. An image index out of range is ignored.
        textRect.Right -= images->Width() + 2;
        images->Draw(canvas, textRect.Right, rect.Top + (rect.Height() - images->Height()) / 2, image);
    }
    if (title.empty())
        return;
    const Integer width = canvas->TextWidth(title);
    Integer x = textRect.Left + 2;
    if (alignment == taRightJustify)
        x = textRect.Right - 2 - width;
    else if (alignment == taCenter)
        x = textRect.Left + (textRect.Width() - width) / 2;
    canvas->TextRect(textRect, x, rect.Top + 2, title);
}

void TCustomDBGrid::DrawIndicatorCell(Integer row, const TRect& rect)
{
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(FixedColor());
    canvas->FillRect(rect);
    TDataSet* dataSet = m_dataLink->DataSet();
    // Only the current row carries a mark; the others keep the plain background.
    if (!DataLinkActive() || !dataSet || row != Row())
        return;
    canvas->Font()->Assign(Font());
    switch (dataSet->State()) {
    case dsEdit: canvas->TextOut(rect.Left + 2, rect.Top + 2, "I"); break;
    case dsInsert: canvas->TextOut(rect.Left + 2, rect.Top + 2, "*"); break;
    default: {
        // The cursor's arrow.
        const Integer midY = rect.Top + rect.Height() / 2;
        canvas->Brush()->SetColor(clBlack);
        canvas->Polygon({Point(rect.Left + 3, midY - 4), Point(rect.Left + 7, midY), Point(rect.Left + 3, midY + 4)});
        break;
    }
    }
}

void TCustomDBGrid::DrawRecordCell(Integer col, Integer row, const TRect& rect, TGridDrawState state)
{
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    const Integer record = row - TitleOffset();
    // An empty dataset still has one row in the grid, and that row has no record to read. It is
    // painted in the grid's colour.
    if (!DataLinkActive() || record >= m_dataLink->RecordCount()) {
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(rect);
        return;
    }
    // From here to the end of the method the fields answer for the drawn record. Reading a field
    // before this line would give the cursor's record in every row.
    TActiveRecordGuard active(m_dataLink.get(), record);
    TField* field = Fields(RawToDataColumn(col));
    const bool fixed = state.Contains(gdFixed);
    const bool highlight = !fixed && Highlighted(state);
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetColor(fixed ? FixedColor() : Color());
    if (highlight) {
        canvas->Brush()->SetColor(clHighlight);
        canvas->Font()->SetColor(clHighlightText);
    }
    // Called after the highlight colours are set, so an override can see and change them, and
    // before the fill that uses them.
    CalcCellColors(field, state, highlight, canvas->Font(), canvas->Brush());
    canvas->FillRect(rect);
    if (field)
        DrawDataCell(rect, field, state);
    const bool editorShown = InplaceEditor() && InplaceEditor()->Visible();
    // No focus frame is drawn around a cell while an editor covers it, nor when whole rows are
    // selected.
    if (state.Contains(gdFocused) && !editorShown && !m_dbOptions.Contains(dgRowSelect))
        canvas->DrawFocusRect(rect);
}

void TCustomDBGrid::DrawDataCell(const TRect& rect, TField* field, TGridDrawState)
{
    TCheckBoxState checkState = cbUnchecked;
    if (FieldCheckBoxState(field, checkState)) {
        DrawCheckBox(rect, checkState);
        return;
    }
    TCanvas* canvas = Canvas();
    const AnsiString text = CellText(field);
    const Integer width = canvas->TextWidth(text);
    // The margin is 2 pixels at either side. In a cell from 100 to 180, a text 30 wide starts at
    // 102 on the left, 148 on the right and 125 in the centre.
    Integer x = rect.Left + 2;
    if (field->Alignment() == taRightJustify)
        x = rect.Right - 2 - width;
    else if (field->Alignment() == taCenter)
        x = rect.Left + (rect.Width() - width) / 2;
    canvas->TextRect(rect, x, rect.Top + 2, text);
}

void TCustomDBGrid::DrawCheckBox(const TRect& rect, TCheckBoxState state)
{
    const Integer size = 13;
    // Centres a box of 13 pixels: in a cell 40 wide and 17 high it starts 13 pixels from the left
    // and 2 from the top.
    TRect box = Bounds(rect.Left + (rect.Width() - size) / 2, rect.Top + (rect.Height() - size) / 2, size, size);
    UINT flags = DFCS_BUTTONCHECK;
    if (state == cbChecked)
        flags |= DFCS_CHECKED;
    else if (state == cbGrayed)
        flags |= DFCS_CHECKED | DFCS_INACTIVE;
    Canvas()->DrawFrameControl(box, DFC_BUTTON, flags);
}

// ---- published ------------------------------------------------------------------------------------------------

PUBLISHED(TCustomDBGrid, TCustomGrid)
{
}

// TCustomDBGrid publishes none of these itself, so another grid derived from it can choose its own
// set.
PUBLISHED(TDBGrid, TCustomDBGrid)
{
    property("DataSource", &TCustomDBGrid::DataSource, &TCustomDBGrid::SetDataSource);
    property("Options", &TCustomDBGrid::Options, &TCustomDBGrid::SetOptions);
    property("ReadOnly", &TCustomDBGrid::ReadOnly, &TCustomDBGrid::SetReadOnly).Default(false);
    property("TitleFont", &TCustomDBGrid::TitleFont, &TCustomDBGrid::SetTitleFont);
    property("FixedColor", &TCustomGrid::FixedColor, &TCustomGrid::SetFixedColor);
    YR_PUBLISH_GRID_CONTROL();
    YR_PUBLISH_DBGRID_EVENTS();
}
