// Conversions between text and integers, floating-point numbers and Booleans; Round, Trunc, Frac and Int.
#include "platform/rtl/SysUtils.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The run-time library's Val: blanks, a sign, then decimal digits or hex after "$", "x" or "0x", and nothing
// after. Hex may use the full unsigned width (so "$FFFFFFFF" is -1 as an Integer); decimal must fit signed.
bool ParseInteger(std::string_view s, int bits, Int64& value)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    bool hex = false;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == s.size())
        return false;

    const std::uint64_t unsignedMax = bits == 32 ? 0xFFFFFFFFull : ~0ull;
    const std::uint64_t signedMax = (unsignedMax >> 1) + (negative ? 1 : 0);
    const std::uint64_t limit = hex ? unsignedMax : signedMax;
    const unsigned base = hex ? 16 : 10;
    std::uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const int digit = hex ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
        if (digit < 0)
            return false;
        if (magnitude > (limit - static_cast<unsigned>(digit)) / base)
            return false;
        magnitude = magnitude * base + static_cast<unsigned>(digit);
    }
    std::uint64_t bitsValue = negative ? ~magnitude + 1 : magnitude;
    if (bits == 32)
        value = static_cast<Int64>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bitsValue)));
    else
        value = static_cast<Int64>(bitsValue);
    return true;
}

[[noreturn]] void RaiseInvalid(const char* message, const AnsiString& text)
{
    throw EConvertError(Format(message, {text}));
}

// Blanks, sign, digits with at most one decimal separator, an optional exponent, blanks.
bool ParseFloat(std::string_view s, char decimalSeparator, double& value)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    std::string normal;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        if (s[i] == '-')
            normal += '-';
        ++i;
    }
    size_t digits = 0;
    Integer intDigits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
        normal += s[i];
        if (intDigits > 0 || s[i] != '0')
            ++intDigits;
    }
    if (i < s.size() && s[i] == decimalSeparator) {
        normal += '.';
        for (++i; i < s.size() && IsDigit(s[i]); ++i, ++digits)
            normal += s[i];
    }
    if (digits == 0)
        return false;
    Int64 exponent = 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        normal += 'e';
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            normal += s[i++];
        const size_t start = i;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            normal += s[i];
            if (exponent < 100000)
                exponent = exponent * 10 + (s[i] - '0');
        }
        if (i == start)
            return false;
        if (normal[normal.size() - (i - start) - 1] == '-')
            exponent = -exponent;
    }
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i != s.size())
        return false;

    const char* first = normal.data() + (normal[0] == '-' ? 1 : 0);
    double magnitude = 0;
    const auto res = std::from_chars(first, normal.data() + normal.size(), magnitude);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large is not a number the type can take.
        if (intDigits + exponent > 0)
            return false;
        magnitude = 0;
    } else if (res.ec != std::errc{}) {
        return false;
    }
    value = normal[0] == '-' ? -magnitude : magnitude;
    return true;
}

constexpr Extended Int64Bound = 9223372036854775808.0L; // 2^63

void CheckInt64Range(Extended value)
{
    if (std::isnan(value) || value >= Int64Bound || value < -Int64Bound)
        throw EInvalidOp(SInvalidOp);
}

} // namespace

// ---- Integers -------------------------------------------------------------------------------------------------

AnsiString IntToStr(Int64 value) { return std::to_string(value); }

AnsiString IntToHex(Int64 value, Integer digits, Integer byteWidth)
{
    std::uint64_t bits = static_cast<std::uint64_t>(value);
    if (byteWidth <= 4)
        bits &= 0xFFFFFFFFull;
    char buf[20];
    const auto res = std::to_chars(buf, buf + sizeof buf, bits, 16);
    AnsiString hex(buf, res.ptr);
    for (char& c : hex)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    if (static_cast<Integer>(hex.size()) < digits)
        hex.insert(0, static_cast<size_t>(digits) - hex.size(), '0');
    return hex;
}

bool TryStrToInt(const AnsiString& s, Integer& value)
{
    Int64 v = 0;
    if (!ParseInteger(s, 32, v))
        return false;
    value = static_cast<Integer>(v);
    return true;
}

bool TryStrToInt64(const AnsiString& s, Int64& value) { return ParseInteger(s, 64, value); }

Integer StrToInt(const AnsiString& s)
{
    Integer value = 0;
    if (!TryStrToInt(s, value))
        RaiseInvalid(SInvalidInteger, s);
    return value;
}

Int64 StrToInt64(const AnsiString& s)
{
    Int64 value = 0;
    if (!TryStrToInt64(s, value))
        RaiseInvalid(SInvalidInteger, s);
    return value;
}

Integer StrToIntDef(const AnsiString& s, Integer defaultValue)
{
    Integer value = 0;
    return TryStrToInt(s, value) ? value : defaultValue;
}

Int64 StrToInt64Def(const AnsiString& s, Int64 defaultValue)
{
    Int64 value = 0;
    return TryStrToInt64(s, value) ? value : defaultValue;
}

// ---- Rounding -------------------------------------------------------------------------------------------------

Int64 Round(Extended value)
{
    const Extended rounded = std::nearbyint(value);
    CheckInt64Range(rounded);
    return static_cast<Int64>(rounded);
}

Int64 Trunc(Extended value)
{
    const Extended truncated = std::trunc(value);
    CheckInt64Range(truncated);
    return static_cast<Int64>(truncated);
}

Extended Frac(Extended value) { return value - std::trunc(value); }

Extended Int(Extended value) { return std::trunc(value); }

// ---- Floating point -------------------------------------------------------------------------------------------

bool TryStrToFloat(const AnsiString& s, double& value) { return TryStrToFloat(s, value, FormatSettings()); }

bool TryStrToFloat(const AnsiString& s, double& value, const TFormatSettings& settings)
{
    return ParseFloat(s, settings.DecimalSeparator, value);
}

double StrToFloat(const AnsiString& s) { return StrToFloat(s, FormatSettings()); }

double StrToFloat(const AnsiString& s, const TFormatSettings& settings)
{
    double value = 0;
    if (!TryStrToFloat(s, value, settings))
        RaiseInvalid(SInvalidFloat, s);
    return value;
}

double StrToFloatDef(const AnsiString& s, double defaultValue)
{
    double value = 0;
    return TryStrToFloat(s, value) ? value : defaultValue;
}

// ---- Booleans -------------------------------------------------------------------------------------------------

AnsiString BoolToStr(bool value, bool useBoolStrs)
{
    if (useBoolStrs)
        return value ? "True" : "False";
    return value ? "-1" : "0";
}

bool TryStrToBool(const AnsiString& s, bool& value)
{
    double number = 0;
    if (TryStrToFloat(s, number)) {
        value = number != 0;
        return true;
    }
    if (AnsiSameText(s, "True")) {
        value = true;
        return true;
    }
    if (AnsiSameText(s, "False")) {
        value = false;
        return true;
    }
    return false;
}

bool StrToBool(const AnsiString& s)
{
    bool value = false;
    if (!TryStrToBool(s, value))
        RaiseInvalid(SInvalidBoolean, s);
    return value;
}

bool StrToBoolDef(const AnsiString& s, bool defaultValue)
{
    bool value = false;
    return TryStrToBool(s, value) ? value : defaultValue;
}
