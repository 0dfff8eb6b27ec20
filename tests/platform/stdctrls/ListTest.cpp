// List boxes and combo boxes: items, selection, owner drawing, styles and their events.
#include "../ui/UiFixture.h"

#include "platform/graphics/RecordingCanvas.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/CheckLst.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

struct TDrawCall {
    Integer Index;
    TRect Rect;
    TOwnerDrawState State;
};

// Paints a control on a recording device context.
void PaintOnRecording(TWinControl* control)
{
    TCanvas canvas(std::make_unique<TRecordingBackend>(TSize{400, 400}));
    control->Perform(WM_PAINT, canvas.Handle(), 0);
}

TListBox* FilledList(TWinControl* parent, int count)
{
    auto* list = TListBox::Create(parent);
    list->SetParent(parent);
    list->SetBounds(10, 10, 120, 2 + 5 * 16 + 2);
    for (int i = 0; i < count; ++i)
        list->Items()->Add("item " + IntToStr(i));
    return list;
}

} // namespace

TEST_F(UiTest, OwnerDrawnListBoxDrawsEachVisibleItem)
{
    auto form = ShownForm();
    auto* list = FilledList(form.get(), 20);
    list->SetStyle(lbOwnerDrawFixed);
    list->SetTopIndex(3);
    list->SetItemIndex(4);
    std::vector<TDrawCall> calls;
    list->OnDrawItem = [&](TWinControl* control, Integer index, TRect rect, TOwnerDrawState state) {
        EXPECT_EQ(control, list);
        calls.push_back({index, rect, state});
    };
    PaintOnRecording(list);

    ASSERT_EQ(calls.size(), 5u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].Index, 3 + static_cast<Integer>(i));
        EXPECT_EQ(calls[i].Rect, list->ItemRect(calls[i].Index));
        EXPECT_EQ(calls[i].Rect.Height(), 16);
        EXPECT_EQ(calls[i].State.Contains(odSelected), calls[i].Index == 4);
    }
}

TEST_F(UiTest, StandardListBoxDrawsItsOwnText)
{
    auto form = ShownForm();
    auto* list = FilledList(form.get(), 3);
    int calls = 0;
    list->OnDrawItem = [&](TWinControl*, Integer, TRect, TOwnerDrawState) { ++calls; };
    PaintOnRecording(list);
    EXPECT_EQ(calls, 0);
}

TEST_F(UiTest, VariableListBoxMeasuresEachItem)
{
    auto form = ShownForm();
    auto* list = FilledList(form.get(), 4);
    list->SetStyle(lbOwnerDrawVariable);
    list->OnMeasureItem = [](TWinControl*, Integer index, Integer& height) { height = 10 + index * 5; };
    EXPECT_EQ(list->ItemRect(2).Top, 2 + 10 + 15);
    EXPECT_EQ(list->ItemRect(2).Height(), 20);
    EXPECT_EQ(list->ItemAtPos({5, 2 + 10 + 15 + 3}, true), 2);
    EXPECT_EQ(list->ItemAtPos({5, 95}, true), -1);
    EXPECT_EQ(list->ItemAtPos({5, 95}, false), 4);
}

TEST_F(UiTest, ListBoxSelectionByMouseAndKeysClicks)
{
    auto form = ShownForm();
    auto* list = FilledList(form.get(), 20);
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    const TRect second = list->ItemRect(1);
    ClickControlAt(list, {second.Left + 3, second.Top + 3});
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_TRUE(list->Selected(1));
    EXPECT_EQ(clicks, 1);

    PressKey(VK_END);
    EXPECT_EQ(list->ItemIndex(), 19);
    EXPECT_EQ(list->TopIndex(), 15) << "the focused item scrolls into view";
    PressKey(VK_UP);
    EXPECT_EQ(list->ItemIndex(), 18);
    EXPECT_EQ(clicks, 3);

    list->SetItemIndex(2);
    EXPECT_EQ(clicks, 3) << "the program's selection does not click";
    EXPECT_THROW(list->Selected(20), EListError);
}

