// Confirm and unconfirm through the transaction component, void and un-void by the form, and the refusals that
// leave a document as it was.
#include "ConfirmWorld.h"

#include "foundation/libStrs.h"
#include "platform/graphics/Picture.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/ExtCtrls.h"

PUBLISHED(TdmLevelsDouble, TdmDouble)
{
}

PUBLISHED(TfrmLevelsDouble, TfrmDouble)
{
}

PUBLISHED(TdmConfirmLevels, TdmLevelsDouble)
{
}

PUBLISHED(TfrmConfirmLevels, TfrmDouble)
{
}

namespace {

// Builds the expected line states, one entry for each line. Comparing whole vectors checks the
// number of lines and the state of each in one go.
std::vector<AnsiString> Repeated(std::size_t count, const char* state)
{
    return std::vector<AnsiString>(count, state);
}

} // namespace

TEST_F(ConfirmForm, ConfirmAndUnconfirmChangeTheDocumentOnTheServerAndTheFormShowsIt)
{
    OpenAt("Y1");
    const TServerDocument before = Server("Y1");
    // With no lines, the comparisons with Repeated below would hold without showing anything about
    // lines.
    ASSERT_FALSE(before.LineStates.empty());

    // The second argument is false, so no date is asked. With SYS025 at "1" from SetUp, today's
    // date is written.
    EXPECT_TRUE(Form().ChangeConfirmState(ConfirmOp::Confirm, false));
    const TServerDocument confirmed = Server("Y1");
    EXPECT_EQ(confirmed.State, "Y");
    EXPECT_EQ(confirmed.Date, FormatDateTime("yyyymmdd", Date()));
    // Each operation raises the row version by one. From the 1 that SetUp writes, the confirm
    // leads to 2 and the unconfirm below to 3.
    EXPECT_EQ(confirmed.Flag, before.Flag + 1);
    EXPECT_EQ(confirmed.LineStates, Repeated(before.LineStates.size(), "Y"));
    EXPECT_EQ(Form().Succeeded, std::vector<Byte>{ConfirmOp::Confirm});
    EXPECT_TRUE(Script().Shown().empty()) << Script().LastText();
    // The form has to be on Y1 still, or ShownState would read the state of another level.
    ASSERT_EQ(Main()->FieldByName("MK001")->AsString(), "Y1");
    EXPECT_EQ(ShownState(), "Y");
    EXPECT_EQ(ShownStamp(), ConfirmedStamp);
    EXPECT_FALSE(Form().btnConfirm->Enabled());
    EXPECT_TRUE(Form().btnUnConfirm->Enabled());

    EXPECT_TRUE(Form().ChangeConfirmState(ConfirmOp::Unconfirm, false));
    const TServerDocument unconfirmed = Server("Y1");
    EXPECT_EQ(unconfirmed.State, "N");
    EXPECT_EQ(unconfirmed.Flag, before.Flag + 2);
    EXPECT_EQ(unconfirmed.LineStates, Repeated(before.LineStates.size(), "N"));
    EXPECT_EQ(ShownState(), "N");
    EXPECT_EQ(ShownStamp(), NoStamp);
    EXPECT_TRUE(Form().btnConfirm->Enabled());
    EXPECT_FALSE(Form().btnUnConfirm->Enabled());
}

TEST_F(ConfirmForm, ConfirmFromTheToolBarAsksTheDateAndSendsTheOneTyped)
{
    OpenAt("Y2");
    AnsiString offered;
    // The action is queued before the click because the dialog is modal and the click returns only
    // after it has closed. For the same reason the lambda may capture offered by reference.
    Script().Act([&offered](TCustomForm& form) {
        auto& dialog = dynamic_cast<TVKConfirmDateForm&>(form);
        offered = dialog.edDate01->Text();
        dialog.edDate01->SetText("2026/03/15");
        dialog.btnOK->Click();
    });
    Form().btnConfirm->Click();
    EXPECT_EQ(offered, FormatDateByKind(1, "/", Date())); // SYS025 "1": today
    EXPECT_EQ(Server("Y2").State, "Y");
    // The date is typed in the user's format with separators, but stored as eight digits:
    // 2026/03/15 becomes 20260315.
    EXPECT_EQ(Server("Y2").Date, "20260315");
    EXPECT_EQ(ShownState(), "Y");
}

