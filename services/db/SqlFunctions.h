// Functions registered on every connection, so that the framework's SQL means on SQLite what it means on a
// conventional SQL server: LOG is the natural logarithm, STDEV the sample standard deviation, and a domain
// error (SQRT of a negative, LOG of 0), an overflow or a division by zero fails the statement instead of
// answering NULL. The engine's own math functions of the same names are replaced by the checked ones.
#pragma once

#include "platform/rtl/System.h"

#include <functional>
#include <string_view>

struct sqlite3;

struct SqlFunctionEnv {
    Cardinal CodePage = 936; // RPAD, LPAD and DATALENGTH count bytes of this code page
    std::function<TDateTime()> Clock; // GETDATE: the local date and time; the system clock when empty
};

// env must live as long as the connection.
void RegisterSqlFunctions(sqlite3* db, const SqlFunctionEnv* env);

// True for the functions outside text may call (registered ones and the engine's harmless ones).
bool IsPermittedSqlFunction(std::string_view name);

// Messages of the failures, as a conventional SQL server words them.
extern const char* const SqlDivideByZeroMessage;
extern const char* const SqlInvalidFloatMessage;
extern const char* const SqlOverflowMessage;
extern const char* const SqlConversionMessage;
