// The base form over the in-process application server with a data module on the inspection levels: the
// edit states, the commands and their enabling by state, rights, the operation mask and the extra rights, the
// status panels, and the questions asked before data is thrown away.
#include "../FrameworkFixture.h"
#include "../HostDouble.h"

#include "framework/data/BaseCD.h"
#include "framework/data/KnlBase.h"
#include "framework/forms/BaseCF.h"
#include "framework/host/Brokers.h"
#include "framework/query/VkSearch.h"
#include "platform/ui/StdCtrls.h"
#include "platform/com/Sconnect.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/wwdbdlg.h"
#include "platform/data/DBClient.h"
#include "platform/data/wwClient.h"
#include "platform/data/wwDatSrc.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ShellAPI.h"
#include "platform/ui/WinUser.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"
#include "services/docstore/DocStoreObject.h"
#include "platform/rtl/FileUtils.h"

namespace {

// The result is 64 bits wide because the rights used here go past bit 31. Bit(38), for example,
// would be lost in a 32-bit shift. The argument has to lie between 0 and 63, since a shift outside
// that range is undefined.
constexpr std::uint64_t Bit(Integer n)
{
    return std::uint64_t{1} << n;
}

} // namespace

// The data module of the inspection levels' main table.
class TdmLevelsProbe : public TdmBase {
    DECLARE_CLASS(TdmLevelsProbe, TdmBase)
public:
    // The provider name is set at construction, so opens and updates of cdsMain go to pvdMain from
    // the start. Tests that need another source close the dataset first and then change the name.
    explicit TdmLevelsProbe(TComponent* owner) : TdmBase(owner) { cdsMain->SetProviderName("pvdMain"); }
};

// A module form of the base level: its save posts and applies cdsMain.
class TfrmBaseProbe : public TfrmBase {
    DECLARE_CLASS(TfrmBaseProbe, TfrmBase)
public:
    // The data module has to exist as soon as the form does, because Main() goes through
    // BaseModule() without a null check. The form is passed as its owner and so frees it.
    explicit TfrmBaseProbe(TComponent* owner) : TfrmBase(owner) { DataModule = TdmLevelsProbe::Create(this); }
    TdmBase* Dm() const { return BaseModule(); }
    TwwClientDataSet* Main() const { return BaseModule()->cdsMain; }
    // The call is counted before anything can fail, so Saves counts attempts, not successes. Post
    // can throw when the form refuses the record; then neither ApplyUpdates nor SetState is
    // reached and the form stays in its edit state.
    bool Save() override
    {
        ++Saves;
        TwwClientDataSet* cds = Main();
        if (cds->State() == dsEdit || cds->State() == dsInsert)
            cds->Post();
        // ApplyUpdates(0) tolerates no error and returns the number of errors. One refused record
        // is enough to return false and leave the state as it was.
        if (cds->ApplyUpdates(0) > 0)
            return false;
        // The state goes back to browse only after the server has taken the changes, so a caller
        // can tell a failed save by the state as well as by the result.
        SetState(esBrowse);
        return true;
    }
    Integer Saves = 0;
};

PUBLISHED(TdmLevelsProbe, TdmBase)
{
}

PUBLISHED(TfrmBaseProbe, TfrmBase)
{
}

namespace {

// A query form standing in for the one the single-table level makes.
class TQueryDouble : public IQueryForm {
public:
    // The counter belongs to the test, not to the double, so the number of releases can be read
    // whatever the form has done with its pointer.
    explicit TQueryDouble(Integer* released) : m_released(released) {}
    void InitMaster(TDataSet*, const AnsiString&, const AnsiString&, const AnsiString&, bool) override {}
    void InitDetail(TDataSet*, const AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&) override {}
    void SetTopRows(Integer) override {}
    Integer GetTopRows() const override { return 0; }
    bool Execute(AnsiString&, AnsiString&) override { return true; }
    bool LoadScheme(Integer, const AnsiString&) override { return true; }
    void BuildCondition(AnsiString&, AnsiString&) override {}
    AnsiString Condition() const override { return Where; }
    AnsiString OrderList() const override { return Order; }
    // Release only counts and does not delete. The test keeps the double in a unique_ptr, and
    // deleting here as well would free it twice.
    void Release() override { ++*m_released; }
    // Condition() and OrderList() hand out these two strings unchanged, so a test chooses the next
    // open of the form by filling them in.
    AnsiString Where;
    AnsiString Order;

private:
    Integer* m_released;
};

class BaseForm : public FrameworkTest {
protected:
    // The order matters: the data root with its database comes first, then the form, then the
    // broker values, and InitContext last, when user, company, database and program are already
    // set.
    void SetUp() override
    {
        FrameworkTest::SetUp();
        TDataRootOptions options;
        options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
        SetUpDataRoot(options); // with the demo levels Y1 and Y2
        m_form.reset(TfrmBaseProbe::Create(nullptr));
        m_form->SetModuleFileName(ModulePath);
        TBrokers* brokers = m_form->Brokers;
        brokers->UserID = "VK";
        brokers->CompanyID = DemoCompanyID;
        brokers->Database = DemoDatabase;
        brokers->ProgramID = LevelProgramID;
        m_form->InitContext();
        // The script is emptied last, so boxes shown during the set-up do not count in tests that
        // check how many messages appeared.
        Script().Clear();
    }

