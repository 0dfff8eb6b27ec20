/*
 * Drives a document form through its sign-off: the document is sent as a job, an approver's
 * command or a direct call decides that job, and the form then shows the history, confirms the
 * document or sends it again. The tests follow this in the job table, the queue and the document's
 * UDF03, which reads "S" once sent, "3" once approved and "2" once returned or rejected. Answers
 * to a window are prepared before the call that opens it, because that call waits for the window
 * to close. After a decision the document is opened again, so that the form reads the new state.
 */
#include "SignOffWorld.h"

#include "platform/rtl/PathMap.h"
#include "platform/ui/ShellAPI.h"

#include <fstream>

namespace {

// The history grid as the status window shows it, read while it is open.
struct TShownHistory {
    std::vector<std::vector<AnsiString>> Rows;
};

// Has to be called before the click that opens the window. The action keeps a reference to
// History, so the caller's object must still exist when the window appears.
void ReadHistoryWhenShown(TShownHistory& History)
{
    ScriptedUser()->Act([&History](TCustomForm& form) {
        // A cast to a reference throws std::bad_cast if some other form is shown, so a wrong
        // window cannot pass for an empty history.
        auto& window = dynamic_cast<TfrmOQInfo&>(form);
        // Row 0 is the heading and is left out, so Rows[0] is the first history entry.
        for (Integer row = 1; row < window.StringGrid1->RowCount(); ++row) {
            std::vector<AnsiString> cells;
            for (Integer col = 0; col < window.StringGrid1->ColCount(); ++col)
                cells.push_back(window.StringGrid1->Cells(col, row));
            History.Rows.push_back(cells);
        }
        // Ends the modal window; without it the click that opened it would not return.
        window.ModalResult = mrOk;
    });
}

} // namespace

TEST_F(SignOffForm, SentDocumentIsApprovedShowsItsHistoryAndIsConfirmed)
{
    Start();
    OpenAt("Y1");
    ASSERT_TRUE(Form().btnOrquin->Visible());
    EXPECT_TRUE(Form().miGoConfirm->Enabled());
    EXPECT_FALSE(Form().btnConfirm->Enabled()) << "confirm goes through sign-off";

    // The first argument counts from 0 while the stored urgency counts from 1: 1 here becomes "2"
    // in the job.
    AnswerSendInfo(1, "QC01");
    SendForConfirm();

    const std::vector<TStoredJob> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].State, "S");
    // Values is one string of entries in the form name, type, value, closed by a semicolon. The
    // semicolon in the searched text makes sure that the value is exactly "Y1" and not just begins
    // with it.
    EXPECT_NE(jobs[0].Values.find("LV_MK001,C,Y1;"), AnsiString::npos) << jobs[0].Values;
    EXPECT_NE(jobs[0].Values.find("LV_ML004,C,"), AnsiString::npos) << jobs[0].Values;
    EXPECT_EQ(jobs[0].Urgency, "2");
    EXPECT_EQ(jobs[0].Contact, "QC01");
    EXPECT_EQ(jobs[0].Pages, 1) << "the printed form's page goes with the job";
    EXPECT_EQ(QueuedCount(), 1);
    EXPECT_EQ(Stored("Y1", "UDF03"), "S");
    EXPECT_EQ(Main()->FieldByName("UDF03")->AsString(), "S");
    // While a job is under way the document may not be edited, confirmed or sent a second time, so
    // these commands are off.
    for (TMenuItem* locked : {Form().miEdit, Form().miConfirm, Form().miGoConfirm})
        EXPECT_FALSE(locked->Enabled()) << locked->Name();

    const TShellResult listed = Approver("list");
    ASSERT_EQ(listed.ExitCode, 0) << listed.Output;
    EXPECT_NE(listed.Output.find("YRUK27"), std::string::npos) << listed.Output;
    // The decision is made by a separate command and not through the form, so the checks that
    // follow read the database until the document is opened again.
    const TShellResult approved = Approver("approve " + std::to_string(jobs[0].Id) + " --user VK --note fine");
    ASSERT_EQ(approved.ExitCode, 0) << approved.Output;
    EXPECT_EQ(Stored("Y1", "UDF03"), "3");
    EXPECT_EQ(QueuedCount(), 0) << "the approval system took the job out of the queue";

    OpenAt("Y1");
    TShownHistory history;
    ReadHistoryWhenShown(history);
    Form().miViewOrquinClick(Form().miViewOrquin);
    ASSERT_EQ(history.Rows.size(), 1u);
    // The columns used here are 0 for the row number, 1 for the pass, 6 for the result and 9 for
    // the user who decided.
    const std::vector<AnsiString>& row = history.Rows[0];
    EXPECT_EQ(row[0], "1");
    EXPECT_EQ(row[1], "1") << "pass";
    EXPECT_EQ(row[3], "审核");
    EXPECT_EQ(row[6], "核准");
    EXPECT_EQ(row[9], "VK");

    // Approval alone does not confirm the document. It enables this command, and running it is
    // what sets UDF01 to "Y".
    ASSERT_TRUE(Form().mConfirmErp->Enabled());
    Form().mConfirmErpClick(Form().mConfirmErp);
    EXPECT_EQ(Stored("Y1", "UDF01"), "Y");
}