TEST_F(UiTest, ListBoxUnderAutomaticDragStillSelectsAndDoubleClicks)
{
    auto form = ShownForm();
    auto* list = FilledList(form.get(), 6);
    auto* target = Add<TTestEdit>(form.get(), "reFormula", 300, 10);
    list->SetDragMode(dmAutomatic);
    int clicks = 0;
    int doubleClicks = 0;
    std::vector<std::string> drops;
    list->OnClick = [&](TObject*) { ++clicks; };
    list->OnDblClick = [&](TObject*) { ++doubleClicks; };
    target->OnDragOver = [&](TObject*, TObject* from, Integer, Integer, TDragState, bool& accept) {
        accept = from == list;
    };
    target->OnDragDrop = [&](TObject*, TObject*, Integer, Integer) {
        drops.push_back(list->Items()->Strings(list->ItemIndex()));
    };

    const TRect second = list->ItemRect(1);
    ClickControlAt(list, {second.Left + 3, second.Top + 3});
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(list->Dragging()) << "a click that never moved ends the pending drag";

    DoubleClickControl(list);
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_FALSE(list->Dragging());

    const TPoint start = list->ClientToScreen({second.Left + 3, second.Top + 3});
    PostMouseInput(WM_LBUTTONDOWN, start);
    PostMouseInput(WM_MOUSEMOVE, {start.X + 2, start.Y});
    PostMouseInput(WM_MOUSEMOVE, target->ClientToScreen(Point(4, 4)));
    PostMouseInput(WM_LBUTTONUP, target->ClientToScreen(Point(4, 4)));
    Application->ProcessMessages();
    EXPECT_EQ(drops, std::vector<std::string>{list->Items()->Strings(1)}) << "the drag starts past the threshold";
}

TEST_F(UiTest, MultiSelectListBoxKeepsASelectionPerItem)
{
    auto form = ShownForm();
    auto* list = FilledList(form.get(), 6);
    list->SetMultiSelect(true);
    list->SetSelected(1, true);
    list->SetSelected(3, true);
    EXPECT_EQ(list->SelCount(), 2);

    ClickControlAt(list, {5, list->ItemRect(0).Top + 2});
    EXPECT_EQ(list->SelCount(), 1) << "a plain click selects one";
    ClickControlAt(list, {5, list->ItemRect(2).Top + 2}, mbLeft, {ssShift});
    EXPECT_EQ(list->SelCount(), 3);
    ClickControlAt(list, {5, list->ItemRect(1).Top + 2}, mbLeft, {ssCtrl});
    EXPECT_FALSE(list->Selected(1));
    EXPECT_EQ(list->ItemIndex(), 1);
}

TEST_F(UiTest, ListBoxItemsKeepObjectsAndDropAStaleIndex)
{
    auto form = ShownForm();
    auto* list = FilledList(form.get(), 0);
    TObject tag;
    list->Items()->AddObject("tagged", &tag);
    list->Items()->Add("plain");
    list->SetItemIndex(1);
    EXPECT_EQ(list->Items()->Objects(0), &tag);
    list->Items()->Delete(1);
    EXPECT_EQ(list->ItemIndex(), -1);
    SetOrdProp(list, "ItemIndex", 0);
    EXPECT_EQ(list->ItemIndex(), 0);
}

namespace {

class ComboTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        form = ShownForm();
        combo = Add<TComboBox>(form.get(), "cbKind", 10, 10);
        combo->Items()->Add("Apple");
        combo->Items()->Add("Banana");
        combo->Items()->Add("Cherry");
        combo->OnChange = [this](TObject*) { events += "change;"; };
        combo->OnSelect = [this](TObject*) { events += "select;"; };
        combo->OnClick = [this](TObject*) { events += "click;"; };
        combo->OnDropDown = [this](TObject*) { events += "drop;"; };
        combo->OnCloseUp = [this](TObject*) { events += "close;"; };
        combo->SetFocus();
    }

    Owned<TForm> form;
    TComboBox* combo = nullptr;
    std::string events;
};

} // namespace

TEST_F(ComboTest, ProgramItemIndexSetsTheTextSilently)
{
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "Banana");
    combo->SetItemIndex(7);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    EXPECT_EQ(events, "");
}

TEST_F(ComboTest, ChoosingByKeyClicksAndSelects)
{
    PressKey(VK_DOWN);
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(combo->Text(), "Apple");
    EXPECT_EQ(events, "click;select;");

    events.clear();
    combo->OnSelect = nullptr;
    PressKey(VK_DOWN);
    EXPECT_EQ(events, "click;change;") << "without OnSelect a choice reports a change";
}

TEST_F(ComboTest, TypingInADropDownChangesAndMatchesAnItem)
{
    TypeText("Cherr");
    EXPECT_EQ(combo->ItemIndex(), -1);
    TypeText("y");
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Text(), "Cherry");
    EXPECT_EQ(events, "change;change;change;change;change;change;");
}

