// The code converter of a BIG5 user interface on a GB system (conversion kind 2): values, forms and dialogs.
#include "CodePageWorld.h"

#include "controls/Aligrid.h"
#include "foundation/CodeConverter.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include <gtest/gtest.h>

namespace {

class Big5Interface : public CodePageWorld {
protected:
    void SetUp() override
    {
        CodePageWorld::SetUp();
        InstallBig5Client();
        form.reset(TForm::Create(nullptr));
        form->SetName("frmLevels");
        form->SetCaption("检验水准");
        converter = TCodeConverter::Create(form.get());
    }

    void TearDown() override
    {
        form.reset();
        CodePageWorld::TearDown();
    }

    template <class T>
    T* Add(const char* name)
    {
        T* control = T::Create(form.get());
        control->SetName(name);
        control->SetParent(form.get());
        return control;
    }

    TComboBox* AddCombo(const char* name, TComboBoxStyle style, Integer itemIndex)
    {
        auto* combo = Add<TComboBox>(name);
        combo->SetStyle(style);
        combo->Items()->SetText("一级\r\n二级\r\n三级\r\n");
        combo->SetItemIndex(itemIndex);
        return combo;
    }

    Owned<TForm> form;
    TCodeConverter* converter = nullptr;
};

} // namespace

TEST_F(Big5Interface, ValuesTranslateByKind)
{
    ASSERT_TRUE(converter->HasTranslator());
    EXPECT_EQ(converter->UIConvertKind, 2);
    EXPECT_EQ(converter->ConvertToUI("检验水准").AsString(), Big5(u"檢驗水準"));
    EXPECT_EQ(converter->ConvertFromUI(Big5(u"檢驗水準")).AsString(), "检验水准");
    const Variant number = converter->Translate(2, 12);
    EXPECT_EQ(VarType(number), varString);
    EXPECT_EQ(number.AsString(), "12");
    EXPECT_TRUE(converter->Translate(2, Variant::Null()).IsNull());
    EXPECT_TRUE(converter->Translate(2, Variant()).IsEmpty());
    EXPECT_EQ(converter->Translate(3, "级").AsString(), "级");
    EXPECT_EQ(converter->TranslateGBToBIG5(""), "");
}

TEST_F(Big5Interface, ArraysTranslateElementWise)
{
    const Variant converted = converter->Translate(2, VarArrayOf({"水准", VarArrayOf({"级别", 5})}));
    EXPECT_EQ(converted[0].AsString(), Big5(u"水準"));
    EXPECT_EQ(converted[1][0].AsString(), Big5(u"級別"));
    EXPECT_EQ(converted[1][1].AsString(), "5");
    Variant grid = VarArrayCreate({0, 1, 0, 0}, varVariant);
    grid.Put({0, 0}, Variant("级"));
    grid.Put({1, 0}, Variant::Null());
    const Variant cells = converter->Translate(2, grid);
    EXPECT_EQ(cells.Get({0, 0}).AsString(), Big5(u"級"));
    EXPECT_TRUE(cells.Get({1, 0}).IsNull());
}

TEST_F(Big5Interface, AFormsTextsAndControlsAreConverted)
{
    auto* label = Add<TLabel>("lblLevel");
    label->SetCaption("检验级别");
    label->SetHint("选择级别");
    auto* edit = Add<TEdit>("edRemark");
    edit->SetText("备用");
    TComboBox* dropDown = AddCombo("cboThird", csDropDown, 2);
    TComboBox* unselected = AddCombo("cboNone", csDropDownList, -1);
    auto* grid = Add<TStringGrid>("sgLevels");
    grid->SetCells(1, 1, "批量");
    auto* menu = TPopupMenu::Create(form.get());
    menu->SetName("pmLevels");

    converter->ConvertForm(form.get(), "", true);

    EXPECT_EQ(form->Caption(), "检验水准"); // the system draws it only on a BIG5 system
    EXPECT_EQ(label->Caption(), Big5(u"檢驗級別"));
    EXPECT_EQ(label->Hint(), Big5(u"選擇級別"));
    EXPECT_EQ(label->Font()->Charset(), CHINESEBIG5_CHARSET);
    EXPECT_EQ(edit->Text(), Big5(u"備用"));
    EXPECT_EQ(dropDown->Items()->Strings(2), Big5(u"三級"));
    EXPECT_EQ(dropDown->ItemIndex(), 2);
    EXPECT_EQ(dropDown->Style(), csOwnerDrawFixed);
    EXPECT_EQ(unselected->ItemIndex(), 0);
    EXPECT_EQ(grid->Cells(1, 1), Big5(u"批量"));
    EXPECT_TRUE(menu->OwnerDraw);
}

