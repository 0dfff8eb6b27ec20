// Exceptions and the general run-time routines: strings, formatting, conversions.
#pragma once

#include "platform/rtl/System.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Base of every failure the system raises. Message is the text shown to the user.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString message = {}) : m_message(std::move(message)) {}

    const AnsiString& Message() const { return m_message; }
    void SetMessage(AnsiString message) { m_message = std::move(message); }
    virtual const char* ClassName() const { return "Exception"; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    AnsiString m_message;
};

// Declares an exception class deriving from Base whose ClassName is its own name.
#define YR_DECLARE_EXCEPTION(Name, Base)                                                                               \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        const char* ClassName() const override { return #Name; }                                                      \
    }

// The silent exception: the message loop shows every exception but this one.
YR_DECLARE_EXCEPTION(EAbort, Exception);
YR_DECLARE_EXCEPTION(EConvertError, Exception);
YR_DECLARE_EXCEPTION(EVariantError, Exception);
YR_DECLARE_EXCEPTION(EListError, Exception);
YR_DECLARE_EXCEPTION(EStringListError, EListError);
YR_DECLARE_EXCEPTION(EMathError, Exception);
YR_DECLARE_EXCEPTION(EZeroDivide, EMathError);
YR_DECLARE_EXCEPTION(EInvalidOp, EMathError);
YR_DECLARE_EXCEPTION(EOverflow, EMathError);
YR_DECLARE_EXCEPTION(EIntError, Exception);
YR_DECLARE_EXCEPTION(EDivByZero, EIntError);
YR_DECLARE_EXCEPTION(ERangeError, EIntError);
YR_DECLARE_EXCEPTION(EInvalidCast, Exception);
YR_DECLARE_EXCEPTION(EInvalidPointer, Exception);
YR_DECLARE_EXCEPTION(EAccessViolation, Exception);
YR_DECLARE_EXCEPTION(EOutOfMemory, Exception);
YR_DECLARE_EXCEPTION(EInvalidOperation, Exception);
YR_DECLARE_EXCEPTION(EStreamError, Exception);
YR_DECLARE_EXCEPTION(EFCreateError, EStreamError);
YR_DECLARE_EXCEPTION(EFOpenError, EStreamError);
YR_DECLARE_EXCEPTION(EReadError, EStreamError);
YR_DECLARE_EXCEPTION(EWriteError, EStreamError);
YR_DECLARE_EXCEPTION(EOleError, Exception);
YR_DECLARE_EXCEPTION(EDatabaseError, Exception);

// A failed file operation; ErrorCode is the system's error number.
class EInOutError : public Exception {
public:
    EInOutError(AnsiString message, Integer errorCode, AnsiString fileName = {})
        : Exception(std::move(message)), ErrorCode(errorCode), FileName(std::move(fileName)) {}
    const char* ClassName() const override { return "EInOutError"; }
    Integer ErrorCode = 0;
    AnsiString FileName; // the name the program used, empty when none
};

// A failed operating-system call.
class EOSError : public Exception {
public:
    EOSError(AnsiString message, Cardinal errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    const char* ClassName() const override { return "EOSError"; }
    Cardinal ErrorCode = 0;
};

// Locale values used by formatting and parsing; tests may change them through FormatSettings().
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    AnsiString ShortDateFormat = "yyyy/M/d";
    AnsiString LongDateFormat = "yyyy'年'M'月'd'日'";
    AnsiString ShortTimeFormat = "H:mm";
    AnsiString LongTimeFormat = "H:mm:ss";
    AnsiString TimeAMString = "AM";
    AnsiString TimePMString = "PM";
    Byte CurrencyDecimals = 2;
    AnsiString CurrencyString = "￥";
    Byte CurrencyFormat = 0;
    Byte NegCurrFormat = 2;
    Word TwoDigitYearCenturyWindow = 50;
    // The class library's own (English) names; index 0 is January and Sunday.
    AnsiString ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    AnsiString LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
    AnsiString ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    AnsiString LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
};

// The process's settings (one instance, as the class library keeps them).
TFormatSettings& FormatSettings();
// Restores the defaults above.
void ResetFormatSettings();

// Raises the silent exception.
[[noreturn]] void Abort();

