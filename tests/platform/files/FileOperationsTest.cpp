#include "FilesFixture.h"

#include <cerrno>
#include <vector>

using FileOperations = TempDataRoot;

TEST_F(FileOperations, ForceDirectoriesCreatesMissingFoldersBelowExistingOnesOfAnyCase)
{
    MakeDir("drives/c/VKT");
    EXPECT_TRUE(ForceDirectories("C:\\vkt\\Client\\Log"));
    EXPECT_TRUE(std::filesystem::is_directory(Drive('c') + "/VKT/Client/Log"));
    EXPECT_FALSE(std::filesystem::exists(Drive('c') + "/vkt"));
    EXPECT_TRUE(DirectoryExists("c:\\VKT\\CLIENT\\log\\"));
    EXPECT_TRUE(ForceDirectories("C:\\VKT\\Client\\Log")); // already there
}

TEST_F(FileOperations, ForceDirectoriesRefusesAnEmptyNameAndFailsThroughAFile)
{
    EXPECT_THROW(ForceDirectories(""), EInOutError);
    MakeFile("drives/c/plain.txt");
    EXPECT_FALSE(ForceDirectories("C:\\plain.txt\\sub"));
}

TEST_F(FileOperations, FileExistsIsFalseForFoldersAndDirectoryExistsForFiles)
{
    MakeFile("drives/c/Data/a.txt");
    EXPECT_TRUE(FileExists("C:\\DATA\\A.TXT"));
    EXPECT_FALSE(FileExists("C:\\Data"));
    EXPECT_TRUE(DirectoryExists("C:\\Data"));
    EXPECT_FALSE(DirectoryExists("C:\\Data\\a.txt"));
    EXPECT_FALSE(FileExists("C:\\Data\\missing.txt"));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(FileOperations, DeleteAndCreateFoldersAndFiles)
{
    MakeFile("drives/c/Data/a.txt");
    EXPECT_FALSE(DeleteFile("C:\\Data"));
    EXPECT_TRUE(DeleteFile("C:\\data\\A.txt"));
    EXPECT_FALSE(DeleteFile("C:\\data\\A.txt"));
    EXPECT_TRUE(CreateDir("C:\\Data\\Sub"));
    EXPECT_FALSE(CreateDir("C:\\Data\\Missing\\Sub"));
    EXPECT_TRUE(RemoveDir("C:\\DATA\\SUB"));
    EXPECT_FALSE(DirectoryExists("C:\\Data\\Sub"));
}

TEST_F(FileOperations, RenameRefusesToOverwriteButMayChangeCase)
{
    MakeFile("drives/c/a.txt", "A");
    MakeFile("drives/c/b.txt", "B");
    EXPECT_FALSE(RenameFile("C:\\a.txt", "C:\\B.TXT"));
    EXPECT_EQ(Contents(Drive('c') + "/b.txt"), "B");
    EXPECT_TRUE(RenameFile("C:\\a.txt", "C:\\A.TXT"));
    EXPECT_TRUE(std::filesystem::exists(Drive('c') + "/A.TXT"));
    EXPECT_FALSE(std::filesystem::exists(Drive('c') + "/a.txt"));
    EXPECT_TRUE(RenameFile("C:\\A.TXT", "C:\\c.txt"));
    EXPECT_EQ(Contents(Drive('c') + "/c.txt"), "A");
}

TEST_F(FileOperations, FileAgeIsMissingForMissingFiles)
{
    MakeFile("drives/c/a.txt");
    TDateTime when = 0;
    EXPECT_TRUE(FileAge("C:\\A.txt", when));
    EXPECT_GT(when, 40000.0);
    EXPECT_NE(FileAge("C:\\a.txt"), -1);
    EXPECT_EQ(FileAge("C:\\b.txt"), -1);
    EXPECT_FALSE(FileAge("C:\\b.txt", when));
}

TEST_F(FileOperations, WholeFilesRoundTripAsBytes)
{
    ForceDirectories("C:\\Data");
    const std::string bytes = std::string("批量\r\n\0\xFF", 8);
    SaveStringToFile("C:\\data\\blob.bin", bytes);
    EXPECT_EQ(LoadFileToString("C:\\DATA\\BLOB.BIN"), bytes);
    ReplaceFileContents("C:\\Data\\blob.bin", "new");
    EXPECT_EQ(LoadFileToString("C:\\Data\\blob.bin"), "new");
    EXPECT_EQ(std::filesystem::directory_iterator(Drive('c') + "/Data")->path().filename(), "blob.bin");
    try {
        LoadFileToString("C:\\Data\\missing.bin");
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ENOENT);
        EXPECT_EQ(e.Message(), "File not found: C:\\Data\\missing.bin");
    }
}

