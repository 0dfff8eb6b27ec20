// The provider's writing half: a delta applied in one transaction, a document at a time.
#include "services/db/ProviderLevels.h"

#include "services/db/DbText.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

const char* const kChanged = "Record not found or changed by another user";

// A delta this provider cannot take as it stands: the whole call fails and nothing is written.
YR_DECLARE_EXCEPTION(EDeltaUnsound, EDatabaseError);

// A row the provider refuses with a code of its own.
class ERefusal : public EDatabaseError {
public:
    ERefusal(AnsiString message, Integer code) : EDatabaseError(std::move(message)), Code(code) {}
    Integer Code;
};

// Where a column's new value comes from: the delta's record, the master's record (a detail's link columns always
// hold their master's key), or a value the provider holds fixed.
struct TColumnSource {
    enum TFrom : char { Own, Master, Fixed } From = Own;
    Integer MasterColumn = -1;
    const DbValue* Value = nullptr;  // a fixed one
};

// A column a new row may set, looked up once per apply: a value the provider holds fixed, or the slot of the row's
// own record or (for a detail's link column) of its master's record that holds it where it is not null. Columns
// that never have a value are left out.
struct TInsertColumn {
    Integer Column = -1;
    const DbValue* Fixed = nullptr;
    bool FromMaster = false;
    Integer Slot = -1;
    TDSKind Kind = TDSKind::None;
    Integer TextSize = -1;  // a text's size checked, where both the column and the slot hold texts (0: no limit)
};

// The statements of one level and kind of change, by their shape (see TApplyRun::Execute); the last one used is
// looked at first, as a delta's rows mostly share theirs.
struct TShapeStatements {
    std::unordered_map<std::string, std::unique_ptr<DbStatement>> ByShape;
    const std::string* LastShape = nullptr;
    DbStatement* Last = nullptr;
    // Inserts found by which of the level's planned columns have a value (bits of TDeltaLevel::Inserts).
    std::unordered_map<std::uint64_t, DbStatement*> ByPresent;
    std::uint64_t LastPresent = 0;
    DbStatement* LastByPresent = nullptr;
};

// How a delta's level matches a provider's: the delta slot of each column (-1 when the delta lacks it), and
// for each of the delta's nested levels the provider's detail it holds (-1 for none).
struct TDeltaLevel {
    const TLevelInfo* Level = nullptr;
    const TDSLayout* Layout = nullptr;
    std::vector<Integer> Slots;
    std::vector<Integer> Written;  // the columns that have a database column, in order
    std::vector<TInsertColumn> Inserts;  // the same, for new rows
    std::vector<TColumnSource> Sources;
    std::vector<std::pair<Integer, const DbValue*>> Fixed;  // the provider's fixed values, by column
    std::vector<Integer> NestedToDetail;
    std::vector<TDeltaLevel> Details;  // per provider detail
    // Prepared once per apply: inserts, updates and deletes of this level.
    mutable TShapeStatements Statements[3];
};

void MatchSources(TDeltaLevel& match, bool detail)
{
    const TLevelInfo& level = *match.Level;
    match.Sources.assign(level.Columns.size(), TColumnSource{});
    for (const auto& [name, value] : level.Spec->FixedValues) {
        const Integer column = level.FixedColumn(name);
        match.Fixed.emplace_back(column, &value);
        match.Sources[size_t(column)] = TColumnSource{TColumnSource::Fixed, -1, &value};
    }
    for (size_t i = 0; detail && i < level.DetailLinks.size(); ++i)
        match.Sources[size_t(level.DetailLinks[i])] = TColumnSource{TColumnSource::Master, level.MasterLinks[i], nullptr};
}

void PlanInserts(TDeltaLevel& match, const TDeltaLevel* master)
{
    for (const Integer c : match.Written) {
        const TColumnSource& source = match.Sources[size_t(c)];
        TInsertColumn column;
        column.Column = c;
        if (source.From == TColumnSource::Fixed) {
            if (source.Value->IsNull())
                continue;  // the column's default applies
            column.Fixed = source.Value;
            match.Inserts.push_back(column);
            continue;
        }
        // (A detail's rows are applied with their master's.)
        column.FromMaster = source.From == TColumnSource::Master && master;
        const TDeltaLevel& from = column.FromMaster ? *master : match;
        column.Slot = from.Slots[size_t(column.FromMaster ? source.MasterColumn : c)];
        if (column.Slot < 0)
            continue;  // the delta lacks it: always null
        column.Kind = from.Layout->SlotKind(column.Slot);
        const TProviderColumn& written = match.Level->Columns[size_t(c)];
        if (written.Kind == TDSKind::Text && column.Kind == TDSKind::Text)
            column.TextSize = std::max<Integer>(written.Size, 0);
        match.Inserts.push_back(column);
    }
}

