// Batch confirm and unconfirm over the documents selected in the head grid.
#include "ConfirmWorld.h"

#include "platform/ui/Menus.h"

namespace {

// X1 to X3 are inserted by SetUp. Y1 and Y2 have to come with the demo data, because nothing in
// these tests creates them.
const char* const kLevels[] = {"X1", "X2", "X3", "Y1", "Y2"};

} // namespace

class ConfirmBatch : public ConfirmForm {
protected:
    // The base fixture goes first: it sets up the demo data root that AddLevels then writes into.
    void SetUp() override
    {
        ConfirmForm::SetUp();
        AddLevels({"X1", "X2", "X3"});
    }

    // Opens every level and selects these, in this order.
    void Select(std::initializer_list<const char*> levels)
    {
        // Reopening the header data set means that table changes made before Select are what the
        // batch works on. The level named here only has to exist, since the loop moves away from
        // it.
        OpenAt("Y1");
        for (const char* level : levels) {
            ASSERT_TRUE(Main()->Locate("MK001", AnsiString(level), {})) << level;
            Form().gdHead->SelectRecord();
        }
        Form().RefreshBatchMenu();
        // Messages from opening and selecting are dropped, so that Count and LastText see the
        // batch alone.
        Script().Clear();
    }

    // A message counts once however often it contains the text, because the comparison adds 0 or
    // 1.
    static Integer Count(const char* text)
    {
        Integer count = 0;
        for (const TShown& shown : Script().Shown())
            count += shown.Text.find(text) != AnsiString::npos;
        return count;
    }
};

TEST_F(ConfirmBatch, ConfirmsTheSelectedUnconfirmedDocumentsAndUnconfirmsThemAgain)
{
    // X1 and Y1 start out confirmed, so a confirm of all five has three documents to handle.
    Company("UPDATE YRUMK SET UDF01 = 'Y' WHERE MK001 IN ('X1', 'Y1')", {});
    Select({"X1", "X2", "X3", "Y1", "Y2"});
    ASSERT_TRUE(Form().miBBConfirm->Enabled());
    const Integer flagOfX1 = Server("X1").Flag;

    Form().miBBConfirm->Click();
    for (const char* level : kLevels)
        EXPECT_EQ(Server(level).State, "Y") << level;
    EXPECT_EQ(Server("X1").Flag, flagOfX1); // already confirmed: left alone
    // Documents that are already confirmed are left out of the total as well: 5 selected less 2
    // confirmed gives 3, not 5 with 2 failures.
    EXPECT_EQ(Script().LastText(), "共有3笔资料,成功3笔.异常0笔.失败0笔. ");
    EXPECT_TRUE(Form().gdHead->SelectedList().empty());
    EXPECT_FALSE(Form().BatchRunning);

    // The batch emptied the selection, so it has to be made again. All five are confirmed by now
    // and the total becomes 5.
    Select({"X1", "X2", "X3", "Y1", "Y2"});
    Form().miBBCancelConfirm->Click();
    for (const char* level : kLevels)
        EXPECT_EQ(Server(level).State, "N") << level;
    EXPECT_EQ(Script().LastText(), "共有5笔资料,成功5笔.异常0笔.失败0笔. ");
}

TEST_F(ConfirmBatch, FailuresAreCountedAndListedAndTheAnswerDecidesWhetherToGoOn)
{
    struct Case {
        Integer Answer;
        Integer Questions;
        const char* Summary;
        const char* StateOfX2;
    };
    // X1, X3 and Y1 have no date and fail, X2 succeeds. Yes to all asks once and goes on silently,
    // Yes asks at each of the 3 failures, and No stops at X1, so the total is 1 and X2 is never
    // reached.
    const Case cases[] = {
        {mrYesToAll, 1, "共有4笔资料,成功1笔.异常0笔.失败3笔.失败的单据有: X1,X3,Y1 ", "Y"},
        {mrYes, 3, "共有4笔资料,成功1笔.异常0笔.失败3笔.失败的单据有: X1,X3,Y1 ", "Y"},
        {mrNo, 1, "共有1笔资料,成功0笔.异常0笔.失败1笔.失败的单据有: X1 ", "N"},
    };
    // Without SYS025 the header's own date goes: X2 alone has one.
    Form().Brokers->SetSysInfoValue("SYS025", "0");
    for (const Case& c : cases) {
        // Each case starts from the same state, since an earlier one may have confirmed X2.
        Company("UPDATE YRUMK SET UDF01 = 'N', UDF02 = NULL", {});
        Company("UPDATE YRUMK SET UDF02 = '20260101' WHERE MK001 = 'X2'", {});
        Select({"X1", "X2", "X3", "Y1"});
        // One answer is queued for each expected question. The check for pending answers at the
        // end of the loop catches a batch that asked fewer times.
        for (Integer i = 0; i < c.Questions; ++i)
            Script().Answer(c.Answer);
        Form().miBBConfirm->Click();
        EXPECT_EQ(Count("E/000005"), c.Questions) << c.Summary;
        EXPECT_EQ(Script().LastText(), c.Summary);
        EXPECT_EQ(Server("X2").State, c.StateOfX2) << c.Summary;
        for (const char* level : {"X1", "X3", "Y1"})
            EXPECT_EQ(Server(level).State, "N") << level;
        EXPECT_EQ(Script().PendingAnswers(), 0) << c.Summary;
    }
}

TEST_F(ConfirmBatch, ADocumentOutsideTheSignOffStatusNIsSkipped)
{
    // MK002 is borrowed as the sign-off status, so X2 with '3' is passed over. It is not counted
    // as a failure either: the total is 1 for two selected documents.
    Form().SignOffStatusFieldName = "MK002";
    Company("UPDATE YRUMK SET MK002 = 'N'", {});
    Company("UPDATE YRUMK SET MK002 = '3' WHERE MK001 = 'X2'", {});
    Select({"X1", "X2"});
    Form().miBBConfirm->Click();
    EXPECT_EQ(Server("X1").State, "Y");
    EXPECT_EQ(Server("X2").State, "N");
    EXPECT_EQ(Script().LastText(), "共有1笔资料,成功1笔.异常0笔.失败0笔. ");
}

TEST_F(ConfirmBatch, TheBatchCommandsNeedASelectionAndTheirRight)
{
    OpenAt("Y1");
    Form().RefreshBatchMenu();
    EXPECT_FALSE(Form().miBBConfirm->Enabled());
    EXPECT_FALSE(Form().miBBCancelConfirm->Enabled());
    Select({"Y1"});
    EXPECT_TRUE(Form().miBBConfirm->Enabled());
    EXPECT_TRUE(Form().miBBCancelConfirm->Enabled());
    // Taking the confirm right away disables only the confirm command. The menu is refreshed
    // afterwards because it is the refresh that works out the enabling.
    Form().ConfirmRight = false;
    Form().RefreshBatchMenu();
    EXPECT_FALSE(Form().miBBConfirm->Enabled());
    EXPECT_TRUE(Form().miBBCancelConfirm->Enabled());
}