// Messages in the class library's wording; "%s" takes the offending text.
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* SInvalidBoolean = "'%s' is not a valid boolean value";
inline constexpr const char* SInvalidCurrency = "'%s' is not a valid currency value";
inline constexpr const char* SInvalidFormat = "Format '%s' invalid or incompatible with argument";
inline constexpr const char* SArgumentMissing = "No argument for format '%s'";
inline constexpr const char* SInvalidOp = "Invalid floating point operation";

// ---- Trimming, case and comparison -----------------------------------------------------------------------------

// Remove control characters and spaces (bytes <= ' ') from the ends.
AnsiString Trim(const AnsiString& s);
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);

// ASCII letters only; other bytes (including double-byte characters) stay as they are.
AnsiString UpperCase(const AnsiString& s);
AnsiString LowerCase(const AnsiString& s);
// Every letter the ANSI code page knows (full-width, Greek, accented), through wide text, character by character.
AnsiString AnsiUpperCase(const AnsiString& s);
AnsiString AnsiLowerCase(const AnsiString& s);

// Byte order; the result is < 0, 0 or > 0.
Integer CompareStr(const AnsiString& s1, const AnsiString& s2);
// Byte order with ASCII letters compared as upper case.
Integer CompareText(const AnsiString& s1, const AnsiString& s2);
bool SameText(const AnsiString& s1, const AnsiString& s2);
// Locale order: symbols, then digits, then letters (ignoring case first, lower before upper), then double-byte
// characters in code-page order (pinyin order for the common GB characters).
Integer AnsiCompareStr(const AnsiString& s1, const AnsiString& s2);
Integer AnsiCompareText(const AnsiString& s1, const AnsiString& s2);
bool AnsiSameStr(const AnsiString& s1, const AnsiString& s2);
bool AnsiSameText(const AnsiString& s1, const AnsiString& s2);

// ---- Positions (1-based; 0 means not found) --------------------------------------------------------------------

// Byte search; an empty needle is never found.
Integer Pos(const AnsiString& substr, const AnsiString& s);
// Character search: a match never starts on the trail byte of a double-byte character.
Integer AnsiPos(const AnsiString& substr, const AnsiString& s);

// A text looked for in many others as AnsiPos looks (or compared with them whole). Without case both sides
// compare as AnsiUpperCase makes them: the other text's characters are mapped through the code page's case table
// as they are compared, so no upper-cased copy of it is made. What the search needs of the code page (its lead
// bytes, whether a match can start only at the text's first byte) is worked out when the match is made.
class TAnsiTextMatch {
public:
    TAnsiTextMatch(const AnsiString& text, bool ignoreCase);
    // AnsiPos(text, s) > 0.
    bool OccursIn(std::string_view s) const;
    // text == s.
    bool Equals(std::string_view s) const;

private:
    AnsiString m_text;  // upper-cased when case is ignored
    bool m_ignoreCase;
    Cardinal m_codePage;             // the code page when made; another one is searched character by character
    std::array<bool, 256> m_lead{};  // its lead bytes
    // The text starts with an ASCII byte and no other single-byte character of the code page upper-cases to one.
    bool m_byFirstByte = false;
};

// Count bytes from index; index < 1 counts from the start, past the end or count <= 0 gives "".
AnsiString Copy(const AnsiString& s, Integer index, Integer count = 0x7FFFFFFF);
// Removes count bytes at index; nothing when index is outside 1..Length or count <= 0.
void Delete(AnsiString& s, Integer index, Integer count);
// Inserts source before index; index < 1 inserts at the start, past the end appends.
void Insert(const AnsiString& source, AnsiString& s, Integer index);
AnsiString StringOfChar(char c, Integer count);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
// A set of TReplaceFlag: {rfReplaceAll, rfIgnoreCase} or rfReplaceAll | rfIgnoreCase.
struct TReplaceFlags {
    unsigned Bits = 0;
    TReplaceFlags() = default;
    TReplaceFlags(TReplaceFlag flag) : Bits(flag) {}
    TReplaceFlags(std::initializer_list<TReplaceFlag> flags);
    bool Contains(TReplaceFlag flag) const { return (Bits & flag) != 0; }
};
inline TReplaceFlags operator|(TReplaceFlags a, TReplaceFlag b)
{
    a.Bits |= b;
    return a;
}
inline TReplaceFlags operator|(TReplaceFlag a, TReplaceFlag b) { return TReplaceFlags(a) | b; }
// Character-wise search; an empty oldPattern replaces nothing, and replaced text is never searched again.
AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags = {});

