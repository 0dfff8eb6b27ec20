// Versioned schema steps. Each database records the steps it has had in the table YR_SCHEMA; upgrading runs
// the steps it lacks, in order, each in its own transaction with its record, so an upgrade never loses rows and
// a failed step leaves the database as the step before left it. A step is never changed once shipped: a change
// of the schema is a new step (a new file sql/<scope>/<number>_<name>.sql).
#pragma once

#include "platform/rtl/SysUtils.h"
#include "services/db/Database.h"

#include <climits>
#include <vector>

YR_DECLARE_EXCEPTION(EDataRootError, Exception);

enum class TSchemaScope { System, Company };

struct TSchemaStep {
    Integer Number = 0;  // 1, 2, ... without gaps
    AnsiString Name;     // "base", "inspection_levels"
    AnsiString Script;   // statements in the engine's SQL, code-page text
};

// The steps shipped in this program. EDataRootError when the embedded files are not numbered 1, 2, ...
std::vector<TSchemaStep> SchemaSteps(TSchemaScope scope);

// The number of the last step the database has had; 0 for a database without steps.
Integer SchemaVersion(DbConnection& db);

// Runs the steps above the database's version up to upTo (all by default) and answers how many ran. A database
// whose version is above the last step known here is refused (EDataRootError): this program is older than it.
Integer ApplySchemaSteps(DbConnection& db, const std::vector<TSchemaStep>& steps, Integer upTo = INT_MAX);

// EDataRootError, naming what (e.g. "the company database KYUcbk98"), when the database has steps this program
// does not know: a newer program made it, and this one must not work on it.
void CheckSchemaKnown(DbConnection& db, TSchemaScope scope, const AnsiString& what);

// ApplySchemaSteps with the shipped steps of the scope.
Integer UpgradeDatabase(DbConnection& db, TSchemaScope scope, Integer upTo = INT_MAX);
