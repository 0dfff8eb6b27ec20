#include "DataRootFixture.h"

#include "foundation/TarvenorINI.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "services/setup/SchemaSteps.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <vector>

namespace {

std::vector<std::string> Rows(DbConnection& db, const std::string& sql)
{
    std::vector<std::string> rows;
    auto statement = db.Prepare(sql);
    while (statement->Step()) {
        std::string row;
        for (int i = 0; i < statement->ColumnCount(); ++i)
            row += (i ? "|" : "") + statement->Value(i).AsText();
        rows.push_back(row);
    }
    return rows;
}

Int64 Count(DbConnection& db, const std::string& sql) { return db.QueryValue(sql).AsInt64(); }

} // namespace

TEST_F(DataRootTest, NewRootHoldsTheLauncherKeyForTheRegistryStandIn)
{
    const TDataRootReport report = SetUpDataRoot(Options());
    EXPECT_TRUE(report.Created);
    EXPECT_TRUE(std::filesystem::exists(Root() / "registry" / "HKLM.reg"));

    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\VKT\\Tarvenor"));
    EXPECT_EQ(reg.ReadString("ClientPath"), "C:\\VKT\\Client\\");
    EXPECT_EQ(reg.ReadString("ServerPath"), "C:\\VKT\\Server\\");
    EXPECT_EQ(reg.ReadString("ProfileType"), "0");
    EXPECT_EQ(reg.GetDataType("UseKBIG5"), rdString);
    EXPECT_EQ(reg.ReadString("UseKBIG5"), "0");
}

TEST_F(DataRootTest, NewRootHoldsTheSettingsFilesForTheIniStandIn)
{
    SetUpDataRoot(Options());
    TIniFile client("C:\\VKT\\Client\\TarvenorC.ini");
    EXPECT_EQ(client.ReadString("Server Information", "ComputerName", ""), "127.0.0.1");
    EXPECT_GT(client.ReadInteger("Server Information", "ServerPort", 0), 1024);
    EXPECT_EQ(client.ReadString("CodePage", "UICodePage", ""), "936");
    EXPECT_EQ(client.ReadString("CodePage", "DBCodePage", ""), "936");
    EXPECT_EQ(client.ReadString("StandAlone", "UserID", ""), "VK");

    TIniFile server("C:\\VKT\\Server\\TarvenorS.ini");
    EXPECT_EQ(server.ReadString("CodePage", "UICodePage", ""), "936");
    EXPECT_EQ(server.ReadString("DBE Setting", "MainDBName", ""), "C:\\VKT\\Server\\Data\\Parvik.db");
    EXPECT_GT(server.ReadInteger("AppServer", "ListenPort", 0), 1024);
    // No password is written in the clear: the stored form of the empty one.
    EXPECT_EQ(server.ReadString("DBE Setting", "XXXXXX", ""), EncodeSQLSa(""));

    for (const char* folder : {"C:\\VKT\\Client\\Log", "C:\\VKT\\Client\\MultiLanguage\\CHS",
                               "C:\\VKT\\Client\\c_data", "C:\\VKT\\Server\\Log", "C:\\VKT\\Server\\MultiLanguage\\CHS"})
        EXPECT_TRUE(DirectoryExists(folder)) << folder;
    EXPECT_TRUE(FileExists("C:\\VKT\\Client\\UserDef.ini"));
}

