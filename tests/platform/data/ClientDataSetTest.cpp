// Client datasets: nested details, the change log and its delta, indexes, clone cursors and filters.
#include "DataTestKit.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

using namespace datatest;
using Lines = std::vector<std::string>;

namespace {

// The value of a named field of a stored record, as text ("null" for none).
std::string StoredText(const TDSLayout& layout, const TDSRecord& record, const char* name)
{
    // The layout finds the field by name, and the record is then read by the field's slot rather
    // than by its position in the layout.
    const TDSFieldDesc& desc = layout.Field(layout.IndexOf(name));
    // Null is tested before any value is read, so a null text gives "null" while an empty text
    // gives an empty string.
    if (record.IsNull(desc.Slot))
        return "null";
    switch (desc.Kind) {
    case TDSKind::Integer:
        return std::to_string(record.Integer64(desc.Slot));
    case TDSKind::Float:
        return FloatToStr(record.Float(desc.Slot));
    default:
        return std::string(record.Bytes(desc.Slot));
    }
}

char StatusMark(TUpdateStatus status)
{
    // An unmodified row gets a blank instead of a letter, so a header that is in the delta only
    // for its lines shows as " Y2 herbs".
    switch (status) {
    case usModified: return '*';
    case usInserted: return '+';
    case usDeleted: return '-';
    default: return ' ';
    }
}

// One line per delta row: status mark, key, and for a modified row its original remark or range.
Lines DescribeDelta(const TDSStore& delta)
{
    Lines lines;
    const TDSLayout& head = delta.Layout();
    const TDSLayout& body = head.Nested(0);
    // With a null parent FindRows gives the headers. With a header row it gives the lines nested
    // under that header, and that result is checked for null before it is walked.
    for (const auto& h : *delta.FindRows(nullptr, 0)) {
        std::string line = std::string(1, StatusMark(h->Status)) + StoredText(head, h->Data, "MK001") + " " +
                           StoredText(head, h->Data, "MK002");
        // Only the remark's original is shown, so a changed key would not be visible in this text.
        if (h->Status == usModified)
            line += " was " + StoredText(head, h->Original, "MK002");
        lines.push_back(line);
        if (const TDSRowList* details = delta.FindRows(h.get(), 0))
            for (const auto& l : *details) {
                std::string detail = std::string("  ") + StatusMark(l->Status) + StoredText(body, l->Data, "ML002") +
                                     "-" + StoredText(body, l->Data, "ML003");
                if (l->Status == usModified)
                    detail += " was " + StoredText(body, l->Original, "ML002") + "-" +
                              StoredText(body, l->Original, "ML003");
                lines.push_back(detail);
            }
    }
    return lines;
}

// A header dataset held in memory with one nested detail, both empty at the start of a test. Rows
// added by AddLevel are logged as inserts, so a test that needs them as saved data calls
// MergeChangeLog first and only then makes its changes.
class MasterDetail : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = MakeOwner();
        cdsMain = new TClientDataSet(owner.get());
        cdsMain->SetName("cdsMain");
        mk001 = AddField<TStringField>(cdsMain, owner.get(), "MK001", 2);
        mk002 = AddField<TStringField>(cdsMain, owner.get(), "MK002", 255);
        qryBody = AddField<TDataSetField>(cdsMain, owner.get(), "qryBody");
        qryBody->SetName("cdsMainqryBody");
        cdsBody1 = new TClientDataSet(owner.get());
        cdsBody1->SetName("cdsBody1");
        // The detail is tied to the header's dataset field and given its own fields before the
        // header creates its store.
        cdsBody1->SetDataSetField(qryBody);
        ml001 = AddField<TStringField>(cdsBody1, owner.get(), "ML001", 2);
        ml002 = AddField<TFloatField>(cdsBody1, owner.get(), "ML002");
        ml003 = AddField<TFloatField>(cdsBody1, owner.get(), "ML003");
        // Only the header creates a dataset. The detail is merely opened, because its rows live
        // inside the header's store.
        cdsMain->CreateDataSet();
        cdsBody1->Open();
    }

    // Appends a header and its lines in the order given; an empty list makes a header without
    // lines. Both cursors are left on the rows added last, so tests that need the first header or
    // line go there themselves.
    void AddLevel(const char* code, const char* remark, std::initializer_list<std::pair<double, double>> ranges)
    {
        cdsMain->Append();
        mk001->SetAsString(code);
        mk002->SetAsString(remark);
        for (const auto& [from, to] : ranges) {
            // The lines are appended and posted while the header is still being inserted, so they
            // belong to a header that is itself not posted yet.
            cdsBody1->Append();
            ml001->SetAsString(code);
            ml002->SetAsFloat(from);
            ml003->SetAsFloat(to);
            cdsBody1->Post();
        }
        cdsMain->Post();
    }

    // The detail rows of the current header as "from-to".
    Lines Ranges()
    {
        Lines lines;
        // The walk moves the detail's cursor, so its row is marked and gone back to afterwards.
        // The mark is tested first, since an empty detail has no row to return to.
        const TBookmark mark = cdsBody1->GetBookmark();
        for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next())
            lines.push_back(ml002->AsString() + "-" + ml003->AsString());
        if (mark && cdsBody1->BookmarkValid(mark))
            cdsBody1->GotoBookmark(mark);
        return lines;
    }

    // The owner holds the datasets and fields made in SetUp; the pointers below only refer to them
    // and free nothing.
    OwnerPtr owner;
    TClientDataSet* cdsMain = nullptr;
    TClientDataSet* cdsBody1 = nullptr;
    TStringField* mk001 = nullptr;
    TStringField* mk002 = nullptr;
    TDataSetField* qryBody = nullptr;
    TStringField* ml001 = nullptr;
    TFloatField* ml002 = nullptr;
    TFloatField* ml003 = nullptr;
};

