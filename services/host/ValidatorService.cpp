#include "services/host/ValidatorService.h"

#include "services/host/DocumentNumbers.h"

#include <algorithm>
#include <cstring>

namespace {

// The look-ups the framework and the program ask for. Their answers are the columns the callers read, in the
// order they read them.
const TLookup kLookups[] = {
    // The program record: caption, print program, transaction program and component, the sign-off settings
    // 4 to 6, enabled, empty-body policy, English caption. Keys: program id.
    {"ZEBMB", "06", 1,
     "SELECT MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009, MB010, MB011 FROM ZEBMB WHERE MB001 = ?"},
    // An inspection level. Keys: level.
    {"YRUMK", "01", 1, "SELECT MK001, MK002 FROM $$YRUMK WHERE MK001 = ?"},
    // Precision and scale of a table's numeric columns: rows [column, precision, scale]. Keys: table.
    {"NUMFD", "01", 1, "SELECT FD002, FD003, FD004 FROM $$NUMFD WHERE FD001 = ? ORDER BY FD002"},
    // The label of one column: [label, English label]. Keys: table, column.
    {"ZEBMD", "02", 2, "SELECT MD003, MD004 FROM $$ZEBMD WHERE MD001 = ? AND MD002 = ?"},
    // The labels of a table's columns: rows [column, label, English label]. Keys: table.
    {"ZEBMD", "03", 1, "SELECT MD002, MD003, MD004 FROM $$ZEBMD WHERE MD001 = ? ORDER BY MD002"},
    // The pick window of a user-defined field's F2 link: [table, query code]. Keys: kind, reference file parts.
    {"F2LINK", "01", 3, "SELECT LK004, LK005 FROM $$F2LINK WHERE LK001 = ? AND LK002 = ? AND LK003 = ?"},
    // An item: [code, name, model and size, unit]. Keys: item code.
    {"KUDMB", "12", 1, "SELECT MB001, MB002, MB003, MB004 FROM $$KUDMB WHERE MB001 = ?"},
    // An item code of documents without an item master: [code, name]. Keys: code.
    {"HUVMV", "07", 1, "SELECT MV001, MV002 FROM $$HUVMV WHERE MV001 = ?"},
    // A document waiting for the sign-off system: [company, program, key values, sender, sent at]. Keys:
    // company, program, key values joined by "||". The queue stores company and program trimmed.
    {"OQJOBQUE", "02", 3,
     "SELECT OQ001, OQ002, OQ003, OQ004, OQ018 FROM $$OQJOBQUE WHERE OQ001 = TRIM(?) AND OQ002 = TRIM(?) "
     "AND OQ003 = ?"},
    // A user: [id, name]. Keys: user id.
    {"VKTMA", "01", 1, "SELECT MA001, MA002 FROM VKTMA WHERE MA001 = ?"},
    // The sign-off field mapping of a document type, else of "****": rows [line, sign-off form, document type,
    // field, table, field code]. Keys: program, document type.
    {"ZEBMQ", "02", 2,
     "SELECT MU003, MU004, MU002, MU005, MU006, MU007 FROM $$ZEBMU WHERE MU001 = ?1 AND MU002 = "
     "CASE WHEN EXISTS (SELECT 1 FROM $$ZEBMU WHERE MU001 = ?1 AND MU002 = ?2) THEN ?2 ELSE '****' END "
     "ORDER BY MU003"},
    // A saved query scheme: [name, user, program, date, page]. Keys: name, user, program.
    {"DOCUS", "01", 3,
     "SELECT NCONDITION, CREATOR, PROGRAMME, CREATE_DATE, ActivePage FROM DOCUS "
     "WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?"},
};

bool ReadsCompanyDatabase(const TLookup& lookup) { return std::strstr(lookup.Sql, "$$") != nullptr; }

std::vector<AnsiString> Texts(const Variant& values)
{
    std::vector<AnsiString> texts;
    for (const Variant& value : VariantElements(values))
        texts.push_back(VarToStr(value));
    return texts;
}

Variant RowOf(const DbStatement& statement)
{
    Variant row = VarArrayCreate({0, statement.ColumnCount() - 1}, varVariant);
    for (int i = 0; i < statement.ColumnCount(); ++i)
        row.Put({i}, DbValueToVariant(statement.Value(i)));
    return row;
}

} // namespace

