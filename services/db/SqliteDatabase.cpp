#include "services/db/SqliteDatabase.h"

#include "services/db/DbText.h"
#include "services/db/SqlDialect.h"
#include "services/db/SqlFunctions.h"
#include "services/db/SqliteGate.h"
#include "services/db/SqliteIdle.h"
#include "services/db/SqlTokens.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <sys/stat.h>
#include <time.h>

using namespace SqliteDetail;

namespace {

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool StartsWithText(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// The limits of one outside statement, names in the engine's UTF-8.
struct ActivePolicy {
    DbAccess Access = DbAccess::Read;
    std::vector<std::string> Databases;
    std::vector<std::string> Tables;
};

bool Listed(const std::vector<std::string>& list, const char* name)
{
    return list.empty() ||
           (name && std::any_of(list.begin(), list.end(), [&](const std::string& item) { return SameText(item, name); }));
}

// The engine's own tables and table-valued functions (schema, pragmas, page statistics, prepared statements)
// are never outside text's to read.
bool IsEngineTable(std::string_view table)
{
    return StartsWithText(table, "sqlite_") || StartsWithText(table, "pragma_") || SameText(table, "dbstat");
}

bool TablePermitted(const ActivePolicy& policy, const char* database, const char* table)
{
    if (!table || IsEngineTable(table))
        return false;
    return Listed(policy.Databases, database) && Listed(policy.Tables, table);
}

// Why the engine was told to stop a statement.
enum class TStopReason { None, Time, Steps, Ending };

} // namespace

struct SqliteCore;

namespace {

// The open connections, so that an ending process can interrupt what they run.
std::mutex g_openLock;
std::unordered_set<SqliteCore*> g_open;

// Before the engine starts (first open in the process): each connection's page cache takes its pages from one block
// of the cache's size, made at its first page and kept while it is open. The engine's default takes all but the first
// 20 pages from the heap one by one and gives them back whenever the cache is emptied (another connection's write
// empties it at the next transaction), and the heap returned them to the system, each faulted in again at its next
// use. The engine refuses this once it has started (it was used before this layer): its default stays.
void ConfigureEngine()
{
    static const bool configured = [] {
        constexpr int kCacheKiB = 2048; // the engine's default cache size
        // No memory statistics either: their one lock would be taken by every allocation of every connection.
        return sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, -kCacheKiB) == SQLITE_OK &&
               sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    }();
    (void)configured;
}

} // namespace

struct SqliteCore {
    sqlite3* Db = nullptr;
    std::string Path; // as opened
    DbOpenOptions Options;
    SqlFunctionEnv Env;
    SqlDialectContext Dialect;
    const ActivePolicy* Policy = nullptr; // while outside text is prepared or stepped
    std::vector<std::pair<std::string, std::string>>* Reads = nullptr; // while TablesRead prepares
    int Depth = 0;
    // The gates of the main and attached files, in one order for every connection; held while Writing.
    std::vector<std::pair<AnsiString, std::shared_ptr<WriterGate>>> Gates;
    bool Writing = false;
    // A write transaction (and the savepoints opened in it) not yet begun in the engine: it begins, its turn at the
    // gates taken, when its first statement runs, so that what the caller does before that (decoding, preparing)
    // keeps no other writer waiting. Its snapshot starts there as it would at its BEGIN.
    bool BeginDue = false;
    Int64 BusySince = 0;
    // The bounds of the outside step running now.
    Int64 Deadline = 0;
    Int64 Ticks = 0;
    TStopReason Stopped = TStopReason::None;

    // Idle prepared statements by their text, most recently used first.
    using IdleList = std::list<std::pair<std::string, sqlite3_stmt*>>;
    IdleList Idle;
    std::unordered_multimap<std::string, IdleList::iterator> IdleIndex;
    std::uint64_t Generation = 0;

    ~SqliteCore()
    {
        {
            std::lock_guard lock(g_openLock);
            g_open.erase(this);
        }
        ClearIdle();
        sqlite3_close_v2(std::exchange(Db, nullptr));
        LeaveGates();
    }

    // Another connection's lock on a file: wait for a write of this process to end (or a while, for another
    // process's), until the busy time-out.
    static int BusyWait(void* data, int count)
    {
        auto& core = *static_cast<SqliteCore*>(data);
        const Int64 now = MonotonicMs();
        if (count == 0)
            core.BusySince = now;
        const Int64 left = core.Options.BusyTimeoutMs - (now - core.BusySince);
        if (ProcessEnding() || left <= 0)
            return 0;
        const Int64 slice = std::min<Int64>(left, Int64(1) << std::min(count, 4));
        return AwaitWriteEnd(slice) ? 1 : 0;
    }

    // Takes this connection's turn at the gates of its files before a write transaction begins.
    void EnterGates()
    {
        const Int64 until = MonotonicMs() + Options.BusyTimeoutMs;
        std::size_t entered = 0;
        for (; entered < Gates.size(); ++entered) {
            bool stop = false;
            if (Gates[entered].second->Enter(until, stop))
                continue;
            for (std::size_t i = 0; i < entered; ++i)
                Gates[i].second->Leave();
            if (stop) {
                Stopped = TStopReason::Ending;
                throw EDbError(StopMessage(), SQLITE_INTERRUPT);
            }
            throw EDbError("database is locked: another connection is writing", SQLITE_BUSY);
        }
        Writing = true;
    }

