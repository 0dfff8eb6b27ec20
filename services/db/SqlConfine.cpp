#include "services/db/SqlConfine.h"

#include "platform/rtl/SysUtils.h"
#include "services/db/SqlTokens.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace {

using Keywords = std::initializer_list<std::string_view>;

const Keywords clauseKeywords = {"SELECT", "FROM",  "WHERE",  "GROUP", "HAVING",    "WINDOW",
                                 "ORDER",  "LIMIT", "OFFSET", "UNION", "INTERSECT", "EXCEPT"};

bool IsAny(const SqlToken& token, Keywords words)
{
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return token.IsWord(word); });
}

void Refuse(const char* what, const std::string& why)
{
    throw EDatabaseError(std::string("The ") + what + " is refused: " + why);
}

void CheckOutsideText(std::string_view text, const char* what)
{
    int depth = 0;
    for (const SqlToken& token : TokenizeSql(text, SqlEncoding::Dbcs)) {
        if (token.Kind == SqlTokenKind::Unterminated)
            Refuse(what, "a literal, quoted name or comment is not closed");
        if (token.Kind == SqlTokenKind::Param)
            Refuse(what, "it holds a parameter");
        if (token.IsPunct(";"))
            Refuse(what, "it holds a statement separator");
        if (token.IsPunct("("))
            ++depth;
        if (token.IsPunct(")") && --depth < 0)
            Refuse(what, "it closes a parenthesis it did not open");
        if (depth == 0 && IsAny(token, clauseKeywords))
            Refuse(what, "it holds the clause word " + std::string(token.Text));
    }
    if (depth != 0)
        Refuse(what, "a parenthesis is not closed");
}

bool IsBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// The order list without a leading "ORDER BY".
std::string_view OrderList(std::string_view order)
{
    const auto tokens = TokenizeSql(order, SqlEncoding::Dbcs);
    std::size_t i = 0;
    auto next = [&] {
        while (i < tokens.size() && tokens[i].IsTrivia())
            ++i;
    };
    next();
    if (i >= tokens.size() || !tokens[i].IsWord("ORDER"))
        return order;
    ++i;
    next();
    if (i >= tokens.size() || !tokens[i].IsWord("BY"))
        return order;
    const std::size_t offset = tokens[i].Text.data() + tokens[i].Text.size() - order.data();
    return order.substr(offset);
}

} // namespace

void CheckConditionText(std::string_view condition) { CheckOutsideText(condition, "condition"); }

void CheckOrderText(std::string_view order) { CheckOutsideText(OrderList(order), "order"); }

AnsiString ComposeSelect(std::string_view base, std::string_view condition, std::string_view order)
{
    const bool hasCondition = !IsBlank(condition);
    const std::string_view orderList = OrderList(order);
    const bool hasOrder = !IsBlank(orderList);
    if (hasCondition)
        CheckConditionText(condition);
    if (hasOrder)
        CheckOrderText(orderList);

    int depth = 0;
    std::size_t whereAt = std::string_view::npos;
    std::size_t whereEnd = 0;
    for (const SqlToken& token : TokenizeSql(base, SqlEncoding::Dbcs)) {
        depth += token.IsPunct("(") ? 1 : token.IsPunct(")") ? -1 : 0;
        if (depth != 0)
            continue;
        if (token.IsPunct(";") || IsAny(token, {"GROUP", "HAVING", "WINDOW", "ORDER", "LIMIT", "UNION", "INTERSECT",
                                                "EXCEPT"}))
            throw EDatabaseError("The statement '" + std::string(base) + "' cannot take a condition");
        if (token.IsWord("WHERE") && whereAt == std::string_view::npos) {
            whereAt = token.Text.data() - base.data();
            whereEnd = whereAt + token.Text.size();
        }
    }

    AnsiString sql;
    if (!hasCondition)
        sql = base;
    else if (whereAt == std::string_view::npos)
        sql = std::string(base) + " WHERE (" + std::string(condition) + "\n)";
    else
        sql = std::string(base.substr(0, whereAt)) + "WHERE (" + std::string(base.substr(whereEnd)) + "\n) AND (" +
              std::string(condition) + "\n)";
    if (hasOrder)
        sql += " ORDER BY " + std::string(orderList) + "\n";
    return sql;
}

std::unique_ptr<DbStatement> PrepareFreeSelect(DbConnection& connection, std::string_view sql,
                                               const DbConfinement& limits)
{
    DbConfinement confinement = limits;
    confinement.Access = DbAccess::Read;
    return connection.Prepare(sql, confinement);
}

Int64 ExecuteStatementList(DbConnection& connection, const std::vector<AnsiString>& statements,
                           const DbConfinement& limits)
{
    DbConfinement confinement = limits;
    confinement.Access = DbAccess::Write;
    DbTransaction transaction(connection);
    Int64 changed = 0;
    for (const AnsiString& statement : statements) {
        if (IsBlank(statement))
            continue;
        changed += connection.Prepare(statement, confinement)->Execute();
    }
    transaction.Commit();
    return changed;
}
