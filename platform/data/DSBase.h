// The in-memory data beneath client datasets: the layout of each level's records, packed records, rows with
// their nested detail rows, and the change log with the delta built from it.
//
// One store holds the whole tree of a dataset (the top level and every nested dataset field below it); a dataset,
// its nested details and their clone cursors all share it. Records are reference counted and never change once
// shared (only an edit buffer held alone is written in place), so the change log keeps earlier versions of a row
// without copying them, and one row costs one allocation for its values. Data packets (and the delta sent to the provider) are written from and read into a store.
#pragma once

#include "platform/data/DBCommon.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// Field attributes kept beside name and type (data packets carry them).
enum TDSAttribute : Word {
    dsaRequired = 0x01,
    dsaReadOnly = 0x02,
    dsaHidden = 0x04,
    dsaInternalCalc = 0x08,  // value lives in the record but is no data: never logged, never in a delta
    dsaFixedChar = 0x10,
    dsaInKey = 0x20,
    dsaInWhere = 0x40,
    dsaInUpdate = 0x80,
};

class TDSLayout;

struct TDSFieldDesc {
    AnsiString Name;
    TFieldType DataType = ftUnknown;
    Integer Size = 0;       // bytes of a string, scale of a BCD, length of a fixed binary field
    Integer Precision = 0;
    Word Attributes = 0;
    TDSKind Kind = TDSKind::None;
    Integer Slot = -1;         // position of the value in a record; -1 for fields without one
    Integer NestedIndex = -1;  // a nested dataset field: its level among the layout's nested levels
};

// The fields of one level's records. Frozen once a store is built on it.
class TDSLayout {
public:
    TDSLayout() = default;
    TDSLayout(const TDSLayout&) = delete;
    TDSLayout& operator=(const TDSLayout&) = delete;

    // Appends a field and returns its index; a nested dataset field takes the layout of its detail rows.
    Integer Add(TDSFieldDesc desc, std::unique_ptr<TDSLayout> nested = nullptr);
    Integer Count() const { return static_cast<Integer>(m_fields.size()); }
    const TDSFieldDesc& Field(Integer index) const { return m_fields.at(static_cast<size_t>(index)); }
    // Index of a field by name, ignoring case; -1 when there is none.
    Integer IndexOf(std::string_view name) const;
    // The same, looking first at the field at expected where the names are known not to repeat (a caller going
    // through names in the fields' order finds each without a scan).
    Integer IndexOf(std::string_view name, Integer expected) const;
    // Tells that no two fields' names are the same (a packet's layout is read so); a field added later unsays it.
    void SetNamesUnique() { m_namesUnique = true; }

    Integer SlotCount() const { return m_slots; }
    TDSKind SlotKind(Integer slot) const { return m_slotKinds.at(static_cast<size_t>(slot)); }
    Integer NestedCount() const { return static_cast<Integer>(m_nested.size()); }
    TDSLayout& Nested(Integer nestedIndex) const { return *m_nested.at(static_cast<size_t>(nestedIndex)); }
    // Field index of a nested level's dataset field.
    Integer NestedField(Integer nestedIndex) const;

    std::unique_ptr<TDSLayout> Clone() const;
    // Changes of the rows of this level (set by the store; values never repeat within a process).
    std::uint64_t Version() const { return m_version; }
    void SetVersion(std::uint64_t version) const { m_version = version; }

private:
    std::vector<TDSFieldDesc> m_fields;
    std::vector<std::unique_ptr<TDSLayout>> m_nested;
    std::vector<TDSKind> m_slotKinds;
    Integer m_slots = 0;
    bool m_namesUnique = false;
    mutable std::uint64_t m_version = 0;
};

// One value as a field writes it: null, an integer, a float or bytes.
struct TDSValue {
    enum class Form : Byte { Null, Integer, Float, Bytes };
    Form Kind = Form::Null;
    Int64 Integer = 0;
    double Float = 0;
    std::string_view Bytes;

    static TDSValue Null() { return {}; }
    static TDSValue OfInteger(Int64 value) { return {Form::Integer, value, 0, {}}; }
    static TDSValue OfFloat(double value) { return {Form::Float, 0, value, {}}; }
    static TDSValue OfBytes(std::string_view value) { return {Form::Bytes, 0, 0, value}; }
};

