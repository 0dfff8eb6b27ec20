#include "HostFixture.h"

#include "services/host/CounterService.h"

namespace {

// The document array of a sign-off job: user, company, program, key condition, mapped values, form identifier,
// operation, print program, status, key values, component, program, urgency, contact, format, tables, mapping.
Variant Document(const AnsiString& keys)
{
    return VarArrayOf({"VK", DemoCompanyID, "YRUK27", "MK001 = 'X1'", "MK001,C,X1;", "FORM01", "0", "YRUK27P", "N",
                       keys, "VolmerixC.Class1", "YRUK27", "2", "QC01", "<New>", "YRUMK;MK001||YRUML;ML001",
                       "M;MK001,C,F01"});
}

// The job record as the host link builds it: 12 elements, or 14 with the form images.
Variant Job(const AnsiString& keys, bool images = false, const Variant& document = Variant())
{
    std::vector<Variant> job = {DemoCompanyID, "YRUK27", keys, "VK", VarIsEmpty(document) ? Document(keys) : document,
                                "N", "", Null(), Null(), "", "936"};
    if (images) {
        job.push_back(Variant::FromBytes(std::vector<Byte>{1, 2, 3, 4, 5}));
        job.push_back("2;3");
    }
    job.push_back("SP8");
    return VarArrayOf(job);
}

} // namespace

TEST_F(HostTest, SignOffJobsAreQueuedOncePerDocument)
{
    EXPECT_EQ(Counter("INSERTOQJOB", VarArrayOf({Job("X1")})).AsInteger(), OQJobQueued);
    EXPECT_EQ(Counter("insertoqjob", VarArrayOf({Job("X1")})).AsInteger(), OQJobAlreadyQueued);
    EXPECT_EQ(Counter("INSERTOQJOB", VarArrayOf({Job("X2", true)})).AsInteger(), OQJobQueued);

    const Variant rows = Counter("SimpleSQL", VarArrayOf({"SELECT OQ003, OQ004, OQ005, OQ006, OQ007, OQ011, OQ017, "
                                                          "LENGTH(OQ016) AS SIZE_ FROM $$OQJOBQUE ORDER BY OQ003",
                                                          "OQ003,OQ004,OQ005,OQ006,OQ007,OQ011,OQ017,SIZE_"}));
    ASSERT_EQ(VarArrayHighBound(rows), 1);
    const auto row = [&](Integer r) {
        std::string text;
        for (Integer c = 0; c <= VarArrayHighBound(rows[r]); ++c)
            text += (c ? "|" : "") + VarToStr(rows[r][c]);
        return text;
    };
    EXPECT_EQ(row(0), "X1|VK|FORM01|0|SP8|2||");
    EXPECT_EQ(row(1), "X2|VK|FORM01|0|SP8|2|2;3|5");
}

TEST_F(HostTest, SignOffJobsOfAnotherShapeAreNotWritten)
{
    Variant shortDocument = Document("X1");
    VarArrayRedim(shortDocument, 15);
    const Variant jobs[] = {
        VarArrayOf({Job("")}),                                  // no key values
        VarArrayOf({Job("X1", false, shortDocument)}),          // a document array of 16 elements
        VarArrayOf({VarArrayOf({DemoCompanyID, "YRUK27"})}),    // a record of two elements
        VarArrayOf({Job("X1"), Job("X2")}),                     // two records
        Variant("X1"),                                          // no array at all
    };
    for (const Variant& job : jobs)
        EXPECT_EQ(Counter("INSERTOQJOB", job).AsInteger(), OQJobNotWritten);
    const Variant count = Counter("SimpleSQL", VarArrayOf({"SELECT COUNT(*) AS N FROM $$OQJOBQUE", "N"}));
    EXPECT_EQ(count[0][0].AsInteger(), 0);
}