std::span<const TLookup> ValidatorLookups() { return kLookups; }

const TLookup* FindLookup(const AnsiString& Table, const AnsiString& Code)
{
    const auto found = std::find_if(std::begin(kLookups), std::end(kLookups), [&](const TLookup& lookup) {
        return SameText(lookup.Table, Table) && lookup.Code == Code;
    });
    return found == std::end(kLookups) ? nullptr : found;
}

TValidatorService::TValidatorService(std::shared_ptr<THostServices> Services) : m_services(std::move(Services)) {}

const TDispatchTable& TValidatorService::DispatchTable() const
{
    static const TDispatchTable table =
        TDispatchTableOf<TValidatorService>(&TAutoObject::DispatchTable())
            .Property("BaseLimited", &TValidatorService::BaseLimited, &TValidatorService::SetBaseLimited)
            .Method("CheckValue", &TValidatorService::CheckValue)
            .Method("QueryData", &TValidatorService::QueryData)
            .Method("QueryMaxSeq", &TValidatorService::QueryMaxSeq);
    return table;
}

std::vector<Variant> TValidatorService::Lookup(const Variant& Table, const Variant& Code, const Variant& Database,
                                               const Variant& Values, bool FirstOnly)
{
    const AnsiString table = Trim(VarToStr(Table));
    const AnsiString code = Trim(VarToStr(Code));
    const TLookup* lookup = FindLookup(table, code);
    if (!lookup)
        throw EOleError("The validator has no look-up " + code + " of table " + table);
    const bool company = ReadsCompanyDatabase(*lookup);
    const AnsiString database = Trim(VarToStr(Database));
    if (company && database.empty())
        throw EOleError("The look-up " + code + " of table " + table + " needs a company database");
    std::vector<AnsiString> keys = Texts(Values);
    if (Integer(keys.size()) < lookup->Keys)
        throw EOleError("The look-up " + code + " of table " + table + " takes " + IntToStr(lookup->Keys) +
                        " value(s)");
    keys.resize(std::size_t(lookup->Keys));

    THostDatabase& host = m_services->Database();
    DbConnection& db = company ? host.Use(database) : host.System();
    auto query = db.Prepare(lookup->Sql);
    for (std::size_t i = 0; i < keys.size(); ++i)
        query->BindText(int(i) + 1, keys[i]);
    std::vector<Variant> rows;
    while (query->Step()) {
        rows.push_back(RowOf(*query));
        if (FirstOnly)
            break;
    }
    return rows;
}

bool TValidatorService::CheckValue(const Variant& Table, const Variant& Code, Variant& Database, Variant& Values,
                                   Variant& Result)
{
    const std::vector<Variant> rows = Lookup(Table, Code, Database, Values, true);
    Result = rows.empty() ? Variant() : rows.front();
    return !rows.empty();
}

bool TValidatorService::QueryData(const Variant& Table, const Variant& Code, Variant& Database, Variant& Values,
                                  Variant& Result)
{
    Result = VarArrayOf(Lookup(Table, Code, Database, Values, false));
    return true;
}

bool TValidatorService::QueryMaxSeq(Variant& Table, Variant& KeyFields, Variant& Values, Variant& DateText,
                                    Variant&, Variant& Database, Variant& Number)
{
    const AnsiString database = Trim(VarToStr(Database));
    if (database.empty())
        throw EOleError("A document number needs a company database");
    DbConnection& db = m_services->Database().Use(database);
    const AnsiString next =
        NextDocumentNumber(db, Trim(VarToStr(Table)), VarToStr(KeyFields), Texts(Values), VarToStr(DateText));
    if (next.empty())
        return false;
    Number = next;
    return true;
}
