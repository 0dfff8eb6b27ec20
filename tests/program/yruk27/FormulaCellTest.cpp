// A range's formula: shown in its display form, stored in its stored form, edited in the formula dialog by
// F2 while the level is being edited (only shown while it is browsed), and never cut to the field's size.
#include "LevelWindow.h"

#include "platform/ui/Input.h"

namespace {

// A display formula whose stored form is longer than ML004 holds: 45 terms of the lot size.
AnsiString LongFormula()
{
    AnsiString display = "批量";
    for (int i = 1; i < 45; ++i)
        display += "+批量";
    return display;
}

} // namespace

TEST_F(LevelWindow, DisplayTextIsStoredInTheStoredForm)
{
    NewLevel("X1");
    ASSERT_TRUE(AddRange(1, 100, "批量*2"));
    EXPECT_EQ(Dm().cdsBody1ML004->AsString(), "[N] * 2");
    EXPECT_EQ(Dm().cdsBody1ML004->Text(), "批量 * 2");
    EXPECT_EQ(Dm().cdsBody1ML004->DisplayText(), "批量 * 2");
}

TEST_F(LevelWindow, F2OnTheFormulaCellOpensTheDialogAndWritesBackItsStoredForm)
{
    NewLevel("X1");
    ASSERT_TRUE(AddRange(1, 100, "批量*2"));
    Form().gdBody1->SetSelectedField(Dm().cdsBody1ML004);
    AnsiString shown;
    Script().Act([&shown](TCustomForm& form) {
        auto& dialog = dynamic_cast<TfrmYRUK27DF&>(form);
        shown = dialog.reFormula->Text();
        dialog.btnModi->Click();
        dialog.reFormula->SetText("批量 * 3");
        dialog.btnOK->Click();
        dialog.Close();
    });
    PressF2(Form().gdBody1);
    EXPECT_EQ(shown, "批量 * 2\r\n");
    EXPECT_EQ(Dm().cdsBody1ML004->AsString(), "[N] * 3");
}

TEST_F(LevelWindow, F2InBrowseStateLeavesTheLineAlone)
{
    ASSERT_TRUE(Main()->Locate("MK001", "Y1", {}));
    ASSERT_TRUE(GoToRange(4));
    const Variant flag = Lines()->FieldByName("FLAG")->Value();
    for (TField* field : {static_cast<TField*>(Dm().cdsBody1ML004), static_cast<TField*>(Dm().cdsBody1ML005)}) {
        Form().gdBody1->SetSelectedField(field);
        PressF2(Form().gdBody1);
        PressF2(Form().cboML004G);
        EXPECT_EQ(Lines()->State(), dsBrowse) << field->FieldName();
    }
    EXPECT_FALSE(DialogShown());
    EXPECT_EQ(Lines()->FieldByName("FLAG")->Value(), flag);
    EXPECT_EQ(Dm().cdsBody1ML004->AsString(), "SQRT([N] ) + 1");
}

TEST_F(LevelWindow, F2KeyOnTheFormulaWhileBrowsingShowsItInTheEditorAndWritesNothing)
{
    ASSERT_TRUE(Main()->Locate("MK001", "Y1", {}));
    ASSERT_TRUE(GoToRange(4));
    const Variant flag = Lines()->FieldByName("FLAG")->Value();
    if (!Form().Visible())
        Form().Show();
    Form().pgBody->SetActivePage(Form().tbsBody1);
    Form().gdBody1->SetFocus();
    Form().gdBody1->SetSelectedField(Dm().cdsBody1ML004);
    AnsiString shown;
    bool modifiable = true;
    Script().Act([&](TCustomForm& form) {
        auto& dialog = dynamic_cast<TfrmYRUK27DF&>(form);
        shown = dialog.reFormula->Text();
        modifiable = dialog.btnModi->Enabled();
        dialog.btnModi->Click();
        dialog.Close();
    });
    PressKey(VK_F2);
    EXPECT_TRUE(DialogShown());
    EXPECT_NE(shown.find("SQRT(批量"), AnsiString::npos) << shown;
    EXPECT_FALSE(modifiable);
    EXPECT_EQ(Lines()->State(), dsBrowse);
    EXPECT_EQ(Lines()->FieldByName("FLAG")->Value(), flag);
    EXPECT_EQ(Dm().cdsBody1ML004->AsString(), "SQRT([N] ) + 1");
}

TEST_F(LevelWindow, UnchangedFormulaIsNotWrittenBack)
{
    ASSERT_TRUE(Main()->Locate("MK001", "Y1", {}));
    ASSERT_TRUE(Form().Edit());
    ASSERT_TRUE(GoToRange(4));
    const Variant flag = Lines()->FieldByName("FLAG")->Value();
    Form().gdBody1->SetSelectedField(Dm().cdsBody1ML004);
    Script().Act([](TCustomForm& form) { form.Close(); });
    PressF2(Form().gdBody1);
    EXPECT_TRUE(DialogShown());
    EXPECT_EQ(Lines()->State(), dsBrowse);
    EXPECT_EQ(Lines()->FieldByName("FLAG")->Value(), flag);
}

TEST_F(LevelWindow, FormulaTooLongForTheFieldIsRefusedAndTheOldOneKept)
{
    NewLevel("X1");
    ASSERT_TRUE(AddRange(1, 100, "批量*2"));
    ASSERT_LE(LongFormula().size(), 255u);

    Lines()->Edit();
    EXPECT_TRUE(Refused([&] { Dm().cdsBody1ML004->SetText(LongFormula()); }));
    EXPECT_EQ(Codes().back(), "E/000032");
    EXPECT_EQ(Dm().cdsBody1ML004->AsString(), "[N] * 2");
    Lines()->Post();

    Form().gdBody1->SetSelectedField(Dm().cdsBody1ML004);
    Script().Act([](TCustomForm& form) {
        auto& dialog = dynamic_cast<TfrmYRUK27DF&>(form);
        dialog.btnModi->Click();
        dialog.reFormula->SetText(LongFormula());
        dialog.btnOK->Click();
        dialog.Close();
    });
    PressF2(Form().gdBody1);
    EXPECT_EQ(Codes().back(), "E/000032");
    EXPECT_EQ(Dm().cdsBody1ML004->AsString(), "[N] * 2");
    EXPECT_EQ(Lines()->State(), dsBrowse);
}

TEST_F(LevelWindow, PhrasesGoIntoTheRemarksOnlyWhileEditing)
{
    // The look-up focuses the remark's edit, which needs the window shown.
    Form().Show();
    ASSERT_TRUE(Main()->Locate("MK001", "Y1", {}));
    ASSERT_TRUE(GoToRange(4));
    Answers().Push(TPickKind::Phrase, "按件抽样");
    Form().gdBody1->SetSelectedField(Dm().cdsBody1ML005);
    PressF2(Form().gdBody1);
    PressF2(Form().edMK002);
    EXPECT_EQ(Answers().Pending(TPickKind::Phrase), 1u);

    ASSERT_TRUE(Form().Edit());
    PressF2(Form().gdBody1);
    EXPECT_EQ(Dm().cdsBody1ML005->AsString(), "按件抽样");
    Answers().Push(TPickKind::Phrase, "化学药品");
    PressF2(Form().edMK002);
    EXPECT_EQ(Dm().cdsMainMK002->AsString(), "化学药品");
}
