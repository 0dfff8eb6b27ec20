// Settings, trimming, case, comparison, searching and quoting. Every routine that walks characters steps over a
// lead byte and its trail byte together, as the class library does in a double-byte ANSI code page.
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Windows.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool IsLead(char c) { return IsDBCSLeadByte(static_cast<Byte>(c)); }

// Bytes of the character starting at i: a lead byte takes its trail along unless it ends the text.
size_t UnitLen(std::string_view s, size_t i) { return IsLead(s[i]) && i + 1 < s.size() ? 2 : 1; }

bool IsBlank(char c) { return static_cast<Byte>(c) <= ' '; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-maps one non-ASCII character through wide text. The character stays as it is when the code page cannot
// hold the mapped one in the same number of bytes, so no text is ever lost to "?".
std::string MapUnitCase(Cardinal cp, std::string_view unit, bool upper)
{
    std::string mapped(unit);
    const WideString wide = MultiByteToWide(cp, unit);
    if (wide.size() == 1 && !(wide[0] == u'?' && unit != "?")) {
        const UChar32 c = wide[0];
        const UChar32 m = upper ? u_toupper(c) : u_tolower(c);
        if (m != c && m <= 0xFFFF) {
            const AnsiString back = WideToMultiByte(cp, WideString(1, static_cast<char16_t>(m)));
            if (back.size() == unit.size() && back != "?")
                mapped = back;
        }
    }
    return mapped;
}

// The case of every non-ASCII character of the code page, worked out once per character and thread: a unit of
// one byte (at its byte value) or two (at lead * 256 + trail) maps to a unit of as many bytes; 0 is not known yet.
class TCaseTable {
public:
    // The table of the current code page (the code page and its lead bytes are read once per call).
    void Select()
    {
        const Cardinal cp = GetACP();
        if (cp == m_cp)
            return;
        m_cp = cp;
        m_upperReachesAscii = -1;
        for (auto& units : m_units)
            units.clear();
        for (int b = 0; b < 256; ++b)
            m_lead[b] = IsDBCSLeadByteEx(cp, static_cast<Byte>(b));
    }
    bool IsLead(char c) const { return m_lead[static_cast<unsigned char>(c)]; }
    // Whether a single-byte character outside ASCII upper-cases to an ASCII one.
    bool UpperReachesAscii()
    {
        if (m_upperReachesAscii < 0) {
            m_upperReachesAscii = 0;
            for (int b = 0x80; b < 0x100; ++b) {
                char unit = static_cast<char>(b);
                Map(&unit, 1, true);
                if (static_cast<unsigned char>(unit) < 0x80)
                    m_upperReachesAscii = 1;
            }
        }
        return m_upperReachesAscii == 1;
    }

    void Map(char* unit, size_t n, bool upper)
    {
        auto& units = m_units[upper ? 1 : 0];
        if (units.empty())
            units.assign(0x10000, 0);
        const auto lead = static_cast<unsigned char>(unit[0]);
        const size_t key = n == 1 ? lead : (size_t(lead) << 8) | static_cast<unsigned char>(unit[1]);
        if (units[key] == 0) {
            const std::string mapped = MapUnitCase(m_cp, std::string_view(unit, n), upper);
            units[key] = n == 1 ? static_cast<unsigned char>(mapped[0])
                                : static_cast<std::uint16_t>((static_cast<unsigned char>(mapped[0]) << 8) |
                                                             static_cast<unsigned char>(mapped[1]));
        }
        const std::uint16_t mapped = units[key];
        if (n == 1) {
            unit[0] = static_cast<char>(mapped);
        } else {
            unit[0] = static_cast<char>(mapped >> 8);
            unit[1] = static_cast<char>(mapped & 0xFF);
        }
    }

private:
    Cardinal m_cp = 0;
    bool m_lead[256] = {};
    int m_upperReachesAscii = -1;  // not known yet
    std::vector<std::uint16_t> m_units[2];
};

TCaseTable& CaseTable()
{
    thread_local TCaseTable table;
    return table;
}

AnsiString MapCase(const AnsiString& s, bool upper)
{
    TCaseTable& table = CaseTable();
    AnsiString out(s);
    bool selected = false;
    for (size_t i = 0; i < out.size();) {
        const unsigned char b = static_cast<unsigned char>(out[i]);
        if (b < 0x80) {
            out[i] = upper ? AsciiUpper(out[i]) : AsciiLower(out[i]);
            ++i;
            continue;
        }
        if (!selected) {
            table.Select();
            selected = true;
        }
        const size_t n = table.IsLead(out[i]) && i + 1 < out.size() ? 2 : 1;
        table.Map(&out[i], n, upper);
        i += n;
    }
    return out;
}

// First match of pattern in s at or after from that starts on a character boundary.
size_t FindChars(std::string_view s, std::string_view pattern, size_t from)
{
    if (pattern.empty())
        return std::string_view::npos;
    // Byte matches found quickly; one counts when the characters walked from `from` reach its start.
    size_t boundary = from;
    for (size_t at = s.find(pattern, from); at != std::string_view::npos; at = s.find(pattern, at + 1)) {
        while (boundary < at)
            boundary += UnitLen(s, boundary);
        if (boundary == at)
            return at;
    }
    return std::string_view::npos;
}

// Sort weight of one character for the locale order: symbols < digits < letters < everything else.
struct SortKey {
    int group;
    int value;
    bool lower;
};

SortKey KeyAt(std::string_view s, size_t i, size_t n)
{
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (n == 2)
        return {3, (b << 8) | static_cast<unsigned char>(s[i + 1]), false};
    if (b >= 0x80)
        return {3, b << 8, false};
    if (b >= '0' && b <= '9')
        return {1, b, false};
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))
        return {2, static_cast<unsigned char>(AsciiUpper(static_cast<char>(b))), b >= 'a'};
    return {0, b, false};
}

