// The PostgreSQL engine's own parts, shared by its files: the connection's state (PgCore), the scope a confined
// statement runs in and the statement. Not for use outside services/db.
#pragma once

#include "services/db/PgDatabase.h"

#include "services/db/DbText.h"
#include "services/db/SqlDialect.h"
#include "services/db/SqlFunctions.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace PgDetail {


// Type identifiers of the server's built-in types (pg_type.oid).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kNumeric = 1700;

// The engine-neutral error codes this layer reports (SQLite's numbers, which clients already know).
constexpr Integer kError = 1, kBusy = 5, kReadOnly = 8, kInterrupt = 9, kConstraint = 19, kAuth = 23,
                  kConstraintPrimaryKey = 1555, kConstraintUnique = 2067, kConstraintNotNull = 1299;

inline std::atomic<bool> g_ending{false};

inline bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

inline std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

inline std::string Upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

inline std::string QuoteIdent(std::string_view name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The layer's code of a server error (SQLSTATE).
inline Integer CodeOf(const std::string& state)
{
    if (state == "23505")
        return kConstraintUnique;
    if (state == "23502")
        return kConstraintNotNull;
    if (state.rfind("23", 0) == 0)
        return kConstraint;
    if (state == "40001" || state == "40P01" || state == "55P03")
        return kBusy;
    if (state == "57014")
        return kInterrupt;
    if (state == "42501")
        return kAuth;
    if (state == "25006")
        return kReadOnly;
    return kError;
}

// The messages of arithmetic failures as the framework's SQL words them on every engine.
inline std::string MessageOf(const std::string& state, const std::string& message)
{
    if (state == "22012")
        return SqlDivideByZeroMessage;
    if (state == "22003")
        return SqlOverflowMessage;
    if (state == "2201E" || state == "2201F")
        return SqlInvalidFloatMessage;
    if (state == "22P02" && message.find("numeric") != std::string::npos)
        return SqlConversionMessage;
    return message;
}

inline std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The tables of a plan (EXPLAIN ... FORMAT JSON): each "Relation Name" with the "Schema" that follows it.
struct PgPolicy {
    DbAccess Access = DbAccess::Read;
    std::vector<std::string> Schemas;
    std::vector<std::string> Tables;
};

// A statement reading from a server cursor: told when the cursors' transaction ended under it.
class PgCursorReader {
public:
    virtual void CursorLost() = 0;

protected:
    ~PgCursorReader() = default;
};

// A table's origin facts, read once per connection.
struct PgTableInfo {
    std::string Schema;
    std::string Name;
    std::map<int, std::pair<std::string, bool>> Columns; // attnum -> name, NOT NULL
    std::unordered_set<int> Key;
};

} // namespace PgDetail

// This header belongs to the engine's own files only.
using namespace PgDetail;

struct PgCore {
    PGconn* Conn = nullptr;
    PGcancel* Cancel = nullptr;
    PgOpenOptions Options;
    SqlDialectContext Dialect;
    int Depth = 0;
    Int64 LastChanges = 0;
    std::uint64_t Serial = 0;
    std::unordered_map<Oid, PgTableInfo> Tables;

    // Idle prepared statements by their text, most recently used first.
    struct Idle {
        std::string Key;
        std::string Name;
    };
    std::list<Idle> IdleList;
    std::uint64_t Generation = 0;

    // Statements read in steps outside the layer's transactions keep their server cursors in one read-only
    // transaction (repeatable read: one snapshot for everything the connection reads meanwhile, as SQLite's read
    // transaction), begun by the first cursor and ended with the last.
    std::vector<PgCursorReader*> Cursors;
    bool CursorTx = false;
    std::uint64_t CursorSerial = 0;

    ~PgCore();

    Cardinal CodePage() const { return Options.CodePage; }

    Int64 StepLimitMs() const { return Options.OutsideStepLimit > 0 ? std::max<Int64>(Options.OutsideStepLimit / 100, 1) : 0; }
    bool StepLimitFirst() const
    {
        return StepLimitMs() > 0 && (Options.OutsideTimeLimitMs <= 0 || StepLimitMs() < Options.OutsideTimeLimitMs);
    }
    // The statement time-out of outside text: the nearer of the two bounds; 0 for none.
    Int64 OutsideLimitMs() const { return StepLimitFirst() ? StepLimitMs() : std::max(Options.OutsideTimeLimitMs, 0); }

    std::string StopMessage() const
    {
        if (StepLimitFirst())
            return "The query was stopped: it needed more work than the server allows; narrow the condition";
        return "The query was stopped: it ran longer than the server allows (" +
               std::to_string(Options.OutsideTimeLimitMs) + " ms); narrow the condition";
    }

