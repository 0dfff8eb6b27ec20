// Record colours: one grid cell coloured by CalcCellColors, which finds the record's colours in the colour
// dataset by its key, with 100,000 colour rows beside the same with 100 (a keyed look-up costs about the same at
// both sizes; a walk of the rows grows a thousandfold).
//
//   RecordColourBench [--rounds N] [--rows N]
#include "bench/BenchTiming.h"
#include "framework/query/libColormanage.h"
#include "platform/data/wwClient.h"
#include "platform/dbgrids/wwDBGrid.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/User.h"

#include <cstdlib>
#include <memory>

namespace {

const char* const kRules = "<colormanager><head><component name=\"gdHead\" enable=\"Y\">"
                           "<condition value=\"MK001 LIKE 'X%'\" colorx=\"0\" bkcolor=\"255\"/>"
                           "</component></head></colormanager>";

AnsiString Code(int n)
{
    char code[16];
    std::snprintf(code, sizeof code, "X%06d", n);
    return code;
}

struct TColourWorld {
    std::unique_ptr<TForm, TObjectFree> Form{TForm::Create(nullptr)};
    TwwDBGrid* Grid = nullptr;
    TClientDataSet* Levels = nullptr;
    TClientDataSet* Colours = nullptr;
    std::unique_ptr<TColorComponents, TObjectFree> Rules;
    int Rows;

    explicit TColourWorld(int rows) : Rows(rows)
    {
        SetUser(nullptr);
        Grid = TwwDBGrid::Create(Form.get());
        Grid->SetName("gdHead");
        Grid->SetParent(Form.get());
        Levels = TClientDataSet::Create(Form.get());
        Levels->FieldDefs()->Add("MK001", ftString, 10);
        Levels->FieldDefs()->Add("MK002", ftString, 40);
        Levels->CreateDataSet();
        Levels->FieldByName("MK002")->SetName("cdsMainMK002");
        Colours = TClientDataSet::Create(Form.get());
        Colours->FieldDefs()->Add("MK001", ftString, 10);
        Colours->FieldDefs()->Add("gdHead", ftString, 80);
        Colours->CreateDataSet();
        auto store = Colours->DataStore();
        Colours->Close();
        TDSRecordBuilder builder(store->Layout());
        for (int i = 0; i < rows; ++i) {
            builder.Clear();
            builder.SetBytes(0, Code(i));
            builder.SetBytes(1, i % 2 ? "bkcolor=255;colorx=0;" : "bkcolor=65280;");
            store->AppendRow(nullptr, 0, builder.Finish());
        }
        Colours->SetDataStore(store);
        Rules = TColorComponents::CreateFromXML(Form.get(), kRules, "head");
    }

    // The cells of 20 records spread over the rows, as a grid draws a page of them.
    void DrawPage(int page)
    {
        TField* field = Levels->FieldByName("MK002");
        for (int r = 0; r < 20; ++r) {
            const Variant key(Code(static_cast<int>((page * 7919L + r * 104729L) % Rows)));
            TFont font;
            TBrush brush;
            brush.SetColor(clWhite);
            Rules->CalcCellColors(Grid, field, "MK001", key, Colours, &font, &brush);
            if (brush.Color() == clWhite)
                std::abort();  // the cell found no colours
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::IntOption(argc, argv, "--rounds", 5);
    const int rows = bench::IntOption(argc, argv, "--rows", 100000);
    TColourWorld large(rows), small(100);
    std::vector<double> largeCells, smallCells;
    int page = 0;
    for (int round = 0; round < rounds; ++round) {
        largeCells.push_back(bench::MedianOf([&] { large.DrawPage(page++); }, 0.3, 3, 200) / 20);
        smallCells.push_back(bench::MedianOf([&] { small.DrawPage(page++); }, 0.3, 3, 200) / 20);
    }
    const double largeCell = bench::Median(largeCells), smallCell = bench::Median(smallCells);
    std::printf("Record colours, one cell (median of %d interleaved rounds): %.2f us with %d colour rows, "
                "%.2f us with 100\n",
                rounds, largeCell * 1e6, rows, smallCell * 1e6);
    bench::PrintRatio("cell with many colour rows / with 100", largeCell, smallCell, "about 1: a keyed look-up");
    return 0;
}
