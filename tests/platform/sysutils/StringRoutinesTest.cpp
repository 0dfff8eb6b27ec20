#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <gtest/gtest.h>

namespace {

// "亅" is GB bytes 81 7C: its trail byte is the ASCII "|".
const AnsiString TrailBar = "亅";

class StringRoutines : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TrailBar, "\x81\x7C"); }
    void TearDown() override { SetACP(936); }
};

TEST_F(StringRoutines, TrimRemovesControlCharactersAndSpacesOnly)
{
    EXPECT_EQ(Trim(" \t\r\n a b \x01\x1F "), "a b");
    EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
    EXPECT_EQ(TrimRight("  a b  "), "  a b");
    EXPECT_EQ(Trim("  批量  "), "批量");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
}

TEST_F(StringRoutines, UpperAndLowerCaseTouchAsciiOnly)
{
    EXPECT_EQ(UpperCase("abc批量xyz"), "ABC批量XYZ");
    EXPECT_EQ(LowerCase("ABC批量XYZ"), "abc批量xyz");
    EXPECT_EQ(UpperCase("ａｂ"), "ａｂ");
}

TEST_F(StringRoutines, AnsiCaseMapsEveryLetterOfTheCodePage)
{
    EXPECT_EQ(AnsiUpperCase("abc ａｂｃ α 批量"), "ABC ＡＢＣ Α 批量");
    EXPECT_EQ(AnsiLowerCase("ABC ＡＢＣ Α 批量"), "abc ａｂｃ α 批量");
    // A half character at the end and bytes that are no character stay as they are.
    EXPECT_EQ(AnsiUpperCase("a\x81"), "A\x81");
    EXPECT_EQ(AnsiUpperCase("\x81\x20z"), "\x81\x20Z");
    SetACP(1252);
    EXPECT_EQ(AnsiUpperCase("caf\xE9"), "CAF\xC9");
}

TEST_F(StringRoutines, ComparisonsFollowTheClassLibrary)
{
    EXPECT_GT(CompareStr("a", "B"), 0);
    EXPECT_LT(CompareStr("ab", "abc"), 0);
    EXPECT_EQ(CompareStr("abc", "abc"), 0);
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_EQ(CompareText("Hello", "hELLO"), 0);
    EXPECT_TRUE(SameText("Hello", "hELLO"));
    EXPECT_FALSE(SameText("Hello", "Hell"));
    EXPECT_FALSE(SameText("ａ", "Ａ"));
    EXPECT_TRUE(AnsiSameText("ａbc", "Ａbc"));
    EXPECT_TRUE(AnsiSameStr("批量", "批量"));
    EXPECT_FALSE(AnsiSameStr("a", "A"));
}

TEST_F(StringRoutines, LocaleOrderPutsSymbolsDigitsLettersThenChinese)
{
    struct Case {
        const char* lower;
        const char* higher;
    };
    const Case ordered[] = {
        {"a", "B"}, {"a", "A"}, {"_x", "1"}, {"9", "a"}, {"Zebra", "阿"}, {"阿", "批"}, {"批", "张"}, {"ab", "abc"},
    };
    for (const auto& c : ordered) {
        EXPECT_LT(AnsiCompareStr(c.lower, c.higher), 0) << c.lower << " < " << c.higher;
        EXPECT_GT(AnsiCompareStr(c.higher, c.lower), 0) << c.higher << " > " << c.lower;
    }
    EXPECT_EQ(AnsiCompareText("abc", "ABC"), 0);
    EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
    EXPECT_EQ(AnsiCompareStr("批量", "批量"), 0);
}

TEST_F(StringRoutines, PosIsOneBasedAndNeverFindsAnEmptyNeedle)
{
    EXPECT_EQ(Pos("b", "abc"), 2);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("", ""), 0);
    EXPECT_EQ(AnsiPos("", "abc"), 0);
    EXPECT_EQ(AnsiPos("量", "批量"), 3);
}

