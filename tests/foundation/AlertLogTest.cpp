#include "foundation/libLogs.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A private installation: data root, registry, drive C:, program and temporary folders and a fixed clock.
class AlertLogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/yr_alertlog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "bin");
        fs::create_directories(root / "tmp");
        SetDataRoot(root.string());
        SetRegistryFolder((root / "registry").string());
        SetDriveRoot('C', (root / "c").string());
        SetProgramFileName((root / "bin" / "ParvikWorkCenter").string());
        SetTempPath((root / "tmp").string() + "/");
        ResetFormatSettings();
        SetClockForTesting(EncodeDateTime(2024, 3, 5, 7, 8, 9, 45));
    }

    void TearDown() override
    {
        ResetClockForTesting();
        ResetFormatSettings();
        SetRegistryFolder({});
        ResetEnvironment();
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    void SetLauncherValue(const char* name, const char* value)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("Software\\VKT\\Tarvenor", true));
        reg.WriteString(name, value);
    }

    static std::string Read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path root;
};

TEST_F(AlertLogs, WriteAlertLogAppendsTimeStampedLinesUnderTheClientFolder)
{
    SetLauncherValue("ClientPath", "C:\\VKT\\Client\\");
    SetLauncherValue("ServerPath", "C:\\VKT\\Server");
    EXPECT_TRUE(WriteAlertLog("YRUK27", "first", "D"));
    SetClockForTesting(EncodeDateTime(2024, 3, 5, 17, 0, 1, 2));
    EXPECT_TRUE(WriteAlertLog("YRUK27", "second", "D"));
    EXPECT_EQ(Read(root / "c/VKT/Client/Log/Alert_YRUK27_20240305.log"),
              "[2024/03/05 07:08:09:045] first\r\n[2024/03/05 17:00:01:002] second\r\n");
}

struct PeriodCase {
    const char* name;
    const char* period;
    const char* file;
};

TEST_F(AlertLogs, FileNameFollowsPeriodAndLogName)
{
    SetLauncherValue("ClientPath", "C:\\Client");
    const PeriodCase cases[] = {
        {"libstrs", "D", "Alert_libstrs_20240305.log"},
        {"libstrs", "M", "Alert_libstrs_202403.log"},
        {"libstrs", "Y", "Alert_libstrs_2024.log"},
        {"libstrs", "W", "Alert_libstrs_20240305.log"},
        {"libstrs", "", "Alert_libstrs_20240305.log"},
        {"own.txt", "M", "Alert_own.txt_202403"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(WriteAlertLog(c.name, c.period, c.period)) << c.file;
        EXPECT_TRUE(fs::exists(root / "c/Client/Log" / c.file)) << c.file;
    }
}

TEST_F(AlertLogs, LineUsesTheSystemsSeparators)
{
    SetLauncherValue("ClientPath", "C:\\Client");
    FormatSettings().DateSeparator = '-';
    FormatSettings().TimeSeparator = '.';
    EXPECT_TRUE(WriteAlertLog("x", "text", "D"));
    EXPECT_EQ(Read(root / "c/Client/Log/Alert_x_20240305.log"), "[2024-03-05 07.08.09.045] text\r\n");
}

TEST_F(AlertLogs, GeneralLogFallsBackToServerThenProgramFolder)
{
    SetLauncherValue("ServerPath", "C:\\Server\\");
    EXPECT_TRUE(WriteAlertLog("a", "server", "D"));
    EXPECT_TRUE(fs::exists(root / "c/Server/Log/Alert_a_20240305.log"));

    SetLauncherValue("ServerPath", "");
    EXPECT_TRUE(WriteAlertLog("a", "program", "D"));
    EXPECT_EQ(Read(root / "bin/Log/Alert_a_20240305.log"), "[2024/03/05 07:08:09:045] program\r\n");
}

TEST_F(AlertLogs, RegistryErrorsMoveOnToTheNextFolderInsteadOfRaising)
{
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("Software\\VKT\\Tarvenor", true));
        reg.WriteInteger("ClientPath", 1);   // a value of the wrong type raises on reading
    }
    SetLauncherValue("ServerPath", "C:\\Server");
    EXPECT_TRUE(WriteAlertLog("a", "text", "D"));
    EXPECT_TRUE(fs::exists(root / "c/Server/Log/Alert_a_20240305.log"));
    // The exception report keeps its own rule: a registry failure means C:\Temp.
    EXPECT_EQ(GetAlertBasePath(), "C:\\Temp");
    EXPECT_TRUE(WriteAlertLine("report"));
    EXPECT_TRUE(fs::exists(root / "c/Temp/Log/Alert_Kestrava_20240305.log"));
}

