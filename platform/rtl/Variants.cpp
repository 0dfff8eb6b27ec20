#include "platform/rtl/Variants.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Windows.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <ostream>

// Elements of an array, first index varying fastest, so growing the last dimension only appends.
// ---- TByteBuffer ----

TByteBuffer::TByteBuffer(std::vector<Byte> bytes) : m_adopted(std::move(bytes))
{
    m_data = m_adopted.data();
    m_size = m_capacity = m_adopted.size();
}

TByteBuffer::TByteBuffer(const TByteBuffer& other)
{
    Append(other.m_data, other.m_size);
}

TByteBuffer::TByteBuffer(TByteBuffer&& other) noexcept
{
    Swap(other);
}

TByteBuffer& TByteBuffer::operator=(TByteBuffer other) noexcept
{
    Swap(other);
    return *this;
}

void TByteBuffer::Swap(TByteBuffer& other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_allocated, other.m_allocated);
    m_adopted.swap(other.m_adopted);  // a vector's block keeps its address when swapped
}

void TByteBuffer::Append(const void* bytes, std::size_t size)
{
    if (size)
        std::memcpy(Extend(size), bytes, size);
}

void TByteBuffer::Resize(std::size_t size, Byte fill)
{
    if (size <= m_size) {
        m_size = size;
        return;
    }
    const std::size_t more = size - m_size;
    std::memset(Extend(more), fill, more);
}

void TByteBuffer::Reserve(std::size_t capacity)
{
    if (capacity > m_capacity)
        Grow(capacity - m_size);
}

namespace {

// A buffer of a megabyte or more (a large packet) is a mapping of its own: it grows by remapping its pages, never by
// copying them, and asks for huge pages, since it is written once from front to back and huge pages fault it in a
// few times rather than once per page. Smaller ones live on the heap.
constexpr std::size_t kMappedFrom = std::size_t(1) << 20;
constexpr std::size_t kPageBytes = 4096;

bool IsMapped(bool allocated, std::size_t capacity)
{
    return allocated && capacity >= kMappedFrom;
}

void* Map(void* old, std::size_t oldCapacity, std::size_t capacity)
{
    void* block = old ? mremap(old, oldCapacity, capacity, MREMAP_MAYMOVE)
                      : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    madvise(block, capacity, MADV_HUGEPAGE);
    return block;
}

struct TMapping {
    void* Data = nullptr;
    std::size_t Capacity = 0;
};

// The mappings of freed buffers, kept for the next large buffers of the process (a packet's buffer is made again at
// every open and save): a fresh mapping's pages each fault at their first touch, which on a virtual machine costs
// about as much as writing them. At most kKept mappings and kKeptBytes in all are kept, the oldest let go first.
// Constant-initialised and never destroyed, so buffers freed at the process's end still find it.
class TKeptMappings {
public:
    // A mapping of at least capacity bytes: the smallest kept one that holds them, else the largest kept one
    // remapped to that size (its pages kept), else a fresh one.
    TMapping Take(std::size_t capacity)
    {
        TMapping taken;
        {
            std::lock_guard lock(m_lock);
            std::size_t best = m_count;
            for (std::size_t n = 0; n < m_count; ++n) {
                if (best == m_count) {
                    best = n;
                    continue;
                }
                const std::size_t size = m_kept[n].Capacity;
                const std::size_t bestSize = m_kept[best].Capacity;
                const bool holds = size >= capacity;
                if (holds != (bestSize >= capacity) ? holds : (holds ? size < bestSize : size > bestSize))
                    best = n;
            }
            if (best < m_count) {
                taken = m_kept[best];
                m_bytes -= taken.Capacity;
                for (std::size_t n = best; n + 1 < m_count; ++n)
                    m_kept[n] = m_kept[n + 1];
                --m_count;
            }
        }
        if (taken.Capacity >= capacity)
            return taken;
        try {
            return {Map(taken.Data, taken.Capacity, capacity), capacity};
        } catch (const std::bad_alloc&) {
            if (taken.Data)
                munmap(taken.Data, taken.Capacity);
            throw;
        }
    }

    // Keeps a freed mapping, letting go of the oldest kept ones to stay within the bounds.
    void Give(TMapping mapping)
    {
        if (mapping.Capacity > kKeptBytes) {
            munmap(mapping.Data, mapping.Capacity);
            return;
        }
        std::array<TMapping, kKept> dropped{};
        std::size_t drops = 0;
        {
            std::lock_guard lock(m_lock);
            while (m_count == kKept || m_bytes + mapping.Capacity > kKeptBytes) {
                dropped[drops++] = m_kept[0];
                m_bytes -= m_kept[0].Capacity;
                for (std::size_t n = 0; n + 1 < m_count; ++n)
                    m_kept[n] = m_kept[n + 1];
                --m_count;
            }
            m_kept[m_count++] = mapping;
            m_bytes += mapping.Capacity;
        }
        for (std::size_t n = 0; n < drops; ++n)
            munmap(dropped[n].Data, dropped[n].Capacity);
    }

private:
    static constexpr std::size_t kKept = 4;
    static constexpr std::size_t kKeptBytes = std::size_t(64) << 20;

    std::mutex m_lock;
    std::array<TMapping, kKept> m_kept{};  // oldest first
    std::size_t m_count = 0;
    std::size_t m_bytes = 0;
};

constinit TKeptMappings g_keptMappings;

} // namespace

