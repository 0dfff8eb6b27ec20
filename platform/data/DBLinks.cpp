// TDataSource, TDataLink and TFieldDataLink: how controls hear of a dataset's changes.
#include "platform/data/DB.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(TComponent* owner) : TComponent(owner)
{
}

TDataSource::~TDataSource()
{
    for (TDataLink* link : std::vector<TDataLink*>(m_dataLinks)) {
        link->m_dataSource = nullptr;
        link->UpdateActive();
        link->UpdateEditing();
    }
    m_dataLinks.clear();
    if (m_dataSet)
        m_dataSet->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet) {
        m_dataSet->RemoveDataSource(this);
        m_dataSet->RemoveFreeNotification(this);
    }
    m_dataSet = dataSet;
    if (m_dataSet) {
        m_dataSet->AddDataSource(this);
        m_dataSet->FreeNotification(this);
    }
    UpdateState();
}

void TDataSource::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    UpdateState();
}

void TDataSource::Edit()
{
    if (AutoEdit && m_dataSet && m_state == dsBrowse)
        m_dataSet->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const
{
    return dataSet && dataSet->IsLinkedTo(this);
}

void TDataSource::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == m_dataSet) {
        m_dataSet = nullptr;
        UpdateState();
    }
}

void TDataSource::UpdateState()
{
    const TDataSetState state = m_enabled && m_dataSet ? m_dataSet->State() : dsInactive;
    if (state == m_state)
        return;
    m_state = state;
    for (TDataLink* link : std::vector<TDataLink*>(m_dataLinks))
        link->DataEvent(deUpdateState, 0);
    // A module being freed hears of nothing any more: its handlers may be gone already.
    if (!ComponentState().Contains(csDestroying))
        OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (m_state == dsInactive)
        return;
    for (TDataLink* link : std::vector<TDataLink*>(m_dataLinks))
        link->DataEvent(event, info);
    if (ComponentState().Contains(csDestroying))
        return;
    switch (event) {
    case deFieldChange:
        OnDataChange(this, reinterpret_cast<TField*>(info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        OnUpdateData(this);
        break;
    default:
        break;
    }
}

void TDataSource::AddDataLink(TDataLink* link)
{
    if (std::find(m_dataLinks.begin(), m_dataLinks.end(), link) == m_dataLinks.end())
        m_dataLinks.push_back(link);
}

void TDataSource::RemoveDataLink(TDataLink* link)
{
    std::erase(m_dataLinks, link);
}

// ---------------------------------------------------------------------------------------------------------------
// TDataLink

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    if (m_dataSource)
        m_dataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == m_dataSource)
        return;
    if (m_dataSource)
        m_dataSource->RemoveDataLink(this);
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->AddDataLink(this);
    UpdateActive();
    UpdateEditing();
}

TDataSet* TDataLink::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    UpdateEditing();
}

void TDataLink::UpdateActive()
{
    const bool active = m_dataSource && m_dataSource->State() != dsInactive;
    if (active == m_active)
        return;
    m_active = active;
    m_firstRecord = 0;
    if (m_active)
        UpdateRange();
    ActiveChanged();
}

void TDataLink::UpdateEditing()
{
    const TDataSetState state = m_dataSource ? m_dataSource->State() : dsInactive;
    const bool editing = (state == dsEdit || state == dsInsert || state == dsSetKey) && !m_readOnly;
    if (editing == m_editing)
        return;
    m_editing = editing;
    EditingChanged();
}

Integer TDataLink::UpdateRange()
{
    TDataSet* dataSet = DataSet();
    if (!dataSet || !m_active)
        return 0;
    const Integer old = m_firstRecord;
    const Integer count = dataSet->ViewCount();
    const Integer cursor = dataSet->CursorIndex();
    if (cursor < 0) {
        m_firstRecord = 0;
        return m_firstRecord - old;
    }
    // The window follows the cursor with the least movement and stays as full as the rows allow.
    if (cursor < m_firstRecord)
        m_firstRecord = cursor;
    else if (cursor >= m_firstRecord + m_bufferCount)
        m_firstRecord = cursor - m_bufferCount + 1;
    m_firstRecord = std::clamp<Integer>(m_firstRecord, 0, std::max<Integer>(0, count - m_bufferCount));
    if (cursor < m_firstRecord)
        m_firstRecord = cursor;
    return m_firstRecord - old;
}

