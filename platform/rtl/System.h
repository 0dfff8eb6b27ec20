// Basic types of the run-time library.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

using Byte = std::uint8_t;
using ShortInt = std::int8_t;
using Word = std::uint16_t;
using SmallInt = std::int16_t;
using Smallint = SmallInt;
using Integer = std::int32_t;
using LongInt = std::int32_t;
using Cardinal = std::uint32_t;
using LongWord = std::uint32_t;
using Int64 = std::int64_t;
using Boolean = bool;
using Double = double;
using Single = float;
using Extended = long double;

// Text in the process's ANSI code page (bytes), and UTF-16 wide text.
using AnsiString = std::string;
using WideString = std::u16string;
using WideChar = char16_t;
using AnsiChar = char;

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// A set of up to 64 values of the enumeration E (the class library's `set of E`):
//     TFontStyles style{fsBold, fsItalic};  style.Contains(fsBold);  style += TFontStyles{fsUnderline};
template <class E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items)
    {
        for (E item : items)
            Include(item);
    }
    static constexpr TSet FromBits(std::uint64_t bits)
    {
        TSet set;
        set.m_bits = bits;
        return set;
    }

    constexpr std::uint64_t Bits() const { return m_bits; }
    constexpr bool Empty() const { return m_bits == 0; }
    constexpr bool Contains(E item) const { return (m_bits & Bit(item)) != 0; }
    constexpr TSet& Include(E item)
    {
        m_bits |= Bit(item);
        return *this;
    }
    constexpr TSet& Exclude(E item)
    {
        m_bits &= ~Bit(item);
        return *this;
    }

    constexpr TSet operator+(TSet other) const { return FromBits(m_bits | other.m_bits); }
    constexpr TSet operator-(TSet other) const { return FromBits(m_bits & ~other.m_bits); }
    constexpr TSet operator*(TSet other) const { return FromBits(m_bits & other.m_bits); }
    constexpr TSet& operator+=(TSet other) { return *this = *this + other; }
    constexpr TSet& operator-=(TSet other) { return *this = *this - other; }
    constexpr TSet& operator*=(TSet other) { return *this = *this * other; }
    // Subset test, as the class library's <= on sets.
    constexpr bool operator<=(TSet other) const { return (m_bits & ~other.m_bits) == 0; }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr std::uint64_t Bit(E item) { return std::uint64_t{1} << static_cast<unsigned>(item); }
    std::uint64_t m_bits = 0;
};

// The object model's root and method values.
#include "platform/rtl/Objects.h"
