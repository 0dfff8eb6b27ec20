#include "KnlWorld.h"

#include "framework/data/KnlBase.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"

namespace {

TEST_F(KnlWorld, OpeningWithAllSendsAnEmptyConditionAndTheOrder)
{
    Seed(3, 1);
    TLevelClient& c = Client();
    const std::pair<const char*, int> cases[] = {{"ALL", 3}, {"all", 3}, {"MK001 <> 'X2'", 2}};
    for (const auto& [condition, rows] : cases) {
        EXPECT_TRUE(OpenWithCondition(c.cdsMain, condition, "MK001 DESC")) << condition;
        EXPECT_EQ(c.cdsMain->RecordCount(), rows) << condition;
        EXPECT_EQ(Provider().OrderBy(), "MK001 DESC") << condition;
        EXPECT_EQ(c.MK001->AsString(), "X3") << condition;
    }
    OpenWithCondition(c.cdsMain, "All", "");
    EXPECT_EQ(Provider().Where(), "");

    const Variant request = ConditionRequest("MK002 = '水平'", "MK001");
    EXPECT_EQ(VarType(request[0]), varOleStr) << "the condition travels as a wide text";
    EXPECT_EQ(VarToWideStr(request[0]), u"MK002 = '水平'");
    EXPECT_EQ(VarToStr(request[1]), "MK001");
}

TEST_F(KnlWorld, AFailedOpenIsLoggedAndReportedWithTheDataSetClosed)
{
    Seed(1, 1);
    TLevelClient& c = Client();
    ASSERT_TRUE(OpenWithCondition(c.cdsMain, "ALL", ""));
    const char* broken[] = {"MK001 = 'X1'; DELETE FROM YRUMK", "NOSUCHCOLUMN = 1"};
    size_t logged = 0;
    for (const char* condition : broken) {
        EXPECT_FALSE(OpenWithCondition(c.cdsMain, condition, "")) << condition;
        EXPECT_FALSE(c.cdsMain->Active()) << condition;
        EXPECT_EQ(AlertLog("knlBase-103").size(), ++logged) << condition;
    }
    TLevelClient offline;
    EXPECT_FALSE(OpenWithCondition(offline.cdsMain, "ALL", "")) << "no server";
    EXPECT_EQ(AlertLog("knlBase-103").size(), ++logged);
    EXPECT_EQ(Count("YRUMK"), 1);
}

TEST_F(KnlWorld, DeletingAHeaderTakesItsLinesAndLeavesTheOthers)
{
    Seed(2, 3);
    TLevelClient& c = Client();
    c.Open();
    int deletes = 0;
    c.cdsMain->BeforeDelete = [&](TDataSet*) { ++deletes; };
    c.cdsBody1->BeforeDelete = [&](TDataSet*) { ++deletes; };
    ASSERT_TRUE(c.Find("X1"));

    EXPECT_TRUE(DeleteAllRecords(c.cdsMain, true, true));
    EXPECT_EQ(deletes, 0) << "the handlers were quiet";
    EXPECT_TRUE(c.cdsMain->BeforeDelete);
    EXPECT_TRUE(c.cdsBody1->BeforeDelete);
    EXPECT_EQ(c.cdsMain->RecordCount(), 1) << "only the current header goes";
    EXPECT_EQ(c.cdsMain->ApplyUpdates(0), 0);
    EXPECT_EQ(Count("YRUMK WHERE MK001 = 'X1'"), 0);
    EXPECT_EQ(Count("YRUML WHERE ML001 = 'X1'"), 0);
    EXPECT_EQ(Count("YRUML WHERE ML001 = 'X2'"), 3);

    // One line of a document, its handlers left in place.
    ASSERT_TRUE(c.Find("X2"));
    c.cdsBody1->First();
    EXPECT_TRUE(DeleteAllRecords(c.cdsBody1, false, false));
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(c.cdsBody1->RecordCount(), 2);
    EXPECT_TRUE(DeleteAllRecords(nullptr, true, true));
}

TEST_F(KnlWorld, LastFirstReachesTheFetchedEndThenFetchesOneMorePacket)
{
    Seed(5, 1);
    TLevelClient& c = Client();
    c.cdsMain->SetPacketRecords(2);
    c.Open();
    ASSERT_EQ(c.cdsMain->RecordCount(), 2);
    FetchNextOrLast(c.cdsMain);
    EXPECT_EQ(c.cdsMain->RecordCount(), 2) << "the first press stays with what is fetched";
    EXPECT_EQ(c.MK001->AsString(), "X2");
    FetchNextOrLast(c.cdsMain);
    EXPECT_EQ(c.cdsMain->RecordCount(), 4);

    auto* source = new TDataSource(c.owner.get());
    source->SetDataSet(c.cdsMain);
    int stateChanges = 0;
    source->OnStateChange = [&](TObject*) { ++stateChanges; };
    c.cdsMain->Last();
    FetchNextPacketQuiet(c.cdsMain, source);
    EXPECT_EQ(c.cdsMain->RecordCount(), 5);
    EXPECT_EQ(stateChanges, 0);
    EXPECT_TRUE(source->OnStateChange);
}

TEST(FindEmptyRequiredField, SkipsReadOnlyFieldsAndFindsBlankText)
{
    std::unique_ptr<TComponent, TObjectFree> owner(new TComponent(nullptr));
    auto* ds = new TClientDataSet(owner.get());
    ds->SetName("cdsMain");
    ds->FieldDefs()->Add("MK001", ftString, 2);
    ds->FieldDefs()->Add("MK002", ftString, 20);
    ds->CreateDataSet();
    ds->FieldByName("MK001")->SetReadOnly(true);
    ds->AppendRecord({Variant(), "   "});

    TField* field = nullptr;
    EXPECT_TRUE(FindEmptyRequiredField(ds, "cdsBody1:ML002;CDSMAIN:NOSUCH, MK001 ,MK002", field));
    EXPECT_EQ(field, ds->FieldByName("MK002"));
    field = nullptr;
    EXPECT_FALSE(FindEmptyRequiredField(ds, "cdsBody1:MK002", field));
    EXPECT_FALSE(FindEmptyRequiredField(ds, "", field));
    ds->Edit();
    ds->FieldByName("MK002")->SetAsString("x");
    EXPECT_FALSE(FindEmptyRequiredField(ds, "cdsMain:MK001,MK002", field));
    EXPECT_EQ(field, nullptr);
}

class GridLayouts : public KnlWorld {
protected:
    void SetUp() override
    {
        KnlWorld::SetUp();
        WriteClientSettings("[Client Components]\nGridViewDataPath=C:\\Erp\\Grids\n");
        ForceDirectories("C:\\Erp\\Grids");
        ds = new TClientDataSet(owner.get());
        ds->SetName("cdsMain");
        ds->FieldDefs()->Add("MK001", ftString, 2);
        ds->FieldDefs()->Add("MK002", ftString, 20);
        ds->FieldDefs()->Add("QTY", ftFloat);
        ds->FieldDefs()->Add("NOTE", ftString, 20);
        ds->FieldDefs()->Add("PRICE", ftFloat);
        ds->CreateDataSet();
        qty = static_cast<TNumericField*>(ds->FieldByName("QTY"));
    }