    [[noreturn]] void Fail(const PGresult* result, const std::string& context = {})
    {
        const char* stateText = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const std::string state = stateText ? stateText : "";
        std::string message = result && PQresultErrorMessage(result)[0] ? PQresultErrorMessage(result)
                                                                         : PQerrorMessage(Conn);
        const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        if (primary)
            message = primary;
        message = MessageOf(state, Trimmed(message));
        if (state == "57014" && g_ending)
            message = "The statement was stopped: the server is stopping";
        // A failure inside the cursors' transaction has ended it for the server.
        if (CursorTx && (PQstatus(Conn) != CONNECTION_OK || PQtransactionStatus(Conn) == PQTRANS_INERROR))
            ReleaseCursors();
        throw EDbError(DbTextFromUtf8(message + context, CodePage()), CodeOf(state));
    }

    Result Check(PGresult* raw)
    {
        Result result(raw);
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            Fail(result.get());
        return result;
    }

    void CheckEnding() const
    {
        if (g_ending)
            throw EDbError("The statement was stopped: the server is stopping", kInterrupt);
    }

    // Our own statements: transaction control, settings, schema.
    Result Exec(const std::string& sql)
    {
        CheckEnding();
        return Check(PQexec(Conn, sql.c_str()));
    }

    Result Query(const std::string& sql, const std::vector<std::string>& values)
    {
        std::vector<const char*> pointers;
        for (const std::string& value : values)
            pointers.push_back(value.c_str());
        return Check(PQexecParams(Conn, sql.c_str(), int(values.size()), nullptr, pointers.data(), nullptr, nullptr, 0));
    }

    // Several statements in one round trip; answers the result of the one that returns rows.
    Result ExecForRows(const std::string& sql)
    {
        CheckEnding();
        if (!PQsendQuery(Conn, sql.c_str()))
            Fail(nullptr);
        Result rows, failed;
        while (PGresult* raw = PQgetResult(Conn)) {
            Result result(raw);
            const ExecStatusType status = PQresultStatus(raw);
            if (status == PGRES_TUPLES_OK && !rows)
                rows = std::move(result);
            else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !failed)
                failed = std::move(result);
        }
        if (failed || !rows)
            Fail(failed.get());
        return rows;
    }

    void SyncDepth()
    {
        if (Depth > 0 && PQtransactionStatus(Conn) == PQTRANS_IDLE)
            Depth = 0;
        if (CursorTx && PQtransactionStatus(Conn) == PQTRANS_IDLE)
            ReleaseCursors();
    }

    // Statements that read in steps may open a cursor now: no transaction of the layer's own is open.
    bool CursorsPossible()
    {
        SyncDepth();
        return Depth == 0 && (CursorTx || PQtransactionStatus(Conn) == PQTRANS_IDLE);
    }

    std::string NewCursorName() { return "yr_c" + std::to_string(++CursorSerial); }

    // Lets go of the cursors' transaction and its snapshot: before the connection writes, or after a failure ended
    // the transaction. Each reader goes on at its next step from a new cursor, after the rows it gave.
    void ReleaseCursors()
    {
        if (!CursorTx)
            return;
        CursorTx = false;
        const std::vector<PgCursorReader*> readers = std::exchange(Cursors, {});
        for (PgCursorReader* reader : readers)
            reader->CursorLost();
        if (PQstatus(Conn) == CONNECTION_OK && PQtransactionStatus(Conn) != PQTRANS_IDLE)
            PQclear(PQexec(Conn, "ROLLBACK"));
    }

    // A reader is done with its cursor; the last one ends the transaction.
    void EndCursor(PgCursorReader* reader, const std::string& name)
    {
        const auto found = std::find(Cursors.begin(), Cursors.end(), reader);
        if (found == Cursors.end())
            return;
        Cursors.erase(found);
        if (Cursors.empty()) {
            ReleaseCursors();
            return;
        }
        if (PQstatus(Conn) == CONNECTION_OK && PQtransactionStatus(Conn) == PQTRANS_INTRANS)
            PQclear(PQexec(Conn, ("CLOSE " + name).c_str()));
    }

    // Runs what follows in the transaction as the role of the access, under the time limit of outside text.
    std::string ConfineSql(DbAccess access) const
    {
        std::string sql = "SET LOCAL ROLE " + std::string(access == DbAccess::Read ? PgReadRole : PgWriteRole) + "; ";
        if (access == DbAccess::Read)
            sql += "SET LOCAL transaction_read_only = on; ";
        return sql + "SET LOCAL statement_timeout = " + std::to_string(OutsideLimitMs());
    }

    // What ends ConfineSql for the rest of the transaction.
    static const char* UnconfineSql() { return "SET LOCAL ROLE NONE; SET LOCAL statement_timeout = 0"; }

    bool InTransaction() const { return PQtransactionStatus(Conn) != PQTRANS_IDLE; }

    std::string NewName() { return "yr_s" + std::to_string(++Serial); }

    void Deallocate(const std::string& name) const
    {
        if (PQstatus(Conn) == CONNECTION_OK && !g_ending)
            PQclear(PQexec(Conn, ("DEALLOCATE " + name).c_str()));
    }

    std::string TakeIdle(const std::string& key)
    {
        for (auto it = IdleList.begin(); it != IdleList.end(); ++it) {
            if (it->Key != key)
                continue;
            std::string name = std::move(it->Name);
            IdleList.erase(it);
            return name;
        }
        return {};
    }

    void GiveBack(const std::string& key, const std::string& name, std::uint64_t generation)
    {
        if (generation != Generation || Options.StatementCacheSize == 0) {
            Deallocate(name);
            return;
        }
        IdleList.push_front({key, name});
        if (IdleList.size() <= Options.StatementCacheSize)
            return;
        Deallocate(IdleList.back().Name);
        IdleList.pop_back();
    }

    // After a change of what the dialect means (attached names, company database) every cached translation is stale.
    void ClearIdle()
    {
        for (const Idle& idle : IdleList)
            Deallocate(idle.Name);
        IdleList.clear();
        ++Generation;
    }

    std::string SchemaOf(std::string_view database) const
    {
        if (SameText(database, "main") || (!Dialect.MainName.empty() && SameText(database, Dialect.MainName)))
            return Options.Schema;
        return PgSchemaName(database);
    }

    // The layer's name of a schema: "main", an attached name, or the schema's own.
    std::string DatabaseOf(const std::string& schema) const
    {
        if (schema == Options.Schema)
            return "main";
        for (const AnsiString& name : Dialect.Attached)
            if (PgSchemaName(name) == schema)
                return name;
        return schema;
    }

    const PgTableInfo& TableInfo(Oid table)
    {
        const auto found = Tables.find(table);
        if (found != Tables.end())
            return found->second;
        PgTableInfo info;
        const Result rows = Query(
            "SELECT n.nspname, c.relname, a.attnum, a.attname, a.attnotnull, "
            "COALESCE((SELECT a.attnum = ANY(i.indkey) FROM pg_catalog.pg_index i "
            "WHERE i.indrelid = c.oid AND i.indisprimary), false) "
            "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid WHERE c.oid = $1 AND a.attnum > 0",
            {std::to_string(table)});
        for (int r = 0; r < PQntuples(rows.get()); ++r) {
            info.Schema = PQgetvalue(rows.get(), r, 0);
            info.Name = PQgetvalue(rows.get(), r, 1);
            const int number = std::atoi(PQgetvalue(rows.get(), r, 2));
            info.Columns[number] = {PQgetvalue(rows.get(), r, 3), PQgetvalue(rows.get(), r, 4)[0] == 't'};
            if (PQgetvalue(rows.get(), r, 5)[0] == 't')
                info.Key.insert(number);
        }
        return Tables.emplace(table, std::move(info)).first->second;
    }
};

