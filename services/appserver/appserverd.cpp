// appserverd: serves the application server "WiqIS01S.Class1" and the look-up server "TebrolS.Class1" over TCP,
// one server object per connection, until SIGTERM or SIGINT.
//
//   appserverd [--data-root DIR] [--address ADDR] [--port N] [--port-file FILE] [--foreground] [--version]
//
// The address and port come from the server settings file (TarvenorS.ini, [AppServer] ListenAddress and
// ListenPort; loopback and 2110 by default); the options override them. Port 0 takes a free port, which is
// written to the port file once the server listens.
#include "platform/com/SocketServer.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Windows.h"
#include "services/appserver/AppServerClasses.h"
#include "services/appserver/ServerLog.h"
#include "services/appserver/ServerSession.h"
#include "services/appserver/SessionTickets.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/ProgramVersion.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

const char* const kUsage =
    "usage: appserverd [--data-root DIR] [--address ADDR] [--port N] [--port-file FILE] [--foreground]\n"
    "                  [--version]\n"
    "\n"
    "Serves the application server WiqIS01S.Class1 and the look-up server TebrolS.Class1 over TCP until it\n"
    "receives SIGTERM or SIGINT. Address and port come from TarvenorS.ini, section [AppServer], keys\n"
    "ListenAddress and ListenPort (loopback, 2110); the options override them. Every connection logs in\n"
    "or presents a session ticket from a log-in (TicketLifetime, minutes, 720 by default). Clients on other\n"
    "computers must use TLS with the certificate and key TlsCertificate and TlsKey name (files in the server\n"
    "folder unless the names say otherwise; yrsetup --tls-certificate makes them); without them only clients\n"
    "on this computer are served. TlsOnLoopback=1 asks TLS of those too.\n"
    "\n"
    "  --data-root DIR   the data root; default: $YR_DATA_ROOT, else $XDG_DATA_HOME/yruk27c, else\n"
    "                    ~/.local/share/yruk27c\n"
    "  --address ADDR    listening address (numeric, or a name such as localhost)\n"
    "  --port N          listening port; 0 takes a free one\n"
    "  --port-file FILE  write the port listened on to FILE once listening\n"
    "  --foreground      also copy the log to standard error\n"
    "  --version         print the version and exit\n"
    "\n"
    "It stops at start, with exit status 1, when the data root has no system database or its settings, log or\n"
    "port file cannot be read or written.\n";

struct TOptions {
    std::optional<std::string> Address;
    std::optional<Integer> Port;
    std::string PortFile;
    bool Foreground = false;
};

int Usage(const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "appserverd: %s\n\n", problem.c_str());
    std::fputs(kUsage, problem.empty() ? stdout : stderr);
    return problem.empty() ? 0 : 2;
}

// Parses the command line; answers the exit code when the program should stop at once.
std::optional<int> ParseOptions(int argc, char** argv, TOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return Usage("");
        if (arg == "--version")
            return PrintProgramVersion("appserverd");
        if (arg == "--foreground") {
            options.Foreground = true;
            continue;
        }
        if (arg != "--data-root" && arg != "--address" && arg != "--port" && arg != "--port-file")
            return Usage("unknown option " + arg);
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            return Usage(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--data-root") {
            SetDataRoot(value);
        } else if (arg == "--address") {
            options.Address = value;
        } else if (arg == "--port-file") {
            options.PortFile = value;
        } else {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || port < 0 || port > 65535)
                return Usage("--port needs a number from 0 to 65535");
            options.Port = Integer(port);
        }
    }
    return std::nullopt;
}

// Test-only: "TestExitAfterStatements=n" in [AppServer] ends the process at once after the n-th row-changing
// statement of an apply, before it commits, as a crash or a power cut would.
void InstallTestExit(Integer statements)
{
    if (statements <= 0)
        return;
    AppServerLog(Format("Test setting: the process ends after statement %d of an apply", {statements}));
    SetCompanyStatementWatcher([statements](Int64 n) {
        if (n == statements)
            _exit(75);
    });
}

// The server's TLS certificate and key (TlsCertificate, TlsKey: files in the server folder unless the names
// say otherwise); without them only loopback clients are served. TlsOnLoopback=1 asks TLS of those too.
void ConfigureTls(TSocketDispatcher& dispatcher, TCustomIniFile& settings)
{
    const AnsiString certificate = Trim(settings.ReadString("AppServer", "TlsCertificate", ""));
    const AnsiString key = Trim(settings.ReadString("AppServer", "TlsKey", ""));
    dispatcher.TlsOnLoopback = settings.ReadBool("AppServer", "TlsOnLoopback", false);
    if (certificate.empty() != key.empty())
        throw Exception("TarvenorS.ini [AppServer] needs both TlsCertificate and TlsKey, or neither");
    if (certificate.empty()) {
        if (dispatcher.TlsOnLoopback)
            throw Exception("TarvenorS.ini [AppServer] asks TLS on loopback (TlsOnLoopback) but names no "
                            "TlsCertificate and TlsKey");
        AppServerLog("No TLS certificate (TarvenorS.ini [AppServer] TlsCertificate, TlsKey): only clients on "
                     "this computer are served");
        return;
    }
    dispatcher.Tls = TTlsContext::ForServer(SettingsFileName(ServerFolder(), certificate),
                                            SettingsFileName(ServerFolder(), key));
    AppServerLog(Format("TLS with the certificate %s, required from other computers%s",
                        {certificate, AnsiString(dispatcher.TlsOnLoopback ? " and on loopback" : "")}));
}

void ConfigureDispatcher(TSocketDispatcher& dispatcher, const TOptions& options)
{
    TMemIniFile settings(ServerFolder() + "TarvenorS.ini");
    dispatcher.Port = DefaultServerPort;
    dispatcher.LoadSettings(settings, "AppServer");
    dispatcher.Address = settings.ReadString("AppServer", "ListenAddress", dispatcher.Address);
    dispatcher.Port = settings.ReadInteger("AppServer", "ListenPort", dispatcher.Port);
    if (options.Address)
        dispatcher.Address = Utf8ToAnsi(*options.Address, 936);
    if (options.Port)
        dispatcher.Port = *options.Port;
    InstallTestExit(settings.ReadInteger("AppServer", "TestExitAfterStatements", 0));
    ConfigureTls(dispatcher, settings);
    dispatcher.OnLog = [](const AnsiString& line) { AppServerLog(line); };
    // Every connection says who it is with a session ticket from the log-in.
    const Int64 lifetime = settings.ReadInteger("AppServer", "TicketLifetime", DefaultTicketLifetime / 60) * Int64(60);
    dispatcher.CheckTicket = [](const AnsiString& ticket) { return SessionTicketUser(ticket); };
    dispatcher.Login = [lifetime](const AnsiString& user, const AnsiString& password) {
        return LogInUser(user, password, lifetime);
    };
    dispatcher.AddClass(AppServerProgID);
    dispatcher.AddClass(LookupServerProgID);
}

// A supervisor waits for the port file: one that cannot be written stops the server at once.
void WritePortFile(const std::string& file, Integer port)
{
    if (file.empty())
        return;
    // Written whole under another name first, so a reader never sees half a number.
    const std::string temporary = file + ".tmp";
    std::ofstream out(temporary, std::ios::trunc);
    if (out)
        out << port << "\n";
    out.close();
    if (!out)
        throw Exception("cannot write the port file " + temporary + ": " + std::strerror(errno));
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        throw Exception("cannot write the port file " + file + ": " + std::strerror(error));
    }
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    if (const std::optional<int> exitCode = ParseOptions(argc, argv, options))
        return *exitCode;

    // The signals that stop the server are taken by sigwait below; the threads started from here inherit the
    // mask, so none of them is interrupted by them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    SetAppServerLogEcho(options.Foreground);
    try {
        RequireSystemDatabase();
        CheckDataRootSchemas();
        CheckAppServerLog();
    } catch (const Exception& e) {
        // Not logged: the data root is none, or the log is what cannot be written.
        std::fprintf(stderr, "appserverd: %s\n", OperatorMessage(e).c_str());
        return 1;
    }
    try {
        RegisterAppServerClasses();
        TSocketDispatcher dispatcher;
        ConfigureDispatcher(dispatcher, options);
        dispatcher.Open();
        AppServerLog(Format("appserverd %d listening on %s:%d (data root %s)",
                            {Integer(getpid()), dispatcher.Address, dispatcher.BoundPort(), DataRoot()}));
        WritePortFile(options.PortFile, dispatcher.BoundPort());

        int received = 0;
        sigwait(&stop, &received);
        AppServerLog(Format("appserverd stopping on signal %d", {received}));
        // Statements still running would hold the connections' threads, and the stop, for as long as they run.
        StopAllSessionWork();
        dispatcher.Close();
        AppServerLog("appserverd stopped");
        return 0;
    } catch (const Exception& e) {
        AppServerLog("appserverd: " + e.Message());
        std::fprintf(stderr, "appserverd: %s\n", OperatorMessage(e).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "appserverd: %s\n", e.what());
    }
    return 1;
}
