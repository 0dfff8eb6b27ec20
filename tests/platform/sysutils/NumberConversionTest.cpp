#include "platform/rtl/Math.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

class NumberConversion : public ::testing::Test {
protected:
    void TearDown() override { ResetFormatSettings(); }
};

template <class Fn>
AnsiString MessageOf(Fn fn)
{
    try {
        fn();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "(no EConvertError)";
}

TEST_F(NumberConversion, IntegersToText)
{
    EXPECT_EQ(IntToStr(-5), "-5");
    EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0, 0), "0");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(Int64(-1), 1), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(Int64(0xABCDEF), 8), "00ABCDEF");
}

TEST_F(NumberConversion, StrToIntAcceptsWhatValAccepts)
{
    struct Case {
        const char* text;
        Integer value;
    };
    const Case valid[] = {
        {"123", 123},       {"  123", 123},     {"+5", 5},          {"-5", -5},
        {"$FF", 255},       {"$ff", 255},       {"0x1F", 31},       {"x10", 16},
        {"-$10", -16},      {"$FFFFFFFF", -1},  {"007", 7},         {"-2147483648", INT_MIN},
        {"2147483647", INT_MAX},
    };
    for (const auto& c : valid) {
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
        Integer v = 0;
        EXPECT_TRUE(TryStrToInt(c.text, v)) << c.text;
    }
    const char* invalid[] = {"",   " ",     "12 ",   "1.5",        "abc",        "2147483648", "-2147483649",
                             "$",  "- 5",   "1,000", "$100000000", "+",          "12a",        "\t12",
                             "0x", "１２"};
    for (const char* text : invalid) {
        Integer v = 42;
        EXPECT_FALSE(TryStrToInt(text, v)) << text;
        EXPECT_EQ(v, 42) << text;
        EXPECT_EQ(StrToIntDef(text, 7), 7) << text;
        EXPECT_THROW(StrToInt(text), EConvertError) << text;
    }
    EXPECT_EQ(MessageOf([] { StrToInt("abc"); }), "'abc' is not a valid integer value");
    EXPECT_EQ(MessageOf([] { StrToInt(""); }), "'' is not a valid integer value");
}

TEST_F(NumberConversion, StrToInt64CoversTheWholeRange)
{
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(StrToInt64("$FFFFFFFF"), 4294967295LL);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_EQ(StrToInt64Def("x", -3), -3);
}

TEST_F(NumberConversion, StrToFloatUsesTheDecimalSeparator)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case valid[] = {{"1.5", 1.5},   {" 1.5 ", 1.5},  {"-2", -2},     {"1e3", 1000},
                          {"1.", 1},      {".5", 0.5},     {"1E-2", 0.01}, {"+3.25", 3.25},
                          {"0.1", 0.1},   {"1e-400", 0},   {"00012", 12}};
    for (const auto& c : valid)
        EXPECT_EQ(StrToFloat(c.text), c.value) << c.text;
    const char* invalid[] = {"", "abc", "1,5", "1.2.3", "1e", "e5", ".", "1,000.5", "inf", "nan", "1e400", "- 1"};
    for (const char* text : invalid) {
        double v = 42;
        EXPECT_FALSE(TryStrToFloat(text, v)) << text;
        EXPECT_EQ(v, 42) << text;
        EXPECT_EQ(StrToFloatDef(text, 7), 7) << text;
    }
    EXPECT_EQ(MessageOf([] { StrToFloat("abc"); }), "'abc' is not a valid floating point value");

    FormatSettings().DecimalSeparator = ',';
    EXPECT_EQ(StrToFloat("1,5"), 1.5);
    EXPECT_THROW(StrToFloat("1.5"), EConvertError);
}

TEST_F(NumberConversion, BooleansAsText)
{
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");
    EXPECT_EQ(BoolToStr(true, true), "True");
    EXPECT_EQ(BoolToStr(false, true), "False");
    struct Case {
        const char* text;
        bool value;
    };
    const Case valid[] = {{"true", true}, {"FALSE", false}, {"True", true}, {"0", false}, {"-1", true}, {"2", true}};
    for (const auto& c : valid)
        EXPECT_EQ(StrToBool(c.text), c.value) << c.text;
    EXPECT_EQ(MessageOf([] { StrToBool("yes"); }), "'yes' is not a valid boolean value");
    EXPECT_TRUE(StrToBoolDef("yes", true));
}