TEST_F(DataRootTest, LauncherSettingsReadTheNewRoot)
{
    SetUpDataRoot(Options());
    const TTarvenorIniC client;
    EXPECT_EQ(client.ErrorCode, "");
    EXPECT_EQ(client.ClientPath, "C:\\VKT\\Client\\");
    EXPECT_EQ(client.IniFileName, "C:\\VKT\\Client\\TarvenorC.ini");
    EXPECT_EQ(client.UICodePage, "936");
    EXPECT_EQ(client.DBCodePage, "936");
    EXPECT_EQ(client.SysCodePage, "936");
    EXPECT_EQ(client.UIConvertKind, 0);
    EXPECT_EQ(client.DBConvertKind, 0);
    ASSERT_TRUE(client.ServerList.IsArray());
    EXPECT_EQ(VarArrayHighBound(client.ServerList, 2), 0);
    EXPECT_EQ(VarToStr(client.ServerList.Get({0, 0})), "127.0.0.1");
    EXPECT_EQ(client.ServerList.Get({1, 0}).AsInteger(), DefaultServerPort);
    EXPECT_EQ(client.LangType, "CHS");
    EXPECT_EQ(client.StandAloneUserID, "VK");
    EXPECT_EQ(client.StandAloneCompanyID, "KYUcbk98");
    EXPECT_EQ(client.StandAloneDatabase, "KYUcbk98");
    ASSERT_EQ(client.WorkDLLPaths->Count(), 1);
    EXPECT_EQ(client.WorkDLLPaths->Strings(0), "C:\\VKT\\Client\\C_PKG\\");

    const TTarvenorIniS server;
    EXPECT_EQ(server.ErrorCode, "");
    EXPECT_EQ(server.ServerPath, "C:\\VKT\\Server\\");
    EXPECT_EQ(server.UICodePage, "936");
    EXPECT_EQ(VarToStr(server.DBESettings.Get({0, 2})), "");
    EXPECT_EQ(VarToStr(server.DBESettings.Get({0, 3})), "SQLITE");
    EXPECT_EQ(VarToStr(server.DBESettings.Get({0, 4})), SystemDatabaseFile());
    EXPECT_EQ(server.DatabaseKind, 0);
}

TEST_F(DataRootTest, ClassRegistryNamesALibraryAndEntryForEachServerClass)
{
    SetUpDataRoot(Options());
    TIniFile classes(FromSystemPath(ClassRegistryPath()));
    for (const char* progID : {"WiqIS01S.Class1", "TebrolS.Class1", "ParvikWorkCenter.Manager"}) {
        const AnsiString library = classes.ReadString(progID, "Library", "");
        EXPECT_EQ(library.rfind("/opt/yruk27c/lib/lib", 0), 0u) << progID << " " << library;
        EXPECT_EQ(classes.ReadString(progID, "Entry", ""), "DllGetAutoObject") << progID;
    }
    EXPECT_EQ(classes.ReadString("WiqIS01S.Class1", "ClassID", ""), "{BB7E4B70-77C3-11D2-9FDC-0080C844E23B}");
    EXPECT_EQ(classes.ReadString("TebrolS.Class1", "ClassID", ""), "{BB19C8CE-93C6-11D2-B924-0080C8938389}");
}

TEST_F(DataRootTest, SystemDatabaseHoldsTheDemoCompanyUsersRightsAndProgram)
{
    SetUpDataRoot(Options());
    auto db = OpenSystemDatabase();
    EXPECT_EQ(Rows(*db, "SELECT MB001, MB002, MB003 FROM VKTMB"), std::vector<std::string>{"KYUcbk98|演示公司|KYUcbk98"});
    EXPECT_EQ(Rows(*db, "SELECT MA001, MA003 FROM VKTMA ORDER BY MA001"),
              (std::vector<std::string>{"QC01|G02", "VK|G01"}));
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM VKTMD WHERE MD002 = 'KYUcbk98'"), 2);
    EXPECT_EQ(Rows(*db, "SELECT ME001, ME003 FROM VKTME WHERE ME002 = 'YRUK27' ORDER BY ME001"),
              (std::vector<std::string>{"QC01|YRUK27,N,N,NNNNNYNNNNNN,NNNNNNN,NNNNNNN",
                                        "VK|YRUK27,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY"}));
    EXPECT_EQ(Rows(*db, "SELECT MB002, MB009 FROM ZEBMB WHERE MB001 = 'YRUK27'"),
              std::vector<std::string>{"检验水平维护|Y"});
    EXPECT_EQ(Rows(*db, "SELECT MS003 FROM ZEBMS WHERE MS001 = 'YRUK27' AND MS002 IN ('M11_TABLE', 'D11_TABLE', "
                        "'D11_KEY') ORDER BY MS002"),
              (std::vector<std::string>{"ML001,ML002,ML003", "YRUML", "YRUMK"}));
    for (const char* name : {"SYS001", "SYS002", "SYS003", "SYS024", "SYS025", "SYS053", "SYS054", "SYS055",
                             "SYS056", "SYS060", "SYS068", "SYS150", "SYS151", "SYS174", "VKT002"})
        EXPECT_EQ(Count(*db, std::string("SELECT COUNT(*) FROM VKTMF WHERE MF001 = 'KYUcbk98' AND MF002 = '") + name +
                                 "'"),
                  1)
            << name;
    EXPECT_EQ(db->QueryValue("SELECT MI003 FROM VKTMI WHERE MI001 = 'E' AND MI002 = '100083'").AsText(),
              "%s 必须大于 %s!");
    EXPECT_GT(Count(*db, "SELECT COUNT(*) FROM VKTMJ"), 0);
}

