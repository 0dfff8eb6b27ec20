#include "FilesFixture.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Registry.h"

#include <vector>

namespace {

std::vector<AnsiString> Lines(const TStrings& strings)
{
    std::vector<AnsiString> lines;
    for (Integer i = 0; i < strings.Count(); ++i)
        lines.push_back(strings[i]);
    return lines;
}

void ExpectRegistryError(const std::function<void()>& action, const AnsiString& message)
{
    try {
        action();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

} // namespace

class Registry : public TempDataRoot {
protected:
    std::string HiveFile(const char* name) const { return Root() + "/registry/" + name; }

    void WriteLauncherKey() const
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("Software\\VKT\\Tarvenor", true));
        reg.WriteString("ClientPath", "C:\\VKT\\Client\\");
        reg.WriteString("ProfileType", "0");
        reg.WriteInteger("UseKBIG5", 1);
    }
};

TEST_F(Registry, ValuesWrittenAreReadBackFromTheHiveFile)
{
    WriteLauncherKey();
    EXPECT_EQ(Contents(HiveFile("HKLM.reg")), "; Registry stand-in: HKEY_LOCAL_MACHINE\n"
                                              "\n"
                                              "[Software\\VKT\\Tarvenor]\n"
                                              "ClientPath=sz:\"C:\\VKT\\Client\\\"\n"
                                              "ProfileType=sz:\"0\"\n"
                                              "UseKBIG5=dword:00000001\n");
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\vkt\\TARVENOR"));
    EXPECT_EQ(reg.CurrentPath(), "software\\vkt\\TARVENOR");
    EXPECT_EQ(reg.ReadString("clientpath"), "C:\\VKT\\Client\\");
    EXPECT_TRUE(reg.ValueExists("PROFILETYPE"));
    EXPECT_FALSE(reg.ValueExists("ServerPath"));
    EXPECT_EQ(reg.ReadInteger("UseKBIG5"), 1);
    EXPECT_TRUE(reg.ReadBool("UseKBIG5"));
    EXPECT_EQ(reg.GetDataType("UseKBIG5"), rdInteger);
    EXPECT_EQ(reg.GetDataType("ClientPath"), rdString);
    TStringList names;
    reg.GetValueNames(&names);
    EXPECT_EQ(Lines(names), (std::vector<AnsiString>{"ClientPath", "ProfileType", "UseKBIG5"}));
}

TEST_F(Registry, MissingValuesAndWrongTypesAnswerAsTheClassLibraryDoes)
{
    WriteLauncherKey();
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\VKT\\Tarvenor"));
    EXPECT_EQ(reg.ReadString("ServerPath"), "");
    ExpectRegistryError([&] { reg.ReadString("UseKBIG5"); }, "Invalid data type for 'UseKBIG5'");
    ExpectRegistryError([&] { reg.ReadInteger("ClientPath"); }, "Invalid data type for 'ClientPath'");
    ExpectRegistryError([&] { reg.ReadBool("ProfileType"); }, "Invalid data type for 'ProfileType'");
    ExpectRegistryError([&] { reg.ReadInteger("Missing"); }, "Failed to get data for 'Missing'");
}

TEST_F(Registry, ReadOnlyKeysRefuseWritesAndLeaveTheFileAlone)
{
    WriteLauncherKey();
    const std::string before = Contents(HiveFile("HKLM.reg"));
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\VKT\\Tarvenor"));
    ExpectRegistryError([&] { reg.WriteString("ClientPath", "D:\\"); }, "Failed to set data for 'ClientPath'");
    EXPECT_FALSE(reg.DeleteValue("ClientPath"));
    reg.CloseKey();
    ExpectRegistryError([&] { reg.WriteInteger("x", 1); }, "Failed to set data for 'x'");
    EXPECT_EQ(reg.ReadString("ClientPath"), "");
    EXPECT_EQ(Contents(HiveFile("HKLM.reg")), before);
}

TEST_F(Registry, KeysOpenOnlyWhenPresentUnlessCreationIsAsked)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\VKT\\Tarvenor"));
    EXPECT_FALSE(reg.OpenKey("Software\\VKT\\Tarvenor", false));
    EXPECT_FALSE(std::filesystem::exists(HiveFile("HKLM.reg")));
    EXPECT_TRUE(reg.OpenKey("Software\\VKT\\Tarvenor", true));
    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\vkt"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Other"));
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.KeyExists("\\Software\\VKT"));
}

