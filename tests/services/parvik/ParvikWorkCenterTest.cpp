// The host program run as a user runs it: on a data root of its own, headless, its event log read from stdout.
#include "platform/rtl/Environment.h"
#include "platform/rtl/Registry.h"
#include "services/setup/DataRootSetup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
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
        char pattern[] = "/tmp/yr_parvik_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        ResetEnvironment();
        SetRegistryFolder("");
        SetDataRoot(m_root.string());
        TDataRootOptions options;
        options.DemoLevels = false;
        options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
        SetUpDataRoot(options);
    }

    void TearDown() override
    {
        ResetEnvironment();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // Runs the host with the data root and the given options; stdout split in lines.
    TRun Run(const std::string& options) const
    {
        const std::string command = std::string("'") + YR_BINARY_DIR "/bin/ParvikWorkCenter' --data-root '" +
                                    m_root.string() + "' " + options + " 2>&1";
        TRun run;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return run;
        std::string output;
        std::array<char, 4096> buffer{};
        size_t read = 0;
        while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), read);
        const int status = pclose(pipe);
        run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::istringstream lines(output);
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

private:
    std::filesystem::path m_root;
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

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