    std::string Order()
    {
        std::string order;
        for (TField* field : ds->Fields()->List())
            order += (order.empty() ? "" : " ") + field->FieldName();
        return order;
    }

    std::unique_ptr<TComponent, TObjectFree> owner{new TComponent(nullptr)};
    TClientDataSet* ds = nullptr;
    TNumericField* qty = nullptr;
};

TEST_F(GridLayouts, LinesSetIndexWidthAndNumberFormatAndBadLinesAreSkipped)
{
    auto* price = static_cast<TNumericField*>(ds->FieldByName("PRICE"));
    price->SetDisplayFormat("0.0");
    SaveStringToFile("C:\\Erp\\Grids\\T.ugs", "[cdsMain]\n"
                                              "NOTE=x;7\n"
                                              "MK002=3;12\n"
                                              "PRICE=0;10;\n"
                                              "MK001=9;4\n"
                                              "NOSUCH=1;1\n"
                                              "QTY=0;11;#,##0.00\n");
    LoadGridLayoutFile("C:\\Erp\\Grids\\T.ugs", ds, -1);
    EXPECT_EQ(Order(), "QTY PRICE MK001 NOTE MK002") << "indexes settle in file order";
    EXPECT_EQ(ds->FieldByName("MK002")->DisplayWidth(), 12);
    EXPECT_EQ(qty->DisplayWidth(), 11);
    EXPECT_EQ(qty->DisplayFormat(), "#,##0.00");
    EXPECT_EQ(price->DisplayWidth(), 10);
    EXPECT_EQ(price->DisplayFormat(), "0.0") << "an empty format leaves the field's own";
    EXPECT_NE(ds->FieldByName("NOTE")->DisplayWidth(), 7) << "an index that is no number skips the line";
    EXPECT_NE(ds->FieldByName("MK001")->DisplayWidth(), 4) << "an index out of range skips the line";
}

TEST_F(GridLayouts, SavedLinesHoldEveryFieldAndBodySectionsTakeTheIndex)
{
    qty->SetDisplayFormat("0.00");
    ds->FieldByName("MK002")->SetDisplayWidth(15);
    SaveGridLayoutFile("C:\\Erp\\Grids\\S.ugs", ds, 0);
    ds->SetName("cdsBody1");
    SaveGridLayoutFile("C:\\Erp\\Grids\\S.ugs", ds, 0);
    SaveGridLayoutFile("C:\\Erp\\Grids\\S.ugs", ds, -1);
    TMemIniFile ini("C:\\Erp\\Grids\\S.ugs");
    EXPECT_EQ(ini.ReadString("cdsMain", "MK002", ""), "1;15");
    EXPECT_EQ(ini.ReadString("cdsMain", "QTY", ""), "2;10;0.00");
    EXPECT_TRUE(ini.SectionExists("cdsBody1_0"));
    EXPECT_TRUE(ini.SectionExists("cdsBody1"));
    EXPECT_FALSE(ini.SectionExists("cdsMain_0"));
}

TEST_F(GridLayouts, TheUsersOwnLayoutWinsOverTheSharedOne)
{
    EXPECT_EQ(GridViewFolder(), "C:\\Erp\\Grids\\");
    ds->FieldByName("MK002")->SetDisplayWidth(30);
    SaveGridLayoutFile("C:\\Erp\\Grids\\YRUK27C.ugs", ds, -1);
    ds->FieldByName("MK002")->SetDisplayWidth(8);
    SaveGridLayout("VK", "YRUK27C", ds, -1);
    EXPECT_TRUE(FileExists("C:\\Erp\\Grids\\VK\\YRUK27C.ugs"));

    ds->FieldByName("MK002")->SetDisplayWidth(1);
    LoadGridLayout("VK", "YRUK27C", ds, -1);
    EXPECT_EQ(ds->FieldByName("MK002")->DisplayWidth(), 8);
    LoadGridLayout("QC01", "YRUK27C", ds, -1);
    EXPECT_EQ(ds->FieldByName("MK002")->DisplayWidth(), 30) << "a user without a layout reads the shared one";

    WriteClientSettings("[Server Information]\nComputerName=127.0.0.1\n");
    EXPECT_EQ(GridViewFolder(), "C:\\Erp\\c_Data\\");
}

} // namespace

