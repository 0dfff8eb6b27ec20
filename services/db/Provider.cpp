/*
 * Turns the rows of SQL queries into dataset packets for a client and passes the client's changes
 * on to be applied. DescribeLevel prepares each level's query and derives from its columns the
 * layout and the key and link indexes that reading and binding share. GetRecords steps one held
 * query from packet to packet and writes each row with its details nested inside it. Sent and
 * LastKey record how far the client has got, so the query can be let go of between packets and
 * found again. Applying changes lets go of it first.
 */
#include "services/db/Provider.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Windows.h"
#include "services/db/ProviderLevels.h"
#include "services/db/SqlConfine.h"
#include "services/db/SqlTokens.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The size test comes first because std::equal reads as many bytes of b as a has. The bytes are
// taken as unsigned char since toupper is undefined for negative values.
bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

// A field name as it appears among the result columns: the part after the last ".".
AnsiString Unqualified(const AnsiString& name)
{
    // "c.Orders.Id" has its last dot at 8 and gives "Id"; a name without a dot is taken whole.
    const size_t dot = name.rfind('.');
    return Trim(dot == AnsiString::npos ? name : name.substr(dot + 1));
}

// Comma-separated names; an item's first word is the name (settings may add text after a blank).
std::vector<AnsiString> SplitNames(const AnsiString& list)
{
    std::vector<AnsiString> names;
    size_t start = 0;
    // The <= lets an empty list make one pass, whose empty item is dropped. After the last item
    // start becomes size + 1, which ends the loop. "Id DESC, ,No" gives Id and No.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == AnsiString::npos)
            end = list.size();
        AnsiString item = Trim(list.substr(start, end - start));
        if (const size_t blank = item.find(' '); blank != AnsiString::npos)
            item.erase(blank);
        if (!item.empty())
            names.push_back(item);
        start = end + 1;
    }
    return names;
}

