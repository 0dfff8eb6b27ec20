/*
 * Holds the Cairo backend to the pixels of the plain bitmap backend, and checks directly what is
 * not compared that way: text, font metrics, reading back and surfaces supplied by the caller. For
 * shapes, one paint function runs through OnBitmapBackend and OnCairoBackend, both starting from
 * the same striped background, and not one pixel may differ. The text and read-back tests draw
 * through a canvas and then examine single pixels or count the inked ones. A canvas owns its
 * backend, so tests that need the backend itself keep a plain pointer, valid while the canvas
 * lives.
 */
#include "ImageCompare.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BitmapBackend.h"
#include "platform/graphics/CairoBackend.h"
#include "platform/graphics/PngSnapshot.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>

namespace {

// The height is six stripes of eight rows, so Background covers the canvas completely.
constexpr TSize kSize{64, 48};

// A colourful background, so that raster operations have something to combine with.
void Background(TCanvas& canvas)
{
    const TColor stripes[] = {clWhite, clYellow, clAqua, clSilver, clNavy, clMaroon};
    for (Integer k = 0; k < 6; ++k) {
        canvas.Brush()->SetColor(stripes[k]);
        canvas.FillRect(Rect(0, k * 8, kSize.cx, k * 8 + 8));
    }
    // Cases that set no brush colour of their own rely on starting with white.
    canvas.Brush()->SetColor(clWhite);
}

// A small picture to transfer: two colours and a key colour (olive).
TBitmap& Picture()
{
    static TBitmap bitmap;
    if (bitmap.Empty()) {
        bitmap.SetSize(10, 8);
        for (Integer y = 0; y < 8; ++y)
            for (Integer x = 0; x < 10; ++x)
                bitmap.Canvas()->SetPixels(x, y, (x + y) % 3 == 0 ? clOlive : x < 5 ? clRed : clBlue);
    }
    return bitmap;
}

TPixelBuffer OnBitmapBackend(const std::function<void(TCanvas&)>& paint)
{
    // The buffer is declared before the canvas and so outlives the backend that draws into it.
    TPixelBuffer pixels(kSize.cx, kSize.cy);
    TCanvas canvas(std::make_unique<TBitmapBackend>(pixels));
    Background(canvas);
    paint(canvas);
    return pixels;
}

// The stripes cover the white start colour, which leaves both helpers with the same picture before
// paint runs.
TPixelBuffer OnCairoBackend(const std::function<void(TCanvas&)>& paint)
{
    return RenderCanvas(
        kSize,
        [&](TCanvas& canvas) {
            Background(canvas);
            paint(canvas);
        },
        clWhite);
}

struct ShapeCase {
    const char* name;
    std::function<void(TCanvas&)> paint;
};

void Line(TCanvas& c, Integer x1, Integer y1, Integer x2, Integer y2)
{
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
}

} // namespace

