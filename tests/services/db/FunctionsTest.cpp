/*
 * Runs SQL expressions and whole statements through a real test connection and checks the value,
 * the type or the failure message that comes back. The fixture opens the connection, Eval turns an
 * expression into a value, and tables of cases drive both. Where the server answers differently
 * from SQLite, PgDiffers picks a looser comparison for that case, so one table serves both
 * databases. The last test opens a database of its own, because it has to inject a clock.
 */
#include "DbTestSupport.h"

#include "services/db/SqlFunctions.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace {

class SqlFunctions : public DbFileTest {
protected:
    void SetUp() override
    {
        DbFileTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so control still
        // arrives here; without this check a skipped test would go on to open a connection.
        if (!IsSkipped())
            Db = Open();
    }

    // The expression's value; a failure is reported with the expression, and answers the message as text.
    DbValue Eval(const std::string& expression)
    {
        try {
            // Just the word SELECT is put in front, so an expression may bring its own FROM and
            // WHERE, as the STDEV cases do.
            return Db->QueryValue("SELECT " + expression);
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << expression << ": " << e.Message();
            // Answering a text instead of rethrowing lets the loop go on to its remaining cases;
            // the failure is already recorded under the expression that caused it.
            return DbValue("<" + e.Message() + ">");
        }
    }

    std::unique_ptr<DbConnection> Db;
};

struct NumberCase {
    const char* expression;
    double expected;
};

struct ValueCase {
    const char* expression;
    DbValue expected;
};

struct FailureCase {
    const char* sql;
    const char* message;
};

// What PostgreSQL does not answer as SQLite's functions do yet (README, "What the system does not do yet"): the
// same value of another type (a whole NUMERIC reads as an integer; the server's FLOOR, SIGN and POWER of integers
// answer a float), arithmetic on two untyped texts refused, STDEV of a text refused as a missing function.
bool PgDiffers(const char* expression)
{
    // Entries are matched by their whole text, spaces included. Respelling a case in one of the
    // tables below without changing it here too makes it strict again on PostgreSQL.
    static const char* const differing[] = {
        "FLOOR(-1.5)", "CEILING(1.2)", "ROUND(-2.5, 0)", "ROUND(0.5)", "ROUND(123.456, -1)", "FLOOR(5)",
        "SIGN(-5)",    "POWER(2, 10)", "'6'/'2'",
        "SELECT STDEV(X) FROM (SELECT 'a' X UNION ALL SELECT 'b') AS T",
    };
    // The std::string makes this a comparison of contents; two const char pointers would be
    // compared by address.
    return OnPostgreSql() && std::any_of(std::begin(differing), std::end(differing),
                                         [&](const char* e) { return e == std::string(expression); });
}

} // namespace

TEST_F(SqlFunctions, MathFunctionsAnswerAsAConventionalServer)
{
    // LOG with one argument is the natural logarithm, and a second argument gives the base: LOG(8,
    // 2) is 3. Halves round away from zero, so ROUND(-2.5, 0) is -3. ROUND(2.675, 2) must give
    // 2.68 although the nearest double lies just below 2.675, so rounding the raw binary value
    // would give 2.67.
    const NumberCase cases[] = {
        {"SQRT(16)", 4},
        {"SQRT('100')", 10},
        {"LOG(EXP(1))", 1},
        {"LOG(100)", std::log(100.0)},
        {"LOG(8, 2)", 3},
        {"LN(1)", 0},
        {"LOG10(1000)", 3},
        {"SIN(0)", 0},
        {"COS(0)", 1},
        {"TAN(1)", std::tan(1.0)},
        {"COT(1)", 1 / std::tan(1.0)},
        {"POWER(2.0, 0.5)", std::sqrt(2.0)},
        {"ABS(-3.5)", 3.5},
        {"FLOOR(-1.5)", -2},
        {"CEILING(1.2)", 2},
        {"ROUND(2.675, 2)", 2.68},
        {"ROUND(-2.5, 0)", -3},
        {"ROUND(1.2345, 2, 1)", 1.23},
        {"ROUND(0.5)", 1},
        {"ROUND(123.456, -1)", 120},
        {"PI()", M_PI},
        {"SQUARE(3)", 9},
    };
    for (const auto& c : cases) {
        const DbValue v = Eval(c.expression);
        // The type is checked apart from the number because AsFloat below would hide an integer
        // answer: FLOOR(-1.5) has to be the float -2, not the integer -2.
        if (!PgDiffers(c.expression)) {
            EXPECT_EQ(v.Type(), DbValueType::Float) << c.expression;
        }
        EXPECT_NEAR(v.AsFloat(), c.expected, 1e-12) << c.expression;
    }
}