    void TearDown() override
    {
        // The form goes first, while what the base fixture provides for it still stands.
        m_form.reset();
        ResetClockForTesting();
        FrameworkTest::TearDown();
    }

    TfrmBaseProbe& Form() { return *m_form; }
    TwwClientDataSet* Main() { return m_form->Main(); }

    // All levels, by key.
    void OpenAll() { ASSERT_TRUE(Form().OpenMain(Main(), "", "MK001")); }

    AnsiString Panel(Integer index) const { return m_form->Status->Panels()->Items(index)->Text(); }

    // The levels on the server now, read by a dataset of its own.
    Integer ServerCount(const char* level)
    {
        Owned<TClientDataSet> levels(TClientDataSet::Create(nullptr));
        levels->SetRemoteServer(m_form->Dm()->MIDAS);
        levels->SetProviderName("pvdMain");
        // The provider keeps the last condition it was sent: ask for every level.
        EXPECT_TRUE(OpenWithCondition(levels.get(), "", ""));
        Integer count = 0;
        for (levels->First(); !levels->Eof(); levels->Next())
            count += levels->FieldByName("MK001")->AsString() == level ? 1 : 0;
        return count;
    }

    // The last coded message box: its buttons and default.
    static const TShown& LastShown()
    {
        // The empty static entry gives the returned reference something to refer to when no box
        // was shown. A test expecting a box then fails on its comparison instead of calling back()
        // on an empty list.
        static const TShown none;
        return Script().Shown().empty() ? none : Script().Shown().back();
    }

    // Adds a level the way a user does: add, type, save.
    void AddLevel(const char* level)
    {
        ASSERT_TRUE(Form().Add(true));
        Main()->FieldByName("MK001")->SetAsString(level);
        Main()->FieldByName("MK002")->SetAsString("test level");
        ASSERT_TRUE(Form().Save());
    }

private:
    Owned<TfrmBaseProbe> m_form;
};

} // namespace

// The fourth panel reads position/total. With the two demo levels it goes from 1/2 to 2/2 after
// one step forward.
TEST_F(BaseForm, BrowseShowsStateRecordNumberAndEnablesTheRecordCommands)
{
    OpenAll();
    EXPECT_EQ(Form().State, esBrowse);
    EXPECT_EQ(Panel(0), "浏览");
    EXPECT_EQ(Panel(3), "1/2");
    for (TToolButton* button : {Form().btnAdd, Form().btnQuery, Form().btnEdit, Form().btnDelete,
                                Form().btnPrint, Form().btnFirst, Form().btnNext, Form().btnLast})
        EXPECT_TRUE(button->Enabled()) << button->Name();
    EXPECT_TRUE(Form().miExit->Enabled());
    Form().miNextClick(nullptr);
    EXPECT_EQ(Panel(3), "2/2");
}

// The condition matches no level, so there is no position to show and the panel holds 0 rather
// than 0/0. Adding needs no current record and stays enabled, while editing, deleting and moving
// do need one.
TEST_F(BaseForm, EmptyResultShowsTheBareTotalAndDisablesRecordCommands)
{
    ASSERT_TRUE(Form().OpenMain(Main(), "MK001='none'", "MK001"));
    EXPECT_EQ(Panel(3), "0");
    EXPECT_TRUE(Form().btnAdd->Enabled());
    EXPECT_FALSE(Form().btnEdit->Enabled());
    EXPECT_FALSE(Form().btnDelete->Enabled());
    EXPECT_FALSE(Form().miFirst->Enabled());
}