TDeltaLevel MatchDelta(const TLevelInfo& level, const TDSLayout& layout, const TDeltaLevel* master = nullptr)
{
    TDeltaLevel match;
    match.Level = &level;
    match.Layout = &layout;
    MatchSources(match, master != nullptr);
    for (size_t c = 0; c < level.Columns.size(); ++c)
        if (!level.Columns[c].Column.empty())
            match.Written.push_back(static_cast<Integer>(c));
    // A packet's layout mostly holds the columns in their order.
    Integer expected = 0;
    for (const TProviderColumn& column : level.Columns) {
        const Integer index = layout.IndexOf(column.Name, expected);
        if (index < 0) {
            match.Slots.push_back(-1);
            continue;
        }
        expected = index + 1;
        const TDSFieldDesc& desc = layout.Field(index);
        if (desc.Kind != column.Kind)
            throw EDeltaUnsound("The delta's field " + column.Name + " does not fit the provider's");
        match.Slots.push_back(desc.Slot);
    }
    for (const Integer key : level.Keys)
        if (match.Slots[size_t(key)] < 0)
            throw EDeltaUnsound("The delta lacks the key field " + level.Columns[size_t(key)].Name);
    match.NestedToDetail.assign(size_t(layout.NestedCount()), -1);
    match.Details.resize(level.Details.size());
    for (size_t d = 0; d < level.Details.size(); ++d) {
        const Integer index = layout.IndexOf(level.Spec->Details[d].FieldName);
        if (index < 0 || layout.Field(index).NestedIndex < 0)
            continue;
        const Integer nested = layout.Field(index).NestedIndex;
        match.NestedToDetail[size_t(nested)] = static_cast<Integer>(d);
        match.Details[d] = MatchDelta(level.Details[d], layout.Nested(nested), &match);
    }
    PlanInserts(match, master);
    return match;
}

using TDeltaRow = TDeltaRows::Row;
using TDeltaRecord = TDeltaRows::Record;

// One value for a statement: a column's value in a record, or a value the provider holds fixed.
struct TValueRef {
    TDeltaRecord Record;
    Integer Slot = -1;
    TDSKind Kind = TDSKind::None;
    const DbValue* Fixed = nullptr;
    // A text's bytes once read (its size checked), bound as they are.
    std::string_view Text;
    bool HasText = false;

    bool IsNull() const
    {
        if (Fixed)
            return Fixed->IsNull();
        return Record.IsNull(Slot);
    }
};

bool SameValue(const TValueRef& a, const TValueRef& b)
{
    const bool aNull = a.IsNull(), bNull = b.IsNull();
    if (aNull || bNull)
        return aNull == bNull;
    if (a.Fixed || b.Fixed || a.Kind != b.Kind)
        return false;
    switch (a.Kind) {
    case TDSKind::Integer:
    case TDSKind::Bcd:
        return a.Record.Integer64(a.Slot) == b.Record.Integer64(b.Slot);
    case TDSKind::Float:
        return a.Record.Float(a.Slot) == b.Record.Float(b.Slot);
    default:
        return a.Record.Bytes(a.Slot) == b.Record.Bytes(b.Slot);
    }
}

// A part of a statement: a value inserted or set, or a condition of its WHERE.
// Step: the row version the server assigns where the client named none, the one read plus one (after 999 comes 0,
// as the client's edit stamping counts).
enum class TPart : char { Insert = 'i', Set = 's', Step = 't', Equal = 'e', Is = 'v', IsNull = 'n' };

struct TClause {
    Integer Column = -1;
    TPart Part = TPart::Insert;
    TValueRef Value;
};

class TApplyRun {
public:
    // deferred: row changes are queued (DbConnection::BeginDeferring) as if they did what they must.
    TApplyRun(DbConnection& db, bool deferred) : m_db(db), m_codePage(db.CodePage()), m_deferred(deferred) {}

