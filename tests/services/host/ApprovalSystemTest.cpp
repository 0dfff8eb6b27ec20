#include "HostFixture.h"

#include "services/host/CounterService.h"
#include "services/orquin/OrquinAnswers.h"
#include "services/orquin/OrquinJobs.h"

namespace {

// A job for the level with key condition Condition and key values Keys, as the host link builds it.
Variant Job(const AnsiString& Keys, const AnsiString& Condition)
{
    const Variant document =
        VarArrayOf({"VK", DemoCompanyID, "YRUK27", Condition, "LV,C,a<b>;", "FORM01", "0", "YRUK27P", "0", Keys,
                    "VolmerixC.Class1", "YRUK27", "1", "VK", "<New>", "YRUMK;MK001||YRUML;ML001", "M;MK001,C,LV"});
    return VarArrayOf({VarArrayOf({DemoCompanyID, "YRUK27", Keys, "VK", document, "N", "", Null(), Null(), "", "936",
                                   "SP7"})});
}

Variant Request(const char* Method, const char* Form, const char* Sheet)
{
    return AnsiString("<Request><RequestMethod>") + Method + "</RequestMethod><RequestContent><ContentText><Form>" +
           "<TargetFormID>" + Form + "</TargetFormID><TargetSheetNo>" + Sheet +
           "</TargetSheetNo></Form></ContentText></RequestContent></Request>";
}

} // namespace

TEST_F(HostTest, TheApprovalSystemAnswersTheHistoryOfADocumentsJobs)
{
    const Variant unknown = Counter("GetOQApprove", VarArrayOf({"VK", "FORM01", "MK001 = 'Y1'", "936"}));
    EXPECT_NE(VarToStr(unknown).find("<ErrNum>1</ErrNum>"), AnsiString::npos) << VarToStr(unknown);

    ASSERT_EQ(Counter("INSERTOQJOB", Job("Y1", "MK001 = 'Y1'")).AsInteger(), OQJobQueued);
    EXPECT_EQ(Counter("INSERTOQJOB", Job("Y1", "MK001 = 'Y1'")).AsInteger(), OQJobAlreadyQueued);
    auto system = OpenSystemDatabase();
    const std::vector<TOrquinJob> jobs = ListOrquinJobs(*system, false);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Values, "LV,C,a<b>;");
    ActOnOrquinJob(*system, jobs[0].Id, TOrquinAction::Take, "QC01", "");
    EXPECT_EQ(Counter("INSERTOQJOB", Job("Y1", "MK001 = 'Y1'")).AsInteger(), OQJobAlreadyQueued)
        << "a job in process is not sent again";
    EXPECT_THROW(ActOnOrquinJob(*system, jobs[0].Id, TOrquinAction::Approve, "NOBODY", ""), EDatabaseError);
    ActOnOrquinJob(*system, jobs[0].Id, TOrquinAction::Approve, "VK", "");

    const AnsiString history = VarToStr(Counter("GetOQApprove", VarArrayOf({"VK", "FORM01", "MK001 = 'Y1'", "936"})));
    EXPECT_NE(history.find("<ErrNum>0</ErrNum>"), AnsiString::npos) << history;
    EXPECT_NE(history.find("<PassNo>1</PassNo>"), AnsiString::npos) << history;
    EXPECT_NE(history.find("<ApprovePersonId>QC01</ApprovePersonId>"), AnsiString::npos) << history;
    EXPECT_NE(history.find("<ApproveRet>核准</ApproveRet><RecPersonId>VK</RecPersonId>"), AnsiString::npos) << history;
    EXPECT_EQ(OpenCompanyDatabase(DemoDatabase)->QueryValue("SELECT COUNT(*) FROM OQJOBQUE").AsInt64(), 0);
}

TEST_F(HostTest, TheWebServiceAnswersTheOpinionPageOfARequestedSheet)
{
    struct TCase {
        Variant Request;
        const char* Url;
    };
    const TCase cases[] = {
        {Request("GetApproveOpinion", "F&1", "7"), "http://oq.example/opinion?FormID=F%261&amp;SheetNo=7"},
        {Request("DeleteSheet", "F1", "7"), ""},
        {Request("GetApproveOpinion", "", "7"), ""},
    };
    for (const TCase& c : cases) {
        const AnsiString answer =
            VarToStr(Counter("CallWebService", VarArrayOf({"http://oq.example/", "opinion", c.Request, "N"})));
        EXPECT_NE(answer.find(AnsiString("<URL>") + c.Url + "</URL>"), AnsiString::npos) << answer;
    }
    EXPECT_EQ(XmlElementText("<A><URL>a&amp;b</URL></A>", "URL"), "a&b");
}
