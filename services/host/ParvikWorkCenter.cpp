// ParvikWorkCenter: the host that runs one module window. It loads the module library, hands its controller the
// host object, drives the controller's protocol and prints the event log to stdout, one event a line:
//   notify <code>                       a notification from the controller (256 created ... 304 destroyed)
//   ExecWork ... / CallHelp ...         the host object's own log lines
//   result <ResultCode> <ResultValue>   once the form is gone
//
//   ParvikWorkCenter [options]   (see kUsage)
#include "framework/host/DLLBaseCtrller.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/Forms.h"
#include "platform/ui/X11Backend.h"
#include "services/host/HostObject.h"
#include "services/host/VariantText.h"
#include "services/setup/DataRootSetup.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

const char* const kUsage =
    "usage: ParvikWorkCenter [options]\n"
    "\n"
    "Loads the module library, opens its window through the controller and prints the event log to stdout.\n"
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
    "\n"
    "Headless, the user answers every message box with its default and closes the window.\n";

struct TOptions {
    std::string User = DemoUserID;
    std::string Company = DemoCompanyID;
    std::string Database = DemoDatabase;
    std::string Module;
    Integer Mode = 0;
    Integer Rights = 255;
    std::optional<std::string> StartKey;
    bool Modal = false;
    bool Display = false;
    std::optional<Integer> DependencyVersion;
};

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

// Answers "" when the options are sound, else what is wrong; "help" for --help.
std::string ParseOptions(int argc, char** argv, TOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return "help";
        if (arg == "--modal") {
            options.Modal = true;
            continue;
        }
        if (arg == "--display") {
            options.Display = true;
            continue;
        }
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
        } else if (arg == "--mode" || arg == "--rights" || arg == "--dependency-version") {
            if (!ParseInteger(value, number))
                return arg + " needs a number, not \"" + value + "\"";
            if (arg == "--mode")
                options.Mode = number;
            else if (arg == "--rights")
                options.Rights = number;
            else
                options.DependencyVersion = number;
        } else {
            return "unknown option " + arg;
        }
    }
    return "";
}

// The module by absolute path: dlopen must not search the library path for a relative name.
std::string ModulePath(const TOptions& options)
{
    std::filesystem::path path = options.Module;
    if (path.empty())
        path = std::filesystem::path(ProgramFileName()).parent_path() / "YRUK27C.so";
    return std::filesystem::absolute(path).lexically_normal().string();
}

void PrintLine(const AnsiString& line)
{
    std::printf("%s\n", AnsiToUtf8(line).c_str());
    std::fflush(stdout);
}

// The controller, freed however the run ends.
struct TControllerFree {
    void operator()(TDLLBaseController* controller) const { controller->Free(); }
};
using TControllerPtr = std::unique_ptr<TDLLBaseController, TControllerFree>;

// Modal: ShowFormModal runs its own loop. Otherwise the window is shown and the loop runs until the form is
// gone; headless nobody is there to close it, so the user closes it once the pending messages are handled.
void RunWindow(TDLLBaseController& controller, const TOptions& options, bool headless)
{
    if (options.Modal) {
        OleVariant result;
        controller.ShowFormModal(result);
        return;
    }
    controller.SetVisible(-1);
    if (headless) {
        Application->ProcessMessages();
        if (!controller.IsFormFreed())
            controller.CloseForm(false);
    }
    while (!controller.IsFormFreed()) {
        Application->HandleMessage();
        if (Application->Terminated() && !controller.IsFormFreed())
            controller.CloseForm(true);
    }
    Application->ProcessMessages();
}

int RunModule(const TOptions& options)
{
    const bool headless = !(options.Display && InstallDisplayBackendIfAvailable());
    const std::string modulePath = ModulePath(options);
    void* library = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "ParvikWorkCenter: cannot load %s: %s\n", modulePath.c_str(), dlerror());
        return 1;
    }
    const auto getController = reinterpret_cast<TGetControllerProc>(dlsym(library, GetControllerName));
    if (!getController) {
        std::fprintf(stderr, "ParvikWorkCenter: %s has no %s\n", modulePath.c_str(), GetControllerName);
        return 1;
    }

    const DispatchPtr hostDispatch = MakeAutoObject<THostObject>();
    auto& host = static_cast<THostObject&>(*hostDispatch.Get());
    host.Services().OnLog = PrintLine;
    if (options.DependencyVersion)
        host.SetDependencyVersion(*options.DependencyVersion);

    TControllerPtr controller(getController());
    controller->HostApp = Variant(hostDispatch);
    controller->OnNotify = [](Integer code, TObject*) { PrintLine("notify " + IntToStr(code)); };

    const Variant params = VarArrayOf({Utf8ToAnsi(options.User), Utf8ToAnsi(options.Company),
                                       Utf8ToAnsi(options.Database), 0, AnsiString()});
    if (controller->CreateForm(params) != 0) {
        std::fprintf(stderr, "ParvikWorkCenter: the module did not create its window\n");
        return 1;
    }
    controller->SetStartMode(options.Mode, options.Rights, Variant());
    const AnsiString startKey = options.StartKey ? Utf8ToAnsi(*options.StartKey) : AnsiString();
    controller->SetStartKey(VarArrayOf({AnsiString(), startKey}));
    RunWindow(*controller, options, headless);
    PrintLine("result " + IntToStr(controller->ResultCode) + " " + DescribeVariant(controller->ResultValue));
    controller.reset();
    // The library stays loaded: objects it made may still be referenced until the process ends.
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    const std::string problem = ParseOptions(argc, argv, options);
    if (problem == "help")
        return Usage("");
    if (!problem.empty())
        return Usage(problem);
    try {
        return RunModule(options);
    } catch (const Exception& e) {
        std::fprintf(stderr, "ParvikWorkCenter: %s\n", AnsiToUtf8(e.Message(), 936).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ParvikWorkCenter: %s\n", e.what());
    }
    return 1;
}