TEST_F(ConfirmForm, AConfirmWhoseDateIsCancelledRefusedOrMissingIsNotPerformed)
{
    // Shown is the message expected in place of the dialog. Where it is null, the dialog is
    // expected to open and Cancel picks the button to press.
    struct Case {
        const char* Name;
        bool Cancel;
        bool Refuse;
        const char* DateField;
        const char* Shown;
    };
    const Case cases[] = {
        {"cancelled", true, false, "UDF02", nullptr},
        {"refused by the program", false, true, "UDF02", nullptr},
        {"no date field", false, false, "NOSUCH", "There is no ConfirmDate !"},
    };
    for (const Case& c : cases) {
        OpenAt("Y2");
        Script().Clear();
        Form().ConfirmDateFieldName = c.DateField;
        // The refused date is given as eight digits, the form in which CheckConfirmDate receives
        // it, not as it is typed. The set is assigned anew in each case, so a refusal does not
        // carry over into the next one.
        Form().RefusedDates = c.Refuse ? std::set<AnsiString>{"20260315"} : std::set<AnsiString>{};
        // Without a date field the command ends before the dialog, so an action queued for it
        // would be left over.
        if (!c.Shown) {
            Script().Act([&c](TCustomForm& form) {
                auto& dialog = dynamic_cast<TVKConfirmDateForm&>(form);
                dialog.edDate01->SetText("2026/03/15");
                (c.Cancel ? dialog.btnCancel : dialog.btnOK)->Click();
            });
        }
        const TServerDocument before = Server("Y2");
        // The return value is not looked at here; whether the confirm took place is read from the
        // server.
        Form().ChangeConfirmState(ConfirmOp::Confirm, true);
        const TServerDocument after = Server("Y2");
        EXPECT_EQ(after.State, before.State) << c.Name;
        EXPECT_EQ(after.Flag, before.Flag) << c.Name;
        if (c.Shown)
            EXPECT_EQ(Script().LastText(), c.Shown) << c.Name;
        else
            EXPECT_EQ(Script().PendingAnswers(), 0) << c.Name;
    }
}

TEST_F(ConfirmForm, VoidWritesVWithTheNextRowVersionAndUnvoidWritesN)
{
    struct Case {
        Integer Before;
        Integer After;
    };
    // The version counts up by one, but after 999 it starts again at 1. The un-void that follows
    // then gives 7 for the first case and 2 for the second.
    const Case cases[] = {{5, 6}, {999, 1}};
    for (const Case& c : cases) {
        // UDF01 is put back along with the version, so that both cases start from an unconfirmed
        // document. The form is opened afterwards and therefore loads this version.
        Company("UPDATE YRUMK SET FLAG = ?, UDF01 = 'N' WHERE MK001 = 'Y1'", {c.Before});
        OpenAt("Y1");
        const std::size_t lines = Server("Y1").LineStates.size();
        EXPECT_TRUE(Form().ChangeConfirmState(ConfirmOp::Void, false)) << c.Before;
        const TServerDocument voided = Server("Y1");
        EXPECT_EQ(voided.State, "V") << c.Before;
        EXPECT_EQ(voided.Flag, c.After) << c.Before;
        EXPECT_EQ(voided.LineStates, Repeated(lines, "V")) << c.Before;
        EXPECT_EQ(ShownState(), "V");
        EXPECT_EQ(Form().State, esBrowse);
        EXPECT_EQ(ShownStamp(), VoidedStamp);
        // A voided document offers none of the three commands, although ChangeConfirmState still
        // accepts the un-void below.
        for (TToolButton* command : {Form().btnConfirm, Form().btnUnConfirm, Form().btnInvalid})
            EXPECT_FALSE(command->Enabled()) << command->Name();

        EXPECT_TRUE(Form().ChangeConfirmState(ConfirmOp::Unvoid, false)) << c.Before;
        const TServerDocument unvoided = Server("Y1");
        EXPECT_EQ(unvoided.State, "N") << c.Before;
        EXPECT_EQ(unvoided.Flag, c.After + 1) << c.Before;
        EXPECT_EQ(unvoided.LineStates, Repeated(lines, "N")) << c.Before;
        EXPECT_EQ(ShownStamp(), NoStamp);
        EXPECT_TRUE(Form().btnInvalid->Enabled());
    }
}