int Sign(int v) { return (v > 0) - (v < 0); }

int LocaleCompare(std::string_view a, std::string_view b, bool caseTiebreak)
{
    size_t i = 0, j = 0;
    int caseOrder = 0;
    while (i < a.size() && j < b.size()) {
        const size_t na = UnitLen(a, i), nb = UnitLen(b, j);
        const SortKey ka = KeyAt(a, i, na), kb = KeyAt(b, j, nb);
        if (ka.group != kb.group)
            return Sign(ka.group - kb.group);
        if (ka.value != kb.value)
            return Sign(ka.value - kb.value);
        if (caseOrder == 0 && ka.lower != kb.lower)
            caseOrder = ka.lower ? -1 : 1;
        i += na;
        j += nb;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    if (caseTiebreak && caseOrder != 0)
        return caseOrder;
    return Sign(a.compare(b));
}

// Whether s upper-cased holds the upper-cased text at `at`, a character's start; isLead tells the code page's
// lead bytes. The case table (each thread's own, so finding it costs a call) is looked up only when a character
// outside ASCII must be mapped.
template <class IsLeadByte>
bool UpperMatchesAt(std::string_view s, size_t at, std::string_view upper, TCaseTable*& table, IsLeadByte isLead)
{
    size_t k = 0;
    for (size_t i = at; k < upper.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            if (AsciiUpper(s[i]) != upper[k])
                return false;
            ++i;
            ++k;
            continue;
        }
        const size_t n = isLead(s[i]) && i + 1 < s.size() ? 2 : 1;
        // A double-byte character stays one, its lead byte never an ASCII byte.
        if (n == 2 && static_cast<unsigned char>(upper[k]) < 0x80)
            return false;
        if (!table) {
            table = &CaseTable();
            table->Select();
        }
        char unit[2] = {s[i], n == 2 ? s[i + 1] : '\0'};
        table->Map(unit, n, true);
        for (size_t j = 0; j < n && k < upper.size(); ++j, ++k) {
            if (unit[j] != upper[k])
                return false;
        }
        i += n;
    }
    return true;
}

