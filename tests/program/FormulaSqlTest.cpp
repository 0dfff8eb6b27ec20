#include "program/LibGMP.h"

#include <gtest/gtest.h>

namespace {

TFormularParameters& WithValue(TFormularParameters& params, const char* value)
{
    params.Clear();
    params.Add(AnsiString("N\t批量\t") + value);
    return params;
}

const char* const kTwoValues = "(Select STDEV(DATA) From (Select (100*1.0) DATA UNION ALL Select (110*1.0) DATA) A)";

} // namespace

TEST(SigmaCalls, FindsTheNthCompleteCall)
{
    struct Case {
        const char* text;
        int n;
        const char* call;
    };
    const Case cases[] = {
        {"s((100*1.0),(110*1.0))", 1, "s((100*1.0),(110*1.0))"},
        {"s((100*1.0),(110*1.0))", 2, ""},
        {"s(a,s(b,c))", 1, "s(a,s(b,c))"},
        {"s(a,s(b,c))", 2, "s(b,c)"},
        {"s(a,s(b,c))", 3, ""},
        {"1 + s  (a,b) * 2", 1, "s  (a,b)"},
        {"s(a + s(b)", 1, "s(b)"},
        {"s(a", 1, ""},
        {"SQRT(s) + S(1)", 1, ""},
        {"s()", 1, "s()"},
        {"", 1, ""},
        // The trail byte of a double-byte character is no "s".
        {"\x81s(1)", 1, ""},
        {"\x81s(1) + s(2)", 1, "s(2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindSigmaCall(c.text, c.n), c.call) << c.text << " #" << c.n;
}

TEST(SigmaCalls, ReplacesCommasFromTheGivenDepthOn)
{
    struct Case {
        const char* text;
        int depth;
        const char* result;
    };
    const Case cases[] = {
        {"a,(b,c),((d,e))", 1, "a,(b@c),((d@e))"},
        {"a,(b,c),((d,e))", 2, "a,(b,c),((d@e))"},
        {"a,(b,c),((d,e))", 0, "a@(b@c)@((d@e))"},
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceNestedCommas(c.text, "@", c.depth), c.result) << c.text << " depth " << c.depth;
}

TEST(SigmaCalls, BecomeStandardDeviationSubSelects)
{
    struct Case {
        const char* call;
        const char* sql;
    };
    const Case cases[] = {
        {"s((100*1.0),(110*1.0))", kTwoValues},
        {"s(a,s(b,c))", "(Select STDEV(DATA) From (Select a DATA UNION ALL Select s(b,c) DATA) A)"},
        {"s(1,,2)", "(Select STDEV(DATA) From (Select 1 DATA UNION ALL Select 2 DATA) A)"},
        {"s(ROUND(1,0),2)", "(Select STDEV(DATA) From (Select ROUND(1,0) DATA UNION ALL Select 2 DATA) A)"},
        // "@" is taken, so "#" keeps the nested comma apart.
        {"s(a@b,ROUND(1,0))", "(Select STDEV(DATA) From (Select a@b DATA UNION ALL Select ROUND(1,0) DATA) A)"},
        {"s()", ") A)"},
        {"s(  )", ") A)"},
        {"s(@#$%^&*!~`?)", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SigmaToSQL(c.call), c.sql) << c.call;
}

TEST(FormulaSql, NumericBuildPutsInTheValuesAndExpandsEveryCall)
{
    struct Case {
        const char* formula;
        const char* value;
        const char* sql;
    };
    const Case cases[] = {
        {"[N] * 2", "100", "(100*1.0) * 2"},
        {"CASE_WHEN [N] > 100 THEN [N] * 0.1 ELSE 10 END", "100",
         "CASE WHEN (100*1.0) > 100 THEN (100*1.0) * 0.1 ELSE 10 END"},
        {"CASE_WHEN [N] > 100 THEN\r\n[N] * 0.1\r\nELSE 10 END", "100",
         "CASE WHEN (100*1.0) > 100 THEN (100*1.0) * 0.1 ELSE 10 END"},
        {"  [N] + 1  ", "2.5", "(2.5*1.0) + 1"},
        {"[N] + 1", "abc", "(0*1.0) + 1"},
        {"[N] + 1", "-3", "(-3*1.0) + 1"},
        {"[X] + [N]", "7", "[X] + (7*1.0)"},
        {"s((100*1.0),(110*1.0))", "", kTwoValues},
        {"s(1,s(2,3))", "",
         "(Select STDEV(DATA) From (Select 1 DATA UNION ALL Select (Select STDEV(DATA) From (Select 2 DATA UNION ALL "
         "Select 3 DATA) A) DATA) A)"},
        {"s(1,2) + s(1,2)", "",
         "(Select STDEV(DATA) From (Select 1 DATA UNION ALL Select 2 DATA) A) + (Select STDEV(DATA) From (Select 1 "
         "DATA UNION ALL Select 2 DATA) A)"},
        {"s()", "", ") A)"},
        {"", "100", ""},
    };
    TFormularParameters params;
    for (const Case& c : cases)
        EXPECT_EQ(BuildNumericSQL(c.formula, WithValue(params, c.value)), c.sql) << c.formula;
}

TEST(FormulaSql, NumericBuildWritesNumbersWithAPointWhateverTheLocale)
{
    TFormularParameters params;
    FormatSettings().DecimalSeparator = ',';
    const AnsiString sql = BuildNumericSQL("[N] * 2", WithValue(params, "2,5"));
    ResetFormatSettings();
    EXPECT_EQ(sql, "(2.5*1.0) * 2");
}

TEST(FormulaSql, TextBuildQuotesTheValuesAndLeavesCallsAlone)
{
    struct Case {
        const char* formula;
        const char* value;
        const char* sql;
    };
    const Case cases[] = {
        {"[N] * 2", "100", "'100' * 2"},
        {"CASE_WHEN [N] = 1 THEN 2 END", "O'Brien", "CASE WHEN 'O''Brien' = 1 THEN 2 END"},
        {"s([N] ,1)", "100", "s('100' ,1)"},
        {"[N] + 1", "[N]+1", "ERROR: 批量's Value Include the Expression [N]. I Can't Translate it!!"},
    };
    TFormularParameters params;
    for (const Case& c : cases)
        EXPECT_EQ(BuildTextSQL(c.formula, WithValue(params, c.value)), c.sql) << c.formula;
}

TEST(FormulaSql, TextBuildStopsAtTheFirstSelfReferringValue)
{
    TFormularParameters params;
    params.Add("A\tFirst\t1");
    params.Add("B\tSecond\tx[B]");
    params.Add("C\tThird\t[C]");
    EXPECT_EQ(BuildTextSQL("[A] + [B] + [C]", params),
              "ERROR: Second's Value Include the Expression [B]. I Can't Translate it!!");
}
