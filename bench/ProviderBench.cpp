// Client datasets through the provider beside the engine alone, on one SQLite file with the inspection-level
// schema: applying a delta of 1,000 headers with 10 lines each. (Opening through the provider is measured by
// ProviderOpenBench.)
#include "bench/ProviderBenchFile.h"

#include <benchmark/benchmark.h>

using namespace providerbench;

namespace {

constexpr int kApplyHeaders = 1000;
constexpr int kApplyLines = 10;

} // namespace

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
        WriteDocuments(db, kApplyHeaders, kApplyLines);
    }
    sqlite3_close(db);
    state.counters["rows/s"] =
        benchmark::Counter(double(kApplyHeaders) * (1 + kApplyLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ApplyPlainInserts)->Unit(benchmark::kMillisecond)->MinTime(3);
