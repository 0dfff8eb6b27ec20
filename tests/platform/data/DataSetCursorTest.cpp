// Bof, Eof and RecNo as the class library sets them.
#include "DataTestKit.h"

#include <gtest/gtest.h>

using namespace datatest;

namespace {

struct CursorState {
    bool Bof;
    bool Eof;
    Integer RecNo;
};

CursorState StateOf(TDataSet* ds)
{
    return {ds->Bof(), ds->Eof(), ds->RecNo()};
}

void ExpectState(TDataSet* ds, CursorState expected, const char* step)
{
    const CursorState actual = StateOf(ds);
    EXPECT_EQ(actual.Bof, expected.Bof) << step;
    EXPECT_EQ(actual.Eof, expected.Eof) << step;
    EXPECT_EQ(actual.RecNo, expected.RecNo) << step;
}

TEST(DataSetCursor, BofAndEofAtTheEnds)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "A", 1}, {2, "B", 2}, {3, "C", 3}});
    ExpectState(cds, {true, false, 1}, "after First");
    cds->Next();
    ExpectState(cds, {false, false, 2}, "after Next");
    cds->Last();
    // Last marks the end at once, and Bof is clear because the dataset is not empty.
    ExpectState(cds, {false, true, 3}, "after Last");
    cds->Next();
    ExpectState(cds, {false, true, 3}, "after Next at the end");
    cds->Prior();
    ExpectState(cds, {false, false, 2}, "after Prior");
    cds->Prior();
    ExpectState(cds, {false, false, 1}, "after Prior to the first");
    cds->Prior();
    ExpectState(cds, {true, false, 1}, "after Prior at the start");
    EXPECT_EQ(cds->MoveBy(5), 2);
    ExpectState(cds, {false, true, 3}, "after MoveBy past the end");
}

TEST(DataSetCursor, NextOnTheLastRecordSetsEofAndStays)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "A", 1}, {2, "B", 2}});
    cds->Next();
    ExpectState(cds, {false, false, 2}, "on the last record");
    cds->Next();
    ExpectState(cds, {false, true, 2}, "Next on the last record");
    int rows = 0;
    for (cds->First(); !cds->Eof(); cds->Next())
        ++rows;
    EXPECT_EQ(rows, 2);
}

TEST(DataSetCursor, EmptyDatasetIsAtBothEnds)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {});
    ExpectState(cds, {true, true, -1}, "empty");
    EXPECT_TRUE(cds->IsEmpty());
    cds->Last();
    ExpectState(cds, {true, true, -1}, "Last on empty");
}

TEST(DataSetCursor, RecNoIsMinusOneWhileInserting)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "A", 1}, {2, "B", 2}});
    cds->Next();
    cds->Insert();
    EXPECT_EQ(cds->RecNo(), -1);
    EXPECT_EQ(cds->RecordCount(), 2);
    EXPECT_FALSE(cds->IsEmpty());
    cds->FieldByName("ID")->SetAsInteger(9);
    cds->Post();
    // Inserted before the record that was current; the cursor stays on the new one.
    EXPECT_EQ(cds->RecNo(), 2);
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 9);
    EXPECT_EQ(cds->RecordCount(), 3);
    cds->Append();
    EXPECT_EQ(cds->RecNo(), -1);
    EXPECT_TRUE(cds->Eof());
    EXPECT_FALSE(cds->Bof());
    cds->Cancel();
    EXPECT_EQ(cds->RecNo(), 2);
}

TEST(DataSetCursor, DeleteMovesToTheNextRecordOrTheLast)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "A", 1}, {2, "B", 2}, {3, "C", 3}});
    cds->Next();
    cds->Delete();
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 3);
    cds->Delete();
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 1);
    cds->Delete();
    EXPECT_TRUE(cds->IsEmpty());
    EXPECT_TRUE(cds->Bof() && cds->Eof());
    EXPECT_THROW(cds->Delete(), EDatabaseError);
}

TEST(DataSetCursor, RecNoCanBeSet)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "A", 1}, {2, "B", 2}, {3, "C", 3}});
    cds->SetRecNo(3);
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 3);
    cds->SetRecNo(1);
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 1);
}

TEST(DataSetCursor, BookmarksReturnToTheirRecord)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "A", 1}, {2, "B", 2}, {3, "C", 3}});
    cds->Next();
    TBookmark mark = cds->GetBookmark();
    const TBookmark first = [&] {
        cds->First();
        return cds->GetBookmark();
    }();
    cds->Last();
    EXPECT_TRUE(cds->BookmarkValid(mark));
    cds->GotoBookmark(mark);
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(cds->CompareBookmarks(first, mark), -1);
    EXPECT_EQ(cds->CompareBookmarks(mark, mark), 0);
    cds->Delete();
    EXPECT_FALSE(cds->BookmarkValid(mark));
    EXPECT_THROW(cds->GotoBookmark(mark), EDatabaseError);
    cds->FreeBookmark(mark);
    EXPECT_FALSE(mark);
}

