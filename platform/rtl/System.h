// Basic types of the run-time library.
#pragma once

#include <cstdint>
#include <string>

using Byte = std::uint8_t;
using ShortInt = std::int8_t;
using Word = std::uint16_t;
using SmallInt = std::int16_t;
using Smallint = SmallInt;
using Integer = std::int32_t;
using LongInt = std::int32_t;
using Cardinal = std::uint32_t;
using LongWord = std::uint32_t;
using Int64 = std::int64_t;
using Boolean = bool;
using Double = double;
using Single = float;
using Extended = long double;

// Text in the process's ANSI code page (bytes), and UTF-16 wide text.
using AnsiString = std::string;
using WideString = std::u16string;
using WideChar = char16_t;
using AnsiChar = char;

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;
