// Text helpers shared by the Classes units (not part of the public interface).
#pragma once

#include "platform/rtl/System.h"

#include <string_view>
#include <vector>

class TStrings;

namespace yr_classes {

// Position of byte c in s, stepping over double-byte characters of the ANSI code page; npos when absent.
size_t FindByte(std::string_view s, char c);
// The class library's text splitting: CRLF, LF and lone CR each end a line; no empty line after the last break.
std::vector<AnsiString> SplitLines(std::string_view text);
// The class library's delimited form: items quoted when they hold the quote, the delimiter or (unless
// strict) blanks; a single empty item is written as two quotes.
AnsiString JoinDelimited(const TStrings& strings, char delimiter, char quote, bool strict);
std::vector<AnsiString> SplitDelimited(std::string_view text, char delimiter, char quote, bool strict);
// Replaces the lines of strings with lines, inside one update block (closed again should Add throw).
void ReplaceLines(TStrings& strings, const std::vector<AnsiString>& lines);
// Doubles the quote inside s and wraps s in it.
AnsiString QuoteText(std::string_view s, char quote);

// The locale's order (AnsiCompareText / AnsiCompareStr), as string lists compare.
Integer CompareTextIgnoringCase(const AnsiString& a, const AnsiString& b);
Integer CompareTextCaseSensitive(const AnsiString& a, const AnsiString& b);
// ASCII case folding: the rule for identifiers (component, class, property and method names).
bool SameTextIgnoringCase(std::string_view a, std::string_view b);
// Replaces the one %d in format with value.
AnsiString FormatInteger(const char* format, Int64 value);
// Replaces the %s placeholders of format with the values in order.
AnsiString FormatText(const char* format, std::initializer_list<std::string_view> values);

// A path from settings or code, as a file name of this machine.
std::string LocalPath(const AnsiString& fileName);

} // namespace yr_classes
