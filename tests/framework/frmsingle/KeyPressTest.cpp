// Enter and the calculator keys while entering a record.
#include "SingleFormWorld.h"

#include "platform/dbctrls/DBCtrls.h"

namespace {

TDBEdit* FieldEdit(TfrmLevelsSingle& form, TWinControl* parent, const char* field)
{
    auto* edit = TDBEdit::Create(&form);
    edit->SetName(AnsiString("ed") + field);
    edit->SetParent(parent);
    edit->SetDataSource(form.Dm()->dsMain);
    edit->SetDataField(field);
    return edit;
}

} // namespace

TEST_F(SingleForm, EnterOnTheLastControlSavesAndElsewhereMovesOn)
{
    TDBEdit* level = FieldEdit(Form(), Form().tbsHead1, "MK001");
    TDBEdit* remark = FieldEdit(Form(), Form().tbsHead1, "MK002");
    Form().Show();
    OpenAll();
    Form().IsKeepOnAdd = false;
    Form().LastControl = remark;
    ASSERT_TRUE(Form().Add(true));
    Main()->FieldByName("MK001")->SetAsString("X3");
    level->SetFocus();
    char key = '\r';
    Form().FormKeyPressSingle(nullptr, key);
    EXPECT_EQ(Form().State, esInsert);
    remark->SetFocus();
    key = '\r';
    Form().FormKeyPressSingle(nullptr, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Form().State, esBrowse);
    EXPECT_EQ(ServerCount("X3"), 1);
}

TEST_F(SingleForm, PlusInATextFieldIsAnOrdinaryCharacter)
{
    TDBEdit* remark = FieldEdit(Form(), Form().tbsHead1, "MK002");
    Form().Show();
    OpenAll();
    ASSERT_TRUE(Form().Edit());
    remark->SetFocus();
    char key = '+';
    Form().FormKeyPressSingle(nullptr, key);
    EXPECT_EQ(key, '+');
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(SingleForm, PlusInANumericFieldOpensTheCalculatorInsteadOfTyping)
{
    TDBEdit* flag = FieldEdit(Form(), Form().tbsHead1, "FLAG");
    Form().Show();
    OpenAll();
    ASSERT_TRUE(Form().Edit());
    const AnsiString before = Main()->FieldByName("FLAG")->AsString();
    flag->SetFocus();
    for (char typed : {'+', '*', '/'}) {
        char key = typed;
        Form().FormKeyPressSingle(nullptr, key);
        EXPECT_EQ(key, 0) << typed;
    }
    // No calculator answers here: the field keeps its value.
    EXPECT_EQ(Main()->FieldByName("FLAG")->AsString(), before);
}
