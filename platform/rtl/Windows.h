// Code pages: the process's ANSI code page and conversions between byte text and wide text.
#pragma once

#include "platform/rtl/System.h"

#include <string_view>

constexpr Cardinal CP_ACP = 0;
constexpr Cardinal CP_UTF8 = 65001;

// The process's ANSI code page (936 unless set otherwise).
Cardinal GetACP();
// Tests and settings may choose another one (936, 950, 437, 1252).
void SetACP(Cardinal codePage);

// True when byte starts a double-byte character in the code page (936 and 950; 0 means the ANSI one).
bool IsDBCSLeadByteEx(Cardinal codePage, Byte byte);
bool IsDBCSLeadByte(Byte byte);

// Byte text in codePage to UTF-16; invalid bytes become U+FFFD-free "?" per the Windows tables.
WideString MultiByteToWide(Cardinal codePage, std::string_view text);
// UTF-16 to byte text in codePage; characters the code page lacks become "?".
AnsiString WideToMultiByte(Cardinal codePage, std::u16string_view text);

// Conveniences at the Linux edges.
std::string AnsiToUtf8(std::string_view text, Cardinal codePage = CP_ACP);
AnsiString Utf8ToAnsi(std::string_view utf8, Cardinal codePage = CP_ACP);
std::string WideToUtf8(std::u16string_view text);
WideString Utf8ToWide(std::string_view utf8);
