#include "platform/rtl/Math.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr Integer Significant = 15;
constexpr Extended ExtendedResolution = 1E-19L;

enum class Halves { ToEven, AwayFromZero };

// Rounds the decimal digits of value at 10^digit and reads the result back.
Extended RoundDecimal(Extended value, Integer digit, Halves halves)
{
    TFloatRec rec;
    FloatToDecimal(rec, value, Significant, 9999);
    if (rec.Exponent == FloatRecNaN || rec.Exponent == FloatRecInfinity || rec.Digits.empty())
        return value;
    const Integer keep = rec.Exponent - digit;
    const Integer n = static_cast<Integer>(rec.Digits.size());
    if (keep >= n)
        return value;
    bool up = false;
    if (keep >= 0) {
        const char first = rec.Digits[static_cast<size_t>(keep)];
        const bool exactHalf = first == '5' && keep + 1 == n;
        if (halves == Halves::AwayFromZero || !exactHalf)
            up = first >= '5';
        else
            up = keep > 0 && (rec.Digits[static_cast<size_t>(keep - 1)] - '0') % 2 == 1;
    }
    AnsiString digits = keep > 0 ? rec.Digits.substr(0, static_cast<size_t>(keep)) : "";
    Integer exponent = rec.Exponent;
    if (up) {
        Integer i = static_cast<Integer>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<size_t>(i)] == '9')
            digits[static_cast<size_t>(i--)] = '0';
        if (i >= 0) {
            ++digits[static_cast<size_t>(i)];
        } else {
            // Every kept digit carried (or none was kept): the result is one unit of 10^digit.
            digits.insert(digits.begin(), '1');
            exponent = digit + static_cast<Integer>(digits.size());
        }
    }
    if (digits.find_first_not_of('0') == AnsiString::npos)
        return 0;
    const AnsiString text = "0." + digits + "e" + std::to_string(exponent);
    Extended magnitude = 0;
    std::from_chars(text.data(), text.data() + text.size(), magnitude);
    return rec.Negative ? -magnitude : magnitude;
}

Extended Tolerance(Extended a, Extended b, Extended epsilon)
{
    if (epsilon != 0)
        return epsilon;
    return std::max(std::min(std::fabs(a), std::fabs(b)) * ExtendedResolution * 1000, ExtendedResolution * 1000);
}

} // namespace

Extended RoundTo(Extended value, TRoundToRange digit) { return RoundDecimal(value, digit, Halves::ToEven); }

Extended SimpleRoundTo(Extended value, TRoundToRange digit)
{
    return RoundDecimal(value, digit, Halves::AwayFromZero);
}

Extended Power(Extended base, Extended exponent)
{
    if (exponent == 0)
        return 1;
    if (base == 0 && exponent < 0)
        throw EZeroDivide("Floating point division by zero");
    const Extended result = std::pow(base, exponent);
    if (std::isnan(result) && !std::isnan(base) && !std::isnan(exponent))
        throw EInvalidOp(SInvalidOp);
    return result;
}

Extended IntPower(Extended base, Integer exponent) { return Power(base, exponent); }

Extended Log10(Extended value)
{
    if (value < 0)
        throw EInvalidOp(SInvalidOp);
    return std::log10(value);
}

Int64 Ceil(Extended value) { return Trunc(std::ceil(value)); }

Int64 Floor(Extended value) { return Trunc(std::floor(value)); }

bool IsNan(Extended value) { return std::isnan(value); }

bool IsInfinite(Extended value) { return std::isinf(value); }

bool IsZero(Extended value, Extended epsilon)
{
    return std::fabs(value) <= (epsilon != 0 ? epsilon : ExtendedResolution * 1000);
}

bool SameValue(Extended a, Extended b, Extended epsilon) { return std::fabs(a - b) <= Tolerance(a, b, epsilon); }

Integer CompareValue(Extended a, Extended b, Extended epsilon)
{
    if (SameValue(a, b, epsilon))
        return 0;
    return a < b ? -1 : 1;
}

Integer Sign(Extended value) { return (value > 0) - (value < 0); }