namespace {

// Headers with lines, each line with notes of its own: three levels held in memory.
struct TThreeLevels {
    TThreeLevels()
    {
        head = New("cdsMain", nullptr);
        Field<TStringField>(head, "CODE");
        lines = New("cdsBody1", Field<TDataSetField>(head, "qryBody"));
        Field<TStringField>(lines, "CODE");
        notes = New("cdsBody2", Field<TDataSetField>(lines, "qryNotes"));
        Field<TStringField>(notes, "CODE");
        head->CreateDataSet();
        lines->Open();
        notes->Open();
        for (const char* h : {"A", "B"}) {
            head->AppendRecord({h});
            for (const char* l : {"1", "2", "3"}) {
                lines->AppendRecord({AnsiString(h) + l});
                notes->AppendRecord({AnsiString(h) + l + "a"});
                notes->AppendRecord({AnsiString(h) + l + "b"});
            }
        }
    }

    TClientDataSet* New(const char* name, TDataSetField* parent)
    {
        auto* ds = new TClientDataSet(owner.get());
        ds->SetName(name);
        if (parent)
            ds->SetDataSetField(parent);
        return ds;
    }
    template <class T>
    T* Field(TDataSet* ds, const char* name)
    {
        auto* field = new T(owner.get());
        field->SetFieldName(name);
        field->SetDataSet(ds);
        return field;
    }
    // "A[A1(A1a A1b) ...] B[...]"
    std::string Describe()
    {
        std::string text;
        for (head->First(); !head->Eof(); head->Next()) {
            text += (text.empty() ? "" : " ") + head->FieldByName("CODE")->AsString() + "[";
            for (lines->First(); !lines->Eof(); lines->Next()) {
                text += lines->FieldByName("CODE")->AsString() + "(";
                for (notes->First(); !notes->Eof(); notes->Next())
                    text += notes->FieldByName("CODE")->AsString();
                text += ")";
            }
            text += "]";
        }
        return text;
    }

    std::unique_ptr<TComponent, TObjectFree> owner{new TComponent(nullptr)};
    TClientDataSet* head = nullptr;
    TClientDataSet* lines = nullptr;
    TClientDataSet* notes = nullptr;
};

TEST(DeleteAllRecords, TakesEveryNestedLevelOfTheCurrentRecordOnly)
{
    TThreeLevels data;
    ASSERT_EQ(data.Describe(), "A[A1(A1aA1b)A2(A2aA2b)A3(A3aA3b)] B[B1(B1aB1b)B2(B2aB2b)B3(B3aB3b)]");
    ASSERT_TRUE(data.head->Locate("CODE", Variant("B")));
    ASSERT_TRUE(data.lines->Locate("CODE", Variant("B2")));
    DeleteAllRecords(data.lines, false, true);
    EXPECT_EQ(data.Describe(), "A[A1(A1aA1b)A2(A2aA2b)A3(A3aA3b)] B[B1(B1aB1b)B3(B3aB3b)]")
        << "a line without WholeNested goes with its own notes";

    ASSERT_TRUE(data.head->Locate("CODE", Variant("A")));
    DeleteAllRecords(data.head, true, false);
    EXPECT_EQ(data.Describe(), "B[B1(B1aB1b)B3(B3aB3b)]");
    EXPECT_GT(data.head->ChangeCount(), 0) << "nothing is sent here; the caller applies";
}

} // namespace
