/*
 * Packs a store's rows, a delta's changes or an apply's outcome into a byte array closed by a
 * checksum, and reads it back. TPacketWriter keeps a stack of open lists and rows, so its calls
 * must nest: begin a row, give its values, then its detail lists by rising index, end it, and
 * finish. Reading passes through CheckedBody before a bounds-checked TByteReader walks the body;
 * the rows then build a TDSStore through TRowReader, or TDeltaRows decodes one top row at a time
 * into flat vectors. Both share the row and record readers, so those and the writer must change
 * together.
 */
#include "platform/data/DSPacket.h"

#include <bit>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_set>

// Layout of a packet (all integers little-endian; "varint" is LEB128, signed values zigzag-coded):
//   "YRDP" version flags            flags: 1 delta, 2 rows carry their log state
//   layout:  varint fields; per field: varint name length, name, type byte, varint size, varint precision,
//            varint attributes, and for a nested dataset field its own layout
//   list:    rows, then a 0 byte; a row: tag byte (status + 1, 8 = original follows, 16 = id follows),
//            [varint id], record, [original record], then one list per nested level of its layout
//   record:  null bits (one per slot), then each non-null slot: integer and BCD as signed varint, float as
//            eight bytes, texts and bytes as varint length and bytes
//   checksum of everything before it, eight bytes
// The answer to an apply: "YRDA" version committed-byte, varint errors; per error: varint row id, kind byte,
// signed varint code, varint length and message, varint length and context; varint skipped, their ids; checksum.

namespace {

constexpr Byte kVersion = 1;
constexpr Byte kFlagDelta = 1;
constexpr Byte kFlagLog = 2;
// The two tag bits sit above the low three, which hold the status code 1 to 4, so one byte carries
// all of it: 26 is 16 + 8 + 2, a row with an id, an original and status value 1.
constexpr Byte kTagOriginal = 8;
constexpr Byte kTagId = 16;
// ReadLayout holds a packet to the limits below, which keep its recursion and its reservations
// small whatever the bytes say.
constexpr Integer kMaxFields = 4096;
constexpr Integer kMaxDepth = 16;
constexpr std::uint64_t kMaxNameLength = 256;
constexpr std::uint64_t kMaxSize = 0x7FFFFFFF;
// Four bytes of mark, one of version and one of flags; with the checksum, the shortest array
// accepted is 14 bytes.
constexpr size_t kHeaderSize = 6;
constexpr size_t kChecksumSize = 8;

const char kPacketMagic[4] = {'Y', 'R', 'D', 'P'};
const char kResultMagic[4] = {'Y', 'R', 'D', 'A'};

// ---------------------------------------------------------------------------------------------------------------
// Writing

constexpr size_t kMaxVarint = 10;

// Writes a varint at a place with room for kMaxVarint bytes; answers where it ends.
Byte* PutVarintAt(Byte* at, std::uint64_t value)
{
    // Seven bits go into each byte, the low ones first, with the top bit set while more follow:
    // 300 (0x12C) gives 0xAC and then 2. A value below 128, zero included, skips the loop and
    // takes one byte.
    while (value >= 0x80) {
        *at++ = static_cast<Byte>(value | 0x80);
        value >>= 7;
    }
    *at++ = static_cast<Byte>(value);
    return at;
}

void PutVarint(TByteBuffer& out, std::uint64_t value)
{
    // Room for the longest varint is made first and what is not used is given back. The pointer
    // leads into the buffer, so nothing else may grow it before the number is written.
    Byte* at = out.Extend(kMaxVarint);
    out.Resize(out.Size() - kMaxVarint + size_t(PutVarintAt(at, value) - at));
}

// Moves the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3. The shift by 63 gives all ones for a negative value and zero otherwise.
std::uint64_t ZigZag(Int64 value)
{
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

// Undoes ZigZag: 3 gives 1 ^ -1 = -2, and 4 gives 2 ^ 0 = 2.
Int64 UnZigZag(std::uint64_t value)
{
    return static_cast<Int64>(value >> 1) ^ -static_cast<Int64>(value & 1);
}

void PutBytes(TByteBuffer& out, std::string_view bytes)
{
    PutVarint(out, bytes.size());
    out.Append(bytes.data(), bytes.size());
}

// Fixed-size numbers and the words of the checksum are copied as they lie in memory, without
// swapping bytes, so the build stops on a machine with another byte order.
static_assert(std::endian::native == std::endian::little, "packets hold their numbers little-endian");

Byte* PutFixed64At(Byte* at, std::uint64_t value)
{
    std::memcpy(at, &value, 8);
    return at + 8;
}

void PutFixed64(TByteBuffer& out, std::uint64_t value)
{
    PutFixed64At(out.Extend(8), value);
}

void PutLayout(TByteBuffer& out, const TDSLayout& layout)
{
    PutVarint(out, static_cast<std::uint64_t>(layout.Count()));
    for (Integer i = 0; i < layout.Count(); ++i) {
        const TDSFieldDesc& field = layout.Field(i);
        PutBytes(out, field.Name);
        out.Push(static_cast<Byte>(field.DataType));
        // A negative size or precision goes out as 0. Cast as it is, -1 would become 0xFFFFFFFF,
        // which is above kMaxSize and would make ReadLayout refuse the packet.
        PutVarint(out, static_cast<std::uint32_t>(std::max<Integer>(field.Size, 0)));
        PutVarint(out, static_cast<std::uint32_t>(std::max<Integer>(field.Precision, 0)));
        PutVarint(out, field.Attributes);
        // No flag announces a nested layout: the reader expects one exactly after a field of type
        // ftDataSet, so NestedIndex has to be set for those fields and for no others.
        if (field.NestedIndex >= 0)
            PutLayout(out, layout.Nested(field.NestedIndex));
    }
}

void PutMagic(TByteBuffer& out, const char (&magic)[4])
{
    for (const char c : magic)
        out.Push(static_cast<Byte>(c));
}

// Must be the last write. The checksum covers every byte so far, and the reader takes the final
// eight bytes of the array for it.
void Seal(TByteBuffer& out)
{
    PutFixed64(out, PacketChecksum(out.Span()));
}

// ---------------------------------------------------------------------------------------------------------------
// Reading

class TByteReader {
public:
    // Keeps pointers only, so the bytes and the name used in messages must outlive the reader.
    TByteReader(const Byte* data, size_t size, const char* what) : m_at(data), m_end(data + size), m_what(what) {}

    [[noreturn]] void Fail(const char* why) const
    {
        throw EDatabaseError(AnsiString("The ") + m_what + " is damaged: " + why);
    }
    size_t Remaining() const { return static_cast<size_t>(m_end - m_at); }
    bool AtEnd() const { return m_at == m_end; }

    Byte ReadByte()
    {
        if (m_at == m_end)
            Fail("it ends too early");
        return *m_at++;
    }
    std::uint64_t ReadVarint()
    {
        if (m_at != m_end && *m_at < 0x80)  // one byte, as most lengths and small numbers are
            return *m_at++;
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const Byte b = ReadByte();
            // The tenth byte begins at bit 63, where a single bit is left, so it may only be 0 or
            // 1; the shift would drop anything more.
            if (shift == 63 && b > 1)
                Fail("a number is too large");
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80))
                return value;
        }
        Fail("a number is too long");
    }
    // A count or length that cannot exceed what is left of the packet.
    size_t ReadLength()
    {
        // Also used for counts of entries, since an entry takes at least one byte. The result can
        // therefore be used to reserve memory: it is never more than the size of the packet.
        const std::uint64_t length = ReadVarint();
        if (length > Remaining())
            Fail("a length runs past its end");
        return static_cast<size_t>(length);
    }
    // Answers a view of the packet's own bytes, not a copy; it is good only as long as they are.
    std::string_view ReadBytes(size_t size)
    {
        if (size > Remaining())
            Fail("it ends too early");
        std::string_view bytes(reinterpret_cast<const char*>(m_at), size);
        m_at += size;
        return bytes;
    }
    std::uint64_t ReadFixed64()
    {
        const std::string_view bytes = ReadBytes(8);
        std::uint64_t value;
        std::memcpy(&value, bytes.data(), 8);  // little-endian, as written
        return value;
    }

