#include "services/db/SqlFunctions.h"

#include "platform/rtl/Windows.h"
#include "services/db/DbText.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

const char* const SqlDivideByZeroMessage = "Divide by zero error encountered.";
const char* const SqlInvalidFloatMessage = "An invalid floating point operation occurred.";
const char* const SqlOverflowMessage = "Arithmetic overflow error.";
const char* const SqlConversionMessage = "Conversion failed when converting a value to a number.";

namespace {

constexpr Int64 MaxPadLength = 1000000;

struct Number {
    bool IsInt = true;
    Int64 I = 0;
    double D = 0;

    double AsDouble() const { return IsInt ? static_cast<double>(I) : D; }
    bool IsZero() const { return IsInt ? I == 0 : D == 0; }
};

enum class Arg { Null, Value, Failed };

// A numeric argument; a text is read as a number, as a conventional server converts it, and fails when it is none.
Arg ReadNumber(sqlite3_context* ctx, sqlite3_value* value, Number& out)
{
    switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_NULL: return Arg::Null;
    case SQLITE_INTEGER:
        out.IsInt = true;
        out.I = sqlite3_value_int64(value);
        return Arg::Value;
    case SQLITE_FLOAT:
        out.IsInt = false;
        out.D = sqlite3_value_double(value);
        return Arg::Value;
    default: sqlite3_result_error(ctx, SqlConversionMessage, -1); return Arg::Failed;
    }
}

// Reads all arguments; answers false (with NULL or the error already set) when the function has nothing to compute.
template <std::size_t N>
bool ReadNumbers(sqlite3_context* ctx, int argc, sqlite3_value** argv, Number (&out)[N])
{
    bool null = false;
    for (int i = 0; i < argc && i < static_cast<int>(N); ++i) {
        const Arg arg = ReadNumber(ctx, argv[i], out[i]);
        if (arg == Arg::Failed)
            return false;
        null = null || arg == Arg::Null;
    }
    if (null)
        sqlite3_result_null(ctx);
    return !null;
}

void ResultDouble(sqlite3_context* ctx, double value)
{
    if (std::isnan(value))
        sqlite3_result_error(ctx, SqlInvalidFloatMessage, -1);
    else if (std::isinf(value))
        sqlite3_result_error(ctx, SqlOverflowMessage, -1);
    else
        sqlite3_result_double(ctx, value);
}

// ---- arithmetic --------------------------------------------------------------------------------------------

void Divide(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Number n[2];
    if (!ReadNumbers(ctx, argc, argv, n))
        return;
    if (n[1].IsZero())
        return sqlite3_result_error(ctx, SqlDivideByZeroMessage, -1);
    if (!n[0].IsInt || !n[1].IsInt)
        return ResultDouble(ctx, n[0].AsDouble() / n[1].AsDouble());
    if (n[0].I == std::numeric_limits<Int64>::min() && n[1].I == -1)
        return sqlite3_result_error(ctx, SqlOverflowMessage, -1);
    sqlite3_result_int64(ctx, n[0].I / n[1].I);
}

// As the engine's "%": both operands taken as integers, a float result when either was one.
void Modulo(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Number n[2];
    if (!ReadNumbers(ctx, argc, argv, n))
        return;
    auto toInt = [](const Number& x) {
        if (x.IsInt)
            return x.I;
        if (x.D >= 9.2e18 || x.D <= -9.2e18 || std::isnan(x.D))
            return Int64(0);
        return static_cast<Int64>(x.D);
    };
    const Int64 a = toInt(n[0]);
    const Int64 b = toInt(n[1]);
    if (b == 0)
        return sqlite3_result_error(ctx, SqlDivideByZeroMessage, -1);
    const Int64 r = b == -1 ? 0 : a % b;
    if (n[0].IsInt && n[1].IsInt)
        sqlite3_result_int64(ctx, r);
    else
        sqlite3_result_double(ctx, static_cast<double>(r));
}

// ---- math --------------------------------------------------------------------------------------------------

struct UnaryMath {
    const char* Name;
    double (*Fn)(double);
    bool PositiveOnly; // logarithms: 0 and negatives are outside the domain
};

