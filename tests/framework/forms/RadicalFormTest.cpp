// The module main form's start-up: program id, hosting, stand-alone start, settings, rights, keys and help.
#include "../FrameworkFixture.h"

#include "framework/host/Brokers.h"
#include "platform/data/DBClient.h"
#include "platform/com/ComServ.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Input.h"
#include "platform/ui/ShellAPI.h"

#include <vector>

namespace {

// A single-line edit: takes the focus and leaves Enter to the form.
class TKeyEdit : public TWinControl {
    DECLARE_CLASS(TKeyEdit, TWinControl)
public:
    explicit TKeyEdit(TComponent* owner) : TWinControl(owner)
    {
        SetTabStop(true);
        SetBounds(0, 0, 100, 21);
    }
    void Dispatch(TMessage& message) override
    {
        if (message.Msg == WM_GETDLGCODE) {
            message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
            return;
        }
        TWinControl::Dispatch(message);
    }
};

// A data-aware edit: it names its field and data source.
class TDataEdit : public TKeyEdit {
    DECLARE_CLASS(TDataEdit, TKeyEdit)
public:
    explicit TDataEdit(TComponent* owner) : TKeyEdit(owner) {}
    AnsiString DataField;
    TDataSource* DataSource = nullptr;
};

// Stands for the grids, which the form recognises by their class name.
class TCustomGrid : public TWinControl {
    DECLARE_CLASS(TCustomGrid, TWinControl)
public:
    explicit TCustomGrid(TComponent* owner) : TWinControl(owner)
    {
        SetTabStop(true);
        SetBounds(0, 100, 200, 100);
    }
};

// A module form that records the look-up keys it is asked for.
class TLookupForm : public TfrmRadical {
    DECLARE_CLASS(TLookupForm, TfrmRadical)
public:
    explicit TLookupForm(TComponent* owner) : TfrmRadical(owner)
    {
        SetBounds(100, 100, 400, 300);
        First = Add<TKeyEdit>("edMK001", 10);
        Second = Add<TKeyEdit>("edMK002", 40);
        Grid = TCustomGrid::Create(this);
        Grid->SetName("gdBody");
        Grid->SetParent(this);
        InGrid = TKeyEdit::Create(this);
        InGrid->SetName("edInGrid");
        InGrid->SetParent(Grid);
    }

    void F2Key(Word& Key, TWinControl* Control) override
    {
        Keys.push_back({Key, Control});
        TfrmRadical::F2Key(Key, Control);
    }
    void F11Key(Word& Key, TWinControl* Control) override
    {
        Keys.push_back({Key, Control});
        TfrmRadical::F11Key(Key, Control);
    }

    std::vector<std::pair<Word, TWinControl*>> Keys;
    TKeyEdit* First = nullptr;
    TKeyEdit* Second = nullptr;
    TCustomGrid* Grid = nullptr;
    TKeyEdit* InGrid = nullptr;

private:
    template <class T>
    T* Add(const char* name, Integer top)
    {
        T* control = T::Create(this);
        control->SetName(name);
        control->SetTop(top);
        control->SetParent(this);
        return control;
    }
};

class RadicalForm : public FrameworkTest {
protected:
    template <class T = TfrmRadical>
    static Owned<T> NewForm(const AnsiString& moduleFile = ModulePath)
    {
        Owned<T> form(T::Create(nullptr));
        form->SetModuleFileName(moduleFile);
        return form;
    }
};

const char* const kStandAloneSettings = "[StandAlone]\r\nUserID=VK\r\nCompanyID=KYUcbk98\r\nDatabase=KYUcbk98\r\n";

} // namespace

PUBLISHED(TKeyEdit, TWinControl)
{
}

PUBLISHED(TDataEdit, TKeyEdit)
{
    property("DataField", &TDataEdit::DataField);
    property("DataSource", &TDataEdit::DataSource);
}

PUBLISHED(TCustomGrid, TWinControl)
{
}

PUBLISHED(TLookupForm, TfrmRadical)
{
}

// ---- Program id and hosting ----

TEST_F(RadicalForm, ProgramIdComesFromTheModuleFileName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\X\\YRUK27C.DLL", "YRUK27"}, {"/opt/vkt/modules/YRUK27C.so", "YRUK27"}, {"ABC.DLL", ""},
        {"a1b.c2.dll", "A1"},              {"YRUK27C", ""},                            {"", ""},
    };
    auto form = NewForm();
    for (const auto& [file, id] : cases) {
        form->SetModuleFileName(file);
        EXPECT_EQ(form->ExtractProgramID(), id) << file;
        EXPECT_EQ(form->GetProgramID(), id) << file;
    }
}

