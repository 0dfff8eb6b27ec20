// yrsetup: creates a data root, or upgrades an existing one.
//
//   yrsetup [--data-root DIR] [--empty] [--force] [--lib-dir DIR] [--language CHS|CHT|ENG]
#include "platform/rtl/Environment.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "services/setup/DataRootSetup.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kUsage =
    "usage: yrsetup [--data-root DIR] [--empty] [--force] [--lib-dir DIR] [--language CHS|CHT|ENG]\n"
    "\n"
    "Creates the data root (the registry file, the launcher settings, the client and server folders, the class\n"
    "registry and the databases with a demo company, two users and the demo inspection levels), or brings an\n"
    "existing one up to date: then only missing schema steps are run and nothing else changes.\n"
    "\n"
    "  --data-root DIR  the data root; default: $YR_DATA_ROOT, else $XDG_DATA_HOME/yruk27c, else\n"
    "                   ~/.local/share/yruk27c\n"
    "  --empty          no demo inspection levels (for tests)\n"
    "  --force          on an existing root, write the shipped settings again and add missing shipped rows;\n"
    "                   rows that exist are never changed or removed\n"
    "  --lib-dir DIR    folder of the server and host libraries for the class registry; default: the folder\n"
    "                   of this program\n"
    "  --language NAME  the user interface's language: CHS (simplified Chinese, the default for a new root),\n"
    "                   CHT (traditional Chinese, on a BIG5 system) or ENG; written on an existing root too\n";

int Usage(const char* problem)
{
    if (problem)
        std::fprintf(stderr, "yrsetup: %s\n\n", problem);
    std::fputs(kUsage, problem ? stderr : stdout);
    return problem ? 2 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    TDataRootOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return Usage(nullptr);
        if (arg == "--empty") {
            options.DemoLevels = false;
        } else if (arg == "--force") {
            options.Force = true;
        } else if (arg == "--data-root" || arg == "--lib-dir") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return Usage((arg + " needs a folder").c_str());
            if (arg == "--data-root")
                SetDataRoot(argv[++i]);
            else
                options.LibraryFolder = argv[++i];
        } else if (arg == "--language") {
            if (i + 1 >= argc || LanguageCodePage(argv[i + 1]).empty())
                return Usage("--language needs CHS, CHT or ENG");
            options.Language = argv[++i];
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    try {
        const TDataRootReport report = SetUpDataRoot(options);
        std::printf("%s data root %s\n", report.Created ? "Created" : "Checked", DataRootUtf8().c_str());
        for (const std::string& line : report.Actions)
            std::printf("  %s\n", line.c_str());
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "yrsetup: %s\n", AnsiToUtf8(e.Message(), 936).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "yrsetup: %s\n", e.what());
    }
    return 1;
}
