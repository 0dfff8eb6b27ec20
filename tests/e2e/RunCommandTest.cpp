// The README's run command on a machine without a display (none named, or one no X server answers): on the
// existing build it runs the bundled demo script headless, writes a snapshot for each snapshot step and an event
// log equal to the expected lines, and says where they are.
#include "ShellCommand.h"
#include "e2e/ModuleSession.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

std::vector<std::string> FileLines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool IsPng(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::array<char, 8> head{};
    in.read(head.data(), head.size());
    return in && std::string(head.data(), head.size()) == "\x89PNG\r\n\x1a\n";
}

class RunCommand : public TemporaryFolderTest {
protected:
    const std::filesystem::path& Output() const { return Folder(); }
};

} // namespace

TEST_F(RunCommand, WithoutADisplayRunsTheDemoHeadlessWritesSnapshotsAndItsLogMatches)
{
    const std::string demo = std::string(YR_SOURCE_DIR) + "/tools/demo";
    // No display named, and one named that no X server answers.
    for (const char* environment : {"env -u DISPLAY", "env DISPLAY=:9999"}) {
        SCOPED_TRACE(environment);
        const std::filesystem::path output = Output() / (environment[4] == '-' ? "unset" : "silent");
        const TShellResult run = Shell(std::string(environment) + " '" YR_SOURCE_DIR "/tools/run' --no-build --build-dir '" +
                                   YR_BINARY_DIR "' --output '" + output.string() + "'");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;

        const std::vector<std::string> log = FileLines(output / "demo.log");
        EXPECT_EQ(log, FileLines(demo + "/demo.expected")) << Joined(log);
        EXPECT_NE(run.Output.find("running the demo script headless"), std::string::npos) << run.Output;
        EXPECT_NE(run.Output.find("Snapshots of the window after each step"), std::string::npos) << run.Output;
        EXPECT_NE(run.Output.find((output / "snapshots").string()), std::string::npos) << run.Output;

        // Every snapshot the log reports is a PNG file in the folder the command named.
        int snapshots = 0;
        for (const std::string& line : log) {
            if (line.rfind("snapshot ", 0) != 0)
                continue;
            ++snapshots;
            const std::filesystem::path file = output / "snapshots" / line.substr(9);
            EXPECT_TRUE(IsPng(file)) << file;
        }
        EXPECT_GT(snapshots, 0) << Joined(log);
        // The demo works on a data root of its own, set up afresh under the output folder.
        EXPECT_TRUE(std::filesystem::exists(output / "data-root" / "ClassRegistry.ini"));
    }
}

TEST_F(RunCommand, ADemoLogThatDiffersFromTheExpectedLinesFailsTheCommand)
{
    // A log line the demo cannot write: the comparison must catch the difference and say so.
    const std::filesystem::path demo = Output() / "tools" / "demo";
    std::filesystem::create_directories(demo);
    std::filesystem::copy(std::string(YR_SOURCE_DIR) + "/tools/demo/run-demo", demo / "run-demo");
    std::filesystem::copy(std::string(YR_SOURCE_DIR) + "/tools/demo/demo.script", demo / "demo.script");
    std::ofstream(demo / "demo.expected") << "notify 999\n";
    const TShellResult run = Shell("env -u DISPLAY '" + (demo / "run-demo").string() + "' --bin '" YR_BINARY_DIR
                               "/bin' --output '" + (Output() / "out").string() + "'");
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(run.Output.find("differs from the expected lines"), std::string::npos) << run.Output;
}
