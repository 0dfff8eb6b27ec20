/*
 * Works out where a data root's settings and databases lie and opens them. The registry gives the
 * client and server folders, the server folder holds TarvenorS.ini, and its [DBE Setting] section
 * decides between SQLite files and schemas on a PostgreSQL server. The name, existence and open
 * functions branch on UsesPostgreSql, so callers use the same calls for both engines. Nothing is
 * cached in variables here: a changed setting can move the answer of the next call. Programs call
 * RequireSystemDatabase before CheckDataRootSchemas to get the clearer message when there is no
 * database.
 */
#include "services/setup/DataRootLayout.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Registry.h"
#include "foundation/TarvenorINI.h"
#include "services/db/PgDatabase.h"
#include "services/db/SqlDialect.h"
#include "services/db/SqliteDatabase.h"
#include "services/setup/SchemaSteps.h"
#include "services/setup/UserPasswords.h"

#include <cctype>
#include <unistd.h>

const char* const DefaultClientFolder = "C:\\VKT\\Client\\";
const char* const DefaultServerFolder = "C:\\VKT\\Server\\";
const char* const SystemDatabaseFileName = "Parvik.db";

namespace {

// The fallback answers for a missing key, a missing value and an empty value alike. It is returned
// as it stands, so it must already end in a separator; a registry value gets one if it lacks it.
AnsiString LauncherValue(const char* name, const char* fallback)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    AnsiString value;
    if (reg.OpenKeyReadOnly("Software\\VKT\\Tarvenor") && reg.ValueExists(name))
        value = reg.ReadString(name);
    if (value.empty())
        return fallback;
    return IncludeTrailingPathDelimiter(value);
}

// Company files lie beside the system database, wherever MainDBName puts that. This works for
// SQLite alone, since under PostgreSQL SystemDatabaseFile returns a description and not a path;
// the callers test UsesPostgreSql first.
AnsiString DataFolder() { return ExtractFilePath(SystemDatabaseFile()); }

AnsiString LinuxName(const AnsiString& windowsName) { return FromSystemPath(MapPath(windowsName)); }

// The bounds of clients' statements from the server settings ([AppServer] QueryTimeLimit in milliseconds,
// QueryStepLimit in thousands of the engine's instructions; 0 for none), for either engine's options.
template <class TOptions>
TOptions BoundedOptions(bool create)
{
    TOptions options;
    options.Create = create;
    TIniFile ini(ServerFolder() + "TarvenorS.ini");
    // The option's own starting value is the default, so a missing setting leaves the engine's
    // limit as it was.
    options.OutsideTimeLimitMs = ini.ReadInteger("AppServer", "QueryTimeLimit", options.OutsideTimeLimitMs);
    options.OutsideStepLimit = ini.ReadInteger("AppServer", "QueryStepLimit", Integer(options.OutsideStepLimit));
    return options;
}

// Every commit waits for the disk unless [DBE Setting] SyncEveryCommit=0 trades the last saves before a power cut
// for speed.
DbOpenOptions ServerOptions(bool create)
{
    DbOpenOptions options = BoundedOptions<DbOpenOptions>(create);
    TIniFile ini(ServerFolder() + "TarvenorS.ini");
    options.SyncEveryCommit = ini.ReadInteger("DBE Setting", "SyncEveryCommit", 1) != 0;
    return options;
}

AnsiString ServerSetting(const char* name)
{
    TIniFile ini(ServerFolder() + "TarvenorS.ini");
    return Trim(ini.ReadString("DBE Setting", name, ""));
}

// The connection of a PostgreSQL data root from [DBE Setting]: the server (a host, an address or a socket folder)
// and port, the database, the user and the password in its stored form; or a libpq service and password file.
PgOpenOptions PgServerOptions(bool create)
{
    PgOpenOptions options = BoundedOptions<PgOpenOptions>(create);
    // Empty settings are left out rather than passed as empty parameters, so libpq can take them
    // from a service or its own defaults.
    const auto add = [&](const char* key, const AnsiString& value) {
        if (!value.empty())
            options.Params.emplace_back(key, AnsiToUtf8(value, 936));
    };
    add("host", ServerSetting("MainServerName"));
    add("port", ServerSetting("MainServerPort"));
    add("dbname", ServerSetting("MainDBName"));
    add("user", ServerSetting("MainUserName"));
    add("service", ServerSetting("MainService"));
    add("passfile", ServerSetting("MainPassFile"));
    add("sslmode", ServerSetting("MainSslMode"));
    const AnsiString stored = ServerSetting("XXXXXX");
    if (!stored.empty()) {
        // The plain password is put in a local variable so that it can be wiped once add has made
        // the UTF-8 copy the connection uses.
        AnsiString password = DecodeSQLSa(stored);
        add("password", password);
        WipeSecret(password);
    }
    return options;
}

PgOpenOptions PgSystemOptions(bool create)
{
    PgOpenOptions options = PgServerOptions(create);
    options.Schema = PgSystemSchema;
    return options;
}

// The name is checked before it is turned into a schema name, so an invalid one raises
// EDataRootError and no options are made.
PgOpenOptions PgCompanyOptions(const AnsiString& database, bool create)
{
    CompanyDatabaseFile(database); // checks the name
    PgOpenOptions options = PgServerOptions(create);
    options.Name = database;
    options.CompanyDatabase = database;
    options.Schema = PgSchemaName(database);
    return options;
}

} // namespace

// Any other value, or none, means SQLite. Case does not matter.
bool UsesPostgreSql() { return SameText(ServerSetting("MainDBType"), "POSTGRESQL"); }

AnsiString ClientFolder() { return LauncherValue("ClientPath", DefaultClientFolder); }

