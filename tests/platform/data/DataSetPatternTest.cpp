// The ways the data modules drive their datasets: walks with edits, new records cancelled from OnNewRecord,
// sorting by a title click, deleting a header with its lines, and scans through a second cursor.
#include "DataTestKit.h"

#include <gtest/gtest.h>

using namespace datatest;

namespace {

class Document : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = MakeOwner();
        cdsMain = new TClientDataSet(owner.get());
        cdsMain->SetName("cdsMain");
        mk001 = AddField<TStringField>(cdsMain, owner.get(), "MK001", 2);
        mkFlag = AddField<TFloatField>(cdsMain, owner.get(), "FLAG");
        qryBody = AddField<TDataSetField>(cdsMain, owner.get(), "qryBody");
        cdsBody1 = new TClientDataSet(owner.get());
        cdsBody1->SetName("cdsBody1");
        cdsBody1->SetDataSetField(qryBody);
        ml001 = AddField<TStringField>(cdsBody1, owner.get(), "ML001", 2);
        ml002 = AddField<TFloatField>(cdsBody1, owner.get(), "ML002");
        flag = AddField<TFloatField>(cdsBody1, owner.get(), "FLAG");
        cdsMain->CreateDataSet();
        cdsBody1->Open();
    }

    void AddHeader(const char* code, double headerFlag, std::initializer_list<std::pair<double, double>> lines)
    {
        cdsMain->Append();
        mk001->SetAsString(code);
        mkFlag->SetAsFloat(headerFlag);
        for (const auto& [from, lineFlag] : lines) {
            cdsBody1->Append();
            ml002->SetAsFloat(from);
            flag->SetAsFloat(lineFlag);
            cdsBody1->Post();
        }
        cdsMain->Post();
    }

    std::vector<std::string> Lines()
    {
        std::vector<std::string> result;
        for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next())
            result.push_back(ml001->AsString() + ":" + ml002->AsString() + "/" + flag->AsString());
        return result;
    }

    OwnerPtr owner;
    TClientDataSet* cdsMain = nullptr;
    TClientDataSet* cdsBody1 = nullptr;
    TStringField* mk001 = nullptr;
    TFloatField* mkFlag = nullptr;
    TDataSetField* qryBody = nullptr;
    TStringField* ml001 = nullptr;
    TFloatField* ml002 = nullptr;
    TFloatField* flag = nullptr;
};

TEST_F(Document, WalkingBackwardsFromTheLastLineEditsEveryLine)
{
    AddHeader("Y1", 5, {{1, -1}, {2, -7}, {3, 4}});
    cdsBody1->DisableControls();
    cdsBody1->Last();
    while (!cdsBody1->Bof()) {
        if (flag->AsFloat() < 0) {
            cdsBody1->Edit();
            flag->SetText(FloatToStr(-flag->AsFloat()));
            cdsBody1->Post();
        }
        cdsBody1->Prior();
    }
    cdsBody1->EnableControls();
    EXPECT_EQ(Lines(), (std::vector<std::string>{":1/1", ":2/7", ":3/4"}));
}

TEST_F(Document, WalkingLinesInAnOrderTheWalkDoesNotChangeVisitsEachOnce)
{
    AddHeader("Y1", 1, {{3, -3}, {1, -1}, {2, -2}});
    const AnsiString kept = cdsBody1->IndexFieldNames();
    cdsBody1->SetIndexFieldNames("FLAG");
    int visits = 0;
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        cdsBody1->Edit();
        ml001->SetAsString(mk001->AsString());
        cdsBody1->Post();
        ++visits;
    }
    cdsBody1->SetIndexFieldNames(kept);
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Y1:3/-3", "Y1:1/-1", "Y1:2/-2"}));
}

