#include "foundation/TarvenorINI.h"

#include "TempDataRoot.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<AnsiString> Lines(const TStrings& strings)
{
    std::vector<AnsiString> lines;
    for (Integer i = 0; i < strings.Count(); ++i)
        lines.push_back(strings[i]);
    return lines;
}

// The servers of a client settings object as "address:port" texts.
std::vector<AnsiString> Servers(const TTarvenorIniC& ini)
{
    std::vector<AnsiString> out;
    if (!ini.ServerList.IsArray())
        return out;
    for (Integer i = 0; i <= VarArrayHighBound(ini.ServerList, 2); ++i)
        out.push_back(VarToStr(ini.ServerList.Get({0, i})) + ":" + VarToStr(ini.ServerList.Get({1, i})));
    return out;
}

// A private installation: its own data root with the launcher key and the settings files under drive C:.
class LauncherSettings : public TempDataRootTest {
protected:
    void SetUp() override
    {
        TempDataRootTest::SetUp();
        SetUserName("alice");
    }

    void SetLauncherValue(const char* name, const AnsiString& value) const
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(LauncherRegistryKey, true));
        reg.WriteString(name, value);
    }

    void InstallClient(const std::string& iniText, const AnsiString& folder = "C:\\Erp\\") const
    {
        SetLauncherValue("ClientPath", folder);
        SetLauncherValue("ProfileType", "0");
        WriteFile(folder + "TarvenorC.ini", iniText);
    }

    void InstallServer(const std::string& iniText, const AnsiString& folder = "C:\\Srv\\") const
    {
        SetLauncherValue("ServerPath", folder);
        WriteFile(folder + "TarvenorS.ini", iniText);
    }

    static void WriteFile(const AnsiString& windowsName, const std::string& bytes)
    {
        const fs::path path = MapPath(windowsName);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static std::string ReadAll(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
};

} // namespace

TEST_F(LauncherSettings, ServerListSplitsTheAddressesAndGivesEachThePort)
{
    struct Case {
        const char* line;                // the ComputerName line as written, or null for no key
        std::vector<AnsiString> servers; // "address:port"
    };
    const Case cases[] = {
        {"ComputerName=a;b;", {"a:2110", "b:2110"}},
        {"ComputerName=   a ; b   ", {"a :2110", " b:2110"}},
        {"ComputerName=a;;b", {"a:2110", ":2110", "b:2110"}},
        {"ComputerName=a;;", {"a:2110", ":2110"}},
        {"ComputerName=127.0.0.1", {"127.0.0.1:2110"}},
        {nullptr, {"127.0.0.1:2110"}},
    };
    for (const Case& c : cases) {
        InstallClient(std::string("[Server Information]\r\n") + (c.line ? c.line : "") + "\r\nServerPort=2110\r\n");
        TTarvenorIniC ini;
        EXPECT_EQ(ini.ErrorCode, "") << (c.line ? c.line : "<none>");
        EXPECT_EQ(Servers(ini), c.servers) << (c.line ? c.line : "<none>");
    }
}

TEST_F(LauncherSettings, NoComputerNameNorPortGivesTheLoopbackServerOnPort211)
{
    InstallClient("");
    TTarvenorIniC ini;
    EXPECT_TRUE(ini.LoadSettings());
    EXPECT_EQ(Servers(ini), std::vector<AnsiString>{"127.0.0.1:211"});
    EXPECT_EQ(VarType(ini.ServerList.Get({1, 0})), varInteger);
}

TEST_F(LauncherSettings, AnEmptyServerListReportsE000016AndKeepsTheRawWorkLibraryLines)
{
    for (const char* line : {"ComputerName=", "ComputerName=;", "ComputerName=  ;  "}) {
        InstallClient(std::string("[Server Information]\r\n") + line + "\r\n[WorkDLLPath]\r\nPkg=Lib\r\n"
                      "[Client Components]\r\nLangType=CHS\r\n");
        TTarvenorIniC ini;
        EXPECT_FALSE(ini.LoadSettings()) << line;
        EXPECT_EQ(ini.ErrorCode, "E;000016") << line;
        EXPECT_EQ(ini.LangType, "CHS") << line;
        EXPECT_EQ(Lines(*ini.WorkDLLPaths), std::vector<AnsiString>{"Pkg=Lib"}) << line;
    }
}

