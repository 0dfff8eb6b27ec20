#include "services/db/PgCore.h"

#include "services/db/SqlTokens.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

namespace PgDetail {

namespace {

// A statement prepared on the server. Its rows are read whole at the first step, or, asked to read them in
// steps (SetFetchRows) while no transaction of the layer is open, from a server cursor a fetch at a time.
class PgStatement final : public DbStatement, private PgCursorReader {
public:
    PgStatement(std::shared_ptr<PgCore> core, std::string name, std::string key, std::string_view sql,
                std::string text, std::vector<std::string> paramNames, Result description,
                std::shared_ptr<const PgPolicy> policy, bool readOnly, bool checked)
        : m_core(std::move(core)), m_name(std::move(name)), m_key(std::move(key)), m_sql(sql), m_text(std::move(text)),
          m_paramNames(std::move(paramNames)), m_description(std::move(description)), m_policy(std::move(policy)),
          m_readOnly(readOnly), m_checked(checked), m_generation(m_core->Generation), m_values(m_paramNames.size())
    {
    }

    ~PgStatement() override
    {
        CloseCursor();
        m_result.reset();
        if (!m_key.empty())
            m_core->GiveBack({m_key, m_name, std::move(m_description), m_text, m_paramNames, m_readOnly, m_checked},
                             m_generation);
        else if (m_description)
            m_core->Deallocate(m_name, m_checked);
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
            // The shortest text that reads back as the same value: 0.15, not 0.14999999999999999, for a
            // parameter the server takes as NUMERIC.
            char buffer[40];
            const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
            Slot(index) = std::string(buffer, written.ptr);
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
        try {
            return Next();
        } catch (...) {
            Reset();
            throw;
        }
    }

    void Reset() override
    {
        CloseCursor();
        m_result.reset();
        m_row = -1;
        m_given = 0;
        m_read = Read::None;
    }

    void SetFetchRows(int rows) override { m_fetchRows = rows; }

    Int64 Execute() override
    {
        Reset();
        Run();
        Reset();
        return m_core->LastChanges;
    }

    bool ExecuteDeferred(Int64 rows) override
    {
        if (m_policy || m_readOnly || !m_core->DefersChange(rows))
            return false;
        Reset();
        // The checked form counts the rows in the server: the commit may go with it.
        if (rows >= 0 && m_checked) {
            std::vector<std::optional<std::string>> values = m_values;
            values.emplace_back(std::to_string(rows));
            m_core->Defer({{}, PgCore::CheckedName(m_name), std::move(values), -1});
            return true;
        }
        m_core->Defer({{}, m_name, m_values, rows});
        return true;
    }

    bool ReadOnly() const override { return m_readOnly; }

    // The runs for the rows the master read ahead go in one round trip with this one.
    void RunAhead(const DbStatement& master, const std::vector<Integer>& columns, int most) override
    {
        const auto* driver = dynamic_cast<const PgStatement*>(&master);
        if (!driver || driver->m_core != m_core || m_policy || !m_description || !m_readOnly || m_aheadOff ||
            most <= 0 || columns.size() > m_values.size())
            return;
        if (!m_ahead.empty() && m_aheadAt == m_core->Runs)
            return;
        m_ahead.clear();
        const PGresult* rows = driver->m_result.get();
        if (!rows || driver->m_row < 0 || driver->m_row >= PQntuples(rows))
            return;
        const int last = std::min(PQntuples(rows) - 1, driver->m_row + most);
        if (last <= driver->m_row)
            return;
        for (const Integer column : columns)
            if (column < 0 || column >= PQnfields(rows))
                return;
        m_ahead.push_back({m_values, nullptr});
        for (int r = driver->m_row + 1; r <= last; ++r) {
            Ahead run{m_values, nullptr};
            for (std::size_t j = 0; j < columns.size(); ++j)
                run.Values[j] = PQgetisnull(rows, r, columns[j]) ? std::nullopt
                                                                  : std::optional<std::string>(PQgetvalue(rows, r, columns[j]));
            m_ahead.push_back(std::move(run));
        }
        std::vector<PgCore::Step> steps;
        for (const Ahead& run : m_ahead) {
            PgCore::Step step{PgCore::Step::Run, {}, m_name, {}};
            for (const auto& value : run.Values)
                step.Values.push_back(value ? value->c_str() : nullptr);
            steps.push_back(std::move(step));
        }
        PgCore::Piped piped;
        try {
            m_core->CheckEnding();
            piped = m_core->Pipeline(steps);
        } catch (...) {
            m_ahead.clear();
            throw;
        }
        if (!piped.Ok()) {
            m_ahead.clear();
            FailOutside(piped.Error.get());
        }
        for (std::size_t i = 0; i < m_ahead.size(); ++i)
            m_ahead[i].Rows = std::move(piped.Results[i]);
        m_aheadAt = m_core->Runs;
    }