// Calls f(slot) for each slot below slots whose bit is clear in nulls (a bit per slot, little-endian), in order,
// without looking at the others one by one.
template <class F>
void ForEachPresentSlot(const unsigned char* nulls, size_t slots, F&& f)
{
    for (size_t at = 0; at < slots; at += 8) {
        unsigned present = ~unsigned(nulls[at / 8]) & 0xFFu;
        if (slots - at < 8)
            present &= (1u << (slots - at)) - 1;
        for (; present; present &= present - 1)
            f(at + size_t(std::countr_zero(present)));
    }
}

// The values of one row, packed in one reference-counted block: a null bit per slot, the end of each non-null
// value (one, two or four bytes each, as the size of the values needs), then the values one after another. Nulls
// take no room; an integer keeps the bytes its size needs (none for zero), a float that is a whole number the
// same, other floats eight; texts and bytes are stored as they are. Equal values are stored as equal bytes.
class TDSRecord {
public:
    TDSRecord() = default;
    TDSRecord(const TDSRecord& other);
    TDSRecord(TDSRecord&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    TDSRecord& operator=(TDSRecord other) noexcept;
    ~TDSRecord();

    explicit operator bool() const { return m_block != nullptr; }
    bool SameBlock(const TDSRecord& other) const { return m_block == other.m_block; }

    // A record without values reads null everywhere. (Inline: every value read goes through here.)
    bool IsNull(Integer slot) const
    {
        return !m_block || slot < 0 || slot >= Integer(m_block->Slots) || ((Data()[slot / 8] >> (slot % 8)) & 1);
    }
    Int64 Integer64(Integer slot) const;
    double Float(Integer slot) const;
    std::string_view Bytes(Integer slot) const;

    // Same nullness and the same stored bytes.
    static bool SameValue(const TDSRecord& a, const TDSRecord& b, Integer slot, TDSKind kind);
    // Order of two values of a field: null first; texts by bytes (ASCII letters folded when caseInsensitive).
    static int Compare(const TDSRecord& a, const TDSRecord& b, Integer slot, TDSKind kind, bool caseInsensitive);

    // The slots and their null bits (bit n % 8 of byte n / 8 set for a null slot n); none for a record without
    // values.
    Integer SlotCount() const { return m_block ? Integer(m_block->Slots) : 0; }
    Integer ValueCount() const { return m_block ? Integer(m_block->Present) : 0; }  // the values that are not null
    const unsigned char* NullBits() const { return m_block ? Data() : nullptr; }

    // Reads the values in slot order without searching for each one's place: the caller goes through the slots in
    // order and takes the value of each one that is not null, once. (Inline: a packet is written through it.)
    class TWalk {
    public:
        explicit TWalk(const TDSRecord& record)
            : m_record(record), m_values(record ? reinterpret_cast<const char*>(record.Values()) : nullptr)
        {
        }
        Int64 NextInteger() { return StoredInteger(NextBytes()); }
        double NextFloat() { return StoredFloat(NextBytes()); }
        std::string_view NextBytes()
        {
            const size_t end = m_record.End(m_rank++);
            const std::string_view bytes(m_values + m_begin, end - m_begin);
            m_begin = end;
            return bytes;
        }

    private:
        const TDSRecord& m_record;
        const char* m_values;
        size_t m_rank = 0;
        size_t m_begin = 0;
    };

    size_t ByteSize() const;
    // Writes a value over the one stored, in place, when no one else holds the record and the new value is stored
    // in as many bytes as the old; false, with nothing changed, otherwise (a builder makes the new record then).
    bool WriteInPlace(Integer slot, const TDSValue& value);
    // A new record of the layout: this one's values with the slot's set to value (as a builder assigned this
    // record, set and finished would make it, but copying the bytes around the slot's at once).
    TDSRecord WithValue(const TDSLayout& layout, Integer slot, const TDSValue& value) const;

private:
    friend class TDSRecordBuilder;
    struct Block {
        std::uint32_t Refs : 31;
        std::uint32_t Pooled : 1;  // taken from DSPoolAllocate
        std::uint16_t Slots : 13;
        std::uint16_t EndBytes : 3;  // bytes of each value's end: 1, 2 or 4
        std::uint16_t Present;       // non-null values
    };
    const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(m_block + 1); }
    size_t NullBytes() const { return (size_t(m_block->Slots) + 7) / 8; }
    const unsigned char* Values() const { return Data() + NullBytes() + size_t(m_block->Present) * m_block->EndBytes; }
    // End of the rank-th non-null value, counted from the start of the values.
    size_t End(size_t rank) const
    {
        const unsigned char* at = Data() + NullBytes() + rank * m_block->EndBytes;
        switch (m_block->EndBytes) {
        case 1:
            return at[0];
        case 2:
            return size_t(at[0]) | size_t(at[1]) << 8;
        default:
            return size_t(at[0]) | size_t(at[1]) << 8 | size_t(at[2]) << 16 | size_t(at[3]) << 24;
        }
    }
    // A number as stored: an integer in as few little-endian bytes as hold it with its sign (none for 0); a float
    // as such an integer when it is a whole number of up to seven bytes, else as its eight bytes. (A value stored
    // as something else, longer than eight bytes, reads by its first eight.)
    static Int64 StoredInteger(std::string_view bytes)
    {
        const size_t width = bytes.size() < 8 ? bytes.size() : 8;
        if (width == 0)
            return 0;
        std::uint64_t bits = 0;
        for (size_t i = 0; i < width; ++i)
            bits |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
        const int unused = 64 - 8 * static_cast<int>(width);
        return static_cast<Int64>(bits << unused) >> unused;
    }
    static double StoredFloat(std::string_view bytes)
    {
        if (bytes.size() < 8)
            return static_cast<double>(StoredInteger(bytes));
        double value;
        std::memcpy(&value, bytes.data(), 8);
        return value;
    }
    // The stored bytes of a non-null value.
    std::string_view Raw(Integer slot) const;
    // The values not null in the slots before this one.
    size_t PresentBefore(Integer slot) const;