double Cot(double x)
{
    const double t = std::tan(x);
    return t == 0 ? std::numeric_limits<double>::quiet_NaN() : 1 / t;
}
double Degrees(double x) { return x * 180.0 / M_PI; }
double Radians(double x) { return x * M_PI / 180.0; }
double Square(double x) { return x * x; }
double Sqrt(double x) { return x < 0 ? std::numeric_limits<double>::quiet_NaN() : std::sqrt(x); }
double Ln(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Log2(double x) { return std::log2(x); }
double Exp(double x) { return std::exp(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }
double Sinh(double x) { return std::sinh(x); }
double Cosh(double x) { return std::cosh(x); }
double Tanh(double x) { return std::tanh(x); }
double Asinh(double x) { return std::asinh(x); }
double Acosh(double x) { return std::acosh(x); }
double Atanh(double x) { return std::atanh(x); }

const UnaryMath unaryMath[] = {
    {"SQRT", Sqrt, false},   {"LOG", Ln, true},       {"LN", Ln, true},        {"LOG10", Log10, true},
    {"LOG2", Log2, true},    {"EXP", Exp, false},     {"SIN", Sin, false},     {"COS", Cos, false},
    {"TAN", Tan, false},     {"COT", Cot, false},     {"ASIN", Asin, false},   {"ACOS", Acos, false},
    {"ATAN", Atan, false},   {"SINH", Sinh, false},   {"COSH", Cosh, false},   {"TANH", Tanh, false},
    {"ASINH", Asinh, false}, {"ACOSH", Acosh, false}, {"ATANH", Atanh, false}, {"DEGREES", Degrees, false},
    {"RADIANS", Radians, false}, {"SQUARE", Square, false},
};

void Unary(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const auto* def = static_cast<const UnaryMath*>(sqlite3_user_data(ctx));
    Number n[1];
    if (!ReadNumbers(ctx, argc, argv, n))
        return;
    const double x = n[0].AsDouble();
    if (def->PositiveOnly && !(x > 0))
        return sqlite3_result_error(ctx, SqlInvalidFloatMessage, -1);
    const double r = def->Fn(x);
    if (std::isinf(r) && !std::isinf(x) && def->PositiveOnly)
        return sqlite3_result_error(ctx, SqlInvalidFloatMessage, -1);
    ResultDouble(ctx, r);
}

// LOG(x, base), base second as a conventional server takes it.
void LogBase(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Number n[2];
    if (!ReadNumbers(ctx, argc, argv, n))
        return;
    const double x = n[0].AsDouble();
    const double base = n[1].AsDouble();
    if (!(x > 0) || !(base > 0) || base == 1)
        return sqlite3_result_error(ctx, SqlInvalidFloatMessage, -1);
    ResultDouble(ctx, std::log(x) / std::log(base));
}

void Atan2(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Number n[2];
    if (ReadNumbers(ctx, argc, argv, n))
        ResultDouble(ctx, std::atan2(n[0].AsDouble(), n[1].AsDouble()));
}

void Pi(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_double(ctx, M_PI); }

bool IntPower(Int64 base, Int64 exponent, Int64& out)
{
    Int64 result = 1;
    for (Int64 i = 0; i < exponent; ++i) {
        if (__builtin_mul_overflow(result, base, &result))
            return false;
        if (result == 0 || result == 1)
            break;
    }
    if (result == 1 && base == -1)
        result = exponent % 2 ? -1 : 1;
    out = result;
    return true;
}

void Power(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Number n[2];
    if (!ReadNumbers(ctx, argc, argv, n))
        return;
    Int64 exact = 0;
    if (n[0].IsInt && n[1].IsInt && n[1].I >= 0 && IntPower(n[0].I, n[1].I, exact))
        return sqlite3_result_int64(ctx, exact);
    ResultDouble(ctx, std::pow(n[0].AsDouble(), n[1].AsDouble()));
}

void Abs(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Number n[1];
    if (!ReadNumbers(ctx, argc, argv, n))
        return;
    if (!n[0].IsInt)
        return sqlite3_result_double(ctx, std::fabs(n[0].D));
    if (n[0].I == std::numeric_limits<Int64>::min())
        return sqlite3_result_error(ctx, SqlOverflowMessage, -1);
    sqlite3_result_int64(ctx, n[0].I < 0 ? -n[0].I : n[0].I);
}

void Sign(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Number n[1];
    if (!ReadNumbers(ctx, argc, argv, n))
        return;
    if (n[0].IsInt)
        return sqlite3_result_int64(ctx, (n[0].I > 0) - (n[0].I < 0));
    sqlite3_result_double(ctx, (n[0].D > 0) - (n[0].D < 0));
}

// FLOOR, CEILING and TRUNC keep an integer an integer.
template <double (*Fn)(double)>
void Integral(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Number n[1];
    if (!ReadNumbers(ctx, argc, argv, n))
        return;
    if (n[0].IsInt)
        return sqlite3_result_int64(ctx, n[0].I);
    ResultDouble(ctx, Fn(n[0].D));
}

double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Trunc(double x) { return std::trunc(x); }

// Rounds (or cuts) at digits after the point, half away from zero, on the value's 15 significant decimal
// digits, so that 2.675 rounds as written to 2.68 although its binary value lies just below.
double RoundDecimal(double x, int digits, bool cut)
{
    if (!std::isfinite(x) || x == 0)
        return x;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", x);
    const bool negative = buffer[0] == '-';
    const char* p = buffer + (negative ? 1 : 0);
    std::string mantissa;
    for (; *p && *p != 'e'; ++p)
        if (std::isdigit(static_cast<unsigned char>(*p)))
            mantissa += *p;
    const int exponent = std::atoi(p + 1);
    const long keep = static_cast<long>(exponent) + 1 + digits;
    if (keep >= static_cast<long>(mantissa.size()))
        return x;
    if (keep < 0)
        return 0;
    Int64 kept = keep == 0 ? 0 : std::stoll(mantissa.substr(0, keep));
    if (!cut && mantissa[keep] >= '5')
        ++kept;
    if (kept == 0)
        return 0;
    const std::string text = (negative ? "-" : "") + std::to_string(kept) + "e" + std::to_string(exponent + 1 - keep);
    return std::strtod(text.c_str(), nullptr);
}

void RoundInteger(sqlite3_context* ctx, Int64 x, Int64 digits, bool cut)
{
    if (digits >= 0)
        return sqlite3_result_int64(ctx, x);
    if (digits < -18)
        return sqlite3_result_int64(ctx, 0);
    Int64 unit = 1;
    for (Int64 i = 0; i < -digits; ++i)
        unit *= 10;
    Int64 q = x / unit;
    const Int64 r = x % unit;
    if (!cut && (r >= 0 ? r : -r) * 2 >= unit)
        q += x < 0 ? -1 : 1;
    Int64 result = 0;
    if (__builtin_mul_overflow(q, unit, &result))
        return sqlite3_result_error(ctx, SqlOverflowMessage, -1);
    sqlite3_result_int64(ctx, result);
}

// ROUND(x [, digits [, cut]]): a non-zero third argument cuts instead of rounding.
void Round(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Number n[3];
    n[1].I = 0;
    n[2].I = 0;
    if (!ReadNumbers(ctx, argc, argv, n))
        return;
    const Int64 digits = n[1].IsInt ? n[1].I : static_cast<Int64>(n[1].D);
    const bool cut = !n[2].IsZero();
    if (n[0].IsInt)
        return RoundInteger(ctx, n[0].I, digits, cut);
    const int clamped = static_cast<int>(std::clamp<Int64>(digits, -400, 400));
    ResultDouble(ctx, RoundDecimal(n[0].D, clamped, cut));
}

// ---- aggregates ----------------------------------------------------------------------------------------------

// Welford's running mean and sum of squared deviations. Plain doubles: the engine aligns an aggregate's
// memory for 8 bytes only.
struct Moments {
    Int64 Count;
    double Mean;
    double M2;
};

void MomentsStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Number n;
    const Arg arg = ReadNumber(ctx, argv[0], n);
    if (arg != Arg::Value)
        return;
    auto* m = static_cast<Moments*>(sqlite3_aggregate_context(ctx, sizeof(Moments)));
    if (!m)
        return sqlite3_result_error_nomem(ctx);
    const double x = n.AsDouble();
    ++m->Count;
    const double delta = x - m->Mean;
    m->Mean += delta / static_cast<double>(m->Count);
    m->M2 += delta * (x - m->Mean);
}

// user data: 0 sample deviation, 1 population deviation, 2 sample variance, 3 population variance.
void MomentsFinal(sqlite3_context* ctx)
{
    const auto* m = static_cast<Moments*>(sqlite3_aggregate_context(ctx, 0));
    const auto kind = reinterpret_cast<std::intptr_t>(sqlite3_user_data(ctx));
    const bool sample = kind == 0 || kind == 2;
    const Int64 count = m ? m->Count : 0;
    if (count < (sample ? 2 : 1))
        return sqlite3_result_null(ctx);
    const double variance = (m->M2 < 0 ? 0 : m->M2) / static_cast<double>(sample ? count - 1 : count);
    ResultDouble(ctx, kind < 2 ? std::sqrt(variance) : variance);
}

// ---- text ------------------------------------------------------------------------------------------------------

const SqlFunctionEnv& Env(sqlite3_context* ctx) { return *static_cast<const SqlFunctionEnv*>(sqlite3_user_data(ctx)); }

std::string_view Text(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, sqlite3_value_bytes(value)) : std::string_view();
}