TEST_F(SqlFunctions, IntegerArithmeticStaysInteger)
{
    // Integer division cuts toward zero, so -7/2 is -3 and not -4, and the remainder takes the
    // sign of the dividend: -7%3 is -1. One fractional operand is enough for a fractional result.
    // A third argument of 1 makes ROUND cut instead of round: 1299 to hundreds gives 1200, not
    // 1300. NULL wins over a zero divisor, so NULL/0 is NULL and no error.
    const ValueCase cases[] = {
        {"7/2", DbValue(3)},
        {"-7/2", DbValue(-3)},
        {"7.0/2", DbValue(3.5)},
        {"7/2.0", DbValue(3.5)},
        {"'6'/'2'", DbValue(3)},
        {"7%3", DbValue(1)},
        {"-7%3", DbValue(-1)},
        {"MOD(7, 3)", DbValue(1)},
        {"FLOOR(5)", DbValue(5)},
        {"ABS(-5)", DbValue(5)},
        {"SIGN(-5)", DbValue(-1)},
        {"POWER(2, 10)", DbValue(1024)},
        {"POWER(2, -1)", DbValue(0.5)},
        {"ROUND(1250, -2)", DbValue(1300)},
        {"ROUND(-1250, -2)", DbValue(-1300)},
        {"ROUND(1299, -2, 1)", DbValue(1200)},
        {"1/NULL", DbValue()},
        {"NULL/0", DbValue()},
        {"SQRT(NULL)", DbValue()},
    };
    for (const auto& c : cases) {
        if (!PgDiffers(c.expression)) {
            EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
        } else if (c.expression != std::string("'6'/'2'")) {
            // Both sides are read as floats, since on this path the server may give the right
            // number in another type. The quotient of two texts is left out altogether: the server
            // refuses it, and Eval would report that as a failure.
            EXPECT_EQ(Eval(c.expression).AsFloat(), c.expected.AsFloat()) << c.expression;
        }
    }
}

TEST_F(SqlFunctions, DomainErrorsAndDivisionByZeroFailTheStatement)
{
    // The row (4, 2) divides cleanly and (3, 0) does not, so the A/B cases fail on a value met
    // while reading rows, once in the select list and once in the WHERE clause.
    Db->ExecScript("CREATE TABLE Q (A INTEGER, B INTEGER); INSERT INTO Q VALUES (4, 2), (3, 0);");
    // LOG(8, 1) belongs to the invalid arguments because the logarithm of base 1 is zero and would
    // be the divisor. EXP(1000) is a valid call whose result exceeds the largest double, hence the
    // overflow message.
    const FailureCase cases[] = {
        {"SELECT (1/0) AS RESULT ", SqlDivideByZeroMessage},
        {"SELECT 1.0/0", SqlDivideByZeroMessage},
        {"SELECT 1/0.0", SqlDivideByZeroMessage},
        {"SELECT 5%0", SqlDivideByZeroMessage},
        {"SELECT A/B FROM Q", SqlDivideByZeroMessage},
        {"SELECT A FROM Q WHERE A/B > 1", SqlDivideByZeroMessage},
        {"SELECT SQRT(-1)", SqlInvalidFloatMessage},
        {"SELECT (SQRT((-100*1.0) )) AS RESULT ", SqlInvalidFloatMessage},
        {"SELECT LOG(0)", SqlInvalidFloatMessage},
        {"SELECT LOG(-1)", SqlInvalidFloatMessage},
        {"SELECT LOG(8, 1)", SqlInvalidFloatMessage},
        {"SELECT LOG10(0)", SqlInvalidFloatMessage},
        {"SELECT LN(0)", SqlInvalidFloatMessage},
        {"SELECT COT(0)", SqlInvalidFloatMessage},
        {"SELECT ACOS(2)", SqlInvalidFloatMessage},
        {"SELECT POWER(-8, 0.5)", SqlInvalidFloatMessage},
        {"SELECT EXP(1000)", SqlOverflowMessage},
        {"SELECT 'abc'/2", SqlConversionMessage},
        {"SELECT SQRT('N')", SqlConversionMessage},
        {"SELECT STDEV(X) FROM (SELECT 'a' X UNION ALL SELECT 'b') AS T", SqlConversionMessage},
    };
    for (const auto& c : cases) {
        if (PgDiffers(c.sql)) {
            // For a listed statement it is enough that it fails; the server words the refusal in
            // its own way.
            EXPECT_NE(FailureOf(*Db, c.sql), "<no failure>") << c.sql;
        } else {
            EXPECT_EQ(FailureOf(*Db, c.sql), c.message) << c.sql;
        }
    }
}

