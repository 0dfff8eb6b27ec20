#include "DbTestSupport.h"

#include "platform/rtl/Windows.h"
#include "services/db/DbText.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <thread>
#include <vector>

namespace {

// The statements the connection holds prepared: the SQLite handle's, or the PostgreSQL session's counted by a
// statement of its own (held, so that it takes no place in the cache).
int OpenStatements(DbConnection& db, DbStatement* counter = nullptr)
{
    if (counter) {
        counter->Reset();
        counter->Step();
        return int(counter->AsInt64(0));
    }
    sqlite3* handle = static_cast<SqliteConnection&>(db).Handle();
    int count = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s))
        ++count;
    return count;
}

// The first column of every row, joined by ",".
std::string ColumnText(DbConnection& db, const std::string& sql)
{
    auto statement = db.Prepare(sql);
    std::string text;
    while (statement->Step())
        text += (text.empty() ? "" : ",") + statement->AsText(0);
    return text;
}

} // namespace

using SqliteConnections = DbFileTest;

TEST_F(SqliteConnections, OpensAMissingFileOnlyWhenAskedToCreateIt)
{
    if (OnPostgreSql())
        GTEST_SKIP() << "about SQLite's files and their journal";
    const std::string file = Folder.File("new.db");
    EXPECT_THROW(OpenSqliteDatabase(file), EDatabaseError);
    EXPECT_FALSE(std::filesystem::exists(file));

    DbOpenOptions options;
    options.Create = true;
    auto db = OpenSqliteDatabase(file, options);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(db->QueryValue("PRAGMA journal_mode").AsText(), "wal");
    EXPECT_EQ(db->QueryValue("PRAGMA synchronous").AsInt64(), 1); // NORMAL: commits reach the disk at checkpoints

    options.Create = false;
    options.SyncEveryCommit = true;
    // Still NORMAL: the connection syncs each commit's log itself (LogSyncTest.cpp).
    EXPECT_EQ(OpenSqliteDatabase(file, options)->QueryValue("PRAGMA synchronous").AsInt64(), 1);
}

TEST_F(SqliteConnections, RefusesAFileThatIsNoDatabase)
{
    if (OnPostgreSql())
        GTEST_SKIP() << "about SQLite's files";
    {
        std::ofstream out(Folder.File("notes.db"));
        out << "these are not the pages of a database, only some text long enough to look like a header";
    }
    EXPECT_THROW(Open("notes.db"), EDatabaseError);
}

TEST_F(SqliteConnections, TypedParametersRoundTrip)
{
    auto db = Open();
    // A SQLite column of no type keeps each value as it came; on PostgreSQL each value has a column of its type.
    db->Execute(ByEngine("CREATE TABLE V (ID INTEGER PRIMARY KEY, X)",
                         "CREATE TABLE V (ID INTEGER PRIMARY KEY, I BIGINT, F DOUBLE PRECISION, T VARCHAR(40), B BLOB)"));
    const std::pair<const char*, DbValue> cases[] = {
        {"I", DbValue()},
        {"I", DbValue(std::numeric_limits<Int64>::max())},
        {"I", DbValue(std::numeric_limits<Int64>::min())},
        {"F", DbValue(-0.125)},
        {"F", DbValue(1e300)},
        {"T", DbValue("批量检验 Y1")},
        {"T", DbValue("")},
        {"B", DbValue(DbBlob{0, 1, 0xFF, 0})},
    };
    // One statement of each kind per column, bound again for each value.
    std::map<std::string, std::unique_ptr<DbStatement>> inserts, selects;
    const auto statement = [&](auto& statements, const char* typed, const char* sql) -> DbStatement& {
        const std::string column = OnPostgreSql() ? typed : "X";
        auto& held = statements[column];
        if (!held)
            held = db->Prepare(std::regex_replace(sql, std::regex("X"), column));
        return *held;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        DbStatement& insert = statement(inserts, cases[i].first, "INSERT INTO V (ID, X) VALUES (?, ?)");
        insert.Bind(1, static_cast<Int64>(i));
        insert.Bind(2, cases[i].second);
        insert.Execute();
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        DbStatement& select = statement(selects, cases[i].first, "SELECT X FROM V WHERE ID = ?");
        select.Bind(1, static_cast<Int64>(i));
        ASSERT_TRUE(select.Step());
        EXPECT_EQ(select.ValueType(0), cases[i].second.Type()) << i;
        EXPECT_EQ(select.Value(0), cases[i].second) << i;
        select.Reset();
    }
}

