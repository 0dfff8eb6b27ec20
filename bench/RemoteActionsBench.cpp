// What a user's actions in the module's window cost with the application server across a network: the host runs
// the window in this process as a person's script drives it, reaching appserverd over TCP through
// tools/latency-proxy, which delays each chunk by the delay given each way (no proxy at 0 ms). For each action it
// prints the calls from the client to the server (each a round trip) and the median time, both less those of the
// run it builds on (the open alone, or the open with the browse page shown), so each figure is the action's own;
// the open's less the host's log-in, timed alone just before it. Each difference is taken within a round, and the
// median of the rounds printed.
//
//   RemoteActionsBench [--runs N] [--delays MS,MS,...] [--levels N] [--calls]
//
// Two data roots of its own, each with its own appserverd: the demo levels (the actions), and N levels more
// (1,000,000 unless told; the open and the browse grid scrolled). --calls prints the calls of each run by member.
#include "BenchHostSession.h"
#include "BenchTiming.h"
#include "platform/com/ComObj.h"
#include "platform/com/Sconnect.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "services/db/Database.h"
#include "services/host/ScriptSession.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"
#include "services/setup/UserPasswords.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const kPassword = "bench-Pass1";

// A child process, ended with SIGTERM when it goes.
class TChild {
public:
    TChild() = default;
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    ~TChild() { Stop(); }

    // Starts the program; its standard output goes to the pipe read by ReadLine when captured.
    void Start(std::vector<std::string> args, bool capture)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int fds[2] = {-1, -1};
        if (capture) {
            if (pipe(fds) != 0)
                std::abort();
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            std::fprintf(stderr, "cannot start %s\n", argv[0]);
            std::exit(1);
        }
        posix_spawn_file_actions_destroy(&actions);
        if (capture) {
            close(fds[1]);
            m_out = fdopen(fds[0], "r");
        }
    }

    std::string ReadLine()
    {
        char line[256] = {};
        if (!m_out || !std::fgets(line, sizeof line, m_out))
            return "";
        return line;
    }

    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_out)
            std::fclose(m_out);
        m_out = nullptr;
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

struct TRoot {
    std::filesystem::path Folder;
    TChild Server;
    int ServerPort = 0;
};

// Static, so that their servers are stopped on any exit.
TRoot demo, large;

void UseRoot(const TRoot& root)
{
    SetDataRoot(root.Folder.string());
    SetRegistryFolder("");
}

// A data root with the demo levels and, when asked, that many more, and its appserverd listening.
void SetUp(TRoot& root, const std::string& bin, int levels)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "yr_remote_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    root.Folder = pattern;
    UseRoot(root);
    TDataRootOptions options;
    options.LibraryFolder = bin;
    SetUpDataRoot(options);
    SetUserPassword(*OpenSystemDatabase(), DemoUserID, kPassword);
    std::ofstream((root.Folder / "password").string()) << kPassword << "\n";
    if (levels > 0) {
        const std::unique_ptr<DbConnection> db = OpenCompanyDatabase(DemoDatabase);
        db->Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                    "INSERT INTO YRUMK (MK001, MK002, FLAG, CREATE_DATE, USR_GROUP, CREATOR, COMPANY) "
                    "SELECT printf('L%07d', i), printf('level L%07d', i), 1, '20240611', 'G01', 'VK', 'KYUcbk98' "
                    "FROM n",
                    {DbValue(levels)});
    }
    const std::string portFile = (root.Folder / "appserverd.port").string();
    root.Server.Start({bin + "/appserverd", "--data-root", root.Folder.string(), "--address", "localhost", "--port",
                       "0", "--port-file", portFile},
                      false);
    for (int i = 0; i < 1500 && root.ServerPort == 0; ++i) {
        std::ifstream in(portFile);
        if (!(in >> root.ServerPort))
            usleep(10000);
    }
    if (root.ServerPort == 0) {
        std::fprintf(stderr, "appserverd did not start on %s\n", root.Folder.c_str());
        std::exit(1);
    }
}

