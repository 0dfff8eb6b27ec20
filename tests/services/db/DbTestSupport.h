// The databases of a test, named like files, and a raw look at them beside the layer. On SQLite they are files in
// a temporary folder; when the suite runs on PostgreSQL (services/PgTestDatabase.h) they are schemas of the test
// program's database on the tests' cluster, "postgresql:DATABASE/NAME" standing for the schema PgSchemaName(NAME)
// there, and each test starts without any (a database made for each test would cost a fifth of a second).
#pragma once

#include "services/PgTestDatabase.h"
#include "services/db/SqlDialect.h"
#include "services/db/SqliteDatabase.h"
#include "TempFolder.h"
#include "TestText.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// A folder of a database test's own, removed with its files.
class TempFolder : public TTempFolder {
public:
    TempFolder() : TTempFolder("yr_db_") {}
};

// A PostgreSQL place "postgresql:DATABASE/NAME": the database and the name its schema is made of.
struct TPgPlace {
    std::string Database;
    std::string Name;
};

inline bool PgPlaceOf(const std::string& file, TPgPlace& place)
{
    static const std::string prefix = "postgresql:";
    if (file.rfind(prefix, 0) != 0)
        return false;
    const std::size_t slash = file.find('/', prefix.size());
    place.Database = file.substr(prefix.size(), slash - prefix.size());
    place.Name = slash == std::string::npos ? std::string() : file.substr(slash + 1);
    return true;
}

// What the options of a SQLite file mean for a PostgreSQL place (the engine's own ones, such as the clock or the
// journal, have no counterpart).
inline PgOpenOptions PgTestOptions(const TPgPlace& place, const DbOpenOptions& options)
{
    PgOpenOptions pg;
    pg.Params = TestPgServer();
    pg.Params.emplace_back("dbname", place.Database);
    pg.Name = options.Name;
    pg.Schema = PgSchemaName(place.Name);
    pg.CompanyDatabase = options.CompanyDatabase;
    pg.Create = options.Create;
    pg.CodePage = options.CodePage;
    pg.StatementCacheSize = options.StatementCacheSize;
    pg.OutsideTimeLimitMs = options.OutsideTimeLimitMs;
    pg.OutsideStepLimit = options.OutsideStepLimit;
    return pg;
}

// Opens a test's database on the engine its name says.
inline std::unique_ptr<DbConnection> OpenTestDatabase(const std::string& file, const DbOpenOptions& options = {})
{
    TPgPlace place;
    if (PgPlaceOf(file, place))
        return OpenPgDatabase(PgTestOptions(place, options));
    return OpenSqliteDatabase(file, options);
}

namespace DbTestDetail {
inline std::vector<std::string> PgRawRows(const TPgPlace& place, const std::string& sql, bool& failed);
}

// The databases of one test, named like files: "main.db" is a file in the test's folder, or on PostgreSQL the
// schema "co_main" of the program's database, every schema of an earlier test dropped.
class TestDatabases {
public:
    TestDatabases()
    {
        if (!TestsOnPostgreSql() || PostgreSqlSkipped())
            return;
        static const TTestPgDatabase database;
        m_pgDatabase = database.Name();
        bool failed = false;
        DbTestDetail::PgRawRows(
            {m_pgDatabase, "public"},
            "DO $$DECLARE s text; BEGIN FOR s IN SELECT nspname FROM pg_catalog.pg_namespace WHERE nspname LIKE "
            "'co\\_%' LOOP EXECUTE 'DROP SCHEMA ' || quote_ident(s) || ' CASCADE'; END LOOP; END$$",
            failed);
        if (failed)
            throw std::runtime_error("the schemas of the tests' database could not be dropped");
    }

    std::string File(const std::string& name) const
    {
        if (m_pgDatabase.empty())
            return Folder.File(name);
        return "postgresql:" + m_pgDatabase + "/" + std::filesystem::path(name).stem().string();
    }

    TempFolder Folder;

private:
    std::string m_pgDatabase;
};

// The suite's PostgreSQL run when PostgreSQL is skipped: its tests skip too.
#define YR_SKIP_WITHOUT_POSTGRESQL()                                                                                   \
    if (TestsOnPostgreSql() && PostgreSqlSkipped())                                                                    \
    GTEST_SKIP() << "YR_SKIP_POSTGRESQL=1: the PostgreSQL run of this test is skipped"

