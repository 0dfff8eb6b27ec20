// The order of dataset events, and the silent abort from a Before-event.
#include "DataTestKit.h"

#include <gtest/gtest.h>

using namespace datatest;
using Calls = std::vector<std::string>;

namespace {

class DataSetEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = MakeOwner();
        cds = MakeItems(owner.get(), {{1, "A", 10}, {2, "B", 20}, {3, "C", 30}});
        log.Watch(cds);
    }

    OwnerPtr owner;
    TClientDataSet* cds = nullptr;
    EventLog log;
};

TEST_F(DataSetEvents, OpenOfAnEmptyDatasetDoesNotScroll)
{
    auto* empty = new TClientDataSet(owner.get());
    empty->FieldDefs()->Add("ID", ftInteger);
    EventLog emptyLog;
    emptyLog.Watch(empty);
    empty->CreateDataSet();
    EXPECT_EQ(emptyLog.Take(), (Calls{"BeforeOpen", "AfterOpen"}));
}

TEST_F(DataSetEvents, OpenOfADatasetWithRowsEndsWithAfterScroll)
{
    auto store = cds->DataStore();
    cds->Close();
    log.Take();
    cds->SetDataStore(store);
    EXPECT_EQ(log.Take(), (Calls{"BeforeOpen", "AfterOpen", "AfterScroll"}));
}

TEST_F(DataSetEvents, AppendAndInsertFireTheirEventsInOrder)
{
    cds->Append();
    EXPECT_EQ(log.Take(), (Calls{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
    cds->Cancel();
    log.Take();
    cds->Insert();
    EXPECT_EQ(log.Take(), (Calls{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
}

TEST_F(DataSetEvents, EditPostCancelDeleteFireTheirEvents)
{
    cds->Edit();
    EXPECT_EQ(log.Take(), (Calls{"BeforeEdit", "AfterEdit"}));
    cds->FieldByName("NAME")->SetAsString("X");
    cds->Post();
    EXPECT_EQ(log.Take(), (Calls{"BeforePost", "AfterPost"}));
    cds->Edit();
    log.Take();
    cds->Cancel();
    EXPECT_EQ(log.Take(), (Calls{"BeforeCancel", "AfterCancel"}));
    cds->Delete();
    EXPECT_EQ(log.Take(), (Calls{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
}

TEST_F(DataSetEvents, NavigationScrollsAndBeforeScrollComesEvenAtTheEnd)
{
    cds->Next();
    EXPECT_EQ(log.Take(), (Calls{"BeforeScroll", "AfterScroll"}));
    cds->Last();
    EXPECT_EQ(log.Take(), (Calls{"BeforeScroll", "AfterScroll"}));
    // After Last the cursor is at the end: Next still asks BeforeScroll, but nothing moves.
    cds->Next();
    EXPECT_EQ(log.Take(), (Calls{"BeforeScroll"}));
    cds->First();
    EXPECT_EQ(log.Take(), (Calls{"BeforeScroll", "AfterScroll"}));
    cds->Prior();
    EXPECT_EQ(log.Take(), (Calls{"BeforeScroll"}));
    cds->MoveBy(2);
    EXPECT_EQ(log.Take(), (Calls{"BeforeScroll", "AfterScroll"}));
}

TEST_F(DataSetEvents, NavigatingAnEditedRecordPostsItFirst)
{
    cds->Edit();
    cds->FieldByName("AMOUNT")->SetAsFloat(11);
    log.Take();
    cds->Next();
    EXPECT_EQ(log.Take(), (Calls{"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}));
    cds->Prior();
    EXPECT_DOUBLE_EQ(cds->FieldByName("AMOUNT")->AsFloat(), 11);
}

TEST_F(DataSetEvents, NavigatingAnUnchangedEditCancelsIt)
{
    cds->Edit();
    log.Take();
    cds->Next();
    EXPECT_EQ(log.Take(), (Calls{"BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}));
    EXPECT_EQ(cds->ChangeCount(), 0);
}

TEST_F(DataSetEvents, NewRecordFilledOnlyByOnNewRecordIsDroppedWhenLeft)
{
    cds->OnNewRecord = [](TDataSet* ds) { ds->FieldByName("NAME")->SetAsString("new"); };
    cds->Append();
    EXPECT_FALSE(cds->Modified());
    cds->First();
    EXPECT_EQ(cds->RecordCount(), 3);
}

TEST_F(DataSetEvents, AbortInBeforePostCancelsThePostSilently)
{
    cds->BeforePost = [](TDataSet*) { Abort(); };
    cds->Edit();
    cds->FieldByName("NAME")->SetAsString("Z");
    EXPECT_THROW(cds->Post(), EAbort);
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "Z");
    EXPECT_EQ(cds->ChangeCount(), 0);
}

TEST_F(DataSetEvents, AbortInBeforeInsertOrBeforeEditOrBeforeDeleteChangesNothing)
{
    cds->BeforeInsert = [](TDataSet*) { Abort(); };
    cds->BeforeEdit = [](TDataSet*) { Abort(); };
    cds->BeforeDelete = [](TDataSet*) { Abort(); };
    EXPECT_THROW(cds->Append(), EAbort);
    EXPECT_THROW(cds->Edit(), EAbort);
    EXPECT_THROW(cds->Delete(), EAbort);
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->RecordCount(), 3);
}

TEST_F(DataSetEvents, EditOnAnEmptyDatasetInserts)
{
    cds->EmptyDataSet();
    log.Take();
    cds->Edit();
    EXPECT_EQ(cds->State(), dsInsert);
    EXPECT_EQ(log.Take(), (Calls{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
}

TEST_F(DataSetEvents, DeleteWhileInsertingCancelsTheNewRecord)
{
    cds->Append();
    log.Take();
    cds->Delete();
    EXPECT_EQ(log.Take(), (Calls{"BeforeCancel", "AfterCancel"}));
    EXPECT_EQ(cds->RecordCount(), 3);
}

TEST_F(DataSetEvents, CloseFiresBeforeCloseAndAfterClose)
{
    cds->Close();
    EXPECT_EQ(log.Take(), (Calls{"BeforeClose", "AfterClose"}));
    EXPECT_EQ(cds->State(), dsInactive);
}

TEST_F(DataSetEvents, CalcFieldsAreComputedForEveryRecordShown)
{
    auto data = cds->DataStore();
    cds->Close();
    auto* id = AddField<TIntegerField>(cds, owner.get(), "ID");
    AddField<TStringField>(cds, owner.get(), "NAME", 10);
    AddField<TFloatField>(cds, owner.get(), "AMOUNT");
    auto* twice = AddField<TFloatField>(cds, owner.get(), "TWICE");
    twice->SetFieldKind(fkCalculated);
    int calls = 0;
    cds->OnCalcFields = [&](TDataSet* ds) {
        ++calls;
        EXPECT_EQ(ds->State(), dsCalcFields);
        ds->FieldByName("TWICE")->SetAsFloat(ds->FieldByName("AMOUNT")->AsFloat() * 2);
    };
    cds->SetDataStore(data);
    EXPECT_EQ(id->AsInteger(), 1);
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 20);
    cds->Next();
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 40);
    cds->Edit();
    cds->FieldByName("AMOUNT")->SetAsFloat(7);
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 14);
    EXPECT_GE(calls, 3);
}

} // namespace
