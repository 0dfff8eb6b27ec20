#include "services/db/DbValue.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

double ParseNumber(const AnsiString& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin)
        return 0;
    while (*end == ' ')
        ++end;
    return *end ? 0 : value;
}

Int64 ClampToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<Int64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<Int64>::min();
    return static_cast<Int64>(value);
}

} // namespace

AnsiString FormatDbFloat(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return AnsiString(buffer, result.ptr);
}

Int64 DbValue::AsInt64() const
{
    switch (Type()) {
    case DbValueType::Integer: return std::get<Int64>(m_data);
    case DbValueType::Float: return ClampToInt64(std::get<double>(m_data));
    case DbValueType::Text: {
        const AnsiString& text = std::get<AnsiString>(m_data);
        Int64 value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && ptr == text.data() + text.size())
            return value;
        return ClampToInt64(ParseNumber(text));
    }
    default: return 0;
    }
}

double DbValue::AsFloat() const
{
    switch (Type()) {
    case DbValueType::Integer: return static_cast<double>(std::get<Int64>(m_data));
    case DbValueType::Float: return std::get<double>(m_data);
    case DbValueType::Text: return ParseNumber(std::get<AnsiString>(m_data));
    default: return 0;
    }
}

AnsiString DbValue::AsText() const
{
    switch (Type()) {
    case DbValueType::Integer: return std::to_string(std::get<Int64>(m_data));
    case DbValueType::Float: return FormatDbFloat(std::get<double>(m_data));
    case DbValueType::Text: return std::get<AnsiString>(m_data);
    case DbValueType::Blob: {
        const DbBlob& bytes = std::get<DbBlob>(m_data);
        return AnsiString(bytes.begin(), bytes.end());
    }
    default: return {};
    }
}

DbBlob DbValue::AsBlob() const
{
    if (Type() == DbValueType::Blob)
        return std::get<DbBlob>(m_data);
    const AnsiString text = AsText();
    return DbBlob(text.begin(), text.end());
}
