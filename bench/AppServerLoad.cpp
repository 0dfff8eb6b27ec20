// Load test of the application server: 1 client, then N clients (16 by default) at once, each its own process
// with its own TCP connection to one appserverd on loopback, each saving L inspection levels (200) with K lines
// (10) as one delta per level and reading every level back after its save. The two phases alternate R times
// (3); it reports the median saves per second of each and their ratio, and checks, in the clients and
// afterwards in the database, that no saved level or line was lost or changed. A phase is timed from the moment
// all its clients are connected until the last one is done.
//
//   AppServerLoad [--clients N] [--levels L] [--lines K] [--rounds R] [--database ADDRESS]
//                 [--sync-every-commit 0|1] [--keep]
//
// It makes a data root of its own under the temporary folder (removed afterwards unless --keep) and starts the
// appserverd that lies beside it. --database keeps the databases on a PostgreSQL server (the address of a
// database, as yrsetup --database takes it: an empty one, or one an earlier run used, whose levels of this program
// are removed first). --sync-every-commit sets the server's [DBE Setting] SyncEveryCommit (1,
// waiting for the disk at every commit, unless told). Each phase prints the processor time per save of the server, the
// clients (their start, before the phase's clock, apart) and, when the PostgreSQL server runs on this machine and its
// user may read its data folder's name, the database server's processes, with the server's page faults and the
// clients' context switches; at the end, what that time allows on the cores this program may use.
#include "platform/com/ComObj.h"
#include "platform/com/Sconnect.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Windows.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"
#include "services/setup/UserPasswords.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TOptions {
    int Clients = 16;
    int Levels = 200;
    int Lines = 10;
    int Rounds = 3;
    std::string Database;
    int SyncEveryCommit = 1;
    bool Keep = false;
};

struct TClientReport {
    int Saved = 0;
    int ReadBack = 0;
    int Failures = 0;
    double Seconds = 0;
    double StartCpuSeconds = 0; // the processor time of its start: forked, connected and logged in
};

const char kKeyDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kKeyBase = 62;
const char* const kPassword = "load-Pass-1";

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double OwnCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double Clock()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The level codes are two characters (YRUMK.MK001 is VARCHAR(2)): one per client and level.
AnsiString LevelCode(int client, int level, int levels)
{
    const int k = client * levels + level;
    return AnsiString{kKeyDigits[k / kKeyBase], kKeyDigits[k % kKeyBase]};
}

AnsiString Remark(int client, int level) { return "load " + std::to_string(client) + "/" + std::to_string(level); }

double LineStart(int line) { return line * 100 + 1; }

std::filesystem::path Beside(const char* name)
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

// A process's processor time so far, in seconds; with its children's that it waited for when asked. Its parent
// process's id goes to parent, its minor page faults (all its threads', ended ones too) to faults.
double ProcessCpuSeconds(pid_t pid, bool children, pid_t* parent = nullptr, double* faults = nullptr)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int n = 3; fields >> field && n <= 17; ++n) {
        if (n == 4 && parent)
            *parent = pid_t(std::atol(field.c_str()));
        if (n == 10 && faults)
            *faults = std::atof(field.c_str());
        if (n == 14 || n == 15 || (children && n >= 16))
            ticks += std::atof(field.c_str());
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The processor time of a PostgreSQL server on this machine: its main process, the processes it ended and waited
// for, and those it runs now. 0 where the server's data folder cannot be read here (another machine).
class TDatabaseServer {
public:
    explicit TDatabaseServer(const std::string& dataFolder)
    {
        std::ifstream pidFile(dataFolder + "/postmaster.pid");
        pidFile >> m_pid;
    }
    bool Known() const { return m_pid > 0; }
    double CpuSeconds() const
    {
        if (m_pid <= 0)
            return 0;
        double total = ProcessCpuSeconds(m_pid, true);
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            pid_t parent = 0;
            const double seconds = ProcessCpuSeconds(pid_t(std::atol(name.c_str())), false, &parent);
            if (parent == m_pid)
                total += seconds;
        }
        return total;
    }

private:
    pid_t m_pid = 0;
};

// The cores this process may run on.
long UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : sysconf(_SC_NPROCESSORS_ONLN);
}

