/*
 * Implements a dataset that keeps its rows in a TDSStore in memory and shows them through a
 * sorted, filtered view. A top-level dataset holds the store itself, possibly shared with clones,
 * while a nested one reaches it by asking its master, level by level, and finds its rows under the
 * master's current row. Opening takes a store already in place or asks OpenData for one, then
 * derives the field definitions from the layout. Edits go through the store, which keeps the
 * change log used by undo, save points and deltas; with LogChanges off they are committed at once.
 * Code that changes order, filter or rows must then invalidate the view or resync.
 */
#include "platform/data/DBClient.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <typeinfo>

namespace {

const char* const kNoData = "Missing data provider or data packet";

// Cuts the list at semicolons, trims each piece and drops empty ones, so "A; B;;" gives A and B,
// and an empty string gives an empty list.
std::vector<AnsiString> SplitNames(const AnsiString& names)
{
    std::vector<AnsiString> result;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == AnsiString::npos)
            end = names.size();
        const AnsiString name = Trim(names.substr(start, end - start));
        if (!name.empty())
            result.push_back(name);
        // Stepping past the end stops the loop: for "A;B" (size 3) start runs 0, 2, 4, and 4 is
        // beyond the size.
        start = end + 1;
    }
    return result;
}

bool ContainsName(const std::vector<AnsiString>& names, const AnsiString& name)
{
    return std::any_of(names.begin(), names.end(), [&](const AnsiString& n) { return SameFieldName(n, name); });
}

// These two names stand for the store's own order. They need no entry in the index definitions and
// yield no sort keys.
bool IsDefaultOrder(const AnsiString& name)
{
    return AnsiSameText(name, "DEFAULT_ORDER") || AnsiSameText(name, "CHANGEINDEX");
}

} // namespace

TCustomClientDataSet::TCustomClientDataSet(TComponent* owner)
    : TDataSet(owner), m_indexDefs(std::make_unique<TIndexDefs>(this))
{
}

TCustomClientDataSet::~TCustomClientDataSet()
{
    // Closed here, while this class still exists, when nobody ran BeforeDestruction.
    CloseForDestruction();
    // Comes after the close, because InternalClose still looks at m_cloneMaster to decide what to
    // let go.
    ForgetCloneMaster();
}

// Undoes both ties to the master, the nested registration and the free notification, before
// dropping the pointer they need. Without a master it does nothing, so callers need not check
// first.
void TCustomClientDataSet::ForgetCloneMaster()
{
    if (!m_cloneMaster)
        return;
    RemoveNested(m_cloneMaster, this);
    m_cloneMaster->RemoveFreeNotification(this);
    m_cloneMaster = nullptr;
    m_cloneNestedIndex = -1;
}

