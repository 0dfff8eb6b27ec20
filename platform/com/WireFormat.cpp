/*
 * Turns messages into length-prefixed, little-endian frames and back. On the way out an Encode
 * function estimates the size, a Writer leaves room for the header, the message's fields are
 * appended after a kind byte, and Finish fills in the body length. On the way in DecodeFrameHeader
 * checks that length, DecodeFrameBody sets up a Reader, and ReadMessage picks the parser by the
 * kind byte and requires the body to be used up. No field carries a name, so the writing and
 * reading functions of a message must keep the same order. One Reader's budgets for values and
 * memory run across the whole message, nested arrays included.
 */
#include "platform/com/WireFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <climits>
#include <cstdint>
#include <limits>

namespace {

constexpr Byte MaxDimensions = 64;

// Writer::Array and Reader::Array both ask here, so the two directions accept the same arrays.
// varString, varEmpty and varNull travel as single values or inside a varVariant array, but not as
// the element type of an array.
bool IsWireElementType(TVarType type)
{
    switch (type) {
    case varVariant:
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varOleStr:
    case varError:
    case varBoolean:
    case varByte:
    case varInt64: return true;
    default: return false;
    }
}

[[noreturn]] void Malformed(const char* what) { throw EFrameError(Format("Malformed frame: %s", {what})); }

// The mask drops the array flag, so an array of automation objects gets the same message as a
// single one.
[[noreturn]] void CannotTravel(TVarType type)
{
    if ((type & varTypeMask) == varDispatch)
        throw EOleError("Automation objects cannot be passed over the connection");
    throw EOleError(Format("A Variant of type %s cannot be passed over the connection", {VarTypeAsText(type)}));
}

// ---- Writing ----

// Byte arrays from this size on are left where they are when a frame is written in parts.
constexpr std::size_t kLeaveInPlaceFrom = 64 * 1024;

// About the bytes a value takes on the wire (byte arrays left in place not counted): exact for scalars and byte
// arrays, the bulk of large answers, so that a frame is written into one buffer of its size.
std::size_t WireSizeHint(const Variant& value, std::size_t leftInPlaceFrom = SIZE_MAX)
{
    constexpr std::size_t tag = 2;
    if (!value.IsArray()) {
        switch (value.Type()) {
        case varString: return tag + 4 + value.AsString().size();
        case varOleStr: return tag + 4 + 2 * value.AsWideString().size();
        // 8 covers the widest scalar. Overestimating a narrower one is harmless, since the hint
        // only sizes a reservation.
        default: return tag + 8;
        }
    }
    // Type tag, one byte for the number of dimensions, then a 4-byte low bound and a 4-byte count
    // for each. A one-dimensional array of 1000 bytes therefore takes 2 + 1 + 8 + 1000 = 1011.
    const std::size_t header = tag + 1 + 8 * std::size_t(VarArrayDimCount(value));
    if ((value.Type() & varTypeMask) == varByte)
        return header + (value.Bytes().size() >= leftInPlaceFrom ? 0 : value.Bytes().size());
    std::size_t size = header;
    for (const Variant& item : value.Items())
        size += WireSizeHint(item, leftInPlaceFrom);
    return size;
}

// Builds one frame and is then spent, because Finish moves the buffer out. If a value is refused
// half-way, the exception leaves before Finish and the partial bytes are dropped with the Writer.
class Writer {
public:
    // expected: about the bytes of the message, so that the buffer is reserved once. With parts, large byte
    // arrays are not copied but listed there.
    explicit Writer(std::size_t expected = 0, TFrameParts* parts = nullptr) : m_parts(parts)
    {
        // The 64 covers small fields the hints leave out, such as the kind byte and the counts. A
        // message that outgrows the reservation only costs a reallocation.
        m_bytes.reserve(FrameHeaderSize + 64 + expected);
        m_bytes.resize(FrameHeaderSize);
    }