TEST_F(NumberConversion, RoundGoesToEvenAndTruncTowardZero)
{
    struct Case {
        Extended value;
        Int64 round, trunc;
    };
    const Case cases[] = {{2.5, 2, 2},   {3.5, 4, 3},   {-2.5, -2, -2}, {2.6, 3, 2},
                          {-0.5, 0, 0},  {-2.7, -3, -2}, {0.49999999999999994, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Round(c.value), c.round) << static_cast<double>(c.value);
        EXPECT_EQ(Trunc(c.value), c.trunc) << static_cast<double>(c.value);
    }
    EXPECT_EQ(Frac(2.75L), 0.75L);
    EXPECT_EQ(Frac(-2.75L), -0.75L);
    EXPECT_EQ(Int(-2.5L), -2.0L);
    EXPECT_THROW(Round(1e30), EInvalidOp);
    EXPECT_THROW(Trunc(std::nan("")), EInvalidOp);
}

TEST_F(NumberConversion, RoundToAndSimpleRoundToWorkOnDecimalDigits)
{
    struct Case {
        double value;
        int digit;
        double expected;
    };
    const Case bankers[] = {{1234567, 3, 1235000}, {1.234, -2, 1.23}, {1.235, -2, 1.24}, {1.245, -2, 1.24},
                            {2.675, -2, 2.68},     {0.5, 0, 0},       {1.5, 0, 2},       {-1.245, -2, -1.24},
                            {1500, 3, 2000},       {2500, 3, 2000},   {0.004, -2, 0},    {99.995, -2, 100}};
    for (const auto& c : bankers)
        EXPECT_EQ(static_cast<double>(RoundTo(c.value, c.digit)), c.expected) << c.value << " @ " << c.digit;
    const Case halfAway[] = {{2.675, -2, 2.68},   {1.245, -2, 1.25},   {-1.245, -2, -1.25}, {99.995, -2, 100},
                             {0.125, -2, 0.13},   {1.005, -2, 1.01},   {2.5, 0, 3},         {1234567, 3, 1235000},
                             {0.0049, -2, 0},     {100000.125, -2, 100000.13}};
    for (const auto& c : halfAway)
        EXPECT_EQ(static_cast<double>(SimpleRoundTo(c.value, c.digit)), c.expected) << c.value << " @ " << c.digit;
}

TEST_F(NumberConversion, PowerAndFriends)
{
    EXPECT_EQ(Power(2, 10), 1024);
    EXPECT_EQ(Power(0, 0), 1);
    EXPECT_EQ(Power(-2, 3), -8);
    EXPECT_DOUBLE_EQ(static_cast<double>(IntPower(10, -2)), 0.01);
    EXPECT_THROW(Power(-8, 1.0 / 3), EInvalidOp);
    EXPECT_THROW(Power(0, -1), EZeroDivide);
    EXPECT_EQ(Ceil(1.2), 2);
    EXPECT_EQ(Floor(-1.2), -2);
    EXPECT_TRUE(SameValue(0.1 + 0.2, 0.3));
    EXPECT_FALSE(SameValue(0.3, 0.31));
    EXPECT_EQ(CompareValue(1, 2), -1);
    EXPECT_TRUE(IsZero(1e-20));
}

TEST_F(NumberConversion, CurrencyHasFourDecimals)
{
    EXPECT_EQ(CurrToStr(1.5), "1.5");
    EXPECT_EQ(CurrToStr(2.67545), "2.6755");
    EXPECT_EQ(CurrToStr(-0.00004), "0");
    EXPECT_EQ(CurrToStr(123456789012.3456), "123456789012.3456");
    EXPECT_EQ(CurrToStrF(1234.5, ffCurrency, 2), "￥1,234.50");
    EXPECT_EQ(FloatToCurr(2.675), 2.675);
    EXPECT_THROW(FloatToCurr(1e20), EConvertError);
}

} // namespace
