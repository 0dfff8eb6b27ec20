// The client dataset: rows held in memory with a change log, nested detail datasets, indexes and clone cursors.
//
// The data lives in a TDSStore shared by the dataset, the datasets nested in its dataset fields and every clone
// cursor; each of them walks it in its own order with its own position. Data packets, providers and applying
// updates build on this class (the remote half).
#pragma once

#include "platform/com/MConnect.h"
#include "platform/data/DB.h"
#include "platform/data/DSPacket.h"

#include <optional>
#include <unordered_map>

class TCustomClientDataSet;

// What becomes of a record the provider refused: raSkip keeps its change in the log (the default), raCancel and
// raRefresh take the change back, raMerge takes it as saved, raCorrect keeps it for another try, raAbort stops
// the reconciling and leaves the remaining refused records as they are.
enum TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };

// A record the provider refused while applying updates: its message, where it happened, the provider's error
// code and the code of this record's previous refusal (0 for none).
class EReconcileError : public EDatabaseError {
public:
    EReconcileError(AnsiString message, AnsiString context, Integer errorCode, Integer previousError)
        : EDatabaseError(std::move(message)), Context(std::move(context)), ErrorCode(errorCode),
          PreviousError(previousError)
    {
    }
    const char* ClassName() const override { return "EReconcileError"; }

    AnsiString Context;
    Integer ErrorCode;
    Integer PreviousError;
};

using TReconcileErrorEvent = TEvent<void(TCustomClientDataSet*, EReconcileError*, TUpdateKind, TReconcileAction&)>;

class TCustomClientDataSet : public TDataSet {
    DECLARE_CLASS(TCustomClientDataSet, TDataSet)
public:
    explicit TCustomClientDataSet(TComponent* owner);
    ~TCustomClientDataSet() override;

    // In-memory data: an empty dataset from FieldDefs (or, without any, from the persistent fields, with the
    // nested datasets of dataset fields), opened.
    void CreateDataSet();
    // Drops every row and the change log.
    void EmptyDataSet();
    // The data itself, shared; SetDataStore closes the dataset and opens it on the given data.
    std::shared_ptr<TDSStore> DataStore() const { return m_store; }
    void SetDataStore(std::shared_ptr<TDSStore> store);

    // The change log.
    Integer ChangeCount() const;
    bool UpdatesPending() const { return ChangeCount() > 0; }
    // The log state of the active record.
    TUpdateStatus UpdateStatus() const;
    void CancelUpdates();
    void RevertRecord();
    bool UndoLastChange(bool followChange);
    void MergeChangeLog();
    Integer SavePoint() const;
    void SetSavePoint(Integer savePoint);
    // Which rows the cursor shows by their log state; empty shows all but deleted ones.
    TUpdateStatusSet StatusFilter() const { return m_statusFilter; }
    void SetStatusFilter(TUpdateStatusSet filter);
    // The logged changes as data: inserted, modified (with their originals) and deleted rows, with detail
    // changes nested below their header.
    std::shared_ptr<TDSStore> DeltaStore() const;
    bool LogChanges = true;

