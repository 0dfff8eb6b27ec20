/*
 * Creates a data root or brings an existing one up to date, and reports what it did. TSetup::Run
 * drives it: a PostgreSQL address is stored first, since it decides where the system database is
 * looked for. If that database is missing, or the caller forces it, registry, folders, settings,
 * class registry and libraries are written before any database is opened. Otherwise those steps
 * are skipped and the databases get the schema steps they lack. The steps share the options, the
 * report and the m_writeAll flag, and their order matters because later ones read what earlier
 * ones wrote.
 */
#include "services/setup/DataRootSetup.h"

#include "services/setup/LanguagePackages.h"

#include "foundation/TarvenorINI.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Windows.h"
#include "services/db/PgDatabase.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/SchemaSteps.h"
#include "services/setup/UserPasswords.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

const char* const DemoCompanyID = "KYUcbk98";
const char* const DemoDatabase = "KYUcbk98";
const char* const DemoUserID = "VK";
const char* const LimitedUserID = "QC01";
const char* const LevelProgramID = "YRUK27";

namespace {

const char* const kLauncherKey = "Software\\VKT\\Tarvenor";
const char* const kEntry = "DllGetAutoObject";

// One row becomes one section of the class registry: ProgID is the section name, and Library is a
// bare file name that WriteClassRegistry joins to the library folder.
struct TClassLibrary {
    const char* ProgID;
    const char* ClassID;
    const char* Library;
};

// The automation classes other processes create by name, and the library each lives in.
const TClassLibrary kClassLibraries[] = {
    {"WiqIS01S.Class1", "{BB7E4B70-77C3-11D2-9FDC-0080C844E23B}", "libappserver.so"},
    {"TebrolS.Class1", "{BB19C8CE-93C6-11D2-B924-0080C8938389}", "libappserver.so"},
    {"ParvikWorkCenter.Manager", "{4C2E7A51-3B8D-4F06-A1E9-6D0B5C7F2A93}", "libparvikmanager.so"},
    {"VKTPagerC.Class1", "{9E3F6B21-5C47-4D8A-B2E0-7A1C3D5F8E64}", "libvktpager.so"},
    {"Excel.Application", "{6F1C2D84-9A3B-4E57-8C20-5B7D1E9A4F36}", "libexcelapp.so"},
    {"RuvC.RUVClass1", "{3A8D5C17-6E2B-4F90-9B14-C7E2A06D58F1}", "libruvc.so"},
    {"VolmerixC.Class1", "{7D2B9E40-1C6F-4A35-8E92-B3F05A7C1D68}", "libvolmerixc.so"},
    {"VezareZ.Class1", "{5C3E8A21-9B47-4D06-A1F3-6E2D0B9C7F45}", "libvezarez.so"},
};

// The Windows system folder and the outside libraries loaded from it by name.
const char* const kSystemFolder = "C:\\Windows\\System32\\";
// Names in this list are used both for the link and for the file it points to in the library
// folder.
const char* const kSystemLibraries[] = {"Vklanguage.dll"};

// Does one set-up run. It is made for a single call of Run, since the report is gathered in the
// object and not cleared.
class TSetup {
public:
    explicit TSetup(const TDataRootOptions& options) : m_options(options) {}

    TDataRootReport Run();

private:
    // Adds a line to the report. Run also takes an empty list as the sign that nothing changed, so
    // a step that changes something should note it.
    void Note(const std::string& line) { m_report.Actions.push_back(line); }
    void WriteRegistry();
    void WriteLanguage();
    void MakeFolders();
    void WriteClientSettings();
    void WriteServerSettings();
    void WritePgSetting();
    void WriteClassRegistry();
    void LinkSystemLibraries();
    void SetUpSystemDatabase();
    void SetUpCompanyDatabase(const AnsiString& database);
    std::string LibraryFolder() const;