// A value read in one call is the one the typed reads give: each type, GB texts repeated and changed from row to
// row (the converted text kept at the column), ASCII after GB.
TEST_F(SqliteConnections, RawValuesAreTheValuesTheTypedReadsGive)
{
    if (OnPostgreSql())
        GTEST_SKIP() << "about SQLite's one-call read of a value; PostgreSQL reads through the typed reads";
    auto db = Open();
    db->Execute("CREATE TABLE V (ID INTEGER PRIMARY KEY, X)");
    const DbValue cases[] = {
        DbValue(),       DbValue(std::numeric_limits<Int64>::min()), DbValue(Int64(7)), DbValue(-0.125),
        DbValue(1e300),  DbValue("批量检验 Y1"), DbValue("批量检验 Y1"), DbValue("备注"), DbValue("SQRT([N] )+1"),
        DbValue(""),     DbValue(DbBlob{0, 1, 0xFF, 0}), DbValue("备注"),
    };
    auto insert = db->Prepare("INSERT INTO V (ID, X) VALUES (?, ?)");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        insert->Bind(1, static_cast<Int64>(i));
        insert->Bind(2, cases[i]);
        insert->Execute();
    }
    auto select = db->Prepare("SELECT X FROM V ORDER BY ID");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(select->Step());
        std::string scratch, typedScratch;
        const DbRawValue raw = select->RawValue(0, scratch);
        const DbRawValue typed = select->DbStatement::RawValue(0, typedScratch);
        EXPECT_EQ(raw.Type, cases[i].Type()) << i;
        EXPECT_EQ(raw.Type, typed.Type) << i;
        EXPECT_EQ(raw.Integer, typed.Integer) << i;
        EXPECT_EQ(raw.Float, typed.Float) << i;
        EXPECT_EQ(raw.Bytes, typed.Bytes) << i;
    }
    EXPECT_FALSE(select->Step());
}

TEST_F(SqliteConnections, NamedParametersAreFoundWithOrWithoutTheirSign)
{
    auto db = Open();
    auto statement = db->Prepare("SELECT :code || @name || $kind");
    EXPECT_EQ(statement->ParamCount(), 3);
    statement->Bind("code", "Y");
    statement->Bind("@name", "1");
    statement->Bind("$kind", "批");
    ASSERT_TRUE(statement->Step());
    EXPECT_EQ(statement->AsText(0), "Y1批");
    EXPECT_EQ(statement->ParamIndex("missing"), 0);
    EXPECT_THROW(statement->Bind("missing", 1), EDatabaseError);
    EXPECT_THROW(statement->Bind(4, 1), EDatabaseError);
}

TEST_F(SqliteConnections, GbTextIsStoredAsUtf8)
{
    auto db = Open("texts.db");
    db->Execute("CREATE TABLE T (ID INTEGER, NAME VARCHAR(20))");
    db->Execute("INSERT INTO T VALUES (1, ?)", {"检验水平"});
    db->Execute("INSERT INTO T VALUES (2, '批量')");
    EXPECT_EQ(RawText(File("texts.db"), "SELECT NAME FROM T WHERE ID = 1"), Utf8(u8"检验水平"));
    EXPECT_EQ(RawText(File("texts.db"), "SELECT NAME FROM T WHERE ID = 2"), Utf8(u8"批量"));

    RawExec(File("texts.db"), Utf8(u8"INSERT INTO T VALUES (3, '中药材')"));
    EXPECT_EQ(db->QueryValue("SELECT NAME FROM T WHERE ID = 3").AsText(), "中药材");
    EXPECT_EQ(db->QueryValue("SELECT ID FROM T WHERE NAME = ?", {"检验水平"}).AsInt64(), 1);
    EXPECT_EQ(db->QueryValue("SELECT ID FROM T WHERE NAME LIKE '%量%'").AsInt64(), 2);
}

// A statement bound or read again and again keeps no text of an earlier row: repeated, changed, ASCII after GB
// and GB after ASCII, each row stores and reads back its own.
TEST_F(SqliteConnections, RepeatedBindsAndReadsOfGbTextKeepEachRowsOwnText)
{
    auto db = Open("rebind.db");
    db->Execute("CREATE TABLE T (ID INTEGER, NAME VARCHAR(40))");
    const std::vector<std::pair<AnsiString, std::string>> rows = {
        {"备注", Utf8(u8"备注")},           {"备注", Utf8(u8"备注")},
        {"批量", Utf8(u8"批量")},           {"SQRT([N] )+1", "SQRT([N] )+1"},
        {"备注", Utf8(u8"备注")},           {"ABCDEFG批量", Utf8(u8"ABCDEFG批量")},
        {"ABCDEFGH批量", Utf8(u8"ABCDEFGH批量")}, {"", ""},
    };
    DbTransaction tx(*db);
    auto insert = db->Prepare("INSERT INTO T VALUES (?, ?)");
    for (size_t i = 0; i < rows.size(); ++i) {
        insert->BindInt64(1, Int64(i));
        insert->BindText(2, rows[i].first);
        insert->Execute();
    }
    tx.Commit();
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(RawText(File("rebind.db"), "SELECT NAME FROM T WHERE ID = " + std::to_string(i)),
                  rows[i].second)
            << "row " << i;
    auto select = db->Prepare("SELECT NAME, NAME || '' FROM T ORDER BY ID");
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_TRUE(select->Step());
        EXPECT_EQ(select->AsText(0), rows[i].first) << "row " << i;
        EXPECT_EQ(select->AsText(1), rows[i].first) << "row " << i;
    }
}