void TCustomClientDataSet::Notification(TComponent* component, TOperation operation)
{
    TDataSet::Notification(component, operation);
    if (operation != opRemove)
        return;
    // The master is going away by itself, so the pointer is only cleared here. Calling back into
    // it, as ForgetCloneMaster does, would reach an object being destroyed.
    if (component == m_cloneMaster) {
        m_cloneMaster = nullptr;
        m_cloneNestedIndex = -1;
    }
    if (component == m_remoteServer)
        m_remoteServer = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Where the rows are

TCustomClientDataSet* TCustomClientDataSet::NestedMaster() const
{
    // A clone of a nested dataset has its master set directly, and that takes precedence over a
    // dataset field. A null result means this dataset is top-level, or that its field's dataset is
    // not a client dataset.
    if (m_cloneMaster)
        return m_cloneMaster;
    TDataSetField* field = DataSetField();
    TDataSet* master = field ? field->DataSet() : nullptr;
    if (!master)
        return nullptr;
    // Asked at every step through the rows: the usual master's exact type spares the general cast.
    if (typeid(*master) == typeid(TClientDataSet))
        return static_cast<TClientDataSet*>(master);
    return dynamic_cast<TCustomClientDataSet*>(master);
}

// Tells which nested layout of the master's level describes these rows, or -1 when there is none.
// The position is looked up by field name unless InternalOpen has already stored it.
Integer TCustomClientDataSet::NestedIndex() const
{
    if (m_cloneMaster)
        return m_cloneNestedIndex;
    // A stored index is used as it is, which spares the name lookup on each call; without a
    // dataset field the result is the stored value, normally -1.
    if (m_nestedIndex >= 0 || !DataSetField())
        return m_nestedIndex;
    TDataSetField* field = DataSetField();
    const TDSLayout* level = field->DataSet() ? LevelOf(field->DataSet()) : nullptr;
    if (!level)
        return -1;
    const Integer index = level->IndexOf(field->FieldName());
    return index >= 0 ? level->Field(index).NestedIndex : -1;
}

// Climbs from master to master until it reaches a dataset without one, whose m_store serves the
// whole chain. The result is null while that dataset has no data.
TDSStore* TCustomClientDataSet::Store() const
{
    if (TCustomClientDataSet* master = NestedMaster())
        return master->Store();
    return m_store.get();
}

// Finds the layout by climbing to the top and then stepping down one nested layout per level. For
// lines nested in orders, the master returns the orders layout and Nested(index) is the lines
// layout. The pointer refers into the store's layout, so it must not be kept after the store is
// released.
const TDSLayout* TCustomClientDataSet::Level() const
{
    if (TCustomClientDataSet* master = NestedMaster()) {
        const TDSLayout* level = master->Level();
        const Integer index = NestedIndex();
        if (!level || index < 0 || index >= level->NestedCount())
            return nullptr;
        return &level->Nested(index);
    }
    return m_store ? &m_store->Layout() : nullptr;
}

TDSRow* TCustomClientDataSet::ParentRowForView() const
{
    // Null has two meanings here: a top-level dataset, which needs no parent, or a detail whose
    // master is closed or has no row. Callers tell them apart by testing NestedMaster() first.
    if (TCustomClientDataSet* master = NestedMaster())
        return master->Active() ? DetailParentOf(master) : nullptr;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Opening

void TCustomClientDataSet::InternalOpen()
{
    // The rows come from one of three places: the master through a dataset field, the master of a
    // cloned nested dataset, or this dataset's own store.
    if (DataSetField() && !m_cloneMaster) {
        if (!NestedMaster())
            DatabaseError("A nested dataset needs a client dataset as its master", this);
        // Cleared first because NestedIndex() returns a stored value unchecked; the next line then
        // makes a fresh lookup by name.
        m_nestedIndex = -1;
        m_nestedIndex = NestedIndex();
        if (m_nestedIndex < 0)
            DatabaseErrorFmt("Field '%s' not found", {DataSetField()->FieldName()}, this);
    } else if (m_cloneMaster) {
        if (!m_cloneMaster->Active())
            DatabaseError("Cannot perform this operation on a closed dataset", m_cloneMaster);
        // Registers the clone with the master; ForgetCloneMaster takes the registration back.
        AddNested(m_cloneMaster, this);
    } else if (!m_store) {
        // Reached only when no store is in place. CreateDataSet, SetDataStore and CloneCursor set
        // m_store before they call Open, so their data is not requested again.
        m_store = OpenData();
        if (!m_store)
            DatabaseError(kNoData, this);
    }
    if (!m_indexName.empty())
        CheckIndexName(m_indexName);
    // The definitions are rebuilt from the layout, so they describe the rows actually held,
    // whatever was defined before opening.
    FieldDefs()->Clear();
    if (const TDSLayout* level = Level())
        LayoutToFieldDefs(*level, FieldDefs());
}

void TCustomClientDataSet::InternalClose()
{
    // A provider serving packets keeps its query open until the last packet: closing before that lets it go. A
    // server that cannot be reached any more has let go already.
    if (m_store && !m_fetchedAll && m_packetRecords > 0 && !NestedMaster() && !m_cloneMaster &&
        !m_providerName.empty()) {
        // A failure here must not stop the close, since the state below still has to be reset.
        try {
            RequestRecords(0, grReset);
        } catch (const Exception&) {
        }
    }
    // A closed client dataset lets go of its data (clones keep what they share).
    if (!NestedMaster())
        m_store.reset();
    // Forces the next open to look up the index again, as the master may then have another layout.
    m_nestedIndex = -1;
    m_sentIds.clear();
    m_sent = false;
    // With nothing left to fetch, closing again sends no further reset request.
    m_fetchedAll = true;
}

// Turns each field description into a definition, translating the attribute bits one by one, and
// calls itself for nested layouts. BuildLayout does the reverse, so an attribute added to one
// needs its counterpart in the other.
void TCustomClientDataSet::LayoutToFieldDefs(const TDSLayout& layout, TFieldDefs* defs) const
{
    for (Integer i = 0; i < layout.Count(); ++i) {
        const TDSFieldDesc& desc = layout.Field(i);
        TFieldDef* def = defs->AddFieldDef();
        def->Name = desc.Name;
        def->DataType = desc.DataType;
        def->Size = desc.Size;
        def->Precision = desc.Precision;
        def->SetRequired(desc.Attributes & dsaRequired);
        if (desc.Attributes & dsaReadOnly)
            def->Attributes.Include(faReadonly);
        if (desc.Attributes & dsaHidden)
            def->Attributes.Include(faHiddenCol);
        if (desc.Attributes & dsaFixedChar)
            def->Attributes.Include(faFixed);
        def->InternalCalcField = desc.Attributes & dsaInternalCalc;
        if (desc.NestedIndex >= 0)
            LayoutToFieldDefs(layout.Nested(desc.NestedIndex), def->ChildDefs());
    }
}

void TCustomClientDataSet::BuildFieldDefs(TFieldDefs* defs, TDataSet* dataSet) const
{
    // Definitions from persistent fields: data and internal calculated ones, nested datasets through the
    // datasets nested in their dataset fields.
    for (TField* field : dataSet->Fields()->List()) {
        // Lookup and ordinary calculated fields are left out because their values are not stored
        // in the row.
        if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc)
            continue;
        TFieldDef* def = defs->AddFieldDef();
        def->Name = field->FieldName();
        def->DataType = field->DataType();
        def->Size = field->Size();
        if (auto* bcd = dynamic_cast<TBCDField*>(field))
            def->Precision = bcd->Precision;
        def->SetRequired(field->Required());
        def->InternalCalcField = field->FieldKind() == fkInternalCalc;
        if (auto* nestedField = dynamic_cast<TDataSetField*>(field); nestedField && nestedField->NestedDataSet()) {
            TDataSet* nested = nestedField->NestedDataSet();
            // Definitions the nested dataset already has win; only without them are its persistent
            // fields read, by the same method one level down.
            if (nested->FieldDefs()->Count() > 0)
                def->ChildDefs()->Assign(nested->FieldDefs());
            else
                BuildFieldDefs(def->ChildDefs(), nested);
        }
    }
}

// Builds the layout for a new store from field definitions, recursing into nested datasets. The
// dataset may be null: then child definitions are taken only from the definitions themselves and
// no run-time fields are added.
std::unique_ptr<TDSLayout> TCustomClientDataSet::BuildLayout(TFieldDefs* defs, TDataSet* dataSet) const
{
    auto layout = std::make_unique<TDSLayout>();
    for (Integer i = 0; i < defs->Count(); ++i) {
        TFieldDef* def = defs->Items(i);
        if (def->DataType == ftUnknown)
            DatabaseErrorFmt("Field '%s' is of an unknown type", {def->Name}, this);
        TDSFieldDesc desc;
        desc.Name = def->Name;
        desc.DataType = def->DataType;
        desc.Size = def->Size;
        desc.Precision = def->Precision;
        if (def->Required())
            desc.Attributes |= dsaRequired;
        if (def->Attributes.Contains(faReadonly))
            desc.Attributes |= dsaReadOnly;
        if (def->Attributes.Contains(faHiddenCol))
            desc.Attributes |= dsaHidden;
        // Fixed width can come from the attribute or from the type alone; either one sets the bit.
        if (def->Attributes.Contains(faFixed) || def->DataType == ftFixedChar)
            desc.Attributes |= dsaFixedChar;
        if (def->InternalCalcField)
            desc.Attributes |= dsaInternalCalc;
        std::unique_ptr<TDSLayout> nested;
        if (def->DataType == ftDataSet) {
            TDataSet* nestedDataSet = nullptr;
            if (dataSet)
                if (auto* field = dynamic_cast<TDataSetField*>(dataSet->FindField(def->Name)))
                    nestedDataSet = field->NestedDataSet();
            // Child definitions given explicitly are kept. Otherwise they are filled in from the
            // nested dataset, which changes the caller's definitions as well.
            if (!def->HasChildDefs() && nestedDataSet) {
                if (nestedDataSet->FieldDefs()->Count() > 0)
                    def->ChildDefs()->Assign(nestedDataSet->FieldDefs());
                else
                    BuildFieldDefs(def->ChildDefs(), nestedDataSet);
            }
            // The nested dataset goes along so that its own internal calculated fields get a place
            // too; it may be null.
            nested = BuildLayout(def->ChildDefs(), nestedDataSet);
        }
        layout->Add(std::move(desc), std::move(nested));
    }
    // Internal calculated fields added at run time keep their values in the row as well.
    if (dataSet)
        for (TField* field : dataSet->Fields()->List())
            if (field->FieldKind() == fkInternalCalc && layout->IndexOf(field->FieldName()) < 0) {
                // The IndexOf test above keeps a field that already has a definition from being
                // added twice.
                TDSFieldDesc desc;
                desc.Name = field->FieldName();
                desc.DataType = field->DataType();
                desc.Size = field->Size();
                desc.Attributes = dsaInternalCalc;
                layout->Add(std::move(desc));
            }
    return layout;
}

void TCustomClientDataSet::CreateDataSet()
{
    CheckInactive();
    if (DataSetField())
        DatabaseError("A nested dataset is created with its master", this);
    if (FieldDefs()->Count() == 0)
        BuildFieldDefs(FieldDefs(), this);
    if (FieldDefs()->Count() == 0)
        DatabaseError("Cannot create a dataset without fields", this);
    // The new store is complete before the old ties are dropped, so an error in a definition
    // leaves the clone link and the present store untouched.
    auto store = std::make_shared<TDSStore>(BuildLayout(FieldDefs(), this));
    ForgetCloneMaster();
    m_store = std::move(store);
    Open();
}

void TCustomClientDataSet::EmptyDataSet()
{
    CheckActive();
    if (State() == dsEdit || State() == dsInsert)
        Cancel();
    if (NestedMaster()) {
        // A nested dataset empties the lines of its header.
        First();
        // Lines are deleted one at a time, so each goes through the normal delete and its change
        // logging, and lines under other headers stay. The top-level branch below clears the whole
        // store instead.
        while (!IsEmpty())
            Delete();
        return;
    }
    // Clones of a top-level dataset share this store, so their rows go as well.
    m_store->Clear();
    Resync();
}

void TCustomClientDataSet::SetDataStore(std::shared_ptr<TDSStore> store)
{
    // Must come before the assignment, because InternalClose resets m_store and would drop the new
    // store. A null store leaves the dataset closed.
    Close();
    ForgetCloneMaster();
    m_store = std::move(store);
    if (m_store)
        Open();
}

// ---------------------------------------------------------------------------------------------------------------
// The view

void TCustomClientDataSet::IndexNames(std::vector<AnsiString>& names, bool& caseInsensitive) const
{
    caseInsensitive = false;
    // Field names win over an index name. When no order applies, or the index name is unknown,
    // names is left as passed, so callers hand in an empty list.
    if (!m_indexFieldNames.empty()) {
        names = SplitNames(m_indexFieldNames);
        return;
    }
    if (m_indexName.empty() || IsDefaultOrder(m_indexName))
        return;
    const Integer i = m_indexDefs->IndexOf(m_indexName);
    if (i < 0)
        return;
    const TIndexDef* def = m_indexDefs->Items(i);
    names = SplitNames(def->Fields);
    caseInsensitive = def->Options.Contains(ixCaseInsensitive);
}

// Turns the current order into keys the view can compare, one per name and in the same sequence,
// which FindNearest relies on. An empty result means no sorting; a field that cannot be found
// raises an error.
std::vector<TDSSortKey> TCustomClientDataSet::SortKeys() const
{
    std::vector<TDSSortKey> keys;
    const TDSLayout* level = Level();
    if (!level)
        return keys;
    std::vector<AnsiString> names, desc, caseIns;
    bool allCaseIns = false;
    bool allDesc = false;
    IndexNames(names, allCaseIns);
    if (m_indexFieldNames.empty() && !m_indexName.empty()) {
        const Integer i = m_indexDefs->IndexOf(m_indexName);
        if (i >= 0) {
            const TIndexDef* def = m_indexDefs->Items(i);
            desc = SplitNames(def->DescFields);
            caseIns = SplitNames(def->CaseInsFields);
            // ixDescending counts only when no descending fields are listed. With Fields "A;B",
            // DescFields "B" and ixDescending set, A stays ascending and only B descends.
            allDesc = def->Options.Contains(ixDescending) && desc.empty();
        }
    }
    for (const AnsiString& name : names) {
        const Integer index = level->IndexOf(name);
        // A field without a slot has no value in the row to compare, so it is reported like an
        // unknown one.
        if (index < 0 || level->Field(index).Slot < 0)
            DatabaseErrorFmt("Field '%s' not found", {name}, this);
        const TDSFieldDesc& field = level->Field(index);
        keys.push_back(TDSSortKey{field.Slot, field.Kind, allDesc || ContainsName(desc, name),
                                allCaseIns || ContainsName(caseIns, name)});
    }
    return keys;
}

void TCustomClientDataSet::BuildView(TDSView& view)
{
    TDSStore* store = Store();
    if (!store)
        return;
    TDSRow* parent = nullptr;
    Integer index = 0;
    // A detail shows rows only under its master's current row. Without one the view is emptied, so
    // lines of the previous header do not linger.
    if (NestedMaster()) {
        parent = ParentRowForView();
        index = NestedIndex();
        if (!parent || index < 0) {
            view.Clear();
            return;
        }
    }
    // A top-level dataset passes a null parent and index 0, which select the store's outermost
    // rows.
    view.Build(*store, parent, index, store->FindRows(parent, index), SortKeys(),
               [this](TDSRow& row) { return ViewIncludes(row); });
}

bool TCustomClientDataSet::ViewIncludes(TDSRow& row)
{
    // A status filter can bring deleted rows back into view, except those that were also inserted
    // in this log, which amount to no change.
    if (!m_statusFilter.Empty()) {
        if (!m_statusFilter.Contains(row.Status) || (row.Deleted() && row.WasInserted))
            return false;
    } else if (row.Deleted() && !Store()->IsDelta()) {
        return false;
    }
    // The user's filter comes last, so it is not run for rows the status rules have ruled out.
    return !Filtered() || RecordFiltered(&row);
}

// ---------------------------------------------------------------------------------------------------------------
// Changes

bool TCustomClientDataSet::CanModify() const
{
    // A delta store is a record of changes and stays read-only whatever m_readOnly says.
    if (!Active() || m_readOnly)
        return false;
    const TDSStore* store = Store();
    return store && !store->IsDelta();
}

void TCustomClientDataSet::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

// Makes a row that already knows its parent and nested index but is not yet in the store;
// InternalPost attaches it. A detail needs a current master row, as the new row would otherwise
// belong nowhere.
std::unique_ptr<TDSRow> TCustomClientDataSet::NewDetachedRow(TDSRecord record)
{
    if (NestedMaster()) {
        TDSRow* parent = ParentRowForView();
        if (!parent)
            DatabaseError("Cannot insert a detail record while its master has no record", this);
        return Store()->NewDetachedRow(std::move(record), parent, NestedIndex());
    }
    return Store()->NewDetachedRow(std::move(record), nullptr, 0);
}

void TCustomClientDataSet::CommitIfUnlogged(TDSRow& row)
{
    if (!LogChanges)
        Store()->CommitRow(row);
}

// A given row means an edit and is changed in place; otherwise newRow must be set and is attached
// as an insert.
void TCustomClientDataSet::InternalPost(TDSRecord record, TDSRow* row, std::unique_ptr<TDSRow> newRow,
                                        TDSRow* before, size_t logPosition)
{
    TDSStore* store = Store();
    if (row) {
        store->ModifyRow(*row, std::move(record));
        CommitIfUnlogged(*row);
        return;
    }
    // Parent and index are read before the move below, which leaves newRow empty.
    TDSRow* parent = newRow->Parent;
    const Integer nestedIndex = newRow->ListIndex;
    // -1 stands for no particular place, when there is no row to insert before.
    const Integer position = before ? store->PositionOf(*before) : -1;
    TDSRow* attached = store->AttachRow(std::move(newRow), parent, nestedIndex, logPosition, position);
    CommitIfUnlogged(*attached);
}

void TCustomClientDataSet::InternalDelete(TDSRow& row)
{
    Store()->DeleteRow(row, *Level());
    if (!LogChanges)
        Store()->CommitRow(row);
}

// ---------------------------------------------------------------------------------------------------------------
// The change log

Integer TCustomClientDataSet::ChangeCount() const
{
    const TDSStore* store = Store();
    if (!Active() || !store)
        return 0;
    // A nested dataset counts by its level's layout. No parent row is passed, so the count is not
    // tied to the master's current record.
    if (NestedMaster())
        return store->ChangeCount(*Level());
    return store->ChangeCount();
}

TUpdateStatus TCustomClientDataSet::UpdateStatus() const
{
    if (!Active())
        return usUnmodified;
    // A row still being inserted is not in the store yet, so its status cannot be looked up there.
    if (State() == dsInsert && ActiveBufferRow() == CursorIndex())
        return usInserted;
    // The bookmark carries the row's serial, which leads to the row in the store. An empty dataset
    // or a serial not found reads as unmodified.
    const TBookmark mark = GetBookmark();
    const TDSRow* row = mark ? Store()->FindSerial(mark.Serial) : nullptr;
    return row ? row->Status : usUnmodified;
}

void TCustomClientDataSet::CancelUpdates()
{
    CheckActive();
    if (State() == dsEdit || State() == dsInsert)
        Cancel();
    TDSStore* store = Store();
    if (NestedMaster()) {
        // A detail cancels the changes of its header's lines.
        if (TDSRow* parent = ParentRowForView())
            if (const TDSRowList* list = store->FindRows(parent, NestedIndex())) {
                // The pointers are copied first because reverting may change the list being
                // walked.
                std::vector<TDSRow*> rows;
                for (const auto& row : *list)
                    rows.push_back(row.get());
                for (TDSRow* row : rows)
                    store->RevertRow(*row, *Level());
            }
    } else {
        store->CancelUpdates();
    }
    Resync();
}

void TCustomClientDataSet::RevertRecord()
{
    CheckActive();
    // Cancelling an insert already removes the record, so there is nothing posted to revert. An
    // edit is cancelled first and then the changes posted earlier are reverted.
    if (State() == dsInsert) {
        Cancel();
        return;
    }
    if (State() == dsEdit)
        Cancel();
    if (TDSRow* row = CurrentRow())
        Store()->RevertRow(*row, *Level());
    Resync();
}

bool TCustomClientDataSet::UndoLastChange(bool followChange)
{
    CheckActive();
    if (State() == dsEdit || State() == dsInsert)
        Cancel();
    Cardinal serial = 0;
    // False means the log had nothing to undo; the serial tells which row was affected.
    if (!Store()->UndoLastChange(&serial))
        return false;
    if (followChange && serial) {
        const Integer index = ViewIndexOf(serial);
        if (index >= 0) {
            // View positions count from 0 and record numbers from 1, so position 4 becomes record
            // 5. A row that is not in the view falls through to the plain resync.
            SetRecNo(index + 1);
            return true;
        }
    }
    Resync();
    return true;
}

void TCustomClientDataSet::MergeChangeLog()
{
    CheckBrowseMode();
    Store()->MergeChangeLog();
    Resync();
}

// A save point is simply the length of the change log. Taken at 3 entries it is 3; after two more
// changes, SetSavePoint(3) undoes those two.
Integer TCustomClientDataSet::SavePoint() const
{
    const TDSStore* store = Store();
    return store ? static_cast<Integer>(store->LogSize()) : 0;
}

void TCustomClientDataSet::SetSavePoint(Integer savePoint)
{
    CheckActive();
    if (State() == dsEdit || State() == dsInsert)
        Cancel();
    // Negative values become 0, which undoes the whole log; cast directly, -1 would turn into a
    // huge size.
    Store()->UndoTo(static_cast<size_t>(std::max<Integer>(savePoint, 0)));
    Resync();
}

void TCustomClientDataSet::SetStatusFilter(TUpdateStatusSet filter)
{
    if (filter == m_statusFilter)
        return;
    // A pending edit is settled while the old filter still holds, since its row may not be in the
    // new view.
    if (Active())
        CheckBrowseMode();
    m_statusFilter = filter;
    if (Active()) {
        InvalidateView();
        First();
    }
}

std::shared_ptr<TDSStore> TCustomClientDataSet::DeltaStore() const
{
    CheckActive();
    // Past this check the dataset holds its own store, so m_store can be used directly.
    if (NestedMaster())
        DatabaseError("The changes of a nested dataset travel with its master", this);
    return m_store->BuildDelta();
}

// ---------------------------------------------------------------------------------------------------------------
// Indexes

void TCustomClientDataSet::CheckIndexName(const AnsiString& name) const
{
    if (name.empty() || IsDefaultOrder(name))
        return;
    // The result is not needed; the call is made for the error it raises on an unknown name.
    m_indexDefs->Find(name);
}

void TCustomClientDataSet::OrderChanged()
{
    // While closed there is no layout to check against, so the new order is only remembered until
    // the next open.
    if (!Active())
        return;
    SortKeys();  // unknown fields fail here, before the order changes
    InvalidateView();
    Resync();
}

void TCustomClientDataSet::SetIndexFieldNames(const AnsiString& fieldNames)
{
    if (fieldNames == m_indexFieldNames && m_indexName.empty())
        return;
    if (Active())
        CheckBrowseMode();
    // Index fields and index name exclude each other, so setting one clears the other. Both are
    // saved because OrderChanged can throw on an unknown field, and the old order must then still
    // be in force.
    const AnsiString oldNames = m_indexFieldNames, oldName = m_indexName;
    m_indexFieldNames = fieldNames;
    m_indexName.clear();
    try {
        OrderChanged();
    } catch (...) {
        m_indexFieldNames = oldNames;
        m_indexName = oldName;
        throw;
    }
}

void TCustomClientDataSet::SetIndexName(const AnsiString& name)
{
    if (name == m_indexName && m_indexFieldNames.empty())
        return;
    if (Active()) {
        CheckBrowseMode();
        // Checked only while open, so a name can be set before its definition exists; InternalOpen
        // checks it later.
        CheckIndexName(name);
    }
    const AnsiString oldNames = m_indexFieldNames, oldName = m_indexName;
    m_indexName = name;
    m_indexFieldNames.clear();
    try {
        OrderChanged();
    } catch (...) {
        m_indexFieldNames = oldNames;
        m_indexName = oldName;
        throw;
    }
}

Integer TCustomClientDataSet::IndexFieldCount() const
{
    std::vector<AnsiString> names;
    bool caseInsensitive;
    IndexNames(names, caseInsensitive);
    return static_cast<Integer>(names.size());
}

TField* TCustomClientDataSet::IndexFields(Integer index) const
{
    std::vector<AnsiString> names;
    bool caseInsensitive;
    IndexNames(names, caseInsensitive);
    if (index < 0 || static_cast<size_t>(index) >= names.size())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return FieldByName(names[size_t(index)]);
}

// A null field gives false, as does any field while no order is set.
bool TCustomClientDataSet::IsIndexField(const TField* field) const
{
    std::vector<AnsiString> names;
    bool caseInsensitive;
    IndexNames(names, caseInsensitive);
    return field && ContainsName(names, field->FieldName());
}

// Field names are stored unchecked. A wrong one shows up when the index is used and SortKeys looks
// it up.
void TCustomClientDataSet::AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                                    const AnsiString& descFields, const AnsiString& caseInsFields,
                                    Integer groupingLevel)
{
    TIndexDef* def = m_indexDefs->Add(name, fields, options);
    def->DescFields = descFields;
    def->CaseInsFields = caseInsFields;
    def->GroupingLevel = groupingLevel;
}

