// The host link: service objects, coded message boxes, the counter gateway, the validator, system parameters
// and the program record.
#include "../FrameworkFixture.h"

#include "foundation/CodeConverter.h"
#include "foundation/libStrs.h"
#include "framework/host/Brokers.h"
#include "platform/data/DBClient.h"
#include "platform/ui/StdCtrls.h"

#include <vector>

namespace {

// A module form that counts the message boxes it was told about.
class TCountingForm : public TfrmRadical {
    DECLARE_CLASS(TCountingForm, TfrmRadical)
public:
    explicit TCountingForm(TComponent* owner) : TfrmRadical(owner) {}
    void AfterMessage() override { ++Messages; }
    Integer Messages = 0;
};

class Brokers : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        auto [host, double_] = THostDouble::Make();
        Host = double_;
        HostObject = host;
        m_form.reset(TCountingForm::Create(nullptr));
        m_form->SetModuleFileName(ModulePath);
        B().HostObject = HostObject;
        B().CompanyID = "C01";
        B().Database = "DB01";
        B().ProgramID = "YRUK27";
    }

    void TearDown() override
    {
        m_form.reset();
        HostObject.Clear();
        FrameworkTest::TearDown();
    }

    TBrokers& B() { return *m_form->Brokers; }
    TCountingForm& Form() { return *m_form; }
    static const TShown& LastShown() { return Script().Shown().back(); }

    THostDouble* Host = nullptr;
    Variant HostObject;

private:
    Owned<TCountingForm> m_form;
};

} // namespace

// ---- Connecting ----

