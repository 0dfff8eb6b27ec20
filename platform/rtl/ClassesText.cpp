#include "platform/rtl/ClassesText.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <algorithm>

namespace yr_classes {

namespace {

bool IsBlank(unsigned char c)
{
    return c >= 1 && c <= ' ';
}

// Length of the character starting at s[i]: two for a lead byte followed by a trail byte.
size_t CharLength(std::string_view s, size_t i)
{
    if (i + 1 < s.size() && IsDBCSLeadByte(static_cast<Byte>(s[i])))
        return 2;
    return 1;
}

unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

} // namespace

size_t FindByte(std::string_view s, char c)
{
    for (size_t i = 0; i < s.size(); i += CharLength(s, i))
        if (s[i] == c)
            return i;
    return std::string_view::npos;
}

std::vector<AnsiString> SplitLines(std::string_view text)
{
    std::vector<AnsiString> lines;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n')
            ++i;
        lines.emplace_back(text.substr(start, i - start));
        if (i < text.size() && text[i] == '\r')
            ++i;
        if (i < text.size() && text[i] == '\n')
            ++i;
    }
    return lines;
}

void ReplaceLines(TStrings& strings, const std::vector<AnsiString>& lines)
{
    strings.BeginUpdate();
    try {
        strings.Clear();
        for (const AnsiString& line : lines)
            strings.Add(line);
    } catch (...) {
        strings.EndUpdate();
        throw;
    }
    strings.EndUpdate();
}

AnsiString QuoteText(std::string_view s, char quote)
{
    AnsiString result(1, quote);
    for (size_t i = 0; i < s.size();) {
        const size_t n = CharLength(s, i);
        if (n == 1 && s[i] == quote)
            result += quote;
        result.append(s.substr(i, n));
        i += n;
    }
    result += quote;
    return result;
}

namespace {

bool NeedsQuotes(std::string_view s, char delimiter, char quote, bool strict)
{
    for (size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        const char c = s[i];
        if (c == quote || c == delimiter || c == '\0')
            return true;
        if (!strict && IsBlank(static_cast<unsigned char>(c)))
            return true;
    }
    return false;
}

// Reads a quoted item starting at text[i] (the opening quote); pairs of quotes stand for one. An item
// without its closing quote runs to the end of the text.
AnsiString ExtractQuoted(std::string_view text, size_t& i, char quote)
{
    AnsiString result;
    ++i;
    while (i < text.size()) {
        const size_t n = CharLength(text, i);
        if (n == 1 && text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                result += quote;
                i += 2;
                continue;
            }
            ++i;
            return result;
        }
        result.append(text.substr(i, n));
        i += n;
    }
    return result;
}

} // namespace

AnsiString JoinDelimited(const TStrings& strings, char delimiter, char quote, bool strict)
{
    const Integer count = strings.Count();
    if (count == 1 && strings.Strings(0).empty())
        return AnsiString(2, quote);
    AnsiString result;
    for (Integer i = 0; i < count; ++i) {
        if (i > 0)
            result += delimiter;
        const AnsiString s = strings.Strings(i);
        result += NeedsQuotes(s, delimiter, quote, strict) ? QuoteText(s, quote) : s;
    }
    return result;
}

std::vector<AnsiString> SplitDelimited(std::string_view text, char delimiter, char quote, bool strict)
{
    std::vector<AnsiString> items;
    const auto skipBlanks = [&](size_t& i) {
        if (strict)
            return;
        while (i < text.size() && IsBlank(static_cast<unsigned char>(text[i])))
            ++i;
    };
    size_t i = 0;
    skipBlanks(i);
    while (i < text.size()) {
        if (text[i] == quote) {
            items.push_back(ExtractQuoted(text, i, quote));
        } else {
            const size_t start = i;
            while (i < text.size() && text[i] != delimiter &&
                   (strict || !IsBlank(static_cast<unsigned char>(text[i]))))
                i += CharLength(text, i);
            items.emplace_back(text.substr(start, i - start));
        }
        skipBlanks(i);
        if (i < text.size() && text[i] == delimiter) {
            // A delimiter at the very end stands before one more, empty, item.
            if (i + 1 == text.size())
                items.emplace_back();
            ++i;
            skipBlanks(i);
        }
    }
    return items;
}

Integer CompareTextIgnoringCase(const AnsiString& a, const AnsiString& b)
{
    return AnsiCompareText(a, b);
}

Integer CompareTextCaseSensitive(const AnsiString& a, const AnsiString& b)
{
    return AnsiCompareStr(a, b);
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

AnsiString FormatInteger(const char* format, Int64 value)
{
    AnsiString result(format);
    const size_t p = result.find("%d");
    if (p != AnsiString::npos)
        result.replace(p, 2, std::to_string(value));
    return result;
}

AnsiString FormatText(const char* format, std::initializer_list<std::string_view> values)
{
    AnsiString result;
    auto next = values.begin();
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && next != values.end()) {
            result.append(*next++);
            ++p;
        } else {
            result += *p;
        }
    }
    return result;
}

std::string LocalPath(const AnsiString& fileName)
{
    return MapPath(fileName);
}

} // namespace yr_classes
