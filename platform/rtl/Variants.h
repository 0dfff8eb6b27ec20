// Variant and OleVariant: a value whose type is known at run time, with the class library's conversion rules.
//
// Arrays (including byte arrays, which carry data packets) share their storage between copies and copy it only
// when a shared one is written (copy on write), so passing a large packet around costs nothing.
#pragma once

#include "platform/rtl/ActiveX.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <span>
#include <utility>
#include <variant>
#include <vector>

using TVarType = Word;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varString = 0x0100;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;

YR_DECLARE_EXCEPTION(EVariantInvalidOpError, EVariantError);
YR_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError);
YR_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError);
YR_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError);
YR_DECLARE_EXCEPTION(EVariantNotAnArrayError, EVariantError);
YR_DECLARE_EXCEPTION(EVariantArrayCreateError, EVariantError);
YR_DECLARE_EXCEPTION(EVariantBadVarTypeError, EVariantError);

// Money: a 64-bit integer of ten-thousandths (four decimals, exact).
class Currency {
public:
    constexpr Currency() = default;
    // Rounds to four decimals, halves to even; EOverflow outside +-922337203685477.5807.
    explicit Currency(double value);
    static constexpr Currency FromScaled(Int64 scaled) { return Currency(scaled, 0); }

    constexpr Int64 Scaled() const { return m_scaled; }
    double ToDouble() const { return double(m_scaled) / 10000.0; }
    // Shortest exact decimal text with the locale's decimal separator: "12.5", "-0.0001", "3".
    AnsiString ToString() const;

    friend constexpr auto operator<=>(Currency, Currency) = default;

private:
    constexpr Currency(Int64 scaled, int) : m_scaled(scaled) {}
    Int64 m_scaled = 0;
};

// The contents of a byte array while they are written (a data packet): room is made without zero-filling it and
// grows in place where the allocator can (large blocks are remapped, not copied), and Variant::FromBytes takes the
// bytes over as they are. A vector given to it keeps its bytes until they must grow.
class TByteBuffer {
public:
    TByteBuffer() = default;
    explicit TByteBuffer(std::vector<Byte> bytes);
    TByteBuffer(const TByteBuffer& other);
    TByteBuffer(TByteBuffer&& other) noexcept;
    TByteBuffer& operator=(TByteBuffer other) noexcept;
    ~TByteBuffer();

    std::size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    Byte* Data() { return m_data; }
    const Byte* Data() const { return m_data; }
    Byte& operator[](std::size_t index) { return m_data[index]; }
    Byte operator[](std::size_t index) const { return m_data[index]; }
    std::span<Byte> Span() { return {m_data, m_size}; }
    std::span<const Byte> Span() const { return {m_data, m_size}; }

    // Room for size more bytes at the end, their values unset: where they begin (until the buffer next grows).
    Byte* Extend(std::size_t size)
    {
        if (m_capacity - m_size < size)
            Grow(size);
        Byte* at = m_data + m_size;
        m_size += size;
        return at;
    }
    void Push(Byte value) { *Extend(1) = value; }
    void Append(const void* bytes, std::size_t size);
    // Cuts the bytes to size, or adds fill up to it.
    void Resize(std::size_t size, Byte fill = 0);
    void Reserve(std::size_t capacity);

private:
    void Grow(std::size_t more);
    void Swap(TByteBuffer& other) noexcept;

    Byte* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    bool m_allocated = false;     // m_data is a block of our own, not m_adopted's
    std::vector<Byte> m_adopted;  // the bytes of a vector taken over, until they grow
};

struct VarArrayStorage;
class VarElement;

class Variant {
public:
    Variant() = default; // Unassigned
    Variant(bool value);
    Variant(SmallInt value);
    Variant(int value);
    Variant(long value);
    Variant(long long value);
    Variant(unsigned value);
    // EVariantOverflowError above the Int64 range.
    Variant(unsigned long value);
    Variant(unsigned long long value);
    Variant(Byte value);
    Variant(float value);
    Variant(double value);
    Variant(long double value); // stored as a Double
    Variant(Currency value);
    Variant(const char* text);
    Variant(AnsiString text);
    Variant(const char16_t* text);
    Variant(WideString text);
    Variant(DispatchPtr object);
    // A pointer is no value: keeps it from silently becoming a Boolean.
    template <class T>
    Variant(const T*) = delete;
    Variant(std::nullptr_t) = delete;

