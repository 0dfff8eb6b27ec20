#include "services/db/PgDatabase.h"

#include "services/db/DbText.h"
#include "services/db/SqlDialect.h"
#include "services/db/SqlFunctions.h"
#include "services/db/SqlTokens.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

const char* const PgReadRole = "yr_confined_read";
const char* const PgWriteRole = "yr_confined_write";
const char* const PgSystemSchema = "yr_system";

namespace {

// Type identifiers of the server's built-in types (pg_type.oid).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kNumeric = 1700;

// The engine-neutral error codes this layer reports (SQLite's numbers, which clients already know).
constexpr Integer kError = 1, kBusy = 5, kReadOnly = 8, kInterrupt = 9, kConstraint = 19, kAuth = 23,
                  kConstraintPrimaryKey = 1555, kConstraintUnique = 2067, kConstraintNotNull = 1299;

std::atomic<bool> g_ending{false};

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

std::string QuoteIdent(std::string_view name)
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
Integer CodeOf(const std::string& state)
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
std::string MessageOf(const std::string& state, const std::string& message)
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

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The tables of a plan (EXPLAIN ... FORMAT JSON): each "Relation Name" with the "Schema" that follows it.
std::vector<std::pair<std::string, std::string>> PlanRelations(const std::string& plan)
{
    std::vector<std::pair<std::string, std::string>> relations;
    const auto valueAt = [&](std::size_t at) {
        const std::size_t open = plan.find('"', plan.find(':', at) + 1);
        const std::size_t close = plan.find('"', open + 1);
        return open == std::string::npos || close == std::string::npos ? std::string()
                                                                       : plan.substr(open + 1, close - open - 1);
    };
    for (std::size_t at = plan.find("\"Relation Name\""); at != std::string::npos;
         at = plan.find("\"Relation Name\"", at + 1)) {
        const std::size_t schema = plan.find("\"Schema\"", at);
        relations.emplace_back(schema == std::string::npos ? std::string() : valueAt(schema), valueAt(at));
    }
    return relations;
}

// Words that stand before "(" without calling a function.
bool IsStructuralWord(const SqlToken& token)
{
    static const char* const words[] = {
        "ALL",   "AND",     "ANY",    "ARRAY",  "AS",      "BETWEEN", "BY",        "CASE",   "CAST",   "DISTINCT",
        "ELSE",  "END",     "EXCEPT", "EXISTS", "FILTER",  "FROM",    "GROUP",     "HAVING", "ILIKE",  "IN",
        "INTERSECT", "INTO", "IS",    "JOIN",   "LIKE",    "LIMIT",   "NOT",       "OFFSET", "ON",     "OR",
        "ORDER", "OVER",    "PARTITION", "RETURNING", "ROW", "SELECT", "SET",      "SOME",   "THEN",   "UNION",
        "USING", "VALUES",  "WHEN",   "WHERE",  "WITH",    "WITHIN",  "DELETE",    "INSERT", "UPDATE", "ESCAPE",
    };
    return std::any_of(std::begin(words), std::end(words), [&](const char* word) { return token.IsWord(word); });
}

// The server's own names of permitted functions, beside the framework's list.
bool IsPermittedPgFunction(std::string_view name)
{
    static const char* const names[] = {
        "coalesce", "nullif", "greatest", "least",   "char_length", "octet_length", "strpos", "stddev_samp",
        "stddev_pop", "var_samp", "var_pop", "position", "extract", "to_char", "concat", "left", "right",
        "atan2", "ln",  "power", "sqrt", "exp", "floor", "ceil", "ceiling", "round", "trunc", "abs", "sign",
    };
    return IsPermittedSqlFunction(name) ||
           std::any_of(std::begin(names), std::end(names), [&](const char* known) { return SameText(known, name); });
}

// Outside text must read the same to this layer as to the server: no dollar quote, no escape or Unicode
// string (E'..', U&'..'), and calls only of permitted functions, named plainly.
void CheckPgOutsideText(const std::string& sql)
{
    const auto tokens = TokenizeSql(sql, SqlEncoding::Utf8);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken& t = tokens[i];
        if (t.Kind == SqlTokenKind::Punct && t.Text.find('$') != std::string_view::npos)
            throw EDatabaseError("A dollar-quoted text is not permitted here");
        if (t.Kind == SqlTokenKind::Unterminated)
            throw EDatabaseError("A literal, quoted name or comment is not closed");
        if (t.Kind == SqlTokenKind::Word && i + 1 < tokens.size() &&
            (tokens[i + 1].Kind == SqlTokenKind::String || tokens[i + 1].Kind == SqlTokenKind::Unterminated ||
             tokens[i + 1].IsPunct("&")))
            throw EDatabaseError("A prefixed string literal is not permitted here");
        if (t.Kind == SqlTokenKind::Punct && t.Text == "\\")
            throw EDatabaseError("A backslash is not permitted here");
        std::size_t next = i + 1;
        while (next < tokens.size() && tokens[next].IsTrivia())
            ++next;
        if (next >= tokens.size() || !tokens[next].IsPunct("("))
            continue;
        if (t.Kind == SqlTokenKind::QuotedName)
            throw EDatabaseError("A function named in quotes is not permitted here");
        if (t.Kind != SqlTokenKind::Word || IsStructuralWord(t))
            continue;
        if (i > 0 && tokens[i - 1].IsPunct("."))
            throw EDatabaseError("A function of a schema is not permitted here: " + std::string(t.Text));
        if (!IsPermittedPgFunction(t.Text))
            throw EDatabaseError("The function " + std::string(t.Text) + " is not permitted here");
    }
}

