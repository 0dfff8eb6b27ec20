#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class FloatFormatting : public ::testing::Test {
protected:
    void TearDown() override { ResetFormatSettings(); }
};

struct GeneralCase {
    Extended value;
    const char* expected;
};

TEST_F(FloatFormatting, FloatToStrGivesFifteenSignificantDigits)
{
    const GeneralCase cases[] = {
        {0.1 + 0.2, "0.3"},
        {100, "100"},
        {1e20, "1E20"},
        {1.5e-7, "1.5E-7"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1234567890.123456789, "1234567890.12346"},
        {1234567890123456.123, "1.23456789012346E15"},
        {1e100, "1E100"},
        {-2.5, "-2.5"},
        {0, "0"},
        {-0.0, "0"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345, "123456789012345"},
        {1e15, "1E15"},
        {0.000442615029219009, "0.000442615029219009"},
        {0.0000442615029219009, "4.42615029219009E-5"},
        {2.675, "2.675"},
        {0.1f, "0.100000001490116"},
        {-1e-10, "-1E-10"},
        {9.999999999999999e22, "1E23"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.expected) << static_cast<double>(c.value);
}

TEST_F(FloatFormatting, SpecialValuesHaveNames)
{
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity()), "-INF");
    EXPECT_EQ(FloatToStr(std::nan("")), "NAN");
}

TEST_F(FloatFormatting, FloatToStrFFormats)
{
    struct Case {
        Extended value;
        TFloatFormat format;
        int precision, digits;
        const char* expected;
    };
    const Case cases[] = {
        {345.6789, ffFixed, 5, 3, "345.680"},
        {345.6789, ffNumber, 5, 3, "345.680"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {-1234567.891, ffNumber, 15, 0, "-1,234,568"},
        {12345, ffExponent, 4, 2, "1.235E+04"},
        {0.00012345, ffExponent, 3, 0, "1.23E-4"},
        {0, ffExponent, 3, 2, "0.00E+00"},
        {1234.5, ffCurrency, 15, 2, "￥1,234.50"},
        {-1234.5, ffCurrency, 15, 2, "￥-1,234.50"},
        {0.5, ffFixed, 15, 0, "1"},
        {-0.5, ffFixed, 15, 0, "-1"},
        {-0.001, ffFixed, 15, 2, "0.00"},
        {2.675, ffFixed, 15, 2, "2.68"},
        {100000.125, ffFixed, 15, 2, "100000.13"},
        {1.005, ffFixed, 15, 2, "1.01"},
        {123.456, ffGeneral, 4, 0, "123.5"},
        {123456, ffGeneral, 4, 2, "1.235E05"},
        {1e20, ffFixed, 15, 2, "1E20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected)
            << static_cast<double>(c.value) << " format " << c.format;
}

TEST_F(FloatFormatting, NegativeCurrencyPatternsFollowTheSettings)
{
    TFormatSettings fs;
    fs.CurrencyString = "$";
    const char* expected[16] = {"($1.50)",  "-$1.50",  "$-1.50",  "$1.50-",  "(1.50$)",  "-1.50$",
                                "1.50-$",   "1.50$-",  "-1.50 $", "-$ 1.50", "1.50 $-",  "$ 1.50-",
                                "$ -1.50",  "1.50- $", "($ 1.50)", "(1.50 $)"};
    for (Byte i = 0; i < 16; ++i) {
        fs.NegCurrFormat = i;
        EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2, fs), expected[i]) << int(i);
    }
    const char* positive[4] = {"$1.50", "1.50$", "$ 1.50", "1.50 $"};
    for (Byte i = 0; i < 4; ++i) {
        fs.CurrencyFormat = i;
        EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2, fs), positive[i]) << int(i);
    }
}

TEST_F(FloatFormatting, FormatFloatPictures)
{
    struct Case {
        const char* format;
        Extended value;
        const char* expected;
    };
    const Case cases[] = {
        {"0.00", 100000.125, "100000.13"},
        {"0.00", 2.675, "2.68"},
        {"0.00", 1.005, "1.01"},
        {"0.00", -1.5, "-1.50"},
        {"0.00", -0.001, "0.00"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -1234.567, "-1,234.57"},
        {"#,##0.", 1234.5, "1,235"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0", 0, "0"},
        {"#,###", 0, ""},
        {"#.##", 0.5, ".5"},
        {"#.##", 0, ""},
        {"0.##", 1, "1"},
        {"0.##", 1.5, "1.5"},
        {"0.##", 0.005, "0.01"},
        {"#", 1234567, "1234567"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"000", 5, "005"},
        {"00.0", 0.25, "00.3"},
        {"0.000", 1.0005, "1.001"},
        {".00", 12.5, "12.50"},
        {"0.##E+00", 12345, "1.23E+04"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.0E-0", 12345, "1.2E4"},
        {"0.00E+00", 0, "0.00E+00"},
        {"00.0E+0", 5, "50.0E-1"},
        {"0.00;(0.00)", -1.5, "(1.50)"},
        {"0.00;(0.00)", 1.5, "1.50"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00);'zero'", -0.001, "zero"},
        {"0.00;;'zero'", -1.5, "-1.50"},
        {"'Total: '0.00", 5, "Total: 5.00"},
        {"\"$\"#,##0.00", -5, "-$5.00"},
        {"0.00' ;'", 5, "5.00 ;"},
        {"0.0 批量", 2.25, "2.3 批量"},
        {"", 1.5, "1.5"},
        {"0.00", 1e20, "1E20"},
        {"0%", 0.5, "1%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.format << " with " << static_cast<double>(c.value);
}

TEST_F(FloatFormatting, SeparatorsComeFromTheSettings)
{
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
    EXPECT_EQ(FloatToStr(2.5), "2,5");
    EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 1), "1.234,5");
    ResetFormatSettings();
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1,234.50");
}

TEST_F(FloatFormatting, FloatToDecimalRoundsTwiceInDecimal)
{
    TFloatRec rec;
    FloatToDecimal(rec, 2.675, 15, 2);
    EXPECT_EQ(rec.Digits, "268");
    EXPECT_EQ(rec.Exponent, 1);
    FloatToDecimal(rec, 2.675, 18, 2);
    EXPECT_EQ(rec.Digits, "267");
    FloatToDecimal(rec, -0.0004, 15, 3);
    EXPECT_EQ(rec.Digits, "");
    EXPECT_FALSE(rec.Negative);
    FloatToDecimal(rec, 999.96, 15, 1);
    EXPECT_EQ(rec.Digits, "1");
    EXPECT_EQ(rec.Exponent, 4);
}

TEST_F(FloatFormatting, DefaultSettingsHoldTheClassLibraryNames)
{
    const TFormatSettings& fs = FormatSettings();
    EXPECT_EQ(fs.ShortMonthNames[0], "Jan");
    EXPECT_EQ(fs.LongMonthNames[11], "December");
    EXPECT_EQ(fs.ShortDayNames[0], "Sun");
    EXPECT_EQ(fs.LongDayNames[6], "Saturday");
    FormatSettings().LongMonthNames[0] = "x";
    ResetFormatSettings();
    EXPECT_EQ(FormatSettings().LongMonthNames[0], "January");
}

} // namespace
