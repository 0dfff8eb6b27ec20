// Data packets: the rows of a client dataset, or the changed rows of its delta, as one byte-array Variant in our
// own compact format, and the answer of a provider that applied a delta.
//
// A packet holds the layout (names, types, sizes in code-page bytes, attributes such as required and key, and
// each nested dataset's layout), then the rows, each followed by its nested detail rows. Rows may carry their log
// state, the values they had before, and an id (a delta row names the client's row it came from). A checksum
// closes the packet.
//
// Reading is bounded and checked: a damaged or hostile packet raises EDatabaseError; it never reads past its end,
// nests deeper than its layout, or reserves more than its own size justifies.
#pragma once

#include "platform/data/DB.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// Options of the server's AS_GetRecords: send the layout, start again from the first row; and (ours) OwnerData
// holds [data request], which the provider takes before the rows, answering OwnerData [its reply, True]. A server
// that does not know the option leaves OwnerData as it was sent.
constexpr Integer grMetaData = 1;
constexpr Integer grReset = 2;
constexpr Integer grDataRequest = 0x100;

// Writes a packet row by row, for those who produce rows without a store (a provider reading a database).
//   writer.BeginRow(header); writer.BeginDetails(0); writer.Row(line); ... writer.EndDetails(); writer.EndRow();
// A row's nested lists follow it in the order of its layout's nested levels; lists not begun are empty.
class TPacketWriter {
public:
    // A delta's rows carry their log state and ids; withLog lets other rows carry their log state.
    explicit TPacketWriter(const TDSLayout& layout, bool delta = false, bool withLog = false);
    TPacketWriter(const TPacketWriter&) = delete;
    TPacketWriter& operator=(const TPacketWriter&) = delete;

    void BeginRow(const TDSRecord& data, TUpdateStatus status = usUnmodified, const TDSRecord* original = nullptr,
                  Cardinal id = 0);
    // An unmodified row whose values follow one by one, written straight into the packet (rows read from elsewhere,
    // with no record built for them): slots rising, each at most once, of the slot's kind; slots not given are
    // null. Its details and EndRow follow as after BeginRow. EDatabaseError for a value out of turn or of a kind
    // the slot does not hold.
    void BeginValues();
    void SetInteger(Integer slot, Int64 value);  // an integer or BCD slot
    void SetFloat(Integer slot, double value);
    void SetBytes(Integer slot, std::string_view bytes);  // a text or bytes slot
    void BeginDetails(Integer nestedIndex);
    void EndDetails();
    void EndRow();
    void Row(const TDSRecord& data, TUpdateStatus status = usUnmodified, const TDSRecord* original = nullptr,
             Cardinal id = 0)
    {
        BeginRow(data, status, original, id);
        EndRow();
    }
    // Room for about this many more bytes, so a packet whose size is known roughly grows once.
    void Reserve(size_t bytes) { m_out.Reserve(m_out.Size() + bytes); }
    // Rows of the top list written so far.
    Integer RowCount() const { return m_topRows; }
    // Closes the packet; the writer is spent.
    Variant Finish();

private:
    struct Frame {
        const TDSLayout* Layout;
        Integer NextNested;  // in a row: the next nested list that may begin
        bool InRow;
    };
    void WriteRecord(const TDSLayout& layout, const TDSRecord& record);
    void CloseListsFrom(const TDSLayout& layout, Integer from);
    void OpenRow(Byte tag);
    // The next value of a row begun by BeginValues: marks the slot present.
    void TakeSlot(Integer slot, bool fits);

    TByteBuffer m_out;
    std::vector<Frame> m_stack;
    Integer m_topRows = 0;
    // A row begun by BeginValues while its values are written: where its null bits are, the next slot it may take.
    bool m_valuesOpen = false;
    size_t m_nullsAt = 0;
    Integer m_nextSlot = 0;
    bool m_logged;
    bool m_finished = false;
};

// The whole store: its layout and rows. With the log, rows keep their log state and earlier values (deleted rows
// included), so the change log travels with the data; a delta store always travels with its log.
Variant StoreToPacket(const TDSStore& store, bool withLog = false);
// The change log of a store as a delta packet, written straight from the store (as StoreToPacket(BuildDelta())
// would write it); sentIds, when given, receives the ids of the rows written, detail rows before their header.
Variant DeltaPacket(const TDSStore& store, std::vector<Cardinal>* sentIds = nullptr);
// A packet as a new store; a delta packet becomes a delta store whose rows know their ids (SourceSerial), and the
// log state of other packets' rows becomes the new store's change log. EDatabaseError for a packet that is not
// sound.
std::shared_ptr<TDSStore> PacketToStore(const Variant& packet);
// The rows of a delta, read for applying them without building a store: a document (a top row with the rows
// below it) at a time, its rows in the packet's order (each row before the rows below it) and their values found
// by slot; texts point into the packet or the store they were read from. The rows of a packet are checked as
// PacketToStore checks them, each document as it is read (the packet's checksum is checked first).
class TDeltaRows {
    struct Decoded {
        union {
            Int64 Integer;
            double Float;
            const char* Text;
        };
        std::uint32_t Size;  // of a text
        bool Null;
    };

public:
    static constexpr size_t kNone = SIZE_MAX;

    struct Row {
        TUpdateStatus Status = usUnmodified;
        Cardinal Id = 0;          // the client's row it came from (0 for none)
        size_t Data = 0;          // its values, from m_values
        size_t Original = kNone;  // its earlier values
        size_t Lists = 0;         // its first nested list, from m_lists
        size_t End = 0;           // the next row not below it
    };