class TDaemon {
public:
    bool Start(const std::string& root)
    {
        const std::string portFile = root + "/appserverd.port";
        std::vector<std::string> args = {Beside("appserverd").string(), "--data-root", root, "--address",
                                         "localhost", "--port", "0", "--port-file", portFile};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        for (int i = 0; i < 1500; ++i) {
            std::ifstream in(portFile);
            if (in >> m_port)
                return true;
            usleep(10000);
        }
        return false;
    }
    int Port() const { return m_port; }
    // The processor time the daemon has used so far, in seconds.
    double CpuSeconds() const { return ProcessCpuSeconds(m_pid, false); }
    // Its minor page faults so far: a fresh page costs one.
    double PageFaults() const
    {
        double faults = 0;
        ProcessCpuSeconds(m_pid, false, nullptr, &faults);
        return faults;
    }
    int Stop()
    {
        int status = 0;
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        return status;
    }
    ~TDaemon() { Stop(); }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// One client's session: its connection, the header dataset and its nested lines.
class TLoadClient {
public:
    TLoadClient(int port, int client, const TOptions& options) : m_client(client), m_options(options)
    {
        m_owner.reset(new TComponent(nullptr));
        m_connection = new TSocketConnection(m_owner.get());
        m_connection->SetHost("localhost");
        m_connection->SetPort(port);
        m_connection->SetServerName("WiqIS01S.Class1");
        m_connection->Open();
        const Variant server = m_connection->AppServer();
        const Variant params = VarArrayOf({Variant("YRUK27"), Variant("VK"), Variant("KYUcbk98"),
                                           Variant("KYUcbk98"), Variant("True"), Variant("True")});
        if (OleCall(server, "Connect", {params}).AsInteger() != 0)
            throw Exception("Connect refused");
        m_main = new TClientDataSet(m_owner.get());
        m_main->SetProviderName("pvdMain");
        m_main->SetAppServer(server);
        m_body = new TClientDataSet(m_owner.get());
    }

    TClientReport Run()
    {
        TClientReport report;
        const double start = Clock();
        Open("1=0");
        for (int level = 0; level < m_options.Levels; ++level) {
            if (Save(level))
                ++report.Saved;
            else
                ++report.Failures;
            if (ReadBack(level))
                ++report.ReadBack;
            else
                ++report.Failures;
        }
        report.Seconds = Clock() - start;
        return report;
    }

private:
    void Open(const AnsiString& where)
    {
        m_body->Close();
        m_main->Close();
        m_main->DataRequest(VarArrayOf({Variant(where), Variant(AnsiString())}));
        m_main->Open();
        m_body->SetDataSetField(static_cast<TDataSetField*>(m_main->FieldByName("qryBody")));
        m_body->Open();
    }

    void Stamp(TDataSet* dataSet, const char* keyField, const AnsiString& code)
    {
        dataSet->FieldByName(keyField)->SetAsString(code);
        dataSet->FieldByName("COMPANY")->SetAsString("KYUcbk98");
        dataSet->FieldByName("CREATOR")->SetAsString("VK");
        dataSet->FieldByName("USR_GROUP")->SetAsString("G01");
        dataSet->FieldByName("CREATE_DATE")->SetAsString("20240101");
        dataSet->FieldByName("FLAG")->SetAsInteger(1);
    }

    bool Save(int level)
    {
        const AnsiString code = LevelCode(m_client, level, m_options.Levels);
        m_main->Append();
        Stamp(m_main, "MK001", code);
        m_main->FieldByName("MK002")->SetAsString(Remark(m_client, level));
        for (int line = 0; line < m_options.Lines; ++line) {
            m_body->Append();
            Stamp(m_body, "ML001", code);
            m_body->FieldByName("ML002")->SetAsFloat(LineStart(line));
            m_body->FieldByName("ML003")->SetAsFloat(LineStart(line) + 99);
            m_body->FieldByName("ML004")->SetAsString("SQRT([N] ) + 1");
            m_body->Post();
        }
        m_main->Post();
        return m_main->ApplyUpdates(0) == 0 && m_main->ChangeCount() == 0;
    }

    bool ReadBack(int level)
    {
        const AnsiString code = LevelCode(m_client, level, m_options.Levels);
        Open("YRUMK.MK001 = '" + code + "'");
        if (m_main->RecordCount() != 1 || m_main->FieldByName("MK002")->AsString() != Remark(m_client, level))
            return false;
        int line = 0;
        for (m_body->First(); !m_body->Eof(); m_body->Next(), ++line)
            if (m_body->FieldByName("ML002")->AsFloat() != LineStart(line))
                return false;
        return line == m_options.Lines;
    }