TByteBuffer::~TByteBuffer()
{
    if (IsMapped(m_allocated, m_capacity))
        g_keptMappings.Give({m_data, m_capacity});
    else if (m_allocated)
        std::free(m_data);
}

// realloc keeps the bytes where it can; a mapped buffer is remapped.
void TByteBuffer::Grow(std::size_t more)
{
    if (more > std::numeric_limits<std::size_t>::max() / 2 - m_size)
        throw std::bad_alloc();
    std::size_t capacity = std::max({m_size + more, m_capacity * 2, std::size_t(256)});
    void* block = nullptr;
    if (capacity >= kMappedFrom) {
        capacity = (capacity + kPageBytes - 1) & ~(kPageBytes - 1);
        if (IsMapped(m_allocated, m_capacity)) {
            block = Map(m_data, m_capacity, capacity);
        } else {
            const TMapping mapping = g_keptMappings.Take(capacity);
            block = mapping.Data;
            capacity = mapping.Capacity;
            if (m_size)
                std::memcpy(block, m_data, m_size);
            if (m_allocated)
                std::free(m_data);
        }
    } else {
        block = m_allocated ? std::realloc(m_data, capacity) : std::malloc(capacity);
        if (!block)
            throw std::bad_alloc();
        if (!m_allocated && m_size)
            std::memcpy(block, m_data, m_size);
    }
    if (!m_allocated)
        std::vector<Byte>().swap(m_adopted);
    m_data = static_cast<Byte*>(block);
    m_capacity = capacity;
    m_allocated = true;
}

struct VarArrayStorage {
    TVarType ElementType = varVariant;
    std::vector<Integer> Lows;
    std::vector<Integer> Counts;
    std::vector<Variant> Items; // every element type but varByte
    TByteBuffer Bytes;          // varByte

    bool IsBytes() const { return ElementType == varByte; }
    std::size_t Size() const { return IsBytes() ? Bytes.Size() : Items.size(); }
    std::size_t Offset(std::span<const Integer> indices) const;
};

namespace {

const char* const SInvalidVarOp = "Invalid variant operation";
const char* const SBadIndex = "Variant or safe array index out of bounds";
const char* const SNotArray = "Variant is not an array";
const char* const SArrayCreate = "Error creating variant or safe array";

// Arrays beyond this many elements are refused rather than attempted.
constexpr Int64 MaxArrayElements = std::numeric_limits<Integer>::max();

[[noreturn]] void CastError(TVarType from, TVarType to)
{
    throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeAsText(from) + ") into type (" +
                                VarTypeAsText(to) + ")");
}

[[noreturn]] void OverflowError(TVarType from, TVarType to)
{
    throw EVariantOverflowError("Overflow while converting variant of type (" + VarTypeAsText(from) +
                                ") into type (" + VarTypeAsText(to) + ")");
}

[[noreturn]] void InvalidOp() { throw EVariantInvalidOpError(SInvalidVarOp); }

bool IsIntegerType(TVarType t)
{
    return t == varSmallint || t == varInteger || t == varInt64 || t == varByte || t == varBoolean;
}

bool IsStringType(TVarType t) { return t == varString || t == varOleStr; }

bool IsSimpleElementType(TVarType t)
{
    switch (t) {
    case varVariant:
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varOleStr:
    case varDispatch:
    case varError:
    case varBoolean:
    case varByte:
    case varInt64: return true;
    default: return false;
    }
}

// A number in the widest exact form its kind allows.
struct Number {
    enum Kind { Int, Cur, Flt } kind = Int;
    Int64 i = 0;  // Int: the value; Cur: ten-thousandths
    double d = 0; // Flt
    bool date = false;

    double AsDouble() const { return kind == Flt ? d : kind == Cur ? double(i) / 10000.0 : double(i); }
};

// Half to even, as the class library rounds floats to integers.
bool RoundToInt64(double value, Int64& result)
{
    if (!std::isfinite(value))
        return false;
    const double r = std::nearbyint(value);
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        return false;
    result = Int64(r);
    return true;
}

Int64 RoundScaledHalfEven(Int64 scaled)
{
    Int64 q = scaled / 10000, r = scaled % 10000;
    if (r < 0)
        r = -r;
    if (r > 5000 || (r == 5000 && (q & 1) != 0))
        q += scaled < 0 ? -1 : 1;
    return q;
}

// Texts are read as the class library reads them into numbers: integer, float, then "True"/"False".
bool TextToNumber(const AnsiString& text, Number& n)
{
    const AnsiString trimmed = Trim(text);
    Int64 i = 0;
    if (TryStrToInt64(trimmed, i)) {
        n.kind = Number::Int;
        n.i = i;
        return true;
    }
    double d = 0;
    if (TryStrToFloat(trimmed, d)) {
        n.kind = Number::Flt;
        n.d = d;
        return true;
    }
    bool b = false;
    if (!trimmed.empty() && TryStrToBool(trimmed, b)) {
        n.kind = Number::Int;
        n.i = b ? -1 : 0;
        return true;
    }
    return false;
}

} // namespace

std::size_t VarArrayStorage::Offset(std::span<const Integer> indices) const
{
    if (indices.size() != Lows.size())
        throw EVariantBadIndexError(SBadIndex);
    std::size_t offset = 0, stride = 1;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const Int64 at = Int64(indices[k]) - Lows[k];
        if (at < 0 || at >= Counts[k])
            throw EVariantBadIndexError(SBadIndex);
        offset += std::size_t(at) * stride;
        stride *= std::size_t(Counts[k]);
    }
    return offset;
}