TEST(CairoBackend, ShapesCoverTheSamePixelsAsTheBitmapBackend)
{
    // A case gets a new canvas for each backend, so pen, brush and clip settings do not leak into
    // the next one. Only Picture() lives on between them.
    const ShapeCase cases[] = {
        {"lines of every slope", [](TCanvas& c) {
             // The lines fan out from the centre: k = 0 ends at (4, 45), k = 1 at (11, 2), and k =
             // 4 goes straight down to (32, 45).
             for (Integer k = 0; k < 8; ++k)
                 Line(c, 32, 24, 32 + (k - 4) * 7, k % 2 ? 2 : 45);
         }},
        {"dashed pen on an opaque background", [](TCanvas& c) {
             c.Pen()->SetStyle(psDashDot);
             // The gaps of a styled pen are filled with the brush colour, here lime. The next case
             // has a clear brush, and its gaps keep the background.
             c.Brush()->SetColor(clLime);
             c.Polyline({Point(2, 2), Point(60, 2), Point(60, 40), Point(3, 30)});
         }},
        {"dotted pen on a clear background", [](TCanvas& c) {
             c.Pen()->SetStyle(psDot);
             c.Brush()->SetStyle(bsClear);
             Line(c, 1, 20, 63, 27);
         }},
        {"wide pen", [](TCanvas& c) {
             c.Pen()->SetWidth(3);
             c.Pen()->SetColor(clGreen);
             Line(c, 5, 5, 50, 40);
         }},
        {"polygon with a hatched brush", [](TCanvas& c) {
             c.Brush()->SetStyle(bsDiagCross);
             c.Brush()->SetColor(clRed);
             // The points form a star that crosses itself, so the fill rule decides whether its
             // middle is hatched.
             c.Polygon({Point(32, 1), Point(40, 40), Point(2, 15), Point(62, 15), Point(24, 40)});
         }},
        {"rectangles with thin, wide and no pens", [](TCanvas& c) {
             c.Rectangle(2, 2, 20, 14);
             c.Pen()->SetWidth(3);
             c.Brush()->SetColor(clFuchsia);
             c.Rectangle(24, 2, 44, 20);
             c.Pen()->SetStyle(psClear);
             c.Rectangle(46, 2, 62, 30);
         }},
        {"ellipses with and without a pen", [](TCanvas& c) {
             c.Brush()->SetColor(clTeal);
             c.Ellipse(2, 2, 40, 30);
             c.Pen()->SetStyle(psClear);
             c.Ellipse(30, 20, 63, 47);
         }},
        {"fills and frames", [](TCanvas& c) {
             c.Brush()->SetStyle(bsHorizontal);
             c.FillRect(Rect(2, 2, 30, 30));
             c.Brush()->SetColor(clPurple);
             // FrameRect draws its border with the brush, not with the pen.
             c.FrameRect(Rect(32, 4, 60, 44));
         }},
        {"inversion and focus rectangles", [](TCanvas& c) {
             InvertRect(c.Handle(), Rect(4, 4, 20, 40));
             // This rectangle overlaps the inverted one, so its dots are also combined with pixels
             // that were changed before.
             c.DrawFocusRect(Rect(10, 10, 55, 37));
         }},
        {"pen raster operations", [](TCanvas& c) {
             // Xor with red turns a white pixel aqua. pmNot below inverts the pixel and ignores
             // the pen colour.
             c.Pen()->SetMode(pmXor);
             c.Pen()->SetColor(clRed);
             Line(c, 0, 0, 63, 47);
             c.Pen()->SetMode(pmNot);
             Line(c, 0, 47, 63, 0);
             c.Pen()->SetMode(pmMask);
             c.Brush()->SetColor(clLime);
             // The mask mode applies to the filling as well as the outline: lime and navy share no
             // bits, so the navy stripe turns black inside the rectangle.
             c.Rectangle(20, 10, 44, 38);
         }},
        {"clip rectangles", [](TCanvas& c) {
             IntersectClipRect(c.Handle(), 8, 8, 56, 40);
             ExcludeClipRect(c.Handle(), 20, 16, 40, 30);
             c.Brush()->SetColor(clBlack);
             // The fill asks for the whole canvas but reaches only the clip region: 48 x 32 pixels
             // less the hole of 20 x 14, which leaves 1256.
             c.FillRect(Rect(0, 0, 64, 48));
         }},
        {"pixels", [](TCanvas& c) {
             for (Integer k = 0; k < 40; ++k)
                 c.SetPixels(k + 3, (k * 7) % 45, k % 2 ? clRed : clBlack);
         }},
        {"edges and frame controls", [](TCanvas& c) {
             TRect edge = Rect(2, 2, 30, 20);
             c.DrawEdge(edge, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
             TRect button = Rect(32, 2, 62, 24);
             c.DrawFrameControl(button, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
             TRect check = Rect(2, 26, 15, 39);
             c.DrawFrameControl(check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
             TRect arrow = Rect(40, 28, 56, 44);
             c.DrawFrameControl(arrow, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | DFCS_INACTIVE);
         }},
        {"bitmaps drawn and stretched", [](TCanvas& c) {
             c.Draw(3, 3, &Picture());
             // 10 x 8 pixels become 41 x 35, which is no whole factor, so both backends must
             // choose the same source pixel for a target pixel.
             c.StretchDraw(Rect(20, 10, 61, 45), &Picture());
         }},
        {"transparent bitmaps and brush copies", [](TCanvas& c) {
             Picture().SetTransparent(true);
             c.Draw(3, 3, &Picture());
             // The picture is shared, so the flag must be reset before the next drawing and the
             // next case.
             Picture().SetTransparent(false);
             c.Brush()->SetColor(clLime);
             // The olive pixels are replaced by the lime of the brush while the picture is doubled
             // to 20 x 16.
             c.BrushCopy(Rect(20, 20, 40, 36), &Picture(), Rect(0, 0, 10, 8), clOlive);
         }},
        {"copy modes and ternary raster operations", [](TCanvas& c) {
             c.SetCopyMode(cmNotSrcCopy);
             c.CopyRect(Rect(2, 2, 12, 10), Picture().Canvas(), Rect(0, 0, 10, 8));
             c.Brush()->SetColor(clBtnShadow);
             SetTextColor(c.Handle(), 0x000000);
             SetBkColor(c.Handle(), 0xFFFFFF);
             BitBlt(c.Handle(), 20, 20, 10, 8, Picture().Canvas()->Handle(), 0, 0, 0xE20746);
             // PATINVERT xors the brush colour set above into the pixels already there.
             PatBlt(c.Handle(), 34, 4, 20, 30, PATINVERT);
         }},
        {"a copy within the canvas reads the pixels as they were", [](TCanvas& c) {
             // Source and target overlap, shifted by three rows. Copying row by row in place would
             // overwrite row 3 before it is read for row 6, and the top rows would repeat
             // downwards.
             c.CopyRect(Rect(0, 3, 64, 48), &c, Rect(0, 0, 64, 45));
         }},
    };
    for (const ShapeCase& c : cases) {
        const TImageDifference difference = CompareImages(OnBitmapBackend(c.paint), OnCairoBackend(c.paint), 0);
        EXPECT_EQ(difference.Differing, 0) << c.name;
    }
}

TEST(CairoBackend, WideXorPenCombinesEachPixelOnce)
{
    // A wide line built from overlapping pieces would xor some pixels twice and turn them white
    // again.
    const auto line = [](TCanvas& c) {
        c.Pen()->SetMode(pmXor);
        c.Pen()->SetColor(clRed);
        c.Pen()->SetWidth(3);
        Line(c, 2, 3, 60, 40);
    };
    const TPixelBuffer once = RenderCanvas(kSize, line, clWhite);
    Integer changed = 0;
    for (Integer y = 0; y < kSize.cy; ++y)
        for (Integer x = 0; x < kSize.cx; ++x) {
            const Cardinal rgb = once.Get(x, y);
            if (rgb == kWhite)
                continue;
            ++changed;
            EXPECT_EQ(rgb, kWhite ^ ColorToRGB(clRed)) << x << "," << y;
        }
    // Holes are white and skipped by the loop, so the count has to reveal them. The line spans 58
    // columns and must change more than three pixels per column on average, 174 in total.
    EXPECT_GT(changed, 3 * 58);
    const TPixelBuffer twice = RenderCanvas(
        kSize,
        [&](TCanvas& c) {
            line(c);
            line(c);
        },
        clWhite);
    // The second line undoes the first, which leaves the white of a new pixel buffer.
    EXPECT_EQ(CompareImages(TPixelBuffer(kSize.cx, kSize.cy), twice, 0).Differing, 0);
}

TEST(CairoBackend, FocusRectangleDrawnTwiceLeavesThePixelsAsTheyWere)
{
    const auto scene = [](TCanvas& c) {
        c.Brush()->SetColor(clBtnFace);
        c.FillRect(Rect(0, 0, 64, 48));
        c.Brush()->SetStyle(bsClear);
        // The text adds blended colours, which the second focus rectangle must restore exactly
        // too.
        c.TextOut(4, 10, "确定 OK");
    };
    const TPixelBuffer before = OnCairoBackend(scene);
    const TPixelBuffer once = OnCairoBackend([&](TCanvas& c) {
        scene(c);
        c.DrawFocusRect(Rect(2, 6, 60, 30));
    });
    const TPixelBuffer twice = OnCairoBackend([&](TCanvas& c) {
        scene(c);
        c.DrawFocusRect(Rect(2, 6, 60, 30));
        c.DrawFocusRect(Rect(2, 6, 60, 30));
    });
    // The outline of 58 x 24 has 160 pixels and about half of them are dots, so 40 is a loose
    // lower bound.
    EXPECT_GT(CompareImages(before, once, 0).Differing, 40);
    EXPECT_EQ(CompareImages(before, twice, 0).Differing, 0);
}

TEST(CairoBackend, TextIsDrawnInTheTextColourInsideItsCellAndClip)
{
    TCairoBackend* surface = nullptr;
    auto backend = std::make_unique<TCairoBackend>(TSize{120, 40}, kWhite);
    // The pointer is taken before the move, because the canvas owns the backend from then on.
    surface = backend.get();
    TCanvas canvas(std::move(backend));
    canvas.Font()->SetColor(clRed);
    canvas.Brush()->SetStyle(bsClear);
    canvas.TextOut(10, 5, "检验 Level");
    const TSize extent = canvas.TextExtent("检验 Level");
    // The text is wider than the 20 pixels of the rectangle, so it has to be cut off there.
    canvas.TextRect(Rect(10, 22, 30, 40), 10, 22, "检验水准维护");

    const TPixelBuffer pixels = surface->ReadPixels(Rect(0, 0, 120, 40));
    Integer inked = 0, strong = 0;
    for (Integer y = 0; y < 40; ++y)
        for (Integer x = 0; x < 120; ++x) {
            const Cardinal rgb = pixels.Get(x, y);
            if (rgb == kWhite)
                continue;
            ++inked;
            // Anti-aliased glyphs blend red into white.
            EXPECT_EQ(GetRValue(rgb), 255) << x << "," << y;
            // Blending lowers green and blue by the same amount and leaves red at 255. Unequal
            // values would mean colour fringes.
            EXPECT_EQ(GetGValue(rgb), GetBValue(rgb)) << x << "," << y;
            // Below 128 the glyph covers more than half of the pixel. The share checked at the end
            // rules out text that is only a faint shade.
            strong += GetGValue(rgb) < 128 ? 1 : 0;
            const bool inFirst = PtInRect(Bounds(10, 5, extent.cx, extent.cy), Point(x, y));
            const bool inSecond = PtInRect(Rect(10, 22, 30, 40), Point(x, y));
            EXPECT_TRUE(inFirst || inSecond) << x << "," << y;
        }
    EXPECT_GT(inked, 60);
    EXPECT_GT(strong, inked / 3);
}

TEST(CairoBackend, OpaqueTextFillsItsCellWithTheBrushColour)
{
    TCairoBackend* surface = nullptr;
    auto backend = std::make_unique<TCairoBackend>(TSize{100, 30}, kWhite);
    surface = backend.get();
    TCanvas canvas(std::move(backend));
    canvas.Brush()->SetColor(clYellow);
    canvas.TextOut(5, 5, "Y1");
    const TSize extent = canvas.TextExtent("Y1");
    // Colours are stored with red in the lowest byte, so yellow is 0x00FFFF.
    EXPECT_EQ(surface->GetPixel(Point(5, 5)), 0x00FFFF);
    EXPECT_EQ(surface->GetPixel(Point(5 + extent.cx - 1, 5 + extent.cy - 1)), 0x00FFFF);
    // The cell excludes its right and bottom edges: the pixel at 5 + extent.cx is the first one
    // outside.
    EXPECT_EQ(surface->GetPixel(Point(5 + extent.cx, 5)), kWhite);
    EXPECT_EQ(surface->GetPixel(Point(5, 5 + extent.cy)), kWhite);
}

TEST(CairoBackend, MetricsArePositiveAndGrowWithTheFontHeight)
{
    // Measuring draws nothing, so a surface of one pixel is enough.
    const TCairoBackend backend(TSize{1, 1});
    for (const char* face : {"宋体", "SimSun", "Tahoma", "MS Sans Serif", "Arial", "Times New Roman"}) {
        Integer lastHeight = 0, lastWide = 0, lastDigit = 0;
        for (Integer height : {-9, -12, -16, -24, -36}) {
            TFontSpec font;
            font.Name = face;
            font.Height = height;
            const TFontMetrics metrics = backend.Metrics(font);
            EXPECT_GT(metrics.Ascent, 0) << face << height;
            EXPECT_GT(metrics.Descent, 0) << face << height;
            EXPECT_EQ(metrics.Ascent + metrics.Descent, metrics.Height) << face << height;
            // A negative height gives the size of the characters without internal leading, so the
            // cell may be taller but not smaller: at least 12 for -12.
            EXPECT_GE(metrics.Height, -height) << face << height;
            EXPECT_GT(metrics.AveCharWidth, 0) << face << height;
            EXPECT_GE(metrics.MaxCharWidth, metrics.AveCharWidth) << face << height;

            const Integer wide = backend.TextWidth(font, "国");
            const Integer digit = backend.TextWidth(font, "0");
            EXPECT_GT(digit, 0) << face << height;
            // The GB character is measured as itself, not as a "?" or two bytes of Latin text.
            EXPECT_GT(wide, digit) << face << height;
            EXPECT_EQ(backend.TextWidth(font, "国国"), 2 * wide) << face << height;
            // The length of 3 keeps the zero byte inside the text, which must not end the
            // measuring. The literal is split because "\00" would be read as one octal escape.
            EXPECT_GT(backend.TextWidth(font, std::string_view("0\0" "0", 3)), 2 * digit) << face << height;
            EXPECT_GT(metrics.Height, lastHeight) << face << height;
            EXPECT_GT(wide, lastWide) << face << height;
            // Digits are narrow, so two neighbouring heights may round to the same width.
            EXPECT_GE(digit, lastDigit) << face << height;
            lastHeight = metrics.Height;
            lastWide = wide;
            lastDigit = digit;
        }
    }
}

TEST(CairoBackend, PositiveHeightIsTheCellAndAFixedWidthStretchesTheText)
{
    const TCairoBackend backend(TSize{1, 1});
    TFontSpec cell;
    cell.Height = 20;
    // A positive height means the whole cell. One pixel is left for rounding.
    EXPECT_NEAR(backend.Metrics(cell).Height, 20, 1);

    TFontSpec natural;
    TFontSpec wide = natural;
    // Width sets the average character width, so doubling the natural one must double the text.
    wide.Width = 2 * backend.Metrics(natural).AveCharWidth;
    EXPECT_EQ(backend.Metrics(wide).AveCharWidth, wide.Width);
    EXPECT_NEAR(backend.TextWidth(wide, "分分分分"), 2 * backend.TextWidth(natural, "分分分分"), 1);
}

TEST(CairoBackend, DrawTextLaysOutWithTheBackendsOwnWidths)
{
    TCanvas canvas(std::make_unique<TCairoBackend>(TSize{200, 100}));
    const Integer three = canvas.TextWidth("检验水");
    const Integer line = canvas.TextHeight("检");
    // The rectangle is exactly three characters wide, so the six characters wrap into two lines.
    TRect rect = Rect(10, 10, 10 + three, 100);
    const Integer height = canvas.DrawText("检验水准维护", rect, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, 2 * line);
    // DT_CALCRECT draws nothing and moves the bottom from 100 to the end of the second line.
    EXPECT_EQ(rect, Rect(10, 10, 10 + three, 10 + 2 * line));

    TRect single = Rect(0, 0, 200, 20);
    canvas.DrawText("Y1 一般检验", single, DT_SINGLELINE | DT_CALCRECT);
    // Left is 0, so the right edge shrinks from 200 to the plain text width.
    EXPECT_EQ(single.Right, canvas.TextWidth("Y1 一般检验"));
}

// The accelerator letter of "&File" is underlined below the text, "File" and "&&File" draw no such line.
TEST(CairoBackend, ThePrefixedLetterIsUnderlined)
{
    const auto underRow = [](const char* text) {
        TCanvas canvas(std::make_unique<TCairoBackend>(TSize{80, 30}, kWhite));
        canvas.Font()->SetColor(clBlack);
        canvas.Brush()->SetStyle(bsClear);
        TRect rect = Rect(4, 4, 80, 30);
        canvas.DrawText(text, rect, DT_SINGLELINE);
        const Integer width = canvas.TextWidth("F");
        TEXTMETRIC metrics{};
        GetTextMetrics(canvas.Handle(), metrics);
        Integer inked = 0;
        // Only the rows below the baseline count. Neither "F" nor "&" reaches down there, so ink
        // in them comes from the underline.
        for (Integer y = 4 + metrics.tmAscent; y < 4 + metrics.tmHeight; ++y) {
            for (Integer x = 4; x < 4 + width; ++x)
                inked += canvas.Pixels(x, y) == clBlack ? 1 : 0;
        }
        return inked;
    };
    EXPECT_GE(underRow("&File"), underRow("File") + 3);
    // A doubled ampersand prints one "&" and marks no letter.
    EXPECT_EQ(underRow("&&File"), 0);
    EXPECT_EQ(underRow("File"), 0);
}

TEST(CairoBackend, PixelsReadBackWhatWasDrawn)
{
    TCanvas canvas(std::make_unique<TCairoBackend>(TSize{16, 16}, kWhite));
    canvas.SetPixels(3, 4, clRed);
    canvas.Brush()->SetColor(clNavy);
    canvas.FillRect(Rect(8, 8, 16, 16));
    EXPECT_EQ(canvas.Pixels(3, 4), clRed);
    EXPECT_EQ(canvas.Pixels(4, 4), clWhite);
    EXPECT_EQ(canvas.Pixels(15, 15), clNavy);
    // Column 16 is the first one outside, and reading there gives CLR_INVALID. The cast is needed
    // to compare it as an unsigned value.
    EXPECT_EQ(static_cast<Cardinal>(canvas.Pixels(16, 0)), CLR_INVALID);
    const TPixelBuffer* all = canvas.Backend()->Pixels();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->Get(8, 8), ColorToRGB(clNavy));
    // Drawing after reading shows in the next read.
    canvas.SetPixels(0, 0, clBlack);
    EXPECT_EQ(canvas.Backend()->Pixels()->Get(0, 0), kBlack);
}

TEST(CairoBackend, DrawsOnASurfaceItIsGiven)
{
    // As a window does: the surface is the caller's, with its own format.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 10);
    {
        // The inner block ends the canvas and its backend before the surface is read and
        // destroyed.
        TCanvas canvas(std::make_unique<TCairoBackend>(surface, TSize{20, 10}));
        canvas.Brush()->SetColor(clRed);
        canvas.FillRect(Rect(2, 2, 6, 6));
        canvas.Pen()->SetColor(clBlue);
        canvas.MoveTo(0, 9);
        canvas.LineTo(20, 9);
    }
    // Cairo requires a flush before the image memory is read directly.
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // A pixel is one 32-bit value with alpha in the top byte. Rows are stride bytes apart, which
    // may be more than the width times four.
    auto pixel = [&](int x, int y) { return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4); };
    EXPECT_EQ(pixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(pixel(5, 5), 0xFFFF0000u);
    // Pixels not drawn on stay fully transparent, so the backend does not clear a surface it is
    // given.
    EXPECT_EQ(pixel(6, 6), 0u);
    // LineTo leaves out its end point, so a line to 20 ends on column 19.
    EXPECT_EQ(pixel(19, 9), 0xFF0000FFu);
    EXPECT_EQ(pixel(19, 8), 0u);
    // The surface outlived the backend and is released here by its owner.
    cairo_surface_destroy(surface);
}

TEST(CairoBackend, RefusesASurfaceSizeItCannotHold)
{
    EXPECT_THROW(TCairoBackend(TSize{-1, 10}), EInvalidGraphic);
    // A side of a Cairo image surface is limited to 32767 pixels.
    EXPECT_THROW(TCairoBackend(TSize{100000, 10}), EInvalidGraphic);
    EXPECT_THROW(TCairoBackend(nullptr, TSize{10, 10}), EInvalidGraphic);
}
