// Opening the module's window as the host does (GetController, the window shown, closed again by the host), in
// this process, on three data roots of its own: the demo data, 1,000 levels and 1,000,000 levels. The window shows
// one packet of levels, so its open should cost the same at any table size. Runs are interleaved (demo, small,
// large, demo, ...), each in a child process of its own, and the medians printed, each beside its baseline: the demo
// open beside its goal, the large open beside the small one (time and the peak memory the open added).
//
//   WindowOpenBench [--runs N] [--levels N] [--postgresql ADDRESS]
//
// --postgresql keeps each data root's databases on that PostgreSQL server instead (the address of any database
// there; its user may create databases): one database per data root, dropped at the end.
#include "BenchHostSession.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "services/db/Database.h"
#include "services/db/PgDatabase.h"
#include "services/host/ScriptSession.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kDemoGoalMs = 30;
constexpr int kSmallLevels = 1000;

double Clock()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// Starts counting the peak resident size afresh; false where the system does not let it.
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The PostgreSQL server given, or empty for SQLite files.
std::vector<std::pair<std::string, std::string>> g_pgServer;

// A new database on that server, its address for the set-up.
std::string NewPgDatabase(const std::string& name)
{
    PgCreateDatabase(g_pgServer, name);
    std::string address = "postgresql:///" + name;
    char separator = '?';
    for (const auto& [key, value] : g_pgServer) {
        if (key != "host" && key != "port" && key != "user")
            continue;
        address += separator + key + "=" + value;
        separator = '&';
    }
    return address;
}

struct TRoot {
    std::string Name;
    std::string PgDatabase;
    std::filesystem::path Folder;
    std::vector<double> Ms;
    std::vector<double> PeakMb;
};

// A data root with the demo levels and, when asked, that many more levels of two ranges' worth of text each.
void SetUp(TRoot& root, const std::string& bin, int levels)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "yr_window_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    root.Folder = pattern;
    SetDataRoot(root.Folder.string());
    SetRegistryFolder("");
    TDataRootOptions options;
    options.LibraryFolder = bin;
    if (!g_pgServer.empty()) {
        static int made = 0;
        root.PgDatabase = "yr_window_" + std::to_string(getpid()) + "_" + std::to_string(++made);
        options.Database = NewPgDatabase(root.PgDatabase);
    }
    SetUpDataRoot(options);
    if (levels == 0)
        return;
    const std::unique_ptr<DbConnection> db = OpenCompanyDatabase(DemoDatabase);
    DbTransaction transaction(*db);
    if (!root.PgDatabase.empty()) {
        // The server holds the level's code to its declared size, which the codes of a million levels exceed.
        db->Execute("ALTER TABLE YRUML ALTER COLUMN ML001 TYPE VARCHAR(8)");
        db->Execute("ALTER TABLE YRUMK ALTER COLUMN MK001 TYPE VARCHAR(8)");
        db->Execute("INSERT INTO YRUMK (MK001, MK002, FLAG, CREATE_DATE, USR_GROUP, CREATOR, COMPANY) "
                    "SELECT 'L' || to_char(n, 'FM0000000'), 'level L' || to_char(n, 'FM0000000'), 1, '20240611', "
                    "'G01', 'VK', 'KYUcbk98' FROM generate_series(1, ?) n",
                    {DbValue(levels)});
        db->Execute("ANALYZE YRUMK");
        transaction.Commit();
        return;
    }
    const std::unique_ptr<DbStatement> insert =
        db->Prepare("INSERT INTO YRUMK (MK001, MK002, FLAG, CREATE_DATE, USR_GROUP, CREATOR, COMPANY) "
                    "VALUES (?, ?, 1, '20240611', 'G01', 'VK', 'KYUcbk98')");
    for (int n = 1; n <= levels; ++n) {
        char code[16];
        std::snprintf(code, sizeof code, "L%07d", n);
        insert->Bind(1, DbValue(code));
        insert->Bind(2, DbValue(AnsiString("level ") + code));
        insert->Execute();
    }
    transaction.Commit();
}

