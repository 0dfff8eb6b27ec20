/*
 * Keeps table data in memory as trees of rows, with a log of changes that can be undone, merged or
 * copied out as a delta. A layout gives each plain field a slot and each data set field a nested
 * level; the builder packs slot values into one reference-counted block of null bits, end offsets
 * and value bytes. The store owns the top rows and each row owns its lines, while the log, the
 * serial table and the observers refer to rows by bare pointer. So before a row is freed,
 * observers are told, its serials are cleared and its log entries are taken out. Changes also
 * stamp a rising version on the layout levels they touch.
 */
#include "platform/data/DSBase.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

// ---------------------------------------------------------------------------------------------------------------
// Field types

TDSKind KindOfFieldType(TFieldType type)
{
    // The kind decides how a value is stored and compared. A type that falls to the default gets
    // None, and TDSLayout::Add then gives its field neither a slot nor a nested level.
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftAutoInc:
    case ftLargeint:
        return TDSKind::Integer;
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return TDSKind::Float;
    case ftBCD:
    case ftFMTBcd:
        return TDSKind::Bcd;
    case ftString:
    case ftFixedChar:
    case ftGuid:
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        return TDSKind::Text;
    case ftWideString:
        return TDSKind::Wide;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftOraBlob:
        return TDSKind::Bytes;
    case ftVariant:
        return TDSKind::Variant;
    case ftDataSet:
        return TDSKind::Nested;
    default:
        return TDSKind::None;
    }
}

// Ignores case for the letters a to z only. FieldNameKey follows the same rules, so a change to
// one must be made in the other too.
bool SameFieldName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        // Bytes 0x81 to 0xFE open a two-byte character, which must match exactly: its second byte
        // may lie in the range of a to z, and folding it would make two different characters
        // equal. A name that ends in such an opening byte matches nothing, not even itself.
        if (x >= 0x81 && x <= 0xFE) {
            if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Gives equal keys to names that SameFieldName finds equal, for use where names are hashed or
// sorted. A name cut off in the middle of a two-byte character gets an empty key.
std::string FieldNameKey(std::string_view name)
{
    std::string key(name);
    for (size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c >= 0x81 && c <= 0xFE) {
            if (i + 1 >= key.size())
                return {};
            // Steps over the second byte of the character, which must not be folded even where it
            // looks like a small letter.
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            key[i] = static_cast<char>(c - 32);
        }
    }
    return key;
}

bool IsVariableKind(TDSKind kind)
{
    return kind == TDSKind::Text || kind == TDSKind::Wide || kind == TDSKind::Bytes || kind == TDSKind::Variant;
}

// ---------------------------------------------------------------------------------------------------------------
// TDSLayout

Integer TDSLayout::Add(TDSFieldDesc desc, std::unique_ptr<TDSLayout> nested)
{
    // Kind, Slot and NestedIndex are worked out afresh whatever the caller put in them, which lets
    // Clone pass in finished descriptors. Adding an integer, a data set and a string field in turn
    // gives slots 0, -1 and 1, and nested index 0 to the data set.
    desc.Kind = KindOfFieldType(desc.DataType);
    desc.Slot = -1;
    desc.NestedIndex = -1;
    if (desc.Kind == TDSKind::Nested) {
        desc.NestedIndex = static_cast<Integer>(m_nested.size());
        m_nested.push_back(nested ? std::move(nested) : std::make_unique<TDSLayout>());
    } else if (desc.Kind != TDSKind::None) {
        desc.Slot = m_slots++;
        m_slotKinds.push_back(desc.Kind);
    }
    m_fields.push_back(std::move(desc));
    // The new field may repeat a name, so the shortcut in IndexOf with an expected index stays off
    // until the flag is set again.
    m_namesUnique = false;
    return static_cast<Integer>(m_fields.size()) - 1;
}

// Where names repeat, the first field with the name wins.
Integer TDSLayout::IndexOf(std::string_view name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (SameFieldName(m_fields[i].Name, name))
            return static_cast<Integer>(i);
    return -1;
}

// Tries the expected index first and searches only when that misses. The shortcut needs unique
// names: with duplicates, a later field at the expected index would be answered instead of the
// first one.
Integer TDSLayout::IndexOf(std::string_view name, Integer expected) const
{
    if (m_namesUnique && expected >= 0 && size_t(expected) < m_fields.size() &&
        SameFieldName(m_fields[size_t(expected)].Name, name))
        return expected;
    return IndexOf(name);
}

// The index must be 0 or more, since fields without a nested level hold -1 and would match it.
Integer TDSLayout::NestedField(Integer nestedIndex) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].NestedIndex == nestedIndex)
            return static_cast<Integer>(i);
    return -1;
}

// Copies the nested levels too, so the copy shares no level with the original. Adding the fields
// in the same order gives them the same slots and nested indexes.
std::unique_ptr<TDSLayout> TDSLayout::Clone() const
{
    auto copy = std::make_unique<TDSLayout>();
    for (const auto& field : m_fields)
        copy->Add(field, field.NestedIndex >= 0 ? Nested(field.NestedIndex).Clone() : nullptr);
    return copy;
}

// ---------------------------------------------------------------------------------------------------------------
// Values as a record stores them

