#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(StrUtils, SlicesByBytesOrByCharacters)
{
    EXPECT_EQ(LeftStr("abcdef", 2), "ab");
    EXPECT_EQ(LeftStr("abc", 10), "abc");
    EXPECT_EQ(LeftStr("abc", -1), "");
    EXPECT_EQ(RightStr("abcdef", 2), "ef");
    EXPECT_EQ(RightStr("abc", 10), "abc");
    EXPECT_EQ(MidStr("abcdef", 2, 3), "bcd");
    EXPECT_EQ(AnsiLeftStr("批量abc", 1), "批");
    EXPECT_EQ(AnsiLeftStr("批量abc", 3), "批量a");
    EXPECT_EQ(AnsiRightStr("abc批量", 1), "量");
    EXPECT_EQ(AnsiRightStr("abc批量", 10), "abc批量");
    EXPECT_EQ(AnsiMidStr("a批量b", 2, 2), "批量");
    EXPECT_EQ(AnsiMidStr("a批量b", 5, 2), "");
}

TEST(StrUtils, BuildsAndReversesText)
{
    EXPECT_EQ(DupeString("ab", 3), "ababab");
    EXPECT_EQ(DupeString("ab", 0), "");
    EXPECT_EQ(ReverseString("abc"), "cba");
    EXPECT_EQ(AnsiReverseString("a批b"), "b批a");
    EXPECT_EQ(StuffString("abcdef", 2, 3, "XY"), "aXYef");
    EXPECT_EQ(IfThen(true, "y", "n"), "y");
    EXPECT_EQ(IfThen(false, "y"), "");
}

TEST(StrUtils, ReplacesEveryOccurrence)
{
    EXPECT_EQ(AnsiReplaceStr("a.b.c", ".", "/"), "a/b/c");
    EXPECT_EQ(AnsiReplaceStr("abc", "", "x"), "abc");
    EXPECT_EQ(AnsiReplaceText("Abc aBC", "abc", "x"), "x x");
}

TEST(StrUtils, StartsEndsAndContains)
{
    EXPECT_TRUE(AnsiStartsText("AB", "abc"));
    EXPECT_TRUE(AnsiStartsText("", "abc"));
    EXPECT_FALSE(AnsiStartsStr("AB", "abc"));
    EXPECT_TRUE(AnsiStartsStr("批", "批量"));
    EXPECT_TRUE(AnsiEndsText("BC", "abc"));
    EXPECT_FALSE(AnsiEndsText("abcd", "abc"));
    EXPECT_TRUE(AnsiEndsStr("量", "批量"));
    // The trail byte of "亅" is "|": the text does not end with a "|" character.
    EXPECT_FALSE(AnsiEndsStr("|", "a亅"));
    EXPECT_TRUE(AnsiContainsText("Hello", "LL"));
    EXPECT_FALSE(AnsiContainsText("Hello", ""));
    EXPECT_FALSE(AnsiContainsStr("Hello", "LL"));
}

TEST(StrUtils, IndexAndMatch)
{
    EXPECT_EQ(AnsiIndexStr("b", {"a", "b", "c"}), 1);
    EXPECT_EQ(AnsiIndexStr("B", {"a", "b"}), -1);
    EXPECT_EQ(AnsiIndexText("B", {"a", "b"}), 1);
    EXPECT_TRUE(AnsiMatchText("ＡＢ", {"ａｂ"}));
    EXPECT_FALSE(AnsiMatchStr("x", {}));
}

TEST(StrUtils, PosExSearchesFromAnOffset)
{
    struct Case {
        const char* sub;
        const char* text;
        int offset;
        int expected;
    };
    const Case cases[] = {{"a", "abca", 1, 1}, {"a", "abca", 2, 4}, {"a", "abca", 5, 0}, {"a", "abca", 0, 0},
                          {"", "abc", 1, 0},   {"x", "abc", 1, 0},  {"ca", "abca", 3, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(PosEx(c.sub, c.text, c.offset), c.expected) << c.sub << " in " << c.text << " from " << c.offset;
}

TEST(StrUtils, SplitTrimmedKeepsEmptyItems)
{
    struct Case {
        const char* text;
        std::vector<AnsiString> expected;
    };
    const Case cases[] = {{"", {""}}, {"a", {"a"}}, {" a ; b ", {"a", "b"}}, {"a;", {"a", ""}}, {";;", {"", "", ""}}};
    for (const auto& c : cases)
        EXPECT_EQ(SplitTrimmed(c.text, ';'), c.expected) << c.text;
}

} // namespace
