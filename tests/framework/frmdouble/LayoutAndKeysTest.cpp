// The body's place under the header pages, its counts and key texts in the status bar, Enter and Ctrl+Down
// moving to the lines and Ctrl+Del emptying them.
#include "DoubleFormWorld.h"

#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/WinUser.h"

namespace {

// Index counts from zero: the tests here read the key texts at 1, the caption of the count at 2
// and the count itself at 3.
AnsiString Panel(TfrmDouble& form, Integer index)
{
    return form.Status->Panels()->Items(index)->Text();
}

} // namespace

TEST_F(DoubleForm, StatusBarCountsTheLinesUnderTheHeaderPagesAndTheHeadersOnTheBrowsePage)
{
    OpenAll();
    // Five lines, so that the second one must read "2/5" in the status bar.
    AddLevel("X5", {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}});
    Locate("X5");
    Form().pgHead->SetActivePage(Form().tbsHead1);
    Form().pgHeadChange(Form().pgHead);
    Body()->First();
    Body()->Next();
    Form().pgHeadChange(Form().pgHead);
    EXPECT_EQ(Panel(Form(), 2), "单身笔数");
    EXPECT_EQ(Panel(Form(), 3), "2/5");
    EXPECT_TRUE(Form().pgBody->Visible());
    EXPECT_EQ(Form().pgHead->Align(), alTop);

    // On the browse page the body pages are hidden and the header pages fill the client area;
    // under a header page they are docked at the top to leave room for the lines.
    Form().pgHead->SetActivePage(Form().tbsBrowse);
    Form().pgHeadChange(Form().pgHead);
    EXPECT_EQ(Panel(Form(), 2), "单头笔数");
    EXPECT_FALSE(Form().pgBody->Visible());
    EXPECT_EQ(Form().pgHead->Align(), alClient);
}

TEST_F(DoubleForm, StatusBarShowsTheKeyTextsOfTheCurrentLine)
{
    // The field names are set before the controls are built from them. The values follow the order
    // of the names with one blank between them: ML002 is 1 and ML003 is 3 in the first line of Y1,
    // which gives "1 3 " and then ML004.
    Form().StatusKeyFieldNames = "ML002,ML003,ML004";
    Form().BuildStatusKeyControls();
    OpenAll();
    Locate("Y1");
    Body()->First();
    Form().ShowKeyInStatusBar();
    EXPECT_EQ(Panel(Form(), 1), "1 3 " + Body()->FieldByName("ML004")->Text());
}

TEST_F(DoubleForm, EnterInTheLastHeaderControlMovesToTheFirstColumnOfTheBody)
{
    auto* level = TDBEdit::Create(&Form());
    level->SetName("edMK001");
    level->SetParent(Form().tbsHead1);
    level->SetDataSource(Dm()->dsMain);
    level->SetDataField("MK001");
    Form().gdBody1->SetFixedDataCols(0); // as the program's body grid
    Form().Show();
    OpenAll();
    ASSERT_TRUE(Form().Add(true));
    // Enter leaves the header only from the control named here, so the edit created above is made
    // the last one.
    Form().LastControl = level;
    Main()->FieldByName("MK001")->SetAsString("X9");
    level->SetFocus();
    char key = '\r';
    // The handler takes the key by reference; 0 afterwards means it was used up and goes no
    // further.
    Form().FormKeyPress(nullptr, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Form().State, esInsert) << "moving to the body does not save";
    EXPECT_EQ(Form().ActiveControl(), Form().gdBody1);
    EXPECT_EQ(Form().pgBody->ActivePage(), Form().tbsBody1);
    EXPECT_EQ(Form().gdBody1->SelectedField(), Body()->Fields()->Fields(0));
    EXPECT_EQ(Body()->State(), dsInsert) << "an empty body starts its first line";

    // Inside the grid Enter is the grid's own.
    key = '\r';
    Form().FormKeyPress(nullptr, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Form().State, esInsert);
}

TEST_F(DoubleForm, CtrlDownGoesToTheBodyInAnyState)
{
    Form().Show();
    OpenAll();
    Form().pgHead->SetActivePage(Form().tbsHead1);
    Form().pgHeadChange(Form().pgHead);
    // The first pass runs in browse state and the second in edit. The focus moves in both, while
    // the grid is writable in the second only.
    for (const bool editing : {false, true}) {
        if (editing) {
            ASSERT_TRUE(Form().Edit());
        }
        // Without this the second pass could succeed on the focus the first one left in the grid.
        Form().SetActiveControl(nullptr);
        Word key = VK_DOWN;
        Form().FormKeyDown(nullptr, key, {ssCtrl});
        EXPECT_EQ(key, 0) << editing;
        EXPECT_EQ(Form().ActiveControl(), Form().gdBody1) << editing;
        EXPECT_EQ(Form().gdBody1->ReadOnly(), !editing);
    }
}

TEST_F(DoubleForm, CtrlDelAsksAndDeletesEveryLineOnlyWhenConfirmed)
{
    OpenAll();
    Locate("Y2");
    ASSERT_TRUE(Form().Edit());
    // Cancel comes first because OK empties the body: the three lines of Y2 are still there after
    // the first pass and gone after the second.
    for (const bool confirmed : {false, true}) {
        Script().Clear();
        Script().Answer(confirmed ? mrOk : mrCancel);
        Word key = VK_DELETE;
        Form().gdBody1KeyDown(Form().gdBody1, key, {ssCtrl});
        EXPECT_EQ(key, 0) << confirmed;
        EXPECT_TRUE(Showed("C/000005")) << confirmed;
        EXPECT_EQ(Body()->RecordCount(), confirmed ? 0 : 3) << confirmed;
    }
    // Policy 0 lets a document without lines be saved. The server's lines are read only after this
    // save, which is what carries the deletions there.
    Form().EmptyBodyPolicy = 0;
    ASSERT_TRUE(Form().Save());
    EXPECT_TRUE(ServerLines("Y2").empty());
}

TEST_F(DoubleForm, CtrlDelInBrowseStateDoesNothing)
{
    OpenAll();
    Word key = VK_DELETE;
    Form().gdBody1KeyDown(Form().gdBody1, key, {ssCtrl});
    // The key keeps its value, so the handler has not used it up.
    EXPECT_EQ(key, VK_DELETE);
    EXPECT_TRUE(Script().Shown().empty());
}