TEST_F(BaseForm, StatusPanelsAndToolBarFollowTheState)
{
    OpenAll();
    ASSERT_TRUE(Form().Edit());
    EXPECT_EQ(Panel(0), "更改");
    for (TToolButton* button : {Form().btnAdd, Form().btnQuery, Form().btnEdit, Form().btnDelete, Form().btnNext})
        EXPECT_FALSE(button->Enabled()) << button->Name();
    EXPECT_FALSE(Form().miExit->Enabled());
    // Passing false cancels without a question, so no answer has to be scripted here.
    ASSERT_TRUE(Form().Cancel(false));
    EXPECT_EQ(Panel(0), "浏览");
    ASSERT_TRUE(Form().Add(true));
    EXPECT_EQ(Panel(0), "新增");
    EXPECT_EQ(Main()->State(), dsInsert);
    EXPECT_FALSE(Form().btnAdd->Enabled());
}

// Each right or mask bit taken away disables its command, and the command refuses a direct call too.
TEST_F(BaseForm, RightsAndOperationMaskGateTheCommands)
{
    // Each case takes away exactly one thing: either RightBit or MaskBit is set and the other is
    // -1. That way a failure points at one gate.
    struct TCase {
        const char* Name;
        Integer RightBit; // -1: the mask bit is cleared instead
        Integer MaskBit;
        // The button is kept as a pointer to member because the table is written against the class
        // and applied to the form of the running test.
        TToolButton* TfrmBase::*Button;
        // Run is null for print and query; for those only the button is checked.
        bool (*Run)(TfrmBase&);
    };
    const TCase cases[] = {
        {"add right", 36, -1, &TfrmBase::btnAdd, [](TfrmBase& f) { return f.Add(true); }},
        {"add mask", -1, 0, &TfrmBase::btnAdd, [](TfrmBase& f) { return f.Add(true); }},
        {"edit right", 38, -1, &TfrmBase::btnEdit, [](TfrmBase& f) { return f.Edit(); }},
        {"edit mask", -1, 1, &TfrmBase::btnEdit, [](TfrmBase& f) { return f.Edit(); }},
        {"delete right", 39, -1, &TfrmBase::btnDelete, [](TfrmBase& f) { return f.Delete(false); }},
        {"delete mask", -1, 3, &TfrmBase::btnDelete, [](TfrmBase& f) { return f.Delete(false); }},
        {"print right", 42, -1, &TfrmBase::btnPrint, nullptr},
        {"print mask", -1, 4, &TfrmBase::btnPrint, nullptr},
        {"query mask", -1, 2, &TfrmBase::btnQuery, nullptr},
    };
    OpenAll();
    // The full rights are kept, and each case starts from them again. Otherwise the bits cleared
    // by earlier cases would add up and hide which one disabled the button.
    const std::uint64_t rights = Form().UserRights;
    for (const TCase& c : cases) {
        Form().UserRights = c.RightBit >= 0 ? rights & ~Bit(c.RightBit) : rights;
        // 511 has the nine bits 0 to 8 set. For the delete mask, bit 3 is cleared: 511 & ~8 gives
        // 503, so only that command is masked out.
        Form().OperationMask = c.MaskBit >= 0 ? Word(511 & ~(1 << c.MaskBit)) : Word(511);
        // Rights and mask are plain assignments; the buttons are checked after ApplyRights has
        // worked them out anew.
        Form().ApplyRights();
        EXPECT_FALSE((Form().*c.Button)->Enabled()) << c.Name;
        if (c.Run) {
            EXPECT_FALSE(c.Run(Form())) << c.Name;
            EXPECT_EQ(Form().State, esBrowse) << c.Name;
        }
    }
    // Two cases called Delete(false), which asks nothing, while the first level was current. Its
    // survival on the server shows that the refusal came before any data was touched.
    EXPECT_EQ(ServerCount("Y1"), 1);
}

// The entry wins in both directions. N blocks the command although the right is there, and Y
// allows it although the right is gone.
TEST_F(BaseForm, ExtraRightsOverrideTheEditButtonInEveryState)
{
    OpenAll();
    Form().ExtraRights = "btnEdit=N";
    Form().ApplyRights();
    EXPECT_FALSE(Form().btnEdit->Enabled());
    EXPECT_FALSE(Form().Edit());
    Form().ExtraRights = "btnEdit=Y";
    // The edit right is taken away here so that only the Y entry can be what enables the button
    // and lets Edit() succeed.
    Form().UserRights &= ~Bit(38);
    Form().ApplyRights();
    EXPECT_TRUE(Form().btnEdit->Enabled());
    ASSERT_TRUE(Form().Edit());
    EXPECT_TRUE(Form().btnEdit->Enabled()); // even while editing
}