    // The values of one record by slot; a record that is not there reads null everywhere.
    class Record {
    public:
        Record() = default;
        explicit operator bool() const { return m_values != nullptr; }
        bool IsNull(Integer slot) const { return !m_values || slot < 0 || slot >= m_slots || m_values[slot].Null; }
        // The same for a record that is there and a slot of its layout, unchecked.
        bool IsNullAt(Integer slot) const { return m_values[slot].Null; }
        Int64 Integer64(Integer slot) const { return m_values[slot].Integer; }
        double Float(Integer slot) const { return m_values[slot].Float; }
        std::string_view Bytes(Integer slot) const { return {m_values[slot].Text, m_values[slot].Size}; }
        // The value as a field writes it (integers and BCDs as integers).
        TDSValue Value(Integer slot, TDSKind kind) const;

    private:
        friend class TDeltaRows;
        Record(const Decoded* values, Integer slots) : m_values(values), m_slots(slots) {}
        const Decoded* m_values = nullptr;
        Integer m_slots = 0;
    };

    // One nested list of a row.
    class List {
    public:
        class Iterator {
        public:
            const Row& operator*() const { return m_rows[m_at]; }
            Iterator& operator++()
            {
                m_at = m_rows[m_at].End;
                --m_left;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return m_left != other.m_left; }

        private:
            friend class List;
            Iterator(const Row* rows, size_t at, size_t left) : m_rows(rows), m_at(at), m_left(left) {}
            const Row* m_rows;
            size_t m_at;
            size_t m_left;
        };
        Iterator begin() const { return {m_rows, m_first, m_count}; }
        Iterator end() const { return {m_rows, 0, 0}; }
        bool empty() const { return m_count == 0; }

    private:
        friend class TDeltaRows;
        const Row* m_rows = nullptr;
        size_t m_first = 0;
        size_t m_count = 0;
    };

    // A packet's rows (the packet is kept). EDatabaseError for a packet that is not sound.
    explicit TDeltaRows(const Variant& packet);
    // The rows of a delta store, which must outlive them.
    explicit TDeltaRows(const TDSStore& delta);
    TDeltaRows(const TDeltaRows&) = delete;
    TDeltaRows& operator=(const TDeltaRows&) = delete;
    ~TDeltaRows();

    const TDSLayout& Layout() const { return *m_layout; }
    // False for rows that are data, not a delta.
    bool IsDelta() const { return m_isDelta; }
    // Reads the next document and answers its top row; null after the last. The rows of the document read before
    // are gone. EDatabaseError for a document that is not sound.
    const Row* NextDocument();
    // Goes back to before the first document.
    void Rewind();
    // (Rows and records of the document last read.)
    List Details(const Row& row, Integer nestedIndex) const;
    Record Data(const Row& row, const TDSLayout& layout) const { return RecordAt(row.Data, layout); }
    // The earlier values of a modified or deleted row; a record that is not there for other rows.
    Record Original(const Row& row, const TDSLayout& layout) const
    {
        return row.Original != kNone ? RecordAt(row.Original, layout) : Record();
    }

private:
    struct ListSpan {
        size_t First = 0;
        size_t Count = 0;
    };
    class TReader;
    Record RecordAt(size_t at, const TDSLayout& layout) const { return Record(m_values.data() + at, layout.SlotCount()); }
    void Clear();
    // Files a row and room for its lists; answers its index.
    size_t AddRow(TUpdateStatus status, Cardinal id, const TDSLayout& layout);
    void CopyStoreRow(const TDSStore& delta, const TDSRow& row, const TDSLayout& layout);
    size_t CopyRecord(const TDSRecord& record, const TDSLayout& layout);

    Variant m_packet;
    std::span<const Byte> m_body;  // of the packet, when the rows come from one
    size_t m_at = 0;               // where its next document begins
    size_t m_first = 0;            // where its first document begins
    const TDSStore* m_store = nullptr;  // or of the store
    std::unique_ptr<TDSLayout> m_ownLayout;
    const TDSLayout* m_layout = nullptr;
    bool m_isDelta = false;
    bool m_done = false;
    std::vector<Row> m_rows;
    std::vector<ListSpan> m_lists;
    std::vector<Decoded> m_values;
};

// Appends a further packet of the same layout (the next rows from a provider) to a store; answers the top rows
// added. EDatabaseError, with the store unchanged, when the packet is not sound or its layout differs.
Integer AppendPacket(TDSStore& store, const Variant& packet);
// True for a byte array that begins as a data packet does (whether it is sound shows when it is read).
bool IsDataPacket(const Variant& value);

// What a provider answers for an applied delta: whether its transaction was committed, the rows it refused, and
// the rows it passed over because another row of the same document was refused. A row named in neither list
// was written when the transaction was committed; with it rolled back, nothing was.
struct TApplyError {
    Cardinal RowId = 0;
    TUpdateKind UpdateKind = ukModify;
    Integer ErrorCode = 0;
    AnsiString Message;
    AnsiString Context;
};

struct TApplyResult {
    bool Committed = false;
    std::vector<TApplyError> Errors;
    std::vector<Cardinal> Skipped;
};

Variant ApplyResultToVariant(const TApplyResult& result);
// Unassigned or Null reads as a committed result without errors. EDatabaseError for anything unsound.
TApplyResult ApplyResultFromVariant(const Variant& value);

// The checksum that closes packets (exposed for tools and tests that build packets by hand).
std::uint64_t PacketChecksum(std::span<const Byte> bytes);
