#include "services/host/DocumentNumbers.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::size_t kMostDigits = 4;

bool IsIdentifier(const AnsiString& name)
{
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

bool IsAlphanumeric(const AnsiString& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

// The table's own spelling of a field, so that only names the schema holds reach the statement.
const DbColumn& ColumnOf(const std::vector<DbColumn>& columns, const AnsiString& table, const AnsiString& field)
{
    const auto found =
        std::find_if(columns.begin(), columns.end(), [&](const DbColumn& c) { return SameText(c.Name, field); });
    if (!IsIdentifier(field) || found == columns.end())
        throw EOleError("The table " + table + " has no field \"" + field + "\"");
    return *found;
}

std::vector<AnsiString> SplitFields(const AnsiString& list)
{
    std::vector<AnsiString> fields;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == AnsiString::npos)
            end = list.size();
        fields.push_back(Trim(list.substr(start, end - start)));
        start = end + 1;
    }
    return fields;
}

// The running number of a kept number, or -1 when it is not the date text followed by that many digits.
Int64 RunningNumber(const AnsiString& number, const AnsiString& prefix, std::size_t digits)
{
    if (number.size() != prefix.size() + digits || number.compare(0, prefix.size(), prefix) != 0)
        return -1;
    Int64 value = 0;
    for (std::size_t i = prefix.size(); i < number.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(number[i])))
            return -1;
        value = value * 10 + (number[i] - '0');
    }
    return value;
}

} // namespace

AnsiString NextDocumentNumber(DbConnection& Db, const AnsiString& Table, const AnsiString& KeyFields,
                              const std::vector<AnsiString>& Values, const AnsiString& DateText)
{
    const AnsiString company = Db.CompanyDatabase();
    if (company.empty() || !IsIdentifier(Table) || !Db.TableExists(Table, company))
        throw EOleError("The company database has no table \"" + Table + "\"");
    const AnsiString prefix = Trim(DateText);
    if (!IsAlphanumeric(prefix))
        throw EOleError("\"" + DateText + "\" cannot begin a document number");
    const std::vector<DbColumn> columns = Db.TableColumns(Table, company);
    const std::vector<AnsiString> fields = SplitFields(KeyFields);
    if (fields.size() - 1 > Values.size())
        throw EOleError("A document number of " + Table + " needs a value for each key field but the last");

    const DbColumn& numbered = ColumnOf(columns, Table, fields.back());
    const std::size_t room = numbered.Size > 0 ? std::size_t(numbered.Size) : prefix.size() + kMostDigits;
    if (room <= prefix.size())
        throw EOleError("The field " + numbered.Name + " has no room for a number after \"" + prefix + "\"");
    const std::size_t digits = std::min(kMostDigits, room - prefix.size());

    AnsiString sql = "SELECT " + numbered.Name + " FROM $$" + Table + " WHERE SUBSTR(" + numbered.Name + ", 1, ?) = ?";
    std::vector<DbValue> params = {Int64(prefix.size()), prefix};
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        sql += " AND " + ColumnOf(columns, Table, fields[i]).Name + " = ?";
        params.emplace_back(Values[i]);
    }
    auto query = Db.Prepare(sql);
    query->BindAll(params);
    Int64 highest = 0;
    while (query->Step())
        highest = std::max(highest, RunningNumber(query->AsText(0), prefix, digits));

    AnsiString next = IntToStr(highest + 1);
    if (next.size() > digits)
        return AnsiString();
    return prefix + StringOfChar('0', Integer(digits - next.size())) + next;
}