namespace {

// Writes an integer in the shortest little-endian two's complement form that sign-extends back to it (no bytes
// for 0); answers its width.
size_t EncodeInteger(Int64 value, char* out)
{
    if (value == 0)
        return 0;
    // Xor with the sign turns a negative number into its complement, so both signs are measured
    // alike. 127 needs 8 bits with the sign and takes one byte, 128 needs 9 and takes two (80 00),
    // -128 becomes 127 and takes one, and -1 becomes 0 and takes the single byte FF.
    const auto magnitude = static_cast<std::uint64_t>(value ^ (value >> 63));
    const int bits = magnitude ? 65 - std::countl_zero(magnitude) : 1;  // with the sign bit
    const auto width = static_cast<size_t>((bits + 7) / 8);
    const auto twos = static_cast<std::uint64_t>(value);
    for (size_t i = 0; i < width; ++i)
        out[i] = static_cast<char>(twos >> (8 * i));
    return width;
}

// The set bits of a word (std::popcount is a library call where the processor's instruction is not assumed).
size_t CountBits(std::uint64_t x)
{
    // Adds neighbouring bits into pairs, pairs into groups of four and those into bytes. The
    // multiplication then sums all eight bytes into the top one, which the shift brings down; the
    // sum is at most 64 and fits there.
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<size_t>((x * 0x0101010101010101ull) >> 56);
}

// A whole number of up to seven bytes is stored as the integer; other floats as their eight bytes.
size_t EncodeFloat(double value, char* out)
{
    constexpr double kLimit = 36028797018963968.0;  // 2^55: seven bytes with the sign
    // The integer form stays within seven bytes, so a length of eight always means the raw double.
    // Negative zero keeps its eight bytes because an integer would lose the sign; NaN fails the
    // first test and infinity the second, so they are stored raw as well.
    if (value == std::trunc(value) && std::fabs(value) < kLimit && !(value == 0 && std::signbit(value)))
        return EncodeInteger(static_cast<Int64>(value), out);
    std::memcpy(out, &value, 8);
    return 8;
}

// The stored bytes of a value that is not null (numbers written into scratch).
std::string_view Encoded(const TDSValue& value, char (&scratch)[8])
{
    // The view points into scratch or into the value's own bytes, so it may be used only while
    // both are alive. Callers deal with null first, as it has no stored bytes.
    switch (value.Kind) {
    case TDSValue::Form::Integer:
        return {scratch, EncodeInteger(value.Integer, scratch)};
    case TDSValue::Form::Float:
        return {scratch, EncodeFloat(value.Float, scratch)};
    default:
        return value.Bytes;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TDSRecord

TDSRecord::TDSRecord(const TDSRecord& other) : m_block(other.m_block)
{
    if (m_block)
        ++m_block->Refs;
}

// Takes its argument by value and swaps, so the old block is released when the parameter dies, and
// assigning a record to itself does no harm.
TDSRecord& TDSRecord::operator=(TDSRecord other) noexcept
{
    std::swap(m_block, other.m_block);
    return *this;
}

TDSRecord::~TDSRecord()
{
    if (!m_block || --m_block->Refs != 0)
        return;
    // A pooled block goes back with its size, which ByteSize reads from the block itself, so the
    // call has to come while the block is still intact.
    if (m_block->Pooled) {
        DSPoolRelease(m_block, ByteSize());
        return;
    }
    m_block->~Block();
    ::operator delete(m_block);
}

// Answers how many values are stored ahead of the slot, which is the slot's index among the end
// offsets. With slots 0, 2 and 9 null, slot 10 has 10 - 3 = 7 values before it.
size_t TDSRecord::PresentBefore(Integer slot) const
{
    // The slots before it less the nulls among them, counted a word of null bits at a time (bit n of the
    // little-endian word is slot n), then the bytes before the slot's own and its bits below the slot.
    static_assert(std::endian::native == std::endian::little);
    const unsigned char* nulls = Data();
    const size_t at = size_t(slot) / 8;
    size_t nullsBefore = 0;
    size_t i = 0;
    for (std::uint64_t word; i + 8 <= at; i += 8) {
        std::memcpy(&word, nulls + i, 8);
        nullsBefore += CountBits(word);
    }
    // At most seven whole bytes are left after the loop, so together with the slot's own byte they
    // fit one word. The mask drops the bits of the slot itself and of those above it.
    std::uint64_t rest = std::uint64_t(nulls[at] & ((1u << (slot % 8)) - 1)) << (8 * (at - i));
    for (size_t b = i; b < at; ++b)
        rest |= std::uint64_t(nulls[b]) << (8 * (b - i));
    return size_t(slot) - nullsBefore - CountBits(rest);
}

// A value starts where the one before it ends: with ends 2 and 5, rank 1 covers bytes 2 to 4. The
// slot must not be null, since its rank would then be that of the next stored value.
std::string_view TDSRecord::Raw(Integer slot) const
{
    // The rank of the value among the non-null ones.
    const size_t rank = PresentBefore(slot);
    const size_t begin = rank ? End(rank - 1) : 0;
    return {reinterpret_cast<const char*>(Values()) + begin, End(rank) - begin};
}

// Builds a new block and leaves the old one alone, so other records that share it keep their
// values. Say 300, null and "abc" are stored with ends 2 and 5; setting slot 1 to 7 gives rank 1
// and begin 2, and the new ends are 2, 3 and 6.
TDSRecord TDSRecord::WithValue(const TDSLayout& layout, Integer slot, const TDSValue& value) const
{
    if (!m_block || Integer(m_block->Slots) != layout.SlotCount() || slot < 0 || slot >= layout.SlotCount()) {
        TDSRecordBuilder builder(layout);
        builder.Assign(*this);
        builder.Set(slot, value);
        return builder.Finish();
    }
    // The values before the slot's stay where they are; those after it move by the difference in length.
    char scratch[8];
    const bool isNull = value.Kind == TDSValue::Form::Null;
    const std::string_view bytes = isNull ? std::string_view() : Encoded(value, scratch);
    const bool wasNull = IsNull(slot);
    const size_t present = m_block->Present;
    const size_t rank = PresentBefore(slot);
    const size_t begin = rank ? End(rank - 1) : 0;
    const size_t oldEnd = wasNull ? begin : End(rank);
    const size_t total = present ? End(present - 1) : 0;
    // End offsets are at most 32 bits wide. The test subtracts instead of adding, so it cannot
    // overflow itself.
    if (bytes.size() > 0xFFFFFFFFu - (total - (oldEnd - begin)))
        throw EDatabaseError("A record's values exceed 4 GB");
    const size_t values = total - (oldEnd - begin) + bytes.size();
    const size_t newPresent = present - (wasNull ? 0 : 1) + (isNull ? 0 : 1);
    // The total length sets the width of every end offset: up to 255 takes one byte, 256 takes
    // two, and from 65536 on four. One longer value can thus widen all of them, which is why they
    // are written anew and not copied.
    const size_t width = values <= 0xFF ? 1 : values <= 0xFFFF ? 2 : 4;
    const size_t nullBytes = NullBytes();
    const size_t size = sizeof(Block) + nullBytes + newPresent * width + values;
    // The block starts with one reference, held by the record returned below. It is marked as not
    // pooled because the destructor picks the way to free it by that flag.
    auto* block = new (::operator new(size))
        Block{1, false, m_block->Slots, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(newPresent)};
    auto* data = reinterpret_cast<unsigned char*>(block + 1);
    std::memcpy(data, Data(), nullBytes);
    const auto bit = static_cast<unsigned char>(1u << (slot % 8));
    data[slot / 8] = static_cast<unsigned char>(isNull ? (data[slot / 8] | bit) : (data[slot / 8] & ~bit));
    unsigned char* ends = data + nullBytes;
    const auto putEnd = [&](size_t end) {
        for (size_t i = 0; i < width; ++i)  // little-endian
            *ends++ = static_cast<unsigned char>(end >> (8 * i));
    };
    for (size_t i = 0; i < rank; ++i)
        putEnd(End(i));
    if (!isNull)
        putEnd(begin + bytes.size());
    // If the slot was null, the old value at this rank is already the next one and has to be kept;
    // otherwise it is the value being replaced and is skipped. Each later end moves by the
    // difference between new and old length.
    for (size_t i = wasNull ? rank : rank + 1; i < present; ++i)
        putEnd(End(i) - oldEnd + begin + bytes.size());
    const auto* old = Values();
    unsigned char* out = ends;
    if (begin)
        std::memcpy(out, old, begin);
    if (!bytes.empty())
        std::memcpy(out + begin, bytes.data(), bytes.size());
    if (total > oldEnd)
        std::memcpy(out + begin + bytes.size(), old + oldEnd, total - oldEnd);
    // The block is handed over directly, without counting, as its one reference is already set.
    TDSRecord record;
    record.m_block = block;
    return record;
}

// Null reads as 0 here and in Float, so a caller who must tell the two apart has to ask IsNull.
Int64 TDSRecord::Integer64(Integer slot) const
{
    return IsNull(slot) ? 0 : StoredInteger(Raw(slot));
}

double TDSRecord::Float(Integer slot) const
{
    return IsNull(slot) ? 0 : StoredFloat(Raw(slot));
}

// The view points into the block and lasts only as long as some record holds it. Null and a stored
// empty value both come back empty.
std::string_view TDSRecord::Bytes(Integer slot) const
{
    return IsNull(slot) ? std::string_view() : Raw(slot);
}

// Must equal the size Finish allocated, since the destructor gives it back to the pool. Null bytes
// and end offsets are counted by the distance from Data to Values.
size_t TDSRecord::ByteSize() const
{
    if (!m_block)
        return 0;
    const size_t values = m_block->Present ? End(m_block->Present - 1u) : 0;
    return static_cast<size_t>(Values() - Data()) + sizeof(Block) + values;
}

// Works only on a block that no other record shares, with no null on either side and an unchanged
// encoded length: 300 can become 500, both two bytes, but not 7, which takes one. On false nothing
// was written.
bool TDSRecord::WriteInPlace(Integer slot, const TDSValue& value)
{
    if (!m_block || m_block->Refs != 1 || value.Kind == TDSValue::Form::Null || IsNull(slot))
        return false;
    char scratch[8];
    const std::string_view bytes = Encoded(value, scratch);
    const std::string_view stored = Raw(slot);
    if (bytes.size() != stored.size())
        return false;
    // The new bytes may be a view into this same record, so the two ranges can overlap.
    if (!bytes.empty())
        std::memmove(const_cast<char*>(stored.data()), bytes.data(), bytes.size());
    return true;
}

// Two nulls count as the same, and null differs from any value, even an empty one.
bool TDSRecord::SameValue(const TDSRecord& a, const TDSRecord& b, Integer slot, TDSKind)
{
    const bool aNull = a.IsNull(slot), bNull = b.IsNull(slot);
    if (aNull || bNull)
        return aNull == bNull;
    // Equal numbers have equal bytes, because the encoders give each number one form only, so
    // nothing needs decoding.
    return a.Raw(slot) == b.Raw(slot);
}

namespace {

// Bytes compare as unsigned, and where one string begins with the other the shorter comes first:
// "ab" before "abc". Only the letters a to z are folded.
int CompareBytes(std::string_view a, std::string_view b, bool caseInsensitive)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (caseInsensitive) {
            if (ca >= 'a' && ca <= 'z')
                ca = static_cast<unsigned char>(ca - 32);
            if (cb >= 'a' && cb <= 'z')
                cb = static_cast<unsigned char>(cb - 32);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <class T>
int Sign(T a, T b)
{
    // Compares instead of subtracting, as the difference of two Int64 values can overflow.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// Null sorts before every value, and two nulls are equal.
int TDSRecord::Compare(const TDSRecord& a, const TDSRecord& b, Integer slot, TDSKind kind, bool caseInsensitive)
{
    const bool aNull = a.IsNull(slot), bNull = b.IsNull(slot);
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    switch (kind) {
    // Numbers have to be decoded first, as their stored bytes do not sort: 256 is stored as 00 01
    // and 1 as 01, so a byte comparison would put 256 first.
    case TDSKind::Integer:
    case TDSKind::Bcd:
        return Sign(a.Integer64(slot), b.Integer64(slot));
    case TDSKind::Float:
        return Sign(a.Float(slot), b.Float(slot));
    case TDSKind::Text:
        return CompareBytes(a.Bytes(slot), b.Bytes(slot), caseInsensitive);
    default:
        return CompareBytes(a.Bytes(slot), b.Bytes(slot), false);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TDSRecordBuilder

TDSRecordBuilder::TDSRecordBuilder(const TDSLayout& layout)
    : m_layout(&layout), m_nulls((size_t(layout.SlotCount()) + 7) / 8), m_spans(size_t(layout.SlotCount()))
{
    // Finish narrows the slot count and the number of present values to 16 bits; this limit keeps
    // both well within range.
    if (layout.SlotCount() >= (1 << 13))
        throw EDatabaseError("A record has more fields than it can hold");
    Clear();
}

// Every slot becomes null, the unused bits of the last byte included. The spans keep their old
// contents, which does no harm because a span is read only while its slot is not null.
void TDSRecordBuilder::Clear()
{
    std::fill(m_nulls.begin(), m_nulls.end(), 0xFF);
    m_values.clear();
}

// With a matching slot count the null bits and value bytes are copied whole, and only the spans
// are worked out from the end offsets. Otherwise the values are copied slot by slot.
void TDSRecordBuilder::Assign(const TDSRecord& record)
{
    if (!record || record.m_block->Slots != m_layout->SlotCount()) {
        Clear();
        if (record)
            for (Integer slot = 0; slot < m_layout->SlotCount(); ++slot)
                CopyValue(record, slot);
        return;
    }
    std::memcpy(m_nulls.data(), record.Data(), m_nulls.size());
    const size_t present = record.m_block->Present;
    m_values.assign(reinterpret_cast<const char*>(record.Values()), present ? record.End(present - 1) : 0);
    size_t rank = 0, begin = 0;
    for (Integer slot = 0; slot < m_layout->SlotCount(); ++slot) {
        if (IsNull(slot))
            continue;
        // End offsets exist for present values only, so the rank moves on just for slots that are
        // not null. Ends 2 and 5 give the spans (0, 2) and (2, 3).
        const size_t end = record.End(rank++);
        m_spans[size_t(slot)] = Span{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin)};
        begin = end;
    }
}

void TDSRecordBuilder::SetNullBit(Integer slot, bool isNull)
{
    auto& byte = m_nulls[size_t(slot) / 8];
    const auto bit = static_cast<unsigned char>(1u << (slot % 8));
    byte = static_cast<unsigned char>(isNull ? (byte | bit) : (byte & ~bit));
}

// Appends the bytes and points the slot at them, leaving an earlier value of the slot behind
// unused. Those leftovers count towards the 4 GB limit until Clear. The check comes before any
// change, so a throw leaves the builder as it was.
void TDSRecordBuilder::SetRaw(Integer slot, std::string_view bytes)
{
    if (bytes.size() > 0xFFFFFFFFu - m_values.size())
        throw EDatabaseError("A record's values exceed 4 GB");
    m_spans[size_t(slot)] = Span{static_cast<std::uint32_t>(m_values.size()), static_cast<std::uint32_t>(bytes.size())};
    m_values.append(bytes);
    SetNullBit(slot, false);
}

// Only the bit changes; bytes stored for the slot before stay in m_values, and Finish passes over
// them.
void TDSRecordBuilder::SetNull(Integer slot)
{
    SetNullBit(slot, true);
}

void TDSRecordBuilder::SetInteger(Integer slot, Int64 value)
{
    Set(slot, TDSValue::OfInteger(value));
}

void TDSRecordBuilder::SetFloat(Integer slot, double value)
{
    Set(slot, TDSValue::OfFloat(value));
}

void TDSRecordBuilder::SetBytes(Integer slot, std::string_view bytes)
{
    SetRaw(slot, bytes);
}

void TDSRecordBuilder::Set(Integer slot, const TDSValue& value)
{
    if (value.Kind == TDSValue::Form::Null) {
        SetNull(slot);
        return;
    }
    char scratch[8];
    SetRaw(slot, Encoded(value, scratch));
}

// Moves the stored bytes as they are, since a value in a record is already encoded.
void TDSRecordBuilder::CopyValue(const TDSRecord& from, Integer slot)
{
    if (from.IsNull(slot))
        SetNull(slot);
    else
        SetRaw(slot, from.Raw(slot));
}

// Sizes the block in a first pass over the present slots and fills it in a second. The builder
// itself is not changed, so it can go on to make further records.
TDSRecord TDSRecordBuilder::Finish(bool pooled) const
{
    // Rewritten values left their old bytes behind in m_values: only the live ones are copied, at once where they
    // follow each other from the start in slot order (packed: each set once, slots rising, as a record read).
    const auto slots = static_cast<size_t>(m_layout->SlotCount());
    size_t present = 0, values = 0;
    bool packed = true;
    ForEachPresentSlot(m_nulls.data(), slots, [&](size_t slot) {
        ++present;
        // Slot 0 set to "ab", slot 1 to "c" and slot 0 again to "xyz" leaves "abcxyz" behind. Slot
        // 0 then starts at 3 and not at 0, so the values are copied one by one into "xyzc", with
        // ends 3 and 4.
        packed = packed && m_spans[slot].Offset == values;
        values += m_spans[slot].Length;
    });
    const size_t width = values <= 0xFF ? 1 : values <= 0xFFFF ? 2 : 4;
    const size_t endBytes = present * width;
    const size_t bytes = sizeof(TDSRecord::Block) + m_nulls.size() + endBytes + values;
    // The pool may decline, in which case the memory comes from the heap. The block records which
    // it was, so that it goes back to the right place.
    void* memory = pooled ? DSPoolAllocate(bytes) : nullptr;
    const bool fromPool = memory != nullptr;
    if (!memory)
        memory = ::operator new(bytes);
    auto* block = new (memory) TDSRecord::Block{1, fromPool, static_cast<std::uint16_t>(slots),
                                               static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(present)};
    auto* data = reinterpret_cast<unsigned char*>(block + 1);
    if (!m_nulls.empty())  // a level of nested fields alone has no slots
        std::memcpy(data, m_nulls.data(), m_nulls.size());
    unsigned char* ends = data + m_nulls.size();
    unsigned char* out = ends + endBytes;
    std::uint32_t end = 0;
    ForEachPresentSlot(m_nulls.data(), slots, [&](size_t slot) {
        const Span span = m_spans[slot];
        if (span.Length && !packed)
            std::memcpy(out + end, m_values.data() + span.Offset, span.Length);
        end += span.Length;
        for (size_t i = 0; i < width; ++i)  // little-endian
            *ends++ = static_cast<unsigned char>(end >> (8 * i));
    });
    if (packed && values)
        std::memcpy(out, m_values.data(), values);
    TDSRecord record;
    record.m_block = block;
    return record;
}

// ---------------------------------------------------------------------------------------------------------------
// TDSRow

std::unique_ptr<TDSRow> TDSRow::NewLoaded()
{
    // Falls back to an ordinary heap row when the pool gives nothing. The Pooled flag is what
    // later tells operator delete where the memory belongs.
    void* memory = DSPoolAllocate(sizeof(TDSRow));
    if (!memory)
        return std::make_unique<TDSRow>();
    std::unique_ptr<TDSRow> row(new (memory) TDSRow);
    row->Pooled = true;
    return row;
}

void TDSRow::operator delete(TDSRow* row, std::destroying_delete_t)
{
    // A destroying delete has to run the destructor itself, and the flag must be read before that,
    // while the row still exists.
    const bool pooled = row->Pooled;
    row->~TDSRow();
    if (pooled)
        DSPoolRelease(row, sizeof(TDSRow));
    else
        ::operator delete(row, sizeof(TDSRow));
}

namespace {

// Ahead of a row's detail lists in their block.
struct DetailListsHead {
    // Kept in the block because the bare pointer to the lists cannot tell how many to destroy or
    // how large the block is. The two fields make eight bytes and so keep the lists behind them on
    // an eight-byte boundary.
    std::uint32_t Count;
    std::uint32_t Pooled;
};

size_t DetailListsBytes(size_t count)
{
    return sizeof(DetailListsHead) + count * sizeof(TDSRowList);
}

} // namespace

// Allocates one block with the head in front and answers a pointer to the first list behind it.
// TDSDetailListsFree relies on this shape to find the head again.
TDSDetailLists NewDetailLists(size_t count, bool pooled)
{
    const size_t bytes = DetailListsBytes(count);
    void* memory = pooled ? DSPoolAllocate(bytes) : nullptr;
    const bool fromPool = memory != nullptr;
    if (!memory)
        memory = ::operator new(bytes);
    auto* head = new (memory) DetailListsHead{static_cast<std::uint32_t>(count), fromPool};
    auto* lists = reinterpret_cast<TDSRowList*>(head + 1);
    for (size_t i = 0; i < count; ++i)
        new (lists + i) TDSRowList();
    return TDSDetailLists(lists);
}

// Destroying the lists frees the rows in them, and with those their own lines, down the whole
// tree. The count is read first, since the size of the block is still needed at the end.
void TDSDetailListsFree::operator()(TDSRowList* lists) const noexcept
{
    auto* head = reinterpret_cast<DetailListsHead*>(lists) - 1;
    const size_t count = head->Count;
    for (size_t i = 0; i < count; ++i)
        lists[i].~TDSRowList();
    if (head->Pooled)
        DSPoolRelease(head, DetailListsBytes(count));
    else
        ::operator delete(head);
}

// ---------------------------------------------------------------------------------------------------------------
// TDSStore

TDSStore::TDSStore(std::unique_ptr<TDSLayout> layout) : m_layout(std::move(layout))
{
    if (!m_layout)
        m_layout = std::make_unique<TDSLayout>();
    m_serials.push_back(nullptr);  // serial 0 is no row
}

TDSStore::~TDSStore()
{
    // Walks a copy of the list, so that an observer may remove itself from within the call.
    for (TDSRowObserver* observer : std::vector<TDSRowObserver*>(m_observers))
        observer->StoreGone();
}

// The counter belongs to the whole store, so a new stamp is higher than all earlier ones on any
// level. Code that remembers a level's version can tell from it that rows there have changed.
void TDSStore::Touch(const TDSLayout& level)
{
    level.SetVersion(++m_version);
}

// Adding an observer twice has no effect. The store does not own it, so an observer that dies
// first must remove itself.
void TDSStore::AddObserver(TDSRowObserver* observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void TDSStore::RemoveObserver(TDSRowObserver* observer)
{
    std::erase(m_observers, observer);
}

void TDSStore::NotifyAdded(TDSRow& row)
{
    // These loops run over the live list, so an observer must not add or remove observers while it
    // is being notified.
    for (TDSRowObserver* observer : m_observers)
        observer->RowAdded(row);
}

void TDSStore::NotifyChanging(TDSRow& row)
{
    for (TDSRowObserver* observer : m_observers)
        observer->RowChanging(row);
}

void TDSStore::NotifyRemoving(TDSRow& row)
{
    for (TDSRowObserver* observer : m_observers)
        observer->RowRemoving(row);
}

void TDSStore::NotifyReset()
{
    for (TDSRowObserver* observer : m_observers)
        observer->RowsReset();
}

namespace {

// Orders leave room between neighbours, so that rows inserted between them rarely renumber a list.
constexpr std::uint64_t kOrderStep = std::uint64_t(1) << 20;

} // namespace

// The row must already stand in the list at this position. Orders rise strictly along a list,
// which the binary search in PositionOf depends on. The first row gets 1048576, the second
// 2097152, and one inserted between them 1572864.
void TDSStore::PlaceInOrder(TDSRowList& list, size_t position)
{
    const std::uint64_t previous = position > 0 ? list[position - 1]->Order : 0;
    if (position + 1 >= list.size()) {
        list[position]->Order = previous + kOrderStep;
        return;
    }
    const std::uint64_t next = list[position + 1]->Order;
    // Each insert at the same spot halves the gap, so a full step has room for twenty before the
    // list must be renumbered.
    if (next - previous >= 2) {
        list[position]->Order = previous + (next - previous) / 2;
        return;
    }
    // No room left here: space the whole list out again (the order of its rows stays as it was).
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->Order = (i + 1) * kOrderStep;
}

// Finds the row by its Order instead of scanning the list. The pointer check at the end gives -1
// for a row that is not in the list, such as a detached one.
Integer TDSStore::PositionOf(const TDSRow& row) const
{
    const TDSRowList* list = FindRows(row.Parent, row.ListIndex);
    if (!list)
        return -1;
    const auto it = std::lower_bound(list->begin(), list->end(), row.Order,
                                     [](const std::unique_ptr<TDSRow>& r, std::uint64_t order) { return r->Order < order; });
    return it != list->end() && it->get() == &row ? static_cast<Integer>(it - list->begin()) : -1;
}

// Used where whole trees come or go, since lines on any nested level may be affected.
void TDSStore::TouchAll(const TDSLayout& level)
{
    level.SetVersion(++m_version);
    for (Integer n = 0; n < level.NestedCount(); ++n)
        TouchAll(level.Nested(n));
}

// Answers 0 when no source was set, which matches the rule that serial 0 is no row.
Cardinal TDSStore::SourceSerial(const TDSRow& deltaRow) const
{
    return deltaRow.Serial < m_sourceSerials.size() ? m_sourceSerials[deltaRow.Serial] : 0;
}

void TDSStore::SetSourceSerial(const TDSRow& deltaRow, Cardinal sourceSerial)
{
    if (m_sourceSerials.size() <= deltaRow.Serial)
        m_sourceSerials.resize(deltaRow.Serial + 1, 0);
    m_sourceSerials[deltaRow.Serial] = sourceSerial;
}

void TDSStore::CommitRow(TDSRow& row)
{
    // The entries go first, while the row still exists, because the tests below follow entry
    // pointers up through the parents.
    m_log.erase(std::remove_if(m_log.begin(), m_log.end(), [&](const LogEntry& e) { return e.Row == &row; }),
                m_log.end());
    if (row.Deleted()) {
        // Its lines went with it on the server; drop whatever of theirs is still logged.
        EraseLogEntriesBelow(row, 0);
        DestroyRow(row);
        return;
    }
    // Observers are told before the fields change, so they still see the row in its old state.
    NotifyChanging(row);
    row.Status = usUnmodified;
    row.Original = {};
    row.WasInserted = false;
    Touch(LevelOf(row));
}

// Does the work of CommitRow for many rows with a single pass over the log.
void TDSStore::CommitRows(const std::vector<TDSRow*>& rows)
{
    if (rows.empty())
        return;
    // Marks by serial: committed, and gone (a deleted row, which takes its lines with it).
    enum : Byte { kCommitted = 1, kGone = 2 };
    std::vector<Byte> marks(m_serials.size(), 0);
    for (const TDSRow* row : rows)
        marks[row->Serial] |= row->Deleted() ? kCommitted | kGone : kCommitted;
    // Starts at the row itself and climbs, so it also holds for a row that is marked gone.
    const auto belowGone = [&](const TDSRow* row) {
        for (; row; row = row->Parent)
            if (marks[row->Serial] & kGone)
                return true;
        return false;
    };
    // All rows are still alive here, which the climb through the parents needs. Nothing may be
    // destroyed before this is done.
    m_log.erase(std::remove_if(m_log.begin(), m_log.end(),
                               [&](const LogEntry& e) { return (marks[e.Row->Serial] & kCommitted) || belowGone(e.Row); }),
                m_log.end());
    std::vector<TDSRow*> doomed;
    for (TDSRow* row : rows) {
        if (!row->Deleted()) {
            NotifyChanging(*row);
            row->Status = usUnmodified;
            row->Original = {};
            row->WasInserted = false;
        } else if (!belowGone(row->Parent)) {
            // Only the topmost deleted rows are collected: destroying a header frees its lines,
            // and destroying those again would touch freed memory. They wait until the loop ends
            // because a line may come later in the list than its header.
            doomed.push_back(row);
        }
    }
    // A deleted row takes its lines with it.
    for (TDSRow* row : doomed)
        DestroyRow(*row);
    TouchAll(*m_layout);
}

// The serial is the row's index in m_serials. Unregister only empties the entry, so a serial is
// not given to another row until the table is reset.
Cardinal TDSStore::Register(TDSRow* row)
{
    row->Serial = static_cast<Cardinal>(m_serials.size());
    m_serials.push_back(row);
    return row->Serial;
}

void TDSStore::RegisterTree(TDSRow& row, const TDSLayout& layout)
{
    Register(&row);
    if (!row.Details)
        return;
    for (Integer n = 0; n < layout.NestedCount(); ++n)
        for (auto& child : row.Details[size_t(n)])
            RegisterTree(*child, layout.Nested(n));
}

namespace {

// Room for more entries: exactly as many at first (an open's rows), growing by half at least after (the packets of a
// walk), so that neither memory nor copying is spent beyond what the rows need.
template <class T>
void ReserveFor(std::vector<T>& list, size_t more)
{
    const size_t needed = list.size() + more;
    // A full list of 100 grows to 150 for 10 more entries, and to 180 for 80 more.
    if (needed > list.capacity())
        list.reserve(list.empty() ? needed : std::max(needed, list.capacity() + list.capacity() / 2));
}

} // namespace

// Moves the top rows over with their lines and gives them new serials, so serials from the other
// store no longer hold. Both stores need the same nested levels, as the rows are read by this
// one's layout. The other store's log is dropped and nothing is logged here.
Integer TDSStore::AdoptRows(TDSStore& other)
{
    const auto count = static_cast<Integer>(other.m_rows.size());
    ReserveFor(m_rows, other.m_rows.size());
    const size_t first = m_rows.size();
    // Observers of the other store must let go of its rows before these move away.
    other.NotifyReset();
    for (auto& row : other.m_rows) {
        RegisterTree(*row, *m_layout);
        m_rows.push_back(std::move(row));
        PlaceInOrder(m_rows, m_rows.size() - 1);
    }
    other.m_rows.clear();
    other.m_log.clear();
    other.m_serials.assign(1, nullptr);
    other.m_sourceSerials.clear();
    TouchAll(*m_layout);
    // Views file the new rows as they file an appended one; past a share of their size they build afresh.
    for (size_t i = first; i < m_rows.size(); ++i)
        NotifyAdded(*m_rows[i]);
    return count;
}

// Clears the serials of the row and of all its lines. The level is found through the parent links,
// so this has to run before the row or a parent is freed.
void TDSStore::Unregister(TDSRow& row)
{
    if (row.Serial < m_serials.size())
        m_serials[row.Serial] = nullptr;
    if (!row.Details)
        return;
    const auto& level = LevelOf(row);
    for (Integer n = 0; n < level.NestedCount(); ++n)
        for (auto& child : row.Details[size_t(n)])
            Unregister(*child);
}

// Gives null for serial 0, for a row that was removed and for a number not yet given out.
TDSRow* TDSStore::FindSerial(Cardinal serial) const
{
    return serial < m_serials.size() ? m_serials[serial] : nullptr;
}

const TDSLayout& TDSStore::LevelOf(const TDSRow& row) const
{
    if (!row.Parent)
        return *m_layout;
    // Climbs to the top row first, then picks the nested level by ListIndex at each step on the
    // way back down.
    return LevelOf(*row.Parent).Nested(row.ListIndex);
}

// Creates the lists for all nested levels of the parent at first use, from the pool if the parent
// itself came from there. FindRows is the way to look without creating anything.
TDSRowList& TDSStore::Rows(TDSRow* parent, Integer nestedIndex)
{
    if (!parent)
        return m_rows;
    if (!parent->Details) {
        const auto count = static_cast<size_t>(std::max<Integer>(LevelOf(*parent).NestedCount(), 1));
        parent->Details = NewDetailLists(count, parent->Pooled);
    }
    return parent->Details[size_t(nestedIndex)];
}

// Null means that the parent has no detail lists yet, so there are no lines on any level.
const TDSRowList* TDSStore::FindRows(const TDSRow* parent, Integer nestedIndex) const
{
    if (!parent)
        return &m_rows;
    if (!parent->Details)
        return nullptr;
    return &parent->Details[size_t(nestedIndex)];
}

TDSRowList& TDSStore::ListOf(const TDSRow& row)
{
    return Rows(row.Parent, row.ListIndex);
}

// Adds a row without logging it, so undo does not know of it unless LogLoadedRow follows. The
// pointer returned stays valid as the list grows, since the list holds pointers and not the rows
// themselves.
TDSRow* TDSStore::AppendRow(TDSRow* parent, Integer nestedIndex, TDSRecord data, TUpdateStatus status,
                            TDSRecord original)
{
    auto row = TDSRow::NewLoaded();
    row->Data = std::move(data);
    row->Original = std::move(original);
    row->Parent = parent;
    row->ListIndex = static_cast<Byte>(nestedIndex);
    row->Status = status;
    Register(row.get());
    auto& list = Rows(parent, nestedIndex);
    list.push_back(std::move(row));
    PlaceInOrder(list, list.size() - 1);
    TDSRow* added = list.back().get();
    Touch(LevelOf(*added));
    // Comes last, so that observers find the row in its list with its order and serial set.
    NotifyAdded(*added);
    return added;
}

// Rebuilds a log entry from the status a row arrives with. A modified row goes back to its
// Original when undone; a deleted one that has an Original goes back to modified, otherwise to
// unmodified.
void TDSStore::LogLoadedRow(TDSRow& row)
{
    const TDSLayout* level = &LevelOf(row);
    switch (row.Status) {
    case usInserted:
        m_log.push_back(LogEntry{&row, level, Change::Insert, usInserted, false, {}});
        break;
    case usModified:
        m_log.push_back(LogEntry{&row, level, Change::Modify, usUnmodified, false, row.Original});
        break;
    case usDeleted:
        m_log.push_back(LogEntry{&row, level, Change::Delete, row.Original ? usModified : usUnmodified, false, {}});
        break;
    default:
        break;
    }
}

// The row has a serial and a parent link, so lines can be added below it, but it is in no list and
// observers do not hear of it. It ends in AttachRow or DiscardRow.
std::unique_ptr<TDSRow> TDSStore::NewDetachedRow(TDSRecord data, TDSRow* parent, Integer nestedIndex)
{
    auto row = std::make_unique<TDSRow>();
    row->Data = std::move(data);
    row->Parent = parent;
    row->ListIndex = static_cast<Byte>(nestedIndex);
    row->Status = usInserted;
    Register(row.get());
    return row;
}

// A negative position, or one past the end, appends the row.
TDSRow* TDSStore::AttachRow(std::unique_ptr<TDSRow> row, TDSRow* parent, Integer nestedIndex, size_t logPosition,
                            Integer position)
{
    row->Parent = parent;
    row->ListIndex = static_cast<Byte>(nestedIndex);
    row->Status = usInserted;
    TDSRow* attached = row.get();
    auto& list = Rows(parent, nestedIndex);
    if (position < 0 || static_cast<size_t>(position) >= list.size()) {
        list.push_back(std::move(row));
        PlaceInOrder(list, list.size() - 1);
    } else {
        list.insert(list.begin() + position, std::move(row));
        PlaceInOrder(list, static_cast<size_t>(position));
    }
    LogEntry entry{attached, &LevelOf(*attached), Change::Insert, usInserted, false, {}};
    logPosition = std::min(logPosition, m_log.size());
    // The header's entry must stand before those of its lines. If two lines were logged as entries
    // 4 and 5, logPosition 4 puts the header ahead of them, and undo takes the lines away first;
    // the other way round, their entries would point at freed rows.
    m_log.insert(m_log.begin() + static_cast<std::ptrdiff_t>(logPosition), std::move(entry));
    Touch(LevelOf(*attached));
    NotifyAdded(*attached);
    return attached;
}

// A row counts as below itself.
bool TDSStore::IsBelow(const TDSRow* row, const TDSRow& ancestor) const
{
    for (; row; row = row->Parent)
        if (row == &ancestor)
            return true;
    return false;
}

void TDSStore::EraseLogEntriesBelow(const TDSRow& row, size_t from)
{
    auto first = m_log.begin() + static_cast<std::ptrdiff_t>(std::min(from, m_log.size()));
    m_log.erase(std::remove_if(first, m_log.end(), [&](const LogEntry& e) { return IsBelow(e.Row, row); }),
                m_log.end());
}

// Owns the row and frees it on return, after observers, log and serial table have let go of it.
void TDSStore::DiscardRow(std::unique_ptr<TDSRow> row, size_t logPosition)
{
    if (!row)
        return;
    NotifyRemoving(*row);
    EraseLogEntriesBelow(*row, logPosition);
    Unregister(*row);
    TouchAll(*m_layout);
}

void TDSStore::ModifyRow(TDSRow& row, TDSRecord data)
{
    // Taken before anything changes, as undo needs the earlier data and status.
    LogEntry entry{&row, &LevelOf(row), Change::Modify, row.Status, row.WasInserted, row.Data};
    NotifyChanging(row);
    // Original is set by the first change only. For edits from 1 to 2 to 3 it stays 1, while the
    // log keeps 1 and then 2, so undo goes back one step at a time. An inserted row keeps its
    // status and gets no Original.
    if (row.Status == usUnmodified) {
        row.Original = row.Data;
        row.Status = usModified;
    }
    row.Data = std::move(data);
    const TDSLayout* level = entry.Level;
    m_log.push_back(std::move(entry));
    Touch(*level);
}

// Neither logs the change nor alters the status, so undo cannot bring the old data back.
void TDSStore::OverwriteRow(TDSRow& row, TDSRecord data)
{
    NotifyChanging(row);
    row.Data = std::move(data);
    Touch(LevelOf(row));
}

// The row stays in its list, marked as deleted. Lines deleted earlier are passed over, so undoing
// the header's deletion does not bring them back.
void TDSStore::DeleteRow(TDSRow& row, const TDSLayout& layout)
{
    if (row.Deleted())
        return;
    // Lines go before their header, so undoing restores the header first.
    if (row.Details)
        for (Integer n = 0; n < layout.NestedCount(); ++n)
            for (auto& child : row.Details[size_t(n)])
                DeleteRow(*child, layout.Nested(n));
    m_log.push_back(LogEntry{&row, &layout, Change::Delete, row.Status, row.WasInserted, {}});
    NotifyChanging(row);
    // Must come before the status is overwritten. It tells later that the row was never sent, so
    // it can be dropped instead of reported as deleted.
    row.WasInserted = row.Status == usInserted;
    row.Status = usDeleted;
    Touch(layout);
}

// Counts log entries and not rows: a row modified twice counts twice.
Integer TDSStore::ChangeCount(const TDSLayout& level) const
{
    return static_cast<Integer>(
        std::count_if(m_log.begin(), m_log.end(), [&](const LogEntry& e) { return e.Level == &level; }));
}

void TDSStore::Undo(const LogEntry& entry)
{
    TDSRow& row = *entry.Row;
    switch (entry.Kind) {
    case Change::Insert:
        // The lines of the row were logged after it, so their entries have been undone by now and
        // none is left pointing into the freed tree.
        DestroyRow(row);
        break;
    case Change::Modify:
        NotifyChanging(row);
        row.Data = entry.Previous;
        row.Status = entry.PreviousStatus;
        row.WasInserted = entry.PreviousWasInserted;
        if (row.Status == usUnmodified)
            row.Original = {};
        break;
    case Change::Delete:
        // Deleting left the data alone, so only the status has to go back.
        NotifyChanging(row);
        row.Status = entry.PreviousStatus;
        row.WasInserted = entry.PreviousWasInserted;
        break;
    }
}

bool TDSStore::UndoLastChange(Cardinal* rowSerial)
{
    if (m_log.empty())
        return false;
    LogEntry entry = std::move(m_log.back());
    // Read before the undo, because undoing an insert frees the row.
    if (rowSerial)
        *rowSerial = entry.Row->Serial;
    m_log.pop_back();
    const TDSLayout* level = entry.Level;
    Undo(entry);
    Touch(*level);
    return true;
}

// Takes a log size noted earlier and undoes whatever was logged since; a size at or above the
// present one does nothing.
void TDSStore::UndoTo(size_t logSize)
{
    while (m_log.size() > logSize)
        UndoLastChange();
}

// Observers and serials come first, while the row is whole; the erase then frees it with its
// lines, and the reference is dead afterwards. The log is not touched here, so callers have to
// take its entries out themselves.
void TDSStore::DestroyRow(TDSRow& row)
{
    NotifyRemoving(row);
    Unregister(row);
    auto& list = ListOf(row);
    const Integer position = PositionOf(row);
    if (position >= 0)
        list.erase(list.begin() + position);
    TouchAll(*m_layout);
}

void TDSStore::RevertRowState(TDSRow& row, const TDSLayout& layout)
{
    if (row.Details)
        for (Integer n = 0; n < layout.NestedCount(); ++n) {
            auto& list = row.Details[size_t(n)];
            // Runs backwards, so that erasing a line does not shift those still to be visited.
            for (size_t i = list.size(); i-- > 0;) {
                TDSRow& child = *list[i];
                if (child.Status == usInserted || (child.Deleted() && child.WasInserted)) {
                    NotifyRemoving(child);
                    Unregister(child);
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    RevertRowState(child, layout.Nested(n));
                }
            }
        }
    NotifyChanging(row);
    // A row deleted without an earlier edit has no Original, and its data is still what it was.
    if (row.Status == usModified || (row.Deleted() && row.Original)) {
        row.Data = row.Original;
    }
    row.Original = {};
    row.Status = usUnmodified;
    row.WasInserted = false;
}

void TDSStore::RevertRow(TDSRow& row, const TDSLayout& layout)
{
    // The entries must go before lines are dropped, since they point at those rows.
    EraseLogEntriesBelow(row, 0);
    if (row.Status == usInserted || (row.Deleted() && row.WasInserted)) {
        DestroyRow(row);
        return;
    }
    RevertRowState(row, layout);
    TouchAll(*m_layout);
}

// Makes the present state the new starting point: surviving rows become unmodified, deleted ones
// are removed, and nothing done before can be undone.
void TDSStore::MergeChangeLog()
{
    if (m_log.empty())
        return;
    // Later entries first: a deleted header is freed after its lines were dealt with.
    std::unordered_set<TDSRow*> gone;
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it) {
        TDSRow* row = it->Row;
        if (gone.count(row))
            continue;
        bool ancestorGone = false;
        for (TDSRow* p = row->Parent; p; p = p->Parent)
            if (gone.count(p))
                ancestorGone = true;
        if (ancestorGone)
            continue;
        if (row->Deleted()) {
            gone.insert(row);
            continue;
        }
        NotifyChanging(*row);
        row->Status = usUnmodified;
        row->Original = {};
        row->WasInserted = false;
    }
    m_log.clear();
    for (TDSRow* row : gone) {
        bool ancestorGone = false;
        for (TDSRow* p = row->Parent; p; p = p->Parent)
            if (gone.count(p))
                ancestorGone = true;
        if (!ancestorGone)
            DestroyRow(*row);
    }
    TouchAll(*m_layout);
}

void TDSStore::Clear()
{
    // Observers hear of the reset while the rows still exist. Serials then start again from 1, so
    // a serial kept from before may name a different row.
    NotifyReset();
    m_log.clear();
    m_rows.clear();
    m_serials.assign(1, nullptr);
    TouchAll(*m_layout);
}

void TDSStore::ReleaseSpareRoom()
{
    m_rows.shrink_to_fit();
    m_serials.shrink_to_fit();
}

// True also when only a line somewhere below the row has changed, so a header that is itself
// unmodified still counts.
bool TDSStore::HasChanges(const TDSRow& row, const TDSLayout& layout) const
{
    if (row.Status != usUnmodified)
        return true;
    if (!row.Details)
        return false;
    for (Integer n = 0; n < layout.NestedCount(); ++n)
        for (const auto& child : row.Details[size_t(n)])
            if (HasChanges(*child, layout.Nested(n)))
                return true;
    return false;
}

// Copies an unmodified header too when one of its lines has changed, because the line needs its
// parent in the delta. The source serial lets a delta row be matched with the row it came from.
void TDSStore::CopyChanged(const TDSRow& row, const TDSLayout& layout, TDSStore& delta, TDSRow* deltaParent,
                           Integer nestedIndex) const
{
    // Rows that never reached the server and are gone again are no change at all.
    if (row.Deleted() && row.WasInserted)
        return;
    if (!HasChanges(row, layout))
        return;
    TDSRow* copy = delta.AppendRow(deltaParent, nestedIndex, row.Data, row.Status, row.Original);
    delta.SetSourceSerial(*copy, row.Serial);
    // A deletion carries the values from before the local edits: a row changed from 1 to 2 and
    // then deleted goes out with 1.
    if (row.Deleted() && row.Original)
        copy->Data = row.Original;
    if (!row.Details)
        return;
    for (Integer n = 0; n < layout.NestedCount(); ++n)
        for (const auto& child : row.Details[size_t(n)])
            CopyChanged(*child, layout.Nested(n), delta, copy, n);
}

std::vector<const TDSRow*> TDSStore::ChangedTopRows() const
{
    std::vector<const TDSRow*> rows;
    if (m_log.empty())
        return rows;
    // Only the top rows named in the log, or above a logged row, can carry changes (marked by serial).
    std::vector<bool> touched(m_serials.size(), false);
    for (const auto& entry : m_log) {
        const TDSRow* top = entry.Row;
        while (top->Parent)
            top = top->Parent;
        touched[top->Serial] = true;
    }
    // Walking the list gives the rows in list order, each once however often it was logged. A
    // detached header is not found here, even if its lines are in the log.
    for (const auto& row : m_rows)
        if (touched[row->Serial])
            rows.push_back(row.get());
    return rows;
}

std::shared_ptr<TDSStore> TDSStore::BuildDelta() const
{
    // The delta gets its own copy of the layout, so its level versions and its lifetime do not
    // depend on this store.
    auto delta = std::make_shared<TDSStore>(m_layout->Clone());
    delta->m_isDelta = true;
    for (const TDSRow* row : ChangedTopRows())
        CopyChanged(*row, *m_layout, *delta, nullptr, 0);
    return delta;
}
