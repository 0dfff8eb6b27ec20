#include "services/db/DbText.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// UTF-16 as UTF-8, appended; a lone surrogate becomes U+FFFD, as the conversion service writes it.
void AppendUtf8(std::u16string_view text, std::string& out)
{
    out.reserve(out.size() + text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            const bool pair = c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            c = pair ? 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00) : 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

} // namespace

bool IsAsciiText(std::string_view text)
{
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    return std::all_of(text.begin() + i, text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void DbTextToUtf8(std::string_view text, Cardinal codePage, std::string& utf8)
{
    if (IsAsciiText(text)) {
        utf8.assign(text);
        return;
    }
    utf8.clear();
    AppendUtf8(MultiByteToWide(codePage, text), utf8);
}

std::string DbTextToUtf8(std::string_view text, Cardinal codePage)
{
    std::string utf8;
    DbTextToUtf8(text, codePage, utf8);
    return utf8;
}

AnsiString DbTextFromUtf8(std::string_view utf8, Cardinal codePage)
{
    if (IsAsciiText(utf8))
        return AnsiString(utf8);
    return Utf8ToAnsi(utf8, codePage);
}

Integer DbUtf8TextSize(std::string_view utf8, Cardinal codePage)
{
    if (IsAsciiText(utf8))
        return static_cast<Integer>(utf8.size());
    return DbTextSize(Utf8ToAnsi(utf8, codePage));
}

void CheckDbTextSize(std::string_view text, Integer declaredSize, std::string_view fieldName)
{
    if (DbTextFits(text, declaredSize))
        return;
    throw EDatabaseError("Field '" + std::string(fieldName) + "' takes at most " + std::to_string(declaredSize) +
                         " bytes; the value has " + std::to_string(DbTextSize(text)));
}

AnsiString DbTextTruncate(std::string_view text, Integer size, Cardinal codePage)
{
    if (size <= 0)
        return {};
    if (DbTextSize(text) <= size)
        return AnsiString(text);
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t width = IsDBCSLeadByteEx(codePage, static_cast<Byte>(text[end])) ? 2 : 1;
        if (end + width > static_cast<std::size_t>(size))
            break;
        end += width;
    }
    return AnsiString(text.substr(0, end));
}
