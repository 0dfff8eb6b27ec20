#include "platform/graphics/Graphic.h"
#include "platform/graphics/PngSnapshot.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TPixelBuffer Colourful(Integer width, Integer height)
{
    TPixelBuffer pixels(width, height);
    for (Integer y = 0; y < height; ++y)
        for (Integer x = 0; x < width; ++x)
            pixels.Set(x, y, RGB(static_cast<Byte>(x * 37), static_cast<Byte>(y * 91), static_cast<Byte>(x * y)));
    return pixels;
}

struct PngFiles : ::testing::Test {
    PngFiles()
    {
        folder = std::filesystem::temp_directory_path() /
                 ("yr-png-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder);
    }
    ~PngFiles() override { std::filesystem::remove_all(folder); }

    AnsiString File(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

} // namespace

TEST(Png, KeepsEveryPixelThroughEncodingAndDecoding)
{
    const TPixelBuffer pixels = Colourful(13, 7);
    const std::string png = EncodePng(pixels);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_TRUE(DecodePng(png) == pixels);
}

TEST(Png, RefusesDataThatIsNoImage)
{
    EXPECT_THROW(DecodePng("not a picture"), EInvalidGraphic);
    const std::string png = EncodePng(Colourful(4, 4));
    EXPECT_THROW(DecodePng(png.substr(0, png.size() / 2)), EInvalidGraphic);
    EXPECT_THROW(EncodePng(TPixelBuffer()), EInvalidGraphic);
}

TEST_F(PngFiles, SnapshotWritesWhatTheCanvasShows)
{
    const auto paint = [](TCanvas& canvas) {
        canvas.Brush()->SetColor(clRed);
        canvas.FillRect(Rect(2, 2, 10, 8));
        canvas.TextOut(12, 2, "检验");
    };
    SnapshotToPng(File("snap.png"), TSize{40, 20}, paint);
    const TPixelBuffer read = LoadPng(File("snap.png"));
    EXPECT_TRUE(read == RenderCanvas(TSize{40, 20}, paint));
    EXPECT_EQ(read.Get(0, 0), ColorToRGB(clBtnFace));
    EXPECT_EQ(read.Get(2, 2), ColorToRGB(clRed));
}

TEST_F(PngFiles, SnapshotOfARecordingDrawsItsOperations)
{
    TRecordingCanvas canvas(TSize{30, 30});
    canvas.Brush()->SetColor(clBlue);
    canvas.Rectangle(5, 5, 25, 25);
    SnapshotOpsToPng(File("ops.png"), TSize{30, 30}, canvas.Ops(), clWhite);
    const TPixelBuffer read = LoadPng(File("ops.png"));
    EXPECT_EQ(read.Get(0, 0), kWhite);
    EXPECT_EQ(read.Get(5, 5), kBlack);
    EXPECT_EQ(read.Get(10, 10), ColorToRGB(clBlue));
    EXPECT_EQ(read.Get(24, 24), kBlack);
    EXPECT_EQ(read.Get(25, 25), kWhite);
}

TEST_F(PngFiles, FileFailuresAreReported)
{
    EXPECT_THROW(SavePng(Colourful(3, 3), File("missing/folder/x.png")), EInOutError);
    EXPECT_THROW(LoadPng(File("absent.png")), EInOutError);
    SaveStringToFile(File("broken.png"), "\x89PNG garbage");
    EXPECT_THROW(LoadPng(File("broken.png")), EInvalidGraphic);
}