TEST_F(SignOffForm, SentBackDocumentCanBeSentAgain)
{
    Start();
    OpenAt("Y2");
    AnswerSendInfo(0, "VK");
    SendForConfirm();
    ASSERT_EQ(Jobs().size(), 1u);
    // Returning the job sets the document to "2". A second decision on the same job must end with
    // a non-zero exit code.
    EXPECT_EQ(Approver("return " + std::to_string(Jobs()[0].Id) + " --user VK").ExitCode, 0);
    EXPECT_EQ(Stored("Y2", "UDF03"), "2");
    EXPECT_NE(Approver("approve " + std::to_string(Jobs()[0].Id) + " --user VK").ExitCode, 0)
        << "a decided job stays decided";

    OpenAt("Y2");
    ASSERT_TRUE(Form().miGoConfirm->Enabled());
    AnswerSendInfo(0, "VK");
    SendForConfirm();
    const std::vector<TStoredJob> jobs = Jobs();
    // Sending again adds a second job and leaves the first with its state "2", so earlier passes
    // are kept. Jobs gives the older one first.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].State, "2");
    EXPECT_EQ(jobs[1].State, "S");
    EXPECT_EQ(Stored("Y2", "UDF03"), "S");
}

TEST_F(SignOffForm, RefusedCheckSendsNothing)
{
    Start();
    OpenAt("Y1");
    // Another user changed the level since the form read it: the transaction component refuses the confirm.
    Company("UPDATE YRUMK SET FLAG = 7 WHERE MK001 = 'Y1'", {});
    // The answer is prepared although it should not be needed: if the send went on in spite of the
    // refusal, the window would be answered and recorded, and the check below would notice it.
    AnswerSendInfo(0, "VK");
    SendForConfirm();
    EXPECT_TRUE(Showed("已被其他人修改"));
    EXPECT_FALSE(Showed("TfrmSetOQINFO")) << "the send stops at the refusal";
    EXPECT_TRUE(Jobs().empty());
    EXPECT_EQ(QueuedCount(), 0);
    EXPECT_EQ(Stored("Y1", "UDF03"), "0");
}