// The client folder's settings name the server at that port of localhost (over TCP, no TLS on loopback).
void PointClientAt(const TRoot& root, int port)
{
    UseRoot(root);
    TIniFile settings(ClientFolder() + "TarvenorC.ini");
    settings.WriteString("Server Information", "ComputerName", "localhost");
    settings.WriteInteger("Server Information", "ServerPort", port);
}

struct TAction {
    std::string Name;
    std::string Script; // %N is replaced by the run's number
    std::string Base;   // the action this one builds on; empty: none
    bool Large = false; // on the root with the many levels
};

const std::vector<TAction>& Actions()
{
    static const std::vector<TAction> actions = {
        {"open (window shown, closed)", "", "", false},
        {"open, many levels", "", "", true},
        {"last record", "click btnLast\n", "open (window shown, closed)", false},
        {"last record, many levels", "click btnLast\n", "open, many levels", true},
        {"browse page", "focus pgHead\nkey Ctrl+Tab\nfocus gdHead\n", "open (window shown, closed)", false},
        {"browse page, many levels", "focus pgHead\nkey Ctrl+Tab\nfocus gdHead\n", "open, many levels", true},
        {"browse grid 10 pages down, many levels",
         "focus pgHead\nkey Ctrl+Tab\nfocus gdHead\nkey PgDn\nkey PgDn\nkey PgDn\nkey PgDn\nkey PgDn\nkey PgDn\n"
         "key PgDn\nkey PgDn\nkey PgDn\nkey PgDn\n",
         "browse page, many levels", true},
        {"query dialog, OK without a condition", "in-dialog click BBOK\nclick btnQuery\n",
         "open (window shown, closed)", false},
        {"add + save (then cancel the next)",
         "click btnAdd\nfocus cboMK001\nkey Home\nkey Shift+End\ntype Z%N\nkey Tab\ntype remark\nclick btnOK\n"
         "click btnCancel\n",
         "open (window shown, closed)", false},
        {"edit + save (a range's remark)",
         "click btnEdit\nkey Ctrl+Down\ncell gdBody1 1 ML005\ntype r%N\nclick btnOK\n",
         "open (window shown, closed)", false},
        {"delete (the last level, added above)", "click btnLast\nanswer OK\nclick btnDelete\n", "last record",
         false},
        {"find in the browse grid",
         "focus pgHead\nkey Ctrl+Tab\nfocus gdHead\nin-dialog focus cbbText\nin-dialog type Y2\n"
         "in-dialog click btnNext\nin-dialog click btnClose\nclick mnSearch\n",
         "browse page", false},
    };
    return actions;
}

struct TResult {
    std::vector<double> Ms;
    std::vector<double> Calls;
    std::map<std::string, Int64> LastByMember;
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void RunAction(const TRoot& root, const std::string& bin, const TAction& action, int run, TResult& result)
{
    UseRoot(root);
    const std::string script = (root.Folder / "action.script").string();
    std::ofstream(script) << Replace(action.Script, "%N", std::to_string(run));
    THostSessionOptions options = bench::DemoHostSession(root.Folder, bin, script, "action.log");
    options.PasswordFile = (root.Folder / "password").string();
    ResetAppServerCalls();
    const double start = bench::Now();
    const int status = RunHostSession(options);
    const double ms = (bench::Now() - start) * 1000;
    const TAppServerCalls calls = AppServerCalls();
    std::ifstream log(options.LogFile);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // A run that failed: the script, an error, or the boxes of a failed delete (000007) or save (000008).
    const auto has = [&](const char* what) { return text.find(what) != std::string::npos; };
    if (status != 0 || has("script-error") || has("error class=") || has("code=000007") || has("code=000008")) {
        std::fprintf(stderr, "%s did not run (status %d):\n%s\n", action.Name.c_str(), status, text.c_str());
        std::exit(1);
    }
    result.Ms.push_back(ms);
    result.Calls.push_back(double(calls.Total));
    result.LastByMember = calls.ByMember;
}

std::string LogInName(const TAction& action) { return "log-in before " + action.Name; }

// The log-in the host does before the module starts (the server checks the password's slow hash), timed alone.
void TimeLogIn(const TRoot& root, int port, TResult& result)
{
    UseRoot(root);
    ResetAppServerCalls();
    const double start = bench::Now();
    RequestSessionTicket("localhost", port, DemoUserID, kPassword);
    result.Ms.push_back((bench::Now() - start) * 1000);
    result.Calls.push_back(double(AppServerCalls().Total));
}

std::vector<double> ParseDelays(const char* text)
{
    std::vector<double> delays;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        delays.push_back(std::atof(item.c_str()));
    return delays;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    int levels = 1000000;
    bool byMember = false;
    std::vector<double> delays = {0, 2, 20};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--calls") == 0)
            byMember = true;
        else if (i + 1 < argc && std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--levels") == 0)
            levels = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--delays") == 0)
            delays = ParseDelays(argv[++i]);
    }
    const std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    SetProgramFileName(AnsiString(bin + "/ParvikWorkCenter"));
    const std::string proxy = std::string(YR_SOURCE_DIR) + "/tools/latency-proxy";

    SetUp(demo, bin, 0);
    SetUp(large, bin, levels);

    for (const double delay : delays) {
        TChild demoProxy, largeProxy;
        int ports[2] = {demo.ServerPort, large.ServerPort};
        if (delay > 0) {
            TChild* proxies[2] = {&demoProxy, &largeProxy};
            const int targets[2] = {demo.ServerPort, large.ServerPort};
            for (int p = 0; p < 2; ++p) {
                proxies[p]->Start({"/usr/bin/env", "python3", proxy, "0", std::to_string(targets[p]),
                                   std::to_string(delay)},
                                  true);
                const std::string line = proxies[p]->ReadLine();
                if (line.rfind("listening on ", 0) != 0) {
                    std::fprintf(stderr, "the proxy did not start\n");
                    return 1;
                }
                ports[p] = std::atoi(line.c_str() + std::strlen("listening on "));
            }
        }
        PointClientAt(demo, ports[0]);
        PointClientAt(large, ports[1]);

        std::map<std::string, TResult> results;
        // The first open loads the module and the fonts for every run after it.
        RunAction(demo, bin, Actions()[0], 0, results["warm-up"]);
        static int run = 0;
        for (int r = 0; r < runs; ++r) {
            ++run;
            for (const TAction& action : Actions()) {
                const TRoot& root = action.Large ? large : demo;
                if (action.Base.empty())
                    TimeLogIn(root, ports[action.Large ? 1 : 0], results[LogInName(action)]);
                RunAction(root, bin, action, run, results[action.Name]);
            }
        }

        std::printf("\n%g ms each way (%s), medians of %d interleaved runs; the action's own calls and time\n",
                    delay, delay > 0 ? "through tools/latency-proxy" : "loopback, no proxy", runs);
        for (const TAction& action : Actions()) {
            const TResult& result = results[action.Name];
            // Less the log-in (timed on its own in the same round) or the run the action builds on.
            const TResult& base = action.Base.empty() ? results[LogInName(action)] : results[action.Base];
            std::vector<double> calls, ms;
            for (std::size_t r = 0; r < result.Ms.size() && r < base.Ms.size(); ++r) {
                calls.push_back(result.Calls[r] - base.Calls[r]);
                ms.push_back(result.Ms[r] - base.Ms[r]);
            }
            std::printf("  %-44s %5.0f calls %9.1f ms\n", action.Name.c_str(), bench::Median(calls), bench::Median(ms));
            if (byMember) {
                std::string members;
                for (const auto& [name, count] : result.LastByMember)
                    members += " " + name + "=" + std::to_string(count);
                std::printf("      whole run:%s\n", members.c_str());
            }
        }
        std::fflush(stdout);
    }
    ResetEnvironment();
    for (TRoot* root : {&demo, &large}) {
        root->Server.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(root->Folder, ignored);
    }
    return 0;
}