    // Once the engine has ended the write transaction (committed, rolled back, or ended it after an error).
    void LeaveGates()
    {
        if (!Writing || (Db && !sqlite3_get_autocommit(Db)))
            return;
        Writing = false;
        for (auto& [name, gate] : Gates)
            gate->Leave();
        WriteEnded();
    }

    // Before a statement runs in a write transaction not yet begun: begins it, with its savepoints.
    void BeginIfDue()
    {
        if (!BeginDue)
            return;
        EnterGates();
        try {
            Control("BEGIN IMMEDIATE");
            for (int level = 1; level < Depth; ++level)
                Control("SAVEPOINT yr_sp" + std::to_string(level));
        } catch (...) {
            if (!sqlite3_get_autocommit(Db))
                sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
            LeaveGates();
            throw;
        }
        BeginDue = false;
    }

    // Replaces the engine's checkpoint at a commit that leaves the log long: it runs once the gates are left, so
    // that the writers waiting there need not wait for its copying and syncing as well.
    std::vector<std::string> CheckpointsDue;

    WriterGate* GateOfSchema(const char* schema) const
    {
        for (const auto& [name, gate] : Gates)
            if (SameText(name, schema))
                return gate.get();
        return nullptr;
    }

    // With SyncEveryCommit the engine writes a commit's log without syncing it (synchronous=NORMAL, as safe against
    // damage) and the commit is synced here: once the gates are left for a gated write, else at once.
    bool SyncCommits = false;
    std::vector<std::string> SyncsDue;

    static void AddDue(std::vector<std::string>& due, const char* schema)
    {
        if (std::find(due.begin(), due.end(), schema) == due.end())
            due.emplace_back(schema);
    }

    static int LogWritten(void* data, sqlite3*, const char* schema, int frames)
    {
        auto& core = *static_cast<SqliteCore*>(data);
        if (core.SyncCommits)
            AddDue(core.SyncsDue, schema);
        const WriterGate* gate = core.GateOfSchema(schema);
        if (frames >= WriterGate::kCheckpointFrames && (!gate || gate->CheckpointDue(frames)))
            AddDue(core.CheckpointsDue, schema);
        if (core.Writing)
            return SQLITE_OK;
        const bool synced = core.RunDueSyncs();
        core.RunDueCheckpoints();
        return synced ? SQLITE_OK : SQLITE_IOERR_FSYNC;
    }