namespace DbTestDetail {

struct PgConnCloser {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct PgResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};

// Runs sql (statements separated by ";") with libpq alone in the place's schema, texts in UTF-8; the rows of the
// last statement, their first column, or "<error>".
inline std::vector<std::string> PgRawRows(const TPgPlace& place, const std::string& sql, bool& failed)
{
    const std::string options = "-c search_path=" + PgSchemaName(place.Name) + " -c client_min_messages=warning";
    const char* keys[] = {"host", "user", "dbname", "options", "client_encoding", nullptr};
    const char* values[] = {TestPgHost().c_str(), "postgres", place.Database.c_str(), options.c_str(), "UTF8", nullptr};
    std::unique_ptr<PGconn, PgConnCloser> conn(PQconnectdbParams(keys, values, 0));
    std::unique_ptr<PGresult, PgResultClearer> result(PQexec(conn.get(), sql.c_str()));
    const ExecStatusType status = PQresultStatus(result.get());
    failed = status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK;
    std::vector<std::string> rows;
    for (int r = 0; !failed && r < PQntuples(result.get()); ++r)
        rows.push_back(PQgetisnull(result.get(), r, 0) ? "<null>" : PQgetvalue(result.get(), r, 0));
    return rows;
}

inline std::vector<std::string> SqliteRawRows(const std::string& file, const std::string& sql, bool& failed)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    failed = false;
    std::vector<std::string> rows;
    const char* rest = sql.c_str();
    while (rest && *rest && !failed) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, rest, -1, &statement, &rest) != SQLITE_OK) {
            failed = true;
            break;
        }
        if (!statement)
            continue;
        rows.clear();
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            rows.push_back(text ? std::string(text, sqlite3_column_bytes(statement, 0)) : "<null>");
        }
        failed = step != SQLITE_DONE;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace DbTestDetail

// What a database holds, read with the engine alone (texts as stored: UTF-8): the first column of the rows of the
// last statement, or {"<error>"}.
inline std::vector<std::string> RawRows(const std::string& file, const std::string& sql)
{
    bool failed = false;
    TPgPlace place;
    std::vector<std::string> rows = PgPlaceOf(file, place) ? DbTestDetail::PgRawRows(place, sql, failed)
                                                           : DbTestDetail::SqliteRawRows(file, sql, failed);
    return failed ? std::vector<std::string>{"<error>"} : rows;
}

// The first column of the first row, "<no row>" when there is none.
inline std::string RawText(const std::string& file, const std::string& sql)
{
    const std::vector<std::string> rows = RawRows(file, sql);
    return rows.empty() ? "<no row>" : rows.front();
}

inline void RawExec(const std::string& file, const std::string& sql)
{
    RawRows(file, sql);
}

// Whether the suite runs on PostgreSQL now, and what is expected of each engine where they word a thing differently.
inline bool OnPostgreSql()
{
    return TestsOnPostgreSql();
}

inline std::string ByEngine(const std::string& sqlite, const std::string& postgresql)
{
    return OnPostgreSql() ? postgresql : sqlite;
}

inline DbConfinement ReadAccess()
{
    DbConfinement confinement;
    confinement.Access = DbAccess::Read;
    return confinement;
}

class DbFileTest : public ::testing::Test {
protected:
    void SetUp() override { YR_SKIP_WITHOUT_POSTGRESQL(); }

    std::unique_ptr<DbConnection> Open(const std::string& name = "main.db", DbOpenOptions options = {})
    {
        options.Create = true;
        return OpenTestDatabase(File(name), options);
    }

    // The database of that name: a file, or a PostgreSQL place.
    std::string File(const std::string& name) const { return Databases.File(name); }

    // Runs a statement that must fail and answers the message.
    static std::string FailureOf(DbConnection& db, const std::string& sql, const DbConfinement& confinement = {})
    {
        try {
            auto statement = db.Prepare(sql, confinement);
            while (statement->Step()) {
            }
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return "<no failure>";
    }

    TestDatabases Databases;
    TempFolder& Folder = Databases.Folder;
};