TEST_F(DataRootTest, CompanyDatabaseHoldsTheDemoLevelsWithTheSquareRootRule)
{
    SetUpDataRoot(Options());
    auto db = OpenCompanyDatabase("KYUcbk98");
    EXPECT_EQ(Rows(*db, "SELECT MK001, MK002, COMPANY, CREATOR, FLAG FROM YRUMK ORDER BY MK001"),
              (std::vector<std::string>{"Y1|化学及一般药|KYUcbk98|VK|1", "Y2|中药材|KYUcbk98|VK|1"}));
    for (const char* level : {"Y1", "Y2"}) {
        EXPECT_EQ(Rows(*db, std::string("SELECT ML002, ML003, ML004 FROM YRUML WHERE ML001 = '") + level +
                                "' ORDER BY ML002"),
                  (std::vector<std::string>{"1|3|[N]", "4|300|SQRT([N] ) + 1", "301|99999999|SQRT([N] ) / 2 + 1"}))
            << level;
    }
    // The company database answers under its own name and as "$$".
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM KYUcbk98..YRUML"), 6);
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM $$YRUMK"), 2);
    EXPECT_EQ(Rows(*db, "SELECT FD002, FD003, FD004 FROM NUMFD WHERE FD001 = 'YRUML' AND FD002 LIKE 'ML%' "
                        "ORDER BY FD002"),
              (std::vector<std::string>{"ML002|18|6", "ML003|18|6"}));
    EXPECT_EQ(db->QueryValue("SELECT MD003 FROM ZEBMD WHERE MD001 = 'YRUML' AND MD002 = 'ML004'").AsText(), "计算公式");
    EXPECT_EQ(Rows(*db, "SELECT MF003, MF004, MF005, MF006 FROM HUVMF WHERE MF001 = 'RMB'"),
              std::vector<std::string>{"4|2|4|2"});
}

TEST_F(DataRootTest, CompanyDatabaseAttachesToTheSystemDatabaseUnderItsName)
{
    SetUpDataRoot(Options());
    auto db = OpenSystemDatabase();
    AttachCompanyDatabase(*db, "KYUcbk98");
    db->SetCompanyDatabase("KYUcbk98");
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM KYUcbk98..YRUMK"), 2);
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM $$YRUML WHERE ML001 = 'Y2'"), 3);
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM VKTMA"), 2);
}

TEST_F(DataRootTest, LevelTablesHaveTheProgramsColumnsTypesSizesAndKeys)
{
    SetUpDataRoot(Options(false));
    auto db = OpenCompanyDatabase("KYUcbk98");
    struct Expected {
        const char* table;
        const char* column;
        DbFieldKind kind;
        Integer size;
        bool key;
    };
    const Expected columns[] = {
        {"YRUMK", "MK001", DbFieldKind::Text, 2, true},     {"YRUMK", "MK002", DbFieldKind::Text, 255, false},
        {"YRUMK", "FLAG", DbFieldKind::Float, 0, false},    {"YRUMK", "MODI_DATE", DbFieldKind::Text, 17, false},
        {"YRUMK", "MODIFIER", DbFieldKind::Text, 10, false}, {"YRUMK", "CREATE_DATE", DbFieldKind::Text, 17, false},
        {"YRUMK", "USR_GROUP", DbFieldKind::Text, 10, false}, {"YRUMK", "CREATOR", DbFieldKind::Text, 10, false},
        {"YRUMK", "COMPANY", DbFieldKind::Text, 10, false}, {"YRUMK", "UDF01", DbFieldKind::Text, 255, false},
        {"YRUMK", "UDF51", DbFieldKind::Float, 0, false},   {"YRUMK", "UDF62", DbFieldKind::Float, 0, false},
        {"YRUML", "ML001", DbFieldKind::Text, 2, true},     {"YRUML", "ML002", DbFieldKind::Float, 0, true},
        {"YRUML", "ML003", DbFieldKind::Float, 0, true},    {"YRUML", "ML004", DbFieldKind::Text, 255, false},
        {"YRUML", "ML005", DbFieldKind::Text, 255, false},  {"YRUML", "UDF12", DbFieldKind::Text, 255, false},
        {"YRUML", "FLAG", DbFieldKind::Float, 0, false},
    };
    for (const Expected& e : columns) {
        const auto all = db->TableColumns(e.table);
        const auto found = std::find_if(all.begin(), all.end(), [&](const DbColumn& c) { return c.Name == e.column; });
        ASSERT_NE(found, all.end()) << e.table << "." << e.column;
        EXPECT_EQ(found->Kind, e.kind) << e.column;
        EXPECT_EQ(found->Size, e.size) << e.column;
        EXPECT_EQ(found->Key, e.key) << e.column;
    }
    EXPECT_EQ(db->TableColumns("YRUMK").size(), 2u + 7u + 24u);
    EXPECT_EQ(db->TableColumns("YRUML").size(), 5u + 7u + 24u);
}

