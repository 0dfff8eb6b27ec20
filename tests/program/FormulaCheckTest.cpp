#include "TempFolder.h"
#include "program/LibGMP.h"

#include "services/db/SqlConfine.h"
#include "services/db/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

Variant ToVariant(const DbValue& value)
{
    switch (value.Type()) {
    case DbValueType::Null:
        return Null();
    case DbValueType::Integer:
        return Variant(static_cast<long long>(value.AsInt64()));
    case DbValueType::Float:
        return Variant(value.AsFloat());
    default:
        return Variant(value.AsText());
    }
}

// The counter as the host runs it: "SimpleSQL" prepares the statement as outside text (one read-only statement)
// on a real database and answers its rows, or "SQL ERROR!!" when the database refuses it. Records every call and
// every coded message.
class SqliteCounterHost : public IFormulaCheckHost {
public:
    explicit SqliteCounterHost(DbConnection& db) : m_db(db) {}

    Variant CallCounter(const AnsiString& ServiceName, const Variant& Params) override
    {
        Services.push_back(ServiceName);
        Statements.push_back(VarToStr(VarArrayGet(Params, {0})));
        Columns.push_back(VarToStr(VarArrayGet(Params, {1})));
        if (Answer)
            return Answer();
        try {
            auto statement = PrepareFreeSelect(m_db, Statements.back());
            std::vector<Variant> rows;
            while (statement->Step()) {
                std::vector<Variant> row;
                for (int i = 0; i < statement->ColumnCount(); ++i)
                    row.push_back(ToVariant(statement->Value(i)));
                rows.push_back(VarArrayOf(row));
            }
            LastRows = rows.empty() ? Variant() : VarArrayOf(rows);
            return LastRows;
        } catch (const EDatabaseError& e) {
            DatabaseErrors.push_back(e.Message());
            return "SQL ERROR!!";
        }
    }

    void ShowMsg(const AnsiString& Kind, const AnsiString& Code, const std::vector<Variant>& Args) override
    {
        AnsiString shown = Kind + "/" + Code;
        for (const Variant& arg : Args)
            shown += " [" + VarToStr(arg) + "]";
        Messages.push_back(shown);
    }

    // The first row's first column of the last answer.
    Variant Result() const { return VarArrayGet(VarArrayGet(LastRows, {0}), {0}); }

    std::function<Variant()> Answer; // when set, answers instead of the database
    std::vector<AnsiString> Services;
    std::vector<AnsiString> Statements;
    std::vector<AnsiString> Columns;
    std::vector<AnsiString> DatabaseErrors;
    std::vector<AnsiString> Messages;
    Variant LastRows;

private:
    DbConnection& m_db;
};

// A company database holding inspection levels, so that a statement that touched them would show.
class FormulaCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        DbOpenOptions options;
        options.Create = true;
        Db = OpenSqliteDatabase(m_folder.File("company.db"), options);
        Db->ExecScript("CREATE TABLE YRUMK (MK001 VARCHAR(2) PRIMARY KEY, MK002 VARCHAR(255));"
                       "INSERT INTO YRUMK VALUES ('Y1', ''), ('Y2', '');");
        Host = std::make_unique<SqliteCounterHost>(*Db);
        Params.Add("N\t批量");
    }

    void TearDown() override
    {
        Host.reset();
        Db.reset();
    }

    bool Check(const AnsiString& stored, const AnsiString& paramType = "N")
    {
        return CheckFormulaOnServer(stored, Params, paramType, *Host);
    }

    Int64 Levels() { return Db->QueryValue("SELECT COUNT(*) FROM YRUMK").AsInt64(); }

    std::unique_ptr<DbConnection> Db;
    std::unique_ptr<SqliteCounterHost> Host;
    TFormularParameters Params;

private:
    const TTempFolder m_folder{"yr_formula_"};
};

const char* const kFormulaError = "E/200300 []";

} // namespace

TEST_F(FormulaCheck, EvaluatesTheFormulaWithTheTestValueOnTheServer)
{
    EXPECT_TRUE(Check("CASE_WHEN [N] > 100 THEN [N] * 0.1 ELSE 10 END"));
    ASSERT_EQ(Host->Statements.size(), 1u);
    EXPECT_EQ(Host->Services[0], "SimpleSQL");
    EXPECT_EQ(Host->Statements[0], "SELECT (CASE WHEN (100*1.0) > 100 THEN (100*1.0) * 0.1 ELSE 10 END) AS RESULT ");
    EXPECT_EQ(Host->Columns[0], "RESULT");
    EXPECT_EQ(VarToStr(Host->Result()), "10");
    EXPECT_TRUE(Host->Messages.empty());
    EXPECT_EQ(Params.Strings(0), "N\t批量\t100");
}