TEST_F(LauncherSettings, SupportCallBackAcceptsOneYesAndTrueInAnyCase)
{
    const std::pair<const char*, bool> cases[] = {
        {"1", true}, {"Y", true}, {"y", true}, {"yes", true}, {"True", true}, {"TRUE", true},
        {"2", false}, {"0", false}, {"N", false}, {"", false}, {"on", false},
    };
    for (const auto& [value, expected] : cases) {
        InstallClient(std::string("[Server Information]\r\nSupportCallBack=") + value + "\r\n");
        InstallServer(std::string("[DBPasswordCtrl]\r\nSupportCallBack=") + value + "\r\n");
        EXPECT_EQ(TTarvenorIniC().SupportCallBack, expected) << value;
        EXPECT_EQ(TTarvenorIniS().SupportCallBack, expected) << value;
    }
}

TEST_F(LauncherSettings, CodePagesGiveTheConversionKinds)
{
    struct Case {
        Cardinal acp;
        const char* codePages; // the [CodePage] section's lines
        const char* sys;
        const char* ui;
        const char* db;
        int uiKind;
        int dbKind;
    };
    const Case cases[] = {
        {936, "", "936", "936", "936", 0, 0},
        {1252, "", "437", "437", "936", 0, 0},
        {950, "", "950", "950", "936", 2, 2},
        {950, "UICodePage=936\r\nDBCodePage=950\r\n", "950", "936", "950", 4, 1},
        {936, "UICodePage=950\r\nDBCodePage=950\r\n", "936", "950", "950", 2, 0},
        {936, "UICodePage=936\r\nDBCodePage=950\r\n", "936", "936", "950", 0, 1},
        {1252, "UICodePage=437\r\nDBCodePage=936\r\n", "437", "437", "936", 0, 0},
    };
    for (const Case& c : cases) {
        SetACP(c.acp);
        InstallClient(std::string("[CodePage]\r\n") + c.codePages);
        InstallServer(std::string("[CodePage]\r\n") + c.codePages);
        const TTarvenorIniC client;
        const TTarvenorIniS server;
        for (const auto& [sys, ui, db, uiKind, dbKind] :
             {std::tuple(client.SysCodePage, client.UICodePage, client.DBCodePage, client.UIConvertKind,
                         client.DBConvertKind),
              std::tuple(server.SysCodePage, server.UICodePage, server.DBCodePage, server.UIConvertKind,
                         server.DBConvertKind)}) {
            EXPECT_EQ(sys, c.sys) << c.acp << " " << c.codePages;
            EXPECT_EQ(ui, c.ui) << c.acp << " " << c.codePages;
            EXPECT_EQ(db, c.db) << c.acp << " " << c.codePages;
            EXPECT_EQ(uiKind, c.uiKind) << c.acp << " " << c.codePages;
            EXPECT_EQ(dbKind, c.dbKind) << c.acp << " " << c.codePages;
        }
    }
}

TEST_F(LauncherSettings, WorkLibraryFoldersAreMadeAbsoluteAndEachLineKeepsItsOwnFolder)
{
    InstallClient("[Server Information]\r\nComputerName=h\r\n"
                  "[WorkDLLPath]\r\nA=Pkg\r\nB=\\Pkg\r\nC=D:\\Lib\r\nD=Sub\\\r\nP=One\r\np=Two\r\nE=\\\\srv\\share\r\n");
    TTarvenorIniC ini;
    EXPECT_TRUE(ini.LoadSettings());
    EXPECT_EQ(Lines(*ini.WorkDLLPaths),
              (std::vector<AnsiString>{"C:\\Erp\\Pkg\\", "C:\\Erp\\Pkg\\", "D:\\Lib\\", "C:\\Erp\\Sub\\",
                                       "C:\\Erp\\One\\", "C:\\Erp\\Two\\", "\\\\srv\\share\\"}));
}