    Block* m_block = nullptr;
};

// Builds a record field by field, from nothing or from an existing record.
class TDSRecordBuilder {
public:
    explicit TDSRecordBuilder(const TDSLayout& layout);

    // All values null.
    void Clear();
    void Assign(const TDSRecord& record);
    void SetNull(Integer slot);
    void SetInteger(Integer slot, Int64 value);
    void SetFloat(Integer slot, double value);
    void SetBytes(Integer slot, std::string_view bytes);
    void Set(Integer slot, const TDSValue& value);
    // Copies one value from a record of the same layout.
    void CopyValue(const TDSRecord& from, Integer slot);

    bool IsNull(Integer slot) const { return (m_nulls[size_t(slot) / 8] >> (slot % 8)) & 1; }
    // pooled: the record of a row being loaded, taken from the pool (DSPoolAllocate).
    TDSRecord Finish(bool pooled = false) const;

private:
    struct Span {
        std::uint32_t Offset;
        std::uint32_t Length;
    };
    void SetNullBit(Integer slot, bool isNull);
    // Stores a value's bytes; the old ones of a rewritten value stay behind until Finish leaves them out.
    void SetRaw(Integer slot, std::string_view bytes);

    const TDSLayout* m_layout;
    std::vector<unsigned char> m_nulls;
    std::vector<Span> m_spans;  // where each non-null slot's bytes are in m_values
    std::string m_values;
};

// The pool of loaded rows and their records: blocks taken in turn from large chunks, without the heap's
// bookkeeping, a chunk being freed once none of its blocks is in use. nullptr for a block too large for it (the
// heap serves that one). A block is given back with the size it was taken with.
void* DSPoolAllocate(std::size_t bytes);
void DSPoolRelease(void* block, std::size_t bytes);
// Bytes of the chunks in use (as the heap's figures, without the freed ones kept for reuse).
std::size_t DSPoolBytes();
// Whether DSPoolAllocate serves a block of this size.
bool DSPoolServes(std::size_t bytes);

