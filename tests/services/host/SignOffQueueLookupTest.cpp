// The validator's look-up of the sign-off job queue: the hand-off asks it whether a document is already waiting
// before it sends the document again.
#include "HostFixture.h"

#include "services/host/CounterService.h"
#include "services/host/ValidatorService.h"

#include <string>

namespace {

// A sign-off job record of 12 elements as the host link builds it, with its 17-element document array.
Variant QueueJob(const AnsiString& program, const AnsiString& keys)
{
    const Variant document =
        VarArrayOf({"VK", DemoCompanyID, program, "MK001 = 'X1'", "MK001,C,X1;", "FORM01", "0", "YRUK27P", "N",
                    keys, "VolmerixC.Class1", program, "1", "QC01", "<New>", "YRUMK;MK001", "M;MK001,C,F01"});
    return VarArrayOf({DemoCompanyID, program, keys, "VK", document, "N", "", Null(), Null(), "", "936", "SP7"});
}

struct QueueCase {
    const char* name;
    AnsiString company;
    AnsiString program;
    AnsiString keys;
    bool found;
};

} // namespace

class SignOffQueueLookupTest : public HostTest {
protected:
    bool InQueue(const Variant& values, Variant& result) const
    {
        Variant database = DemoDatabase;
        Variant keys = values;
        return OleCall(OleGet(Host(), "Com_Validator"), "CheckValue",
                       {"OQJOBQUE", "02", ByRef(database), ByRef(keys), ByRef(result)})
            .AsBoolean();
    }
};

TEST_F(SignOffQueueLookupTest, ADocumentIsInTheQueueOnlyOnceItWasSent)
{
    const Variant values = VarArrayOf({DemoCompanyID, "YRUK27", "Y1||A"});
    Variant row = "stale";
    EXPECT_FALSE(InQueue(values, row));
    EXPECT_TRUE(row.IsEmpty()) << "no row leaves no result behind";

    ASSERT_EQ(Counter("INSERTOQJOB", VarArrayOf({QueueJob("YRUK27", "Y1||A")})).AsInteger(), OQJobQueued);

    ASSERT_TRUE(InQueue(values, row));
    ASSERT_TRUE(VarIsArray(row));
    ASSERT_EQ(VarArrayHighBound(row), 4);
    EXPECT_EQ(VarToStr(row[0]), DemoCompanyID);
    EXPECT_EQ(VarToStr(row[1]), "YRUK27");
    EXPECT_EQ(VarToStr(row[2]), "Y1||A");
    EXPECT_EQ(VarToStr(row[3]), "VK");
    EXPECT_EQ(VarToStr(row[4]).size(), 14u) << "sent at, as yyyymmddhhnnss";
}

TEST_F(SignOffQueueLookupTest, OnlyTheSameCompanyProgramAndKeyValuesMatch)
{
    ASSERT_EQ(Counter("INSERTOQJOB", VarArrayOf({QueueJob("YRUK27", "Y1||A")})).AsInteger(), OQJobQueued);
    const QueueCase cases[] = {
        {"the same document", DemoCompanyID, "YRUK27", "Y1||A", true},
        {"company and program with blanks, as the queue stores them trimmed", AnsiString(" ") + DemoCompanyID + " ",
         "YRUK27 ", "Y1||A", true},
        {"another key value", DemoCompanyID, "YRUK27", "Y1||B", false},
        {"key values as a prefix", DemoCompanyID, "YRUK27", "Y1", false},
        {"another program", DemoCompanyID, "YRUK28", "Y1||A", false},
        {"another company", "OTHER", "YRUK27", "Y1||A", false},
        {"a quote in the key values", DemoCompanyID, "YRUK27", "Y1'||A", false},
    };
    for (const QueueCase& c : cases) {
        Variant row;
        EXPECT_EQ(InQueue(VarArrayOf({c.company, c.program, c.keys}), row), c.found) << c.name;
    }
}

TEST_F(SignOffQueueLookupTest, TheLookUpNeedsAllThreeValues)
{
    Variant row;
    EXPECT_ANY_THROW(InQueue(VarArrayOf({DemoCompanyID, "YRUK27"}), row));
}

TEST(SignOffQueueLookup, IsInTheValidatorsCatalogue)
{
    const TLookup* lookup = FindLookup("oqjobque", "02");
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->Keys, 3);
    EXPECT_NE(std::string(lookup->Sql).find("$$OQJOBQUE"), std::string::npos) << "the queue is per company";
}