void TCustomClientDataSet::DeleteIndex(const AnsiString& name)
{
    const Integer i = m_indexDefs->IndexOf(name);
    if (i < 0)
        DatabaseErrorFmt("Index '%s' not found", {name}, this);
    // Deleting the index in use falls back to the store's own order, so the view has to be rebuilt
    // below.
    const bool current = AnsiSameText(m_indexName, name);
    m_indexDefs->Delete(i);
    if (current) {
        m_indexName.clear();
        OrderChanged();
    }
}

void TCustomClientDataSet::GetIndexNames(TStrings* list) const
{
    list->Clear();
    for (Integer i = 0; i < m_indexDefs->Count(); ++i)
        list->Add(m_indexDefs->Items(i)->Name);
}

bool TCustomClientDataSet::FindKey(std::initializer_list<Variant> keyValues)
{
    CheckBrowseMode();
    std::vector<AnsiString> names;
    bool caseInsensitive;
    IndexNames(names, caseInsensitive);
    if (names.empty())
        DatabaseError("No index currently active", this);
    // Fewer values than index fields are allowed and match on the leading ones: with index "A;B",
    // one value searches A alone.
    if (keyValues.size() > names.size())
        DatabaseError("Too many key values for the index", this);
    std::vector<TField*> fields;
    for (size_t i = 0; i < keyValues.size(); ++i)
        fields.push_back(FieldByName(names[i]));
    const std::vector<Variant> values(keyValues);
    // A single value is passed as it is, several as a variant array in field order.
    const Variant key = values.size() == 1 ? values[0] : VarArrayOf(std::span<const Variant>(values));
    TLocateOptions options;
    if (caseInsensitive)
        options.Include(loCaseInsensitive);
    // The event comes before the search, so it also fires when no row is found.
    BeforeScroll(this);
    const Integer index = FindRow(fields, key, options);
    if (index < 0)
        return false;
    JumpTo(index);
    return true;
}

