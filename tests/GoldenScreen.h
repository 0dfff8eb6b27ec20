// The stored pictures of the program's windows at their default size, under tests/golden/. A window drawn now is
// compared with its picture with a small tolerance: glyphs hinted a pixel aside or a little lighter do not count,
// a control that is missing, moved or clipped does. After a deliberate change of what a window shows, write every
// picture again with
//     YR_UPDATE_GOLDEN=1 ctest --test-dir build -R GoldenScreen
// and look at each before keeping it. A failing comparison leaves the picture it got beside the stored one
// (NAME.actual.png in the build folder).
#pragma once

#include "ImageCompare.h"

#include "platform/graphics/PngSnapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline constexpr Integer kGoldenChannelTolerance = 64;
inline constexpr Integer kGoldenRadius = 1;
inline constexpr double kGoldenDifferingFraction = 0.005;

inline bool UpdatingGoldenScreens()
{
    return std::getenv("YR_UPDATE_GOLDEN") != nullptr;
}

inline AnsiString GoldenScreenFile(const std::string& name)
{
    return AnsiString(YR_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

// The picture looks as the stored one named name; with YR_UPDATE_GOLDEN set it becomes the stored one.
inline void ExpectLooksAsGoldenScreen(const TPixelBuffer& actual, const std::string& name)
{
    SCOPED_TRACE(name);
    if (UpdatingGoldenScreens()) {
        SavePng(actual, GoldenScreenFile(name));
        return;
    }
    const TImageDifference difference =
        CompareImagesNearby(LoadPng(GoldenScreenFile(name)), actual, kGoldenChannelTolerance, kGoldenRadius);
    const AnsiString drawn = AnsiString(YR_BINARY_DIR) + "/" + name + ".actual.png";
    if (!difference.Within(kGoldenDifferingFraction))
        SavePng(actual, drawn);
    ASSERT_TRUE(difference.SameSize) << "the picture drawn, " << drawn << ", has another size";
    EXPECT_LE(difference.Differing, kGoldenDifferingFraction * difference.Pixels)
        << "largest channel difference " << difference.Largest << "; the picture drawn is " << drawn;
}