namespace PgDetail {

// The open connections, so that an ending process can cancel what they run.
inline std::mutex g_openLock;
inline std::unordered_set<PgCore*> g_open;

// How a confined statement runs: as the role without rights beyond its access, read-only for reads, under the
// time limit; inside a savepoint when a transaction is open, else in a transaction of its own. Reads leave
// nothing behind; a write's changes stay in the caller's transaction, the role and limits do not.
class ConfinedScope {
public:
    ConfinedScope(PgCore& core, DbAccess access) : m_core(core), m_access(access), m_nested(core.InTransaction())
    {
        const std::string begin =
            m_nested ? "SAVEPOINT yr_confined; " : access == DbAccess::Read ? "BEGIN READ ONLY; " : "BEGIN; ";
        m_core.Exec(begin + core.ConfineSql(access));
    }

    ~ConfinedScope()
    {
        if (m_done)
            return;
        try {
            End(false);
        } catch (...) {
            // The connection is gone: the server has ended the transaction.
        }
    }

    // A write that succeeded keeps its changes; everything else is undone.
    void End(bool keep)
    {
        m_done = true;
        keep = keep && m_access == DbAccess::Write;
        if (!m_nested) {
            m_core.Exec(keep ? "COMMIT" : "ROLLBACK");
            return;
        }
        if (keep)
            m_core.Exec(std::string(PgCore::UnconfineSql()) + "; RELEASE SAVEPOINT yr_confined");
        else
            m_core.Exec("ROLLBACK TO SAVEPOINT yr_confined; RELEASE SAVEPOINT yr_confined");
    }

private:
    PgCore& m_core;
    DbAccess m_access;
    bool m_nested;
    bool m_done = false;
};


// A statement prepared on the server under name; cached by key when key is not empty.
std::unique_ptr<DbStatement> MakePgStatement(std::shared_ptr<PgCore> core, std::string name, std::string key,
                                             std::string_view sql, std::string text,
                                             std::vector<std::string> paramNames,
                                             Result description, std::shared_ptr<const PgPolicy> policy,
                                             bool readOnly);

} // namespace PgDetail