// Whether s upper-cased holds the upper-cased, non-empty text upper, no longer than s, at a character's start.
template <class IsLeadByte>
bool UpperOccursAtAnyCharacter(std::string_view s, std::string_view upper, IsLeadByte isLead)
{
    // Upper-casing keeps every character's length and a double-byte character's lead byte a lead byte, so the
    // characters of s start where those of its upper-cased copy would.
    const char first = upper[0];
    const bool asciiFirst = static_cast<unsigned char>(first) < 0x80;
    TCaseTable* table = nullptr;
    for (size_t at = 0; at + upper.size() <= s.size();) {
        const char c = s[at];
        if (static_cast<unsigned char>(c) < 0x80) {
            if (AsciiUpper(c) == first && UpperMatchesAt(s, at, upper, table, isLead))
                return true;
            ++at;
            continue;
        }
        const size_t n = isLead(c) && at + 1 < s.size() ? 2 : 1;
        // A double-byte character never upper-cases to an ASCII one.
        if (!(n == 2 && asciiFirst) && UpperMatchesAt(s, at, upper, table, isLead))
            return true;
        at += n;
    }
    return false;
}

// The same where upper starts with an ASCII byte and no other single-byte character upper-cases to one: a match
// starts only where s holds that byte in either case, and the bytes in between are stepped over quickly.
template <class IsLeadByte>
bool UpperOccursAtFirstByte(std::string_view s, std::string_view upper, IsLeadByte isLead)
{
    const char first = upper[0], lower = AsciiLower(first);
    const size_t last = s.size() - upper.size();
    size_t nextUpper = s.find(first);
    size_t nextLower = lower != first ? s.find(lower) : std::string_view::npos;
    size_t boundary = 0;  // a character's start at or before the next candidate
    TCaseTable* table = nullptr;
    for (;;) {
        const size_t at = std::min(nextUpper, nextLower);
        if (at == std::string_view::npos || at > last)
            return false;
        while (boundary < at)
            boundary += isLead(s[boundary]) && boundary + 1 < s.size() ? 2 : 1;
        if (boundary == at && UpperMatchesAt(s, at, upper, table, isLead))
            return true;
        if (at == nextUpper)
            nextUpper = s.find(first, at + 1);
        else
            nextLower = s.find(lower, at + 1);
    }
}

} // namespace

// ---- Settings -------------------------------------------------------------------------------------------------

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

void ResetFormatSettings() { FormatSettings() = TFormatSettings{}; }

void Abort() { throw EAbort("Operation aborted"); }

// ---- Trimming and case ----------------------------------------------------------------------------------------

AnsiString Trim(const AnsiString& s)
{
    size_t first = 0, last = s.size();
    while (first < last && IsBlank(s[first]))
        ++first;
    while (last > first && IsBlank(s[last - 1]))
        --last;
    return s.substr(first, last - first);
}

AnsiString TrimLeft(const AnsiString& s)
{
    size_t first = 0;
    while (first < s.size() && IsBlank(s[first]))
        ++first;
    return s.substr(first);
}

AnsiString TrimRight(const AnsiString& s)
{
    size_t last = s.size();
    while (last > 0 && IsBlank(s[last - 1]))
        --last;
    return s.substr(0, last);
}

AnsiString UpperCase(const AnsiString& s)
{
    AnsiString out(s);
    std::transform(out.begin(), out.end(), out.begin(), AsciiUpper);
    return out;
}

AnsiString LowerCase(const AnsiString& s)
{
    AnsiString out(s);
    std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
    return out;
}

AnsiString AnsiUpperCase(const AnsiString& s) { return MapCase(s, true); }

AnsiString AnsiLowerCase(const AnsiString& s) { return MapCase(s, false); }

// ---- Comparison -----------------------------------------------------------------------------------------------

Integer CompareStr(const AnsiString& s1, const AnsiString& s2)
{
    const size_t n = std::min(s1.size(), s2.size());
    for (size_t i = 0; i < n; ++i) {
        const int d = static_cast<unsigned char>(s1[i]) - static_cast<unsigned char>(s2[i]);
        if (d != 0)
            return d;
    }
    return static_cast<Integer>(s1.size()) - static_cast<Integer>(s2.size());
}