TEST_F(Brokers, ConnectFetchesTheServiceObjectsAndTheProgramRecord)
{
    Host->Validator->Records["ZEBMB/06"] =
        VarArrayOf({"检验水准维护", "YRUR27", "TXN", "Txn.Class1", "s4", "s5§", "s6", "Y", "E"});
    EXPECT_TRUE(B().Connect());

    EXPECT_EQ(B().Validator.Type(), varDispatch);
    EXPECT_EQ(B().PickWindow.Type(), varDispatch);
    EXPECT_EQ(B().Counter.Type(), varDispatch);
    EXPECT_EQ(B().GetProgramCaption(), "检验水准维护");
    EXPECT_EQ(B().GetPrintProgramID(), "YRUR27");
    EXPECT_EQ(B().GetTxnProgInfo(), "TXN;Txn.Class1");
    EXPECT_EQ(B().SignOffSetting4, "s4");
    EXPECT_EQ(B().SignOffSetting5, "s5§");
    EXPECT_EQ(B().SignOffSetting6, "s6");
    EXPECT_TRUE(B().ProgramEnabled);
    EXPECT_EQ(B().EmptyBodyPolicy, 2);
    EXPECT_TRUE(VarIdentical(Host->Validator->AskedValues.back(), VarArrayOf({"YRUK27", "DB01"})));
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(Brokers, EmptyBodyPolicyByLetter)
{
    const std::pair<const char*, Byte> cases[] = {{"W", 1}, {"E", 2}, {"Z", 3}, {"X", 0}, {"", 0}};
    ASSERT_TRUE(B().Connect());
    for (const auto& [letter, policy] : cases) {
        Host->Validator->Records["ZEBMB/06"] = VarArrayOf({"c", "", "", "", "", "", "", "N", letter});
        B().LoadProgramInfo();
        EXPECT_EQ(B().EmptyBodyPolicy, policy) << letter;
        EXPECT_FALSE(B().ProgramEnabled);
    }
}

TEST_F(Brokers, EnglishInterfaceTakesTheTenthElementAsCaption)
{
    Form().VkConverter->UICodePage = "437";
    ASSERT_TRUE(B().Connect());
    Host->Validator->Records["ZEBMB/06"] = VarArrayOf({"中文", "", "", "", "", "", "", "Y", "", "Levels"});
    B().LoadProgramInfo();
    EXPECT_EQ(B().GetProgramCaption(), "Levels");
    // A record of nine elements keeps the Chinese caption.
    Host->Validator->Records["ZEBMB/06"] = VarArrayOf({"中文", "", "", "", "", "", "", "Y", ""});
    B().LoadProgramInfo();
    EXPECT_EQ(B().GetProgramCaption(), "中文");
}

TEST_F(Brokers, EmptyTransactionInfoIsASemicolon)
{
    EXPECT_EQ(B().GetTxnProgInfo(), ";");
}

TEST_F(Brokers, ConnectWithoutAHostObjectAnswersFalseSilently)
{
    B().HostObject.Clear();
    EXPECT_FALSE(B().Connect());
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(Brokers, ConnectBeepsThreeTimesWhenAServiceCannotBeFetched)
{
    Host->FailServices = true;
    EXPECT_FALSE(B().Connect());
    ASSERT_EQ(Script().Shown().size(), 3u);
    for (const TShown& shown : Script().Shown())
        EXPECT_EQ(shown.Kind, TShownKind::Beep);
}

TEST_F(Brokers, ConnectFetchesOnlyTheServicesOfTheMask)
{
    B().SubObjectMask = 8;
    EXPECT_TRUE(B().Connect());
    EXPECT_EQ(B().Counter.Type(), varDispatch);
    EXPECT_TRUE(B().Validator.IsEmpty());
    EXPECT_TRUE(B().PickWindow.IsEmpty());
}

// ---- Coded messages ----

struct KindCase {
    const char* Kind;
    TShownIcon Icon;
    std::vector<AnsiString> Buttons; // in tab order
    AnsiString Default;
};

TEST_F(Brokers, EachKindHasItsIconAndButtons)
{
    const KindCase cases[] = {
        {"T", TShownIcon::Error, {"Yes", "No", "Cancel", "YesToAll"}, ""},
        {"C", TShownIcon::Warning, {"OK", "Cancel"}, "OK"},
        {"D", TShownIcon::Warning, {"Yes", "No", "Cancel"}, ""},
        {"E", TShownIcon::Error, {"OK"}, "OK"},
        {"I", TShownIcon::Information, {"OK"}, "OK"},
        {"Q", TShownIcon::Confirmation, {"OK", "Cancel"}, "OK"},
        {"W", TShownIcon::Warning, {"OK", "Cancel"}, "OK"},
        {"X", TShownIcon::None, {"OK"}, "OK"},
    };
    for (const KindCase& c : cases) {
        Script().Clear();
        Script().Answer(c.Buttons.front());
        B().ShowMsg(c.Kind, "000001", {}, 936, false, 2);
        const TShown& shown = LastShown();
        EXPECT_EQ(shown.Kind, TShownKind::MessageDialog) << c.Kind;
        EXPECT_EQ(shown.Icon, c.Icon) << c.Kind;
        EXPECT_EQ(shown.Buttons, c.Buttons) << c.Kind;
        EXPECT_EQ(shown.DefaultButton, c.Default) << c.Kind;
    }
}

TEST_F(Brokers, KindTShowsTheErrorTextAndAsksToContinue)
{
    Host->Messages["E/000014"] = "资料重复";
    Host->Messages["T/000014"] = "never used";
    Script().Answer("No");
    EXPECT_EQ(B().ShowMsg("T", "000014", {}, 936, true, 2), mrNo);
    EXPECT_EQ(LastShown().Text, "资料重复 \r\n是否继续?");
    EXPECT_EQ(LastShown().DefaultButton, "");
}

TEST_F(Brokers, TextIsFormattedWithTheArguments)
{
    Host->Messages["E/100083"] = "%s 必须大于 %s";
    B().ShowMsg("E", "100083", {"终止批量", "起始批量"});
    EXPECT_EQ(LastShown().Text, "终止批量 必须大于 起始批量 ");
    EXPECT_EQ(LastShown().Caption, Form().Caption());
}

TEST_F(Brokers, TextThatDoesNotMatchItsArgumentsRaisesTheFormatError)
{
    Host->Messages["E/000001"] = "%d records";
    EXPECT_THROW(B().ShowMsg("E", "000001", {"not a number"}), EConvertError);
    Host->Messages["E/000001"] = "%s and %s";
    EXPECT_THROW(B().ShowMsg("E", "000001", {"one"}), EConvertError);
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(Brokers, WarningCancelledAbortsTheCallerSilently)
{
    Script().Answer("Cancel");
    EXPECT_THROW(B().ShowMsg("W", "000005", {}, 936, true, 2), EAbort);
    EXPECT_EQ(Script().Shown().size(), 1u);

    Script().Answer("Cancel");
    EXPECT_EQ(B().ShowMsg("W", "000005", {}, 936, false, 2), mrCancel);
    Script().Answer("OK");
    EXPECT_EQ(B().ShowMsg("W", "000005", {}, 936, true, 2), mrOk);
}

TEST_F(Brokers, ConfirmationCancelledOnlyAnswersCancel)
{
    Script().Answer("Cancel");
    EXPECT_EQ(B().ShowMsg("Q", "000006", {}, 936, true, 2), mrCancel);
}

TEST_F(Brokers, DefaultButtonGoesFirstInTabOrder)
{
    Script().Answer("Cancel");
    B().ShowMsg("Q", "000006", {}, 936, true, 3);
    EXPECT_EQ(LastShown().DefaultButton, "Cancel");
    EXPECT_EQ(LastShown().Buttons, (std::vector<AnsiString>{"Cancel", "OK"}));
}

TEST_F(Brokers, BothArgumentOrdersOfTheDefaultButtonAndTheAbortSwitchWork)
{
    Script().Answer("Cancel");
    B().ShowMsg("Q", "000006", {}, 936, 3, true);
    EXPECT_EQ(LastShown().DefaultButton, "Cancel");
    Script().Answer("Cancel");
    EXPECT_THROW(B().ShowMsg("W", "000006", {}, 936, 2, true), EAbort);
}

TEST_F(Brokers, ButtonCaptionsAreChineseUnlessTheInterfaceIsEnglish)
{
    std::vector<AnsiString> captions;
    auto readCaptions = [&](TCustomForm& dialog) {
        captions.clear();
        for (TButton* button : static_cast<TMessageForm&>(dialog).Buttons())
            captions.push_back(button->Caption());
        dialog.ModalResult = mrOk;
    };
    Script().Act(readCaptions);
    B().ShowMsg("Q", "000006", {}, 936, true, 2);
    EXPECT_EQ(captions, (std::vector<AnsiString>{LocalizeButtonCaption("OK"), LocalizeButtonCaption("Cancel")}));
    EXPECT_NE(captions.front(), "OK");

    Form().VkConverter->UICodePage = "437";
    Script().Act(readCaptions);
    B().ShowMsg("Q", "000006", {}, 936, true, 2);
    EXPECT_EQ(captions, (std::vector<AnsiString>{MsgDlgButtonCaption(mbOK), MsgDlgButtonCaption(mbCancel)}));
}

TEST_F(Brokers, DialogFontFollowsTheConversionKind)
{
    AnsiString fontName;
    Integer charset = 0;
    Script().Act([&](TCustomForm& dialog) {
        fontName = dialog.Font()->Name();
        charset = dialog.Font()->Charset();
        dialog.ModalResult = mrOk;
    });
    B().ShowMsg("I", "000007");
    EXPECT_EQ(fontName, "SimSun");
    EXPECT_EQ(charset, GB2312_CHARSET);
}

TEST_F(Brokers, WithoutAHostObjectTheBoxShowsTheFormattedEmptyText)
{
    B().HostObject.Clear();
    B().ShowMsg("E", "000038", {""});
    EXPECT_EQ(LastShown().Text, " ");
}

TEST_F(Brokers, OwnerFormHearsOfEveryBox)
{
    B().ShowMsg("I", "000001");
    B().ShowMsg("E", "000002");
    EXPECT_EQ(Form().Messages, 2);
}

TEST_F(Brokers, BIG5SystemPadsTheText)
{
    // A link whose owner is no module form follows the system's code page.
    SetACP(950);
    Owned<TComponent> owner(TComponent::Create(nullptr));
    auto* brokers = TBrokers::Create(owner.get());
    brokers->HostObject = HostObject;
    Host->Messages["I/000001"] = "ok";
    brokers->ShowMsg("I", "000001");
    EXPECT_EQ(LastShown().Text, AnsiString("ok") + "    " + " " + "      ");
}

// ---- Counter gateway and validator ----

TEST_F(Brokers, CounterCallsNameTheCompanyAndDatabase)
{
    EXPECT_TRUE(B().CallCounter("SimpleSQL", VarArrayOf({"SELECT 1"})).IsEmpty()); // no counter yet
    ASSERT_TRUE(B().Connect());
    Host->Counter->Answers["SimpleSQL"] = VarArrayOf({VarArrayOf({1})});
    const Variant rows = B().CallCounter("SimpleSQL", VarArrayOf({"SELECT 1"}));
    EXPECT_TRUE(VarIdentical(rows, VarArrayOf({VarArrayOf({1})})));
    EXPECT_EQ(Host->Counter->Services.back(), "SimpleSQL");
    EXPECT_TRUE(VarIdentical(Host->Counter->LastCompany, VarArrayOf({"C01", "DB01"})));
}

TEST_F(Brokers, ValidatorCallsCarryTheBaseLimitedSetting)
{
    Variant result;
    EXPECT_FALSE(B().CheckValue("YRUMK", "01", VarArrayOf({"X1"}), result)); // no validator yet
    ASSERT_TRUE(B().Connect());
    B().ServerSettings()->SetValues("BaseLimited", "Y");
    Host->Validator->Records["YRUMK/01"] = VarArrayOf({"X1", "remark"});
    EXPECT_TRUE(B().CheckValue("YRUMK", "01", VarArrayOf({"X1"}), result));
    EXPECT_TRUE(VarIdentical(result, VarArrayOf({"X1", "remark"})));
    EXPECT_EQ(Host->Validator->BaseLimitedValue.AsString(), "Y");
    EXPECT_FALSE(B().QueryData("NONE", "01", VarArrayOf({"X1"}), result));
}

TEST_F(Brokers, NextNumberSendsTheKeyTextsAndAnEmptyLastValue)
{
    Owned<TComponent> owner(TComponent::Create(nullptr));
    auto* cds = TClientDataSet::Create(owner.get());
    cds->FieldDefs()->Add("A", ftString, 10);
    cds->FieldDefs()->Add("B", ftString, 10);
    cds->FieldDefs()->Add("C", ftString, 10);
    cds->CreateDataSet();
    cds->AppendRecord({"a1", "b1", "c1"});

    EXPECT_EQ(B().GetNextNumber(cds, "DOC", "A,B,C", "20240101"), "unKnow"); // no validator yet
    ASSERT_TRUE(B().Connect());
    Host->Validator->NextNumber = "0007";
    EXPECT_EQ(B().GetNextNumber(cds, "DOC", "A,B,C", "20240101"), "0007");
    EXPECT_TRUE(VarIdentical(Host->Validator->NumberValues, VarArrayOf({"a1", "b1", ""})));
    EXPECT_EQ(Host->Validator->NumberProgram.AsString(), "YRUK27");
    Host->Validator->NumberFound = false;
    EXPECT_EQ(B().GetNextNumber(cds, "DOC", "A,B,C", "20240101"), "unKnow");
    EXPECT_THROW(B().GetNextNumber(cds, "DOC", "A,Z,C", "20240101"), Exception);
}

TEST_F(Brokers, SystemParametersAreKeptByNameIgnoringCase)
{
    EXPECT_FALSE(B().LoadSysInfo()); // no counter yet
    ASSERT_TRUE(B().Connect());
    EXPECT_FALSE(B().LoadSysInfo()); // an empty answer
    Host->Counter->SysInfo = {{"SYS001", "2"}, {"sys068", "Y"}, {"VKT002", "测试"}};
    EXPECT_TRUE(B().LoadSysInfo());
    EXPECT_EQ(B().GetSysInfoValue("sys001"), "2");
    EXPECT_EQ(B().GetSysInfoValue("SYS068"), "Y");
    EXPECT_EQ(B().GetSysInfoValue("VKT002"), "测试");
    EXPECT_EQ(B().GetSysInfoValue("SYS999"), "");
    EXPECT_EQ(B().GetSysInfoValue(""), "");
    EXPECT_EQ(Host->Counter->LastCompany.AsString(), "C01");
    B().SetSysInfoValue("SYS001", "");
    EXPECT_EQ(B().SysInfo()->IndexOfName("SYS001"), -1);
}

TEST_F(Brokers, ProgramNameComesFromTheServerOrIsTheIdItself)
{
    EXPECT_EQ(B().GetProgramName("YRUK99"), "YRUK99");
    ASSERT_TRUE(B().Connect());
    Host->Counter->Answers["SimpleSQL"] = VarArrayCreate({0, -1}, varVariant);
    EXPECT_EQ(B().GetProgramName("YRUK99"), "YRUK99");
    Host->Counter->Answers["SimpleSQL"] = VarArrayOf({VarArrayOf({"检验水准", "Inspection levels", "", ""})});
    EXPECT_EQ(B().GetProgramName("O'K"), "检验水准");
    EXPECT_EQ(Host->Counter->LastParams.Get({0}).AsString(),
              "SELECT MB002,MB011,MB012,MB013 FROM ZEBMB WHERE MB001='O''K'");
    Form().VkConverter->UICodePage = "437";
    EXPECT_EQ(B().GetProgramName("YRUK27"), "Inspection levels");
}

TEST_F(Brokers, MaxRecordIsCappedAt40)
{
    const std::pair<const char*, Integer> cases[] = {{"100", 40}, {"20", 20}, {"many", 0}, {"", 0}, {"-5", -5}};
    for (const auto& [text, expected] : cases) {
        B().ServerSettings()->SetValues("MAX_RECORD", text);
        EXPECT_EQ(B().GetMaxRecord(), expected) << text;
    }
}

// ---- Program start ----

TEST_F(Brokers, RunProgramHandsTheHostWhoAndReportsRefusals)
{
    Variant result;
    ASSERT_TRUE(B().Connect());
    B().UserID = "alice";
    EXPECT_EQ(B().RunProgram("YRUK28", "MK001='X1'", Variant(), result, true), 0);
    EXPECT_EQ(result.AsString(), "done");
    const Variant who = Host->ExecWorkWho.back();
    EXPECT_EQ(who.Get({0}).AsString(), "alice");
    EXPECT_EQ(who.Get({2}).AsString(), "YRUK28");
    EXPECT_TRUE(Script().Shown().empty());

    Host->ExecWorkAnswer = -5;
    Host->Messages["E/000032"] = "%s";
    Host->Counter->Answers["SimpleSQL"] = VarArrayOf({VarArrayOf({"物料维护", "", "", ""})});
    EXPECT_EQ(B().RunProgram("YRUK28", "", Variant(), result, true), -5);
    EXPECT_EQ(LastShown().Text, "[物料维护]作业程序无运行作业权限! ");
    B().HostObject.Clear();
    EXPECT_EQ(B().RunProgram("YRUK28", "", Variant(), result, true), -1);
}
