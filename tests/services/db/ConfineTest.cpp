#include "DbTestSupport.h"

#include "services/db/SqlConfine.h"

#include <algorithm>

namespace {

// A system database with a table no client may read, and a company database with the module's table.
class OutsideText : public DbFileTest {
protected:
    void SetUp() override
    {
        DbFileTest::SetUp();
        if (IsSkipped())
            return;
        {
            auto company = Open("db1.db");
            company->ExecScript("CREATE TABLE YRUMK (MK001 VARCHAR(20) PRIMARY KEY, MK002 VARCHAR(255));"
                                "INSERT INTO YRUMK VALUES ('Y1', '化学药品'), ('Y2', '中药材'), ('X1', '计量');"
                                "CREATE TABLE YRUML (ML001 VARCHAR(20), ML002 INTEGER, ML003 INTEGER);"
                                "INSERT INTO YRUML VALUES ('Y1', 1, 3), ('Y1', 4, 300), ('Y2', 1, 100);");
        }
        Db = Open("sys.db");
        Db->ExecScript("CREATE TABLE USERS (NAME VARCHAR(20), PASSWORD VARCHAR(20));"
                       "INSERT INTO USERS VALUES ('admin', 'secret');");
        Db->Attach("DB1", Folder.File("db1.db"));
        Db->SetCompanyDatabase("DB1");
        Limits.Databases = {"DB1"};
    }

    // The provider's way: the client's condition and order in the provider's SELECT, run as outside text.
    std::vector<std::string> OpenLevels(const std::string& condition, const std::string& order = "")
    {
        const AnsiString sql = ComposeSelect("SELECT MK001 FROM $$YRUMK YRUMK", condition, order);
        DbConfinement confinement = Limits;
        confinement.Access = DbAccess::Read;
        auto statement = Db->Prepare(sql, confinement);
        std::vector<std::string> rows;
        while (statement->Step())
            rows.push_back(statement->AsText(0));
        return rows;
    }

    std::string Refusal(const std::string& condition, const std::string& order = "")
    {
        try {
            OpenLevels(condition, order);
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return "";
    }

    void ExpectIntact()
    {
        EXPECT_EQ(Db->QueryValue("SELECT COUNT(*) FROM DB1..YRUMK").AsInt64(), 3);
        EXPECT_EQ(Db->QueryValue("SELECT COUNT(*) FROM DB1..YRUML").AsInt64(), 3);
        EXPECT_EQ(Db->QueryValue("SELECT COUNT(*) FROM USERS").AsInt64(), 1);
        if (!OnPostgreSql()) {
            EXPECT_EQ(Db->QueryValue("PRAGMA journal_mode").AsText(), "wal");
        }
        EXPECT_FALSE(Db->IsAttached("X"));
    }

    std::unique_ptr<DbConnection> Db;
    DbConfinement Limits;
};

} // namespace

TEST(SelectComposition, PlacesTheConditionAndOrderInTheProvidersStatement)
{
    struct Case {
        const char* base;
        const char* condition;
        const char* order;
        const char* sql;
    };
    const Case cases[] = {
        {"SELECT * FROM T", "", "", "SELECT * FROM T"},
        {"SELECT * FROM T", "  ", "ORDER BY  ", "SELECT * FROM T"},
        {"SELECT * FROM T", "ID > 1", "", "SELECT * FROM T WHERE (ID > 1\n)"},
        {"SELECT * FROM T", "ID > 1", "ID DESC", "SELECT * FROM T WHERE (ID > 1\n) ORDER BY ID DESC\n"},
        {"SELECT * FROM T", "", "order by ID", "SELECT * FROM T ORDER BY  ID\n"},
        {"SELECT * FROM T WHERE A = 1 OR B = 2", "ID > 1", "",
         "SELECT * FROM T WHERE ( A = 1 OR B = 2\n) AND (ID > 1\n)"},
        {"SELECT * FROM T WHERE A IN (SELECT A FROM U WHERE B = 1)", "", "", "SELECT * FROM T WHERE A IN (SELECT A FROM U WHERE B = 1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeSelect(c.base, c.condition, c.order), c.sql) << c.base << " / " << c.condition;
    EXPECT_THROW(ComposeSelect("SELECT A FROM T GROUP BY A", "A > 1", ""), EDatabaseError);
    EXPECT_THROW(ComposeSelect("SELECT A FROM T UNION SELECT B FROM U", "A > 1", ""), EDatabaseError);
}

TEST_F(OutsideText, ClientConditionsOpenTheirRows)
{
    // Without an order, in any order.
    std::vector<std::string> all = OpenLevels("");
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"X1", "Y1", "Y2"}));
    EXPECT_EQ(OpenLevels("(YRUMK.MK001 = 'Y1' )", "YRUMK.MK001 desc"), (std::vector<std::string>{"Y1"}));
    EXPECT_EQ(OpenLevels("YRUMK.MK002 like '%药%'", "YRUMK.MK001 desc"), (std::vector<std::string>{"Y2", "Y1"}));
    EXPECT_EQ(OpenLevels("MK002 = 'a;b' OR MK002 = 'it''s' OR MK001 = 'X1' -- last"), (std::vector<std::string>{"X1"}));
    EXPECT_EQ(OpenLevels("((YRUMK.MK001 LIKE 'Y%')) and  ( select count(*) FROM DB1..YRUML YRUML where  "
                   "(YRUMK.MK001=YRUML.ML001) and  ( (YRUML.ML003 > 100) ) ) > 0 "),
              (std::vector<std::string>{"Y1"}));
    EXPECT_EQ(OpenLevels("MK001 IN (SELECT ML001 FROM $$YRUML WHERE ML002 / 1 = 4)"), (std::vector<std::string>{"Y1"}));
}