TEST_F(MasterDetail, TheDetailFollowsItsHeadersCurrentRow)
{
    AddLevel("Y1", "drugs", {{1, 100}, {101, 500}});
    AddLevel("Y2", "herbs", {{1, 50}});
    // The link can be followed from both ends: the field knows its detail and the detail knows its
    // header dataset.
    EXPECT_EQ(qryBody->NestedDataSet(), cdsBody1);
    EXPECT_EQ(cdsBody1->ParentDataSet(), cdsMain);
    cdsMain->First();
    EXPECT_EQ(Ranges(), (Lines{"1-100", "101-500"}));
    cdsMain->Next();
    EXPECT_EQ(Ranges(), (Lines{"1-50"}));
    EXPECT_EQ(cdsBody1->RecordCount(), 1);
    // A header being inserted has no lines yet, so the detail must go empty rather than keep
    // showing those of Y2. Cancelling puts the cursor back on Y2 and its one line returns.
    cdsMain->Append();
    EXPECT_TRUE(cdsBody1->IsEmpty());
    cdsMain->Cancel();
    EXPECT_EQ(Ranges(), (Lines{"1-50"}));
}

TEST_F(MasterDetail, AHeadersScrollScrollsItsDetailToTheFirstLine)
{
    AddLevel("Y1", "drugs", {{1, 100}, {101, 500}});
    AddLevel("Y2", "herbs", {{1, 50}, {51, 60}});
    int detailScrolls = 0;
    cdsBody1->AfterScroll = [&](TDataSet*) { ++detailScrolls; };
    cdsBody1->Last();
    // Going to the last line may scroll by itself, so the count starts again here and what follows
    // is caused by the header alone.
    detailScrolls = 0;
    // The header moves from Y2 to Y1. The detail must report that as exactly one scroll and stand
    // on the first line, not on the place it had under Y2.
    cdsMain->First();
    EXPECT_EQ(detailScrolls, 1);
    EXPECT_EQ(cdsBody1->RecNo(), 1);
    EXPECT_TRUE(cdsBody1->Bof());
}

TEST_F(MasterDetail, InsertedHeaderWithLinesEditedAndOneDeletedGivesExactlyThatDelta)
{
    AddLevel("Y1", "drugs", {{1, 100}, {101, 500}, {501, 1000}});
    cdsBody1->First();
    cdsBody1->Next();
    cdsBody1->Edit();
    ml003->SetAsFloat(600);
    cdsBody1->Post();
    cdsBody1->Next();
    cdsBody1->Delete();
    const auto delta = cdsMain->DeltaStore();
    EXPECT_EQ(DescribeDelta(*delta), (Lines{"+Y1 drugs", "  +1-100", "  +101-600"}));
}