    TApplyResult Run(const TDeltaLevel& root, TDeltaRows& delta, Integer maxErrors);

private:
    bool ApplyRow(const TDeltaLevel& level, const TDeltaRow& row, const TDeltaLevel* master,
                  const TDeltaRow* masterRow, TApplyError& error);
    bool ApplyDetails(const TDeltaLevel& level, const TDeltaRow& row, TApplyError& error);
    void Insert(const TDeltaLevel& level, const TDeltaRow& row, const TDeltaLevel* master, const TDeltaRow* masterRow);
    void InsertPlanned(const TDeltaLevel& level, const TDeltaRecord (&records)[2]);
    DbStatement& PreparedInsert(const TDeltaLevel& level, std::uint64_t present);
    void Update(const TDeltaLevel& level, const TDeltaRow& row, const TDeltaLevel* master, const TDeltaRow* masterRow);
    void Delete(const TDeltaLevel& level, const TDeltaRow& row, const TDeltaLevel* master, const TDeltaRow* masterRow);
    void CascadeKeyChange(const TDeltaLevel& level, const TDeltaRow& row);
    void CheckNoDetailsLeft(const TDeltaLevel& level, const TDeltaRow& row);
    void CheckStillThere(const TDeltaLevel& level, const TDeltaRow& row);
    std::vector<DbValue> KeyQuery(const TLevelInfo& info, std::string& sql, const std::vector<Integer>& columns,
                                  const std::vector<AnsiString>& names, const TDeltaLevel& source,
                                  const TDeltaRecord& record);
    bool Exists(const std::string& sql, const std::vector<DbValue>& values);

    TDeltaRecord Data(const TDeltaLevel& level, const TDeltaRow& row) const { return m_delta->Data(row, *level.Layout); }
    TDeltaRecord Original(const TDeltaLevel& level, const TDeltaRow& row) const
    {
        return m_delta->Original(row, *level.Layout);
    }
    // The values a row had when the client read it: its earlier ones, or its own where it has none.
    TDeltaRecord AsRead(const TDeltaLevel& level, const TDeltaRow& row) const
    {
        const TDeltaRecord original = Original(level, row);
        return original ? original : Data(level, row);
    }
    TValueRef Ref(const TDeltaLevel& level, Integer column, const TDeltaRecord& record) const;
    // A record's value of a column as the engine takes it.
    DbValue ValueOf(const TDeltaLevel& level, Integer column, const TDeltaRecord& record) const;
    // A column's value for a row: a detail's link columns always hold their master's key, fixed columns their value.
    TValueRef NewValue(const TDeltaLevel& level, Integer column, const TDeltaRow& row, const TDeltaLevel* master,
                       const TDeltaRow* masterRow) const;
    void AddWhere(const TDeltaLevel& level, const TDeltaRow& row, const TDeltaLevel* master, const TDeltaRow* masterRow);
    // Refuses a text longer than its column; the bytes read stay with the value.
    void CheckSize(const TProviderColumn& column, TValueRef& value) const;
    // Runs the clauses gathered as one statement ('I' insert, 'U' update, 'D' delete), which must change that many
    // rows (-1: any number); answers the rows changed.
    Int64 Execute(char operation, const TDeltaLevel& level, Int64 rows);
    void BindValue(DbStatement& statement, int index, const TProviderColumn& column, const TValueRef& value) const;
    // A new insert clause of the column, its value empty: the value to fill in.
    TValueRef& InsertClause(Integer column)
    {
        TClause& clause = m_clauses.emplace_back();
        clause.Column = column;
        clause.Part = TPart::Insert;
        return clause.Value;
    }
    DbStatement& Prepared(char operation, const TDeltaLevel& level);
    std::unique_ptr<DbStatement> Prepare(char operation, const TLevelInfo& info);
    // Our own statement of that text, prepared once per run, with the values bound.
    DbStatement& Bound(const std::string& sql, const std::vector<DbValue>& values);
    void RunSql(const std::string& sql, const std::vector<DbValue>& values);
    Int64 Run(DbStatement& statement, Int64 rows) const;
    TApplyError Refused(const TDeltaLevel& level, const TDeltaRow& row, Integer code, const AnsiString& message) const;
    void CollectIds(const TDeltaRow& row, const TDSLayout& layout, Cardinal except, std::vector<Cardinal>& ids) const;

    DbConnection& m_db;
    const TDeltaRows* m_delta = nullptr;
    Cardinal m_codePage;
    bool m_deferred;
    std::vector<TClause> m_clauses;
    std::string m_shape;
    std::unordered_map<std::string, std::unique_ptr<DbStatement>> m_statements;
};

// ---------------------------------------------------------------------------------------------------------------
// Values

TValueRef TApplyRun::Ref(const TDeltaLevel& level, Integer column, const TDeltaRecord& record) const
{
    const Integer slot = level.Slots[size_t(column)];
    return TValueRef{record, slot, slot >= 0 ? level.Layout->SlotKind(slot) : TDSKind::None, nullptr, {}, false};
}

DbValue TApplyRun::ValueOf(const TDeltaLevel& level, Integer column, const TDeltaRecord& record) const
{
    const TValueRef value = Ref(level, column, record);
    return ProviderValue(level.Level->Columns[size_t(column)], record.Value(value.Slot, value.Kind), value.Kind,
                         m_codePage);
}

