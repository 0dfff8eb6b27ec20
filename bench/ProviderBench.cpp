// Client datasets through the provider beside the engine alone, on one SQLite file with the inspection-level
// schema: applying a delta of 1,000 headers with 10 lines each; walking 100,000 headers (5 lines each) in the
// window's packets of 20, in process and over loopback TCP, beside the same walk of an open that took every row at
// once, and the provider's packets alone beside its one packet of every row (timed in the same iterations; "ratio"
// is the packets' time to it). Opening through the provider is measured by ProviderOpenBench.
#include "bench/BenchRatios.h"
#include "bench/ProviderBenchFile.h"
#include "platform/com/ComServ.h"
#include "platform/com/Sconnect.h"
#include "platform/com/SocketServer.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace providerbench;

namespace {

constexpr int kApplyHeaders = 1000;
constexpr int kApplyLines = 10;
constexpr int kOpenHeaders = 100000;
constexpr int kOpenLines = 5;
constexpr Integer kWindowPacket = 20;

// The walked database, written once per process.
TBenchFile& OpenFile()
{
    static TBenchFile file("open.db");
    static const bool written = [] {
        sqlite3* db = OpenRaw(file.Path);
        WriteDocuments(db, kOpenHeaders, kOpenLines);
        sqlite3_close(db);
        return true;
    }();
    (void)written;
    return file;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Seconds to open in packets of packetRecords (-1: every row at once) and step to the last header, each packet
// fetched as the cursor reaches it; -1 when not every header came.
double Walk(const Variant& server, Integer packetRecords)
{
    const double start = Seconds();
    DataSetPtr cds = NewClient(server);
    cds->SetPacketRecords(packetRecords);
    cds->Open();
    int rows = 0;
    for (; !cds->Eof(); cds->Next())
        ++rows;
    return rows == kOpenHeaders ? Seconds() - start : -1;
}

// Times the baseline and the measure in turn each iteration (seconds; negative when a run went wrong), and reports
// the measure with the ratio of the medians.
void TimeBeside(benchmark::State& state, const std::function<double()>& baseline,
                const std::function<double()>& measure)
{
    std::vector<double> measured;
    std::vector<double> base;
    for (auto _ : state) {
        base.push_back(baseline());
        measured.push_back(measure());
        if (base.back() < 0 || measured.back() < 0) {
            state.SkipWithError("not every header came");
            return;
        }
        state.SetIterationTime(measured.back());
    }
    state.counters["baseline_ms"] = Median(base) * 1000;
    state.counters["ratio"] = Median(measured) / Median(base);
}

void WalkBeside(benchmark::State& state, const std::function<Variant()>& connect)
{
    Variant server;
    TimeBeside(
        state,
        [&] {
            server = connect();
            return Walk(server, -1);
        },
        [&] { return Walk(server, kWindowPacket); });
}

// The bench server over loopback TCP, one server object (and database connection) per connection.
class TBenchListener {
public:
    TBenchListener()
    {
        RegisterAutoClass("ProviderBench.Server", "", [] { return MakeAutoObject<TBenchServer>(OpenFile().Path); });
        m_dispatcher.Port = 0;
        m_dispatcher.AddClass("ProviderBench.Server");
        m_dispatcher.Open();
    }
    ~TBenchListener() { m_dispatcher.Close(); }

    std::unique_ptr<TSocketConnection, TObjectFree> Connect()
    {
        std::unique_ptr<TSocketConnection, TObjectFree> connection(new TSocketConnection(nullptr));
        connection->SetAddress("127.0.0.1");
        connection->SetPort(m_dispatcher.BoundPort());
        connection->SetServerName("ProviderBench.Server");
        connection->Open();
        return connection;
    }

private:
    TSocketDispatcher m_dispatcher;
};

// Minor page faults of the timed part of a benchmark's iterations: Pause() and Resume() stand for the state's
// PauseTiming and ResumeTiming (each page first touched costs about 10 us on the virtual development machine).
class TTimedFaults {
public:
    explicit TTimedFaults(benchmark::State& state) : m_state(state) {}
    void Pause()
    {
        m_state.PauseTiming();
        if (m_resumed >= 0)
            m_faults += Now() - m_resumed;
        m_resumed = -1;
    }
    void Resume()
    {
        m_resumed = Now();
        m_state.ResumeTiming();
    }
    // Counts the last timed part and reports the faults per iteration.
    void Report()
    {
        if (m_resumed >= 0)
            m_faults += Now() - m_resumed;
        m_resumed = -1;
        m_state.counters["faults"] = benchmark::Counter(double(m_faults), benchmark::Counter::kAvgIterations);
    }

private:
    static long Now()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }

    benchmark::State& m_state;
    long m_resumed = -1;
    long m_faults = 0;
};

} // namespace