private:
    const Byte* m_at;
    const Byte* m_end;
    const char* m_what;
};

// Answers everything before the checksum, the six header bytes included, which the caller still
// has to step over. The span leads into the bytes of value, so value must stay alive and unchanged
// while the body or anything viewed in it is used.
std::span<const Byte> CheckedBody(const Variant& value, const char (&magic)[4], const char* what)
{
    if (value.Type() != (varArray | varByte))
        throw EDatabaseError(AnsiString("The ") + what + " is not a byte array");
    const std::span<const Byte> bytes = value.Bytes();
    TByteReader whole(bytes.data(), bytes.size(), what);
    // The length is tested first: the comparison of the mark, the version at byte 4 and the split
    // before the checksum all rely on 14 bytes being there.
    if (bytes.size() < kHeaderSize + kChecksumSize || std::memcmp(bytes.data(), magic, 4) != 0)
        whole.Fail("it does not start as one");
    if (bytes[4] != kVersion)
        whole.Fail("its version is unknown");
    const auto body = bytes.first(bytes.size() - kChecksumSize);
    TByteReader tail(bytes.data() + body.size(), kChecksumSize, what);
    if (tail.ReadFixed64() != PacketChecksum(body))
        whole.Fail("its checksum does not match");
    return body;
}

bool ValidFieldType(Byte type)
{
    return type > ftUnknown && type <= ftFMTBcd;
}

// Reads one level of fields and calls itself for each dataset field. The outermost level has depth
// 0, so a chain of nested datasets may reach depth 16 before it is refused.
std::unique_ptr<TDSLayout> ReadLayout(TByteReader& in, Integer depth)
{
    if (depth > kMaxDepth)
        in.Fail("its datasets nest too deep");
    auto layout = std::make_unique<TDSLayout>();
    const std::uint64_t count = in.ReadVarint();
    // Every field takes at least one byte, so a count above what is left cannot be true. It is
    // refused before memory is reserved for it.
    if (count > static_cast<std::uint64_t>(kMaxFields) || count > in.Remaining())
        in.Fail("it has too many fields");
    std::unordered_set<std::string> names; // every field's FieldNameKey: a repeat is found without a scan
    names.reserve(static_cast<size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        TDSFieldDesc desc;
        const std::uint64_t nameLength = in.ReadVarint();
        if (nameLength == 0 || nameLength > kMaxNameLength)
            in.Fail("a field name is empty or too long");
        desc.Name = AnsiString(in.ReadBytes(static_cast<size_t>(nameLength)));
        std::string key = FieldNameKey(desc.Name);
        // The set belongs to one level, so a nested dataset may reuse a name from the level above
        // it. A name whose key is empty is not entered and cannot count as a repeat.
        if (!key.empty() && !names.insert(std::move(key)).second)
            in.Fail("a field name repeats");
        const Byte type = in.ReadByte();
        if (!ValidFieldType(type))
            in.Fail("a field type is unknown");
        desc.DataType = static_cast<TFieldType>(type);
        const std::uint64_t size = in.ReadVarint();
        const std::uint64_t precision = in.ReadVarint();
        const std::uint64_t attributes = in.ReadVarint();
        // Tested while the numbers are still 64 bits wide, as the casts below would cut a large
        // one down to something that looks valid.
        if (size > kMaxSize || precision > kMaxSize || attributes > 0xFFFF)
            in.Fail("a field's size or attributes are out of range");
        desc.Size = static_cast<Integer>(size);
        desc.Precision = static_cast<Integer>(precision);
        desc.Attributes = static_cast<Word>(attributes);
        std::unique_ptr<TDSLayout> nested;
        if (desc.DataType == ftDataSet)
            nested = ReadLayout(in, depth + 1);
        layout->Add(std::move(desc), std::move(nested));
    }
    // May be called only here, once the loop has refused any repeated key.
    layout->SetNamesUnique();
    return layout;
}

// Compares by position: names as SameFieldName sees them, types, and nested layouts in turn.
// Sizes, precisions and attributes may differ. The same fields in another order do not match,
// since a record's values are told apart by their slots alone.
bool SameLayout(const TDSLayout& a, const TDSLayout& b)
{
    if (a.Count() != b.Count())
        return false;
    for (Integer i = 0; i < a.Count(); ++i) {
        const TDSFieldDesc& x = a.Field(i);
        const TDSFieldDesc& y = b.Field(i);
        if (!SameFieldName(x.Name, y.Name) || x.DataType != y.DataType)
            return false;
        if (x.NestedIndex >= 0 && !SameLayout(a.Nested(x.NestedIndex), b.Nested(y.NestedIndex)))
            return false;
    }
    return true;
}

