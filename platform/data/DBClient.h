// The client dataset: rows held in memory with a change log, nested detail datasets, indexes and clone cursors.
//
// The data lives in a TDSStore shared by the dataset, the datasets nested in its dataset fields and every clone
// cursor; each of them walks it in its own order with its own position. Data packets, providers and applying
// updates build on this class (the remote half).
#pragma once

#include "platform/data/DB.h"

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

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void BuildView(std::vector<TDSRow*>& rows) override;
    TDSStore* Store() const override;
    const TDSLayout* Level() const override;
    TDSRow* ParentRowForView() const override;
    void InternalPost(TDSRecord record, TDSRow* row, std::unique_ptr<TDSRow> newRow, TDSRow* before,
                      size_t logPosition) override;
    void InternalDelete(TDSRow& row) override;
    std::unique_ptr<TDSRow> NewDetachedRow(TDSRecord record) override;
    void Notification(TComponent* component, TOperation operation) override;

    // Where the rows come from when the dataset opens without data; the remote half asks its provider.
    virtual std::shared_ptr<TDSStore> OpenData();
    // The settings a clone takes from its source beyond filter, order and read-only (the remote half's provider).
    virtual void CopyCloneSettings(const TCustomClientDataSet* source, bool reset) { (void)source; (void)reset; }
    // The master and level of nested rows: of DataSetField, or of the nested source of a clone.
    TCustomClientDataSet* NestedMaster() const;
    Integer NestedIndex() const;

private:
    struct TSortKey {
        Integer Slot;
        TDSKind Kind;
        bool Descending;
        bool CaseInsensitive;
    };

    std::unique_ptr<TDSLayout> BuildLayout(TFieldDefs* defs, TDataSet* dataSet) const;
    void BuildFieldDefs(TFieldDefs* defs, TDataSet* dataSet) const;
    void LayoutToFieldDefs(const TDSLayout& layout, TFieldDefs* defs) const;
    std::vector<TSortKey> SortKeys() const;
    void IndexNames(std::vector<AnsiString>& names, bool& caseInsensitive) const;
    void CheckIndexName(const AnsiString& name) const;
    void OrderChanged();
    void CommitIfUnlogged(TDSRow& row);
    void ForgetCloneMaster();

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
};

class TClientDataSet : public TCustomClientDataSet {
    DECLARE_CLASS(TClientDataSet, TCustomClientDataSet)
public:
    explicit TClientDataSet(TComponent* owner) : TCustomClientDataSet(owner) {}
};
