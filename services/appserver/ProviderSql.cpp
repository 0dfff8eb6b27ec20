#include "services/appserver/ProviderSql.h"

#include "services/appserver/ServerSession.h"

#include <cctype>

namespace {

AnsiString TableSetting(const TProgramSettings& settings, const char* name)
{
    const AnsiString table = Trim(settings.Value(name));
    if (!table.empty() && !IsPlainIdentifier(table))
        throw EAppServerError(Format("The server setting %s names no plain table: \"%s\"", {name, table}));
    return table;
}

AnsiString SelectOf(const TProgramSettings& settings, const char* name, const AnsiString& table)
{
    const AnsiString select = Trim(settings.Value(name));
    return select.empty() ? "SELECT * FROM " + table : select;
}

// Key items may carry their table ("YRUMK.MK001"); the field is what follows the last ".".
std::vector<AnsiString> KeyFields(const AnsiString& list)
{
    std::vector<AnsiString> fields = SplitKeyList(list);
    for (AnsiString& field : fields) {
        const std::size_t dot = field.rfind('.');
        if (dot != AnsiString::npos)
            field.erase(0, dot + 1);
    }
    return fields;
}

} // namespace

DbConfinement ConditionConfinement(DbConnection& company, const std::vector<AnsiString>& selects,
                                   const TProgramSettings& settings)
{
    DbConfinement confinement;
    auto add = [](std::vector<AnsiString>& list, const AnsiString& name) {
        for (const AnsiString& known : list)
            if (SameText(known, name))
                return;
        list.push_back(name);
    };
    for (const AnsiString& select : selects) {
        if (select.empty())
            continue;
        for (const auto& [database, table] : company.TablesRead(select)) {
            add(confinement.Databases, database);
            add(confinement.Tables, table);
        }
    }
    for (const auto& [name, value] : settings.Items()) {
        const AnsiString table = Trim(value);
        const bool names = name.size() > 6 && SameText(name.substr(name.size() - 6), "_TABLE");
        if (names && IsPlainIdentifier(table) && company.TableExists(table))
            add(confinement.Tables, table);
    }
    add(confinement.Databases, "main");
    return confinement;
}

AnsiString SqlQuoted(const AnsiString& text)
{
    AnsiString quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

bool IsPlainIdentifier(const AnsiString& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

TProviderSql MakeProviderSql(const TProgramSettings& settings)
{
    TProviderSql sql;
    sql.MasterTable = TableSetting(settings, "M11_TABLE");
    if (sql.MasterTable.empty())
        throw EAppServerError("The program's server settings name no main table (M11_TABLE)");
    sql.MasterSelect = SelectOf(settings, "M11_SELECT", sql.MasterTable);
    sql.MasterKeys = KeyFields(settings.Value("M11_KEY"));
    sql.DetailTable = TableSetting(settings, "D11_TABLE");
    if (!sql.HasDetail())
        return sql;
    sql.DetailSelect = SelectOf(settings, "D11_SELECT", sql.DetailTable);
    sql.DetailKeys = KeyFields(settings.Value("D11_KEY"));
    for (std::size_t i = 0; i < sql.MasterKeys.size() && i < sql.DetailKeys.size(); ++i)
        sql.Links.emplace_back(sql.MasterKeys[i], sql.DetailKeys[i]);
    return sql;
}