    // A reference, so the caller's options must outlive this object.
    const TDataRootOptions& m_options;
    TDataRootReport m_report;
    // Set by Run before the steps that read it. True for a new data root or a forced run: settings
    // are rewritten, missing databases may be created and the shipped rows are added. False leaves
    // schema steps and a requested language change.
    bool m_writeAll = false;
};

std::string Utf8(const AnsiString& text) { return AnsiToUtf8(text, 936); }

void MakeFolder(const AnsiString& windowsName) { ForceDirectories(windowsName); }

// A new settings file starts with a note of where it comes from; later writes keep it.
void StartSettingsFile(const AnsiString& fileName, const char* what)
{
    if (!FileExists(fileName))
        SaveStringToFile(fileName, std::string("; ") + what + ", written by yrsetup.\r\n");
}

// The data root must be a folder this user can write, or nothing below it can be made.
void CheckDataRootFolder(const std::string& root)
{
    // Cleared first so that a zero afterwards tells a failure without a system error, reported as
    // a file in the way, from one that strerror can explain.
    errno = 0;
    if (!ForceSystemDirectories(root)) {
        // Copied at once, because building the message could change errno.
        const int error = errno;
        throw EDataRootError("Cannot create the data root folder " + Utf8ToAnsi(root, 936) + ": " +
                             (error ? std::strerror(error) : "a file of that name is in the way"));
    }
    // Making an entry in a folder needs both write and search permission on it.
    if (::access(root.c_str(), W_OK | X_OK) != 0)
        throw EDataRootError("The data root folder " + Utf8ToAnsi(root, 936) + " is not writable: " +
                             std::strerror(errno));
}

TDataRootReport TSetup::Run()
{
    CheckDataRootFolder(DataRootUtf8());
    // Must precede SystemDatabaseExists, which reads MainDBType to choose between a file and a
    // schema.
    if (!m_options.Database.empty())
        WritePgSetting();
    // Asked before SetUpSystemDatabase, which may create the database and would make the answer
    // true in every case.
    m_report.Created = !SystemDatabaseExists();
    m_writeAll = m_report.Created || m_options.Force;
    if (m_writeAll) {
        WriteRegistry();
        MakeFolders();
        WriteClientSettings();
        WriteServerSettings();
        WriteClassRegistry();
        LinkSystemLibraries();
        for (const std::string& line : InstallLanguagePackages(DefaultClientFolder))
            Note(line);
    }
    // Comes after the settings are written, because those steps set the code page to 936 and
    // LangType to CHS and would undo the choice. On an existing data root it runs only when a
    // language was given.
    if (m_writeAll || !m_options.Language.empty())
        WriteLanguage();
    SetUpSystemDatabase();
    if (m_report.Actions.empty())
        Note("The data root is up to date; nothing changed");
    return m_report;
}

void TSetup::WriteRegistry()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(kLauncherKey, true))
        throw EDataRootError("Cannot create the registry key HKEY_LOCAL_MACHINE\\" + AnsiString(kLauncherKey));
    // A full write sets both folders back to the defaults. The steps that follow write to the
    // default folders directly, and the functions of DataRootLayout find them through these
    // values.
    reg.WriteString("ClientPath", DefaultClientFolder);
    reg.WriteString("ServerPath", DefaultServerFolder);
    reg.WriteString("ProfileType", "0");
    reg.WriteString("UseKBIG5", "0");
    reg.CloseKey();
    Note("Registry: HKEY_LOCAL_MACHINE\\Software\\VKT\\Tarvenor");
}

