// Where things lie in a data root (the folder Environment.h's DataRoot() names):
//
//   registry/HKLM.reg                       the launcher key HKEY_LOCAL_MACHINE "Software\VKT\Tarvenor"
//   ClassRegistry.ini                       ProgID -> library and entry (platform/com/ComServ.h)
//   drives/c/VKT/Client/                    the client folder "C:\VKT\Client\" (registry ClientPath):
//       TarvenorC.ini, UserDef.ini, Log/, MultiLanguage/{CHS,CHT,ENG}/, c_data/, C_PKG/
//   drives/c/VKT/Server/                    the server folder "C:\VKT\Server\" (registry ServerPath):
//       TarvenorS.ini, Log/, MultiLanguage/{CHS,CHT,ENG}/, S_PKG/,
//       Data/Parvik.db                      the system database ("DBE Setting" MainDBName)
//       Data/<database>.db                  one database per company (VKTMB.MB003 names it)
//
// The folders follow the registry and the server settings file once they exist, so an installation may move
// them; the names above are what the set-up writes.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "services/db/Database.h"

#include <memory>
#include <string>
#include <vector>

extern const char* const DefaultClientFolder; // "C:\VKT\Client\"
extern const char* const DefaultServerFolder; // "C:\VKT\Server\"
extern const char* const SystemDatabaseFileName; // "Parvik.db"
constexpr Integer DefaultServerPort = 2110;      // TCP port of the application server (211 needs root here)

// The installation folders of the launcher key (Windows names ending in "\"); the defaults when unset.
AnsiString ClientFolder();
AnsiString ServerFolder();

// A file a settings file in folder names: a relative name lies in folder; a drive or a leading separator keeps
// the name as it is. Windows names.
AnsiString SettingsFileName(const AnsiString& folder, const AnsiString& name);

// Windows names of the database files. A company database name must be a plain identifier (a letter, then
// letters, digits or "_", at most 30): it becomes a file name and the name the server attaches it under.
AnsiString SystemDatabaseFile();
AnsiString CompanyDatabaseFile(const AnsiString& database);
bool IsValidDatabaseName(const AnsiString& database);

// Whether the data root's databases are on a PostgreSQL server (TarvenorS.ini [DBE Setting] MainDBType
// POSTGRESQL): then the names above describe a schema of that server's database, and the connections below go
// there (PgDatabase.h).
bool UsesPostgreSql();
// Whether the databases are there (a file, or a schema on the PostgreSQL server); EDbError when the server
// cannot be reached.
bool SystemDatabaseExists();
bool CompanyDatabaseExists(const AnsiString& database);

// Raises EDataRootError naming the data root and the file when the system database is not there (yrsetup makes it),
// EInOutError naming the Linux path when the server settings are there but cannot be read.
void RequireSystemDatabase();

// The class-registry file (UTF-8 Linux path).
std::string ClassRegistryPath();

// Connections through the database layer. OpenCompanyDatabase opens the company database as the main one,
// named after it, so that "$$TABLE" and "NAME..TABLE" both reach it. AttachCompanyDatabase attaches it to a
// connection (normally the system database's) under its name. Missing files raise EDbError unless create.
std::unique_ptr<DbConnection> OpenSystemDatabase(bool create = false);
std::unique_ptr<DbConnection> OpenCompanyDatabase(const AnsiString& database, bool create = false);
void AttachCompanyDatabase(DbConnection& db, const AnsiString& database);

// Whether the programs may work on this data root: the system database and every company database it lists
// open, and none has schema steps this program does not know. EDataRootError or EDbError name the file and why.
void CheckDataRootSchemas();
