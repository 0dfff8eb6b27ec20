/*
 * Checks the translation of the framework's SQL, where DB..TABLE names a database and $$TABLE the
 * current company's, first as text and then against open databases. The text tests hand
 * TranslateSql a context and compare the result character by character, so blanks left by removed
 * words count. The later tests run such SQL through DbConnection on databases made in the test's
 * own folder, with the company database attached to another one or being the main one itself.
 * There the rows are chosen so that an answer tells which database was read.
 */
#include "DbTestSupport.h"

#include "services/db/SqlDialect.h"

namespace {

// Three names cover the three ways a prefix resolves: DB1 is attached and also the company that $$
// stands for, DB2 is only attached, and SYS is the main database, so SYS..ZEBMB becomes
// main.ZEBMB. The engine is left at its default, for which SQLite text is expected.
SqlDialectContext CompanyContext()
{
    SqlDialectContext context;
    context.CompanyDatabase = "DB1";
    context.Attached = {"DB1", "DB2"};
    context.MainName = "SYS";
    return context;
}

// One statement and its exact translation; the PostgreSQL test reuses the type, so there the
// sqlite field holds PostgreSQL text.
struct TranslationCase {
    const char* framework;
    const char* sqlite;
};

} // namespace

TEST(SqlDialect, NamesTheDatabasesOfTheFrameworksTables)
{
    // A table hint turns into one blank, which with the blanks around it gives the three before
    // WHERE. TOP moves to the end as LIMIT, but before a closing semicolon or trailing blanks.
    // ISNULL is renamed only as a function call, since as a postfix operator SQLite knows it too.
    // Quoted texts, quoted names and comments must come through untouched, even when they contain
    // $$ or a double dot.
    const TranslationCase cases[] = {
        {"SELECT * FROM DB2..YRUMK", "SELECT * FROM DB2.YRUMK"},
        {"SELECT * FROM db2..YRUMK YRUMK", "SELECT * FROM db2.YRUMK YRUMK"},
        {"SELECT * FROM $$YRUMK AS YRUMK", "SELECT * FROM DB1.YRUMK AS YRUMK"},
        {"SELECT * FROM SYS..ZEBMB", "SELECT * FROM main.ZEBMB"},
        {"SELECT * FROM DB1..[YRUML]", "SELECT * FROM DB1.[YRUML]"},
        {"SELECT '$$YRUMK', 'DB1..T', \"$$X\" FROM T -- $$T", "SELECT '$$YRUMK', 'DB1..T', \"$$X\" FROM T -- $$T"},
        {"SELECT ISNULL(MK002, '') FROM T", "SELECT IFNULL(MK002, '') FROM T"},
        {"SELECT A FROM T WHERE A ISNULL", "SELECT A FROM T WHERE A ISNULL"},
        {"SELECT N'批量'", "SELECT '批量'"},
        {"SELECT 1 AS REC FROM OQJOBQUE WITH (NOLOCK) WHERE OQ001 = 'C'",
         "SELECT 1 AS REC FROM OQJOBQUE   WHERE OQ001 = 'C'"},
        {"SELECT TOP 1 1 AS REC FROM OQJOBQUE (NOLOCK)", "SELECT  1 AS REC FROM OQJOBQUE LIMIT 1  "},
        {"SELECT DISTINCT TOP (5) A FROM T ORDER BY A;", "SELECT DISTINCT  A FROM T ORDER BY A LIMIT 5;"},
        {"SELECT A + B FROM T", "SELECT A + B FROM T"},
    };
    for (const auto& c : cases) {
        const SqlTranslation t = TranslateSql(c.framework, CompanyContext());
        EXPECT_EQ(t.Sql, c.sqlite) << c.framework;
        // The flag holds for a statement without divisions as well: nothing in it was left
        // unchecked.
        EXPECT_TRUE(t.DivisionsChecked) << c.framework;
    }
}