    // False when a log could not be synced: the commit is in the log, but may not outlast a crash.
    bool RunDueSyncs()
    {
        bool synced = true;
        for (const std::string& schema : SyncsDue) {
            sqlite3_file* log = nullptr;
            if (!Db || sqlite3_file_control(Db, schema.c_str(), SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK ||
                !log)
                continue;
            WriterGate* gate = GateOfSchema(schema.c_str());
            synced = (gate ? gate->SyncLog(*log) : SyncEngineFile(*log)) && synced;
        }
        SyncsDue.clear();
        return synced;
    }

    void RunDueCheckpoints()
    {
        if (!Db)
            return;
        for (const std::string& schema : CheckpointsDue) {
            const auto checkpoint = [&] {
                int frames = 0;
                sqlite3_wal_checkpoint_v2(Db, schema.c_str(), SQLITE_CHECKPOINT_PASSIVE, &frames, nullptr);
                return frames;
            };
            if (WriterGate* gate = GateOfSchema(schema.c_str()))
                gate->RunCheckpoint(checkpoint);
            else
                checkpoint();
        }
        CheckpointsDue.clear();
    }

    void AddGate(const AnsiString& name, const char* schema)
    {
        std::shared_ptr<WriterGate> gate = GateOf(sqlite3_db_filename(Db, schema));
        if (!gate)
            return;
        Gates.emplace_back(name, std::move(gate));
        std::sort(Gates.begin(), Gates.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    }

    // Called by the engine every thousand instructions: a non-zero answer interrupts the statement.
    static int Progress(void* data)
    {
        auto& core = *static_cast<SqliteCore*>(data);
        if (ProcessEnding()) {
            core.Stopped = TStopReason::Ending;
            return 1;
        }
        if (!core.Policy)
            return 0;
        ++core.Ticks;
        if (core.Options.OutsideStepLimit > 0 && core.Ticks > core.Options.OutsideStepLimit) {
            core.Stopped = TStopReason::Steps;
            return 1;
        }
        if (core.Options.OutsideTimeLimitMs > 0 && (core.Ticks & 15) == 0 && MonotonicMs() > core.Deadline) {
            core.Stopped = TStopReason::Time;
            return 1;
        }
        return 0;
    }

    // A step of outside text starts: its bounds start again.
    void StartBounds()
    {
        Ticks = 0;
        Stopped = TStopReason::None;
        Deadline = MonotonicMs() + Options.OutsideTimeLimitMs;
    }

    // The error of an interrupted statement, in words that say why.
    AnsiString StopMessage() const
    {
        switch (Stopped) {
        case TStopReason::Time:
            return "The query was stopped: it ran longer than the server allows (" +
                   std::to_string(Options.OutsideTimeLimitMs) + " ms); narrow the condition";
        case TStopReason::Steps:
            return "The query was stopped: it needed more work than the server allows; narrow the condition";
        case TStopReason::Ending: return "The statement was stopped: the server is stopping";
        case TStopReason::None: break;
        }
        return DbTextFromUtf8(sqlite3_errmsg(Db), Env.CodePage);
    }

    [[noreturn]] void Fail(int rc) const
    {
        if (rc == SQLITE_INTERRUPT && Db)
            throw EDbError(StopMessage(), rc);
        const char* message = Db ? sqlite3_errmsg(Db) : sqlite3_errstr(rc);
        throw EDbError(DbTextFromUtf8(message, Env.CodePage), Db ? sqlite3_extended_errcode(Db) : rc);
    }

    void Check(int rc) const
    {
        if (rc != SQLITE_OK)
            Fail(rc);
    }

    // Transaction control (BEGIN, COMMIT, savepoints), kept prepared: run at every write, it is parsed once rather
    // than in every turn at the gates.
    std::unordered_map<std::string, sqlite3_stmt*> Controls;

    void Control(const std::string& sql)
    {
        sqlite3_stmt*& statement = Controls[sql];
        if (!statement) {
            const int rc = sqlite3_prepare_v3(Db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                                              nullptr);
            if (rc != SQLITE_OK) {
                Controls.erase(sql);
                Fail(rc);
            }
        }
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(statement);
            return;
        }
        const EDbError error(DbTextFromUtf8(sqlite3_errmsg(Db), Env.CodePage), sqlite3_extended_errcode(Db));
        sqlite3_reset(statement);
        throw error;
    }

    // Our own short statements: pragmas, attach and detach.
    void Exec(const std::string& sql) const
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, &error);
        if (rc == SQLITE_OK)
            return;
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw EDbError(DbTextFromUtf8(message, Env.CodePage), sqlite3_extended_errcode(Db));
    }

    sqlite3_stmt* TakeIdle(const std::string& key)
    {
        const auto found = IdleIndex.find(key);
        if (found == IdleIndex.end())
            return nullptr;
        sqlite3_stmt* statement = found->second->second;
        Idle.erase(found->second);
        IdleIndex.erase(found);
        return statement;
    }

    void GiveBack(std::string key, sqlite3_stmt* statement, std::uint64_t generation)
    {
        if (generation != Generation || Options.StatementCacheSize == 0) {
            sqlite3_finalize(statement);
            return;
        }
        Idle.emplace_front(key, statement);
        IdleIndex.emplace(std::move(key), Idle.begin());
        if (Idle.size() <= Options.StatementCacheSize)
            return;
        const auto oldest = std::prev(Idle.end());
        const auto range = IdleIndex.equal_range(oldest->first);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == oldest) {
                IdleIndex.erase(it);
                break;
            }
        }
        sqlite3_finalize(oldest->second);
        Idle.erase(oldest);
    }

    // After a change of what the dialect means (attached names, company database) every cached translation is stale.
    void ClearIdle()
    {
        for (auto& [key, statement] : Idle)
            sqlite3_finalize(statement);
        Idle.clear();
        IdleIndex.clear();
        for (auto& [sql, statement] : Controls)
            sqlite3_finalize(statement);
        Controls.clear();
        ++Generation;
    }

    // Reads the file's header, so that a file that is no database, or a damaged one, fails here: says which file.
    void ReadHeader(const AnsiString& file) const
    {
        try {
            Exec("PRAGMA schema_version");
        } catch (const EDbError& e) {
            throw EDbError(e.Message() + ": " + file, e.ErrorCode);
        }
    }

    // Whether the connection is as a new one would be once its attached databases are detached: no transaction or
    // statement under way, no temporary objects, a process that goes on.
    bool Resting() const
    {
        if (ProcessEnding() || !Db || Writing || Depth > 0 || !sqlite3_get_autocommit(Db))
            return false;
        for (sqlite3_stmt* statement = sqlite3_next_stmt(Db, nullptr); statement;
             statement = sqlite3_next_stmt(Db, statement))
            if (sqlite3_stmt_busy(statement))
                return false;
        sqlite3_stmt* temporary = nullptr;
        if (sqlite3_prepare_v2(Db, "SELECT 1 FROM temp.sqlite_master", -1, &temporary, nullptr) != SQLITE_OK)
            return false;
        const bool none = sqlite3_step(temporary) == SQLITE_DONE;
        sqlite3_finalize(temporary);
        return none;
    }

    // An error that the engine answers by rolling the whole transaction back leaves no savepoints behind.
    void SyncDepth()
    {
        if (Depth > 0 && !BeginDue && sqlite3_get_autocommit(Db))
            Depth = 0;
        LeaveGates();
    }
};

namespace {

class PolicyScope {
public:
    PolicyScope(SqliteCore& core, const ActivePolicy* policy) : m_core(core), m_saved(core.Policy)
    {
        m_core.Policy = policy;
    }
    ~PolicyScope() { m_core.Policy = m_saved; }
    PolicyScope(const PolicyScope&) = delete;
    PolicyScope& operator=(const PolicyScope&) = delete;

private:
    SqliteCore& m_core;
    const ActivePolicy* m_saved;
};

// Every action of outside text is checked, also those the engine reports as done inside a view, a trigger or a
// common table expression: the last is the client's own text, named as the client likes.
int Authorize(void* data, int action, const char* arg3, const char* arg4, const char* database, const char*)
{
    auto* core = static_cast<SqliteCore*>(data);
    if (core->Reads && action == SQLITE_READ && arg3)
        core->Reads->emplace_back(database ? database : "main", arg3);
    const ActivePolicy* policy = core->Policy;
    if (!policy)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT: return SQLITE_OK;
    case SQLITE_READ: return TablePermitted(*policy, database, arg3) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION: return arg4 && IsPermittedSqlFunction(arg4) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return policy->Access == DbAccess::Write && TablePermitted(*policy, database, arg3) ? SQLITE_OK : SQLITE_DENY;
    default: return SQLITE_DENY;
    }
}