TValueRef TApplyRun::NewValue(const TDeltaLevel& level, Integer column, const TDeltaRow& row,
                              const TDeltaLevel* master, const TDeltaRow* masterRow) const
{
    const TColumnSource& source = level.Sources[size_t(column)];
    if (source.From == TColumnSource::Master && master)
        return Ref(*master, source.MasterColumn, Data(*master, *masterRow));
    if (source.From == TColumnSource::Fixed)
        return TValueRef{{}, -1, TDSKind::None, source.Value, {}, false};
    return Ref(level, column, Data(level, row));
}

[[noreturn]] void RefuseTooLong(const TProviderColumn& column, std::string_view text)
{
    throw ERefusal("Field '" + column.Name + "' holds " + IntToStr(DbTextSize(text)) + " bytes, more than its size of " +
                       IntToStr(column.Size),
                   peValueTooLong);
}

// A new row's text in a planned column whose size is checked (TextSize > 0) is refused when longer.
void CheckPlannedText(const TLevelInfo& info, const TInsertColumn& column, std::string_view text)
{
    if (column.TextSize > 0 && DbTextSize(text) > column.TextSize)
        RefuseTooLong(info.Columns[size_t(column.Column)], text);
}

void TApplyRun::CheckSize(const TProviderColumn& column, TValueRef& value) const
{
    if (column.Kind != TDSKind::Text || value.Kind != TDSKind::Text || value.IsNull())
        return;
    const std::string_view text = value.Record.Bytes(value.Slot);
    value.Text = text;
    value.HasText = true;
    if (!DbTextFits(text, column.Size))
        RefuseTooLong(column, text);
}

// Where a row was when the client read it: its key (a detail's link part from its master), its version, and
// the provider's fixed values.
void TApplyRun::AddWhere(const TDeltaLevel& level, const TDeltaRow& row, const TDeltaLevel* master,
                         const TDeltaRow* masterRow)
{
    const TLevelInfo& info = *level.Level;
    const TDeltaRecord original = AsRead(level, row);
    const auto add = [&](Integer column, const TValueRef& value, TPart part) {
        m_clauses.push_back(TClause{column, value.IsNull() ? TPart::IsNull : part, value});
    };
    for (const Integer key : info.Keys)
        add(key,
            master && level.Sources[size_t(key)].From == TColumnSource::Master
                ? NewValue(level, key, row, master, masterRow)
                : Ref(level, key, original),
            TPart::Equal);
    if (info.Version >= 0 && level.Slots[size_t(info.Version)] >= 0 && !info.Columns[size_t(info.Version)].Column.empty())
        add(info.Version, Ref(level, info.Version, original), TPart::Is);
    for (const auto& [column, value] : level.Fixed)
        add(column, TValueRef{{}, -1, TDSKind::None, value, {}, false}, TPart::Equal);
}

// ---------------------------------------------------------------------------------------------------------------
// Statements, prepared once per apply for each level, kind of change and shape: which columns, and which
// conditions are null.

std::unique_ptr<DbStatement> TApplyRun::Prepare(char operation, const TLevelInfo& info)
{
    const AnsiString& table = info.Spec->Table;
    std::string sql;
    std::string names;
    std::string marks;
    std::string where;
    for (const TClause& clause : m_clauses) {
        const AnsiString& column = info.Columns[size_t(clause.Column)].Column;
        switch (clause.Part) {
        case TPart::Insert:
            names += (names.empty() ? "" : ", ") + column;
            marks += marks.empty() ? "?" : ", ?";
            break;
        case TPart::Set:
            names += (names.empty() ? "" : ", ") + column + " = ?";
            break;
        case TPart::Step:
            names += (names.empty() ? "" : ", ") + column + " = (CAST(COALESCE(" + column + ", 0) AS INTEGER) + 1) % 1000";
            break;
        default:
            where += (where.empty() ? " WHERE " : " AND ") + column +
                     (clause.Part == TPart::Equal ? " = ?" : clause.Part == TPart::Is ? " IS ?" : " IS NULL");
            break;
        }
    }
    if (operation == 'I')
        sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
    else if (operation == 'U')
        sql = "UPDATE " + table + " SET " + names + where;
    else
        sql = "DELETE FROM " + table + where;
    return m_db.Prepare(sql);
}

DbStatement& TApplyRun::Prepared(char operation, const TDeltaLevel& level)
{
    m_shape.resize(m_clauses.size() * 3);
    char* shape = m_shape.data();
    for (const TClause& clause : m_clauses) {
        *shape++ = static_cast<char>(clause.Column & 0xFF);
        *shape++ = static_cast<char>(clause.Column >> 8);
        *shape++ = static_cast<char>(clause.Part);
    }
    TShapeStatements& statements = level.Statements[operation == 'I' ? 0 : operation == 'U' ? 1 : 2];
    if (statements.Last && *statements.LastShape == m_shape)
        return *statements.Last;
    auto found = statements.ByShape.find(m_shape);
    if (found == statements.ByShape.end())
        found = statements.ByShape.emplace(m_shape, Prepare(operation, *level.Level)).first;
    statements.LastShape = &found->first;
    statements.Last = found->second.get();
    return *statements.Last;
}

