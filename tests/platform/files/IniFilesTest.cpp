#include "FilesFixture.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"

#include <vector>

namespace {

const char* const kSettings =
    "; client settings\r\n"
    "[CodePage]\r\n"
    "UICodePage = 936 \r\n"
    "DBCodePage=\"950\"\r\n"
    "Quoted='a b'\r\n"
    "Half=\"abc\r\n"
    "Empty=\r\n"
    "NoValue\r\n"
    "uicodepage=999\r\n"
    "\r\n"
    "[codepage]\r\n"
    "Extra=1\r\n"
    "[Server Information]\r\n"
    "ComputerName =  127.0.0.1;10.0.0.2;  \r\n"
    "ServerPort=0x1F\r\n"
    "Bad=12abc\r\n"
    "Neg=-5\r\n"
    "Dollar=$10\r\n"
    "Yes=yes\r\n"
    "One=1\r\n"
    "Float=2.5\r\n"
    ";Commented=1\r\n"
    "  Indented = spaced value  \r\n"
    "[WorkDLLPath]\r\n"
    "a=Pkg\r\n"
    "b=\\Pkg\r\n"
    "A=Other\r\n"
    "[检验]\r\n"
    "ＡＢ=全角\r\n";

std::vector<AnsiString> Lines(const TStrings& strings)
{
    std::vector<AnsiString> lines;
    for (Integer i = 0; i < strings.Count(); ++i)
        lines.push_back(strings[i]);
    return lines;
}

} // namespace

class IniFiles : public TempDataRoot {
protected:
    void SetUp() override
    {
        TempDataRoot::SetUp();
        MakeFile("drives/c/VKT/Client/TarvenorC.ini", kSettings);
    }
    const AnsiString FileName = "C:\\vkt\\client\\TARVENORC.INI";
    std::string LinuxFile() const { return Drive('c') + "/VKT/Client/TarvenorC.ini"; }
};

TEST_F(IniFiles, ReadStringFollowsTheWindowsProfileRules)
{
    TIniFile ini(FileName);
    const struct {
        const char* section;
        const char* ident;
        const char* expected;
    } cases[] = {
        {"CodePage", "UICodePage", "936"},        // trimmed
        {"codepage", "uicodepage", "936"},        // case; the first of two equal keys
        {"CodePage", "DBCodePage", "950"},        // quotes removed
        {"CodePage", "Quoted", "a b"},            // single quotes too
        {"CodePage", "Half", "\"abc"},            // an unmatched quote stays
        {"CodePage", "Empty", ""},                // present but empty: not the default
        {"CodePage", "NoValue", "dflt"},          // a line without "="
        {"CodePage", "Extra", "dflt"},            // the second [codepage] is never read
        {"Server Information", "ComputerName", "127.0.0.1;10.0.0.2;"},
        {"Server Information", "Commented", "dflt"},
        {"Server Information", ";Commented", "dflt"},
        {"Server Information", "Indented", "spaced value"},
        {" Server Information ", " Indented ", "spaced value"},
        {"Missing", "UICodePage", "dflt"},
        {"CodePage", "Missing", "dflt"},
        {"检验", "ａｂ", "全角"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.ident, "dflt"), c.expected) << c.section << "/" << c.ident;
    EXPECT_EQ(ini.ReadString("Missing", "x", "trailing blanks  "), "trailing blanks");
}

TEST_F(IniFiles, NumbersAndBooleansFallBackToTheDefault)
{
    TIniFile ini(FileName);
    const struct {
        const char* ident;
        Integer expected;
    } integers[] = {
        {"ServerPort", 31}, {"Bad", 7}, {"Neg", -5}, {"Dollar", 16}, {"Missing", 7}, {"Empty", 7}, {"One", 1},
    };
    for (const auto& c : integers)
        EXPECT_EQ(ini.ReadInteger("Server Information", c.ident, 7), c.expected) << c.ident;
    EXPECT_EQ(ini.ReadInteger("CodePage", "UICodePage", 0), 936);

    const struct {
        const char* ident;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    } booleans[] = {
        {"One", true, true}, {"Neg", true, true}, {"Yes", false, true}, {"Missing", false, true},
    };
    for (const auto& c : booleans) {
        EXPECT_EQ(ini.ReadBool("Server Information", c.ident, false), c.whenDefaultFalse) << c.ident;
        EXPECT_EQ(ini.ReadBool("Server Information", c.ident, true), c.whenDefaultTrue) << c.ident;
    }
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Server Information", "Float", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Server Information", "Bad", 1.5), 1.5);
}