    void U8(Byte value) { m_bytes.push_back(value); }
    void U16(Word value) { Little(value, 2); }
    void U32(Cardinal value) { Little(value, 4); }
    void I32(Integer value) { Little(Cardinal(value), 4); }
    void I64(Int64 value) { Little(std::uint64_t(value), 8); }
    void F32(float value) { Little(std::bit_cast<Cardinal>(value), 4); }
    void F64(double value) { Little(std::bit_cast<std::uint64_t>(value), 8); }
    void Raw(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const Byte*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    void Text(std::string_view text)
    {
        Length(text.size());
        Raw(text.data(), text.size());
    }
    // The length counts 16-bit units, not bytes: a text of two units is written as the number 2
    // followed by 4 bytes. Reader::Wide doubles it again.
    void Wide(std::u16string_view text)
    {
        Length(text.size());
        for (char16_t unit : text)
            U16(Word(unit));
    }
    // Lengths and counts are 32-bit on the wire. A larger one raises here, since a silently
    // shortened count would make the reader misplace everything after it.
    void Length(std::size_t size)
    {
        if (size > std::numeric_limits<Cardinal>::max())
            throw EFrameError("A value is too large for one frame");
        U32(Cardinal(size));
    }
    void Value(const Variant& value);

    std::vector<Byte> Finish()
    {
        // The body excludes the header but includes arrays left in place, which are part of the
        // frame though not of m_bytes. With 100 bytes written after the header and one 70000-byte
        // piece, body is 70100.
        const std::size_t body = m_bytes.size() - FrameHeaderSize + m_leftInPlace;
        if (body > std::numeric_limits<Cardinal>::max())
            throw EFrameError("The message is too large for one frame");
        // Overwrites the space kept by the constructor, low byte first: 70100 (hex 111D4) starts
        // D4 11 01. This has to come last, when the length is known.
        for (std::size_t i = 0; i < FrameHeaderSize; ++i)
            m_bytes[i] = Byte(body >> (8 * i));
        return std::move(m_bytes);
    }

private:
    // Shifting gives the same bytes on a host of either byte order: 0x0102 as two bytes is 02 01.
    void Little(std::uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            m_bytes.push_back(Byte(value >> (8 * i)));
    }
    void Array(const Variant& value);

    std::vector<Byte> m_bytes;
    // Null when the frame must be one contiguous buffer; every array is then copied into m_bytes.
    TFrameParts* m_parts;
    // Bytes that belong to the body but stay in the listed pieces; Finish adds them to the length.
    std::size_t m_leftInPlace = 0;
};

void Writer::Value(const Variant& value)
{
    const TVarType type = value.Type();
    // Arrays go first because their type carries the array flag and would match no case below.
    // Array writes its own tag, so none may be written before this test.
    if (value.IsArray()) {
        Array(value);
        return;
    }
    U16(type);
    switch (type) {
    case varEmpty:
    case varNull: return;
    case varSmallint: Little(Word(value.AsSmallint()), 2); return;
    case varInteger: I32(value.AsInteger()); return;
    case varSingle: F32(value.AsSingle()); return;
    case varDouble: F64(value.AsDouble()); return;
    // The scaled integer keeps the amount exact, with no detour through floating point.
    case varCurrency: I64(value.AsCurrency().Scaled()); return;
    case varDate: F64(value.AsDate()); return;
    case varOleStr: Wide(value.AsWideString()); return;
    case varError: I32(value.AsError()); return;
    case varBoolean: U8(value.AsBoolean() ? 1 : 0); return;
    case varByte: U8(value.AsByte()); return;
    case varInt64: I64(value.AsInt64()); return;
    case varString: Text(value.AsString()); return;
    default: CannotTravel(type);
    }
}

void Writer::Array(const Variant& value)
{
    const TVarType element = value.Type() & varTypeMask;
    if (!IsWireElementType(element))
        CannotTravel(value.Type());
    U16(value.Type());
    const Integer dims = VarArrayDimCount(value);
    U8(Byte(dims));
    for (Integer dim = 1; dim <= dims; ++dim) {
        const Integer low = VarArrayLowBound(value, dim);
        I32(low);
        // The subtraction is done in 64 bits because a range can hold more elements than an
        // Integer can count: bounds -1000000000 to 2000000000 give 3000000001. An empty dimension,
        // such as 0 to -1, gives 0.
        U32(Cardinal(Int64(VarArrayHighBound(value, dim)) - low + 1));
    }
    if (element == varByte) {
        const std::span<const Byte> bytes = value.Bytes();
        if (!m_parts || bytes.size() < kLeaveInPlaceFrom) {
            Raw(bytes.data(), bytes.size());
            return;
        }
        m_parts->Held.push_back(value); // shares the array's storage, which the piece points into
        // The offset is the place among the written bytes, header included, where the piece
        // belongs. The span is taken from the held copy, not from value, so it stays valid after
        // the caller's Variant is gone; hence the push to Held comes first.
        m_parts->Pieces.push_back({m_bytes.size(), m_parts->Held.back().Bytes()});
        m_leftInPlace += bytes.size();
        return;
    }
    for (const Variant& item : value.Items()) {
        // Elements of a typed array travel as exactly that type, whatever was stored into them.
        if (element == varVariant || item.Type() == element)
            Value(item);
        else
            Value(VarAsType(item, element));
    }
}

// ---- Reading ----

class Reader {
public:
    // The memory allowance is fixed from the full body size: with an expansion of 4 and a slack of
    // 1000, a 500-byte body may decode to 3000 bytes. The data and the limits are only referred
    // to, so both must outlive the Reader.
    Reader(std::span<const Byte> data, const TFrameLimits& limits)
        : m_data(data), m_limits(limits), m_allowance(data.size() * limits.MaxExpansion + limits.ExpansionSlack)
    {
    }
    // Reads a body it may take apart: a byte array of most of its bytes becomes that array's storage.
    Reader(std::vector<Byte>&& owned, const TFrameLimits& limits) : Reader(std::span<const Byte>(owned), limits)
    {
        // Only the address is kept; the vector stays with the caller and must live until reading
        // ends, though its contents may be taken by AdoptBytes.
        m_owned = &owned;
    }