Int64 TApplyRun::Execute(char operation, const TDeltaLevel& level, Int64 rows)
{
    const TLevelInfo& info = *level.Level;
    DbStatement& statement = Prepared(operation, level);
    statement.Reset();
    int index = 0;
    for (const TClause& clause : m_clauses)
        if (clause.Part != TPart::IsNull && clause.Part != TPart::Step)
            BindValue(statement, ++index, info.Columns[size_t(clause.Column)], clause.Value);
    return Run(statement, rows);
}

void TApplyRun::BindValue(DbStatement& statement, int index, const TProviderColumn& column,
                          const TValueRef& value) const
{
    if (value.Fixed)
        statement.Bind(index, *value.Fixed);
    else if (value.HasText)
        statement.BindText(index, value.Text);
    else if (value.Kind == TDSKind::Integer && !value.Record.IsNull(value.Slot))
        statement.BindInt64(index, value.Record.Integer64(value.Slot));
    else if (value.Kind == TDSKind::Float && !value.Record.IsNull(value.Slot) &&
             column.Type == ftFloat)  // (not a date, which binds as text)
        statement.BindFloat(index, value.Record.Float(value.Slot));
    else
        BindProviderValue(statement, index, column, value.Record.Value(value.Slot, value.Kind), value.Kind,
                          m_codePage);
}

Int64 TApplyRun::Run(DbStatement& statement, Int64 rows) const
{
    return m_deferred && statement.ExecuteDeferred(rows) ? rows : statement.Execute();
}

DbStatement& TApplyRun::Bound(const std::string& sql, const std::vector<DbValue>& values)
{
    auto& statement = m_statements[sql];
    if (!statement)
        statement = m_db.Prepare(sql);
    statement->Reset();
    statement->BindAll(values);
    return *statement;
}

void TApplyRun::RunSql(const std::string& sql, const std::vector<DbValue>& values)
{
    Run(Bound(sql, values), -1);
}

void CheckWritable(const TLevelInfo& level)
{
    if (!level.Writable)
        throw ERefusal("The rows of " + level.Spec->Table + " cannot be written", peReadOnly);
}

void CheckFound(Int64 changed)
{
    if (changed == 0)
        throw ERefusal(kChanged, peRecordChanged);
    if (changed > 1)
        throw ERefusal("The key of the record found more than one row", peNotUnique);
}

// ---------------------------------------------------------------------------------------------------------------
// Rows

void TApplyRun::Insert(const TDeltaLevel& level, const TDeltaRow& row, const TDeltaLevel* master,
                       const TDeltaRow* masterRow)
{
    const TLevelInfo& info = *level.Level;
    CheckWritable(info);
    m_clauses.clear();
    const TDeltaRecord data = Data(level, row);
    const TDeltaRecord linked = master ? Data(*master, *masterRow) : TDeltaRecord();
    // A column without a value is left out: its default applies. (A detail's rows are applied with their master's,
    // and the planned slots are those of the records' layouts.)
    const TDeltaRecord records[] = {data, linked};
    if (level.Inserts.size() <= 64)
        return InsertPlanned(level, records);
    // Each clause is filled where it lies (a value built aside and copied in cost a stall per column).
    for (const TInsertColumn& column : level.Inserts) {
        if (column.Fixed) {
            InsertClause(column.Column).Fixed = column.Fixed;
            continue;
        }
        const TDeltaRecord& record = records[column.FromMaster];
        if (record.IsNullAt(column.Slot))
            continue;
        TValueRef& value = InsertClause(column.Column);
        value.Record = record;
        value.Slot = column.Slot;
        value.Kind = column.Kind;
        if (column.TextSize < 0)
            continue;
        value.Text = record.Bytes(column.Slot);
        value.HasText = true;
        CheckPlannedText(info, column, value.Text);
    }
    Execute('I', level, -1);
}

