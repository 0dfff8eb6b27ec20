#include "services/host/ScriptSession.h"

#include "platform/rtl/Registry.h"

#include "framework/host/DLLBaseCtrller.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/Forms.h"
#include "platform/ui/X11Backend.h"
#include "services/host/PickDialogs.h"
#include "services/host/PrintPreview.h"
#include "services/host/ProgramWindows.h"
#include "services/host/ScriptHostObject.h"
#include "services/host/ScriptRunner.h"
#include "services/host/ServerLogIn.h"
#include "services/host/VariantText.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// The module by absolute path: dlopen must not search the library path for a relative name.
std::string ModulePath(const THostSessionOptions& options)
{
    std::filesystem::path path = options.Module;
    if (path.empty())
        path = std::filesystem::path(ProgramFileName()).parent_path() / "YRUK27C.so";
    return std::filesystem::absolute(path).lexically_normal().string();
}

struct TFileClose {
    void operator()(FILE* file) const
    {
        if (file && file != stdout)
            std::fclose(file);
    }
};

// What the session installs globally, put back however the run ends. The display backend goes while the
// platform's state lives: torn down with the static objects it would reach what they already freed.
struct TInstalled {
    bool Display = false;
    // The windows of a run are drawn with real fonts, at the display or into its pictures: they are laid out
    // with them too.
    const TTextMetricsScope Metrics{TTextMetrics::DrawingFonts};
    ~TInstalled()
    {
        Application->OnException = nullptr;
        SetUser(nullptr);
        if (Display) {
            Application->ProcessMessages();
            SetWindowBackend(nullptr);
        }
    }
};

// The module may keep the host object after the run; the log, the user and the pick dialogs it reaches go with
// the run.
struct TDetached {
    TScriptHostObject& Host;
    ~TDetached()
    {
        Host.OnStartProgram = nullptr;
        Host.Services().OnLog = nullptr;
        Host.Services().SetAnswers(nullptr);
        Host.Detach();
    }
};

TCustomForm* FormOf(TDLLBaseController& controller)
{
    if (controller.IsFormFreed())
        return nullptr;
    return dynamic_cast<TCustomForm*>(FindControl(controller.GetFormHandle()));
}

// Modal: ShowFormModal runs its own loop. Otherwise the window is shown and the loop runs until the form is
// gone; headless, the host closes it once the script has ended.
void RunWindow(TDLLBaseController& controller, const THostSessionOptions& options, const TScriptRunner& runner,
               bool headless)
{
    if (options.Modal) {
        OleVariant result;
        controller.ShowFormModal(result);
        return;
    }
    controller.SetVisible(-1);
    while (!controller.IsFormFreed()) {
        Application->HandleMessage();
        if (controller.IsFormFreed())
            break;
        if (Application->Terminated())
            controller.CloseForm(true);
        else if (headless && runner.Drained())
            controller.CloseForm(false);
    }
    Application->ProcessMessages();
}

} // namespace

