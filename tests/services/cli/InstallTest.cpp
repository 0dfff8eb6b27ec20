// cmake --install into a folder of its own: the installed set-up program makes a data root and the installed host
// runs the demo from there, its log as the demo expects; the service unit and the desktop entry name the folder.
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Install, InstalledProgramsSetUpADataRootAndRunTheDemo)
{
    const TTempFolder folder("yr_install_");
    ASSERT_FALSE(folder.Path().empty());
    const fs::path& prefix = folder.Path();
    const TShellResult install = Shell("cmake --install '" YR_BINARY_DIR "' --prefix '" + prefix.string() + "'");
    ASSERT_EQ(install.ExitCode, 0) << install.Output;
    const fs::path bin = prefix / "bin";
    for (const char* file : {"ParvikWorkCenter", "yrsetup", "appserverd", "vklanguage_table", "yrapprove", "YRUK27C.so",
                             "libplatform.so", "libappserver.so", "Vklanguage.dll", "Language"})
        EXPECT_TRUE(fs::exists(bin / file)) << file;

    const fs::path root = prefix / "data-root";
    const TShellResult setup = Shell("env -u DISPLAY '" + (bin / "yrsetup").string() + "' --data-root '" + root.string() + "'");
    ASSERT_EQ(setup.ExitCode, 0) << setup.Output;
    // The class registry names the installed libraries, not the build's.
    const std::string registry = ReadText(root / "ClassRegistry.ini");
    EXPECT_NE(registry.find(bin.string() + "/libappserver.so"), std::string::npos) << registry;
    EXPECT_EQ(registry.find(YR_BINARY_DIR), std::string::npos) << registry;

    const fs::path log = prefix / "demo.log";
    const TShellResult demo = Shell("env -u DISPLAY '" + (bin / "ParvikWorkCenter").string() + "' --data-root '" +
                                    root.string() + "' --script '" YR_SOURCE_DIR "/tools/demo/demo.script' --snapshots '" +
                                    (prefix / "snapshots").string() + "' --log '" + log.string() + "'");
    ASSERT_EQ(demo.ExitCode, 0) << demo.Output << ReadText(log);
    EXPECT_EQ(ReadText(log), ReadText(YR_SOURCE_DIR "/tools/demo/demo.expected"));

    const std::string unit = ReadText(prefix / "lib/systemd/system/appserverd.service");
    EXPECT_NE(unit.find("ExecStart=" + bin.string() + "/appserverd "), std::string::npos) << unit;
    const std::string desktop = ReadText(prefix / "share/applications/yruk27c.desktop");
    EXPECT_NE(desktop.find("Exec=" + bin.string() + "/ParvikWorkCenter "), std::string::npos) << desktop;
}

} // namespace