void TCustomClientDataSet::FindNearest(std::initializer_list<Variant> keyValues)
{
    CheckBrowseMode();
    const std::vector<TDSSortKey> keys = SortKeys();
    if (keys.empty())
        DatabaseError("No index currently active", this);
    // The key as a record, so the index order compares it with the rows.
    const TDSLayout* level = Level();
    std::vector<AnsiString> names;
    bool caseInsensitive;
    IndexNames(names, caseInsensitive);
    TDSRecordBuilder builder(*level);
    const std::vector<Variant> values(keyValues);
    // Surplus values are ignored here, while FindKey rejects them.
    const size_t count = std::min(values.size(), keys.size());
    for (size_t i = 0; i < count; ++i) {
        const TDSSortKey& key = keys[i];
        const Variant& value = values[i];
        // A null value leaves its slot unset, yet the key still takes part in the comparison
        // below.
        if (value.IsNull() || value.IsEmpty())
            continue;
        TField* field = FieldByName(names[i]);
        // Each value is written in the form the rows use for that kind, or the comparison would be
        // meaningless. Currency, for instance, goes in as its scaled integer.
        switch (key.Kind) {
        case TDSKind::Integer:
            builder.SetInteger(key.Slot, field->DataType() == ftBoolean ? value.AsBoolean() : value.AsInt64());
            break;
        case TDSKind::Float:
            builder.SetFloat(key.Slot, value.AsDouble());
            break;
        case TDSKind::Bcd:
            builder.SetInteger(key.Slot, value.AsCurrency().Scaled());
            break;
        default:
            builder.SetBytes(key.Slot, value.AsString());
            break;
        }
    }
    const TDSRecord probe = builder.Finish();
    // The view is in index order: the first row at or after the key is found by halving.
    const TDSView& view = View();
    // Halving works because the view is sorted by these same keys; only the first count of them
    // are compared.
    const size_t at = view.PartitionPoint([&](const TDSRow& row) { return view.CompareKeys(row.Data, probe, count) < 0; });
    // With 5 rows, a split at 2 gives row 2, while a split at 5 means that every row sorts before
    // the key and gives the last one, 4. An empty view gives -1 and the cursor stays put.
    const Integer found = static_cast<Integer>(std::min(at, view.Size())) - (at == view.Size() ? 1 : 0);
    if (found < 0)
        return;
    BeforeScroll(this);
    JumpTo(found);
}