    // Order: IndexFieldNames (";"-separated, ascending) and IndexName (an index of IndexDefs) exclude each other.
    const AnsiString& IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const AnsiString& fieldNames);
    const AnsiString& IndexName() const { return m_indexName; }
    void SetIndexName(const AnsiString& name);
    TIndexDefs* IndexDefs() const { return m_indexDefs.get(); }
    Integer IndexFieldCount() const;
    TField* IndexFields(Integer index) const;
    void AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                  const AnsiString& descFields = {}, const AnsiString& caseInsFields = {}, Integer groupingLevel = 0);
    void DeleteIndex(const AnsiString& name);
    void GetIndexNames(TStrings* list) const;
    bool IsIndexField(const TField* field) const override;
    // Goes to the first row whose leading index fields equal the values.
    bool FindKey(std::initializer_list<Variant> keyValues);
    // Goes to the first row whose leading index fields are at or after the values.
    void FindNearest(std::initializer_list<Variant> keyValues);

    // Shares another client dataset's rows with a cursor of its own (of its nested detail rows too). Reset
    // clears filter, order and read-only; KeepSettings leaves this dataset's; otherwise the source's are taken.
    void CloneCursor(TCustomClientDataSet* source, bool reset, bool keepSettings = false);

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool CanModify() const override;

    // The remote half: rows come from a provider of the application server, and changes go back to it.
    // The server object is the one given with SetAppServer, else RemoteServer's (connected on first use).
    const AnsiString& ProviderName() const { return m_providerName; }
    void SetProviderName(const AnsiString& name);
    TDispatchConnection* RemoteServer() const { return m_remoteServer; }
    void SetRemoteServer(TDispatchConnection* server);
    Variant AppServer() const;
    void SetAppServer(const Variant& server) { m_appServer = server; }
    // Rows per packet: -1 all at once, 0 the layout alone, n at most n rows per packet.
    Integer PacketRecords() const { return m_packetRecords; }
    void SetPacketRecords(Integer count);
    // Fetches further packets as the cursor moves past the rows held.
    bool FetchOnDemand = true;
    // Hands data to the provider's data-request hook (a condition for the next open, say); answers its reply.
    Variant DataRequest(const Variant& data);
    // DataRequest, then Open, with the request carried by the open's own call to the provider (one round trip
    // fewer); the provider's reply is dropped. An open that asks no provider (data already set, a nested or cloned
    // dataset) sends the request on its own first, as does an active dataset.
    void OpenWithDataRequest(const Variant& data);
    // Appends the provider's next packet; answers the top rows added, 0 when it had none left.
    Integer GetNextPacket();
    // Sends the change log as one delta; the provider's answer is reconciled. Answers the provider's error count.
    Integer ApplyUpdates(Integer maxErrors);
    // Takes a provider's answer to the delta last sent: accepted rows leave the log, refused ones go through
    // OnReconcileError (of the nested dataset a refused detail row belongs to, when it has one). True when no
    // refused change remains.
    bool Reconcile(const Variant& results);
    // The rows with their change log as a packet, and back; the change log alone as a delta packet.
    Variant Data() const;
    void SetData(const Variant& data);
    Variant Delta() const;
    TReconcileErrorEvent OnReconcileError;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void BuildView(TDSView& view) override;
    bool ViewIncludes(TDSRow& row) override;
    TDSStore* Store() const override;
    const TDSLayout* Level() const override;
    TDSRow* ParentRowForView() const override;
    void InternalPost(TDSRecord record, TDSRow* row, std::unique_ptr<TDSRow> newRow, TDSRow* before,
                      size_t logPosition) override;
    void InternalDelete(TDSRow& row) override;
    std::unique_ptr<TDSRow> NewDetachedRow(TDSRecord record) override;
    void Notification(TComponent* component, TOperation operation) override;
    bool FetchMoreRows(bool all) override;

    // Where the rows come from when the dataset opens without data; the remote half asks its provider.
    virtual std::shared_ptr<TDSStore> OpenData();
    // The settings a clone takes from its source beyond filter, order and read-only (the remote half's provider).
    virtual void CopyCloneSettings(const TCustomClientDataSet* source, bool reset);
    // The master and level of nested rows: of DataSetField, or of the nested source of a clone.
    TCustomClientDataSet* NestedMaster() const;
    Integer NestedIndex() const;

private:
    std::unique_ptr<TDSLayout> BuildLayout(TFieldDefs* defs, TDataSet* dataSet) const;
    void BuildFieldDefs(TFieldDefs* defs, TDataSet* dataSet) const;
    void LayoutToFieldDefs(const TDSLayout& layout, TFieldDefs* defs) const;
    std::vector<TDSSortKey> SortKeys() const;
    void IndexNames(std::vector<AnsiString>& names, bool& caseInsensitive) const;
    void CheckIndexName(const AnsiString& name) const;
    void OrderChanged();
    void CommitIfUnlogged(TDSRow& row);
    void ForgetCloneMaster();

    // The remote half.
    TCustomClientDataSet* TopMaster();
    Variant CallServer(std::string_view member, std::initializer_list<OleArg> args) const;
    Variant RequestRecords(Integer count, Integer options, Variant* ownerData = nullptr);
    Integer FetchPacket();
    bool ReconcileAnswer(const TApplyResult& result);
    TCustomClientDataSet* ReconcileTarget(const TDSRow& row);
    bool ReconcileError(TDSRow& row, const TApplyError& error);

    std::shared_ptr<TDSStore> m_store;
    std::unique_ptr<TIndexDefs> m_indexDefs;
    AnsiString m_indexFieldNames;
    AnsiString m_indexName;
    TUpdateStatusSet m_statusFilter;
    bool m_readOnly = false;
    // A clone of a nested dataset walks the rows below its source's master.
    TCustomClientDataSet* m_cloneMaster = nullptr;
    Integer m_cloneNestedIndex = -1;
    // The nested level of DataSetField, found when the dataset opens.
    Integer m_nestedIndex = -1;

    AnsiString m_providerName;
    TDispatchConnection* m_remoteServer = nullptr;
    Variant m_appServer;
    Integer m_packetRecords = -1;
    bool m_fetchedAll = true;
    // The data request the next open carries (OpenWithDataRequest).
    std::optional<Variant> m_openRequest;
    // The rows of the delta last sent (details before their header), for reconciling the answer, and the code
    // of each row's last refusal.
    std::vector<Cardinal> m_sentIds;
    bool m_sent = false;
    // A save whose answer never came: its request id and its delta packet (sharing the bytes sent), so that the
    // same delta sent again carries the same id and the server answers it instead of saving twice.
    AnsiString m_pendingRequest;
    Variant m_pendingDelta;
    std::unordered_map<Cardinal, Integer> m_previousErrors;
};

class TClientDataSet : public TCustomClientDataSet {
    DECLARE_CLASS(TClientDataSet, TCustomClientDataSet)
public:
    explicit TClientDataSet(TComponent* owner) : TCustomClientDataSet(owner) {}
};