    std::size_t Remaining() const { return m_data.size() - m_pos; }
    Byte U8()
    {
        Need(1);
        return m_data[m_pos++];
    }
    Word U16() { return Word(Little(2)); }
    Cardinal U32() { return Cardinal(Little(4)); }
    Integer I32() { return Integer(Cardinal(Little(4))); }
    Int64 I64() { return Int64(Little(8)); }
    float F32() { return std::bit_cast<float>(Cardinal(Little(4))); }
    double F64() { return std::bit_cast<double>(Little(8)); }
    bool Flag()
    {
        const Byte value = U8();
        if (value > 1)
            Malformed("a flag is neither 0 nor 1");
        return value == 1;
    }
    AnsiString Text()
    {
        const Cardinal size = U32();
        // Checked before the text is made, so a short frame claiming a text of gigabytes fails
        // without allocating it.
        Need(size);
        Charge(size);
        AnsiString text(reinterpret_cast<const char*>(m_data.data() + m_pos), size);
        m_pos += size;
        return text;
    }
    WideString Wide()
    {
        const Cardinal size = U32();
        // Halving what remains compares units with units: with 9 bytes left at most 4 units fit,
        // so a size of 5 is refused.
        if (size > Remaining() / 2)
            Malformed("a text is longer than the frame");
        Charge(std::size_t(size) * sizeof(char16_t));
        WideString text(size, u'\0');
        for (char16_t& unit : text)
            unit = char16_t(U16());
        return text;
    }
    // Counts Variants about to be made against the frame's allowance.
    void Spend(std::size_t elements)
    {
        // m_elements never exceeds the limit, so the subtraction cannot wrap, whereas adding first
        // could. Charge relies on the same rule for m_spent.
        if (elements > m_limits.MaxElements - m_elements)
            Malformed("too many values");
        m_elements += elements;
    }
    // Counts memory about to be taken for decoded values against the frame's allowance, so that no frame
    // decodes to more than a small multiple of its own size.
    void Charge(std::size_t bytes)
    {
        if (bytes > m_allowance - m_spent)
            Malformed("the values would take too much memory");
        // Nothing is given back, so the sum covers the whole message, not the peak of one value.
        m_spent += bytes;
    }
    // The length of a list of values, each of at least leastBytes in the frame and memoryEach once decoded:
    // bounded by the frame before anything is made for them.
    Cardinal Count(std::size_t leastBytes, std::size_t memoryEach, const char* tooMany)
    {
        const Cardinal count = U32();
        // With 30 bytes left and at least 3 per item, a count above 10 is refused before it can
        // size a list. leastBytes must not exceed the true minimum, or valid frames would be
        // refused.
        if (count > Remaining() / leastBytes)
            Malformed(tooMany);
        Spend(count);
        Charge(count * memoryEach);
        return count;
    }
    Variant Value(Integer depth);
    void End() const
    {
        // Still holds after AdoptBytes, which replaces m_data and m_pos together.
        if (m_pos != m_data.size())
            Malformed("bytes left over after the message");
    }

private:
    void Need(std::size_t size) const
    {
        if (size > Remaining())
            Malformed("truncated");
    }
    std::uint64_t Little(int size)
    {
        // One check covers all the bytes, so the loop can index without testing each.
        Need(std::size_t(size));
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= std::uint64_t(m_data[m_pos++]) << (8 * i);
        return value;
    }
    Variant Array(TVarType type, Integer depth);
    // A date the run-time library accepts; anything else would fail later, far from the frame.
    static Variant Date(double value)
    {
        Variant date = Variant::FromDate(value);
        try {
            // Called only for its range check; the result is dropped.
            date.AsDate();
        } catch (const EVariantError&) {
            Malformed("date out of range");
        }
        return date;
    }