// ---- Currency ----

Currency::Currency(double value)
{
    const double scaled = std::nearbyint(value * 10000.0);
    if (!std::isfinite(scaled) || scaled < -9223372036854775808.0 || scaled >= 9223372036854775808.0)
        throw EOverflow("Floating point overflow");
    m_scaled = Int64(scaled);
}

AnsiString Currency::ToString() const
{
    const bool negative = m_scaled < 0;
    const std::uint64_t magnitude = negative ? 0 - std::uint64_t(m_scaled) : std::uint64_t(m_scaled);
    AnsiString text = std::to_string(magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        AnsiString digits = std::to_string(fraction);
        digits.insert(0, 4 - digits.size(), '0');
        while (digits.back() == '0')
            digits.pop_back();
        text += FormatSettings().DecimalSeparator;
        text += digits;
    }
    return negative ? "-" + text : text;
}

// ---- construction ----

Variant::Variant(bool value) : m_type(varBoolean), m_payload(Int64(value ? 1 : 0)) {}
Variant::Variant(SmallInt value) : m_type(varSmallint), m_payload(Int64(value)) {}
Variant::Variant(int value) : m_type(varInteger), m_payload(Int64(value)) {}
Variant::Variant(long value) : m_type(varInt64), m_payload(Int64(value)) {}
Variant::Variant(long long value) : m_type(varInt64), m_payload(Int64(value)) {}
Variant::Variant(unsigned value) : m_type(varInt64), m_payload(Int64(value)) {}
Variant::Variant(unsigned long value) : Variant(static_cast<unsigned long long>(value)) {}

Variant::Variant(unsigned long long value) : m_type(varInt64)
{
    if (value > std::uint64_t(std::numeric_limits<Int64>::max()))
        throw EVariantOverflowError("Overflow while converting an unsigned integer into type (Int64)");
    m_payload = Int64(value);
}

Variant::Variant(Byte value) : m_type(varByte), m_payload(Int64(value)) {}
Variant::Variant(float value) : m_type(varSingle), m_payload(double(value)) {}
Variant::Variant(double value) : m_type(varDouble), m_payload(value) {}
Variant::Variant(long double value) : m_type(varDouble), m_payload(double(value)) {}
Variant::Variant(Currency value) : m_type(varCurrency), m_payload(value.Scaled()) {}
Variant::Variant(const char* text) : m_type(varString), m_payload(AnsiString(text ? text : "")) {}
Variant::Variant(AnsiString text) : m_type(varString), m_payload(std::move(text)) {}
Variant::Variant(const char16_t* text) : m_type(varOleStr), m_payload(WideString(text ? text : u"")) {}
Variant::Variant(WideString text) : m_type(varOleStr), m_payload(std::move(text)) {}
Variant::Variant(DispatchPtr object) : m_type(varDispatch), m_payload(std::move(object)) {}

Variant Variant::Null() { return Variant(varNull, std::monostate()); }
Variant Variant::FromDate(TDateTime date) { return Variant(varDate, date); }
Variant Variant::FromError(Integer code) { return Variant(varError, Int64(code)); }

Variant Variant::FromBytes(const void* data, std::size_t size)
{
    TByteBuffer bytes;
    if (data)
        bytes.Append(data, size);
    return FromBytes(std::move(bytes));
}

Variant Variant::FromBytes(std::vector<Byte> bytes)
{
    return FromBytes(TByteBuffer(std::move(bytes)));
}

Variant Variant::FromBytes(TByteBuffer bytes)
{
    if (Int64(bytes.Size()) > MaxArrayElements)
        throw EVariantArrayCreateError(SArrayCreate);
    auto storage = std::make_shared<VarArrayStorage>();
    storage->ElementType = varByte;
    storage->Lows = {0};
    storage->Counts = {Integer(bytes.Size())};
    storage->Bytes = std::move(bytes);
    return Variant(varArray | varByte, std::move(storage));
}

// ---- conversions ----


// The value as a number, for conversions and arithmetic; target names the type in error messages.
static Number ToNumber(const Variant& v, TVarType target);

AnsiString Variant::AsString() const
{
    switch (m_type) {
    case varEmpty: return {};
    case varSmallint:
    case varInteger:
    case varInt64:
    case varByte: return IntToStr(std::get<Int64>(m_payload));
    case varBoolean: return std::get<Int64>(m_payload) != 0 ? "True" : "False";
    case varSingle:
    case varDouble: return FloatToStr(std::get<double>(m_payload));
    case varCurrency: return Currency::FromScaled(std::get<Int64>(m_payload)).ToString();
    case varDate: return DateTimeToStr(std::get<double>(m_payload));
    case varString: return std::get<AnsiString>(m_payload);
    case varOleStr: return WideToMultiByte(CP_ACP, std::get<WideString>(m_payload));
    default: CastError(m_type, varString);
    }
}

WideString Variant::AsWideString() const
{
    switch (m_type) {
    case varOleStr: return std::get<WideString>(m_payload);
    case varNull:
    case varDispatch:
    case varError: CastError(m_type, varOleStr);
    default:
        if (IsArray())
            CastError(m_type, varOleStr);
        return MultiByteToWide(CP_ACP, AsString());
    }
}

