/*
 * Checks how the user-defined fields of the level form get their captions, bindings, places and
 * hints. A test writes its label rows and screen settings first, because Start() runs the form's
 * start-up on what the databases hold by then. It then finds the controls by name, "ed" or "cbo"
 * plus the field name, and compares them with the fields of the main dataset.
 */
#include "UDFWorld.h"

#include "platform/ui/ComCtrls.h"

TEST_F(UDFForm, LabelsTheEditorsFromTheUserDefinedFieldTable)
{
    AddLabel("UDF01", "客户批号", "Customer lot");
    AddLabel("UDF51", "容差", "Tolerance");
    Start();

    struct LabelCase {
        const char* Field;
        const char* Label;
    };
    // Fields without a label row count the user-defined fields found so far, in the order of their numbers.
    const LabelCase cases[] = {{"UDF01", "客户批号"}, {"UDF02", "自定义项2"}, {"UDF03", "自定义项3"},
                               {"UDF51", "容差"},     {"UDF52", "自定义项5"}, {"UDF53", "自定义项6"}};
    // UDF51 is the fourth field found, after UDF01 to UDF03, so UDF52 counts as the fifth and is
    // called 自定义项5.
    for (const LabelCase& c : cases) {
        TField* field = Field(c.Field);
        TVkBtnDBEdit* edit = Edit((AnsiString("ed") + c.Field).c_str());
        ASSERT_NE(edit, nullptr) << c.Field;
        EXPECT_EQ(field->DisplayLabel(), c.Label) << c.Field;
        EXPECT_EQ(edit->Caption(), c.Label) << c.Field;
        EXPECT_EQ(edit->Field(), field) << c.Field;
        EXPECT_EQ(edit->DataSource(), Form().SingleModule()->dsMain) << c.Field;
        EXPECT_FALSE(field->Visible()) << c.Field << " shows in the editor, not in the grids";
    }
}

TEST_F(UDFForm, AnEditorWithoutItsFieldStaysUnboundWithItsDesignCaption)
{
    Start();
    TVkBtnDBEdit* edit = Edit("edUDF04");
    // The data module creates UDF01 to UDF03 and UDF51 to UDF53 only, so edUDF04 finds no field to
    // bind to.
    EXPECT_EQ(edit->Field(), nullptr);
    EXPECT_EQ(edit->DataField(), "");
    EXPECT_EQ(edit->Caption(), "自定义项4");
}

TEST_F(UDFForm, TheComboBoxOfAFieldIsBoundAndMovedOutOfSight)
{
    AddLabel("UDF02", "产地", "Origin");
    Start();
    auto* combo = dynamic_cast<TVkDBComboBox*>(Form().FindComponent("cboUDF02"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->Field(), Field("UDF02"));
    // The combo box stays bound and labelled but lies left of the visible area.
    EXPECT_EQ(combo->Left(), -1000);
    EXPECT_EQ(combo->Caption(), "产地");
    auto* unbound = dynamic_cast<TVkDBComboBox*>(Form().FindComponent("cboUDF04"));
    EXPECT_EQ(unbound->Field(), nullptr);
    EXPECT_NE(unbound->Left(), -1000);
}

TEST_F(UDFForm, EditorsShowOnlyWhereTheScreenCustomisationPlacesThem)
{
    AddLabel("UDF01", "客户批号", "Customer lot");
    SetScreenFormat("<Component ID=\"edUDF01\"><Parent>tbsHead1</Parent><DCVisible>Y</DCVisible></Component>");
    Start();
    TVkBtnDBEdit* placed = Edit("edUDF01");
    EXPECT_TRUE(placed->Visible());
    EXPECT_EQ(placed->Parent(), Form().tbsHead1);
    EXPECT_EQ(placed->Caption(), "客户批号");
    // The settings hold no Component entry for this editor, so it stays hidden.
    EXPECT_FALSE(Edit("edUDF02")->Visible());
    EXPECT_FALSE(Edit("edUDF51")->Visible());
    EXPECT_FALSE(Form().tbsUDF->TabVisible());
}

TEST_F(UDFForm, HintsNameTheLinkedLookUpOrTheCommonPhrases)
{
    AddLabel("UDF01", "客户批号", "Customer lot");
    SetScreenFormat("<Component ID=\"edUDF01\"><DataSource>KUDMB</DataSource></Component>"
                    "<Component ID=\"edUDF02\"><DataSource>Custom</DataSource></Component>");
    Start();
    // Hints are built from the captions and screen settings, so this call comes after Start().
    Form().SetUDFHints();
    EXPECT_EQ(Edit("edUDF01")->ButtonHint(), "客户批号查询");
    EXPECT_EQ(Edit("edUDF01")->Hint(), "[F2]客户批号查询");
    EXPECT_EQ(Edit("edUDF02")->ButtonHint(), "常用语查询");
    // UDF51 has no entry in the settings and gets the same hint as a Custom field.
    EXPECT_EQ(Edit("edUDF51")->Hint(), "[F2]常用语查询");
}