    // A byte array of at least half the owned body, at low bound 0: its bytes move to the body's front and the
    // body becomes the array, so that a large answer is never copied; the little after it is read from a copy.
    Variant AdoptBytes(std::size_t total)
    {
        std::vector<Byte>& body = *m_owned;
        // Cleared so that the body is given away once; a later byte array in the same message is
        // copied from m_rest.
        m_owned = nullptr;
        // The tail must be saved before the move and the resize destroy it. For a 1000-byte body
        // with m_pos 20 and total 900, bytes 920 to 999 go to m_rest and bytes 20 to 919 slide to
        // the front. The ranges can overlap, hence memmove.
        m_rest.assign(body.begin() + std::ptrdiff_t(m_pos + total), body.end());
        std::memmove(body.data(), body.data() + m_pos, total);
        body.resize(total);
        // Reading goes on in the tail, since the old view points into storage that now belongs to
        // the array.
        m_data = m_rest;
        m_pos = 0;
        return Variant::FromBytes(std::move(body));
    }

    std::span<const Byte> m_data;
    std::vector<Byte>* m_owned = nullptr;
    // After an adoption m_data points into this vector, so a copy of the Reader would still view
    // the original's buffer; pass it by reference.
    std::vector<Byte> m_rest;
    std::size_t m_pos = 0;
    const TFrameLimits& m_limits;
    std::size_t m_elements = 0;
    std::size_t m_allowance;
    std::size_t m_spent = 0;
};

Variant Reader::Value(Integer depth)
{
    // Depth is 0 for a value directly in a message and grows by one for each enclosing array.
    // Value and Array call each other, so this is what bounds the recursion.
    if (depth > m_limits.MaxDepth)
        Malformed("arrays nested too deep");
    const TVarType type = U16();
    if (type & varArray)
        return Array(type, depth);
    switch (type) {
    case varEmpty: return Variant();
    case varNull: return Variant::Null();
    case varSmallint: return Variant(SmallInt(U16()));
    case varInteger: return Variant(I32());
    case varSingle: return Variant(F32());
    case varDouble: return Variant(F64());
    case varCurrency: return Variant(Currency::FromScaled(I64()));
    case varDate: return Date(F64());
    case varOleStr: return Variant(Wide());
    case varError: return Variant::FromError(I32());
    case varBoolean: return Variant(Flag());
    case varByte: return Variant(Byte(U8()));
    case varInt64: return Variant(static_cast<long long>(I64()));
    case varString: return Variant(Text());
    default: Malformed("unknown type tag");
    }
}

Variant Reader::Array(TVarType type, Integer depth)
{
    // Only the array flag is removed; another flag bit left in the tag makes the element type
    // unknown and the frame is refused.
    const TVarType element = type & ~varArray;
    if (!IsWireElementType(element))
        Malformed("unknown array element type");
    const Byte dims = U8();
    if (dims == 0 || dims > MaxDimensions)
        Malformed("bad dimension count");
    std::vector<Integer> bounds;
    std::vector<Cardinal> counts;
    for (Byte dim = 0; dim < dims; ++dim) {
        const Integer low = I32();
        const Cardinal count = U32();
        // Computed in 64 bits so that the range test sees the true bound: low 2147483647 with
        // count 1 is accepted, with count 2 refused. A count of 0 at low 0 gives -1, an empty
        // dimension.
        const Int64 high = Int64(low) + Int64(count) - 1;
        if (high > std::numeric_limits<Integer>::max())
            Malformed("array bounds out of range");
        bounds.push_back(low);
        bounds.push_back(Integer(high));
        counts.push_back(count);
    }
    // Every element costs at least one byte (two for a tagged one), so the frame's own length bounds them
    // before anything is allocated.
    const std::size_t perElement = element == varByte ? 1 : 2;
    const std::size_t most = Remaining() / perElement;
    // A zero in any dimension makes the array empty whatever the others claim. Starting from 0
    // then also keeps the loop from dividing by zero.
    std::size_t total = std::find(counts.begin(), counts.end(), 0u) == counts.end() ? 1 : 0;
    for (Cardinal count : counts) {
        if (total == 0)
            break;
        // Dividing first keeps the product from overflowing. With 100 bytes left and tagged
        // elements, most is 50; dimensions of 10 and 6 fail because 6 exceeds 50 / 10.
        if (count > most / total)
            Malformed("an array is larger than the frame");
        total *= count;
    }
    // Byte arrays create no Variant per element, so only their memory is counted.
    if (element != varByte)
        Spend(total);
    constexpr std::size_t arrayOverhead = 128; // the array's own record and bounds
    // The fixed part is charged even for an empty array, so a frame packed with tiny nested arrays
    // uses up its allowance as well.
    Charge(arrayOverhead + total * (element == varByte ? 1 : sizeof(Variant)));

    if (element == varByte && dims == 1 && bounds[0] == 0) {
        // The common byte array (a data packet): taken over with the body, or copied once, never zero-filled.
        if (m_owned && total >= m_data.size() / 2)
            return AdoptBytes(total);
        Variant array = Variant::FromBytes(m_data.data() + m_pos, total);
        m_pos += total;
        return array;
    }
    Variant array;
    try {
        // Bounds alternate low and high for each dimension, the order in which the loop above
        // pushed them.
        array = VarArrayCreate(bounds, element);
    } catch (const EVariantError&) {
        Malformed("array cannot be made");
    }
    if (total == 0)
        return array;
    if (element == varByte) {
        // Reached by byte arrays with several dimensions or a low bound other than 0. The test
        // against most has already shown that total bytes remain.
        std::memcpy(VarArrayLock(array), m_data.data() + m_pos, total);
        m_pos += total;
        return array;
    }
    auto* items = static_cast<Variant*>(VarArrayLock(array));
    for (std::size_t i = 0; i < total; ++i) {
        Variant item = Value(depth + 1);
        // A nested array has the array flag in its type, so it passes only as an element of a
        // varVariant array.
        if (element != varVariant && item.Type() != element)
            Malformed("an element differs from its array's type");
        items[i] = std::move(item);
    }
    return array;
}

TWireMessage ReadOpen(Reader& in)
{
    // The magic number comes before the texts, so a peer with another protocol is refused before
    // its bytes are taken for lengths.
    if (in.U32() != WireProtocolMagic)
        Malformed("unknown protocol version");
    TOpenMessage open;
    open.ServerName = in.Text();
    open.ServerGUID = in.Text();
    // A message that ends after the class id is accepted and leaves Ticket at its default. The
    // encoder here writes the field even when empty, as a zero length.
    if (in.Remaining() > 0)
        open.Ticket = in.Text();
    return open;
}

TWireMessage ReadLogin(Reader& in)
{
    if (in.U32() != WireProtocolMagic)
        Malformed("unknown protocol version");
    TLoginMessage login;
    login.User = in.Text();
    login.Password = in.Text();
    return login;
}

TWireMessage ReadCall(Reader& in)
{
    TCallMessage call;
    call.Flags = in.U16();
    call.Name = in.Text();
    if (call.Name.empty())
        Malformed("a call names no member");
    // An argument takes at least 3 bytes, its by-reference flag and a type tag, as varEmpty does.
    // The count is bounded here, before the reserve below uses it.
    const Cardinal count = in.Count(3, sizeof(TWireArg), "more arguments than the frame holds");
    call.Args.reserve(count);
    for (Cardinal i = 0; i < count; ++i) {
        TWireArg arg;
        arg.ByRef = in.Flag();
        arg.Value = in.Value(0);
        call.Args.push_back(std::move(arg));
    }
    return call;
}

TWireMessage ReadResult(Reader& in)
{
    TResultMessage result;
    result.Result = in.Value(0);
    // 6 is a 4-byte argument index plus a 2-byte type tag.
    const Cardinal count = in.Count(6, sizeof(std::pair<Integer, Variant>), "more outputs than the frame holds");
    for (Cardinal i = 0; i < count; ++i) {
        const Integer index = in.I32();
        if (index < 0)
            Malformed("negative argument index");
        result.Outputs.emplace_back(index, in.Value(0));
    }
    // WriteAhead writes nothing for an empty list, not even a zero, so a body ending here is a
    // complete result.
    if (in.Remaining() == 0)
        return result;
    // 6 is a loose floor, as an entry needs at least 11 bytes: 5 for a one-letter name, 4 for the
    // argument count, 2 for the value's tag. The reads below still stop at the end of the body.
    const Cardinal ahead = in.Count(6, sizeof(TAnswerAhead), "more answers ahead than the frame holds");
    for (Cardinal i = 0; i < ahead; ++i) {
        TAnswerAhead answer;
        answer.Member = in.Text();
        if (answer.Member.empty())
            Malformed("an answer ahead names no member");
        const Cardinal args = in.Count(2, sizeof(Variant), "more arguments than the frame holds");
        for (Cardinal a = 0; a < args; ++a)
            answer.Args.push_back(in.Value(0));
        answer.Value = in.Value(0);
        result.Ahead.push_back(std::move(answer));
    }
    return result;
}

TWireMessage ReadError(Reader& in)
{
    TErrorMessage error;
    error.ClassName = in.Text();
    error.Message = in.Text();
    error.ErrorCode = in.I32();
    error.Source = in.Text();
    return error;
}

// Must be the last part of a result, since the reader recognises it only by bytes remaining after
// the outputs.
void WriteAhead(Writer& out, std::span<const TAnswerAhead> ahead)
{
    if (ahead.empty())
        return;
    out.Length(ahead.size());
    for (const TAnswerAhead& answer : ahead) {
        out.Text(answer.Member);
        out.Length(answer.Args.size());
        for (const Variant& arg : answer.Args)
            out.Value(arg);
        out.Value(answer.Value);
    }
}

// Visitor for std::visit, with the kind byte first in each overload. A new alternative in
// TWireMessage does not compile until it has an overload here; it also needs a case in
// ReadMessage.
struct MessageWriter {
    Writer& out;