TEST_F(StringRoutines, AnsiPosNeverMatchesATrailByte)
{
    const AnsiString text = "A" + TrailBar + "B|C";
    EXPECT_EQ(Pos("|", text), 3);
    EXPECT_EQ(AnsiPos("|", text), 5);
    EXPECT_EQ(AnsiPos("|", TrailBar), 0);
    // A code page without double-byte characters sees single bytes only.
    SetACP(1252);
    EXPECT_EQ(AnsiPos("|", text), 3);
}

TEST_F(StringRoutines, TextMatchFindsWhatAnsiPosFindsInUpperCasedTexts)
{
    // GB bytes 81 40 and 81 61 are double-byte characters whose trail bytes are "@" and "a".
    const char* texts[] = {"abc ａｂｃ α 批量", "XABCY", "\x81\x61x", "A\x81\x61", "\x81\x40" "a", "a\x81", "亅|",
                           "ＡＢＣ", "abc   ", "", "caf\xE9", "aXbAbc", "\x81\x61" "bc abc", "AxAxa\x81\x61x"};
    const char* patterns[] = {"a", "A", "ABC", "ａｂ", "Ａｂｃ", "Α", "批", "ax", "@", "|", "a\x81", "\x81", "xa", "",
                              "\xC9", "abc   "};
    for (const Cardinal cp : {936u, 1252u}) {
        SetACP(cp);
        for (const char* pattern : patterns)
            for (const char* text : texts) {
                const TAnsiTextMatch exact(pattern, false), anyCase(pattern, true);
                EXPECT_EQ(exact.OccursIn(text), AnsiPos(pattern, text) > 0) << cp << " " << pattern << " in " << text;
                EXPECT_EQ(anyCase.OccursIn(text), AnsiPos(AnsiUpperCase(pattern), AnsiUpperCase(text)) > 0)
                    << cp << " " << pattern << " in " << text;
                EXPECT_EQ(exact.Equals(text), AnsiString(pattern) == text) << cp << " " << pattern << " = " << text;
                EXPECT_EQ(anyCase.Equals(text), AnsiUpperCase(pattern) == AnsiUpperCase(text))
                    << cp << " " << pattern << " = " << text;
            }
    }
    // A match made in one code page and used in another steps over the characters of the other.
    SetACP(936);
    const TAnsiTextMatch at("@", true);
    EXPECT_FALSE(at.OccursIn("\x81\x40"));
    SetACP(1252);
    EXPECT_TRUE(at.OccursIn("\x81\x40"));
    SetACP(936);
    EXPECT_TRUE(TAnsiTextMatch("ａｂ", true).OccursIn("ＸＡＢＣ"));
    EXPECT_FALSE(TAnsiTextMatch("A", true).OccursIn("\x81\x61")) << "a trail byte is no letter";
    EXPECT_TRUE(TAnsiTextMatch("abc", true).Equals("ABC"));
}

TEST_F(StringRoutines, CopyDeleteAndInsertClampLikeTheClassLibrary)
{
    struct CopyCase {
        int index, count;
        const char* expected;
    };
    const CopyCase copies[] = {{2, 3, "bcd"}, {0, 2, "ab"},  {-5, 2, "ab"}, {7, 1, ""},
                               {6, 100, "f"}, {2, 0, ""},    {2, -1, ""},   {1, 6, "abcdef"}};
    for (const auto& c : copies)
        EXPECT_EQ(Copy("abcdef", c.index, c.count), c.expected) << c.index << "," << c.count;
    EXPECT_EQ(Copy("abcdef", 3), "cdef");

    struct DeleteCase {
        int index, count;
        const char* expected;
    };
    const DeleteCase deletes[] = {
        {2, 2, "adef"}, {0, 2, "abcdef"}, {7, 1, "abcdef"}, {5, 100, "abcd"}, {1, 0, "abcdef"},
    };
    for (const auto& c : deletes) {
        AnsiString s = "abcdef";
        Delete(s, c.index, c.count);
        EXPECT_EQ(s, c.expected) << c.index << "," << c.count;
    }

    struct InsertCase {
        int index;
        const char* expected;
    };
    const InsertCase inserts[] = {{2, "aXYbc"}, {0, "XYabc"}, {1, "XYabc"}, {4, "abcXY"}, {10, "abcXY"}};
    for (const auto& c : inserts) {
        AnsiString s = "abc";
        Insert("XY", s, c.index);
        EXPECT_EQ(s, c.expected) << c.index;
    }
    EXPECT_EQ(StringOfChar('-', 3), "---");
    EXPECT_EQ(StringOfChar('-', -1), "");
}