Int64 CountCharacters(std::string_view utf8)
{
    return std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// LEN: characters without the trailing blanks.
void Len(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    std::string_view text = Text(argv[0]);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    sqlite3_result_int64(ctx, CountCharacters(text));
}

// DATALENGTH: bytes, texts counted in the code page.
void DataLength(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_BLOB: return sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
    default: sqlite3_result_int64(ctx, DbUtf8TextSize(Text(argv[0]), Env(ctx).CodePage));
    }
}

// RPAD and LPAD pad to a length in code-page bytes, so that the padded key of a text column compares with a key
// the client padded to the field's size; a longer text is cut there, never inside a double-byte character.
void Pad(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool right)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
        (argc > 2 && sqlite3_value_type(argv[2]) == SQLITE_NULL))
        return sqlite3_result_null(ctx);
    const Int64 length = sqlite3_value_int64(argv[1]);
    if (length > MaxPadLength)
        return sqlite3_result_error(ctx, "The padded length is too large.", -1);
    const Cardinal codePage = Env(ctx).CodePage;
    AnsiString text = DbTextTruncate(DbTextFromUtf8(Text(argv[0]), codePage), static_cast<Integer>(length), codePage);
    const AnsiString pad = argc > 2 ? DbTextFromUtf8(Text(argv[2]), codePage) : AnsiString(" ");
    AnsiString fill;
    const std::size_t missing = length > 0 ? static_cast<std::size_t>(length) - text.size() : 0;
    for (std::size_t i = 0; !pad.empty() && fill.size() < missing;) {
        const std::size_t width = IsDBCSLeadByteEx(codePage, static_cast<Byte>(pad[i])) && i + 1 < pad.size() ? 2 : 1;
        fill += fill.size() + width <= missing ? pad.substr(i, width) : AnsiString(missing - fill.size(), ' ');
        i = (i + width) % pad.size();
    }
    text = right ? text + fill : fill + text;
    const std::string out = DbTextToUtf8(text, codePage);
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void RPad(sqlite3_context* ctx, int argc, sqlite3_value** argv) { Pad(ctx, argc, argv, true); }
void LPad(sqlite3_context* ctx, int argc, sqlite3_value** argv) { Pad(ctx, argc, argv, false); }

