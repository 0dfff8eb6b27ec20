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

// The two conversions above are the process's conversion services. A code-page patch may put wrappers in front
// of them for the whole process (nullptr puts the plain service back); a wrapper reaches the plain services
// through the Plain* functions.
using TMultiByteToWideService = WideString (*)(Cardinal codePage, std::string_view text);
using TWideToMultiByteService = AnsiString (*)(Cardinal codePage, std::u16string_view text);
void SetConversionServices(TMultiByteToWideService toWide, TWideToMultiByteService toMultiByte);
WideString PlainMultiByteToWide(Cardinal codePage, std::string_view text);
AnsiString PlainWideToMultiByte(Cardinal codePage, std::u16string_view text);

// Libraries loaded by name at run time. A plain name is searched for in the running program's folder, then in
// the Windows system folder "C:\Windows\System32\" and the Windows folder "C:\Windows\" (through the path
// service); a name with a folder must be absolute. The current folder and PATH are never searched, so that no
// folder a user happens to stand in chooses the code that runs. nullptr when nothing loads.
using HMODULE = void*;
HMODULE LoadLibrary(const AnsiString& fileName);
void* GetProcAddress(HMODULE module, const AnsiString& procName);
bool FreeLibrary(HMODULE module);

// Conveniences at the Linux edges.
std::string AnsiToUtf8(std::string_view text, Cardinal codePage = CP_ACP);
AnsiString Utf8ToAnsi(std::string_view utf8, Cardinal codePage = CP_ACP);
std::string WideToUtf8(std::u16string_view text);
WideString Utf8ToWide(std::string_view utf8);