// The interface's code page in both settings files; a traditional-Chinese interface runs on a BIG5 system, which
// converts with the BIG5 patch.
void TSetup::WriteLanguage()
{
    // A full write without a language option means CHS, also on a forced run over a data root that
    // had another language.
    const std::string language = m_options.Language.empty() ? "CHS" : UpperCase(m_options.Language);
    const std::string codePage = LanguageCodePage(language);
    // An unknown language stops here, before this method writes anything.
    if (codePage.empty())
        throw EDataRootError("Unknown interface language " + AnsiString(language) + " (CHS, CHT or ENG)");
    // The interface page and the system page differ: CHT gives 950 for both and UseKBIG5 1, while
    // ENG gives the interface 437 but leaves the system on 936 with UseKBIG5 0.
    const bool big5System = codePage == "950";
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(SystemCodePageKey, true))
        throw EDataRootError("Cannot create the registry key HKEY_LOCAL_MACHINE\\" + AnsiString(SystemCodePageKey));
    reg.WriteString("ACP", big5System ? "950" : "936");
    reg.CloseKey();
    if (reg.OpenKey(kLauncherKey, true))
        reg.WriteString("UseKBIG5", big5System ? "1" : "0");
    for (const AnsiString& name : {AnsiString(DefaultClientFolder) + "TarvenorC.ini",
                                   AnsiString(DefaultServerFolder) + "TarvenorS.ini"}) {
        TIniFile ini(name);
        ini.WriteString("CodePage", "UICodePage", codePage);
        // The language name goes to the client file alone; the server file gets just the code
        // page.
        if (name.find("TarvenorC") != AnsiString::npos)
            ini.WriteString("Client Components", "LangType", language);
    }
    Note("Interface language: " + language + " (code page " + codePage + ")");
}

void TSetup::MakeFolders()
{
    for (const AnsiString& base : {AnsiString(DefaultClientFolder), AnsiString(DefaultServerFolder)}) {
        for (const char* sub : {"Log", "MultiLanguage\\CHS", "MultiLanguage\\CHT", "MultiLanguage\\ENG"})
            MakeFolder(base + sub);
    }
    MakeFolder(AnsiString(DefaultClientFolder) + "c_data");
    MakeFolder(AnsiString(DefaultClientFolder) + "C_PKG");
    MakeFolder(AnsiString(DefaultServerFolder) + "S_PKG");
    MakeFolder(AnsiString(DefaultServerFolder) + "Data");
    const AnsiString userDef = AnsiString(DefaultClientFolder) + "UserDef.ini";
    // An existing file is kept, since it may hold an installation's own formats.
    if (!FileExists(userDef))
        SaveStringToFile(userDef, "[VoucherFormatDef]\r\n");
    Note("Folders: " + Utf8(DefaultClientFolder) + " and " + Utf8(DefaultServerFolder));
}

// Sets the keys below to their shipped values, also in a file that already exists; keys not named
// here are not touched.
void TSetup::WriteClientSettings()
{
    const AnsiString fileName = AnsiString(DefaultClientFolder) + "TarvenorC.ini";
    StartSettingsFile(fileName, "Client settings of the launcher");
    TIniFile ini(fileName);
    ini.WriteString("Client Components", "LangType", "CHS");
    ini.WriteString("Client Components", "GridViewDataPath", AnsiString(DefaultClientFolder) + "c_data\\");
    ini.WriteString("ProductVersion", "Version", "8.0");
    ini.WriteString("UserDefine", "CreateGifBeforeSendOQ", "N");
    ini.WriteString("CodePage", "UICodePage", "936");
    ini.WriteString("CodePage", "DBCodePage", "936");
    // "127.0.0.1" runs the application server in the process; any other address reaches appserverd over TCP.
    ini.WriteString("Server Information", "ComputerName", "127.0.0.1");
    // OpenAppServer reads this port only when ComputerName is something other than the loopback
    // address.
    ini.WriteInteger("Server Information", "ServerPort", DefaultServerPort);
    ini.WriteString("Server Information", "SupportCallBack", "0");
    ini.WriteString("TaskMessageCenter Setting", "AutoCheckNewMsg", "0");
    ini.WriteString("TaskMessageCenter Setting", "CheckInterval", "1");
    ini.WriteString("TaskMessageCenter Setting", "PopupMsg", "0");
    ini.WriteString("TaskMessageCenter Setting", "LoginCheck", "0");
    ini.WriteString("StandAlone", "UserID", DemoUserID);
    ini.WriteString("StandAlone", "CompanyID", DemoCompanyID);
    ini.WriteString("StandAlone", "Database", DemoDatabase);
    Note("Client settings: " + Utf8(ini.FileName()));
}

// The [DBE Setting] keys of a PostgreSQL data root, which a new write of the settings keeps.
const char* const kPgSettingKeys[] = {"MainDBType",  "MainServerName", "MainServerPort", "MainDBName", "MainUserName",
                                      "XXXXXX",      "MainService",    "MainPassFile",   "MainSslMode"};