// A new row by its level's plan, no clauses gathered: the planned columns that have a value (their texts' sizes
// checked) pick the statement, and each value is bound from its slot.
void TApplyRun::InsertPlanned(const TDeltaLevel& level, const TDeltaRecord (&records)[2])
{
    const std::vector<TInsertColumn>& columns = level.Inserts;
    std::uint64_t present = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const TInsertColumn& column = columns[i];
        if (!column.Fixed && records[column.FromMaster].IsNullAt(column.Slot))
            continue;
        present |= std::uint64_t(1) << i;
        if (column.TextSize > 0)
            CheckPlannedText(*level.Level, column, records[column.FromMaster].Bytes(column.Slot));
    }
    DbStatement& statement = PreparedInsert(level, present);
    statement.Reset();
    int index = 0;
    for (std::uint64_t left = present; left; left &= left - 1) {
        const TInsertColumn& column = columns[size_t(std::countr_zero(left))];
        const TProviderColumn& written = level.Level->Columns[size_t(column.Column)];
        if (column.Fixed) {
            statement.Bind(++index, *column.Fixed);
            continue;
        }
        const TDeltaRecord& record = records[column.FromMaster];
        const bool text = column.TextSize >= 0;
        BindValue(statement, ++index, written,
                  TValueRef{record, column.Slot, column.Kind, nullptr,
                            text ? record.Bytes(column.Slot) : std::string_view(), text});
    }
    Run(statement, -1);
}

DbStatement& TApplyRun::PreparedInsert(const TDeltaLevel& level, std::uint64_t present)
{
    TShapeStatements& statements = level.Statements[0];
    if (statements.LastByPresent && statements.LastPresent == present)
        return *statements.LastByPresent;
    auto found = statements.ByPresent.find(present);
    if (found == statements.ByPresent.end()) {
        // The statement of the same shape as Execute finds it.
        m_clauses.clear();
        for (size_t i = 0; i < level.Inserts.size(); ++i)
            if (present >> i & 1)
                InsertClause(level.Inserts[i].Column);
        found = statements.ByPresent.emplace(present, &Prepared('I', level)).first;
    }
    statements.LastPresent = present;
    statements.LastByPresent = found->second;
    return *found->second;
}

void TApplyRun::Update(const TDeltaLevel& level, const TDeltaRow& row, const TDeltaLevel* master,
                       const TDeltaRow* masterRow)
{
    const TLevelInfo& info = *level.Level;
    CheckWritable(info);
    m_clauses.clear();
    // The version read is the condition of the update. A row whose version the client moved takes the client's
    // new one, which differs from the one read; the server steps the row's own where the client left it, so an
    // update always makes every later writer of the version read refused.
    const bool versioned = info.Version >= 0 && !info.Columns[size_t(info.Version)].Column.empty();
    bool changed = false;
    bool stepped = false;
    const TDeltaRecord original = Original(level, row);
    for (const Integer index : level.Written) {
        const TProviderColumn& column = info.Columns[size_t(index)];
        if (level.Slots[size_t(index)] < 0 && !(master && info.IsLink(index)))
            continue;
        TValueRef value = NewValue(level, index, row, master, masterRow);
        if (value.Fixed || SameValue(value, Ref(level, index, original)))
            continue;
        changed = true;
        if (versioned && index == info.Version) {
            if (value.IsNull())
                continue;
            stepped = true;
        }
        CheckSize(column, value);
        m_clauses.push_back(TClause{index, TPart::Set, value});
    }
    if (!changed)
        return;
    if (versioned && !stepped)
        m_clauses.push_back(TClause{info.Version, TPart::Step, TValueRef{}});
    AddWhere(level, row, master, masterRow);
    CheckFound(Execute('U', level, 1));
    CascadeKeyChange(level, row);
}

void TApplyRun::Delete(const TDeltaLevel& level, const TDeltaRow& row, const TDeltaLevel* master,
                       const TDeltaRow* masterRow)
{
    const TLevelInfo& info = *level.Level;
    CheckWritable(info);
    m_clauses.clear();
    AddWhere(level, row, master, masterRow);
    CheckFound(Execute('D', level, 1));
    if (!info.Spec->OnRowDeleted)
        return;
    const TDeltaRecord original = AsRead(level, row);
    std::vector<DbValue> keys;
    for (const Integer key : info.Keys)
        keys.push_back(ValueOf(level, key, original));
    try {
        info.Spec->OnRowDeleted(keys);
    } catch (const EDatabaseError&) {
        throw;
    } catch (const Exception& e) {
        throw ERefusal(e.Message(), peFailed);
    }
}