// A parameter keeps its value across runs unless bound again; each row holds exactly what was bound for it, a value
// of the same bytes but another kind included.
TEST_F(SqliteConnections, EachRunWritesTheValuesBoundForIt)
{
    if (OnPostgreSql())
        GTEST_SKIP() << "about the values a SQLite statement keeps bound, stored in a column of any type";
    auto db = Open("bound.db");
    db->Execute("CREATE TABLE T (ID INTEGER, V)");
    const DbValue none;
    const std::vector<DbValue> values = {
        DbValue(1),     DbValue(1),      DbValue(1.0),   DbValue(1.0),           DbValue("1"),  DbValue("1"),
        none,           none,            DbValue(0),     DbValue(0.0),           DbValue(-0.0), DbValue("备注"),
        DbValue("备注"), DbValue("批量"),  DbValue("x"),   DbValue("备注"),         DbValue(""),   DbValue(""),
        DbValue(DbBlob{1, 2}), DbValue(DbBlob{1, 2}), DbValue(Int64(1) << 40), DbValue(2.5), DbValue(2.5),
    };
    DbTransaction tx(*db);
    auto insert = db->Prepare("INSERT INTO T VALUES (?, ?)");
    for (size_t i = 0; i < values.size(); ++i) {
        insert->BindInt64(1, Int64(i));
        insert->Bind(2, values[i]);
        insert->Execute();
    }
    // Cleared, the parameter is null again even where the value before it is bound once more.
    insert->ClearBindings();
    insert->BindInt64(1, Int64(values.size()));
    insert->Execute();
    insert->BindInt64(1, Int64(values.size() + 1));
    insert->Bind(2, values.back());
    insert->Execute();
    tx.Commit();
    std::vector<DbValue> expected = values;
    expected.push_back(none);
    expected.push_back(values.back());
    auto select = db->Prepare("SELECT V FROM T ORDER BY ID");
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(select->Step());
        EXPECT_EQ(select->Value(0), expected[i]) << "row " << i;
    }
    EXPECT_FALSE(select->Step());
}

TEST_F(SqliteConnections, ColumnsDescribeTheirDeclaredTypes)
{
    auto db = Open();
    // The types of each engine's own names (PostgreSQL has no NVARCHAR or DATETIME) describe alike.
    db->ExecScript("CREATE TABLE YRUMK (MK001 VARCHAR(20) NOT NULL PRIMARY KEY, MK002 " +
                   ByEngine("NVARCHAR", "VARCHAR") +
                   "(255), QTY NUMERIC(10,2), FLAG INT, RATE FLOAT, MEMO TEXT, PIC BLOB, KIND CHAR(4), CREATE_DATE " +
                   ByEngine("DATETIME", "TIMESTAMP") + ")");
    struct Case {
        const char* name;
        DbFieldKind kind;
        int size, precision, scale;
        bool required, key;
    };
    const Case cases[] = {
        {"MK001", DbFieldKind::Text, 20, 0, 0, true, true},
        {"MK002", DbFieldKind::Text, 255, 0, 0, false, false},
        {"QTY", DbFieldKind::Decimal, 0, 10, 2, false, false},
        {"FLAG", DbFieldKind::Integer, 0, 0, 0, false, false},
        {"RATE", DbFieldKind::Float, 0, 0, 0, false, false},
        {"MEMO", DbFieldKind::Text, 0, 0, 0, false, false},
        {"PIC", DbFieldKind::Blob, 0, 0, 0, false, false},
        {"KIND", DbFieldKind::FixedText, 4, 0, 0, false, false},
        {"CREATE_DATE", DbFieldKind::DateTime, 0, 0, 0, false, false},
    };
    const auto columns = db->TableColumns("yrumk");
    ASSERT_EQ(columns.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(columns[i].Name, c.name);
        EXPECT_EQ(columns[i].Kind, c.kind) << c.name;
        EXPECT_EQ(columns[i].Size, c.size) << c.name;
        EXPECT_EQ(columns[i].Precision, c.precision) << c.name;
        EXPECT_EQ(columns[i].Scale, c.scale) << c.name;
        EXPECT_EQ(columns[i].Required, c.required) << c.name;
        EXPECT_EQ(columns[i].Key, c.key) << c.name;
        EXPECT_EQ(columns[i].Table, "YRUMK") << c.name;
    }

    auto select = db->Prepare("SELECT MK001 AS CODE, FLAG + 1 AS NEXT FROM YRUMK");
    EXPECT_EQ(select->Column(0).Name, "CODE");
    EXPECT_EQ(select->Column(0).Origin, "MK001");
    EXPECT_EQ(select->Column(0).DeclaredType, "VARCHAR(20)");
    EXPECT_EQ(select->Column(1).DeclaredType, "");
    EXPECT_EQ(select->Column(1).Kind, DbFieldKind::Unknown);
    EXPECT_EQ(select->ColumnIndex("next"), 1);
    EXPECT_EQ(select->ColumnIndex("MK001"), -1);
    EXPECT_TRUE(db->TableExists("YRUMK"));
    EXPECT_FALSE(db->TableExists("YRUML"));
}