TEST_F(SqlFunctions, StdevIsTheSampleStandardDeviation)
{
    // Group 1 has eight values with mean 5 and squared deviations 9+1+1+1+0+0+4+16 = 32. The
    // sample forms divide by 7 and the population forms by 8, giving 32/7 and 4. The NULL must not
    // be counted, or the divisors would become 8 and 9.
    Db->ExecScript("CREATE TABLE S (G INTEGER, X REAL);"
                   "INSERT INTO S VALUES (1, 2), (1, 4), (1, 4), (1, 4), (1, 5), (1, 5), (1, 7), (1, 9), (1, NULL),"
                   " (2, 3), (3, NULL);");
    EXPECT_NEAR(Eval("STDEV(X) FROM S WHERE G = 1").AsFloat(), std::sqrt(32.0 / 7), 1e-12);
    EXPECT_NEAR(Eval("STDEVP(X) FROM S WHERE G = 1").AsFloat(), 2.0, 1e-12);
    EXPECT_NEAR(Eval("VAR(X) FROM S WHERE G = 1").AsFloat(), 32.0 / 7, 1e-12);
    EXPECT_NEAR(Eval("VARP(X) FROM S WHERE G = 1").AsFloat(), 4.0, 1e-12);
    // A sample deviation needs two values. Group 2 has one, group 3 has just a NULL and group 4
    // has no rows, and all three answer NULL rather than zero or an error.
    EXPECT_TRUE(Eval("STDEV(X) FROM S WHERE G = 2").IsNull());
    EXPECT_TRUE(Eval("STDEV(X) FROM S WHERE G = 3").IsNull());
    EXPECT_TRUE(Eval("STDEV(X) FROM S WHERE G = 4").IsNull());
    // The population form divides by the count itself, so a single value is enough and its spread
    // is 0.
    EXPECT_NEAR(Eval("STDEVP(X) FROM S WHERE G = 2").AsFloat(), 0.0, 1e-12);
}

TEST_F(SqlFunctions, FormulaCheckStatementsEvaluate)
{
    // Worked through: 100 > 100 is false, so the first case takes its ELSE, 10. 400 is not at most
    // 300, so the second gives 20/2+1 = 11. CEILING(10/3) is 4. For 100 and 110 the mean is 105
    // and the squares add up to 50, divided by 1.
    const NumberCase cases[] = {
        {"SELECT (CASE WHEN (100*1.0) > 100 THEN (100*1.0) * 0.1 ELSE 10 END) AS RESULT ", 10},
        {"SELECT (CASE WHEN (400*1.0) <= 300 THEN SQRT((400*1.0) )+1 ELSE SQRT((400*1.0) )/2+1 END) AS RESULT ", 11},
        {"SELECT (LOG((100*1.0) )) AS RESULT ", std::log(100.0)},
        {"SELECT (LOG10((100*1.0) )) AS RESULT ", 2},
        {"SELECT (CEILING(SQRT((100*1.0) ) / 3)) AS RESULT ", 4},
        {"SELECT ((Select STDEV(DATA) From (Select (100*1.0) DATA UNION ALL Select (110*1.0) DATA) A)) AS RESULT ",
         std::sqrt(50.0)},
        {"SELECT (SQRT('100' )+1) AS RESULT ", 11},
    };
    for (const auto& c : cases) {
        auto statement = Db->Prepare(c.expression, ReadAccess());
        // Stepping comes first because the column values belong to the current row; ASSERT stops
        // the test here when there is none.
        ASSERT_TRUE(statement->Step()) << c.expression;
        EXPECT_EQ(statement->Column(0).Name, "RESULT");
        EXPECT_NEAR(statement->AsFloat(0), c.expected, 1e-12) << c.expression;
    }
    // Broken formulas, one with a missing table and one holding a plain sentence, have to end in a
    // reported failure. The wording is not compared.
    EXPECT_NE(FailureOf(*Db, "SELECT ((Select STDEV(DATA) From ) A)) AS RESULT ", ReadAccess()), "<no failure>");
    EXPECT_NE(FailureOf(*Db,
                        "SELECT (ERROR: 批量's Value Include the Expression [N]. I Can't Translate it!!) AS RESULT ",
                        ReadAccess()),
              "<no failure>");
}