bool FirstWordIs(const std::string& sql, std::initializer_list<const char*> words)
{
    for (const SqlToken& t : TokenizeSql(sql, SqlEncoding::Utf8)) {
        if (t.IsTrivia())
            continue;
        return std::any_of(words.begin(), words.end(), [&](const char* word) { return t.IsWord(word); });
    }
    return false;
}

bool HasWord(const std::string& sql, std::initializer_list<const char*> words)
{
    for (const SqlToken& t : TokenizeSql(sql, SqlEncoding::Utf8))
        if (std::any_of(words.begin(), words.end(), [&](const char* word) { return t.IsWord(word); }))
            return true;
    return false;
}

// The limits of one outside statement, names in the server's terms (schemas, lower-case table names).
struct PgPolicy {
    DbAccess Access = DbAccess::Read;
    std::vector<std::string> Schemas;
    std::vector<std::string> Tables;
};

// A table's origin facts, read once per connection.
struct PgTableInfo {
    std::string Schema;
    std::string Name;
    std::map<int, std::pair<std::string, bool>> Columns; // attnum -> name, NOT NULL
    std::unordered_set<int> Key;
};

} // namespace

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

    [[noreturn]] void Fail(const PGresult* result, const std::string& context = {}) const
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
        throw EDbError(DbTextFromUtf8(message + context, CodePage()), CodeOf(state));
    }

    Result Check(PGresult* raw) const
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
    Result Exec(const std::string& sql) const
    {
        CheckEnding();
        return Check(PQexec(Conn, sql.c_str()));
    }

    Result Query(const std::string& sql, const std::vector<std::string>& values) const
    {
        std::vector<const char*> pointers;
        for (const std::string& value : values)
            pointers.push_back(value.c_str());
        return Check(PQexecParams(Conn, sql.c_str(), int(values.size()), nullptr, pointers.data(), nullptr, nullptr, 0));
    }

    void SyncDepth()
    {
        if (Depth > 0 && PQtransactionStatus(Conn) == PQTRANS_IDLE)
            Depth = 0;
    }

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

namespace {

std::mutex g_openLock;
std::unordered_set<PgCore*> g_open;

} // namespace

PgCore::~PgCore()
{
    {
        std::lock_guard lock(g_openLock);
        g_open.erase(this);
        if (Cancel)
            PQfreeCancel(Cancel);
    }
    ClearIdle();
    PQfinish(Conn);
}

namespace {

// How a confined statement runs: as the role without rights beyond its access, read-only for reads, under the
// time limit; inside a savepoint when a transaction is open, else in a transaction of its own. Reads leave
// nothing behind; a write's changes stay in the caller's transaction, the role and limits do not.
class ConfinedScope {
public:
    ConfinedScope(PgCore& core, DbAccess access) : m_core(core), m_access(access), m_nested(core.InTransaction())
    {
        std::string sql = m_nested ? "SAVEPOINT yr_confined; " : access == DbAccess::Read ? "BEGIN READ ONLY; " : "BEGIN; ";
        sql += "SET LOCAL ROLE " + std::string(access == DbAccess::Read ? PgReadRole : PgWriteRole) + "; ";
        if (access == DbAccess::Read)
            sql += "SET LOCAL transaction_read_only = on; ";
        sql += "SET LOCAL statement_timeout = " + std::to_string(core.OutsideLimitMs());
        m_core.Exec(sql);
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
            m_core.Exec("SET LOCAL ROLE NONE; SET LOCAL statement_timeout = 0; RELEASE SAVEPOINT yr_confined");
        else
            m_core.Exec("ROLLBACK TO SAVEPOINT yr_confined; RELEASE SAVEPOINT yr_confined");
    }

private:
    PgCore& m_core;
    DbAccess m_access;
    bool m_nested;
    bool m_done = false;
};

class PgStatement final : public DbStatement {
public:
    PgStatement(std::shared_ptr<PgCore> core, std::string name, std::string key, std::string_view sql,
                std::vector<std::string> paramNames, Result description, std::shared_ptr<const PgPolicy> policy,
                bool readOnly)
        : m_core(std::move(core)), m_name(std::move(name)), m_key(std::move(key)), m_sql(sql),
          m_paramNames(std::move(paramNames)), m_description(std::move(description)), m_policy(std::move(policy)),
          m_readOnly(readOnly), m_generation(m_core->Generation), m_values(m_paramNames.size())
    {
    }

