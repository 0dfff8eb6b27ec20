#include "foundation/libStrs.h"

#include "foundation/libLogs.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

const char* const kZeroTimeSpan = "0000:00:00";

// 1-based position of Sub in S, never inside a double-byte character; an empty Sub is never found.
Integer FindSep(const AnsiString& Sub, const AnsiString& S)
{
    if (Sub.empty())
        return 0;
    return AnsiPos(Sub, S);
}

// A piece of a date or span text, trimmed and read as an integer; fallback when it is no number.
Integer ReadPiece(const AnsiString& piece, Integer fallback) { return StrToIntDef(Trim(piece), fallback); }

// Characters from..from+count-1 (1-based) of text, read as ReadPiece does.
Integer ReadFixed(const AnsiString& text, size_t from, size_t count, Integer fallback)
{
    if (from > text.size())
        return ReadPiece({}, fallback);
    return ReadPiece(text.substr(from - 1, count), fallback);
}

// Pieces narrowed to 16 bits only after a range check, so 65537 cannot wrap round to 1.
std::optional<SmallInt> Narrow(Integer value)
{
    if (value < std::numeric_limits<SmallInt>::min() || value > std::numeric_limits<SmallInt>::max())
        return std::nullopt;
    return static_cast<SmallInt>(value);
}

// The shortest decimal text of X read back: strips the binary noise below fifteen significant digits.
Extended Normalised(Extended X) { return StrToFloat(FloatToStr(X)); }

} // namespace

AnsiString GetToken(const AnsiString& S, const AnsiString& Sep, Integer N)
{
    AnsiString rest = S;
    AnsiString piece;
    Integer i = 1;
    bool found = !S.empty();
    while (i <= N && found) {
        const Integer p = FindSep(Sep, rest);
        if (p > 0) {
            piece = rest.substr(0, p - 1);
            rest.erase(0, p - 1 + Sep.size());
            ++i;
        } else {
            piece = rest;
            found = false;
        }
    }
    return i < N ? AnsiString() : piece;
}

Integer GetTokenCount(const AnsiString& S, const AnsiString& Sep)
{
    if (S.empty())
        return 0;
    // Each search continues after the previous separator, so the count matches GetToken's pieces.
    Integer count = 1;
    AnsiString rest = S;
    for (Integer p = FindSep(Sep, rest); p > 0; p = FindSep(Sep, rest)) {
        rest.erase(0, p - 1 + Sep.size());
        ++count;
    }
    return count;
}

AnsiString FetchToken(AnsiString& S, const AnsiString& Sep)
{
    const Integer p = FindSep(Sep, S);
    if (p == 0) {
        AnsiString all;
        all.swap(S);
        return all;
    }
    AnsiString head = S.substr(0, p - 1);
    S.erase(0, p - 1 + Sep.size());
    return head;
}

namespace {

// Every occurrence of Old in the text as it stands, left to right, each replaced once.
AnsiString ReplaceEachOnce(AnsiString text, const AnsiString& Old, const AnsiString& New)
{
    size_t from = 0;
    for (Integer p = FindSep(Old, text); p > 0; p = FindSep(Old, text.substr(from))) {
        const size_t at = from + p - 1;
        text.replace(at, Old.size(), New);
        from = at + New.size();
    }
    return text;
}

// Replaces the first occurrence and searches again from the start, so occurrences formed by a replacement are
// replaced too. That can grow without end even when New does not hold Old ("ab" -> "bbaa" in "aab"): a text
// far longer than replacing every original occurrence once could make is taken as such a runaway.
std::optional<AnsiString> ReplaceRestarting(const AnsiString& S, const AnsiString& Old, const AnsiString& New)
{
    const size_t occurrences = S.empty() ? 0 : GetTokenCount(S, Old) - 1;
    const size_t grown = New.size() > Old.size() ? occurrences * (New.size() - Old.size()) : 0;
    const size_t limit = 16 * (S.size() + grown) + 4096;
    AnsiString text = S;
    for (Integer p = FindSep(Old, text); p > 0; p = FindSep(Old, text)) {
        text.replace(p - 1, Old.size(), New);
        if (text.size() > limit)
            return std::nullopt;
    }
    return text;
}

} // namespace

AnsiString ReplaceAllStr(const AnsiString& S, const AnsiString& Old, const AnsiString& New, Boolean DoTrim)
{
    AnsiString text = S;
    if (!Old.empty() && Old != New) {
        // When New holds Old a restart would find it in every New again: go on after the inserted text instead.
        if (FindSep(Old, New) > 0)
            text = ReplaceEachOnce(S, Old, New);
        else
            text = ReplaceRestarting(S, Old, New).value_or(S);
    }
    return DoTrim ? Trim(text) : text;
}