TEST_F(BaseForm, RecordLevelRightsFollowTheRecordsCreatorAndGroup)
{
    // The records live in memory only. RecordChanged is given this dataset directly, so neither
    // cdsMain nor the server takes part.
    Owned<TClientDataSet> records(TClientDataSet::Create(nullptr));
    records->FieldDefs()->Add("CREATOR", ftString, 20);
    records->FieldDefs()->Add("USR_GROUP", ftString, 20);
    records->CreateDataSet();
    records->AppendRecord({"VK", "G01"});
    records->AppendRecord({"ZH", "G01"});
    records->AppendRecord({"LI", "G09"});
    // The list holds quoted names separated by commas. G01 is in it and G09 is not, which makes
    // the second record one of the user's groups and the third a foreign one.
    Form().GroupList = "'G01','G02'";
    // On: own records edit and print by bits 38/42, the group's by 47/51, other groups' by 54/58.
    Form().UserRights = Bit(31) | Bit(37) | Bit(38) | Bit(42) | Bit(51) | Bit(54);
    struct TCase {
        Integer Record;
        bool Edit;
        bool Print;
    };
    // Record 1 was created by VK, the user of the set-up, so bits 38 and 42 give both rights.
    // Record 2 belongs to group G01, where bit 51 is set and 47 is not: print only. Record 3 is in
    // G09, where bit 54 is set and 58 is not: edit only.
    for (const TCase& c : {TCase{3, true, false}, TCase{1, true, true}, TCase{2, false, true}}) {
        records->SetRecNo(c.Record);
        Form().RecordChanged(records.get());
        EXPECT_EQ(Form().EditRight, c.Edit) << c.Record;
        EXPECT_EQ(Form().PrintRight, c.Print) << c.Record;
    }
}

TEST_F(BaseForm, AddAndSaveStoresTheLevelAndReturnsToBrowse)
{
    OpenAll();
    AddLevel("Y3");
    EXPECT_EQ(Form().State, esBrowse);
    EXPECT_EQ(Panel(0), "浏览");
    EXPECT_EQ(ServerCount("Y3"), 1);
    // After the add, the last condition is 1=2, which no record meets, while the order given by
    // OpenAll still stands.
    EXPECT_EQ(Form().LastWhere, "1=2");
    EXPECT_EQ(Form().LastOrder, "MK001");
}

// The dataset has not been opened before Refresh, so the one record Y2 can only come from the
// condition of the query form.
TEST_F(BaseForm, RefreshReopensWithTheQueryFormsConditionAndFreesAnOwnedQueryForm)
{
    Integer released = 0;
    auto query = std::make_unique<TQueryDouble>(&released);
    query->Where = "MK001='Y2'";
    query->Order = "MK001";
    // The second argument hands the query form over, which is why closing the form has to release
    // it.
    Form().SetQBEForm(query.get(), true);
    Form().Refresh();
    ASSERT_TRUE(Main()->Active());
    EXPECT_EQ(Main()->RecordCount(), 1);
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y2");
    EXPECT_EQ(Form().LastWhere, "MK001='Y2'");
    TCloseAction action = caHide;
    Form().FormClose(nullptr, action);
    EXPECT_EQ(released, 1);
    // The pointer must be cleared along with the release. The double dies at the end of this test,
    // before TearDown destroys the form, and a pointer left behind would dangle by then.
    EXPECT_EQ(Form().QBEForm, nullptr);
}

// Cancel(true) returns false when the question is declined, and the form then stays in esEdit with
// the record untouched. Only the second call, answered with OK, drops the typed value and goes
// back to browse.
TEST_F(BaseForm, CancellingAnEditAsksAndDecliningKeepsTheTypedValue)
{
    OpenAll();
    ASSERT_TRUE(Form().Edit());
    Main()->FieldByName("MK002")->SetAsString("typed");
    Form().SaveFailed = true; // a failed save before must not make "Cancel" throw the edit away
    Script().Answer("Cancel");
    EXPECT_FALSE(Form().Cancel(true));
    // Here OK is the default button, while the delete question has Cancel as its default.
    EXPECT_EQ(LastShown().DefaultButton, "OK");
    EXPECT_EQ(Form().State, esEdit);
    EXPECT_EQ(Main()->FieldByName("MK002")->AsString(), "typed");
    Script().Answer("OK");
    EXPECT_TRUE(Form().Cancel(true));
    EXPECT_EQ(Form().State, esBrowse);
    EXPECT_NE(Main()->FieldByName("MK002")->AsString(), "typed");
}

