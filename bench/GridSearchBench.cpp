// Find in a data grid: SearchGridData over 100,000 rows for a text no cell holds (so every row is looked at),
// beside a plain scan: the same texts read straight from the rows in memory and searched for the text.
//
//   GridSearchBench [--rounds N] [--rows N]
#include "bench/BenchTiming.h"
#include "framework/query/VkSearch.h"
#include "platform/data/wwClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/User.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct TSearchWorld {
    std::unique_ptr<TForm, TObjectFree> Form{TForm::Create(nullptr)};
    TwwClientDataSet* DataSet = nullptr;
    TwwDBGrid* Grid = nullptr;

    explicit TSearchWorld(int rows)
    {
        SetUser(nullptr);
        Form->SetBounds(0, 0, 800, 600);
        DataSet = TwwClientDataSet::Create(Form.get());
        DataSet->FieldDefs()->Add("ID", ftInteger);
        DataSet->FieldDefs()->Add("NAME", ftString, 30);
        DataSet->FieldDefs()->Add("CODE", ftString, 10);
        DataSet->CreateDataSet();
        auto store = DataSet->DataStore();
        DataSet->Close();
        TDSRecordBuilder builder(store->Layout());
        for (int i = 0; i < rows; ++i) {
            builder.Clear();
            builder.SetInteger(0, i);
            builder.SetBytes(1, AnsiString("检验水准 Level ") + IntToStr(i));
            builder.SetBytes(2, "C" + IntToStr(i % 1000));
            store->AppendRow(nullptr, 0, builder.Finish());
        }
        DataSet->SetDataStore(store);
        auto* source = TDataSource::Create(Form.get());
        source->SetDataSet(DataSet);
        Grid = TwwDBGrid::Create(Form.get());
        Grid->SetParent(Form.get());
        Grid->SetBounds(0, 0, 780, 560);
        Grid->SetDataSource(source);
        Form->Show();
        Application->ProcessMessages();
        DataSet->First();
    }

    void Search()
    {
        if (SearchGridData(Grid, "NAME", "no such level", false, false, false, true))
            std::abort();
    }

    // The same texts read straight from the rows in memory and searched for the text.
    void PlainScan()
    {
        const auto store = DataSet->DataStore();
        const std::string_view wanted = "no such level";
        bool found = false;
        for (const auto& row : *store->FindRows(nullptr, 0))
            if (row->Data.Bytes(1).find(wanted) != std::string_view::npos)
                found = true;
        if (found)
            std::abort();
    }
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::IntOption(argc, argv, "--rounds", 5);
    const int rows = bench::IntOption(argc, argv, "--rows", 100000);
    TSearchWorld world(rows);
    std::vector<double> searches, scans;
    for (int round = 0; round < rounds; ++round) {
        searches.push_back(bench::Seconds([&] { world.Search(); }));
        scans.push_back(bench::Seconds([&] { world.PlainScan(); }));
    }
    const double search = bench::Median(searches), scan = bench::Median(scans);
    std::printf("Find in grid over %d rows (median of %d interleaved rounds): search %.1f ms, plain scan %.1f ms\n",
                rows, rounds, search * 1e3, scan * 1e3);
    bench::PrintRatio("find in grid / plain scan", search, scan, "<= 10");
    return 0;
}
