// The GB/BIG5 conversion of the outside library "Vklanguage.dll": simplified-Chinese GB text (code page 936)
// becomes traditional-Chinese BIG5 text (code page 950) and back. Each text is decoded from its code page,
// its characters are turned into the other script (ICU's "Hans-Hant" and "Hant-Hans" transforms) and the
// result is encoded in the other code page; a character the target code page lacks becomes "?".
//
// The same conversion writes the installation's "Language" table file, one entry per double-byte character.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

std::string ConvertGBTextToBIG5(std::string_view gb);
std::string ConvertBIG5TextToGB(std::string_view big5);

// The table file: a "[BIG5]" section with one line "BIG5<code>=$<GB code>" per BIG5 index, then a "[GB]"
// section with one line "GB<code>=$<BIG5 code>" per GB index (codes as four upper-case hexadecimal digits;
// "0000" where the character has no counterpart of its own).
void WriteLanguageTable(std::ostream& out);