// ---- Listing folders -------------------------------------------------------------------------------------------

namespace {

std::vector<AnsiString> Found(const AnsiString& path, Integer attr)
{
    std::vector<AnsiString> names;
    TSearchRec f;
    if (FindFirst(path, attr, f) == 0) {
        do
            names.push_back(f.Name);
        while (FindNext(f) == 0);
    }
    FindClose(f);
    return names;
}

} // namespace

TEST_F(FileOperations, FindFirstListsMatchesInWindowsOrder)
{
    MakeFile("drives/c/Data/b.jpg");
    MakeFile("drives/c/Data/a.JPG");
    MakeFile("drives/c/Data/c.gif");
    MakeFile("drives/c/Data/readme");
    MakeFile("drives/c/Data/.hidden.jpg");
    MakeFile("drives/c/Data/_under");
    MakeDir("drives/c/Data/Sub");
    using Names = std::vector<AnsiString>;
    const struct {
        const char* path;
        Integer attr;
        Names names;
    } cases[] = {
        {"C:\\Data\\*.jpg", 0, {"a.JPG", "b.jpg"}},
        {"C:\\DATA\\*.JPG", faAnyFile, {".hidden.jpg", "a.JPG", "b.jpg"}},
        {"C:\\Data\\*.*", faAnyFile, {".", "..", ".hidden.jpg", "a.JPG", "b.jpg", "c.gif", "readme", "Sub", "_under"}},
        {"C:\\Data\\*", faDirectory, {".", "..", "a.JPG", "b.jpg", "c.gif", "readme", "Sub", "_under"}},
        {"C:\\Data\\*", 0, {"a.JPG", "b.jpg", "c.gif", "readme", "_under"}},
        {"C:\\Data\\?.gif", 0, {"c.gif"}},
        {"C:\\Data\\README", 0, {"readme"}},
        {"C:\\Data\\x*", faAnyFile, {}},
        {"C:\\Missing\\*", faAnyFile, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Found(c.path, c.attr), c.names) << c.path;
}

TEST_F(FileOperations, SearchRecordsCarrySizeAndAttributes)
{
    MakeFile("drives/c/Data/a.txt", "12345");
    MakeDir("drives/c/Data/Sub");
    TSearchRec f;
    ASSERT_EQ(FindFirst("C:\\Data\\a.txt", faAnyFile, f), 0);
    EXPECT_EQ(f.Size, 5);
    EXPECT_EQ(f.Attr & faDirectory, 0);
    EXPECT_NE(f.Time, 0);
    EXPECT_NE(FindNext(f), 0);
    ASSERT_EQ(FindFirst("C:\\Data\\sub", faDirectory, f), 0);
    EXPECT_EQ(f.Name, "Sub");
    EXPECT_NE(f.Attr & faDirectory, 0);
    FindClose(f);
    EXPECT_EQ(FindFirst("C:\\Data\\nothing*", faAnyFile, f), ENOENT);
}

// ---- Text files ------------------------------------------------------------------------------------------------

TEST_F(FileOperations, TextFilesRewriteAppendAndReadLines)
{
    ForceDirectories("C:\\Log");
    {
        TTextFile f("C:\\LOG\\Alert_x.log");
        f.Rewrite();
        f.WriteLn("[2024/01/02] 第一行");
        f.CloseFile();
        f.Append();
        f.Write("two");
        f.WriteLn();
    }
    EXPECT_EQ(Contents(Drive('c') + "/Log/Alert_x.log"), "[2024/01/02] \xB5\xDA\xD2\xBB\xD0\xD0\r\ntwo\r\n");
    TTextFile reader;
    reader.AssignFile("c:\\log\\alert_X.LOG");
    reader.Reset();
    EXPECT_EQ(reader.ReadLn(), "[2024/01/02] 第一行");
    EXPECT_FALSE(reader.Eof());
    EXPECT_EQ(reader.ReadLn(), "two");
    EXPECT_TRUE(reader.Eof());
    EXPECT_EQ(reader.ReadLn(), "");
}

TEST_F(FileOperations, ReadLnAcceptsEveryLineEnd)
{
    MakeFile("drives/c/mixed.txt", "a\r\nb\nc\rd");
    TTextFile f("C:\\mixed.txt");
    f.Reset();
    std::vector<AnsiString> lines;
    while (!f.Eof())
        lines.push_back(f.ReadLn());
    EXPECT_EQ(lines, (std::vector<AnsiString>{"a", "b", "c", "d"}));
}

TEST_F(FileOperations, TextFileFailuresRaiseInOutErrorsWithTheCause)
{
    MakeFile("drives/c/plain.txt");
    MakeDir("drives/c/Log");
    const struct {
        const char* fileName;
        bool append;
        Integer code;
        const char* message;
    } cases[] = {
        {"C:\\Log\\missing.log", true, ENOENT, "File not found: C:\\Log\\missing.log"},
        {"C:\\Missing\\new.log", false, ENOENT, "Path not found: C:\\Missing\\new.log"},
        {"C:\\plain.txt\\x.log", false, ENOTDIR, "Path not found: C:\\plain.txt\\x.log"},
        {"C:\\", false, EISDIR, "File access denied: C:\\"},
    };
    for (const auto& c : cases) {
        TTextFile f(c.fileName);
        try {
            c.append ? f.Append() : f.Rewrite();
            ADD_FAILURE() << "no exception for " << c.fileName;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode, c.code) << c.fileName;
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_FALSE(f.IsOpen());
    }
}

TEST_F(FileOperations, AnOperatorIsToldTheLinuxFileBehindAWindowsName)
{
    try {
        LoadFileToString("C:\\Missing\\a.ini");
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(OperatorMessage(e), "Path not found: C:\\Missing\\a.ini (the file " + Drive('c') + "/Missing/a.ini)");
    }
    EXPECT_EQ(OperatorMessage(Exception("no file")), "no file");
}

TEST_F(FileOperations, TextFilesRefuseTheWrongDirection)
{
    MakeFile("drives/c/a.txt", "x\r\n");
    TTextFile f("C:\\a.txt");
    EXPECT_THROW(f.ReadLn(), EInOutError);
    f.Reset();
    try {
        f.WriteLn("y");
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 105);
    }
    f.CloseFile();
    EXPECT_THROW(f.CloseFile(), EInOutError);
    EXPECT_EQ(Contents(Drive('c') + "/a.txt"), "x\r\n");
}

TEST_F(FileOperations, WritingIntoAReadOnlyFolderRaisesAccessDenied)
{
    MakeDir("drives/c/Log");
    std::filesystem::permissions(Root(), std::filesystem::perms(0755));
    std::filesystem::permissions(Drive('c') + "/Log", std::filesystem::perms(0555));
    const int result = RunUnprivileged([] {
        TTextFile f("C:\\Log\\Alert_x.log");
        try {
            f.Rewrite();
        } catch (const EInOutError& e) {
            return e.ErrorCode == EACCES && e.Message() == "File access denied: C:\\Log\\Alert_x.log" ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(std::filesystem::exists(Drive('c') + "/Log/Alert_x.log"));
}
