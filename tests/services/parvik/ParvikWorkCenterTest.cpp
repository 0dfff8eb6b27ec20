// The host program run as a user runs it: on a data root of its own, headless, its event log read from stdout.
#include "../appserver/ServerProcess.h"
#include "ShellCommand.h"
#include "TestText.h"
#include "services/TestDataRoot.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Registry.h"
#include "services/db/SqliteDatabase.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"
#include "services/setup/UserPasswords.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct TRun {
    int ExitCode = -1;
    std::vector<std::string> Lines;
};

class ParvikWorkCenter : public ::testing::Test {
protected:
    void SetUp() override
    {
        TDataRootOptions options;
        options.DemoLevels = false;
        m_data = std::make_unique<TTestDataRoot>("yr_parvik_", options);
    }

    void TearDown() override { m_data.reset(); }

    // Runs the host with the data root and the given options; stdout split in lines.
    TRun Run(const std::string& options) const
    {
        // A sanitizer build's leak checker keeps quiet about the suppressions it used, so the log stays exact.
        const std::string command = std::string("LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0\" '") +
                                    YR_BINARY_DIR "/bin/ParvikWorkCenter' --data-root '" +
                                    Root().string() + "' " + options;
        const TShellResult shell = Shell(command);
        TRun run;
        run.ExitCode = shell.ExitCode;
        std::istringstream lines(shell.Output);
        for (std::string line; std::getline(lines, line);)
            run.Lines.push_back(line);
        return run;
    }

    static std::vector<std::string> Notifications(const TRun& run)
    {
        std::vector<std::string> codes;
        for (const std::string& line : run.Lines)
            if (line.rfind("notify ", 0) == 0)
                codes.push_back(line);
        return codes;
    }

    const std::filesystem::path& Root() const { return m_data->Path(); }