TEST_F(RadicalForm, ModuleFileMarksAHostedStart)
{
    auto form = NewForm();
    EXPECT_TRUE(form->IsHosted());
    form->SetModuleFileName("C:\\VKT\\YRUK27.EXE");
    EXPECT_FALSE(form->IsHosted());
}

TEST_F(RadicalForm, WithoutAModuleFileTheProgramPathDecides)
{
    auto form = NewForm("");
    EXPECT_TRUE(form->IsHosted()); // the host's path contains PARVIK
    EXPECT_EQ(form->ModuleFileName, "");

    SetProgramFileName("/usr/local/bin/yruk27");
    EXPECT_FALSE(form->IsHosted());
    EXPECT_EQ(form->ModuleFileName, "yruk27");
    EXPECT_FALSE(form->IsHosted()); // the running program itself stays a stand-alone start
}

TEST_F(RadicalForm, CreationSetsTheStartValues)
{
    auto form = NewForm();
    EXPECT_NE(form->Brokers, nullptr);
    EXPECT_EQ(form->Brokers->Owner(), form.get());
    EXPECT_EQ(form->OperationMask, 511);
    for (const auto& [bit, held] : {std::pair{0, true}, {14, true}, {15, false}, {21, false}, {22, true}, {59, true},
                                    {60, false}})
        EXPECT_EQ((form->UserRights >> bit & 1) != 0, held) << bit;
    EXPECT_EQ(form->OpenMode, 0);
    EXPECT_EQ(form->LookupMode, 0);
    EXPECT_FALSE(form->InitFailed);
    EXPECT_EQ(Application->HintHidePause, 500000);
    EXPECT_EQ(Application->HintPause, 100);
    EXPECT_EQ(form->DataModuleClass(), TDataModule::StaticClass());
}

// ---- Stand-alone start ----

TEST_F(RadicalForm, StandAloneStartUsesItsOwnHostAndTheLauncherIdentity)
{
    InstallClient(kStandAloneSettings);
    THostDouble* created = nullptr;
    RegisterAutoClass("ParvikWorkCenter.Manager", "", [&] {
        created = new THostDouble;
        return DispatchPtr(created);
    });
    SetProgramFileName("/usr/local/bin/yruk27");

    Owned<TfrmRadical> form(TfrmRadical::Create(nullptr));
    UnregisterAutoClass("ParvikWorkCenter.Manager");

    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Connects, 1);
    EXPECT_FALSE(form->InitFailed);
    EXPECT_EQ(form->Brokers->UserID, "VK");
    EXPECT_EQ(form->Brokers->CompanyID, "KYUcbk98");
    EXPECT_EQ(form->Brokers->Database, "KYUcbk98");
    EXPECT_EQ(form->ModuleFileName, "yruk27");
    EXPECT_EQ(form->ExtraParam.Type(), varArray | varVariant);
    EXPECT_EQ(VarArrayDimCount(form->ExtraParam), 2);
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(RadicalForm, FailedStandAloneStartShowsTheErrorAndClosesOnPaint)
{
    SetProgramFileName("/usr/local/bin/yruk27");
    Owned<TfrmRadical> form(TfrmRadical::Create(nullptr));
    EXPECT_TRUE(form->InitFailed);
    ASSERT_EQ(Script().Shown().size(), 1u);
    const TShown& box = Script().Shown().front();
    EXPECT_EQ(box.Kind, TShownKind::MessageBox);
    EXPECT_EQ(box.Caption, "Error!!");
    EXPECT_EQ(box.Icon, TShownIcon::Error);
    EXPECT_NE(box.Text.find("ParvikWorkCenter.Manager"), AnsiString::npos) << box.Text;

    bool closed = false;
    form->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
    form->FormPaint(form.get());
    EXPECT_TRUE(closed);
}

// ---- Initialize ----