TEST_F(SignOffForm, PageImagesStayInTheImageFolderAndOnlyTheDocumentsOwnAreDeleted)
{
    // Shows the replacements: a star becomes a blank, a double bar a hyphen, and slash, backslash,
    // colon and # an underscore. As # is replaced in the key, it is free to separate the name from
    // the page number, as in ".._x#1.GIF".
    EXPECT_EQ(SignOffImageBaseName("A*B||001"), "A B-001");
    EXPECT_EQ(SignOffImageBaseName("../x"), ".._x");
    EXPECT_EQ(SignOffImageBaseName("a\\b:c#1"), "a_b_c_1");

    // Used unchanged in a path, this key would lead out of the image folder.
    Company("INSERT INTO YRUMK (MK001, FLAG, UDF01, UDF03, COMPANY) VALUES ('../x', 1, 'N', '0', ?)",
            {AnsiString(DemoCompanyID)});
    Start();
    const std::filesystem::path folder = MapPath(Form().SignOffImageFolder());
    // Another document's page, whose name begins like this one's.
    std::ofstream(folder / ".._xx#1.GIF") << "other";
    OpenAt("../x");
    AnswerSendInfo(0, "VK");
    SendForConfirm();

    const std::vector<TStoredJob> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Pages, 1);
    // ".._xx#1.GIF" also begins with ".._x", so clearing up by that prefix alone would take it
    // too; the match has to include the # that follows the name.
    EXPECT_TRUE(std::filesystem::exists(folder / ".._xx#1.GIF")) << "another document's page stays";
    EXPECT_FALSE(std::filesystem::exists(folder / ".._x#1.GIF")) << "the sent page is deleted";
    std::vector<std::string> outside;
    // Walks the whole data root and collects GIF files that lie anywhere but directly in the image
    // folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DataRootUtf8()))
        if (entry.path().extension() == ".GIF" && entry.path().parent_path() != folder)
            outside.push_back(entry.path().string());
    // The streamed part is evaluated just when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(outside.empty()) << outside.front();
}

TEST_F(SignOffForm, WebModeOpensOnlyAWebAddressOfTheOpinionPage)
{
    Start(true);
    OpenAt("Y1");
    AnswerSendInfo(0, "VK");
    SendForConfirm();
    ASSERT_EQ(Jobs().size(), 1u);
    EXPECT_EQ(Jobs()[0].Pages, 0) << "web sign-off sends no images";
    ASSERT_EQ(Approver("take " + std::to_string(Jobs()[0].Id) + " --user VK").ExitCode, 0);

    OpenAt("Y1");
    // Cleared right before the click, so that the count of 1 belongs to that click.
    ClearShellRequests();
    Form().miViewOrquinClick(Form().miViewOrquin);
    ASSERT_EQ(ShellRequests().size(), 1u);
    EXPECT_EQ(ShellRequests()[0].Action, TShellAction::OpenUrl);
    EXPECT_FALSE(ShellRequests()[0].Refused) << ShellRequests()[0].Reason;
    // SheetNo is the job's number, which ties the opened page to this document's latest sign-off.
    EXPECT_EQ(ShellRequests()[0].Target,
              "http://approvals.example/opinion?FormID=FORM-LV&SheetNo=" + IntToStr(Jobs()[0].Id));

    OpenSystemDatabase()->Execute("UPDATE VKTMB SET MB008 = 'file:///etc/', MB009 = 'passwd' WHERE MB001 = ?",
                                  {AnsiString(DemoCompanyID)});
    ClearShellRequests();
    Script().Clear();
    Form().miViewOrquinClick(Form().miViewOrquin);
    EXPECT_TRUE(ShellRequests().empty()) << "a file address is not handed to the shell";
    // The refused address is shown to the user as text instead of being opened.
    EXPECT_TRUE(Showed("file:///etc/passwd"));
}