Integer CompareText(const AnsiString& s1, const AnsiString& s2)
{
    const size_t n = std::min(s1.size(), s2.size());
    for (size_t i = 0; i < n; ++i) {
        const int d = static_cast<unsigned char>(AsciiUpper(s1[i])) - static_cast<unsigned char>(AsciiUpper(s2[i]));
        if (d != 0)
            return d;
    }
    return static_cast<Integer>(s1.size()) - static_cast<Integer>(s2.size());
}

bool SameText(const AnsiString& s1, const AnsiString& s2)
{
    return s1.size() == s2.size() && CompareText(s1, s2) == 0;
}

Integer AnsiCompareStr(const AnsiString& s1, const AnsiString& s2) { return LocaleCompare(s1, s2, true); }

Integer AnsiCompareText(const AnsiString& s1, const AnsiString& s2)
{
    return LocaleCompare(AnsiUpperCase(s1), AnsiUpperCase(s2), false);
}

bool AnsiSameStr(const AnsiString& s1, const AnsiString& s2) { return s1 == s2; }

bool AnsiSameText(const AnsiString& s1, const AnsiString& s2) { return AnsiUpperCase(s1) == AnsiUpperCase(s2); }

// ---- Positions ------------------------------------------------------------------------------------------------

Integer Pos(const AnsiString& substr, const AnsiString& s)
{
    if (substr.empty())
        return 0;
    const size_t at = s.find(substr);
    return at == AnsiString::npos ? 0 : static_cast<Integer>(at) + 1;
}

Integer AnsiPos(const AnsiString& substr, const AnsiString& s)
{
    const size_t at = FindChars(s, substr, 0);
    return at == std::string_view::npos ? 0 : static_cast<Integer>(at) + 1;
}

TAnsiTextMatch::TAnsiTextMatch(const AnsiString& text, bool ignoreCase)
    : m_text(ignoreCase ? AnsiUpperCase(text) : text), m_ignoreCase(ignoreCase), m_codePage(GetACP())
{
    if (!ignoreCase)
        return;
    TCaseTable& table = CaseTable();
    table.Select();
    for (int b = 0; b < 256; ++b)
        m_lead[size_t(b)] = table.IsLead(static_cast<char>(b));
    m_byFirstByte = !m_text.empty() && static_cast<unsigned char>(m_text[0]) < 0x80 && !table.UpperReachesAscii();
}

bool TAnsiTextMatch::OccursIn(std::string_view s) const
{
    if (!m_ignoreCase)
        return FindChars(s, m_text, 0) != std::string_view::npos;
    if (m_text.empty() || s.size() < m_text.size())
        return false;
    if (GetACP() != m_codePage)
        return UpperOccursAtAnyCharacter(s, m_text, [](char c) { return IsLead(c); });
    const auto isLead = [this](char c) { return m_lead[static_cast<unsigned char>(c)]; };
    return m_byFirstByte ? UpperOccursAtFirstByte(s, m_text, isLead) : UpperOccursAtAnyCharacter(s, m_text, isLead);
}

bool TAnsiTextMatch::Equals(std::string_view s) const
{
    if (!m_ignoreCase)
        return s == m_text;
    if (s.size() != m_text.size())
        return false;
    TCaseTable* table = nullptr;
    return UpperMatchesAt(s, 0, m_text, table, [](char c) { return IsLead(c); });
}

AnsiString Copy(const AnsiString& s, Integer index, Integer count)
{
    if (index < 1)
        index = 1;
    if (count <= 0 || static_cast<size_t>(index) > s.size())
        return {};
    return s.substr(static_cast<size_t>(index) - 1, static_cast<size_t>(count));
}

void Delete(AnsiString& s, Integer index, Integer count)
{
    if (index < 1 || static_cast<size_t>(index) > s.size() || count <= 0)
        return;
    s.erase(static_cast<size_t>(index) - 1, static_cast<size_t>(count));
}

void Insert(const AnsiString& source, AnsiString& s, Integer index)
{
    size_t at = index < 1 ? 0 : static_cast<size_t>(index) - 1;
    at = std::min(at, s.size());
    s.insert(at, source);
}

