// What the PostgreSQL engine does beyond the suite both engines run. On PostgreSQL outside text is confined by the server as well as by its text: it runs as a role without the
// rights it does not need, a read in a read-only transaction, and what this layer cannot read as the server
// does (dollar quotes, escape strings, functions off the list) is refused. SQLite's authorizer has its own
// tests in test_services_db.
#include "AppServerFixture.h"

#include "foundation/TarvenorINI.h"
#include "platform/rtl/IniFiles.h"
#include "services/db/SqlConfine.h"
#include "services/db/SqlFunctions.h"

#include <functional>
#include <optional>
#include <ostream>

namespace {

AnsiString FirstValue(DbStatement& statement)
{
    EXPECT_TRUE(statement.Step());
    const AnsiString value = statement.AsText(0);
    statement.Reset();
    return value;
}

} // namespace

TEST_F(ServerWorld, OnPostgreSqlOutsideTextRunsAsARoleWithoutRightsBeyondItsAccess)
{
    if (!TestsOnPostgreSql())
        GTEST_SKIP() << "the server's roles are PostgreSQL's; the SQLite run confines by its authorizer";
    auto company = OpenCompanyDatabase("KYUcbk98");
    const AnsiString owner = company->QueryValue("SELECT current_user").AsText();

    EXPECT_EQ(FirstValue(*PrepareFreeSelect(*company, "SELECT current_user")), PgReadRole);
    EXPECT_EQ(FirstValue(*company->Prepare("SELECT current_user", {DbAccess::Write, {}, {}})), PgWriteRole);
    EXPECT_EQ(company->QueryValue("SELECT current_user").AsText(), owner) << "own statements run as the owner again";

    // A lock a read would take is refused by the server, not by its text.
    try {
        PrepareFreeSelect(*company, "SELECT MK001 FROM YRUMK FOR UPDATE")->Step();
        ADD_FAILURE() << "a locking read ran";
    } catch (const EDbError& e) {
        EXPECT_NE(e.Message().find("permission denied"), std::string::npos) << e.Message();
    }
    // And it runs in a read-only transaction, whatever rights the role were given.
    {
        DbTransaction transaction(*company);
        company->Execute("GRANT UPDATE ON YRUMK TO " + AnsiString(PgReadRole));
        try {
            PrepareFreeSelect(*company, "SELECT MK001 FROM YRUMK FOR UPDATE")->Step();
            ADD_FAILURE() << "a locking read ran";
        } catch (const EDbError& e) {
            EXPECT_NE(e.Message().find("read-only transaction"), std::string::npos) << e.Message();
        }
    }

    // The roles' rights: the read role writes nothing, the write role changes no schema.
    for (const char* role : {PgReadRole, PgWriteRole}) {
        SCOPED_TRACE(role);
        DbTransaction transaction(*company);
        company->Execute("SET LOCAL ROLE " + AnsiString(role));
        const char* forbidden = role == std::string(PgReadRole) ? "DELETE FROM YRUMK" : "CREATE TABLE YR_NEW (A INTEGER)";
        try {
            company->Execute(forbidden);
            ADD_FAILURE() << forbidden << " ran";
        } catch (const EDbError& e) {
            EXPECT_NE(e.Message().find("permission denied"), std::string::npos) << e.Message();
        }
    }

    // Texts this layer would read otherwise than the server, and functions off the list.
    const char* refused[] = {
        "SELECT $$'$$, MK001 FROM YRUMK",
        "SELECT E'\\'', MK001 FROM YRUMK",
        "SELECT set_config('role', 'none', false)",
        "SELECT pg_catalog.lower(MK001) FROM YRUMK",
        "SELECT query_to_xml('SELECT * FROM VKTMA', true, true, '')",
        "SELECT pg_sleep(10)",
        "SELECT * FROM pg_catalog.pg_roles",
        "SELECT * FROM yr_system.VKTMA",
        "WITH gone AS (DELETE FROM YRUMK RETURNING 1) SELECT COUNT(*) FROM gone",
    };
    for (const char* sql : refused) {
        bool stopped = false;
        try {
            auto statement = PrepareFreeSelect(*company, sql, {DbAccess::Read, {"main"}, {"YRUMK", "YRUML"}});
            statement->Step();
        } catch (const Exception&) {
            stopped = true;
        }
        EXPECT_TRUE(stopped) << sql;
    }
    EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUMK").AsInt64(), 2);
    EXPECT_EQ(FirstValue(*PrepareFreeSelect(*company, "SELECT COUNT(*) FROM YRUMK WHERE LOWER(MK001) LIKE 'y%'",
                                            {DbAccess::Read, {"main"}, {"YRUMK"}})),
              "2");
}

