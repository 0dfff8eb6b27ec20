#include "services/appserver/ServerProviders.h"

#include "services/appserver/ColourRules.h"

const char* const MainProviderName = "pvdMain";
const char* const ColourProviderName = "pvdColor";
const char* const SchemeProviderName = "pvdConSave";

namespace {

// "SELECT <keys>, <colour columns> FROM ..." over the level's own query, so that a client's condition reads the
// same names on the colour provider as on the main one.
AnsiString ColourSelect(const AnsiString& table, const std::vector<AnsiString>& keys, const AnsiString& select,
                        const std::vector<TColourColumn>& columns)
{
    AnsiString list;
    for (const AnsiString& key : keys)
        list += (list.empty() ? "" : ", ") + table + "." + key + " AS " + key;
    for (const TColourColumn& column : columns)
        list += (list.empty() ? "" : ", ") + ColourExpression(column) + " AS " + column.Name;
    AnsiString from = FromClause(select);
    if (from.empty())
        from = "FROM " + table;
    return "SELECT " + list + " " + from;
}

TProviderDetail DetailOf(const TProviderSql& sql, const char* fieldName, AnsiString select)
{
    TProviderDetail detail;
    detail.FieldName = fieldName;
    for (const auto& [master, line] : sql.Links) {
        detail.MasterFields.push_back(master);
        detail.DetailFields.push_back(line);
    }
    detail.Level.Table = sql.DetailTable;
    detail.Level.KeyFields = sql.DetailKeys;
    detail.Level.Select = std::move(select);
    return detail;
}

} // namespace

TProviderLevel MainProviderLevel(const TProviderSql& sql)
{
    TProviderLevel level;
    level.Table = sql.MasterTable;
    level.KeyFields = sql.MasterKeys;
    level.Select = sql.MasterSelect;
    if (sql.HasDetail())
        level.Details.push_back(DetailOf(sql, "qryBody", sql.DetailSelect));
    return level;
}

TProviderLevel ColourProviderLevel(const TProviderSql& sql, const AnsiString& colourRules)
{
    TProviderLevel level;
    level.Table = sql.MasterTable;
    level.KeyFields = sql.MasterKeys;
    level.Select = ColourSelect(sql.MasterTable, sql.MasterKeys, sql.MasterSelect,
                                ReadColourRules(colourRules, "head"));
    if (sql.HasDetail())
        level.Details.push_back(DetailOf(sql, "qryBodyColor",
                                         ColourSelect(sql.DetailTable, sql.DetailKeys, sql.DetailSelect,
                                                      ReadColourRules(colourRules, "body"))));
    return level;
}

TProviderLevel SchemeProviderLevel(const AnsiString& userID, const AnsiString& programID)
{
    TProviderLevel level;
    level.Table = "DOCUS";
    level.KeyFields = {"NCONDITION", "CREATOR", "PROGRAMME"};
    level.Select = "SELECT NCONDITION, CREATOR, PROGRAMME, CREATE_DATE, VCONDITION, ActivePage FROM DOCUS "
                   "WHERE CREATOR = " + SqlQuoted(userID) + " AND PROGRAMME = " + SqlQuoted(programID);
    return level;
}