// CHARINDEX(needle, text [, start]): 1-based character position, 0 when absent.
void CharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return sqlite3_result_null(ctx);
    const std::string needle(Text(argv[0]));
    const std::string text(Text(argv[1]));
    const Int64 start = argc > 2 ? std::max<Int64>(1, sqlite3_value_int64(argv[2])) : 1;
    std::size_t offset = 0;
    for (Int64 skipped = 1; skipped < start && offset < text.size(); ++skipped) {
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
            ++offset;
    }
    const std::size_t found = needle.empty() ? std::string::npos : text.find(needle, offset);
    if (found == std::string::npos)
        return sqlite3_result_int64(ctx, 0);
    sqlite3_result_int64(ctx, CountCharacters(std::string_view(text).substr(0, found)) + 1);
}

TDateTime LocalNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    const double seconds = static_cast<double>(now.tv_sec + local.tm_gmtoff) + now.tv_nsec / 1e9;
    return seconds / 86400.0 + 25569.0; // 1970-01-01 is day 25569 of the date-time scale
}

// Civil date of a day number counted from 1970-01-01.
void CivilFromDays(Int64 days, int& year, int& month, int& day)
{
    days += 719468;
    const Int64 era = (days >= 0 ? days : days - 146096) / 146097;
    const Int64 doe = days - era * 146097;
    const Int64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const Int64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const Int64 mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// GETDATE(): the local date and time as text, "YYYY-MM-DD HH:MM:SS.mmm".
void GetDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    const SqlFunctionEnv& env = Env(ctx);
    const TDateTime now = env.Clock ? env.Clock() : LocalNow();
    const auto millis = static_cast<Int64>(std::llround((now - 25569.0) * 86400000.0));
    const Int64 days = (millis >= 0 ? millis : millis - 86399999) / 86400000;
    const Int64 inDay = millis - days * 86400000;
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day,
                  static_cast<int>(inDay / 3600000), static_cast<int>(inDay / 60000 % 60),
                  static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000));
    sqlite3_result_text(ctx, buffer, -1, SQLITE_TRANSIENT);
}

