// Client datasets through the provider beside the engine alone, on one SQLite file with the inspection-level
// schema: opening 100,000 headers with 5 lines each, and applying a delta of 1,000 headers with 10 lines each.
#include "bench/BenchRatios.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "services/db/ProviderServer.h"
#include "services/db/SqliteDatabase.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr int kOpenHeaders = 100000;
constexpr int kOpenLines = 5;
constexpr int kApplyHeaders = 1000;
constexpr int kApplyLines = 10;

const char* const kHeadSelect = "SELECT * FROM YRUMK ORDER BY MK001";
const char* const kLineSelect = "SELECT * FROM YRUML WHERE (ML001 = ?) ORDER BY ML001, ML002, ML003";

std::string Code(int n)
{
    char code[16];
    std::snprintf(code, sizeof code, "H%06d", n);
    return code;
}

// A database file with the schema (codes widened to hold six digits) in a folder of its own.
class TBenchFile {
public:
    explicit TBenchFile(const char* name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "yr_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        Path = (m_folder / name).string();
        std::ifstream file(std::string(YR_SOURCE_DIR) + "/services/setup/sql/company/001_inspection_levels.sql");
        std::stringstream script;
        script << file.rdbuf();
        std::string sql = script.str();
        for (size_t at; (at = sql.find("VARCHAR(2)")) != std::string::npos;)
            sql.replace(at, 10, "VARCHAR(10)");
        DbOpenOptions options;
        options.Create = true;
        OpenSqliteDatabase(Path, options)->ExecScript(Utf8ToAnsi(sql, 936));
    }
    ~TBenchFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string Path;

private:
    std::filesystem::path m_folder;
};

sqlite3* OpenRaw(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr); // as the layer opens its files
    return db;
}