TEST_F(AlertLogs, UnwritableLogGivesFalseWithoutRaising)
{
    // A file where the Log folder belongs, then a folder where the log file belongs.
    SetLauncherValue("ClientPath", "C:\\Blocked");
    fs::create_directories(root / "c/Blocked");
    std::ofstream(root / "c/Blocked/Log") << "x";
    EXPECT_FALSE(WriteAlertLog("a", "text", "D"));
    EXPECT_FALSE(WriteAlertLine("text"));

    SetLauncherValue("ClientPath", "C:\\Client");
    fs::create_directories(root / "c/Client/Log/Alert_a_20240305.log");
    fs::create_directories(root / "c/Client/Log/Alert_Kestrava_20240305.log");
    EXPECT_FALSE(WriteAlertLog("a", "text", "D"));
    EXPECT_FALSE(WriteAlertLine("text"));
    LogErrorInfo(nullptr, "Proc", "note");
}

TEST_F(AlertLogs, ReadOnlyLogFolderGivesFalse)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    SetLauncherValue("ClientPath", "C:\\Locked");
    fs::create_directories(root / "c/Locked/Log");
    fs::permissions(root / "c/Locked/Log", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WriteAlertLog("a", "text", "D"));
    EXPECT_FALSE(WriteAlertLine("text"));
    fs::permissions(root / "c/Locked/Log", fs::perms::owner_all);
}

TEST_F(AlertLogs, MissingParentFoldersAreCreated)
{
    SetLauncherValue("ClientPath", "C:\\A\\B\\C");
    EXPECT_TRUE(WriteAlertLog("a", "text", "D"));
    EXPECT_TRUE(fs::exists(root / "c/A/B/C/Log/Alert_a_20240305.log"));
}

TEST_F(AlertLogs, ExceptionReportBaseFallsBackToTheTemporaryFolder)
{
    EXPECT_EQ(GetAlertBasePath(), (root / "tmp").string() + "/");
    SetLauncherValue("ProfileType", "0");
    EXPECT_EQ(GetAlertBasePath(), (root / "tmp").string() + "/");
    SetLauncherValue("ServerPath", "C:\\Server");
    EXPECT_EQ(GetAlertBasePath(), "C:\\Server");
    SetLauncherValue("ClientPath", "C:\\Client");
    EXPECT_EQ(GetAlertBasePath(), "C:\\Client");
}

TEST_F(AlertLogs, ExceptionReportDescribesTheException)
{
    SetLauncherValue("ClientPath", "C:\\Client");
    const EConvertError error("'1x' is not 100% valid");
    LogErrorInfo(&error, "DecodeSQLSa", "解析 Sa 时发生错误!");
    const std::string rule(34, '-');
    const std::string stamp = "[2024/3/5 7:08:09] ";
    EXPECT_EQ(Read(root / "c/Client/Log/Alert_Kestrava_20240305.log"),
              stamp + rule + " on DecodeSQLSa " + rule + "\r\n" +
              stamp + "讯息信息:\r\n" +
              stamp + "Exception is EConvertError\r\nMessage 01: '1x' is not 100% valid\r\n" +
              stamp + "ErrorMessage Count: 1\r\n" +
              stamp + "Programer Message: 解析 Sa 时发生错误!\r\n");
}

struct CodedErrorCase {
    const Exception* error;
    const char* entry;
};

TEST_F(AlertLogs, ExceptionReportShowsCodesOfFileAndSystemErrors)
{
    SetLauncherValue("ClientPath", "C:\\Client");
    const EInOutError io("Disk full", 112);
    const EOSError os("Access denied", 5);
    const CodedErrorCase cases[] = {
        {&io, "EInOutError Error 01: Code: 112, Message: Disk full"},
        {&os, "EWin32Error Error 01: Code: 5, Message: Access denied"},
    };
    for (const auto& c : cases) {
        fs::remove(root / "c/Client/Log/Alert_Kestrava_20240305.log");
        LogErrorInfo(c.error, "  ", "  ");
        const std::string stamp = "[2024/3/5 7:08:09] ";
        EXPECT_EQ(Read(root / "c/Client/Log/Alert_Kestrava_20240305.log"),
                  stamp + std::string(68, '-') + "\r\n" + stamp + "讯息信息:\r\n" + stamp + c.entry + "\r\n" +
                      stamp + "ErrorMessage Count: 1\r\n");
    }
}

TEST_F(AlertLogs, ExceptionReportWithoutExceptionHoldsHeadingAndNote)
{
    LogErrorInfo(nullptr, "", " note ");
    const std::string stamp = "[2024/3/5 7:08:09] ";
    EXPECT_EQ(Read(root / "tmp/Log/Alert_Kestrava_20240305.log"),
              stamp + std::string(68, '-') + "\r\n" + stamp + "Programer Message:  note \r\n");
}

} // namespace
