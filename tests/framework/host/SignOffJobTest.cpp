// The sign-off job a document is handed on with: the job record the counter service receives by the size of
// the caller's parameters, the form by the program record, and the counter's answer.
#include "../FrameworkFixture.h"

#include "framework/host/Brokers.h"

#include <vector>

namespace {

class SignOffJob : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        auto [host, double_] = THostDouble::Make();
        Host = double_;
        m_hostObject = host;
        m_form.reset(TfrmRadical::Create(nullptr));
        m_form->SetModuleFileName(ModulePath);
        B().HostObject = m_hostObject;
        B().UserID = "U1";
        B().CompanyID = "C01";
        B().Database = "DB01";
        B().ProgramID = "YRUK27";
        ASSERT_TRUE(B().Connect());
        Host->Counter->Answers["INSERTOQJOB"] = 0;
    }

    void TearDown() override
    {
        m_form.reset();
        m_hostObject.Clear();
        FrameworkTest::TearDown();
    }

    TBrokers& B() { return *m_form->Brokers; }

    // P[i] = "p<i>", P[6] the document key.
    static Variant Params(Integer count)
    {
        std::vector<Variant> p;
        for (Integer i = 0; i < count; ++i)
            p.push_back("p" + IntToStr(i));
        return VarArrayOf(p);
    }

    Variant SentJob() const { return Host->Counter->LastParams[0]; }

    THostDouble* Host = nullptr;

private:
    Variant m_hostObject;
    Owned<TfrmRadical> m_form;
};

} // namespace

TEST_F(SignOffJob, FourteenParametersMakeATwelveElementJob)
{
    EXPECT_TRUE(B().SendDocument(1, Params(14)));
    EXPECT_EQ(Host->Counter->Services.back(), "INSERTOQJOB");
    const Variant job = SentJob();
    const Variant document = VarArrayOf({"U1", "C01", "YRUK27", "p1", "p2", "p0", "p3", "p4", "p5", "p6", "p7", "p8",
                                         "p9", "p10", "p11", "p12", "p13"});
    EXPECT_TRUE(VarIdentical(job, VarArrayOf({"C01", "YRUK27", "p6", "U1", document, "N", "", Variant::Null(),
                                              Variant::Null(), "", "936", "SP7"})))
        << job;
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(Script().Shown().back().Text, "I/200007 ");
}

TEST_F(SignOffJob, SixteenParametersCarryTheImagesAndAMarkedProgramUsesSP8)
{
    B().SignOffSetting5 = "流程§2";
    EXPECT_TRUE(B().SendDocument(1, Params(16)));
    const Variant job = SentJob();
    ASSERT_EQ(VarArrayHighBound(job), 13);
    EXPECT_EQ(VarToStr(job[11]), "p12");
    EXPECT_EQ(VarToStr(job[12]), "p13");
    EXPECT_EQ(VarToStr(job[13]), "SP8");
    const Variant document = job[4];
    EXPECT_EQ(VarToStr(document[15]), "p14");
    EXPECT_EQ(VarToStr(document[16]), "p15");
}

TEST_F(SignOffJob, RefusedOrFailedJobsAnswerFalse)
{
    struct Case {
        Variant Answer;
        const char* Shown; // nullptr: no message
    };
    const Case cases[] = {{1, "E/200128 "}, {2, "E/200129 "}, {7, nullptr}, {Variant(), nullptr}, {"no", nullptr}};
    for (const Case& c : cases) {
        Script().Clear();
        Host->Counter->Answers["INSERTOQJOB"] = c.Answer;
        EXPECT_FALSE(B().SendDocument(1, Params(14))) << c.Answer;
        if (c.Shown) {
            ASSERT_EQ(Script().Shown().size(), 1u) << c.Answer;
            EXPECT_EQ(Script().Shown().back().Text, c.Shown);
        } else {
            EXPECT_TRUE(Script().Shown().empty()) << c.Answer;
        }
    }
}

TEST_F(SignOffJob, ParametersOfAnotherSizeSendNothing)
{
    for (const Variant& p : {Params(13), Params(15), Params(17), Variant("p")}) {
        EXPECT_FALSE(B().SendDocument(1, p));
    }
    EXPECT_TRUE(Host->Counter->Services.empty());
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(SignOffJob, WithoutACounterNoJobIsAccepted)
{
    B().Counter.Clear();
    B().SubObjectMask = 0;
    EXPECT_FALSE(B().SendDocument(1, Params(14)));
    EXPECT_TRUE(Script().Shown().empty());
}
