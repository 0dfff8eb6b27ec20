// The rows a client dataset's cursor walks are kept in order as rows change, not built afresh: after any run of
// posts, inserts, deletes, undos and cancels they must be exactly the rows a freshly opened cursor with the same
// order and filter walks, and the cursor must stand where the class library puts it.
#include "DataTestKit.h"

#include "platform/data/DSView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace datatest;

namespace {

std::vector<Integer> Ids(TDataSet* dataSet)
{
    std::vector<Integer> ids;
    const TBookmark mark = dataSet->GetBookmark();
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
        ids.push_back(dataSet->FieldByName("ID")->AsInteger());
    if (mark)
        dataSet->GotoBookmark(mark);
    return ids;
}

// The same rows through a cursor opened now, with the source's order and filter.
std::vector<Integer> FreshIds(TClientDataSet* source)
{
    auto owner = MakeOwner();
    auto* fresh = new TClientDataSet(owner.get());
    fresh->CloneCursor(source, false);
    return Ids(fresh);
}

} // namespace

TEST(DSRowSequence, PositionsStayRightThroughInsertsAndErasesAcrossBlocks)
{
    std::vector<TDSRow> rows(4000);
    std::vector<TDSRow*> expected;
    TDSRowSequence sequence;
    std::mt19937 random(7);
    for (int step = 0; step < 6000; ++step) {
        const bool grow = expected.size() < 50 || random() % 3 != 0;
        if (grow && expected.size() < rows.size()) {
            const size_t at = random() % (expected.size() + 1);
            TDSRow* row = &rows[static_cast<size_t>(step) % rows.size()];
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), row);
            sequence.Insert(at, row);
        } else if (!expected.empty()) {
            const size_t at = random() % expected.size();
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
            sequence.Erase(at);
        }
        ASSERT_EQ(sequence.Size(), expected.size());
        if (step % 97 == 0) {
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(sequence.At(i), expected[i]) << "step " << step << " position " << i;
        }
    }
    std::vector<TDSRow*> walked;
    sequence.Walk(0, [&](size_t, TDSRow* row) {
        walked.push_back(row);
        return true;
    });
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(sequence.At(expected.size()), nullptr);
}

TEST(ClientDataSetView, ASortedFilteredCursorStaysInStepThroughRandomChanges)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {});
    // Few names, so many rows tie on the first key and the second (descending) decides, and ties of both keep
    // the rows' places in the data.
    cds->AddIndex("ByNameAmountDown", "NAME;AMOUNT", {}, "AMOUNT");
    cds->SetIndexName("ByNameAmountDown");
    cds->OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("AMOUNT")->AsFloat() >= 0; };
    cds->SetFiltered(true);
    const char* const names[] = {"a", "b", "B", "c"};
    std::mt19937 random(11);
    Integer nextId = 1;
    const auto fill = [&] {
        cds->FieldByName("ID")->SetAsInteger(nextId++);
        cds->FieldByName("NAME")->SetAsString(names[random() % 4]);
        cds->FieldByName("AMOUNT")->SetAsFloat(static_cast<double>(random() % 7) - 1);
    };
    for (int step = 0; step < 400; ++step) {
        const unsigned action = random() % 8;
        Integer expectedId = -1;
        if (!cds->IsEmpty())
            cds->SetRecNo(static_cast<Integer>(random() % static_cast<unsigned>(cds->RecordCount())) + 1);
        if (action <= 1 || cds->IsEmpty()) {
            action == 0 ? cds->Append() : cds->Insert();
            fill();
            expectedId = cds->FieldByName("ID")->AsInteger();
            cds->Post();
        } else if (action <= 4) {
            expectedId = cds->FieldByName("ID")->AsInteger();
            cds->Edit();
            if (random() % 2)
                cds->FieldByName("NAME")->SetAsString(names[random() % 4]);
            else
                cds->FieldByName("AMOUNT")->SetAsFloat(static_cast<double>(random() % 7) - 1);
            cds->Post();
        } else if (action == 5) {
            cds->Delete();
        } else if (action == 6) {
            cds->UndoLastChange(false);
        } else {
            cds->Edit();
            cds->FieldByName("NAME")->SetAsString("zz");
            expectedId = cds->FieldByName("ID")->AsInteger();
            cds->Cancel();
        }
        const std::vector<Integer> walked = Ids(cds);
        ASSERT_EQ(walked, FreshIds(cds)) << "step " << step << ", action " << action;
        // A record its change left visible keeps the cursor; one the filter now hides hands it to a neighbour.
        if (std::find(walked.begin(), walked.end(), expectedId) != walked.end()) {
            ASSERT_EQ(cds->FieldByName("ID")->AsInteger(), expectedId) << "the cursor follows its record";
            ASSERT_EQ(walked[static_cast<size_t>(cds->RecNo() - 1)], expectedId) << "RecNo is its place";
        }
    }
}

TEST(ClientDataSetView, BookmarksFindRowsThatMovedAndCompareByTheCurrentOrder)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}});
    cds->SetIndexFieldNames("NAME");
    ASSERT_TRUE(cds->Locate("ID", 1));
    const TBookmark first = cds->GetBookmark();
    ASSERT_TRUE(cds->Locate("ID", 3));
    const TBookmark third = cds->GetBookmark();
    EXPECT_EQ(cds->CompareBookmarks(first, third), -1);
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("0");
    cds->Post();
    EXPECT_EQ(cds->RecNo(), 1);
    EXPECT_EQ(cds->CompareBookmarks(first, third), 1) << "the row moved before the other";
    cds->GotoBookmark(first);
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(cds->RecNo(), 2);
    cds->Delete();
    EXPECT_FALSE(cds->BookmarkValid(first));
    EXPECT_TRUE(cds->BookmarkValid(third));
    cds->FindNearest({"b"});
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 2);
    cds->FindNearest({"zz"});
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 2) << "past every key: the last row";
}

TEST(ClientDataSetView, RowsInsertedAtOnePlaceKeepTheirOrder)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1000, "x", 0}, {1001, "y", 0}});
    // Each insert goes before the row inserted last, again and again at the same place: more rows than the
    // room between two neighbours holds, so the rows' places are spaced out anew on the way.
    std::vector<Integer> expected = {1000, 1001};
    cds->First();
    for (Integer id = 1; id <= 100; ++id) {
        cds->Insert();
        cds->FieldByName("ID")->SetAsInteger(id);
        cds->Post();
        expected.insert(expected.begin(), id);
    }
    EXPECT_EQ(Ids(cds), expected);
    cds->Last();
    cds->Insert();
    cds->FieldByName("ID")->SetAsInteger(500);
    cds->Post();
    expected.insert(expected.end() - 1, 500);
    EXPECT_EQ(Ids(cds), expected);
    EXPECT_EQ(FreshIds(cds), expected);
}