// A row's tag and id, checked; false at the end of its list.
struct TRowHead {
    TUpdateStatus Status = usUnmodified;
    Cardinal Id = 0;
    bool HasOriginal = false;
};

// Refuses combinations no row can have, so callers may rely on them: a modified row has an
// original, a deleted one may have one, and any other has none. Whether a row may carry a change
// at all is for the caller to say.
bool ReadRowHead(TByteReader& in, bool changesAllowed, TRowHead& head)
{
    const Byte tag = in.ReadByte();
    if (tag == 0)
        return false;
    if (tag & ~(7 | kTagOriginal | kTagId))
        in.Fail("a row tag is unknown");
    const Byte statusCode = tag & 7;
    if (statusCode < 1 || statusCode > 4)
        in.Fail("a row's state is unknown");
    // The writer adds one to the status because a tag of 0 ends the list; codes 1 to 4 become
    // status values 0 to 3 again.
    head.Status = static_cast<TUpdateStatus>(statusCode - 1);
    if (head.Status != usUnmodified && !changesAllowed)
        in.Fail("a row carries a change where none may be");
    // A caller may use one head for all rows of a list, so the id of the row before must not
    // remain when this row has none.
    head.Id = 0;
    if (tag & kTagId) {
        const std::uint64_t value = in.ReadVarint();
        if (value == 0 || value > 0xFFFFFFFFu)
            in.Fail("a row id is out of range");
        head.Id = static_cast<Cardinal>(value);
    }
    head.HasOriginal = tag & kTagOriginal;
    if (head.HasOriginal && head.Status != usModified && head.Status != usDeleted)
        in.Fail("a row carries earlier values it cannot have");
    if (!head.HasOriginal && head.Status == usModified)
        in.Fail("a changed row lacks its earlier values");
    return true;
}

// Reads the value of a slot that is not null and hands it to put(slot, value).
template <class Put>
void ReadValue(TByteReader& in, const TDSLayout& layout, Integer slot, Put& put)
{
    // Texts and bytes are passed on as views of the packet, so a put that keeps them has to copy
    // them or make sure the packet stays.
    switch (layout.SlotKind(slot)) {
    case TDSKind::Integer:
    case TDSKind::Bcd:
        put(slot, TDSValue::OfInteger(UnZigZag(in.ReadVarint())));
        break;
    case TDSKind::Float: {
        const std::uint64_t bits = in.ReadFixed64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        put(slot, TDSValue::OfFloat(value));
        break;
    }
    case TDSKind::Wide: {
        const size_t length = in.ReadLength();
        if (length % 2 != 0)
            in.Fail("a wide text has an odd length");
        put(slot, TDSValue::OfBytes(in.ReadBytes(length)));
        break;
    }
    default:
        put(slot, TDSValue::OfBytes(in.ReadBytes(in.ReadLength())));
        break;
    }
}

// Reads a record's values, handing each one that is not null to put(slot, value) in slot order.
template <class Put>
void ReadRecordValues(TByteReader& in, const TDSLayout& layout, Put&& put)
{
    const Integer slots = layout.SlotCount();
    // One bit per slot, the lowest first, set where the value is null: 10 slots take (10 + 7) / 8
    // = 2 bytes.
    const std::string_view nulls = in.ReadBytes(static_cast<size_t>((slots + 7) / 8));
    // With 10 slots only the two lowest bits of the second byte mean anything, so the byte shifted
    // right by 2 must be 0. With no slots at all the view is empty, and the first test keeps
    // back() from being called on it.
    if (slots % 8 != 0 && (static_cast<Byte>(nulls.back()) >> (slots % 8)) != 0)
        in.Fail("a record marks values it has no room for");
    ForEachPresentSlot(reinterpret_cast<const unsigned char*>(nulls.data()), size_t(slots),
                       [&](size_t slot) { ReadValue(in, layout, static_cast<Integer>(slot), put); });
}

// Reads rows into a store, one record builder per level.
class TRowReader {
public:
    TRowReader(TByteReader& in, TDSStore& store, bool delta, bool withLog)
        : m_in(in), m_store(store), m_delta(delta), m_withLog(withLog)
    {
    }

    // Reads one list up to its 0 byte, with the whole tree below each row before the next row. A
    // null parent means the top rows. The number of nested lists is not in the packet; it comes
    // from the layout, and an empty list is just its 0 byte.
    void ReadList(TDSRow* parent, Integer nestedIndex, const TDSLayout& layout)
    {
        // The two references are used again after the calls below for nested lists, which may add
        // levels of their own.
        Level& level = LevelFor(layout);
        TDSRecordBuilder& builder = *level.Builder;
        TRowHead head;
        // The flag is false for the first head only: it tells an empty list from one that ended,
        // and limits the reservation to the first row.
        for (bool any = false;; any = true) {
            if (!ReadRowHead(m_in, m_delta || m_withLog, head)) {
                // A header's lines are complete: their list keeps no room beyond them.
                if (parent && any) {
                    TDSRowList& list = m_store.Rows(parent, nestedIndex);
                    list.shrink_to_fit();
                    level.LastCount = list.size();
                }
                return;
            }
            // Lists of details mostly hold as many rows as the one before: room for as many is made at once.
            if (parent && !any && level.LastCount > 1)
                m_store.Rows(parent, nestedIndex).reserve(level.LastCount);
            const TUpdateStatus status = head.Status;
            TDSRecord data = ReadRecord(layout, builder);
            TDSRecord original;
            if (head.HasOriginal)
                original = ReadRecord(layout, builder);
            // The row enters the store before its details are read, because they are appended
            // under it through this pointer.
            TDSRow* row = m_store.AppendRow(parent, nestedIndex, std::move(data), status, std::move(original));
            if (head.Id)
                m_store.SetSourceSerial(*row, head.Id);
            // The order of the log depends on the state: a deleted row is logged after the rows
            // below it, any other row before them.
            if (m_withLog && status != usDeleted)
                m_store.LogLoadedRow(*row);
            for (Integer n = 0; n < layout.NestedCount(); ++n)
                ReadList(row, n, layout.Nested(n));
            if (m_withLog && status == usDeleted)
                m_store.LogLoadedRow(*row);
        }
    }

private:
    // What the reader keeps for each level: its record builder, the size of its last list of details.
    struct Level {
        const TDSLayout* Layout;
        std::unique_ptr<TDSRecordBuilder> Builder;
        // Stays as it was when a list is empty: after lists of 3 and 0 rows the next one still
        // reserves 3.
        size_t LastCount = 0;
    };