TEST_F(DataRootTest, EmptyRootHasNoLevelsButEverythingElse)
{
    SetUpDataRoot(Options(false));
    auto db = OpenCompanyDatabase("KYUcbk98");
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM YRUMK"), 0);
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM YRUML"), 0);
    EXPECT_GT(Count(*db, "SELECT COUNT(*) FROM NUMFD"), 0);
    EXPECT_EQ(Count(*OpenSystemDatabase(), "SELECT COUNT(*) FROM VKTMA"), 2);
}

TEST_F(DataRootTest, SecondRunKeepsALevelAddedInBetweenAndChangesNothing)
{
    SetUpDataRoot(Options());
    {
        auto db = OpenCompanyDatabase("KYUcbk98");
        db->Execute("INSERT INTO YRUMK (MK001, MK002, FLAG) VALUES ('X1', '计量自定1', 1)");
        db->Execute("INSERT INTO YRUML (ML001, ML002, ML003, ML004) VALUES ('X1', 1, 50, '[N] * 2')");
        db->Execute("UPDATE YRUMK SET MK002 = '改过的备注' WHERE MK001 = 'Y1'");
    }
    const std::string clientIni = ReadAll(Mapped("C:\\VKT\\Client\\TarvenorC.ini"));
    const std::string hive = ReadAll(Root() / "registry" / "HKLM.reg");

    const TDataRootReport report = SetUpDataRoot(Options());
    EXPECT_FALSE(report.Created);
    EXPECT_EQ(report.Actions, std::vector<std::string>{"The data root is up to date; nothing changed"});
    EXPECT_EQ(ReadAll(Mapped("C:\\VKT\\Client\\TarvenorC.ini")), clientIni);
    EXPECT_EQ(ReadAll(Root() / "registry" / "HKLM.reg"), hive);

    auto db = OpenCompanyDatabase("KYUcbk98");
    EXPECT_EQ(Rows(*db, "SELECT MK001, MK002 FROM YRUMK ORDER BY MK001"),
              (std::vector<std::string>{"X1|计量自定1", "Y1|改过的备注", "Y2|中药材"}));
    EXPECT_EQ(Rows(*db, "SELECT ML004 FROM YRUML WHERE ML001 = 'X1'"), std::vector<std::string>{"[N] * 2"});
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM YRUML"), 7);
}

TEST_F(DataRootTest, ForcedRunRestoresTheSettingsAndMissingShippedRowsOnly)
{
    SetUpDataRoot(Options());
    TIniFile("C:\\VKT\\Client\\TarvenorC.ini").WriteString("Server Information", "ComputerName", "elsewhere");
    TIniFile("C:\\VKT\\Client\\TarvenorC.ini").WriteString("Mine", "Kept", "yes");
    {
        auto db = OpenCompanyDatabase("KYUcbk98");
        db->Execute("DELETE FROM YRUML WHERE ML001 = 'Y2'");
        db->Execute("DELETE FROM YRUMK WHERE MK001 = 'Y2'");
        db->Execute("DELETE FROM YRUML WHERE ML001 = 'Y1' AND ML002 = 1");
        db->Execute("INSERT INTO YRUMK (MK001, MK002) VALUES ('X2', 'mine')");
        auto system = OpenSystemDatabase();
        system->Execute("UPDATE VKTMI SET MI003 = 'own text %s' WHERE MI001 = 'E' AND MI002 = '000002'");
    }
    SetUpDataRoot(Options(true, false));
    EXPECT_EQ(TIniFile("C:\\VKT\\Client\\TarvenorC.ini").ReadString("Server Information", "ComputerName", ""),
              "elsewhere");

    SetUpDataRoot(Options(true, true));
    TIniFile client("C:\\VKT\\Client\\TarvenorC.ini");
    EXPECT_EQ(client.ReadString("Server Information", "ComputerName", ""), "127.0.0.1");
    EXPECT_EQ(client.ReadString("Mine", "Kept", ""), "yes");
    auto db = OpenCompanyDatabase("KYUcbk98");
    EXPECT_EQ(Rows(*db, "SELECT MK001 FROM YRUMK ORDER BY MK001"), (std::vector<std::string>{"X2", "Y1", "Y2"}));
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM YRUML WHERE ML001 = 'Y2'"), 3);
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM YRUML WHERE ML001 = 'Y1'"), 2); // the user's change stays
    EXPECT_EQ(OpenSystemDatabase()->QueryValue("SELECT MI003 FROM VKTMI WHERE MI001 = 'E' AND MI002 = '000002'").AsText(),
              "own text %s");
}