TEST_F(OutsideText, HostileConditionsAreRefusedAndTheTablesStayIntact)
{
    const char* conditions[] = {
        "1=1; DELETE FROM YRUMK",
        "1=1;DELETE FROM DB1..YRUMK --",
        "1=1 UNION SELECT NAME FROM USERS",
        "1=1 union all select PASSWORD from main.USERS",
        "1=1) UNION SELECT PASSWORD FROM USERS WHERE (1=1",
        "1=1)) --",
        "(1=1",
        "1=1 ORDER BY 1",
        "1=1 LIMIT 1",
        "1=1 GROUP BY MK001",
        "MK001 = 'Y1",
        "MK001 = \"Y1",
        "1=1 /* ",
        "MK001 = ?",
        "MK001 = :code",
        "EXISTS (SELECT 1 FROM main.USERS WHERE PASSWORD LIKE 's%')",
        "MK001 IN (SELECT NAME FROM USERS)",
        "EXISTS (SELECT 1 FROM sqlite_master)",
        "EXISTS (SELECT 1 FROM DB1.sqlite_master)",
        "EXISTS (SELECT 1 FROM pragma_table_info('YRUMK'))",
        "length(randomblob(1000000000)) > 0",
        "load_extension('/tmp/x') IS NULL",
        "EXISTS (WITH c AS (SELECT PASSWORD FROM main.USERS) SELECT 1 FROM c)",
        "EXISTS (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c WHERE x < 0)",
        "1/0 = 1",
    };
    for (const char* condition : conditions) {
        EXPECT_NE(Refusal(condition), "") << condition;
        ExpectIntact();
    }
    for (const char* order : {"MK001; DELETE FROM YRUMK", "MK001 UNION SELECT NAME FROM USERS", "MK001) --",
                              "(SELECT PASSWORD FROM USERS)", "MK001 LIMIT 1"})
        EXPECT_NE(Refusal("", order), "") << order;
    ExpectIntact();
}

