// Opening a client dataset through the provider: 100,000 headers with 5 lines each, from one SQLite file with the
// inspection-level schema, beside a plain SQLite step loop reading the same rows and columns (each header's
// lines by a prepared statement). Cold is the first open in a fresh process (each sample its own process), warm
// an open repeated in one process. Then the heap an open client dataset holds, per row (headers and lines), beside
// the database file's size per row.
//
//   ProviderOpenBench [--rounds N]
//   ProviderOpenBench --cold provider|plain FILE   one cold sample on a file written by
//   ProviderOpenBench --warm provider|plain FILE    a first open, then warm ones, each one's time printed
//   ProviderOpenBench --write FOLDER               (for profiling one side alone; prints the file's path)
#include "bench/BenchTiming.h"
#include "bench/ProviderBenchFile.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace providerbench;

namespace {

constexpr int kHeaders = 100000;
constexpr int kLines = 5;

const char* const kHeadSelect = "SELECT * FROM YRUMK ORDER BY MK001";
const char* const kLineSelect = "SELECT * FROM YRUML WHERE (ML001 = ?) ORDER BY ML001, ML002, ML003";

// Reads every column of the current row as a client would take it.
size_t ReadRow(sqlite3_stmt* statement)
{
    size_t bytes = 0;
    const int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER: bytes += size_t(sqlite3_column_int64(statement, c) != 0); break;
        case SQLITE_FLOAT: bytes += size_t(sqlite3_column_double(statement, c) != 0); break;
        case SQLITE_TEXT:
            sqlite3_column_text(statement, c);
            bytes += size_t(sqlite3_column_bytes(statement, c));
            break;
        default: break;
        }
    }
    return bytes;
}

// The plain loop; statements prepared on the connection given (once for warm runs).
class TPlainReader {
public:
    explicit TPlainReader(const std::string& path) : m_db(OpenRaw(path))
    {
        sqlite3_prepare_v2(m_db, kHeadSelect, -1, &m_heads, nullptr);
        sqlite3_prepare_v2(m_db, kLineSelect, -1, &m_lines, nullptr);
    }
    ~TPlainReader()
    {
        sqlite3_finalize(m_heads);
        sqlite3_finalize(m_lines);
        sqlite3_close(m_db);
    }

    void ReadAll()
    {
        size_t bytes = 0;
        int count = 0;
        while (sqlite3_step(m_heads) == SQLITE_ROW) {
            bytes += ReadRow(m_heads);
            ++count;
            sqlite3_bind_text(m_lines, 1, reinterpret_cast<const char*>(sqlite3_column_text(m_heads, 0)), -1,
                              SQLITE_TRANSIENT);
            while (sqlite3_step(m_lines) == SQLITE_ROW)
                bytes += ReadRow(m_lines);
            sqlite3_reset(m_lines);
        }
        sqlite3_reset(m_heads);
        if (count != kHeaders || bytes == 0)
            std::abort();
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_heads = nullptr;
    sqlite3_stmt* m_lines = nullptr;
};

void OpenThroughProvider(const Variant& server)
{
    DataSetPtr cds = NewClient(server);
    cds->Open();
    if (cds->RecordCount() != kHeaders)
        std::abort();
}

// One cold sample: this program run again, measuring its first open.
double ColdSample(const char* kind, const std::string& path)
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        std::abort();
    const std::string command = std::string("'") + self + "' --cold " + kind + " '" + path + "'";
    FILE* child = popen(command.c_str(), "r");
    double seconds = 0;
    if (!child || std::fscanf(child, "%lf", &seconds) != 1)
        std::abort();
    pclose(child);
    return seconds;
}

int ColdChild(const char* kind, const std::string& path)
{
    double seconds = 0;
    if (!std::strcmp(kind, "provider")) {
        seconds = bench::Seconds([&] {
            const Variant server(MakeAutoObject<TBenchServer>(path));
            OpenThroughProvider(server);
        });
    } else {
        seconds = bench::Seconds([&] { TPlainReader(path).ReadAll(); });
    }
    std::printf("%.6f\n", seconds);
    return 0;
}