TEST_F(ComboTest, DropDownListTakesOnlyItems)
{
    combo->SetStyle(csDropDownList);
    combo->SetText("Nothing like it");
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    combo->SetText("Banana");
    EXPECT_EQ(combo->ItemIndex(), 1);

    TypeText("c");
    EXPECT_EQ(combo->Text(), "Cherry") << "a letter chooses the next item starting with it";
    EXPECT_EQ(events, "click;select;");
}

TEST_F(ComboTest, DroppingDownAndEscapeRestoreTheChoice)
{
    combo->SetStyle(csDropDownList);
    combo->SetItemIndex(0);
    PressKey(VK_DOWN, {ssAlt});
    EXPECT_TRUE(combo->DroppedDown());
    PressKey(VK_DOWN);
    EXPECT_EQ(combo->ItemIndex(), 1);
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(events, "drop;click;select;close;");

    events.clear();
    ClickControl(combo);
    EXPECT_TRUE(combo->DroppedDown());
    combo->PickItem(2);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->Text(), "Cherry");
    EXPECT_EQ(events, "drop;click;select;close;");
}

TEST_F(ComboTest, TheDropDownListIsNeverNarrowerThanTheBoxNorThanItsDropDownWidth)
{
    const Integer width = combo->Width();
    EXPECT_EQ(combo->ListRect().Right - combo->ListRect().Left, width);
    combo->SetDropDownWidth(width + 40);
    EXPECT_EQ(combo->ListRect().Right - combo->ListRect().Left, width + 40);
    combo->SetDropDownWidth(width - 10);
    EXPECT_EQ(combo->ListRect().Right - combo->ListRect().Left, width);
}

TEST_F(ComboTest, SimpleStyleNeverDropsDown)
{
    combo->SetStyle(csSimple);
    combo->SetDroppedDown(true);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(events, "");
}

TEST_F(ComboTest, OwnerDrawnComboDrawsTheSelectedItemAndTheOpenList)
{
    combo->SetStyle(csOwnerDrawFixed);
    combo->SetItemIndex(1);
    std::vector<TDrawCall> calls;
    combo->OnDrawItem = [&](TWinControl*, Integer index, TRect rect, TOwnerDrawState state) {
        calls.push_back({index, rect, state});
    };
    PaintOnRecording(combo);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Index, 1);
    EXPECT_TRUE(calls[0].State.Contains(odComboBoxEdit));

    // The open list is a window of its own; its items are drawn by the combo's handler on the list's canvas.
    calls.clear();
    combo->SetDroppedDown(true);
    PaintOnRecording(combo);
    ASSERT_EQ(calls.size(), 1u);
    calls.clear();
    TCanvas* drawnOn = nullptr;
    combo->OnDrawItem = [&](TWinControl*, Integer index, TRect rect, TOwnerDrawState state) {
        calls.push_back({index, rect, state});
        drawnOn = combo->Canvas();
    };
    PaintOnRecording(combo->ListWindow());
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].Index, 2);
    EXPECT_TRUE(calls[1].State.Contains(odSelected));
    EXPECT_FALSE(calls[0].State.Contains(odSelected));
    EXPECT_NE(drawnOn, nullptr);
    EXPECT_NE(combo->Canvas(), drawnOn) << "the box's own canvas again after the list drew";
}

TEST_F(ComboTest, TheListIsAPopUpWindowBelowTheBoxThatTakesTheMouse)
{
    combo->SetStyle(csDropDownList);
    combo->SetItemIndex(0);
    ClickControl(combo);
    ASSERT_TRUE(combo->DroppedDown());
    TDropDownList* list = combo->ListWindow();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Visible());
    EXPECT_EQ(list->Parent(), nullptr);
    EXPECT_EQ(GetCapture(), list->Handle()) << "the list keeps the mouse after the press that opened it";
    const TPoint corner = combo->ClientToScreen(TPoint(0, 0));
    EXPECT_EQ(list->Top(), corner.Y - combo->BorderInsets().Top + combo->Height());
    EXPECT_EQ(list->Left(), corner.X - combo->BorderInsets().Left);
    EXPECT_EQ(list->Width(), combo->Width());
    EXPECT_EQ(list->Height(), 3 * combo->ItemHeight() + 2);
    // Nothing of the list is painted by the box itself.
    TRecordingCanvas canvas(TSize{400, 400});
    combo->Perform(WM_PAINT, canvas.Handle(), 0);
    const std::vector<AnsiString> texts = canvas.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), AnsiString("Banana")), 0);
}