// A password in the address given to the set-up is kept only in its scrambled form, and the server is still reached.
TEST_F(ServerWorld, OnPostgreSqlThePasswordOfTheAddressIsKeptOnlyScrambled)
{
    if (!TestsOnPostgreSql())
        GTEST_SKIP() << "a SQLite data root has no database password";
    TDataRootOptions options;
    options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
    options.Database = PgAddress() + "&password=Pw-7%3Bsecret";
    SetUpDataRoot(options);
    std::ifstream file(MapPath("C:\\VKT\\Server\\TarvenorS.ini"));
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_NE(text.find("MainDBType=POSTGRESQL"), std::string::npos);
    TIniFile ini("C:\\VKT\\Server\\TarvenorS.ini");
    EXPECT_EQ(DecodeSQLSa(ini.ReadString("DBE Setting", "XXXXXX", "")), "Pw-7;secret");
    EXPECT_EQ(OpenCompanyDatabase("KYUcbk98")->QueryValue("SELECT COUNT(*) FROM YRUMK").AsInt64(), 2);
}

namespace {

std::vector<Int64> StepFirstColumn(DbStatement& statement, int rows)
{
    std::vector<Int64> values;
    for (int i = 0; i < rows && statement.Step(); ++i)
        values.push_back(statement.AsInt64(0));
    return values;
}

std::vector<Int64> Range(Int64 from, Int64 to)
{
    std::vector<Int64> values;
    for (Int64 n = from; n <= to; ++n)
        values.push_back(n);
    return values;
}

} // namespace

// A statement read in steps reads from a server cursor only as far as it is stepped, in one read-only snapshot
// that the connection lets go of before it writes, after a failure, and when the statement is done.
TEST_F(ServerWorld, OnPostgreSqlAReadInStepsFetchesOnlyWhatItIsAskedFromOneSnapshot)
{
    if (!TestsOnPostgreSql())
        GTEST_SKIP() << "SQLite steps its statements itself";
    auto company = OpenCompanyDatabase("KYUcbk98");
    auto other = OpenCompanyDatabase("KYUcbk98");
    const auto count = [&](DbConnection& db, const char* sql) { return db.QueryValue(sql).AsInt64(); };
    // The 1,000th of a million rows fails: a read of the whole result stops there, one in steps never gets there.
    const char* million = "SELECT g, 1000 / (1000 - g) FROM generate_series(1, 1000000) g";
    EXPECT_THROW(company->Prepare(million)->Step(), EDatabaseError);

    auto rows = company->Prepare(million);
    rows->SetFetchRows(20);
    EXPECT_EQ(StepFirstColumn(*rows, 30), Range(1, 30));
    EXPECT_EQ(count(*company, "SELECT COUNT(*) FROM pg_cursors WHERE name <> ''"), 1);

    // Meanwhile the connection reads what was there when the cursor opened.
    other->Execute("DELETE FROM YRUML WHERE ML001 = 'Y2'");
    other->Execute("DELETE FROM YRUMK WHERE MK001 = 'Y2'");
    EXPECT_EQ(count(*company, "SELECT COUNT(*) FROM YRUMK"), 2);

    // A write of its own lets go of the snapshot first and is committed; the read goes on after the rows it gave.
    company->Execute("UPDATE YRUMK SET MK002 = 'changed' WHERE MK001 = 'Y1'");
    EXPECT_EQ(other->QueryValue("SELECT MK002 FROM YRUMK WHERE MK001 = 'Y1'").AsText(), "changed");
    EXPECT_EQ(count(*company, "SELECT COUNT(*) FROM YRUMK"), 1);
    EXPECT_EQ(StepFirstColumn(*rows, 30), Range(31, 60));

    // A failure of another statement ends the transaction; the read goes on from a new cursor.
    EXPECT_THROW(company->QueryValue("SELECT 1 / (SELECT COUNT(*) - 1 FROM YRUMK)"), EDatabaseError);
    EXPECT_EQ(StepFirstColumn(*rows, 20), Range(61, 80));
    rows->Reset();
    EXPECT_EQ(count(*company, "SELECT COUNT(*) FROM pg_cursors WHERE name <> ''"), 0);
    other->Execute("DELETE FROM YRUMK");
    EXPECT_EQ(count(*company, "SELECT COUNT(*) FROM YRUMK"), 0) << "the snapshot is let go of at the end";

    // A dropped connection fails the next fetch, and the statement is still let go of cleanly.
    rows->SetFetchRows(20);
    EXPECT_EQ(StepFirstColumn(*rows, 20), Range(1, 20));
    const Int64 pid = count(*company, "SELECT pg_backend_pid()");
    other->QueryValue("SELECT pg_terminate_backend(" + IntToStr(pid) + ")");
    EXPECT_THROW(StepFirstColumn(*rows, 20), EDatabaseError);
    rows.reset();
}