TEST_F(ConfirmForm, TheVoidCommandAsksFirstAndVoidsOnlyOnOK)
{
    // Cancel comes first because it leaves Y2 at N. In the other order the cancelled round would
    // start from a document that is already voided.
    for (const Integer answer : {mrCancel, mrOk}) {
        OpenAt("Y2");
        Script().Clear();
        Script().Answer(answer);
        Form().btnInvalid->Click();
        // The question has to appear in both rounds, whatever the answer.
        EXPECT_TRUE(Showed("C/200002"));
        EXPECT_EQ(Server("Y2").State, answer == mrOk ? "V" : "N");
    }
}

TEST_F(ConfirmForm, AVoidTheServerRefusesLeavesTheDocumentShownAsItIs)
{
    OpenAt("Y1");
    // The form loaded version 1 and the table now holds 7, so the void is sent with a version that
    // no longer matches.
    Company("UPDATE YRUMK SET FLAG = 7 WHERE MK001 = 'Y1'", {}); // changed by someone else meanwhile
    EXPECT_FALSE(Form().ChangeConfirmState(ConfirmOp::Void, false));
    EXPECT_EQ(Server("Y1").State, "N");
    EXPECT_EQ(ShownState(), "N");
    EXPECT_EQ(ShownStamp(), NoStamp);
    // The V tried in the data set must not stay behind as a pending change, or a later save could
    // send it.
    EXPECT_EQ(Main()->ChangeCount(), 0);
}

TEST_F(ConfirmForm, RefusedConfirmsAndUnconfirmsReportWhyAndLeaveTheDocumentAsItWas)
{
    // Names what is altered behind the form's back between opening the document and giving the
    // command.
    enum class Arrange { None, ChangedMeanwhile, NoConfirmRight, NoUnconfirmRight };
    struct Case {
        Byte Op;
        const char* State;
        Arrange Before;
        const char* Message;
    };
    // The messages are fragments, matched anywhere in the text shown. The first four cases are
    // refused for the state alone; the others start from a state that would allow the command and
    // are refused for the version or the right.
    const Case cases[] = {
        {ConfirmOp::Confirm, "Y", Arrange::None, "已经审核"},
        {ConfirmOp::Unconfirm, "N", Arrange::None, "尚未审核"},
        {ConfirmOp::Confirm, "V", Arrange::None, "已作废"},
        {ConfirmOp::Unconfirm, "V", Arrange::None, "已作废"},
        {ConfirmOp::Confirm, "N", Arrange::ChangedMeanwhile, "已被其他人修改"},
        {ConfirmOp::Confirm, "N", Arrange::NoConfirmRight, "没有审核"},
        {ConfirmOp::Unconfirm, "Y", Arrange::NoUnconfirmRight, "没有撤销审核"},
    };
    // The two altered strings further down differ from this one in a single letter of the
    // twelve-letter group: the fourth for confirm, the fifth for unconfirm.
    const char* const allRights = "YRUK27,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY";
    for (const Case& c : cases) {
        auto system = OpenSystemDatabase();
        // The rights are restored in each round, because a case that takes one away leaves the
        // changed row in the system database.
        system->Execute("UPDATE VKTME SET ME003 = ? WHERE ME001 = 'VK'", {AnsiString(allRights)});
        Company("UPDATE YRUMK SET UDF01 = ?, FLAG = 3 WHERE MK001 = 'Y1'", {AnsiString(c.State)});
        OpenAt("Y1");
        Script().Clear();
        Form().Failed.clear();
        // This has to come after OpenAt, so that the form holds version 3 while the table has 4.
        if (c.Before == Arrange::ChangedMeanwhile)
            Company("UPDATE YRUMK SET FLAG = 4 WHERE MK001 = 'Y1'", {});
        if (c.Before == Arrange::NoConfirmRight)
            system->Execute("UPDATE VKTME SET ME003 = 'YRUK27,Y,N,YYYNYYYYYYYY,YYYYYYY,YYYYYYY' WHERE ME001 = 'VK'");
        if (c.Before == Arrange::NoUnconfirmRight)
            system->Execute("UPDATE VKTME SET ME003 = 'YRUK27,Y,N,YYYYNYYYYYYY,YYYYYYY,YYYYYYY' WHERE ME001 = 'VK'");
        // Read after the arrangement, so that the simulated change of FLAG from 3 to 4 is not
        // taken for an effect of the command.
        const TServerDocument before = Server("Y1");

        // The result is true although the command was refused, so it does not tell success. The
        // refusal shows in the message and in Failed. A refused void, by contrast, returns false.
        EXPECT_TRUE(Form().ChangeConfirmState(c.Op, false)) << c.Message;
        const TServerDocument after = Server("Y1");
        EXPECT_EQ(after.State, before.State) << c.Message;
        EXPECT_EQ(after.Flag, before.Flag) << c.Message;
        EXPECT_EQ(after.Date, before.Date) << c.Message;
        EXPECT_EQ(after.LineStates, before.LineStates) << c.Message;
        EXPECT_TRUE(Showed(c.Message)) << c.Message << " / " << Script().LastText();
        EXPECT_EQ(Form().Failed, std::vector<Byte>{c.Op}) << c.Message;
        // Succeeded is not cleared between cases, so a success in an earlier round would show up
        // here as well.
        EXPECT_TRUE(Form().Succeeded.empty()) << c.Message;
    }
}

