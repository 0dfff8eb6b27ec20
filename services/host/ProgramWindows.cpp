#include "services/host/ProgramWindows.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr Integer kNoLibrary = -1;
constexpr Integer kNotLoaded = -2;
constexpr Integer kNotCreated = -6;
constexpr Integer kBrowseMode = 0;

// A library named by a record is a file of the modules' folder: no folder part, no "." or "..".
bool IsPlainFileName(const AnsiString& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == AnsiString::npos;
}

} // namespace

TGetControllerProc LoadModuleController(const std::string& Library, std::string& Error)
{
    void* handle = dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        Error = "cannot load " + Library + ": " + (reason ? reason : "");
        return nullptr;
    }
    const auto getController = reinterpret_cast<TGetControllerProc>(dlsym(handle, GetControllerName));
    if (!getController)
        Error = Library + " has no " + GetControllerName;
    return getController;
}

void TControllerFree::operator()(TDLLBaseController* controller) const
{
    controller->Free();
}

struct TProgramWindows::TWindow {
    AnsiString Program;
    TControllerPtr Controller;
};

TProgramWindows::TProgramWindows(THostServices& Services, TProgramStartContext Context)
    : m_services(Services), m_context(std::move(Context))
{
}

TProgramWindows::~TProgramWindows()
{
    CloseAll();
}

std::string TProgramWindows::LibraryOf(const AnsiString& Program)
{
    auto query = m_services.Database().System().Prepare("SELECT MB013 FROM ZEBMB WHERE MB001 = ?");
    query->BindAll({Program});
    const AnsiString name = query->Step() ? Trim(query->AsText(0)) : AnsiString();
    if (!IsPlainFileName(name))
        return {};
    const std::filesystem::path file = std::filesystem::path(m_context.ModuleFolder) / name;
    std::error_code error;
    return std::filesystem::is_regular_file(file, error) ? file.string() : std::string();
}

Integer TProgramWindows::Open(const TExecWorkCall& Call)
{
    Sweep();
    const AnsiString program = UpperCase(Call.Program());
    const std::string library = LibraryOf(program);
    if (library.empty())
        return kNoLibrary;
    // A module loaded twice is the same module: the host's own window and this one share it.
    std::string error;
    const TGetControllerProc getController = LoadModuleController(library, error);
    if (!getController) {
        m_services.Log("program " + program + " not loaded: " + AnsiString(error));
        return kNotLoaded;
    }
    auto window = std::make_unique<TWindow>();
    window->Program = program;
    try {
        window->Controller.reset(getController());
        TDLLBaseController& controller = *window->Controller;
        controller.HostApp = m_context.HostApp;
        controller.OnNotify = [this, program](Integer code, TObject*) {
            m_services.Log("program " + program + " notify " + IntToStr(code));
        };
        // A window of its own, as the host's first: no host window above it.
        const Variant params =
            VarArrayOf({Call.WhoElement(0), Call.WhoElement(1), m_context.Database, 0, AnsiString()});
        if (controller.CreateForm(params) != 0)
            return kNotCreated;
        controller.SetStartMode(kBrowseMode, m_context.Rights, Variant());
        controller.SetStartKey(VarArrayOf({AnsiString(), VarToStr(Call.Params)}));
        controller.SetVisible(-1);
    } catch (const Exception& e) {
        m_services.Log("program " + program + " error: " + e.Message());
        return kNotCreated;
    }
    m_windows.push_back(std::move(window));
    return 0;
}

Integer TProgramWindows::Count() const
{
    return Integer(std::count_if(m_windows.begin(), m_windows.end(),
                                 [](const auto& window) { return !window->Controller->IsFormFreed(); }));
}

void TProgramWindows::Sweep()
{
    std::erase_if(m_windows, [](const auto& window) { return window->Controller->IsFormFreed(); });
}

void TProgramWindows::CloseAll()
{
    // Freeing a controller closes its window; the windows go in the order they came. A window may start another
    // while it closes, so the list is taken first.
    while (!m_windows.empty()) {
        std::vector<std::unique_ptr<TWindow>> windows = std::move(m_windows);
        m_windows.clear();
        windows.clear();
    }
}
