#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Glyphs.h"
#include "platform/graphics/ImgList.h"
#include "platform/graphics/ModuleImages.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/RecordingCanvas.h"

#include <gtest/gtest.h>

YR_MODULE_IMAGE(TESTTICK, R"(
    4 3 3
    o 808000
    k 000000
    r FF0000
    okko
    orro
    oooo
)");

TEST(ModuleImages, LoadByResourceNameFromTheirOwnModule)
{
    TBitmap bitmap;
    bitmap.LoadFromResourceName(HInstance(), "TestTick");
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(bitmap.Canvas()->Pixels(1, 0), clBlack);
    EXPECT_EQ(bitmap.Canvas()->Pixels(1, 1), clRed);
    EXPECT_EQ(bitmap.TransparentColor(), clOlive);
    EXPECT_EQ(bitmap.PixelFormat(), pf4bit);
    EXPECT_EQ(bitmap.ResourceName(), "TestTick");

    EXPECT_THROW(bitmap.LoadFromResourceName(HInstance(), "NOSUCHIMAGE"), EResNotFound);
    EXPECT_EQ(bitmap.Width(), 4);
    // The platform library is another module: it does not hold the program's images.
    EXPECT_NE(ModuleOfAddress(reinterpret_cast<const void*>(&GetMaxBmpID)), HInstance());
    EXPECT_THROW(bitmap.LoadFromResourceName(ModuleOfAddress(reinterpret_cast<const void*>(&GetMaxBmpID)), "TESTTICK"),
                 EResNotFound);
}

TEST(ModuleImages, ImageTextMistakesAreReportedWithTheirLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "no size line"},
        {"2 1\no 808000\noo", "width, height and the number of colours"},
        {"2 1 1\no 80800\noo", "a colour line is a character and RRGGBB"},
        {"2 1 1\no 80800G\noo", "bad colour"},
        {"2 1 1\no 808000\nox", "unknown colour character 'x' (line 3)"},
        {"2 1 1\no 808000\nooo", "a row must have 2 characters"},
        {"2 2 1\no 808000\noo", "expected 1 colour lines and 2 rows"},
    };
    for (const Case& c : cases) {
        try {
            ParseImageText(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(e.Message().find(c.message), AnsiString::npos) << e.Message();
        }
    }
}

TEST(GlyphLibrary, LoadsTheSystemsGlyphsAsSquareFramesUpToTheMaximum)
{
    EXPECT_EQ(GetMaxBmpID(), 64);
    struct Case {
        Integer number;
        Integer frames;
    };
    const Case cases[] = {{4, 2}, {8, 1}, {9, 1}, {11, 1}, {39, 1}, {47, 1}, {1, 1}, {64, 1}};
    for (const Case& c : cases) {
        TBitmap glyph;
        ASSERT_TRUE(LoadBmp(&glyph, c.number)) << c.number;
        EXPECT_EQ(glyph.Height(), 16) << c.number;
        EXPECT_EQ(glyph.Width() / glyph.Height(), c.frames) << c.number;
        EXPECT_EQ(glyph.TransparentColor(), clOlive) << c.number;
        // Something is drawn on the transparent background.
        bool drawn = false;
        for (Integer y = 0; y < 16 && !drawn; ++y)
            for (Integer x = 0; x < 16 && !drawn; ++x)
                drawn = glyph.Image().Get(x, y) != ColorToRGB(clOlive);
        EXPECT_TRUE(drawn) << c.number;
    }
    TBitmap a, b;
    LoadBmp(&a, 8);
    LoadBmp(&b, 9);
    EXPECT_NE(a.Image(), b.Image());

    TBitmap glyph;
    glyph.SetSize(3, 3);
    EXPECT_FALSE(LoadBmp(&glyph, 0));
    EXPECT_FALSE(LoadBmp(&glyph, 65));
    EXPECT_FALSE(LoadBmp(nullptr, 8));
    EXPECT_EQ(glyph.Width(), 3);
}

