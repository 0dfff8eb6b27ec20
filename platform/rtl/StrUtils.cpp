/*
 * String helpers that come in two kinds. Some count or compare plain bytes, while those built on
 * CharStarts or OnBoundary respect double-byte characters of the ANSI code page. CharStarts turns
 * character numbers into byte offsets for AnsiMidStr, which also serves AnsiLeftStr and
 * AnsiRightStr. Positions passed in and returned are 1-based as in Pascal, but AnsiIndexStr and
 * AnsiIndexText count from 0.
 */
#include "platform/rtl/StrUtils.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <vector>

namespace {

// Byte offsets where each character starts.
std::vector<size_t> CharStarts(const AnsiString& text)
{
    // CharLength takes a 1-based position, hence the + 1. The size of the result is the number of
    // characters.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i += static_cast<size_t>(CharLength(text, static_cast<Integer>(i) + 1)))
        starts.push_back(i);
    return starts;
}

// True when byte offset at (0-based) is the start of a character or the end of the text.
bool OnBoundary(const AnsiString& text, size_t at)
{
    // Rejects an offset that falls between the two bytes of one character.
    return at >= text.size() || ByteType(text, static_cast<Integer>(at) + 1) != mbTrailByte;
}

} // namespace

AnsiString LeftStr(const AnsiString& text, Integer count) { return Copy(text, 1, count); }

AnsiString RightStr(const AnsiString& text, Integer count)
{
    if (count <= 0)
        return {};
    // Counts bytes, so the cut can fall inside a double-byte character; AnsiRightStr counts
    // characters.
    const size_t n = std::min(text.size(), static_cast<size_t>(count));
    return text.substr(text.size() - n);
}

AnsiString MidStr(const AnsiString& text, Integer start, Integer count) { return Copy(text, start, count); }

AnsiString AnsiMidStr(const AnsiString& text, Integer start, Integer count)
{
    const std::vector<size_t> starts = CharStarts(text);
    if (start < 1)
        start = 1;
    if (count <= 0 || static_cast<size_t>(start) > starts.size())
        return {};
    const size_t first = starts[static_cast<size_t>(start) - 1];
    // The 0-based index of the first character after the piece. With 4 characters, start 2 and
    // count 2 give 3, so the piece ends where the fourth begins; count 3 gives 4, past the list,
    // and the end of the text is used. Working in size_t keeps a huge count from overflowing.
    const size_t lastChar = static_cast<size_t>(start) - 1 + static_cast<size_t>(count);
    const size_t end = lastChar < starts.size() ? starts[lastChar] : text.size();
    return text.substr(first, end - first);
}

AnsiString AnsiLeftStr(const AnsiString& text, Integer count) { return AnsiMidStr(text, 1, count); }

AnsiString AnsiRightStr(const AnsiString& text, Integer count)
{
    const Integer chars = static_cast<Integer>(CharStarts(text).size());
    if (count <= 0)
        return {};
    // With 5 characters and count 2 the piece starts at character 4. A count above the length
    // starts at 1 and gives the whole text.
    return AnsiMidStr(text, std::max(chars - count + 1, 1), count);
}

AnsiString DupeString(const AnsiString& text, Integer count)
{
    AnsiString out;
    for (Integer i = 0; i < count; ++i)
        out += text;
    return out;
}

AnsiString ReverseString(const AnsiString& text) { return AnsiString(text.rbegin(), text.rend()); }

AnsiString AnsiReverseString(const AnsiString& text)
{
    const std::vector<size_t> starts = CharStarts(text);
    AnsiString out;
    out.reserve(text.size());
    // The test compares k before lowering it, so the loop handles index 0 and then stops, although
    // k is unsigned. Copying whole characters keeps their bytes in order.
    for (size_t k = starts.size(); k-- > 0;) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        out.append(text, starts[k], end - starts[k]);
    }
    return out;
}

AnsiString StuffString(const AnsiString& text, Integer start, Integer length, const AnsiString& subText)
{
    // Positions are in bytes: "abcdef" with start 3, length 2 and "X" gives "abXef". A negative
    // length counts as 0, which makes it an insertion.
    return Copy(text, 1, start - 1) + subText + Copy(text, start + std::max(length, 0));
}