    void operator()(const TOpenMessage& open) const
    {
        out.U8(Byte(TMessageKind::Open));
        out.U32(WireProtocolMagic);
        out.Text(open.ServerName);
        out.Text(open.ServerGUID);
        out.Text(open.Ticket);
    }
    void operator()(const TLoginMessage& login) const
    {
        out.U8(Byte(TMessageKind::Login));
        out.U32(WireProtocolMagic);
        out.Text(login.User);
        out.Text(login.Password);
    }
    void operator()(const TTicketMessage& ticket) const
    {
        out.U8(Byte(TMessageKind::Ticket));
        out.Text(ticket.Ticket);
    }
    void operator()(const TOpenedMessage&) const { out.U8(Byte(TMessageKind::Opened)); }
    void operator()(const TCallMessage& call) const
    {
        out.U8(Byte(TMessageKind::Call));
        out.U16(call.Flags);
        out.Text(call.Name);
        out.Length(call.Args.size());
        for (const TWireArg& arg : call.Args) {
            out.U8(arg.ByRef ? 1 : 0);
            out.Value(arg.Value);
        }
    }
    void operator()(const TResultMessage& result) const
    {
        out.U8(Byte(TMessageKind::Result));
        out.Value(result.Result);
        out.Length(result.Outputs.size());
        for (const auto& [index, value] : result.Outputs) {
            out.I32(index);
            out.Value(value);
        }
        WriteAhead(out, result.Ahead);
    }
    void operator()(const TErrorMessage& error) const
    {
        out.U8(Byte(TMessageKind::Error));
        out.Text(error.ClassName);
        out.Text(error.Message);
        out.I32(error.ErrorCode);
        out.Text(error.Source);
    }
};

// Only calls and results can carry Variants of large size; the other messages rely on the Writer's
// fixed reserve. Answers ahead are not counted either, which costs at most a reallocation.
std::size_t MessageSizeHint(const TWireMessage& message)
{
    if (const auto* result = std::get_if<TResultMessage>(&message)) {
        std::size_t size = WireSizeHint(result->Result);
        for (const auto& [index, value] : result->Outputs)
            size += 4 + WireSizeHint(value);
        return size;
    }
    if (const auto* call = std::get_if<TCallMessage>(&message)) {
        std::size_t size = call->Name.size();
        for (const TWireArg& arg : call->Args)
            size += 1 + WireSizeHint(arg.Value);
        return size;
    }
    return 0;
}

} // namespace

std::vector<Byte> EncodeFrame(const TWireMessage& message)
{
    Writer out(MessageSizeHint(message));
    std::visit(MessageWriter{out}, message);
    return out.Finish();
}

// Writes the same layout as the TCallMessage overload of MessageWriter, straight from the
// arguments without building a message first. A change to one must be made in the other and in
// ReadCall.
std::vector<Byte> EncodeCallFrame(Word flags, std::string_view name, std::span<const OleArg> args)
{
    std::size_t expected = name.size();
    for (const OleArg& arg : args)
        expected += 1 + WireSizeHint(arg.Value());
    Writer out(expected);
    out.U8(Byte(TMessageKind::Call));
    out.U16(flags);
    out.Text(name);
    out.Length(args.size());
    for (const OleArg& arg : args) {
        out.U8(arg.IsByRef() ? 1 : 0);
        out.Value(arg.Value());
    }
    return out.Finish();
}

namespace {

void WriteResult(const Variant& result, std::span<const OleArg> args,
                 std::span<const TAnswerAhead> ahead, std::size_t leftInPlaceFrom,
                 TFrameParts* parts, std::vector<Byte>& frame)
{
    // leftInPlaceFrom affects only this estimate; whether an array is really left in place depends
    // on parts. Callers must pass the two as a matching pair.
    std::size_t expected = WireSizeHint(result, leftInPlaceFrom);
    for (const OleArg& arg : args)
        expected += arg.IsByRef() ? 4 + WireSizeHint(arg.Value(), leftInPlaceFrom) : 0;
    Writer out(expected, parts);
    out.U8(Byte(TMessageKind::Result));
    out.Value(result);
    std::size_t outputs = 0;
    // The number of outputs precedes them on the wire, so they are counted in a pass of their own.
    for (const OleArg& arg : args)
        outputs += arg.IsByRef() ? 1 : 0;
    out.Length(outputs);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i].IsByRef())
            continue;
        // The index is the position among all arguments, not among the outputs: if the second and
        // third of three are by reference, the count is 2 and the indexes are 1 and 2.
        out.I32(Integer(i));
        out.Value(args[i].Value());
    }
    WriteAhead(out, ahead);
    frame = out.Finish();
}

} // namespace

