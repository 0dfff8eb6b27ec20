#include "services/appserver/DocumentNumbering.h"

#include "platform/data/DSPacket.h"

#include <cctype>
#include <set>
#include <unordered_set>

namespace {

DbValue FieldValue(const TDSLayout& layout, const TDSRecord& record, Integer field)
{
    const TDSFieldDesc& desc = layout.Field(field);
    if (desc.Slot < 0 || record.IsNull(desc.Slot))
        return DbValue::Null();
    switch (desc.Kind) {
    case TDSKind::Integer: return record.Integer64(desc.Slot);
    case TDSKind::Float: return record.Float(desc.Slot);
    case TDSKind::Bcd: return double(record.Integer64(desc.Slot)) / 10000.0;
    case TDSKind::Text: return AnsiString(record.Bytes(desc.Slot));
    default: return DbValue::Null();
    }
}

AnsiString FieldText(const TDSLayout& layout, const TDSRecord& record, Integer field)
{
    if (field < 0)
        return {};
    return FieldValue(layout, record, field).AsText();
}

TDSRecord WithText(const TDSLayout& layout, const TDSRecord& record, Integer field, const AnsiString& text)
{
    const TDSFieldDesc& desc = layout.Field(field);
    TDSRecordBuilder builder(layout);
    builder.Assign(record);
    if (desc.Kind == TDSKind::Integer)
        builder.SetInteger(desc.Slot, StrToInt64(text));
    else
        builder.SetBytes(desc.Slot, text);
    return builder.Finish();
}

bool Taken(DbConnection& db, const TProviderSql& sql, const TDSLayout& layout, const TDSRecord& record,
           const AnsiString& number)
{
    AnsiString where;
    std::vector<DbValue> values;
    for (std::size_t i = 0; i < sql.MasterKeys.size(); ++i) {
        const bool last = i + 1 == sql.MasterKeys.size();
        where += (where.empty() ? "" : " AND ") + sql.MasterKeys[i] + " = ?";
        values.push_back(last ? DbValue(number) : FieldValue(layout, record, layout.IndexOf(sql.MasterKeys[i])));
    }
    return db.QueryValue("SELECT COUNT(*) FROM " + sql.MasterTable + " WHERE " + where, values).AsInt64() > 0;
}

// Gives the header (and the linked field of its detail rows) a number no other document has.
void Renumber(DbConnection& db, const TProviderSql& sql, const TDSLayout& layout, TDSRow& header,
              std::set<AnsiString>& given)
{
    const Integer field = layout.IndexOf(sql.MasterKeys.back());
    const AnsiString proposed = FieldText(layout, header.Data, field);
    AnsiString number = proposed;
    for (int tries = 0; !number.empty() && tries < 100000; ++tries) {
        if (!given.count(number) && !Taken(db, sql, layout, header.Data, number))
            break;
        number = NextNumber(number);
    }
    if (number.empty() || number == proposed) {
        given.insert(proposed);
        return;
    }
    given.insert(number);
    header.Data = WithText(layout, header.Data, field, number);

    // The detail rows hold the header's numbered key in their linked field.
    for (const auto& [masterField, detailField] : sql.Links) {
        if (!SameText(masterField, sql.MasterKeys.back()))
            continue;
        for (Integer nested = 0; nested < layout.NestedCount(); ++nested) {
            const TDSLayout& detail = layout.Nested(nested);
            const Integer linked = detail.IndexOf(detailField);
            if (linked < 0 || !header.Details || !header.Details[nested].size())
                continue;
            for (const auto& line : header.Details[nested])
                if (FieldText(detail, line->Data, linked) == proposed)
                    line->Data = WithText(detail, line->Data, linked, number);
        }
    }
}

} // namespace

AnsiString NextNumber(const AnsiString& text)
{
    std::size_t start = text.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
        --start;
    if (start == text.size())
        return {};
    AnsiString digits = text.substr(start);
    std::size_t i = digits.size();
    while (i > 0) {
        --i;
        if (digits[i] != '9') {
            ++digits[i];
            return text.substr(0, start) + digits;
        }
        digits[i] = '0';
    }
    return text.substr(0, start) + "1" + digits;
}

void LockDocumentNumbers(DbConnection& db, const AnsiString& table)
{
    if (db.TransactionDepth() == 0)
        throw EDatabaseError("Document numbers are taken inside the transaction that saves them");
    db.Execute("INSERT INTO YR_NUMBER_LOCK (TABLE_NAME, TAKEN) VALUES (?, 0) ON CONFLICT (TABLE_NAME) DO NOTHING",
               {UpperCase(table)});
    db.Execute("UPDATE YR_NUMBER_LOCK SET TAKEN = TAKEN + 1 WHERE TABLE_NAME = ?", {UpperCase(table)});
}

void NumberNewDocuments(DbConnection& db, const TProviderSql& sql, TDSStore& delta)
{
    if (sql.MasterKeys.empty())
        return;
    const TDSLayout& layout = delta.Layout();
    if (layout.IndexOf(sql.MasterKeys.back()) < 0)
        return;
    std::set<AnsiString> given;
    for (const auto& row : delta.Rows())
        if (row->Status == usInserted)
            Renumber(db, sql, layout, *row, given);
}

AnsiString SavedDocumentNumber(const TProviderSql& sql, const TDSStore& delta, const Variant& answer)
{
    if (sql.MasterKeys.empty())
        return {};
    const TApplyResult result = ApplyResultFromVariant(answer);
    if (!result.Committed)
        return {};
    std::unordered_set<Cardinal> refused(result.Skipped.begin(), result.Skipped.end());
    for (const TApplyError& error : result.Errors)
        refused.insert(error.RowId);
    const TDSLayout& layout = delta.Layout();
    const Integer field = layout.IndexOf(sql.MasterKeys.back());
    AnsiString number;
    for (const auto& row : *delta.FindRows(nullptr, 0))
        if (row->Status == usInserted && !refused.count(delta.SourceSerial(*row)))
            number = FieldText(layout, row->Data, field);
    return number;
}