// For containers whose blocks live as long as the rows they serve: from the pool where a block fits.
template <class T>
struct TDSPoolAllocator {
    using value_type = T;
    TDSPoolAllocator() = default;
    template <class U>
    TDSPoolAllocator(const TDSPoolAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t count)
    {
        if (void* block = DSPoolAllocate(count * sizeof(T)))
            return static_cast<T*>(block);
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept
    {
        if (DSPoolServes(count * sizeof(T)))
            DSPoolRelease(block, count * sizeof(T));
        else
            ::operator delete(block);
    }
    friend bool operator==(const TDSPoolAllocator&, const TDSPoolAllocator&) { return true; }
};

struct TDSRow;
using TDSRowList = std::vector<std::unique_ptr<TDSRow>>;

// The lists of a row's detail rows, one per nested level, in one block (from the pool for a loaded row).
struct TDSDetailListsFree {
    void operator()(TDSRowList* lists) const noexcept;
};
using TDSDetailLists = std::unique_ptr<TDSRowList[], TDSDetailListsFree>;
TDSDetailLists NewDetailLists(size_t count, bool pooled);

// One row: its values, the values it had when the log was last merged (while modified), its log state and the
// lists of its nested detail rows (one list per nested level; none until the first detail row).
struct TDSRow {
    TDSRecord Data;
    TDSRecord Original;
    TDSRow* Parent = nullptr;
    TDSDetailLists Details;
    std::uint64_t Order = 0;  // rises along the row's list: views order rows with equal keys by it
    Cardinal Serial = 0;
    TUpdateStatus Status = usUnmodified;
    bool WasInserted = false;  // deleted, but never saved: the delta leaves it out
    Byte ListIndex = 0;        // nested level of the parent this row belongs to
    bool Pooled = false;       // taken from the pool (a loaded row)

    bool Deleted() const { return Status == usDeleted; }
    // A row for loading, from the pool where it has room.
    static std::unique_ptr<TDSRow> NewLoaded();
    // Frees a pooled row into the pool, others to the heap.
    void operator delete(TDSRow* row, std::destroying_delete_t);
};

// Hears of a store's row changes before they are made (views of the rows keep themselves in order by them).
class TDSRowObserver {
public:
    // A row was filed in a list.
    virtual void RowAdded(TDSRow& row) = 0;
    // A filed row's values or log state are about to change.
    virtual void RowChanging(TDSRow& row) = 0;
    // A row (a filed one, or one being inserted) is about to go, with the rows below it.
    virtual void RowRemoving(TDSRow& row) = 0;
    // Many rows changed at once.
    virtual void RowsReset() = 0;
    // The store is being destroyed.
    virtual void StoreGone() = 0;

protected:
    ~TDSRowObserver() = default;
};

class TDSStore {
public:
    explicit TDSStore(std::unique_ptr<TDSLayout> layout);
    TDSStore(const TDSStore&) = delete;
    TDSStore& operator=(const TDSStore&) = delete;
    ~TDSStore();

    const TDSLayout& Layout() const { return *m_layout; }
    // Counts every change of rows, values and the log; each level also keeps the count of its own last change.
    // (Views follow single changes through observers.)
    std::uint64_t Version() const { return m_version; }
    // Marks a level changed (its rows, their values, or their order).
    void Touch(const TDSLayout& level);
    void AddObserver(TDSRowObserver* observer);
    void RemoveObserver(TDSRowObserver* observer);

    // The rows of a level below a parent (the top level for a null parent), deleted ones included.
    TDSRowList& Rows(TDSRow* parent = nullptr, Integer nestedIndex = 0);
    const TDSRowList* FindRows(const TDSRow* parent, Integer nestedIndex) const;
    TDSRow* FindSerial(Cardinal serial) const;
    // Place of a filed row in its list (found by its Order).
    Integer PositionOf(const TDSRow& row) const;

    // Loading: a row as it stands, outside the change log (a packet's rows, a delta's rows).
    TDSRow* AppendRow(TDSRow* parent, Integer nestedIndex, TDSRecord data, TUpdateStatus status = usUnmodified,
                      TDSRecord original = {});

    // Changes, each logged. A row being inserted is built detached first, so its own detail rows can hang below
    // it before it is posted; AttachRow files it (and its insert entry at the log position noted when it was
    // built, ahead of its details' entries); DiscardRow drops it with everything logged below it.
    std::unique_ptr<TDSRow> NewDetachedRow(TDSRecord data, TDSRow* parent, Integer nestedIndex);
    TDSRow* AttachRow(std::unique_ptr<TDSRow> row, TDSRow* parent, Integer nestedIndex, size_t logPosition,
                      Integer position = -1);
    void DiscardRow(std::unique_ptr<TDSRow> row, size_t logPosition);
    void ModifyRow(TDSRow& row, TDSRecord data);
    // Marks the row deleted together with its detail rows.
    void DeleteRow(TDSRow& row, const TDSLayout& layout);
    // Rewrites values that are no data (internal calculated fields), outside the log.
    void OverwriteRow(TDSRow& row, TDSRecord data);