TEST_F(DataRootTest, OlderRootIsUpgradedAndKeepsItsRows)
{
    SetUpDataRoot(Options());
    {
        // Make the company database look as an older set-up left it: only its first step, with user rows.
        std::filesystem::remove(Mapped(CompanyDatabaseFile("KYUcbk98")));
        auto db = OpenCompanyDatabase("KYUcbk98", true);
        ASSERT_EQ(UpgradeDatabase(*db, TSchemaScope::Company, 1), 1);
        db->Execute("INSERT INTO YRUMK (MK001, MK002, FLAG) VALUES ('X3', 'old', 7)");
        db->Execute("INSERT INTO YRUML (ML001, ML002, ML003, ML004) VALUES ('X3', 10, 20, '5')");
        EXPECT_FALSE(db->TableExists("NUMFD"));
    }
    const TDataRootReport report = SetUpDataRoot(Options());
    const std::size_t steps = SchemaSteps(TSchemaScope::Company).size();
    EXPECT_EQ(report.Actions, std::vector<std::string>{"Company database KYUcbk98: " + std::to_string(steps - 1) +
                                                       " schema step(s)"});
    auto db = OpenCompanyDatabase("KYUcbk98");
    EXPECT_EQ(SchemaVersion(*db), static_cast<Integer>(steps));
    EXPECT_TRUE(db->TableExists("NUMFD"));
    EXPECT_EQ(Rows(*db, "SELECT MK001, MK002, FLAG FROM YRUMK"), std::vector<std::string>{"X3|old|7"});
    EXPECT_EQ(Rows(*db, "SELECT ML002, ML003, ML004 FROM YRUML"), std::vector<std::string>{"10|20|5"});
}

TEST_F(DataRootTest, ANewerDatabaseIsRefusedAndLeftAlone)
{
    SetUpDataRoot(Options());
    OpenSystemDatabase()->Execute("INSERT INTO YR_SCHEMA (STEP, NAME) VALUES (99, 'future')");
    EXPECT_THROW(SetUpDataRoot(Options()), EDataRootError);
    auto db = OpenSystemDatabase();
    EXPECT_EQ(SchemaVersion(*db), 99);
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM VKTMA"), 2);
}

TEST_F(DataRootTest, MissingCompanyDatabaseIsCreatedOnlyWhenForced)
{
    SetUpDataRoot(Options());
    std::filesystem::remove(Mapped(CompanyDatabaseFile("KYUcbk98")));
    const TDataRootReport report = SetUpDataRoot(Options());
    EXPECT_FALSE(FileExists(CompanyDatabaseFile("KYUcbk98")));
    ASSERT_EQ(report.Actions.size(), 1u);
    EXPECT_NE(report.Actions[0].find("--force"), std::string::npos);
    SetUpDataRoot(Options(true, true));
    EXPECT_EQ(Count(*OpenCompanyDatabase("KYUcbk98"), "SELECT COUNT(*) FROM YRUMK"), 2);
}

