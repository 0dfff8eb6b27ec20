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
