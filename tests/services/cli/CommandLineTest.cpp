// The programs' command lines as a user or a supervisor meets them: --version, options they do not know, and
// surroundings they cannot use. Each case checks the exit status and the message, and that nothing under the
// test's folder was written or deleted (the daemon's own log aside).
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every file below root with its size and modification time, and every folder (whose time changes when a database
// opened for reading makes and removes its journal); the server's log folder left out.
std::map<std::string, std::string> State(const fs::path& root)
{
    std::map<std::string, std::string> state;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), root).string();
        if (name.find("/Server/Log") != std::string::npos)
            continue;
        state[name] = it->is_directory() ? std::string("folder")
                                         : std::to_string(it->file_size()) + " " +
                                               std::to_string(fs::last_write_time(it->path()).time_since_epoch().count());
    }
    return state;
}

std::string Diff(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after)
{
    std::string text;
    for (const auto& [name, what] : before)
        if (!after.count(name) || after.at(name) != what)
            text += "changed or deleted: " + name + "\n";
    for (const auto& [name, what] : after)
        if (!before.count(name))
            text += "written: " + name + "\n";
    return text;
}

// A case: the command ($BIN the built programs, $ROOT a set-up data root, $TMP the test's folder, $SRC the tree),
// what is done to the folder first, and the exit status and text expected.
struct TCase {
    std::string Name;
    std::string Command;
    int ExitCode;
    std::string Expected;
    std::function<void(const fs::path& root)> Prepare = {};
    std::string Unexpected = {};
};

const char* const kServer = "drives/c/VKT/Server";

class CommandLine : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.empty());
        const TShellResult setup = Shell(Expand("'$BIN/yrsetup' --data-root '$ROOT' --empty --lib-dir '$BIN'"));
        ASSERT_EQ(setup.ExitCode, 0) << setup.Output;
        // The output of an earlier demo, which a refused run must leave as it is.
        fs::create_directories(m_folder / "demo/snapshots");
        fs::create_directories(m_folder / "demo/data-root");
        std::ofstream(m_folder / "demo/demo.log") << "earlier log\n";
        std::ofstream(m_folder / "demo/snapshots/01.png") << "png";
        std::ofstream(m_folder / "demo/data-root/kept") << "kept";
    }

    std::string Expand(std::string command) const
    {
        const std::pair<std::string, std::string> names[] = {{"$BIN", YR_BINARY_DIR "/bin"},
                                                             {"$BUILD", YR_BINARY_DIR},
                                                             {"$ROOT", (m_folder / "root").string()},
                                                             {"$TMP", m_folder.string()},
                                                             {"$SRC", YR_SOURCE_DIR}};
        for (const auto& [name, value] : names)
            for (size_t at = command.find(name); at != std::string::npos; at = command.find(name, at + value.size()))
                command.replace(at, name.size(), value);
        // Run from the test's folder, so that a file a program writes by mistake is seen; no display.
        return "cd '" + m_folder.string() + "' && env -u DISPLAY " + command;
    }

    const TTempFolder m_temp{"yr_cli_"};
    const fs::path& m_folder = m_temp.Path();
};

TEST_P(CommandLine, AnswersWithItsStatusAndMessageAndChangesNothing)
{
    const TCase& c = GetParam();
    if (c.Prepare)
        c.Prepare(m_folder / "root");
    const auto before = State(m_folder);
    const TShellResult result = Shell(Expand(c.Command));
    EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Output;
    EXPECT_NE(result.Output.find(c.Expected), std::string::npos) << result.Output;
    if (!c.Unexpected.empty()) {
        EXPECT_EQ(result.Output.find(c.Unexpected), std::string::npos) << result.Output;
    }
    EXPECT_EQ(Diff(before, State(m_folder)), "");
}

void ServerLogIsAFile(const fs::path& root)
{
    fs::remove_all(root / kServer / "Log");
    std::ofstream(root / kServer / "Log") << "not a folder";
}

void ServerSettingsAreAFolder(const fs::path& root)
{
    fs::remove(root / kServer / "TarvenorS.ini");
    fs::create_directory(root / kServer / "TarvenorS.ini");
}

void ClassRegistryIsAFolder(const fs::path& root)
{
    fs::remove(root / "ClassRegistry.ini");
    fs::create_directory(root / "ClassRegistry.ini");
}

const std::string kVersion = std::string(" ") + YR_VERSION + "\n";
const std::string kDemo = " --script '$SRC/tools/demo/demo.script' --log /dev/stdout";

