// The native .xls export of a data module: 65,535 rows of a dataset (the most a sheet holds below its label
// row) written by ExportToXLSFile, beside a plain write of the same cells through the file writer alone.
// Both report rows per second.
#include "bench/BenchRatios.h"
#include "framework/data/SingleCD.h"
#include "platform/data/DBClient.h"
#include "platform/data/wwClient.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/User.h"
#include "services/excel/XlsWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr Integer kRows = 65535;

// A private data root for the C: drive, removed afterwards.
class TBenchRoot {
public:
    TBenchRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "yr_xlsbench_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        SetACP(936);
        SetDataRoot(m_folder.string());
    }
    ~TBenchRoot()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    TBenchRoot(const TBenchRoot&) = delete;
    TBenchRoot& operator=(const TBenchRoot&) = delete;

private:
    std::filesystem::path m_folder;
};

struct TRowValues {
    AnsiString Code;
    AnsiString Name;
    double Lot;
    Integer Sample;
    bool Valid;
};

TRowValues RowValues(Integer row)
{
    return {AnsiString("L").append(IntToStr(row % 1000)), AnsiString("检验水准").append(IntToStr(row)), row * 1.25, row % 500, row % 2 == 0};
}

template <class T>
void AddField(TDataSet* dataSet, TComponent* owner, const AnsiString& name, Integer size = 0)
{
    auto* field = new T(owner);
    field->SetFieldName(name);
    if (size > 0)
        field->SetSize(size);
    field->SetDataSet(dataSet);
}

// The form as the export sees it: the client folder only.
class TBenchOwner : public TComponent, public ISingleDataModuleOwner {
public:
    TBenchOwner() : TComponent(nullptr) {}
    AnsiString ClientRootPath() const override { return "C:\\Erp\\"; }
};

// A data module whose cdsMain holds kRows rows of five visible columns.
std::unique_ptr<TdmSingle, TObjectFree> FilledModule(TBenchOwner* owner)
{
    std::unique_ptr<TdmSingle, TObjectFree> dm(TdmSingle::Create(owner));
    TClientDataSet* main = dm->cdsMain;
    AddField<TStringField>(main, dm.get(), "MK001", 8);
    AddField<TStringField>(main, dm.get(), "MK002", 30);
    AddField<TFloatField>(main, dm.get(), "MK003");
    AddField<TIntegerField>(main, dm.get(), "MK006");
    AddField<TBooleanField>(main, dm.get(), "MK007");
    main->CreateDataSet();
    main->DisableControls();
    for (Integer row = 0; row < kRows; ++row) {
        const TRowValues v = RowValues(row);
        main->Append();
        main->FieldByName("MK001")->SetAsString(v.Code);
        main->FieldByName("MK002")->SetAsString(v.Name);
        main->FieldByName("MK003")->SetAsFloat(v.Lot);
        main->FieldByName("MK006")->SetAsInteger(v.Sample);
        main->FieldByName("MK007")->SetAsBoolean(v.Valid);
        main->Post();
    }
    main->EnableControls();
    return dm;
}

void BM_ExportToXLSFile(benchmark::State& state)
{
    const TBenchRoot root;
    const std::unique_ptr<TBenchOwner, TObjectFree> owner(new TBenchOwner);
    auto dm = FilledModule(owner.get());
    for (auto _ : state) {
        ScriptedUser()->Answer("No");
        if (!dm->ExportToXLSFile(dm->cdsMain))
            state.SkipWithError("export failed");
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainXlsWrite(benchmark::State& state)
{
    const TBenchRoot root;
    ForceDirectories("C:\\bench");
    const char* labels[] = {"MK001", "MK002", "MK003", "MK006", "MK007"};
    for (auto _ : state) {
        TXlsWorkbook book;
        TXlsSheet& sheet = book.AddSheet(u"Sheet1");
        for (Integer c = 0; c < 5; ++c)
            sheet.SetAnsiText(0, c, labels[c]);
        for (Integer row = 0; row < kRows; ++row) {
            const TRowValues v = RowValues(row);
            sheet.SetAnsiText(row + 1, 0, v.Code);
            sheet.SetAnsiText(row + 1, 1, v.Name);
            sheet.SetNumber(row + 1, 2, v.Lot);
            sheet.SetNumber(row + 1, 3, v.Sample);
            sheet.SetAnsiText(row + 1, 4, v.Valid ? "Y" : "N");
        }
        book.SaveToFile("C:\\bench\\plain.xls");
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_ExportToXLSFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainXlsWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

// Time of the export over time of the plain write: at most 1.0 is an export at least as fast as the plain write.
int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv, {{"BM_ExportToXLSFile", "BM_PlainXlsWrite", "<=", 1.0}});
}
