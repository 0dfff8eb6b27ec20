// Comparing pictures that may differ a little where glyphs are hinted differently.
#pragma once

#include "platform/graphics/PixelBuffer.h"

struct TImageDifference {
    bool SameSize = true;
    Integer Differing = 0;  // pixels with a channel further apart than the tolerance
    Integer Largest = 0;    // the largest channel difference
    Integer Pixels = 0;

    // At most fraction of the pixels differ.
    bool Within(double fraction) const { return SameSize && Differing <= fraction * Pixels; }
};

TImageDifference CompareImages(const TPixelBuffer& expected, const TPixelBuffer& actual, Integer tolerance);
