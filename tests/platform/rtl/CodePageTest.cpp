#include "platform/rtl/Windows.h"

#include <gtest/gtest.h>

TEST(CodePages, GbTextRoundTripsThroughWideText)
{
    const AnsiString gb = "批量";
    ASSERT_EQ(gb.size(), 4u);
    EXPECT_EQ(MultiByteToWide(936, gb), u"批量");
    EXPECT_EQ(WideToMultiByte(936, u"批量"), gb);
    EXPECT_EQ(AnsiToUtf8(gb, 936), "\xE6\x89\xB9\xE9\x87\x8F");
}

TEST(CodePages, Big5RoundTripsThroughWideText)
{
    const AnsiString big5 = WideToMultiByte(950, u"檢驗");
    ASSERT_EQ(big5.size(), 4u);
    EXPECT_EQ(MultiByteToWide(950, big5), u"檢驗");
}

TEST(CodePages, EuroSignIsByte0x80InGb)
{
    EXPECT_EQ(MultiByteToWide(936, "\x80"), u"\u20AC");
    EXPECT_EQ(WideToMultiByte(936, u"\u20AC"), "\x80");
}

TEST(CodePages, InvalidOrMissingCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(MultiByteToWide(936, "a\x81\x20z"), u"a? z");
    EXPECT_EQ(WideToMultiByte(437, u"a批"), "a?");
}

TEST(CodePages, LeadBytesFollowTheCodePage)
{
    EXPECT_TRUE(IsDBCSLeadByteEx(936, 0xC5));
    EXPECT_FALSE(IsDBCSLeadByteEx(936, 0x7C));
    EXPECT_FALSE(IsDBCSLeadByteEx(437, 0xC5));
}