// The layer's own conversion to UTF-8 writes what the platform's does, ASCII found in every position.
TEST(DbTexts, ConvertToUtf8AsThePlatformDoes)
{
    for (const AnsiString& text : {AnsiString(), AnsiString("Y1"), AnsiString("检验水平 12"), AnsiString("1234567批"),
                                  AnsiString("12345678批"), AnsiString("123456789012345批量"), AnsiString("（全角）·—")}) {
        EXPECT_EQ(DbTextToUtf8(text, 936), AnsiToUtf8(text, 936)) << text;
        EXPECT_EQ(IsAsciiText(text), AnsiToUtf8(text, 936) == text) << text;
    }
}

TEST(DbTextSizes, CountGbBytes)
{
    EXPECT_EQ(DbTextSize("批量"), 4);
    EXPECT_EQ(DbUtf8TextSize(Utf8(u8"批量N"), 936), 5);
    EXPECT_TRUE(DbTextFits("批量a", 5));
    EXPECT_FALSE(DbTextFits("批量a", 4));
    EXPECT_TRUE(DbTextFits("任意长度", 0));
    EXPECT_EQ(DbTextTruncate("a批量", 4, 936), "a批");
    EXPECT_EQ(DbTextTruncate("a批量", 2, 936), "a");
    EXPECT_NO_THROW(CheckDbTextSize("Y1", 20, "MK001"));
    try {
        CheckDbTextSize("一二三四五六七八九十一", 20, "MK001");
        FAIL() << "a text of 22 bytes fits 20";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("MK001"), std::string::npos);
    }
}

TEST_F(SqliteConnections, TransactionsRollBackUnlessCommitted)
{
    auto db = Open();
    db->Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
    {
        DbTransaction tx(*db);
        db->Execute("INSERT INTO T VALUES (1)");
    }
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM T").AsInt64(), 0);
    {
        DbTransaction tx(*db);
        db->Execute("INSERT INTO T VALUES (1)");
        {
            DbTransaction inner(*db);
            db->Execute("INSERT INTO T VALUES (2)");
            EXPECT_EQ(db->TransactionDepth(), 2);
        }
        {
            DbTransaction inner(*db);
            db->Execute("INSERT INTO T VALUES (3)");
            inner.Commit();
        }
        tx.Commit();
    }
    EXPECT_EQ(db->TransactionDepth(), 0);
    EXPECT_EQ(ColumnText(*db, "SELECT ID FROM T ORDER BY ID"), "1,3");

    try {
        DbTransaction tx(*db);
        db->Execute("INSERT INTO T VALUES (4)");
        db->Execute("INSERT INTO T VALUES (1)");
        tx.Commit();
        FAIL() << "a duplicate key was inserted";
    } catch (const EDbError& e) {
        EXPECT_EQ(e.Message(), ByEngine("UNIQUE constraint failed: T.ID",
                                        "duplicate key value violates unique constraint \"t_pkey\""));
        EXPECT_EQ(e.ErrorCode & 0xFF, SQLITE_CONSTRAINT);
    }
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM T").AsInt64(), 2);
}