AnsiString AnsiReplaceStr(const AnsiString& text, const AnsiString& fromText, const AnsiString& toText)
{
    return StringReplace(text, fromText, toText, rfReplaceAll);
}

AnsiString AnsiReplaceText(const AnsiString& text, const AnsiString& fromText, const AnsiString& toText)
{
    return StringReplace(text, fromText, toText, {rfReplaceAll, rfIgnoreCase});
}

bool AnsiStartsStr(const AnsiString& subText, const AnsiString& text)
{
    // The boundary test refuses a match that ends on the first half of a double-byte character.
    return text.size() >= subText.size() && text.compare(0, subText.size(), subText) == 0 &&
           OnBoundary(text, subText.size());
}

bool AnsiEndsStr(const AnsiString& subText, const AnsiString& text)
{
    if (text.size() < subText.size())
        return false;
    const size_t at = text.size() - subText.size();
    // The second byte of a character can equal an ASCII one such as "\", so equal bytes alone do
    // not prove that the text ends with subText.
    return text.compare(at, subText.size(), subText) == 0 && OnBoundary(text, at);
}

bool AnsiStartsText(const AnsiString& subText, const AnsiString& text)
{
    // Both texts are put in upper case first, so the boundary test runs on the converted text.
    return AnsiStartsStr(AnsiUpperCase(subText), AnsiUpperCase(text));
}

bool AnsiEndsText(const AnsiString& subText, const AnsiString& text)
{
    return AnsiEndsStr(AnsiUpperCase(subText), AnsiUpperCase(text));
}

bool AnsiContainsStr(const AnsiString& text, const AnsiString& subText) { return AnsiPos(subText, text) > 0; }

bool AnsiContainsText(const AnsiString& text, const AnsiString& subText)
{
    return AnsiPos(AnsiUpperCase(subText), AnsiUpperCase(text)) > 0;
}

Integer AnsiIndexStr(const AnsiString& text, std::initializer_list<AnsiString> values)
{
    // The first match wins when a value is listed twice; -1 means none matched.
    Integer index = 0;
    for (const AnsiString& v : values) {
        if (AnsiSameStr(text, v))
            return index;
        ++index;
    }
    return -1;
}

Integer AnsiIndexText(const AnsiString& text, std::initializer_list<AnsiString> values)
{
    Integer index = 0;
    for (const AnsiString& v : values) {
        if (AnsiSameText(text, v))
            return index;
        ++index;
    }
    return -1;
}

bool AnsiMatchStr(const AnsiString& text, std::initializer_list<AnsiString> values)
{
    return AnsiIndexStr(text, values) >= 0;
}

bool AnsiMatchText(const AnsiString& text, std::initializer_list<AnsiString> values)
{
    return AnsiIndexText(text, values) >= 0;
}

Integer PosEx(const AnsiString& substr, const AnsiString& s, Integer offset)
{
    // An empty substr is never found, unlike in std::string::find, and an offset outside the text
    // gives 0 instead of an error.
    if (substr.empty() || offset < 1 || static_cast<size_t>(offset) > s.size())
        return 0;
    // Compares bytes from offset on: "a" in "banana" from 3 is found at index 3, and the answer is
    // 4.
    const size_t at = s.find(substr, static_cast<size_t>(offset) - 1);
    return at == AnsiString::npos ? 0 : static_cast<Integer>(at) + 1;
}

AnsiString IfThen(bool condition, const AnsiString& ifTrue, const AnsiString& ifFalse)
{
    return condition ? ifTrue : ifFalse;
}

std::vector<AnsiString> SplitTrimmed(const AnsiString& text, char separator)
{
    std::vector<AnsiString> items;
    // Gives one item more than there are separators, empty ones included: "a, b," gives "a", "b"
    // and "", and an empty text gives a single empty item.
    for (size_t start = 0;;) {
        const auto end = text.find(separator, start);
        items.push_back(Trim(text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start)));
        if (end == AnsiString::npos)
            return items;
        start = end + 1;
    }
}
