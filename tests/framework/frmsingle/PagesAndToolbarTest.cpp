// Page rights, page keys, the key and required-field colours and the commands the tool bar and menus enable.
#include "SingleFormWorld.h"

#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Menus.h"
#include "platform/ui/WinUser.h"

namespace {

constexpr std::uint64_t Bit(Integer n)
{
    return std::uint64_t{1} << n;
}

} // namespace

TEST_F(SingleForm, ResourceHasItsPagesGridAndCommands)
{
    EXPECT_EQ(Form().Width(), 733);
    EXPECT_EQ(Form().Height(), 447);
    ASSERT_EQ(Form().pgHead->PageCount(), 3);
    EXPECT_EQ(Form().pgHead->Pages(0), Form().tbsHead1);
    EXPECT_EQ(Form().pgHead->Pages(2), Form().tbsBrowse);
    EXPECT_EQ(Form().gdHead->Parent(), Form().tbsBrowse);
    EXPECT_EQ(Form().miOK->ShortCut(), ShortCut(VK_F12, {}));
    EXPECT_EQ(Form().miTable2Excel->ShortCut(), ShortCut(VK_F1, {ssCtrl}));
}

TEST_F(SingleForm, EntryPagesFollowRightsBitsWhileEditingAndBrowsePageWhileNot)
{
    TTabSheet* second = AddEntryPage("tbsHead2", 1);
    Form().UserRights = Bit(0); // page 0 only
    Form().EnablePages(true);
    EXPECT_TRUE(Form().tbsHead1->Enabled());
    EXPECT_FALSE(second->Enabled());
    EXPECT_FALSE(Form().tbsBrowse->Enabled());
    Form().EnablePages(false);
    EXPECT_FALSE(Form().tbsHead1->Enabled());
    EXPECT_TRUE(Form().tbsBrowse->Enabled());
    Form().UserRights = Bit(0) | Bit(1);
    Form().EnablePages(true);
    EXPECT_TRUE(second->Enabled());
}

TEST_F(SingleForm, RightsBitFifteenPlusKRefusesTurningToPageK)
{
    TTabSheet* second = AddEntryPage("tbsHead2", 1);
    for (const bool refused : {false, true}) {
        Form().UserRights = refused ? Bit(16) : 0;
        Form().pgHead->SetActivePage(Form().tbsHead1);
        Form().PreviousPage = Form().tbsHead1;
        Form().pgHead->SetActivePage(second);
        Form().pgHeadChange(Form().pgHead);
        EXPECT_EQ(Form().pgHead->ActivePage(), refused ? Form().tbsHead1 : second) << refused;
    }
}

TEST_F(SingleForm, CtrlTabTurnsEntryPagesAndWrapsBeforeTheBrowsePageWhileEditing)
{
    TTabSheet* second = AddEntryPage("tbsHead2", 1);
    OpenAll();
    ASSERT_TRUE(Form().Add(true));
    ASSERT_EQ(Form().pgHead->ActivePage(), Form().tbsHead1);
    struct TCase {
        TShiftState Shift;
        TTabSheet* From;
        TTabSheet* To;
    } const cases[] = {
        {{ssCtrl}, Form().tbsHead1, second},
        {{ssCtrl}, second, Form().tbsHead1},          // the browse page is skipped while inserting
        {{ssCtrl, ssShift}, Form().tbsHead1, second}, // back from page 0: the last entry page
        {{ssCtrl, ssShift}, second, Form().tbsHead1},
    };
    for (const TCase& c : cases) {
        Form().pgHead->SetActivePage(c.From);
        Word key = VK_TAB;
        Form().FormKeyDownSingle(nullptr, key, c.Shift);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(Form().pgHead->ActivePage(), c.To) << c.From->Name() << (c.Shift.Contains(ssShift) ? " back" : "");
    }
}

TEST_F(SingleForm, KeyAndRequiredFieldControlsGetTheirColours)
{
    auto* key = TDBEdit::Create(&Form());
    key->SetParent(Form().tbsHead1);
    key->SetDataSource(Form().Dm()->dsMain);
    key->SetDataField("MK001");
    auto* remark = TDBEdit::Create(&Form());
    remark->SetParent(Form().tbsHead1);
    remark->SetDataSource(Form().Dm()->dsMain);
    remark->SetDataField("MK002");
    Form().Dm()->KeyFields = "MK001";
    Form().SetRequiredFields("cdsMain:MK002");
    Form().PaintFieldColors();
    EXPECT_EQ(key->Color(), TColor(RGB(0, 200, 200)));
    EXPECT_EQ(remark->Color(), TColor(RGB(255, 255, 175)));
}

TEST_F(SingleForm, AnEmptyKeyFieldRefusesThePostWithTheRequiredFieldMessage)
{
    auto* key = TDBEdit::Create(&Form());
    key->SetParent(Form().tbsHead1);
    key->SetDataSource(Form().Dm()->dsMain);
    key->SetDataField("MK001");
    Form().Show();
    OpenAll();
    Form().Dm()->KeyFields = "MK001";
    ASSERT_TRUE(Form().Add(true));
    Main()->FieldByName("MK002")->SetAsString("no key");
    EXPECT_THROW(Form().Save(), EAbort);
    EXPECT_TRUE(LastShownIs("E", "000003")) << LastShown().Text;
    EXPECT_EQ(Form().State, esInsert);
    EXPECT_TRUE(Form().SaveFailed);
}