TEST_F(ComboTest, TheListPicksByMouseAndClosesOnAClickOutsideOrEscape)
{
    struct Case {
        const char* Name;
        std::function<void(TComboBox*, TDropDownList*)> Act;
        AnsiString Text;
        const char* Events;
    };
    const Case cases[] = {
        {"click on the third item",
         [](TComboBox* box, TDropDownList* list) {
             ClickControlAt(list, TPoint(10, 1 + 2 * box->ItemHeight() + 4));
         },
         "Cherry", "drop;click;select;close;"},
        {"click outside the list",
         [](TComboBox*, TDropDownList* list) { ClickControlAt(list, TPoint(list->Width() + 30, -40)); }, "Apple",
         "drop;close;"},
        {"Down, Down, Enter",
         [](TComboBox*, TDropDownList*) {
             PressKey(VK_DOWN);
             PressKey(VK_DOWN);
             PressKey(VK_RETURN);
         },
         "Cherry", "drop;click;select;click;select;close;"},
        {"Down, Escape",
         [](TComboBox*, TDropDownList*) {
             PressKey(VK_DOWN);
             PressKey(VK_ESCAPE);
         },
         "Apple", "drop;click;select;close;"},
    };
    combo->SetStyle(csDropDownList);
    for (const Case& c : cases) {
        combo->SetItemIndex(0);
        events.clear();
        ClickControl(combo);
        ASSERT_TRUE(combo->DroppedDown()) << c.Name;
        c.Act(combo, combo->ListWindow());
        EXPECT_FALSE(combo->DroppedDown()) << c.Name;
        EXPECT_FALSE(combo->ListWindow()->Visible()) << c.Name;
        EXPECT_NE(GetCapture(), combo->ListWindow()->Handle()) << c.Name;
        EXPECT_EQ(combo->Text(), c.Text) << c.Name;
        EXPECT_EQ(events, c.Events) << c.Name;
    }
}

TEST_F(ComboTest, PropertiesAreSetByName)
{
    SetEnumProp(combo, "Style", "csDropDownList");
    SetOrdProp(combo, "DropDownCount", 12);
    SetOrdProp(combo, "ItemIndex", 2);
    EXPECT_EQ(combo->Style(), csDropDownList);
    EXPECT_EQ(combo->DropDownCount(), 12);
    EXPECT_EQ(GetStrProp(combo, "Text"), "Cherry");
}

TEST_F(UiTest, ListBoxSelectionFollowsItsItemThroughChanges)
{
    auto form = ShownForm();
    auto* list = FilledList(form.get(), 4);
    list->SetItemIndex(2);
    list->Items()->Insert(0, "new first");
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_TRUE(list->Selected(3));
    EXPECT_FALSE(list->Selected(2));
    list->Items()->Delete(1);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(list->Items()->Strings(list->ItemIndex()), "item 2");
    list->SetSorted(true);
    EXPECT_EQ(list->Items()->Strings(list->ItemIndex()), "item 2");
}

TEST_F(UiTest, CheckListBoxTogglesItemsAndKeepsTheirStates)
{
    auto form = ShownForm();
    auto* list = Add<TCheckListBox>(form.get(), "clb", 10, 10);
    for (const char* item : {"alpha", "beta", "gamma"})
        list->Items()->Add(item);
    int checks = 0;
    list->OnClickCheck = [&](TObject*) { ++checks; };

    const TRect box = list->CheckRect(1);
    ClickControlAt(list, {box.Left + 3, box.Top + 3});
    EXPECT_TRUE(list->Checked(1));
    EXPECT_EQ(checks, 1);
    ClickControlAt(list, {list->CheckRect(0).Right + 20, list->CheckRect(0).Top + 3});
    EXPECT_FALSE(list->Checked(0)) << "a click on the text only selects";

    PressKey(VK_SPACE);
    EXPECT_TRUE(list->Checked(0));
    list->SetItemEnabled(2, false);
    list->SetItemIndex(2);
    PressKey(VK_SPACE);
    EXPECT_FALSE(list->Checked(2)) << "a disabled item does not toggle";
    EXPECT_EQ(checks, 2);

    list->Items()->Delete(0);
    EXPECT_TRUE(list->Checked(0)) << "beta keeps its check";
    EXPECT_FALSE(list->ItemEnabled(1));
    EXPECT_THROW(list->State(5), EListError);

    list->SetAllowGrayed(true);
    list->SetState(1, cbGrayed);
    EXPECT_EQ(list->State(1), cbGrayed);
}