// ---------------------------------------------------------------------------------------------------------------
// Clones

void TCustomClientDataSet::CloneCursor(TCustomClientDataSet* source, bool reset, bool keepSettings)
{
    if (!source || !source->Active())
        DatabaseError("Cannot perform this operation on a closed dataset", source);
    if (source == this)
        return;
    // Closing and leaving the old master come first, as the close resets m_store and the old
    // registration needs the old pointer.
    Close();
    ForgetCloneMaster();
    // A nested source has no store of its own, so the clone takes its master and index. The free
    // notification lets Notification clear the pointer if the master is destroyed first.
    if (TCustomClientDataSet* master = source->NestedMaster()) {
        m_store.reset();
        m_cloneMaster = master;
        m_cloneNestedIndex = source->NestedIndex();
        master->FreeNotification(this);
    } else {
        // The store is shared, not copied: changes made through either dataset land in the same
        // rows and the same log.
        m_store = source->m_store;
    }
    // Reset wins over keepSettings. With both false the source's settings are copied, and with
    // only keepSettings this dataset's own stay as they are.
    if (reset) {
        SetFilter({});
        SetFiltered(false);
        SetFilterOptions({});
        OnFilterRecord = nullptr;
        m_indexName.clear();
        m_indexFieldNames.clear();
        m_readOnly = false;
        m_statusFilter = {};
    } else if (!keepSettings) {
        SetFilter(source->Filter());
        SetFiltered(source->Filtered());
        SetFilterOptions(source->FilterOptions());
        OnFilterRecord = source->OnFilterRecord;
        // The definitions have to come along with the index name, which InternalOpen looks up
        // among them.
        m_indexDefs->Assign(source->m_indexDefs.get());
        m_indexName = source->m_indexName;
        m_indexFieldNames = source->m_indexFieldNames;
        m_readOnly = source->m_readOnly;
        m_statusFilter = source->m_statusFilter;
    }
    CopyCloneSettings(source, reset);
    Open();
}

PUBLISHED(TCustomClientDataSet, TDataSet)
{
}

PUBLISHED(TClientDataSet, TCustomClientDataSet)
{
    property("FetchOnDemand", &TClientDataSet::FetchOnDemand).Default(true);
    property("PacketRecords", &TClientDataSet::PacketRecords, &TClientDataSet::SetPacketRecords).Default(-1);
    property("ProviderName", &TClientDataSet::ProviderName, &TClientDataSet::SetProviderName);
    property("RemoteServer", &TClientDataSet::RemoteServer, &TClientDataSet::SetRemoteServer);
    // The setters of IndexFieldNames and IndexName clear each other, so if both are given a value,
    // the one set last holds.
    property("IndexFieldNames", &TClientDataSet::IndexFieldNames, &TClientDataSet::SetIndexFieldNames);
    property("IndexName", &TClientDataSet::IndexName, &TClientDataSet::SetIndexName);
    property("ReadOnly", &TClientDataSet::ReadOnly, &TClientDataSet::SetReadOnly).Default(false);
    property("LogChanges", &TClientDataSet::LogChanges).Default(true);
}