TEST_F(LauncherSettings, NoWorkLibraryLineGivesThePackageFolderOfTheInstallation)
{
    InstallClient("[Server Information]\r\nComputerName=h\r\n", "C:\\Erp");
    InstallServer("", "C:\\Srv");
    const TTarvenorIniC client;
    const TTarvenorIniS server;
    EXPECT_EQ(client.ClientPath, "C:\\Erp\\");
    EXPECT_EQ(Lines(*client.WorkDLLPaths), std::vector<AnsiString>{"C:\\Erp\\C_PKG\\"});
    EXPECT_EQ(server.ServerPath, "C:\\Srv\\");
    EXPECT_EQ(Lines(*server.WorkDLLPaths), std::vector<AnsiString>{"C:\\Srv\\S_PKG\\"});
}

TEST_F(LauncherSettings, PerUserProfileFallsBackToTheInstallationFileButKeepsTheLogonName)
{
    InstallClient("[Client Components]\r\nLangType=CHT\r\n");
    SetLauncherValue("ProfileType", "1");
    {
        TTarvenorIniC ini;
        EXPECT_EQ(ini.ProfileType, "1");
        EXPECT_EQ(ini.UserName, "alice");
        EXPECT_EQ(ini.ProfilePath, "C:\\Erp\\");
        EXPECT_EQ(ini.IniFileName, "C:\\Erp\\TarvenorC.ini");
        EXPECT_EQ(ini.LangType, "CHT");
    }
    WriteFile("C:\\Erp\\Profile\\alice\\TarvenorC.ini", "[Client Components]\r\nLangType=CHS\r\n");
    TTarvenorIniC ini;
    EXPECT_EQ(ini.ProfilePath, "C:\\Erp\\Profile\\alice\\");
    EXPECT_EQ(ini.IniFileName, "C:\\Erp\\Profile\\alice\\TarvenorC.ini");
    EXPECT_EQ(ini.LangType, "CHS");
}

TEST_F(LauncherSettings, ProfileTypeZeroOrEmptyUsesTheInstallationFolderAndTheDefaultUser)
{
    for (const char* type : {"0", ""}) {
        InstallClient("");
        SetLauncherValue("ProfileType", type);
        WriteFile("C:\\Erp\\Profile\\alice\\TarvenorC.ini", "");
        TTarvenorIniC ini;
        EXPECT_EQ(ini.UserName, "Default") << type;
        EXPECT_EQ(ini.ProfilePath, "C:\\Erp\\") << type;
    }
}

TEST_F(LauncherSettings, MissingLauncherKeyReportsE000015WithTheCodePagesSet)
{
    SetACP(950);
    TTarvenorIniC client;
    TTarvenorIniS server;
    EXPECT_FALSE(client.LoadSettings());
    for (const auto& [error, ui, sys, kind, profileType, user] :
         {std::tuple(client.ErrorCode, client.UICodePage, client.SysCodePage, client.UIConvertKind,
                     client.ProfileType, client.UserName),
          std::tuple(server.ErrorCode, server.UICodePage, server.SysCodePage, server.UIConvertKind,
                     server.ProfileType, server.UserName)}) {
        EXPECT_EQ(error, "E;000015");
        EXPECT_EQ(ui, "950");
        EXPECT_EQ(sys, "950");
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(profileType, "0");
        EXPECT_EQ(user, "Default");
    }
    EXPECT_TRUE(client.ServerList.IsEmpty());
    EXPECT_EQ(client.IniFileName, "");
}