TEST_F(ConfirmForm, AnInvalidConfirmDateIsACodedErrorThatEndsTheCommand)
{
    // The setting decides where the date comes from: "1" takes today, "0" the date in the header.
    // An empty header date then ends the command with EAbort instead of a normal return.
    Form().Brokers->SetSysInfoValue("SYS025", "0"); // the header's own date, which Y1 lacks
    OpenAt("Y1");
    const TServerDocument before = Server("Y1");
    EXPECT_THROW(Form().ChangeConfirmState(ConfirmOp::Confirm, false), EAbort);
    EXPECT_TRUE(Showed("E/000005"));
    EXPECT_EQ(Server("Y1").State, before.State);
    EXPECT_EQ(Server("Y1").Flag, before.Flag);

    Company("UPDATE YRUMK SET UDF02 = '20250704' WHERE MK001 = 'Y1'", {});
    // The document is opened again so that the form picks up the date just written to the table.
    // With it, the same command goes through.
    OpenAt("Y1");
    EXPECT_TRUE(Form().ChangeConfirmState(ConfirmOp::Confirm, false));
    EXPECT_EQ(Server("Y1").State, "Y");
    EXPECT_EQ(Server("Y1").Date, "20250704");
}

TEST_F(ConfirmForm, TheComponentChecksWithoutChangingAndServesOnlyItsOwnClass)
{
    OpenAt("Y1");
    // The parameters are built directly here, without ChangeConfirmState, so the test sets the
    // operation itself.
    Form().LastConfirmOp = ConfirmOp::Confirm;
    Variant params;
    Variant info;
    ASSERT_TRUE(Form().BuildConfirmTxnParams(ConfirmOp::Confirm, false, params, info));
    // The first element names the component class and the second the program. The component
    // compares the class with its own before it does any work.
    EXPECT_EQ(VarToStr(info[0]), "Volmerix.TxnManager");
    EXPECT_EQ(VarToStr(info[1]), LevelProgramID);
    EXPECT_EQ(VarToStr(params[0]), AnsiString("TXN") + LevelProgramID);

    Variant txn = CreateOleObject("VolmerixC.Class1");
    // DoCheck runs the checks of a confirm and answers true, yet the state read next is still N:
    // checking writes nothing.
    EXPECT_TRUE(OleCall(txn, "DoCheck", {ByRef(params), info}).AsBoolean());
    EXPECT_EQ(Server("Y1").State, "N");

    const Variant foreign = VarArrayOf({AnsiString("Other.TxnManager"), AnsiString(LevelProgramID)});
    // With a foreign class name the same parameters are turned down. The call returns false
    // without raising, and the reason is fetched from ErrorCode and ErrorDescript.
    EXPECT_FALSE(OleCall(txn, "DoIt2", {ByRef(params), foreign}).AsBoolean());
    EXPECT_EQ(OleGet(txn, "ErrorCode").AsInteger(), 2);
    EXPECT_FALSE(VarToStr(OleGet(txn, "ErrorDescript")).empty());
    EXPECT_EQ(Server("Y1").State, "N");
    OleCall(txn, "CloseCOM");
}