static Number ToNumber(const Variant& v, TVarType target)
{
    Number n;
    const TVarType type = v.Type();
    switch (type) {
    case varEmpty: return n;
    case varSmallint:
    case varInteger:
    case varInt64:
    case varByte: n.i = v.AsInt64(); return n;
    case varBoolean: n.i = v.AsBoolean() ? -1 : 0; return n;
    case varCurrency:
        n.kind = Number::Cur;
        n.i = v.AsCurrency().Scaled();
        return n;
    case varSingle:
    case varDouble:
    case varDate:
        n.kind = Number::Flt;
        n.d = v.AsDouble();
        n.date = type == varDate;
        return n;
    case varString:
    case varOleStr:
        if (!TextToNumber(v.AsString(), n))
            CastError(type, target);
        return n;
    default: CastError(type, target);
    }
}

Int64 Variant::AsInt64() const
{
    switch (m_type) {
    case varEmpty: return 0;
    case varSmallint:
    case varInteger:
    case varInt64:
    case varByte: return std::get<Int64>(m_payload);
    case varBoolean: return std::get<Int64>(m_payload) != 0 ? -1 : 0;
    default: break;
    }
    const Number n = ToNumber(*this, varInt64);
    if (n.kind == Number::Int)
        return n.i;
    if (n.kind == Number::Cur)
        return RoundScaledHalfEven(n.i);
    Int64 result = 0;
    if (!RoundToInt64(n.d, result))
        OverflowError(m_type, varInt64);
    return result;
}

namespace {

template <class T>
T NarrowInteger(const Variant& v, TVarType target)
{
    Int64 wide = 0;
    try {
        wide = v.AsInt64();
    } catch (const EVariantTypeCastError&) {
        CastError(v.Type(), target);
    } catch (const EVariantOverflowError&) {
        OverflowError(v.Type(), target);
    }
    if (wide < std::numeric_limits<T>::min() || wide > std::numeric_limits<T>::max())
        OverflowError(v.Type(), target);
    return T(wide);
}

} // namespace

SmallInt Variant::AsSmallint() const { return NarrowInteger<SmallInt>(*this, varSmallint); }
Integer Variant::AsInteger() const { return NarrowInteger<Integer>(*this, varInteger); }
Byte Variant::AsByte() const { return NarrowInteger<Byte>(*this, varByte); }

double Variant::AsDouble() const
{
    switch (m_type) {
    case varSingle:
    case varDouble:
    case varDate: return std::get<double>(m_payload);
    default: return ToNumber(*this, varDouble).AsDouble();
    }
}

float Variant::AsSingle() const
{
    double d = 0;
    try {
        d = AsDouble();
    } catch (const EVariantTypeCastError&) {
        CastError(m_type, varSingle);
    }
    if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
        OverflowError(m_type, varSingle);
    return float(d);
}

Currency Variant::AsCurrency() const
{
    if (m_type == varCurrency)
        return Currency::FromScaled(std::get<Int64>(m_payload));
    const Number n = ToNumber(*this, varCurrency);
    if (n.kind == Number::Int) {
        Int64 scaled = 0;
        if (__builtin_mul_overflow(n.i, Int64(10000), &scaled))
            OverflowError(m_type, varCurrency);
        return Currency::FromScaled(scaled);
    }
    try {
        return Currency(n.d);
    } catch (const EOverflow&) {
        OverflowError(m_type, varCurrency);
    }
}

TDateTime Variant::AsDate() const
{
    if (IsStringType(m_type)) {
        TDateTime date = 0;
        if (!TryStrToDateTime(Trim(AsString()), date))
            CastError(m_type, varDate);
        return date;
    }
    const double d = ToNumber(*this, varDate).AsDouble();
    if (!std::isfinite(d) || d <= MinDateTime - 1 || d >= MaxDateTime + 1)
        OverflowError(m_type, varDate);
    return d;
}

bool Variant::AsBoolean() const
{
    switch (m_type) {
    case varEmpty: return false;
    case varBoolean: return std::get<Int64>(m_payload) != 0;
    case varString:
    case varOleStr: {
        bool value = false;
        if (!TryStrToBool(Trim(AsString()), value))
            CastError(m_type, varBoolean);
        return value;
    }
    default: return ToNumber(*this, varBoolean).AsDouble() != 0;
    }
}

DispatchPtr Variant::AsDispatch() const
{
    if (m_type == varEmpty)
        return {};
    if (m_type != varDispatch)
        CastError(m_type, varDispatch);
    return std::get<DispatchPtr>(m_payload);
}

Integer Variant::AsError() const
{
    if (m_type != varError)
        CastError(m_type, varError);
    return Integer(std::get<Int64>(m_payload));
}

Variant::operator FormatArg() const
{
    switch (m_type) {
    case varEmpty:
    case varNull: return FormatArg::FromVariant(FormatArg(AnsiString()));
    case varSmallint:
    case varInteger:
    case varByte: return FormatArg::FromVariant(FormatArg(Integer(std::get<Int64>(m_payload))));
    case varInt64: return FormatArg::FromVariant(FormatArg(std::get<Int64>(m_payload)));
    case varBoolean: return FormatArg::FromVariant(FormatArg(std::get<Int64>(m_payload) != 0));
    case varSingle:
    case varDouble: return FormatArg::FromVariant(FormatArg(std::get<double>(m_payload)));
    case varCurrency: return FormatArg::FromVariant(FormatArg(AsCurrency().ToDouble()));
    case varDate:
    case varString: return FormatArg::FromVariant(FormatArg(AsString()));
    case varOleStr: return FormatArg::FromVariant(FormatArg(std::get<WideString>(m_payload)));
    default: CastError(m_type, varString);
    }
}