class SqliteStatement final : public DbStatement {
public:
    SqliteStatement(std::shared_ptr<SqliteCore> core, sqlite3_stmt* statement, std::string_view sql, bool cacheable,
                    std::shared_ptr<const ActivePolicy> policy)
        : m_core(std::move(core)), m_statement(statement), m_sql(sql), m_cacheable(cacheable),
          m_generation(m_core->Generation), m_policy(std::move(policy)), m_bound(size_t(sqlite3_bind_parameter_count(statement)))
    {
    }

    ~SqliteStatement() override
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        if (m_cacheable)
            m_core->GiveBack(m_sql, m_statement, m_generation);
        else
            sqlite3_finalize(m_statement);
    }

    const AnsiString& Sql() const override { return m_sql; }
    int ParamCount() const override { return static_cast<int>(m_bound.size()); }

    int ParamIndex(std::string_view name) const override
    {
        const std::string utf8 = DbTextToUtf8(name, m_core->Env.CodePage);
        if (!utf8.empty() && (utf8[0] == ':' || utf8[0] == '@' || utf8[0] == '$'))
            return sqlite3_bind_parameter_index(m_statement, utf8.c_str());
        for (const char* prefix : {":", "@", "$"})
            if (const int index = sqlite3_bind_parameter_index(m_statement, (prefix + utf8).c_str()))
                return index;
        return 0;
    }

    // A value bound again at its place (a column's value repeated from row to row) is not bound again: the engine
    // keeps a statement's values across resets.
    void BindNull(int index) override
    {
        if (Holds(index, Bound::Null, 0))
            return;
        NoteBound(index, Bound::Null, 0, sqlite3_bind_null(m_statement, index));
    }

    void BindInt64(int index, Int64 value) override
    {
        const auto bits = static_cast<std::uint64_t>(value);
        if (Holds(index, Bound::Integer, bits))
            return;
        NoteBound(index, Bound::Integer, bits, sqlite3_bind_int64(m_statement, index, value));
    }

    void BindFloat(int index, double value) override
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        if (Holds(index, Bound::Float, bits))
            return;
        NoteBound(index, Bound::Float, bits, sqlite3_bind_double(m_statement, index, value));
    }

    // The converted text is kept with the statement, so the engine need not copy it; the same code-page text
    // bound again at its place is neither converted nor bound again.
    void BindText(int index, std::string_view text) override
    {
        if (index < 1 || index > ParamCount())
            return CheckBind(SQLITE_RANGE);
        Bound& bound = m_bound[size_t(index - 1)];
        if (bound.As == Bound::Text && text == (bound.Ascii ? std::string_view(bound.Utf8) : bound.Source))
            return;
        bound.As = Bound::Unknown;
        if (IsAsciiText(text)) {
            bound.Utf8.assign(text);
            bound.Ascii = true;
        } else if (bound.Ascii || text != bound.Source) {
            DbTextToUtf8(text, m_core->Env.CodePage, bound.Utf8);
            bound.Source.assign(text);
            bound.Ascii = false;
        }
        const std::string& utf8 = bound.Utf8;
        CheckBind(sqlite3_bind_text64(m_statement, index, utf8.data(), utf8.size(), SQLITE_STATIC, SQLITE_UTF8));
        bound.As = Bound::Text;
    }

    void BindBlob(int index, const DbBlob& bytes) override
    {
        NoteBound(index, Bound::Unknown, 0,
             sqlite3_bind_blob64(m_statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    }

    void ClearBindings() override
    {
        sqlite3_clear_bindings(m_statement);
        for (Bound& bound : m_bound)
            bound.As = Bound::Unknown;
    }

    bool Step() override
    {
        m_core->BeginIfDue();
        PolicyScope scope(*m_core, m_policy.get());
        if (m_policy)
            m_core->StartBounds();
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            if (!m_core->Writing && !sqlite3_stmt_readonly(m_statement) && sqlite3_get_autocommit(m_core->Db))
                WriteEnded(); // a write of its own, without a transaction, let go of the file
            return false;
        }
        const EDbError error(rc == SQLITE_INTERRUPT
                                 ? m_core->StopMessage()
                                 : DbTextFromUtf8(sqlite3_errmsg(m_core->Db), m_core->Env.CodePage),
                             sqlite3_extended_errcode(m_core->Db));
        sqlite3_reset(m_statement);
        m_core->SyncDepth();
        throw error;
    }

    void Reset() override { sqlite3_reset(m_statement); }

    Int64 Execute() override
    {
        while (Step()) {
        }
        const Int64 changed = sqlite3_changes64(m_core->Db);
        Reset();
        return changed;
    }

    // The engine steps as far as it is asked anyway.
    void SetFetchRows(int) override {}
    bool ReadOnly() const override { return sqlite3_stmt_readonly(m_statement) != 0; }

    int ColumnCount() const override { return sqlite3_column_count(m_statement); }

    const DbColumn& Column(int index) const override
    {
        Describe();
        if (index < 0 || index >= static_cast<int>(m_columns.size()))
            throw EDatabaseError("Column index " + std::to_string(index) + " out of range");
        return m_columns[index];
    }

    DbValueType ValueType(int index) const override
    {
        switch (sqlite3_column_type(m_statement, index)) {
        case SQLITE_INTEGER: return DbValueType::Integer;
        case SQLITE_FLOAT: return DbValueType::Float;
        case SQLITE_TEXT: return DbValueType::Text;
        case SQLITE_BLOB: return DbValueType::Blob;
        default: return DbValueType::Null;
        }
    }

    bool IsNull(int index) const override { return sqlite3_column_type(m_statement, index) == SQLITE_NULL; }
    Int64 AsInt64(int index) const override { return sqlite3_column_int64(m_statement, index); }
    double AsFloat(int index) const override { return sqlite3_column_double(m_statement, index); }

    // The text last read at each column is kept converted: a value repeated from row to row is not converted
    // again.
    AnsiString AsText(int index) const override
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        if (!text)
            return {};
        return AnsiString(CodePageText(index, std::string_view(text, size_t(sqlite3_column_bytes(m_statement, index)))));
    }

    // The column's value once (sqlite3_column_value), rather than a call for its type and another for its value.
    DbRawValue RawValue(int index, std::string&) const override
    {
        sqlite3_value* value = sqlite3_column_value(m_statement, index);
        DbRawValue raw;
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            raw.Type = DbValueType::Integer;
            raw.Integer = sqlite3_value_int64(value);
            break;
        case SQLITE_FLOAT:
            raw.Type = DbValueType::Float;
            raw.Float = sqlite3_value_double(value);
            break;
        case SQLITE_TEXT: {
            raw.Type = DbValueType::Text;
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            raw.Bytes = CodePageText(index, std::string_view(text ? text : "", size_t(sqlite3_value_bytes(value))));
            break;
        }
        case SQLITE_BLOB:
            raw.Type = DbValueType::Blob;
            raw.Bytes = std::string_view(static_cast<const char*>(sqlite3_value_blob(value)),
                                         size_t(sqlite3_value_bytes(value)));
            break;
        default:
            break;
        }
        return raw;
    }

    DbBlob AsBlob(int index) const override
    {
        const auto* bytes = static_cast<const Byte*>(sqlite3_column_blob(m_statement, index));
        return bytes ? DbBlob(bytes, bytes + sqlite3_column_bytes(m_statement, index)) : DbBlob();
    }

