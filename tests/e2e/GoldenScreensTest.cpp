// Every window of the program at its default size looks as its stored picture (tests/GoldenScreen.h): the host
// runs tests/golden/screens.script headless on a fresh demo data root and snapshots each window.
#include "GoldenScreen.h"
#include "e2e/ModuleSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each name serves twice: as the stem of the picture the script must write, so main-window becomes
// main-window.png in the shots folder, and as the name handed to the golden comparison. A window
// the script snapshots but this list omits is not compared.
const char* const kScreens[] = {"main-window", "formula-editor", "browse-page",   "query-window",
                                "options",     "search",         "message-dialog"};

class GoldenScreens : public TemporaryFolderTest {};

// The single quotes keep blanks and other shell characters in a path literal; the path itself must
// hold no single quote.
std::string Quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

} // namespace

TEST_F(GoldenScreens, EveryWindowOfTheProgramLooksAsItsGoldenScreen)
{
    const std::filesystem::path bin = std::filesystem::path(YR_BINARY_DIR) / "bin";
    const std::filesystem::path dataRoot = Folder() / "data-root";
    const std::filesystem::path shots = Folder() / "shots";
    const std::filesystem::path log = Folder() / "screens.log";
    ASSERT_EQ(std::system(("env -u DISPLAY " + Quoted(bin / "yrsetup") + " --data-root " + Quoted(dataRoot) +
                           " --lib-dir " + Quoted(bin) + " >/dev/null 2>&1")
                              .c_str()),
              0);
    // The status is kept and asserted only after the log is read, so a failing run shows its log
    // lines; the program's own output is discarded.
    const int status = std::system(("env -u DISPLAY " + Quoted(bin / "ParvikWorkCenter") + " --data-root " +
                                    Quoted(dataRoot) + " --script '" YR_SOURCE_DIR "/tests/golden/screens.script'" +
                                    " --snapshots " + Quoted(shots) + " --log " + Quoted(log) + " >/dev/null 2>&1")
                                       .c_str());
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(status, 0) << Joined(lines);
    EXPECT_EQ(FirstLineStarting(lines, "script-error"), "") << Joined(lines);

    for (const char* screen : kScreens) {
        const std::filesystem::path shot = shots / (std::string(screen) + ".png");
        // Fatal, because the next call loads this file; windows later in the list then go
        // unchecked.
        ASSERT_TRUE(std::filesystem::exists(shot)) << shot << "\n" << Joined(lines);
        ExpectLooksAsGoldenScreen(LoadPng(shot.string()), screen);
    }
}
