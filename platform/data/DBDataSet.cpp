// TDataSet: opening, the cursor, the edit states and their events, and field access.
#include "platform/data/DB.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

const char* const kClosed = "Cannot perform this operation on a closed dataset";
const char* const kOpen = "Cannot perform this operation on an open dataset";
const char* const kNotEditing = "Dataset not in edit or insert mode";
const char* const kEmpty = "Cannot perform this operation on an empty dataset";
const char* const kReadOnly = "Cannot modify a read-only dataset";

// The table is indexed by the numeric value of the type, so its order has to follow the enum's. A
// value past the end gives "Unknown" instead of reading outside the array.
const char* FieldTypeName(TFieldType type)
{
    static const char* const names[] = {
        "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD", "Date", "Time",
        "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo", "ParadoxOle", "DBaseOle",
        "TypedBinary", "Cursor", "FixedChar", "WideString", "LargeInt", "ADT", "Array", "Reference", "DataSet",
        "OraBlob", "OraClob", "Variant", "Interface", "IDispatch", "Guid", "TimeStamp", "FMTBcd"};
    const auto index = static_cast<size_t>(type);
    return index < std::size(names) ? names[index] : "Unknown";
}

// Restores a temporary dataset state (calculating, filtering) however the handler ends.
class TTempState {
public:
    // The old state is copied into m_saved before the body overwrites it through the reference.
    // The state is written directly and not through SetState, so no deUpdateState goes out and
    // m_modified keeps its value.
    TTempState(TDataSetState& state, TDataSetState temp) : m_state(state), m_saved(state) { m_state = temp; }
    ~TTempState() { m_state = m_saved; }
    TTempState(const TTempState&) = delete;
    TTempState& operator=(const TTempState&) = delete;

private:
    TDataSetState& m_state;
    TDataSetState m_saved;
};

} // namespace

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), m_fields(std::make_unique<TFields>(this)), m_fieldDefs(std::make_unique<TFieldDefs>(this))
{
}

TDataSet::~TDataSet()
{
    // The loops below walk copies of the lists, because the calls and erasures they lead to may
    // change the lists themselves. Each source loses its link before UpdateState runs, so it works
    // out its new state with no dataset attached.
    m_destroying = true;
    // A descendant closed the cursor while it still existed (BeforeDestruction); here only links remain.
    for (TDataSource* source : std::vector<TDataSource*>(m_dataSources)) {
        source->m_dataSet = nullptr;
        source->UpdateState();
    }
    m_dataSources.clear();
    for (TDataSet* nested : std::vector<TDataSet*>(m_nestedDataSets))
        if (nested->m_dataSetField && nested->m_dataSetField->DataSet() == this)
            nested->m_dataSetField = nullptr;
    if (m_dataSetField) {
        m_dataSetField->m_nestedDataSet = nullptr;
        if (TDataSet* master = m_dataSetField->DataSet())
            std::erase(master->m_nestedDataSets, this);
        m_dataSetField = nullptr;
    }
    // Fields go with their dataset, persistent ones included, as the class library does.
    m_fields->Clear();
}

void TDataSet::BeforeDestruction()
{
    // Set here as well as in CloseForDestruction, which returns before setting it when the dataset
    // is already closed. The flag silences the close events and keeps nested datasets from being
    // marked for reopening.
    m_destroying = true;
    CloseForDestruction();
    TComponent::BeforeDestruction();
}

void TDataSet::CloseForDestruction()
{
    if (!Active())
        return;
    m_destroying = true;
    // The state is assigned directly, so data sources get no deUpdateState and neither BeforeClose
    // nor AfterClose runs while the object is going away.
    m_state = dsInactive;
    CloseCursor();
}

void TDataSet::CheckActive() const
{
    if (!Active())
        Error(kClosed);
}

void TDataSet::CheckInactive() const
{
    if (Active())
        Error(kOpen);
}

// ---------------------------------------------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool active)
{
    // Setting the current value again does nothing, so the events fire once per real change.
    // BeforeOpen runs before any state is touched, and an exception from it leaves the dataset
    // closed.
    if (active == Active())
        return;
    if (active) {
        BeforeOpen(this);
        m_state = dsOpening;
        try {
            OpenCursor();
        } catch (...) {
            // The state goes back to inactive before the cleanup. m_cursorOpen is set only once
            // the fields are bound, so CloseCursor runs just for a failure after that point, for
            // example in building the view or in a calculated field.
            m_state = dsInactive;
            if (m_cursorOpen)
                CloseCursor();
            throw;
        }
        m_state = dsInactive;
        SetState(dsBrowse);
        AfterOpen(this);
        if (!IsEmpty())
            AfterScroll(this);
        // Details closed with this dataset come back with it.
        for (TDataSet* nested : std::vector<TDataSet*>(m_nestedDataSets))
            if (nested->m_reopenWithParent) {
                // The flag is cleared before Open, so one close of the parent leads to at most one
                // automatic reopening, even if that opening fails.
                nested->m_reopenWithParent = false;
                nested->Open();
            }
        return;
    }
    const bool quiet = m_destroying || ComponentState().Contains(csDestroying);
    if (!quiet)
        BeforeClose(this);
    // The sources hear of the inactive state first and the cursor is torn down after that, so
    // their handlers run before the view and the field bindings disappear.
    SetState(dsInactive);
    CloseCursor();
    if (!quiet)
        AfterClose(this);
}

void TDataSet::OpenCursor()
{
    // A nested dataset takes its rows from its parent's current row, so it joins the parent's list
    // and makes sure the parent is open before its own InternalOpen. The search keeps it from
    // being listed twice.
    if (m_dataSetField) {
        TDataSet* master = m_dataSetField->DataSet();
        if (!master)
            Error("The dataset field has no dataset");
        if (std::find(master->m_nestedDataSets.begin(), master->m_nestedDataSets.end(), this) ==
            master->m_nestedDataSets.end())
            master->m_nestedDataSets.push_back(this);
        if (!master->Active())
            master->Open();
    }
    InternalOpen();
    // Fields are made from the definitions only when none exist yet. m_defaultFields records that
    // they belong to this opening, and CloseCursor destroys them on that account; persistent
    // fields stay.
    if (m_fields->Count() == 0) {
        CreateFields();
        m_defaultFields = true;
    }
    BindFields();
    // From here on SyncView and the reading methods do real work, so the fields must be bound
    // already. The stamp is stored right after the first build; otherwise the next SyncView would
    // take the fresh view for a changed one.
    m_cursorOpen = true;
    m_activeOverride = -1;
    RebuildView();
    m_viewStamp = m_view.Stamp();
    m_cursor = m_view.Empty() ? -1 : 0;
    RememberCurrent();
    m_bof = true;
    m_eof = m_view.Empty();
    TDSRow* parent = ParentRowForView();
    // Remembers the parent row this view was opened on, with 0 for none. ParentScrolled compares
    // against it, so a later notification for the same parent row does not count as a scroll.
    m_notifiedParent = parent ? parent->Serial : 0;
    m_calcCache.clear();
    // Calculating the first row now fills the cache, so OnCalcFields runs during opening and not
    // at the first read of a field.
    if (TDSRow* row = CurrentRow())
        CalcRecordOf(row);
}

