// The tool images and buttons of the level, the commands whose facilities come with later levels, the combo
// boxes that become required outside the GB interface and Enter in radio groups and on the head grid.
#include "SingleFormWorld.h"

#include "controls/VktEdit.h"
#include "foundation/CodeConverter.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/graphics/ImgList.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace {

Integer BarIndex(TToolBar* bar, const TToolButton* button)
{
    for (Integer i = 0; i < bar->ButtonCount(); ++i)
        if (bar->Buttons(i) == button)
            return i;
    return -1;
}

} // namespace

TEST_F(SingleForm, TheLevelsToolImagesFollowTheBaseImagesAndItsButtonsFollowCancel)
{
    TImageList* images = Form().ImageList1;
    ASSERT_EQ(Form().imgSingle->Count(), 2);
    // Save and cancel have their glyphs at 10 and 11; the calculator and the colour filter come after.
    EXPECT_GE(images->Count(), 14);
    EXPECT_EQ(Form().btnOK->ImageIndex(), 10);
    EXPECT_EQ(Form().btnCancel->ImageIndex(), 11);
    const Integer first = images->Count() - 2;
    EXPECT_GE(first, 12);
    EXPECT_EQ(Form().CalculatorButton->ImageIndex(), first);
    EXPECT_EQ(Form().ColorFilterButton->ImageIndex(), first + 1);
    EXPECT_EQ(Form().ColorFilterButton->Style(), tbsDropDown);
    EXPECT_EQ(Form().ColorFilterButton->DropdownMenu(), Form().pmColorCondition);
    const Integer cancel = BarIndex(Form().ToolBar1, Form().btnCancel);
    EXPECT_EQ(BarIndex(Form().ToolBar1, Form().ColorFilterButton), cancel + 1);
    EXPECT_EQ(BarIndex(Form().ToolBar1, Form().CalculatorButton), cancel + 2);
}

TEST_F(SingleForm, ShowingHidesTheColourFilterAndNamesBothButtons)
{
    Form().Show();
    EXPECT_FALSE(Form().ColorFilterButton->Visible());
    EXPECT_TRUE(Form().CalculatorButton->Visible());
    EXPECT_EQ(Form().ColorFilterButton->Hint(), "颜色筛选");
    EXPECT_EQ(Form().CalculatorButton->Hint(), "计算器");
    Form().Hide();
}

TEST_F(SingleForm, OutsideTheGbInterfaceBoundComboBoxesBecomeRequiredFields)
{
    struct TCase {
        const char* Name;
        const char* Field;
        bool Visible, Enabled, ReadOnly;
    } const combos[] = {
        {"cboLevel", "MK001", true, true, false},   // taken
        {"cboUDFExtra", "MODIFIER", true, true, false}, // the user-defined fields keep to themselves
        {"cboHidden", "CREATOR", false, true, false},
        {"cboDisabled", "USR_GROUP", true, false, false},
        {"cboReadOnly", "COMPANY", true, true, true},
        {"cboRemark", "MK002", true, true, false}, // already required: not repeated
    };
    for (const TCase& c : combos) {
        auto* combo = TwwDBComboBox::Create(&Form());
        combo->SetName(c.Name);
        combo->SetParent(Form().tbsHead1);
        combo->SetDataSource(Form().Dm()->dsMain);
        combo->SetDataField(c.Field);
        combo->SetVisible(c.Visible);
        combo->SetEnabled(c.Enabled);
        combo->SetReadOnly(c.ReadOnly);
    }
    Form().RequiredFields = "cdsMain:MK002";
    Form().CollectComboFields();
    EXPECT_EQ(Form().RequiredFields, "cdsMain:MK002");

    Form().VkConverter->UICodePage = "950";
    Form().CollectComboFields();
    EXPECT_EQ(Form().RequiredFields, "cdsMain:MK002,MK001");
}

