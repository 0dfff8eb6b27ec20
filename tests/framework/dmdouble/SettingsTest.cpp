// The key-list settings of the master-detail data module, without a server.
#include "DoubleWorld.h"

// These tests set the module's key lists and read back what it derives from them; none of them
// connects. The sequence field is the last name in the detail key list, without any word that
// follows it after a blank, so "TB003 x" gives TB003. It is worked out again when either the list
// or the numbering switch changes, so a list set while numbering is off takes effect once it is
// turned on.
TEST_F(DoubleModuleTest, TheSequenceFieldIsTheLastDetailKeyWhileNumberingIsOn)
{
    EXPECT_TRUE(dm->BodyAutoSeq);
    EXPECT_TRUE(dm->AutoEditHeader);
    dm->SetDetailKeyFields("TB001, TB002 desc,TB003 x");
    EXPECT_EQ(dm->BodySeqField, "TB003");
    dm->SetBodyAutoSeq(false);
    EXPECT_EQ(dm->BodySeqField, "");
    dm->SetDetailKeyFields("TB001,TB004");
    EXPECT_EQ(dm->BodySeqField, "");
    dm->SetBodyAutoSeq(true);
    EXPECT_EQ(dm->BodySeqField, "TB004");
}

// The position links the two lists: TA002 is second among the header keys, so it pairs with the
// second detail key and gives "TB002,TA002", detail name first. Without a numbered field the
// result is empty.
TEST_F(DoubleModuleTest, TheAutoNumberFieldPairsTheDetailKeyAtTheHeaderKeysPosition)
{
    const struct {
        const char* HeadKeys;
        const char* DetailKeys;
        const char* Numbered;
        const char* Expected;
    } cases[] = {
        {"TA001,TA002", "TB001,TB002,TB003", "TA002", "TB002,TA002"},
        {"TA001,TA002", "TB001,TB002,TB003", "TA001", "TB001,TA001"},
        {"TA001", "TB001", "", ""},
    };
    for (const auto& c : cases) {
        dm->KeyFields = c.HeadKeys;
        dm->SetDetailKeyFields(c.DetailKeys);
        dm->AutoNumberField = c.Numbered;
        AnsiString name = "stale";
        dm->GetAutoNumberField(name);
        EXPECT_EQ(name, c.Expected) << c.Numbered;
    }
}

TEST_F(DoubleModuleTest, TheUnusedHooksAnswerNeutrally)
{
    std::vector<Byte> flags{9};
    dm->InitBodyFlags(3, {}, flags);
    // An argument of 3 gives four zero entries, and the 9 that was there before is gone.
    EXPECT_EQ(flags, (std::vector<Byte>{0, 0, 0, 0}));
    EXPECT_FALSE(dm->BodyRowHook(Variant(1)));
    EXPECT_FALSE(dm->RejectBodyPost());
}