namespace {

// What a session left behind, as a connection reopened with the same options sees it.
struct TSessionState {
    AnsiString User;
    AnsiString Timeout;
    AnsiString SearchPath;
    Int64 TempTables = 0;
    Int64 AdvisoryLocks = 0;
    Int64 OpenTransaction = 0;

    static TSessionState Of(DbConnection& db)
    {
        TSessionState state;
        state.User = db.QueryValue("SELECT current_user").AsText();
        state.Timeout = db.QueryValue("SELECT current_setting('statement_timeout')").AsText();
        state.SearchPath = db.QueryValue("SELECT current_setting('search_path')").AsText();
        state.TempTables =
            db.QueryValue("SELECT COUNT(*) FROM pg_catalog.pg_class WHERE relpersistence = 't'").AsInt64();
        state.AdvisoryLocks = db.QueryValue("SELECT COUNT(*) FROM pg_catalog.pg_locks WHERE locktype = 'advisory' "
                                            "AND pid = pg_backend_pid()")
                                  .AsInt64();
        state.OpenTransaction = db.TransactionDepth();
        return state;
    }

    bool operator==(const TSessionState&) const = default;
};

void PrintTo(const TSessionState& s, std::ostream* out)
{
    *out << s.User << ", timeout " << s.Timeout << ", path " << s.SearchPath << ", temp " << s.TempTables
         << ", advisory " << s.AdvisoryLocks << ", transaction " << s.OpenTransaction;
}

Int64 BackendOf(DbConnection& db) { return db.QueryValue("SELECT pg_backend_pid()").AsInt64(); }

} // namespace