    // A level is known by the address of its layout. That works because the layouts belong to the
    // store being filled and each list of one level is read with the same one. The search is
    // linear, over as many entries as there are levels.
    Level& LevelFor(const TDSLayout& layout)
    {
        for (Level& level : m_levels)
            if (level.Layout == &layout)
                return level;
        m_levels.push_back(Level{&layout, std::make_unique<TDSRecordBuilder>(layout)});
        return m_levels.back();
    }

    TDSRecord ReadRecord(const TDSLayout& layout, TDSRecordBuilder& builder)
    {
        // The builder has just served another record, often the data of the same row whose
        // original is read now, so its values must go first.
        builder.Clear();
        ReadRecordValues(m_in, layout, [&](Integer slot, const TDSValue& value) { builder.Set(slot, value); });
        return builder.Finish(true);
    }

    TByteReader& m_in;
    TDSStore& m_store;
    bool m_delta;
    bool m_withLog;
    std::deque<Level> m_levels;  // its elements stay where they are as levels are added
};

struct TPacketHead {
    bool Delta = false;
    bool WithLog = false;
    std::unique_ptr<TDSLayout> Layout;
};

TPacketHead ReadHead(TByteReader& in)
{
    // Steps over the mark and the version, which CheckedBody has already compared.
    in.ReadBytes(5);
    const Byte flags = in.ReadByte();
    if (flags & ~(kFlagDelta | kFlagLog))
        in.Fail("its flags are unknown");
    TPacketHead head;
    head.Delta = flags & kFlagDelta;
    // With both flag bits set the packet counts as a delta and the log flag is ignored; the writer
    // sets one of them at most.
    head.WithLog = (flags & kFlagLog) && !head.Delta;
    head.Layout = ReadLayout(in, 0);
    return head;
}

// Moves the layout out of head into the new store, so head.Layout is null afterwards and any
// comparison with it has to come first.
std::shared_ptr<TDSStore> ReadRows(TByteReader& in, TPacketHead& head)
{
    auto store = std::make_shared<TDSStore>(std::move(head.Layout));
    store->SetDelta(head.Delta);
    TRowReader rows(in, *store, head.Delta, head.WithLog);
    rows.ReadList(nullptr, 0, store->Layout());
    // The list of top rows ends at its own 0 byte, so the end of the body has to be tested
    // separately.
    if (!in.AtEnd())
        in.Fail("bytes follow its last row");
    store->ReleaseSpareRoom();
    return store;
}

// Writes one list and, through itself, the lists below. With a log, or from a delta, rows keep
// their status and originals; otherwise each row goes out as unmodified with its current values.
void WriteStoreRows(TPacketWriter& writer, const TDSStore& store, const TDSRow* parent, Integer nestedIndex,
                    const TDSLayout& layout, bool withLog)
{
    const TDSRowList* list = store.FindRows(parent, nestedIndex);
    if (!list)
        return;
    const bool delta = store.IsDelta();
    for (const auto& row : *list) {
        // A row both added and deleted here leaves nothing to tell. Other deleted rows are kept
        // only where their state is written too; without it the reader would take them for live
        // rows. Leaving out a row leaves out its details.
        if (row->Deleted() && (row->WasInserted || (!withLog && !delta)))
            continue;
        const bool logged = withLog || delta;
        const TUpdateStatus status = logged ? row->Status : usUnmodified;
        const TDSRecord* original = logged && row->Original ? &row->Original : nullptr;
        // ReadRowHead refuses a packet in which a row of another status carries an original.
        if (status != usModified && status != usDeleted)
            original = nullptr;
        // Only rows of a delta carry an id, the one they have in their source; 0 makes the writer
        // leave it out.
        writer.BeginRow(row->Data, status, original, delta ? store.SourceSerial(*row) : 0);
        for (Integer n = 0; n < layout.NestedCount(); ++n) {
            const TDSRowList* details = store.FindRows(row.get(), n);
            if (!details || details->empty())
                continue;
            writer.BeginDetails(n);
            WriteStoreRows(writer, store, row.get(), n, layout.Nested(n), withLog);
            writer.EndDetails();
        }
        writer.EndRow();
    }
}

// About the bytes a row and the rows below it take in a packet: their records as stored, a byte more per field
// and a few per row for its tag, id and list ends.
size_t TreeBytes(const TDSStore& store, const TDSRow& row, const TDSLayout& layout)
{
    // Only a guess for reserving: all details are counted, though WriteChangedRow may leave out
    // those without changes.
    size_t bytes = row.Data.ByteSize() + row.Original.ByteSize() + size_t(layout.SlotCount()) + 8;
    for (Integer n = 0; n < layout.NestedCount(); ++n)
        if (const TDSRowList* details = store.FindRows(&row, n))
            for (const auto& detail : *details)
                bytes += TreeBytes(store, *detail, layout.Nested(n));
    return bytes;
}

// A row that carries changes, with its changed details, as BuildDelta copies them.
void WriteChangedRow(TPacketWriter& writer, const TDSStore& store, const TDSRow& row, const TDSLayout& layout,
                     std::vector<Cardinal>* sentIds)
{
    if ((row.Deleted() && row.WasInserted) || !store.HasChanges(row, layout))
        return;
    const bool deleted = row.Deleted();
    // A deleted row is sent with the values it had before any change. Where there is an original,
    // the same record is therefore written twice, as data and as original.
    const TDSRecord& data = deleted && row.Original ? row.Original : row.Data;
    const TDSRecord* original = row.Original && (row.Status == usModified || deleted) ? &row.Original : nullptr;
    // The id is the row's own serial here, while WriteStoreRows passes on the serial a delta
    // already carries from its source.
    writer.BeginRow(data, row.Status, original, row.Serial);
    for (Integer n = 0; n < layout.NestedCount(); ++n) {
        const TDSRowList* details = store.FindRows(&row, n);
        if (!details || details->empty())
            continue;
        writer.BeginDetails(n);
        // When no detail qualifies, the list holds nothing but its 0 byte, exactly as if it had
        // not been begun.
        for (const auto& detail : *details)
            WriteChangedRow(writer, store, *detail, layout.Nested(n), sentIds);
        writer.EndDetails();
    }
    writer.EndRow();
    // Pushed after the details, so the ids of the rows below come before that of the row itself.
    // Only rows really written are listed.
    if (sentIds)
        sentIds->push_back(row.Serial);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The checksum: eight bytes at a time, multiplied and folded, so a changed or moved byte changes it.

std::uint64_t PacketChecksum(std::span<const Byte> bytes)
{
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    // The length goes into the start value because the tail below is filled up with zeros: without
    // it, three bytes and the same three followed by a zero byte would give the same sum.
    std::uint64_t hash = 0x6A09E667F3BCC909ull ^ (bytes.size() * kMul);
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        // Each step can be undone: the multiplier is odd and the shifted xor loses nothing. Two
        // inputs of equal length that differ in a single word therefore always end in different
        // sums.
        hash = (hash ^ word) * kMul;
        hash ^= hash >> 29;
    }
    std::uint64_t last = 0;
    // Gathers the one to seven bytes left over, the first one lowest: of 11 bytes, eight go
    // through the loop above and three land at shifts 0, 8 and 16. When nothing is left, a zero
    // word is mixed in all the same.
    for (size_t shift = 0; i < bytes.size(); ++i, shift += 8)
        last |= static_cast<std::uint64_t>(bytes[i]) << shift;
    hash = (hash ^ last) * kMul;
    hash ^= hash >> 32;
    hash *= kMul;
    return hash ^ (hash >> 29);
}