AnsiString StringOfChar(char c, Integer count) { return count > 0 ? AnsiString(static_cast<size_t>(count), c) : ""; }

TReplaceFlags::TReplaceFlags(std::initializer_list<TReplaceFlag> flags)
{
    for (const TReplaceFlag f : flags)
        Bits |= f;
}

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags)
{
    if (oldPattern.empty())
        return s;
    const bool ignoreCase = flags.Contains(rfIgnoreCase);
    // Case mapping keeps every character's byte length, so positions in the mapped text hold in s.
    const AnsiString searchIn = ignoreCase ? AnsiUpperCase(s) : s;
    const AnsiString pattern = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
    AnsiString out;
    size_t from = 0;
    for (;;) {
        const size_t hit = FindChars(searchIn, pattern, from);
        if (hit == std::string_view::npos)
            break;
        out.append(s, from, hit - from);
        out += newPattern;
        from = hit + pattern.size();
        if (!flags.Contains(rfReplaceAll))
            break;
    }
    out.append(s, from, AnsiString::npos);
    return out;
}

// ---- Quoting --------------------------------------------------------------------------------------------------

AnsiString QuotedStr(const AnsiString& s) { return AnsiQuotedStr(s, '\''); }

AnsiString AnsiQuotedStr(const AnsiString& s, char quote)
{
    AnsiString out(1, quote);
    for (size_t i = 0; i < s.size();) {
        const size_t n = UnitLen(s, i);
        if (n == 1 && s[i] == quote)
            out += quote;
        out.append(s, i, n);
        i += n;
    }
    out += quote;
    return out;
}

AnsiString AnsiExtractQuotedStr(std::string_view& src, char quote)
{
    if (src.empty() || src[0] != quote)
        return {};
    AnsiString out;
    size_t i = 1;
    while (i < src.size()) {
        const size_t n = UnitLen(src, i);
        if (n == 1 && src[i] == quote) {
            if (i + 1 < src.size() && src[i + 1] == quote) {
                out += quote;
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        out.append(src.substr(i, n));
        i += n;
    }
    src.remove_prefix(i);
    return out;
}

AnsiString AnsiDequotedStr(const AnsiString& s, char quote)
{
    std::string_view rest(s);
    AnsiString out = AnsiExtractQuotedStr(rest, quote);
    const bool enclosed = !s.empty() && s.front() == quote && s.back() == quote;
    if ((out.empty() || rest.empty()) && !s.empty() && !enclosed)
        return s;
    return out;
}

// ---- Double-byte characters -----------------------------------------------------------------------------------

TMbcsByteType StrByteType(std::string_view s, Cardinal index)
{
    if (index >= s.size())
        return mbSingleByte;
    size_t i = 0;
    while (i < index)
        i += UnitLen(s, i);
    if (i > index)
        return mbTrailByte;
    return UnitLen(s, i) == 2 ? mbLeadByte : mbSingleByte;
}

TMbcsByteType ByteType(const AnsiString& s, Integer index)
{
    if (index < 1)
        return mbSingleByte;
    return StrByteType(s, static_cast<Cardinal>(index - 1));
}

Integer CharLength(const AnsiString& s, Integer index)
{
    if (index < 1 || static_cast<size_t>(index) > s.size())
        return 1;
    return static_cast<Integer>(UnitLen(s, static_cast<size_t>(index) - 1));
}

Integer NextCharIndex(const AnsiString& s, Integer index) { return index + CharLength(s, index); }

bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, Integer index)
{
    if (index < 1 || static_cast<size_t>(index) > s.size() || ByteType(s, index) != mbSingleByte)
        return false;
    return delimiters.find(s[static_cast<size_t>(index) - 1]) != AnsiString::npos;
}

Integer LastDelimiter(const AnsiString& delimiters, const AnsiString& s)
{
    Integer last = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t n = UnitLen(s, i);
        if (n == 1 && delimiters.find(s[i]) != AnsiString::npos)
            last = static_cast<Integer>(i) + 1;
        i += n;
    }
    return last;
}

bool CharInSet(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }
