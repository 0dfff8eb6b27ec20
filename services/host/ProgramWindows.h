// The windows a host session opens beside its own when a module starts a program (ExecWork, mode 2): the
// program's library, named by its program record (ZEBMB.MB013, a plain file name in the folder of the host's
// modules), is loaded and its controller opens the program non-modally on the condition the start passed, with
// the session's user, company, database and rights. The answers are those of the suite's host:
//   0   the window is open
//   -1  the program has no library file the host can find
//   -2  the library does not load or has no GetController
//   -6  the program's window could not be created
// Each window's notifications go to the host's event log as "program <id> notify <code>". A window the user
// closes is freed at the next start or when the session ends, which closes every window still open.
#pragma once

#include "framework/host/DLLBaseCtrller.h"
#include "services/host/HostObject.h"

#include <memory>
#include <string>
#include <vector>

// The GetController of a module library, which is loaded and stays loaded (its objects may outlive any one
// window); null, with what went wrong in Error, when it does not load or exports none.
TGetControllerProc LoadModuleController(const std::string& Library, std::string& Error);

// The host's hold on a controller: freed, closing its window, however the host lets go of it.
struct TControllerFree {
    void operator()(TDLLBaseController* controller) const;
};
using TControllerPtr = std::unique_ptr<TDLLBaseController, TControllerFree>;

struct TProgramStartContext {
    std::string ModuleFolder; // the folder of the program libraries
    Variant HostApp;          // the host object each controller gets
    AnsiString Database;      // the company database of the session
    Integer Rights = 255;     // the session's rights mask
};

class TProgramWindows {
public:
    TProgramWindows(THostServices& Services, TProgramStartContext Context);
    ~TProgramWindows();
    TProgramWindows(const TProgramWindows&) = delete;
    TProgramWindows& operator=(const TProgramWindows&) = delete;

    // Opens the program of the start; answers as above.
    Integer Open(const TExecWorkCall& Call);
    // The windows open now.
    Integer Count() const;
    // Closes every window (as the host does when its own window closes) and frees the controllers.
    void CloseAll();

private:
    struct TWindow;
    // The library file of a program; empty when its record names none the host may load.
    std::string LibraryOf(const AnsiString& Program);
    // Frees the controllers whose form is gone.
    void Sweep();

    THostServices& m_services;
    TProgramStartContext m_context;
    std::vector<std::unique_ptr<TWindow>> m_windows;
};
