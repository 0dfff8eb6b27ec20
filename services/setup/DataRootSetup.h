// The set-up of a data root: the launcher key, the settings files, the client and server folders, the class
// registry and the databases with their schema and shipped rows.
//
// On a new data root everything is written. On an existing one (its system database exists) only the schema
// steps it lacks are run, unless Force: then the settings the set-up owns are written again with their shipped
// values and shipped rows that are missing are added. Rows that exist, shipped or not, are never changed or
// removed, so a user's data survives every run.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "services/db/Database.h"

#include <string>
#include <vector>

// What the set-up ships: the demo company (its id and database are the stand-alone start's settings), a user
// with every right of the program and one who may only query and print.
extern const char* const DemoCompanyID;   // "KYUcbk98"
extern const char* const DemoDatabase;    // "KYUcbk98"
extern const char* const DemoUserID;      // "VK"
extern const char* const LimitedUserID;   // "QC01"
extern const char* const LevelProgramID;  // "YRUK27"

struct TDataRootOptions {
    bool DemoLevels = true;    // the demo inspection levels Y1 and Y2 (false: an empty root, for tests)
    bool Force = false;        // write the settings again and add missing shipped rows on an existing root
    std::string LibraryFolder; // UTF-8 folder of the server and host libraries; empty: the running program's
    // The user interface's language, "CHS", "CHT" (a BIG5 system) or "ENG"; empty: CHS wherever the settings are
    // written (a new root, --force), else the root keeps its own. Given, it is written on an existing root too.
    std::string Language;
    // A PostgreSQL server's database for the data root's databases ("postgresql://user@host:port/database");
    // empty: SQLite files under the data root, or what the root's settings already name.
    std::string Database;
};

// The languages a data root can be set up for, and the code page of each user interface ("936", "950", "437");
// "" for a name that is none of them (case does not matter).
std::string LanguageCodePage(const std::string& language);

struct TDataRootReport {
    bool Created = false;             // the data root was new
    std::vector<std::string> Actions; // what was done, one line each (UTF-8)
};

// Sets up the data root that DataRoot() names. Failures raise (EDataRootError, EDbError, EInOutError ...)
// after the steps already done; a step that fails changes nothing of its own.
TDataRootReport SetUpDataRoot(const TDataRootOptions& options);

// The shipped rows, for those who make databases of their own (tests, the server's tools). Both insert only
// rows whose key is missing and answer how many they added.
Integer SeedSystemDatabase(DbConnection& db);
Integer SeedCompanyDatabase(DbConnection& db, bool demoLevels);