TEST_F(SignOffForm, MessageCentreLinkReachesTheHostEscaped)
{
    Company("UPDATE YRUMK SET MK002 = 'a<b>&\"c' WHERE MK001 = 'Y1'", {});
    Start();
    // Markup characters in the label make a missing escape visible: "<code>" must arrive as
    // "&lt;code&gt;".
    Main()->FieldByName("MK001")->SetDisplayLabel("Level <code>");
    OpenAt("Y1");
    Form().VKPagerClick(Form().VKPager);
    const std::vector<AnsiString>& links = Host().MessageCentre().Links();
    ASSERT_EQ(links.size(), 1u);
    const AnsiString link = links[0];
    // rfind with position 0 can match at the start alone, so this is a test for the prefix.
    EXPECT_EQ(link.rfind("ZARQ:", 0), 0u) << link;
    // The condition inside href contains single quotes; they are written as &#39; so that they
    // cannot end or disturb the attribute.
    EXPECT_NE(link.find("<A href=\"zarq://Quenlo/KYUcbk98/YRUK27/query/YRUMK.MK001 = &#39;Y1&#39;\">"),
              AnsiString::npos)
        << link;
    EXPECT_NE(link.find("<p>Level &lt;code&gt; : Y1</p>"), AnsiString::npos) << link;
    EXPECT_EQ(link.find("<code>"), AnsiString::npos) << link;
    EXPECT_EQ(Form().WindowState(), wsMinimized);
}

// The confirm mode letter of the settings decides what a new document's save does: "Y" sends it at once with
// urgency 1 and the user as contact, "C" asks for the send information first, "y" sends nothing.
TEST_F(SignOffForm, ANewDocumentIsSentAfterItsSaveAsTheConfirmModeSays)
{
    struct TCase {
        const char* Mode;
        const char* Level;
        bool Asks;
        bool Sent;
    };
    const TCase cases[] = {{"Y", "X1", false, true}, {"C", "X2", true, true}, {"y", "X3", false, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mode);
        // The mode is stored before Start, so that the form started for this round finds it. The
        // letter's case matters: "Y" and "y" are different modes.
        Company("UPDATE ZEBMQ SET MQ003 = ?", {AnsiString(c.Mode)});
        Start();
        OpenAt("Y1");
        // Forgets what earlier rounds showed; otherwise the window seen under "C" would still
        // count under "y".
        Script().Clear();
        if (c.Asks)
            AnswerSendInfo(1, "QC01");
        // Jobs from earlier rounds remain in the table, so each round compares with the count it
        // started from.
        const std::size_t before = Jobs().size();
        ASSERT_TRUE(Form().Add(true));
        Main()->FieldByName("MK001")->SetAsString(c.Level);
        Main()->FieldByName("UDF01")->SetAsString("N");
        Main()->FieldByName("UDF03")->SetAsString("N");
        TDataSet* body = Form().Dm()->cdsBody1;
        body->Append();
        body->FieldByName("ML002")->SetAsFloat(1);
        body->FieldByName("ML003")->SetAsFloat(10);
        body->FieldByName("ML004")->SetAsString("[N]");
        body->Post();
        ASSERT_TRUE(Form().Save()) << Script().LastText();
        EXPECT_EQ(Showed("TfrmSetOQINFO"), c.Asks);
        // "N" is the value the test itself put into the field: when nothing is sent, the save must
        // leave it as it was.
        EXPECT_EQ(Stored(c.Level, "UDF03"), c.Sent ? "S" : "N");
        EXPECT_EQ(Stored(c.Level, "UDF01"), "N") << "never confirmed without the sign-off";
        const std::vector<TStoredJob> jobs = Jobs();
        ASSERT_EQ(jobs.size(), before + (c.Sent ? 1 : 0));
        if (c.Sent) {
            // If the user is asked, the prepared answer 1 is stored as "2" and QC01 is the
            // contact; sent at once, the job gets urgency "1" and the current user, VK.
            EXPECT_EQ(jobs.back().Urgency, c.Asks ? "2" : "1");
            EXPECT_EQ(jobs.back().Contact, c.Asks ? "QC01" : "VK");
            EXPECT_NE(jobs.back().Values.find(AnsiString("LV_MK001,C,") + c.Level + ";"), AnsiString::npos);
            // Decides the job, so that none is still waiting when the next mode is tried.
            ASSERT_EQ(Approver("reject " + std::to_string(jobs.back().Id) + " --user VK").ExitCode, 0);
        }
    }
}