namespace {

// The fill text PadLeft and PadRight add: Options[0] is the width, Options[1] the fill code (default a blank).
AnsiString Filling(const AnsiString& S, std::initializer_list<Integer> Options)
{
    if (Options.size() == 0)
        return {};
    const Integer width = *Options.begin();
    const char fill = Options.size() > 1 ? static_cast<char>(*(Options.begin() + 1)) : ' ';
    if (width <= 0 || S.size() >= static_cast<size_t>(width))
        return {};
    return AnsiString(width - S.size(), fill);
}

} // namespace

AnsiString PadLeft(const AnsiString& S, std::initializer_list<Integer> Options) { return Filling(S, Options) + S; }

AnsiString PadRight(const AnsiString& S, std::initializer_list<Integer> Options) { return S + Filling(S, Options); }

AnsiString IntToZeroStr(Integer Width, Int64 Value)
{
    const int digits = Width < 1 ? 1 : Width;
    const auto v = static_cast<long long>(Value);
    AnsiString text(std::snprintf(nullptr, 0, "%.*lld", digits, v), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*lld", digits, v);
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// Dates

namespace {

AnsiString DatePart(Integer kind, const AnsiString& sep, TDateTime date)
{
    if (date == 0 || kind < 1 || kind > 5)
        return {};
    Word y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    // The separator's first character: both bytes of a double-byte one.
    const AnsiString s = sep.substr(0, !sep.empty() && IsDBCSLeadByte(Byte(sep[0])) ? 2 : 1);
    switch (kind) {
    case 1: return IntToZeroStr(4, y) + s + IntToZeroStr(2, m) + s + IntToZeroStr(2, d);
    case 2: return IntToZeroStr(2, m) + s + IntToZeroStr(2, d) + s + IntToZeroStr(4, y);
    case 3: return IntToZeroStr(2, d) + s + IntToZeroStr(2, m) + s + IntToZeroStr(4, y);
    case 4: return IntToZeroStr(2, y - 1911) + s + IntToZeroStr(2, m) + s + IntToZeroStr(2, d);
    default: return IntToZeroStr(3, y - 1911) + s + IntToZeroStr(2, m) + s + IntToZeroStr(2, d);
    }
}

} // namespace

AnsiString FormatDateByKind(Integer Kind, const AnsiString& Sep, TDateTime Date)
{
    try {
        return DatePart(Kind, Sep, Date);
    } catch (...) {
        return {};
    }
}

AnsiString FormatDateTimeByKind(Integer Kind, const AnsiString& Sep, TDateTime DateTime)
{
    try {
        const AnsiString date = DatePart(Kind, Sep, DateTime);
        if (date.empty())
            return {};
        Word h = 0, n = 0, s = 0, ms = 0;
        DecodeTime(DateTime, h, n, s, ms);
        return date + " " + IntToZeroStr(2, h) + ":" + IntToZeroStr(2, n) + ":" + IntToZeroStr(2, s) + ":" +
               IntToZeroStr(3, ms);
    } catch (...) {
        return {};
    }
}

TDateTime StrToDateByKind(const AnsiString& Text, Integer Kind, const AnsiString& Sep)
{
    if (Trim(Text).empty() || Kind < 1 || Kind > 5)
        return 0;
    AnsiString rest = Text;
    std::optional<SmallInt> piece[3];
    for (auto& p : piece)
        p = Narrow(ReadPiece(FetchToken(rest, Sep), -1));
    for (const auto& p : piece) {
        if (!p || *p <= 0)
            return 0;
    }
    const Integer p1 = *piece[0], p2 = *piece[1], p3 = *piece[2];
    Integer year = p1, month = p2, day = p3;
    switch (Kind) {
    case 2: year = p3, month = p1, day = p2; break;
    case 3: year = p3, month = p2, day = p1; break;
    case 4:
    case 5: year = p1 + 1911; break;
    default: break;
    }
    // The day is not checked against the month: a day past the month's end runs into the next month.
    TDateTime first = 0;
    if (!TryEncodeDate(year, month, 1, first))
        return 0;
    return first + (day - 1);
}

AnsiString DateStrToYYYYMMDD(const AnsiString& Text, Integer Kind, const AnsiString& Sep)
{
    if (Trim(Text).empty())
        return "0";
    Int64 p[3] = {0, 0, 0};
    if (Sep.empty()) {
        p[0] = ReadFixed(Text, 1, 4, 0);
        p[1] = ReadFixed(Text, 5, 2, 0);
        p[2] = ReadFixed(Text, 7, 2, 0);
    } else {
        AnsiString rest = Text;
        for (auto& v : p)
            v = ReadPiece(FetchToken(rest, Sep), 0);
    }
    if (p[0] <= 0 || p[1] <= 0 || p[2] <= 0)
        return "0";
    Int64 y = p[0], m = p[1], d = p[2];
    switch (Kind) {
    case 2: y = p[2], m = p[0], d = p[1]; break;
    case 3: y = p[2], m = p[1], d = p[0]; break;
    case 4:
    case 5: y = p[0] + 1911; break;
    default: break;
    }
    return IntToZeroStr(4, y) + IntToZeroStr(2, m) + IntToZeroStr(2, d);
}

namespace {

std::optional<TDateTime> EncodeYMD(Integer y, Integer m, Integer d)
{
    TDateTime date = 0;
    if (!TryEncodeDate(y, m, d, date))
        return std::nullopt;
    return date;
}

} // namespace

TDateTime YYYYMMDDToDate(const AnsiString& Text)
{
    if (Text.size() != 8)
        return 0;
    return EncodeYMD(ReadFixed(Text, 1, 4, 0), ReadFixed(Text, 5, 2, 0), ReadFixed(Text, 7, 2, 0)).value_or(0);
}

Boolean IsValidYYYYMMDD(const AnsiString& Text)
{
    if (Text.empty())
        return true;
    if (!EncodeYMD(ReadFixed(Text, 1, 4, 0), ReadFixed(Text, 5, 2, 0), ReadFixed(Text, 7, 2, 0)))
        return false;
    return Text >= "17530101" && Text <= "99991231";
}

TDateTime StrToDateTimeStamp(const AnsiString& Text)
{
    const Integer y = ReadFixed(Text, 1, 4, 0), m = ReadFixed(Text, 5, 2, 0), d = ReadFixed(Text, 7, 2, 0);
    const Integer h = ReadFixed(Text, 9, 2, 0), n = ReadFixed(Text, 11, 2, 0), s = ReadFixed(Text, 13, 2, 0);
    const Integer ms = ReadFixed(Text, 15, 3, 0);
    TDateTime time = 0;
    if (!TryEncodeTime(h, n, s, ms, time))
        return 0;
    if (y == 0 || m == 0 || d == 0)
        return time;
    const auto date = EncodeYMD(y, m, d);
    return date ? ComposeDateTime(*date, time) : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Time spans

AnsiString SecondsToTimeSpanStr(Int64 Seconds)
{
    if (Seconds == 0 || Seconds == std::numeric_limits<Int64>::min())
        return kZeroTimeSpan;
    const Int64 value = Seconds < 0 ? -Seconds : Seconds;
    return (Seconds < 0 ? "-" : "") + IntToZeroStr(4, value / 3600) + ":" + IntToZeroStr(2, (value / 60) % 60) + ":" +
           IntToZeroStr(2, value % 60);
}

namespace {

// At least eight characters after trimming, exactly two ":", and only digits and ":" from the first character on
// for as many characters as the trimmed text has (so leading blanks fail, trailing ones do not).
bool IsTimeSpanText(const AnsiString& text)
{
    const AnsiString trimmed = Trim(text);
    if (trimmed.size() < 8)
        return false;
    size_t colons = 0;
    for (const char c : trimmed)
        colons += c == ':';
    if (colons != 2)
        return false;
    for (size_t i = 0; i < trimmed.size(); ++i) {
        const char c = text[i];
        if (c != ':' && (c < '0' || c > '9'))
            return false;
    }
    return true;
}

std::optional<Int64> TimeSpanSeconds(const AnsiString& text)
{
    Int64 total = 0;
    const Int64 factors[3] = {3600, 60, 1};
    for (Integer i = 0; i < 3; ++i) {
        const AnsiString piece = Trim(GetToken(Trim(text), ":", i + 1));
        Integer value = 0;
        if (!TryStrToInt(piece, value))
            return std::nullopt;
        total += value * factors[i];
    }
    return total;
}

} // namespace

Variant AddTimeSpanStr(const AnsiString& A, const AnsiString& B, Integer Sign)
{
    Variant result = VarArrayOf({Variant(Int64(0)), Variant(AnsiString(kZeroTimeSpan))});
    if (!IsTimeSpanText(A) || !IsTimeSpanText(B) || (Sign != 1 && Sign != -1))
        return result;
    const auto a = TimeSpanSeconds(A);
    const auto b = TimeSpanSeconds(B);
    if (!a || !b)
        return result;
    const Int64 total = *a + Sign * *b;
    return VarArrayOf({Variant(total), Variant(SecondsToTimeSpanStr(total))});
}

// ---------------------------------------------------------------------------------------------------------------
// Numbers and Variants

Extended RoundFloat(Integer Decimals, Extended X)
{
    try {
        Extended x = Normalised(X);
        x += x > 0 ? 1e-12L : -1e-12L;
        return StrToFloat(Format("%.*f", {Decimals < 0 ? 0 : Decimals, x}));
    } catch (...) {
        return X;
    }
}

Integer CompareFloat(Extended X, Extended Y)
{
    Extended x = X, y = Y;
    try {
        x = Normalised(X);
        y = Normalised(Y);
    } catch (...) {
    }
    if (std::fabs(x - y) < 1e-10L)
        return 0;
    return x < y ? -1 : 1;
}

Variant VarIIF(Boolean Cond, const Variant& A, const Variant& B) { return Cond ? A : B; }

Boolean VarIsEmptyOrNull(const Variant& V) { return VarIsEmpty(V) || VarIsNull(V); }

Boolean IsLocalHost(const AnsiString& Host) { return Host == "127.0.0.1"; }

// ---------------------------------------------------------------------------------------------------------------
// Code pages

AnsiString WideToAnsiCP(const WideString& W, Cardinal CodePage)
{
    if (W.empty())
        return {};
    try {
        AnsiString text = WideToMultiByte(CodePage, W);
        if (!text.empty())
            return text;
    } catch (...) {
    }
    try {
        return WideToMultiByte(CP_ACP, W);
    } catch (...) {
        return {};
    }
}

WideString AnsiToWideCP(const AnsiString& S, Cardinal CodePage)
{
    if (S.empty())
        return {};
    try {
        WideString text = MultiByteToWide(CodePage, S);
        if (!text.empty())
            return text;
    } catch (...) {
    }
    try {
        return MultiByteToWide(CP_ACP, S);
    } catch (...) {
        return {};
    }
}

namespace {

bool IsStringVariant(const Variant& v)
{
    const TVarType type = VarType(v);
    return type == varString || type == varOleStr;
}

using ConvertOne = Variant (*)(const Variant&, Cardinal);

Variant ToAnsi(const Variant& v, Cardinal codePage) { return Variant(WideToAnsiCP(VarToWideStr(v), codePage)); }

Variant ToWide(const Variant& v, Cardinal codePage) { return Variant(AnsiToWideCP(VarToStr(v), codePage)); }

// Converts the string elements of a one- or two-dimensional array in place; one-dimensional arrays are recursed
// into. Elements converted before a failure stay converted.
void ConvertArray(Variant& array, Cardinal codePage, ConvertOne convert)
{
    const Integer dims = VarArrayDimCount(array);
    if (dims == 1) {
        for (Integer i = VarArrayLowBound(array, 1); i <= VarArrayHighBound(array, 1); ++i) {
            Variant element = VarArrayGet(array, {i});
            if (IsStringVariant(element))
                VarArrayPut(array, convert(element, codePage), {i});
            else if (VarIsArray(element)) {
                ConvertArray(element, codePage, convert);
                VarArrayPut(array, element, {i});
            }
        }
    } else if (dims == 2) {
        for (Integer i = VarArrayLowBound(array, 1); i <= VarArrayHighBound(array, 1); ++i) {
            for (Integer j = VarArrayLowBound(array, 2); j <= VarArrayHighBound(array, 2); ++j) {
                const Variant element = VarArrayGet(array, {i, j});
                if (IsStringVariant(element))
                    VarArrayPut(array, convert(element, codePage), {i, j});
            }
        }
    }
}

Variant ConvertVariant(const Variant& V, Cardinal codePage, ConvertOne convert, const char* logTag)
{
    Variant result = V;
    try {
        if (IsStringVariant(V))
            result = convert(V, codePage);
        else if (VarIsArray(V))
            ConvertArray(result, codePage, convert);
    } catch (const std::exception& e) {
        WriteAlertLog("libstrs", AnsiString(logTag) + e.what(), "D");
    }
    return result;
}

} // namespace

Variant VariantToAnsiCP(const Variant& V, Cardinal CodePage)
{
    return ConvertVariant(V, CodePage, ToAnsi, "LINE[2735] ");
}

Variant VariantToWideCP(const Variant& V, Cardinal CodePage)
{
    return ConvertVariant(V, CodePage, ToWide, "LINE[115] ");
}

// ---------------------------------------------------------------------------------------------------------------

AnsiString LocalizeButtonCaption(const AnsiString& Name)
{
    static const struct {
        const char* name;
        const char* caption;
    } captions[] = {
        {"Yes", "是(&Y)"},        {"No", "否(&N)"},         {"OK", "确定"},          {"Cancel", "取消"},
        {"Abort", "中断(&A)"},    {"Retry", "重试(&R)"},    {"Ignore", "忽略(&I)"},  {"All", "全部(&A)"},
        {"NoToAll", "全否(&o)"},  {"YesToAll", "全是(&A)"}, {"Help", "帮助(&H)"},
    };
    for (const auto& c : captions) {
        if (Name == c.name)
            return c.caption;
    }
    return Name;
}