TEST_F(MasterDetail, ChangesOfASavedDocumentGiveTheirDeltaWithOriginals)
{
    AddLevel("Y1", "drugs", {{1, 100}, {101, 500}, {501, 1000}});
    AddLevel("Y2", "herbs", {{1, 50}});
    // Merging makes the present rows the saved state. The values held now become the originals
    // that the delta reports.
    cdsMain->MergeChangeLog();
    EXPECT_EQ(cdsMain->ChangeCount(), 0);
    cdsMain->First();
    cdsMain->Edit();
    mk002->SetAsString("chemicals");
    cdsMain->Post();
    cdsBody1->First();
    cdsBody1->Edit();
    ml003->SetAsFloat(90);
    cdsBody1->Post();
    cdsBody1->Next();
    cdsBody1->Delete();
    // The deleted line was a saved one, so it stays in the delta as a deletion, while this new
    // line appears there as an insert.
    cdsBody1->Append();
    ml002->SetAsFloat(2000);
    ml003->SetAsFloat(3000);
    cdsBody1->Post();
    EXPECT_EQ(cdsMain->UpdateStatus(), usModified);
    // Y2 has no change in itself or in its lines and is therefore missing from the delta.
    EXPECT_EQ(DescribeDelta(*cdsMain->DeltaStore()),
              (Lines{"*Y1 chemicals was drugs", "  *1-90 was 1-100", "  -101-500", "  +2000-3000"}));
}

TEST_F(MasterDetail, ALineChangeCarriesItsUnchangedHeaderIntoTheDelta)
{
    AddLevel("Y1", "drugs", {{1, 100}});
    AddLevel("Y2", "herbs", {{1, 50}});
    cdsMain->MergeChangeLog();
    cdsMain->Last();
    cdsBody1->Edit();
    ml003->SetAsFloat(55);
    cdsBody1->Post();
    // The header itself stays unchanged, yet the dataset now has changes to send.
    EXPECT_EQ(cdsMain->UpdateStatus(), usUnmodified);
    EXPECT_TRUE(cdsMain->UpdatesPending());
    // The header comes along with a blank mark so that the changed line has a parent to hang on.
    // Y1, where nothing changed, is left out.
    EXPECT_EQ(DescribeDelta(*cdsMain->DeltaStore()), (Lines{" Y2 herbs", "  *1-55 was 1-50"}));
}

TEST_F(MasterDetail, DeletingAHeaderDeletesItsLines)
{
    AddLevel("Y1", "drugs", {{1, 100}, {101, 500}});
    AddLevel("Y2", "herbs", {{1, 50}});
    cdsMain->MergeChangeLog();
    cdsMain->First();
    cdsMain->Delete();
    // The cursor moves to the row after the deleted one, and the detail follows it to the lines of
    // Y2.
    EXPECT_EQ(mk001->AsString(), "Y2");
    EXPECT_EQ(Ranges(), (Lines{"1-50"}));
    // Each line is logged as a deletion of its own, not just implied by the deleted header.
    EXPECT_EQ(DescribeDelta(*cdsMain->DeltaStore()), (Lines{"-Y1 drugs", "  -1-100", "  -101-500"}));
}

TEST_F(MasterDetail, CancelUpdatesRestoresHeaderAndLines)
{
    AddLevel("Y1", "drugs", {{1, 100}, {101, 500}});
    AddLevel("Y2", "herbs", {{1, 50}});
    cdsMain->MergeChangeLog();
    cdsMain->First();
    cdsMain->Edit();
    mk002->SetAsString("changed");
    cdsMain->Post();
    cdsBody1->First();
    cdsBody1->Delete();
    // Deleting 1-100 leaves the cursor on 101-500, so this edit turns that line into 7-500. One
    // header now carries a change of its own, a deleted line and a modified line.
    cdsBody1->Edit();
    ml002->SetAsFloat(7);
    cdsBody1->Post();
    AddLevel("X1", "new", {{5, 6}});
    cdsMain->Last();
    cdsMain->Delete();  // Y2... or X1, whichever is last: both come back or go
    EXPECT_GT(cdsMain->ChangeCount(), 0);

    // All of it must be taken back at once: the two saved headers return with their old texts and
    // lines, and nothing of X1 remains.
    cdsMain->CancelUpdates();
    EXPECT_EQ(cdsMain->ChangeCount(), 0);
    EXPECT_EQ(cdsMain->RecordCount(), 2);
    cdsMain->First();
    EXPECT_EQ(mk002->AsString(), "drugs");
    EXPECT_EQ(Ranges(), (Lines{"1-100", "101-500"}));
    cdsMain->Next();
    EXPECT_EQ(mk001->AsString(), "Y2");
    EXPECT_EQ(Ranges(), (Lines{"1-50"}));
    // With no changes left the list of top rows is still there but empty.
    EXPECT_TRUE(cdsMain->DeltaStore()->FindRows(nullptr, 0)->empty());
}