TEST_F(SignOffForm, ApprovedDocumentCommandsAskTheirRights)
{
    Start();
    OpenAt("Y1");
    AnswerSendInfo(0, "VK");
    SendForConfirm();
    ASSERT_EQ(Jobs().size(), 1u);
    // Approves through the function itself instead of the approver's command.
    ActOnOrquinJob(*OpenSystemDatabase(), Jobs()[0].Id, TOrquinAction::Approve, "VK", "");
    OpenAt("Y1");
    ASSERT_TRUE(Form().mConfirmErp->Enabled());
    ASSERT_TRUE(Form().mUpdateConfirm->Enabled());

    // The rights are taken away after the commands were enabled; RefreshToolbar is what carries
    // the change over to the menu.
    Form().ConfirmRight = false;
    Form().EditRight = false;
    Form().RefreshToolbar();
    EXPECT_FALSE(Form().mConfirmErp->Enabled());
    EXPECT_FALSE(Form().mUpdateConfirm->Enabled());
    // Calling the handlers directly goes past the disabled menu items, so the unchanged fields
    // below prove that the handlers check the rights themselves.
    Form().mConfirmErpClick(Form().mConfirmErp);
    Form().mUpdateConfirmClick(Form().mUpdateConfirm);
    EXPECT_EQ(Stored("Y1", "UDF01"), "N");
    EXPECT_EQ(Stored("Y1", "UDF03"), "3");

    // Just the edit right comes back. Reopening the approved document depends on that right and
    // works although ConfirmRight is still false.
    Form().EditRight = true;
    Form().RefreshToolbar();
    ASSERT_TRUE(Form().mUpdateConfirm->Enabled());
    Form().mUpdateConfirmClick(Form().mUpdateConfirm);
    EXPECT_EQ(Stored("Y1", "UDF03"), "0") << "the approved document may be changed and sent again";
}

// The first job is taken by QC01 and rejected by VK, the second approved by VK. That makes three
// rows: two of pass 1 and one of pass 2.
TEST_F(SignOffForm, TheHistoryOfARejectedDocumentShowsEveryPass)
{
    Start();
    OpenAt("Y2");
    AnswerSendInfo(0, "VK");
    SendForConfirm();
    ASSERT_EQ(Approver("take " + std::to_string(Jobs()[0].Id) + " --user QC01").ExitCode, 0);
    ASSERT_EQ(Approver("reject " + std::to_string(Jobs()[0].Id) + " --user VK --note 'no'").ExitCode, 0);
    EXPECT_EQ(Stored("Y2", "UDF03"), "2");
    OpenAt("Y2");
    AnswerSendInfo(0, "VK");
    SendForConfirm();
    ASSERT_EQ(Approver("approve " + std::to_string(Jobs()[1].Id) + " --user VK").ExitCode, 0);

    OpenAt("Y2");
    TShownHistory history;
    ReadHistoryWhenShown(history);
    Form().miViewOrquinClick(Form().miViewOrquin);
    ASSERT_EQ(history.Rows.size(), 3u);
    const char* const expected[][3] = {{"1", "签核中", "QC01"}, {"1", "驳回", "VK"}, {"2", "核准", "VK"}};
    for (std::size_t i = 0; i < 3; ++i) {
        // Column 0 numbers the rows straight through, 1 to 3, while column 1 holds the pass and so
        // repeats 1 for the first two rows.
        EXPECT_EQ(history.Rows[i][0], IntToStr(Integer(i + 1)));
        EXPECT_EQ(history.Rows[i][1], expected[i][0]);
        EXPECT_EQ(history.Rows[i][6], expected[i][1]);
        EXPECT_EQ(history.Rows[i][9], expected[i][2]);
    }
}
