// The host protocol as the host drives it: creating, starting, showing and closing one module window through
// the controller, with the notifications the host hears.
#include "../FrameworkFixture.h"

#include "framework/host/Brokers.h"
#include "framework/host/DLLMTCtrller.h"

#include <vector>

namespace {

const char* const kProgramTooOld = "This program's version is too old, please update.";
const char* const kHostTooOld = "ParvikWorkCenter version too old,please update.";
const char* const kHostTooOldAtAll = "ParvikWorkCenter version too old,please update!";

Variant StartParams()
{
    return VarArrayOf({"alice", "C01", "DB01", 0, AnsiString()});
}

class Controller : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        auto [host, double_] = THostDouble::Make();
        Host = double_;
        m_hostObject = host;
        m_controller.reset(GetController());
        Ctrl().HostApp = host;
        Ctrl().OnNotify = [this, controller = m_controller.get()](Integer code, TObject* sender) {
            Codes.push_back(code);
            EXPECT_EQ(sender, controller);
        };
    }

    void TearDown() override
    {
        m_controller.reset();
        m_hostObject.Clear();
        FrameworkTest::TearDown();
    }

    TDLLMTCtrller& Ctrl() { return dynamic_cast<TDLLMTCtrller&>(*m_controller); }
    TfrmRadical* Form() { return Ctrl().Form; }
    void FreeController() { m_controller.reset(); }

    // The texts of the message boxes shown so far.
    static std::vector<AnsiString> Boxes()
    {
        std::vector<AnsiString> texts;
        for (const TShown& shown : Script().Shown())
            texts.push_back(shown.Text);
        return texts;
    }

    THostDouble* Host = nullptr;
    std::vector<Integer> Codes;

private:
    Variant m_hostObject;
    Owned<TDLLBaseController> m_controller;
};

} // namespace

TEST_F(Controller, GetControllerMakesTheControllerClassOfTheLibrary)
{
    EXPECT_TRUE(Is<TDLLMTCtrller>(&Ctrl()));
    EXPECT_TRUE(Ctrl().IsFormFreed());
}

TEST_F(Controller, GetControllerWithoutAClassRaises)
{
    const TClassOf<TDLLBaseController> saved = DLLControllerClass;
    DLLControllerClass = nullptr;
    try {
        GetController();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "VKT DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    }
    DLLControllerClass = saved;
}

TEST_F(Controller, CreateFormWithoutAFormClassRaises)
{
    frmRadicalClass = nullptr;
    try {
        Ctrl().CreateForm(StartParams());
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "VKT DLL Internal Error :\rNot Assign \"frmRadicalClass\" varible");
    }
    EXPECT_TRUE(Ctrl().IsFormFreed());
}

TEST_F(Controller, HostVersion8000CreatesAndStartsTheForm)
{
    EXPECT_EQ(Ctrl().CreateForm(StartParams()), 0);

    ASSERT_NE(Form(), nullptr);
    EXPECT_EQ(Codes, std::vector<Integer>{cnFormCreated});
    EXPECT_TRUE(Script().Shown().empty());
    EXPECT_EQ(Form()->Brokers->UserID, "alice");
    EXPECT_EQ(Form()->Brokers->CompanyID, "C01");
    EXPECT_EQ(Form()->Brokers->Database, "DB01");
    EXPECT_EQ(Form()->Brokers->ProgramID, "YRUK27");
    EXPECT_EQ(Form()->ModuleFileName, ModulePath);
    EXPECT_EQ(Form()->Brokers->HostObject.Type(), varDispatch);
    EXPECT_FALSE(Form()->Visible());
}

struct VersionCase {
    Integer Version;
    std::vector<AnsiString> Boxes;
    AnsiString Error;
};

TEST_F(Controller, OtherHostVersionsAreRefusedWithTwoBoxes)
{
    const VersionCase cases[] = {
        {8001, {kProgramTooOld, kHostTooOldAtAll}, AnsiString(kHostTooOldAtAll) + kProgramTooOld},
        {7999, {kHostTooOld, kHostTooOldAtAll}, AnsiString(kHostTooOldAtAll) + kHostTooOld},
    };
    for (const VersionCase& c : cases) {
        Script().Clear();
        Codes.clear();
        Host->Version = c.Version;
        try {
            Ctrl().CreateForm(StartParams());
            ADD_FAILURE() << "no exception for " << c.Version;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Error) << c.Version;
        }
        EXPECT_EQ(Boxes(), c.Boxes) << c.Version;
        // The rejected form is gone: the host never heard of it and cannot be handed a dangling one.
        EXPECT_TRUE(Ctrl().IsFormFreed()) << c.Version;
        EXPECT_TRUE(Codes.empty()) << c.Version;
    }
}

