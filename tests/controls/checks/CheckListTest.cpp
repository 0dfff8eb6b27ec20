// The check list: each item's flag, its Wingdings mark, the clicks and keys that toggle it, and OnCheck.
#include "../ControlsFixture.h"

#include "controls/ChkList.h"

namespace {

struct MarkDrawn {
    AnsiString Glyph;
    Cardinal Color;
    TPoint Origin;
};

// The marks drawn, in item order: the texts drawn in Wingdings.
std::vector<MarkDrawn> Marks(const TRecordingCanvas& canvas)
{
    std::vector<MarkDrawn> marks;
    for (const TDrawOp& op : canvas.OpsOf(dkText)) {
        // The font face is what tells a mark from an item caption, since both are recorded as
        // text; captions are drawn in the list's own font and drop out here.
        if (op.State.Font.Name == "Wingdings")
            marks.push_back({op.Text(), op.State.TextColor, op.Run.Origin});
    }
    return marks;
}

} // namespace

class CheckListTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        list = Add<TFCheckListBox>(form.get(), "lbOrder", 10, 10);
        // The height is 76 pixels, three rows of 24 and 4 to spare. All three items must be
        // visible, because the mark tests expect one mark per item.
        list->SetBounds(10, 10, 200, 4 + 3 * 24);
        for (const char* item : {"MK001", "MK002", "ML002"})
            list->Items()->Add(item);
        // Indexes are kept in the order the events fire, so a test can check how often OnCheck
        // fired as well as for which item.
        list->OnCheck = [this](TObject* sender, Integer index) {
            EXPECT_EQ(sender, list);
            checks.push_back(index);
        };
    }

    std::vector<bool> Flags() const
    {
        std::vector<bool> flags;
        for (Integer i = 0; i < list->Count(); ++i)
            flags.push_back(list->GetChecked(i));
        return flags;
    }

    TFCheckListBox* list = nullptr;
    std::vector<Integer> checks;
};

TEST_F(CheckListTest, StartsWithItsOwnLook)
{
    EXPECT_EQ(list->ItemHeight(), 24);
    EXPECT_EQ(list->BoxSize(), 18);
    EXPECT_EQ(list->CheckStyle(), 1);
    EXPECT_EQ(list->BarColor(), clActiveCaption);
    EXPECT_EQ(list->Font()->Name(), "宋体");
    EXPECT_EQ(list->Font()->Size(), 11);
    EXPECT_EQ(list->Style(), lbOwnerDrawFixed);
    // A box cannot be taller than its row: 30 is cut to the item height of 24.
    list->SetBoxSize(30);
    EXPECT_EQ(list->BoxSize(), 24);
}

