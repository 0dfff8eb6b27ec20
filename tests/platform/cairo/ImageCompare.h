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

// As CompareImages, but a pixel of either picture also matches a pixel up to radius away in the other: glyphs
// hinted a pixel to one side do not count, while a control that is missing or moved still does.
TImageDifference CompareImagesNearby(const TPixelBuffer& expected, const TPixelBuffer& actual, Integer tolerance,
                                     Integer radius);