// A connection closed with nothing under way is opened again as it was new: its role, settings, temporary tables
// and locks are undone. One closed while something was under way, or after it failed, is never handed out again.
TEST_F(ServerWorld, OnPostgreSqlAReusedConnectionStartsAsANewOne)
{
    if (!TestsOnPostgreSql())
        GTEST_SKIP() << "SQLite's kept connections have their own tests";
    struct TCase {
        const char* Name;
        std::function<void(DbConnection&, DbConnection& other)> Use;
        bool Reused;
    };
    const TCase cases[] = {
        {"nothing done", [](DbConnection&, DbConnection&) {}, true},
        {"a role set", [](DbConnection& db, DbConnection&) { db.Execute("SET ROLE " + AnsiString(PgReadRole)); }, true},
        {"settings changed",
         [](DbConnection& db, DbConnection&) {
             db.Execute("SET statement_timeout = 1234");
             db.Execute("SET search_path TO public");
         },
         true},
        {"a temporary table",
         [](DbConnection& db, DbConnection&) { db.Execute("CREATE TEMP TABLE YR_SCRATCH (A INTEGER)"); }, true},
        {"an advisory lock",
         [](DbConnection& db, DbConnection&) { db.QueryValue("SELECT pg_advisory_lock(42)"); }, true},
        {"a failed statement outside a transaction",
         [](DbConnection& db, DbConnection&) { EXPECT_THROW(db.Execute("SELECT 1 / 0"), EDatabaseError); }, true},
        {"an open transaction", [](DbConnection& db, DbConnection&) { db.BeginTransaction(); }, false},
        {"a transaction that failed",
         [](DbConnection& db, DbConnection&) {
             db.BeginTransaction();
             EXPECT_THROW(db.Execute("SELECT 1 / 0"), EDatabaseError);
         },
         false},
        {"a connection the server ended",
         [](DbConnection& db, DbConnection& other) {
             other.QueryValue("SELECT pg_terminate_backend(" + IntToStr(BackendOf(db)) + ")");
             EXPECT_THROW(db.QueryValue("SELECT 1"), EDatabaseError);
         },
         false},
    };
    auto other = OpenCompanyDatabase("KYUcbk98");
    TSessionState fresh;
    {
        auto first = OpenCompanyDatabase("KYUcbk98");
        fresh = TSessionState::Of(*first);
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Int64 backend = 0;
        {
            auto db = OpenCompanyDatabase("KYUcbk98");
            backend = BackendOf(*db);
            c.Use(*db, *other);
        }
        auto again = OpenCompanyDatabase("KYUcbk98");
        EXPECT_EQ(BackendOf(*again) == backend, c.Reused);
        EXPECT_EQ(TSessionState::Of(*again), fresh);
        EXPECT_EQ(again->QueryValue("SELECT COUNT(*) FROM YRUMK").AsInt64(), 2);
        EXPECT_EQ(other->QueryValue("SELECT pg_try_advisory_lock(42)").AsInt64(), 1) << "the lock was let go of";
        other->QueryValue("SELECT pg_advisory_unlock(42)");
    }
}

// A connection closed while one of its statements still reads is closed with that statement, never kept.
TEST_F(ServerWorld, OnPostgreSqlAConnectionClosedWhileItsStatementReadsIsNotKept)
{
    if (!TestsOnPostgreSql())
        GTEST_SKIP() << "SQLite's kept connections have their own tests";
    Int64 backend = 0;
    std::unique_ptr<DbStatement> rows;
    {
        auto db = OpenCompanyDatabase("KYUcbk98");
        backend = BackendOf(*db);
        rows = db->Prepare("SELECT g FROM generate_series(1, 100) g");
        rows->SetFetchRows(10);
        ASSERT_TRUE(rows->Step());
    }
    EXPECT_NE(BackendOf(*OpenCompanyDatabase("KYUcbk98")), backend);
    EXPECT_TRUE(rows->Step()) << "the statement reads on";
    EXPECT_EQ(rows->AsInt64(0), 2);
    rows.reset();
    EXPECT_NE(BackendOf(*OpenCompanyDatabase("KYUcbk98")), backend) << "closed with its last statement";
}

// Outside text that fails, when it is planned or when it runs, leaves the caller's transaction as it was: its
// changes, the owner's role and the session's settings.
TEST_F(ServerWorld, OnPostgreSqlOutsideTextThatFailsLeavesTheCallersTransactionAsItWas)
{
    if (!TestsOnPostgreSql())
        GTEST_SKIP() << "SQLite confines by its authorizer";
    auto company = OpenCompanyDatabase("KYUcbk98");
    auto other = OpenCompanyDatabase("KYUcbk98");
    const auto setting = [&](const char* name) {
        return company->QueryValue("SELECT current_setting('" + AnsiString(name) + "')").AsText();
    };
    const AnsiString owner = company->QueryValue("SELECT current_user").AsText();
    const AnsiString timeout = setting("statement_timeout");
    const char* failing[] = {
        "SELECT * FROM pg_catalog.pg_roles",    // its plan reads a table not permitted
        "SELECT MK001 FROM YRUMK FOR UPDATE",   // the role may not lock rows
        "SELECT 1 / (COUNT(*) - 2) FROM YRUMK", // fails as it runs
    };
    DbTransaction transaction(*company);
    company->Execute("UPDATE YRUMK SET MK002 = 'kept' WHERE MK001 = 'Y1'");
    for (const char* sql : failing) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(PrepareFreeSelect(*company, sql)->Step(), Exception);
        EXPECT_EQ(company->QueryValue("SELECT current_user").AsText(), owner);
        EXPECT_EQ(setting("transaction_read_only"), "off");
        EXPECT_EQ(setting("statement_timeout"), timeout);
        EXPECT_EQ(company->QueryValue("SELECT MK002 FROM YRUMK WHERE MK001 = 'Y1'").AsText(), "kept");
    }
    transaction.Rollback();
    company->Execute("UPDATE YRUMK SET MK002 = 'kept' WHERE MK001 = 'Y1'");
    EXPECT_THROW(PrepareFreeSelect(*company, "SELECT 1 / (COUNT(*) - 2) FROM YRUMK")->Step(), Exception);
    EXPECT_EQ(other->QueryValue("SELECT MK002 FROM YRUMK WHERE MK001 = 'Y1'").AsText(), "kept");
    EXPECT_EQ(company->TransactionDepth(), 0);
}