TEST_F(SqliteConnections, ATransactionEndedByTheEngineIsNotCommittedAgain)
{
    auto db = Open();
    db->Execute("CREATE TABLE T (ID INTEGER)");
    DbTransaction tx(*db);
    db->Execute("INSERT INTO T VALUES (1)");
    db->Execute("ROLLBACK");
    EXPECT_EQ(db->TransactionDepth(), 0);
    EXPECT_THROW(tx.Commit(), EDatabaseError);
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM T").AsInt64(), 0);

    DbTransaction reading(*db, DbTxKind::Read);
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM T").AsInt64(), 0);
    reading.Commit();
}

TEST_F(SqliteConnections, ReportsTheLastInsertIdAndTheRowsChanged)
{
    auto db = Open();
    db->Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT)");
    db->Execute("INSERT INTO T (NAME) VALUES ('a'), ('b'), ('c')");
    EXPECT_EQ(db->LastInsertId(), 3);
    EXPECT_EQ(db->Execute("UPDATE T SET NAME = 'x' WHERE ID >= 2"), 2);
    EXPECT_EQ(db->Changes(), 2);
}

TEST_F(SqliteConnections, ErrorsCarryTheEngineMessage)
{
    auto db = Open();
    EXPECT_EQ(FailureOf(*db, "SELECT * FROM MISSING"),
              ByEngine("no such table: MISSING", "relation \"missing\" does not exist"));
    EXPECT_EQ(FailureOf(*db, "SELEC 1"), ByEngine("near \"SELEC\": syntax error", "syntax error at or near \"SELEC\""));
    EXPECT_EQ(FailureOf(*db, "SELECT 1; SELECT 2"), "Only one statement may be given");
    EXPECT_EQ(FailureOf(*db, "  -- nothing"), "The statement is empty");
    try {
        db->ExecScript("CREATE TABLE A (X INTEGER); INSERT INTO NOPE VALUES (1);");
        FAIL();
    } catch (const EDbError& e) {
        EXPECT_EQ(e.Message(), ByEngine("no such table: NOPE", "relation \"nope\" does not exist"));
        EXPECT_EQ(e.ErrorCode, SQLITE_ERROR);
    }
}

TEST_F(SqliteConnections, SchemaScriptsRunEveryStatement)
{
    auto db = Open();
    db->ExecScript("CREATE TABLE A (X VARCHAR(10));\n"
                   "-- the demo row\n"
                   "INSERT INTO A VALUES ('检验');\n"
                   "CREATE INDEX A_X ON A (X);");
    EXPECT_EQ(db->QueryValue("SELECT X FROM A").AsText(), "检验");
    EXPECT_EQ(RawText(File("main.db"), "SELECT X FROM A"), Utf8(u8"检验"));
}

TEST_F(SqliteConnections, RepeatedSqlReusesItsPreparedStatement)
{
    auto db = Open();
    db->Execute("CREATE TABLE T (ID INTEGER)");
    const auto counter = OnPostgreSql() ? db->Prepare("SELECT COUNT(*) FROM pg_prepared_statements") : nullptr;
    const int before = OpenStatements(*db, counter.get());
    for (int i = 0; i < 10; ++i)
        db->Execute("INSERT INTO T VALUES (?)", {i});
    EXPECT_EQ(OpenStatements(*db, counter.get()), before + 1);
    EXPECT_EQ(db->QueryValue("SELECT SUM(ID) FROM T").AsInt64(), 45);
}

TEST_F(SqliteConnections, TheStatementCacheKeepsOnlyTheMostRecent)
{
    if (OnPostgreSql())
        GTEST_SKIP() << "counts what the SQLite handle holds; a PostgreSQL session lets go of a statement with its next round trip";
    DbOpenOptions options;
    options.StatementCacheSize = 2;
    auto db = Open("main.db", options);
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(db->QueryValue("SELECT " + std::to_string(i)).AsInt64(), i);
    EXPECT_EQ(OpenStatements(*db), 2);
    auto held = db->Prepare("SELECT 4");
    EXPECT_EQ(OpenStatements(*db), 2);
    auto second = db->Prepare("SELECT 4");
    EXPECT_EQ(OpenStatements(*db), 3);
}

