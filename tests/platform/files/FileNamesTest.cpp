#include "FilesFixture.h"

namespace {

struct NameParts {
    AnsiString fileName;
    AnsiString path;
    AnsiString dir;
    AnsiString name;
    AnsiString ext;
    AnsiString drive;
};

} // namespace

TEST(FileNames, PiecesFollowWindowsRules)
{
    const AnsiString gbWithBackslashTrail = "乗"; // 0x81 0x5C
    const NameParts cases[] = {
        {"C:\\VKT\\Client\\a.log", "C:\\VKT\\Client\\", "C:\\VKT\\Client", "a.log", ".log", "C:"},
        {"C:\\a.log", "C:\\", "C:\\", "a.log", ".log", "C:"},
        {"C:a.log", "C:", "C:", "a.log", ".log", "C:"},
        {"\\\\server\\share\\dir\\f.txt", "\\\\server\\share\\dir\\", "\\\\server\\share\\dir", "f.txt", ".txt",
         "\\\\server\\share"},
        {"\\\\server\\share", "\\\\server\\", "\\\\server", "share", "", "\\\\server\\share"},
        {"/tmp/x.tar.gz", "/tmp/", "/tmp", "x.tar.gz", ".gz", ""},
        {"dir.d\\file", "dir.d\\", "dir.d", "file", "", ""},
        {"noext", "", "", "noext", "", ""},
        {".bashrc", "", "", ".bashrc", ".bashrc", ""},
        {"\\a.txt", "\\", "\\", "a.txt", ".txt", ""},
        {"C:\\" + gbWithBackslashTrail + "\\检验.txt", "C:\\" + gbWithBackslashTrail + "\\",
         "C:\\" + gbWithBackslashTrail, "检验.txt", ".txt", "C:"},
        {"C:\\dir\\" + gbWithBackslashTrail, "C:\\dir\\", "C:\\dir", gbWithBackslashTrail, "", "C:"},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.fileName), c.path) << c.fileName;
        EXPECT_EQ(ExtractFileDir(c.fileName), c.dir) << c.fileName;
        EXPECT_EQ(ExtractFileName(c.fileName), c.name) << c.fileName;
        EXPECT_EQ(ExtractFileExt(c.fileName), c.ext) << c.fileName;
        EXPECT_EQ(ExtractFileDrive(c.fileName), c.drive) << c.fileName;
    }
}

TEST(FileNames, ChangeFileExtReplacesOnlyTheLastExtension)
{
    const struct {
        const char* fileName;
        const char* ext;
        const char* result;
    } cases[] = {
        {"a.txt", ".log", "a.log"},
        {"a", ".log", "a.log"},
        {"dir.d\\a", ".x", "dir.d\\a.x"},
        {"a.b.c", "", "a.b"},
        {"C:\\x.y\\", ".z", "C:\\x.y\\.z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeFileExt(c.fileName, c.ext), c.result) << c.fileName;
}

TEST(FileNames, TrailingDelimitersIgnoreDoubleByteTrailBytes)
{
    const AnsiString gb = "C:\\乗"; // ends in the byte 0x5C inside a character
    const struct {
        AnsiString path;
        AnsiString included;
        AnsiString excluded;
    } cases[] = {
        {"C:\\a", "C:\\a\\", "C:\\a"},
        {"C:\\a\\", "C:\\a\\", "C:\\a"},
        {"/tmp/", "/tmp/", "/tmp"},
        {"", "\\", ""},
        {gb, gb + "\\", gb},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IncludeTrailingPathDelimiter(c.path), c.included) << c.path;
        EXPECT_EQ(IncludeTrailingBackslash(c.path), c.included) << c.path;
        EXPECT_EQ(ExcludeTrailingPathDelimiter(c.path), c.excluded) << c.path;
    }
}

TEST(FileNames, ExpandFileNameResolvesDotsAndRelativeNames)
{
    const AnsiString cwd = GetCurrentDir();
    const struct {
        AnsiString fileName;
        AnsiString expanded;
    } cases[] = {
        {"C:\\a\\..\\b\\.\\c.txt", "C:\\b\\c.txt"},
        {"C:\\..\\x", "C:\\x"},
        {"c:/a/b/", "c:\\a\\b\\"},
        {"/tmp/a/../b", "/tmp/b"},
        {"x/y/../z.txt", cwd + "/x/z.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandFileName(c.fileName), c.expanded) << c.fileName;
}

TEST(FileNames, MasksMatchAsWindowsDoes)
{
    const struct {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"a.JPG", "*.jpg", true},    {"a.jpg.bak", "*.jpg", false}, {"readme", "*.*", true},
        {"abc", "a?c", true},        {"ac", "a?c", false},          {"abc", "abc.*", true},
        {"abc.txt", "abc.*", true},  {"abc", "*.", true},           {"abc.txt", "*.", false},
        {"检验.LOG", "检*.log", true}, {"x_base1.JPG", "x_base*.JPG", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}