TEST(SqlDialect, BecomesPostgreSqlWithSchemasNumberedParametersAndTheServersNames)
{
    // Only the engine and the main schema differ from the SQLite context, so attached names turn
    // into their co_ schemas and SYS into yr_system, while OTHER, which the context doesn't list,
    // keeps its name and just loses a dot.
    SqlDialectContext context = CompanyContext();
    context.Engine = SqlEngine::PostgreSql;
    context.MainSchema = "yr_system";
    // Each plain ? takes the next number, ?2 keeps its own, and a repeated name shares one: in B =
    // :x OR C = :y OR D = :x the last is $1 again. IS with a parameter needs IS NOT DISTINCT FROM,
    // because PostgreSQL's IS takes no arbitrary operand.
    const TranslationCase cases[] = {
        {"SELECT * FROM DB2..YRUMK, $$YRUML, SYS..ZEBMB", "SELECT * FROM co_db2.YRUMK, co_db1.YRUML, yr_system.ZEBMB"},
        {"SELECT * FROM OTHER..T", "SELECT * FROM OTHER.T"},
        {"SELECT A FROM T WHERE B = ? AND C = ? OR D = ?2", "SELECT A FROM T WHERE B = $1 AND C = $2 OR D = $2"},
        {"SELECT A FROM T WHERE B = :x OR C = :y OR D = :x", "SELECT A FROM T WHERE B = $1 OR C = $2 OR D = $1"},
        {"UPDATE T SET A = ? WHERE K = ? AND FLAG IS ?", "UPDATE T SET A = $1 WHERE K = $2 AND FLAG IS NOT DISTINCT FROM $3"},
        {"SELECT 1 FROM T WHERE F IS NOT ?", "SELECT 1 FROM T WHERE F IS DISTINCT FROM $1"},
        {"SELECT ISNULL(A, 0), IFNULL(B, 1), LOG(C), LEN(D) FROM T",
         "SELECT COALESCE(A, 0), COALESCE(B, 1), LN(C), CHAR_LENGTH(D) FROM T"},
        {"SELECT A FROM T WHERE A LIKE 'x%' ORDER BY rowid", "SELECT A FROM T WHERE A ILIKE 'x%' ORDER BY ctid"},
        {"INSERT OR IGNORE INTO T (A) VALUES (?);", "INSERT INTO T (A) VALUES ($1) ON CONFLICT DO NOTHING;"},
        {"CREATE TABLE T (A BLOB NOT NULL)", "CREATE TABLE T (A BYTEA NOT NULL)"},
        {"SELECT GETDATE()", "SELECT to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS.MS')"},
        {"SELECT TOP 2 A / B FROM T", "SELECT  A / B FROM T LIMIT 2"},
        {"SELECT 'IS ?', \"LIKE\" FROM T -- ?", "SELECT 'IS ?', \"LIKE\" FROM T -- ?"},
    };
    for (const auto& c : cases) {
        const SqlTranslation t = TranslateSql(c.framework, context);
        EXPECT_EQ(t.Sql, c.sqlite) << c.framework;
        EXPECT_TRUE(t.DivisionsChecked) << c.framework;
    }
    // The names are listed in the order of the parameter numbers, and an unnamed mark keeps its
    // place between :x and :y, so that a name's position still gives its number.
    EXPECT_EQ(TranslateSql("SELECT :x, ?, :y", context).ParamNames, (std::vector<std::string>{"x", "", "y"}));
    EXPECT_EQ(PgSchemaName("KYUcbk98"), "co_kyucbk98");
}

