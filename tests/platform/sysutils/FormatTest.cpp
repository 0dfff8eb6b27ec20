#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class FormatRoutine : public ::testing::Test {
protected:
    void TearDown() override { ResetFormatSettings(); }
};

struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
};

TEST_F(FormatRoutine, SpecifiersGiveTheClassLibraryResults)
{
    const Case cases[] = {
        {"x=%d", {12}, "x=12"},
        {"x=%3d", {12}, "x= 12"},
        {"%.3d", {-5}, "-005"},
        {"(%.3d)", {99}, "(099)"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%d", {INT64_MIN}, "-9223372036854775808"},
        {"%u", {-1}, "4294967295"},
        {"%u", {-2}, "4294967294"},
        {"%x", {255}, "FF"},
        {"%X", {255}, "FF"},
        {"x=%.5x", {12}, "x=0000C"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {Int64(-1)}, "FFFFFFFFFFFFFFFF"},
        {"%s", {"abc"}, "abc"},
        {"%.2s", {"abc"}, "ab"},
        {"(%4s)", {"aa"}, "(  aa)"},
        {"%-10s|", {"abc"}, "abc       |"},
        {"%s", {'c'}, "c"},
        {"%s", {AnsiString("批量")}, "批量"},
        {"%s", {WideString(u"批量")}, "批量"},
        {"%.3s", {"批量"}, "批"},
        {"x=%f", {12.0}, "x=12.00"},
        {"x=%.3f", {12.0}, "x=12.000"},
        {"x=%.*f", {5, 12.0}, "x=12.00000"},
        {"x=%8.2f", {12.0}, "x=   12.00"},
        {"%3.2f%%", {12.345}, "12.35%"},
        {"%.2f", {2.675}, "2.68"},
        {"%.2f", {100000.125}, "100000.13"},
        {"%.0f", {0.5}, "1"},
        {"%.1f", {-0.04}, "0.0"},
        {"%f", {1.5f}, "1.50"},
        {"%e", {1234.567}, "1.23456700000000E+003"},
        {"x=%1.1e", {12.0}, "x=1.2E+001"},
        {"%.3e", {-0.000123456}, "-1.23E-004"},
        {"this is %g", {2.2}, "this is 2.2"},
        {"%g", {0.1 + 0.2}, "0.3"},
        {"%n", {4552.2176}, "4,552.22"},
        {"%.0n", {1234567.5}, "1,234,568"},
        {"%m", {1234.567}, "￥1,234.57"},
        {"%.0m", {1234.567}, "￥1,235"},
        {"x=%p", {nullptr}, "x=00000000"},
        {"%p", {reinterpret_cast<const void*>(std::uintptr_t{0xABCD})}, "0000ABCD"},
        {"x=%1:d%0:d", {12, 13}, "x=1312"},
        {"%d %d %d %0:d %3:d", {1, 2, 3, 4}, "1 2 3 1 4"},
        {"%2:s %1:s %0:s", {"1st", "2nd", "3rd"}, "3rd 2nd 1st"},
        {"%*d|%-*d|", {4, 7, 3, 8}, "   7|8  |"},
        {"%D %S %F", {1, "s", 1.5}, "1 s 1.50"},
        {"x=%%", {}, "x=%"},
        {"100%% 批量", {}, "100% 批量"},
        {"no specifiers", {1, 2}, "no specifiers"},
        {"%s", {"%d%s%n"}, "%d%s%n"},
        {"%d", {static_cast<unsigned char>(200)}, "200"},
        {"%d", {4000000000u}, "4000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST_F(FormatRoutine, TakesAnInitializerListOrARunTimeVector)
{
    EXPECT_EQ(Format("%s has %d items at %.2f", {"Box", 3, 1.5}), "Box has 3 items at 1.50");
    std::vector<FormatArg> args;
    args.emplace_back("A");
    args.emplace_back(7);
    EXPECT_EQ(Format("%s-%d", args), "A-7");
    EXPECT_EQ(Format("plain", {}), "plain");
}

TEST_F(FormatRoutine, SettingsGiveTheSeparatorsAndCurrency)
{
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    fs.CurrencyString = "EUR";
    fs.CurrencyFormat = 3;
    const FormatArg args[] = {1234.5, 1234.5, 1234.5};
    EXPECT_EQ(Format("%.1f|%n|%m", args, fs), "1234,5|1.234,50|1.234,50 EUR");
    EXPECT_EQ(Format("%.2f", {0.5}, fs), "0,50");
}

AnsiString ErrorOf(const AnsiString& format, std::vector<FormatArg> args)
{
    try {
        Format(format, args);
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "(no EConvertError)";
}

TEST_F(FormatRoutine, MismatchedArgumentsRaiseConvertErrors)
{
    struct ErrorCase {
        const char* format;
        std::vector<FormatArg> args;
        const char* message;
    };
    const ErrorCase cases[] = {
        {"%d", {"abc"}, "Format '%d' invalid or incompatible with argument"},
        {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
        {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
        {"%s", {1}, "Format '%s' invalid or incompatible with argument"},
        {"%s", {true}, "Format '%s' invalid or incompatible with argument"},
        {"%p", {1}, "Format '%p' invalid or incompatible with argument"},
        {"%x", {2.5}, "Format '%x' invalid or incompatible with argument"},
        {"%z", {1}, "Format '%z' invalid or incompatible with argument"},
        {"abc%", {}, "Format 'abc%' invalid or incompatible with argument"},
        {"%*d", {"x", 1}, "Format '%*d' invalid or incompatible with argument"},
        {"%d", {}, "No argument for format '%d'"},
        {"%d %d", {1}, "No argument for format '%d %d'"},
        {"%5:d", {1}, "No argument for format '%5:d'"},
        {"%s and a rather long tail text here", {1},
         "Format '%s and a rather long tail text ' invalid or incompatible with argument"},
        {"%99999999d", {1}, "Format '%99999999d' invalid or incompatible with argument"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.format, c.args), c.message) << c.format;
}

TEST_F(FormatRoutine, TheQuotedFormatIsNeverCutInsideACharacter)
{
    // 30 ASCII bytes then a double-byte character straddling the 31-byte limit.
    const AnsiString format = "%d" + AnsiString(28, 'a') + "批";
    EXPECT_EQ(ErrorOf(format, {}), "No argument for format '%d" + AnsiString(28, 'a') + "'");
}

TEST_F(FormatRoutine, VariantArgumentsConvertLikeTheirVariants)
{
    const Case cases[] = {
        {"%s", {FormatArg::FromVariant(5)}, "5"},
        {"%s", {FormatArg::FromVariant(2.5)}, "2.5"},
        {"%s", {FormatArg::FromVariant(0.1 + 0.2)}, "0.3"},
        {"%s", {FormatArg::FromVariant(true)}, "True"},
        {"%s", {FormatArg::FromVariant(false)}, "False"},
        {"%s", {FormatArg::FromVariant("text")}, "text"},
        {"%d", {FormatArg::FromVariant("12")}, "12"},
        {"%d", {FormatArg::FromVariant(true)}, "-1"},
        {"%.1f", {FormatArg::FromVariant(3)}, "3.0"},
        {"%.1f", {FormatArg::FromVariant("2.25")}, "2.3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
    EXPECT_THROW(Format("%d", {FormatArg::FromVariant("abc")}), EConvertError);
}

} // namespace
