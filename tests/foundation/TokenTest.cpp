#include "foundation/libStrs.h"

#include "platform/rtl/Windows.h"

#include <gtest/gtest.h>

namespace {

struct TokenCase {
    const char* text;
    const char* sep;
    Integer n;
    const char* piece;
};

TEST(Tokens, GetTokenPicksTheNthPieceCountedFromOne)
{
    const TokenCase cases[] = {
        {"a,b,c", ",", 1, "a"},
        {"a,b,c", ",", 2, "b"},
        {"a,b,c", ",", 3, "c"},
        {"a,b,c", ",", 4, ""},
        {"a,b,c", ",", 0, ""},
        {"a,b,c", ",", -1, ""},
        {"abc", ",", 1, "abc"},
        {"abc", ",", 2, ""},
        {"", ",", 1, ""},
        {"a,b,", ",", 3, ""},
        {",a", ",", 1, ""},
        {",a", ",", 2, "a"},
        {"MK001||MK002||", "||", 2, "MK002"},
        {"aXbxc", "x", 2, "c"},        // case-sensitive
        {"a,b", "", 1, "a,b"},          // an empty separator is never found
        {"a,b", "", 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetToken(c.text, c.sep, c.n), c.piece) << c.text << " [" << c.sep << "] " << c.n;
}

TEST(Tokens, SeparatorIsNeverFoundInsideADoubleByteCharacter)
{
    SetACP(936);
    // "\x81\x7C" is one GBK character whose trail byte is "|".
    const AnsiString text = "A\x81\x7C" "B|C";
    EXPECT_EQ(GetToken(text, "|", 1), "A\x81\x7C" "B");
    EXPECT_EQ(GetToken(text, "|", 2), "C");
    EXPECT_EQ(GetTokenCount(text, "|"), 2);
    AnsiString rest = text;
    EXPECT_EQ(FetchToken(rest, "|"), "A\x81\x7C" "B");
    EXPECT_EQ(rest, "C");
    EXPECT_EQ(ReplaceAllStr(text, "|", ";", false), "A\x81\x7C" "B;C");
}

struct CountCase {
    const char* text;
    const char* sep;
    Integer count;
};

TEST(Tokens, GetTokenCountIsSeparatorsPlusOne)
{
    const CountCase cases[] = {
        {"", ",", 0},
        {"abc", ",", 1},
        {"a,b,c", ",", 3},
        {"a,b,", ",", 3},
        {",", ",", 2},
        {"a#b#c", "#", 3},
        {"a#,b#,c", "#,", 3},   // a long separator starting with "#" advances
        {"#,#,", "#,", 3},
        {"a||b||c", "||", 3},
        {"||||", "||", 3},
        {",,,", ",,", 2},       // pieces as GetToken splits them: "" and ","
        {"aa#", "a#", 2},
        {"abc", "", 1},         // an empty separator is never found
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTokenCount(c.text, c.sep), c.count) << c.text << " [" << c.sep << "]";
}

TEST(Tokens, TokenCountAndTokensAgree)
{
    const char* const texts[] = {"a,b,c", ",,,", "x,,y,", ",", "abc"};
    for (const char* text : texts) {
        const Integer count = GetTokenCount(text, ",,");
        AnsiString joined;
        for (Integer i = 1; i <= count; ++i)
            joined += (i > 1 ? ",," : "") + GetToken(text, ",,", i);
        EXPECT_EQ(joined, text);
    }
}

struct FetchCase {
    const char* text;
    const char* sep;
    const char* head;
    const char* rest;
};

TEST(Tokens, FetchTokenRemovesThePieceAndItsSeparator)
{
    const FetchCase cases[] = {
        {"a,b,c", ",", "a", "b,c"},
        {"abc", ",", "abc", ""},
        {",abc", ",", "", "abc"},
        {"abc,", ",", "abc", ""},
        {"", ",", "", ""},
        {"a;;b", ";;", "a", "b"},
        {"a,b", "", "a,b", ""},
    };
    for (const auto& c : cases) {
        AnsiString s = c.text;
        EXPECT_EQ(FetchToken(s, c.sep), c.head) << c.text;
        EXPECT_EQ(s, c.rest) << c.text;
    }
}

struct ReplaceCase {
    const char* text;
    const char* oldText;
    const char* newText;
    bool doTrim;
    const char* result;
};

TEST(Replacing, ReplaceAllStrRestartsFromTheStartUntilOldIsGone)
{
    const ReplaceCase cases[] = {
        {"a    b  c", "  ", " ", false, "a b c"},      // runs of blanks collapse
        {" x\r\ny ", "\r\n", " ", true, "x y"},
        {"CASE_WHEN a", "CASE_WHEN", "CASE WHEN", false, "CASE WHEN a"},
        {"aXa", "X", "", false, "aa"},
        {"abc", "z", "y", false, "abc"},
        {"  abc  ", "z", "y", true, "abc"},
        {"aab", "ab", "b", false, "b"},                // new occurrences formed by a replacement are replaced too
        {"Aa", "a", "A", false, "AA"},                 // Old and New equal ignoring case still replace
        {" same ", "s", "s", true, "same"},            // equal texts: untouched, trimmed when asked
        {" same ", "s", "s", false, " same "},
        {"abc", "", "x", false, "abc"},                // an empty Old is never found
        {" abc ", "", "x", true, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAllStr(c.text, c.oldText, c.newText, c.doTrim), c.result)
            << c.text << " [" << c.oldText << "] -> [" << c.newText << "]";
}

TEST(Replacing, ReplaceAllStrEndsWhenTheReplacementRebuildsOld)
{
    const ReplaceCase cases[] = {
        {"a,b", ",", ",,", false, "a,,b"},             // New contains Old: each original occurrence once
        {"xx", "x", "xy", false, "xyxy"},
        {"aab", "ab", "bbaa", false, "aab"},           // grows without end: the input is returned
        {" aab ", "ab", "bbaa", true, "aab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAllStr(c.text, c.oldText, c.newText, c.doTrim), c.result)
            << c.text << " [" << c.oldText << "] -> [" << c.newText << "]";
}

TEST(Replacing, ReplaceAllStrKeepsLongButEndingCascades)
{
    // "ba" -> "aab" moves every b to the end, doubling the a's for each b it passes.
    EXPECT_EQ(ReplaceAllStr("bbba", "ba", "aab", false), AnsiString(8, 'a') + "bbb");
}

struct PadCase {
    const char* text;
    std::initializer_list<Integer> options;
    const char* left;
    const char* right;
};

TEST(Padding, PadFillsUpToTheWidth)
{
    const PadCase cases[] = {
        {"7", {2, 48}, "07", "70"},
        {"7", {3}, "  7", "7  "},
        {"123", {2, 48}, "123", "123"},
        {"12", {2, 48}, "12", "12"},
        {"", {2, 42}, "**", "**"},
        {"7", {}, "7", "7"},
        {"7", {-3, 48}, "7", "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PadLeft(c.text, c.options), c.left) << c.text;
        EXPECT_EQ(PadRight(c.text, c.options), c.right) << c.text;
    }
}

TEST(Padding, IntToZeroStrPadsWithLeadingZeros)
{
    EXPECT_EQ(IntToZeroStr(4, 7), "0007");
    EXPECT_EQ(IntToZeroStr(2, 123), "123");
    EXPECT_EQ(IntToZeroStr(3, -5), "-005");
    EXPECT_EQ(IntToZeroStr(0, 0), "0");
    EXPECT_EQ(IntToZeroStr(12, 9876543210LL), "009876543210");
}

} // namespace