TEST(SqlDialect, RewritesDivisionsIntoCheckedCallsKeepingPrecedence)
{
    // The call must take exactly the operands the operator had. Equal precedence groups from the
    // left, so a/b%c becomes YR_MOD(YR_DIV(a,b),c), while in a+b/c-d only b and c go in. In SQLite
    // || binds tighter than /, hence a||b is one operand. A sign, a function call with its OVER
    // clause and a whole CASE ... END are single operands too, and divisions inside them are
    // rewritten as well.
    const TranslationCase cases[] = {
        {"SELECT 7/2", "SELECT YR_DIV(7,2)"},
        {"SELECT (1/0) AS RESULT", "SELECT (YR_DIV(1,0)) AS RESULT"},
        {"SELECT a / b FROM T", "SELECT YR_DIV(a , b) FROM T"},
        {"SELECT a*b/c", "SELECT YR_DIV(a*b,c)"},
        {"SELECT a/b*c", "SELECT YR_DIV(a,b)*c"},
        {"SELECT a+b/c-d", "SELECT a+YR_DIV(b,c)-d"},
        {"SELECT a/b/c", "SELECT YR_DIV(YR_DIV(a,b),c)"},
        {"SELECT a/b%c", "SELECT YR_MOD(YR_DIV(a,b),c)"},
        {"SELECT -a/-b", "SELECT YR_DIV(-a,-b)"},
        {"SELECT 1-a/2", "SELECT 1-YR_DIV(a,2)"},
        {"SELECT (a+b)/(c-d)", "SELECT YR_DIV((a+b),(c-d))"},
        {"SELECT SQRT(x)/t.c", "SELECT YR_DIV(SQRT(x),t.c)"},
        {"SELECT a||b/c", "SELECT YR_DIV(a||b,c)"},
        {"SELECT CAST(a AS REAL)/2", "SELECT YR_DIV(CAST(a AS REAL),2)"},
        {"SELECT a LIKE (b)/c", "SELECT a LIKE YR_DIV((b),c)"},
        {"SELECT REPLACE(a, 'x', 'y')/2", "SELECT YR_DIV(REPLACE(a, 'x', 'y'),2)"},
        {"SELECT SUM(x) OVER (PARTITION BY y)/2 FROM T", "SELECT YR_DIV(SUM(x) OVER (PARTITION BY y),2) FROM T"},
        {"UPDATE T SET X = X/2 WHERE Y IN (1/1, 2)", "UPDATE T SET X = YR_DIV(X,2) WHERE Y IN (YR_DIV(1,1), 2)"},
        {"SELECT COUNT(*)/2 FROM T", "SELECT YR_DIV(COUNT(*),2) FROM T"},
        {"SELECT CASE WHEN x>0 THEN a/b ELSE 0 END/2", "SELECT YR_DIV(CASE WHEN x>0 THEN YR_DIV(a,b) ELSE 0 END,2)"},
        {"SELECT x FROM T WHERE NOT a/b > 1 AND c BETWEEN d/2 AND e",
         "SELECT x FROM T WHERE NOT YR_DIV(a,b) > 1 AND c BETWEEN YR_DIV(d,2) AND e"},
        {"SELECT '1/2', \"a/b\" /* x/y */ FROM T -- p/q", "SELECT '1/2', \"a/b\" /* x/y */ FROM T -- p/q"},
        {"SELECT x FROM T WHERE N LIKE '%5%'", "SELECT x FROM T WHERE N LIKE '%5%'"},
        {"SELECT $$T.A/2 FROM $$T", "SELECT YR_DIV(DB1.T.A,2) FROM DB1.T"},
        {"SELECT ((Select STDEV(DATA) From (Select (100*1.0)/2 DATA UNION ALL Select 3 DATA) A)) AS RESULT",
         "SELECT ((Select STDEV(DATA) From (Select YR_DIV((100*1.0),2) DATA UNION ALL Select 3 DATA) A)) AS RESULT"},
    };
    for (const auto& c : cases) {
        const SqlTranslation t = TranslateSql(c.framework, CompanyContext());
        EXPECT_EQ(t.Sql, c.sqlite) << c.framework;
        EXPECT_TRUE(t.DivisionsChecked) << c.framework;
    }
}

TEST(SqlDialect, TellsWhenADivisionCannotBeChecked)
{
    // In turn: no left operand, no right one, an unclosed parenthesis, a keyword where the operand
    // should be, and an END without its CASE. The translation reports these through the flag and
    // doesn't throw.
    for (const char* sql : {"SELECT /2", "SELECT 2/", "SELECT (1/2", "SELECT a/ FROM T", "SELECT 1 END / 2"})
        EXPECT_FALSE(TranslateSql(sql, CompanyContext()).DivisionsChecked) << sql;
}

// A main database with two company databases attached, DB1 being the current company.
class CompanyDatabases : public DbFileTest {
protected:
    void SetUp() override
    {
        // Both files get the same table but different keys, Y1 and Y2, so a query's result shows
        // which one it reached. Each connection closes at the end of its pass, before the file is
        // attached below.
        for (const char* name : {"db1.db", "db2.db"}) {
            auto company = Open(name);
            company->ExecScript("CREATE TABLE YRUMK (MK001 VARCHAR(20) PRIMARY KEY, MK002 VARCHAR(255));");
            // The std::string makes this a comparison of text; two char pointers would be compared
            // by address.
            company->Execute("INSERT INTO YRUMK VALUES (?, ?)", {name == std::string("db1.db") ? "Y1" : "Y2", "化学"});
        }
        Db = Open("sys.db");
        Db->ExecScript("CREATE TABLE ZEBMB (MB001 VARCHAR(20), MB002 VARCHAR(80));"
                       "INSERT INTO ZEBMB VALUES ('YRUK27', '检验水平维护');");
        Db->Attach("DB1", Folder.File("db1.db"));
        Db->Attach("DB2", Folder.File("db2.db"));
        Db->SetCompanyDatabase("DB1");
    }

    // The first value of the result as text, so counts are compared as strings too; a failing
    // statement throws EDatabaseError through it.
    std::string Level(const std::string& sql) { return Db->QueryValue(sql).AsText(); }