    struct TFree {
        void operator()(TComponent* c) const { c->Free(); }
    };
    std::unique_ptr<TComponent, TFree> m_owner;
    TSocketConnection* m_connection = nullptr;
    TClientDataSet* m_main = nullptr;
    TClientDataSet* m_body = nullptr;
    int m_client;
    const TOptions& m_options;
};

// Runs one client in a child process; its report comes back through the pipe, after one byte that says it has
// connected (or failed to). It starts saving when the go pipe closes, so that the phase times the saves of all
// clients at once, not how long the processes took to start and log in one after another.
pid_t StartClient(int port, int client, const TOptions& options, const int go[2], int& readEnd)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid != 0) {
        close(fds[1]);
        readEnd = fds[0];
        return pid;
    }
    close(fds[0]);
    close(go[1]);
    bool ready = false;
    const auto signalReady = [&] {
        const char byte = 1;
        ready = ready || write(fds[1], &byte, 1) == 1;
    };
    TClientReport report;
    try {
        TLoadClient load(port, client, options);
        const double startCpu = OwnCpuSeconds();
        signalReady();
        char byte = 0;
        while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
        report = load.Run();
        report.StartCpuSeconds = startCpu;
    } catch (const Exception& e) {
        std::fprintf(stderr, "client %d: %s\n", client, AnsiToUtf8(e.Message(), 936).c_str());
        report.Failures = options.Levels * 2;
    } catch (...) {
        // Never past here: the parent's frames (its daemon, its data root) are not this process's to undo.
        std::fprintf(stderr, "client %d failed\n", client);
        report.Failures = options.Levels * 2;
    }
    if (!ready)
        signalReady();
    const ssize_t written = write(fds[1], &report, sizeof report);
    _exit(written == sizeof report && report.Failures == 0 ? 0 : 1);
}

// Every level of every client in the database, with its remark and its lines.
int MissingInDatabase(int clients, const TOptions& options)
{
    auto db = OpenCompanyDatabase("KYUcbk98");
    int missing = 0;
    auto header = db->Prepare("SELECT MK002 FROM YRUMK WHERE MK001 = ?");
    auto lines = db->Prepare("SELECT COUNT(*), SUM(ML002) FROM YRUML WHERE ML001 = ?");
    double expectedSum = 0;
    for (int line = 0; line < options.Lines; ++line)
        expectedSum += LineStart(line);
    for (int client = 0; client < clients; ++client) {
        for (int level = 0; level < options.Levels; ++level) {
            const AnsiString code = LevelCode(client, level, options.Levels);
            header->Bind(1, code);
            const bool found = header->Step() && header->AsText(0) == Remark(client, level);
            header->Reset();
            lines->Bind(1, code);
            const bool whole = lines->Step() && lines->AsInt64(0) == options.Lines && lines->AsFloat(1) == expectedSum;
            lines->Reset();
            if (!found || !whole)
                ++missing;
        }
    }
    return missing;
}

// The levels a phase saved go again, so that the next phase starts from the same empty tables.
void ClearLevels()
{
    auto db = OpenCompanyDatabase("KYUcbk98");
    DbTransaction transaction(*db);
    db->Execute("DELETE FROM YRUML");
    db->Execute("DELETE FROM YRUMK");
    transaction.Commit();
}

// One phase: `clients` client processes at once against the running daemon, checked afterwards in the database.
struct TPhase {
    double SavesPerSecond = 0;
    double CpuMsPerSave = 0; // the server's, the clients' and the database server's where it is known
    bool Ok = false;
};

TPhase RunPhase(const TDaemon& daemon, const TDatabaseServer& database, int clients, const TOptions& options)
{
    const int port = daemon.Port();
    const double connecting = Clock();
    int go[2];
    if (pipe(go) != 0)
        std::exit(1);
    std::vector<std::pair<pid_t, int>> started;
    for (int client = 0; client < clients; ++client) {
        int readEnd = -1;
        const pid_t pid = StartClient(port, client, options, go, readEnd);
        started.emplace_back(pid, readEnd);
    }
    close(go[0]);
    for (const auto& [pid, readEnd] : started) {
        char byte = 0;
        if (read(readEnd, &byte, 1) != 1)
            std::fprintf(stderr, "a client ended before it connected\n");
    }
    const double start = Clock();
    const double serverCpuBefore = daemon.CpuSeconds();
    const double serverFaultsBefore = daemon.PageFaults();
    const double databaseCpuBefore = database.CpuSeconds();
    close(go[1]);
    TClientReport total;
    double clientCpu = 0;
    double clientStartCpu = 0;
    double clientSwitches = 0;
    double clientFaults = 0;
    double slowest = 0;
    for (const auto& [pid, readEnd] : started) {
        TClientReport report;
        if (read(readEnd, &report, sizeof report) != sizeof report)
            report.Failures = options.Levels * 2;
        close(readEnd);
        rusage usage{};
        wait4(pid, nullptr, 0, &usage);
        clientCpu += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        clientStartCpu += report.StartCpuSeconds;
        clientSwitches += double(usage.ru_nvcsw + usage.ru_nivcsw);
        clientFaults += double(usage.ru_minflt);
        total.Saved += report.Saved;
        total.ReadBack += report.ReadBack;
        total.Failures += report.Failures;
        slowest = std::max(slowest, report.Seconds);
    }
    const double elapsed = Clock() - start;
    const double serverCpu = daemon.CpuSeconds() - serverCpuBefore;
    const double serverFaults = daemon.PageFaults() - serverFaultsBefore;
    const double databaseCpu = database.CpuSeconds() - databaseCpuBefore;
    const int missing = MissingInDatabase(clients, options);
    const int expected = clients * options.Levels;
    TPhase phase;
    phase.SavesPerSecond = total.Saved / elapsed;
    phase.Ok = total.Failures == 0 && missing == 0 && total.Saved == expected;
    std::printf("%2d clients: %.2f s (slowest client %.2f s; starting and connecting them before %.2f s), %.0f "
                "saves/s, %.0f save+read round trips/s; failures %d, missing or changed in the database %d\n",
                clients, elapsed, slowest, start - connecting, phase.SavesPerSecond,
                (total.Saved + total.ReadBack) / elapsed, total.Failures, missing);
    // Equal processor time per save at 1 and N clients means the clients cost nothing of each other: then only
    // the free cores limit the N-client figure.
    // The server's and the database server's time is counted from the phase's start: the clients' start (before
    // it) is told apart and left out of the sums.
    const double clientCallCpu = std::max(0.0, clientCpu - clientStartCpu);
    if (total.Saved > 0) {
        std::printf("            processor time per save and read: server %.2f ms, clients %.2f ms (and their start "
                    "%.2f ms)",
                    serverCpu * 1000 / total.Saved, clientCallCpu * 1000 / total.Saved,
                    clientStartCpu * 1000 / total.Saved);
        if (database.Known())
            std::printf(", database server %.2f ms", databaseCpu * 1000 / total.Saved);
        std::printf("; cores busy on average: %.1f\n", (serverCpu + clientCallCpu + databaseCpu) / elapsed);
        std::printf("            per save and read: the server's page faults %.1f; the clients' context switches "
                    "%.1f, page faults %.1f (with their start)\n",
                    serverFaults / total.Saved, clientSwitches / total.Saved, clientFaults / total.Saved);
        phase.CpuMsPerSave = (serverCpu + clientCallCpu + databaseCpu) * 1000 / total.Saved;
    }
    ClearLevels();
    return phase;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool ParseOptions(int argc, char** argv, TOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep") {
            options.Keep = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        if (arg == "--database") {
            options.Database = argv[++i];
            continue;
        }
        const int value = std::atoi(argv[++i]);
        if (arg == "--sync-every-commit" && (value == 0 || value == 1)) {
            options.SyncEveryCommit = value;
            continue;
        }
        if (value <= 0)
            return false;
        if (arg == "--clients")
            options.Clients = value;
        else if (arg == "--levels")
            options.Levels = value;
        else if (arg == "--lines")
            options.Lines = value;
        else if (arg == "--rounds")
            options.Rounds = value;
        else
            return false;
    }
    return options.Clients * options.Levels <= kKeyBase * kKeyBase;
}