TEST_F(LauncherSettings, EmptyInstallationFolderStopsWithoutAnErrorCode)
{
    SetLauncherValue("ClientPath", "");
    SetLauncherValue("ServerPath", "");
    TTarvenorIniC client;
    TTarvenorIniS server;
    EXPECT_FALSE(client.LoadSettings());
    EXPECT_FALSE(server.LoadSettings());
    EXPECT_EQ(client.ErrorCode, "");
    EXPECT_EQ(server.ErrorCode, "");
    EXPECT_EQ(client.UICodePage, "936");
    EXPECT_EQ(server.IniFileName, "");
}

TEST_F(LauncherSettings, ARegistryValueOfAnotherTypePassesToTheCaller)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(LauncherRegistryKey, true));
    reg.WriteInteger("ClientPath", 5);
    EXPECT_THROW(TTarvenorIniC(), ERegistryException);
}

TEST_F(LauncherSettings, ClientFileValuesAndDefaults)
{
    InstallClient("");
    const TTarvenorIniC defaults;
    EXPECT_EQ(defaults.LangType, "ENG");
    EXPECT_EQ(defaults.ProductVersion, "");
    EXPECT_EQ(defaults.CreateGifBeforeSendOQ, "Y");
    EXPECT_EQ(defaults.AutoCheckNewMsg, "1");
    EXPECT_EQ(defaults.CheckInterval, "1");
    EXPECT_EQ(defaults.PopupMsg, "1");
    EXPECT_EQ(defaults.LoginCheck, "0");
    EXPECT_EQ(defaults.StandAloneUserID, "");
    EXPECT_EQ(defaults.StandAloneCompanyID, "");
    EXPECT_EQ(defaults.StandAloneDatabase, "");

    InstallClient("[ProductVersion]\r\nVersion=8.0\r\n[UserDefine]\r\nCreateGifBeforeSendOQ=N\r\n"
                  "[TaskMessageCenter Setting]\r\nAutoCheckNewMsg=0\r\nCheckInterval=5\r\nPopupMsg=0\r\n"
                  "LoginCheck=1\r\n[StandAlone]\r\nUserID=VK\r\nCompanyID=KYUcbk98\r\nDatabase=KYUcbk98\r\n");
    const TTarvenorIniC ini;
    EXPECT_EQ(ini.ProductVersion, "8.0");
    EXPECT_EQ(ini.CreateGifBeforeSendOQ, "N");
    EXPECT_EQ(ini.AutoCheckNewMsg, "0");
    EXPECT_EQ(ini.CheckInterval, "5");
    EXPECT_EQ(ini.PopupMsg, "0");
    EXPECT_EQ(ini.LoginCheck, "1");
    EXPECT_EQ(ini.StandAloneUserID, "VK");
    EXPECT_EQ(ini.StandAloneCompanyID, "KYUcbk98");
    EXPECT_EQ(ini.StandAloneDatabase, "KYUcbk98");
}