private:
    struct Bound {
        enum TAs : char { Unknown, Null, Integer, Float, Text } As = Unknown;
        bool Ascii = false;          // a text that passes unconverted: Utf8 is its code-page text too
        std::uint64_t Number = 0;    // an integer's or a float's bits
        std::string Source;          // a text that is not ASCII, in the code page
        std::string Utf8;
    };

    bool Holds(int index, Bound::TAs as, std::uint64_t number) const
    {
        if (index < 1 || index > ParamCount())
            return false;
        const Bound& bound = m_bound[size_t(index - 1)];
        return bound.As == as && bound.Number == number;
    }

    // Notes what a parameter holds once the engine took it.
    void NoteBound(int index, Bound::TAs as, std::uint64_t number, int rc)
    {
        Bound* bound = index >= 1 && index <= ParamCount() ? &m_bound[size_t(index - 1)] : nullptr;
        if (bound)
            bound->As = Bound::Unknown;
        CheckBind(rc);
        if (!bound)
            return;
        bound->As = as;
        bound->Number = number;
    }

    void CheckBind(int rc) const
    {
        if (rc == SQLITE_RANGE)
            throw EDbError("Parameter index out of range in: " + m_sql, rc);
        m_core->Check(rc);
    }

    // A text read at a column in the code page: ASCII as it is; others converted, the last one kept, so that a value
    // repeated from row to row is not converted again.
    std::string_view CodePageText(int index, std::string_view utf8) const
    {
        if (IsAsciiText(utf8))
            return utf8;
        if (size_t(index) >= m_readTexts.size())
            m_readTexts.resize(size_t(index) + 1);
        ReadText& read = m_readTexts[size_t(index)];
        if (utf8 != read.Utf8) {
            read.Source = DbTextFromUtf8(utf8, m_core->Env.CodePage);
            read.Utf8.assign(utf8);
        }
        return read.Source;
    }

    AnsiString FromUtf8(const char* text) const
    {
        return text ? DbTextFromUtf8(text, m_core->Env.CodePage) : AnsiString();
    }

    void Describe() const
    {
        if (m_described)
            return;
        const int count = ColumnCount();
        m_columns.clear();
        for (int i = 0; i < count; ++i) {
            DbColumn column;
            column.Name = FromUtf8(sqlite3_column_name(m_statement, i));
            column.DeclaredType = FromUtf8(sqlite3_column_decltype(m_statement, i));
            const char* database = sqlite3_column_database_name(m_statement, i);
            const char* table = sqlite3_column_table_name(m_statement, i);
            const char* origin = sqlite3_column_origin_name(m_statement, i);
            if (table && origin) {
                column.Database = FromUtf8(database);
                column.Table = FromUtf8(table);
                column.Origin = FromUtf8(origin);
                int notNull = 0, key = 0, autoIncrement = 0;
                if (sqlite3_table_column_metadata(m_core->Db, database, table, origin, nullptr, nullptr, &notNull, &key,
                                                  &autoIncrement) == SQLITE_OK) {
                    column.Required = notNull != 0;
                    column.Key = key != 0;
                }
            }
            DescribeDeclaredType(column);
            m_columns.push_back(std::move(column));
        }
        m_described = true;
    }

    std::shared_ptr<SqliteCore> m_core;
    sqlite3_stmt* m_statement;
    AnsiString m_sql;
    bool m_cacheable;
    std::uint64_t m_generation;
    std::shared_ptr<const ActivePolicy> m_policy;
    std::vector<Bound> m_bound;
    // The last non-ASCII text read at each column.
    struct ReadText {
        AnsiString Source;
        std::string Utf8;
    };
    mutable std::vector<ReadText> m_readTexts;
    mutable std::vector<DbColumn> m_columns;
    mutable bool m_described = false;
};

