// Where DrawText puts text: lines from line breaks and word breaking, alignment, end ellipsis, tab expansion
// and prefix characters, measured by the backend's own text widths. The rules follow the system's DrawText:
//   - without DT_SINGLELINE, CR, LF and CR LF break lines (a break at the very end adds no line);
//   - DT_WORDBREAK breaks at blanks and tabs, and before and after every double-byte character (unless
//     DT_NOFULLWIDTHCHARBREAK); blanks at a break are dropped; a word wider than the rectangle stays whole on
//     its own line, except with DT_EDITCONTROL, which breaks it between characters;
//   - DT_END_ELLIPSIS (and the word and path variants, treated alike) cut a line wider than the rectangle to
//     the characters that fit before "..."; with word breaking only the text's last line gets the dots, a
//     wider word elsewhere is just cut;
//   - DT_EXPANDTABS puts tab stops every 8 average character widths, or every N with DT_TABSTOP, N being
//     bits 8..15 of the format (those bits then mean no other flag, so DT_NOPREFIX cannot be combined);
//   - unless DT_NOPREFIX, "&x" draws x underlined and "&&" draws "&" (DT_HIDEPREFIX: no underline);
//   - DT_VCENTER and DT_BOTTOM apply to single lines only; lines are one text height apart.
#pragma once

#include "platform/rtl/Types.h"

#include <functional>
#include <string_view>
#include <vector>

// One piece of text drawn at a point (the top-left corner of its first character cell).
struct TTextRun {
    TPoint Origin;
    AnsiString Text;
    Integer Underline = -1;  // byte offset of the underlined (prefixed) character, -1 for none

    bool operator==(const TTextRun&) const = default;
};

struct TTextLayout {
    std::vector<TTextRun> Runs;
    Integer Height = 0;  // what DrawText answers
    TRect Bounds;        // what DT_CALCRECT makes of the rectangle
};

struct TTextMeasure {
    std::function<Integer(std::string_view)> Width;
    Integer LineHeight = 0;
    Integer AveCharWidth = 0;
};

TTextLayout LayoutText(std::string_view text, const TRect& rect, Cardinal format, const TTextMeasure& measure);
// Bytes of the character starting at pos: 2 for a lead byte with its trail byte in the ANSI code page, else 1.
size_t CharLengthAt(std::string_view text, size_t pos);
