// Texts cross the database layer as byte text in the database code page (GB, 936) and rest in the files as
// UTF-8. Sizes are counted as the system counts them: in bytes of the code page.
#pragma once

#include "platform/rtl/System.h"

#include <string_view>

// Code-page text to UTF-8 and back; plain ASCII passes unconverted.
std::string DbTextToUtf8(std::string_view text, Cardinal codePage);
// The same into a buffer kept by the caller (its room is reused).
void DbTextToUtf8(std::string_view text, Cardinal codePage, std::string& utf8);
AnsiString DbTextFromUtf8(std::string_view utf8, Cardinal codePage);

// Bytes the text takes in the code page (text given in the code page).
inline Integer DbTextSize(std::string_view text) { return static_cast<Integer>(text.size()); }
// Bytes a stored UTF-8 text takes once converted to the code page.
Integer DbUtf8TextSize(std::string_view utf8, Cardinal codePage);
// True when the text fits a declared size; a size of 0 or less means no limit.
inline bool DbTextFits(std::string_view text, Integer declaredSize)
{
    return declaredSize <= 0 || DbTextSize(text) <= declaredSize;
}
// Raises EDatabaseError naming the field when the text does not fit its declared size.
void CheckDbTextSize(std::string_view text, Integer declaredSize, std::string_view fieldName);
// The text cut to at most size bytes without splitting a double-byte character.
AnsiString DbTextTruncate(std::string_view text, Integer size, Cardinal codePage);

// True when every byte is 7-bit ASCII.
bool IsAsciiText(std::string_view text);