struct StatementGuard {
    sqlite3_stmt* Statement = nullptr;
    ~StatementGuard() { sqlite3_finalize(Statement); }
    sqlite3_stmt* Release() { return std::exchange(Statement, nullptr); }
};

bool OnlyTrivia(std::string_view text)
{
    const auto tokens = TokenizeSql(text, SqlEncoding::Utf8);
    return std::all_of(tokens.begin(), tokens.end(), [](const SqlToken& t) { return t.IsTrivia(); });
}

// Outside text starts with the word of a statement its access permits, and every division in it is checked.
void CheckOutsideStatement(const SqlTranslation& translation, DbAccess access)
{
    const auto tokens = TokenizeSql(translation.Sql, SqlEncoding::Utf8);
    const auto first = std::find_if(tokens.begin(), tokens.end(), [](const SqlToken& t) { return !t.IsTrivia(); });
    const bool reads = first != tokens.end() && (first->IsWord("SELECT") || first->IsWord("WITH") || first->IsWord("VALUES"));
    const bool writes = first != tokens.end() && (first->IsWord("INSERT") || first->IsWord("UPDATE") ||
                                                 first->IsWord("DELETE") || first->IsWord("REPLACE"));
    if (!reads && !(writes && access == DbAccess::Write))
        throw EDatabaseError(access == DbAccess::Read ? "Only a SELECT statement is permitted here"
                                                      : "Only SELECT, INSERT, UPDATE and DELETE statements are permitted here");
    if (!translation.DivisionsChecked)
        throw EDatabaseError("A division in the statement cannot be checked");
}

