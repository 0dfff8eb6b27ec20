// The SQL the framework writes, made to run on SQLite:
//   "NAME..TABLE"   a table of the company database attached under NAME   -> NAME.TABLE
//   "$$TABLE"       a table of the connection's company database          -> COMPANY.TABLE
//   ISNULL(a, b)    -> IFNULL(a, b);  N'text' -> 'text';  WITH (NOLOCK) is dropped;  SELECT TOP n -> LIMIT n
//   a / b, a % b    -> YR_DIV(a, b), YR_MOD(a, b): checked functions that fail on a zero divisor, as a
//                      conventional SQL server does, where SQLite would answer NULL.
// On PostgreSQL (SqlEngine::PostgreSql) the same text becomes the server's SQL instead: a database name becomes
// its schema (PgSchemaName), "?", "?NNN" and ":name" become "$n", "IS ?" becomes "IS NOT DISTINCT FROM $n",
// ISNULL and IFNULL become COALESCE, LIKE becomes ILIKE (SQLite's LIKE ignores the case of ASCII letters),
// "INSERT OR IGNORE" becomes "INSERT ... ON CONFLICT DO NOTHING", BLOB becomes BYTEA and rowid ctid; the
// functions of other names (LOG, LEN, STDEV, ...) take the server's names. Divisions stay: the server fails
// on a zero divisor itself.
// "+" is left as SQLite reads it (numeric addition): the server answers SQL type 1, for which the framework
// joins texts with "||" and pads with RPAD, so it never writes "+" between texts.
#pragma once

#include "platform/rtl/System.h"

#include <string>
#include <string_view>
#include <vector>

enum class SqlEngine { Sqlite, PostgreSql };

struct SqlDialectContext {
    SqlEngine Engine = SqlEngine::Sqlite;
    AnsiString MainSchema;               // PostgreSql: the schema of the main database
    AnsiString CompanyDatabase;          // what "$$" stands for; when empty, "$$TABLE" is plain TABLE
    std::vector<AnsiString> Attached;    // names of the attached databases
    AnsiString MainName;                 // the main database's own name, when it is a company database
};

struct SqlTranslation {
    std::string Sql;
    // False when a "/" or "%" stands where no operand pair could be found, so it was left to the engine's
    // unchecked operator; outside text is refused then.
    bool DivisionsChecked = true;
    // PostgreSql: the name of each parameter $1, $2, ... as written (":name"), empty for "?" and "?NNN".
    std::vector<std::string> ParamNames;
};

// The PostgreSQL schema that holds the database of that name ("KYUcbk98" -> "co_kyucbk98").
std::string PgSchemaName(std::string_view database);

// Text and result in UTF-8.
SqlTranslation TranslateSql(std::string_view sql, const SqlDialectContext& context);