    ~PgStatement() override
    {
        m_result.reset();
        if (!m_key.empty())
            m_core->GiveBack(m_key, m_name, m_generation);
        else
            m_core->Deallocate(m_name);
    }

    const AnsiString& Sql() const override { return m_sql; }
    int ParamCount() const override { return static_cast<int>(m_paramNames.size()); }

    int ParamIndex(std::string_view name) const override
    {
        std::string plain = DbTextToUtf8(name, m_core->CodePage());
        if (!plain.empty() && (plain[0] == ':' || plain[0] == '@' || plain[0] == '$'))
            plain.erase(0, 1);
        for (std::size_t i = 0; i < m_paramNames.size(); ++i)
            if (!plain.empty() && m_paramNames[i] == plain)
                return static_cast<int>(i) + 1;
        return 0;
    }

    void BindNull(int index) override { Slot(index).reset(); }
    void BindInt64(int index, Int64 value) override { Slot(index) = std::to_string(value); }

    void BindFloat(int index, double value) override
    {
        if (std::isnan(value)) {
            Slot(index) = "NaN";
        } else if (std::isinf(value)) {
            Slot(index) = value > 0 ? "Infinity" : "-Infinity";
        } else {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%.17g", value);
            Slot(index) = buffer;
        }
    }

    void BindText(int index, std::string_view text) override
    {
        Slot(index) = IsAsciiText(text) ? std::string(text) : DbTextToUtf8(text, m_core->CodePage());
    }

    void BindBlob(int index, const DbBlob& bytes) override
    {
        static const char digits[] = "0123456789abcdef";
        std::string hex = "\\x";
        hex.reserve(2 + bytes.size() * 2);
        for (const Byte b : bytes) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        Slot(index) = std::move(hex);
    }

    void ClearBindings() override { std::fill(m_values.begin(), m_values.end(), std::nullopt); }

    bool Step() override
    {
        if (!m_result)
            Run();
        return ++m_row < PQntuples(m_result.get());
    }

    void Reset() override
    {
        m_result.reset();
        m_row = -1;
    }

    Int64 Execute() override
    {
        Run();
        Reset();
        return m_core->LastChanges;
    }

    bool ReadOnly() const override { return m_readOnly; }

    int ColumnCount() const override { return PQnfields(m_description.get()); }

    const DbColumn& Column(int index) const override
    {
        Describe();
        if (index < 0 || index >= static_cast<int>(m_columns.size()))
            throw EDatabaseError("Column index " + std::to_string(index) + " out of range");
        return m_columns[index];
    }

    DbValueType ValueType(int index) const override
    {
        if (IsNull(index))
            return DbValueType::Null;
        switch (PQftype(m_result.get(), index)) {
        case kBool:
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid: return DbValueType::Integer;
        case kFloat4:
        case kFloat8: return DbValueType::Float;
        case kNumeric: {
            // As SQLite keeps a whole NUMERIC value: an integer.
            const char* text = Raw(index);
            return std::strpbrk(text, ".eEN") ? DbValueType::Float : DbValueType::Integer;
        }
        case kBytea: return DbValueType::Blob;
        default: return DbValueType::Text;
        }
    }

    bool IsNull(int index) const override
    {
        CheckRow(index);
        return PQgetisnull(m_result.get(), m_row, index) != 0;
    }

    Int64 AsInt64(int index) const override
    {
        if (IsNull(index))
            return 0;
        if (PQftype(m_result.get(), index) == kBool)
            return Raw(index)[0] == 't' ? 1 : 0;
        const char* text = Raw(index);
        if (std::strpbrk(text, ".eEN"))
            return static_cast<Int64>(std::strtod(text, nullptr));
        return std::strtoll(text, nullptr, 10);
    }

    double AsFloat(int index) const override
    {
        if (IsNull(index))
            return 0;
        if (PQftype(m_result.get(), index) == kBool)
            return Raw(index)[0] == 't' ? 1 : 0;
        return std::strtod(Raw(index), nullptr);
    }

    AnsiString AsText(int index) const override
    {
        if (IsNull(index))
            return {};
        if (PQftype(m_result.get(), index) == kBool)
            return Raw(index)[0] == 't' ? "1" : "0";
        if (PQftype(m_result.get(), index) == kBytea) {
            const DbBlob bytes = AsBlob(index);
            return AnsiString(bytes.begin(), bytes.end());
        }
        const std::string_view text(Raw(index), std::size_t(PQgetlength(m_result.get(), m_row, index)));
        return IsAsciiText(text) ? AnsiString(text) : DbTextFromUtf8(text, m_core->CodePage());
    }