// A header whose key changed takes every detail row it has along.
void TApplyRun::CascadeKeyChange(const TDeltaLevel& level, const TDeltaRow& row)
{
    const TLevelInfo& info = *level.Level;
    const TDeltaRecord data = Data(level, row);
    const TDeltaRecord original = Original(level, row);
    for (const TLevelInfo& detail : info.Details) {
        std::string set;
        std::string where;
        std::vector<DbValue> news;
        std::vector<DbValue> olds;
        bool changed = false;
        for (size_t i = 0; i < detail.MasterLinks.size(); ++i) {
            const Integer link = detail.MasterLinks[i];
            changed = changed || !SameValue(Ref(level, link, data), Ref(level, link, original));
            news.push_back(ValueOf(level, link, data));
            olds.push_back(ValueOf(level, link, original));
            const AnsiString& column = detail.Columns[size_t(detail.DetailLinks[i])].Column;
            set += (i ? ", " : "") + column + " = ?";
            where += (i ? " AND " : "") + column + " = ?";
        }
        if (!changed || !detail.Writable)
            continue;
        news.insert(news.end(), olds.begin(), olds.end());
        RunSql("UPDATE " + detail.Spec->Table + " SET " + set + " WHERE " + where, news);
    }
}

// "SELECT 1 FROM <info's table> WHERE <columns of info> = <the record's values of source's columns>", the
// provider's fixed values of info included.
std::vector<DbValue> TApplyRun::KeyQuery(const TLevelInfo& info, std::string& sql, const std::vector<Integer>& columns,
                                         const std::vector<AnsiString>& names, const TDeltaLevel& source,
                                         const TDeltaRecord& record)
{
    sql = "SELECT 1 FROM " + info.Spec->Table;
    std::vector<DbValue> values;
    const auto where = [&](const AnsiString& column) { sql += (values.empty() ? " WHERE " : " AND ") + column + " = ?"; };
    for (size_t i = 0; i < columns.size(); ++i) {
        where(names[i]);
        values.push_back(ValueOf(source, columns[i], record));
    }
    for (const auto& [name, value] : info.Spec->FixedValues) {
        where(info.Columns[size_t(info.FixedColumn(name))].Column);
        values.push_back(value);
    }
    sql += " LIMIT 1";
    return values;
}

bool TApplyRun::Exists(const std::string& sql, const std::vector<DbValue>& values)
{
    DbStatement& statement = Bound(sql, values);
    const bool found = statement.Step();
    statement.Reset();
    return found;
}

// Deleting a header whose details another user added since would leave those lines without their header.
void TApplyRun::CheckNoDetailsLeft(const TDeltaLevel& level, const TDeltaRow& row)
{
    const TLevelInfo& info = *level.Level;
    for (const TLevelInfo& detail : info.Details) {
        if (!detail.Writable)
            continue;
        std::vector<AnsiString> names;
        for (const Integer link : detail.DetailLinks)
            names.push_back(detail.Columns[size_t(link)].Column);
        std::string sql;
        const std::vector<DbValue> values = KeyQuery(detail, sql, detail.MasterLinks, names, level, Data(level, row));
        if (Exists(sql, values))
            throw ERefusal("The record has detail rows that another user added", peDetailsRemain);
    }
}

// Lines go in only under a header that is still there: another user may have deleted it since it was read.
void TApplyRun::CheckStillThere(const TDeltaLevel& level, const TDeltaRow& row)
{
    const TLevelInfo& info = *level.Level;
    std::vector<AnsiString> names;
    for (const Integer key : info.Keys)
        names.push_back(info.Columns[size_t(key)].Column);
    std::string sql;
    const std::vector<DbValue> values = KeyQuery(info, sql, info.Keys, names, level, Data(level, row));
    if (!Exists(sql, values))
        throw ERefusal(kChanged, peRecordChanged);
}

bool TApplyRun::ApplyDetails(const TDeltaLevel& level, const TDeltaRow& row, TApplyError& error)
{
    // Deleted lines first, then changed ones, then new ones, so a line replaced under the same key fits.
    static const TUpdateStatus order[] = {usDeleted, usModified, usUnmodified, usInserted};
    bool checked = row.Status == usInserted || row.Status == usDeleted;
    for (Integer n = 0; n < level.Layout->NestedCount(); ++n) {
        const TDeltaRows::List rows = m_delta->Details(row, n);
        if (rows.empty())
            continue;
        if (!checked) {
            CheckStillThere(level, row);
            checked = true;
        }
        const Integer d = level.NestedToDetail[size_t(n)];
        if (d < 0)
            throw EDeltaUnsound("The delta holds rows of " + level.Layout->Field(level.Layout->NestedField(n)).Name +
                                ", which the provider does not know");
        for (const TUpdateStatus status : order)
            for (const TDeltaRow& child : rows)
                if (child.Status == status && !ApplyRow(level.Details[size_t(d)], child, &level, &row, error))
                    return false;
    }
    return true;
}