TEST_F(SingleForm, PrintButtonNeedsAPrintProgramRecordsAndBrowsing)
{
    OpenAll();
    Form().PrintRight = true;
    Form().PrintProgramID = "";
    Form().RefreshToolbar();
    EXPECT_FALSE(Form().btnPrint->Enabled());
    Form().PrintProgramID = "YRUK27R";
    Form().RefreshToolbar();
    EXPECT_TRUE(Form().btnPrint->Enabled());
    EXPECT_TRUE(Form().miPrint->Enabled());
    Form().OperationMask &= ~Word(1 << MaskBit::Print);
    Form().RefreshToolbar();
    EXPECT_FALSE(Form().btnPrint->Enabled());
    EXPECT_FALSE(Form().miPreview->Enabled());
}

TEST_F(SingleForm, ExportCommandsNeedRecordsAndBrowsing)
{
    Form().PrintRight = true;
    ASSERT_TRUE(Form().OpenMain(Main(), "MK001='none'", "MK001"));
    EXPECT_FALSE(Form().miTable2Excel->Enabled());
    EXPECT_FALSE(Form().miTable2Excel2->Enabled());
    OpenAll();
    Form().RefreshToolbar();
    EXPECT_TRUE(Form().miTable2Excel->Enabled());
    ASSERT_TRUE(Form().Edit());
    EXPECT_FALSE(Form().miTable2Excel->Enabled());
    EXPECT_TRUE(Form().btnOK->Enabled());
    EXPECT_TRUE(Form().miCancel->Enabled());
    EXPECT_FALSE(Form().tbsBrowse->TabVisible());
}

TEST_F(SingleForm, QueryRowLimitIsSys151OrNoLimitWhenMissingOrMalformed)
{
    struct TCase {
        const char* Value;
        Integer Rows;
    } const cases[] = {{"", 0}, {"abc", 0}, {"500", 500}, {" 20 ", 20}, {"-3", 0}};
    for (const TCase& c : cases) {
        Form().Brokers->SetSysInfoValue("SYS151", c.Value);
        EXPECT_EQ(Form().QueryRowLimit(), c.Rows) << c.Value;
    }
}

TEST_F(SingleForm, QueryOpensTheConditionAndShowsTheBrowsePageEvenWhenCancelled)
{
    TQueryStandIn query;
    Form().SetQBEForm(&query, false);
    Form().Brokers->SetSysInfoValue("SYS151", "not a number");
    query.Where = "MK001='Y2'";
    EXPECT_TRUE(Form().Query());
    EXPECT_EQ(query.TopRows, 0);
    ASSERT_TRUE(Main()->Active());
    EXPECT_EQ(Main()->RecordCount(), 1);
    EXPECT_EQ(Form().pgHead->ActivePage(), Form().tbsBrowse);
    Form().pgHead->SetActivePage(Form().tbsHead1);
    query.Confirm = false;
    EXPECT_TRUE(Form().Query());
    EXPECT_EQ(Form().pgHead->ActivePage(), Form().tbsBrowse);
    Form().SetQBEForm(nullptr, false);
}

TEST_F(SingleForm, KeyValuesJoinTheKeysAndTheArrayDoublesQuotes)
{
    OpenAll();
    Form().Dm()->KeyFields = "MK001,MK002";
    ASSERT_TRUE(Form().Edit());
    Main()->FieldByName("MK002")->SetAsString("it's");
    AnsiString text;
    Form().KeyValues("||", text);
    EXPECT_EQ(text, "Y1||it's");
    Variant values;
    Form().KeyValueArray(values);
    ASSERT_TRUE(values.IsArray());
    EXPECT_EQ(VarToStr(values[1]), "it''s");
    EXPECT_EQ(VarToStr(Form().KeyValueArray()[1]), "it's");
}

TEST_F(SingleForm, KeyValuesUseThePendingNumberForTheAutoNumberedFieldWhileInserting)
{
    OpenAll();
    Form().Dm()->KeyFields = "MK001";
    Form().Dm()->AutoNumber = true;
    Form().Dm()->AutoNumberField = "MK001";
    Form().SetPendingNumber("X5");
    Form().SetState(esInsert);
    AnsiString text;
    Form().KeyValues("||", text);
    EXPECT_EQ(text, "X5");
    Form().SetState(esBrowse);
}

TEST_F(SingleForm, OptionsSayTheyAreNotAvailable)
{
    EXPECT_FALSE(Form().ShowOptions());
    EXPECT_FALSE(Script().Shown().empty());
}