// ---------------------------------------------------------------------------------------------------------------
// TPacketWriter

TPacketWriter::TPacketWriter(const TDSLayout& layout, bool delta, bool withLog) : m_logged(delta || withLog)
{
    m_out.Reserve(4096);
    PutMagic(m_out, kPacketMagic);
    m_out.Push(kVersion);
    m_out.Push(delta ? kFlagDelta : withLog ? kFlagLog : 0);
    PutLayout(m_out, layout);
    // The stack alternates between lists and rows: the top list, a row in it, a list of its
    // details, a detail row. The bottom frame stays for good, so back() can be used at any time.
    // Frames point to the layout, which must outlive the writer.
    m_stack.push_back(Frame{&layout, 0, false});
}

// Written in one piece with room made once: the null bits (the record's own where it has the layout's slots), then
// the values that are not null in slot order.
void TPacketWriter::WriteRecord(const TDSLayout& layout, const TDSRecord& record)
{
    const Integer slots = layout.SlotCount();
    const size_t nullBytes = size_t((slots + 7) / 8);
    // A value takes at most its stored bytes and a varint more (a float stored short takes eight).
    const size_t room = nullBytes + record.ByteSize() + size_t(record.ValueCount()) * kMaxVarint;
    const size_t start = m_out.Size();
    // The pointers taken from here on lead into the buffer, so nothing may be appended by other
    // means until the Resize at the end cuts off the unused room.
    Byte* const nulls = m_out.Extend(room);
    // An empty record, or one built for another number of slots, is asked slot by slot instead, as
    // its null bits cannot be copied as they are.
    if (record && record.SlotCount() == slots) {
        std::memcpy(nulls, record.NullBits(), nullBytes);
    } else {
        std::memset(nulls, 0, nullBytes);
        for (Integer slot = 0; slot < slots; ++slot)
            if (record.IsNull(slot))
                nulls[slot / 8] |= static_cast<Byte>(1u << (slot % 8));
    }
    // ReadRecordValues refuses a packet that has one of these bits set.
    if (slots % 8 != 0)  // the bits beyond the last slot stay clear
        nulls[nullBytes - 1] &= static_cast<Byte>((1u << (slots % 8)) - 1);
    Byte* at = nulls + nullBytes;
    // The walk gives the stored values one after another and knows no slots, so each slot visited
    // must take exactly one value from it, of the right kind, or all later ones would shift.
    TDSRecord::TWalk values(record);
    ForEachPresentSlot(nulls, size_t(slots), [&](size_t slot) {
        switch (layout.SlotKind(static_cast<Integer>(slot))) {
        case TDSKind::Integer:
        case TDSKind::Bcd:
            at = PutVarintAt(at, ZigZag(values.NextInteger()));
            break;
        case TDSKind::Float: {
            const double value = values.NextFloat();
            std::uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            at = PutFixed64At(at, bits);
            break;
        }
        default: {
            const std::string_view bytes = values.NextBytes();
            at = PutVarintAt(at, bytes.size());
            std::memcpy(at, bytes.data(), bytes.size());
            at += bytes.size();
            break;
        }
        }
    });
    m_out.Resize(start + size_t(at - nulls));
}

// Both ways of beginning a row come through here. The tag goes out first, then a frame for the row
// is pushed, still with the layout of its list. Only rows begun on the bottom frame count as top
// rows.
void TPacketWriter::OpenRow(Byte tag)
{
    if (m_finished || m_stack.back().InRow)
        throw EDatabaseError("A packet row begins where no row may");
    m_out.Push(tag);
    if (m_stack.size() == 1)
        ++m_topRows;
    m_stack.push_back(Frame{m_stack.back().Layout, 0, true});
}

void TPacketWriter::BeginRow(const TDSRecord& data, TUpdateStatus status, const TDSRecord* original, Cardinal id)
{
    // Tested before anything is written, as the reader refuses a change in a packet whose flags
    // announce neither a delta nor a log.
    if (status != usUnmodified && !m_logged)
        throw EDatabaseError("A changed row is written to a packet without log");
    Byte tag = static_cast<Byte>(status + 1);
    if (original)
        tag |= kTagOriginal;
    if (id)
        tag |= kTagId;
    OpenRow(tag);
    // The record is written whole here, so single values may not be set on this row.
    m_valuesOpen = false;
    const TDSLayout& layout = *m_stack.back().Layout;
    if (id)
        PutVarint(m_out, id);
    WriteRecord(layout, data);
    if (original)
        WriteRecord(layout, *original);
}

// Begins an unmodified row whose values follow one by one. All slots start as null and TakeSlot
// clears the bit of each one given, so a slot never set stays null without further work.
void TPacketWriter::BeginValues()
{
    OpenRow(static_cast<Byte>(usUnmodified + 1));
    const Integer slots = m_stack.back().Layout->SlotCount();
    // Kept as an offset, not a pointer, because the buffer may move as the values are appended.
    m_nullsAt = m_out.Size();
    m_out.Resize(m_nullsAt + size_t((slots + 7) / 8), Byte(0xFF));
    // With 10 slots the two bytes start as 0xFF and 0x03.
    if (slots % 8 != 0)  // the bits beyond the last slot stay clear
        m_out[m_out.Size() - 1] = static_cast<Byte>((1u << (slots % 8)) - 1);
    m_nextSlot = 0;
    m_valuesOpen = true;
}

