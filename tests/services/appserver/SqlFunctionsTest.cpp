// The framework's SQL functions answer alike on both engines: the server suite runs these on SQLite and on
// PostgreSQL. Texts are counted as the framework counts them, in GB bytes (a Chinese character is two).
#include "AppServerFixture.h"

#include "services/db/SqlConfine.h"

#include <cmath>

namespace {

struct FunctionCase {
    const char* expression;
    DbValue expected; // a text compares as text, a number by its value, Null as null
    std::vector<DbValue> params = {};
};

// Each case as our own statement and as outside text (a client's condition, confined).
void ExpectCases(DbConnection& db, const std::vector<FunctionCase>& cases)
{
    for (const FunctionCase& c : cases) {
        SCOPED_TRACE(c.expression);
        for (const bool outside : {false, true}) {
            const std::string sql = "SELECT " + std::string(c.expression);
            std::unique_ptr<DbStatement> statement = outside ? PrepareFreeSelect(db, sql) : db.Prepare(sql);
            statement->BindAll(c.params);
            ASSERT_TRUE(statement->Step());
            const DbValue value = statement->Value(0);
            if (c.expected.IsNull())
                EXPECT_TRUE(value.IsNull()) << value.AsText();
            else if (c.expected.Type() == DbValueType::Text)
                EXPECT_EQ(value.AsText(), c.expected.AsText());
            else
                EXPECT_NEAR(value.AsFloat(), c.expected.AsFloat(), 1e-12) << value.AsText();
        }
    }
}

} // namespace

TEST_F(ServerWorld, PaddingCutsAndPadsToCodePageBytesOnBothEngines)
{
    ExpectCases(*OpenCompanyDatabase("KYUcbk98"), {
        {"RPAD('ab', 5, ' ')", "ab   "},
        {"RPAD('批量', 6, ' ')", "批量  "},
        {"RPAD('批量', 3)", "批 "},
        {"RPAD('批量', 3, 'x')", "批x"},
        {"RPAD('abcdef', 3, ' ')", "abc"},
        {"RPAD('a', 4, 'xy')", "axyx"},
        {"RPAD('a', 4, '批')", "a批 "},
        {"RPAD('批量检验', 5, ' ') || '|'", "批量 |"},
        {"RPAD(RPAD('批', 3), 4, 'x')", "批 x"},
        {"LPAD('7', 3, '0')", "007"},
        {"LPAD('批', 5, '量')", "量 批"},
        {"RPAD('Y1', 4, ' ') || RPAD('1', 3, ' ')", "Y1  1  "},
        {"RPAD(?, 6, ' ') || '|'", "批a   |", {DbValue("批a")}},
        {"RPAD(NULL, 3)", DbValue()},
        {"RPAD('a', NULL)", DbValue()},
        {"RPAD('a', 3, NULL)", DbValue()},
    });
}

TEST_F(ServerWorld, TextMeasuresAndSearchesCountAsTheFrameworkExpectsOnBothEngines)
{
    ExpectCases(*OpenCompanyDatabase("KYUcbk98"), {
        {"LEN('ab  ')", 2},
        {"LEN('批量')", 2},
        {"LEN(12)", 2},
        {"DATALENGTH('批量')", 4},
        {"DATALENGTH('a批 ')", 4},
        {"DATALENGTH(?)", 5, {DbValue("批量a")}},
        {"DATALENGTH(NULL)", DbValue()},
        {"CHARINDEX('量', '批量批量')", 2},
        {"CHARINDEX('量', '批量批量', 3)", 4},
        {"CHARINDEX('量', '批量批量', 9)", 0},
        {"CHARINDEX('z', 'abc')", 0},
        {"CHARINDEX('', 'abc')", 0},
        {"CHARINDEX(?, ?)", 3, {DbValue("c"), DbValue("abcd")}},
        {"CHARINDEX('a', NULL)", DbValue()},
        {"CHARINDEX('a', 'abc', NULL)", DbValue()},
    });
}

TEST_F(ServerWorld, SquareAndRoundingAnswerAlikeOnBothEngines)
{
    ExpectCases(*OpenCompanyDatabase("KYUcbk98"), {
        {"SQUARE(3)", 9},
        {"SQUARE(1.5)", 2.25},
        {"SQUARE('4')", 16},
        {"ROUND(2.675, 2)", 2.68},
        {"ROUND(-2.5, 0)", -3},
        {"ROUND(1.2345, 2, 1)", 1.23},
        {"ROUND(-1.2355, 3, 0)", -1.236},
        {"ROUND(0.5)", 1},
        {"ROUND(2.5 * 1.0)", 3},
        {"ROUND(123.456, -1)", 120},
        {"ROUND(1250, -2)", 1300},
        {"ROUND(1299, -2, 1)", 1200},
        {"ROUND(SQRT(2), 4)", 1.4142},
        {"ROUND(?, 1)", 0.2, {DbValue(0.15)}},
        {"ROUND(NULL, 1)", DbValue()},
    });
}
