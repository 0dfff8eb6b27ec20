// The database layer on PostgreSQL (libpq). One PostgreSQL database holds a data root's databases, each in a
// schema of its own: the system database in "yr_system", a company database NAME in "co_name" (PgSchemaName).
// A connection's main database is its search path; company databases are "attached" by name, which only makes
// their schema reachable as "NAME..TABLE". Texts travel as code-page bytes and rest in the server as UTF-8.
//
// Outside text (DbAccess::Read and Write) is confined as on SQLite by its text (one statement of the permitted
// kind, functions of the permitted list only, no literal this layer cannot read as the server does), and
// besides by the server itself: it runs as a role without rights to change the schema (Write) or to write at
// all (Read, in a read-only transaction), under a statement time-out, and the tables its plan reads or writes
// must be of the permitted ones.
#pragma once

#include "services/db/Database.h"

#include <string>
#include <utility>
#include <vector>

struct PgCore;

// The roles confined statements run as; the set-up creates them and grants them their rights on each schema.
extern const char* const PgReadRole;  // "yr_confined_read": SELECT on the data root's tables
extern const char* const PgWriteRole; // "yr_confined_write": SELECT, INSERT, UPDATE, DELETE
extern const char* const PgSystemSchema; // "yr_system"

struct PgOpenOptions {
    // libpq connection keywords and values (host, port, dbname, user, password, service, passfile, sslmode ...).
    std::vector<std::pair<std::string, std::string>> Params;
    AnsiString Name;                   // the main database's own name ("" for the system database)
    std::string Schema;                // its schema
    AnsiString CompanyDatabase;        // what "$$TABLE" stands for
    bool Create = false;               // create the schema (and the confinement roles) when missing
    Cardinal CodePage = 936;
    std::size_t StatementCacheSize = 64;
    int OutsideTimeLimitMs = 10000;    // statement time-out of outside text; 0 for none
    // The engine counts no instructions: a bound of work (SQLite's thousands of instructions) becomes a time-out
    // of a hundredth of it in milliseconds, about what SQLite takes for that work; 0 for none.
    Int64 OutsideStepLimit = 1000000;
    std::string ApplicationName = "yruk27c";
};

class PgConnection final : public DbConnection {
public:
    explicit PgConnection(const PgOpenOptions& options);
    ~PgConnection() override;

    std::unique_ptr<DbStatement> Prepare(std::string_view sql, const DbConfinement& confinement = {}) override;
    std::vector<std::pair<AnsiString, AnsiString>> TablesRead(std::string_view sql) override;
    AnsiString TranslateSql(std::string_view sql) const override;
    void ExecScript(std::string_view script) override;

    void Attach(const AnsiString& name, const AnsiString& file, bool create = false) override;
    void Detach(const AnsiString& name) override;
    bool IsAttached(std::string_view name) const override;
    const AnsiString& CompanyDatabase() const override;
    void SetCompanyDatabase(const AnsiString& name) override;

    void BeginTransaction(DbTxKind kind = DbTxKind::Write) override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    int TransactionDepth() const override;
    bool BeginDeferring() override;
    bool EndDeferring() override;
    bool Deferring() const override;

    bool TableExists(std::string_view table, std::string_view database = "main") override;
    std::vector<DbColumn> TableColumns(std::string_view table, std::string_view database = "main") override;

    Int64 LastInsertId() const override;
    Int64 Changes() const override;
    Cardinal CodePage() const override;

private:
    void RollBackAfterFailure();

    std::shared_ptr<PgCore> m_core;
};

std::unique_ptr<DbConnection> OpenPgDatabase(const PgOpenOptions& options);

// The keywords and values of a connection address ("postgresql://user@host:port/database?sslmode=require" or
// "host=... dbname=..."); EDbError naming what is wrong otherwise.
std::vector<std::pair<std::string, std::string>> ParsePgAddress(const std::string& address);

// Whether the database the options name has the schema (connects; raises EDbError when it cannot).
bool PgSchemaExists(const PgOpenOptions& options);

// Creates or drops (closing its connections) a database of the server the params reach; for tests and tools.
void PgCreateDatabase(const std::vector<std::pair<std::string, std::string>>& server, const std::string& name);
void PgDropDatabase(const std::vector<std::pair<std::string, std::string>>& server, const std::string& name);

// Stops what every open PostgreSQL connection of this process runs, and every statement from now on.
void InterruptPgDatabaseWork();
