// Comparing pictures that may differ a little where glyphs are hinted differently.
#pragma once

#include "platform/graphics/PixelBuffer.h"

#include <algorithm>
#include <cstdlib>

struct TImageDifference {
    bool SameSize = true;
    Integer Differing = 0;  // pixels with a channel further apart than the tolerance
    Integer Largest = 0;    // the largest channel difference
    Integer Pixels = 0;

    // At most fraction of the pixels differ.
    bool Within(double fraction) const { return SameSize && Differing <= fraction * Pixels; }
};

namespace ImageCompareDetail {

inline Integer ChannelDistance(Cardinal a, Cardinal b)
{
    return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                     std::abs(GetBValue(a) - GetBValue(b))});
}

// The smallest channel distance from the pixel of one picture to the pixels around the same place in the other.
inline Integer NearestDistance(const TPixelBuffer& from, const TPixelBuffer& to, Integer x, Integer y, Integer radius)
{
    const Cardinal pixel = from.Get(x, y);
    Integer best = 256;
    for (Integer dy = -radius; dy <= radius; ++dy)
        for (Integer dx = -radius; dx <= radius; ++dx)
            if (to.Contains(x + dx, y + dy))
                best = std::min(best, ChannelDistance(pixel, to.Get(x + dx, y + dy)));
    return best;
}

} // namespace ImageCompareDetail

// Pixels with a channel further apart than tolerance from every pixel up to radius away in the other picture,
// either way: glyphs hinted a pixel to one side do not count, while a control that is missing or moved still does.
inline TImageDifference CompareImagesNearby(const TPixelBuffer& expected, const TPixelBuffer& actual,
                                            Integer tolerance, Integer radius)
{
    TImageDifference difference;
    if (expected.Width() != actual.Width() || expected.Height() != actual.Height()) {
        difference.SameSize = false;
        return difference;
    }
    difference.Pixels = expected.Width() * expected.Height();
    for (Integer y = 0; y < expected.Height(); ++y)
        for (Integer x = 0; x < expected.Width(); ++x) {
            const Integer delta = std::max(ImageCompareDetail::NearestDistance(expected, actual, x, y, radius),
                                           ImageCompareDetail::NearestDistance(actual, expected, x, y, radius));
            difference.Largest = std::max(difference.Largest, delta);
            if (delta > tolerance)
                ++difference.Differing;
        }
    return difference;
}

// Pixels with a channel further apart than tolerance.
inline TImageDifference CompareImages(const TPixelBuffer& expected, const TPixelBuffer& actual, Integer tolerance)
{
    return CompareImagesNearby(expected, actual, tolerance, 0);
}
