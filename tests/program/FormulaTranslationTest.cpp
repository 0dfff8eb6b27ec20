#include "program/LibGMP.h"

#include <gtest/gtest.h>

namespace {

// The program's one parameter: the lot size N shown as 批量.
std::unique_ptr<TFormularParameters> LotSize()
{
    auto params = std::make_unique<TFormularParameters>();
    params->Add("N\t批量");
    return params;
}

struct RoundTrip {
    const char* display;
    const char* stored;
    const char* shownAgain;
};

} // namespace

TEST(FormulaTranslation, DisplayFormStoresWithTheStoredSpacingAndShowsBack)
{
    const RoundTrip cases[] = {
        {"批量*2", "[N] * 2", "批量 * 2"},
        {"SQRT(批量)", "SQRT([N] )", "SQRT(批量)"},
        {"LN(批量)", "LOG([N] )", "LN(批量)"},
        {"LOG(批量)", "LOG10([N] )", "LOG(批量)"},
        // Keywords ignore case, function words do not: "log" is no function word, so a blank follows it.
        {"log(批量)", "LOG10 ([N] )", "LOG(批量)"},
        {"ROUND(批量,0)", "ROUND([N] ,0 )", "ROUND(批量,0)"},
        {"a < - 1", "a < - 1", "a < - 1"},
        {"a<-1", "a < - 1", "a < - 1"},
        {"批量>=1 且 批量<>2 或 批量=3", "[N] >= 1 AND [N] <> 2 OR [N] = 3", "批量 >= 1 且 批量 <> 2 或 批量 = 3"},
        {"如果 批量 > 100 则 批量 * 0.1 否则 10 如果结束", "CASE_WHEN [N] > 100 THEN [N] * 0.1 ELSE 10 END",
         "如果 批量 > 100 则 批量 * 0.1 否则 10 如果结束"},
        {"如果 批量<=100 则 5 否则如果 批量<=500 则 8 否则 13 如果结束",
         "CASE_WHEN [N] <= 100 THEN 5 WHEN [N] <= 500 THEN 8 ELSE 13 END",
         "如果 批量 <= 100 则 5 否则如果 批量 <= 500 则 8 否则 13 如果结束"},
        {"s(批量,批量+10)", "s([N] ,[N] + 10 )", "s(批量,批量 + 10)"},
        {"批量 * 批号", "[N] * 批号", "批量 * 批号"},
        {"", "", ""},
        {"   ", "", ""},
    };
    const auto params = LotSize();
    for (const RoundTrip& c : cases) {
        const AnsiString stored = TranslateFormula(c.display, *params, -1);
        EXPECT_EQ(stored, c.stored) << c.display;
        EXPECT_EQ(TranslateFormula(stored, *params, 1), c.shownAgain) << c.display;
    }
}

TEST(FormulaTranslation, StoredFormShowsInDisplayWords)
{
    struct Case {
        const char* stored;
        const char* display;
    };
    const Case cases[] = {
        {"CASE_WHEN [N]<=100 THEN 5 ELSE 10 END", "如果 批量 <= 100 则 5 否则 10 如果结束"},
        {"LOG([N] )", "LN(批量)"},
        {"LOG10([N] )", "LOG(批量)"},
        {"[X] + [N]", "[X] + 批量"},
        {"[n] * 2", "批量 * 2"},
        {"case_when [N] > 1 then 2 else 3 end", "如果 批量 > 1 则 2 否则 3 如果结束"},
    };
    const auto params = LotSize();
    for (const Case& c : cases)
        EXPECT_EQ(TranslateFormula(c.stored, *params, 1), c.display) << c.stored;
}

TEST(FormulaTranslation, DirectionZeroTranslatesDisplayToStored)
{
    const auto params = LotSize();
    EXPECT_EQ(TranslateFormula("批量*2", *params, 0), "[N] * 2");
    EXPECT_EQ(TranslateFormula("LN(批量)", *params, 0), "LOG([N] )");
}

TEST(FormulaTranslation, KeepsLinesAndDropsBlankOnes)
{
    struct Case {
        const char* text;
        int direction;
        const char* result;
    };
    const Case cases[] = {
        {"如果 批量 > 100 则\r\n  批量 * 0.1  \r\n否则 10 如果结束", -1,
         "CASE_WHEN [N] > 100 THEN\r\n[N] * 0.1\r\nELSE 10 END"},
        {"CASE_WHEN [N] > 100 THEN\r\n[N] * 0.1\r\nELSE 10 END", 1, "如果 批量 > 100 则\r\n批量 * 0.1\r\n否则 10 如果结束"},
        {"\r\n\r\n批量*2\r\n\r\n   \r\n批量+1\r\n\r\n", -1, "[N] * 2\r\n[N] + 1"},
        {"批量*2\n\n批量+1", -1, "[N] * 2\r\n[N] + 1"},
        {"[N] * 2   \r\n\r\n[N] + 1   ", 1, "批量 * 2\r\n批量 + 1"},
    };
    const auto params = LotSize();
    for (const Case& c : cases)
        EXPECT_EQ(TranslateFormula(c.text, *params, c.direction), c.result) << c.text;
}

TEST(FormulaTranslation, ParameterNamesAndCodesIgnoreCase)
{
    TFormularParameters params;
    params.Add("N\tLot");
    params.Add("K\tFactor\t3");
    EXPECT_EQ(TranslateFormula("lot*FACTOR", params, -1), "[N] * [K]");
    EXPECT_EQ(TranslateFormula("[n] * [k]", params, 1), "Lot * Factor");
}

TEST(FormularParameters, ReadsAndWritesTheTabSeparatedPieces)
{
    TFormularParameters params;
    params.Add("N\t批量");
    params.Add("K\tFactor\t3");
    EXPECT_EQ(params.GetCode(0), "N");
    EXPECT_EQ(params.GetName(0), "批量");
    EXPECT_EQ(params.GetValue(0), "");
    EXPECT_EQ(params.GetValue(1), "3");

    EXPECT_EQ(params.IndexOfCode("k"), 1);
    EXPECT_EQ(params.IndexOfCode("X"), -1);
    EXPECT_EQ(params.IndexOfName("factor"), 1);
    EXPECT_EQ(params.IndexOfName("批量"), 0);
    EXPECT_EQ(params.IndexOfName("批"), -1);

    params.SetValue(0, "100");
    params.SetValue(1, "110");
    EXPECT_EQ(params.Strings(0), "N\t批量\t100");
    EXPECT_EQ(params.Strings(1), "K\tFactor\t110");
}