// ---- Quoting ---------------------------------------------------------------------------------------------------

AnsiString QuotedStr(const AnsiString& s);
AnsiString AnsiQuotedStr(const AnsiString& s, char quote);
// Reads a quoted text from the front of src (doubled quotes become one) and advances src past it;
// "" when src does not start with quote.
AnsiString AnsiExtractQuotedStr(std::string_view& src, char quote);
// The unquoted text, or s itself when s is not a quoted text.
AnsiString AnsiDequotedStr(const AnsiString& s, char quote);

// ---- Double-byte characters ------------------------------------------------------------------------------------

enum TMbcsByteType { mbSingleByte, mbLeadByte, mbTrailByte };
// index is 1-based.
TMbcsByteType ByteType(const AnsiString& s, Integer index);
// index is 0-based.
TMbcsByteType StrByteType(std::string_view s, Cardinal index);
// Bytes taken by the character at index (1-based): 2 for a lead byte with its trail, else 1.
Integer CharLength(const AnsiString& s, Integer index);
// Index of the character after the one at index (1-based).
Integer NextCharIndex(const AnsiString& s, Integer index);
// True when s[index] (1-based) is a single-byte character found in delimiters.
bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, Integer index);
// 1-based index of the last single-byte character of s found in delimiters, or 0.
Integer LastDelimiter(const AnsiString& delimiters, const AnsiString& s);
bool CharInSet(char c, std::string_view set);

// ---- Integers --------------------------------------------------------------------------------------------------

AnsiString IntToStr(Int64 value);
// Upper-case hex with at least digits digits; negative values show their two's complement in the type's width.
AnsiString IntToHex(Int64 value, Integer digits, Integer byteWidth);
template <std::integral T>
AnsiString IntToHex(T value, Integer digits)
{
    return IntToHex(static_cast<Int64>(value), digits, sizeof(T) <= 4 ? 4 : 8);
}
// Decimal, or hex after "$", "x" or "0x"; leading blanks and a sign allowed; nothing may follow.
// Raise EConvertError "'x' is not a valid integer value".
Integer StrToInt(const AnsiString& s);
Int64 StrToInt64(const AnsiString& s);
Integer StrToIntDef(const AnsiString& s, Integer defaultValue);
Int64 StrToInt64Def(const AnsiString& s, Int64 defaultValue);
bool TryStrToInt(const AnsiString& s, Integer& value);
bool TryStrToInt64(const AnsiString& s, Int64& value);

// ---- Rounding (the run-time library's Round, Trunc, Frac and Int) ----------------------------------------------

// Nearest integer, halves to even; EInvalidOp outside the Int64 range or for NaN.
Int64 Round(Extended value);
// Toward zero; EInvalidOp outside the Int64 range or for NaN.
Int64 Trunc(Extended value);
Extended Frac(Extended value);
Extended Int(Extended value);

// ---- Floating point --------------------------------------------------------------------------------------------

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// A value as decimal digits: 0.Digits * 10^Exponent. Digits has no trailing zeros and is empty for zero;
// Exponent is 0x7FFF for an infinity and -0x8000 for NaN.
struct TFloatRec {
    Integer Exponent = 0;
    bool Negative = false;
    AnsiString Digits;
};
constexpr Integer FloatRecInfinity = 0x7FFF;
constexpr Integer FloatRecNaN = -0x8000;
// Rounds the value half away from zero to precision (1..18) significant digits, then again to at most decimals
// digits after the decimal point, both in decimal: 2.675 to 15 digits is 2.675, which becomes 2.68.
void FloatToDecimal(TFloatRec& result, Extended value, Integer precision, Integer decimals);

// General format with 15 significant digits: "0.3", "100", "1E20", "1.5E-7".
AnsiString FloatToStr(Extended value);
AnsiString FloatToStr(Extended value, const TFormatSettings& settings);
AnsiString FloatToStrF(Extended value, TFloatFormat format, Integer precision, Integer digits);
AnsiString FloatToStrF(Extended value, TFloatFormat format, Integer precision, Integer digits,
                       const TFormatSettings& settings);
// Picture formats: sections "pos;neg;zero", 0 # . , E+ E- and quoted literal text.
AnsiString FormatFloat(const AnsiString& format, Extended value);
AnsiString FormatFloat(const AnsiString& format, Extended value, const TFormatSettings& settings);