std::vector<Byte> EncodeResultFrame(const Variant& result, std::span<const OleArg> args,
                                    std::span<const TAnswerAhead> ahead)
{
    std::vector<Byte> frame;
    // SIZE_MAX and no parts: every array is copied, and the frame is one buffer.
    WriteResult(result, args, ahead, SIZE_MAX, nullptr, frame);
    return frame;
}

TFrameParts EncodeResultParts(const Variant& result, std::span<const OleArg> args,
                              std::span<const TAnswerAhead> ahead)
{
    TFrameParts parts;
    // The frame bytes and the pieces go into the same object. The length in the header already
    // includes the pieces, so Bytes alone is not a whole frame when Pieces is not empty.
    WriteResult(result, args, ahead, kLeaveInPlaceFrom, &parts, parts.Bytes);
    return parts;
}

std::size_t TFrameParts::Size() const
{
    std::size_t size = Bytes.size();
    for (const TPiece& piece : Pieces)
        size += piece.Data.size();
    return size;
}

std::size_t DecodeFrameHeader(std::span<const Byte> header, const TFrameLimits& limits)
{
    // More bytes than a header are allowed, since DecodeFrame passes the whole frame; only the
    // first FrameHeaderSize are read.
    if (header.size() < FrameHeaderSize)
        Malformed("truncated header");
    std::size_t size = 0;
    for (std::size_t i = 0; i < FrameHeaderSize; ++i)
        size |= std::size_t(header[i]) << (8 * i);
    // Every message has at least its kind byte, so no valid body is empty.
    if (size == 0)
        Malformed("empty body");
    if (size > limits.MaxFrameSize)
        throw EFrameError(Format("Frame of %d bytes exceeds the limit of %d bytes",
                                 {Int64(size), Int64(limits.MaxFrameSize)}));
    return size;
}