TEST_F(MasterDetail, CancellingANewHeaderDropsItsLines)
{
    AddLevel("Y1", "drugs", {{1, 100}});
    cdsMain->MergeChangeLog();
    cdsMain->Append();
    mk001->SetAsString("Y2");
    cdsBody1->Append();
    ml002->SetAsFloat(1);
    cdsBody1->Post();
    EXPECT_EQ(cdsBody1->RecordCount(), 1);
    // The line was already posted, yet it belongs to a header that was not. Cancelling the header
    // must take the line and its log entry away too, which the change count of 0 confirms.
    cdsMain->Cancel();
    EXPECT_EQ(cdsMain->RecordCount(), 1);
    EXPECT_EQ(cdsMain->ChangeCount(), 0);
    EXPECT_EQ(Ranges(), (Lines{"1-100"}));
}

TEST_F(MasterDetail, PostingTheHeaderPostsALineBeingEdited)
{
    cdsMain->Append();
    mk001->SetAsString("Y1");
    cdsBody1->Append();
    ml002->SetAsFloat(1);
    ml003->SetAsFloat(2);
    // The line is still in its edit buffer here. The header's post has to post it first, or the
    // values 1 and 2 would be lost.
    cdsMain->Post();
    EXPECT_EQ(cdsBody1->State(), dsBrowse);
    EXPECT_EQ(Ranges(), (Lines{"1-2"}));
}

TEST_F(MasterDetail, EveryFieldOfTheHeaderCanBeAskedForItsValueAndText)
{
    AddLevel("Y1", "drugs", {{1, 100}});
    cdsMain->Append();
    for (TField* field : cdsMain->Fields()->List()) {
        // The appended row has no values, so its fields are asked for a value and a text while
        // null. A field that does not count as null is passed over.
        if (!field->IsNull())
            continue;
        EXPECT_TRUE(field->Value().IsNull()) << field->FieldName();
        EXPECT_NO_THROW(field->DisplayText()) << field->FieldName();
    }
    EXPECT_EQ(qryBody->AsString(), "(DataSet)");
}

TEST_F(MasterDetail, ADetailCannotTakeLinesWithoutAHeader)
{
    // The header dataset is open but has no row, so there is nothing a line could belong to.
    EXPECT_THROW(cdsBody1->Append(), EDatabaseError);
}

TEST_F(MasterDetail, ClosingTheHeaderClosesTheDetailAndOpeningBringsItBack)
{
    AddLevel("Y1", "drugs", {{1, 100}});
    // The store is held here because the dataset lets go of its rows when it closes.
    auto data = cdsMain->DataStore();
    cdsMain->Close();
    EXPECT_FALSE(cdsBody1->Active());
    int opened = 0;
    cdsBody1->AfterOpen = [&](TDataSet*) { ++opened; };
    // Giving the store back opens the header dataset again. The detail is not opened by the test:
    // it must come back with its header, and only once.
    cdsMain->SetDataStore(data);
    EXPECT_TRUE(cdsBody1->Active());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Ranges(), (Lines{"1-100"}));
}

TEST_F(MasterDetail, ACloneCursorOfTheDetailSeesTheSameRows)
{
    AddLevel("Y1", "drugs", {{1, 100}, {101, 500}, {501, 1000}});
    AddLevel("Y2", "herbs", {{1, 50}});
    cdsMain->First();
    auto* bodyClone = new TClientDataSet(owner.get());
    // The clone shares the detail's rows but keeps a cursor of its own, so moving one to its last
    // line does not move the other.
    bodyClone->CloneCursor(cdsBody1, false, false);
    EXPECT_EQ(bodyClone->RecordCount(), 3);
    bodyClone->Last();
    EXPECT_DOUBLE_EQ(bodyClone->FieldByName("ML003")->AsFloat(), 1000);
    EXPECT_EQ(cdsBody1->RecNo(), 1) << "the clone has its own position";
    // A line added through the detail is seen by the clone, and the other way round.
    cdsBody1->Append();
    ml002->SetAsFloat(1001);
    ml003->SetAsFloat(2000);
    cdsBody1->Post();
    EXPECT_EQ(bodyClone->RecordCount(), 4);
    bodyClone->First();
    bodyClone->Edit();
    bodyClone->FieldByName("ML002")->SetAsFloat(2);
    bodyClone->Post();
    cdsBody1->First();
    EXPECT_DOUBLE_EQ(ml002->AsFloat(), 2);
    // The clone follows the header like the detail does.
    cdsMain->Next();
    // The header is now on Y2, so the clone's count drops from four lines to one without being
    // told.
    EXPECT_EQ(bodyClone->RecordCount(), 1);
}