// Decimal separator from the settings, optional exponent, blanks around; no thousands separators.
// Raise EConvertError "'x' is not a valid floating point value".
double StrToFloat(const AnsiString& s);
double StrToFloat(const AnsiString& s, const TFormatSettings& settings);
double StrToFloatDef(const AnsiString& s, double defaultValue);
bool TryStrToFloat(const AnsiString& s, double& value);
bool TryStrToFloat(const AnsiString& s, double& value, const TFormatSettings& settings);

// Currency amounts: four decimals, within +-922337203685477.5807.
bool TryFloatToCurr(Extended value, double& result);
double FloatToCurr(Extended value);
AnsiString CurrToStr(Extended value);
AnsiString CurrToStrF(Extended value, TFloatFormat format, Integer digits);

// ---- Booleans --------------------------------------------------------------------------------------------------

// "-1"/"0", or "True"/"False" when useBoolStrs.
AnsiString BoolToStr(bool value, bool useBoolStrs = false);
// "True"/"False" in any case, or a number (non-zero is true).
bool TryStrToBool(const AnsiString& s, bool& value);
bool StrToBool(const AnsiString& s);
bool StrToBoolDef(const AnsiString& s, bool defaultValue);

// ---- Format ----------------------------------------------------------------------------------------------------

// One argument of Format, as the class library's open array of const passes it.
class FormatArg {
public:
    enum class Kind : Byte { Integer, Int64, Extended, String, Char, Boolean, Pointer };

    // Integers up to 32 bits signed are Integer; wider or unsigned 32-bit ones are Int64.
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
                 !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
    FormatArg(T value)
        : m_kind((std::is_signed_v<T> ? sizeof(T) <= 4 : sizeof(T) < 4) ? Kind::Integer : Kind::Int64),
          m_int(static_cast<Int64>(value))
    {
    }
    template <std::floating_point T>
    FormatArg(T value) : m_kind(Kind::Extended), m_float(static_cast<Extended>(value))
    {
    }
    FormatArg(const char* text) : m_kind(Kind::String), m_text(text ? text : "") {}
    FormatArg(AnsiString text) : m_kind(Kind::String), m_text(std::move(text)) {}
    FormatArg(std::string_view text) : m_kind(Kind::String), m_text(text) {}
    // Wide text goes to the ANSI code page, as the class library does for %s.
    FormatArg(const WideString& text);
    FormatArg(char c) : m_kind(Kind::Char), m_text(1, c) {}
    FormatArg(char16_t c);
    FormatArg(bool value) : m_kind(Kind::Boolean), m_int(value ? 1 : 0) {}
    FormatArg(const void* pointer) : m_kind(Kind::Pointer), m_pointer(pointer) {}
    FormatArg(std::nullptr_t) : m_kind(Kind::Pointer) {}

    // Marks an argument that came from a Variant: %s then accepts numbers and Booleans (shown as FloatToStr,
    // IntToStr, "True"/"False"), numeric specifiers accept Booleans and text holding a number.
    static FormatArg FromVariant(FormatArg arg);

    Kind VType() const { return m_kind; }
    bool IsVariant() const { return m_variant; }
    Int64 AsInt64() const { return m_int; }
    Extended AsExtended() const { return m_float; }
    const AnsiString& AsString() const { return m_text; }
    const void* AsPointer() const { return m_pointer; }

private:
    Kind m_kind;
    bool m_variant = false;
    Int64 m_int = 0;
    Extended m_float = 0;
    AnsiString m_text;
    const void* m_pointer = nullptr;
};
// The class library's name for one element of an array of const.
using TVarRec = FormatArg;

// "%" [index ":"] ["-"] [width] ["." prec] type, type one of d u x e f g n m p s (any case), "%%" for "%".
// Width and precision may be "*" (taken from the arguments). A specifier whose argument has the wrong type
// raises EConvertError "Format '...' invalid or incompatible with argument"; a missing argument raises
// EConvertError "No argument for format '...'". The format text is never handed to the C library.
AnsiString Format(const AnsiString& format, std::initializer_list<FormatArg> args);
AnsiString Format(const AnsiString& format, const std::vector<FormatArg>& args);
AnsiString Format(const AnsiString& format, std::span<const FormatArg> args, const TFormatSettings& settings);
AnsiString Format(const AnsiString& format, std::initializer_list<FormatArg> args, const TFormatSettings& settings);