TEST_F(StringRoutines, StringReplaceEdgeCases)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        TReplaceFlags flags;
        AnsiString expected;
    };
    const Case cases[] = {
        {"aaa", "a", "b", {}, "baa"},
        {"aaa", "a", "b", rfReplaceAll, "bbb"},
        {"aaa", "aa", "a", rfReplaceAll, "aa"},
        {"abc", "", "x", rfReplaceAll, "abc"},
        {"abc", "b", "bb", rfReplaceAll, "abbc"},
        {"abc", "b", "", rfReplaceAll, "ac"},
        {"Hello hello", "HELLO", "bye", {rfReplaceAll, rfIgnoreCase}, "bye bye"},
        {"Hello hello", "HELLO", "bye", rfReplaceAll, "Hello hello"},
        {"Hello hello", "hello", "Hello", rfReplaceAll, "Hello Hello"},
        {"批量A批量a", "a", "-", rfReplaceAll | rfIgnoreCase, "批量-批量-"},
        {"ａｂ", "Ａ", "x", {rfReplaceAll, rfIgnoreCase}, "xｂ"},
        {"x亅y|z", "|", "/", rfReplaceAll, "x亅y/z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringReplace(c.text, c.from, c.to, c.flags), c.expected) << c.text << " / " << c.from;
}

TEST_F(StringRoutines, QuotingDoublesAndUndoublesQuotes)
{
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"'it''s'", "it's"}, {"abc", "abc"}, {"''", ""}, {"'abc", "'abc"}, {"'批量'", "批量"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiDequotedStr(c.text, '\''), c.expected) << c.text;

    std::string_view src = "'a''b' rest";
    EXPECT_EQ(AnsiExtractQuotedStr(src, '\''), "a'b");
    EXPECT_EQ(src, " rest");
}

TEST_F(StringRoutines, ByteTypesFollowTheCodePage)
{
    const AnsiString s = "a批b";
    EXPECT_EQ(ByteType(s, 1), mbSingleByte);
    EXPECT_EQ(ByteType(s, 2), mbLeadByte);
    EXPECT_EQ(ByteType(s, 3), mbTrailByte);
    EXPECT_EQ(ByteType(s, 4), mbSingleByte);
    EXPECT_EQ(StrByteType(s, 2), mbTrailByte);
    EXPECT_EQ(CharLength(s, 2), 2);
    EXPECT_EQ(NextCharIndex(s, 2), 4);
    SetACP(437);
    EXPECT_EQ(ByteType(s, 2), mbSingleByte);
    EXPECT_EQ(ByteType(s, 3), mbSingleByte);
}

TEST_F(StringRoutines, DelimitersAreNeverTrailBytes)
{
    const AnsiString s = "a|b" + TrailBar;
    EXPECT_TRUE(IsDelimiter("|", s, 2));
    EXPECT_FALSE(IsDelimiter("|", s, 5));
    EXPECT_FALSE(IsDelimiter("|", s, 0));
    EXPECT_FALSE(IsDelimiter("|", s, 9));
    EXPECT_EQ(LastDelimiter("\\|", s), 2);
    EXPECT_EQ(LastDelimiter("\\.", "c:\\dir\\file.txt"), 12);
    EXPECT_EQ(LastDelimiter("/", "abc"), 0);
    EXPECT_TRUE(CharInSet('b', "abc"));
    EXPECT_FALSE(CharInSet('d', "abc"));
}

} // namespace
