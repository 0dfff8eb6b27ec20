#include "services/db/Database.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

AnsiString Upper(std::string_view text)
{
    AnsiString out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Kinds by the declared type's name; unknown names follow the engine's affinity rules.
DbFieldKind KindOf(const AnsiString& name)
{
    static const std::pair<const char*, DbFieldKind> known[] = {
        {"INT", DbFieldKind::Integer},          {"INTEGER", DbFieldKind::Integer},
        {"SMALLINT", DbFieldKind::Integer},     {"TINYINT", DbFieldKind::Integer},
        {"BIGINT", DbFieldKind::Integer},       {"FLOAT", DbFieldKind::Float},
        {"REAL", DbFieldKind::Float},           {"DOUBLE", DbFieldKind::Float},
        {"DOUBLE PRECISION", DbFieldKind::Float}, {"NUMERIC", DbFieldKind::Decimal},
        {"DECIMAL", DbFieldKind::Decimal},      {"MONEY", DbFieldKind::Decimal},
        {"CHAR", DbFieldKind::FixedText},       {"NCHAR", DbFieldKind::FixedText},
        {"VARCHAR", DbFieldKind::Text},         {"NVARCHAR", DbFieldKind::Text},
        {"TEXT", DbFieldKind::Text},            {"NTEXT", DbFieldKind::Text},
        {"CLOB", DbFieldKind::Text},            {"BLOB", DbFieldKind::Blob},
        {"IMAGE", DbFieldKind::Blob},           {"BINARY", DbFieldKind::Blob},
        {"VARBINARY", DbFieldKind::Blob},       {"DATE", DbFieldKind::DateTime},
        {"DATETIME", DbFieldKind::DateTime},    {"TIMESTAMP", DbFieldKind::DateTime},
        {"BOOLEAN", DbFieldKind::Boolean},      {"BIT", DbFieldKind::Boolean},
    };
    for (const auto& [text, kind] : known)
        if (name == text)
            return kind;
    if (name.empty())
        return DbFieldKind::Unknown;
    if (Contains(name, "INT"))
        return DbFieldKind::Integer;
    if (Contains(name, "CHAR") || Contains(name, "CLOB") || Contains(name, "TEXT"))
        return DbFieldKind::Text;
    if (Contains(name, "BLOB"))
        return DbFieldKind::Blob;
    if (Contains(name, "REAL") || Contains(name, "FLOA") || Contains(name, "DOUB"))
        return DbFieldKind::Float;
    return DbFieldKind::Decimal;
}

} // namespace

void DescribeDeclaredType(DbColumn& column)
{
    const AnsiString declared = Upper(column.DeclaredType);
    const std::size_t open = declared.find('(');
    AnsiString name = declared.substr(0, open);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    column.TypeName = name;
    column.Kind = KindOf(name);
    column.Size = column.Precision = column.Scale = 0;
    if (open == AnsiString::npos)
        return;
    const char* p = declared.c_str() + open + 1;
    char* end = nullptr;
    const long first = std::strtol(p, &end, 10);
    long second = 0;
    if (*end == ',' || (*end == ' ' && Contains(end, ",")))
        second = std::strtol(declared.c_str() + declared.find(',', open) + 1, nullptr, 10);
    if (column.Kind == DbFieldKind::Decimal || column.Kind == DbFieldKind::Float) {
        column.Precision = static_cast<Integer>(first);
        column.Scale = static_cast<Integer>(second);
        return;
    }
    column.Size = static_cast<Integer>(first);
}

void DbStatement::Bind(int index, const DbValue& value)
{
    switch (value.Type()) {
    case DbValueType::Null: BindNull(index); break;
    case DbValueType::Integer: BindInt64(index, value.AsInt64()); break;
    case DbValueType::Float: BindFloat(index, value.AsFloat()); break;
    case DbValueType::Text: BindText(index, value.AsText()); break;
    case DbValueType::Blob: BindBlob(index, value.AsBlob()); break;
    }
}

void DbStatement::Bind(std::string_view name, const DbValue& value)
{
    const int index = ParamIndex(name);
    if (index == 0)
        throw EDatabaseError("The statement has no parameter '" + std::string(name) + "'");
    Bind(index, value);
}

void DbStatement::BindAll(const std::vector<DbValue>& values)
{
    if (static_cast<int>(values.size()) != ParamCount())
        throw EDatabaseError("The statement takes " + std::to_string(ParamCount()) + " parameters, not " +
                             std::to_string(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        Bind(static_cast<int>(i) + 1, values[i]);
}

int DbStatement::ColumnIndex(std::string_view name) const
{
    for (int i = 0; i < ColumnCount(); ++i)
        if (SameText(Column(i).Name, name))
            return i;
    return -1;
}

DbValue DbStatement::Value(int index) const
{
    switch (ValueType(index)) {
    case DbValueType::Null: return {};
    case DbValueType::Integer: return AsInt64(index);
    case DbValueType::Float: return AsFloat(index);
    case DbValueType::Text: return AsText(index);
    case DbValueType::Blob: return AsBlob(index);
    }
    return {};
}

DbRawValue DbStatement::RawValue(int index, std::string& scratch) const
{
    DbRawValue value;
    value.Type = ValueType(index);
    switch (value.Type) {
    case DbValueType::Null: break;
    case DbValueType::Integer: value.Integer = AsInt64(index); break;
    case DbValueType::Float: value.Float = AsFloat(index); break;
    case DbValueType::Text:
        scratch = AsText(index);
        value.Bytes = scratch;
        break;
    case DbValueType::Blob: {
        const DbBlob blob = AsBlob(index);
        scratch.assign(blob.begin(), blob.end());
        value.Bytes = scratch;
        break;
    }
    }
    return value;
}

std::vector<DbValue> DbStatement::Row() const
{
    std::vector<DbValue> row;
    row.reserve(ColumnCount());
    for (int i = 0; i < ColumnCount(); ++i)
        row.push_back(Value(i));
    return row;
}

Int64 DbConnection::Execute(std::string_view sql, const std::vector<DbValue>& params)
{
    auto statement = Prepare(sql);
    statement->BindAll(params);
    return statement->Execute();
}

DbValue DbConnection::QueryValue(std::string_view sql, const std::vector<DbValue>& params)
{
    auto statement = Prepare(sql);
    statement->BindAll(params);
    DbValue value;
    if (statement->Step() && statement->ColumnCount() > 0)
        value = statement->Value(0);
    statement->Reset();
    return value;
}

DbTransaction::DbTransaction(DbConnection& connection, DbTxKind kind) : m_connection(connection), m_depth(0)
{
    m_connection.BeginTransaction(kind);
    m_depth = m_connection.TransactionDepth();
}

DbTransaction::~DbTransaction()
{
    if (!m_active)
        return;
    try {
        m_connection.RollbackTransaction();
    } catch (...) {
        // A destructor must not throw; the engine has rolled back what it could.
    }
}

void DbTransaction::CheckInnermost() const
{
    if (!m_active)
        throw EDatabaseError("The transaction has already ended");
    if (m_connection.TransactionDepth() != m_depth && m_connection.TransactionDepth() != 0)
        throw EDatabaseError("An inner transaction is still open");
}

void DbTransaction::Commit()
{
    CheckInnermost();
    m_active = false;
    m_connection.CommitTransaction();
}

void DbTransaction::Rollback()
{
    CheckInnermost();
    m_active = false;
    m_connection.RollbackTransaction();
}