// A detail statement told of the master's rows read ahead answers each run as a run of its own would: its own
// rows for the values bound, what a write made since, and a run bound otherwise.
TEST_F(SqliteConnections, RunsReadAheadAnswerAsTheirOwnRunsWould)
{
    auto db = Open();
    db->ExecScript("CREATE TABLE H (K VARCHAR(4) PRIMARY KEY, N INTEGER);"
                   "CREATE TABLE L (K VARCHAR(4), N INTEGER, V VARCHAR(10));"
                   "INSERT INTO H VALUES ('A', 1), ('B', 2), ('C', 3), ('D', 4), ('E', 5);"
                   "INSERT INTO L VALUES ('A', 1, 'a1'), ('A', 1, 'a2'), ('B', 2, 'b1'), ('D', 4, 'd1'), ('E', 5, 'e1');");
    auto master = db->Prepare("SELECT K, N FROM H ORDER BY K");
    master->SetFetchRows(3);
    auto detail = db->Prepare("SELECT V FROM L WHERE K = ? AND N = ? ORDER BY V");
    std::vector<std::string> lines;
    while (master->Step()) {
        const AnsiString key = master->AsText(0);
        detail->Reset();
        detail->Bind(1, key);
        detail->Bind(2, master->AsInt64(1));
        detail->RunAhead(*master, {0, 1}, 10);
        std::string line = key + ":";
        while (detail->Step())
            line += " " + detail->AsText(0);
        lines.push_back(line);
        // A write after the rows of C were read ahead: D's run sees it.
        if (key == "C")
            db->Execute("INSERT INTO L VALUES ('D', 4, 'd2')");
        // E's run is bound otherwise than its master's row.
        if (key == "D") {
            ASSERT_TRUE(master->Step());
            detail->Reset();
            detail->Bind(1, "A");
            detail->Bind(2, 1);
            detail->RunAhead(*master, {0, 1}, 10);
            line = "E as A:";
            while (detail->Step())
                line += " " + detail->AsText(0);
            lines.push_back(line);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"A: a1 a2", "B: b1", "C:", "D: d1 d2", "E as A: a1 a2"}));
}

TEST_F(SqliteConnections, BulkInsertInOneTransaction)
{
    auto db = Open();
    db->Execute("CREATE TABLE YRUML (ML001 VARCHAR(20), ML002 NUMERIC(10,0), ML003 NUMERIC(10,0), ML004 VARCHAR(255))");
    DbTransaction tx(*db);
    auto insert = db->Prepare("INSERT INTO YRUML VALUES (?, ?, ?, ?)");
    for (int i = 0; i < 20000; ++i) {
        insert->BindText(1, "X1");
        insert->BindInt64(2, i);
        insert->BindInt64(3, i + 1);
        insert->BindText(4, i % 2 ? "SQRT([N] )" : "如果 批量");
        insert->Execute();
    }
    tx.Commit();
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM YRUML").AsInt64(), 20000);
    EXPECT_EQ(db->QueryValue("SELECT ML004 FROM YRUML WHERE ML002 = 0").AsText(), "如果 批量");
}

TEST_F(SqliteConnections, AWriterWaitsForAnotherWriterAndReadersSeeOnlyCommittedRows)
{
    DbOpenOptions quick;
    quick.BusyTimeoutMs = 50;
    auto first = Open("shared.db", quick);
    auto second = Open("shared.db", quick);
    first->Execute("CREATE TABLE T (ID INTEGER)");
    DbTransaction tx(*first);
    first->Execute("INSERT INTO T VALUES (1)");
    EXPECT_EQ(second->QueryValue("SELECT COUNT(*) FROM T").AsInt64(), 0);
    // SQLite has one writer of a file at a time (the second waits at its first statement, the one that begins its
    // transaction); PostgreSQL lets both begin and locks rows instead.
    if (!OnPostgreSql()) {
        second->BeginTransaction();
        try {
            second->QueryValue("SELECT COUNT(*) FROM T");
            FAIL() << "two writers at once";
        } catch (const EDbError& e) {
            EXPECT_EQ(e.ErrorCode & 0xFF, SQLITE_BUSY);
        }
        second->RollbackTransaction();
    }
    tx.Commit();
    EXPECT_EQ(second->QueryValue("SELECT COUNT(*) FROM T").AsInt64(), 1);
}

// However a write transaction ends, the next writer of the file in this process gets its turn at once (a turn
// kept by mistake would make it wait out its short time-out and fail).
TEST_F(SqliteConnections, AWriteTransactionThatEndsInAnyWayLetsTheNextWriterIn)
{
    DbOpenOptions quick;
    quick.BusyTimeoutMs = 50;
    auto next = Open("turns.db", quick);
    next->Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
    const std::vector<std::pair<const char*, std::function<void(std::unique_ptr<DbConnection>&)>>> endings = {
        {"committed", [](auto& db) { db->CommitTransaction(); }},
        {"rolled back", [](auto& db) { db->RollbackTransaction(); }},
        {"connection closed", [](auto& db) { db.reset(); }},
        {"savepoints ended, then committed",
         [](auto& db) {
             db->BeginTransaction();
             db->Execute("INSERT INTO T VALUES (2)");
             db->RollbackTransaction();
             db->BeginTransaction();
             db->CommitTransaction();
             db->CommitTransaction();
         }},
    };
    for (const auto& [how, end] : endings) {
        SCOPED_TRACE(how);
        auto writer = Open("turns.db", quick);
        writer->BeginTransaction();
        writer->Execute("INSERT INTO T VALUES (1)");
        end(writer);
        DbTransaction transaction(*next);
        next->Execute("DELETE FROM T");
        transaction.Commit();
    }
}