// Declining must leave the server alone, so the count is taken after each of the two answers:
// first 1, then 0.
TEST_F(BaseForm, DeleteAsksWithCancelAsDefaultAndDeletesOnTheServer)
{
    OpenAll();
    Script().Answer("Cancel");
    EXPECT_FALSE(Form().Delete(true));
    EXPECT_EQ(LastShown().DefaultButton, "Cancel");
    EXPECT_EQ(ServerCount("Y1"), 1);
    Script().Answer("OK");
    EXPECT_TRUE(Form().Delete(true));
    EXPECT_EQ(ServerCount("Y1"), 0);
    EXPECT_EQ(Form().State, esBrowse);
}

TEST_F(BaseForm, RefusedDeleteIsRestoredAndReported)
{
    OpenAll();
    // Someone else deletes Y1 first: the form's delete of its stale copy is refused by the server.
    {
        Owned<TClientDataSet> other(TClientDataSet::Create(nullptr));
        other->SetRemoteServer(Form().Dm()->MIDAS);
        other->SetProviderName("pvdMain");
        // A plain Open is enough to get every level, because the provider still holds the empty
        // condition that OpenAll sent.
        other->Open();
        ASSERT_TRUE(other->Locate("MK001", Variant("Y1"), {}));
        other->Delete();
        // No errors means that the other dataset's delete is already on the server, so the form
        // now holds a copy of a record that no longer exists.
        ASSERT_EQ(other->ApplyUpdates(0), 0);
    }
    // The count is taken just before the delete, so the later check proves exactly one new message
    // whatever was shown earlier.
    const Integer shown = Integer(Script().Shown().size());
    EXPECT_FALSE(Form().Delete(false));
    EXPECT_EQ(Main()->ChangeCount(), 0) << "the refused delete would go out again with the next save";
    // The level is back in the form's dataset although the server no longer has it: undoing the
    // refused delete restores the local copy and does not read the data again.
    EXPECT_TRUE(Main()->Locate("MK001", Variant("Y1"), {}));
    ASSERT_EQ(Integer(Script().Shown().size()), shown + 1);
    EXPECT_EQ(Form().State, esBrowse);
}

// The same key does two things depending on the state. During the insert it cancels and the form
// stays visible; in browse it closes the form. Nothing was typed, so no question may appear.
TEST_F(BaseForm, EscapeClosesInBrowseAndCancelsAnUntouchedInsertWithoutAQuestion)
{
    OpenAll();
    Form().Show();
    ASSERT_TRUE(Form().Add(true));
    Word key = VK_ESCAPE;
    Form().FormKeyDown(nullptr, key, {});
    EXPECT_EQ(Form().State, esBrowse);
    EXPECT_TRUE(Script().Shown().empty());
    EXPECT_TRUE(Form().Visible());
    // The key is set again for the second press, since a key handler may clear the variable it is
    // given.
    key = VK_ESCAPE;
    Form().FormKeyDown(nullptr, key, {});
    EXPECT_FALSE(Form().Visible());
}

TEST_F(BaseForm, ClosingFromInsertAsksAndCancelKeepsTheTypedValues)
{
    OpenAll();
    ASSERT_TRUE(Form().Add(true));
    Main()->FieldByName("MK001")->SetAsString("Y9");
    Script().Answer("Cancel");
    // The variable starts as true, so only the form's refusal can turn it to false. It is set
    // again before the second attempt for the same reason.
    bool canClose = true;
    Form().FormCloseQuery(nullptr, canClose);
    EXPECT_FALSE(canClose);
    ASSERT_FALSE(Script().Shown().empty());
    EXPECT_EQ(LastShown().Buttons, (std::vector<AnsiString>{"Yes", "No", "Cancel"}));
    EXPECT_EQ(Form().State, esInsert);
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y9");
    Script().Answer("Yes");
    canClose = true;
    Form().FormCloseQuery(nullptr, canClose);
    EXPECT_TRUE(canClose);
    // Answering Yes saves through the form's own Save() exactly once, and the close is allowed
    // after that save has succeeded.
    EXPECT_EQ(Form().Saves, 1);
    EXPECT_EQ(ServerCount("Y9"), 1);
}

TEST_F(BaseForm, FailedOpenIsShownAndAddStaysInBrowse)
{
    OpenAll();
    // Add has to open the dataset first. The provider name is unknown, so the open fails, one
    // message is shown, and the form never enters the insert state.
    Main()->Close();
    Main()->SetProviderName("pvdNoSuchProvider");
    EXPECT_FALSE(Form().Add(true));
    EXPECT_EQ(Form().State, esBrowse);
    EXPECT_EQ(Panel(0), "浏览");
    EXPECT_FALSE(Main()->Active());
    EXPECT_EQ(Script().Shown().size(), 1u);
}