    DbBlob AsBlob(int index) const override
    {
        if (IsNull(index))
            return {};
        const char* text = Raw(index);
        if (PQftype(m_result.get(), index) != kBytea)
            return DbBlob(text, text + PQgetlength(m_result.get(), m_row, index));
        std::size_t length = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        if (!bytes)
            throw EDbError("A binary value could not be read", kError);
        DbBlob blob(bytes, bytes + length);
        PQfreemem(bytes);
        return blob;
    }

private:
    std::optional<std::string>& Slot(int index)
    {
        if (index < 1 || index > ParamCount())
            throw EDbError("Parameter index out of range in: " + m_sql, 25);
        return m_values[size_t(index - 1)];
    }

    const char* Raw(int index) const { return PQgetvalue(m_result.get(), m_row, index); }

    void CheckRow(int index) const
    {
        if (!m_result || m_row < 0 || m_row >= PQntuples(m_result.get()))
            throw EDatabaseError("No row to read");
        if (index < 0 || index >= PQnfields(m_result.get()))
            throw EDatabaseError("Column index " + std::to_string(index) + " out of range");
    }

    void Run()
    {
        m_core->CheckEnding();
        m_result.reset();
        m_row = -1;
        std::vector<const char*> values;
        for (const auto& value : m_values)
            values.push_back(value ? value->c_str() : nullptr);
        std::optional<ConfinedScope> scope;
        if (m_policy)
            scope.emplace(*m_core, m_policy->Access);
        Result result(PQexecPrepared(m_core->Conn, m_name.c_str(), int(values.size()), values.data(), nullptr,
                                     nullptr, 0));
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
            if (m_policy && state && std::string(state) == "57014" && !g_ending) {
                scope.reset();
                throw EDbError(m_core->StopMessage(), kInterrupt);
            }
            scope.reset();
            m_core->SyncDepth();
            m_core->Fail(result.get());
        }
        if (scope)
            scope->End(true);
        const char* changed = PQcmdTuples(result.get());
        m_core->LastChanges = changed && *changed ? std::strtoll(changed, nullptr, 10) : 0;
        m_result = std::move(result);
    }

    // The name as written in the statement where it is there ("ActivePage"), else upper case, as the tables
    // were declared.
    AnsiString Spelled(const std::string& name) const
    {
        for (const SqlToken& t : TokenizeSql(m_sql, SqlEncoding::Dbcs))
            if ((t.Kind == SqlTokenKind::Word) && SameText(t.Text, name))
                return AnsiString(t.Text);
        return DbTextFromUtf8(Upper(name), m_core->CodePage());
    }

    void Describe() const
    {
        if (m_described)
            return;
        const PGresult* d = m_description.get();
        m_columns.clear();
        for (int i = 0; i < PQnfields(d); ++i) {
            DbColumn column;
            column.Name = Spelled(PQfname(d, i));
            const Oid table = PQftable(d, i);
            const int number = PQftablecol(d, i);
            if (table != InvalidOid && number > 0) {
                const PgTableInfo& info = m_core->TableInfo(table);
                const auto found = info.Columns.find(number);
                if (found != info.Columns.end()) {
                    column.DeclaredType = TypeName(PQftype(d, i), PQfmod(d, i));
                    column.Database = m_core->DatabaseOf(info.Schema);
                    column.Table = Spelled(info.Name);
                    column.Origin = Spelled(found->second.first);
                    column.Required = found->second.second;
                    column.Key = info.Key.count(number) > 0;
                }
            }
            DescribeDeclaredType(column);
            m_columns.push_back(std::move(column));
        }
        m_described = true;
    }

    // The declared type in the words the schema scripts use.
    static AnsiString TypeName(Oid type, int modifier)
    {
        const auto sized = [&](const char* name) {
            return modifier > 4 ? AnsiString(name) + "(" + std::to_string(modifier - 4) + ")" : AnsiString(name);
        };
        switch (type) {
        case kBool: return "BOOLEAN";
        case kInt2: return "SMALLINT";
        case kInt4: return "INTEGER";
        case kInt8: return "BIGINT";
        case kFloat4: return "REAL";
        case kFloat8: return "FLOAT";
        case kBytea: return "BLOB";
        case kText: return "TEXT";
        case kVarchar: return sized("VARCHAR");
        case kBpchar: return sized("CHAR");
        case kDate: return "DATE";
        case kTimestamp: return "TIMESTAMP";
        case kNumeric:
            if (modifier < 4)
                return "NUMERIC";
            return "NUMERIC(" + std::to_string((modifier - 4) >> 16) + "," + std::to_string((modifier - 4) & 0xFFFF) + ")";
        default: return "TEXT";
        }
    }

