/*
 * Presses F2 in the editors of user-defined fields and checks which pick window opens, what it is
 * asked for and what comes back into the field. The windows take their answers from a queue, so a
 * test pushes the answer before the key press. Afterwards the number of pending answers tells
 * whether a window opened, and the recorded prompts show its request.
 */
#include "UDFWorld.h"

#include "platform/ui/WinUser.h"

namespace {

void PressF2(TfrmUDFLevels& Form, const char* EditName)
{
    Word key = VK_F2;
    Form.F2Key(key, dynamic_cast<TWinControl*>(Form.FindComponent(EditName)));
}

} // namespace

class UDFLookup : public UDFForm {
protected:
    void SetUp() override
    {
        // The base set-up opens the company database, so it must run before the link row is
        // inserted. Start() comes last, when link and settings are in place.
        UDFForm::SetUp();
        Company().Execute("INSERT INTO F2LINK (LK001, LK002, LK003, LK004, LK005, LK006) "
                          "VALUES ('1', 'INV', 'ITEM', 'KUDMB', '12', 'items')");
        // INV-ITEM names the link row by LK002 and LK003. NO-LINK matches no row, and UDF51 is
        // left without an entry.
        SetScreenFormat("<Component ID=\"edUDF01\"><DataSource>KUDMB</DataSource><RefFileID>INV-ITEM</RefFileID>"
                        "<F2Field>MB001,MB002</F2Field><F2FieldID>1</F2FieldID><RefFieldID>MB001</RefFieldID>"
                        "<RefCondID>MK001,UDF02,NOSUCH</RefCondID></Component>"
                        "<Component ID=\"edUDF02\"><DataSource>Custom</DataSource></Component>"
                        "<Component ID=\"edUDF03\"><DataSource>KUDMB</DataSource><RefFileID>NO-LINK</RefFileID>"
                        "</Component>");
        Start();
    }
};

TEST_F(UDFLookup, ALinkedFieldOpensThePickWindowOfItsTableWithTheConditionValues)
{
    EditLevel("Y1");
    Field("UDF02")->SetAsString("B");
    Answers().Push(TPickKind::Row, VarArrayOf({"M-01", "阿莫西林"}));
    PressF2(Form(), "edUDF01");
    // Both values of the picked row go into the one field, joined by a comma.
    EXPECT_EQ(Field("UDF01")->AsString(), "M-01,阿莫西林");
    ASSERT_EQ(Answers().Prompts.size(), 1u);
    const Variant request = Answers().Prompts[0].Request;
    EXPECT_EQ(VarToStr(request.Get({0})), "KUDMB");
    EXPECT_EQ(VarToStr(request.Get({1})), "12");
    const Variant condition = request.Get({2});
    // The condition has ten slots, filled in the order of RefCondID: MK001 gives "Y1", UDF02 gives
    // "B", and the unknown NOSUCH leaves its slot empty like the unused ones.
    ASSERT_EQ(VarArrayHighBound(condition, 1), 9);
    EXPECT_EQ(VarToStr(condition.Get({0})), "Y1");
    EXPECT_EQ(VarToStr(condition.Get({1})), "B");
    for (Integer i = 2; i <= 9; ++i)
        EXPECT_EQ(VarToStr(condition.Get({i})), "") << i;
    EXPECT_EQ(VarToStr(request.Get({11})), "MB001,MB002");
    EXPECT_EQ(VarToStr(request.Get({12})), "1");
    EXPECT_EQ(VarToStr(request.Get({13})), "MB001");
}

TEST_F(UDFLookup, ACustomFieldOpensTheCommonPhrases)
{
    EditLevel("Y1");
    Answers().Push(TPickKind::Phrase, "待复检");
    PressF2(Form(), "edUDF02");
    EXPECT_EQ(Field("UDF02")->AsString(), "待复检");
    EXPECT_EQ(Answers().Pending(TPickKind::Phrase), 0u);
}

TEST_F(UDFLookup, AFieldWithoutLookUpSettingsOpensTheCommonPhrasesToo)
{
    EditLevel("Y1");
    Answers().Push(TPickKind::Phrase, "12");
    PressF2(Form(), "edUDF51");
    EXPECT_EQ(Answers().Pending(TPickKind::Phrase), 0u);
    // The phrase is text, and the numeric field turns "12" into 12.0.
    EXPECT_EQ(Field("UDF51")->AsFloat(), 12.0);
}

TEST_F(UDFLookup, NothingOpensForAnUnknownLinkOrACancelledPick)
{
    EditLevel("Y1");
    Field("UDF03")->SetAsString("kept");
    PressF2(Form(), "edUDF03");
    // A broken link does not fall back to the common phrases.
    EXPECT_TRUE(Answers().Prompts.empty());
    EXPECT_EQ(Field("UDF03")->AsString(), "kept");

    Field("UDF01")->SetAsString("kept");
    // An empty Variant stands for a cancelled window.
    Answers().Push(TPickKind::Row, Variant());
    PressF2(Form(), "edUDF01");
    EXPECT_EQ(Field("UDF01")->AsString(), "kept");
}

TEST_F(UDFLookup, NothingOpensWhileTheRecordIsOnlyBrowsed)
{
    // Locate only moves to the record. Without EditLevel the dataset stays in dsBrowse.
    ASSERT_TRUE(Main()->Locate("MK001", "Y1", {}));
    Answers().Push(TPickKind::Phrase, "合格");
    PressF2(Form(), "edUDF02");
    // The answer is still queued, so no window asked for it. TearDown clears it.
    EXPECT_EQ(Answers().Pending(TPickKind::Phrase), 1u);
    EXPECT_EQ(Main()->State(), dsBrowse);
}