    // Writes a file under the data root's folder; answers its path.
    std::string WriteFile(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = Root() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The module under another program id whose kind asks the host for help on F1 (the id comes from the file
    // name); the demo user gets the same rights on it as on the program itself.
    std::string HelpfulModule() const
    {
        const std::filesystem::path path = Root() / "YRUI27C.so";
        std::filesystem::copy_file(std::string(YR_BINARY_DIR) + "/bin/YRUK27C.so", path,
                                   std::filesystem::copy_options::overwrite_existing);
        const auto db = OpenSqliteDatabase(MapPath("C:\\VKT\\Server\\Data\\Parvik.db"));
        db->ExecScript("INSERT INTO ZEBMB (MB001, MB002, MB003, MB009, MB010, MB011, MB012, MB013) "
                       "SELECT 'YRUI27', MB002, MB003, MB009, MB010, MB011, MB012, 'YRUI27C.so' FROM ZEBMB "
                       "WHERE MB001 = 'YRUK27';"
                       "INSERT INTO ZEBMS (MS001, MS002, MS003) SELECT 'YRUI27', MS002, MS003 FROM ZEBMS "
                       "WHERE MS001 = 'YRUK27';"
                       "INSERT INTO VKTME (ME001, ME002, ME003, ME004, ME005) "
                       "SELECT ME001, 'YRUI27', ME003, ME004, ME005 FROM VKTME WHERE ME002 = 'YRUK27';");
        return path.string();
    }

private:
    std::unique_ptr<TTestDataRoot> m_data;
};

} // namespace

TEST_F(ParvikWorkCenter, ModalRunReportsEveryNotificationInOrderAndExitsCleanly)
{
    const TRun run = Run("--modal --mode 3 --start-key \"MK001='X1'\"");
    EXPECT_EQ(run.ExitCode, 0) << Joined(run.Lines);
    EXPECT_EQ(Notifications(run), (std::vector<std::string>{"notify 256", "notify 272", "notify 320",
                                                             "notify 288", "notify 320", "notify 304"}))
        << Joined(run.Lines);
    ASSERT_FALSE(run.Lines.empty());
    EXPECT_EQ(run.Lines.back().rfind("result ", 0), 0u) << Joined(run.Lines);
}

TEST_F(ParvikWorkCenter, ModelessRunIsClosedByTheHeadlessUserAndReportsCloseThenDestroy)
{
    const TRun run = Run("--mode 3");
    EXPECT_EQ(run.ExitCode, 0) << Joined(run.Lines);
    EXPECT_EQ(Notifications(run),
              (std::vector<std::string>{"notify 256", "notify 272", "notify 320", "notify 304"}))
        << Joined(run.Lines);
}

TEST_F(ParvikWorkCenter, BadOptionsAreRefusedWithoutLoadingTheModule)
{
    const std::vector<std::string> cases = {"--mode x", "--rights", "--bogus", "--data-root ''"};
    for (const std::string& options : cases) {
        const TRun run = Run(options);
        EXPECT_EQ(run.ExitCode, 2) << options << "\n" << Joined(run.Lines);
        EXPECT_TRUE(Notifications(run).empty()) << options;
    }
}

TEST_F(ParvikWorkCenter, MissingModuleIsAnErrorNotACrash)
{
    const TRun run = Run("--modal --module /nonexistent/YRUK27C.so");
    EXPECT_EQ(run.ExitCode, 1) << Joined(run.Lines);
    EXPECT_TRUE(Notifications(run).empty());
}

TEST_F(ParvikWorkCenter, HostTooOldForTheModuleCreatesNoWindow)
{
    const TRun run = Run("--modal --dependency-version 7999");
    EXPECT_EQ(run.ExitCode, 1) << Joined(run.Lines);
    EXPECT_NE(Joined(run.Lines).find("version too old"), std::string::npos) << Joined(run.Lines);
    EXPECT_TRUE(Notifications(run).empty()) << Joined(run.Lines);
}

TEST_F(ParvikWorkCenter, ADataRootOfANewerSchemaIsRefusedWithoutLoadingTheModule)
{
    OpenCompanyDatabase(DemoDatabase)->Execute("INSERT INTO YR_SCHEMA (STEP, NAME, APPLIED_DATE) VALUES (99, 'later', '')");
    const TRun run = Run("--modal");
    EXPECT_EQ(run.ExitCode, 1) << Joined(run.Lines);
    EXPECT_NE(Joined(run.Lines).find("has schema step 99, but this program knows steps up to"), std::string::npos)
        << Joined(run.Lines);
    EXPECT_TRUE(Notifications(run).empty()) << Joined(run.Lines);
}

// F1 asks the host for help, Shift+F2 asks nothing of it, and closing frees the window; a window closed
// without a save reports 2.
TEST_F(ParvikWorkCenter, ScriptDrivesTheWindowAndItsLogMatches)
{
    const std::string script = WriteFile("run.script", "# help, a request, a picture, and close\n"
                                                       "key F1\n"
                                                       "key Shift+F2\n"
                                                       "snapshot window.png\n"
                                                       "close\n");
    const TRun run = Run("--module '" + HelpfulModule() + "' --script '" + script + "' --snapshots '" +
                         (Root() / "shots").string() + "'");
    EXPECT_EQ(run.ExitCode, 0) << Joined(run.Lines);
    const std::vector<std::string> expected = {
        "notify 256", "notify 272", "> key F1", "CallHelp [\"YRU\",\"11270000\"]", "> key Shift+F2",
        "> snapshot window.png", "snapshot window.png", "> close", "notify 320", "notify 304",
        "result 2 Unassigned"};
    EXPECT_EQ(run.Lines, expected) << Joined(run.Lines);
    EXPECT_GT(std::filesystem::file_size(Root() / "shots" / "window.png"), 100u);
}

TEST_F(ParvikWorkCenter, ModalScriptRunsInTheModalLoop)
{
    const std::string script = WriteFile("modal.script", "key F1\nclose\n");
    const TRun run = Run("--modal --module '" + HelpfulModule() + "' --script '" + script + "'");
    EXPECT_EQ(run.ExitCode, 0) << Joined(run.Lines);
    const std::vector<std::string> expected = {"notify 256", "notify 272", "> key F1",
                                               "CallHelp [\"YRU\",\"11270000\"]", "> close", "notify 320",
                                               "notify 288", "notify 320", "notify 304", "result 2 Unassigned"};
    EXPECT_EQ(run.Lines, expected) << Joined(run.Lines);
}

TEST_F(ParvikWorkCenter, ScriptAnswersTheBoxesShownWhileTheWindowIsMade)
{
    const std::string script = WriteFile("boxes.script", "answer OK\nanswer OK\nkey F1\n");
    const TRun run = Run("--dependency-version 8001 --script '" + script + "'");
    EXPECT_EQ(run.ExitCode, 1) << Joined(run.Lines);
    const std::string tooNew = "This program's version is too old, please update.";
    const std::string tooOld = "ParvikWorkCenter version too old,please update!";
    const std::vector<std::string> expected = {
        "> answer OK", "> answer OK",
        "msgbox source=dialog kind=- code=- icon=none caption=\"ParvikWorkCenter\" text=\"" + tooNew +
            "\" buttons=OK default=OK answer=OK by=script",
        "msgbox source=dialog kind=- code=- icon=none caption=\"ParvikWorkCenter\" text=\"" + tooOld +
            "\" buttons=OK default=OK answer=OK by=script",
        "error class=Exception text=\"" + tooOld + tooNew + "\"",
        "script-error line=3 text=\"the window is gone before this step\"",
        "ParvikWorkCenter: " + tooOld + tooNew};
    EXPECT_EQ(run.Lines, expected) << Joined(run.Lines);
}

TEST_F(ParvikWorkCenter, LogGoesToTheFileWhenAsked)
{
    const std::string script = WriteFile("log.script", "wait\n");
    const std::string log = (Root() / "events.log").string();
    const TRun run = Run("--script '" + script + "' --log '" + log + "'");
    EXPECT_EQ(run.ExitCode, 0) << Joined(run.Lines);
    EXPECT_TRUE(run.Lines.empty()) << Joined(run.Lines);
    std::ifstream file(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"notify 256", "notify 272", "> wait", "notify 320", "notify 304",
                                               "result 2 Unassigned"}));
}