    // Destroyed before the members of the base class, so the connection is closed by the time the
    // folder with its files is removed.
    std::unique_ptr<DbConnection> Db;
};

TEST_F(CompanyDatabases, AreReachedByNameAndByTheCompanyPrefix)
{
    EXPECT_EQ(Level("SELECT MK001 FROM $$YRUMK"), "Y1");
    EXPECT_EQ(Level("SELECT MK001 FROM DB2..YRUMK"), "Y2");
    EXPECT_EQ(Level("SELECT MB002 FROM ZEBMB"), "检验水平维护");
    // Both spellings must mean the same table: Y1 then joins itself once, whereas DB1 against DB2
    // would give 0.
    EXPECT_EQ(Level("SELECT COUNT(*) FROM DB1..YRUMK A, $$YRUMK B WHERE A.MK001 = B.MK001"), "1");

    Db->SetCompanyDatabase("DB2");
    // The same text as in the first query, on the same connection, must now read the other
    // company, so nothing kept from its earlier translation may be used again.
    EXPECT_EQ(Level("SELECT MK001 FROM $$YRUMK"), "Y2");

    Db->Detach("DB2");
    EXPECT_FALSE(Db->IsAttached("DB2"));
    EXPECT_THROW(Level("SELECT MK001 FROM DB2..YRUMK"), EDatabaseError);
}

TEST_F(CompanyDatabases, WritesReachTheAttachedFile)
{
    Db->Execute("INSERT INTO $$YRUMK VALUES ('X1', '计量')");
    // Read over a second connection while Db is still open, so the row must be committed and in
    // the company's own file.
    EXPECT_EQ(RawText(Folder.File("db1.db"), "SELECT MK002 FROM YRUMK WHERE MK001 = 'X1'"), Utf8(u8"计量"));
    // WAL mode is stored in the database file, which is why a fresh connection can see it.
    EXPECT_EQ(RawText(Folder.File("db1.db"), "PRAGMA journal_mode"), "wal");
}

TEST_F(CompanyDatabases, AttachRefusesStrangeNamesAndMissingFiles)
{
    // The file exists, so the name alone causes each refusal: main and temp are SQLite's own
    // schemas, DB1 is already taken, and the others are no plain identifiers.
    for (const char* name : {"main", "temp", "DB1", "X; DROP TABLE ZEBMB", "1DB", ""})
        EXPECT_THROW(Db->Attach(name, Folder.File("db1.db")), EDatabaseError) << name;
    EXPECT_THROW(Db->Attach("DB3", Folder.File("db3.db")), EDatabaseError);
    // SQLite's own ATTACH can create a missing file, so the refusal must also leave none behind;
    // only the third argument of Attach below allows creating it.
    EXPECT_FALSE(std::filesystem::exists(Folder.File("db3.db")));
    Db->Attach("DB3", Folder.File("db3.db"), true);
    // Names are looked up without regard to case.
    EXPECT_TRUE(Db->IsAttached("db3"));
}

using SingleCompanyDatabase = DbFileTest;

TEST_F(SingleCompanyDatabase, IsTheMainDatabase)
{
    {
        // The block closes this connection before the file is opened again under its company name.
        auto company = Open("db1.db");
        company->Execute("CREATE TABLE YRUMK (MK001 VARCHAR(20))");
        company->Execute("INSERT INTO YRUMK VALUES ('Y1')");
    }
    DbOpenOptions options;
    // With the same name for the connection and the company, $$ and DB1.. both resolve to main and
    // no file has to be attached.
    options.Name = "DB1";
    options.CompanyDatabase = "DB1";
    auto db = Open("db1.db", options);
    EXPECT_EQ(db->QueryValue("SELECT MK001 FROM $$YRUMK").AsText(), "Y1");
    EXPECT_EQ(db->QueryValue("SELECT MK001 FROM DB1..YRUMK").AsText(), "Y1");
    EXPECT_EQ(db->TranslateSql("SELECT * FROM $$YRUMK"), "SELECT * FROM main.YRUMK");
    db->SetCompanyDatabase("DB9");
    // DB9 is neither the main database nor attached: the setter accepts it, and the failure comes
    // only when a statement uses the prefix.
    EXPECT_EQ(FailureOf(*db, "SELECT MK001 FROM $$YRUMK"), "no such table: DB9.YRUMK");
    db->SetCompanyDatabase("");
    EXPECT_EQ(db->QueryValue("SELECT MK001 FROM $$YRUMK").AsText(), "Y1");
}