TEST(DataSetCursor, LocateFindsByOneOrSeveralFields)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "Apple", 1}, {2, "apricot", 2}, {3, "Banana", 3}});
    EXPECT_TRUE(cds->Locate("NAME", "Banana"));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 3);
    EXPECT_FALSE(cds->Locate("NAME", "banana"));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 3) << "a failed Locate leaves the cursor";
    EXPECT_TRUE(cds->Locate("NAME", "banana", {loCaseInsensitive}));
    EXPECT_TRUE(cds->Locate("NAME", "apr", {loPartialKey}));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 2);
    EXPECT_TRUE(cds->Locate("NAME", "AP", {loPartialKey, loCaseInsensitive}));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 1);
    EXPECT_TRUE(cds->Locate("ID;NAME", VarArrayOf({3, "Banana"})));
    EXPECT_FALSE(cds->Locate("ID;NAME", VarArrayOf({2, "Banana"})));
    EXPECT_TRUE(cds->Locate("ID", "2"));
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "apricot");
    EXPECT_EQ(VarToStr(cds->Lookup("ID", 3, "NAME")), "Banana");
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 2) << "Lookup does not move";
    EXPECT_TRUE(cds->Lookup("ID", 4, "NAME").IsNull());
}

TEST(DataSetCursor, LocateOnDoubleByteTextFoldsOnlySingleByteLetters)
{
    auto owner = MakeOwner();
    // "中a" and "中A" differ only in case; the trail byte of a character must not be folded.
    auto* cds = MakeItems(owner.get(), {{1, "中a", 1}, {2, "批量", 2}});
    EXPECT_TRUE(cds->Locate("NAME", "中A", {loCaseInsensitive}));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 1);
    EXPECT_TRUE(cds->Locate("NAME", "批", {loPartialKey}));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 2);
}

TEST(DataSetCursor, FindRecordWalksFromTheCursorOrAnEndWithoutMovingIt)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "A", 1}, {2, "B", 2}, {3, "A", 3}, {4, "C", 4}, {5, "A", 5}});
    TField* id = cds->FieldByName("ID");
    TField* name = cds->FieldByName("NAME");
    struct Case {
        Integer start;
        bool backward;
        bool fromEnd;
        const char* wanted;
        Integer found;  // RecNo, 0 for none
        std::vector<Integer> walked;
    };
    const Case cases[] = {
        {1, false, false, "A", 3, {2, 3}},
        {3, true, false, "A", 1, {2, 1}},
        {3, false, true, "A", 1, {1}},
        {3, true, true, "A", 5, {5}},
        {4, false, false, "B", 0, {5}},
        {2, true, false, "C", 0, {1}},
        {5, false, false, "A", 0, {}},
        {1, true, false, "A", 0, {}},
        {2, false, true, "Z", 0, {1, 2, 3, 4, 5}},
    };
    EventLog log;
    log.Watch(cds);
    for (const Case& c : cases) {
        cds->SetRecNo(c.start);
        if (c.start == 5)
            cds->Next();  // at the end
        if (c.start == 1)
            cds->Prior();  // at the start
        log.Take();
        std::vector<Integer> walked;
        const Integer found = cds->FindRecord(c.backward, c.fromEnd, [&] {
            walked.push_back(id->AsInteger());
            return name->AsString() == c.wanted;
        });
        EXPECT_EQ(found, c.found) << c.start << c.backward << c.fromEnd << c.wanted;
        EXPECT_EQ(walked, c.walked) << c.start << c.backward << c.fromEnd << c.wanted;
        EXPECT_EQ(cds->RecNo(), c.start) << "the cursor stays";
        EXPECT_EQ(id->AsInteger(), c.start) << "the fields read the cursor's record again";
        EXPECT_TRUE(log.Take().empty()) << "no events";
    }
}

TEST(DataSetCursor, FindRecordWorksOutCalculatedValuesForEachRecord)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "A", 1}, {2, "B", 2}, {3, "C", 3}});
    auto data = cds->DataStore();
    cds->Close();
    AddField<TIntegerField>(cds, owner.get(), "ID");
    AddField<TStringField>(cds, owner.get(), "NAME", 10);
    AddField<TFloatField>(cds, owner.get(), "AMOUNT");
    auto* twice = AddField<TFloatField>(cds, owner.get(), "TWICE");
    twice->SetFieldKind(fkCalculated);
    cds->OnCalcFields = [](TDataSet* ds) {
        ds->FieldByName("TWICE")->SetAsFloat(ds->FieldByName("AMOUNT")->AsFloat() * 2);
    };
    cds->SetDataStore(data);
    std::vector<double> seen;
    EXPECT_EQ(cds->FindRecord(false, true, [&] {
        seen.push_back(twice->AsFloat());
        return twice->AsFloat() == 6;
    }), 3);
    EXPECT_EQ(seen, (std::vector<double>{2, 4, 6}));
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 2) << "the cursor's record";

    // A match that fails leaves the fields on the cursor's record.
    EXPECT_THROW(cds->FindRecord(false, false, [] () -> bool { throw Exception("no"); }), Exception);
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "A");
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 2);
}

TEST(DataSetCursor, DisableControlsNestsAndEnableSendsOneChange)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "A", 1}, {2, "B", 2}});
    auto* source = new TDataSource(owner.get());
    source->SetDataSet(cds);
    int changes = 0;
    source->OnDataChange = [&](TObject*, TField*) { ++changes; };
    cds->DisableControls();
    cds->DisableControls();
    cds->Next();
    cds->EnableControls();
    EXPECT_TRUE(cds->ControlsDisabled());
    cds->First();
    EXPECT_EQ(changes, 0);
    cds->EnableControls();
    EXPECT_FALSE(cds->ControlsDisabled());
    EXPECT_EQ(changes, 1);
    cds->Next();
    EXPECT_EQ(changes, 2);
}

} // namespace