    // The change log.
    size_t LogSize() const { return m_log.size(); }
    Integer ChangeCount() const { return static_cast<Integer>(m_log.size()); }
    // Changes of the rows of one level.
    Integer ChangeCount(const TDSLayout& level) const;
    // Undoes the latest change; rowSerial receives the serial of the row it concerned.
    bool UndoLastChange(Cardinal* rowSerial = nullptr);
    // Undoes the log back to a size (the class library's save point).
    void UndoTo(size_t logSize);
    void CancelUpdates() { UndoTo(0); }
    // Brings a row (and its details) back to its merged state; an inserted row disappears.
    void RevertRow(TDSRow& row, const TDSLayout& layout);
    // The logged changes become the data: deleted rows go, the others become unmodified.
    void MergeChangeLog();
    // The changes of one row become its data (a row the server accepted), leaving its details' changes logged.
    void CommitRow(TDSRow& row);
    // CommitRow for many rows at once, in one pass over the log.
    void CommitRows(const std::vector<TDSRow*>& rows);
    // Drops every row and the log.
    void Clear();
    // Gives back the room the top list and the row register keep beyond their rows (a store read whole).
    void ReleaseSpareRoom();
    // Moves the rows of another store of the same layout, with their details, to the end of its top level, outside
    // the log (observers hear of each as of an appended row); answers how many top rows came. The other is emptied.
    Integer AdoptRows(TDSStore& other);

    // True when the row or any of its detail rows has a logged change.
    bool HasChanges(const TDSRow& row, const TDSLayout& layout) const;
    // A store of the changed rows: inserted, modified (with their originals) and deleted rows, each detail change
    // nested below its header (an unchanged header carries its changed details with status unmodified).
    std::shared_ptr<TDSStore> BuildDelta() const;
    // The top rows the log names a change of, or of a row below them, in their order.
    std::vector<const TDSRow*> ChangedTopRows() const;
    // A delta store shows its deleted rows too.
    bool IsDelta() const { return m_isDelta; }
    // A store read from a delta packet is one too.
    void SetDelta(bool delta) { m_isDelta = delta; }
    // Files the log entry of a row loaded with a log state (a data packet carrying its change log), so the
    // change can be undone, cancelled and sent like one made here.
    void LogLoadedRow(TDSRow& row);
    // A delta row's row in the store the delta was built from (0 when there is none).
    Cardinal SourceSerial(const TDSRow& deltaRow) const;
    void SetSourceSerial(const TDSRow& deltaRow, Cardinal sourceSerial);

private:
    enum class Change : Byte { Insert, Modify, Delete };
    struct LogEntry {
        TDSRow* Row;
        const TDSLayout* Level;
        Change Kind;
        TUpdateStatus PreviousStatus;
        bool PreviousWasInserted;
        TDSRecord Previous;  // the values before a modification
    };

    void NotifyAdded(TDSRow& row);
    void NotifyChanging(TDSRow& row);
    void NotifyRemoving(TDSRow& row);
    void NotifyReset();
    // Gives a row just filed at position of its list an Order between its neighbours'.
    void PlaceInOrder(TDSRowList& list, size_t position);
    Cardinal Register(TDSRow* row);
    void RegisterTree(TDSRow& row, const TDSLayout& layout);
    void Unregister(TDSRow& row);
    const TDSLayout& LevelOf(const TDSRow& row) const;
    void Undo(const LogEntry& entry);
    void TouchAll(const TDSLayout& level);
    TDSRowList& ListOf(const TDSRow& row);
    // Removes a row (with its details) from its list and frees it.
    void DestroyRow(TDSRow& row);
    void EraseLogEntriesBelow(const TDSRow& row, size_t from);
    void RevertRowState(TDSRow& row, const TDSLayout& layout);
    bool IsBelow(const TDSRow* row, const TDSRow& ancestor) const;
    void CopyChanged(const TDSRow& row, const TDSLayout& layout, TDSStore& delta, TDSRow* deltaParent,
                     Integer nestedIndex) const;

    std::unique_ptr<TDSLayout> m_layout;
    TDSRowList m_rows;
    std::vector<LogEntry> m_log;
    std::deque<TDSRow*, TDSPoolAllocator<TDSRow*>> m_serials;  // grows in blocks: a load never copies it
    std::vector<Cardinal> m_sourceSerials;
    std::vector<TDSRowObserver*> m_observers;
    std::uint64_t m_version = 1;
    bool m_isDelta = false;
};