// Admits the next value of the row. Values carry no slot number in the packet, so they must come
// in rising order and at most once each; slots may be skipped. Callers do this before they write
// the value, so a refused one leaves the packet as it was.
void TPacketWriter::TakeSlot(Integer slot, bool fits)
{
    const Frame& row = m_stack.back();
    if (!m_valuesOpen || !row.InRow || slot < m_nextSlot || !fits)
        throw EDatabaseError("A packet value is written out of turn or into a field of another kind");
    // Slot 9 is bit 1 of the second byte: with 10 slots, 0x03 becomes 0x01.
    m_out[m_nullsAt + size_t(slot / 8)] &= static_cast<Byte>(~(1u << (slot % 8)));
    m_nextSlot = slot + 1;
}

void TPacketWriter::SetInteger(Integer slot, Int64 value)
{
    const TDSLayout& layout = *m_stack.back().Layout;
    // The range is tested before the kind is asked for, so a slot outside the layout ends in
    // TakeSlot's error.
    const bool fits = slot >= 0 && slot < layout.SlotCount() &&
                      (layout.SlotKind(slot) == TDSKind::Integer || layout.SlotKind(slot) == TDSKind::Bcd);
    TakeSlot(slot, fits);
    PutVarint(m_out, ZigZag(value));
}

void TPacketWriter::SetFloat(Integer slot, double value)
{
    const TDSLayout& layout = *m_stack.back().Layout;
    TakeSlot(slot, slot >= 0 && slot < layout.SlotCount() && layout.SlotKind(slot) == TDSKind::Float);
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutFixed64(m_out, bits);
}

void TPacketWriter::SetBytes(Integer slot, std::string_view bytes)
{
    const TDSLayout& layout = *m_stack.back().Layout;
    bool fits = slot >= 0 && slot < layout.SlotCount();
    if (fits) {
        const TDSKind kind = layout.SlotKind(slot);
        // Any kind but the numeric ones is written as length and bytes. A wide text needs an even
        // number of bytes, since ReadValue refuses an odd one.
        fits = kind != TDSKind::Integer && kind != TDSKind::Bcd && kind != TDSKind::Float &&
               (kind != TDSKind::Wide || bytes.size() % 2 == 0);
    }
    TakeSlot(slot, fits);
    PutBytes(m_out, bytes);
}

void TPacketWriter::CloseListsFrom(const TDSLayout& layout, Integer from)
{
    for (Integer n = from; n < layout.NestedCount(); ++n)
        m_out.Push(0);
}

// Opens a list under the current row, whose record must be complete. Lists are known by position
// only, so they have to be opened in rising order, each at most once.
void TPacketWriter::BeginDetails(Integer nestedIndex)
{
    Frame& row = m_stack.back();
    if (!row.InRow || nestedIndex < row.NextNested || nestedIndex >= row.Layout->NestedCount())
        throw EDatabaseError("Detail rows begin where none may");
    // Each list passed over is written as empty: opening list 2 first puts out two 0 bytes.
    for (Integer n = row.NextNested; n < nestedIndex; ++n)
        m_out.Push(0);
    // Set before the push, which may move the frames and leave the reference row dangling.
    row.NextNested = nestedIndex + 1;
    m_valuesOpen = false;
    m_stack.push_back(Frame{&row.Layout->Nested(nestedIndex), 0, false});
}

void TPacketWriter::EndDetails()
{
    // Fewer than three frames means that no row with an open list lies below. The list of top rows
    // is not ended here but by Finish.
    if (m_stack.size() < 3 || m_stack.back().InRow)
        throw EDatabaseError("Detail rows end where none began");
    m_out.Push(0);
    m_stack.pop_back();
}

void TPacketWriter::EndRow()
{
    const Frame row = m_stack.back();
    if (!row.InRow)
        throw EDatabaseError("A packet row ends where none began");
    // Every list not opened still needs its 0 byte, as the reader expects one for each nested
    // level of the layout.
    CloseListsFrom(*row.Layout, row.NextNested);
    m_stack.pop_back();
    m_valuesOpen = false;
}

Variant TPacketWriter::Finish()
{
    if (m_finished || m_stack.size() != 1)
        throw EDatabaseError("A packet is closed with rows still open");
    // The buffer is moved away below, so from here on no further row and no second Finish are
    // admitted.
    m_finished = true;
    // Ends the list of top rows; it has to come before the seal so that the checksum covers it.
    m_out.Push(0);
    Seal(m_out);
    return Variant::FromBytes(std::move(m_out));
}

// ---------------------------------------------------------------------------------------------------------------
// Stores

Variant StoreToPacket(const TDSStore& store, bool withLog)
{
    // A store that is itself a delta goes out as one, whatever withLog says.
    TPacketWriter writer(store.Layout(), store.IsDelta(), withLog);
    WriteStoreRows(writer, store, nullptr, 0, store.Layout(), withLog);
    return writer.Finish();
}

// Fills sentIds, when given, with the serials of the rows written, so the caller can match the
// answer to them. The trees are measured first so that the buffer is made large enough in one go.
Variant DeltaPacket(const TDSStore& store, std::vector<Cardinal>* sentIds)
{
    TPacketWriter writer(store.Layout(), true);
    const std::vector<const TDSRow*> rows = store.ChangedTopRows();
    size_t bytes = 0;
    for (const TDSRow* row : rows)
        bytes += TreeBytes(store, *row, store.Layout());
    writer.Reserve(bytes);
    for (const TDSRow* row : rows)
        WriteChangedRow(writer, store, *row, store.Layout(), sentIds);
    return writer.Finish();
}

std::shared_ptr<TDSStore> PacketToStore(const Variant& packet)
{
    const std::span<const Byte> body = CheckedBody(packet, kPacketMagic, "data packet");
    TByteReader in(body.data(), body.size(), "data packet");
    TPacketHead head = ReadHead(in);
    return ReadRows(in, head);
}

