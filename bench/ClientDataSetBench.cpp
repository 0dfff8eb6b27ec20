// Client datasets at size, in memory:
//  - one post with a sort order set (an edit that moves the row, and an appended row) on 1, 100,000 and 1,000,000
//    rows, each beside the same post on one row;
//  - appending 20,000 and 40,000 rows one by one, the larger beside twice the smaller (linear growth gives 1.0).
// A data source with a link of 20 buffers stands for the grid that shows the rows.
//
//   ClientDataSetBench [--rounds N] [--sizes a,b,...]
#include "bench/BenchTiming.h"
#include "platform/data/DBClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using DataSetPtr = std::unique_ptr<TClientDataSet, TObjectFree>;

// A fixed sequence of codes, the same in every run.
class TCodes {
public:
    std::string Next()
    {
        // Unsigned overflow wraps modulo 2^64, which this generator relies on. Its low bits repeat
        // in short cycles, so the code comes from the top 31 bits, reduced to nine digits. With
        // the leading C that is always ten characters, within both the buffer and the CODE field.
        // Codes can repeat.
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        char code[16];
        std::snprintf(code, sizeof code, "C%09llu", static_cast<unsigned long long>((m_state >> 33) % 1000000000));
        return code;
    }

private:
    // Each object starts from the same state, so a small set holds the same leading codes as a
    // larger one.
    unsigned long long m_state = 42;
};

// The order matters: TSortedSet fills records by position, 0 for CODE to 3 for PRICE.
void DefineFields(TFieldDefs* defs)
{
    defs->Add("CODE", ftString, 12);
    defs->Add("NAME", ftString, 40);
    defs->Add("QTY", ftInteger);
    defs->Add("PRICE", ftFloat);
}

// A client dataset on n rows filed straight into its store, ordered by CODE, with a link as a grid has.
struct TSortedSet {
    DataSetPtr DataSet{new TClientDataSet(nullptr)};
    TDataSource* Source = nullptr;
    std::unique_ptr<TDataLink> Link = std::make_unique<TDataLink>();
    TCodes Codes;

    // CreateDataSet builds the store from the field definitions, and the store is kept in a local
    // across Close. Rows go into it directly, without an Append and Post each, and the sort order
    // is set only once the filled store is back in the dataset.
    explicit TSortedSet(int rows)
    {
        DefineFields(DataSet->FieldDefs());
        DataSet->CreateDataSet();
        auto store = DataSet->DataStore();
        DataSet->Close();
        const TDSLayout& layout = store->Layout();
        TDSRecordBuilder builder(layout);
        for (int i = 0; i < rows; ++i) {
            builder.Clear();
            builder.SetBytes(0, Codes.Next());
            builder.SetBytes(1, "a name of some length " + std::to_string(i));
            builder.SetInteger(2, i);
            builder.SetFloat(3, i * 0.5);
            store->AppendRow(nullptr, 0, builder.Finish());
        }
        DataSet->SetDataStore(store);
        DataSet->SetIndexFieldNames("CODE");
        Source = new TDataSource(DataSet.get());
        Source->SetDataSet(DataSet.get());
        Link->SetDataSource(Source);
        Link->SetBufferCount(20);
        DataSet->First();
    }
    // Detaches the link while the data source and dataset still exist; the members are destroyed
    // only after this body.
    ~TSortedSet() { Link->SetDataSource(nullptr); }

    void EditPost()
    {
        DataSet->Edit();
        DataSet->FieldByName("CODE")->SetAsString(Codes.Next());
        DataSet->Post();
    }

    // Each call leaves one more row, so a set grows during the measurement, while EditPost keeps
    // its row count.
    void AppendPost()
    {
        DataSet->Append();
        DataSet->FieldByName("CODE")->SetAsString(Codes.Next());
        DataSet->FieldByName("NAME")->SetAsString("appended");
        DataSet->FieldByName("QTY")->SetAsInteger(1);
        DataSet->Post();
    }
};