    static Variant Null();
    static Variant FromDate(TDateTime date);
    // A zero-based byte array (varArray | varByte).
    static Variant FromBytes(const void* data, std::size_t size);
    static Variant FromBytes(std::vector<Byte> bytes);
    static Variant FromBytes(TByteBuffer bytes);
    // An error code (varError); automation calls use it for an omitted optional argument.
    static Variant FromError(Integer code);

    TVarType Type() const { return m_type; }
    bool IsEmpty() const { return m_type == varEmpty; }
    bool IsNull() const { return m_type == varNull; }
    bool IsArray() const { return (m_type & varArray) != 0; }
    void Clear() { *this = Variant(); }

    // Conversions with the class library's rules: Unassigned gives 0, "" or false; Null, arrays and texts that
    // are no number raise EVariantTypeCastError; values out of the target's range raise EVariantOverflowError.
    AnsiString AsString() const;
    WideString AsWideString() const;
    SmallInt AsSmallint() const;
    Integer AsInteger() const;
    Int64 AsInt64() const;
    Byte AsByte() const;
    float AsSingle() const;
    double AsDouble() const;
    Currency AsCurrency() const;
    TDateTime AsDate() const;
    bool AsBoolean() const;
    // A null reference for Unassigned.
    DispatchPtr AsDispatch() const;
    Integer AsError() const;

    // Elements of a one-dimensional array; out-of-range indexes raise EVariantBadIndexError.
    Variant operator[](Integer index) const;
    VarElement operator[](Integer index);
    // Elements of an array of any dimension count, one index per dimension.
    Variant Get(std::span<const Integer> indices) const;
    Variant Get(std::initializer_list<Integer> indices) const { return Get(std::span(indices.begin(), indices.size())); }
    // Converts value to the element type of a typed array.
    void Put(std::span<const Integer> indices, const Variant& value);
    void Put(std::initializer_list<Integer> indices, const Variant& value)
    {
        Put(std::span(indices.begin(), indices.size()), value);
    }
    // The elements of a non-byte array in storage order (first index fastest).
    std::span<const Variant> Items() const;
    // The contents of a byte array. MutableBytes unshares the storage first.
    std::span<const Byte> Bytes() const;
    std::span<Byte> MutableBytes();

    // The Variant as a Format argument: numbers, Booleans and texts as themselves, dates as their text;
    // Unassigned and Null as "" (a message argument never fails the message).
    operator FormatArg() const;

    Variant& operator+=(const Variant& other);
    Variant& operator-=(const Variant& other);
    Variant& operator*=(const Variant& other);
    Variant& operator/=(const Variant& other);

    // Equality with the class library's rules for mixed kinds: numbers compare by value whatever their kind, a
    // text compared with a number is read as a number, Null equals only Null, Unassigned equals Unassigned, 0
    // and "". Arrays cannot be compared (EVariantInvalidOpError).
    friend bool operator==(const Variant& a, const Variant& b);
    // Order by the same rules; Null is less than every other value and equivalent to Null, texts follow the
    // locale order. Arrays and automation objects have no order (EVariantInvalidOpError).
    friend std::weak_ordering operator<=>(const Variant& a, const Variant& b);

private:
    friend class VarElement;
    friend Variant VarArrayCreate(std::span<const Integer> bounds, TVarType elementType);
    friend void VarArrayRedim(Variant& array, Integer highBound);
    friend Integer VarArrayDimCount(const Variant& value);
    friend Integer VarArrayLowBound(const Variant& value, Integer dim);
    friend Integer VarArrayHighBound(const Variant& value, Integer dim);
    friend void* VarArrayLock(Variant& array);
    friend bool VarIdentical(const Variant& a, const Variant& b);

    using Payload = std::variant<std::monostate, Int64, double, AnsiString, WideString,
                                 std::shared_ptr<VarArrayStorage>, DispatchPtr>;

    Variant(TVarType type, Payload payload) : m_type(type), m_payload(std::move(payload)) {}

    const VarArrayStorage& Array() const;
    VarArrayStorage& MutableArray();
    Variant& MutableElement(Integer index);

    TVarType m_type = varEmpty;
    Payload m_payload;
};

using OleVariant = Variant;

// One element of a one-dimensional array, readable and assignable: v[1] = "x"; Variant x = v[1]; v[0][2] = 5.
class VarElement {
public:
    VarElement(Variant& array, Integer index) : m_array(array), m_index(index) {}