TEST_F(CheckListTest, SetCheckedFiresOnCheckEvenWithoutChange)
{
    // The second call writes the value already there and still fires, so a handler must not take
    // OnCheck as proof of a change.
    list->SetChecked(1, true);
    list->SetChecked(1, true);
    list->Toggle(2);
    EXPECT_EQ(Flags(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(checks, (std::vector<Integer>{1, 1, 2}));
    // Index 3 is one past the last item and raises an exception instead of reading as unchecked.
    EXPECT_THROW(list->GetChecked(3), EListError);
}

TEST_F(CheckListTest, MarksFollowTheStyleAndTheFlag)
{
    struct StyleCase {
        Integer Style;
        const char* Checked;
        Cardinal CheckedColor;
        const char* Unchecked;
        Cardinal UncheckedColor;
    };
    const Cardinal red = ColorToRGB(clRed);
    const Cardinal black = ColorToRGB(clBlack);
    // Styles 2 and 4 are styles 1 and 3 with the glyphs swapped. The colour goes with the glyph,
    // not with the flag: \xFE and \xE9 are red whether they stand for checked or unchecked.
    const StyleCase cases[] = {
        {1, "\xFE", red, "\xA8", black},
        {2, "\xA8", black, "\xFE", red},
        {3, "\xE9", red, "\xEA", black},
        {4, "\xEA", black, "\xE9", red},
    };
    // Item 0 is checked and item 1 stays unchecked, so one paint per style shows both states.
    list->SetChecked(0, true);
    for (const auto& c : cases) {
        list->SetCheckStyle(c.Style);
        const auto marks = Marks(*PaintRecorded(list));
        ASSERT_EQ(marks.size(), 3u) << c.Style;
        EXPECT_EQ(marks[0].Glyph, c.Checked) << c.Style;
        EXPECT_EQ(marks[0].Color, c.CheckedColor) << c.Style;
        EXPECT_EQ(marks[1].Glyph, c.Unchecked) << c.Style;
        EXPECT_EQ(marks[1].Color, c.UncheckedColor) << c.Style;
    }
    list->SetCheckStyle(0);
    EXPECT_TRUE(Marks(*PaintRecorded(list)).empty());
}

TEST_F(CheckListTest, MarkSitsInTheMarkAreaAndTextAfterIt)
{
    const TRect item = list->ItemRect(1);
    const TRect mark = list->MarkRect(1);
    // The 18-pixel box starts 4 pixels in and is centred in the 24-pixel row: (24 - 18) / 2 = 3
    // above it and 3 below.
    EXPECT_EQ(mark, Rect(4, item.Top + 3, 22, item.Top + 21));
    auto canvas = PaintRecorded(list);
    EXPECT_EQ(Marks(*canvas)[1].Origin, (TPoint{4, item.Top + 3}));
    // A font height given as a character height is negative, so adding it subtracts the text
    // height. With -15 the text would start (24 - 15) / 2 = 4 pixels below the row's top.
    const Integer y = item.Top + (24 + list->Font()->Height()) / 2;
    for (const TDrawOp& op : canvas->OpsOf(dkText)) {
        if (op.Text() == "MK002") {
            EXPECT_EQ(op.Run.Origin, (TPoint{item.Left + 18 + 8, y}));
        }
    }
}

TEST_F(CheckListTest, SelectedItemUsesTheBarAndHighlightColours)
{
    list->SetItemIndex(1);
    list->SetSelected(1, true);
    auto canvas = PaintRecorded(list);
    const auto marks = Marks(*canvas);
    // Item 1 is unchecked and would have a black mark in style 1; selection overrides that colour
    // so the mark stays readable on the bar.
    EXPECT_EQ(marks[1].Color, ColorToRGB(clHighlightText));
    bool barFilled = false;
    for (const TDrawOp& op : canvas->OpsOf(dkFillRect))
        barFilled = barFilled || (op.Rect == list->ItemRect(1) && op.Brush.Color == clActiveCaption);
    EXPECT_TRUE(barFilled);
}

TEST_F(CheckListTest, ClickOnTheMarkTogglesAndOnTheTextOnlySelects)
{
    const TRect mark = list->MarkRect(2);
    ClickControlAt(list, {mark.Left + 2, mark.Top + 2});
    EXPECT_TRUE(list->GetChecked(2));
    // The mark ends at x = 22, so x = 120 is on the text. The click moves the item index to 0,
    // which is the item Space toggles next.
    ClickControlAt(list, {120, list->ItemRect(0).Top + 5});
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_FALSE(list->GetChecked(0));
    PressKey(VK_SPACE);
    EXPECT_TRUE(list->GetChecked(0));
    // The click on the text left no entry, so selecting an item does not fire OnCheck.
    EXPECT_EQ(checks, (std::vector<Integer>{2, 0}));
}

TEST_F(CheckListTest, EachItemKeepsItsFlagWhenTheItemsMove)
{
    list->SetChecked(2, true); // ML002
    list->Items()->Insert(0, "AAA");
    EXPECT_EQ(Flags(), (std::vector<bool>{false, false, false, true}));
    // The list is now AAA, MK001, MK002, ML002; the exchange brings ML002 and its flag from index
    // 3 to index 1.
    list->Items()->Exchange(1, 3);
    EXPECT_EQ(list->Items()->Strings(1), "ML002");
    EXPECT_EQ(Flags(), (std::vector<bool>{false, true, false, false}));
    list->Items()->Delete(0);
    EXPECT_EQ(Flags(), (std::vector<bool>{true, false, false}));
    // Sorting reorders ML002, MK002, MK001 and carries the flag from index 0 to index 2, so flags
    // must travel with their items rather than stay at an index.
    list->SetSorted(true);
    EXPECT_EQ(list->Items()->Strings(2), "ML002");
    EXPECT_EQ(Flags(), (std::vector<bool>{false, false, true}));
}