TEST_F(ConfirmForm, ANewDocumentIsConfirmedRightAfterItsSaveWithoutAskingTheDate)
{
    OpenAt("Y1");
    // With this mode a successful Save goes straight on to the confirm, so the test gives no
    // confirm command of its own.
    Form().ConfirmAfterSaveMode = 1;
    ASSERT_TRUE(Form().Add(true));
    Main()->FieldByName("MK001")->SetAsString("X7");
    Form().Dm()->cdsBody1->Append();
    Form().Dm()->cdsBody1->FieldByName("ML002")->SetAsFloat(1);
    Form().Dm()->cdsBody1->FieldByName("ML003")->SetAsFloat(9);
    Form().Dm()->cdsBody1->FieldByName("ML004")->SetAsString("[N]");
    Form().Dm()->cdsBody1->Post();
    ASSERT_TRUE(Form().Save()) << Script().LastText();
    const TServerDocument saved = Server("X7");
    EXPECT_EQ(saved.State, "Y");
    EXPECT_EQ(saved.Date, FormatDateTime("yyyymmdd", Date()));
    // The document was given one line, so one line state is expected.
    EXPECT_EQ(saved.LineStates, Repeated(1, "Y"));
    EXPECT_EQ(Form().Succeeded, std::vector<Byte>{ConfirmOp::Confirm});
    // The date dialog would be logged as a modal form. Its absence shows that the date was taken
    // without asking.
    for (const TShown& shown : Script().Shown())
        EXPECT_NE(shown.Kind, TShownKind::ModalForm) << shown.Text;
    ASSERT_EQ(Main()->FieldByName("MK001")->AsString(), "X7");
    EXPECT_EQ(ShownState(), "Y");
}

TEST_F(ConfirmForm, TheProgramRecordsTransactionEntryNamesTheProgramAndTheComponentClass)
{
    struct Case {
        const char* Program;
        const char* Class;
        const char* SentClass;
        const char* SentProgram;
    };
    // Program and class fall back independently: an empty class gives the default component, an
    // empty program the form's own one. The last case also shows that blanks around the class name
    // are trimmed.
    const Case cases[] = {
        {"", "", "Volmerix.TxnManager", "YRUK27"},
        {"YRUT01", "", "Volmerix.TxnManager", "YRUT01"},
        {"YRUT01", "Other.TxnManager", "Other.TxnManager", "YRUT01"},
        {"", " Other.TxnManager ", "Other.TxnManager", "YRUK27"},
    };
    for (const Case& c : cases) {
        Form().Brokers->TxnProgram = c.Program;
        Form().Brokers->TxnClassID = c.Class;
        Variant info;
        ASSERT_TRUE(Form().GetTxnServerInfo(info));
        EXPECT_EQ(VarToStr(info[0]), c.SentClass) << c.Program << ";" << c.Class;
        EXPECT_EQ(VarToStr(info[1]), c.SentProgram) << c.Program << ";" << c.Class;
    }
}