void CheckAttachName(const AnsiString& name)
{
    const bool valid = !name.empty() && name.size() <= 64 &&
                       (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_') &&
                       std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    if (!valid || SameText(name, "main") || SameText(name, "temp"))
        throw EDatabaseError("'" + name + "' cannot name a database");
}

// The engine would take a file of no bytes for a new database and write one into it: a file that is there but
// empty is refused instead, unless the caller asked for a database to be created.
void CheckNotEmpty(const std::string& path, const AnsiString& file)
{
    std::error_code failed;
    if (std::filesystem::is_regular_file(path, failed) && std::filesystem::file_size(path, failed) == 0 && !failed)
        throw EDbError("The database file is empty, not a database: " + file, SQLITE_NOTADB);
}

std::string QuoteName(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

} // namespace

void AbandonSqliteCore(SqliteCore& core)
{
    core.ClearIdle();
    core.Db = nullptr;
}

namespace {

// A kept connection of the file, checked as a new one is; null when none is fit for use.
std::shared_ptr<SqliteCore> ReuseIdle(const std::string& path, const AnsiString& file, const DbOpenOptions& options)
{
    std::shared_ptr<SqliteCore> core =
        TIdleSqliteConnections::Keepable(options) ? TIdleSqliteConnections::Instance().Take(path, options) : nullptr;
    if (!core)
        return nullptr;
    core->ReadHeader(file);
    core->Exec("PRAGMA foreign_keys=ON");
    if (core->Dialect.CompanyDatabase != options.CompanyDatabase) {
        core->Dialect.CompanyDatabase = options.CompanyDatabase;
        core->ClearIdle();
    }
    core->Depth = 0;
    core->BeginDue = false;
    core->Stopped = TStopReason::None;
    return core;
}

} // namespace

SqliteConnection::SqliteConnection(const AnsiString& file, const DbOpenOptions& options)
{
    const std::string path = DbTextToUtf8(file, options.CodePage);
    if (!options.Create)
        CheckNotEmpty(path, file);
    m_core = ReuseIdle(path, file, options);
    if (m_core)
        return;
    m_core = std::make_shared<SqliteCore>();
    SqliteCore& core = *m_core;
    core.Path = path;
    core.Options = options;
    core.Env.CodePage = options.CodePage;
    core.Env.Clock = options.Clock;
    core.Dialect.CompanyDatabase = options.CompanyDatabase;
    core.Dialect.MainName = options.Name;

    const int flags = (options.ReadOnly ? SQLITE_OPEN_READONLY
                                        : SQLITE_OPEN_READWRITE | (options.Create ? SQLITE_OPEN_CREATE : 0)) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    ConfigureEngine();
    const int rc = sqlite3_open_v2(path.c_str(), &core.Db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = core.Db ? sqlite3_errmsg(core.Db) : sqlite3_errstr(rc);
        throw EDbError(DbTextFromUtf8(message, options.CodePage) + ": " + file, rc);
    }
    sqlite3_busy_handler(core.Db, &SqliteCore::BusyWait, &core);
    sqlite3_wal_hook(core.Db, &SqliteCore::LogWritten, &core);
    core.ReadHeader(file);
    sqlite3_db_config(core.Db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(core.Db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(core.Db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(core.Db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    if (options.Wal && !options.ReadOnly) {
        core.Exec("PRAGMA journal_mode=WAL");
        core.Exec("PRAGMA synchronous=NORMAL");
        core.SyncCommits = options.SyncEveryCommit;
    }
    core.Exec("PRAGMA foreign_keys=ON");
    RegisterSqlFunctions(core.Db, &core.Env);
    sqlite3_set_authorizer(core.Db, Authorize, &core);
    sqlite3_progress_handler(core.Db, 1000, &SqliteCore::Progress, &core);
    core.AddGate("main", "main");
    std::lock_guard lock(g_openLock);
    g_open.insert(&core);
}

void InterruptDatabaseWork()
{
    MarkProcessEnding();
    {
        std::lock_guard lock(g_openLock);
        for (SqliteCore* core : g_open)
            sqlite3_interrupt(core->Db);
    }
    WakeWaiters();
}

// A connection that rests, its statements all ended, is kept open for the next open of its file (SqliteIdle.h), its
// log first copied into the file and emptied, as a close would: a file put in its place later finds no stale log.
SqliteConnection::~SqliteConnection()
{
    if (m_core.use_count() != 1 || !TIdleSqliteConnections::Keepable(m_core->Options) || !m_core->Resting())
        return;
    try {
        while (!m_core->Dialect.Attached.empty())
            Detach(m_core->Dialect.Attached.back());
    } catch (const Exception&) {
        return;
    }
    SqliteCore& core = *m_core;
    // Without waiting: where another connection uses the file the log stays, as it would after a close.
    sqlite3_busy_handler(core.Db, nullptr, nullptr);
    sqlite3_wal_checkpoint_v2(core.Db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_handler(core.Db, &SqliteCore::BusyWait, &core);
    WriteEnded(); // a writer that met the checkpoint's lock need not wait out its slice
    TIdleSqliteConnections::Instance().Keep(core.Path, core.Options, std::move(m_core));
}

std::unique_ptr<DbStatement> SqliteConnection::Prepare(std::string_view sql, const DbConfinement& confinement)
{
    SqliteCore& core = *m_core;
    const bool own = confinement.Access == DbAccess::Full;
    if (own) {
        if (sqlite3_stmt* cached = core.TakeIdle(std::string(sql)))
            return std::make_unique<SqliteStatement>(m_core, cached, sql, true, nullptr);
    }

    const SqlTranslation translation = ::TranslateSql(DbTextToUtf8(sql, core.Env.CodePage), core.Dialect);
    std::shared_ptr<ActivePolicy> policy;
    if (!own) {
        CheckOutsideStatement(translation, confinement.Access);
        policy = std::make_shared<ActivePolicy>();
        policy->Access = confinement.Access;
        for (const AnsiString& name : confinement.Databases)
            policy->Databases.push_back(DbTextToUtf8(name, core.Env.CodePage));
        for (const AnsiString& name : confinement.Tables)
            policy->Tables.push_back(DbTextToUtf8(name, core.Env.CodePage));
    }

    PolicyScope scope(core, policy.get());
    StatementGuard guard;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(core.Db, translation.Sql.data(), static_cast<int>(translation.Sql.size()),
                                      own ? SQLITE_PREPARE_PERSISTENT : 0, &guard.Statement, &tail);
    if (rc != SQLITE_OK)
        core.Fail(rc);
    if (!guard.Statement)
        throw EDatabaseError("The statement is empty");
    if (!OnlyTrivia(std::string_view(tail, translation.Sql.data() + translation.Sql.size() - tail)))
        throw EDatabaseError("Only one statement may be given");
    if (confinement.Access == DbAccess::Read && !sqlite3_stmt_readonly(guard.Statement))
        throw EDatabaseError("Only a statement that reads is permitted here");
    return std::make_unique<SqliteStatement>(m_core, guard.Release(), sql, own, policy);
}

std::vector<std::pair<AnsiString, AnsiString>> SqliteConnection::TablesRead(std::string_view sql)
{
    SqliteCore& core = *m_core;
    const Cardinal codePage = core.Env.CodePage;
    const SqlTranslation translation = ::TranslateSql(DbTextToUtf8(sql, codePage), core.Dialect);
    std::vector<std::pair<std::string, std::string>> reads;
    core.Reads = &reads;
    StatementGuard guard;
    const int rc = sqlite3_prepare_v3(core.Db, translation.Sql.data(), static_cast<int>(translation.Sql.size()), 0,
                                      &guard.Statement, nullptr);
    core.Reads = nullptr;
    if (rc != SQLITE_OK)
        core.Fail(rc);
    std::vector<std::pair<AnsiString, AnsiString>> tables;
    for (const auto& [database, table] : reads) {
        std::pair<AnsiString, AnsiString> entry{DbTextFromUtf8(database, codePage), DbTextFromUtf8(table, codePage)};
        if (std::find(tables.begin(), tables.end(), entry) == tables.end())
            tables.push_back(std::move(entry));
    }
    return tables;
}

AnsiString SqliteConnection::TranslateSql(std::string_view sql) const
{
    const Cardinal codePage = m_core->Env.CodePage;
    return DbTextFromUtf8(::TranslateSql(DbTextToUtf8(sql, codePage), m_core->Dialect).Sql, codePage);
}

void SqliteConnection::ExecScript(std::string_view script)
{
    SqliteCore& core = *m_core;
    const std::string utf8 = DbTextToUtf8(script, core.Env.CodePage);
    core.BeginIfDue();
    const char* next = utf8.c_str();
    const char* end = utf8.c_str() + utf8.size();
    while (next < end) {
        StatementGuard guard;
        const int rc = sqlite3_prepare_v3(core.Db, next, static_cast<int>(end - next), 0, &guard.Statement, &next);
        if (rc != SQLITE_OK)
            core.Fail(rc);
        if (!guard.Statement)
            continue;
        int step = SQLITE_ROW;
        while (step == SQLITE_ROW)
            step = sqlite3_step(guard.Statement);
        if (step != SQLITE_DONE) {
            core.SyncDepth();
            core.Fail(step);
        }
    }
}

void SqliteConnection::Attach(const AnsiString& name, const AnsiString& file, bool create)
{
    CheckAttachName(name);
    if (IsAttached(name))
        throw EDatabaseError("A database is already attached as '" + name + "'");
    const std::string path = DbTextToUtf8(file, m_core->Env.CodePage);
    std::error_code ignored;
    if (!create && !std::filesystem::exists(path, ignored))
        throw EDatabaseError("The database file '" + file + "' does not exist");
    if (!create)
        CheckNotEmpty(path, file);
    {
        auto statement = Prepare("ATTACH DATABASE ?1 AS " + name);
        statement->BindText(1, file);
        statement->Execute();
    }
    m_core->Dialect.Attached.push_back(name);
    m_core->ClearIdle();
    m_core->AddGate(name, DbTextToUtf8(name, m_core->Env.CodePage).c_str());
    if (m_core->Options.Wal && !m_core->Options.ReadOnly)
        m_core->Exec("PRAGMA " + name + ".journal_mode=WAL");
}

void SqliteConnection::Detach(const AnsiString& name)
{
    CheckAttachName(name);
    auto& attached = m_core->Dialect.Attached;
    const auto found =
        std::find_if(attached.begin(), attached.end(), [&](const AnsiString& item) { return SameText(item, name); });
    if (found == attached.end())
        throw EDatabaseError("No database is attached as '" + name + "'");
    m_core->BeginIfDue();
    m_core->ClearIdle();
    m_core->Exec("DETACH DATABASE " + name);
    attached.erase(found);
    auto& gates = m_core->Gates;
    gates.erase(std::remove_if(gates.begin(), gates.end(), [&](const auto& gate) { return SameText(gate.first, name); }),
                gates.end());
}

bool SqliteConnection::IsAttached(std::string_view name) const
{
    const auto& attached = m_core->Dialect.Attached;
    return std::any_of(attached.begin(), attached.end(), [&](const AnsiString& item) { return SameText(item, name); });
}

const AnsiString& SqliteConnection::CompanyDatabase() const { return m_core->Dialect.CompanyDatabase; }

void SqliteConnection::SetCompanyDatabase(const AnsiString& name)
{
    if (m_core->Dialect.CompanyDatabase == name)
        return;
    m_core->Dialect.CompanyDatabase = name;
    m_core->ClearIdle();
}

void SqliteConnection::BeginTransaction(DbTxKind kind)
{
    SqliteCore& core = *m_core;
    core.SyncDepth();
    if (core.BeginDue) {
        // Its savepoint is made with the transaction's BEGIN.
    } else if (core.Depth > 0) {
        core.Control("SAVEPOINT yr_sp" + std::to_string(core.Depth));
    } else if (kind == DbTxKind::Read) {
        core.Control("BEGIN DEFERRED");
    } else {
        core.BeginDue = true;
    }
    ++core.Depth;
}

void SqliteConnection::CommitTransaction()
{
    SqliteCore& core = *m_core;
    core.SyncDepth();
    if (core.Depth == 0)
        throw EDatabaseError("No transaction is open: the database may have rolled it back after an error");
    if (core.BeginDue) {
        // Nothing ran: nothing to commit.
        core.BeginDue = --core.Depth > 0;
        return;
    }
    if (core.Depth == 1)
        core.Control("COMMIT");
    else
        core.Control("RELEASE yr_sp" + std::to_string(core.Depth - 1));
    --core.Depth;
    core.LeaveGates();
    if (!core.RunDueSyncs())
        throw EDbError("The commit was written but the disk did not confirm it: " + core.Path, SQLITE_IOERR_FSYNC);
    core.RunDueCheckpoints();
}

void SqliteConnection::RollbackTransaction()
{
    SqliteCore& core = *m_core;
    core.SyncDepth();
    if (core.Depth == 0)
        return;
    --core.Depth;
    if (core.BeginDue) {
        core.BeginDue = core.Depth > 0;
        return;
    }
    if (core.Depth == 0) {
        core.Control("ROLLBACK");
        core.LeaveGates();
        return;
    }
    const std::string savepoint = "yr_sp" + std::to_string(core.Depth);
    core.Control("ROLLBACK TO " + savepoint);
    core.Control("RELEASE " + savepoint);
}

int SqliteConnection::TransactionDepth() const
{
    m_core->SyncDepth();
    return m_core->Depth;
}

bool SqliteConnection::TableExists(std::string_view table, std::string_view database)
{
    auto statement = Prepare("SELECT 1 FROM " + QuoteName(database) +
                             ".sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE");
    statement->BindText(1, table);
    const bool found = statement->Step();
    statement->Reset();
    return found;
}

std::vector<DbColumn> SqliteConnection::TableColumns(std::string_view table, std::string_view database)
{
    auto statement = Prepare("SELECT * FROM " + QuoteName(database) + "." + QuoteName(table));
    std::vector<DbColumn> columns;
    for (int i = 0; i < statement->ColumnCount(); ++i)
        columns.push_back(statement->Column(i));
    return columns;
}

Int64 SqliteConnection::LastInsertId() const { return sqlite3_last_insert_rowid(m_core->Db); }

Int64 SqliteConnection::Changes() const { return sqlite3_changes64(m_core->Db); }

Cardinal SqliteConnection::CodePage() const { return m_core->Env.CodePage; }

sqlite3* SqliteConnection::Handle() const { return m_core->Db; }

std::unique_ptr<DbConnection> OpenSqliteDatabase(const AnsiString& file, const DbOpenOptions& options)
{
    return std::make_unique<SqliteConnection>(file, options);
}