TEST_F(MasterDetail, CloneCursorKeepsTheSourcesOrderUnlessReset)
{
    AddLevel("Y2", "b", {});
    AddLevel("Y1", "a", {});
    AddLevel("X1", "c", {});
    cdsMain->SetIndexFieldNames("MK001");
    auto* clone = new TClientDataSet(owner.get());
    // With the second argument false the clone takes over the order by MK001 and begins with X1.
    // With true, as further down, it falls back to the order of appending and begins with Y2.
    clone->CloneCursor(cdsMain, false, false);
    EXPECT_EQ(clone->IndexFieldNames(), "MK001");
    clone->First();
    EXPECT_EQ(clone->FieldByName("MK001")->AsString(), "X1");
    clone->CloneCursor(cdsMain, true, false);
    EXPECT_EQ(clone->IndexFieldNames(), "");
    clone->First();
    EXPECT_EQ(clone->FieldByName("MK001")->AsString(), "Y2");
    // The clone outlives its source's data.
    cdsMain->Close();
    // The clone holds on to the shared rows by itself, so closing the source does not take them
    // away.
    EXPECT_EQ(clone->RecordCount(), 3);
}

TEST_F(MasterDetail, RevertRecordAndUndoLastChangeWalkBackSingleChanges)
{
    AddLevel("Y1", "drugs", {{1, 100}});
    AddLevel("Y2", "herbs", {{1, 50}});
    cdsMain->MergeChangeLog();
    cdsMain->First();
    cdsMain->Edit();
    mk002->SetAsString("one");
    cdsMain->Post();
    cdsMain->Edit();
    mk002->SetAsString("two");
    cdsMain->Post();
    // Each post is an entry of its own, even when two of them change the same row.
    EXPECT_EQ(cdsMain->ChangeCount(), 2);
    // One undo takes back only the latest post, "two" to "one". The revert below then returns the
    // row to its merged state, whatever is left in the log for it.
    EXPECT_TRUE(cdsMain->UndoLastChange(true));
    EXPECT_EQ(mk002->AsString(), "one");
    cdsMain->RevertRecord();
    EXPECT_EQ(mk002->AsString(), "drugs");
    EXPECT_EQ(cdsMain->UpdateStatus(), usUnmodified);
    EXPECT_EQ(cdsMain->ChangeCount(), 0);
    const Integer savePoint = cdsMain->SavePoint();
    cdsMain->Delete();
    // Setting an earlier save point undoes what was logged after it, here the deletion.
    cdsMain->SetSavePoint(savePoint);
    EXPECT_EQ(cdsMain->RecordCount(), 2);
}

TEST_F(MasterDetail, TextsEditedLongerShorterEmptyAndNullComeBackThroughCancelUndoAndRevert)
{
    AddLevel("Y1", "drugs", {{1, 100}});
    cdsMain->MergeChangeLog();
    cdsMain->First();
    // A write of the same size changes the edit buffer in place; cancelling leaves the row as it was.
    cdsMain->Edit();
    mk002->SetAsString("drugX");
    mk002->SetAsString("drugY");
    EXPECT_EQ(mk002->AsString(), "drugY");
    cdsMain->Cancel();
    EXPECT_EQ(mk002->AsString(), "drugs");
    cdsBody1->Edit();
    ml002->SetAsFloat(2);
    ml002->SetAsFloat(3);
    cdsBody1->Cancel();
    EXPECT_EQ(ml002->AsFloat(), 1);

    // This is as long as MK002 allows, so the first edit grows the text from 5 to 255 bytes.
    const std::string longText(255, 'L');
    // Each step changes the stored size or the kind of value: long, short, empty, null, bytes
    // outside ASCII, short again. Every one is posted separately and so can be undone separately.
    const char* const texts[] = {longText.c_str(), "s", "", nullptr, "\xBC\xEC\xD1\xE9\xCB\xAE\xC6\xBD", "s2"};
    for (const char* text : texts) {
        cdsMain->Edit();
        if (text)
            mk002->SetAsString(text);
        else
            mk002->Clear();
        cdsMain->Post();
        EXPECT_EQ(mk002->IsNull(), text == nullptr);
        EXPECT_EQ(mk002->AsString(), text ? text : "");
    }
    // An empty text stays a value apart from null through the log.
    for (size_t i = std::size(texts) - 1; i-- > 0;) {
        EXPECT_TRUE(cdsMain->UndoLastChange(true));
        EXPECT_EQ(mk002->IsNull(), texts[i] == nullptr) << i;
        EXPECT_EQ(mk002->AsString(), texts[i] ? texts[i] : "") << i;
    }
    cdsMain->Edit();
    mk002->SetAsString("drugz");
    cdsMain->Post();
    cdsBody1->Edit();
    ml002->SetAsFloat(7.5);
    cdsBody1->Post();
    // The log now holds the long text, "drugz" and the change of the line. A single revert of the
    // header clears all three.
    cdsMain->RevertRecord();
    EXPECT_EQ(mk002->AsString(), "drugs");
    EXPECT_EQ(ml002->AsFloat(), 1) << "reverting the header reverts its lines";
    EXPECT_EQ(cdsMain->ChangeCount(), 0);
}

