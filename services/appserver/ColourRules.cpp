#include "services/appserver/ColourRules.h"

#include "platform/rtl/SysUtils.h"
#include "platform/xml/MSXML.h"
#include "services/appserver/ProviderSql.h"
#include "services/db/SqlConfine.h"

#include <cctype>

namespace {

bool IsColourNumber(const AnsiString& text)
{
    if (text.empty() || text.size() > 11)
        return false;
    const std::size_t first = text[0] == '-' ? 1 : 0;
    if (first == text.size())
        return false;
    for (std::size_t i = first; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// The colour string of a condition element; false when a colour is neither empty nor a number.
bool ColoursOf(const XmlNode& condition, AnsiString& colours)
{
    colours.clear();
    for (const char* name : {"bkcolor", "colorx"}) {
        const AnsiString value = Trim(condition.getAttribute(name));
        if (value.empty())
            continue;
        if (!IsColourNumber(value))
            return false;
        colours += AnsiString(name) + "=" + value + ";";
    }
    return true;
}

bool IsCondition(const AnsiString& text)
{
    if (Trim(text).empty())
        return false;
    try {
        CheckConditionText(text);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool IsWordAt(const AnsiString& upper, std::size_t at, const char* word, std::size_t length)
{
    if (upper.compare(at, length, word) != 0)
        return false;
    const auto boundary = [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '_'; };
    return (at == 0 || boundary(upper[at - 1])) && (at + length >= upper.size() || boundary(upper[at + length]));
}

} // namespace

std::vector<TColourColumn> ReadColourRules(const AnsiString& xml, const AnsiString& section)
{
    std::vector<TColourColumn> columns;
    if (Trim(xml).empty())
        return columns;
    auto document = XmlDocument::Create();
    if (!document->loadXML(xml))
        return columns;
    for (const XmlNode& component :
         document->selectNodes("//colormanager/" + section + "/component[@enable=\"Y\"]")) {
        TColourColumn column;
        column.Name = Trim(component.getAttribute("name"));
        if (!IsPlainIdentifier(column.Name))
            continue;
        for (const XmlNode& condition : component.selectNodes("condition")) {
            TColourRule rule;
            rule.Condition = condition.getAttribute("value");
            if (IsCondition(rule.Condition) && ColoursOf(condition, rule.Colours))
                column.Rules.push_back(rule);
        }
        columns.push_back(column);
    }
    return columns;
}

AnsiString ColourExpression(const TColourColumn& column)
{
    if (column.Rules.empty())
        return "''";
    AnsiString sql = "CASE";
    for (const TColourRule& rule : column.Rules)
        sql += " WHEN (" + rule.Condition + ") THEN " + SqlQuoted(rule.Colours);
    return sql + " ELSE '' END";
}

AnsiString FromClause(const AnsiString& select)
{
    const AnsiString upper = UpperCase(select);
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const char c = upper[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '[')
            quote = c == '[' ? ']' : c;
        else if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (depth == 0 && IsWordAt(upper, i, "FROM", 4))
            return select.substr(i);
    }
    return {};
}