Integer AppendPacket(TDSStore& store, const Variant& packet)
{
    const std::span<const Byte> body = CheckedBody(packet, kPacketMagic, "data packet");
    TByteReader in(body.data(), body.size(), "data packet");
    TPacketHead head = ReadHead(in);
    // Compared before ReadRows, which takes the layout out of the head.
    if (head.Delta || !SameLayout(*head.Layout, store.Layout()))
        throw EDatabaseError("The data packet does not fit the dataset's fields");
    // With the log switched off, a row that carries a change makes the reader fail, so only
    // unmodified rows can be appended.
    head.WithLog = false;
    // The rows go into a store of their own first, so a packet found damaged halfway leaves the
    // dataset as it was.
    const std::shared_ptr<TDSStore> rows = ReadRows(in, head);
    return store.AdoptRows(*rows);
}

// A quick test of type, length and mark only. Version and checksum are left to CheckedBody, so
// reading may still fail after a true answer.
bool IsDataPacket(const Variant& value)
{
    if (value.Type() != (varArray | varByte))
        return false;
    const std::span<const Byte> bytes = value.Bytes();
    return bytes.size() >= kHeaderSize + kChecksumSize && std::memcmp(bytes.data(), kPacketMagic, 4) == 0;
}

// ---------------------------------------------------------------------------------------------------------------
// TDeltaRows

class TDeltaRows::TReader {
public:
    TReader(TDeltaRows& rows, TByteReader& in) : m_rows(rows), m_in(in) {}

    // A row with the rows below it; false at the end of its list.
    bool ReadRow(const TDSLayout& layout)
    {
        TRowHead head;
        if (!ReadRowHead(m_in, m_rows.m_isDelta, head))
            return false;
        // Kept as an index, not a reference, because the rows below are added to the same vector
        // and may move it.
        const size_t at = m_rows.AddRow(head.Status, head.Id, layout);
        const size_t data = ReadRecord(layout);
        m_rows.m_rows[at].Data = data;
        if (head.HasOriginal) {
            const size_t original = ReadRecord(layout);
            m_rows.m_rows[at].Original = original;
        }
        for (Integer n = 0; n < layout.NestedCount(); ++n) {
            const size_t list = m_rows.m_rows[at].Lists + size_t(n);
            // Rows lie in the order they are read, each one followed by its whole tree, so the
            // first detail will land at the present end of the vector. For an empty list First
            // still holds that place, and only Count tells.
            m_rows.m_lists[list].First = m_rows.m_rows.size();
            size_t count = 0;
            while (ReadRow(layout.Nested(n)))
                ++count;
            m_rows.m_lists[list].Count = count;
        }
        // One past the last row of the tree, so going on to End skips everything below. A master
        // with two details, the first with one row of its own, fills places 0 to 3 with ends 4, 3,
        // 3, 4; the master's list has First 1 and Count 2.
        m_rows.m_rows[at].End = m_rows.m_rows.size();
        return true;
    }

private:
    size_t ReadRecord(const TDSLayout& layout)
    {
        std::vector<Decoded>& values = m_rows.m_values;
        const size_t at = values.size();
        // All slots start as null, and only those present in the packet are visited below. The
        // answer is the index of the first slot, as the vector may move when later records are
        // added.
        values.resize(at + size_t(layout.SlotCount()), Decoded{{0}, 0, true});
        ReadRecordValues(m_in, layout, [&](Integer slot, const TDSValue& value) {
            Decoded& to = values[at + size_t(slot)];
            to.Null = false;
            if (value.Kind == TDSValue::Form::Integer) {
                to.Integer = value.Integer;
            } else if (value.Kind == TDSValue::Form::Float) {
                to.Float = value.Float;
            } else {
                if (value.Bytes.size() > UINT32_MAX)
                    m_in.Fail("a value is too long");
                // Points into the packet, without a copy; the body that TDeltaRows keeps makes
                // this good.
                to.Text = value.Bytes.data();
                to.Size = static_cast<std::uint32_t>(value.Bytes.size());
            }
        });
        return at;
    }

    TDeltaRows& m_rows;
    TByteReader& m_in;
};

TDSValue TDeltaRows::Record::Value(Integer slot, TDSKind kind) const
{
    if (IsNull(slot))
        return TDSValue::Null();
    // The kind must be the one the layout gives for this slot, as it decides which of the decoded
    // forms is read.
    switch (kind) {
    case TDSKind::Integer:
    case TDSKind::Bcd:
        return TDSValue::OfInteger(Integer64(slot));
    case TDSKind::Float:
        return TDSValue::OfFloat(Float(slot));
    default:
        return TDSValue::OfBytes(Bytes(slot));
    }
}

TDeltaRows::TDeltaRows(const Variant& packet) : m_packet(packet)
{
    // Taken from the member, not the argument, so that the body and the texts pointing into it
    // depend on nothing the caller holds.
    m_body = CheckedBody(m_packet, kPacketMagic, "data packet");
    TByteReader in(m_body.data(), m_body.size(), "data packet");
    TPacketHead head = ReadHead(in);
    m_ownLayout = std::move(head.Layout);
    m_layout = m_ownLayout.get();
    m_isDelta = head.Delta;
    // The place of the first row in the body, where Rewind returns to. Layout and checksum are
    // thus dealt with once, however often the rows are read.
    m_at = m_first = m_body.size() - in.Remaining();
}

// Keeps a pointer to the store, which must stay alive and unchanged while its rows are read. In
// this mode m_at counts top rows instead of bytes.
TDeltaRows::TDeltaRows(const TDSStore& delta) : m_store(&delta), m_layout(&delta.Layout()), m_isDelta(delta.IsDelta())
{
}

TDeltaRows::~TDeltaRows() = default;

void TDeltaRows::Clear()
{
    m_rows.clear();
    m_lists.clear();
    m_values.clear();
}

void TDeltaRows::Rewind()
{
    Clear();
    m_at = m_first;
    m_done = false;
}

// Decodes the next top row with everything below it and answers that row, or null after the last.
// The vectors are emptied first, so rows, lists and texts obtained from the document before must
// no longer be used. Memory is needed for one document at a time, not for the whole packet.
const TDeltaRows::Row* TDeltaRows::NextDocument()
{
    Clear();
    if (m_done)
        return nullptr;
    if (m_store) {
        const TDSRowList* top = m_store->FindRows(nullptr, 0);
        if (!top || m_at >= top->size()) {
            m_done = true;
            return nullptr;
        }
        CopyStoreRow(*m_store, *(*top)[m_at++], *m_layout);
        return m_rows.data();
    }
    // A new reader starts where the last document ended. It has the same end as the body, so what
    // remains gives the next place.
    TByteReader in(m_body.data() + m_at, m_body.size() - m_at, "data packet");
    const bool read = TReader(*this, in).ReadRow(*m_layout);
    m_at = m_body.size() - in.Remaining();
    if (read)
        return m_rows.data();
    // Set before the test for leftover bytes, so later calls answer null even if that test fails.
    m_done = true;
    if (!in.AtEnd())
        in.Fail("bytes follow its last row");
    return nullptr;
}