// Runs the rounds against a daemon of its own, which stops however the run ends; the exit code.
int RunLoad(const TOptions& options, const std::string& root)
{
    TDaemon daemon;
    if (!daemon.Start(root)) {
        std::fprintf(stderr, "appserverd did not start\n");
        return 1;
    }
    // The clients are forked from here: they present the ticket of this log-in.
    SetSessionTicket(RequestSessionTicket("localhost", daemon.Port(), "VK", kPassword));
    std::printf("1 and %d clients, interleaved %d times, each client saving %d levels of %d lines (one "
                "delta per level) and reading each back, over loopback TCP; SyncEveryCommit=%d\n",
                options.Clients, options.Rounds, options.Levels, options.Lines, options.SyncEveryCommit);
    ClearLevels(); // an earlier run on the same database may have been stopped half-way
    // The database server's processes are counted where they run on this machine.
    std::string dataFolder;
    if (!options.Database.empty()) {
        try {
            dataFolder =
                OpenCompanyDatabase("KYUcbk98")->QueryValue("SELECT current_setting('data_directory')").AsText();
        } catch (const Exception&) {
            // Not this user's to read: the database server's share is left out.
        }
    }
    const TDatabaseServer database(dataFolder);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("load average %.1f %.1f %.1f, %ld cores for this program\n", load[0], load[1], load[2],
                UsableCores());
    std::vector<double> one, many, oneCpu, manyCpu;
    bool ok = true;
    for (int round = 0; round < options.Rounds; ++round) {
        const TPhase single = RunPhase(daemon, database, 1, options);
        const TPhase all = RunPhase(daemon, database, options.Clients, options);
        one.push_back(single.SavesPerSecond);
        many.push_back(all.SavesPerSecond);
        oneCpu.push_back(single.CpuMsPerSave);
        manyCpu.push_back(all.CpuMsPerSave);
        ok = ok && single.Ok && all.Ok;
    }
    const int stopped = daemon.Stop();
    const bool clean = WIFEXITED(stopped) && WEXITSTATUS(stopped) == 0;
    const double ratio = Median(many) / Median(one);
    std::printf("medians: 1 client %.0f saves/s, %d clients %.0f saves/s\n", Median(one), options.Clients,
                Median(many));
    std::printf("ratio %d clients / 1 client: %.2fx (goal >= %dx on %s)\n", options.Clients, ratio,
                options.Database.empty() ? 2 : 6, options.Database.empty() ? "SQLite" : "PostgreSQL");
    // Where the wall clock is bound by the cores other work leaves free: what the processor time per save
    // allows with every core of the machine, beside what one client saved.
    const long cores = UsableCores();
    if (Median(manyCpu) > 0 && Median(one) > 0)
        std::printf("processor time per save: 1 client %.2f ms, %d clients %.2f ms (%.2fx); %ld free cores "
                    "would carry %.0f saves/s at %d clients: %.2fx one client's\n",
                    Median(oneCpu), options.Clients, Median(manyCpu), Median(manyCpu) / Median(oneCpu), cores,
                    double(cores) * 1000 / Median(manyCpu), options.Clients,
                    double(cores) * 1000 / Median(manyCpu) / Median(one));
    std::printf("appserverd %s\n", clean ? "stopped cleanly on SIGTERM" : "did not stop cleanly");
    std::printf(ok ? "PASS: no update lost\n" : "FAIL: updates were lost or refused\n");
    return ok && clean ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: AppServerLoad [--clients N] [--levels L] [--lines K] [--rounds R] "
                             "[--database ADDRESS] [--sync-every-commit 0|1] [--keep]  "
                             "(N x L at most 3844)\n");
        return 2;
    }
    std::string root = (std::filesystem::temp_directory_path() / "yr_appserver_load_XXXXXX").string();
    if (!mkdtemp(root.data()))
        return 1;
    int exitCode = 1;
    try {
        SetRegistryFolder("");
        SetDataRoot(root);
        TDataRootOptions setup;
        setup.DemoLevels = false;
        // The data root is new, but the database may be one an earlier run set up: its settings are written all
        // the same (rows that exist are kept).
        setup.Force = true;
        setup.Database = options.Database;
        setup.LibraryFolder = Beside("").string();
        SetUpDataRoot(setup);
        SetUserPassword(*OpenSystemDatabase(), "VK", kPassword);
        TIniFile(ServerFolder() + "TarvenorS.ini")
            .WriteInteger("DBE Setting", "SyncEveryCommit", options.SyncEveryCommit);
        exitCode = RunLoad(options, root);
    } catch (const Exception& e) {
        std::fprintf(stderr, "AppServerLoad: %s: %s\n", e.ClassName(), AnsiToUtf8(e.Message(), 936).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "AppServerLoad: %s\n", e.what());
    }
    if (!options.Keep) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    } else {
        std::printf("data root kept: %s\n", root.c_str());
    }
    return exitCode;
}