    int ColumnCount() const override
    {
        Prepared();
        return PQnfields(m_description.get());
    }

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

    bool Next()
    {
        if (m_read == Read::None)
            Start(0);
        else if (m_read == Read::Lost)
            Start(m_given);
        if (m_row + 1 < PQntuples(m_result.get())) {
            ++m_row;
            ++m_given;
            return true;
        }
        if (m_read != Read::Cursor || m_cursorDone) {
            // The last row is given: a cursor lets go of its snapshot now.
            CloseCursor();
            m_row = PQntuples(m_result.get());
            return false;
        }
        Fetch();
        return Next();
    }

    std::vector<const char*> Values() const
    {
        std::vector<const char*> values;
        for (const auto& value : m_values)
            values.push_back(value ? value->c_str() : nullptr);
        return values;
    }

    // Runs the statement, the rows already given skipped: from a new cursor where one may be opened, else whole.
    void Start(Int64 skip)
    {
        m_given = 0;
        if (m_fetchRows > 0 && m_readOnly && m_core->CursorsPossible())
            OpenCursor(skip);
        else
            Run();
        const Int64 skipped = std::min<Int64>(skip, m_read == Read::Cursor ? 0 : PQntuples(m_result.get()));
        m_row = int(skipped) - 1;
        m_given = skip;
    }