// The plain way to write a document: prepared inserts of every column the provider would write.
class TPlainWriter {
public:
    explicit TPlainWriter(sqlite3* db) : m_db(db)
    {
        sqlite3_prepare_v2(db,
                           "INSERT INTO YRUMK (MK001, MK002, FLAG, CREATE_DATE, USR_GROUP, CREATOR, COMPANY) "
                           "VALUES (?, ?, 1, '20240611', 'G01', 'VK', 'KYUcbk98')",
                           -1, &m_head, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO YRUML (ML002, ML003, ML004, ML005, ML001, COMPANY, CREATOR, USR_GROUP, "
                           "CREATE_DATE, FLAG) VALUES (?, ?, 'SQRT([N] )+1', ?, ?, 'KYUcbk98', 'VK', 'G01', "
                           "'20240611', 1)",
                           -1, &m_line, nullptr);
    }
    ~TPlainWriter()
    {
        sqlite3_finalize(m_head);
        sqlite3_finalize(m_line);
    }

    void Document(int n, int lines)
    {
        const std::string code = Code(n);
        const std::string remark = reinterpret_cast<const char*>(u8"检验水平 ") + std::to_string(n);
        sqlite3_bind_text(m_head, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m_head, 2, remark.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(m_head);
        sqlite3_reset(m_head);
        for (int l = 0; l < lines; ++l) {
            sqlite3_bind_double(m_line, 1, 100.0 * l + 1);
            sqlite3_bind_double(m_line, 2, 100.0 * l + 100);
            sqlite3_bind_text(m_line, 3, reinterpret_cast<const char*>(u8"备注"), -1, SQLITE_STATIC);
            sqlite3_bind_text(m_line, 4, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(m_line);
            sqlite3_reset(m_line);
        }
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_head = nullptr;
    sqlite3_stmt* m_line = nullptr;
};

TBenchFile& OpenFile()
{
    static TBenchFile file = [] {
        TBenchFile made("open.db");
        sqlite3* db = OpenRaw(made.Path);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        {
            TPlainWriter writer(db);
            for (int n = 1; n <= kOpenHeaders; ++n)
                writer.Document(n, kOpenLines);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return made;
    }();
    return file;
}

class TBenchServer : public TProviderServer {
public:
    explicit TBenchServer(const std::string& file) : m_db(OpenSqliteDatabase(file))
    {
        AddProvider("pvdMain", std::make_unique<TDbProvider>(*m_db, MasterDetailLevel("YRUMK", "MK001", "", "qryBody",
                                                                                       "YRUML", "ML001,ML002,ML003",
                                                                                       "")));
    }
    ~TBenchServer() override { ReleaseProviders(); }

private:
    std::unique_ptr<DbConnection> m_db;
};

using DataSetPtr = std::unique_ptr<TClientDataSet, TObjectFree>;

DataSetPtr NewClient(const Variant& server)
{
    DataSetPtr cds(new TClientDataSet(nullptr));
    cds->SetProviderName("pvdMain");
    cds->SetAppServer(server);
    return cds;
}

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

} // namespace

static void OpenThroughProvider(benchmark::State& state)
{
    TBenchFile& file = OpenFile();
    const Variant server(MakeAutoObject<TBenchServer>(file.Path));
    for (auto _ : state) {
        DataSetPtr cds = NewClient(server);
        cds->Open();
        if (cds->RecordCount() != kOpenHeaders)
            state.SkipWithError("not every header came");
        benchmark::DoNotOptimize(cds.get());
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(kOpenHeaders) * (1 + kOpenLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(OpenThroughProvider)->Unit(benchmark::kMillisecond)->MinTime(3);

static void OpenPlainStepLoop(benchmark::State& state)
{
    TBenchFile& file = OpenFile();
    sqlite3* db = OpenRaw(file.Path);
    sqlite3_stmt* heads = nullptr;
    sqlite3_stmt* lines = nullptr;
    sqlite3_prepare_v2(db, kHeadSelect, -1, &heads, nullptr);
    sqlite3_prepare_v2(db, kLineSelect, -1, &lines, nullptr);
    for (auto _ : state) {
        size_t bytes = 0;
        int count = 0;
        while (sqlite3_step(heads) == SQLITE_ROW) {
            bytes += ReadRow(heads);
            ++count;
            sqlite3_bind_text(lines, 1, reinterpret_cast<const char*>(sqlite3_column_text(heads, 0)), -1,
                              SQLITE_TRANSIENT);
            while (sqlite3_step(lines) == SQLITE_ROW)
                bytes += ReadRow(lines);
            sqlite3_reset(lines);
        }
        sqlite3_reset(heads);
        if (count != kOpenHeaders)
            state.SkipWithError("not every header came");
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(heads);
    sqlite3_finalize(lines);
    sqlite3_close(db);
    state.counters["rows/s"] =
        benchmark::Counter(double(kOpenHeaders) * (1 + kOpenLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(OpenPlainStepLoop)->Unit(benchmark::kMillisecond)->MinTime(3);

static void ApplyThroughProvider(benchmark::State& state)
{
    TBenchFile file("apply.db");
    const Variant server(MakeAutoObject<TBenchServer>(file.Path));
    sqlite3* raw = OpenRaw(file.Path);
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(raw, "DELETE FROM YRUML; DELETE FROM YRUMK", nullptr, nullptr, nullptr);
        DataSetPtr cds = NewClient(server);
        cds->Open();
        auto* body = new TClientDataSet(cds.get());
        body->SetDataSetField(dynamic_cast<TDataSetField*>(cds->FieldByName("qryBody")));
        body->Open();
        TField* mk001 = cds->FieldByName("MK001");
        TField* mk002 = cds->FieldByName("MK002");
        TField* ml[] = {body->FieldByName("ML001"), body->FieldByName("ML002"), body->FieldByName("ML003"),
                        body->FieldByName("ML004"), body->FieldByName("ML005")};
        for (int n = 1; n <= kApplyHeaders; ++n) {
            cds->Append();
            mk001->SetAsString(Code(n));
            mk002->SetAsString("检验水平 " + std::to_string(n));
            cds->FieldByName("FLAG")->SetAsFloat(1);
            for (const char* name : {"CREATE_DATE", "USR_GROUP", "CREATOR", "COMPANY"})
                cds->FieldByName(name)->SetAsString("x");
            for (int l = 0; l < kApplyLines; ++l) {
                body->Append();
                ml[0]->SetAsString(Code(n));
                ml[1]->SetAsFloat(100.0 * l + 1);
                ml[2]->SetAsFloat(100.0 * l + 100);
                ml[3]->SetAsString("SQRT([N] )+1");
                ml[4]->SetAsString("备注");
                for (const char* name : {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "FLAG"})
                    body->FieldByName(name)->SetAsString("1");
                body->Post();
            }
            cds->Post();
        }
        state.ResumeTiming();
        if (cds->ApplyUpdates(0) != 0 || cds->ChangeCount() != 0)
            state.SkipWithError("the delta was not applied whole");
    }
    sqlite3_close(raw);
    state.counters["rows/s"] =
        benchmark::Counter(double(kApplyHeaders) * (1 + kApplyLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ApplyThroughProvider)->Unit(benchmark::kMillisecond)->MinTime(3);

static void ApplyPlainInserts(benchmark::State& state)
{
    TBenchFile file("plain.db");
    sqlite3* db = OpenRaw(file.Path);
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM YRUML; DELETE FROM YRUMK", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        {
            TPlainWriter writer(db);
            for (int n = 1; n <= kApplyHeaders; ++n)
                writer.Document(n, kApplyLines);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    state.counters["rows/s"] =
        benchmark::Counter(double(kApplyHeaders) * (1 + kApplyLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ApplyPlainInserts)->Unit(benchmark::kMillisecond)->MinTime(3);

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv,
                         {{"OpenThroughProvider", "OpenPlainStepLoop", "<=", 1.5},
                          {"ApplyThroughProvider", "ApplyPlainInserts", "<=", 1.3}});
}