// The list refers to the rows of the current document and ends with it. The index is not tested:
// it must be below the number of nested levels in the row's layout.
TDeltaRows::List TDeltaRows::Details(const Row& row, Integer nestedIndex) const
{
    const ListSpan& span = m_lists[row.Lists + size_t(nestedIndex)];
    List list;
    list.m_rows = m_rows.data();
    list.m_first = span.First;
    list.m_count = span.Count;
    return list;
}

// Sets aside one list entry for each nested level next to the row, so list n of a row is found at
// Lists + n. Data, original, end and the lists themselves are filled in later by the caller.
size_t TDeltaRows::AddRow(TUpdateStatus status, Cardinal id, const TDSLayout& layout)
{
    Row row;
    row.Status = status;
    row.Id = id;
    row.Lists = m_lists.size();
    m_lists.resize(m_lists.size() + size_t(layout.NestedCount()));
    m_rows.push_back(row);
    return m_rows.size() - 1;
}

// The counterpart of TReader's ReadRecord for a row in a store: same arrangement of slots, with
// texts pointing into the record instead of the packet.
size_t TDeltaRows::CopyRecord(const TDSRecord& record, const TDSLayout& layout)
{
    const size_t at = m_values.size();
    m_values.resize(at + size_t(layout.SlotCount()), Decoded{{0}, 0, true});
    for (Integer slot = 0; slot < layout.SlotCount(); ++slot) {
        if (record.IsNull(slot))
            continue;
        Decoded& to = m_values[at + size_t(slot)];
        to.Null = false;
        switch (layout.SlotKind(slot)) {
        case TDSKind::Integer:
        case TDSKind::Bcd:
            to.Integer = record.Integer64(slot);
            break;
        case TDSKind::Float:
            to.Float = record.Float(slot);
            break;
        default: {
            const std::string_view bytes = record.Bytes(slot);
            to.Text = bytes.data();
            to.Size = static_cast<std::uint32_t>(bytes.size());
            break;
        }
        }
    }
    return at;
}

// Builds the same flat arrangement as TReader::ReadRow, so users of a document cannot tell where
// it came from. Places are indexes here too, as the calls for the details add to the vectors.
void TDeltaRows::CopyStoreRow(const TDSStore& delta, const TDSRow& row, const TDSLayout& layout)
{
    const size_t at = AddRow(row.Status, delta.SourceSerial(row), layout);
    const size_t data = CopyRecord(row.Data, layout);
    m_rows[at].Data = data;
    if (row.Original) {
        const size_t original = CopyRecord(row.Original, layout);
        m_rows[at].Original = original;
    }
    for (Integer n = 0; n < layout.NestedCount(); ++n) {
        const size_t list = m_rows[at].Lists + size_t(n);
        m_lists[list].First = m_rows.size();
        if (const TDSRowList* details = delta.FindRows(&row, n)) {
            // Counts direct details only; the rows below them belong to lists of their own.
            m_lists[list].Count = details->size();
            for (const auto& detail : *details)
                CopyStoreRow(delta, *detail, layout.Nested(n));
        }
    }
    m_rows[at].End = m_rows.size();
}

// ---------------------------------------------------------------------------------------------------------------
// The answer to an apply

Variant ApplyResultToVariant(const TApplyResult& result)
{
    TByteBuffer out;
    PutMagic(out, kResultMagic);
    out.Push(kVersion);
    // Stands where a data packet has its flags, so both kinds have a header of the same length and
    // can share CheckedBody.
    out.Push(result.Committed ? 1 : 0);
    PutVarint(out, result.Errors.size());
    for (const TApplyError& error : result.Errors) {
        PutVarint(out, error.RowId);
        out.Push(static_cast<Byte>(error.UpdateKind));
        PutVarint(out, ZigZag(error.ErrorCode));
        PutBytes(out, error.Message);
        PutBytes(out, error.Context);
    }
    PutVarint(out, result.Skipped.size());
    for (Cardinal id : result.Skipped)
        PutVarint(out, id);
    Seal(out);
    return Variant::FromBytes(std::move(out));
}

TApplyResult ApplyResultFromVariant(const Variant& value)
{
    TApplyResult result;
    // No answer at all counts as success: committed, without errors or skipped rows.
    if (value.IsEmpty() || value.IsNull()) {
        result.Committed = true;
        return result;
    }
    const std::span<const Byte> body = CheckedBody(value, kResultMagic, "answer of the provider");
    TByteReader in(body.data(), body.size(), "answer of the provider");
    in.ReadBytes(5);
    const Byte committed = in.ReadByte();
    if (committed > 1)
        in.Fail("its state is unknown");
    result.Committed = committed == 1;
    // An entry takes at least five bytes, so a count above the bytes left is refused before memory
    // is reserved for it.
    const size_t errors = in.ReadLength();
    result.Errors.reserve(errors);
    for (size_t i = 0; i < errors; ++i) {
        TApplyError error;
        const std::uint64_t id = in.ReadVarint();
        const Byte kind = in.ReadByte();
        const Int64 code = UnZigZag(in.ReadVarint());
        // Tested before the casts below narrow the numbers. An id of 0 is accepted here, unlike in
        // the tag of a row.
        if (id > 0xFFFFFFFFu || kind > ukDelete || code < INT32_MIN || code > INT32_MAX)
            in.Fail("an error entry is out of range");
        error.RowId = static_cast<Cardinal>(id);
        error.UpdateKind = static_cast<TUpdateKind>(kind);
        error.ErrorCode = static_cast<Integer>(code);
        error.Message = AnsiString(in.ReadBytes(in.ReadLength()));
        error.Context = AnsiString(in.ReadBytes(in.ReadLength()));
        result.Errors.push_back(std::move(error));
    }
    const size_t skipped = in.ReadLength();
    result.Skipped.reserve(skipped);
    for (size_t i = 0; i < skipped; ++i) {
        const std::uint64_t id = in.ReadVarint();
        if (id > 0xFFFFFFFFu)
            in.Fail("a row id is out of range");
        result.Skipped.push_back(static_cast<Cardinal>(id));
    }
    if (!in.AtEnd())
        in.Fail("bytes follow its end");
    return result;
}