// ---- arrays ----

const VarArrayStorage& Variant::Array() const
{
    if (!IsArray())
        throw EVariantNotAnArrayError(SNotArray);
    return *std::get<std::shared_ptr<VarArrayStorage>>(m_payload);
}

VarArrayStorage& Variant::MutableArray()
{
    if (!IsArray())
        throw EVariantNotAnArrayError(SNotArray);
    auto& storage = std::get<std::shared_ptr<VarArrayStorage>>(m_payload);
    if (storage.use_count() > 1)
        storage = std::make_shared<VarArrayStorage>(*storage);
    return *storage;
}

Variant& Variant::MutableElement(Integer index)
{
    VarArrayStorage& storage = MutableArray();
    if (storage.IsBytes())
        InvalidOp();
    return storage.Items[storage.Offset(std::span(&index, 1))];
}

Variant Variant::Get(std::span<const Integer> indices) const
{
    const VarArrayStorage& storage = Array();
    const std::size_t offset = storage.Offset(indices);
    if (storage.IsBytes())
        return Variant(storage.Bytes[offset]);
    return storage.Items[offset];
}

void Variant::Put(std::span<const Integer> indices, const Variant& value)
{
    // Convert before touching the storage, so a failed conversion leaves the array as it was.
    if (Array().IsBytes()) {
        const Byte b = value.AsByte();
        VarArrayStorage& storage = MutableArray();
        storage.Bytes[storage.Offset(indices)] = b;
        return;
    }
    const TVarType elementType = Array().ElementType;
    Variant converted;
    if (elementType != varVariant)
        converted = VarAsType(value, elementType);
    else if (value.Type() == varString)
        converted = Variant(value.AsWideString()); // arrays hold texts as wide strings
    else
        converted = value;
    VarArrayStorage& storage = MutableArray();
    storage.Items[storage.Offset(indices)] = std::move(converted);
}

Variant Variant::operator[](Integer index) const { return Get(std::span(&index, 1)); }
VarElement Variant::operator[](Integer index) { return VarElement(*this, index); }

std::span<const Variant> Variant::Items() const
{
    const VarArrayStorage& storage = Array();
    if (storage.IsBytes())
        InvalidOp();
    return storage.Items;
}

std::span<const Byte> Variant::Bytes() const
{
    const VarArrayStorage& storage = Array();
    if (!storage.IsBytes())
        InvalidOp();
    return storage.Bytes.Span();
}

std::span<Byte> Variant::MutableBytes()
{
    if (!Array().IsBytes())
        InvalidOp();
    return MutableArray().Bytes.Span();
}

VarElement& VarElement::operator=(const Variant& value)
{
    m_array.Put(std::span(&m_index, 1), value);
    return *this;
}

VarElement VarElement::operator[](Integer index) { return VarElement(m_array.MutableElement(m_index), index); }

namespace {

Variant ZeroOf(TVarType type)
{
    switch (type) {
    case varVariant: return Variant();
    case varDispatch: return Variant(DispatchPtr());
    case varError: return Variant::FromError(0);
    default: return VarAsType(Variant(), type);
    }
}

} // namespace

Variant VarArrayCreate(std::span<const Integer> bounds, TVarType elementType)
{
    if (bounds.empty() || bounds.size() % 2 != 0 || !IsSimpleElementType(elementType))
        throw EVariantArrayCreateError(SArrayCreate);
    auto storage = std::make_shared<VarArrayStorage>();
    storage->ElementType = elementType;
    Int64 total = 1;
    for (std::size_t k = 0; k < bounds.size(); k += 2) {
        const Int64 count = Int64(bounds[k + 1]) - bounds[k] + 1;
        if (count < 0 || count > MaxArrayElements)
            throw EVariantArrayCreateError(SArrayCreate);
        total *= count;
        if (total > MaxArrayElements)
            throw EVariantArrayCreateError(SArrayCreate);
        storage->Lows.push_back(bounds[k]);
        storage->Counts.push_back(Integer(count));
    }
    if (elementType == varByte)
        storage->Bytes.Resize(std::size_t(total), 0);
    else
        storage->Items.assign(std::size_t(total), ZeroOf(elementType));
    return Variant(varArray | elementType, std::move(storage));
}

Variant VarArrayOf(std::span<const Variant> values)
{
    Variant array = VarArrayCreate({0, Integer(values.size()) - 1}, varVariant);
    for (std::size_t i = 0; i < values.size(); ++i)
        array.Put({Integer(i)}, values[i]);
    return array;
}

Variant VarArrayOf(std::initializer_list<Variant> values)
{
    return VarArrayOf(std::span(values.begin(), values.size()));
}

Integer VarArrayDimCount(const Variant& value)
{
    return value.IsArray() ? Integer(value.Array().Lows.size()) : 0;
}

Integer VarArrayLowBound(const Variant& value, Integer dim)
{
    const VarArrayStorage& storage = value.Array();
    if (dim < 1 || dim > Integer(storage.Lows.size()))
        throw EVariantBadIndexError(SBadIndex);
    return storage.Lows[dim - 1];
}