TEST_F(Registry, RelativeKeysOpenBelowTheOpenKey)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\Software\\VKT", true));
    ASSERT_TRUE(reg.OpenKey("Zeta", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\VKT\\Zeta");
    ASSERT_TRUE(reg.OpenKey("\\software\\vkt\\alpha\\Deep", true));
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\VKT", false));
    TStringList keys;
    reg.GetKeyNames(&keys);
    EXPECT_EQ(Lines(keys), (std::vector<AnsiString>{"alpha", "Zeta"}));
    EXPECT_TRUE(reg.HasSubKeys());
    // New keys take the spelling of the keys above them that exist.
    EXPECT_NE(Contents(HiveFile("HKCU.reg")).find("[Software\\VKT\\alpha\\Deep]"), std::string::npos);
    EXPECT_TRUE(reg.DeleteKey("ALPHA"));
    EXPECT_FALSE(reg.KeyExists("alpha\\Deep"));
    EXPECT_TRUE(reg.KeyExists("Zeta"));
    EXPECT_FALSE(reg.DeleteKey("alpha"));
}

TEST_F(Registry, ValuesAreReplacedAndDeletedWithoutRegardToCase)
{
    WriteLauncherKey();
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\VKT\\Tarvenor", false));
    reg.WriteString("CLIENTPATH", "D:\\Erp\\");
    reg.WriteBool("usekbig5", false);
    EXPECT_EQ(reg.ReadString("ClientPath"), "D:\\Erp\\");
    EXPECT_FALSE(reg.ReadBool("UseKBIG5"));
    EXPECT_TRUE(reg.DeleteValue("profiletype"));
    EXPECT_FALSE(reg.DeleteValue("profiletype"));
    EXPECT_EQ(reg.ValueNames(), (std::vector<AnsiString>{"ClientPath", "UseKBIG5"}));
    EXPECT_NE(Contents(HiveFile("HKLM.reg")).find("ClientPath=sz:\"D:\\Erp\\\"\n"), std::string::npos);
}

TEST_F(Registry, HandWrittenHivesAreReadAndTheirUnknownLinesKept)
{
    MakeFile("registry/HKLM.reg", "; written by the set-up\r\n"
                                  "[Software\\VKT\\Tarvenor]\r\n"
                                  "ClientPath=sz:\"C:\\Say \"hi\"\\\"\r\n"
                                  "Note=sz:hex:61,0d,0a,62\r\n"
                                  "Path=expand_sz:\"%SystemRoot%\\x\"\r\n"
                                  "Blob=hex:01,ff\r\n"
                                  "Odd=qword:1\r\n"
                                  "@=sz:\"default\"\r\n"
                                  "a%3db=dword:ffffffff\r\n"
                                  "; a remark\r\n");
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\VKT\\Tarvenor", false));
    EXPECT_EQ(reg.ReadString("ClientPath"), "C:\\Say \"hi\"\\");
    EXPECT_EQ(reg.ReadString("Note"), "a\r\nb");
    EXPECT_EQ(reg.ReadString("Path"), "%SystemRoot%\\x");
    EXPECT_EQ(reg.GetDataType("Path"), rdExpandString);
    EXPECT_EQ(reg.GetDataType("Blob"), rdBinary);
    EXPECT_EQ(reg.GetDataType("Odd"), rdUnknown);
    EXPECT_EQ(reg.ReadString(""), "default");
    EXPECT_EQ(reg.ReadInteger("a=b"), -1);
    reg.WriteString("New", "line\nbreak");
    EXPECT_EQ(Contents(HiveFile("HKLM.reg")), "; written by the set-up\n"
                                              "\n"
                                              "[Software\\VKT\\Tarvenor]\n"
                                              "ClientPath=sz:\"C:\\Say \"hi\"\\\"\n"
                                              "Note=sz:hex:61,0d,0a,62\n"
                                              "Path=expand_sz:\"%SystemRoot%\\x\"\n"
                                              "Blob=hex:01,ff\n"
                                              "Odd=qword:1\n"
                                              "@=sz:\"default\"\n"
                                              "a%3db=dword:ffffffff\n"
                                              "; a remark\n"
                                              "New=sz:hex:6c,69,6e,65,0a,62,72,65,61,6b\n");
    EXPECT_EQ(reg.ReadString("new"), "line\nbreak");
}

TEST_F(Registry, TextIsStoredIndependentOfTheAnsiCodePage)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\批量", true));
        reg.WriteString("批量", "批量");
    }
    const std::string utf8 = "\xE6\x89\xB9\xE9\x87\x8F";
    EXPECT_NE(Contents(HiveFile("HKCU.reg")).find(utf8 + "=sz:\"" + utf8 + "\""), std::string::npos);
    SetACP(950);
    const AnsiString big5 = WideToMultiByte(950, u"批量");
    ASSERT_NE(big5, "批量");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\" + big5));
    EXPECT_EQ(reg.ReadString(big5), big5);
}

TEST_F(Registry, TheHiveFolderCanBeInjected)
{
    SetRegistryFolder(Root() + "/elsewhere");
    WriteLauncherKey();
    EXPECT_TRUE(std::filesystem::exists(Root() + "/elsewhere/HKLM.reg"));
    EXPECT_FALSE(std::filesystem::exists(HiveFile("HKLM.reg")));
    SetRegistryFolder("");
    EXPECT_EQ(RegistryFolder(), Root() + "/registry");
}

TEST_F(Registry, AHiveChangedOutsideIsReadAgainAndAWriteIsSeenAtOnce)
{
    namespace fs = std::filesystem;
    const auto hive = [this](const char* clientPath) {
        MakeFile("registry/HKLM.reg", std::string("[Software\\VKT\\Tarvenor]\r\nClientPath=sz:\"") + clientPath +
                                          "\"\r\n");
        fs::last_write_time(HiveFile("HKLM.reg"), fs::file_time_type::clock::now() - std::chrono::minutes(60));
    };
    const auto clientPath = [] {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        return reg.OpenKeyReadOnly("Software\\VKT\\Tarvenor") ? reg.ReadString("ClientPath") : AnsiString("-");
    };
    hive("C:\\A\\");
    EXPECT_EQ(clientPath(), "C:\\A\\");
    hive("C:\\B\\");
    EXPECT_EQ(clientPath(), "C:\\B\\");
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("Software\\VKT\\Tarvenor", false));
        reg.WriteString("ClientPath", "C:\\C\\");
    }
    EXPECT_EQ(clientPath(), "C:\\C\\");
    fs::remove(HiveFile("HKLM.reg"));
    EXPECT_EQ(clientPath(), "-");
}
