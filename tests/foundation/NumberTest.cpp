#include "foundation/libStrs.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct SpanCase {
    Int64 seconds;
    const char* text;
};

TEST(TimeSpans, SecondsToTimeSpanStrShowsAtLeastFourHourDigits)
{
    const SpanCase cases[] = {
        {0, "0000:00:00"},
        {59, "0000:00:59"},
        {3661, "0001:01:01"},
        {-3661, "-0001:01:01"},
        {100 * 3600, "0100:00:00"},
        {10000LL * 3600, "10000:00:00"},
        {std::numeric_limits<Int64>::min(), "0000:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecondsToTimeSpanStr(c.seconds), c.text) << c.seconds;
}

struct AddCase {
    const char* a;
    const char* b;
    Integer sign;
    Int64 total;
    const char* text;
};

TEST(TimeSpans, AddTimeSpanStrAddsOrSubtractsValidSpans)
{
    const AddCase cases[] = {
        {"0001:30:00", "0000:45:00", -1, 2700, "0000:45:00"},
        {"0001:30:00", "0000:45:00", 1, 8100, "0002:15:00"},
        {"0000:45:00", "0001:30:00", -1, -2700, "-0000:45:00"},
        {"0001:30:00", "0000:45:00", 0, 0, "0000:00:00"},
        {"0001:30:00", "0000:45:00", 2, 0, "0000:00:00"},
        {"0001:30:00  ", "0000:45:00", 1, 8100, "0002:15:00"},   // trailing blanks pass
        {"  0001:30:00", "0000:45:00", 1, 0, "0000:00:00"},      // leading blanks fail
        {"1:30:00", "0000:45:00", 1, 0, "0000:00:00"},           // fewer than eight characters
        {"01:30:00", "0000:45:00", 1, 8100, "0002:15:00"},
        {"0001:30:00:00", "0000:45:00", 1, 0, "0000:00:00"},     // three colons
        {"0001-30:00", "0000:45:00", 1, 0, "0000:00:00"},
        {"000130::00", "0000:45:00", 1, 0, "0000:00:00"},        // an empty piece is not a number
        {"99999999999:00:00", "0000:00:01", 1, 0, "0000:00:00"}, // hours beyond an integer
        {"10000:00:00", "0000:00:01", 1, 36000001, "10000:00:01"},
    };
    for (const auto& c : cases) {
        const Variant r = AddTimeSpanStr(c.a, c.b, c.sign);
        ASSERT_TRUE(VarIsArray(r));
        EXPECT_EQ(VarArrayLowBound(r, 1), 0);
        EXPECT_EQ(VarArrayHighBound(r, 1), 1);
        EXPECT_EQ(r[0].AsInt64(), c.total) << c.a << " " << c.b << " " << c.sign;
        EXPECT_EQ(VarToStr(r[1]), c.text) << c.a << " " << c.b << " " << c.sign;
    }
}

struct RoundCase {
    Integer decimals;
    Extended x;
    double rounded;
};

TEST(Floats, RoundFloatRoundsHalfAwayFromZeroInDecimal)
{
    const RoundCase cases[] = {
        {2, 2.675L, 2.68},
        {2, -2.675L, -2.68},
        {2, 2.675, 2.68},
        {2, 1.005, 1.01},
        {2, 100000.125L, 100000.13},
        {0, 2.5L, 3.0},
        {0, -2.5L, -3.0},
        {3, 0.0L, 0.0},
        {2, 1.234L, 1.23},
        {1, 0.05, 0.1},
        {4, 123456.789, 123456.789},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<double>(RoundFloat(c.decimals, c.x)), c.rounded) << static_cast<double>(c.x) << " to " << c.decimals;
}

TEST(Floats, CompareFloatToleratesBinaryNoise)
{
    EXPECT_EQ(CompareFloat(0.1 + 0.2, 0.3), 0);
    EXPECT_EQ(CompareFloat(1.0, 1.0 + 1e-11), 0);
    EXPECT_EQ(CompareFloat(1.0, 1.0001), -1);
    EXPECT_EQ(CompareFloat(2.0, 1.0), 1);
    EXPECT_EQ(CompareFloat(-1.0, 0.0), -1);
}

TEST(SmallHelpers, VarIIFAndEmptyOrNull)
{
    EXPECT_EQ(VarToStr(VarIIF(true, Variant(AnsiString("a")), Variant(AnsiString("b")))), "a");
    EXPECT_EQ(VarToStr(VarIIF(false, Variant(AnsiString("a")), Variant(AnsiString("b")))), "b");
    EXPECT_TRUE(VarIsEmptyOrNull(Variant()));
    EXPECT_TRUE(VarIsEmptyOrNull(Null()));
    EXPECT_FALSE(VarIsEmptyOrNull(Variant(0)));
    EXPECT_FALSE(VarIsEmptyOrNull(Variant(AnsiString())));
}

TEST(SmallHelpers, IsLocalHostMatchesTheLoopbackAddressExactly)
{
    EXPECT_TRUE(IsLocalHost("127.0.0.1"));
    EXPECT_FALSE(IsLocalHost(" 127.0.0.1"));
    EXPECT_FALSE(IsLocalHost("localhost"));
    EXPECT_FALSE(IsLocalHost("127.0.0.2"));
}

struct CaptionCase {
    const char* name;
    const char* caption;
};

TEST(SmallHelpers, LocalizeButtonCaptionGivesChineseCaptions)
{
    const CaptionCase cases[] = {
        {"Yes", "是(&Y)"},         {"No", "否(&N)"},          {"OK", "确定"},           {"Cancel", "取消"},
        {"Abort", "中断(&A)"},     {"Retry", "重试(&R)"},     {"Ignore", "忽略(&I)"},   {"All", "全部(&A)"},
        {"NoToAll", "全否(&o)"},   {"YesToAll", "全是(&A)"},  {"Help", "帮助(&H)"},     {"yes", "yes"},
        {"Close", "Close"},        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalizeButtonCaption(c.name), c.caption) << c.name;
}

} // namespace