TEST_F(RadicalForm, InitializeReadsSettingsSystemParametersAndTheProgramRecord)
{
    InstallClient("[UserDefine]\r\nCreateGifBeforeSendOQ=N\r\n");
    auto [hostObject, host] = THostDouble::Make();
    host->Counter->SysInfo = {{"SYS001", "3"}, {"SYS002", "/"}, {"VKT002", "测试公司"}};
    host->Validator->Records["ZEBMB/06"] = VarArrayOf({"检验水准维护", " YRUR27 ", "", "", "", "", "", "Y", ""});
    auto form = NewForm();
    form->Brokers->HostObject = hostObject;

    ASSERT_TRUE(form->Initialize(VarArrayOf({"alice", "C01", "DB01", 77, "extra"})));

    EXPECT_EQ(form->ClientPath, "C:\\Erp\\");
    EXPECT_EQ(form->IniFileName, "C:\\Erp\\TarvenorC.ini");
    EXPECT_EQ(form->CreateGifBeforeSendOQ, "N");
    EXPECT_EQ(form->DateFormatKind, 3);
    EXPECT_EQ(form->DateSeparator, "/");
    EXPECT_EQ(form->Caption(), "检验水准维护[测试公司]");
    EXPECT_EQ(form->HostWindow, 77u);
    EXPECT_EQ(form->PrintProgramID, "YRUR27");
    EXPECT_EQ(form->CompanyDatabase, "DB01");
    EXPECT_EQ(form->ExtraParam.AsString(), "extra");
    EXPECT_EQ(form->Brokers->ProgramID, "YRUK27");
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(RadicalForm, DateFormatKindDefaultsToOne)
{
    auto [hostObject, host] = THostDouble::Make();
    host->Counter->SysInfo = {{"SYS001", "abc"}};
    auto form = NewForm();
    form->Brokers->HostObject = hostObject;
    ASSERT_TRUE(form->Initialize(VarArrayOf({"alice", "C01", "DB01", 0, ""})));
    EXPECT_EQ(form->DateFormatKind, 1);
}

// ---- Rights ----

TEST_F(RadicalForm, RightsTextBecomesTheRightsSet)
{
    auto form = NewForm();
    auto bit = [](Integer n) { return std::uint64_t{1} << n; };
    const std::uint64_t base = 0x7FFFu | bit(37);

    form->ParseRights(",Y,y,NYYYYYYRY", "G1", "EX");
    EXPECT_EQ(form->UserRights, base | bit(30) | bit(31) | bit(38) | bit(39) | bit(40) | bit(41) | bit(42) | bit(32) |
                                    bit(35) | bit(36));
    EXPECT_EQ(form->GroupList, "G1");
    EXPECT_EQ(form->ExtraRights, "EX");

    form->ParseRights("X", "", "");
    EXPECT_EQ(form->UserRights, base);

    form->ParseRights(",N,N,NNNNNNRNNYYY,YNNNNNY,NNNNNNY", "", "");
    EXPECT_EQ(form->UserRights, base | bit(34) | bit(43) | bit(44) | bit(45) | bit(46) | bit(52) | bit(59));
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(RadicalForm, EmptyRightsTextGrantsNoCommand)
{
    auto form = NewForm();
    form->ParseRights("", "", "");
    EXPECT_EQ(form->UserRights, ((std::uint64_t{1} << 15) - 1) << 15);
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(Script().Shown().front().Icon, TShownIcon::Error);
}

// ---- Keys and look-up requests ----

TEST_F(RadicalForm, LookupRequestsFromOwnControlsMoveTheFocus)
{
    auto form = NewForm<TLookupForm>();
    form->Show();
    form->First->SetFocus();
    form->LookupMode = 2;

    form->Perform(WM_F2REQUEST, 0, reinterpret_cast<LPARAM>(form->Second));

    ASSERT_EQ(form->Keys.size(), 1u);
    EXPECT_EQ(form->Keys[0].first, VK_F2);
    EXPECT_EQ(form->Keys[0].second, form->Second);
    EXPECT_EQ(form->LookupMode, 0);
    EXPECT_TRUE(form->Second->Focused());

    form->Perform(WM_F11REQUEST, 0, reinterpret_cast<LPARAM>(form->First));
    EXPECT_EQ(form->Keys.back().first, VK_F11);
    EXPECT_TRUE(form->First->Focused());
}

TEST_F(RadicalForm, LookupRequestNamingAForeignObjectIsIgnored)
{
    auto form = NewForm<TLookupForm>();
    form->Show();
    Owned<TfrmRadical> stranger(TfrmRadical::Create(nullptr));
    form->Perform(WM_F2REQUEST, 0, reinterpret_cast<LPARAM>(stranger.get()));
    form->Perform(WM_F2REQUEST, 0, 12345);
    ASSERT_EQ(form->Keys.size(), 2u);
    EXPECT_EQ(form->Keys[0].second, nullptr);
    EXPECT_EQ(form->Keys[1].second, nullptr);
}

TEST_F(RadicalForm, F2InsideAGridLeavesTheFocusAlone)
{
    auto form = NewForm<TLookupForm>();
    form->Show();
    form->First->SetFocus();
    form->Perform(WM_F2REQUEST, 0, reinterpret_cast<LPARAM>(form->InGrid));
    EXPECT_TRUE(form->First->Focused());
}

TEST_F(RadicalForm, EnterMovesToTheNextControlOutsideGrids)
{
    auto form = NewForm<TLookupForm>();
    form->Show();
    form->First->SetFocus();
    PressKey(VK_RETURN);
    EXPECT_TRUE(form->Second->Focused());

    form->InGrid->SetFocus();
    PressKey(VK_RETURN);
    EXPECT_TRUE(form->InGrid->Focused());
}

TEST_F(RadicalForm, CtrlAltVShowsTheModuleFileProperties)
{
    auto form = NewForm<TLookupForm>();
    form->Show();
    form->First->SetFocus();
    ClearShellRequests();
    PressKey('V', {ssCtrl, ssAlt, ssShift});
    EXPECT_TRUE(ShellRequests().empty());
    PressKey('V', {ssCtrl, ssAlt});
    ASSERT_EQ(ShellRequests().size(), 1u);
    EXPECT_EQ(ShellRequests()[0].Action, TShellAction::Properties);
    EXPECT_EQ(ShellRequests()[0].Target, ModulePath);
}

TEST_F(RadicalForm, F1AsksTheHostForTheProgramsHelpTopic)
{
    auto [hostObject, host] = THostDouble::Make();
    auto form = NewForm<TLookupForm>("/opt/vkt/YRUI01C.so");
    form->Brokers->HostObject = hostObject;
    form->Show();
    form->First->SetFocus();

    PressKey(VK_F1);
    ASSERT_EQ(host->HelpCalls.size(), 1u);
    EXPECT_TRUE(VarIdentical(host->HelpCalls[0], VarArrayOf({"YRU", "11010000"}))) << host->HelpCalls[0];

    form->First->HelpKeyword = "H42";
    PressKey(VK_F1);
    EXPECT_TRUE(VarIdentical(host->HelpCalls.back(), VarArrayOf({"YRU", "H42"})));

    form->SetModuleFileName("/opt/vkt/YRUK27C.so"); // no help for this kind of program
    PressKey(VK_F1);
    EXPECT_EQ(host->HelpCalls.size(), 2u);
}

TEST_F(RadicalForm, HelpOfAHeaderFieldNamesTheField)
{
    auto [hostObject, host] = THostDouble::Make();
    auto form = NewForm<TLookupForm>("/opt/vkt/YRUI01C.so");
    form->Brokers->HostObject = hostObject;
    auto* cdsMain = TClientDataSet::Create(form.get());
    cdsMain->SetName("cdsMain");
    auto* dsMain = TDataSource::Create(form.get());
    dsMain->SetDataSet(cdsMain);
    auto* edit = TDataEdit::Create(form.get());
    edit->SetParent(form.get());
    edit->DataField = "MK002";
    edit->DataSource = dsMain;
    form->Show();
    edit->SetFocus();

    PressKey(VK_F1);
    ASSERT_EQ(host->HelpCalls.size(), 1u);
    EXPECT_TRUE(VarIdentical(host->HelpCalls[0], VarArrayOf({"YRU", "11011002"}))) << host->HelpCalls[0];

    cdsMain->SetName("cdsOther"); // fields of other datasets have no help of their own
    PressKey(VK_F1);
    EXPECT_TRUE(VarIdentical(host->HelpCalls.back(), VarArrayOf({"YRU", "11010000"})));
}

TEST_F(RadicalForm, DataSourcesAreBoundByName)
{
    auto form = NewForm<TLookupForm>();
    Owned<TComponent> designTime(TComponent::Create(nullptr));
    auto* placeholder = TDataSource::Create(designTime.get());
    placeholder->SetName("dsMain");
    auto* edit = TDataEdit::Create(form.get());
    edit->DataSource = placeholder;
    auto* other = TDataEdit::Create(form.get());
    Owned<TComponent> module(TComponent::Create(nullptr));
    auto* dsMain = TDataSource::Create(module.get());
    dsMain->SetName("dsMain");

    form->BindDataSources(dsMain);
    form->BindDataSources(nullptr);

    EXPECT_EQ(edit->DataSource, dsMain);
    EXPECT_EQ(other->DataSource, nullptr);
}

TEST_F(RadicalForm, ToolButtonsCloseUpOverHiddenOnes)
{
    auto form = NewForm<TLookupForm>();
    Owned<TWinControl> bar(TWinControl::Create(nullptr));
    std::vector<TKeyEdit*> buttons;
    for (Integer i = 0; i < 3; ++i) {
        auto* button = TKeyEdit::Create(bar.get());
        button->SetBounds(i * 50, 0, 23, 22);
        button->SetParent(bar.get());
        buttons.push_back(button);
    }
    buttons[1]->SetVisible(false);
    form->ArrangeToolButtons(bar.get());
    EXPECT_EQ(buttons[0]->Left(), 0);
    EXPECT_EQ(buttons[1]->Left(), 50);
    EXPECT_EQ(buttons[2]->Left(), 23);
}