TEST_F(SingleForm, KeyColumnTitlesOfTheHeadGridGetTheKeyColour)
{
    Form().Dm()->KeyFields = "MK001";
    struct TCase {
        const char* Field;
        bool Key;
    } const cases[] = {{"MK001", true}, {"MK002", false}, {"K001", false}};
    for (const TCase& c : cases) {
        Owned<TBrush> brush(new TBrush);
        brush->SetColor(clWhite);
        TAlignment alignment = taLeftJustify;
        Form().gdHeadCalcTitleAttributes(nullptr, c.Field, nullptr, brush.get(), alignment);
        EXPECT_EQ(brush->Color(), c.Key ? TColor(RGB(0, 200, 200)) : clWhite) << c.Field;
    }
}

TEST_F(SingleForm, BatchPrintPrintsEverySelectedRecordOnceAndClearsTheSelection)
{
    OpenAll();
    Form().miBBSelectAllClick(nullptr);
    EXPECT_EQ(Form().pgHead->ActivePage(), Form().tbsBrowse);
    ASSERT_EQ(Form().gdHead->SelectedList().size(), 2u);
    Form().miBBPrintClick(nullptr);
    EXPECT_EQ(Form().Printed, (std::vector<AnsiString>{"Y1", "Y2"}));
    EXPECT_TRUE(Form().gdHead->SelectedList().empty());
    Form().miBBPrintClick(nullptr); // nothing selected: nothing printed
    EXPECT_EQ(Form().Printed.size(), 2u);
}

TEST_F(SingleForm, SelectingAllRecordsFetchesWithoutFetchOnScrollAndPutsItBack)
{
    OpenAll();
    Form().Dm()->FetchOnScroll = true;
    std::vector<bool> duringSelection;
    const TDataSetNotifyEvent chained = Main()->AfterScroll;
    Main()->AfterScroll = [&](TDataSet* DataSet) {
        duringSelection.push_back(Form().Dm()->FetchOnScroll);
        if (chained)
            chained(DataSet);
    };
    Form().miBBSelectAllClick(nullptr);
    Main()->AfterScroll = chained;
    EXPECT_EQ(Form().gdHead->SelectedList().size(), 2u);
    ASSERT_FALSE(duringSelection.empty());
    EXPECT_EQ(std::count(duringSelection.begin(), duringSelection.end(), true), 0);
    EXPECT_TRUE(Form().Dm()->FetchOnScroll);
}

TEST_F(SingleForm, ThePagesButtonsWorkOnlyWhileEditingAndTheBrowsePagesStayAsTheyAre)
{
    auto* onPage = TBitBtn::Create(&Form());
    onPage->SetParent(Form().tbsHead1);
    auto* onPageToo = TSpeedButton::Create(&Form());
    onPageToo->SetParent(Form().tbsHead1);
    auto* onHead = TSpeedButton::Create(&Form());
    onHead->SetParent(Form().pnlHead);
    auto* onBrowse = TBitBtn::Create(&Form());
    onBrowse->SetParent(Form().tbsBrowse);
    for (const Integer code : {2, 1, 3}) {
        Form().StateChanged(code);
        for (TControl* button : std::initializer_list<TControl*>{onPage, onPageToo, onHead})
            EXPECT_EQ(button->Enabled(), code != 1) << code << " " << button->ClassName();
        EXPECT_TRUE(onBrowse->Enabled());
    }
}

TEST_F(SingleForm, TheScreenFormatsGridSettingsApplyToTheHeadGrid)
{
    OpenSystemDatabase()->Execute("INSERT INTO VKTMH (MH001, MH002, MH003) VALUES (?, ?, ?)",
                                  {DemoCompanyID, LevelProgramID,
                                   "<MT_User><Components></Components><gdHead><Field ID=\"MK002\">"
                                   "<Visible>N</Visible></Field></gdHead></MT_User>"});
    OpenAll();
    ASSERT_TRUE(Main()->FieldByName("MK002")->Visible());
    Form().LoadRequiredFields();
    EXPECT_FALSE(Main()->FieldByName("MK002")->Visible());
    EXPECT_TRUE(Main()->FieldByName("MK001")->Visible());
}

TEST_F(SingleForm, UserDefinedFieldPageIsHiddenAfterInitialisation)
{
    EXPECT_FALSE(Form().tbsUDF->TabVisible());
}

TEST_F(SingleForm, NextSerialNumberFailureAnswersUnknownWithItsMessage)
{
    OpenAll();
    AnsiString no;
    Form().GetNextSeqNo(no);
    EXPECT_EQ(no, "unknown");
    EXPECT_TRUE(LastShownIs("E", "000033")) << LastShown().Text;
}

TEST_F(SingleForm, BrowsePageIsRefusedWhileEditingWithFocusOnPageOne)
{
    OpenAll();
    Form().IsFocusPageOne = true;
    ASSERT_TRUE(Form().Edit());
    Form().PreviousPage = Form().tbsHead1;
    Form().pgHead->SetActivePage(Form().tbsBrowse);
    Form().pgHeadChange(Form().pgHead);
    EXPECT_EQ(Form().pgHead->ActivePage(), Form().tbsHead1);
}