AnsiString JoinNames(const std::vector<AnsiString>& names)
{
    AnsiString out;
    for (const AnsiString& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

// The parts have fixed widths, so these texts sort in time order, and ParseDateTime reads them
// back.
AnsiString DateTimeText(TDateTime value)
{
    Word y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned(y), unsigned(mo), unsigned(d),
                  unsigned(h), unsigned(mi), unsigned(s), unsigned(ms));
    return text;
}

// "YYYY-MM-DD[ HH:MM[:SS[.fff]]]"; 0 for a text that is no date.
TDateTime ParseDateTime(const AnsiString& text)
{
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // The %*[ T] skips the separator without being counted, so "2024-03-05" gives n = 3 and leaves
    // the time at midnight. Fewer than three numbers, or a date such as month 13 that does not
    // encode, ends in 0.
    const int n = std::sscanf(text.c_str(), "%4u-%2u-%2u%*[ T]%2u:%2u:%2u.%3u", &y, &mo, &d, &h, &mi, &s, &ms);
    TDateTime value = 0;
    if (n >= 3 && TryEncodeDateTime(Integer(y), Integer(mo), Integer(d), Integer(h), Integer(mi), Integer(s),
                                    Integer(ms), value))
        return value;
    return 0;
}

// Such columns are held as a Float in records but go to the engine as text, so both reading and
// binding ask this.
bool IsDateTime(const TProviderColumn& column)
{
    return column.Type == ftDateTime || column.Type == ftDate || column.Type == ftTime;
}

// The bytes are UTF-16 units in the machine's byte order. They are copied with memcpy and not
// cast, as a string_view's data need not be aligned for char16_t.
AnsiString WideText(std::string_view bytes, Cardinal codePage)
{
    std::u16string wide(bytes.size() / 2, u'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
    return WideToMultiByte(codePage, wide);
}

// Into a record builder, or straight into a packet row (TPacketWriter::BeginValues). The value is read once as the
// engine holds it; one of another type than the field's is converted by the engine, as reading it as that type does.
// scratch keeps the bytes of an engine that hands out no view of them.
template <class TValueSink>
void ReadValue(const DbStatement& statement, int index, const TProviderColumn& column, TValueSink& builder,
               std::string& scratch)
{
    const DbRawValue value = statement.RawValue(index, scratch);
    // Nothing is set for a null, so the caller must pass a fresh or cleared sink; otherwise the
    // value of an earlier row would stay in the slot.
    if (value.Type == DbValueType::Null)
        return;
    switch (column.Kind) {
    case TDSKind::Integer: {
        const Int64 number = value.Type == DbValueType::Integer ? value.Integer : statement.AsInt64(index);
        // A boolean is stored as 0 or 1, whatever number the engine holds: 5 becomes 1.
        builder.SetInteger(column.Slot, column.Type == ftBoolean ? Int64(number != 0) : number);
        break;
    }
    case TDSKind::Float:
        if (IsDateTime(column) && value.Type == DbValueType::Text)
            builder.SetFloat(column.Slot, ParseDateTime(AnsiString(value.Bytes)));
        else if (value.Type == DbValueType::Float)
            builder.SetFloat(column.Slot, value.Float);
        else
            builder.SetFloat(column.Slot, statement.AsFloat(index));
        break;
    // A Bcd slot holds the value times 10000 as an integer: 12.5 is stored as 125000. Integers are
    // scaled without a detour through double; for the rest llround removes the binary error that a
    // plain cast could turn into a lost last digit.
    case TDSKind::Bcd:
        if (value.Type == DbValueType::Integer)
            builder.SetInteger(column.Slot, value.Integer * 10000);
        else
            builder.SetInteger(column.Slot, std::llround((value.Type == DbValueType::Float ? value.Float
                                                                                          : statement.AsFloat(index)) *
                                                         10000.0));
        break;
    case TDSKind::Bytes:
        if (value.Type == DbValueType::Blob) {
            builder.SetBytes(column.Slot, value.Bytes);
        } else {
            // The blob needs a name of its own because SetBytes is given a view of its bytes,
            // which must stay alive during the call.
            const DbBlob blob = statement.AsBlob(index);
            builder.SetBytes(column.Slot, std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
        }
        break;
    default:
        if (value.Type == DbValueType::Text)
            builder.SetBytes(column.Slot, value.Bytes);
        else
            builder.SetBytes(column.Slot, statement.AsText(index));
        break;
    }
}

// Fills in the column's Type, Size and Kind and returns the precision, which is above 0 only for
// ftBCD.
Integer MapType(const DbColumn& source, TProviderColumn& column)
{
    Integer precision = 0;
    switch (source.Kind) {
    case DbFieldKind::Integer:
        column.Type = source.TypeName == "BIGINT" ? ftLargeint
                      : (source.TypeName == "SMALLINT" || source.TypeName == "TINYINT") ? ftSmallint
                                                                                         : ftInteger;
        break;
    case DbFieldKind::Float:
        column.Type = ftFloat;
        break;
    case DbFieldKind::Decimal:
        // Exact decimals as far as the client's BCD fields hold them; wider ones as floats.
        if (source.Precision > 0 && source.Precision <= 18 && source.Scale <= 4) {
            // The scale limit of 4 fits the factor 10000 of the stored form. DECIMAL(10,2) becomes
            // ftBCD with Size 2 and precision 10, while DECIMAL(10,6) becomes ftFloat.
            column.Type = ftBCD;
            column.Size = source.Scale;
            precision = source.Precision;
        } else {
            column.Type = ftFloat;
        }
        break;
    case DbFieldKind::Text:
        // A text without a declared size becomes a memo, as a string field needs a length.
        column.Type = source.Size > 0 ? ftString : ftMemo;
        column.Size = source.Size;
        break;
    case DbFieldKind::FixedText:
        column.Type = source.Size > 0 ? ftFixedChar : ftString;
        column.Size = source.Size > 0 ? source.Size : 255;
        break;
    case DbFieldKind::Blob:
        column.Type = ftBlob;
        break;
    case DbFieldKind::DateTime:
        column.Type = ftDateTime;
        break;
    case DbFieldKind::Boolean:
        column.Type = ftBoolean;
        break;
    default:
        // An expression: its values are read as text.
        column.Type = ftString;
        column.Size = 255;
        break;
    }
    // Derived last, from the type finally chosen; the kind decides how ReadValue stores the value.
    column.Kind = KindOfFieldType(column.Type);
    return precision;
}

// Does not return, so the callers may use an index directly after the test that rejects a negative
// one.
[[noreturn]] void SpecError(const TProviderLevel& spec, const AnsiString& why)
{
    throw EDatabaseError("The provider of " + spec.Table + " cannot be set up: " + why);
}

// Adds one entry to level.Columns per result column, in the query's order. A column's position
// there is therefore also its index in the statement, which the reading code and the key and link
// lists rely on.
void DescribeColumns(const DbStatement& statement, const TProviderLevel& spec, TLevelInfo& level, TDSLayout& layout)
{
    std::vector<AnsiString> keys;
    for (const AnsiString& key : spec.KeyFields)
        keys.push_back(Unqualified(key));
    const AnsiString table = ProviderTableName(spec.Table);
    for (int i = 0; i < statement.ColumnCount(); ++i) {
        const DbColumn& source = statement.Column(i);
        TProviderColumn column;
        column.Name = source.Name;
        // Lookups by name return the first match, so names must differ. With three result columns
        // called Id, the second becomes Id_1 and the third Id_2.
        for (int n = 1; FindProviderColumn(level.Columns, column.Name) >= 0; ++n)
            column.Name = source.Name + "_" + IntToStr(n);
        const Integer precision = MapType(source, column);
        // A column can be written when it comes straight from the level's own table. An expression
        // has no Origin and a joined column has another Table; their Column stays empty, and later
        // checks use that as the sign of a column that cannot be written.
        const bool writable = !table.empty() && !source.Origin.empty() && SameName(source.Table, table);
        if (writable)
            column.Column = source.Origin;
        level.Writable = level.Writable || writable;

        TDSFieldDesc desc;
        desc.Name = column.Name;
        desc.DataType = column.Type;
        desc.Size = column.Kind == TDSKind::Text || column.Type == ftBCD ? column.Size : 0;
        desc.Precision = precision;
        if (writable) {
            desc.Attributes |= dsaInUpdate;
            if (source.Required)
                desc.Attributes |= dsaRequired;
        }
        // The name is compared after renaming, so of two columns called Id only the first is
        // marked as the key. That is also the one FindProviderColumn returns below.
        if (std::any_of(keys.begin(), keys.end(), [&](const AnsiString& k) { return SameName(k, column.Name); }))
            desc.Attributes |= dsaInKey | dsaInWhere;
        if (!spec.VersionField.empty() && SameName(column.Name, spec.VersionField))
            desc.Attributes |= dsaInWhere;
        column.Slot = layout.Field(layout.Add(std::move(desc))).Slot;
        level.Columns.push_back(std::move(column));
    }
    // Keys are looked up once all columns are known, since Writable is settled only then. A level
    // that writes nothing may use an expression or a joined column as its key; a writable one may
    // not, because its rows must be found in the table by it.
    for (const AnsiString& key : keys) {
        const Integer index = FindProviderColumn(level.Columns, key);
        if (index < 0)
            SpecError(spec, "the key field " + key + " is not in its query");
        if (level.Writable && level.Columns[size_t(index)].Column.empty())
            SpecError(spec, "the key field " + key + " is not a column of its table");
        level.Keys.push_back(index);
    }
    // Version is -1 when the query does not return the version field.
    if (!spec.VersionField.empty())
        level.Version = FindProviderColumn(level.Columns, spec.VersionField);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Levels

bool TLevelInfo::IsLink(Integer column) const
{
    // The parent's DescribeLevel fills DetailLinks, so the answer is false for the columns of the
    // top level.
    return std::find(DetailLinks.begin(), DetailLinks.end(), column) != DetailLinks.end();
}

// Also called for its check alone, with the result ignored: it throws when the name is not in the
// query or is not a column of the level's table. Spec must be set before.
Integer TLevelInfo::FixedColumn(const AnsiString& name) const
{
    const Integer index = FindProviderColumn(Columns, name);
    if (index < 0 || Columns[size_t(index)].Column.empty())
        throw EDatabaseError("The provider of " + Spec->Table + " cannot hold " + name + ": it is no column of its table");
    return index;
}

// "main.$$Orders" gives "Orders", the form compared with the table name the engine reports for a
// column.
AnsiString ProviderTableName(const AnsiString& table)
{
    AnsiString name = Unqualified(table);
    if (name.rfind("$$", 0) == 0)
        name.erase(0, 2);
    return name;
}

// The name may be qualified, and case does not matter: "o.ID" finds a column named Id. The result
// is the first match in column order, or -1.
Integer FindProviderColumn(const std::vector<TProviderColumn>& columns, const AnsiString& name)
{
    const AnsiString bare = Unqualified(name);
    for (size_t i = 0; i < columns.size(); ++i)
        if (SameName(columns[i].Name, bare))
            return static_cast<Integer>(i);
    return -1;
}

// Adds a condition to a query by extending its outer WHERE or appending one. Whatever follows that
// WHERE ends up inside brackets, so the base must not go on with GROUP BY or ORDER BY; callers add
// the order afterwards.
AnsiString WithCondition(const AnsiString& base, const AnsiString& condition)
{
    if (condition.empty())
        return base;
    int depth = 0;
    for (const SqlToken& token : TokenizeSql(base, SqlEncoding::Dbcs)) {
        // Brackets are counted so that the WHERE of a subquery, at depth 1 or more, is passed
        // over.
        depth += token.IsPunct("(") ? 1 : token.IsPunct(")") ? -1 : 0;
        if (depth == 0 && token.IsWord("WHERE")) {
            // The token's text is a view into base, so the pointer difference is the word's offset
            // there.
            const size_t at = token.Text.data() - base.data();
            const size_t end = at + token.Text.size();
            // The brackets keep an OR in the old condition from escaping the new one: "WHERE a = 1
            // OR b = 2" with "c = ?" becomes "WHERE ( a = 1 OR b = 2 ) AND (c = ?)". The line
            // break before the closing bracket ends a "--" comment at the end of base, which would
            // otherwise swallow the bracket.
            return base.substr(0, at) + "WHERE (" + base.substr(end) + "\n) AND (" + condition + ")";
        }
    }
    return base + " WHERE (" + condition + ")";
}

// The placeholders stand in the order of FixedValues, and whoever binds them must go through the
// list in the same order. Without fixed values the result is empty, which WithCondition takes as
// nothing to add.
AnsiString FixedCondition(const TProviderLevel& spec)
{
    AnsiString condition;
    for (const auto& [name, value] : spec.FixedValues)
        condition += (condition.empty() ? "" : " AND ") + name + " = ?";
    return condition;
}

// Describes a level and, by recursion, its details. The caller owns the returned layout; level
// keeps plain pointers to it and to spec, so both must outlive level.
std::unique_ptr<TDSLayout> DescribeLevel(DbConnection& db, const TProviderLevel& spec, TLevelInfo& level)
{
    if (spec.Table.empty() && spec.Select.empty())
        SpecError(spec, "it names neither a table nor a query");
    level.Spec = &spec;
    level.BaseSql = spec.Select.empty() ? "SELECT * FROM " + spec.Table : spec.Select;
    // Without an order of its own a level is sorted by its key fields, which lets Reopen meet the
    // rows in the same sequence when the query runs again.
    level.OrderSql = spec.Order.empty() ? JoinNames(spec.KeyFields) : spec.Order;
    auto layout = std::make_unique<TDSLayout>();
    // The statement is prepared but not stepped, as its column descriptions are enough. It is a
    // temporary that lives until DescribeColumns returns.
    DescribeColumns(*db.Prepare(ComposeSelect(level.BaseSql, "", "")), spec, level, *layout);
    // Called for the check: a fixed value on an unsuitable column fails at set-up instead of in a
    // later query.
    for (const auto& fixed : spec.FixedValues)
        level.FixedColumn(fixed.first);

    // Reserved so that adding a detail does not move the ones already described.
    level.Details.reserve(spec.Details.size());
    for (const TProviderDetail& detail : spec.Details) {
        // Link fields are paired by position, so both lists must have the same length. At least
        // one pair is needed, or the detail's condition below would be empty.
        if (detail.MasterFields.empty() || detail.MasterFields.size() != detail.DetailFields.size())
            SpecError(spec, "the detail " + detail.FieldName + " has no matching link fields");
        level.Details.emplace_back();
        TLevelInfo& child = level.Details.back();
        std::unique_ptr<TDSLayout> nested = DescribeLevel(db, detail.Level, child);
        AnsiString condition;
        for (size_t i = 0; i < detail.MasterFields.size(); ++i) {
            const Integer master = FindProviderColumn(level.Columns, detail.MasterFields[i]);
            const Integer own = FindProviderColumn(child.Columns, detail.DetailFields[i]);
            if (master < 0 || own < 0)
                SpecError(spec, "a link field of the detail " + detail.FieldName + " is not in the queries");
            // The two lists and the placeholders run in parallel: the first "?" of DetailSql takes
            // its value from the master column in MasterLinks[0]. Linking Id to OrderId gives
            // "OrderId = ?".
            child.MasterLinks.push_back(master);
            child.DetailLinks.push_back(own);
            condition += (i ? " AND " : "") + detail.DetailFields[i] + " = ?";
        }
        // The fixed values come after the links, and WriteDetails binds them in that order. The
        // leading AND is right because the links have already made the condition non-empty.
        if (!detail.Level.FixedValues.empty())
            condition += " AND " + FixedCondition(detail.Level);
        child.DetailSql = WithCondition(child.BaseSql, condition) + " ORDER BY " + child.OrderSql;
        TDSFieldDesc desc;
        desc.Name = detail.FieldName;
        desc.DataType = ftDataSet;
        // Detail fields follow the level's own columns in the layout, in the order of
        // spec.Details; WriteDetails names a detail to the writer by that same order.
        layout->Add(std::move(desc), std::move(nested));
    }
    // The pointer stays valid when the layout is returned, since only its ownership moves. The
    // builder is made last, when the layout has its columns and nested details.
    level.Layout = layout.get();
    level.Builder = std::make_unique<TDSRecordBuilder>(*layout);
    return layout;
}

namespace {

// The current row of a level without details of its own, straight into the packet.
void WriteLevelValues(const TLevelInfo& level, const DbStatement& statement, TPacketWriter& writer)
{
    writer.BeginValues();
    // Shared by the columns of the row, so each value must be written before the next one is read.
    std::string scratch;
    for (size_t i = 0; i < level.Columns.size(); ++i)
        ReadValue(statement, static_cast<int>(i), level.Columns[i], writer, scratch);
}

} // namespace

TDSRecord ReadLevelRecord(TLevelInfo& level, const DbStatement& statement)
{
    TDSRecordBuilder& builder = *level.Builder;
    // The level has one builder for its records. It must be cleared for each row because ReadValue
    // leaves null slots untouched.
    builder.Clear();
    std::string scratch;
    for (size_t i = 0; i < level.Columns.size(); ++i)
        ReadValue(statement, static_cast<int>(i), level.Columns[i], builder, scratch);
    return builder.Finish();
}

namespace {

// A negative slot reads as null, like an empty one. A Bcd value stays in its scaled integer form;
// the conversions below divide it.
TDSValue RecordValue(const TDSRecord& record, Integer slot, TDSKind kind)
{
    if (slot < 0 || record.IsNull(slot))
        return TDSValue::Null();
    switch (kind) {
    case TDSKind::Integer:
    case TDSKind::Bcd:
        return TDSValue::OfInteger(record.Integer64(slot));
    case TDSKind::Float:
        return TDSValue::OfFloat(record.Float(slot));
    default:
        return TDSValue::OfBytes(record.Bytes(slot));
    }
}

} // namespace

// Here kind says how the value is held, while column decides only whether a Float is a date.
// BindProviderValue makes the same choices for a statement, so a change to one conversion belongs
// in the other too.
DbValue ProviderValue(const TProviderColumn& column, const TDSValue& value, TDSKind kind, Cardinal codePage)
{
    if (value.Kind == TDSValue::Form::Null)
        return DbValue::Null();
    switch (kind) {
    case TDSKind::Integer:
        return DbValue(value.Integer);
    case TDSKind::Float:
        if (IsDateTime(column))
            return DbValue(DateTimeText(value.Float));
        return DbValue(value.Float);
    case TDSKind::Bcd:
        // Undoes the scaling of ReadValue: 125000 becomes 12.5.
        return DbValue(static_cast<double>(value.Integer) / 10000.0);
    case TDSKind::Wide:
        return DbValue(WideText(value.Bytes, codePage));
    case TDSKind::Bytes:
        return DbValue(DbBlob(value.Bytes.begin(), value.Bytes.end()));
    default:
        return DbValue(AnsiString(value.Bytes));
    }
}

DbValue ProviderValue(const TProviderColumn& column, const TDSRecord& record, Integer slot, TDSKind kind,
                      Cardinal codePage)
{
    return ProviderValue(column, RecordValue(record, slot, kind), kind, codePage);
}

// Binds directly, without building a DbValue first. Indexes start at 1, as the statements count
// their parameters.
void BindProviderValue(DbStatement& statement, int index, const TProviderColumn& column, const TDSValue& value,
                       TDSKind kind, Cardinal codePage)
{
    if (value.Kind == TDSValue::Form::Null) {
        statement.BindNull(index);
        return;
    }
    switch (kind) {
    case TDSKind::Integer:
        statement.BindInt64(index, value.Integer);
        break;
    case TDSKind::Float:
        if (IsDateTime(column))
            statement.BindText(index, DateTimeText(value.Float));
        else
            statement.BindFloat(index, value.Float);
        break;
    case TDSKind::Bcd:
        // 1500 / 10000.0 is the double nearest to 0.15, which PgStatement sends as the text 0.15,
        // so the decimal arrives without binary noise.
        statement.BindFloat(index, static_cast<double>(value.Integer) / 10000.0);
        break;
    case TDSKind::Wide:
        statement.BindText(index, WideText(value.Bytes, codePage));
        break;
    case TDSKind::Bytes:
        statement.BindBlob(index, DbBlob(value.Bytes.begin(), value.Bytes.end()));
        break;
    default:
        statement.BindText(index, value.Bytes);
        break;
    }
}

namespace {

// One value of a query's current row as a record would hold it (ReadValue's sink).
class TReadValue {
public:
    // The slot is ignored because the object holds a single value. Use a new one for each read: a
    // null sets nothing and would leave the previous value in place.
    void SetInteger(Integer, Int64 value) { m_value = TDSValue::OfInteger(value); }
    void SetFloat(Integer, double value) { m_value = TDSValue::OfFloat(value); }
    void SetBytes(Integer, std::string_view bytes)
    {
        // Copied first, because the view may point into a temporary of ReadValue that is gone by
        // the time the value is bound.
        m_bytes.assign(bytes);
        m_value = TDSValue::OfBytes(m_bytes);
    }
    const TDSValue& Value() const { return m_value; }

private:
    TDSValue m_value;
    std::string m_bytes;
};

} // namespace

void BindProviderValue(DbStatement& statement, int index, const TProviderColumn& column, const TDSRecord& record,
                       Integer slot, TDSKind kind, Cardinal codePage)
{
    BindProviderValue(statement, index, column, RecordValue(record, slot, kind), kind, codePage);
}

// ---------------------------------------------------------------------------------------------------------------

TProviderLevel MasterDetailLevel(const AnsiString& masterTable, const AnsiString& masterKeys,
                                 const AnsiString& masterSelect, const AnsiString& detailField,
                                 const AnsiString& detailTable, const AnsiString& detailKeys,
                                 const AnsiString& detailSelect)
{
    TProviderLevel master;
    master.Table = masterTable;
    master.KeyFields = SplitNames(masterKeys);
    master.Select = masterSelect;
    // Without a detail table the result is a single level, and the other detail arguments are
    // ignored.
    if (detailTable.empty())
        return master;
    TProviderDetail detail;
    detail.FieldName = detailField;
    detail.Level.Table = detailTable;
    detail.Level.KeyFields = SplitNames(detailKeys);
    detail.Level.Select = detailSelect;
    // The links pair the leading key fields of both lists. Master keys "Id" and detail keys
    // "OrderId,No" give one link, Id to OrderId, and No tells the detail rows apart. The detail's
    // keys must therefore begin with its reference to the master, in the master's order.
    const auto links = static_cast<std::ptrdiff_t>(std::min(master.KeyFields.size(), detail.Level.KeyFields.size()));
    detail.MasterFields.assign(master.KeyFields.begin(), master.KeyFields.begin() + links);
    detail.DetailFields.assign(detail.Level.KeyFields.begin(), detail.Level.KeyFields.begin() + links);
    master.Details.push_back(std::move(detail));
    return master;
}

// Db is a reference and must outlive the provider. After Describe, Root points into Spec and
// Layout, so neither may be replaced as a whole; SetFixedValues changes just one member of Spec.
struct TDbProvider::Impl {
    Impl(DbConnection& db, TProviderLevel spec) : Db(db), Spec(std::move(spec)) {}

    DbConnection& Db;
    TProviderLevel Spec;
    std::unique_ptr<TDSLayout> Layout;
    TLevelInfo Root;
    AnsiString Where;
    AnsiString Order;
    Integer RowLimit = 0;
    // The open: its query, held between packets and stepped only as far as the packets asked; the top rows sent and
    // the key of the last one, after which an open whose query was let go of goes on; the count, once asked for.
    bool Opened = false;
    // Set when a packet came up short. Later calls then send no rows until the client asks for a
    // reset.
    bool Exhausted = false;
    std::unique_ptr<DbStatement> Cursor;
    Integer Sent = 0;
    std::vector<AnsiString> LastKey;
    std::optional<Integer> Counted;

    void Describe()
    {
        if (!Layout)
            Layout = DescribeLevel(Db, Spec, Root);
    }

    void Restart()
    {
        // Does not open the query; the next packet that wants rows does. Forgetting the count
        // matters too, as the condition may have changed since.
        Opened = true;
        Exhausted = false;
        Cursor.reset();
        Sent = 0;
        LastKey.clear();
        Counted.reset();
    }

    AnsiString QuerySql(bool ordered) const
    {
        // Needs Root described. The client's order replaces the level's own, and the unordered
        // form serves the count, where sorting would be wasted.
        return ComposeSelect(WithCondition(Root.BaseSql, FixedCondition(Spec)), Where,
                             !ordered ? AnsiString() : Order.empty() ? Root.OrderSql : Order);
    }

    // Outside text (the client's where and order) is confined to reading what the limits permit.
    std::unique_ptr<DbStatement> Prepare(const AnsiString& sql, const DbConfinement& limits, bool outsideText = true)
    {
        // The caller's limits are copied because the access is set for each statement: reading
        // only where the client's text is part of the SQL, full for the provider's own.
        DbConfinement confinement = limits;
        confinement.Access = outsideText ? DbAccess::Read : DbAccess::Full;
        confinement.CheckedWithRun = true;
        std::unique_ptr<DbStatement> query = Db.Prepare(sql, confinement);
        int index = 0;
        for (const auto& fixed : Spec.FixedValues)
            query->Bind(++index, fixed.second);
        return query;
    }

    std::unique_ptr<DbStatement> OpenQuery(const DbConfinement& limits)
    {
        // The limit goes last, after the order, so it keeps the first rows of the sorted result. A
        // RowLimit of 0 adds nothing.
        AnsiString sql = QuerySql(true);
        if (RowLimit > 0)
            sql += " LIMIT " + IntToStr(RowLimit);
        return Prepare(sql, limits);
    }

    // Keys are compared as texts, with a null part written as an empty one. The query must stand
    // on a row.
    std::vector<AnsiString> KeyOf(const DbStatement& query) const
    {
        std::vector<AnsiString> key;
        for (const Integer column : Root.Keys)
            key.push_back(query.IsNull(column) ? AnsiString() : query.AsText(column));
        return key;
    }

    // Lets go of the query and what the engine holds for it (a read transaction); LastKey keeps where the open stands.
    void Release() { Cursor.reset(); }

    // The query, positioned after the rows sent, reading as many rows at a time as the packet asks. One that was
    // let go of runs again and goes on after the last row sent, found by its key; when that row is gone, after as
    // many rows as were sent.
    DbStatement& Query(const DbConfinement& limits, Integer count)
    {
        if (!Cursor)
            Reopen(limits);
        // Set on each call, since Reopen leaves its own step size behind and packets may differ. A
        // negative count asks for all rows, which PgStatement reads whole.
        Cursor->SetFetchRows(count);
        return *Cursor;
    }

    void Reopen(const DbConfinement& limits)
    {
        // Walking up to the last row sent reads in larger steps than the packets.
        constexpr int kSeekRows = 1000;
        Cursor = OpenQuery(limits);
        // With nothing sent yet, the new query already stands where it should, before its first
        // row.
        if (Sent == 0)
            return;
        Cursor->SetFetchRows(kSeekRows);
        // On a match the query stays on the last row sent, so the caller's next Step gives the
        // first unsent one.
        while (Cursor->Step())
            if (KeyOf(*Cursor) == LastKey)
                return;
        // The search ran to the end without a match, so a fresh query is needed to count from the
        // start. With Sent at 200, 200 rows are stepped over; a result that has become shorter
        // simply ends the loop.
        Cursor = OpenQuery(limits);
        Cursor->SetFetchRows(kSeekRows);
        for (Integer i = 0; i < Sent && Cursor->Step(); ++i) {
        }
    }

    // Without a client's condition the count is our own statement, which the engine answers from the table's
    // structure without reading its rows.
    Integer CountRows(const DbConfinement& limits)
    {
        const std::unique_ptr<DbStatement> count =
            Prepare("SELECT COUNT(*) FROM (" + QuerySql(false) + ") counted", limits, !Where.empty());
        const Integer rows = count->Step() ? static_cast<Integer>(count->AsInt64(0)) : 0;
        // The counted query carries no LIMIT, so the limit is applied here: 120 rows under a
        // RowLimit of 50 count as 50.
        return RowLimit > 0 ? std::min(rows, RowLimit) : rows;
    }

    // The details of the master query's current row; their links are bound from its values as its record would
    // hold them.
    void WriteDetails(TLevelInfo& level, const DbStatement& master, TPacketWriter& writer)
    {
        for (size_t d = 0; d < level.Details.size(); ++d) {
            TLevelInfo& detail = level.Details[d];
            // Prepared for the first master row and kept in the level for the following ones. Each
            // level has its own statement, so the recursion through WriteRow does not disturb the
            // one being stepped here.
            if (!detail.DetailStatement)
                detail.DetailStatement = Db.Prepare(detail.DetailSql);
            DbStatement& statement = *detail.DetailStatement;
            statement.Reset();
            int index = 0;
            for (const Integer link : detail.MasterLinks) {
                const TProviderColumn& column = level.Columns[size_t(link)];
                TReadValue value;
                std::string scratch;
                ReadValue(master, static_cast<int>(link), column, value, scratch);
                BindProviderValue(statement, ++index, column, value.Value(), column.Kind, Db.CodePage());
            }
            for (const auto& fixed : detail.Spec->FixedValues)
                statement.Bind(++index, fixed.second);
            // The details of the master's rows read ahead may be read together with these.
            constexpr int kRunsAhead = 100;
            // Must come after the last binding and before the first Step: PgStatement takes the
            // values bound now as its first run, and for the master's next rows replaces the
            // leading parameters with their link columns. That is why the links are bound before
            // the fixed values. A run read ahead is used later only if the values bound then are
            // equal to its own.
            statement.RunAhead(master, detail.MasterLinks, kRunsAhead);
            bool begun = false;
            while (statement.Step()) {
                // The detail block is opened at the first row, so a master row without details
                // writes none.
                if (!begun) {
                    writer.BeginDetails(static_cast<Integer>(d));
                    begun = true;
                }
                WriteRow(detail, statement, writer);
            }
            // Lets go of the rows, and of a cursor if there is one, before the next master row
            // uses the statement again.
            statement.Reset();
            if (begun)
                writer.EndDetails();
        }
    }

    // The current row of a level's query with its details, its values straight into the packet.
    void WriteRow(TLevelInfo& level, const DbStatement& statement, TPacketWriter& writer)
    {
        // The writer takes a row in this order: its values, then its detail blocks, then the end
        // of the row. For a detail level this runs inside the block WriteDetails opened.
        WriteLevelValues(level, statement, writer);
        WriteDetails(level, statement, writer);
        writer.EndRow();
    }
};

TDbProvider::TDbProvider(DbConnection& db, TProviderLevel level) : m(std::make_unique<Impl>(db, std::move(level)))
{
}

TDbProvider::~TDbProvider() = default;

const TProviderLevel& TDbProvider::Level() const { return m->Spec; }
const AnsiString& TDbProvider::Where() const { return m->Where; }
const AnsiString& TDbProvider::OrderBy() const { return m->Order; }
Integer TDbProvider::RowLimit() const { return m->RowLimit; }
Integer TDbProvider::RecordCount()
{
    if (const std::optional<Integer> known = KnownRecordCount())
        return *known;
    // The count query runs at most once per open. Root is described by now, because a provider
    // that was never opened has already returned 0 above.
    m->Counted = m->CountRows(Limits);
    return *m->Counted;
}

std::optional<Integer> TDbProvider::KnownRecordCount() const
{
    // Before the first GetRecords the count is known to be 0. Afterwards an empty result means
    // that nobody has counted yet and the end has not been reached.
    if (!m->Opened)
        return 0;
    return m->Counted;
}

void TDbProvider::SetRowLimit(Integer rows)
{
    // A negative limit counts as 0, no limit. A query already held keeps the limit it was opened
    // with.
    m->RowLimit = std::max<Integer>(rows, 0);
}

void TDbProvider::SetFixedValues(std::vector<std::pair<AnsiString, DbValue>> values)
{
    // Before the set-up there are no columns to check against, and DescribeLevel checks the names
    // later. The names are checked before the assignment, so a bad one leaves the old values in
    // place.
    if (m->Layout)
        for (const auto& fixed : values)
            m->Root.FixedColumn(fixed.first);
    m->Spec.FixedValues = std::move(values);
}

// Both texts are checked before either is stored, so a rejected order also leaves the old
// condition standing. A query already held is not touched.
void TDbProvider::SetCondition(const AnsiString& where, const AnsiString& order)
{
    const AnsiString condition = Trim(where);
    const AnsiString sort = Trim(order);
    if (!condition.empty())
        CheckConditionText(condition);
    if (!sort.empty())
        CheckOrderText(sort);
    m->Where = condition;
    m->Order = sort;
}

Variant TDbProvider::DataRequest(const Variant& data)
{
    // A handler, when set, replaces the standard treatment of the request altogether.
    if (OnDataRequest)
        return OnDataRequest(data);
    const auto text = [this](const Variant& value) -> AnsiString {
        if (value.Type() == varOleStr)
            return WideToMultiByte(m->Db.CodePage(), value.AsWideString());
        if (value.IsEmpty() || value.IsNull())
            return {};
        return value.AsString();
    };
    // An empty request clears both the condition and the order.
    if (data.IsEmpty() || data.IsNull()) {
        SetCondition({}, {});
        return Variant();
    }
    if (!VarIsArray(data) || VarArrayDimCount(data) != 1)
        throw EDatabaseError("The provider takes a condition request: an array of a where and an order text");
    const Integer low = VarArrayLowBound(data, 1);
    // The array may start at any index, so the elements are found from its lower bound. One with a
    // single element sets the condition and clears the order.
    const Integer high = VarArrayHighBound(data, 1);
    const AnsiString where = high >= low ? text(data[low]) : AnsiString();
    const AnsiString order = high >= low + 1 ? text(data[low + 1]) : AnsiString();
    SetCondition(where, order);
    return Variant();
}

// A negative count asks for all remaining rows; 0 gives a packet without rows but still opens or
// resets the provider's state.
Variant TDbProvider::GetRecords(Integer count, Integer options, Integer& recsOut)
{
    m->Describe();
    if ((options & grReset) || !m->Opened)
        m->Restart();
    TPacketWriter writer(*m->Layout);
    if (count != 0 && !m->Exhausted) {
        DbStatement& query = m->Query(Limits, count);
        Integer taken = 0;
        try {
            // The count is tested before Step, so no row is read and then left out: with a count
            // of 20, the 21st row stays for the next packet.
            while ((count < 0 || taken < count) && query.Step()) {
                m->WriteRow(m->Root, query, writer);
                ++taken;
            }
        } catch (...) {
            // The packet is lost: the next one goes on after the last row sent before it.
            m->Release();
            throw;
        }
        // Advanced only once the whole packet is written, so after a failure the position is still
        // that of the packet before.
        m->Sent += taken;
        // Fewer rows than asked for means the end, and the total is then known without a count
        // query. If 100 rows are asked for and exactly 100 exist, the end shows only with the
        // next, empty packet.
        if (count < 0 || taken < count) {
            m->Exhausted = true;
            m->Release();
            m->Counted = m->Sent;
        } else if (taken > 0) {
            // The loop stopped without another Step, so the query still stands on the last row
            // sent and its key can be read.
            m->LastKey = m->KeyOf(query);
        }
    }
    recsOut = writer.RowCount();
    return writer.Finish();
}

void TDbProvider::ReleaseCursor()
{
    // The open itself goes on: the next GetRecords runs the query again and continues after the
    // rows already sent.
    m->Release();
}

Variant TDbProvider::ApplyUpdates(const Variant& delta, Integer maxErrors, Integer& errorCount)
{
    // Applied straight from the packet's rows, without a store of them.
    TDeltaRows rows(delta);
    return ApplyRows(rows, maxErrors, errorCount);
}

Variant TDbProvider::ApplyDelta(const TDSStore& delta, Integer maxErrors, Integer& errorCount)
{
    TDeltaRows rows(delta);
    return ApplyRows(rows, maxErrors, errorCount);
}

Variant TDbProvider::ApplyRows(TDeltaRows& delta, Integer maxErrors, Integer& errorCount)
{
    // Changes may arrive before any packet was read, so the levels are described here too. The
    // query is let go of before writing, so that no read transaction of its own stays open
    // meanwhile; the next packet finds its place again through Reopen.
    m->Describe();
    m->Release();
    return ApplyProviderDelta(m->Db, m->Root, delta, maxErrors, errorCount);
}
