// The SQL the framework writes, made to run on SQLite:
//   "NAME..TABLE"   a table of the company database attached under NAME   -> NAME.TABLE
//   "$$TABLE"       a table of the connection's company database          -> COMPANY.TABLE
//   ISNULL(a, b)    -> IFNULL(a, b);  N'text' -> 'text';  WITH (NOLOCK) is dropped;  SELECT TOP n -> LIMIT n
//   a / b, a % b    -> YR_DIV(a, b), YR_MOD(a, b): checked functions that fail on a zero divisor, as a
//                      conventional SQL server does, where SQLite would answer NULL.
// "+" is left as SQLite reads it (numeric addition): the server answers SQL type 1, for which the framework
// joins texts with "||" and pads with RPAD, so it never writes "+" between texts.
#pragma once

#include "platform/rtl/System.h"

#include <string>
#include <string_view>
#include <vector>

struct SqlDialectContext {
    AnsiString CompanyDatabase;          // what "$$" stands for; when empty, "$$TABLE" is plain TABLE
    std::vector<AnsiString> Attached;    // names of the attached databases
    AnsiString MainName;                 // the main database's own name, when it is a company database
};

struct SqlTranslation {
    std::string Sql;
    // False when a "/" or "%" stands where no operand pair could be found, so it was left to the engine's
    // unchecked operator; outside text is refused then.
    bool DivisionsChecked = true;
};

// Text and result in UTF-8.
SqlTranslation TranslateSql(std::string_view sql, const SqlDialectContext& context);
