// Entering levels and their lot-size ranges: the defaults of a new level and a new range, the checks of a
// range while it is typed and when it is posted, the level code check, and the save of a new level.
#include "LevelWindow.h"

TEST_F(LevelWindow, NewLevelStartsAsY1)
{
    NewLevel(nullptr);
    EXPECT_EQ(Dm().cdsMainMK001->AsString(), "Y1");
    EXPECT_EQ(Form().cboMK001->Text(), "Y1.化学及一般药");
}

TEST_F(LevelWindow, NewRangeContinuesTheLastOne)
{
    NewLevel("X1");
    Lines()->Append();
    EXPECT_EQ(Dm().cdsBody1ML002->AsFloat(), 1);
    EXPECT_EQ(Dm().cdsBody1ML003->AsFloat(), 2);
    Lines()->Cancel();

    ASSERT_TRUE(AddRange(1, 100));
    Lines()->Append();
    EXPECT_EQ(Dm().cdsBody1ML002->AsFloat(), 101);
    EXPECT_EQ(Dm().cdsBody1ML003->AsFloat(), 102);
}

TEST_F(LevelWindow, RangeBoundsMustBeAboveZero)
{
    struct BoundCase {
        const char* Field;
        double Value;
    };
    const BoundCase cases[] = {{"ML002", 0}, {"ML003", -5}, {"ML003", 0}};
    NewLevel("X1");
    for (const BoundCase& c : cases) {
        Lines()->Append();
        TField* field = Lines()->FieldByName(c.Field);
        const double before = field->AsFloat();
        EXPECT_TRUE(Refused([&] { field->SetAsFloat(c.Value); })) << c.Field << " " << c.Value;
        EXPECT_EQ(Codes().back(), "E/100006");
        EXPECT_EQ(field->AsFloat(), before);
        Lines()->Cancel();
    }
}

TEST_F(LevelWindow, SameRangeTwiceInOneLevelIsRefusedButAnotherLevelMayHaveIt)
{
    NewLevel("X1");
    // Y1 has the range 1 to 3 already.
    ASSERT_TRUE(AddRange(1, 3));
    EXPECT_FALSE(Shown("E/000014"));

    Lines()->Append();
    Dm().cdsBody1ML003->SetAsFloat(3);
    EXPECT_TRUE(Refused([&] { Dm().cdsBody1ML002->SetAsFloat(1); }));
    EXPECT_EQ(Codes().back(), "E/000014");
    EXPECT_EQ(Dm().cdsBody1ML002->AsFloat(), 4);
}

TEST_F(LevelWindow, StartNotBelowEndIsRefusedWhenTheLineIsPosted)
{
    NewLevel("X1");
    Lines()->Append();
    Dm().cdsBody1ML004->SetText("批量");
    // Typing a start equal to the end passes; the post refuses it.
    EXPECT_FALSE(Refused([&] { Dm().cdsBody1ML002->SetAsFloat(2); }));
    EXPECT_TRUE(Codes().empty());
    EXPECT_TRUE(Refused([&] { Lines()->Post(); }));
    EXPECT_EQ(Codes().back(), "E/100083");
    EXPECT_EQ(Lines()->State(), dsInsert);

    Dm().cdsBody1ML003->SetAsFloat(5);
    EXPECT_FALSE(Refused([&] { Lines()->Post(); }));
}

TEST_F(LevelWindow, ExistingLevelCodeIsRefusedOnlyForANewLevel)
{
    NewLevel("Y2");
    EXPECT_TRUE(Refused([&] { Main()->Post(); }));
    EXPECT_EQ(Codes().back(), "E/000002");
    EXPECT_EQ(Main()->State(), dsInsert);
    ASSERT_TRUE(Form().Cancel(false));
    ASSERT_TRUE(Form().OpenMain(Main(), "", "MK001"));
    ForgetCodes();

    ASSERT_TRUE(Main()->Locate("MK001", "Y2", {}));
    ASSERT_TRUE(Form().Edit());
    Dm().cdsMainMK002->SetAsString("中药材及饮片");
    EXPECT_FALSE(Refused([&] { Main()->Post(); }));
    EXPECT_FALSE(Shown("E/000002"));
}

TEST_F(LevelWindow, SavedLevelKeepsItsRangesWithTheStoredFormula)
{
    NewLevel("X3");
    Dm().cdsMainMK002->SetAsString("计量");
    ASSERT_TRUE(AddRange(1, 100, "批量*2"));
    ASSERT_TRUE(AddRange(101, 500, "SQRT(批量)"));
    Form().IsKeepOnAdd = false;
    ASSERT_TRUE(Form().Save());
    EXPECT_EQ(Form().State, esBrowse);

    ASSERT_TRUE(Form().OpenMain(Main(), "", "MK001"));
    ASSERT_TRUE(Main()->Locate("MK001", "X3", {}));
    EXPECT_EQ(Lines()->RecordCount(), 2);
    ASSERT_TRUE(GoToRange(101));
    EXPECT_EQ(Dm().cdsBody1ML001->AsString(), "X3");
    EXPECT_EQ(Dm().cdsBody1ML003->AsFloat(), 500);
    EXPECT_EQ(Dm().cdsBody1ML004->AsString(), "SQRT([N] )");
    EXPECT_EQ(Dm().cdsBody1ML004->Text(), "SQRT(批量)");
}

TEST_F(LevelWindow, TheShownWindowListsTheLevelsRangesAndCountsThem)
{
    Form().Show();
    Application->ProcessMessages();
    EXPECT_TRUE(Form().gdBody1->Showing());
    EXPECT_EQ(Form().Status->Panels()->Items(2)->Text(), "单身笔数");
    EXPECT_EQ(Form().Status->Panels()->Items(3)->Text(), "1/3");
    Main()->Next();
    EXPECT_EQ(Form().Status->Panels()->Items(3)->Text(), "1/" + IntToStr(Lines()->RecordCount()));
}

TEST_F(LevelWindow, ACountWiderThanItsPanelWidensItAndThePanelsAfterItStayInPlace)
{
    Form().Show();
    Application->ProcessMessages();
    TStatusPanels* panels = Form().Status->Panels();
    const auto serverPanelLeft = [&] {
        Integer left = 0;
        for (Integer i = 0; i < 4; ++i)
            left += panels->Items(i)->Width();
        return left;
    };
    const Integer before = serverPanelLeft();
    const Integer countWidth = panels->Items(3)->Width();

    Form().SetStatusPanelText(3, "999999/1000003");
    EXPECT_EQ(panels->Items(3)->Text(), "999999/1000003");
    TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas()->Font()->Assign(Form().Status->Font());
    EXPECT_GT(panels->Items(3)->Width(), measure.Canvas()->TextWidth("999999/1000003"));
    EXPECT_GT(panels->Items(3)->Width(), countWidth);
    EXPECT_EQ(serverPanelLeft(), before);

    Form().SetStatusPanelText(3, "1/3");
    EXPECT_EQ(panels->Items(3)->Text(), "1/3");
    EXPECT_EQ(serverPanelLeft(), before);
}
