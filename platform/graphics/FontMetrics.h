// The text metrics of the backends that have no real fonts (the recording and the in-memory bitmap backend).
// They are simple and fixed so that tests can compute every position:
//   character height c = -Height for a negative Height, Height for a positive one (no internal leading),
//   12 for Height 0; text height = c, ascent = c - c / 5, descent = c / 5;
//   a single-byte character is w = (c + 2) / 2 pixels wide, or the font's own average width when it fixes one
//   (a font made from a LOGFONT with lfWidth); a double-byte character of the ANSI code page is 2w wide, so
//   every byte of text counts w; face name, weight and slant change nothing.
// The default form font (SimSun, Height -12) thus gives "0" a width of 7 and "分" a width of 14.
#pragma once

#include "platform/graphics/DrawState.h"
#include "platform/rtl/Types.h"

#include <string_view>

struct TFontMetrics {
    Integer Height = 0;
    Integer Ascent = 0;
    Integer Descent = 0;
    Integer AveCharWidth = 0;
    Integer MaxCharWidth = 0;
};

TFontMetrics SimpleFontMetrics(const TFontSpec& font);
TSize SimpleTextExtent(const TFontSpec& font, std::string_view text);