TEST_F(BaseForm, ResourceCarriesTheToolGlyphsShortCutsAndPanels)
{
    EXPECT_EQ(Form().ImageList1->Count(), 10);
    EXPECT_EQ(Form().ImageList1->Width(), 18);
    EXPECT_EQ(Form().ImageList1->Height(), 18);
    // Index 9 is the last of the ten glyphs, so a shorter image list would leave this button
    // without a picture.
    EXPECT_EQ(Form().btnReFresh->ImageIndex(), 9);
    EXPECT_EQ(Form().miAdd->ShortCut(), ShortCut(VK_F5, {}));
    EXPECT_EQ(Form().miDelete->ShortCut(), ShortCut(VK_F8, {}));
    EXPECT_EQ(Form().miLast->ShortCut(), ShortCut('E', {ssCtrl}));
    EXPECT_EQ(Form().Status->Panels()->Count(), 5);
    EXPECT_EQ(Panel(2), "单据笔数");
}

// Dataset names are compared without regard to case. The old group CdsMain:MK001 and the new
// cdsMain: MK002, MK001 become one group with the old field first and the repeated MK001 dropped.
// The merged group takes the new spelling and moves behind CdsBody1.
TEST_F(BaseForm, RequiredGroupsOfOneDatasetMergeOldFieldsFirst)
{
    Form().SetRequiredFields("CdsMain:MK001;CdsBody1:ML002,ML003,ML004");
    Form().AddRequiredFields("cdsMain: MK002, MK001");
    EXPECT_EQ(Form().RequiredFields, "CdsBody1:ML002,ML003,ML004;cdsMain:MK001,MK002");
    AnsiString merged;
    // Blanks around names are trimmed, the empty entry between two commas is skipped, and the
    // second A is dropped, which leaves A,B,C in the order of first appearance.
    TfrmBase::MergeFieldList(" A, ,B,A ,C", merged);
    EXPECT_EQ(merged, "A,B,C");
}

// An empty required field refuses the post with E/000003 and brings up the page its editor lies on.
TEST_F(BaseForm, EmptyRequiredFieldRefusesThePostAndActivatesItsPage)
{
    // The controls are created with the form as owner, so they are destroyed with it and the test
    // need not free them.
    auto* pages = TPageControl::Create(&Form());
    pages->SetParent(&Form());
    auto* first = TTabSheet::Create(&Form());
    first->SetPageControl(pages);
    auto* second = TTabSheet::Create(&Form());
    second->SetPageControl(pages);
    // The first page is made active on purpose: the editor sits on the second, so a change of page
    // can only come from the refusal.
    pages->SetActivePage(first);
    auto* remark = TDBEdit::Create(&Form());
    remark->SetParent(second);
    remark->SetDataSource(Form().Dm()->dsMain);
    remark->SetDataField("MK002");
    Form().Show();
    OpenAll();
    Form().SetRequiredFields("cdsMain:MK002");
    ASSERT_TRUE(Form().Add(true));
    // Only the key is typed and MK002 stays empty, which is the one thing wrong with this record.
    Main()->FieldByName("MK001")->SetAsString("Y7");
    // The exception comes out of the Post inside Save, before the updates are applied. That is why
    // the state is still esInsert and the server has no Y7.
    EXPECT_THROW(Form().Save(), EAbort);
    EXPECT_EQ(pages->ActivePage(), second);
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(Form().State, esInsert);
    EXPECT_EQ(ServerCount("Y7"), 0);
}

// The handler swallows the key by setting it to 0 and then stops with EAbort, the exception that
// shows no message. On a writable control the key passes through unchanged.
TEST_F(BaseForm, LookupKeysOnAReadOnlyControlAbort)
{
    auto* edit = TDBEdit::Create(&Form());
    edit->SetParent(&Form());
    Form().Show();
    for (Word start : {Word(VK_F2), Word(VK_F3), Word(VK_F4)}) {
        edit->SetReadOnly(true);
        Word key = start;
        EXPECT_THROW(start == VK_F2   ? Form().F2Key(key, edit)
                     : start == VK_F3 ? Form().F3Key(key, edit)
                                      : Form().F4Key(key, edit),
                     EAbort);
        EXPECT_EQ(key, 0);
        edit->SetReadOnly(false);
        key = start;
        // F2Key is called for all three keys here and must leave each of them as it was.
        EXPECT_NO_THROW(Form().F2Key(key, edit));
        EXPECT_EQ(key, start);
    }
}