void TDataSet::CloseCursor()
{
    for (TDataSet* nested : std::vector<TDataSet*>(m_nestedDataSets))
        if (nested->Active()) {
            // The mark is set before the nested dataset closes, and SetActive reads it when this
            // dataset opens again. While destroying there will be no reopening, so the mark stays
            // false and the quiet way of closing is used.
            nested->m_reopenWithParent = !m_destroying;
            if (m_destroying)
                nested->CloseForDestruction();
            else
                nested->Close();
        }
    // A row still being inserted is handed back through InternalCancel while the store is still
    // open, so this must come before InternalClose.
    if (m_newRow) {
        InternalCancel(std::move(m_newRow));
        m_newRow.reset();
    }
    m_editRecord = {};
    m_editCalc = {};
    // Once this is false SyncView returns at once, so a field read or a count during the rest of
    // the teardown cannot rebuild the view that is being cleared.
    m_cursorOpen = false;
    m_view.Clear();
    m_cursor = -1;
    m_cursorSerial = 0;
    m_bof = m_eof = true;
    m_calcCache.clear();
    m_activeOverride = -1;
    InternalClose();
    UnbindFields();
    if (m_defaultFields)
        DestroyDefaultFields();
    m_calcLayout.reset();
}

void TDataSet::CreateFields()
{
    for (Integer i = 0; i < m_fieldDefs->Count(); ++i) {
        TFieldDef* def = m_fieldDefs->Items(i);
        // Definitions whose type has no default field class are skipped, so the dataset can have
        // fewer fields than definitions.
        if (DefaultFieldClass(def->DataType))
            def->CreateField(this);
    }
}

void TDataSet::DestroyDefaultFields()
{
    m_fields->Clear();
    m_defaultFields = false;
}

void TDataSet::CheckFieldCompatibility(TField* field, const TDSFieldDesc& desc)
{
    // The comparison is between storage kinds, not exact types: two different types that are
    // stored the same way pass. In the message "expecting" is the type of the field and "actual"
    // the type found in the data.
    if (KindOfFieldType(field->DataType()) != desc.Kind)
        DatabaseErrorFmt("Type mismatch for field '%s', expecting: %s actual: %s",
                         {field->DisplayName(), FieldTypeName(field->DataType()), FieldTypeName(desc.DataType)},
                         this);
}

// Gives each field its place: a slot in the row's record, a slot in the separate calculated
// record, or none for aggregates. A slot of -1 makes ReadRecord return nothing and WriteField
// refuse. An internal calculated field may land in either record, depending on whether the data
// holds a column of its name.
void TDataSet::BindFields()
{
    const TDSLayout* level = Level();
    m_calcLayout = std::make_unique<TDSLayout>();
    Integer expected = 0; // fields made from the data's layout follow its order
    for (TField* field : m_fields->List()) {
        field->m_slot = -1;
        field->m_inCalcRecord = false;
        field->m_storage = TDSKind::None;
        const TFieldKind kind = field->FieldKind();
        Integer index = -1;
        if ((kind == fkData || kind == fkInternalCalc) && level)
            index = level->IndexOf(field->FieldName(), expected);
        if (index >= 0) {
            // The position after the last match is the hint for the next lookup. Fields in the
            // order of the data ask with 0, 1, 2 and so on; a field out of order only moves the
            // hint.
            expected = index + 1;
            const TDSFieldDesc& desc = level->Field(index);
            CheckFieldCompatibility(field, desc);
            field->m_slot = desc.Kind == TDSKind::Nested ? desc.NestedIndex : desc.Slot;
            field->m_storage = desc.Kind;
            // Field numbers start at 1, so the column at index 0 gets number 1. Fields kept in the
            // calculated record get -1 below.
            field->m_fieldNo = index + 1;
            continue;
        }
        // A data field without a column makes opening fail. An internal calculated field that is
        // not found goes on and is stored in the calculated record.
        if (kind == fkData)
            DatabaseErrorFmt("Field '%s' not found", {field->DisplayName()}, this);
        if (kind == fkAggregate)
            continue;
        // Calculated and look-up fields (and internal ones the data does not hold) keep their values beside
        // the row's, recomputed as rows are shown.
        TDSFieldDesc desc;
        desc.Name = field->FieldName();
        desc.DataType = field->DataType();
        desc.Size = field->Size();
        const Integer at = m_calcLayout->Add(desc);
        field->m_slot = m_calcLayout->Field(at).Slot;
        field->m_storage = m_calcLayout->Field(at).Kind;
        field->m_inCalcRecord = true;
        field->m_fieldNo = -1;
    }
}

void TDataSet::UnbindFields()
{
    for (TField* field : m_fields->List()) {
        field->m_slot = -1;
        field->m_inCalcRecord = false;
        field->m_storage = TDSKind::None;
    }
}