    std::shared_ptr<PgCore> m_core;
    std::string m_name;
    std::string m_key; // empty: not cached
    AnsiString m_sql;
    std::vector<std::string> m_paramNames;
    Result m_description;
    std::shared_ptr<const PgPolicy> m_policy;
    bool m_readOnly;
    std::uint64_t m_generation;
    std::vector<std::optional<std::string>> m_values;
    Result m_result;
    int m_row = -1;
    mutable std::vector<DbColumn> m_columns;
    mutable bool m_described = false;
};

void CheckAttachName(const AnsiString& name)
{
    const bool valid = !name.empty() && name.size() <= 60 &&
                       (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_') &&
                       std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    if (!valid || SameText(name, "main") || SameText(name, "temp"))
        throw EDatabaseError("'" + name + "' cannot name a database");
}

// Outside text starts with the word of a statement its access permits, as on SQLite.
void CheckOutsideKind(const std::string& sql, DbAccess access)
{
    const bool reads = FirstWordIs(sql, {"SELECT", "WITH", "VALUES"});
    const bool writes = FirstWordIs(sql, {"INSERT", "UPDATE", "DELETE"});
    if (!reads && !(writes && access == DbAccess::Write))
        throw EDatabaseError(access == DbAccess::Read ? "Only a SELECT statement is permitted here"
                                                      : "Only SELECT, INSERT, UPDATE and DELETE statements are permitted here");
    CheckPgOutsideText(sql);
}

bool OnlyTrivia(const std::string& sql)
{
    const auto tokens = TokenizeSql(sql, SqlEncoding::Utf8);
    return std::all_of(tokens.begin(), tokens.end(), [](const SqlToken& t) { return t.IsTrivia(); });
}

std::string PlanOf(PgCore& core, const std::string& text, std::size_t params)
{
    std::vector<const char*> nulls(params, nullptr);
    const Result plan = core.Check(PQexecParams(core.Conn, ("EXPLAIN (VERBOSE, FORMAT JSON) " + text).c_str(),
                                                int(nulls.size()), nullptr, nulls.data(), nullptr, nullptr, 0));
    std::string json;
    for (int r = 0; r < PQntuples(plan.get()); ++r)
        json += PQgetvalue(plan.get(), r, 0);
    return json;
}

bool Listed(const std::vector<std::string>& list, const std::string& name)
{
    return list.empty() || std::any_of(list.begin(), list.end(), [&](const std::string& item) { return SameText(item, name); });
}

// The tables outside text reads or writes, as the server plans it under the confined role, must be permitted
// ones; the engine's own catalogs never are.
void CheckPlan(PgCore& core, const std::string& text, std::size_t params, const PgPolicy& policy)
{
    std::string plan;
    try {
        ConfinedScope scope(core, policy.Access);
        plan = PlanOf(core, text, params);
    } catch (const EDbError& e) {
        // Planning a statement is part of its work, under the same bounds.
        if (e.ErrorCode == kInterrupt && !g_ending)
            throw EDbError(core.StopMessage(), kInterrupt);
        throw;
    }
    if (policy.Access == DbAccess::Read && plan.find("\"ModifyTable\"") != std::string::npos)
        throw EDatabaseError("Only a statement that reads is permitted here");
    for (const auto& [schema, table] : PlanRelations(plan)) {
        const bool engine = schema == "pg_catalog" || schema == "information_schema" || schema.rfind("pg_", 0) == 0;
        if (engine || !Listed(policy.Schemas, schema) || !Listed(policy.Tables, table))
            throw EDbError("not authorized", kAuth);
    }
}

bool OnlyOneStatement(const std::string& sql)
{
    bool ended = false;
    for (const SqlToken& t : TokenizeSql(sql, SqlEncoding::Utf8)) {
        if (t.IsTrivia())
            continue;
        if (ended)
            return false;
        if (t.IsPunct(";"))
            ended = true;
    }
    return true;
}

std::string WithoutFinalSemicolon(std::string sql)
{
    std::size_t end = sql.size();
    while (end > 0 && (std::isspace(static_cast<unsigned char>(sql[end - 1])) || sql[end - 1] == ';'))
        --end;
    sql.resize(end);
    return sql;
}

// Schema scripts split at their top-level ";".
std::vector<std::string> SplitScript(const std::string& script)
{
    std::vector<std::string> statements;
    std::string current;
    for (const SqlToken& t : TokenizeSql(script, SqlEncoding::Utf8)) {
        if (t.IsPunct(";")) {
            statements.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += t.Text;
    }
    statements.push_back(std::move(current));
    statements.erase(std::remove_if(statements.begin(), statements.end(),
                                    [](const std::string& s) {
                                        const auto tokens = TokenizeSql(s, SqlEncoding::Utf8);
                                        return std::all_of(tokens.begin(), tokens.end(),
                                                           [](const SqlToken& t) { return t.IsTrivia(); });
                                    }),
                     statements.end());
    return statements;
}

PGconn* Connect(const PgOpenOptions& options)
{
    std::vector<std::pair<std::string, std::string>> params = options.Params;
    params.emplace_back("client_encoding", "UTF8");
    params.emplace_back("application_name", options.ApplicationName);
    params.emplace_back("connect_timeout", "10");
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : params) {
        if (value.empty())
            continue;
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (conn && PQstatus(conn) == CONNECTION_OK)
        return conn;
    const std::string message = Trimmed(conn ? PQerrorMessage(conn) : "out of memory");
    std::string where;
    for (const auto& [key, value] : options.Params)
        if ((key == "host" || key == "port" || key == "dbname" || key == "service") && !value.empty())
            where += (where.empty() ? "" : " ") + key + "=" + value;
    PQfinish(conn);
    throw EDbError("Cannot connect to the PostgreSQL database (" + where + "): " + message, kError);
}

void IgnoreNotice(void*, const char*) {}

// The roles confined statements run as, made once per server; a race with another set-up is no failure.
void EnsureConfinementRoles(PgCore& core)
{
    for (const char* role : {PgReadRole, PgWriteRole}) {
        const Result found = core.Query("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1", {role});
        if (PQntuples(found.get()) == 0) {
            Result created(PQexec(core.Conn, ("CREATE ROLE " + std::string(role) + " NOLOGIN").c_str()));
            const char* state = PQresultErrorField(created.get(), PG_DIAG_SQLSTATE);
            if (PQresultStatus(created.get()) != PGRES_COMMAND_OK && !(state && std::string(state) == "23505") &&
                !(state && std::string(state) == "42710"))
                core.Fail(created.get(), " (creating the role " + std::string(role) + ")");
        }
        core.Exec("GRANT " + std::string(role) + " TO CURRENT_USER");
    }
}

} // namespace

PgConnection::PgConnection(const PgOpenOptions& options) : m_core(std::make_shared<PgCore>())
{
    PgCore& core = *m_core;
    core.Options = options;
    core.Dialect.Engine = SqlEngine::PostgreSql;
    core.Dialect.MainSchema = options.Schema;
    core.Dialect.MainName = options.Name;
    core.Dialect.CompanyDatabase = options.CompanyDatabase;
    core.Conn = Connect(options);
    PQsetNoticeProcessor(core.Conn, IgnoreNotice, nullptr);
    core.Exec("SET search_path TO " + QuoteIdent(options.Schema) + "; SET standard_conforming_strings = on");
    const bool exists =
        PQntuples(core.Query("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1", {options.Schema}).get()) > 0;
    if (!exists && !options.Create)
        throw EDbError("The PostgreSQL database " + AnsiString(PQdb(core.Conn)) + " has no schema " + options.Schema +
                           ": run yrsetup first",
                       kError);
    if (options.Create) {
        EnsureConfinementRoles(core);
        core.Exec("CREATE SCHEMA IF NOT EXISTS " + QuoteIdent(options.Schema));
    }
    std::lock_guard lock(g_openLock);
    core.Cancel = PQgetCancel(core.Conn);
    g_open.insert(&core);
}

PgConnection::~PgConnection() = default;

std::unique_ptr<DbStatement> PgConnection::Prepare(std::string_view sql, const DbConfinement& confinement)
{
    PgCore& core = *m_core;
    core.CheckEnding();
    const bool own = confinement.Access == DbAccess::Full;
    const SqlTranslation translation = ::TranslateSql(DbTextToUtf8(sql, core.CodePage()), core.Dialect);
    const std::string text = WithoutFinalSemicolon(translation.Sql);
    if (!OnlyOneStatement(translation.Sql))
        throw EDatabaseError("Only one statement may be given");
    if (OnlyTrivia(text))
        throw EDatabaseError("The statement is empty");

    std::shared_ptr<PgPolicy> policy;
    if (!own) {
        CheckOutsideKind(text, confinement.Access);
        policy = std::make_shared<PgPolicy>();
        policy->Access = confinement.Access;
        for (const AnsiString& name : confinement.Databases)
            policy->Schemas.push_back(core.SchemaOf(DbTextToUtf8(name, core.CodePage())));
        for (const AnsiString& name : confinement.Tables)
            policy->Tables.push_back(Lower(DbTextToUtf8(name, core.CodePage())));
    }

    const std::string key = own ? std::string(sql) : std::string();
    std::string name = own ? core.TakeIdle(key) : std::string();
    const bool cached = !name.empty();
    if (!cached) {
        name = core.NewName();
        core.Check(PQprepare(core.Conn, name.c_str(), text.c_str(), int(translation.ParamNames.size()), nullptr));
    }
    Result description;
    try {
        description = core.Check(PQdescribePrepared(core.Conn, name.c_str()));
        if (policy)
            CheckPlan(core, text, translation.ParamNames.size(), *policy);
    } catch (...) {
        core.Deallocate(name);
        throw;
    }
    const bool readOnly = FirstWordIs(text, {"SELECT", "VALUES"}) ||
                          (FirstWordIs(text, {"WITH"}) && !HasWord(text, {"INSERT", "UPDATE", "DELETE"}));
    if (confinement.Access == DbAccess::Read && !readOnly)
        throw EDatabaseError("Only a statement that reads is permitted here");
    return std::make_unique<PgStatement>(m_core, name, key, sql, translation.ParamNames, std::move(description),
                                         std::move(policy), readOnly);
}

std::vector<std::pair<AnsiString, AnsiString>> PgConnection::TablesRead(std::string_view sql)
{
    PgCore& core = *m_core;
    const SqlTranslation translation = ::TranslateSql(DbTextToUtf8(sql, core.CodePage()), core.Dialect);
    const std::string json = PlanOf(core, WithoutFinalSemicolon(translation.Sql), translation.ParamNames.size());
    std::vector<std::pair<AnsiString, AnsiString>> tables;
    for (const auto& [schema, table] : PlanRelations(json)) {
        std::pair<AnsiString, AnsiString> entry{DbTextFromUtf8(core.DatabaseOf(schema), core.CodePage()),
                                                DbTextFromUtf8(Upper(table), core.CodePage())};
        if (std::find(tables.begin(), tables.end(), entry) == tables.end())
            tables.push_back(std::move(entry));
    }
    return tables;
}

AnsiString PgConnection::TranslateSql(std::string_view sql) const
{
    const Cardinal codePage = m_core->CodePage();
    return DbTextFromUtf8(::TranslateSql(DbTextToUtf8(sql, codePage), m_core->Dialect).Sql, codePage);
}

void PgConnection::ExecScript(std::string_view script)
{
    PgCore& core = *m_core;
    for (const std::string& statement : SplitScript(DbTextToUtf8(script, core.CodePage())))
        core.Exec(::TranslateSql(statement, core.Dialect).Sql);
    // The confined roles' rights cover the tables the script made.
    const std::string schema = QuoteIdent(core.Options.Schema);
    core.Exec("GRANT USAGE ON SCHEMA " + schema + " TO " + PgReadRole + ", " + PgWriteRole +
              "; GRANT SELECT ON ALL TABLES IN SCHEMA " + schema + " TO " + PgReadRole +
              "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + schema + " TO " + PgWriteRole);
    core.ClearIdle();
    core.Tables.clear();
}

void PgConnection::Attach(const AnsiString& name, const AnsiString&, bool create)
{
    CheckAttachName(name);
    if (IsAttached(name))
        throw EDatabaseError("A database is already attached as '" + name + "'");
    PgCore& core = *m_core;
    const std::string schema = PgSchemaName(DbTextToUtf8(name, core.CodePage()));
    if (create)
        core.Exec("CREATE SCHEMA IF NOT EXISTS " + QuoteIdent(schema));
    else if (PQntuples(core.Query("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1", {schema}).get()) == 0)
        throw EDatabaseError("The database '" + name + "' does not exist (no schema " + schema + ")");
    core.Dialect.Attached.push_back(name);
    core.ClearIdle();
}

void PgConnection::Detach(const AnsiString& name)
{
    CheckAttachName(name);
    auto& attached = m_core->Dialect.Attached;
    const auto found =
        std::find_if(attached.begin(), attached.end(), [&](const AnsiString& item) { return SameText(item, name); });
    if (found == attached.end())
        throw EDatabaseError("No database is attached as '" + name + "'");
    m_core->ClearIdle();
    attached.erase(found);
}

bool PgConnection::IsAttached(std::string_view name) const
{
    const auto& attached = m_core->Dialect.Attached;
    return std::any_of(attached.begin(), attached.end(), [&](const AnsiString& item) { return SameText(item, name); });
}

const AnsiString& PgConnection::CompanyDatabase() const { return m_core->Dialect.CompanyDatabase; }

void PgConnection::SetCompanyDatabase(const AnsiString& name)
{
    if (m_core->Dialect.CompanyDatabase == name)
        return;
    m_core->Dialect.CompanyDatabase = name;
    m_core->ClearIdle();
}

void PgConnection::BeginTransaction(DbTxKind)
{
    PgCore& core = *m_core;
    core.SyncDepth();
    core.Exec(core.Depth == 0 ? std::string("BEGIN") : "SAVEPOINT yr_sp" + std::to_string(core.Depth));
    ++core.Depth;
}

void PgConnection::CommitTransaction()
{
    PgCore& core = *m_core;
    core.SyncDepth();
    if (core.Depth == 0)
        throw EDatabaseError("No transaction is open: the database may have rolled it back after an error");
    if (PQtransactionStatus(core.Conn) == PQTRANS_INERROR)
        throw EDbError("The transaction failed before and cannot be committed", kError);
    core.Exec(core.Depth == 1 ? std::string("COMMIT") : "RELEASE SAVEPOINT yr_sp" + std::to_string(core.Depth - 1));
    --core.Depth;
}

void PgConnection::RollbackTransaction()
{
    PgCore& core = *m_core;
    core.SyncDepth();
    if (core.Depth == 0)
        return;
    --core.Depth;
    if (core.Depth == 0) {
        core.Exec("ROLLBACK");
        return;
    }
    const std::string savepoint = "yr_sp" + std::to_string(core.Depth);
    core.Exec("ROLLBACK TO SAVEPOINT " + savepoint + "; RELEASE SAVEPOINT " + savepoint);
}

int PgConnection::TransactionDepth() const
{
    m_core->SyncDepth();
    return m_core->Depth;
}

bool PgConnection::TableExists(std::string_view table, std::string_view database)
{
    PgCore& core = *m_core;
    const Result found = core.Query("SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                                    "n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2 AND "
                                    "c.relkind IN ('r', 'v', 'm', 'p', 'f')",
                                    {core.SchemaOf(database), Lower(DbTextToUtf8(table, core.CodePage()))});
    return PQntuples(found.get()) > 0;
}

std::vector<DbColumn> PgConnection::TableColumns(std::string_view table, std::string_view database)
{
    const std::string schema = m_core->SchemaOf(database);
    auto statement = Prepare(QuoteIdent(schema) + "." + Lower(DbTextToUtf8(table, m_core->CodePage())) + " LIMIT 0");
    std::vector<DbColumn> columns;
    for (int i = 0; i < statement->ColumnCount(); ++i)
        columns.push_back(statement->Column(i));
    return columns;
}

Int64 PgConnection::LastInsertId() const
{
    // The server keeps no row id; the last value a sequence gave this session stands for it.
    PgCore& core = *m_core;
    const bool nested = core.InTransaction();
    core.Exec(nested ? "SAVEPOINT yr_lastval" : "BEGIN");
    Result value(PQexec(core.Conn, "SELECT lastval()"));
    const bool ok = PQresultStatus(value.get()) == PGRES_TUPLES_OK;
    core.Exec(nested ? "ROLLBACK TO SAVEPOINT yr_lastval; RELEASE SAVEPOINT yr_lastval" : "ROLLBACK");
    return ok ? std::strtoll(PQgetvalue(value.get(), 0, 0), nullptr, 10) : 0;
}

Int64 PgConnection::Changes() const { return m_core->LastChanges; }

Cardinal PgConnection::CodePage() const { return m_core->CodePage(); }

std::unique_ptr<DbConnection> OpenPgDatabase(const PgOpenOptions& options)
{
    return std::make_unique<PgConnection>(options);
}

bool PgSchemaExists(const PgOpenOptions& options)
{
    PgCore core;
    core.Options = options;
    core.Conn = Connect(options);
    return PQntuples(core.Query("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1", {options.Schema}).get()) > 0;
}

void InterruptPgDatabaseWork()
{
    g_ending = true;
    std::lock_guard lock(g_openLock);
    char error[256];
    for (PgCore* core : g_open)
        if (core->Cancel)
            PQcancel(core->Cancel, error, sizeof error);
}

std::vector<std::pair<std::string, std::string>> ParsePgAddress(const std::string& address)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(address.c_str(), &error);
    if (!options) {
        const std::string why = Trimmed(error ? error : "out of memory");
        PQfreemem(error);
        throw EDbError("The PostgreSQL address cannot be read: " + why, kError);
    }
    std::vector<std::pair<std::string, std::string>> params;
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        if (option->val && *option->val)
            params.emplace_back(option->keyword, option->val);
    PQconninfoFree(options);
    return params;
}

namespace {

void RunOnServer(const std::vector<std::pair<std::string, std::string>>& server, const std::string& sql)
{
    PgCore core;
    core.Options.Params = server;
    core.Options.Params.emplace_back("dbname", "postgres");
    core.Conn = Connect(core.Options);
    core.Exec(sql);
}

} // namespace

void PgCreateDatabase(const std::vector<std::pair<std::string, std::string>>& server, const std::string& name)
{
    RunOnServer(server, "CREATE DATABASE " + QuoteIdent(name) + " ENCODING 'UTF8' TEMPLATE template0");
}

void PgDropDatabase(const std::vector<std::pair<std::string, std::string>>& server, const std::string& name)
{
    RunOnServer(server, "DROP DATABASE IF EXISTS " + QuoteIdent(name) + " WITH (FORCE)");
}