TEST_F(MasterDetail, ASortedDetailFollowsChangesOfItsHeadersLines)
{
    // The order is set before there are any rows, so it has to hold for lines added later and for
    // every header the detail moves to.
    cdsBody1->SetIndexFieldNames("ML002");
    AddLevel("X1", "one", {{30, 40}, {10, 20}, {50, 60}});
    AddLevel("X2", "two", {{1, 2}});
    cdsMain->First();
    EXPECT_EQ(Ranges(), (Lines{"10-20", "30-40", "50-60"}));
    cdsBody1->First();
    cdsBody1->Edit();
    ml002->SetAsFloat(45);
    cdsBody1->Post();
    EXPECT_EQ(cdsBody1->RecNo(), 2) << "the line moved to its place and the cursor with it";
    EXPECT_EQ(Ranges(), (Lines{"30-40", "45-20", "50-60"}));
    cdsMain->Next();
    EXPECT_EQ(Ranges(), (Lines{"1-2"}));
    // Leaving the header and coming back must show the same sorted lines, including the one that
    // was moved.
    cdsMain->Prior();
    EXPECT_EQ(Ranges(), (Lines{"30-40", "45-20", "50-60"}));
    cdsMain->Delete();
    EXPECT_EQ(Ranges(), (Lines{"1-2"})) << "the lines went with their header";
    // The deletion was logged row by row, so one undo would bring back only a part of it. Passing
    // true makes the cursor follow each restored row, which is why it ends on X1.
    for (int change = 0; change < 4; ++change)  // the header and its three lines
        cdsMain->UndoLastChange(true);
    EXPECT_EQ(mk001->AsString(), "X1");
    EXPECT_EQ(Ranges(), (Lines{"30-40", "45-20", "50-60"}));
}

TEST(ClientDataSetOrder, IndexFieldNamesAscendingAndAnIndexDefDescending)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{2, "b", 20}, {3, "C", 5}, {1, "a", 30}});
    // Walks the current view from its first row, so the result is the order in force at the time
    // of the call.
    const auto ids = [&] {
        std::vector<Integer> result;
        for (cds->First(); !cds->Eof(); cds->Next())
            result.push_back(cds->FieldByName("ID")->AsInteger());
        return result;
    };
    cds->SetIndexFieldNames("ID");
    EXPECT_EQ(ids(), (std::vector<Integer>{1, 2, 3}));
    // The amounts 30, 20 and 5 belong to the IDs 1, 2 and 3, so descending amounts give ascending
    // IDs.
    cds->AddIndex("ByAmountDesc", "AMOUNT", {ixDescending});
    cds->SetIndexName("ByAmountDesc");
    EXPECT_EQ(cds->IndexFieldNames(), "") << "IndexName clears IndexFieldNames";
    EXPECT_EQ(ids(), (std::vector<Integer>{1, 2, 3}));
    cds->IndexDefs()->Add("ByName", "NAME", {});
    cds->SetIndexName("ByName");
    EXPECT_EQ(ids(), (std::vector<Integer>{3, 1, 2})) << "texts order by bytes: upper case first";
    cds->IndexDefs()->Add("ByNameNoCase", "NAME", {ixCaseInsensitive});
    cds->SetIndexName("ByNameNoCase");
    EXPECT_EQ(ids(), (std::vector<Integer>{1, 2, 3}));
    // The two last arguments name the descending fields and those compared without case. The names
    // all differ, so NAME decides alone: by bytes it would give 3, 1, 2, without case it gives 1,
    // 2, 3.
    cds->AddIndex("Mixed", "NAME;ID", {}, "ID", "NAME");
    cds->SetIndexName("Mixed");
    EXPECT_EQ(ids(), (std::vector<Integer>{1, 2, 3}));
    cds->SetIndexFieldNames("AMOUNT");
    EXPECT_EQ(cds->IndexName(), "") << "IndexFieldNames clears IndexName";
    EXPECT_EQ(ids(), (std::vector<Integer>{3, 2, 1}));
    // A refused index or field name throws and leaves the order by AMOUNT in force.
    EXPECT_THROW(cds->SetIndexName("Missing"), EDatabaseError);
    EXPECT_EQ(cds->IndexFieldNames(), "AMOUNT");
    EXPECT_THROW(cds->SetIndexFieldNames("NOPE"), EDatabaseError);
    EXPECT_EQ(cds->IndexFieldNames(), "AMOUNT");
}