// Entering any new state clears m_modified, so an edit starts as unchanged. Setting the state it
// already has does nothing: no event goes out and m_modified is kept.
void TDataSet::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_modified = false;
    DataEvent(deUpdateState, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// The view: the rows in cursor order

void TDataSet::InvalidateView()
{
    // Only marks the view. The rows are collected again at the next SyncView, so several
    // invalidations in a row cost one rebuild.
    m_view.Invalidate();
}

void TDataSet::RebuildView() const
{
    auto* self = const_cast<TDataSet*>(this);
    TDSRow* parent = ParentRowForView();
    // The parent's serial is noted even when the view ends up empty, because SyncView compares it
    // to notice that the parent has moved. Zero stands for no parent row.
    m_viewParent = parent ? parent->Serial : 0;
    if (!Store() || !Level()) {
        m_view.Clear();
        return;
    }
    self->BuildView(m_view);
}

// Brings the view and the cursor up to date before any read, which is why it is const and called
// nearly everywhere. A valid view under the same parent is only updated with its pending changes;
// otherwise it is rebuilt. If the stamp is the same afterwards, the cursor and the calculated
// values still hold and nothing else is done.
void TDataSet::SyncView() const
{
    if (!m_cursorOpen)
        return;
    TDSRow* parent = ParentRowForView();
    const Cardinal parentSerial = parent ? parent->Serial : 0;
    const bool parentChanged = m_viewParent != parentSerial;
    const Integer oldCursor = m_cursor;
    if (m_view.Valid() && !parentChanged) {
        if (m_view.Pending()) {
            auto* self = const_cast<TDataSet*>(this);
            m_view.Update([self](TDSRow& row) { return self->ViewIncludes(row); });
        }
        if (m_view.Stamp() == m_viewStamp)
            return;
    } else {
        RebuildView();
    }
    m_viewStamp = m_view.Stamp();
    m_calcCache.clear();
    const auto count = static_cast<Integer>(m_view.Size());
    if (parentChanged) {
        // A detail follows its header to the header's first line.
        m_cursor = count == 0 ? -1 : 0;
        m_bof = true;
        m_eof = count == 0;
    } else {
        // The cursor follows its row by serial, since a changed order or filter can give the row
        // another index. If the row is gone, the old index is kept within range: with index 4 and
        // 4 rows left the cursor goes to 3, the last row.
        const TDSRow* current = m_cursorSerial != 0 && Store() ? Store()->FindSerial(m_cursorSerial) : nullptr;
        const Integer found = current ? m_view.IndexOf(*current) : -1;
        if (found >= 0)
            m_cursor = found;
        else if (count == 0)
            m_cursor = -1;
        else
            m_cursor = std::clamp<Integer>(oldCursor, 0, count - 1);
        if (count == 0)
            m_bof = m_eof = true;
    }
    RememberCurrent();
}

void TDataSet::RememberCurrent() const
{
    // The serial identifies the row across rebuilds of the view, where an index could not. Zero
    // means that the cursor is on no row.
    const TDSRow* row = m_cursor >= 0 ? m_view.At(size_t(m_cursor)) : nullptr;
    m_cursorSerial = row ? row->Serial : 0;
}

TDSRow* TDataSet::CurrentRow() const
{
    SyncView();
    return m_cursor < 0 ? nullptr : m_view.At(size_t(m_cursor));
}

// During an insert the details belong to the new row, which is not in the view yet. Otherwise they
// belong to the row under the cursor, or to none on a closed or empty dataset.
TDSRow* TDataSet::RowForDetails() const
{
    if (Inserting())
        return m_newRow.get();
    return m_cursorOpen ? CurrentRow() : nullptr;
}

Integer TDataSet::ViewCount() const
{
    if (!m_cursorOpen)
        return 0;
    SyncView();
    // The row being inserted counts as one more here, unlike in RecordCount, since the indexes of
    // this family of methods include it.
    return static_cast<Integer>(m_view.Size()) + (Inserting() ? 1 : 0);
}

Integer TDataSet::CursorIndex() const
{
    if (!m_cursorOpen)
        return -1;
    SyncView();
    return Inserting() ? m_insertPosition : m_cursor;
}

TDSRow* TDataSet::RowAtVirtual(Integer index) const
{
    SyncView();
    return SyncedRowAtVirtual(index);
}

// Turns an index that counts the new row into one of the view. With an insert at position 2,
// indexes 0 and 1 map to themselves, 2 gives null because the new row is not in the view, and 3
// gives view row 2. The caller must have synced the view.
TDSRow* TDataSet::SyncedRowAtVirtual(Integer index) const
{
    if (Inserting()) {
        if (index == m_insertPosition)
            return nullptr;
        if (index > m_insertPosition)
            --index;
    }
    return index < 0 ? nullptr : m_view.At(size_t(index));
}

Integer TDataSet::ActiveBufferRow() const
{
    return m_activeOverride >= 0 ? m_activeOverride : CursorIndex();
}

void TDataSet::SetActiveBufferRow(Integer viewIndex)
{
    if (!m_cursorOpen)
        return;
    // Lets fields be read from another row without moving the cursor. The cursor's own index and
    // any index out of range clear the override, so -1 always means reading at the cursor.
    m_activeOverride = (viewIndex == CursorIndex() || viewIndex < 0 || viewIndex >= ViewCount()) ? -1 : viewIndex;
}

TDSRow* TDataSet::ActiveRow() const
{
    SyncView();
    return SyncedActiveRow();
}

TDSRow* TDataSet::SyncedActiveRow() const
{
    if (m_activeOverride >= 0)
        return SyncedRowAtVirtual(m_activeOverride);
    return Inserting() || m_cursor < 0 ? nullptr : m_view.At(size_t(m_cursor));
}

// Forces a full rebuild before the sources are told, whereas ShowChanges alone takes up just what
// the view has noticed as changed.
void TDataSet::Resync()
{
    CheckActive();
    InvalidateView();
    ShowChanges();
}

void TDataSet::ShowChanges()
{
    SyncView();
    // With rows present both end marks are cleared. For an empty view they stay as they are, and
    // SyncView has already set both if the view became empty.
    if (!m_view.Empty())
        m_bof = m_eof = false;
    m_activeOverride = -1;
    DataEvent(deDataSetChange, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// The cursor

bool TDataSet::Bof() const
{
    if (!m_cursorOpen)
        return true;
    SyncView();
    return m_bof;
}

bool TDataSet::Eof() const
{
    if (!m_cursorOpen)
        return true;
    SyncView();
    return m_eof;
}

bool TDataSet::IsEmpty() const
{
    if (!m_cursorOpen)
        return true;
    // A new row makes the dataset non-empty even before it is posted, so Edit and Delete do not
    // treat an insert into an empty dataset as having no record.
    if (Inserting())
        return false;
    SyncView();
    return m_view.Empty();
}

Integer TDataSet::RecordCount() const
{
    if (!m_cursorOpen)
        return 0;
    SyncView();
    return static_cast<Integer>(m_view.Size());
}

Integer TDataSet::RecNo() const
{
    if (!m_cursorOpen)
        return -1;
    const Integer active = ActiveBufferRow();
    if (Inserting()) {
        // The new record has no number yet and gives -1. Rows after it are numbered as if it were
        // not there: with an insert at position 2, index 3 is view row 2 and so record 3.
        if (active == m_insertPosition)
            return -1;
        return (active > m_insertPosition ? active - 1 : active) + 1;
    }
    return active < 0 ? -1 : active + 1;
}

void TDataSet::SetRecNo(Integer recNo)
{
    // Settling a pending edit can post and reorder rows, so the view is synced afterwards and only
    // then is the number clamped to 1 up to the row count. Asking for the current record fires no
    // scroll events.
    CheckBrowseMode();
    SyncView();
    if (m_view.Empty())
        return;
    recNo = std::clamp<Integer>(recNo, 1, static_cast<Integer>(m_view.Size()));
    if (recNo == m_cursor + 1)
        return;
    BeforeScroll(this);
    MoveTo(recNo - 1);
    m_bof = m_eof = false;
    DataEvent(deDataSetChange, 0);
    AfterScroll(this);
}

// Shared by all cursor moves; m_bof and m_eof are left to the caller because they depend on the
// kind of move. The calculated values are dropped and those of the new row made at once, so
// OnCalcFields has run before the sources and AfterScroll.
void TDataSet::MoveTo(Integer index)
{
    m_cursor = index;
    RememberCurrent();
    m_activeOverride = -1;
    m_calcCache.clear();
    if (TDSRow* row = CurrentRow())
        CalcRecordOf(row);
}

void TDataSet::First()
{
    CheckBrowseMode();
    BeforeScroll(this);
    SyncView();
    MoveTo(m_view.Empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.Empty();
    DataEvent(deDataSetChange, 0);
    AfterScroll(this);
}

void TDataSet::Last()
{
    CheckBrowseMode();
    BeforeScroll(this);
    SyncView();
    // All remaining rows are asked for first, because the last row loaded so far need not be the
    // last one. For an empty view the size minus one gives -1, which is the index for no row.
    if (FetchMoreRows(true))
        SyncView();
    MoveTo(static_cast<Integer>(m_view.Size()) - 1);
    m_eof = true;
    m_bof = m_view.Empty();
    DataEvent(deDataSetChange, 0);
    AfterScroll(this);
}

// Returns the signed number of rows really passed, which can be smaller than asked. With 5 rows
// and the cursor at index 3, MoveBy(3) steps to 4, finds no more rows, sets m_eof and returns 1.
Integer TDataSet::MoveBy(Integer distance)
{
    CheckBrowseMode();
    Integer moved = 0;
    // BeforeScroll comes even when the cursor cannot move; AfterScroll only when it tried.
    BeforeScroll(this);
    SyncView();
    if ((distance > 0 && !m_eof) || (distance < 0 && !m_bof)) {
        m_bof = m_eof = false;
        Integer cursor = m_cursor;
        Integer last = static_cast<Integer>(m_view.Size()) - 1;
        while (distance > 0) {
            if (cursor >= last && cursor >= 0) {
                // The rows fetched may sort anywhere: find the row the walk stands on again.
                const Cardinal serial = m_view.At(size_t(cursor))->Serial;
                if (FetchMoreRows(false)) {
                    SyncView();
                    cursor = ViewIndexOf(serial);
                    last = static_cast<Integer>(m_view.Size()) - 1;
                }
            }
            // m_eof is set when a step past the last row is attempted, not on reaching that row. A
            // loop that calls Next until Eof therefore still visits the last row.
            if (cursor >= last) {
                m_eof = true;
                break;
            }
            ++cursor;
            ++moved;
            --distance;
        }
        while (distance < 0) {
            if (cursor <= 0) {
                m_bof = true;
                break;
            }
            --cursor;
            --moved;
            ++distance;
        }
        if (m_view.Empty())
            m_bof = m_eof = true;
        MoveTo(cursor);
        DataEvent(deDataSetScroll, moved);
        AfterScroll(this);
    }
    return moved;
}

// ---------------------------------------------------------------------------------------------------------------
// Editing

bool TDataSet::CanModify() const
{
    return Active();
}

void TDataSet::CheckCanModify()
{
    if (!CanModify())
        Error(kReadOnly);
}

// Runs the operation until it succeeds or the handler gives up. The action starts as daFail, so
// without a handler the error passes on. Any action other than daFail or daAbort runs the
// operation again, and exceptions that are not EDatabaseError skip the handler.
void TDataSet::CheckOperation(void (TDataSet::*operation)(), TDataSetErrorEvent& errorEvent)
{
    for (;;) {
        try {
            (this->*operation)();
            return;
        } catch (EDatabaseError& error) {
            TDataAction action = daFail;
            if (errorEvent)
                errorEvent(this, &error, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

// Settles pending work before a move or another operation. Open nested datasets go first through
// deCheckBrowseMode, then UpdateRecord lets the controls hand over their text. Only then is
// m_modified read, since that text may be the first change; a changed record is posted and an
// untouched one cancelled.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    if (m_state == dsEdit || m_state == dsInsert) {
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
    } else if (m_state == dsSetKey) {
        Post();
    }
}

void TDataSet::CheckNestedBrowseMode()
{
    // Each nested dataset may post and thereby raise an error, which then stops the operation of
    // the parent as well.
    for (TDataSet* nested : std::vector<TDataSet*>(m_nestedDataSets))
        if (nested->Active())
            nested->CheckBrowseMode();
}

void TDataSet::UpdateRecord()
{
    if (m_state != dsEdit && m_state != dsInsert && m_state != dsSetKey)
        Error(kNotEditing);
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::Edit()
{
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    CheckActive();
    // With no row to edit, Edit starts an insert. The caller then ends up in dsInsert and gets the
    // insert events, not BeforeEdit and AfterEdit.
    if (IsEmpty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    BeforeEdit(this);
    // DoEdit fills the edit buffer while the state is still dsBrowse. SetState comes after it,
    // because from dsEdit on ReadRecord takes its values from that buffer.
    CheckOperation(&TDataSet::DoEdit, OnEditError);
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    AfterEdit(this);
}

void TDataSet::DoEdit()
{
    TDSRow* row = CurrentRow();
    if (!row)
        Error(kEmpty);
    // Editing works on a copy of the record. The row itself stays unchanged until DoPost, so
    // cancelling needs no more than dropping the copy.
    m_editRecord = row->Data;
    m_activeOverride = -1;
    if (HasCalcFields())
        CalculateFields(row, &m_editRecord, m_editCalc);
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    DoInsert(false);
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    DoInsert(true);
    EndInsertAppend();
}

// Everything that can refuse the insert comes before DoInsert: settling the pending edit, the
// check for read-only, and the Before events. An exception from any of them leaves no half-made
// row.
void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    CheckCanModify();
    BeforeInsert(this);
    BeforeScroll(this);
}

void TDataSet::InternalInitRecord(TDSRecordBuilder& builder)
{
    builder.Clear();
    // Literal default expressions ('text' or a number) give a new record its first values.
    const TDSLayout* level = Level();
    for (TField* field : m_fields->List()) {
        const AnsiString expr = Trim(field->DefaultExpression);
        if (expr.empty() || field->m_inCalcRecord || field->m_slot < 0 || !level)
            continue;
        // A quoted default loses its outer quotes and has doubled ones halved, so 'it''s' becomes
        // it's, and it is cut to the field's size. It applies to text storage only; in other
        // fields a quoted expression does not parse as a number and is skipped.
        if (field->m_storage == TDSKind::Text && expr.size() >= 2 && expr.front() == '\'' && expr.back() == '\'') {
            AnsiString text = StringReplace(expr.substr(1, expr.size() - 2), "''", "'", {rfReplaceAll});
            if (field->Size() > 0 && text.size() > static_cast<size_t>(field->Size()))
                text.resize(static_cast<size_t>(field->Size()));
            builder.SetBytes(field->m_slot, text);
            continue;
        }
        double number;
        // An expression that is neither a quoted text nor a number, such as a function call, sets
        // nothing and the field starts as null.
        if (!TryStrToFloat(expr, number))
            continue;
        if (field->m_storage == TDSKind::Integer)
            builder.SetInteger(field->m_slot, Round(number));
        else if (field->m_storage == TDSKind::Float)
            builder.SetFloat(field->m_slot, number);
        else if (field->m_storage == TDSKind::Bcd)
            builder.SetInteger(field->m_slot, Currency(number).Scaled());
    }
}

void TDataSet::DoInsert(bool append)
{
    SyncView();
    TDSRecordBuilder builder(*Level());
    InternalInitRecord(builder);
    m_editRecord = builder.Finish();
    // The log size is taken before the row is created. It is handed to DiscardRow on cancel and to
    // InternalPost on post, so it must describe the log as it was before this insert.
    m_newRowLogPosition = Store()->LogSize();
    m_newRow = NewDetachedRow(m_editRecord);
    m_appending = append;
    // The new row takes the place of the cursor's row and pushes it down: with the cursor at 2 it
    // gets index 2 and the old row is seen at 3. Append, or an empty view, puts it after the last
    // row.
    m_insertPosition = append || m_view.Empty() ? static_cast<Integer>(m_view.Size()) : std::max(m_cursor, 0);
    m_activeOverride = -1;
    if (append) {
        m_bof = false;
        m_eof = true;
    }
}

void TDataSet::EndInsertAppend()
{
    SetState(dsInsert);
    if (HasCalcFields())
        CalculateFields(nullptr, &m_editRecord, m_editCalc);
    try {
        DoOnNewRecord();
    } catch (...) {
        // An error in OnNewRecord undoes the insert, but only if the handler has not already left
        // dsInsert by itself, for example by cancelling.
        if (m_state == dsInsert) {
            InternalCancel(std::move(m_newRow));
            m_newRow.reset();
            m_editRecord = {};
            SetState(dsBrowse);
            Resync();
        }
        throw;
    }
    // Values set by OnNewRecord do not count as changes by the user. CheckBrowseMode therefore
    // cancels a new record nobody has touched instead of posting it.
    m_modified = false;
    DataEvent(deDataSetChange, 0);
    AfterInsert(this);
    AfterScroll(this);
}

void TDataSet::DoOnNewRecord()
{
    OnNewRecord(this);
}

std::unique_ptr<TDSRow> TDataSet::NewDetachedRow(TDSRecord record)
{
    return Store()->NewDetachedRow(std::move(record), nullptr, 0);
}

// In dsSetKey this base version only flushes the controls and returns. The edit buffers are
// cleared and the state changed after DoPost has succeeded, so a refused post leaves the user in
// the same edit with the values entered.
void TDataSet::Post()
{
    UpdateRecord();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    BeforePost(this);
    CheckOperation(&TDataSet::DoPost, OnPostError);
    m_editRecord = {};
    m_editCalc = {};
    SetState(dsBrowse);
    ShowChanges();
    AfterPost(this);
}

void TDataSet::DoPost()
{
    // Required fields are checked before the internal calculated ones are computed, and both come
    // before the store is touched.
    CheckRequiredFields();
    CalculateInternalFields();
    if (m_state == dsEdit) {
        TDSRow* row = CurrentRow();
        if (!row)
            Error("Record not found");
        InternalPost(m_editRecord, row, nullptr, nullptr, 0);
        return;
    }
    // The serial is read now because ownership of the row passes to InternalPost below. Afterwards
    // it is how the cursor finds the posted row.
    const Cardinal serial = m_newRow ? m_newRow->Serial : 0;
    m_newRow->Data = m_editRecord;
    // The row at the insert position is looked up in an up-to-date view, as it tells InternalPost
    // what the new row goes in front of. For an appended row it stays null.
    SyncView();
    TDSRow* before = nullptr;
    if (!m_appending && m_insertPosition >= 0)
        before = m_view.At(size_t(m_insertPosition));
    InternalPost(m_editRecord, nullptr, std::move(m_newRow), before, m_newRowLogPosition);
    m_newRow.reset();
    // The cursor moves to the posted row wherever the order files it.
    m_cursorSerial = serial;
    SyncView();
}

// Posting and deleting are refused here as read-only; a dataset that can store changes has to
// override both.
void TDataSet::InternalPost(TDSRecord, TDSRow*, std::unique_ptr<TDSRow>, TDSRow*, size_t)
{
    Error(kReadOnly);
}

void TDataSet::InternalDelete(TDSRow&)
{
    Error(kReadOnly);
}

// Takes over the new row and gives it back to the store with the log position from before the
// insert. With no row or no store there is nothing to undo.
void TDataSet::InternalCancel(std::unique_ptr<TDSRow> newRow)
{
    if (newRow && Store())
        Store()->DiscardRow(std::move(newRow), m_newRowLogPosition);
}

void TDataSet::CheckRequiredFields()
{
    for (TField* field : m_fields->List())
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull()) {
            field->FocusControl();
            DatabaseErrorFmt("Field '%s' must have a value", {field->DisplayName()});
        }
}

void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    BeforeCancel(this);
    // Only an insert has something to undo in the store. For an edit the row was never written to,
    // so dropping the buffers below restores the old values.
    if (m_state == dsInsert) {
        InternalCancel(std::move(m_newRow));
        m_newRow.reset();
    }
    m_editRecord = {};
    m_editCalc = {};
    SetState(dsBrowse);
    ShowChanges();
    AfterCancel(this);
}

void TDataSet::Delete()
{
    CheckActive();
    // Deleting a record that is still being inserted just cancels it, so the delete events do not
    // run.
    if (m_state == dsInsert || m_state == dsSetKey) {
        Cancel();
        return;
    }
    if (IsEmpty())
        Error(kEmpty);
    DataEvent(deCheckBrowseMode, 0);
    BeforeDelete(this);
    BeforeScroll(this);
    CheckOperation(&TDataSet::DoDelete, OnDeleteError);
    m_editRecord = {};
    SetState(dsBrowse);
    ShowChanges();
    AfterDelete(this);
    AfterScroll(this);
}

void TDataSet::DoDelete()
{
    CheckCanModify();
    TDSRow* row = CurrentRow();
    if (!row)
        Error(kEmpty);
    // The next row takes the deleted one's place under the cursor.
    m_cursorSerial = 0;
    InternalDelete(*row);
    // With no serial to look up, SyncView keeps the old index within range. Deleting index 2 of 5
    // rows leaves the cursor at 2, on the former row 3; deleting the last one at index 4 moves it
    // to 3.
    SyncView();
}

void TDataSet::ClearFields()
{
    if (m_state != dsEdit && m_state != dsInsert)
        Error(kNotEditing);
    TDSRecordBuilder builder(*Level());
    builder.Assign(m_editRecord);
    for (TField* field : m_fields->List())
        if (!field->m_inCalcRecord && field->m_slot >= 0 && field->m_storage != TDSKind::Nested &&
            field->FieldKind() == fkData)
            builder.SetNull(field->m_slot);
    m_editRecord = builder.Finish();
    DataEvent(deRecordChange, 0);
}

void TDataSet::SetFields(std::initializer_list<Variant> values)
{
    Integer i = 0;
    for (const Variant& value : values) {
        if (i >= FieldCount())
            break;
        // An empty variant leaves its field alone but still uses up its position, so later values
        // keep matching their fields. Values beyond the last field are ignored.
        if (!value.IsEmpty())
            m_fields->Fields(i)->SetValue(value);
        ++i;
    }
}

void TDataSet::AppendRecord(std::initializer_list<Variant> values)
{
    Append();
    SetFields(values);
    Post();
}

void TDataSet::InsertRecord(std::initializer_list<Variant> values)
{
    Insert();
    SetFields(values);
    Post();
}

void TDataSet::Refresh()
{
    // Pending changes are posted or cancelled first, because Resync afterwards shows the rows as
    // the refreshed store holds them.
    CheckBrowseMode();
    BeforeRefresh(this);
    InternalRefresh();
    Resync();
    AfterRefresh(this);
}

// ---------------------------------------------------------------------------------------------------------------
// Fields by name

TField* TDataSet::FieldByName(const AnsiString& name) const
{
    TField* field = m_fields->FindField(name);
    if (!field)
        DatabaseErrorFmt("Field '%s' not found", {name}, this);
    return field;
}

TField* TDataSet::FindField(const AnsiString& name) const
{
    return m_fields->FindField(name);
}

TField* TDataSet::FieldByNumber(Integer fieldNo) const
{
    return m_fields->FieldByNumber(fieldNo);
}

// Appends to the list without clearing it. Names are split at semicolons and trimmed, and blank
// parts are skipped: "ID; Name;" gives ID and Name. An unknown name raises an error.
void TDataSet::GetFieldList(std::vector<TField*>& list, const AnsiString& fieldNames) const
{
    size_t start = 0;
    while (start <= fieldNames.size()) {
        size_t end = fieldNames.find(';', start);
        if (end == AnsiString::npos)
            end = fieldNames.size();
        const AnsiString name = Trim(fieldNames.substr(start, end - start));
        if (!name.empty())
            list.push_back(FieldByName(name));
        start = end + 1;
    }
}

Variant TDataSet::FieldValues(const AnsiString& fieldNames) const
{
    std::vector<TField*> fields;
    GetFieldList(fields, fieldNames);
    // One name gives the plain value, several give an array in the order of the names.
    // SetFieldValues expects the same shape.
    if (fields.size() == 1)
        return fields[0]->Value();
    std::vector<Variant> values;
    for (TField* field : fields)
        values.push_back(field->Value());
    return VarArrayOf(std::span<const Variant>(values));
}

void TDataSet::SetFieldValues(const AnsiString& fieldNames, const Variant& value)
{
    std::vector<TField*> fields;
    GetFieldList(fields, fieldNames);
    if (fields.size() == 1) {
        fields[0]->SetValue(value);
        return;
    }
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i]->SetValue(value[static_cast<Integer>(i)]);
}

void TDataSet::GetFieldNames(TStrings* list) const
{
    list->Clear();
    // Without field objects, as on a dataset not opened yet, the names come from the definitions.
    if (m_fields->Count() > 0) {
        for (TField* field : m_fields->List())
            list->Add(field->FieldName());
        return;
    }
    for (Integer i = 0; i < m_fieldDefs->Count(); ++i)
        list->Add(m_fieldDefs->Items(i)->Name);
}

// ---------------------------------------------------------------------------------------------------------------
// Field values

const TDSRecord* TDataSet::ReadRecord(const TField* field) const
{
    if (!m_cursorOpen || field->m_slot < 0)
        return nullptr;
    // These states are handled before SyncView because the row in question is the one being worked
    // on, not the cursor's. A filter may also run while the view is being built, where syncing
    // again would re-enter it. Calculated fields have no record during filtering.
    switch (m_state) {
    case dsCalcFields:
    case dsInternalCalc:
        if (m_calcData)
            return field->m_inCalcRecord ? m_calcTarget : m_calcData;
        break;
    case dsFilter:
        if (m_filterRow)
            return field->m_inCalcRecord ? nullptr : &m_filterRow->Data;
        break;
    default:
        break;
    }
    SyncView();
    const bool onCursor = m_activeOverride < 0;
    // The edit buffer stands in for the cursor's row only. With an override set, other rows show
    // their stored values even during an edit.
    if (onCursor && (m_state == dsEdit || m_state == dsInsert))
        return field->m_inCalcRecord ? (m_editCalc ? &m_editCalc : nullptr) : &m_editRecord;
    TDSRow* row = SyncedActiveRow();
    if (!row)
        return nullptr;
    return field->m_inCalcRecord ? CalcRecordOf(row) : &row->Data;
}

const TDSRecord* TDataSet::ReadOldRecord(const TField* field) const
{
    if (!m_cursorOpen || field->m_slot < 0 || field->m_inCalcRecord)
        return nullptr;
    const TDSRow* row = ActiveRow();
    // A row that was never in the original data has no old values. For other rows the saved
    // original is used, or the current data when no original was kept because nothing changed.
    if (!row || row->Status == usInserted || (row->Deleted() && row->WasInserted))
        return nullptr;
    return row->Original ? &row->Original : &row->Data;
}

void TDataSet::WriteField(TField* field, const TDSValue& value)
{
    if (!m_cursorOpen)
        Error(kClosed);
    if (field->m_slot < 0 || field->m_storage == TDSKind::Nested)
        field->AccessError(FieldTypeName(field->DataType()));
    const TFieldKind kind = field->FieldKind();
    const bool calcState = m_state == dsCalcFields || m_state == dsInternalCalc;
    // An override makes the fields stand on some other row, so a write would end up in the wrong
    // record; it counts as not editing.
    const bool editState = (m_state == dsEdit || m_state == dsInsert) && m_activeOverride < 0;

    TDSRecord* target = nullptr;
    // The layout has to belong to the record chosen below, since the same slot number means
    // different fields in the two layouts.
    const TDSLayout* layout = field->m_inCalcRecord ? m_calcLayout.get() : Level();
    TDSRow* overwriteRow = nullptr;
    if (calcState && m_calcData) {
        if (field->m_inCalcRecord)
            target = m_calcTarget;
        else if (kind == fkInternalCalc) {
            // An internal calculated value goes into the edit buffer when that is what is being
            // calculated. For a row that is only shown, the store replaces the record of the row
            // instead.
            if (m_calcData == &m_editRecord)
                target = &m_editRecord;
            else
                overwriteRow = m_calcRow;
        }
    } else if (editState) {
        target = field->m_inCalcRecord ? &m_editCalc : &m_editRecord;
    }
    if (!target && !overwriteRow)
        Error(kNotEditing);
    if (field->ReadOnly() && !calcState && m_state != dsFilter && m_state != dsSetKey)
        DatabaseErrorFmt("Field '%s' cannot be modified", {field->DisplayName()});

    // OnValidate sees the proposed value; an exception leaves the old one in place.
    const bool validate = kind == fkData && editState && field->OnValidate;
    // The edit buffer, once its own, takes a value of the same size in place (a row's record is never written
    // over: its views hear of its changes first).
    if (target && !validate && target->WriteInPlace(field->m_slot, value)) {
        FieldWritten(field, kind, calcState);
        return;
    }
    // Builds a changed copy and leaves the current record as it is, so an exception from
    // OnValidate loses nothing.
    TDSRecord proposed = (overwriteRow ? overwriteRow->Data : *target).WithValue(*layout, field->m_slot, value);

    if (validate) {
        // The previous pointer is kept and put back on both ways out, so a handler that assigns
        // the same field again can validate inside this validation.
        const TDSRecord* saved = field->m_validating;
        field->m_validating = &proposed;
        try {
            field->OnValidate(field);
        } catch (...) {
            field->m_validating = saved;
            throw;
        }
        field->m_validating = saved;
    }
    if (overwriteRow) {
        Store()->OverwriteRow(*overwriteRow, std::move(proposed));
        return;
    }
    *target = std::move(proposed);
    FieldWritten(field, kind, calcState);
}

void TDataSet::FieldWritten(TField* field, TFieldKind kind, bool calcState)
{
    // Writes made while calculating raise no events. Otherwise each one would reach deFieldChange,
    // which starts another calculation.
    if (calcState || m_state == dsFilter || m_state == dsNewValue)
        return;
    if (kind == fkData || kind == fkInternalCalc)
        m_modified = true;
    // OnChange runs before deFieldChange, and it is that event which recomputes the calculated
    // fields. A handler therefore still reads their earlier values.
    field->OnChange(field);
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

// ---------------------------------------------------------------------------------------------------------------
// Calculated fields

const TDSRecord* TDataSet::CalcRecordOf(TDSRow* row) const
{
    if (!HasCalcFields() || !row)
        return nullptr;
    // Values are kept per row serial. The returned pointer leads into the cache, so it is good
    // only until the cache is cleared, which MoveTo and a changed view do.
    auto it = m_calcCache.find(row->Serial);
    if (it != m_calcCache.end())
        return &it->second;
    TDSRecord record;
    const_cast<TDataSet*>(this)->CalculateFields(row, &row->Data, record);
    return &m_calcCache.emplace(row->Serial, std::move(record)).first->second;
}

void TDataSet::CalculateFields(TDSRow* row, const TDSRecord* data, TDSRecord& calcRecord)
{
    TDSRecordBuilder empty(*m_calcLayout);
    // The target is blanked first, so a field the handler does not set reads as null. A call from
    // inside another calculation stops here, which keeps OnCalcFields from recursing.
    calcRecord = empty.Finish();
    if (m_calculating)
        return;
    m_calculating = true;
    TDSRow* savedRow = m_calcRow;
    const TDSRecord* savedData = m_calcData;
    TDSRecord* savedTarget = m_calcTarget;
    m_calcRow = row;
    m_calcData = data;
    m_calcTarget = &calcRecord;
    // The temporary state lives inside the try, so it is restored before the catch block puts the
    // pointers back. Field writes in between go to m_calcTarget.
    try {
        TTempState temp(m_state, dsCalcFields);
        for (TField* field : m_fields->List()) {
            if (field->FieldKind() != fkLookup || !field->LookupDataSet || field->KeyFields.empty())
                continue;
            // Look-ups are filled before OnCalcFields, so the handler can use their results. With
            // several key fields FieldValues passes an array, with one the plain value.
            field->SetValue(field->LookupDataSet->Lookup(field->LookupKeyFields, FieldValues(field->KeyFields),
                                                          field->LookupResultField));
        }
        OnCalcFields(this);
    } catch (...) {
        m_calcRow = savedRow;
        m_calcData = savedData;
        m_calcTarget = savedTarget;
        m_calculating = false;
        throw;
    }
    m_calcRow = savedRow;
    m_calcData = savedData;
    m_calcTarget = savedTarget;
    m_calculating = false;
}

void TDataSet::CalculateInternalFields()
{
    // Internal calculated values are stored with the row: OnCalcFields fills them as the row is posted.
    bool any = false;
    for (TField* field : m_fields->List())
        if (field->FieldKind() == fkInternalCalc && !field->m_inCalcRecord)
            any = true;
    if (!any || !OnCalcFields || m_calculating)
        return;
    m_calculating = true;
    const TDSRecord* savedData = m_calcData;
    TDSRecord* savedTarget = m_calcTarget;
    // The handler also assigns ordinary calculated fields, and those writes go to this copy and
    // are dropped. Internal ones reach the edit record, because m_calcData points to it.
    TDSRecord scratch = m_editCalc;
    m_calcData = &m_editRecord;
    m_calcTarget = &scratch;
    try {
        TTempState temp(m_state, dsInternalCalc);
        OnCalcFields(this);
    } catch (...) {
        m_calcData = savedData;
        m_calcTarget = savedTarget;
        m_calculating = false;
        throw;
    }
    m_calcData = savedData;
    m_calcTarget = savedTarget;
    m_calculating = false;
}

void TDataSet::UpdateCalcFields()
{
    if (!HasCalcFields() || !AutoCalcFields || (m_state != dsEdit && m_state != dsInsert))
        return;
    // A new record has no row in the view, so null is passed and the values come from the edit
    // buffer alone.
    CalculateFields(Inserting() ? nullptr : CurrentRow(), &m_editRecord, m_editCalc);
}

// ---------------------------------------------------------------------------------------------------------------
// Notifications

void TDataSet::DataEvent(TDataEvent event, intptr_t info)
{
    bool notifyDetails = false;
    switch (event) {
    case deFieldChange: {
        const auto* field = reinterpret_cast<const TField*>(info);
        if (field && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc))
            m_modified = true;
        // Calculated fields are brought up to date before the sources are told, so controls redraw
        // with the new values.
        UpdateCalcFields();
        break;
    }
    case deCheckBrowseMode:
        CheckNestedBrowseMode();
        break;
    case deDataSetChange:
    case deDataSetScroll:
        notifyDetails = true;
        break;
    default:
        break;
    }
    if (!ControlsDisabled() && m_state != dsBlockRead) {
        for (TDataSource* source : std::vector<TDataSource*>(m_dataSources))
            source->DataEvent(event, info);
        if (notifyDetails)
            NotifyNested();
    } else if ((event == deUpdateState && m_state == dsInactive) || event == deLayoutChange) {
        // With controls disabled most events are dropped, but closing or a change of layout is
        // remembered. EnableControls then sends deLayoutChange in place of the plain
        // deDataSetChange.
        m_enableEvent = deLayoutChange;
    }
}

void TDataSet::NotifyNested()
{
    for (TDataSet* nested : std::vector<TDataSet*>(m_nestedDataSets))
        if (nested->Active())
            nested->ParentScrolled();
}

void TDataSet::ParentScrolled()
{
    TDSRow* parent = ParentRowForView();
    const Cardinal serial = parent ? parent->Serial : 0;
    // Compared with its own serial and not with m_viewParent, because a read between the parent's
    // move and this call may already have synced the view to the new parent. AfterScroll fires
    // only when the parent row really changed.
    const bool moved = serial != m_notifiedParent;
    m_notifiedParent = serial;
    SyncView();
    if (moved)
        m_activeOverride = -1;
    DataEvent(deDataSetChange, 0);
    if (moved)
        AfterScroll(this);
}

void TDataSet::DisableControls()
{
    // Only the outermost call records the state and the default event; nested calls just count.
    // Each needs its own EnableControls.
    if (m_disableCount == 0) {
        m_disableState = m_state;
        m_enableEvent = deDataSetChange;
    }
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    // Only the states at both ends count: going from dsBrowse to dsEdit and back while disabled
    // sends no deUpdateState. The second event is sent only if the dataset was active then and is
    // active now.
    if (m_disableState != m_state)
        DataEvent(deUpdateState, 0);
    if (m_disableState != dsInactive && m_state != dsInactive)
        DataEvent(m_enableEvent, 0);
}

void TDataSet::EnableConstraints()
{
    if (m_constraintsDisabled > 0)
        --m_constraintsDisabled;
}

bool TDataSet::IsLinkedTo(const TDataSource* dataSource) const
{
    // A data source reaches this dataset directly or through the masters of the datasets it shows.
    for (const TDataSet* ds = dataSource ? dataSource->DataSet() : nullptr; ds; ds = ds->ParentDataSet())
        if (ds == this)
            return true;
    return false;
}

void TDataSet::AddDataSource(TDataSource* source)
{
    if (std::find(m_dataSources.begin(), m_dataSources.end(), source) == m_dataSources.end())
        m_dataSources.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source)
{
    std::erase(m_dataSources, source);
}

// ---------------------------------------------------------------------------------------------------------------
// Nesting

void TDataSet::SetDataSetField(TDataSetField* field)
{
    if (field == m_dataSetField)
        return;
    if (field && field->DataSet() == this)
        Error("A dataset can't be nested in itself");
    CheckInactive();
    if (m_dataSetField)
        DetachFromDataSetField();
    if (!field)
        return;
    // A field holds one nested dataset, so the previous one is closed and unlinked before this one
    // takes its place. This dataset must be closed itself, as checked above.
    if (field->m_nestedDataSet && field->m_nestedDataSet != this)
        field->m_nestedDataSet->DetachFromDataSetField();
    field->m_nestedDataSet = this;
    m_dataSetField = field;
    if (TDataSet* master = field->DataSet())
        if (std::find(master->m_nestedDataSets.begin(), master->m_nestedDataSets.end(), this) ==
            master->m_nestedDataSets.end())
            master->m_nestedDataSets.push_back(this);
}

void TDataSet::DetachFromDataSetField()
{
    if (!m_dataSetField)
        return;
    if (Active()) {
        if (m_destroying)
            CloseForDestruction();
        else
            Close();
    }
    if (TDataSet* master = m_dataSetField->DataSet())
        std::erase(master->m_nestedDataSets, this);
    if (m_dataSetField->m_nestedDataSet == this)
        m_dataSetField->m_nestedDataSet = nullptr;
    m_dataSetField = nullptr;
    // Cleared so that a mark left by this master does not open the dataset together with a later
    // one.
    m_reopenWithParent = false;
}

void TDataSet::AddNested(TDataSet* master, TDataSet* nested)
{
    if (std::find(master->m_nestedDataSets.begin(), master->m_nestedDataSets.end(), nested) ==
        master->m_nestedDataSets.end())
        master->m_nestedDataSets.push_back(nested);
}

void TDataSet::RemoveNested(TDataSet* master, TDataSet* nested)
{
    std::erase(master->m_nestedDataSets, nested);
}

TDataSet* TDataSet::ParentDataSet() const
{
    return m_dataSetField ? m_dataSetField->DataSet() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Filters

void TDataSet::SetFilter(const AnsiString& filter)
{
    if (filter == m_filterText)
        return;
    m_filterText = filter;
    // The text is stored in any case, but rows are collected again only when the filter is in
    // effect on an open dataset. The cursor then goes to the first row.
    if (Active() && m_filtered) {
        CheckBrowseMode();
        InvalidateView();
        First();
    }
}

void TDataSet::SetFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    // A pending edit is settled while the old setting still holds. If posting raises an error,
    // m_filtered stays unchanged and the view remains as it was.
    if (Active())
        CheckBrowseMode();
    m_filtered = filtered;
    if (Active()) {
        InvalidateView();
        First();
    }
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    if (options == m_filterOptions)
        return;
    m_filterOptions = options;
    if (Active() && m_filtered) {
        CheckBrowseMode();
        InvalidateView();
        First();
    }
}