TEST_F(Document, ANewLineCanBeCancelledFromItsOwnOnNewRecord)
{
    AddHeader("Y1", 1, {{1, 1}});
    cdsBody1->OnNewRecord = [this](TDataSet* ds) {
        if (cdsMain->State() != dsEdit && cdsMain->State() != dsInsert)
            ds->Cancel();
    };
    cdsBody1->Append();
    EXPECT_EQ(cdsBody1->State(), dsBrowse);
    EXPECT_EQ(cdsBody1->RecordCount(), 1);
    cdsMain->Edit();
    cdsBody1->Append();
    EXPECT_EQ(cdsBody1->State(), dsInsert);
}

TEST_F(Document, DeletingFromTheLastLineEmptiesTheDetail)
{
    AddHeader("Y1", 1, {{1, 1}, {2, 2}, {3, 3}});
    AddHeader("Y2", 1, {{9, 9}});
    cdsMain->First();
    cdsBody1->Last();
    while (!cdsBody1->Bof()) {
        cdsBody1->Delete();
        cdsBody1->Last();
    }
    EXPECT_TRUE(cdsBody1->IsEmpty());
    cdsMain->Delete();
    EXPECT_EQ(mk001->AsString(), "Y2");
    EXPECT_EQ(Lines(), (std::vector<std::string>{":9/9"}));
}

TEST_F(Document, SortingByATitleTogglesBetweenAscendingAndADescendingIndex)
{
    AddHeader("Y1", 1, {{2, 1}, {3, 1}, {1, 1}});
    cdsBody1->SetIndexName("");
    cdsBody1->SetIndexFieldNames("ML002");
    EXPECT_EQ(Lines(), (std::vector<std::string>{":1/1", ":2/1", ":3/1"}));
    TIndexDef* def = cdsBody1->IndexDefs()->GetIndexForFields("ML002", false);
    if (!def)
        def = cdsBody1->IndexDefs()->Add("ML002", "ML002", {ixDescending});
    def->DescFields = "ML002";
    def->Options.Include(ixDescending);
    cdsBody1->SetIndexFieldNames("");
    cdsBody1->SetIndexName("ML002");
    EXPECT_EQ(Lines(), (std::vector<std::string>{":3/1", ":2/1", ":1/1"}));
    cdsBody1->SetIndexFieldNames("ML002");
    EXPECT_EQ(Lines(), (std::vector<std::string>{":1/1", ":2/1", ":3/1"}));
}

TEST_F(Document, ASecondCursorScansForDuplicatesWithoutMovingTheFirst)
{
    AddHeader("Y1", 1, {{1, 1}, {2, 1}, {3, 1}});
    auto* bodyClone = new TClientDataSet(owner.get());
    bodyClone->CloneCursor(cdsBody1, false, false);
    cdsMain->Edit();
    cdsBody1->Locate("ML002", 2);
    cdsBody1->Edit();
    // While ML002 is validated, its field reads the new value; the clone finds the other line holding it.
    bool duplicate = false;
    ml002->OnValidate = [&](TField* field) {
        const AnsiString key = field->AsString();
        const Integer editedRecNo = cdsBody1->RecNo();
        for (bodyClone->First(); !bodyClone->Eof(); bodyClone->Next())
            if (bodyClone->FieldByName("ML002")->AsString() == key && bodyClone->RecNo() != editedRecNo) {
                duplicate = true;
                Abort();
            }
    };
    EXPECT_THROW(ml002->SetAsFloat(3), EAbort);
    EXPECT_TRUE(duplicate);
    EXPECT_DOUBLE_EQ(ml002->AsFloat(), 2);
    EXPECT_EQ(cdsBody1->RecNo(), 2);
    duplicate = false;
    ml002->SetAsFloat(2);
    EXPECT_FALSE(duplicate) << "the edited line itself is no duplicate";
    bodyClone->Last();
    EXPECT_DOUBLE_EQ(bodyClone->FieldByName("ML002")->AsFloat(), 3);
}

