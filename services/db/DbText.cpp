#include "services/db/DbText.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <algorithm>

bool IsAsciiText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string DbTextToUtf8(std::string_view text, Cardinal codePage)
{
    if (IsAsciiText(text))
        return std::string(text);
    return AnsiToUtf8(text, codePage);
}

AnsiString DbTextFromUtf8(std::string_view utf8, Cardinal codePage)
{
    if (IsAsciiText(utf8))
        return AnsiString(utf8);
    return Utf8ToAnsi(utf8, codePage);
}

Integer DbTextSize(std::string_view text) { return static_cast<Integer>(text.size()); }

Integer DbUtf8TextSize(std::string_view utf8, Cardinal codePage)
{
    if (IsAsciiText(utf8))
        return static_cast<Integer>(utf8.size());
    return DbTextSize(Utf8ToAnsi(utf8, codePage));
}

bool DbTextFits(std::string_view text, Integer declaredSize)
{
    return declaredSize <= 0 || DbTextSize(text) <= declaredSize;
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
