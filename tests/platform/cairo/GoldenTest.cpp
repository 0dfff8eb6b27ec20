// The scene is compared with tests/platform/cairo/golden/scene.png. After a deliberate change to the drawing,
// write the picture again with
//     YR_UPDATE_GOLDEN=1 build/bin/test_platform_cairo --gtest_filter='CairoSnapshot.*'
// and look at it before keeping it. A failing comparison leaves the picture it got beside the test program
// (scene.actual.png in the build folder).
#include "ImageCompare.h"
#include "Scene.h"

#include "platform/graphics/CairoBackend.h"
#include "platform/graphics/FontMap.h"
#include "platform/graphics/PngSnapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const AnsiString kGolden = AnsiString(YR_SOURCE_DIR) + "/tests/platform/cairo/golden/scene.png";
const AnsiString kActual = AnsiString(YR_BINARY_DIR) + "/scene.actual.png";

// Glyphs may be hinted a little differently from machine to machine; frames and fills may not move.
constexpr Integer kChannelTolerance = 64;
constexpr double kDifferingFraction = 0.01;

} // namespace

TEST(CairoSnapshot, DesktopSceneLooksAsTheStoredPicture)
{
    ASSERT_TRUE(TFontMap::System().Installed(kChineseFamily)) << "the font package fonts-wqy-microhei is missing";
    const TPixelBuffer actual = RenderCanvas(kSceneSize, PaintScene);
    if (std::getenv("YR_UPDATE_GOLDEN")) {
        SavePng(actual, kGolden);
        GTEST_SKIP() << "wrote " << kGolden << "; look at it before keeping it";
    }
    const TImageDifference difference = CompareImages(LoadPng(kGolden), actual, kChannelTolerance);
    if (!difference.Within(kDifferingFraction))
        SavePng(actual, kActual);
    ASSERT_TRUE(difference.SameSize);
    EXPECT_LE(difference.Differing, kDifferingFraction * difference.Pixels)
        << "largest channel difference " << difference.Largest << "; the picture drawn is " << kActual;
}

TEST(CairoSnapshot, ComparisonNoticesAMissingControl)
{
    const TPixelBuffer whole = RenderCanvas(kSceneSize, PaintScene);
    const TPixelBuffer withoutCheckBox = RenderCanvas(kSceneSize, [](TCanvas& canvas) {
        PaintScene(canvas);
        canvas.Brush()->SetColor(clBtnFace);
        canvas.FillRect(Rect(8, 62, 21, 75));
    });
    EXPECT_TRUE(CompareImages(whole, whole, 0).Within(0));
    EXPECT_FALSE(CompareImages(whole, withoutCheckBox, kChannelTolerance).Within(0.001));
}

TEST(CairoSnapshot, ARecordingReplayedLooksAsDirectDrawing)
{
    const TCairoBackend fonts(TSize{1, 1});
    auto backend = std::make_unique<TMeasuredRecording>(kSceneSize, fonts);
    const TMeasuredRecording& recording = *backend;
    TCanvas canvas(std::move(backend));
    PaintScene(canvas);
    ASSERT_GT(recording.Ops().size(), 20u);

    const TImageDifference difference =
        CompareImages(RenderCanvas(kSceneSize, PaintScene), RenderOps(kSceneSize, recording.Ops()), 0);
    EXPECT_TRUE(difference.SameSize);
    EXPECT_EQ(difference.Differing, 0);
}