TEST_F(SqlFunctions, TextFunctionsCountAsTheFrameworkExpects)
{
    // Pad widths and DATALENGTH count a Chinese character as two, while LEN, SUBSTRING and
    // CHARINDEX count it as one. Padding '批量' to 6 therefore adds two blanks, and cutting it to 3
    // keeps one character and fills the half that is left with a blank. LEN also ignores trailing
    // blanks, so 'ab  ' has length 2.
    const ValueCase cases[] = {
        {"RPAD('ab', 5, ' ')", DbValue("ab   ")},
        {"RPAD('批量', 6, ' ')", DbValue("批量  ")},
        {"RPAD('批量', 3)", DbValue("批 ")},
        {"RPAD('abcdef', 3, ' ')", DbValue("abc")},
        {"RPAD('a', 4, 'xy')", DbValue("axyx")},
        {"LPAD('7', 3, '0')", DbValue("007")},
        {"RPAD('Y1', 4, ' ') || RPAD('1', 3, ' ')", DbValue("Y1  1  ")},
        {"SUBSTRING('20240131120000', 1, 8)", DbValue("20240131")},
        {"SUBSTRING('批量检验', 2, 2)", DbValue("量检")},
        {"LEN('ab  ')", DbValue(2)},
        {"LEN('批量')", DbValue(2)},
        {"LENGTH('批量')", DbValue(2)},
        {"DATALENGTH('批量')", DbValue(4)},
        {"ISNULL(NULL, 'x')", DbValue("x")},
        {"COALESCE(NULL, NULL, 3)", DbValue(3)},
        {"CHARINDEX('量', '批量批量')", DbValue(2)},
        {"CHARINDEX('量', '批量批量', 3)", DbValue(4)},
        {"CHARINDEX('z', 'abc')", DbValue(0)},
        {"UPPER('y1') || '批'", DbValue("Y1批")},
        {"CASE WHEN 1 > 2 THEN 'a' WHEN 2 > 1 THEN 'b' ELSE 'c' END", DbValue("b")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

using SqlClock = DbFileTest;

TEST_F(SqlClock, GetDateAnswersTheInjectedClock)
{
    DbOpenOptions options;
    // 2024-01-31 12:34:56.789 on the date-time scale (days since 1899-12-30).
    options.Clock = [] { return 45322.0 + (12 * 3600 + 34 * 60 + 56.789) / 86400.0; };
    auto db = Open("clock.db", options);
    if (OnPostgreSql()) {
        // No clock is injected into the server: GETDATE() answers its local time, in the same form.
        auto now = db->Prepare("SELECT GETDATE(), SUBSTRING(GETDATE(), 1, 10)");
        ASSERT_TRUE(now->Step());
        const std::string text = now->AsText(0);
        EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})"))) << text;
        // SUBSTRING has to see the same text form as the first column, whose first ten characters
        // are the date.
        EXPECT_EQ(now->AsText(1), text.substr(0, 10));
        return;
    }
    // The milliseconds have to survive the trip through a fraction of a day, 45296.789 / 86400.
    EXPECT_EQ(db->QueryValue("SELECT GETDATE()").AsText(), "2024-01-31 12:34:56.789");
    EXPECT_EQ(db->QueryValue("SELECT SUBSTRING(GETDATE(), 1, 10)").AsText(), "2024-01-31");
}
