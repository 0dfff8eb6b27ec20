// ParvikWorkCenter: the host that runs one module window, optionally under a script of user actions, and writes
// the event log (ScriptSession.h; README.md, "Scripting the host").
//
//   ParvikWorkCenter [options]   (see kUsage)
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "services/host/ScriptSession.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"
#include "services/setup/ProgramVersion.h"

#include <cstdio>
#include <string>

namespace {

const char* const kUsage =
    "usage: ParvikWorkCenter [options]\n"
    "\n"
    "Loads the module library, opens its window through the controller and writes the event log.\n"
    "\n"
    "  --data-root DIR             the data root; default: $YR_DATA_ROOT, else $XDG_DATA_HOME/yruk27c, else\n"
    "                              ~/.local/share/yruk27c\n"
    "  --user ID                   the user (default VK)\n"
    "  --company ID                the company (default KYUcbk98)\n"
    "  --database NAME             the company database (default KYUcbk98)\n"
    "  --module FILE               the module library (default YRUK27C.so beside this program)\n"
    "  --mode N                    the start mode (default 0)\n"
    "  --rights N                  the rights mask (default 255, every right)\n"
    "  --start-key TEXT            the start key condition (default none)\n"
    "  --modal                     show the window modally\n"
    "  --dependency-version N      the host version the module sees (default 8000; for tests)\n"
    "  --display                   use the display named by DISPLAY when it answers; headless otherwise\n"
    "  --script FILE               run the script of user actions in the window (headless; see README.md)\n"
    "  --snapshots DIR             the folder of the script's snapshots; without a script the window is\n"
    "                              written there as window.png once it is shown\n"
    "  --log FILE                  write the event log to the file instead of stdout (at a display, with\n"
    "                              --display and no script, the log is written only to this file)\n"
    "  --password-file FILE        the user's password for the log-in at an application server over the\n"
    "                              network (its first line); else $YR_PASSWORD, else the log-in dialog at a\n"
    "                              display. The server in the process (127.0.0.1) needs none\n"
    "  --check-options             check the options and exit (status 0 or 2), changing nothing\n"
    "  --version                   print the version and exit\n"
    "\n"
    "Headless, the user answers every message box with its default (or as the script says) and closes the\n"
    "window when the script has ended. Exit status: 0 done, 1 the module failed or a step failed or never ran\n"
    "(or the data root has no system database: run yrsetup first), 2 bad options, an unreadable script or an\n"
    "unwritable log.\n";

int Usage(const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "ParvikWorkCenter: %s\n\n", problem.c_str());
    std::fputs(kUsage, problem.empty() ? stdout : stderr);
    return problem.empty() ? 0 : 2;
}

bool ParseInteger(const char* text, Integer& value)
{
    try {
        size_t used = 0;
        const long long parsed = std::stoll(text, &used, 0);
        if (used != std::string(text).size() || parsed < INT32_MIN || parsed > INT32_MAX)
            return false;
        value = static_cast<Integer>(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The options that take a value.
bool TakesValue(const std::string& arg)
{
    static const char* const names[] = {"--data-root", "--user", "--company", "--database", "--module", "--start-key",
                                        "--script", "--snapshots", "--log", "--password-file", "--mode", "--rights", "--dependency-version"};
    for (const char* name : names)
        if (arg == name)
            return true;
    return false;
}

struct TCommand {
    bool Help = false;
    bool Version = false;
    bool CheckOnly = false;
};

// Answers "" when the options are sound, else what is wrong.
std::string ParseOptions(int argc, char** argv, THostSessionOptions& options, TCommand& command)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "--check-options") {
            (arg == "--version" ? command.Version : arg == "--check-options" ? command.CheckOnly : command.Help) = true;
            continue;
        }
        if (arg == "--modal") {
            options.Modal = true;
            continue;
        }
        if (arg == "--display") {
            options.Display = true;
            continue;
        }
        if (!TakesValue(arg))
            return "unknown option " + arg;
        if (i + 1 >= argc)
            return arg + " needs a value";
        const char* value = argv[++i];
        Integer number = 0;
        if (arg == "--data-root") {
            if (*value == '\0')
                return "--data-root needs a folder";
            SetDataRoot(value);
        } else if (arg == "--user") {
            options.User = value;
        } else if (arg == "--company") {
            options.Company = value;
        } else if (arg == "--database") {
            options.Database = value;
        } else if (arg == "--module") {
            options.Module = value;
        } else if (arg == "--start-key") {
            options.StartKey = value;
        } else if (arg == "--script" || arg == "--snapshots" || arg == "--log" || arg == "--password-file") {
            if (*value == '\0')
                return arg + " needs a file or folder";
            (arg == "--script"          ? options.Script
             : arg == "--log"           ? options.LogFile
             : arg == "--password-file" ? options.PasswordFile
                                        : options.SnapshotFolder) = value;
        } else if (arg == "--mode" || arg == "--rights" || arg == "--dependency-version") {
            if (!ParseInteger(value, number))
                return arg + " needs a number, not \"" + value + "\"";
            if (arg == "--mode")
                options.Mode = number;
            else if (arg == "--rights")
                options.Rights = number;
            else
                options.DependencyVersion = number;
        }
    }
    return "";
}

} // namespace

// Fontconfig keeps its configuration, loaded when the first snapshot draws text, until the process ends; the leak
// checker of the sanitizer build would report it as lost.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    THostSessionOptions options;
    options.User = DemoUserID;
    options.Company = DemoCompanyID;
    options.Database = DemoDatabase;
    TCommand command;
    const std::string problem = ParseOptions(argc, argv, options, command);
    if (command.CheckOnly)
        return problem.empty() ? 0 : Usage(problem);
    if (command.Help)
        return Usage("");
    if (command.Version)
        return PrintProgramVersion("ParvikWorkCenter");
    if (!problem.empty())
        return Usage(problem);
    try {
        RequireSystemDatabase();
        // A data root a newer program has upgraded is not ours to work on.
        CheckDataRootSchemas();
        return RunHostSession(options);
    } catch (const Exception& e) {
        std::fprintf(stderr, "ParvikWorkCenter: %s\n", OperatorMessage(e).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ParvikWorkCenter: %s\n", e.what());
    }
    return 1;
}
