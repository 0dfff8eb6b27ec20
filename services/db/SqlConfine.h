// Confinement of outside text: the where and order texts and the whole statements that clients send. A
// condition must be one expression of the one SELECT it is placed in, an order one list of sort keys; the
// connection then prepares the result as a single read-only statement (see DbAccess).
#pragma once

#include "services/db/Database.h"

#include <string_view>
#include <vector>

// Raise EDatabaseError unless the text (code-page bytes) is one balanced expression, or one list of sort keys:
// no ";", no parameter, no literal, quoted name or comment left open, no parenthesis closed that it did not
// open, and no SELECT, FROM, WHERE, GROUP, HAVING, WINDOW, ORDER, LIMIT, OFFSET, UNION, INTERSECT or EXCEPT
// outside its own parentheses.
void CheckConditionText(std::string_view condition);
void CheckOrderText(std::string_view order);

// The provider's own SELECT with a client's condition and order: "base WHERE (condition) ORDER BY order", the
// base's own condition kept apart in its parentheses. The base must have no GROUP, ORDER, LIMIT or compound
// part of its own. Empty texts add nothing; an order may start with "ORDER BY".
AnsiString ComposeSelect(std::string_view base, std::string_view condition, std::string_view order);

// A free statement ("SimpleSQL"): exactly one read-only statement.
std::unique_ptr<DbStatement> PrepareFreeSelect(DbConnection& connection, std::string_view sql,
                                               const DbConfinement& limits = {});

// A statement list ("TransactionSQL"): one statement per item, each confined to DbAccess::Write, all run in one
// transaction, all or nothing. Empty items are passed over. Answers the rows changed.
Int64 ExecuteStatementList(DbConnection& connection, const std::vector<AnsiString>& statements,
                           const DbConfinement& limits = {});