TEST(ImageList, AddsStripsDrawsByIndexAndGivesImagesBack)
{
    TImageList list(nullptr);
    list.SetName("SortMapList");
    list.SetSize(2, 2);
    TBitmap strip;
    strip.SetSize(6, 2);
    strip.Canvas()->Brush()->SetColor(clFuchsia);
    strip.Canvas()->FillRect(Rect(0, 0, 6, 2));
    strip.Canvas()->SetPixels(0, 0, clRed);
    strip.Canvas()->SetPixels(3, 1, clBlue);
    strip.Canvas()->SetPixels(4, 0, clLime);
    EXPECT_EQ(list.AddMasked(&strip, clFuchsia), 0);
    EXPECT_EQ(list.Count(), 3);

    TBitmap target;
    target.SetSize(2, 2);
    list.Draw(target.Canvas(), 0, 0, 1);
    EXPECT_EQ(target.Canvas()->Pixels(1, 1), clBlue);
    EXPECT_EQ(target.Canvas()->Pixels(0, 0), clWhite);  // masked: the target shows through

    TBitmap image;
    ASSERT_TRUE(list.GetBitmap(2, &image));
    EXPECT_EQ(image.Width(), 2);
    EXPECT_EQ(image.Canvas()->Pixels(0, 0), clLime);
    EXPECT_FALSE(list.GetBitmap(3, &image));

    TRecordingCanvas canvas;
    list.Draw(&canvas, 10, 20, 0);
    list.Draw(&canvas, 10, 20, 7);  // outside the list: nothing
    ASSERT_EQ(canvas.Ops().size(), 1u);
    EXPECT_EQ(canvas.Ops()[0].ImageName, "SortMapList:0");
    EXPECT_EQ(canvas.Ops()[0].Rect, Rect(10, 20, 12, 22));

    TImageList other(nullptr);
    other.SetSize(2, 2);
    other.AddImages(&list);
    EXPECT_EQ(other.Count(), 3);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_THROW(list.Delete(5), EInvalidOperation);
    list.SetWidth(16);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(list.SetHeight(0), EInvalidOperation);
}

TEST(ImageList, DisabledImagesAreEmbossed)
{
    TImageList list(nullptr);
    list.SetSize(3, 3);
    TBitmap image;
    image.SetSize(3, 3);
    image.Canvas()->Brush()->SetColor(clFuchsia);
    image.Canvas()->FillRect(Rect(0, 0, 3, 3));
    image.Canvas()->SetPixels(0, 0, clBlack);
    list.AddMasked(&image, clFuchsia);

    TBitmap target;
    target.SetSize(4, 4);
    target.Canvas()->Brush()->SetColor(clBtnFace);
    target.Canvas()->FillRect(Rect(0, 0, 4, 4));
    list.Draw(target.Canvas(), 0, 0, 0, false);
    EXPECT_EQ(ColorToRGB(target.Canvas()->Pixels(0, 0)), ColorToRGB(clBtnShadow));
    EXPECT_EQ(ColorToRGB(target.Canvas()->Pixels(1, 1)), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(ColorToRGB(target.Canvas()->Pixels(2, 2)), ColorToRGB(clBtnFace));
    // The canvas's own state is back afterwards.
    EXPECT_EQ(GetBkColor(target.Canvas()->Handle()), ColorToRGB(clBtnFace));
}

TEST(Picture, HoldsACopyAndReportsChanges)
{
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    picture.Assign(&bitmap);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_NE(picture.Graphic(), &bitmap);
    picture.Bitmap()->SetWidth(5);
    EXPECT_EQ(picture.Width(), 5);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(changes, 2);

    TBitmap back;
    back.Assign(&picture);
    EXPECT_EQ(back.Width(), 5);
    picture.Assign(nullptr);
    EXPECT_EQ(picture.Graphic(), nullptr);
    EXPECT_THROW(picture.LoadFromFile("glyph.png"), EInvalidGraphic);
}