INSTANTIATE_TEST_SUITE_P(
    Programs, CommandLine,
    ::testing::Values(
        TCase{"yrsetup_version", "'$BIN/yrsetup' --version", 0, "yrsetup" + kVersion},
        TCase{"appserverd_version", "'$BIN/appserverd' --version", 0, "appserverd" + kVersion},
        TCase{"ParvikWorkCenter_version", "'$BIN/ParvikWorkCenter' --version", 0, "ParvikWorkCenter" + kVersion},
        TCase{"vklanguage_table_version", "'$BIN/vklanguage_table' --version", 0, "vklanguage_table" + kVersion},
        TCase{"run_version", "'$SRC/tools/run' --no-build --build-dir '$BUILD' --output '$TMP/demo' --version", 0,
              "ParvikWorkCenter" + kVersion},
        TCase{"yrsetup_unknown", "'$BIN/yrsetup' --data-root '$ROOT' --bogus", 2, "unknown option --bogus"},
        TCase{"yrsetup_database_without_address", "'$BIN/yrsetup' --data-root '$ROOT' --database", 2,
              "--database needs a PostgreSQL address"},
        TCase{"yrsetup_database_setting_not_kept",
              "'$BIN/yrsetup' --data-root '$ROOT' --database 'postgresql:///yr?application_name=x'", 1,
              "sets \"application_name\", which the server settings do not keep"},
        TCase{"yrsetup_database_unreachable",
              "'$BIN/yrsetup' --data-root '$ROOT' --database 'postgresql:///yr?host=$TMP/no-server&password=secret'",
              1, "Cannot connect to the PostgreSQL database (dbname=yr host=/tmp/", {}, "secret"},
        TCase{"appserverd_unknown", "'$BIN/appserverd' --data-root '$ROOT' --bogus", 2, "unknown option --bogus"},
        TCase{"ParvikWorkCenter_unknown", "'$BIN/ParvikWorkCenter' --data-root '$ROOT' --bogus", 2,
              "unknown option --bogus", {}, "needs a value"},
        TCase{"vklanguage_table_unknown", "'$BIN/vklanguage_table' --bogus", 2, "unknown option --bogus"},
        TCase{"vklanguage_table_help", "'$BIN/vklanguage_table' --help", 0, "usage: vklanguage_table FILE"},
        TCase{"yrapprove_version", "'$BIN/yrapprove' --version", 0, "yrapprove" + kVersion},
        TCase{"yrapprove_unknown", "'$BIN/yrapprove' --data-root '$ROOT' list --bogus", 2, "unknown option --bogus"},
        TCase{"yrapprove_no_approver", "'$BIN/yrapprove' --data-root '$ROOT' approve 1", 2, "approve needs --user"},
        TCase{"yrapprove_no_job", "'$BIN/yrapprove' --data-root '$ROOT' approve 7 --user VK", 1,
              "There is no sign-off job 7"},
        TCase{"yrapprove_no_system_database", "'$BIN/yrapprove' --data-root '$TMP/demo' list", 1,
              "has no system database"},
        TCase{"run_unknown", "'$SRC/tools/run' --no-build --build-dir '$BUILD' --output '$TMP/demo' --bogus", 2,
              "unknown option --bogus"},
        TCase{"run_demo_unknown", "'$SRC/tools/demo/run-demo' --bin '$BIN' --output '$TMP/demo' --bogus", 2,
              "unknown option --bogus"},
        TCase{"ParvikWorkCenter_no_system_database", "'$BIN/ParvikWorkCenter' --data-root '$TMP/demo'" + kDemo, 1,
              "has no system database (" + std::string("/tmp/"), {}, "unable to open database file"},
        TCase{"appserverd_no_system_database", "'$BIN/appserverd' --data-root '$TMP/demo' --port 0", 1,
              "run yrsetup first"},
        TCase{"appserverd_port_file_unwritable",
              "'$BIN/appserverd' --data-root '$ROOT' --port 0 --port-file '$TMP/missing/port'", 1,
              "cannot write the port file " + std::string("/tmp/")},
        TCase{"appserverd_log_unwritable", "'$BIN/appserverd' --data-root '$ROOT' --port 0", 1,
              "cannot write the log /tmp/", ServerLogIsAFile},
        TCase{"appserverd_settings_unreadable", "'$BIN/appserverd' --data-root '$ROOT' --port 0", 1,
              "/drives/c/VKT/Server/TarvenorS.ini", ServerSettingsAreAFolder},
        TCase{"ParvikWorkCenter_class_registry_unreadable", "'$BIN/ParvikWorkCenter' --data-root '$ROOT'" + kDemo, 1,
              "/ClassRegistry.ini", ClassRegistryIsAFolder, "Invalid class string"},
        TCase{"yrsetup_data_root_under_a_file", "'$BIN/yrsetup' --data-root '$TMP/demo/demo.log/root'", 1,
              "Cannot create the data root folder /tmp/", {}, "Path not found"}),
    [](const ::testing::TestParamInfo<TCase>& info) { return info.param.Name; });

} // namespace