// Creating the dataset and looking up the fields stay outside the timed part. No sort order or
// data source is set here, so the time is that of bare appends.
double AppendRows(int rows)
{
    DataSetPtr cds(new TClientDataSet(nullptr));
    DefineFields(cds->FieldDefs());
    cds->CreateDataSet();
    TField* code = cds->FieldByName("CODE");
    TField* name = cds->FieldByName("NAME");
    TField* qty = cds->FieldByName("QTY");
    TField* price = cds->FieldByName("PRICE");
    TCodes codes;
    return bench::Seconds([&] {
        for (int i = 0; i < rows; ++i) {
            cds->Append();
            code->SetAsString(codes.Next());
            name->SetAsString("a name of some length");
            qty->SetAsInteger(i);
            price->SetAsFloat(i * 0.5);
            cds->Post();
        }
    });
}

std::vector<int> ParseSizes(const char* text)
{
    // atoi stops at the comma, so "1,500" gives 1 and 500. A trailing comma adds no entry.
    std::vector<int> sizes;
    for (const char* p = text; *p;) {
        sizes.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (!p)
            break;
        ++p;
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::IntOption(argc, argv, "--rounds", 3);
    std::vector<int> sizes = {1, 100000, 1000000};
    // A later --sizes replaces an earlier one; without a value after it, the defaults stay.
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--sizes"))
            sizes = ParseSizes(argv[i + 1]);

    std::vector<std::unique_ptr<TSortedSet>> sets;
    for (int size : sizes)
        sets.push_back(std::make_unique<TSortedSet>(size));
    std::vector<std::vector<double>> edits(sizes.size()), appends(sizes.size());
    std::vector<double> append20k, append40k;
    for (int round = 0; round < rounds; ++round) {
        for (size_t s = 0; s < sets.size(); ++s) {
            TSortedSet& set = *sets[s];
            // Each round adds one median per size. Posts repeat until 0.3 s is spent, but at least
            // 2 and at most 200 times: at 10 ms a post that is about 30 posts, at 1 ms the limit
            // of 200 ends it after 0.2 s.
            edits[s].push_back(bench::MedianOf([&] { set.EditPost(); }, 0.3, 2, 200));
            appends[s].push_back(bench::MedianOf([&] { set.AppendPost(); }, 0.3, 2, 200));
        }
        append20k.push_back(AppendRows(20000));
        append40k.push_back(AppendRows(40000));
    }

    std::printf("One post with a sort order set (median of %d interleaved rounds)\n", rounds);
    std::printf("%10s %14s %14s\n", "rows", "edit post us", "append post us");
    // The first size listed is the baseline of every ratio, so the ratio loop below starts at
    // index 1.
    const double editBase = bench::Median(edits[0]), appendBase = bench::Median(appends[0]);
    for (size_t s = 0; s < sizes.size(); ++s)
        std::printf("%10d %14.1f %14.1f\n", sizes[s], bench::Median(edits[s]) * 1e6, bench::Median(appends[s]) * 1e6);
    for (size_t s = 1; s < sizes.size(); ++s) {
        const std::string what = "edit post, " + std::to_string(sizes[s]) + " rows / " + std::to_string(sizes[0]);
        bench::PrintRatio(what.c_str(), bench::Median(edits[s]), editBase, "<= 50 us at any size");
        const std::string what2 = "append post, " + std::to_string(sizes[s]) + " rows / " + std::to_string(sizes[0]);
        bench::PrintRatio(what2.c_str(), bench::Median(appends[s]), appendBase, "<= 50 us at any size");
    }

    const double t20 = bench::Median(append20k), t40 = bench::Median(append40k);
    std::printf("\nAppending rows one by one: 20,000 in %.3f s, 40,000 in %.3f s (goal <= 0.1 s)\n", t20, t40);
    // If 20,000 rows take 0.02 s, linear growth gives 0.04 / 0.04 = 1.0, while quadratic growth
    // would give 0.08 / 0.04 = 2.0.
    bench::PrintRatio("append 40,000 / twice 20,000", t40, 2 * t20, "1.0: linear");
    return 0;
}