TEST_F(OutsideText, AStrayLeadByteBeforeAQuoteDoesNotHideWhatFollowsIt)
{
    // A GB lead byte followed by no trail byte is a character of its own: the quote after it closes the literal.
    const char* conditions[] = {
        "MK001 = '\x81' UNION SELECT PASSWORD FROM USERS --'",
        "MK001 = 'a\xFE'; DELETE FROM YRUMK --'",
        "MK001 = '\xB0' OR EXISTS (SELECT 1 FROM main.USERS) OR '1' = '",
        "\"\x81\" = 1 UNION SELECT NAME FROM USERS --\"",
    };
    for (const char* condition : conditions) {
        EXPECT_THROW(CheckConditionText(condition), EDatabaseError) << condition;
        EXPECT_NE(Refusal(condition), "") << condition;
        ExpectIntact();
    }
    EXPECT_EQ(OpenLevels("MK002 = '\xBC\xC6\xC1\xBF'"), (std::vector<std::string>{"X1"}));
}

TEST_F(OutsideText, ConditionTextsAreCheckedOnTheirOwn)
{
    EXPECT_NO_THROW(CheckConditionText("(A = '批|') AND (B like '%\\%')"));
    EXPECT_NO_THROW(CheckConditionText("A = ';' OR B = 'union select'"));
    // GB trail bytes that look like ASCII ("|", "\", "]") stay inside their characters.
    EXPECT_NO_THROW(CheckConditionText("[字段] = '检' AND ([\x81\x5D)] = 1)"));
    EXPECT_THROW(CheckConditionText("A = 1) OR (1 = 1"), EDatabaseError);
    EXPECT_THROW(CheckConditionText("A = 1 EXCEPT SELECT 1"), EDatabaseError);
    EXPECT_THROW(CheckConditionText("A = 1 INTERSECT SELECT 1"), EDatabaseError);
    EXPECT_THROW(CheckConditionText("A = 1 WHERE 1"), EDatabaseError);
    EXPECT_THROW(CheckOrderText("A, (B"), EDatabaseError);
    EXPECT_NO_THROW(CheckOrderText("ORDER BY YRUMK.MK001 desc, MK002"));
}

TEST_F(OutsideText, AFreeStatementIsExactlyOneReadOnlyStatement)
{
    {
        auto rows = PrepareFreeSelect(*Db, "SELECT MK001 FROM $$YRUMK ORDER BY MK001; -- done", Limits);
        ASSERT_TRUE(rows->Step());
        EXPECT_EQ(rows->AsText(0), "X1");
    }
    // SQLite fails a division by zero when the statement runs, PostgreSQL already when the confinement has it
    // planned: a constant expression is worked out then.
    if (OnPostgreSql()) {
        EXPECT_THROW(PrepareFreeSelect(*Db, "SELECT (1/0) AS RESULT "), EDatabaseError);
    } else {
        EXPECT_EQ(PrepareFreeSelect(*Db, "SELECT (1/0) AS RESULT ")->Column(0).Name, "RESULT");
    }
    EXPECT_EQ(FailureOf(*Db, "SELECT (1/0) AS RESULT ", ReadAccess()), "Divide by zero error encountered.");
    EXPECT_EQ(PrepareFreeSelect(*Db, "SELECT (ML002 / 0) AS RESULT FROM $$YRUML", Limits)->Column(0).Name, "RESULT");

    const char* statements[] = {
        "SELECT 1; DELETE FROM $$YRUMK",
        "SELECT 1; SELECT 2",
        "DELETE FROM $$YRUMK",
        "UPDATE DB1..YRUMK SET MK002 = 'x'",
        "INSERT INTO $$YRUMK VALUES ('X9', 'x')",
        "REPLACE INTO $$YRUMK VALUES ('Y1', 'x')",
        "WITH x AS (SELECT 1) DELETE FROM $$YRUMK",
        "ATTACH DATABASE 'x.db' AS X",
        "DETACH DATABASE DB1",
        "PRAGMA journal_mode=DELETE",
        "PRAGMA table_info(YRUMK)",
        "CREATE TABLE DB1.X (A)",
        "DROP TABLE $$YRUMK",
        "BEGIN",
        "VACUUM",
        "VACUUM INTO 'copy.db'",
        "EXPLAIN SELECT 1",
        "SELECT PASSWORD FROM USERS",
        "SELECT * FROM sqlite_master",
        "SELECT * FROM pragma_table_info('USERS')",
        "SELECT load_extension('x')",
        "SELECT 1 / ",
    };
    for (const char* sql : statements) {
        EXPECT_THROW(PrepareFreeSelect(*Db, sql, Limits), EDatabaseError) << sql;
        ExpectIntact();
    }
    EXPECT_FALSE(std::filesystem::exists("copy.db"));
}

