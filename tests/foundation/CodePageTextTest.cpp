#include "foundation/libStrs.h"

#include "platform/rtl/Windows.h"

#include <gtest/gtest.h>

namespace {

class CodePageTexts : public ::testing::Test {
protected:
    void SetUp() override { SetACP(936); }
    void TearDown() override { SetACP(936); }

    const WideString wide = u"批量水准";
    const AnsiString gb = "批量水准";
    const AnsiString big5 = WideToMultiByte(950, u"批量水准");
};

TEST_F(CodePageTexts, WideTextGoesToTheGivenCodePage)
{
    ASSERT_EQ(big5.size(), 8u);
    EXPECT_EQ(WideToAnsiCP(wide, 936), gb);
    EXPECT_EQ(WideToAnsiCP(wide, 950), big5);
    EXPECT_EQ(WideToAnsiCP(u"", 950), "");
    EXPECT_EQ(AnsiToWideCP(big5, 950), wide);
    EXPECT_EQ(AnsiToWideCP(gb, 936), wide);
}

TEST_F(CodePageTexts, UnknownCodePageFallsBackToTheSystemOne)
{
    EXPECT_EQ(WideToAnsiCP(wide, 12345), gb);
    EXPECT_EQ(AnsiToWideCP(gb, 12345), wide);
}

TEST_F(CodePageTexts, StringVariantsBecomeNarrowTextOfTheCodePage)
{
    EXPECT_EQ(VarType(VariantToAnsiCP(Variant(wide), 950)), varString);
    EXPECT_EQ(VarToStr(VariantToAnsiCP(Variant(wide), 950)), big5);
    EXPECT_EQ(VarToStr(VariantToAnsiCP(Variant(gb), 950)), big5);  // narrow text is read by the system code page
    EXPECT_EQ(VarType(VariantToWideCP(Variant(big5), 950)), varOleStr);
    EXPECT_EQ(VarToWideStr(VariantToWideCP(Variant(big5), 950)), wide);
}

TEST_F(CodePageTexts, OtherVariantsPassUnchanged)
{
    const Variant values[] = {Variant(), Null(), Variant(42), Variant(2.5), Variant(true)};
    for (const auto& v : values) {
        EXPECT_TRUE(VarIdentical(VariantToAnsiCP(v, 950), v)) << v;
        EXPECT_TRUE(VarIdentical(VariantToWideCP(v, 950), v)) << v;
    }
}

TEST_F(CodePageTexts, OneDimensionalArraysAreConvertedDeeplyKeepingBounds)
{
    Variant inner = VarArrayOf({Variant(wide), Variant(7)});
    Variant outer = VarArrayCreate({1, 3}, varVariant);
    outer[1] = Variant(wide);
    outer[2] = inner;
    outer[3] = Variant(3.5);

    const Variant narrow = VariantToAnsiCP(outer, 950);
    EXPECT_EQ(VarArrayLowBound(narrow, 1), 1);
    EXPECT_EQ(VarArrayHighBound(narrow, 1), 3);
    EXPECT_EQ(VarToStr(narrow[1]), big5);
    EXPECT_EQ(VarToStr(narrow[2][0]), big5);
    EXPECT_EQ(narrow[2][1].AsInteger(), 7);
    EXPECT_EQ(narrow[3].AsDouble(), 3.5);
    // The input is a value: it keeps its wide text.
    EXPECT_EQ(VarToWideStr(outer[1]), wide);

    const Variant back = VariantToWideCP(narrow, 950);
    EXPECT_EQ(VarToWideStr(back[1]), wide);
    EXPECT_EQ(VarToWideStr(back[2][0]), wide);
}

TEST_F(CodePageTexts, TwoDimensionalArraysConvertTheirOwnElementsOnly)
{
    Variant grid = VarArrayCreate({0, 1, 0, 1}, varVariant);
    grid.Put({0, 0}, Variant(wide));
    grid.Put({0, 1}, Variant(5));
    grid.Put({1, 0}, VarArrayOf({Variant(wide)}));
    grid.Put({1, 1}, Variant(u"A"));

    const Variant narrow = VariantToAnsiCP(grid, 950);
    EXPECT_EQ(VarArrayDimCount(narrow), 2);
    EXPECT_EQ(VarToStr(narrow.Get({0, 0})), big5);
    EXPECT_EQ(narrow.Get({0, 1}).AsInteger(), 5);
    EXPECT_EQ(VarToWideStr(narrow.Get({1, 0})[0]), wide);   // no recursion in two dimensions
    EXPECT_EQ(VarToStr(narrow.Get({1, 1})), "A");
}

} // namespace