TEST_F(Controller, HostWithoutAVersionIsRefusedWithTheAutomationError)
{
    Ctrl().HostApp = Variant(DispatchPtr(new TOldHostDouble));
    try {
        Ctrl().CreateForm(StartParams());
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        const AnsiString text = e.Message();
        EXPECT_EQ(text.substr(0, std::string(kHostTooOldAtAll).size()), kHostTooOldAtAll);
        EXPECT_NE(text.find("DependencyVersion"), AnsiString::npos) << text;
    }
    EXPECT_EQ(Boxes(), std::vector<AnsiString>{kHostTooOldAtAll});
    EXPECT_TRUE(Ctrl().IsFormFreed());
}

TEST_F(Controller, RefusedFormLeavesNothingBehindForTheNextTry)
{
    Host->Version = 7999;
    EXPECT_THROW(Ctrl().CreateForm(StartParams()), Exception);
    FreeController(); // the host frees the controller: no form, no notification
    EXPECT_TRUE(Codes.empty());
}

TEST_F(Controller, CreateFormAfterARefusalStartsAFreshForm)
{
    Host->Version = 8001;
    EXPECT_THROW(Ctrl().CreateForm(StartParams()), Exception);
    Host->Version = 8000;
    EXPECT_EQ(Ctrl().CreateForm(StartParams()), 0);
    ASSERT_NE(Form(), nullptr);
    EXPECT_EQ(Codes, std::vector<Integer>{cnFormCreated});
}

TEST_F(Controller, RepeatedCreateFormInitialisesAgainWithoutHookingTwice)
{
    ASSERT_EQ(Ctrl().CreateForm(StartParams()), 0);
    TfrmRadical* first = Form();
    ASSERT_EQ(Ctrl().CreateForm(VarArrayOf({"bob", "C02", "DB02", 0, AnsiString()})), 0);

    EXPECT_EQ(Form(), first);
    EXPECT_EQ(Form()->Brokers->UserID, "bob");
    Ctrl().SetVisible(1);
    // One creation and one showing: the controller's handler did not save itself as the form's own.
    EXPECT_EQ(Codes, (std::vector<Integer>{cnFormCreated, cnFormShown}));
}

struct RightsCase {
    Integer Rights;
    Word Mask;
};

TEST_F(Controller, HostRightsClearOperationMaskBits)
{
    const RightsCase cases[] = {
        {0, 256},          // every command removed; bit 8 stays
        {255, 511},        // nothing removed
        {2, 256 | omDelete}, // only delete (host bit 1) kept
        {8, 256 | omEdit},   // host bit 3 is edit
        {0xFFFF00, 256},   // bits above 7 add nothing
    };
    ASSERT_EQ(Ctrl().CreateForm(StartParams()), 0);
    for (const RightsCase& c : cases) {
        Form()->OperationMask = 511;
        EXPECT_EQ(Ctrl().SetStartMode(0, c.Rights, Variant()), 0);
        EXPECT_EQ(Form()->OperationMask, c.Mask) << c.Rights;
    }
}

struct ModeCase {
    Integer Mode;
    Byte OpenMode;
    bool KeepsValues;
};

TEST_F(Controller, HostModesBecomeOpenModes)
{
    const ModeCase cases[] = {
        {1, 1, false}, {2, 2, false}, {3, 3, false}, {4, 4, false}, {5, 5, false}, {6, 0, false}, {7, 7, true},
        {8, 8, true},  {9, 0, false}, {10, 9, true}, {11, 0, false}, {12, 10, false}, {13, 11, false},
        {14, 0, false}, {0, 0, false}, {-1, 0, false},
    };
    ASSERT_EQ(Ctrl().CreateForm(StartParams()), 0);
    for (const ModeCase& c : cases) {
        Form()->HostValues.Clear();
        EXPECT_EQ(Ctrl().SetStartMode(c.Mode, 255, "values"), 0);
        EXPECT_EQ(Form()->OpenMode, c.OpenMode) << c.Mode;
        EXPECT_EQ(Form()->HostValues.IsEmpty(), !c.KeepsValues) << c.Mode;
    }
}

TEST_F(Controller, StartModeWithoutAFormAnswersMinusOne)
{
    EXPECT_EQ(Ctrl().SetStartMode(1, 255, Variant()), -1);
}

TEST_F(Controller, StartKeyTakesATextOrATextAndAValue)
{
    ASSERT_EQ(Ctrl().CreateForm(StartParams()), 0);

    EXPECT_EQ(Ctrl().SetStartKey(VarArrayOf({"ignored", "MK001='X1'"})), 0);
    EXPECT_EQ(Form()->StartKey, "MK001='X1'");

    EXPECT_EQ(Ctrl().SetStartKey(VarArrayOf({"ignored", VarArrayOf({"MK001='Y1'", 5})})), 0);
    EXPECT_EQ(Form()->StartKey, "MK001='Y1'");
    EXPECT_EQ(Form()->StartKeyValue.AsInteger(), 5);
}