int WarmChild(const char* kind, const std::string& path)
{
    constexpr int kOpens = 4;
    if (!std::strcmp(kind, "provider")) {
        const Variant server(MakeAutoObject<TBenchServer>(path));
        for (int i = 0; i < kOpens; ++i)
            std::printf("%.6f\n", bench::Seconds([&] { OpenThroughProvider(server); }));
    } else {
        TPlainReader plain(path);
        for (int i = 0; i < kOpens; ++i)
            std::printf("%.6f\n", bench::Seconds([&] { plain.ReadAll(); }));
    }
    return 0;
}

// The heap's blocks in use and the chunks of the pool loaded rows come from.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + DSPoolBytes();
}

// Bytes of heap per row an open client dataset holds, and the database file's bytes per row.
void PrintMemoryPerRow(const Variant& server, const std::string& path)
{
    constexpr double kRows = double(kHeaders) * (1 + kLines);
    const size_t before = HeapInUse();
    DataSetPtr cds = NewClient(server);
    cds->Open();
    const double held = double(HeapInUse() - before) / kRows;
    const double file = double(std::filesystem::file_size(path)) / kRows;
    std::printf("  memory: %.0f bytes per row held by the open dataset, database file %.0f bytes per row\n", held,
                file);
    bench::PrintRatio("dataset memory / database file, per row", held, file, "<= 1.5");
}

// A database file of the documents in a folder, kept.
int WriteFile(const std::string& folder)
{
    TBenchFile file("open.db");
    sqlite3* db = OpenRaw(file.Path);
    WriteDocuments(db, kHeaders, kLines);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::string path = folder + "/open.db";
    std::filesystem::copy_file(file.Path, path, std::filesystem::copy_options::overwrite_existing);
    std::printf("%s\n", path.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "--cold"))
        return ColdChild(argv[2], argv[3]);
    if (argc == 4 && !std::strcmp(argv[1], "--warm"))
        return WarmChild(argv[2], argv[3]);
    if (argc == 3 && !std::strcmp(argv[1], "--write"))
        return WriteFile(argv[2]);
    const int rounds = bench::IntOption(argc, argv, "--rounds", 5);

    TBenchFile file("open.db");
    {
        sqlite3* db = OpenRaw(file.Path);
        WriteDocuments(db, kHeaders, kLines);
        sqlite3_close(db);
    }
    const Variant server(MakeAutoObject<TBenchServer>(file.Path));
    TPlainReader plain(file.Path);
    OpenThroughProvider(server);  // the warm runs start warm
    plain.ReadAll();
    std::vector<double> coldProvider, coldPlain, warmProvider, warmPlain;
    for (int round = 0; round < rounds; ++round) {
        coldProvider.push_back(ColdSample("provider", file.Path));
        coldPlain.push_back(ColdSample("plain", file.Path));
        warmProvider.push_back(bench::Seconds([&] { OpenThroughProvider(server); }));
        warmPlain.push_back(bench::Seconds([&] { plain.ReadAll(); }));
    }
    std::printf("Provider open of %d headers x %d lines (median of %d interleaved rounds)\n", kHeaders, kLines,
                rounds);
    std::printf("  cold: provider %.1f ms, plain step loop %.1f ms\n", bench::Median(coldProvider) * 1e3,
                bench::Median(coldPlain) * 1e3);
    std::printf("  warm: provider %.1f ms, plain step loop %.1f ms\n", bench::Median(warmProvider) * 1e3,
                bench::Median(warmPlain) * 1e3);
    bench::PrintRatio("provider open / plain step loop, cold", bench::Median(coldProvider),
                      bench::Median(coldPlain), "<= 1.5");
    bench::PrintRatio("provider open / plain step loop, warm", bench::Median(warmProvider),
                      bench::Median(warmPlain), "<= 1.5");
    PrintMemoryPerRow(server, file.Path);
    return 0;
}