// Row changes deferred go with the next read or the commit; the outermost transaction is committed only where
// each did as answered, else rolled back and its commit fails.
TEST_F(ServerWorld, OnPostgreSqlDeferredChangesAreCommittedOnlyWhereEachDidAsAnswered)
{
    if (!TestsOnPostgreSql())
        GTEST_SKIP() << "SQLite runs each change at once";
    struct Case {
        const char* Sql;
        Int64 Rows;
        bool Sound;
    };
    const Case cases[] = {
        {"UPDATE YRUMK SET MK002 = 'deferred too' WHERE MK001 = 'Y2'", 1, true},
        {"UPDATE YRUMK SET MK002 = 'deferred too' WHERE MK001 = 'none'", 1, false}, // changes no row
        {"UPDATE YRUMK SET FLAG = 1 / (FLAG - FLAG) WHERE MK001 = 'Y2'", -1, false}, // fails as it runs
        {"UPDATE YRUMK SET MK002 = 'deferred too'", 1, false},                   // changes two rows
        {"DELETE FROM YRUMK WHERE MK001 = 'none'", 1, false},                    // deletes no row
        {"DELETE FROM YRUMK WHERE MK001 = 'Y2' AND MK002 = 'deferred too'", 1, true},
    };
    auto company = OpenCompanyDatabase("KYUcbk98");
    auto other = OpenCompanyDatabase("KYUcbk98");
    const auto remark = [&](const char* level) {
        return other->QueryValue("SELECT MK002 FROM YRUMK WHERE MK001 = ?", {level}).AsText();
    };
    const AnsiString first = remark("Y1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        ASSERT_TRUE(company->BeginDeferring());
        EXPECT_FALSE(company->BeginDeferring()) << "deferring already";
        EXPECT_TRUE(company->Deferring());
        {
            DbTransaction transaction(*company);
            auto update = company->Prepare("UPDATE YRUMK SET MK002 = 'deferred' WHERE MK001 = 'Y1'");
            EXPECT_TRUE(update->ExecuteDeferred(1));
            EXPECT_EQ(company->QueryValue("SELECT MK002 FROM YRUMK WHERE MK001 = 'Y1'").AsText(), "deferred");
            DbTransaction document(*company);
            auto second = company->Prepare(c.Sql);
            EXPECT_TRUE(second->ExecuteDeferred(c.Rows));
            document.Commit();
            if (c.Sound)
                EXPECT_NO_THROW(transaction.Commit());
            else
                EXPECT_THROW(transaction.Commit(), EDbError);
        }
        EXPECT_EQ(company->EndDeferring(), c.Sound);
        EXPECT_FALSE(company->Deferring());
        EXPECT_EQ(company->TransactionDepth(), 0);
        EXPECT_EQ(remark("Y1"), c.Sound ? "deferred" : first);
        company->Execute("UPDATE YRUMK SET MK002 = ? WHERE MK001 = 'Y1'", {first});
    }
}