// The database setting from the PostgreSQL address: the password only in its stored, scrambled form.
void TSetup::WritePgSetting()
{
    const auto params = ParsePgAddress(m_options.Database);
    // Pairs a libpq keyword with the setting that stores it, the reverse of what PgServerOptions
    // reads. The password is left out because it must be encoded first. A new keyword needs a row
    // here, an entry in kPgSettingKeys and a line in PgServerOptions.
    static const std::pair<const char*, const char*> keys[] = {
        {"host", "MainServerName"}, {"port", "MainServerPort"}, {"dbname", "MainDBName"}, {"user", "MainUserName"},
        {"service", "MainService"}, {"passfile", "MainPassFile"}, {"sslmode", "MainSslMode"}};
    // All keywords are checked before the first write, so an address with an unsupported one, such
    // as "application_name", leaves the settings as they were.
    for (const auto& [keyword, value] : params) {
        const bool kept = keyword == "password" || std::any_of(std::begin(keys), std::end(keys), [&](const auto& key) {
                              return keyword == key.first;
                          });
        if (!kept)
            throw EDataRootError("The PostgreSQL address sets \"" + AnsiString(keyword) +
                                 "\", which the server settings do not keep: use a libpq service for it");
    }
    // The server must answer before the settings name it.
    PgOpenOptions probe;
    probe.Params = params;
    probe.Schema = PgSystemSchema;
    // The answer is dropped, because a new server has no such schema yet. The call is made for the
    // error it raises when the server cannot be reached.
    PgSchemaExists(probe);
    MakeFolder(DefaultServerFolder);
    const AnsiString file = AnsiString(DefaultServerFolder) + "TarvenorS.ini";
    StartSettingsFile(file, "Server settings of the launcher");
    TIniFile ini(file);
    // Keys of an earlier setting go first. Otherwise a MainService left from the last address
    // would be combined with the new host and database.
    for (const char* key : kPgSettingKeys)
        ini.DeleteKey("DBE Setting", key);
    ini.WriteString("DBE Setting", "MainDBType", "POSTGRESQL");
    // The stored form of an empty password, replaced in the loop below if the address has one.
    ini.WriteString("DBE Setting", "XXXXXX", EncodeSQLSa(""));
    for (const auto& [keyword, value] : params) {
        AnsiString text = Utf8ToAnsi(value, 936);
        if (keyword == "password")
            ini.WriteString("DBE Setting", "XXXXXX", EncodeSQLSa(text));
        // The password has no row in keys, so this loop cannot write it in plain form.
        for (const auto& [from, key] : keys)
            if (keyword == from)
                ini.WriteString("DBE Setting", key, text);
        // Each value is wiped, whichever it is, because the same variable holds the password in
        // one of the passes.
        WipeSecret(text);
    }
    Note("Database: PostgreSQL database " + Utf8(ini.ReadString("DBE Setting", "MainDBName", "")) + " on " +
         Utf8(ini.ReadString("DBE Setting", "MainServerName", "the default server")) + " (server settings " +
         Utf8(file) + ")");
}