    // DECLARE under the confined role for outside text (the server checks its rights when the cursor opens), and
    // its first rows fetched under the same bounds, in one round trip.
    void OpenCursor(Int64 skip)
    {
        Prepared();
        PgCore& core = *m_core;
        core.CheckEnding();
        m_result.reset();
        m_row = -1;
        std::vector<PgCore::Step> steps;
        if (!core.CursorTx)
            steps.push_back(PgCore::QueryStep("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        if (m_policy)
            for (std::string& sql : core.ConfineSteps(m_policy->Access))
                steps.push_back(PgCore::QueryStep(std::move(sql)));
        const std::string cursor = core.NewCursorName();
        steps.push_back(PgCore::QueryStep("DECLARE " + cursor + " NO SCROLL CURSOR FOR " + m_text, Values()));
        if (skip > 0)
            steps.push_back(PgCore::QueryStep("MOVE FORWARD " + std::to_string(skip) + " IN " + cursor));
        const std::size_t fetchedAt = steps.size();
        steps.push_back(PgCore::QueryStep("FETCH " + std::to_string(m_fetchRows) + " FROM " + cursor));
        if (m_policy)
            for (std::string& sql : PgCore::UnconfineSteps())
                steps.push_back(PgCore::QueryStep(std::move(sql)));
        // Set first: a failure from here on ends the transaction through ReleaseCursors.
        core.CursorTx = true;
        PgCore::Piped piped = core.Pipeline(steps);
        if (!piped.Ok())
            FailOutside(piped.Error.get());
        m_cursor = cursor;
        m_read = Read::Cursor;
        m_result = std::move(piped.Results[fetchedAt]);
        m_cursorDone = PQntuples(m_result.get()) < m_fetchRows;
        core.Cursors.push_back(this);
    }

    // The next rows of the cursor; outside text under its time limit again.
    void Fetch()
    {
        PgCore& core = *m_core;
        const std::string rows = m_fetchRows > 0 ? std::to_string(m_fetchRows) : std::string("ALL");
        std::string sql = "FETCH " + rows + " FROM " + m_cursor;
        if (m_policy)
            sql = "SET LOCAL statement_timeout = " + std::to_string(core.OutsideLimitMs()) + "; " + sql +
                  "; SET LOCAL statement_timeout = 0";
        try {
            m_result = core.ExecForRows(sql);
        } catch (const EDbError& e) {
            if (m_policy && e.ErrorCode == kInterrupt && !g_ending)
                throw EDbError(core.StopMessage(), kInterrupt);
            throw;
        }
        m_row = -1;
        m_cursorDone = m_fetchRows <= 0 || PQntuples(m_result.get()) < m_fetchRows;
    }

    void CloseCursor()
    {
        if (m_read != Read::Cursor)
            return;
        m_read = Read::Done;
        m_core->EndCursor(this, m_cursor);
    }

    // The cursors' transaction ended: the rows fetched stay readable, and the next step opens a new cursor.
    void CursorLost() override
    {
        if (m_read == Read::Cursor)
            m_read = Read::Lost;
    }

    // A failure of outside text stopped by its time limit says so.
    [[noreturn]] void FailOutside(const PGresult* result)
    {
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        if (m_policy && state && std::string(state) == "57014" && !g_ending) {
            if (m_core->CursorTx && PQtransactionStatus(m_core->Conn) == PQTRANS_INERROR)
                m_core->ReleaseCursors();
            throw EDbError(m_core->StopMessage(), kInterrupt);
        }
        m_core->SyncDepth();
        m_core->Fail(result);
    }

    void Run()
    {
        m_core->CheckEnding();
        m_result.reset();
        m_row = -1;
        m_read = Read::Whole;
        if (TakeAhead())
            return;
        if (!m_readOnly)
            ++m_core->Runs;
        // A write lets go of the cursors' snapshot first.
        if (!m_readOnly && m_core->Depth == 0)
            m_core->ReleaseCursors();
        const std::vector<const char*> values = Values();
        Result result;
        if (!m_description) {
            PgPrepared prepared = PrepareNow(&values);
            m_description = std::move(prepared.Description);
            if (prepared.RunFailed)
                FailOutside(prepared.RunError.get());
            result = std::move(prepared.Ran);
        } else if (m_policy) {
            std::size_t ranAt = 0;
            PgCore::Piped piped =
                RunConfined(*m_core, m_policy->Access, {}, {{PgCore::Step::Run, {}, m_name, values}}, ranAt);
            if (!piped.Ok())
                FailOutside(piped.Error.get());
            result = std::move(piped.Results[ranAt]);
        } else if (!m_core->Waits.empty()) {
            PgCore::Piped piped = m_core->Pipeline({{PgCore::Step::Run, {}, m_name, values}});
            if (!piped.Ok())
                FailOutside(piped.Error.get());
            result = std::move(piped.Results[0]);
        } else {
            result.reset(PQexecPrepared(m_core->Conn, m_name.c_str(), int(values.size()), values.data(), nullptr,
                                        nullptr, 0));
            const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
                FailOutside(result.get());
        }
        m_core->LastChanges = PgCore::RowsChanged(result.get());
        m_result = std::move(result);
    }

    // This run's rows as RunAhead read them, while nothing changed what the connection reads and the values are
    // the same. A run bound otherwise lets go of the runs read ahead, and of reading ahead: its caller binds values
    // other than the master's as the server writes them.
    bool TakeAhead()
    {
        if (m_ahead.empty())
            return false;
        if (m_aheadAt != m_core->Runs || m_ahead.front().Values != m_values) {
            m_aheadOff = m_aheadAt == m_core->Runs;
            m_ahead.clear();
            return false;
        }
        m_result = std::move(m_ahead.front().Rows);
        m_ahead.pop_front();
        m_core->LastChanges = PgCore::RowsChanged(m_result.get());
        return true;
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

    // Outside text prepared with its first run, prepared on its own where its description is wanted before.
    void Prepared() const
    {
        if (!m_description)
            m_description = PrepareNow(nullptr).Description;
    }

    // A preparation that failed left nothing under its name; the next one takes another.
    PgPrepared PrepareNow(const std::vector<const char*>* runValues) const
    {
        try {
            PgPrepared prepared = PrepareOnServer(*m_core, m_name, m_text, m_paramNames.size(), m_policy.get(), runValues);
            m_checked = prepared.Checked;
            return prepared;
        } catch (...) {
            m_name = m_core->NewName();
            throw;
        }
    }

    void Describe() const
    {
        if (m_described)
            return;
        Prepared();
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
    mutable std::string m_name;
    std::string m_key; // empty: not cached
    AnsiString m_sql;
    std::string m_text; // as the server runs it
    std::vector<std::string> m_paramNames;
    mutable Result m_description; // none until outside text prepared with its first run is prepared
    std::shared_ptr<const PgPolicy> m_policy;
    bool m_readOnly;
    mutable bool m_checked; // its checked form is prepared too (PgCore::CheckedName)
    std::uint64_t m_generation;
    std::vector<std::optional<std::string>> m_values;
    // How the rows are read: not yet, whole, from a cursor (or one lost with its transaction), or to the end.
    enum class Read { None, Whole, Cursor, Lost, Done };
    Read m_read = Read::None;
    int m_fetchRows = 0;
    std::string m_cursor;
    bool m_cursorDone = false; // the last fetch reached the end
    Int64 m_given = 0;         // rows given since the statement ran
    Result m_result;           // the rows read whole, or of the last fetch
    int m_row = -1;
    mutable std::vector<DbColumn> m_columns;
    mutable bool m_described = false;
    // Runs read ahead (RunAhead), the next first, and the connection's count of runs when they were read.
    struct Ahead {
        std::vector<std::optional<std::string>> Values;
        Result Rows;
    };
    std::deque<Ahead> m_ahead;
    std::uint64_t m_aheadAt = 0;
    bool m_aheadOff = false;
};


} // namespace

std::unique_ptr<DbStatement> MakePgStatement(std::shared_ptr<PgCore> core, std::string name, std::string key,
                                             std::string_view sql, std::string text,
                                             std::vector<std::string> paramNames, Result description,
                                             std::shared_ptr<const PgPolicy> policy, bool readOnly, bool checked)
{
    return std::make_unique<PgStatement>(std::move(core), std::move(name), std::move(key), sql, std::move(text),
                                         std::move(paramNames), std::move(description), std::move(policy), readOnly,
                                         checked);
}

} // namespace PgDetail