namespace {

TWireMessage ReadMessage(Reader& in)
{
    TWireMessage message;
    switch (TMessageKind(in.U8())) {
    case TMessageKind::Open: message = ReadOpen(in); break;
    case TMessageKind::Opened: message = TOpenedMessage{}; break;
    case TMessageKind::Call: message = ReadCall(in); break;
    case TMessageKind::Result: message = ReadResult(in); break;
    case TMessageKind::Error: message = ReadError(in); break;
    case TMessageKind::Login: message = ReadLogin(in); break;
    case TMessageKind::Ticket: message = TTicketMessage{in.Text()}; break;
    default: Malformed("unknown message kind");
    }
    // Run for every kind, so an Opened message, which has no fields, is refused if anything
    // follows its kind byte.
    in.End();
    return message;
}

} // namespace

TWireMessage DecodeFrameBody(std::span<const Byte> body, const TFrameLimits& limits)
{
    if (body.size() > limits.MaxFrameSize)
        throw EFrameError("Frame exceeds the size limit");
    Reader in(body, limits);
    return ReadMessage(in);
}

TWireMessage DecodeFrameBody(std::vector<Byte>&& body, const TFrameLimits& limits)
{
    // Repeated here because a body can be passed in without its header having gone through
    // DecodeFrameHeader.
    if (body.size() > limits.MaxFrameSize)
        throw EFrameError("Frame exceeds the size limit");
    // The move only selects the constructor that may adopt the bytes. The vector itself lives on
    // in the caller until ReadMessage returns, but its contents must not be relied on afterwards.
    Reader in(std::move(body), limits);
    return ReadMessage(in);
}

TWireMessage DecodeFrame(std::span<const Byte> frame, const TFrameLimits& limits)
{
    const std::size_t size = DecodeFrameHeader(frame, limits);
    // The subtraction cannot wrap, because DecodeFrameHeader has refused anything shorter than a
    // header. The span must hold exactly one frame; a second one behind it is an error.
    if (frame.size() - FrameHeaderSize != size)
        Malformed("length does not match the body");
    return DecodeFrameBody(frame.subspan(FrameHeaderSize), limits);
}