TEST_F(LauncherSettings, ServerDatabaseSettingsAndTheirDefaults)
{
    InstallServer("");
    const TTarvenorIniS defaults;
    struct Cell {
        Integer row;
        Integer column;
        const char* text;
        bool integer;
    };
    const Cell expected[] = {
        {0, 0, "Parvik", false},  {0, 1, "sa", false},        {0, 2, "", false},
        {0, 3, "MSSQL", false},   {0, 4, "", false},          {0, 5, "", false},
        {0, 6, "300", true},      {0, 7, "3000", true},       {1, 0, "ParvikTemp", false},
        {1, 1, "sa", false},      {1, 2, "", false},          {1, 3, "PARADOX", false},
        {1, 4, "", false},        {1, 5, "PostgreSQL", false}, {1, 6, "300", true},
        {1, 7, "3000", true},     {2, 0, "", false},          {2, 1, "211", true},
        {2, 2, "1024", true},     {2, 3, "Chinese_Taiwan_Stroke_BIN", false},
        {3, 0, "EDIDATA", false}, {3, 1, "sa", false},        {3, 2, "", false},
    };
    for (const Cell& c : expected) {
        const Variant actual = defaults.DBESettings.Get({c.row, c.column});
        EXPECT_EQ(VarToStr(actual), c.text) << c.row << "," << c.column;
        EXPECT_EQ(VarType(actual) == varInteger, c.integer) << c.row << "," << c.column << " " << actual;
    }
    EXPECT_TRUE(defaults.DBESettings.Get({2, 4}).IsEmpty());
    EXPECT_TRUE(defaults.DBESettings.Get({3, 7}).IsEmpty());
    EXPECT_EQ(defaults.DatabaseKind, 0);
    EXPECT_EQ(defaults.SystemControlAddress, "");

    InstallServer("[DBE Setting]\r\nMainServerName=dbhost\r\nMainDBType=oracle\r\nXXXXXX=" + EncodeSQLSa("s3cret") +
                  "\r\nTempPassword=" + EncodeSQLSa("") + "\r\nQobPassword=" + EncodeSQLSa("raw") +
                  "\r\nOtherSystemControlAddress=other\r\nSystemControlAddress=  \r\nMainConnectionTimeOut=12\r\n"
                  "[DBPasswordCtrl]\r\nComputerName=  pw  \r\nServerPort=2111\r\n");
    const TTarvenorIniS ini;
    EXPECT_EQ(ini.DatabaseKind, 1);
    EXPECT_EQ(VarToStr(ini.DBESettings.Get({0, 2})), "s3cret");
    EXPECT_EQ(VarToStr(ini.DBESettings.Get({1, 2})), "");
    EXPECT_EQ(VarToStr(ini.DBESettings.Get({3, 2})), EncodeSQLSa("raw"));
    EXPECT_EQ(ini.SystemControlAddress, "dbhost");
    EXPECT_EQ(ini.OtherSystemControlAddress, "other");
    EXPECT_EQ(ini.DBESettings.Get({0, 6}).AsInteger(), 12);
    EXPECT_EQ(VarToStr(ini.DBESettings.Get({2, 0})), "pw");
    EXPECT_EQ(ini.DBESettings.Get({2, 1}).AsInteger(), 2111);
}

TEST_F(LauncherSettings, MainDatabaseTypeGivesTheDatabaseKindWithoutRegardToCase)
{
    const std::pair<const char*, int> cases[] = {
        {"ORACLE", 1}, {"Oracle", 1}, {"db2", 2}, {"DB2", 2}, {"MSSQL", 0}, {"SQLITE", 0}, {"", 0}};
    for (const auto& [type, kind] : cases) {
        InstallServer(std::string("[DBE Setting]\r\nMainDBType=") + type + "\r\n");
        EXPECT_EQ(TTarvenorIniS().DatabaseKind, kind) << type;
    }
}

TEST(StoredPassword, EncodingRoundTripsAndIsLowerCaseHexadecimal)
{
    for (const AnsiString& password : {AnsiString("sa"), AnsiString("P@ssw0rd!"), AnsiString("口令"),
                                      AnsiString("\x01\xff\x80"), AnsiString(40, 'x')}) {
        const AnsiString stored = EncodeSQLSa(password);
        EXPECT_EQ(stored.size(), password.size() * 2);
        EXPECT_EQ(stored.find_first_not_of("0123456789abcdef"), AnsiString::npos) << stored;
        EXPECT_EQ(DecodeSQLSa(stored), password);
        EXPECT_EQ(DecodeSQLSa(UpperCase(stored)), password);
    }
    EXPECT_NE(EncodeSQLSa("aaaa").substr(0, 2), EncodeSQLSa("aaaa").substr(2, 2)); // position matters
}

