// One value of a database column or parameter: null, integer, float, text (code-page bytes) or blob.
#pragma once

#include "platform/rtl/System.h"

#include <concepts>
#include <string_view>
#include <variant>
#include <vector>

enum class DbValueType { Null, Integer, Float, Text, Blob };

using DbBlob = std::vector<Byte>;

class DbValue {
public:
    DbValue() = default;
    DbValue(std::nullptr_t) {}
    DbValue(bool value) : m_data(Int64(value ? 1 : 0)) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    DbValue(T value) : m_data(static_cast<Int64>(value))
    {
    }
    template <std::floating_point T>
    DbValue(T value) : m_data(static_cast<double>(value))
    {
    }
    DbValue(const char* text) : m_data(AnsiString(text)) {}
    DbValue(std::string_view text) : m_data(AnsiString(text)) {}
    DbValue(AnsiString text) : m_data(std::move(text)) {}
    DbValue(DbBlob bytes) : m_data(std::move(bytes)) {}

    static DbValue Null() { return {}; }

    DbValueType Type() const { return static_cast<DbValueType>(m_data.index()); }
    bool IsNull() const { return Type() == DbValueType::Null; }

    // Conversions as a client reads a field: null gives 0 or empty, a text that is no number gives 0.
    Int64 AsInt64() const;
    double AsFloat() const;
    AnsiString AsText() const;
    DbBlob AsBlob() const;

    bool operator==(const DbValue& other) const = default;

private:
    std::variant<std::monostate, Int64, double, AnsiString, DbBlob> m_data;
};

// Shortest text that reads back as the same double ("3.5", "100", "0.1").
AnsiString FormatDbFloat(double value);
