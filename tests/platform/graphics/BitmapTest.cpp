#include "platform/graphics/Bitmap.h"
#include "platform/graphics/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {

constexpr TColor kOlive = clOlive;

// Paints a bitmap from rows of characters, each naming a colour.
void Paint(TBitmap& bitmap, const std::vector<std::string>& rows, const std::map<char, TColor>& colors)
{
    bitmap.SetSize(static_cast<Integer>(rows[0].size()), static_cast<Integer>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            bitmap.Canvas()->SetPixels(static_cast<Integer>(x), static_cast<Integer>(y), colors.at(rows[y][x]));
}

// The bitmap's pixels as rows of characters, by the same colour names.
std::vector<std::string> Rows(const TBitmap& bitmap, const std::map<char, TColor>& colors)
{
    std::vector<std::string> rows;
    for (Integer y = 0; y < bitmap.Height(); ++y) {
        std::string row;
        for (Integer x = 0; x < bitmap.Width(); ++x) {
            char name = '?';
            for (const auto& [c, color] : colors)
                if (ColorToRGB(color) == bitmap.Image().Get(x, y))
                    name = c;
            row += name;
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(Bitmap, MonochromeKeepsWhiteWhatEqualsTheBrushColour)
{
    const std::map<char, TColor> colors{{'T', kOlive}, {'K', clBlack}, {'W', clWhite}, {'R', clRed}};
    TBitmap mask;
    Paint(mask, {"TKT", "KTW", "TRK"}, colors);
    mask.Canvas()->Brush()->SetColor(clBlack);
    mask.SetMonochrome(true);
    EXPECT_TRUE(mask.Monochrome());
    EXPECT_EQ(mask.PixelFormat(), pf1bit);
    EXPECT_EQ(Rows(mask, colors), (std::vector<std::string>{"KWK", "WKK", "KKW"}));

    // With the default white brush, white stays white and every other colour turns black.
    TBitmap plain;
    Paint(plain, {"TKT", "KTW", "TRK"}, colors);
    plain.SetPixelFormat(pf1bit);
    EXPECT_EQ(Rows(plain, colors), (std::vector<std::string>{"KKK", "KKW", "KKK"}));
    plain.SetPixelFormat(pf24bit);
    EXPECT_FALSE(plain.Monochrome());
    plain.Canvas()->SetPixels(0, 0, clRed);
    EXPECT_EQ(plain.Canvas()->Pixels(0, 0), clRed);
}

TEST(Bitmap, RasterOperationE20746PaintsTheBrushWhereTheMaskIsSet)
{
    // Button highlight is white in the classic scheme, so white is not named apart.
    const std::map<char, TColor> colors{
        {'T', kOlive}, {'K', clBlack}, {'F', clBtnFace}, {'H', clBtnHighlight}, {'S', clBtnShadow}};
    // The marked pixels of a glyph (black) on its transparent colour.
    TBitmap image;
    Paint(image, {"TKT", "KTT", "TTK"}, colors);
    TBitmap mask;
    mask.Assign(&image);
    mask.SetHandleType(bmDDB);
    mask.Canvas()->Brush()->SetColor(clBlack);
    mask.SetMonochrome(true);

    TCanvas* canvas = image.Canvas();
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(Rect(0, 0, 3, 3));

    canvas->Brush()->SetColor(clBtnHighlight);
    // Selecting the changed brush sets the background to its colour; the recipe then sets its own colours.
    EXPECT_EQ(GetBkColor(canvas->Handle()), ColorToRGB(clBtnHighlight));
    SetTextColor(canvas->Handle(), clBlack);
    SetBkColor(canvas->Handle(), clWhite);
    ASSERT_TRUE(BitBlt(canvas->Handle(), 1, 1, 3, 3, mask.Canvas()->Handle(), 0, 0, 0x00E20746));
    EXPECT_EQ(Rows(image, colors), (std::vector<std::string>{"FFF", "FFH", "FHF"}));

    canvas->Brush()->SetColor(clBtnShadow);
    SetTextColor(canvas->Handle(), clBlack);
    SetBkColor(canvas->Handle(), clWhite);
    ASSERT_TRUE(BitBlt(canvas->Handle(), 0, 0, 3, 3, mask.Canvas()->Handle(), 0, 0, 0x00E20746));
    EXPECT_EQ(Rows(image, colors), (std::vector<std::string>{"FSF", "SFH", "FHS"}));
}

TEST(Bitmap, TernaryRasterOperationsFollowTheirTruthTables)
{
    const Cardinal p = 0xF0F0F0, s = 0xCCCCCC, d = 0xAAAAAA;
    EXPECT_EQ(ApplyRop3(SRCCOPY, p, s, d), s);
    EXPECT_EQ(ApplyRop3(NOTSRCCOPY, p, s, d), ~s & 0xFFFFFF);
    EXPECT_EQ(ApplyRop3(PATCOPY, p, s, d), p);
    EXPECT_EQ(ApplyRop3(DSTINVERT, p, s, d), ~d & 0xFFFFFF);
    EXPECT_EQ(ApplyRop3(SRCAND, p, s, d), s & d);
    EXPECT_EQ(ApplyRop3(SRCINVERT, p, s, d), s ^ d);
    EXPECT_EQ(ApplyRop3(0x00E20746, p, s, d), ((d ^ p) & s) ^ d);
    EXPECT_EQ(ApplyRop2(R2_XORPEN, p, d), p ^ d);
    EXPECT_EQ(ApplyRop2(R2_NOT, p, d), ~d & 0xFFFFFF);
}

TEST(Bitmap, BrushCopyPutsTheBrushWhereTheBitmapHasTheColour)
{
    const std::map<char, TColor> colors{{'T', kOlive}, {'K', clBlack}, {'W', clWhite}, {'Y', clYellow}, {'B', clBlue}};
    TBitmap check;
    Paint(check, {"TKT", "KWT", "TTT"}, colors);

    TBitmap cell;
    cell.SetSize(5, 3);
    TCanvas* canvas = cell.Canvas();
    canvas->Brush()->SetColor(clBlue);
    canvas->FillRect(Rect(0, 0, 5, 3));
    canvas->Brush()->SetColor(clYellow);
    canvas->BrushCopy(Rect(1, 0, 4, 3), &check, Rect(0, 0, 3, 3), check.TransparentColor());
    EXPECT_EQ(Rows(cell, colors), (std::vector<std::string>{"BYKYB", "BKWYB", "BYYYB"}));

    // A clear brush leaves what was there.
    canvas->Brush()->SetColor(clBlue);
    canvas->FillRect(Rect(0, 0, 5, 3));
    canvas->Brush()->SetStyle(bsClear);
    canvas->BrushCopy(Rect(1, 0, 4, 3), &check, Rect(0, 0, 3, 3), check.TransparentColor());
    EXPECT_EQ(Rows(cell, colors), (std::vector<std::string>{"BBKBB", "BKWBB", "BBBBB"}));
}

TEST(Bitmap, BrushCopyIsRecordedWithTheBrushAndTheImage)
{
    TBitmap check;
    check.SetSize(19, 14);
    check.Canvas()->Brush()->SetColor(kOlive);
    check.Canvas()->FillRect(Rect(0, 0, 19, 14));
    TRecordingCanvas canvas;
    canvas.Brush()->SetColor(static_cast<TColor>(0x00ECFFFB));
    canvas.Brush()->SetStyle(bsClear);
    canvas.BrushCopy(Bounds(10, 5, 19, 14), &check, Rect(0, 0, 19, 14), check.TransparentColor());
    const TDrawOp& op = canvas.Ops().back();
    EXPECT_EQ(op.Kind, dkBlit);
    EXPECT_EQ(op.Rect, Bounds(10, 5, 19, 14));
    EXPECT_EQ(op.Key, TKeyMode::Brush);
    EXPECT_EQ(op.KeyColor, ColorToRGB(kOlive));
    EXPECT_EQ(op.State.Brush, (TBrushSpec{static_cast<TColor>(0x00ECFFFB), bsClear}));
    ASSERT_TRUE(op.Image);
    EXPECT_EQ(*op.Image, check.Image());
}

TEST(Bitmap, TransparentColourIsTheBottomLeftPixelUnlessFixed)
{
    TBitmap bitmap;
    EXPECT_EQ(bitmap.TransparentColor(), clDefault);
    bitmap.SetSize(4, 3);
    bitmap.Canvas()->SetPixels(0, 2, kOlive);
    EXPECT_EQ(bitmap.TransparentColor(), kOlive);
    EXPECT_EQ(bitmap.TransparentMode(), tmAuto);
    bitmap.SetTransparentColor(clFuchsia);
    EXPECT_EQ(bitmap.TransparentMode(), tmFixed);
    EXPECT_EQ(bitmap.TransparentColor(), clFuchsia);
    bitmap.SetTransparentColor(clDefault);
    EXPECT_EQ(bitmap.TransparentColor(), kOlive);
}

TEST(Bitmap, DrawingHonoursTransparencyCopyModeAndStretching)
{
    const std::map<char, TColor> colors{{'T', kOlive}, {'R', clRed}, {'W', clWhite}, {'C', clAqua}, {'K', clBlack}};
    TBitmap glyph;
    Paint(glyph, {"RT", "TT"}, colors);
    TBitmap target;
    target.SetSize(4, 2);

    glyph.SetTransparent(true);
    target.Canvas()->Draw(0, 0, &glyph);
    EXPECT_EQ(Rows(target, colors), (std::vector<std::string>{"RWWW", "WWWW"}));

    glyph.SetTransparent(false);
    target.Canvas()->StretchDraw(Rect(0, 0, 4, 2), &glyph);
    EXPECT_EQ(Rows(target, colors), (std::vector<std::string>{"RRTT", "TTTT"}));

    target.Canvas()->SetCopyMode(cmNotSrcCopy);
    target.Canvas()->Draw(2, 0, &glyph);
    EXPECT_EQ(Rows(target, colors), (std::vector<std::string>{"RRC?", "TT??"}));
}

TEST(Bitmap, MonochromeBitmapDrawsInTheFontAndBrushColours)
{
    const std::map<char, TColor> colors{{'K', clBlack}, {'W', clWhite}, {'R', clRed}, {'Y', clYellow}};
    TBitmap mono;
    Paint(mono, {"KW", "WK"}, colors);
    mono.SetMonochrome(true);
    TBitmap target;
    target.SetSize(2, 2);
    target.Canvas()->Font()->SetColor(clRed);
    target.Canvas()->Brush()->SetColor(clYellow);
    target.Canvas()->Draw(0, 0, &mono);
    EXPECT_EQ(Rows(target, colors), (std::vector<std::string>{"RY", "YR"}));
}

TEST(Bitmap, CopyRectUsesTheCopyMode)
{
    const std::map<char, TColor> colors{{'K', clBlack}, {'W', clWhite}, {'R', clRed}, {'C', clAqua}};
    TBitmap source;
    Paint(source, {"KR", "WK"}, colors);
    TBitmap target;
    target.SetSize(2, 2);
    target.Canvas()->CopyRect(Rect(0, 0, 2, 2), source.Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(Rows(target, colors), (std::vector<std::string>{"KR", "WK"}));
    target.Canvas()->SetCopyMode(cmNotSrcCopy);
    target.Canvas()->CopyRect(Rect(0, 0, 2, 2), source.Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(Rows(target, colors), (std::vector<std::string>{"WC", "KW"}));
}

TEST(Bitmap, CopyWithinTheSameBitmapReadsThePixelsAsTheyWere)
{
    const std::map<char, TColor> colors{{'K', clBlack}, {'R', clRed}, {'G', clLime}, {'B', clBlue}};
    TBitmap bitmap;
    Paint(bitmap, {"RGBK"}, colors);
    bitmap.Canvas()->CopyRect(Rect(1, 0, 4, 1), bitmap.Canvas(), Rect(0, 0, 3, 1));
    EXPECT_EQ(Rows(bitmap, colors), (std::vector<std::string>{"RRGB"}));
}

TEST(Bitmap, CanvasDrawsLinesAndRectanglesIntoThePixels)
{
    const std::map<char, TColor> colors{{'W', clWhite}, {'K', clBlack}, {'R', clRed}, {'C', clAqua}};
    TBitmap bitmap;
    bitmap.SetSize(6, 5);
    TCanvas* canvas = bitmap.Canvas();
    canvas->Brush()->SetColor(clRed);
    canvas->Rectangle(0, 0, 4, 4);
    canvas->MoveTo(5, 0);
    canvas->LineTo(5, 4);  // the end point is not drawn
    EXPECT_EQ(Rows(bitmap, colors), (std::vector<std::string>{"KKKKWK", "KRRKWK", "KRRKWK", "KKKKWK", "WWWWWW"}));

    canvas->Pen()->SetMode(pmXor);
    canvas->Pen()->SetColor(clRed);
    canvas->MoveTo(0, 4);
    canvas->LineTo(6, 4);
    canvas->MoveTo(0, 4);
    canvas->LineTo(2, 4);
    EXPECT_EQ(Rows(bitmap, colors)[4], "WWCCCC");
}

TEST(Bitmap, AssignResizeAndScanLines)
{
    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    bitmap.ScanLine(1)[2] = TRGBTriple{0, 0, 255};
    EXPECT_EQ(bitmap.Canvas()->Pixels(2, 1), clRed);
    EXPECT_THROW(bitmap.ScanLine(2), EInvalidGraphicOperation);

    TBitmap copy;
    copy.Assign(&bitmap);
    EXPECT_EQ(copy.Image(), bitmap.Image());
    copy.SetWidth(4);
    EXPECT_EQ(copy.Canvas()->Pixels(2, 1), clRed);
    EXPECT_EQ(copy.Canvas()->Pixels(3, 1), clWhite);
    EXPECT_THROW(copy.SetSize(-1, 2), EInvalidGraphic);
    EXPECT_EQ(copy.Width(), 4);

    int changes = 0;
    copy.OnChange = [&](TObject*) { ++changes; };
    copy.Canvas()->FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(copy.Modified());
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
}

TEST(Bitmap, StreamsAsABitmapFile)
{
    const std::map<char, TColor> colors{{'K', clBlack}, {'W', clWhite}, {'R', clRed}, {'G', clGreen}};
    TBitmap bitmap;
    Paint(bitmap, {"KRGW", "GKWR", "RRKK"}, colors);
    TMemoryStream stream;
    bitmap.SaveToStream(&stream);
    stream.SetPosition(0);
    TBitmap read;
    read.LoadFromStream(&stream);
    EXPECT_EQ(read.Image(), bitmap.Image());
    EXPECT_EQ(read.PixelFormat(), pf24bit);
    EXPECT_EQ(stream.Position(), stream.Size());

    TBitmap mono;
    Paint(mono, {"KW", "WK"}, colors);
    mono.SetMonochrome(true);
    TMemoryStream monoStream;
    mono.SaveToStream(&monoStream);
    monoStream.SetPosition(0);
    TBitmap monoRead;
    monoRead.LoadFromStream(&monoStream);
    EXPECT_TRUE(monoRead.Monochrome());
    EXPECT_EQ(monoRead.Image(), mono.Image());
}

TEST(Bitmap, DamagedBitmapFilesAreRefusedAndLoseNothing)
{
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    const TPixelBuffer before = bitmap.Image();
    TMemoryStream good;
    bitmap.SaveToStream(&good);
    const AnsiString bytes = good.Bytes();

    const AnsiString damaged[] = {
        AnsiString("XX") + bytes.substr(2),                  // not a bitmap file
        bytes.substr(0, bytes.size() - 3),                   // cut short
        bytes.substr(0, 18) + AnsiString("\xFF\xFF\xFF\x7F", 4) + bytes.substr(22),  // absurd width
    };
    for (const AnsiString& data : damaged) {
        TStringStream stream(data);
        EXPECT_THROW(bitmap.LoadFromStream(&stream), EInvalidGraphic);
        EXPECT_EQ(bitmap.Image(), before);
    }
}

TEST(Bitmap, DrawOnARecordingCanvasKeepsACopyOfTheImage)
{
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    bitmap.Canvas()->SetPixels(0, 0, clRed);
    TRecordingCanvas canvas;
    canvas.Draw(5, 6, &bitmap);
    bitmap.Canvas()->SetPixels(0, 0, clBlue);
    const TDrawOp& op = canvas.Ops().back();
    EXPECT_EQ(op.Kind, dkBlit);
    EXPECT_EQ(op.Rect, Rect(5, 6, 7, 8));
    EXPECT_EQ(op.Rop, SRCCOPY);
    ASSERT_TRUE(op.Image);
    EXPECT_EQ(op.Image->Get(0, 0), ColorToRGB(clRed));
}