TEST(StoredPassword, EmptyPasswordIsStoredAsTheMarkerAndReadBackEmpty)
{
    const AnsiString stored = EncodeSQLSa("");
    EXPECT_EQ(stored, EncodeSQLSa("EE_Jwu_LyRwgzOzhu_XrwVeaqLhteThZrwos"));
    EXPECT_EQ(DecodeSQLSa(stored), "");
    EXPECT_EQ(DecodeSQLSa(""), "");
    EXPECT_EQ(DecodeSQLSa("7"), "");
}

TEST(StoredPassword, AnOddLengthIgnoresTheLastDigit)
{
    EXPECT_EQ(DecodeSQLSa(EncodeSQLSa("abc") + "f"), "abc");
    EXPECT_EQ(DecodeSQLSa(EncodeSQLSa("abc") + "z"), "abc");
}

TEST_F(LauncherSettings, AnUndecodablePasswordIsReportedWithoutAnyPartOfIt)
{
    InstallClient("");
    const AnsiString stored = EncodeSQLSa("topsecret") + "zz" + EncodeSQLSa("more");
    EXPECT_EQ(DecodeSQLSa(stored), "VK_Say_Password_Error");

    std::string report;
    for (const auto& entry : fs::recursive_directory_iterator(Root()))
        if (entry.path().filename().string().rfind("Alert_Kestrava_", 0) == 0)
            report += ReadAll(entry.path());
    EXPECT_NE(report.find(EncodeSQLSa("DecodeSQLSa")), std::string::npos) << report;
    EXPECT_NE(report.find("解析 Sa 时发生错误!"), std::string::npos) << report;
    for (const std::string& secret :
         std::vector<std::string>{"topsecret", "topsecre", "more", stored, stored.substr(0, 18)})
        EXPECT_EQ(report.find(secret), std::string::npos) << secret;
}

TEST(ExpandRelativePath, KeepsRootedPathsAndJoinsTheOthers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Pkg\\", "C:\\Erp\\Pkg\\"},  {"\\Pkg\\", "C:\\Erp\\Pkg\\"}, {"D:\\Lib\\", "D:\\Lib\\"},
        {"d:Lib", "d:Lib"},          {"\\\\srv\\x", "\\\\srv\\x"},   {"", "C:\\Erp\\"},
        {"\\\\", "\\\\"},            {"a\\b", "C:\\Erp\\a\\b"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(ExpandRelativePath(path, "C:\\Erp\\"), expected) << path;
}

TEST_F(LauncherSettings, SettingsLoadedOnceAreTakenAgainUntilTheRegistryOrTheFileChanges)
{
    // Files last changed a while ago, as an installation's are: what was loaded is kept.
    const auto age = [](std::initializer_list<std::string> paths, int minutes) {
        for (const std::string& path : paths)
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    };
    const std::string hive = RegistryFolder() + "/HKLM.reg";
    InstallClient("[Client Components]\r\nLangType=CHS\r\n");
    age({hive, MapPath("C:\\Erp\\TarvenorC.ini")}, 60);
    EXPECT_EQ(TTarvenorIniC().LangType, "CHS");
    EXPECT_EQ(TTarvenorIniC().LangType, "CHS");

    WriteFile("C:\\Erp\\TarvenorC.ini", "[Client Components]\r\nLangType=ENG\r\n");
    age({MapPath("C:\\Erp\\TarvenorC.ini")}, 30);
    EXPECT_EQ(TTarvenorIniC().LangType, "ENG");

    InstallClient("[Client Components]\r\nLangType=CHT\r\n", "C:\\Other\\");
    age({hive, MapPath("C:\\Other\\TarvenorC.ini")}, 60);
    const TTarvenorIniC moved;
    EXPECT_EQ(moved.ClientPath, "C:\\Other\\");
    EXPECT_EQ(moved.LangType, "CHT");

    SetACP(950);
    EXPECT_EQ(TTarvenorIniC().SysCodePage, "950");
    SetLauncherValue("ClientPath", "");
    EXPECT_FALSE(TTarvenorIniC().LoadSettings());
}