int RunOpen(TRoot& root, const std::string& bin)
{
    SetDataRoot(root.Folder.string());
    SetRegistryFolder("");
    const std::string script = (root.Folder / "open.script").string();
    std::ofstream(script) << "";
    const THostSessionOptions options = bench::DemoHostSession(root.Folder, bin, script, "open.log");
    const int status = RunHostSession(options);
    if (status != 0)
        std::fprintf(stderr, "the window on %s did not run (status %d): see %s\n", root.Name.c_str(), status,
                     options.LogFile.c_str());
    return status;
}

void TimedOpen(TRoot& root, const std::string& bin)
{
    const double start = Clock();
    if (RunOpen(root, bin) != 0)
        std::exit(1);
    root.Ms.push_back((Clock() - start) * 1000);
}

// One open in a child process of its own, so that its peak memory is its own: the child starts as this process is
// (the module loaded, the settings read) and reports the memory the open added at its peak. (Its time is not
// counted: the child's first writes copy the pages it shares with this process.)
void MeasuredOpen(TRoot& root, const std::string& bin)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        double report[2] = {0, 0};
        const long before = StatusKb("VmRSS:");
        const bool peakCounted = ResetPeak();
        const int status = RunOpen(root, bin);
        report[1] = peakCounted ? double(StatusKb("VmHWM:") - before) / 1024 : -1;
        const bool written = write(fds[1], report, sizeof report) == sizeof report;
        _exit(status == 0 && written ? 0 : 1);
    }
    close(fds[1]);
    double report[2] = {0, 0};
    const bool read = ::read(fds[0], report, sizeof report) == sizeof report;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::exit(1);
    if (report[1] >= 0)
        root.PeakMb.push_back(report[1]);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    int levels = 1000000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--levels") == 0)
            levels = std::max(kSmallLevels, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--postgresql") == 0)
            g_pgServer = ParsePgAddress(argv[i + 1]);
    }
    const std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    SetProgramFileName(AnsiString(bin + "/ParvikWorkCenter"));

    TRoot demo, small, large;
    demo.Name = "demo data";
    small.Name = std::to_string(kSmallLevels) + " levels";
    large.Name = std::to_string(levels) + " levels";
    SetUp(demo, bin, 0);
    SetUp(small, bin, kSmallLevels);
    SetUp(large, bin, levels);
    // The first open loads the module and the fonts, in this process, for every open after it.
    if (RunOpen(demo, bin) != 0)
        return 1;
    for (int r = 0; r < runs; ++r)
        for (TRoot* root : {&demo, &small, &large})
            TimedOpen(*root, bin);
    for (int r = 0; r < std::min(runs, 3); ++r)
        for (TRoot* root : {&small, &large})
            MeasuredOpen(*root, bin);

    const double demoMs = Median(demo.Ms), smallMs = Median(small.Ms), largeMs = Median(large.Ms);
    std::printf("Window open, medians of %d interleaved runs\n", runs);
    std::printf("  %-16s %8.1f ms   goal %.0f ms: ratio %.2f\n", demo.Name.c_str(), demoMs, kDemoGoalMs,
                demoMs / kDemoGoalMs);
    std::printf("  %-16s %8.1f ms\n", small.Name.c_str(), smallMs);
    std::printf("  %-16s %8.1f ms   ratio to %s: %.2f\n", large.Name.c_str(), largeMs, small.Name.c_str(),
                largeMs / smallMs);
    if (!large.PeakMb.empty()) {
        const double smallMb = Median(small.PeakMb), largeMb = Median(large.PeakMb);
        std::printf("  peak memory added by the open: %s %.1f MB, %s %.1f MB: ratio %.2f\n", small.Name.c_str(),
                    smallMb, large.Name.c_str(), largeMb, largeMb / std::max(smallMb, 0.1));
    }
    ResetEnvironment();
    for (TRoot* root : {&demo, &small, &large}) {
        std::error_code ignored;
        std::filesystem::remove_all(root->Folder, ignored);
        if (!root->PgDatabase.empty())
            PgDropDatabase(g_pgServer, root->PgDatabase);
    }
    return 0;
}