TEST_F(FormulaCheck, PassesSoundFormulas)
{
    const char* const formulas[] = {
        "[N] * 2",
        "SQRT([N] )",
        "LOG([N] ) + LOG10([N] )",
        "ROUND([N] / 3 ,0 )",
        "CEILING(SQRT([N] ) ) + FLOOR(0.5 )",
        "SIN([N] ) + COS([N] ) + TAN([N] ) + COT([N] )",
        "CASE_WHEN [N] <= 100 AND [N] >= 1 OR [N] <> 5 THEN 5 WHEN [N] <= 500 THEN 8 ELSE 13 END",
        "s([N] ,[N] + 10 )",
        "s(1 ,s(2 ,3 ) )",
        "CASE_WHEN [N] > 100 THEN\r\n[N] * 0.1\r\nELSE 10 END",
        ".5 + 1.5E2 + 2e-1",
    };
    for (const char* formula : formulas) {
        EXPECT_TRUE(Check(formula)) << formula << ": "
                                    << (Host->DatabaseErrors.empty() ? "" : Host->DatabaseErrors.back());
    }
    EXPECT_TRUE(Host->Messages.empty());
    EXPECT_EQ(Host->Statements.size(), std::size(formulas));
}

TEST_F(FormulaCheck, StandardDeviationOfTheTestValues)
{
    Params.Add("K\tFactor");
    EXPECT_TRUE(Check("s([N] ,[K] )"));
    EXPECT_NEAR(Host->Result().AsDouble(), 7.0710678, 1e-6);
    EXPECT_EQ(Params.Strings(1), "K\tFactor\t110");
}

TEST_F(FormulaCheck, FormulasTheServerRefusesFailWithTheFormulaMessage)
{
    const char* const formulas[] = {
        "[N] / 0",
        "[N]/0",
        "SQRT(0-[N])",
        "LOG(0 )",
        "s()",
        "[N] * ",
        "( [N] ",
    };
    for (const char* formula : formulas) {
        Host->Messages.clear();
        EXPECT_FALSE(Check(formula)) << formula;
        EXPECT_EQ(Host->Messages, std::vector<AnsiString>{kFormulaError}) << formula;
    }
    EXPECT_EQ(Host->Statements.size(), std::size(formulas));
    EXPECT_EQ(Host->DatabaseErrors.size(), std::size(formulas));
}

TEST_F(FormulaCheck, RefusesForeignTextBeforeAnyServerCall)
{
    const char* const formulas[] = {
        "1) AS RESULT; DELETE FROM YRUMK; SELECT (1",
        "1 ) AS RESULT; DELETE FROM YRUMK; SELECT (1 )",
        "(SELECT COUNT(*) FROM YRUMK )",
        "[N] UNION SELECT 1",
        "'1' + 1",
        "[N] -- 1",
        "[N] /* 1 */",
        "[X] + 1",
        "[N + 1",
        "批量 * 2",
        "2abc",
        "1.2.3",
        "CASE WHEN [N] > 1 THEN 1 END",
        "[N] ; 1",
        "[N] % 2",
        "LN([N] )",
    };
    for (const char* formula : formulas) {
        Host->Messages.clear();
        EXPECT_FALSE(Check(formula)) << formula;
        EXPECT_EQ(Host->Messages, std::vector<AnsiString>{kFormulaError}) << formula;
    }
    EXPECT_TRUE(Host->Statements.empty());
    EXPECT_EQ(Levels(), 2);
}

TEST_F(FormulaCheck, TheDisplayedInjectionIsRefusedAfterTranslation)
{
    const AnsiString stored = TranslateFormula("1) AS RESULT; DELETE FROM YRUMK; SELECT (1", Params, -1);
    EXPECT_FALSE(Check(stored));
    EXPECT_EQ(Host->Messages, std::vector<AnsiString>{kFormulaError});
    EXPECT_TRUE(Host->Statements.empty());
    EXPECT_EQ(Levels(), 2);
}

TEST_F(FormulaCheck, AnEmptyFormulaPassesWithoutTheServer)
{
    EXPECT_TRUE(Check(""));
    EXPECT_TRUE(Check("  \r\n  "));
    EXPECT_TRUE(Host->Statements.empty());
    EXPECT_TRUE(Host->Messages.empty());
}

TEST_F(FormulaCheck, OtherParameterTypesSendQuotedValues)
{
    EXPECT_TRUE(Check("[N] * 2", "T"));
    EXPECT_EQ(Host->Statements.back(), "SELECT ('100' * 2) AS RESULT ");
    EXPECT_TRUE(Check("[N] * 2", "3"));
    EXPECT_EQ(Host->Statements.back(), "SELECT ((100*1.0) * 2) AS RESULT ");
}

TEST_F(FormulaCheck, JudgesTheCounterAnswer)
{
    struct Case {
        Variant answer;
        bool passes;
    };
    const Case cases[] = {
        {VarArrayOf({VarArrayOf({10})}), true},
        {Variant(10), true},
        {Variant("10"), true},
        {Variant("SQL ERROR!!"), false},
        {Variant(), false},
        {Null(), false},
    };
    for (const Case& c : cases) {
        Host->Messages.clear();
        Host->Answer = [&] { return c.answer; };
        EXPECT_EQ(Check("[N] * 2"), c.passes) << c.answer;
        EXPECT_EQ(Host->Messages.empty(), c.passes) << c.answer;
    }
}

TEST_F(FormulaCheck, AFailureOnTheWayFailsWithoutAMessage)
{
    Host->Answer = []() -> Variant { throw EOleError("the counter is gone"); };
    EXPECT_FALSE(Check("[N] * 2"));
    EXPECT_TRUE(Host->Messages.empty());
}