// A write transaction begins in the engine at its first statement, with the savepoints opened before it: until
// then another writer goes on, and afterwards each savepoint ends as it would have had it been made at once.
TEST_F(SqliteConnections, AWriteTransactionBeginsAtItsFirstStatementWithItsSavepoints)
{
    DbOpenOptions quick;
    quick.BusyTimeoutMs = 50;
    auto other = Open("first.db", quick);
    other->Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
    struct TCase {
        const char* Name;
        std::function<void(DbConnection&)> Nested; // run after the row 1 is inserted at depth 2
        const char* Rows;                          // what stays once the outer transaction commits
    };
    const std::vector<TCase> cases = {
        {"inner committed", [](DbConnection& db) { db.CommitTransaction(); }, "1,2"},
        {"inner rolled back", [](DbConnection& db) { db.RollbackTransaction(); }, "2"},
        {"a third level opened and rolled back",
         [](DbConnection& db) {
             db.BeginTransaction();
             db.Execute("INSERT INTO T VALUES (3)");
             db.RollbackTransaction();
             db.CommitTransaction();
         },
         "1,2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        other->Execute("DELETE FROM T");
        auto writer = Open("first.db", quick);
        writer->BeginTransaction();
        writer->BeginTransaction();
        EXPECT_EQ(writer->TransactionDepth(), 2);
        // Nothing ran yet: the other writer is not kept waiting, and what it commits is seen.
        other->Execute("INSERT INTO T VALUES (2)");
        EXPECT_EQ(writer->QueryValue("SELECT COUNT(*) FROM T").AsInt64(), 1);
        writer->Execute("INSERT INTO T VALUES (1)");
        c.Nested(*writer);
        EXPECT_EQ(writer->TransactionDepth(), 1);
        writer->CommitTransaction();
        EXPECT_EQ(writer->TransactionDepth(), 0);
        EXPECT_EQ(ColumnText(*other, "SELECT ID FROM T ORDER BY ID"), c.Rows);
    }
    // One that ends before any statement ran wrote nothing and kept nobody waiting.
    auto idle = Open("first.db", quick);
    idle->BeginTransaction();
    idle->BeginTransaction();
    other->Execute("DELETE FROM T");
    idle->RollbackTransaction();
    idle->CommitTransaction();
    EXPECT_EQ(idle->TransactionDepth(), 0);
    EXPECT_THROW(idle->CommitTransaction(), EDatabaseError);
    EXPECT_EQ(other->QueryValue("SELECT COUNT(*) FROM T").AsInt64(), 0);
}

// Writers of one file on many threads, through two names of the file, in transactions and without: none is
// refused and no change is lost.
TEST_F(SqliteConnections, ManyWritersOfOneFileTakeTurnsAndLoseNothing)
{
    if (OnPostgreSql())
        GTEST_SKIP() << "about the turns SQLite's writers of one file take, reached through two of its names";
    Open("many.db")->Execute("CREATE TABLE C (N INTEGER)");
    Open("many.db")->Execute("INSERT INTO C VALUES (0)");
    std::filesystem::create_symlink(Folder.File("many.db"), Folder.File("alias.db"));
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                auto db = Open(t % 2 ? "alias.db" : "many.db");
                for (int round = 0; round < kRounds; ++round) {
                    if (round % 4 == 3) {
                        db->Execute("UPDATE C SET N = N + 1");
                        continue;
                    }
                    DbTransaction transaction(*db);
                    const Int64 n = db->QueryValue("SELECT N FROM C").AsInt64();
                    db->Execute("UPDATE C SET N = ?", {n + 1});
                    transaction.Commit();
                }
            } catch (const Exception&) {
                ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Open("many.db")->QueryValue("SELECT N FROM C").AsInt64(), kThreads * kRounds);
}