bool TApplyRun::ApplyRow(const TDeltaLevel& level, const TDeltaRow& row, const TDeltaLevel* master,
                         const TDeltaRow* masterRow, TApplyError& error)
{
    try {
        switch (row.Status) {
        case usDeleted:
            if (!ApplyDetails(level, row, error))
                return false;
            CheckNoDetailsLeft(level, row);
            Delete(level, row, master, masterRow);
            return true;
        case usInserted:
            Insert(level, row, master, masterRow);
            break;
        case usModified:
            Update(level, row, master, masterRow);
            break;
        default:
            break;
        }
        return ApplyDetails(level, row, error);
    } catch (const EDeltaUnsound&) {
        throw;
    } catch (const ERefusal& e) {
        error = Refused(level, row, e.Code, e.Message());
    } catch (const EDbError& e) {
        error = Refused(level, row, e.ErrorCode, e.Message());
    } catch (const EDatabaseError& e) {
        error = Refused(level, row, peFailed, e.Message());
    }
    return false;
}

TApplyError TApplyRun::Refused(const TDeltaLevel& level, const TDeltaRow& row, Integer code,
                               const AnsiString& message) const
{
    const TLevelInfo& info = *level.Level;
    const TDeltaRecord original = AsRead(level, row);
    TApplyError error;
    error.RowId = row.Id;
    error.UpdateKind = row.Status == usInserted ? ukInsert : row.Status == usDeleted ? ukDelete : ukModify;
    error.ErrorCode = code;
    error.Message = message;
    error.Context = ProviderTableName(info.Spec->Table) + ":";
    for (const Integer key : info.Keys)
        error.Context += " " + info.Columns[size_t(key)].Name + "=" + ValueOf(level, key, original).AsText();
    return error;
}

void TApplyRun::CollectIds(const TDeltaRow& row, const TDSLayout& layout, Cardinal except,
                           std::vector<Cardinal>& ids) const
{
    if (row.Id && row.Id != except)
        ids.push_back(row.Id);
    for (Integer n = 0; n < layout.NestedCount(); ++n)
        for (const TDeltaRow& child : m_delta->Details(row, n))
            CollectIds(child, layout.Nested(n), except, ids);
}

TApplyResult TApplyRun::Run(const TDeltaLevel& root, TDeltaRows& delta, Integer maxErrors)
{
    m_delta = &delta;
    TApplyResult result;
    DbTransaction transaction(m_db);
    // A savepoint for each document lets the others stand when it is refused; with MaxErrors 0 the first
    // refusal rolls everything back anyway.
    const bool documentsAlone = maxErrors != 0;
    // Each document is read as it comes: one that is not sound throws, and the transaction takes back the
    // documents before it.
    while (const TDeltaRow* top = delta.NextDocument()) {
        const TDeltaRow& row = *top;
        std::optional<DbTransaction> document;
        if (documentsAlone)
            document.emplace(m_db);
        TApplyError error;
        if (ApplyRow(root, row, nullptr, nullptr, error)) {
            if (document)
                document->Commit();
            continue;
        }
        if (document)
            document->Rollback();
        CollectIds(row, delta.Layout(), error.RowId, result.Skipped);
        result.Errors.push_back(std::move(error));
        if (maxErrors >= 0 && static_cast<Integer>(result.Errors.size()) > maxErrors) {
            transaction.Rollback();
            return result;
        }
    }
    transaction.Commit();
    result.Committed = true;
    return result;
}

// The rows' changes go to the server together where the engine defers them, taken as doing what they must;
// where one did not, all of it is rolled back and run again row by row, which finds the row and its refusal.
TApplyResult ApplyDeferred(DbConnection& db, const TDeltaLevel& match, TDeltaRows& delta, Integer maxErrors)
{
    // The caller defers already: whether the changes did as answered is its to learn, and its to run again.
    if (db.Deferring())
        return TApplyRun(db, true).Run(match, delta, maxErrors);
    if (db.BeginDeferring()) {
        std::optional<TApplyResult> result;
        try {
            result = TApplyRun(db, true).Run(match, delta, maxErrors);
        } catch (...) {
            if (db.EndDeferring())
                throw;
        }
        if (result && db.EndDeferring())
            return *result;
        delta.Rewind();
    }
    return TApplyRun(db, false).Run(match, delta, maxErrors);
}

} // namespace

Variant ApplyProviderDelta(DbConnection& db, TLevelInfo& root, TDeltaRows& delta, Integer maxErrors,
                           Integer& errorCount)
{
    errorCount = 0;
    if (!delta.IsDelta())
        throw EDatabaseError("The provider takes a delta packet, not data");
    const TDeltaLevel match = MatchDelta(root, delta.Layout());
    const TApplyResult result = ApplyDeferred(db, match, delta, maxErrors);
    errorCount = static_cast<Integer>(result.Errors.size());
    return ApplyResultToVariant(result);
}