TEST_F(BaseForm, Sys024TwoDisablesOnlyTheSecondList)
{
    OpenAll();
    auto* remark = TDBEdit::Create(&Form());
    remark->SetParent(&Form());
    remark->SetDataSource(Form().Dm()->dsMain);
    remark->SetDataField("MK002");
    Form().Sys024List1 = "cdsMain:MK001";
    Form().Sys024List2 = "cdsMain:MK002";
    // The setting has to be in place before AfterInit, which acts on it. With the value 2, the
    // fields of the first list stay visible and those of the second are hidden.
    Form().Brokers->SetSysInfoValue("SYS024", "2");
    Form().AfterInit();
    EXPECT_TRUE(Main()->FieldByName("MK001")->Visible());
    EXPECT_FALSE(Main()->FieldByName("MK002")->Visible());
    // The editor is both unbound from its field and disabled, so the hidden value can be neither
    // seen nor typed through it.
    EXPECT_EQ(remark->DataField(), "");
    EXPECT_FALSE(remark->Enabled());
    EXPECT_TRUE(Form().IsKeepOnAdd); // no settings service: the defaults
    EXPECT_TRUE(Form().IsFocusPageOne);
}

// The colour requery names the current record by its keys: numbers bare, texts and raw bytes as literals.
TEST_F(BaseForm, ColourRequeryQuotesTextAndByteKeys)
{
    TwwClientDataSet* cds = Main();
    cds->Close();
    // The dataset is cut off from provider and server so that CreateDataSet can build it in memory
    // from the three field definitions below, one for each kind of key.
    cds->SetProviderName("");
    cds->SetRemoteServer(nullptr);
    cds->FieldDefs()->Clear();
    cds->FieldDefs()->Add("MK001", ftString, 10);
    cds->FieldDefs()->Add("MK003", ftInteger);
    cds->FieldDefs()->Add("MK004", ftBytes, 4);
    cds->CreateDataSet();
    cds->Append();
    // The quote inside the text has to be doubled in the condition: O'K becomes 'O''K'.
    cds->FieldByName("MK001")->SetAsString("O'K");
    cds->FieldByName("MK003")->SetAsInteger(7);
    // Without quotes this text would read as a condition of its own and select every record; as a
    // literal it is just a value to compare with.
    cds->FieldByName("MK004")->SetAsString("1 or 1=1");
    cds->Post();
    Form().Dm()->KeyFields = "MK001,MK003,MK004";
    Form().Dm()->MainTable = "YRUMK";
    Form().RequeryColorData();
    // The value is read back from the field instead of being repeated, because the field is only
    // four bytes wide and what it holds need not equal what was assigned.
    const AnsiString bytes = cds->FieldByName("MK004")->AsString();
    // The keys appear in the order of KeyFields, each prefixed with the main table. The closing
    // blank is part of the expected text.
    EXPECT_EQ(Form().LastWhere, "YRUMK.MK001='O''K' and YRUMK.MK003=7 and YRUMK.MK004=" + QuotedStr(bytes) + " ");
}

// The document view hands the store's checked-out copy of the item's document to the shell, and only that.
TEST_F(BaseForm, ViewDocumentOpensTheCheckedOutDocumentOfTheItem)
{
    auto [hostObject, host] = THostDouble::Make();
    Form().Brokers->HostObject = hostObject;
    Form().Brokers->Validator = Variant(DispatchPtr(host->Validator));
    // The first element is the item number the look-up returns. It decides which item's folder the
    // document is taken from, here Y1.
    host->Validator->Records["KUDMB/12"] = VarArrayOf({"Y1", "level"});
    // The folder has to exist before the file can be written into it.
    ForceDirectories(TDocStoreObject::ItemFolder("Y1"));
    SaveStringToFile(TDocStoreObject::ItemFolder("Y1") + "drawing.pdf", "%PDF-1.4 drawing");
    OpenAll();
    Form().SpecialFieldList = "cdsMain:MK001";
    Form().InitDefaults(); // item documents: the item table's look-up
    ASSERT_TRUE(Form().ItemDocumentMode);
    Form().RefreshToolbar();
    EXPECT_TRUE(Form().miViewItem->Visible());
    // Earlier requests are dropped so that the count of one belongs to this call alone.
    ClearShellRequests();
    EXPECT_TRUE(Form().ViewDocument());
    ASSERT_EQ(ShellRequests().size(), 1u);
    EXPECT_EQ(ShellRequests()[0].Action, TShellAction::OpenDocument);
    EXPECT_FALSE(ShellRequests()[0].Refused);
    // Only the file name is looked for in the target, because the shell gets a checked-out copy
    // whose folder is not the item's own.
    EXPECT_NE(ShellRequests()[0].Target.find("drawing.pdf"), AnsiString::npos);

    ClearShellRequests();
    host->Validator->Records["KUDMB/12"] = VarArrayOf({"Y2", "level"}); // an item without a document
    // Y2 has no document in the store. The call still returns true, but nothing may reach the
    // shell.
    EXPECT_TRUE(Form().ViewDocument());
    EXPECT_TRUE(ShellRequests().empty());
}