Integer VarArrayHighBound(const Variant& value, Integer dim)
{
    const VarArrayStorage& storage = value.Array();
    if (dim < 1 || dim > Integer(storage.Lows.size()))
        throw EVariantBadIndexError(SBadIndex);
    return storage.Lows[dim - 1] + storage.Counts[dim - 1] - 1;
}

void VarArrayRedim(Variant& array, Integer highBound)
{
    const VarArrayStorage& current = array.Array();
    const Int64 count = Int64(highBound) - current.Lows.back() + 1;
    if (count < 0 || count > MaxArrayElements)
        throw EVariantArrayCreateError(SArrayCreate);
    Int64 total = count;
    for (std::size_t k = 0; k + 1 < current.Counts.size(); ++k)
        total *= current.Counts[k];
    if (total > MaxArrayElements)
        throw EVariantArrayCreateError(SArrayCreate);
    VarArrayStorage& storage = array.MutableArray();
    storage.Counts.back() = Integer(count);
    if (storage.IsBytes())
        storage.Bytes.Resize(std::size_t(total), 0);
    else
        storage.Items.resize(std::size_t(total), ZeroOf(storage.ElementType));
}

Variant VarArrayGet(const Variant& array, std::initializer_list<Integer> indices) { return array.Get(indices); }

void VarArrayPut(Variant& array, const Variant& value, std::initializer_list<Integer> indices)
{
    array.Put(indices, value);
}

void* VarArrayLock(Variant& array)
{
    VarArrayStorage& storage = array.MutableArray();
    return storage.IsBytes() ? static_cast<void*>(storage.Bytes.Data()) : static_cast<void*>(storage.Items.data());
}

std::vector<FormatArg> VarArrayToFormatArgs(const Variant& array)
{
    std::vector<FormatArg> args;
    const Integer low = VarArrayLowBound(array, 1), high = VarArrayHighBound(array, 1);
    for (Integer i = low; i <= high; ++i)
        args.push_back(array[i]);
    return args;
}

// ---- types ----

bool VarIsClear(const Variant& v)
{
    return v.IsEmpty() || (v.Type() == varDispatch && !v.AsDispatch());
}

bool VarIsType(const Variant& v, TVarType type) { return v.Type() == type; }
bool VarIsStr(const Variant& v) { return IsStringType(v.Type()); }
bool VarIsOrdinal(const Variant& v) { return IsIntegerType(v.Type()); }
bool VarIsFloat(const Variant& v) { return v.Type() == varSingle || v.Type() == varDouble || v.Type() == varCurrency; }
bool VarIsNumeric(const Variant& v) { return VarIsOrdinal(v) || VarIsFloat(v); }

AnsiString VarTypeAsText(TVarType type)
{
    AnsiString name;
    switch (type & varTypeMask) {
    case varEmpty: name = "Empty"; break;
    case varNull: name = "Null"; break;
    case varSmallint: name = "Smallint"; break;
    case varInteger: name = "Integer"; break;
    case varSingle: name = "Single"; break;
    case varDouble: name = "Double"; break;
    case varCurrency: name = "Currency"; break;
    case varDate: name = "Date"; break;
    case varOleStr: name = "OleStr"; break;
    case varDispatch: name = "Dispatch"; break;
    case varError: name = "Error"; break;
    case varBoolean: name = "Boolean"; break;
    case varVariant: name = "Variant"; break;
    case varByte: name = "Byte"; break;
    case varInt64: name = "Int64"; break;
    case varString: name = "String"; break;
    default: {
        static const char hex[] = "0123456789ABCDEF";
        const unsigned code = type & varTypeMask;
        name = "$";
        name += hex[(code >> 8) & 0xF];
        name += hex[(code >> 4) & 0xF];
        name += hex[code & 0xF];
        break;
    }
    }
    return (type & varArray) != 0 ? "Array " + name : name;
}

// ---- conversions ----

AnsiString VarToStr(const Variant& v) { return v.IsNull() ? AnsiString() : v.AsString(); }

AnsiString VarToStrDef(const Variant& v, const AnsiString& defaultValue)
{
    return v.IsNull() ? defaultValue : v.AsString();
}

WideString VarToWideStr(const Variant& v) { return v.IsNull() ? WideString() : v.AsWideString(); }

Variant VarAsType(const Variant& v, TVarType type)
{
    if (type == varVariant || v.Type() == type)
        return v;
    if (v.IsArray() || (type & varArray) != 0)
        CastError(v.Type(), type);
    if (v.IsNull())
        CastError(varNull, type);
    switch (type) {
    case varEmpty: return Variant();
    case varNull: return Variant::Null();
    case varSmallint: return Variant(v.AsSmallint());
    case varInteger: return Variant(v.AsInteger());
    case varInt64: return Variant(v.AsInt64());
    case varByte: return Variant(v.AsByte());
    case varSingle: return Variant(v.AsSingle());
    case varDouble: return Variant(v.AsDouble());
    case varCurrency: return Variant(v.AsCurrency());
    case varDate: return Variant::FromDate(v.AsDate());
    case varBoolean: return Variant(v.AsBoolean());
    case varString: return Variant(v.AsString());
    case varOleStr: return Variant(v.AsWideString());
    case varDispatch: return Variant(v.AsDispatch());
    case varError: return Variant::FromError(v.AsError());
    default: throw EVariantBadVarTypeError("Invalid variant type");
    }
}

TDateTime VarToDateTime(const Variant& v) { return v.AsDate(); }
Variant VarFromDateTime(TDateTime date) { return Variant::FromDate(date); }

