#include "FilesFixture.h"

#include <fcntl.h>

using PathMapping = TempDataRoot;

TEST_F(PathMapping, WindowsNamesLandUnderTheDataRoot)
{
    struct Case {
        const char* windows;
        std::string linux;
    };
    const Case cases[] = {
        {"C:\\VKT\\Client\\Log\\Alert_x.log", Drive('c') + "/VKT/Client/Log/Alert_x.log"},
        {"c:/VKT/Client/", Drive('c') + "/VKT/Client/"},
        {"D:\\Lib\\\\Pkg", Drive('d') + "/Lib/Pkg"},
        {"C:", Drive('c')},
        {"C:\\", Drive('c') + "/"},
        {"C:Data\\x.ini", Drive('c') + "/Data/x.ini"},
        {"/tmp/x", "/tmp/x"},
        {"\\tmp\\x", "/tmp/x"},
        {"..\\Data\\a.txt", "../Data/a.txt"},
        {"a.txt", "a.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapPath(c.windows), c.linux) << c.windows;
}

TEST_F(PathMapping, ExistingComponentsAreFoundWithoutRegardToCase)
{
    MakeDir("drives/c/VKT/Client/Log");
    MakeFile("drives/c/VKT/Client/TarvenorC.ini");
    EXPECT_EQ(MapPath("C:\\vkt\\CLIENT\\LOG\\new.log"), Drive('c') + "/VKT/Client/Log/new.log");
    EXPECT_EQ(MapPath("C:\\VKT\\client\\tarvenorc.INI"), Drive('c') + "/VKT/Client/TarvenorC.ini");
    // A missing folder keeps its spelling, and so does everything below it.
    EXPECT_EQ(MapPath("C:\\vkt\\Server\\LOG"), Drive('c') + "/VKT/Server/LOG");
}

TEST_F(PathMapping, AnExactNameWinsOverOtherSpellings)
{
    MakeDir("drives/c/log");
    MakeDir("drives/c/Log");
    EXPECT_EQ(MapPath("C:\\Log"), Drive('c') + "/Log");
    EXPECT_EQ(MapPath("C:\\log"), Drive('c') + "/log");
    EXPECT_EQ(MapPath("C:\\LOG"), Drive('c') + "/Log"); // the first in byte order
}

TEST_F(PathMapping, GbNamesBecomeUtf8AndKeepTrailBytesThatLookLikeBackslashes)
{
    const AnsiString name = "乗"; // GBK 0x81 0x5C: the trail byte is "\"
    ASSERT_EQ(name, "\x81\x5C");
    MakeDir("drives/c/\xE4\xB9\x97"); // the same name in UTF-8
    EXPECT_EQ(MapPath("C:\\" + name + "\\检验.txt"), Drive('c') + "/\xE4\xB9\x97/\xE6\xA3\x80\xE9\xAA\x8C.txt");
}

TEST_F(PathMapping, CaseRuleCoversLettersBeyondAscii)
{
    MakeDir("drives/c/\xEF\xBC\xA1"); // full-width A
    EXPECT_EQ(MapPath("C:\\ａ"), Drive('c') + "/\xEF\xBC\xA1");
    EXPECT_TRUE(SameName("ａbc", "ＡBC"));
    EXPECT_FALSE(SameName("乗", "乘"));
}

TEST_F(PathMapping, DriveFoldersCanBeChosenPerDrive)
{
    SetDriveRoot('e', "/srv/e-drive");
    EXPECT_EQ(MapPath("E:\\x"), "/srv/e-drive/x");
    SetEnvironmentVariable("YR_DRIVE_F", "/mnt/f");
    EXPECT_EQ(MapPath("f:\\y"), "/mnt/f/y");
    SetDriveRoot('e', "");
    EXPECT_EQ(MapPath("E:\\x"), Drive('e') + "/x");
}

TEST_F(PathMapping, LinuxPathsShowInWindowsFormAndMapBack)
{
    struct Case {
        std::string linux;
        const char* windows;
    };
    const Case cases[] = {
        {Drive('c') + "/VKT/Client/Log", "C:\\VKT\\Client\\Log"},
        {Drive('c'), "C:\\"},
        {Drive('d') + "/", "D:\\"},
        {"/tmp/x.log", "\\tmp\\x.log"},
        {"Data/a.txt", "Data\\a.txt"},
        {"C:/Erp/", "C:\\Erp\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToWindowsPath(c.linux), c.windows) << c.linux;
        if (c.linux.front() == '/') {
            std::string back = MapPath(ToWindowsPath(c.linux));
            if (back.size() > 1 && back.back() == '/' && c.linux.back() != '/')
                back.pop_back(); // a drive's root reads "X:"
            EXPECT_EQ(back, c.linux);
        }
    }
}

TEST_F(PathMapping, ADriveAtTheLinuxRootGivesDriveNamesForEveryPath)
{
    SetDriveRoot('z', "/");
    EXPECT_EQ(ToWindowsPath("/usr/lib/x.so"), "Z:\\usr\\lib\\x.so");
    EXPECT_EQ(MapPath("Z:\\usr\\lib\\x.so"), "/usr/lib/x.so");
    // The nearer drive folder wins over the root.
    EXPECT_EQ(ToWindowsPath(Drive('c') + "/a"), "C:\\a");
}

// What a look-up of a missing name answered holds only while the folder it stopped in is unchanged.
TEST_F(PathMapping, AMissingNameIsFoundOnceItsFolderChanges)
{
    // Folders changed long enough ago for an answer to be kept.
    const auto age = [&](const std::string& relative) {
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (Root() + "/" + relative).c_str(), times, 0), 0);
    };
    MakeDir("drives/c/Lang");
    age("drives/c/Lang");
    EXPECT_EQ(MapPath("C:\\lang\\PKG.Lng"), Drive('c') + "/Lang/PKG.Lng");
    EXPECT_EQ(MapPath("C:\\lang\\PKG.Lng\\x"), Drive('c') + "/Lang/PKG.Lng/x");
    EXPECT_EQ(MapPath("C:\\lang\\PKG.Lng"), Drive('c') + "/Lang/PKG.Lng");

    MakeFile("drives/c/Lang/pkg.lng");
    EXPECT_EQ(MapPath("C:\\lang\\PKG.Lng"), Drive('c') + "/Lang/pkg.lng");
    EXPECT_EQ(MapPath("C:\\lang\\PKG.Lng\\x"), Drive('c') + "/Lang/pkg.lng/x");

    // Another folder put in its place, aged as the first.
    age("drives/c/Lang");
    EXPECT_EQ(MapPath("C:\\lang\\Other.Lng"), Drive('c') + "/Lang/Other.Lng");
    MakeFile("drives/c/New/OTHER.lng");
    age("drives/c/New");
    std::filesystem::rename(Root() + "/drives/c/Lang", Root() + "/drives/c/Old");
    std::filesystem::rename(Root() + "/drives/c/New", Root() + "/drives/c/Lang");
    age("drives/c");
    EXPECT_EQ(MapPath("C:\\lang\\Other.Lng"), Drive('c') + "/Lang/OTHER.lng");
}