TEST_F(BaseForm, QuickLocateNeedsAFocusedDataGridAndRefusesABlankText)
{
    auto* grid = TwwDBGrid::Create(&Form());
    grid->SetParent(&Form());
    grid->SetDataSource(Form().Dm()->dsMain);
    auto* edit = TDBEdit::Create(&Form());
    edit->SetParent(&Form());
    // A control can take the focus only when its form is showing, so Show has to come before the
    // SetFocus calls.
    Form().Show();
    OpenAll();
    edit->SetFocus();
    // Each click on the menu decides anew whether the search entry is enabled, judging by the
    // control that has the focus at that moment: the edit disables it, the grid enables it.
    Form().MenuItem11Click(nullptr);
    EXPECT_FALSE(Form().mnSearch->Enabled());
    grid->SetFocus();
    Form().MenuItem11Click(nullptr);
    EXPECT_TRUE(Form().mnSearch->Enabled());

    Owned<TfrmSearchDlg> search(TfrmSearchDlg::Create(nullptr));
    // Three blanks count as no text: the search is stopped with EAbort and one message. Any real
    // text such as Y1 goes through.
    search->cbbText->SetText("   ");
    EXPECT_THROW(Form().vkSearchDialog1BeforeSearch(search.get()), EAbort);
    EXPECT_EQ(Script().Shown().size(), 1u);
    search->cbbText->SetText("Y1");
    EXPECT_NO_THROW(Form().vkSearchDialog1BeforeSearch(search.get()));
}

TEST_F(BaseForm, DateEditorErasedToItsSeparatorsEmptiesTheDate)
{
    OpenAll();
    // The text field MK002 plays the part of a date here by taking the date mask of the data
    // module.
    TField* date = Main()->FieldByName("MK002");
    date->SetEditMask(Form().Dm()->DateFieldEditMask());
    Form().DateSeparator = "/";
    auto* editor = TwwDBComboDlg::Create(&Form());
    editor->SetParent(&Form());
    editor->SetDataSource(Form().Dm()->dsMain);
    editor->SetDataField("MK002");
    ASSERT_TRUE(Form().Edit());
    date->SetAsString("20240101");
    // Only blanks and separators are left, which is what a masked editor shows once its digits are
    // erased. The exit handler has to turn this into a null value.
    editor->SetText("    /  /  ");
    Form().DateFieldDBComboDlgExit(editor);
    EXPECT_TRUE(date->IsNull());
    date->SetAsString("20240101");
    // Year and month are still there, so this is an unfinished date and not an erased one, and the
    // field must not be emptied. The value is assigned again beforehand because the first exit
    // cleared it.
    editor->SetText("2024/01/  ");
    Form().DateFieldDBComboDlgExit(editor);
    EXPECT_FALSE(date->IsNull());
}

TEST_F(BaseForm, InputSettingsReadExactlyTrueAndFallBackToTheDefault)
{
    auto [hostObject, host] = THostDouble::Make();
    Form().Brokers->HostObject = hostObject;
    Form().Brokers->Counter = Variant(DispatchPtr(host->Counter));
    struct TCase {
        const char* Answer;
        bool Default;
        bool Expected;
    };
    // A setting that is present is compared exactly, so lowercase true reads as false even against
    // a default of true. The default applies when the element is missing or when the answer is not
    // XML at all.
    const TCase cases[] = {
        {"<Settings><IsKeepOnAdd>True</IsKeepOnAdd></Settings>", false, true},
        {"<Settings><IsKeepOnAdd>true</IsKeepOnAdd></Settings>", true, false},
        {"<Settings><Other>True</Other></Settings>", true, true},
        {"not xml", true, true},
        {"", false, false},
    };
    for (const TCase& c : cases) {
        host->Counter->Answers["GetUserDefine"] = AnsiString(c.Answer);
        EXPECT_EQ(Form().ReadInputSetting("InputSettings002", "IsKeepOnAdd", c.Default), c.Expected) << c.Answer;
    }
    EXPECT_EQ(host->Counter->Services.back(), "GetUserDefine");
    // The name of the setting group travels as the parameter with index 3 of the service call.
    EXPECT_EQ(VarToStr(host->Counter->LastParams.Get({3})), "InputSettings002");
}