TEST(ClientDataSetOrder, ChangingTheOrderKeepsTheCurrentRecordAndPostsMoveIt)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{2, "b", 1}, {3, "c", 2}, {1, "a", 3}});
    // The data's order is 2, 3, 1, so this row is second. Sorting by ID makes it third, and the
    // cursor must stay on the record, not on the place.
    cds->Locate("ID", 3);
    cds->SetIndexFieldNames("ID");
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(cds->RecNo(), 3);
    cds->Edit();
    cds->FieldByName("ID")->SetAsInteger(0);
    cds->Post();
    EXPECT_EQ(cds->RecNo(), 1) << "the cursor follows the posted record to its place";
    cds->Append();
    // The IDs are now 0, 1 and 2, so the appended 5 goes to the fourth place.
    cds->FieldByName("ID")->SetAsInteger(5);
    cds->Post();
    EXPECT_EQ(cds->RecNo(), 4);
}

TEST(ClientDataSetOrder, FindKeyUsesTheLeadingIndexFields)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "a", 10}, {2, "b", 20}, {2, "c", 30}});
    // Without an order there are no key fields to compare with.
    EXPECT_THROW(cds->FindKey({1}), EDatabaseError);
    cds->AddIndex("Index1", "ID;NAME", {});
    cds->SetIndexName("Index1");
    EXPECT_TRUE(cds->FindKey({2, "c"}));
    EXPECT_DOUBLE_EQ(cds->FieldByName("AMOUNT")->AsFloat(), 30);
    // A key shorter than the index matches on ID alone and finds the first of the equal rows, the
    // one named "b".
    EXPECT_TRUE(cds->FindKey({2}));
    EXPECT_DOUBLE_EQ(cds->FieldByName("AMOUNT")->AsFloat(), 20);
    EXPECT_FALSE(cds->FindKey({3}));
    // No row has the key 1, "b". The next one in the order is 2, "b", since 1, "a" comes before
    // it.
    cds->FindNearest({1, "b"});
    EXPECT_DOUBLE_EQ(cds->FieldByName("AMOUNT")->AsFloat(), 20);
    EXPECT_TRUE(cds->IsIndexField(cds->FieldByName("NAME")));
    EXPECT_FALSE(cds->IsIndexField(cds->FieldByName("AMOUNT")));
}

TEST(ClientDataSetFilter, FilterTextAndOnFilterRecordHideRows)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "Apple", 10}, {2, "Banana", 20}, {3, "Avocado", 30}});
    // The star stands for any ending, so both Apple and Avocado match the name, and the amount
    // leaves only Avocado.
    cds->SetFilter("NAME = 'A*' and AMOUNT > 15");
    cds->SetFiltered(true);
    EXPECT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 3);
    cds->SetFilter("");
    cds->OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("ID")->AsInteger() != 2; };
    // Filtering is switched off and on again so that the rows are judged by the new event.
    cds->SetFiltered(false);
    cds->SetFiltered(true);
    EXPECT_EQ(cds->RecordCount(), 2);
    cds->SetFiltered(false);
    EXPECT_EQ(cds->RecordCount(), 3);
    cds->OnFilterRecord = nullptr;
    cds->SetFilterOptions({foCaseInsensitive});
    // The option concerns the compared text, Banana against 'banana'; the field name is written in
    // lower case as well. No ID is null, so the second condition adds no row.
    cds->SetFilter("name = 'banana' or ID is null");
    cds->SetFiltered(true);
    EXPECT_EQ(cds->RecordCount(), 1);
    EXPECT_THROW(cds->SetFilter("NAME = "), EDatabaseError);
}

