#include "platform/graphics/FontMetrics.h"

#include <algorithm>

TFontMetrics SimpleFontMetrics(const TFontSpec& font)
{
    const Integer c = font.Height < 0 ? -font.Height : font.Height == 0 ? 12 : font.Height;
    const Integer w = font.Width > 0 ? font.Width : std::max(1, (c + 2) / 2);
    TFontMetrics metrics;
    metrics.Height = c;
    metrics.Descent = c / 5;
    metrics.Ascent = c - metrics.Descent;
    metrics.AveCharWidth = w;
    metrics.MaxCharWidth = 2 * w;
    return metrics;
}

TSize SimpleTextExtent(const TFontSpec& font, std::string_view text)
{
    const TFontMetrics metrics = SimpleFontMetrics(font);
    return TSize{static_cast<Integer>(text.size()) * metrics.AveCharWidth, metrics.Height};
}
