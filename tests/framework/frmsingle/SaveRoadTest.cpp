// The save road of the single-table form: keep-on-add, back to browse, a refused apply, and the host's
// add-with-values and edit-with-values dialog modes.
#include "SingleFormWorld.h"

#include "platform/ui/Forms.h"

PUBLISHED(TdmLevelsSingle, TdmSingle)
{
}

PUBLISHED(TfrmLevelsSingle, TfrmSingle)
{
}

TEST_F(SingleForm, SavingANewRecordWithKeepOnAddStartsTheNextOne)
{
    OpenAll();
    Form().IsKeepOnAdd = true;
    ASSERT_TRUE(Form().Add(true));
    Main()->FieldByName("MK001")->SetAsString("Y7");
    Main()->FieldByName("MK002")->SetAsString("level seven");
    ASSERT_TRUE(Form().Save());
    EXPECT_EQ(ServerCount("Y7"), 1);
    EXPECT_EQ(Form().State, esInsert);
    EXPECT_EQ(Main()->State(), dsInsert);
    EXPECT_FALSE(Form().SaveFailed);
}

TEST_F(SingleForm, SavingANewRecordWithoutKeepOnAddReturnsToBrowse)
{
    OpenAll();
    Form().IsKeepOnAdd = false;
    ASSERT_TRUE(Form().Add(true));
    Main()->FieldByName("MK001")->SetAsString("Y8");
    Main()->FieldByName("MK002")->SetAsString("level eight");
    ASSERT_TRUE(Form().Save());
    EXPECT_EQ(Form().State, esBrowse);
    EXPECT_EQ(ServerCount("Y8"), 1);
}

TEST_F(SingleForm, SavingAnEditReturnsToBrowseEvenWithKeepOnAdd)
{
    OpenAll();
    Form().IsKeepOnAdd = true;
    ASSERT_TRUE(Form().Edit());
    Main()->FieldByName("MK002")->SetAsString("renamed");
    ASSERT_TRUE(Form().Save());
    EXPECT_EQ(Form().State, esBrowse);
    EXPECT_EQ(Main()->State(), dsBrowse);
    EXPECT_EQ(ServerText("Y1"), "renamed");
}

TEST_F(SingleForm, ARefusedApplyShowsTheSaveErrorAndStaysInEditing)
{
    OpenAll();
    ASSERT_TRUE(Form().Add(true));
    Main()->FieldByName("MK001")->SetAsString("Y1"); // already on the server
    Main()->FieldByName("MK002")->SetAsString("duplicate");
    EXPECT_FALSE(Form().Save());
    EXPECT_TRUE(LastShownIs("E", "000008")) << LastShown().Text;
    EXPECT_EQ(Form().State, esInsert);
    EXPECT_TRUE(Main()->State() == dsEdit || Main()->State() == dsInsert);
    EXPECT_TRUE(Form().SaveFailed);
    EXPECT_EQ(ServerText("Y1") == "duplicate", false);
}

TEST_F(SingleForm, OpenModeSevenAddsWithTheHostsValuesAndClosesWithResultOne)
{
    OpenAll();
    Form().OpenMode = 7;
    Variant values = VarArrayCreate({0, 1, 0, 1}, varVariant);
    values.Put({0, 0}, AnsiString("MK001"));
    values.Put({1, 0}, AnsiString("Y9"));
    values.Put({0, 1}, AnsiString("MK002"));
    values.Put({1, 1}, AnsiString("from the host"));
    Form().HostValues = values;
    Form().AfterShow();
    ASSERT_EQ(Form().State, esInsert);
    EXPECT_TRUE(Form().OpenedWithValues);
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y9");
    EXPECT_EQ(Main()->FieldByName("MK002")->AsString(), "from the host");
    ASSERT_TRUE(Form().Save());
    EXPECT_EQ(Form().CloseResult, 1);
}

TEST_F(SingleForm, OpenModeEightWritesTheHostsValuesIntoTheEditedRecord)
{
    OpenAll();
    Form().OpenMode = 8;
    Variant values = VarArrayCreate({0, 1, 0, 0}, varVariant);
    values.Put({0, 0}, AnsiString("MK002"));
    values.Put({1, 0}, AnsiString("edited by the host"));
    Form().HostValues = values;
    Form().AfterShow();
    ASSERT_EQ(Form().State, esEdit);
    EXPECT_EQ(Main()->FieldByName("MK002")->AsString(), "edited by the host");
    EXPECT_TRUE(Main()->Modified());
    ASSERT_TRUE(Form().Save()); // the apply answered no errors: the value reached the server
    EXPECT_EQ(Form().CloseResult, 1);
}

TEST_F(SingleForm, OpenModeOneStartsANewRecordAndModeThreeAnEdit)
{
    OpenAll();
    Form().OpenMode = 1;
    Form().AfterShow();
    EXPECT_EQ(Form().State, esInsert);
    ASSERT_TRUE(Form().Cancel(false));
    OpenAll();
    Form().OpenMode = 3;
    Form().AfterShow();
    EXPECT_EQ(Form().State, esEdit);
}

TEST_F(SingleForm, ClosingOutsideTheHostsDialogModesGivesResultTwo)
{
    TCloseAction action = caHide;
    Form().FormCloseSingle(nullptr, action);
    EXPECT_EQ(action, caFree);
    EXPECT_EQ(Form().CloseResult, 2);
}