TEST(DbValues, ConvertAsAFieldIsRead)
{
    EXPECT_EQ(DbValue(3.5).AsText(), "3.5");
    EXPECT_EQ(DbValue(100.0).AsText(), "100");
    EXPECT_EQ(DbValue(0.1).AsText(), "0.1");
    EXPECT_EQ(DbValue(42).AsText(), "42");
    EXPECT_EQ(DbValue("12").AsInt64(), 12);
    EXPECT_EQ(DbValue("2.5").AsFloat(), 2.5);
    EXPECT_EQ(DbValue("Y1").AsInt64(), 0);
    EXPECT_EQ(DbValue(2.9).AsInt64(), 2);
    EXPECT_EQ(DbValue().AsText(), "");
    EXPECT_TRUE(DbValue(nullptr).IsNull());
    EXPECT_EQ(DbValue(true).AsInt64(), 1);
    EXPECT_NE(DbValue(1), DbValue(1.0));
}

// A connection closed and opened again (the process keeps it for that) starts as a new one: what its last owner
// left on it is gone.
TEST_F(SqliteConnections, AConnectionOpenedAgainStartsAsANewOne)
{
    if (OnPostgreSql())
        GTEST_SKIP() << "about the SQLite connections the process keeps";
    DbOpenOptions options;
    options.Name = "MAIN";
    options.CompanyDatabase = "MAIN";
    Open("kept.db", options)->Execute("CREATE TABLE T (A INTEGER)");
    struct Case {
        const char* name;
        std::function<void(DbConnection&)> leave;
        std::function<void(DbConnection&)> check;
    };
    const Case cases[] = {
        {"temporary table", [](DbConnection& db) { db.Execute("CREATE TEMP TABLE SCRATCH (A)"); },
         [](DbConnection& db) { EXPECT_FALSE(db.TableExists("SCRATCH", "temp")); }},
        {"attached database", [&](DbConnection& db) { db.Attach("OTHER", Folder.File("other.db"), true); },
         [](DbConnection& db) { EXPECT_FALSE(db.IsAttached("OTHER")); }},
        {"company database", [](DbConnection& db) { db.SetCompanyDatabase("ELSEWHERE"); },
         [](DbConnection& db) { EXPECT_EQ(db.CompanyDatabase(), "MAIN"); }},
        {"foreign keys", [](DbConnection& db) { db.Execute("PRAGMA foreign_keys=OFF"); },
         [](DbConnection& db) { EXPECT_EQ(db.QueryValue("PRAGMA foreign_keys").AsInt64(), 1); }},
        {"open transaction",
         [](DbConnection& db) {
             db.BeginTransaction();
             db.Execute("INSERT INTO T (A) VALUES (1)");
         },
         [](DbConnection& db) {
             EXPECT_EQ(db.QueryValue("SELECT COUNT(*) FROM T").AsInt64(), 0);
             EXPECT_EQ(db.TransactionDepth(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.leave(*Open("kept.db", options));
        c.check(*Open("kept.db", options));
    }
    // A statement that outlives its connection keeps it from being used by another.
    auto db = Open("kept.db", options);
    db->Execute("INSERT INTO T (A) VALUES (1), (2)");
    auto reading = db->Prepare("SELECT A FROM T");
    ASSERT_TRUE(reading->Step());
    db.reset();
    auto next = Open("kept.db", options);
    EXPECT_NE(static_cast<SqliteConnection&>(*next).Handle(), nullptr);
    next->Execute("DELETE FROM T");
    ASSERT_TRUE(reading->Step());
    reading.reset();
}

// A file put in the place of one whose connection was closed is opened as that file: its own pages, no log of the
// other, and its damage reported with its name.
TEST_F(SqliteConnections, AFilePutInThePlaceOfAClosedOneIsOpenedAsItself)
{
    if (OnPostgreSql())
        GTEST_SKIP() << "about SQLite's files and their log";
    const std::string file = Folder.File("placed.db");
    {
        auto db = Open("placed.db");
        db->Execute("CREATE TABLE OLD (A INTEGER)");
        db->Execute("INSERT INTO OLD (A) VALUES (1)");
    }
    {
        auto other = Open("other.db");
        other->Execute("CREATE TABLE NEW (A INTEGER)");
        other->Execute("INSERT INTO NEW (A) VALUES (2)");
    }
    EXPECT_EQ(std::filesystem::file_size(file + "-wal"), 0u) << "a closed connection's log is emptied";
    std::filesystem::remove(file);
    std::filesystem::copy_file(Folder.File("other.db"), file);
    {
        auto db = Open("placed.db");
        EXPECT_FALSE(db->TableExists("OLD"));
        EXPECT_EQ(db->QueryValue("SELECT A FROM NEW").AsInt64(), 2);
    }
    {
        std::ofstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out << std::string(100, 'x');
    }
    try {
        Open("placed.db");
        ADD_FAILURE() << "a damaged file opened";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
    }
}