// Writes the SQLite settings as the base and then puts a PostgreSQL setting back over them, so
// that a forced run does not move the data root to another engine.
void TSetup::WriteServerSettings()
{
    const AnsiString server = DefaultServerFolder;
    StartSettingsFile(server + "TarvenorS.ini", "Server settings of the launcher");
    TIniFile ini(server + "TarvenorS.ini");
    std::vector<std::pair<const char*, AnsiString>> postgres;
    // Must be done before the writes below: MainDBType is set to SQLITE there, after which
    // UsesPostgreSql would answer false and the server's values would be gone.
    if (UsesPostgreSql())
        for (const char* key : kPgSettingKeys)
            postgres.emplace_back(key, ini.ReadString("DBE Setting", key, ""));
    ini.WriteString("ProductVersion", "Version", "8.0");
    ini.WriteString("CodePage", "UICodePage", "936");
    ini.WriteString("CodePage", "DBCodePage", "936");
    ini.WriteString("DBE Setting", "MainAlias", "Parvik");
    ini.WriteString("DBE Setting", "MainUserName", "sa");
    // SQLite has no password: the stored form of the empty one.
    ini.WriteString("DBE Setting", "XXXXXX", EncodeSQLSa(""));
    ini.WriteString("DBE Setting", "MainDBType", "SQLITE");
    ini.WriteString("DBE Setting", "MainDBName", server + "Data\\" + SystemDatabaseFileName);
    ini.WriteString("DBE Setting", "MainServerName", "127.0.0.1");
    ini.WriteInteger("DBE Setting", "MainConnectionTimeOut", 300);
    ini.WriteInteger("DBE Setting", "MainCommandTimeOut", 3000);
    ini.WriteString("DBE Setting", "TempAlias", "ParvikTemp");
    ini.WriteString("DBE Setting", "TempUserName", "sa");
    ini.WriteString("DBE Setting", "TempPassword", EncodeSQLSa(""));
    ini.WriteString("DBE Setting", "TempDBType", "SQLITE");
    ini.WriteString("DBE Setting", "TempDBName", server + "Data\\ParvikTemp.db");
    ini.WriteString("DBE Setting", "DataBaseCodeOrder", "Chinese_PRC_BIN");
    ini.WriteString("DBPasswordCtrl", "ComputerName", "127.0.0.1");
    ini.WriteInteger("DBPasswordCtrl", "ServerPort", DefaultServerPort);
    ini.WriteInteger("DBPasswordCtrl", "ClientSocketPort", 1024);
    ini.WriteString("DBPasswordCtrl", "SupportCallBack", "0");
    // Where appserverd listens: loopback unless an installation opens it to other machines.
    ini.WriteString("AppServer", "ListenAddress", "127.0.0.1");
    ini.WriteInteger("AppServer", "ListenPort", DefaultServerPort);
    for (const auto& [key, value] : postgres) {
        // The key is removed even when the kept value is empty. A root that uses a libpq service
        // has no MainServerName, and without the removal the loopback default written above would
        // stay and be passed to libpq as the host.
        ini.DeleteKey("DBE Setting", key);
        if (!value.empty())
            ini.WriteString("DBE Setting", key, value);
    }
    Note("Server settings: " + Utf8(ini.FileName()));
}

std::string TSetup::LibraryFolder() const
{
    // Without an option, the libraries are expected beside the running program.
    if (!m_options.LibraryFolder.empty())
        return m_options.LibraryFolder;
    return std::filesystem::path(AnsiToUtf8(ProgramFileName(), 936)).parent_path().string();
}

void TSetup::WriteClassRegistry()
{
    // Made absolute, so the registry's entries do not depend on the folder a later program is
    // started in.
    const std::filesystem::path folder = std::filesystem::absolute(LibraryFolder());
    StartSettingsFile(FromSystemPath(ClassRegistryPath()), "Class registry: ProgID -> Library and Entry");
    TIniFile ini(FromSystemPath(ClassRegistryPath()));
    for (const TClassLibrary& cls : kClassLibraries) {
        const std::string library = (folder / cls.Library).string();
        ini.WriteString(cls.ProgID, "ClassID", cls.ClassID);
        ini.WriteString(cls.ProgID, "Library", FromSystemPath(library));
        ini.WriteString(cls.ProgID, "Entry", kEntry);
        // With an error code, exists answers false instead of throwing. A library that is not
        // there is still registered and just marked in the report, so the set-up can run before
        // the libraries are built.
        std::error_code ignored;
        Note(std::string("Class ") + cls.ProgID + ": " + library +
             (std::filesystem::exists(library, ignored) ? "" : " (not built yet)"));
    }
}