TEST_F(Big5Interface, TheAlignedGridIsConvertedWhole)
{
    auto* grid = Add<TStringAlignGrid>("sgAligned");
    grid->SetHint("批量范围");
    grid->SetCells(1, 1, "批量");
    grid->SetHintCell(1, 1, "起始批量");
    grid->GetFontCell(1, 2)->SetCharset(GB2312_CHARSET);
    grid->GetFontCol(2)->SetCharset(GB2312_CHARSET);
    grid->GetFontFixedRow(0)->SetCharset(GB2312_CHARSET);
    TControlInfo* control = grid->GetControlCol(3);
    control->SetKind(ck_picklist);
    control->PickList()->SetText("一级\r\n二级\r\n");

    converter->ConvertForm(form.get(), "", true);

    EXPECT_EQ(grid->Cells(1, 1), Big5(u"批量"));
    EXPECT_EQ(grid->GetHintCell(1, 1), Big5(u"起始批量"));
    EXPECT_EQ(grid->GetHintCell(2, 2), Big5(u"批量範圍")) << "a cell without a hint answers the grid's";
    EXPECT_EQ(grid->GetFontCell(1, 2)->Charset(), CHINESEBIG5_CHARSET);
    EXPECT_EQ(grid->GetFontCol(2)->Charset(), CHINESEBIG5_CHARSET);
    EXPECT_EQ(grid->GetFontFixedRow(0)->Charset(), CHINESEBIG5_CHARSET);
    EXPECT_EQ(grid->GetControlCol(3)->PickList()->Strings(1), Big5(u"二級"));
}

TEST_F(Big5Interface, ExcludedComponentsKeepWhatTheirLinesName)
{
    auto* kept = Add<TLabel>("lblKept");
    kept->SetCaption("级别");
    auto* partly = Add<TLabel>("lblPartly");
    partly->SetCaption("级别");
    partly->SetHint("级别");
    converter->ConvertFormExcept(form.get(), VarArrayOf({"LBLKEPT", VarArrayOf({"lblPartly", "Hint"})}), true);
    EXPECT_EQ(kept->Caption(), "级别"); // the name alone keeps everything
    EXPECT_FALSE(kept->ParentFont());
    EXPECT_EQ(partly->Caption(), Big5(u"級別"));
    EXPECT_EQ(partly->Hint(), "级别");
    EXPECT_FALSE(partly->ParentFont());
}

TEST_F(Big5Interface, TheConverterOfABig5SystemConvertsTheFormCaption)
{
    converter->SysCodePage = "950";
    converter->ConvertFormCaption(form.get(), 0);
    EXPECT_EQ(form->Caption(), Big5(u"檢驗水準"));
}

TEST_F(Big5Interface, MessageDialogsTakeTheOwnersCaption)
{
    EXPECT_EQ(converter->MessageDlg("", mtWarning, mbOKCancel), 0);
    EXPECT_TRUE(ScriptedUser()->Shown().empty());
    ScriptedUser()->Answer(mrCancel);
    EXPECT_EQ(converter->MessageDlg("删除吗?", mtConfirmation, mbOKCancel), mrCancel);
    ASSERT_EQ(ScriptedUser()->Shown().size(), 1u);
    EXPECT_EQ(ScriptedUser()->Shown()[0].Caption, "检验水准");
    EXPECT_EQ(ScriptedUser()->Shown()[0].Text, "删除吗?      ");
}