TEST_F(Document, EditingOneFieldKeepsEveryOtherValue)
{
    AddHeader("Y1", -7, {{1.25, -123456789}});
    cdsMain->Edit();
    mk001->SetAsString("Y2");
    cdsMain->Post();
    EXPECT_DOUBLE_EQ(mkFlag->AsFloat(), -7);
    cdsBody1->Edit();
    ml001->SetAsString("Y2");
    cdsBody1->Post();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Y2:1.25/-123456789"}));
}

TEST_F(Document, StepsOfTheHeaderAreSeenByItsDetailEvenWithControlsDisabled)
{
    AddHeader("Y1", 1, {{1, 1}});
    AddHeader("Y2", 1, {{5, 1}, {6, 1}});
    cdsMain->DisableControls();
    cdsBody1->DisableControls();
    cdsMain->First();
    EXPECT_EQ(cdsBody1->RecordCount(), 1);
    cdsMain->Next();
    EXPECT_EQ(cdsBody1->RecordCount(), 2);
    EXPECT_DOUBLE_EQ(ml002->AsFloat(), 5);
    cdsBody1->EnableControls();
    cdsMain->EnableControls();
}

} // namespace

namespace {

int g_handlerCalls = 0;

// A data module built in code, as the framework's modules are: datasets, persistent fields, a nested detail, a
// data source and handlers of its own.
class TdmSample : public TDataModule {
    DECLARE_CLASS(TdmSample, TDataModule)
public:
    explicit TdmSample(TComponent* owner) : TDataModule(owner)
    {
        cdsMain = new TClientDataSet(this);
        cdsMain->SetName("cdsMain");
        auto* mk001 = AddField<TStringField>(cdsMain, this, "MK001", 2);
        mk001->SetName("cdsMainMK001");
        auto* qryBody = AddField<TDataSetField>(cdsMain, this, "qryBody");
        qryBody->SetName("cdsMainqryBody");
        cdsBody1 = new TClientDataSet(this);
        cdsBody1->SetName("cdsBody1");
        cdsBody1->SetDataSetField(qryBody);
        AddField<TFloatField>(cdsBody1, this, "ML002")->SetName("cdsBody1ML002");
        dsMain = new TDataSource(this);
        dsMain->SetName("dsMain");
        dsMain->SetDataSet(cdsMain);
        cdsMain->AfterClose = Method(this, &TdmSample::Handler);
        cdsBody1->AfterClose = Method(this, &TdmSample::Handler);
        cdsBody1->BeforeClose = Method(this, &TdmSample::Handler);
        dsMain->OnStateChange = Method(this, &TdmSample::Notify);
        dsMain->OnDataChange = Method(this, &TdmSample::DataChange);
    }

    void Handler(TDataSet*) { ++g_handlerCalls; }
    void Notify(TObject*) { ++g_handlerCalls; }
    void DataChange(TObject*, TField*) { ++g_handlerCalls; }

    TClientDataSet* cdsMain;
    TClientDataSet* cdsBody1;
    TDataSource* dsMain;
};

TEST(DataModuleLifetime, FreeingAModuleWithOpenDatasetsCallsNoHandlerAndLeavesNothingBehind)
{
    auto* dm = TdmSample::Create(nullptr);
    dm->cdsMain->CreateDataSet();
    dm->cdsBody1->Open();
    dm->cdsMain->AppendRecord({"Y1"});
    dm->cdsBody1->AppendRecord({1.5});
    g_handlerCalls = 0;
    dm->Free();
    EXPECT_EQ(g_handlerCalls, 0);
}

TEST(DataModuleLifetime, APersistentFieldFreedWhileItsDatasetIsClosedLeavesTheDataset)
{
    auto* dm = TdmSample::Create(nullptr);
    TField* field = dm->cdsMain->FieldByName("MK001");
    field->Free();
    EXPECT_EQ(dm->cdsMain->FindField("MK001"), nullptr);
    dm->cdsMain->FieldByName("qryBody")->Free();
    EXPECT_EQ(dm->cdsBody1->DataSetField(), nullptr);
    dm->Free();
}

} // namespace