// The outside libraries the module loads by name are found in the Windows system folder, as on Windows: the
// set-up links the built ones there, leaving a library an installation put there itself alone.
void TSetup::LinkSystemLibraries()
{
    const std::filesystem::path folder = std::filesystem::absolute(LibraryFolder());
    const AnsiString systemFolder = kSystemFolder;
    MakeFolder(systemFolder);
    for (const char* name : kSystemLibraries) {
        const std::filesystem::path target = folder / name;
        const std::filesystem::path link = MapPath(systemFolder + name);
        std::error_code ignored;
        // symlink_status looks at the link itself and not at its target. A link to a library that
        // is not built yet is therefore still seen as a link and can be replaced.
        const auto status = std::filesystem::symlink_status(link, ignored);
        // Three cases: a real file is kept, a link is replaced, and when nothing is there a new
        // link is made.
        if (std::filesystem::exists(status) && !std::filesystem::is_symlink(status)) {
            Note(std::string("Library ") + name + ": " + link.string() + " is the installation's own; left alone");
            continue;
        }
        // create_symlink fails when the name is taken, so an old link must go first. Having
        // nothing to remove is fine. A failure to create the link, unlike one here, throws and
        // ends the set-up.
        std::filesystem::remove(link, ignored);
        std::filesystem::create_symlink(target, link);
        Note(std::string("Library ") + name + ": " + link.string() + " -> " + target.string() +
             (std::filesystem::exists(target, ignored) ? "" : " (not built yet)"));
    }
}

// Brings the system database up to date, then goes through the companies it lists. The schema
// steps come before the shipped rows, which need the tables.
void TSetup::SetUpSystemDatabase()
{
    // Creation is allowed on a full write alone; in other runs Run has already found the database
    // there.
    auto db = OpenSystemDatabase(m_writeAll);
    // Runs each time, which is how an existing data root gets the steps of a newer program. Zero
    // steps leave no line in the report.
    if (const Integer steps = UpgradeDatabase(*db, TSchemaScope::System))
        Note("System database: " + std::to_string(steps) + " schema step(s)");
    if (m_writeAll) {
        // The shipped rows are committed together, after the last one has been added.
        DbTransaction transaction(*db);
        const Integer rows = SeedSystemDatabase(*db);
        transaction.Commit();
        Note("System database: " + std::to_string(rows) + " shipped row(s) added");
    }
    // Read after the seeding, so that companies it adds are set up in the same run.
    auto companies = db->Prepare("SELECT MB003 FROM VKTMB ORDER BY MB001");
    std::vector<AnsiString> databases;
    while (companies->Step())
        databases.push_back(companies->AsText(0));
    for (const AnsiString& database : databases)
        SetUpCompanyDatabase(database);
}

// A missing database is created, upgraded and filled on a full write, and just reported otherwise.
// An existing one is upgraded in either case and gets the shipped rows on a full write only.
void TSetup::SetUpCompanyDatabase(const AnsiString& database)
{
    const bool exists = CompanyDatabaseExists(database);
    if (!exists && !m_writeAll) {
        Note("Company database " + Utf8(database) + " is missing: run with --force to create it");
        return;
    }
    // The create flag can be true only on a full write, since the other case has returned above.
    auto db = OpenCompanyDatabase(database, !exists);
    if (const Integer steps = UpgradeDatabase(*db, TSchemaScope::Company))
        Note("Company database " + Utf8(database) + ": " + std::to_string(steps) + " schema step(s)");
    if (!m_writeAll && exists)
        return;
    DbTransaction transaction(*db);
    const Integer rows = SeedCompanyDatabase(*db, m_options.DemoLevels);
    transaction.Commit();
    Note("Company database " + Utf8(database) + ": " + std::to_string(rows) + " shipped row(s) added");
}

} // namespace

// Ignores case, so "cht" gives 950. An empty answer means the language is unknown, which
// WriteLanguage turns into an error.
std::string LanguageCodePage(const std::string& language)
{
    const std::string name = UpperCase(language);
    if (name == "CHS")
        return "936";
    if (name == "CHT")
        return "950";
    if (name == "ENG")
        return "437";
    return "";
}

TDataRootReport SetUpDataRoot(const TDataRootOptions& options)
{
    // The temporary TSetup ends with this statement, so its reference to options does not outlast
    // the call.
    return TSetup(options).Run();
}
