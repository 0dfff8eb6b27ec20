// The code converter on list views and selection panels for a BIG5 user interface on a GB system.
#include "CodePageWorld.h"

#include "controls/SelectPnl.h"
#include "foundation/CodeConverter.h"
#include "platform/ui/Forms.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Converts the texts of a form's list views and selection panels from GB to traditional BIG5 and
// compares what each control holds afterwards. The fixture installs the BIG5 client, then builds a
// form that owns a panel and a converter. That order matters, because a converter takes its
// direction from the client installed when it is created. The tests fill the controls with GB
// texts, run ConvertForm on the whole form and read the controls back. The last test installs a GB
// client instead and needs a second converter for it.
class Big5Panels : public CodePageWorld {
protected:
    void SetUp() override
    {
        CodePageWorld::SetUp();
        InstallBig5Client();
        form.reset(TForm::Create(nullptr));
        form->SetName("frmQuery");
        panel = TSelectPanel::Create(form.get());
        panel->SetName("pnlLevel");
        panel->SetParent(form.get());
        panel->SetCaption("检验水准");
        panel->SetStyle(SelectPnl::sp_UserChoice);
        // The form owns the panel and the converter, so both pointers are plain ones that the
        // fixture must not free.
        converter = TCodeConverter::Create(form.get());
    }

    void TearDown() override
    {
        // The form goes while the base world still stands. Left to the member's destructor, it
        // would be destroyed after the base TearDown.
        form.reset();
        CodePageWorld::TearDown();
    }

    Owned<TForm> form;
    TSelectPanel* panel = nullptr;
    TCodeConverter* converter = nullptr;
};

} // namespace

TEST_F(Big5Panels, PanelTextsHintsAndListAreConverted)
{
    // The later checks mean nothing unless the BIG5 client gave this converter kind 2, so the test
    // stops here otherwise.
    ASSERT_EQ(converter->UIConvertKind, 2);
    panel->ChildHints()->SetStrings(0, "用户自定输入方式"); // the hints apply from their first change
    auto* captions = TStringList::Create();
    // Two lines make two columns: 代码 is column 0 and 名称 is column 1.
    captions->SetText("代码\r\n名称\r\n");
    panel->SetColumnCaptions(captions);
    captions->Free();
    // The item's caption fills column 0 and its first sub-item column 1; the second sub-item has
    // no column to stand in.
    TListItem* item = panel->AddValue("一级");
    item->SubItems()->Add("化学药品");
    item->SubItems()->Add("不显示的栏");

    converter->ConvertForm(form.get(), "", true);

    EXPECT_EQ(panel->Caption(), Big5(u"檢驗水準"));
    EXPECT_EQ(panel->HintWord(), Big5(u"區間選擇"));
    EXPECT_EQ(panel->ChoiceCheckBox->Caption(), Big5(u"區間選擇"));
    EXPECT_EQ(panel->ChildHints()->Strings(1), Big5(u"區間選擇-起始信息"));
    EXPECT_EQ(panel->StartValueEdit->Hint(), Big5(u"區間選擇-起始信息"));
    EXPECT_EQ(panel->ClearButton->Hint(), Big5(u"多選-刪除己選信息"));
    EXPECT_EQ(panel->BeginWords()->Count(), 2);
    EXPECT_EQ(panel->FinalWords()->Strings(1), Big5(u"止"));
    EXPECT_EQ(panel->StartLabel->Caption(), Big5(u"起"));
    EXPECT_EQ(panel->Columns()->Items(1)->Caption(), Big5(u"名稱"));
    EXPECT_EQ(panel->Items()->Item(0)->Caption(), Big5(u"一級"));
    EXPECT_EQ(panel->Items()->Item(0)->SubItems()->Strings(0), Big5(u"化學藥品"));
    // Only the sub-items of existing columns are converted.
    EXPECT_EQ(panel->Items()->Item(0)->SubItems()->Strings(1), "不显示的栏");
    // The width has to follow the converted word, not the GB one: a text measuring 60 gives a box
    // 84 wide.
    EXPECT_EQ(panel->ChoiceCheckBox->Width(), MeasureText(panel->ChoiceCheckBox->Font(), panel->HintWord()).cx + 24);
}

TEST_F(Big5Panels, ASortedListHasEveryValueConvertedOnce)
{
    // In a sorted list a new caption can move its item to another index, so a walk by index could
    // convert one item twice and skip another.
    panel->SetSortListBox(true);
    for (const char* value : {"乙级", "甲级", "丙级"})
        panel->AddValue(value);
    converter->ConvertForm(form.get(), "", true);
    std::vector<AnsiString> captions;
    for (Integer i = 0; i < panel->Items()->Count(); ++i)
        captions.push_back(panel->Items()->Item(i)->Caption());
    std::vector<AnsiString> expected = {Big5(u"乙級"), Big5(u"甲級"), Big5(u"丙級")};
    // Sorting both sides leaves the final order out of the check, while a value that was skipped
    // or converted twice still makes the lists differ.
    std::sort(captions.begin(), captions.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(captions, expected);
}

TEST_F(Big5Panels, AListViewWithoutColumnsKeepsItsItems)
{
    auto* view = TListView::Create(form.get());
    view->SetName("lvPlain");
    view->SetParent(form.get());
    view->Items()->Add()->SetCaption("一级");
    // The second view holds the same item text but has a column, so one pass shows that the column
    // makes the difference.
    auto* other = TListView::Create(form.get());
    other->SetName("lvColumns");
    other->SetParent(form.get());
    other->Columns()->Add()->SetCaption("代码");
    other->Items()->Add()->SetCaption("一级");

    converter->ConvertForm(form.get(), "", true);

    EXPECT_EQ(view->Items()->Item(0)->Caption(), "一级");
    EXPECT_EQ(other->Columns()->Items(0)->Caption(), Big5(u"代碼"));
    EXPECT_EQ(other->Items()->Item(0)->Caption(), Big5(u"一級"));
}

TEST_F(Big5Panels, AnInterfaceInGBLeavesThePanelAlone)
{
    // The fixture's converter was created under the BIG5 client, so the GB setting is tested with
    // a new one.
    InstallClient("[CodePage]\r\nUICodePage=936\r\n");
    auto* gbConverter = TCodeConverter::Create(form.get());
    gbConverter->ConvertForm(form.get(), "", true);
    EXPECT_EQ(panel->HintWord(), "区间选择");
    EXPECT_EQ(panel->ChildHints()->Strings(1), "区间选择-起始信息");
}