TEST_F(ParvikWorkCenter, SnapshotFolderAloneWritesTheWindowOnce)
{
    const TRun run = Run("--snapshots '" + (Root() / "pictures").string() + "'");
    EXPECT_EQ(run.ExitCode, 0) << Joined(run.Lines);
    EXPECT_TRUE(std::filesystem::exists(Root() / "pictures" / "window.png")) << Joined(run.Lines);
}

TEST_F(ParvikWorkCenter, ScriptThatCannotBeReadStopsBeforeTheModuleLoads)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--script '" + WriteFile("bad.script", "key F1\nkee F2\n") + "'", "bad.script:2: unknown step \"kee\""},
        {"--script '" + (Root() / "missing.script").string() + "'", "missing.script: cannot read the script"},
        {"--script ''", "--script needs a file or folder"},
        {"--log '/nonexistent/folder/x.log'", "cannot write the log /nonexistent/folder/x.log"},
    };
    for (const auto& [options, problem] : cases) {
        const TRun run = Run(options);
        EXPECT_EQ(run.ExitCode, 2) << options << "\n" << Joined(run.Lines);
        EXPECT_TRUE(Notifications(run).empty()) << options;
        EXPECT_NE(Joined(run.Lines).find(problem), std::string::npos) << options << "\n" << Joined(run.Lines);
    }
}

TEST_F(ParvikWorkCenter, OverTheNetworkTheHostLogsTheUserInOnceWithThePasswordGiven)
{
    {
        const auto system = OpenSystemDatabase();
        SetUserPassword(*system, "VK", "host-Pass9");
    }
    TServerProcess daemon;
    ASSERT_TRUE(daemon.Start(Root().string()));
    {
        TMemIniFile ini(ClientFolder() + "TarvenorC.ini");
        ini.WriteString("Server Information", "ComputerName", "localhost");
        ini.WriteString("Server Information", "ServerPort", IntToStr(daemon.Port()));
        ini.UpdateFile();
    }
    const std::string script = WriteFile("close.script", "close\n");
    const std::string right = WriteFile("right.pw", "host-Pass9\n");
    const std::string wrong = WriteFile("wrong.pw", "host-Pass8\n");
    const struct {
        std::string Options;
        int ExitCode;
        const char* Says;
    } cases[] = {
        {"--password-file '" + right + "'", 0, "notify 272"},
        {"--password-file '" + wrong + "'", 1, "The server refused the log-in of VK"},
        {"", 1, "needs the password of VK"},
    };
    for (const auto& c : cases) {
        const TRun run = Run("--script '" + script + "' " + c.Options);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << Joined(run.Lines);
        EXPECT_NE(Joined(run.Lines).find(c.Says), std::string::npos) << Joined(run.Lines);
        EXPECT_EQ(Joined(run.Lines).find("host-Pass"), std::string::npos) << "the password is never shown";
    }
    EXPECT_EQ(daemon.Stop(), 0);
}