AnsiString SettingsFileName(const AnsiString& folder, const AnsiString& name)
{
    // "\x.ini", "/x.ini" and "D:x.ini" count as absolute and stay as they are; "sub\x.ini" gets
    // the folder in front. An empty name also stays empty, so it does not turn into the bare
    // folder.
    const bool absolute = (!name.empty() && (name[0] == '\\' || name[0] == '/')) || (name.size() > 1 && name[1] == ':');
    return absolute || name.empty() ? name : folder + name;
}

AnsiString ServerFolder() { return LauncherValue("ServerPath", DefaultServerFolder); }

// Under PostgreSQL the result is a text for messages and must not be opened as a file. For SQLite
// it is the configured MainDBName, or Data\Parvik.db in the server folder when that is empty.
AnsiString SystemDatabaseFile()
{
    const AnsiString server = ServerFolder();
    if (UsesPostgreSql())
        return "PostgreSQL database " + ServerSetting("MainDBName") + " (schema " + PgSystemSchema + ")";
    TIniFile ini(server + "TarvenorS.ini");
    const AnsiString configured = Trim(ini.ReadString("DBE Setting", "MainDBName", ""));
    if (!configured.empty())
        return configured;
    return server + "Data\\" + SystemDatabaseFileName;
}

void RequireSystemDatabase()
{
    // Settings that are there but cannot be read stop the program rather than leave it on the defaults.
    const std::string settings = MapPath(ServerFolder() + "TarvenorS.ini");
    // A settings file that does not exist is allowed and leaves the defaults in force. One that
    // exists is loaded just for the error a failed read raises; its content is not used here.
    if (::access(settings.c_str(), F_OK) == 0)
        LoadSystemFile(settings);
    const AnsiString file = SystemDatabaseFile();
    if (!SystemDatabaseExists())
        throw EDataRootError("The data root " + DataRoot() + " has no system database (" + LinuxName(file) +
                             "): run yrsetup first");
}

bool IsValidDatabaseName(const AnsiString& database)
{
    // The cast is needed because isalpha and isalnum are undefined for negative values, which
    // bytes of Chinese text can be where char is signed. "A_1" passes; "1A", "A-1" and a name of
    // 31 characters do not.
    if (database.empty() || database.size() > 30 || !std::isalpha(static_cast<unsigned char>(database[0])))
        return false;
    for (const char c : database)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// The check comes before the name becomes part of a path or a schema name. Other functions here
// rely on this call for it.
AnsiString CompanyDatabaseFile(const AnsiString& database)
{
    if (!IsValidDatabaseName(database))
        throw EDataRootError("\"" + database + "\" is no valid company database name");
    if (UsesPostgreSql())
        return "PostgreSQL database " + ServerSetting("MainDBName") + " (schema " + PgSchemaName(database) + ")";
    return DataFolder() + database + ".db";
}

bool SystemDatabaseExists()
{
    // Asking a PostgreSQL server needs a connection, so this can raise as well as answer false.
    if (UsesPostgreSql())
        return PgSchemaExists(PgSystemOptions(false));
    return FileExists(SystemDatabaseFile());
}

bool CompanyDatabaseExists(const AnsiString& database)
{
    if (UsesPostgreSql())
        return PgSchemaExists(PgCompanyOptions(database, false));
    return FileExists(CompanyDatabaseFile(database));
}

std::string ClassRegistryPath() { return DataRootUtf8() + "/ClassRegistry.ini"; }

std::unique_ptr<DbConnection> OpenSystemDatabase(bool create)
{
    if (UsesPostgreSql())
        return OpenPgDatabase(PgSystemOptions(create));
    const DbOpenOptions options = ServerOptions(create);
    // A new data root may not have the folder yet, and the database file cannot be made without
    // it. An ordinary open makes no folders.
    if (create)
        ForceDirectories(DataFolder());
    return OpenSqliteDatabase(LinuxName(SystemDatabaseFile()), options);
}

std::unique_ptr<DbConnection> OpenCompanyDatabase(const AnsiString& database, bool create)
{
    if (UsesPostgreSql())
        return OpenPgDatabase(PgCompanyOptions(database, create));
    // Comes before the folder is made, so an invalid name raises without leaving anything behind.
    const AnsiString file = CompanyDatabaseFile(database);
    DbOpenOptions options = ServerOptions(create);
    options.Name = database;
    options.CompanyDatabase = database;
    if (create)
        ForceDirectories(DataFolder());
    return OpenSqliteDatabase(LinuxName(file), options);
}

void AttachCompanyDatabase(DbConnection& db, const AnsiString& database)
{
    // The file name is worked out before Attach runs, so an invalid database name raises here and
    // does not reach the connection.
    db.Attach(database, LinuxName(CompanyDatabaseFile(database)));
}

// The system database is checked first because it lists the companies. Their names are copied out
// and its connection closed at the end of the inner block, before the first company database is
// opened.
void CheckDataRootSchemas()
{
    std::vector<AnsiString> companies;
    {
        auto system = OpenSystemDatabase();
        CheckSchemaKnown(*system, TSchemaScope::System, "The system database " + SystemDatabaseFile());
        // Several companies may share a database; DISTINCT spares it a second check.
        auto listed = system->Prepare("SELECT DISTINCT MB003 FROM VKTMB");
        while (listed->Step())
            companies.push_back(Trim(listed->AsText(0)));
    }
    for (const AnsiString& database : companies) {
        if (!IsValidDatabaseName(database) || !CompanyDatabaseExists(database))
            continue; // a company without its database yet is refused when someone connects to it
        auto company = OpenCompanyDatabase(database);
        CheckSchemaKnown(*company, TSchemaScope::Company,
                         "The company database " + database + " (" + CompanyDatabaseFile(database) + ")");
    }
}
