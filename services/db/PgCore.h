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
#include <optional>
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
    // A trigonometric function's argument out of its domain is reported as out of range.
    if (state == "22003" && message.find("input is out of range") != std::string::npos)
        return SqlInvalidFloatMessage;
    if (state == "22003")
        return SqlOverflowMessage;
    if (state == "2201E" || state == "2201F")
        return SqlInvalidFloatMessage;
    if (state == "22P02")
        for (const char* type : {"numeric", "integer", "bigint", "smallint", "double precision", "real"})
            if (message.find("for type " + std::string(type) + ":") != std::string::npos)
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

    // Our own row changes and savepoints waiting to go with the next round trip (DbConnection::BeginDeferring),
    // each with the rows it must change (-1: any number).
    struct Waiting {
        std::string Text; // a statement of ours, or empty: a run of the prepared statement Name
        std::string Name;
        std::vector<std::optional<std::string>> Values;
        Int64 Rows = -1;
    };
    std::vector<Waiting> Waits;
    int DeferFrom = -1;       // the transaction depth deferring began at; -1: not deferring
    bool DeferFailed = false; // something sent deferred failed or changed other rows than it had to

    // Row changes may wait: deferring, inside a transaction begun since, nothing gone wrong.
    bool Defers() const { return DeferFrom >= 0 && Depth > DeferFrom && !DeferFailed && !Broken; }

    // A change of any number of rows may wait in the transaction open when deferring began too: its failure
    // aborts the transaction and is raised by the next round trip (the commit at the latest).
    bool DefersChange(Int64 rows) const
    {
        return Defers() || (rows < 0 && DeferFrom >= 0 && Depth > 0 && !DeferFailed && !Broken);
    }

    void Defer(Waiting waiting)
    {
        ++Runs;
        Waits.push_back(std::move(waiting));
    }

    // Something waiting has its row count checked: its outcome must be known before the transaction ends.
    bool RowsChecked() const
    {
        return std::any_of(Waits.begin(), Waits.end(), [](const Waiting& w) { return w.Rows >= 0; });
    }

    // The transaction's BEGIN waits and nothing but our own savepoints after it: the server has seen none of it.
    bool NothingSent() const
    {
        return !Waits.empty() && Waits.front().Text == "BEGIN" &&
               std::all_of(Waits.begin(), Waits.end(), [](const Waiting& w) { return !w.Text.empty(); });
    }

    static Int64 RowsChanged(PGresult* result)
    {
        const char* changed = PQcmdTuples(result);
        return changed && *changed ? std::strtoll(changed, nullptr, 10) : 0;
    }

    // Sends what waits, on its own, where a round trip of something else must follow it.
    void SendWaiting()
    {
        if (!Waits.empty())
            Pipeline({});
    }

    // Names of statements no longer used, deallocated with the next pipeline (PgPipeline) instead of a round
    // trip of their own.
    std::vector<std::string> Unused;
    // Set when the connection's state is not known any more (a pipeline broke off): it is never kept.
    bool Broken = false;
    std::uint64_t SchemaSerial = 0; // the process's schema changes seen (PgSchemaSerial)
    // Counts what may change what the connection reads (writes, transaction control, settings, cursors fetched or
    // let go of): runs answered ahead (DbStatement::RunAhead) stand while it is what it was when they were sent.
    std::uint64_t Runs = 0;

    // Idle prepared statements by their text, most recently used first.
    struct Idle {
        std::string Key;
        std::string Name;
        Result Description; // what the server described it as when it was prepared
        std::string Text;   // as the server runs it
        std::vector<std::string> ParamNames;
        bool ReadOnly = false;
        bool Checked = false; // a change with its checked form prepared too (CheckedName)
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

    // Nothing is under way: no transaction, cursor or pipeline, no result waiting, the connection sound.
    bool Resting() const
    {
        return Conn && !Broken && !g_ending && PQstatus(Conn) == CONNECTION_OK &&
               PQtransactionStatus(Conn) == PQTRANS_IDLE && PQpipelineStatus(Conn) == PQ_PIPELINE_OFF &&
               !PQisBusy(Conn) && Depth == 0 && !CursorTx && Cursors.empty() && Waits.empty() &&
               DeferFrom < 0;
    }

    // The session's state as a new connection has it, in one round trip; reset: a used session's state is
    // undone first (cursors, role and settings, listens, advisory locks, temporary tables and sequences' values).
    // Answers whether the main schema is there.
    bool StartSession(bool reset);

    // After a fork the connection is the parent's: closing it here must not end the parent's session.
    void Abandon();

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
        SendWaiting();
        ++Runs;
        return Check(PQexec(Conn, sql.c_str()));
    }

    // One statement of ours in the same round trip as what waits; the first failure is raised.
    Result ExecAfterWaiting(const std::string& sql)
    {
        CheckEnding();
        if (Waits.empty())
            return Check(PQexec(Conn, sql.c_str()));
        Piped piped = Pipeline({QueryStep(sql)});
        if (!piped.Ok())
            Fail(piped.Error.get());
        return std::move(piped.Results[0]);
    }

    Result Query(const std::string& sql, const std::vector<std::string>& values)
    {
        std::vector<const char*> pointers;
        for (const std::string& value : values)
            pointers.push_back(value.c_str());
        SendWaiting();
        return Check(PQexecParams(Conn, sql.c_str(), int(values.size()), nullptr, pointers.data(), nullptr, nullptr, 0));
    }

    // Several statements in one round trip; answers the result of the one that returns rows.
    Result ExecForRows(const std::string& sql)
    {
        CheckEnding();
        SendWaiting();
        ++Runs;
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

    // One step of a pipeline: a statement with its parameters, or a prepared statement's preparation (Text under
    // Name), description or run (Name).
    struct Step {
        enum Kind { Query, Prepare, Describe, Run };
        Kind What = Query;
        std::string Text;
        std::string Name;
        std::vector<const char*> Values; // Prepare: one per parameter (types left to the server)
    };
    static Step QueryStep(std::string text, std::vector<const char*> values = {})
    {
        return {Step::Query, std::move(text), {}, std::move(values)};
    }

    // What a pipeline answered: each step's result, and the first that failed (the server skips the rest).
    struct Piped {
        std::vector<Result> Results;
        std::size_t Failed = std::string::npos;
        Result Error;
        bool Ok() const { return Failed == std::string::npos; }
    };

    // The steps in one round trip, after the row changes waiting (their outcome checked and kept out of the answer:
    // one that fails fails the first step) and before the deallocation of the statements no longer used (where a
    // step failed they wait for the next one). A step that fails skips every step after it.
    Piped Pipeline(const std::vector<Step>& given)
    {
        CheckEnding();
        if (!Waits.empty())
            return WithWaiting(given);
        return RunSteps(given);
    }

    Piped WithWaiting(const std::vector<Step>& given)
    {
        const std::vector<Waiting> waits = std::exchange(Waits, {});
        std::vector<Step> steps;
        for (const Waiting& waiting : waits) {
            Step step{waiting.Text.empty() ? Step::Run : Step::Query, waiting.Text, waiting.Name, {}};
            for (const auto& value : waiting.Values)
                step.Values.push_back(value ? value->c_str() : nullptr);
            steps.push_back(std::move(step));
        }
        steps.insert(steps.end(), given.begin(), given.end());
        Piped all = RunSteps(steps);
        const std::size_t sent = waits.size();
        for (std::size_t i = 0; i < sent && i < all.Failed; ++i) {
            if (waits[i].Rows >= 0 && RowsChanged(all.Results[i].get()) != waits[i].Rows)
                DeferFailed = true;
        }
        if (!all.Ok() && (all.Failed < sent || given.empty()))
            DeferFailed = true;
        Piped piped;
        piped.Results.resize(given.size());
        for (std::size_t i = 0; i < given.size(); ++i)
            piped.Results[i] = std::move(all.Results[sent + i]);
        if (!all.Ok()) {
            piped.Failed = all.Failed < sent ? 0 : all.Failed - sent;
            piped.Error = std::move(all.Error);
        }
        return piped;
    }

    Piped RunSteps(const std::vector<Step>& steps)
    {
        std::vector<std::string> unused;
        if (PQtransactionStatus(Conn) != PQTRANS_INERROR)
            unused = std::exchange(Unused, {});
        if (!PQenterPipelineMode(Conn))
            Fail(nullptr);
        Broken = true;
        bool sent = true;
        for (const Step& step : steps)
            sent = sent && Send(step);
        for (const std::string& name : unused)
            sent = sent && PQsendQueryParams(Conn, ("DEALLOCATE " + name).c_str(), 0, nullptr, nullptr, nullptr,
                                             nullptr, 0);
        if (!sent || !PQpipelineSync(Conn))
            Fail(nullptr);
        Piped piped;
        piped.Results.resize(steps.size());
        for (std::size_t i = 0; i < steps.size() + unused.size(); ++i) {
            Result first;
            while (PGresult* raw = PQgetResult(Conn)) {
                if (first)
                    PQclear(raw);
                else
                    first.reset(raw);
            }
            const ExecStatusType status = first ? PQresultStatus(first.get()) : PGRES_FATAL_ERROR;
            if (i >= steps.size() && status == PGRES_PIPELINE_ABORTED)
                Unused.push_back(unused[i - steps.size()]);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && piped.Ok()) {
                piped.Failed = std::min(i, steps.size());
                piped.Error = std::move(first);
            } else if (i < steps.size()) {
                piped.Results[i] = std::move(first);
            }
        }
        const Result sync(PQgetResult(Conn));
        if (sync && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC && PQexitPipelineMode(Conn))
            Broken = false;
        else if (piped.Ok())
            piped.Failed = steps.size();
        return piped;
    }

    bool Send(const Step& step)
    {
        const int count = int(step.Values.size());
        switch (step.What) {
        case Step::Query:
            return PQsendQueryParams(Conn, step.Text.c_str(), count, nullptr, step.Values.data(), nullptr, nullptr, 0);
        case Step::Prepare: return PQsendPrepare(Conn, step.Name.c_str(), step.Text.c_str(), count, nullptr);
        case Step::Describe: return PQsendDescribePrepared(Conn, step.Name.c_str());
        case Step::Run:
            return PQsendQueryPrepared(Conn, step.Name.c_str(), count, step.Values.data(), nullptr, nullptr, 0);
        }
        return false;
    }

    // What the server says of the transaction, where nothing waits to be sent (a BEGIN waiting is not seen there).
    void SyncDepth()
    {
        if (!Waits.empty())
            return;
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
        ++Runs;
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

    // Runs what follows in the transaction as the role of the access, under the time limit of outside text: the
    // settings of SET LOCAL, made in one statement.
    std::vector<std::string> ConfineSteps(DbAccess access) const
    {
        std::string sql = "SELECT pg_catalog.set_config('role', '" +
                          std::string(access == DbAccess::Read ? PgReadRole : PgWriteRole) + "', true)";
        if (access == DbAccess::Read)
            sql += ", pg_catalog.set_config('transaction_read_only', 'on', true)";
        sql += ", pg_catalog.set_config('statement_timeout', '" + std::to_string(OutsideLimitMs()) + "', true)";
        return {sql};
    }

    // What ends ConfineSteps for the rest of the transaction.
    static std::vector<std::string> UnconfineSteps()
    {
        return {"SELECT pg_catalog.set_config('role', 'none', true), "
                "pg_catalog.set_config('statement_timeout', '0', true)"};
    }

    // Open on the server, or begun and waiting to be sent.
    bool InTransaction() const { return !Waits.empty() || PQtransactionStatus(Conn) != PQTRANS_IDLE; }

    std::string NewName() { return "yr_s" + std::to_string(++Serial); }

    // A change's form that fails where it changed other rows than it must (PrepareOnServer): the transaction then
    // aborts, and a commit sent with it does not happen.
    static std::string CheckedName(const std::string& name) { return name + "_checked"; }

    // The statement goes with the next pipeline; a few are let go of together when none comes.
    void Deallocate(const std::string& name, bool checked = false)
    {
        Unused.push_back(name);
        if (checked)
            Unused.push_back(CheckedName(name));
        if (Unused.size() >= kMostUnused && PQstatus(Conn) == CONNECTION_OK && !g_ending &&
            PQtransactionStatus(Conn) != PQTRANS_INERROR)
            FlushUnused();
    }

    void FlushUnused()
    {
        SendWaiting();
        std::string sql;
        for (const std::string& name : std::exchange(Unused, {}))
            sql += "DEALLOCATE " + name + "; ";
        if (!sql.empty())
            PQclear(PQexec(Conn, sql.c_str()));
    }

    static constexpr std::size_t kMostUnused = 16;

    // The idle statement prepared for key, taken out; its name is empty when there is none.
    Idle TakeIdle(const std::string& key)
    {
        for (auto it = IdleList.begin(); it != IdleList.end(); ++it) {
            if (it->Key != key)
                continue;
            Idle idle = std::move(*it);
            IdleList.erase(it);
            return idle;
        }
        return {};
    }

    void GiveBack(Idle idle, std::uint64_t generation)
    {
        if (generation != Generation || Options.StatementCacheSize == 0) {
            Deallocate(idle.Name, idle.Checked);
            return;
        }
        IdleList.push_front(std::move(idle));
        if (IdleList.size() <= Options.StatementCacheSize)
            return;
        Deallocate(IdleList.back().Name, IdleList.back().Checked);
        IdleList.pop_back();
    }

    // After a change of what the dialect means (attached names, company database) every cached translation is stale.
    void ClearIdle()
    {
        for (const Idle& idle : IdleList) {
            Unused.push_back(idle.Name);
            if (idle.Checked)
                Unused.push_back(CheckedName(idle.Name));
        }
        IdleList.clear();
        ++Generation;
        if (!Unused.empty() && PQstatus(Conn) == CONNECTION_OK && !g_ending &&
            PQtransactionStatus(Conn) != PQTRANS_INERROR)
            FlushUnused();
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

// Bumped by every schema script of this process: kept connections prepared before it prepare afresh.
inline std::atomic<std::uint64_t> g_schemaSerial{0};

// The open connections, so that an ending process can cancel what they run.
inline std::mutex g_openLock;
inline std::unordered_set<PgCore*> g_open;

// How a confined statement runs: as the role without rights beyond its access, read-only for reads, under the
// time limit; inside a savepoint when a transaction is open, else in a transaction of its own. Reads leave
// nothing behind; a write that succeeded keeps its changes in the caller's transaction, the role and limits do
// not. One round trip: `before` (unconfined, such as the statement's preparation), the scope's beginning, `body`
// and its end; a failure skips what follows it (the server's rule for a pipeline), and what the scope began is
// undone before the caller sees the failure. bodyAt receives the index of body's first result.
inline PgCore::Piped RunConfined(PgCore& core, DbAccess access, std::vector<PgCore::Step> before,
                                 std::vector<PgCore::Step> body, std::size_t& bodyAt)
{
    const bool nested = core.InTransaction();
    std::vector<PgCore::Step> steps = std::move(before);
    const std::size_t beginAt = steps.size();
    const char* begin = nested ? "SAVEPOINT yr_confined" : access == DbAccess::Read ? "BEGIN READ ONLY" : "BEGIN";
    steps.push_back(PgCore::QueryStep(begin));
    for (std::string& sql : core.ConfineSteps(access))
        steps.push_back(PgCore::QueryStep(std::move(sql)));
    bodyAt = steps.size();
    for (PgCore::Step& step : body)
        steps.push_back(std::move(step));
    const bool keep = access == DbAccess::Write;
    if (!nested) {
        steps.push_back(PgCore::QueryStep(keep ? "COMMIT" : "ROLLBACK"));
    } else if (keep) {
        for (std::string& sql : PgCore::UnconfineSteps())
            steps.push_back(PgCore::QueryStep(std::move(sql)));
        steps.push_back(PgCore::QueryStep("RELEASE SAVEPOINT yr_confined"));
    } else {
        steps.push_back(PgCore::QueryStep("ROLLBACK TO SAVEPOINT yr_confined"));
        steps.push_back(PgCore::QueryStep("RELEASE SAVEPOINT yr_confined"));
    }
    PgCore::Piped piped = core.Pipeline(steps);
    const bool begun = !piped.Ok() && piped.Failed > beginAt;
    if (begun && PQstatus(core.Conn) == CONNECTION_OK && !core.Broken) {
        const char* undo = nested ? "ROLLBACK TO SAVEPOINT yr_confined; RELEASE SAVEPOINT yr_confined" : "ROLLBACK";
        if (nested || core.InTransaction())
            PQclear(PQexec(core.Conn, undo));
    }
    return piped;
}

// What PrepareOnServer answers: the statement's description and, where it ran too, its result or its failure.
struct PgPrepared {
    Result Description;
    Result Ran;
    Result RunError; // the run failed (the preparation did not)
    bool RunFailed = false;
    bool Checked = false; // a change whose checked form was prepared too (PgCore::CheckedName)
};

// Prepares text under name in one round trip: its preparation, its description and, for outside text, its plan
// under the confined role, which must read only what the policy permits; with runValues, a run of it in the same
// confined scope after the plan. A failure of the preparation or the plan raises (name then holds nothing on the
// server); a failure of the run is answered. An UPDATE or DELETE of ours gets its checked form too
// (PgCore::CheckedName), where the server takes it.
PgPrepared PrepareOnServer(PgCore& core, const std::string& name, const std::string& text, std::size_t params,
                           const PgPolicy* policy, const std::vector<const char*>* runValues = nullptr);

// A statement prepared on the server under name; cached by key when key is not empty. Without a description,
// outside text that is prepared together with its first run.
std::unique_ptr<DbStatement> MakePgStatement(std::shared_ptr<PgCore> core, std::string name, std::string key,
                                             std::string_view sql, std::string text,
                                             std::vector<std::string> paramNames,
                                             Result description, std::shared_ptr<const PgPolicy> policy,
                                             bool readOnly, bool checked = false);

} // namespace PgDetail