TEST_F(Controller, StartKeyOfAnotherShapeChangesNothing)
{
    ASSERT_EQ(Ctrl().CreateForm(StartParams()), 0);
    Form()->StartKey = "before";
    const Variant shapes[] = {VarArrayOf({"only one"}), Variant::Null(), Variant("no array"),
                              VarArrayOf({"x", VarArrayOf({"one element"})})};
    for (const Variant& shape : shapes) {
        EXPECT_EQ(Ctrl().SetStartKey(shape), -1) << shape;
        EXPECT_EQ(Form()->StartKey, "before") << shape;
    }
}

TEST_F(Controller, OperationsWithoutAFormDoNothing)
{
    OleVariant info = "untouched";
    EXPECT_EQ(Ctrl().GetConnectionInfo(info), -1);
    EXPECT_EQ(info.AsString(), "untouched");
    EXPECT_EQ(Ctrl().SetStartKey(VarArrayOf({"", "key"})), -1);
    EXPECT_EQ(Ctrl().GetVisible(), 0);
    EXPECT_EQ(Ctrl().GetFormHandle(), 0u);
    OleVariant result = "untouched";
    Ctrl().ShowFormModal(result);
    EXPECT_EQ(result.AsString(), "untouched");
    WideString text = u"untouched";
    Ctrl().GetFormText(text);
    EXPECT_EQ(text, u"untouched");
    Ctrl().CloseForm(false);
    EXPECT_TRUE(Codes.empty());
}

TEST_F(Controller, ConnectionInfoNamesUserCompanyProgramAndCaption)
{
    Host->Validator->Records["ZEBMB/06"] = VarArrayOf({"检验水准维护", "", "", "", "", "", "", "Y", ""});
    ASSERT_EQ(Ctrl().CreateForm(StartParams()), 0);
    OleVariant info;
    EXPECT_EQ(Ctrl().GetConnectionInfo(info), 0);
    EXPECT_TRUE(VarIdentical(info, VarArrayOf({"alice", "C01", "YRUK27", "检验水准维护"}))) << info;
}

TEST_F(Controller, ModalRunReportsShowCloseHideCloseDestroy)
{
    ASSERT_EQ(Ctrl().CreateForm(StartParams()), 0);
    Codes.clear();
    OleVariant result = "untouched";

    Ctrl().ShowFormModal(result);

    EXPECT_EQ(Codes, (std::vector<Integer>{cnFormShown, cnFormClosed, cnFormHidden, cnFormClosed, cnFormDestroyed}));
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_TRUE(Ctrl().IsFormFreed());
}

TEST_F(Controller, ResultsOfTheDestroyedFormStayForTheHost)
{
    ASSERT_EQ(Ctrl().CreateForm(StartParams()), 0);
    Form()->CloseResult = 2;
    Form()->ReturnValue = "chosen";
    Ctrl().CloseForm(true);
    EXPECT_EQ(Ctrl().ResultCode, 2);
    EXPECT_EQ(Ctrl().ResultValue.AsString(), "chosen");
    EXPECT_EQ(Codes, (std::vector<Integer>{cnFormCreated, cnFormDestroyed}));
}

TEST_F(Controller, FreeingTheControllerClosesItsVisibleForm)
{
    ASSERT_EQ(Ctrl().CreateForm(StartParams()), 0);
    Ctrl().SetVisible(1);
    EXPECT_EQ(Ctrl().GetVisible(), -1);
    EXPECT_NE(Ctrl().GetFormHandle(), 0u);
    Codes.clear();

    FreeController();

    EXPECT_EQ(Codes, (std::vector<Integer>{cnFormClosed, cnFormDestroyed}));
}

TEST_F(Controller, HiddenFormReportsHide)
{
    ASSERT_EQ(Ctrl().CreateForm(StartParams()), 0);
    Ctrl().SetVisible(1);
    Ctrl().SetVisible(0);
    EXPECT_EQ(Ctrl().GetVisible(), 0);
    EXPECT_EQ(Codes, (std::vector<Integer>{cnFormCreated, cnFormShown, cnFormHidden}));
}

TEST_F(Controller, HostedStartWithFourParametersShowsE000038AndCloses)
{
    Host->Messages["E/000038"] = "主程序参数不足%s";
    ASSERT_EQ(Ctrl().CreateForm(VarArrayOf({"alice", "C01", "DB01", 0})), 0);
    ASSERT_EQ(Script().Shown().size(), 1u);
    const TShown& box = Script().Shown().front();
    EXPECT_EQ(box.Kind, TShownKind::MessageDialog);
    EXPECT_EQ(box.Text, "主程序参数不足 ");
    EXPECT_EQ(box.Icon, TShownIcon::Error);

    Application->ProcessMessages(); // the close request the form posted itself
    EXPECT_EQ(Codes, (std::vector<Integer>{cnFormCreated, cnFormClosed}));
}