// ---- comparison ----

namespace {

int CompareNumbers(const Number& a, const Number& b)
{
    if (a.kind == Number::Flt || b.kind == Number::Flt) {
        const double x = a.AsDouble(), y = b.AsDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const __int128 x = a.kind == Number::Cur ? __int128(a.i) : __int128(a.i) * 10000;
    const __int128 y = b.kind == Number::Cur ? __int128(b.i) : __int128(b.i) * 10000;
    return x < y ? -1 : x > y ? 1 : 0;
}

int CompareTexts(const Variant& a, const Variant& b)
{
    if (a.Type() == varOleStr || b.Type() == varOleStr) {
        if (a.AsWideString() == b.AsWideString())
            return 0;
    } else if (a.AsString() == b.AsString()) {
        return 0;
    }
    // Unequal texts: the locale's order, with code order deciding what the locale cannot tell apart.
    const AnsiString x = a.AsString(), y = b.AsString();
    const Integer order = AnsiCompareStr(x, y);
    if (order != 0)
        return order < 0 ? -1 : 1;
    if (x != y)
        return x < y ? -1 : 1;
    return a.AsWideString() < b.AsWideString() ? -1 : 1;
}

// The order of two values that are neither Null nor arrays; 0 when equal.
int CompareValues(const Variant& a, const Variant& b)
{
    const TVarType ta = a.Type(), tb = b.Type();
    if (ta == varEmpty && tb == varEmpty)
        return 0;
    if (ta == varDispatch || tb == varDispatch || ta == varError || tb == varError) {
        if (ta == tb && ta == varDispatch)
            return a.AsDispatch() == b.AsDispatch() ? 0 : 1;
        if (ta == tb)
            return a.AsError() == b.AsError() ? 0 : 1;
        if (ta == varEmpty || tb == varEmpty)
            return VarIsClear(ta == varEmpty ? b : a) ? 0 : 1;
        InvalidOp();
    }
    const bool sa = IsStringType(ta) || ta == varEmpty, sb = IsStringType(tb) || tb == varEmpty;
    if (sa && sb)
        return CompareTexts(a, b);
    if (IsStringType(ta) && tb == varBoolean)
        return a.AsBoolean() == b.AsBoolean() ? 0 : (a.AsBoolean() ? -1 : 1);
    if (ta == varBoolean && IsStringType(tb))
        return a.AsBoolean() == b.AsBoolean() ? 0 : (a.AsBoolean() ? -1 : 1);
    if (IsStringType(ta) && tb == varDate) {
        const double x = a.AsDate(), y = b.AsDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (ta == varDate && IsStringType(tb)) {
        const double x = a.AsDouble(), y = b.AsDate();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return CompareNumbers(ToNumber(a, varDouble), ToNumber(b, varDouble));
}

} // namespace

bool operator==(const Variant& a, const Variant& b)
{
    if (a.IsArray() || b.IsArray())
        InvalidOp();
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    return CompareValues(a, b) == 0;
}

std::weak_ordering operator<=>(const Variant& a, const Variant& b)
{
    if (a.IsArray() || b.IsArray())
        InvalidOp();
    if (a.IsNull() || b.IsNull()) {
        if (a.IsNull() && b.IsNull())
            return std::weak_ordering::equivalent;
        return a.IsNull() ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    for (const TVarType t : {a.Type(), b.Type()}) {
        if (t == varDispatch || t == varError)
            InvalidOp();
    }
    const int order = CompareValues(a, b);
    return order < 0 ? std::weak_ordering::less : order > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() && b.IsEmpty() ? vrEqual : vrNotEqual;
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull() ? vrEqual : vrNotEqual;
    if (a.IsArray() || b.IsArray())
        InvalidOp();
    if (a.Type() == varDispatch || a.Type() == varError)
        return CompareValues(a, b) == 0 ? vrEqual : vrNotEqual;
    const int order = CompareValues(a, b);
    return order == 0 ? vrEqual : order < 0 ? vrLessThan : vrGreaterThan;
}

bool VarIdentical(const Variant& a, const Variant& b)
{
    if (a.Type() != b.Type())
        return false;
    if (!a.IsArray())
        return a.m_payload == b.m_payload;
    const auto& pa = std::get<std::shared_ptr<VarArrayStorage>>(a.m_payload);
    const auto& pb = std::get<std::shared_ptr<VarArrayStorage>>(b.m_payload);
    if (pa == pb)
        return true;
    if (pa->ElementType != pb->ElementType || pa->Lows != pb->Lows || pa->Counts != pb->Counts)
        return false;
    if (pa->IsBytes())
        return std::ranges::equal(pa->Bytes.Span(), pb->Bytes.Span());
    return std::equal(pa->Items.begin(), pa->Items.end(), pb->Items.begin(), pb->Items.end(), VarIdentical);
}

// ---- arithmetic ----

namespace {

enum class Op { Add, Subtract, Multiply, Divide };

Variant FromInt64(Int64 value, bool wide)
{
    if (!wide && value >= std::numeric_limits<Integer>::min() && value <= std::numeric_limits<Integer>::max())
        return Variant(Integer(value));
    return Variant(value);
}

Variant Divide(double x, double y)
{
    if (y == 0) {
        if (x == 0 || std::isnan(x))
            throw EInvalidOp(SInvalidOp);
        throw EZeroDivide("Floating point division by zero");
    }
    return Variant(x / y);
}

Variant IntegerOp(Op op, Int64 x, Int64 y, bool wide)
{
    Int64 r = 0;
    const bool overflow = op == Op::Add        ? __builtin_add_overflow(x, y, &r)
                          : op == Op::Subtract ? __builtin_sub_overflow(x, y, &r)
                                               : __builtin_mul_overflow(x, y, &r);
    if (overflow)
        throw EVariantOverflowError("Variant overflow");
    return FromInt64(r, wide);
}

Variant CurrencyOp(Op op, const Number& a, const Number& b)
{
    const __int128 x = a.kind == Number::Cur ? __int128(a.i) : __int128(a.i) * 10000;
    const __int128 y = b.kind == Number::Cur ? __int128(b.i) : __int128(b.i) * 10000;
    __int128 r = 0;
    switch (op) {
    case Op::Add: r = x + y; break;
    case Op::Subtract: r = x - y; break;
    default: {
        // Ten-thousandths times ten-thousandths: scale back, halves to even.
        const __int128 product = x * y;
        __int128 q = product / 10000, rem = product % 10000;
        if (rem < 0)
            rem = -rem;
        if (rem > 5000 || (rem == 5000 && (q & 1) != 0))
            q += product < 0 ? -1 : 1;
        r = q;
        break;
    }
    }
    if (r < std::numeric_limits<Int64>::min() || r > std::numeric_limits<Int64>::max())
        throw EVariantOverflowError("Variant overflow");
    return Variant(Currency::FromScaled(Int64(r)));
}

Variant BinaryOp(Op op, const Variant& a, const Variant& b)
{
    if (a.IsArray() || b.IsArray())
        InvalidOp();
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    const TVarType ta = a.Type(), tb = b.Type();
    if (op == Op::Add && (IsStringType(ta) || IsStringType(tb)) && (IsStringType(ta) || ta == varEmpty) &&
        (IsStringType(tb) || tb == varEmpty)) {
        if (ta != varOleStr && tb != varOleStr)
            return Variant(a.AsString() + b.AsString());
        return Variant(a.AsWideString() + b.AsWideString());
    }
    const Number x = ToNumber(a, varDouble), y = ToNumber(b, varDouble);
    if (op == Op::Divide)
        return Divide(x.AsDouble(), y.AsDouble());
    if (x.kind == Number::Flt || y.kind == Number::Flt) {
        const double p = x.AsDouble(), q = y.AsDouble();
        const double r = op == Op::Add ? p + q : op == Op::Subtract ? p - q : p * q;
        // A date moved by a number stays a date; the distance between two dates is a number.
        if (op != Op::Multiply && x.date != y.date)
            return Variant::FromDate(r);
        if (op == Op::Add && x.date && y.date)
            return Variant::FromDate(r);
        return Variant(r);
    }
    if (x.kind == Number::Cur || y.kind == Number::Cur)
        return CurrencyOp(op, x, y);
    return IntegerOp(op, x.i, y.i, ta == varInt64 || tb == varInt64);
}

} // namespace

Variant operator+(const Variant& a, const Variant& b) { return BinaryOp(Op::Add, a, b); }
Variant operator-(const Variant& a, const Variant& b) { return BinaryOp(Op::Subtract, a, b); }
Variant operator*(const Variant& a, const Variant& b) { return BinaryOp(Op::Multiply, a, b); }
Variant operator/(const Variant& a, const Variant& b) { return BinaryOp(Op::Divide, a, b); }

Variant operator-(const Variant& a)
{
    if (a.IsNull())
        return a;
    if (a.IsArray())
        InvalidOp();
    const Number n = ToNumber(a, varDouble);
    switch (n.kind) {
    case Number::Flt: return n.date ? Variant::FromDate(-n.d) : Variant(-n.d);
    case Number::Cur:
        if (n.i == std::numeric_limits<Int64>::min())
            throw EVariantOverflowError("Variant overflow");
        return Variant(Currency::FromScaled(-n.i));
    default:
        if (n.i == std::numeric_limits<Int64>::min())
            throw EVariantOverflowError("Variant overflow");
        return FromInt64(-n.i, a.Type() == varInt64);
    }
}

Variant& Variant::operator+=(const Variant& other) { return *this = *this + other; }
Variant& Variant::operator-=(const Variant& other) { return *this = *this - other; }
Variant& Variant::operator*=(const Variant& other) { return *this = *this * other; }
Variant& Variant::operator/=(const Variant& other) { return *this = *this / other; }

// ---- printing ----

std::ostream& operator<<(std::ostream& out, const Variant& v)
{
    if (!v.IsArray()) {
        out << '(' << VarTypeAsText(v.Type()) << ')';
        if (v.Type() == varDispatch)
            return out << static_cast<const void*>(v.AsDispatch().Get());
        if (v.Type() == varError)
            return out << v.AsError();
        if (!v.IsEmpty() && !v.IsNull())
            out << AnsiToUtf8(v.AsString());
        return out;
    }
    if ((v.Type() & varTypeMask) == varByte)
        return out << "(Array Byte)" << v.Bytes().size() << " bytes";
    out << '[';
    bool first = true;
    for (const Variant& item : v.Items()) {
        out << (first ? "" : ", ") << item;
        first = false;
    }
    return out << ']';
}

void PrintTo(const Variant& v, std::ostream* out) { *out << v; }
void PrintTo(const VarElement& v, std::ostream* out) { *out << v.Value(); }
