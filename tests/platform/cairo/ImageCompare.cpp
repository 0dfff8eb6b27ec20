#include "ImageCompare.h"

#include <algorithm>
#include <cstdlib>

TImageDifference CompareImages(const TPixelBuffer& expected, const TPixelBuffer& actual, Integer tolerance)
{
    TImageDifference difference;
    if (expected.Width() != actual.Width() || expected.Height() != actual.Height()) {
        difference.SameSize = false;
        return difference;
    }
    difference.Pixels = expected.Width() * expected.Height();
    for (Integer y = 0; y < expected.Height(); ++y)
        for (Integer x = 0; x < expected.Width(); ++x) {
            const Cardinal a = expected.Get(x, y), b = actual.Get(x, y);
            const Integer delta =
                std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                          std::abs(GetBValue(a) - GetBValue(b))});
            difference.Largest = std::max(difference.Largest, delta);
            if (delta > tolerance)
                ++difference.Differing;
        }
    return difference;
}

namespace {

Integer ChannelDistance(Cardinal a, Cardinal b)
{
    return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                     std::abs(GetBValue(a) - GetBValue(b))});
}

// The smallest channel distance from the pixel of one picture to the pixels around the same place in the other.
Integer NearestDistance(const TPixelBuffer& from, const TPixelBuffer& to, Integer x, Integer y, Integer radius)
{
    const Cardinal pixel = from.Get(x, y);
    Integer best = 256;
    for (Integer dy = -radius; dy <= radius; ++dy)
        for (Integer dx = -radius; dx <= radius; ++dx)
            if (to.Contains(x + dx, y + dy))
                best = std::min(best, ChannelDistance(pixel, to.Get(x + dx, y + dy)));
    return best;
}

} // namespace

TImageDifference CompareImagesNearby(const TPixelBuffer& expected, const TPixelBuffer& actual, Integer tolerance,
                                     Integer radius)
{
    TImageDifference difference;
    if (expected.Width() != actual.Width() || expected.Height() != actual.Height()) {
        difference.SameSize = false;
        return difference;
    }
    difference.Pixels = expected.Width() * expected.Height();
    for (Integer y = 0; y < expected.Height(); ++y)
        for (Integer x = 0; x < expected.Width(); ++x) {
            const Integer delta = std::max(NearestDistance(expected, actual, x, y, radius),
                                           NearestDistance(actual, expected, x, y, radius));
            difference.Largest = std::max(difference.Largest, delta);
            if (delta > tolerance)
                ++difference.Differing;
        }
    return difference;
}