static void WalkInPacketsInProcess(benchmark::State& state)
{
    TBenchFile& file = OpenFile();
    WalkBeside(state, [&] { return Variant(MakeAutoObject<TBenchServer>(file.Path)); });
}
BENCHMARK(WalkInPacketsInProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The provider's half alone: every header's packets asked for 20 at a time beside one packet of every row.
static void PacketsFromTheProvider(benchmark::State& state)
{
    TBenchFile& file = OpenFile();
    const std::unique_ptr<DbConnection> db = OpenSqliteDatabase(file.Path);
    TDbProvider provider(*db, MasterDetailLevel("YRUMK", "MK001", "", "qryBody", "YRUML", "ML001,ML002,ML003", ""));
    const auto rows = [&](Integer packet) {
        const double start = Seconds();
        Integer total = 0;
        Integer got = 0;
        provider.GetRecords(packet, grMetaData | grReset, got);
        for (total = got; packet > 0 && got == packet; total += got)
            provider.GetRecords(packet, 0, got);
        return total == kOpenHeaders ? Seconds() - start : -1;
    };
    TimeBeside(state, [&] { return rows(-1); }, [&] { return rows(kWindowPacket); });
}
BENCHMARK(PacketsFromTheProvider)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

static void WalkInPacketsOverTcp(benchmark::State& state)
{
    OpenFile();
    static TBenchListener listener;
    std::unique_ptr<TSocketConnection, TObjectFree> connection;
    WalkBeside(state, [&] {
        connection = listener.Connect();
        return connection->AppServer();
    });
}
BENCHMARK(WalkInPacketsOverTcp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A delta of kApplyHeaders documents applied through the provider, beside the same rows written by plain prepared
// inserts in one transaction; both sides wait for the disk at the commit as the server's connection does with
// [DBE Setting] SyncEveryCommit=1 (its default), or neither does (SyncEveryCommit=0).
static void ApplyThroughProvider(benchmark::State& state, bool syncEveryCommit)
{
    TBenchFile file("apply.db");
    DbOpenOptions options;
    options.SyncEveryCommit = syncEveryCommit;
    const Variant server(MakeAutoObject<TBenchServer>(file.Path, options));
    sqlite3* raw = OpenRaw(file.Path, syncEveryCommit);
    TTimedFaults faults(state);
    for (auto _ : state) {
        faults.Pause();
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
        faults.Resume();
        if (cds->ApplyUpdates(0) != 0 || cds->ChangeCount() != 0)
            state.SkipWithError("the delta was not applied whole");
    }
    faults.Report();
    sqlite3_close(raw);
    state.counters["rows/s"] =
        benchmark::Counter(double(kApplyHeaders) * (1 + kApplyLines), benchmark::Counter::kIsIterationInvariantRate);
}

static void ApplyPlainInserts(benchmark::State& state, bool syncEveryCommit)
{
    TBenchFile file("plain.db");
    sqlite3* db = OpenRaw(file.Path, syncEveryCommit);
    TTimedFaults faults(state);
    for (auto _ : state) {
        faults.Pause();
        sqlite3_exec(db, "DELETE FROM YRUML; DELETE FROM YRUMK", nullptr, nullptr, nullptr);
        faults.Resume();
        WriteDocuments(db, kApplyHeaders, kApplyLines);
    }
    faults.Report();
    sqlite3_close(db);
    state.counters["rows/s"] =
        benchmark::Counter(double(kApplyHeaders) * (1 + kApplyLines), benchmark::Counter::kIsIterationInvariantRate);
}

static void ApplySynced(benchmark::State& state) { ApplyThroughProvider(state, true); }
BENCHMARK(ApplySynced)->Unit(benchmark::kMillisecond)->MinTime(3);
static void PlainInsertsSynced(benchmark::State& state) { ApplyPlainInserts(state, true); }
BENCHMARK(PlainInsertsSynced)->Unit(benchmark::kMillisecond)->MinTime(3);
static void ApplyUnsynced(benchmark::State& state) { ApplyThroughProvider(state, false); }
BENCHMARK(ApplyUnsynced)->Unit(benchmark::kMillisecond)->MinTime(3);
static void PlainInsertsUnsynced(benchmark::State& state) { ApplyPlainInserts(state, false); }
BENCHMARK(PlainInsertsUnsynced)->Unit(benchmark::kMillisecond)->MinTime(3);

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv,
                         {{"ApplySynced", "PlainInsertsSynced", "<=", 1.3}, {"ApplyUnsynced", "PlainInsertsUnsynced", "<=", 1.3}});
}
