// The database layer on SQLite: a file opened in WAL mode, writers of one file in this process taking turns on a
// condition (others' locks waited for up to a busy time-out), company databases attached under
// their names, the framework's dialect translated, checked functions registered, outside text confined by an
// authorizer, and a cache of prepared statements for repeated SQL. A closed connection may be kept open for the next
// open of its file with the same options (SqliteIdle.h); it starts again as a new one would.
#pragma once

#include "services/db/Database.h"

#include <functional>

struct sqlite3;
struct SqliteCore;

struct DbOpenOptions {
    bool Create = false;              // create the file when it is missing
    bool ReadOnly = false;
    int BusyTimeoutMs = 5000;         // how long to wait for another connection's lock
    bool Wal = true;                  // readers do not block the writer, nor the writer the readers
    // In WAL mode a commit is written to the log at once but reaches the disk with the next checkpoint: it
    // survives the end of any process, and a crash of the system keeps the file whole but may lose the last
    // commits. True waits for the disk at every commit (far slower; writers queue behind it).
    bool SyncEveryCommit = false;
    Cardinal CodePage = 936;          // of the texts that travel through the API
    AnsiString Name;                  // the main database's own name, so that "NAME..TABLE" reaches it
    AnsiString CompanyDatabase;       // what "$$TABLE" stands for
    std::size_t StatementCacheSize = 64;
    std::function<TDateTime()> Clock; // GETDATE(): the local date and time; the system clock when empty
    // Bounds of one step of an outside statement (a client's condition, a free query): milliseconds, and the
    // engine's instructions in thousands; 0 for none. A statement beyond them stops with an EDbError.
    int OutsideTimeLimitMs = 10000;
    Int64 OutsideStepLimit = 1000000;
};

// Stops what every open connection is running, and every statement from now on, with an EDbError: for a
// process that is ending.
void InterruptDatabaseWork();

class SqliteConnection final : public DbConnection {
public:
    explicit SqliteConnection(const AnsiString& file, const DbOpenOptions& options = {});
    ~SqliteConnection() override;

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

    bool TableExists(std::string_view table, std::string_view database = "main") override;
    std::vector<DbColumn> TableColumns(std::string_view table, std::string_view database = "main") override;

    Int64 LastInsertId() const override;
    Int64 Changes() const override;
    Cardinal CodePage() const override;

    // The engine's handle, for measurements beside the layer.
    sqlite3* Handle() const;

private:
    std::shared_ptr<SqliteCore> m_core;
};

std::unique_ptr<DbConnection> OpenSqliteDatabase(const AnsiString& file, const DbOpenOptions& options = {});