TEST(ClientDataSetLog, StatusFilterShowsDeletedRows)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "a", 1}, {2, "b", 2}});
    cds->Delete();
    // The deletion moved the cursor to the second row, so the log now holds one deleted and one
    // modified row.
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("B");
    cds->Post();
    cds->SetStatusFilter({usDeleted});
    EXPECT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(cds->UpdateStatus(), usDeleted);
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 1);
    cds->SetStatusFilter({usModified});
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "B");
    // An empty set lifts the status filter. The deleted row is hidden again and one row is left.
    cds->SetStatusFilter({});
    EXPECT_EQ(cds->RecordCount(), 1);
}

TEST(ClientDataSetLog, ADeltaOpensAsADatasetWithStatusesAndOriginals)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}});
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("A");
    cds->Post();
    cds->Next();
    cds->Delete();
    cds->AppendRecord({4, "d", 4});
    // The delta is opened in a dataset of its own and holds a, b and d; c was not changed. It can
    // be read but not modified.
    auto* delta = new TClientDataSet(owner.get());
    delta->SetDataStore(cds->DeltaStore());
    EXPECT_EQ(delta->RecordCount(), 3);
    EXPECT_FALSE(delta->CanModify());
    std::vector<std::string> seen;
    for (delta->First(); !delta->Eof(); delta->Next())
        seen.push_back(std::string(1, StatusMark(delta->UpdateStatus())) + delta->FieldByName("NAME")->AsString() +
                       "/" + VarToStr(delta->FieldByName("NAME")->OldValue()));
    // The old value is the original for the modified row and the row's own value for the deleted
    // one. The inserted row has none, which becomes an empty text.
    EXPECT_EQ(seen, (std::vector<std::string>{"*A/a", "-b/b", "+d/"}));
}

TEST(ClientDataSetLog, WithoutLoggingChangesAreDataAtOnce)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "a", 1}});
    // From here on the append, the deletion and the edit change the data directly. There is
    // nothing to undo, and the edited row still counts as unmodified.
    cds->LogChanges = false;
    cds->AppendRecord({2, "b", 2});
    cds->Delete();
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("x");
    cds->Post();
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(cds->UpdateStatus(), usUnmodified);
}

TEST(ClientDataSetData, EmptyDataSetDropsRowsAndLog)
{
    auto owner = MakeOwner();
    auto* cds = MakeItems(owner.get(), {{1, "a", 1}, {2, "b", 2}});
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("x");
    cds->Post();
    // The dataset stays open after this, with no rows and an empty log.
    cds->EmptyDataSet();
    EXPECT_TRUE(cds->IsEmpty());
    EXPECT_EQ(cds->ChangeCount(), 0);
    cds->Close();
    EXPECT_THROW(cds->Open(), EDatabaseError) << "a closed client dataset has let go of its rows";
}

TEST(ClientDataSetData, InternalCalcFieldsLiveInTheRowButOutsideTheLog)
{
    auto owner = MakeOwner();
    auto* cds = new TClientDataSet(owner.get());
    AddField<TIntegerField>(cds, owner.get(), "ID");
    auto* selected = AddField<TStringField>(cds, owner.get(), "MultiSelected", 1);
    selected->SetFieldKind(fkInternalCalc);
    selected->SetReadOnly(true);
    // The event writes the field only in the internal calculation state, when the value is stored
    // in the row. The field is read-only to other edits, yet this write must succeed.
    cds->OnCalcFields = [](TDataSet* ds) {
        if (ds->State() == dsInternalCalc)
            ds->FieldByName("MultiSelected")->SetAsString("N");
    };
    cds->CreateDataSet();
    // Only ID is given, so the "N" found afterwards can have come only from the event.
    cds->AppendRecord({1});
    EXPECT_EQ(selected->AsString(), "N");
    EXPECT_EQ(selected->FieldKind(), fkInternalCalc);
    cds->MergeChangeLog();
    // Moving the field from second to first place must work while the dataset is open.
    selected->SetIndex(0);
    EXPECT_EQ(cds->Fields()->Fields(0), selected);
}

} // namespace