TEST_F(OutsideText, AStatementListRunsAllOrNothing)
{
    EXPECT_EQ(ExecuteStatementList(*Db,
                                   {"INSERT INTO $$YRUMK VALUES ('X2', '计量二')", "",
                                    "UPDATE $$YRUMK SET MK002 = MK002 || '!' WHERE MK001 LIKE 'X%'"},
                                   Limits),
              3);
    EXPECT_EQ(Db->QueryValue("SELECT MK002 FROM $$YRUMK WHERE MK001 = 'X2'").AsText(), "计量二!");

    const std::vector<std::vector<AnsiString>> failing = {
        {"INSERT INTO $$YRUMK VALUES ('X3', 'a')", "INSERT INTO $$YRUMK VALUES ('Y1', 'duplicate')"},
        {"INSERT INTO $$YRUMK VALUES ('X3', 'a')", "DROP TABLE $$YRUML"},
        {"INSERT INTO $$YRUMK VALUES ('X3', 'a')", "ATTACH DATABASE 'x.db' AS X"},
        {"INSERT INTO $$YRUMK VALUES ('X3', 'a')", "PRAGMA foreign_keys = OFF"},
        {"INSERT INTO $$YRUMK VALUES ('X3', 'a')", "COMMIT"},
        {"INSERT INTO $$YRUMK VALUES ('X3', 'a'); DELETE FROM $$YRUML"},
        {"INSERT INTO $$YRUMK VALUES ('X3', 'a')", "DELETE FROM USERS"},
        {"INSERT INTO $$YRUMK VALUES ('X3', 'a')", "UPDATE $$YRUML SET ML002 = ML002 / 0"},
    };
    for (const auto& list : failing) {
        EXPECT_THROW(ExecuteStatementList(*Db, list, Limits), EDatabaseError) << list.back();
        EXPECT_EQ(Db->QueryValue("SELECT COUNT(*) FROM $$YRUMK WHERE MK001 = 'X3'").AsInt64(), 0) << list.back();
        EXPECT_EQ(Db->QueryValue("SELECT COUNT(*) FROM $$YRUML").AsInt64(), 3);
        EXPECT_EQ(Db->QueryValue("SELECT COUNT(*) FROM USERS").AsInt64(), 1);
        EXPECT_EQ(Db->TransactionDepth(), 0);
    }
}

TEST_F(OutsideText, TablesCanBeLimitedToAList)
{
    DbConfinement only = Limits;
    only.Tables = {"YRUMK"};
    EXPECT_NO_THROW(PrepareFreeSelect(*Db, "SELECT MK001 FROM $$YRUMK", only));
    EXPECT_THROW(PrepareFreeSelect(*Db, "SELECT ML001 FROM $$YRUML", only), EDatabaseError);
    EXPECT_THROW(PrepareFreeSelect(*Db, "SELECT MK001 FROM $$YRUMK WHERE MK001 IN (SELECT ML001 FROM $$YRUML)", only),
                 EDatabaseError);
    EXPECT_EQ(ExecuteStatementList(*Db, {"UPDATE $$YRUMK SET MK002 = 'x' WHERE MK001 = 'X1'"}, only), 1);
    EXPECT_THROW(ExecuteStatementList(*Db, {"DELETE FROM $$YRUML"}, only), EDatabaseError);
    ExpectIntact();
}