// A change of any number of rows waits in the transaction open when deferring began and goes with its commit, which
// fails with the change's own message and leaves nothing of it; one whose row count is checked does not wait there.
TEST_F(ServerWorld, OnPostgreSqlAChangeOfAnyRowsWaitsForTheCommitWhichFailsWithIt)
{
    if (!TestsOnPostgreSql())
        GTEST_SKIP() << "SQLite runs each change at once";
    struct Case {
        const char* Sql;
        const char* Failure; // empty: committed
    };
    const Case cases[] = {
        {"UPDATE YRUMK SET MK002 = 'with the commit' WHERE MK001 = 'Y1'", ""},
        {"UPDATE YRUMK SET MK002 = 'never', FLAG = 1 / (FLAG - FLAG) WHERE MK001 = 'Y1'", SqlDivideByZeroMessage},
    };
    auto company = OpenCompanyDatabase("KYUcbk98");
    auto other = OpenCompanyDatabase("KYUcbk98");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        const AnsiString before = other->QueryValue("SELECT MK002 FROM YRUMK WHERE MK001 = 'Y1'").AsText();
        std::string failure;
        {
            DbTransaction transaction(*company);
            ASSERT_TRUE(company->BeginDeferring());
            auto change = company->Prepare(c.Sql);
            EXPECT_FALSE(change->ExecuteDeferred(1));
            EXPECT_TRUE(change->ExecuteDeferred(-1));
            try {
                transaction.Commit();
            } catch (const EDbError& e) {
                failure = e.Message();
            }
        }
        company->EndDeferring();
        EXPECT_EQ(failure, c.Failure);
        EXPECT_EQ(company->TransactionDepth(), 0);
        EXPECT_EQ(other->QueryValue("SELECT MK002 FROM YRUMK WHERE MK001 = 'Y1'").AsText(),
                  *c.Failure ? before : AnsiString("with the commit"));
        EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUMK").AsInt64(), 2);
    }
}

// Outside text checked together with its first run tells what it tells prepared first: its rows, the refusal of a
// table it may not read (whatever its run met there), or the failure of its run (in the caller's transaction or
// outside one) or of its text.
TEST_F(ServerWorld, OnPostgreSqlAReadCheckedWithItsRunTellsWhatOnePreparedFirstTells)
{
    if (!TestsOnPostgreSql())
        GTEST_SKIP() << "SQLite checks a statement as it prepares it";
    auto company = OpenCompanyDatabase("KYUcbk98");
    const auto outcome = [&](const char* sql, bool withRun) -> std::string {
        DbConfinement limits{DbAccess::Read, {"main"}, {"YRUMK"}};
        limits.CheckedWithRun = withRun;
        try {
            auto statement = company->Prepare(sql, limits);
            return statement->Step() ? std::string(statement->AsText(0)) : std::string("no row");
        } catch (const Exception& e) {
            return "failed: " + std::string(e.Message());
        }
    };
    const char* cases[] = {
        "SELECT MK001 FROM YRUMK WHERE MK001 = 'Y1'",
        "SELECT MK001 FROM YRUMK WHERE MK001 = 'none'",
        "SELECT 1 / (COUNT(*) - COUNT(*)) FROM YRUML",
        "SELECT 1 / (COUNT(*) - COUNT(*)) FROM YRUMK",
    };
    for (const bool inTransaction : {false, true}) {
        std::optional<DbTransaction> transaction;
        if (inTransaction)
            transaction.emplace(*company);
        for (const char* sql : cases)
            EXPECT_EQ(outcome(sql, true), outcome(sql, false)) << sql;
        EXPECT_EQ(outcome(cases[0], true), "Y1");
        EXPECT_EQ(outcome(cases[2], true), "failed: not authorized");
        EXPECT_EQ(outcome(cases[3], true), "failed: " + std::string(SqlDivideByZeroMessage));
        EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUMK").AsInt64(), 2);
        EXPECT_EQ(company->TransactionDepth(), inTransaction ? 1 : 0);
    }
    // A text the server cannot prepare (which ends a caller's transaction either way).
    const char* unknownColumn = "SELECT NO_SUCH_COLUMN FROM YRUMK";
    EXPECT_EQ(outcome(unknownColumn, true), outcome(unknownColumn, false));
    EXPECT_NE(outcome(unknownColumn, true).find("no_such_column"), std::string::npos);
}
