// The remote half of the client dataset: opening from a provider of the application server in packets, data
// requests, and applying the change log as one delta with the provider's refusals reconciled.
//
// The server object answers the calls of the class library's application-server interface, late-bound:
//   AS_GetRecords(ProviderName, Count, var RecsOut, Options, CommandText, var Params, var OwnerData) -> packet
//   AS_ApplyUpdates(ProviderName, Delta, MaxErrors, var ErrorCount, var OwnerData, RequestId) -> answer
//     (DSPacket.h); RequestId, an extra the server may ignore, names the save for a server that keeps answers

//   AS_DataRequest(ProviderName, Data) -> reply
#include "platform/data/DBClient.h"

#include "platform/com/ComObj.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <unordered_set>

namespace {

const char* const kNoProvider = "Missing data provider or data packet";
const char* const kNoServer = "No application server is connected to the dataset";

const TDSLayout& LevelOfRow(const TDSStore& store, const TDSRow& row)
{
    if (!row.Parent)
        return store.Layout();
    return LevelOfRow(store, *row.Parent).Nested(row.ListIndex);
}

TUpdateKind UpdateKindOf(TUpdateStatus status)
{
    switch (status) {
    case usInserted: return ukInsert;
    case usDeleted: return ukDelete;
    default: return ukModify;
    }
}

bool SamePacket(const Variant& a, const Variant& b)
{
    if (!a.IsArray() || !b.IsArray())
        return a.IsArray() == b.IsArray();
    const std::span<const Byte> x = a.Bytes();
    const std::span<const Byte> y = b.Bytes();
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

AnsiString NewRequestId()
{
    static std::mutex lock;
    static std::mt19937_64 random(std::random_device{}());
    std::lock_guard guard(lock);
    char id[33];
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return id;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Settings

void TCustomClientDataSet::SetProviderName(const AnsiString& name)
{
    if (name == m_providerName)
        return;
    CheckInactive();
    m_providerName = name;
}

void TCustomClientDataSet::SetRemoteServer(TDispatchConnection* server)
{
    if (server == m_remoteServer)
        return;
    ReplaceLink(m_remoteServer, server);
}

void TCustomClientDataSet::SetPacketRecords(Integer count)
{
    if (count < -1)
        DatabaseErrorFmt("Invalid value %d for PacketRecords", {count}, this);
    m_packetRecords = count;
}

Variant TCustomClientDataSet::AppServer() const
{
    if (!m_appServer.IsEmpty())
        return m_appServer;
    if (m_remoteServer) {
        if (!m_remoteServer->Connected())
            m_remoteServer->Open();
        return m_remoteServer->AppServer();
    }
    if (TCustomClientDataSet* master = NestedMaster())
        return master->AppServer();
    return Variant();
}

void TCustomClientDataSet::CopyCloneSettings(const TCustomClientDataSet* source, bool reset)
{
    (void)reset;
    m_providerName = source->m_providerName;
    SetRemoteServer(source->m_remoteServer);
    m_appServer = source->m_appServer;
    m_packetRecords = source->m_packetRecords;
    FetchOnDemand = source->FetchOnDemand;
    // The packets still to come are the source's to fetch (they show in the clone too): a clone neither asks for
    // them nor, when it closes, ends the provider's open the source goes on reading.
    m_fetchedAll = true;
}

TCustomClientDataSet* TCustomClientDataSet::TopMaster()
{
    TCustomClientDataSet* top = this;
    while (TCustomClientDataSet* master = top->NestedMaster())
        top = master;
    return top;
}

Variant TCustomClientDataSet::CallServer(std::string_view member, std::initializer_list<OleArg> args) const
{
    if (m_providerName.empty())
        DatabaseError(kNoProvider, this);
    const Variant server = AppServer();
    if (server.IsEmpty())
        DatabaseError(kNoServer, this);
    return OleInvoke(server, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::span(args.begin(), args.size()));
}

// ---------------------------------------------------------------------------------------------------------------
// Reading

Variant TCustomClientDataSet::RequestRecords(Integer count, Integer options, Variant* ownerDataIO)
{
    // The rows that came are counted in the packet itself; RecsOut is asked for as the interface has it.
    Variant recsOut = 0;
    Variant params;
    Variant unused;
    Variant& ownerData = ownerDataIO ? *ownerDataIO : unused;
    return CallServer("AS_GetRecords", {m_providerName, count, ByRef(recsOut), options, AnsiString(), ByRef(params),
                                        ByRef(ownerData)});
}

std::shared_ptr<TDSStore> TCustomClientDataSet::OpenData()
{
    if (m_providerName.empty())
        DatabaseError(kNoProvider, this);
    Variant packet;
    if (m_openRequest) {
        const Variant request = std::move(*m_openRequest);
        m_openRequest.reset();
        Variant carried = VarArrayOf({request});
        packet = RequestRecords(m_packetRecords, grMetaData | grReset | grDataRequest, &carried);
        // A server that did not take the request opened without it: the request goes on its own, and the open
        // again.
        if (!VarIsArray(carried) || VarArrayHighBound(carried, 1) - VarArrayLowBound(carried, 1) != 1) {
            DataRequest(request);
            packet = RequestRecords(m_packetRecords, grMetaData | grReset);
        }
    } else {
        packet = RequestRecords(m_packetRecords, grMetaData | grReset);
    }
    std::shared_ptr<TDSStore> store = PacketToStore(packet);
    if (store->IsDelta())
        DatabaseError("The provider answered a delta instead of data", this);
    const auto rows = static_cast<Integer>(store->FindRows(nullptr, 0)->size());
    m_fetchedAll = m_packetRecords < 0 || (m_packetRecords > 0 && rows < m_packetRecords);
    return store;
}

Integer TCustomClientDataSet::FetchPacket()
{
    const Variant packet = RequestRecords(m_packetRecords, 0);
    const Integer added = AppendPacket(*m_store, packet);
    if (m_packetRecords < 0 || added < m_packetRecords)
        m_fetchedAll = true;
    return added;
}

Integer TCustomClientDataSet::GetNextPacket()
{
    CheckActive();
    if (NestedMaster() || m_cloneMaster || !m_store || m_fetchedAll || m_packetRecords == 0 ||
        m_providerName.empty())
        return 0;
    CheckBrowseMode();
    // The view files the new rows itself (or builds afresh after a large packet); the cursor keeps its row.
    const Integer added = FetchPacket();
    if (added > 0)
        ShowChanges();
    return added;
}

bool TCustomClientDataSet::FetchMoreRows(bool all)
{
    if (!FetchOnDemand || NestedMaster() || !m_store || m_fetchedAll || m_packetRecords == 0 ||
        m_providerName.empty())
        return false;
    Integer added = 0;
    do
        added += FetchPacket();
    while (all && !m_fetchedAll);
    return added > 0;
}

Variant TCustomClientDataSet::DataRequest(const Variant& data)
{
    return CallServer("AS_DataRequest", {m_providerName, data});
}

void TCustomClientDataSet::OpenWithDataRequest(const Variant& data)
{
    if (Active() || m_store || DataSetField() || m_cloneMaster || m_providerName.empty()) {
        DataRequest(data);
        Open();
        return;
    }
    m_openRequest = data;
    try {
        Open();
    } catch (...) {
        m_openRequest.reset();
        throw;
    }
    m_openRequest.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// Data and delta as packets

Variant TCustomClientDataSet::Data() const
{
    CheckActive();
    if (NestedMaster())
        DatabaseError("The data of a nested dataset travels with its master", this);
    return StoreToPacket(*m_store, true);
}

void TCustomClientDataSet::SetData(const Variant& data)
{
    if (data.IsEmpty() || data.IsNull()) {
        Close();
        return;
    }
    SetDataStore(PacketToStore(data));
    m_fetchedAll = true;
}

Variant TCustomClientDataSet::Delta() const
{
    CheckActive();
    if (NestedMaster())
        DatabaseError("The changes of a nested dataset travel with its master", this);
    return DeltaPacket(*m_store);
}

// ---------------------------------------------------------------------------------------------------------------
// Applying

Integer TCustomClientDataSet::ApplyUpdates(Integer maxErrors)
{
    if (TCustomClientDataSet* top = TopMaster(); top != this)
        return top->ApplyUpdates(maxErrors);
    CheckActive();
    CheckBrowseMode();
    if (ChangeCount() == 0)
        return 0;
    std::vector<Cardinal> sent;
    const Variant delta = DeltaPacket(*m_store, &sent);
    Variant errorCount = 0;
    Variant ownerData;
    // A failed call may have saved: the same delta sent again goes with the same id, and learns what happened.
    if (m_pendingRequest.empty() || !SamePacket(delta, m_pendingDelta)) {
        m_pendingRequest = NewRequestId();
        m_pendingDelta = delta;
    }
    const Variant answer = CallServer("AS_ApplyUpdates", {m_providerName, delta, maxErrors, ByRef(errorCount),
                                                          ByRef(ownerData), m_pendingRequest});
    m_pendingRequest.clear();
    m_pendingDelta.Clear();
    m_sentIds = std::move(sent);
    m_sent = true;
    const TApplyResult result = ApplyResultFromVariant(answer);
    ReconcileAnswer(result);
    return static_cast<Integer>(result.Errors.size());
}

bool TCustomClientDataSet::Reconcile(const Variant& results)
{
    return ReconcileAnswer(ApplyResultFromVariant(results));
}

bool TCustomClientDataSet::ReconcileAnswer(const TApplyResult& result)
{
    if (!m_sent)
        DatabaseError("There is no delta to reconcile", this);
    // The rows sent are as they were when sent: nothing ran between the delta and its answer.
    const std::vector<Cardinal> sent = std::move(m_sentIds);
    m_sentIds.clear();
    m_sent = false;
    // (Looked up only for the rows refused.)
    std::vector<Cardinal> sorted;
    if (!result.Errors.empty()) {
        sorted = sent;
        std::sort(sorted.begin(), sorted.end());
    }
    const auto wasSent = [&](Cardinal id) { return std::binary_search(sorted.begin(), sorted.end(), id); };

    // Rows the provider wrote leave the log, details before their header.
    if (result.Committed) {
        std::unordered_set<Cardinal> kept(result.Skipped.begin(), result.Skipped.end());
        for (const TApplyError& error : result.Errors)
            kept.insert(error.RowId);
        std::vector<TDSRow*> accepted;
        accepted.reserve(sent.size());
        // (The sets are mostly empty: a lookup in one still hashes.)
        for (const Cardinal id : sent) {
            TDSRow* row = !kept.empty() && kept.count(id) ? nullptr : m_store->FindSerial(id);
            if (!row || row->Status == usUnmodified)
                continue;
            accepted.push_back(row);
            if (!m_previousErrors.empty())
                m_previousErrors.erase(id);
        }
        m_store->CommitRows(accepted);
    }

    bool aborted = false;
    for (const TApplyError& error : result.Errors) {
        if (aborted || !wasSent(error.RowId))
            continue;
        if (TDSRow* row = m_store->FindSerial(error.RowId))
            aborted = !ReconcileError(*row, error);
    }
    if (Active())
        Resync();
    return result.Errors.empty();
}

TCustomClientDataSet* TCustomClientDataSet::ReconcileTarget(const TDSRow& row)
{
    // The nested levels from the top row down to the refused row.
    std::vector<Integer> path;
    for (const TDSRow* at = &row; at->Parent; at = at->Parent)
        path.insert(path.begin(), at->ListIndex);
    TCustomClientDataSet* target = this;
    TCustomClientDataSet* current = this;
    const TDSLayout* layout = &m_store->Layout();
    for (const Integer nestedIndex : path) {
        const AnsiString& name = layout->Field(layout->NestedField(nestedIndex)).Name;
        auto* field = dynamic_cast<TDataSetField*>(current->FindField(name));
        auto* nested = field ? dynamic_cast<TCustomClientDataSet*>(field->NestedDataSet()) : nullptr;
        if (!nested)
            break;
        if (nested->OnReconcileError)
            target = nested;
        current = nested;
        layout = &layout->Nested(nestedIndex);
    }
    return target;
}

bool TCustomClientDataSet::ReconcileError(TDSRow& row, const TApplyError& error)
{
    const auto previous = m_previousErrors.find(error.RowId);
    EReconcileError e(error.Message, error.Context, error.ErrorCode,
                      previous == m_previousErrors.end() ? 0 : previous->second);
    m_previousErrors[error.RowId] = error.ErrorCode;

    TCustomClientDataSet* target = ReconcileTarget(row);
    TReconcileAction action = raSkip;
    if (target->OnReconcileError) {
        // The handler sees the refused row as it was sent: its values, and its earlier ones as OldValue.
        auto single = std::make_shared<TDSStore>(LevelOfRow(*m_store, row).Clone());
        single->SetDelta(true);
        const TDSRecord& data = row.Deleted() && row.Original ? row.Original : row.Data;
        single->AppendRow(nullptr, 0, data, row.Status, row.Original);
        std::unique_ptr<TClientDataSet, TObjectFree> refused(new TClientDataSet(nullptr));
        refused->SetDataStore(single);
        target->OnReconcileError(refused.get(), &e, UpdateKindOf(row.Status), action);
    }
    // The handler may have changed the data: find the row again.
    TDSRow* still = m_store->FindSerial(error.RowId);
    if (!still)
        return action != raAbort;
    switch (action) {
    case raCancel:
    case raRefresh:
        m_store->RevertRow(*still, LevelOfRow(*m_store, *still));
        m_previousErrors.erase(error.RowId);
        break;
    case raMerge:
        m_store->CommitRow(*still);
        m_previousErrors.erase(error.RowId);
        break;
    case raAbort:
        return false;
    default:
        break;
    }
    return true;
}