TEST_F(IniFiles, SectionsAndKeysAreListedWithDuplicatesTakingTheFirstValue)
{
    TIniFile ini(FileName);
    TStringList list;
    list.Add("stale");
    ini.ReadSection("workdllpath", &list);
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"a", "b", "A"}));
    ini.ReadSectionValues("WorkDLLPath", &list);
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"a=Pkg", "b=\\Pkg", "A=Pkg"}));
    EXPECT_EQ(list.Values("a"), "Pkg");
    ini.ReadSections(&list);
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"CodePage", "Server Information", "WorkDLLPath", "检验"}));
    ini.ReadSection("CodePage", &list);
    const std::vector<AnsiString> codePageKeys = {"UICodePage", "DBCodePage", "Quoted",    "Half",
                                                  "Empty",      "NoValue",    "uicodepage"};
    EXPECT_EQ(Lines(list), codePageKeys);

    EXPECT_TRUE(ini.SectionExists("SERVER INFORMATION"));
    EXPECT_FALSE(ini.SectionExists("Missing"));
    EXPECT_TRUE(ini.ValueExists("codepage", "NOVALUE"));
    EXPECT_FALSE(ini.ValueExists("CodePage", "Extra"));
}

TEST_F(IniFiles, AMissingFileReadsAsEmpty)
{
    TIniFile ini("C:\\Nowhere\\x.ini");
    EXPECT_EQ(ini.ReadString("a", "b", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("a", "b", 5), 5);
    TStringList list;
    ini.ReadSections(&list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(ini.SectionExists("a"));
}

TEST_F(IniFiles, WritesChangeOnlyTheirLineAndKeepEverythingElse)
{
    TIniFile ini(FileName);
    ini.WriteString("CODEPAGE", "uicodepage", "950");
    ini.WriteInteger("CodePage", "NewKey", 12);
    ini.WriteBool("New Section", "Flag", true);
    std::string expected = kSettings;
    expected.replace(expected.find("UICodePage = 936 "), 17, "UICodePage=950");
    expected.insert(expected.find("uicodepage=999\r\n") + 16, "NewKey=12\r\n");
    expected += "[New Section]\r\nFlag=1\r\n";
    EXPECT_EQ(Contents(LinuxFile()), expected);
    EXPECT_EQ(ini.ReadString("codepage", "UICodePage", ""), "950");
    EXPECT_EQ(ini.ReadInteger("codepage", "newkey", 0), 12);
    EXPECT_TRUE(ini.ReadBool("new section", "flag", false));
}

TEST_F(IniFiles, EraseSectionAndDeleteKeyRemoveOnlyTheFirstMatch)
{
    TIniFile ini(FileName);
    ini.DeleteKey("CodePage", "UICODEPAGE");
    EXPECT_EQ(ini.ReadString("CodePage", "UICodePage", ""), "999"); // the duplicate now comes first
    ini.EraseSection("codepage");
    EXPECT_EQ(ini.ReadString("CodePage", "Extra", ""), "1"); // the second section now answers
    ini.EraseSection("CodePage");
    ini.EraseSection("Not There");
    ini.DeleteKey("Not There", "x");
    const std::string text = Contents(LinuxFile());
    EXPECT_TRUE(text.starts_with("; client settings\r\n[Server Information]\r\n"));
    EXPECT_EQ(text.find("codepage"), std::string::npos);
}

TEST_F(IniFiles, WritingCreatesTheFileButNotItsFolder)
{
    TIniFile created("C:\\VKT\\Client\\UserDef.ini");
    created.WriteString("VoucherFormatDef", "YRUK27_A$EQUAL$B", "格式一");
    EXPECT_EQ(Contents(Drive('c') + "/VKT/Client/UserDef.ini"),
              "[VoucherFormatDef]\r\nYRUK27_A$EQUAL$B=\xB8\xF1\xCA\xBD\xD2\xBB\r\n");
    TIniFile nowhere("C:\\Nowhere\\x.ini");
    EXPECT_THROW(nowhere.WriteString("a", "b", "c"), EIniFileException);
    EXPECT_FALSE(std::filesystem::exists(Drive('c') + "/Nowhere"));
}

TEST_F(IniFiles, LineFeedFilesStayLineFeedFiles)
{
    MakeFile("drives/c/unix.ini", "[a]\nb=1\n");
    TIniFile ini("C:\\unix.ini");
    ini.WriteString("a", "c", "2");
    EXPECT_EQ(Contents(Drive('c') + "/unix.ini"), "[a]\nb=1\nc=2\n");
}

TEST_F(IniFiles, TextThatWouldBreakTheFileIsRefused)
{
    TIniFile ini(FileName);
    const struct {
        const char* section;
        const char* ident;
        const char* value;
    } cases[] = {
        {"CodePage", "Key", "two\r\n[Injected]"}, {"CodePage", "a=b", "x"}, {"CodePage", ";x", "x"},
        {"CodePage", "[x", "x"},                  {"Code]Page", "x", "x"},  {"", "x", "x"},
        {"CodePage", " ", "x"},                   {"Code\nPage", "x", "x"},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ini.WriteString(c.section, c.ident, c.value), EIniFileException) << c.ident;
    EXPECT_EQ(Contents(LinuxFile()), kSettings);
}

TEST_F(IniFiles, AFileThatCannotBeReadIsNeverOverwritten)
{
    MakeDir("drives/c/Folder.ini");
    TIniFile ini("C:\\Folder.ini");
    EXPECT_EQ(ini.ReadString("a", "b", "d"), "d");
    EXPECT_THROW(ini.WriteString("a", "b", "c"), EIniFileException);
    EXPECT_TRUE(std::filesystem::is_directory(Drive('c') + "/Folder.ini"));
    TMemIniFile memory("C:\\Folder.ini");
    memory.WriteString("a", "b", "c");
    EXPECT_THROW(memory.UpdateFile(), EIniFileException);
}

TEST_F(IniFiles, MemIniFilesKeepChangesUntilUpdateFile)
{
    TMemIniFile ini(FileName);
    EXPECT_EQ(ini.ReadString("CodePage", "DBCodePage", ""), "950");
    ini.WriteString("CodePage", "DBCodePage", "936");
    ini.EraseSection("WorkDLLPath");
    EXPECT_EQ(ini.ReadString("codepage", "dbcodepage", ""), "936");
    EXPECT_EQ(Contents(LinuxFile()), kSettings);
    ini.UpdateFile();
    TIniFile disk(FileName);
    EXPECT_EQ(disk.ReadString("CodePage", "DBCodePage", ""), "936");
    EXPECT_FALSE(disk.SectionExists("WorkDLLPath"));
    EXPECT_EQ(disk.ReadString("Server Information", "Neg", ""), "-5");
}

TEST_F(IniFiles, WhatWasReadIsKeptOnlyWhileTheFileIsUnchanged)
{
    namespace fs = std::filesystem;
    const auto age = [this](std::chrono::minutes minutes) {
        fs::last_write_time(LinuxFile(), fs::file_time_type::clock::now() - minutes);
    };
    const auto rewrite = [this](const std::string& from, const std::string& to) {
        std::string text = Contents(LinuxFile());
        text.replace(text.find(from), from.size(), to);
        std::ofstream(LinuxFile(), std::ios::binary | std::ios::in | std::ios::out) << text;
    };
    age(std::chrono::minutes(60));
    TIniFile ini(FileName);
    EXPECT_EQ(ini.ReadString("CodePage", "DBCodePage", ""), "950");

    // Changed in place by another program, same size, its time set back: read again.
    rewrite("\"950\"", "\"951\"");
    age(std::chrono::minutes(30));
    EXPECT_EQ(ini.ReadString("CodePage", "DBCodePage", ""), "951");
    // Replaced by another file.
    const std::string other = LinuxFile() + ".new";
    fs::copy_file(LinuxFile(), other);
    std::ofstream(other, std::ios::app) << "[Added]\r\nKey=1\r\n";
    fs::rename(other, LinuxFile());
    EXPECT_EQ(ini.ReadInteger("Added", "Key", 0), 1);
    // Written here: every reader sees it at once.
    age(std::chrono::minutes(60));
    EXPECT_EQ(ini.ReadString("CodePage", "UICodePage", ""), "936");
    TIniFile writer("c:\\VKT\\CLIENT\\tarvenorc.ini");
    writer.WriteString("CodePage", "UICodePage", "950");
    EXPECT_EQ(ini.ReadString("CodePage", "UICodePage", ""), "950");
    EXPECT_EQ(TMemIniFile(FileName).ReadString("CodePage", "UICodePage", ""), "950");
    // Gone.
    fs::remove(LinuxFile());
    EXPECT_EQ(ini.ReadString("CodePage", "UICodePage", "none"), "none");
}