TEST_F(DataRootTest, CompanyDatabaseNamesMustBePlainIdentifiers)
{
    SetUpDataRoot(Options(false));
    for (const char* name : {"", "../x", "a b", "1abc", "x;DROP", "C:\\x", "abcdefghijabcdefghijabcdefghijX"})
        EXPECT_THROW(CompanyDatabaseFile(name), EDataRootError) << name;
    EXPECT_EQ(CompanyDatabaseFile("Erp_2"), "C:\\VKT\\Server\\Data\\Erp_2.db");
    EXPECT_THROW(OpenCompanyDatabase("NoSuch"), EDatabaseError);
    EXPECT_FALSE(FileExists("C:\\VKT\\Server\\Data\\NoSuch.db"));
}

TEST_F(DataRootTest, DatabasesFollowTheServerSettings)
{
    SetUpDataRoot(Options(false));
    TIniFile("C:\\VKT\\Server\\TarvenorS.ini").WriteString("DBE Setting", "MainDBName", "D:\\Db\\Sys.db");
    EXPECT_EQ(SystemDatabaseFile(), "D:\\Db\\Sys.db");
    EXPECT_EQ(CompanyDatabaseFile("KYUcbk98"), "D:\\Db\\KYUcbk98.db");
}

namespace {

// Runs yrsetup, built beside the test program, with the arguments; answers its exit status and what it printed.
int RunSetupCommand(const std::string& arguments, std::string& output)
{
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "yrsetup").string();
    FILE* pipe = popen((program + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(DataRootTest, SetupCommandCreatesAnEmptyRootAndRefusesUnknownOptions)
{
    const std::filesystem::path root = Root() / "by command";
    std::string output;
    ASSERT_EQ(RunSetupCommand("--data-root '" + root.string() + "' --empty --lib-dir /opt/x", output), 0) << output;
    EXPECT_NE(output.find("Created data root"), std::string::npos) << output;
    SetDataRoot(root.string());
    EXPECT_EQ(Count(*OpenCompanyDatabase("KYUcbk98"), "SELECT COUNT(*) FROM YRUMK"), 0);

    output.clear();
    EXPECT_EQ(RunSetupCommand("--data-root '" + root.string() + "'", output), 0) << output;
    EXPECT_NE(output.find("nothing changed"), std::string::npos) << output;

    for (const char* bad : {"--bogus", "--data-root", "--lib-dir ''"}) {
        output.clear();
        EXPECT_EQ(RunSetupCommand(bad, output), 2) << bad << ": " << output;
        EXPECT_NE(output.find("usage: yrsetup"), std::string::npos) << bad;
    }
}

// A traditional-Chinese interface runs on a BIG5 system with the patch on; the packages of every language are
// there, the traditional ones made from the simplified texts.
TEST_F(DataRootTest, LanguageSetsTheInterfaceAndTheSystemCodePageAndPackagesShip)
{
    TDataRootOptions options = Options();
    options.Language = "cht";
    SetUpDataRoot(options);
    TIniFile client("C:\\VKT\\Client\\TarvenorC.ini");
    EXPECT_EQ(client.ReadString("CodePage", "UICodePage", ""), "950");
    EXPECT_EQ(client.ReadString("Client Components", "LangType", ""), "CHT");
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\VKT\\Tarvenor"));
    EXPECT_EQ(reg.ReadString("UseKBIG5"), "1");
    EXPECT_EQ(LoadSystemCodePage(), 950u);
    SetACP(936);

    for (const char* language : {"CHS", "CHT", "ENG"}) {
        for (const char* package : {"TfrmBase", "TfrmSingle", "TfrmDouble", "TfrmYruk27", "TdmYruk27", "ParvikWorkCenter"})
            EXPECT_TRUE(FileExists(AnsiString("C:\\VKT\\Client\\MultiLanguage\\") + language + "\\" + package + ".Lng"))
                << language << " " << package;
    }
    const std::string traditional = LoadFileToString("C:\\VKT\\Client\\MultiLanguage\\CHT\\TfrmBase.Lng");
    EXPECT_NE(traditional.find(reinterpret_cast<const char*>(u8"資料(&amp;D)")), std::string::npos) << traditional;
    const std::string english = LoadFileToString("C:\\VKT\\Client\\MultiLanguage\\ENG\\ParvikWorkCenter.Lng");
    EXPECT_NE(english.find("<E100006 Msg=\"%s must be greater than 0!\"/>"), std::string::npos) << english;

    options.Language = "XYZ";
    EXPECT_THROW(SetUpDataRoot(options), EDataRootError);
    EXPECT_EQ(LanguageCodePage("eng"), "437");
}