int RunHostSession(const THostSessionOptions& options)
{
    TScript script;
    try {
        if (!options.Script.empty())
            script = LoadScript(options.Script);
        else if (!options.SnapshotFolder.empty())
            script = ParseScript("snapshot window.png", "--snapshots");
    } catch (const EScriptError& e) {
        std::fprintf(stderr, "ParvikWorkCenter: %s\n", e.Message().c_str());
        return 2;
    }
    // Scripts run headless: at a display the loop waits for the person's input, and the script would never go on.
    const bool scripted = !script.Steps.empty() || !options.Script.empty();
    TInstalled installed;
    installed.Display = !scripted && options.Display && InstallDisplayBackendIfAvailable();
    const bool headless = !installed.Display;
    // The person at the display reads the window, not the log: it is written only when asked for.
    const bool logToStdout = options.LogFile.empty() && headless;
    std::unique_ptr<FILE, TFileClose> out(options.LogFile.empty() ? (logToStdout ? stdout : nullptr)
                                                                  : std::fopen(options.LogFile.c_str(), "w"));
    if (!out && !options.LogFile.empty()) {
        std::fprintf(stderr, "ParvikWorkCenter: cannot write the log %s\n", options.LogFile.c_str());
        return 2;
    }
    const TScriptUser::TLogLine log = [file = out.get()](const std::string& line) {
        if (!file)
            return;
        std::fprintf(file, "%s\n", line.c_str());
        std::fflush(file);
    };
    // The system's code page is the installation's: a BIG5 system converts (and patches) as BIG5 from the load on.
    LoadSystemCodePage();
    const std::string modulePath = ModulePath(options);
    std::string loadError;
    const TGetControllerProc getController = LoadModuleController(modulePath, loadError);
    if (!getController) {
        std::fprintf(stderr, "ParvikWorkCenter: %s\n", loadError.c_str());
        return 1;
    }

    // At a display the person there answers; headless the script's user does and says what it was shown.
    auto ownUser = std::make_unique<TScriptUser>(log);
    TScriptUser& user = *ownUser;
    if (headless) {
        SetUser(std::move(ownUser));
        Application->OnException = [&user](TObject*, Exception* e) {
            user.LogError(*e);
            Application->ShowException(*e);
        };
    } else {
        SetUser(std::make_unique<TDesktopUser>());
    }

    const DispatchPtr hostDispatch = MakeAutoObject<TScriptHostObject>(headless ? &user : nullptr);
    auto& host = static_cast<TScriptHostObject&>(*hostDispatch.Get());
    host.Services().OnLog = [&log](const AnsiString& line) { log(AnsiToUtf8(line)); };
    // Starts of programs the data root does not know, or the user may not run, are refused as the suite's host does.
    host.AnswerFromDataRoot = true;
    const TDetached detached{host};
    if (options.DependencyVersion)
        host.SetDependencyVersion(*options.DependencyVersion);
    // A program the user starts from the window (a link) opens in a window of its own beside it.
    TProgramWindows programs(host.Services(), {std::filesystem::path(modulePath).parent_path().string(),
                                               Variant(hostDispatch), Utf8ToAnsi(options.Database), options.Rights});
    host.OnStartProgram = [&programs](const TExecWorkCall& call) { return programs.Open(call); };
    // A print preview is a window of the host's, as any dialog: shown at a display, answered by the script.
    host.PrintService().OnPreview = [&host](TPrintJob& job) { ShowPrintPreview(job, host.PrintService()); };
    // At a display the pick windows are dialogs the person works in.
    if (!headless)
        host.Services().SetAnswers(std::make_shared<TPickDialogAnswers>(ValidatorRows(host)));

    TScriptRunner runner(std::move(script), user, host, log, options.SnapshotFolder);
    TControllerPtr controller(getController());
    user.SetMainForm([&controller] { return FormOf(*controller); });
    user.SetStepHook([&controller, &runner](TCustomForm*) {
        TCustomForm* form = FormOf(*controller);
        return form && runner.Step(*form);
    });
    controller->HostApp = Variant(hostDispatch);
    controller->OnNotify = [&log](Integer code, TObject*) { log("notify " + std::to_string(code)); };

    runner.RunPrelude();
    if (!LogInToServer(Utf8ToAnsi(options.User), options.PasswordFile, !headless)) {
        runner.WindowGone();
        return 1;
    }
    const Variant params = VarArrayOf({Utf8ToAnsi(options.User), Utf8ToAnsi(options.Company),
                                       Utf8ToAnsi(options.Database), 0, AnsiString()});
    try {
        if (controller->CreateForm(params) != 0) {
            std::fprintf(stderr, "ParvikWorkCenter: the module did not create its window\n");
            runner.WindowGone();
            return 1;
        }
    } catch (const Exception& e) {
        user.LogError(e);
        runner.WindowGone();
        throw;
    }
    controller->SetStartMode(options.Mode, options.Rights, Variant());
    const AnsiString startKey = options.StartKey ? Utf8ToAnsi(*options.StartKey) : AnsiString();
    controller->SetStartKey(VarArrayOf({AnsiString(), startKey}));
    RunWindow(*controller, options, runner, headless);
    programs.CloseAll();
    runner.WindowGone();
    log("result " + std::to_string(controller->ResultCode) + " " + AnsiToUtf8(DescribeVariant(controller->ResultValue)));
    controller.reset();
    // The library stays loaded: objects it made may still be referenced until the process ends.
    return !scripted || runner.Complete() ? 0 : 1;
}