Integer TDataLink::ActiveRecord() const
{
    TDataSet* dataSet = DataSet();
    if (!dataSet || !m_active)
        return 0;
    return dataSet->ActiveBufferRow() - m_firstRecord;
}

void TDataLink::SetActiveRecord(Integer record)
{
    if (TDataSet* dataSet = DataSet(); dataSet && m_active)
        dataSet->SetActiveBufferRow(m_firstRecord + record);
}

void TDataLink::SetBufferCount(Integer count)
{
    count = std::max<Integer>(count, 1);
    if (count == m_bufferCount)
        return;
    m_bufferCount = count;
    UpdateRange();
}

Integer TDataLink::RecordCount() const
{
    TDataSet* dataSet = DataSet();
    if (!dataSet || !m_active)
        return 0;
    return std::clamp<Integer>(dataSet->ViewCount() - m_firstRecord, 0, m_bufferCount);
}

bool TDataLink::Bof() const
{
    TDataSet* dataSet = DataSet();
    return !dataSet || dataSet->Bof();
}

bool TDataLink::Eof() const
{
    TDataSet* dataSet = DataSet();
    return !dataSet || dataSet->Eof();
}

Integer TDataLink::MoveBy(Integer distance)
{
    TDataSet* dataSet = DataSet();
    return dataSet ? dataSet->MoveBy(distance) : 0;
}

bool TDataLink::Edit()
{
    if (!m_readOnly && m_dataSource)
        m_dataSource->Edit();
    return m_editing;
}

void TDataLink::UpdateRecord()
{
    m_updating = true;
    try {
        UpdateData();
    } catch (...) {
        m_updating = false;
        throw;
    }
    m_updating = false;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info)
{
    if (event == deUpdateState) {
        UpdateActive();
        UpdateEditing();
        return;
    }
    if (!m_active)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!m_updating)
            RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        const Integer distance = UpdateRange();
        if (event == deDataSetChange)
            DataSetChanged();
        else if (event == deDataSetScroll)
            DataSetScrolled(distance);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        if (info)
            FocusControl(*reinterpret_cast<TField**>(info));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TFieldDataLink

namespace {
TFieldDataLink::FocusHandler g_focusHandler = nullptr;
}

void TFieldDataLink::SetFocusHandler(FocusHandler handler)
{
    g_focusHandler = handler;
}

void TFieldDataLink::SetFieldName(const AnsiString& name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    UpdateField();
}

void TFieldDataLink::UpdateField()
{
    if (!Active() || m_fieldName.empty()) {
        SetField(nullptr);
        return;
    }
    TField* field = DataSet()->FindField(m_fieldName);
    if (!field) {
        SetField(nullptr);
        DatabaseErrorFmt("Field '%s' not found", {m_fieldName}, Control);
    }
    SetField(field);
}

void TFieldDataLink::SetField(TField* field)
{
    if (field == m_field)
        return;
    m_field = field;
    EditingChanged();
    RecordChanged(nullptr);
}

bool TFieldDataLink::CanModify() const
{
    return !ReadOnly() && m_field && m_field->CanModify();
}

bool TFieldDataLink::Edit()
{
    if (CanModify())
        TDataLink::Edit();
    return m_editing;
}

void TFieldDataLink::Reset()
{
    RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged()
{
    UpdateField();
    OnActiveChange(this);
}

void TFieldDataLink::EditingChanged()
{
    const bool editing = TDataLink::Editing() && CanModify();
    if (editing == m_editing)
        return;
    m_editing = editing;
    m_modified = false;
    OnEditingChange(this);
}

void TFieldDataLink::FocusControl(TField*& field)
{
    if (field && field == m_field && Control && g_focusHandler && g_focusHandler(Control))
        field = nullptr;
}

void TFieldDataLink::LayoutChanged()
{
    UpdateField();
}

void TFieldDataLink::RecordChanged(TField* field)
{
    if (field && field != m_field)
        return;
    OnDataChange(this);
    m_modified = false;
}

void TFieldDataLink::UpdateData()
{
    if (!m_modified)
        return;
    if (m_field)
        OnUpdateData(this);
    m_modified = false;
}
