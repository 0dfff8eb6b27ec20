#include "platform/graphics/Graphics.h"

#include <gtest/gtest.h>

TEST(Colors, HaveTheClassLibrarysValuesAndNames)
{
    struct Case {
        TColor color;
        Cardinal value;
        const char* name;
    };
    const Case cases[] = {
        {clRed, 0x000000FF, "clRed"},
        {clBlue, 0x00FF0000, "clBlue"},
        {clSilver, 0x00C0C0C0, "clSilver"},
        {clBtnFace, 0x8000000F, "clBtnFace"},
        {clWindow, 0x80000005, "clWindow"},
        {clWindowText, 0x80000008, "clWindowText"},
        {clActiveCaption, 0x80000002, "clActiveCaption"},
        {clHighlightText, 0x8000000E, "clHighlightText"},
        {clNone, 0x1FFFFFFF, "clNone"},
        {clDefault, 0x20000000, "clDefault"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<Cardinal>(c.color), c.value) << c.name;
        EXPECT_EQ(ColorToString(c.color), c.name);
        EXPECT_EQ(StringToColor(c.name), c.color);
    }
    EXPECT_EQ(ColorToString(static_cast<TColor>(RGB(0, 200, 200))), "$00C8C800");
    EXPECT_EQ(StringToColor("$00C8C800"), static_cast<TColor>(RGB(0, 200, 200)));
    EXPECT_EQ(StringToColor("clbtnface"), clBtnFace);
    EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
    EXPECT_EQ(ColorToRGB(clWindow), RGB(255, 255, 255));
}

TEST(Colors, CharsetAndCursorIdentifiers)
{
    Integer value = 0;
    EXPECT_TRUE(IdentToCharset("gb2312_charset", value));
    EXPECT_EQ(value, 134);
    AnsiString ident;
    EXPECT_TRUE(CharsetToIdent(CHINESEBIG5_CHARSET, ident));
    EXPECT_EQ(ident, "CHINESEBIG5_CHARSET");
    EXPECT_EQ(CursorToString(crHourGlass), "crHourGlass");
    EXPECT_EQ(StringToCursor("crHandPoint"), crHandPoint);
    EXPECT_EQ(CursorToString(static_cast<TCursor>(5)), "5");
}

TEST(Font, SizeAndHeightFollowTheScreenResolution)
{
    TFont font;
    font.SetHeight(-13);
    EXPECT_EQ(font.Size(), 10);
    font.SetSize(9);
    EXPECT_EQ(font.Height(), -12);
    font.SetSize(11);
    EXPECT_EQ(font.Height(), -15);
}

TEST(Font, ReportsRealChangesAndCopiesEverythingOnAssign)
{
    TFont font;
    int changes = 0;
    font.OnChange = [&](TObject*) { ++changes; };
    font.SetName("Tahoma");
    font.SetName("Tahoma");
    font.SetName("");
    font.SetColor(clRed);
    font.SetStyle(TFontStyles{fsBold, fsItalic});
    font.SetCharset(GB2312_CHARSET);
    font.SetPitch(fpFixed);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(font.Name(), "Tahoma");

    TFont copy;
    copy.Assign(&font);
    EXPECT_TRUE(copy.Equals(font));
    TBrush brush;
    EXPECT_THROW(copy.Assign(&brush), EConvertError);
}

TEST(Brush, AColourMakesAClearBrushSolidAndStylesKeepTheirOrder)
{
    EXPECT_EQ(static_cast<int>(bsSolid), 0);
    EXPECT_EQ(static_cast<int>(bsClear), 1);
    EXPECT_EQ(static_cast<int>(bsDiagCross), 7);
    TBrush brush;
    EXPECT_EQ(brush.Color(), clWhite);
    brush.SetStyle(bsClear);
    brush.SetColor(clYellow);
    EXPECT_EQ(brush.Style(), bsSolid);
    EXPECT_EQ(brush.Color(), clYellow);

    TBrush copy;
    copy.Assign(&brush);
    EXPECT_EQ(copy.Color(), clYellow);
    TPen pen;
    EXPECT_EQ(pen.Width(), 1);
    EXPECT_EQ(pen.Mode(), pmCopy);
}