// ---- registration ---------------------------------------------------------------------------------------------

using ScalarFn = void (*)(sqlite3_context*, int, sqlite3_value**);

constexpr int Pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;

void Check(sqlite3* db, int rc, const char* name)
{
    if (rc != SQLITE_OK)
        throw std::runtime_error(std::string("cannot register SQL function ") + name + ": " + sqlite3_errmsg(db));
}

void Scalar(sqlite3* db, const char* name, int argc, ScalarFn fn, void* data = nullptr, int flags = Pure)
{
    Check(db, sqlite3_create_function_v2(db, name, argc, flags, data, fn, nullptr, nullptr, nullptr), name);
}

void Aggregate(sqlite3* db, const char* name, std::intptr_t kind)
{
    Check(db,
          sqlite3_create_function_v2(db, name, 1, Pure, reinterpret_cast<void*>(kind), nullptr, MomentsStep,
                                     MomentsFinal, nullptr),
          name);
}

const char* const permittedFunctions[] = {
    // registered here
    "yr_div", "yr_mod", "mod", "sqrt", "log", "ln", "log10", "log2", "exp", "sin", "cos", "tan", "cot", "asin",
    "acos", "atan", "atan2", "atn2", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "degrees", "radians",
    "square", "pi", "power", "pow", "abs", "sign", "floor", "ceiling", "ceil", "trunc", "round", "stdev", "stdevp",
    "var", "varp", "len", "datalength", "rpad", "lpad", "charindex", "getdate",
    // the engine's own
    "avg", "char", "coalesce", "count", "date", "datetime", "glob", "group_concat", "hex", "ifnull", "iif",
    "instr", "julianday", "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif",
    "quote", "replace", "rtrim", "strftime", "substr", "substring", "sum", "time", "total", "trim", "typeof",
    "unicode", "unlikely", "upper", "row_number", "rank", "dense_rank", "percent_rank", "cume_dist", "ntile", "lag",
    "lead", "first_value", "last_value", "nth_value",
};

} // namespace

void RegisterSqlFunctions(sqlite3* db, const SqlFunctionEnv* env)
{
    void* envData = const_cast<SqlFunctionEnv*>(env);
    Scalar(db, "YR_DIV", 2, Divide);
    Scalar(db, "YR_MOD", 2, Modulo);
    Scalar(db, "MOD", 2, Modulo);
    for (const UnaryMath& def : unaryMath)
        Scalar(db, def.Name, 1, Unary, const_cast<UnaryMath*>(&def));
    Scalar(db, "LOG", 2, LogBase);
    Scalar(db, "ATAN2", 2, Atan2);
    Scalar(db, "ATN2", 2, Atan2);
    Scalar(db, "PI", 0, Pi);
    Scalar(db, "POWER", 2, Power);
    Scalar(db, "POW", 2, Power);
    Scalar(db, "ABS", 1, Abs);
    Scalar(db, "SIGN", 1, Sign);
    Scalar(db, "FLOOR", 1, Integral<Floor>);
    Scalar(db, "CEILING", 1, Integral<Ceil>);
    Scalar(db, "CEIL", 1, Integral<Ceil>);
    Scalar(db, "TRUNC", 1, Integral<Trunc>);
    for (int argc = 1; argc <= 3; ++argc)
        Scalar(db, "ROUND", argc, Round);
    Aggregate(db, "STDEV", 0);
    Aggregate(db, "STDEVP", 1);
    Aggregate(db, "VAR", 2);
    Aggregate(db, "VARP", 3);
    Scalar(db, "LEN", 1, Len);
    Scalar(db, "DATALENGTH", 1, DataLength, envData);
    for (int argc = 2; argc <= 3; ++argc) {
        Scalar(db, "RPAD", argc, RPad, envData);
        Scalar(db, "LPAD", argc, LPad, envData);
        Scalar(db, "CHARINDEX", argc, CharIndex);
    }
    Scalar(db, "GETDATE", 0, GetDate, envData, SQLITE_UTF8 | SQLITE_INNOCUOUS);
}

bool IsPermittedSqlFunction(std::string_view name)
{
    return std::any_of(std::begin(permittedFunctions), std::end(permittedFunctions), [&](std::string_view permitted) {
        return permitted.size() == name.size() &&
               std::equal(permitted.begin(), permitted.end(), name.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    });
}