    Variant Value() const { return std::as_const(m_array)[m_index]; }
    operator Variant() const { return Value(); }
    operator FormatArg() const { return Value(); }
    VarElement& operator=(const Variant& value);
    VarElement& operator=(const VarElement& other) { return *this = other.Value(); }
    // An element of the array held in this element.
    VarElement operator[](Integer index);

    TVarType Type() const { return Value().Type(); }
    AnsiString AsString() const { return Value().AsString(); }
    Integer AsInteger() const { return Value().AsInteger(); }
    double AsDouble() const { return Value().AsDouble(); }
    bool AsBoolean() const { return Value().AsBoolean(); }

    friend bool operator==(const VarElement& a, const Variant& b) { return a.Value() == b; }
    friend std::weak_ordering operator<=>(const VarElement& a, const Variant& b) { return a.Value() <=> b; }

private:
    Variant& m_array;
    Integer m_index;
};

Variant operator+(const Variant& a, const Variant& b); // texts concatenate; otherwise numbers add
Variant operator-(const Variant& a, const Variant& b);
Variant operator*(const Variant& a, const Variant& b);
Variant operator/(const Variant& a, const Variant& b); // always a Double (or Null)
Variant operator-(const Variant& a);

inline Variant Unassigned() { return Variant(); }
inline Variant Null() { return Variant::Null(); }

// ---- Types ----

inline TVarType VarType(const Variant& v) { return v.Type(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
// Unassigned, or an automation slot holding no object.
bool VarIsClear(const Variant& v);
bool VarIsType(const Variant& v, TVarType type);
bool VarIsStr(const Variant& v);
// Integer kinds and Boolean.
bool VarIsOrdinal(const Variant& v);
// Single, Double and Currency.
bool VarIsFloat(const Variant& v);
bool VarIsNumeric(const Variant& v);
// "Integer", "String", "OleStr", "Null", "Array Variant", ...
AnsiString VarTypeAsText(TVarType type);

// ---- Conversions ----

// Null gives "" here (the one lenient conversion); everything else as AsString/AsWideString.
AnsiString VarToStr(const Variant& v);
AnsiString VarToStrDef(const Variant& v, const AnsiString& defaultValue);
WideString VarToWideStr(const Variant& v);
// The value converted to type (a simple type, or varVariant for no change); Null and Unassigned stay themselves
// only for varVariant.
Variant VarAsType(const Variant& v, TVarType type);
TDateTime VarToDateTime(const Variant& v);
Variant VarFromDateTime(TDateTime date);

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
// Unassigned and Null equal only themselves and are vrNotEqual to anything else.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
// Same type and same value, arrays compared element by element with their bounds (for tests and packets).
bool VarIdentical(const Variant& a, const Variant& b);

// ---- Arrays ----

// bounds: low and high bound per dimension, {lo1, hi1, lo2, hi2, ...}; hi = lo - 1 makes an empty dimension.
// elementType: varVariant, or a simple type the elements are converted to (varByte keeps raw bytes).
Variant VarArrayCreate(std::span<const Integer> bounds, TVarType elementType);
inline Variant VarArrayCreate(std::initializer_list<Integer> bounds, TVarType elementType)
{
    return VarArrayCreate(std::span(bounds.begin(), bounds.size()), elementType);
}
// A zero-based array of Variants.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(std::span<const Variant> values);
Integer VarArrayDimCount(const Variant& value); // 0 for a value that is no array
// dim counts from 1.
Integer VarArrayLowBound(const Variant& value, Integer dim = 1);
Integer VarArrayHighBound(const Variant& value, Integer dim = 1);
// Changes the high bound of the last dimension, keeping the elements that remain.
void VarArrayRedim(Variant& array, Integer highBound);
Variant VarArrayGet(const Variant& array, std::initializer_list<Integer> indices);
void VarArrayPut(Variant& array, const Variant& value, std::initializer_list<Integer> indices);
// The raw element storage (bytes of a byte array, Variants otherwise), unshared; Unlock does nothing.
void* VarArrayLock(Variant& array);
inline void VarArrayUnlock(Variant&) {}
// The elements of a one-dimensional array as Format arguments.
std::vector<FormatArg> VarArrayToFormatArgs(const Variant& array);

// Debug text for logs and test failures: "(Integer)5", "(String)abc", "[1, (Null)]".
std::ostream& operator<<(std::ostream& out, const Variant& v);
void PrintTo(const Variant& v, std::ostream* out);
void PrintTo(const VarElement& v, std::ostream* out);