TEST_F(SingleForm, EnterInARadioGroupTurnsThePageAfterThePagesLastGroupElseMovesOn)
{
    TTabSheet* second = AddEntryPage("tbsHead2", 1);
    auto group = [&](const char* name, Integer top) {
        auto* result = TRadioGroup::Create(&Form());
        result->SetName(name);
        result->SetParent(Form().tbsHead1);
        result->SetBounds(8, top, 200, 60);
        result->Items()->Add("Y");
        result->Items()->Add("N");
        return result;
    };
    TRadioGroup* inner = group("rgInner", 8);
    TRadioGroup* last = group("rgLast", 80);
    auto* onSecond = TEdit::Create(&Form());
    onSecond->SetName("edSecond");
    onSecond->SetParent(second);
    Form().Show();
    OpenAll();
    Form().InitContext();
    ASSERT_GE(Form().PageEndControls()->IndexOf("rgLast"), 0);
    ASSERT_TRUE(Form().Edit());

    inner->Buttons(0)->SetFocus();
    char key = '\r';
    Form().FormKeyPressSingle(nullptr, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Form().pgHead->ActivePage(), Form().tbsHead1);
    EXPECT_FALSE(inner->Buttons(0)->Focused());

    last->Buttons(1)->SetFocus();
    key = '\r';
    Form().FormKeyPressSingle(nullptr, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Form().pgHead->ActivePage(), second);
    ASSERT_TRUE(Form().Cancel(false));
    Form().Hide();
}

TEST_F(SingleForm, EnterOnTheHeadGridOpensTheFirstPage)
{
    Form().Show();
    OpenAll();
    Form().pgHead->SetActivePage(Form().tbsBrowse);
    Form().gdHead->SetFocus();
    Word key = VK_RETURN;
    Form().FormKeyDownSingle(nullptr, key, {});
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Form().pgHead->ActivePage(), Form().tbsHead1);
    Form().Hide();
}

TEST_F(SingleForm, SpaceTogglesTheSelectionOnlyOnTheSelectionColumnAndRefreshesTheToolBar)
{
    OpenAll();
    TField* selection = Main()->FindField(TdmSingle::MultiSelectedName);
    ASSERT_NE(selection, nullptr);
    struct TCase {
        TField* Column;
        bool Selected;
        bool ReadOnly;
    } const cases[] = {
        {Main()->FieldByName("MK001"), false, true},
        {selection, true, false},
        {selection, false, false},
    };
    for (const TCase& c : cases) {
        // Shown while batch printing is possible; the test needs no print program for that.
        Form().Dm()->SetMultiSelectVisible(true);
        Form().gdHead->SetSelectedField(c.Column);
        Form().gdHeadColEnter(Form().gdHead);
        EXPECT_EQ(Form().gdHead->ReadOnly(), c.ReadOnly) << c.Column->FieldName();
        Form().btnOK->SetEnabled(true); // stale: the refresh puts it right
        Word key = VK_SPACE;
        Form().gdHead->OnKeyDown(Form().gdHead, key, {});
        EXPECT_EQ(Form().gdHead->CurrentRowSelected(), c.Selected) << c.Column->FieldName();
        EXPECT_FALSE(Form().btnOK->Enabled());
    }
}

// The grid draws the column's check box from the field's text (the browse page's golden screen shows it).
TEST_F(SingleForm, TheSelectionColumnIsACheckBoxOnTheHeadGridCheckedByTheRecordsSelection)
{
    OpenAll();
    Form().Dm()->SetMultiSelectVisible(true);
    AnsiString type;
    AnsiString parameters;
    ASSERT_TRUE(Form().gdHead->GetControlType(TdmSingle::MultiSelectedName, type, parameters));
    EXPECT_EQ(type, "CheckBox");
    EXPECT_EQ(parameters, "Y;N");
    TField* selection = Main()->FindField(TdmSingle::MultiSelectedName);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->Text(), "N");
    Form().gdHead->SetSelectedField(selection);
    Form().gdHeadColEnter(Form().gdHead);
    Word key = VK_SPACE;
    Form().gdHead->OnKeyDown(Form().gdHead, key, {});
    ASSERT_TRUE(Form().gdHead->CurrentRowSelected());
    EXPECT_EQ(selection->Text(), "Y");
}

TEST_F(SingleForm, TheUserDefinedFieldPageHoldsItsInvisibleCaptionedEditors)
{
    struct TCase {
        const char* Name;
        const char* Caption;
    } const cases[] = {
        {"edUDF01", "自定义项1"}, {"edUDF12", "自定义项12"}, {"edUDF51", "自定义项13"},
        {"edUDF62", "自定义项24"}, {"cboUDF01", "自定义项1"}, {"cboUDF12", "自定义项12"},
    };
    for (const TCase& c : cases) {
        auto* control = dynamic_cast<TWinControl*>(Form().FindComponent(c.Name));
        ASSERT_NE(control, nullptr) << c.Name;
        EXPECT_EQ(control->Parent(), Form().tbsUDF) << c.Name;
        EXPECT_FALSE(control->Visible()) << c.Name;
        EXPECT_EQ(GetStrProp(control, "Caption"), c.Caption) << c.Name;
    }
    EXPECT_EQ(Form().cboUDF[11]->Style(), csDropDownList);
}
