// Menus: shortcut texts, shortcuts reaching their items through the form, radio groups, run-time changes,
// pop-up menus with a scripted choice and owner drawing.
#include "ComCtrlsFixture.h"

#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"

// Checks how shortcut texts convert to key codes and back, then how menus behave on a live form
// and on their own. Key presses go to a focused box and reach the menu through the form, while
// pop-up choices are scripted before the click that opens the menu. Most handlers count or log
// their calls, so the tests can check which items ran, how often and in what order. Menus made
// without an owner are held by the test, and the others belong to the form.
TEST(ShortCutText, TextAndShortCutRoundTrip)
{
    struct Case {
        const char* text;
        TShortCut shortCut;
    };
    // Each pair is checked in both directions, so the texts must be spelled exactly as
    // ShortCutToText writes them, with Shift before Ctrl and "Del" for the delete key.
    const Case cases[] = {
        {"Ctrl+S", static_cast<TShortCut>(scCtrl | 'S')},
        {"Ctrl+H", static_cast<TShortCut>(scCtrl | 'H')},
        {"F5", VK_F5},
        {"F12", VK_F12},
        {"Shift+F3", static_cast<TShortCut>(scShift | VK_F3)},
        {"Shift+Ctrl+Del", static_cast<TShortCut>(scShift | scCtrl | VK_DELETE)},
        {"Alt+X", static_cast<TShortCut>(scAlt | 'X')},
        {"Ctrl+0", static_cast<TShortCut>(scCtrl | '0')},
        {"Ins", VK_INSERT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToShortCut(c.text), c.shortCut) << c.text;
        EXPECT_EQ(ShortCutToText(c.shortCut), c.text) << c.text;
    }
}

TEST(ShortCutText, UnknownOrEmptyTextGivesNoShortCut)
{
    // Each text fails in its own way: nothing at all, a modifier without a key, an unknown key
    // name, a function key beyond those accepted, and an unknown modifier. None of them throws.
    for (const char* text : {"", "Ctrl+", "Ctrl+Banana", "F13", "Hyper+S"})
        EXPECT_EQ(TextToShortCut(text), scNone) << text;
    // Reading ignores case, although writing gives one fixed spelling.
    EXPECT_EQ(TextToShortCut("ctrl+s"), TextToShortCut("Ctrl+S"));
    EXPECT_EQ(ShortCutToText(scNone), "");
}

TEST(ShortCutText, KeyAndShiftSplitAgain)
{
    Word key = 0;
    TShiftState shift;
    // Key and shift come back through the reference arguments, without the modifier bits left in
    // the key.
    ShortCutToKey(ShortCut('S', {ssCtrl, ssShift}), key, shift);
    EXPECT_EQ(key, 'S');
    EXPECT_EQ(shift, (TShiftState{ssCtrl, ssShift}));
}

TEST_F(ComCtrlsTest, CtrlSReachesTheMenuItemThroughTheForm)
{
    auto form = ShownForm();
    auto* menu = TMainMenu::Create(form.get());
    auto* file = NewItem(form.get(), menu->Items(), "&File");
    auto* save = NewItem(form.get(), file, "&Save", "Ctrl+S");
    auto* refresh = NewItem(form.get(), file, "Refresh", "F5");
    form->SetMenu(menu);
    // The keys need a focused control to arrive at; from there the form offers them to its menu.
    auto* box = Add<TFocusBox>(form.get(), "box");
    box->SetFocus();
    std::vector<std::string> log;
    file->OnClick = [&](TObject*) { log.push_back("file"); };
    save->OnClick = [&](TObject* sender) { log.push_back(sender == save ? "save" : "?"); };
    refresh->OnClick = [&](TObject*) { log.push_back("refresh"); };

    PressKey('S', {ssCtrl});
    PressKey(VK_F5);
    PressKey('S'); // no shortcut without Ctrl
    // "file" comes before each item because a shortcut clicks the parent first, as if the user had
    // opened that menu.
    EXPECT_EQ(log, (std::vector<std::string>{"file", "save", "file", "refresh"}));
}

TEST_F(ComCtrlsTest, DisabledHiddenOrRemovedItemsTakeNoShortCut)
{
    auto form = ShownForm();
    auto* menu = TMainMenu::Create(form.get());
    auto* file = NewItem(form.get(), menu->Items(), "File");
    auto* save = NewItem(form.get(), file, "Save", "Ctrl+S");
    form->SetMenu(menu);
    auto* box = Add<TFocusBox>(form.get(), "box");
    box->SetFocus();
    Integer clicks = 0;
    save->OnClick = [&](TObject*) { ++clicks; };

    save->SetEnabled(false);
    PressKey('S', {ssCtrl});
    save->SetEnabled(true);
    file->SetVisible(false);
    PressKey('S', {ssCtrl});
    file->SetVisible(true);
    PressKey('S', {ssCtrl});
    // Just the third press counts. The first met a disabled item, the second an enabled item under
    // a hidden parent.
    EXPECT_EQ(clicks, 1);

    // Remove takes the item out of the menu without freeing it, so the test still holds it and
    // frees it at the end.
    file->Remove(save);
    PressKey('S', {ssCtrl});
    EXPECT_EQ(clicks, 1);
    auto* late = NewItem(form.get(), file, "Save as", "Ctrl+S");
    // Adds 10 rather than 1, so the total tells the two items apart: 1 + 10 is 11, and a click
    // that still reached the removed item would show as 12 or 2.
    late->OnClick = [&](TObject*) { clicks += 10; };
    PressKey('S', {ssCtrl});
    EXPECT_EQ(clicks, 11);
    save->Free();
}

TEST_F(ComCtrlsTest, AParentsClickHandlerMayEnableTheItemOfAShortCut)
{
    auto form = ShownForm();
    auto* menu = TMainMenu::Create(form.get());
    auto* edit = NewItem(form.get(), menu->Items(), "Edit");
    auto* find = NewItem(form.get(), edit, "Find", "Ctrl+F");
    form->SetMenu(menu);
    auto* box = Add<TFocusBox>(form.get(), "box");
    box->SetFocus();
    bool findable = true;
    Integer clicks = 0;
    // Stands for a menu that updates its items as it opens. The parent's handler runs before the
    // item's enabled state is tested.
    edit->OnClick = [&](TObject*) { find->SetEnabled(findable); };
    find->OnClick = [&](TObject*) { ++clicks; };

    find->SetEnabled(false);
    // Find starts disabled, but the click on Edit enables it in time and the count becomes 1. On
    // the second press the same handler disables it, and the count stays.
    PressKey('F', {ssCtrl});
    EXPECT_EQ(clicks, 1);
    findable = false;
    PressKey('F', {ssCtrl});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ComCtrlsTest, OnShortCutOfTheFormComesBeforeTheMenu)
{
    auto form = ShownForm();
    auto* menu = TMainMenu::Create(form.get());
    auto* save = NewItem(form.get(), menu->Items(), "Save", "Ctrl+S");
    form->SetMenu(menu);
    Add<TFocusBox>(form.get(), "box")->SetFocus();
    bool menuClicked = false;
    save->OnClick = [&](TObject*) { menuClicked = true; };
    // Setting `handled` ends the matter: the key never gets as far as the menu's shortcuts.
    form->OnShortCut = [](TMessage& message, bool& handled) { handled = message.CharCode() == 'S'; };

    PressKey('S', {ssCtrl});
    EXPECT_FALSE(menuClicked);
}

TEST_F(ComCtrlsTest, FreeingTheMenuLeavesTheFormWithoutOne)
{
    auto form = ShownForm();
    auto* menu = TMainMenu::Create(form.get());
    NewItem(form.get(), menu->Items(), "Save", "Ctrl+S");
    form->SetMenu(menu);
    // The form must let go of its menu when the menu is freed, or the key press below would look
    // for shortcuts in a destroyed object.
    menu->Free();
    EXPECT_EQ(form->Menu(), nullptr);
    Add<TFocusBox>(form.get(), "box")->SetFocus();
    PressKey('S', {ssCtrl});
}

TEST_F(ComCtrlsTest, CheckingARadioItemUnchecksItsGroupOnly)
{
    Owned<TMainMenu> menu(TMainMenu::Create(nullptr));
    auto* view = NewItem(menu.get(), menu->Items(), "View");
    auto* small = NewItem(menu.get(), view, "Small");
    auto* large = NewItem(menu.get(), view, "Large");
    auto* other = NewItem(menu.get(), view, "Other group");
    for (auto* item : {small, large, other})
        item->SetRadioItem(true);
    // Small and Large keep the group index they were made with, so this one alone stands in
    // another group under the same parent.
    other->SetGroupIndex(2);
    small->SetChecked(true);
    other->SetChecked(true);
    // Unchecks Small, which shares its group, and leaves the item of group 2 as it was.
    large->SetChecked(true);
    EXPECT_FALSE(small->Checked());
    EXPECT_TRUE(large->Checked());
    EXPECT_TRUE(other->Checked());

    // AutoCheck makes a click change the check mark. For a radio item that must not clear it, or
    // the group would be left with nothing chosen.
    large->AutoCheck = true;
    large->Click(); // a checked radio item stays checked
    EXPECT_TRUE(large->Checked());
}

TEST_F(ComCtrlsTest, ItemsAreAddedInsertedAndDeletedAtRunTime)
{
    Owned<TPopupMenu> menu(TPopupMenu::Create(nullptr));
    TMenuItem* root = menu->Items();
    auto* a = NewItem(menu.get(), root, "A");
    auto* c = NewItem(menu.get(), root, "C");
    // Owned by the menu from the start, but in no list of items until the Insert below.
    TMenuItem* b = TMenuItem::Create(menu.get());
    b->SetCaption("B");
    // Goes between A and C, so C moves from index 1 to 2.
    root->Insert(1, b);
    ASSERT_EQ(root->Count(), 3);
    EXPECT_EQ(root->Items(1), b);
    EXPECT_EQ(c->MenuIndex(), 2);
    EXPECT_EQ(b->GetParentMenu(), menu.get());
    // An item has one parent at a time, so one that is already in a menu is refused.
    EXPECT_THROW(root->Add(a), EMenuError);
    // The root under its own child would close a loop in the tree.
    EXPECT_THROW(a->Add(root), EMenuError);
    EXPECT_THROW(root->Items(3), EMenuError);

    const Integer before = menu->ChangeCount();
    root->Delete(0);
    // Compared with the earlier value, as the test needs to know that a change was counted, not
    // how many steps it took.
    EXPECT_GT(menu->ChangeCount(), before);
    EXPECT_EQ(root->Count(), 2);
    EXPECT_EQ(root->Find("b"), b);
    // Deleting and clearing free the items too, unlike Remove, which is why the menu's component
    // count falls below.
    root->Clear();
    EXPECT_EQ(root->Count(), 0);
    EXPECT_EQ(menu->ComponentCount(), 1); // the root item alone is left
}

TEST_F(ComCtrlsTest, RightClickPopsUpTheControlsMenuAndAScriptedChoiceClicksItsItem)
{
    auto form = ShownForm();
    auto* popup = TPopupMenu::Create(form.get());
    auto* edit = NewItem(form.get(), popup->Items(), "&Edit");
    auto* copy = NewItem(form.get(), edit, "&Copy");
    auto* box = Add<TFocusBox>(form.get(), "box", 10, 10);
    box->SetPopupMenu(popup);
    TObject* popupSender = nullptr;
    popup->OnPopup = [&](TObject* sender) { popupSender = sender; };
    Integer copies = 0;
    copy->OnClick = [&](TObject*) { ++copies; };

    // The path names captions level by level, without their "&" marks. It is set before the click
    // because the menu takes its choice while it opens.
    ScriptPopupChoice("Edit|Copy");
    ClickControlAt(box, Point(5, 5), mbRight);
    EXPECT_EQ(popup->PopupCount(), 1);
    EXPECT_EQ(popupSender, popup);
    EXPECT_EQ(popup->PopupComponent, box);
    // The point is kept in screen coordinates, although the click was given in those of the box.
    EXPECT_EQ(popup->PopupPoint(), box->ClientToScreen(Point(5, 5)));
    EXPECT_EQ(copies, 1);
    // A choice is used up by the pop-up that takes it, so the next right click finds none waiting.
    EXPECT_EQ(PendingPopupChoices(), 0);

    ClickControlAt(box, Point(5, 5), mbRight); // nothing scripted: the menu closes unchosen
    EXPECT_EQ(popup->PopupCount(), 2);
    EXPECT_EQ(copies, 1);

    popup->AutoPopup = false; // the control leaves the menu to its own code
    ClickControlAt(box, Point(5, 5), mbRight);
    EXPECT_EQ(popup->PopupCount(), 2);

    // Edit exists but Paste does not, and such a script throws instead of passing as a menu closed
    // unchosen. Popup is called directly here because AutoPopup is off.
    ScriptPopupChoice("Edit|Paste");
    EXPECT_THROW(popup->Popup(0, 0), EMenuError);
    box->Free();
    // The menu outlives the control it last popped up for, so it must forget that control when it
    // is freed.
    EXPECT_EQ(popup->PopupComponent, nullptr);
}

TEST_F(ComCtrlsTest, OwnerDrawnMenuDrawsItsItemsThroughOnDrawItem)
{
    Owned<TPopupMenu> menu(TPopupMenu::Create(nullptr));
    auto* item = NewItem(menu.get(), menu->Items(), "&Print", "Ctrl+P");
    std::vector<std::string> drawn;
    item->OnDrawItem = [&](TObject* sender, TCanvas*, TRect rect, bool selected) {
        // Keeps the raw caption, the selected flag and the width, which shows that the arguments
        // of DrawItem reach the handler unchanged.
        drawn.push_back(static_cast<TMenuItem*>(sender)->Caption() + (selected ? " selected " : " ") +
                        std::to_string(rect.Width()));
    };
    TRecordingCanvas canvas;
    // A handler alone is not enough: with OwnerDraw off the item draws itself, the caption without
    // its "&" and the shortcut as a text of its own.
    item->DrawItem(&canvas, Rect(0, 0, 120, 18), false);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(canvas.Texts(), (std::vector<AnsiString>{"Print", "Ctrl+P"}));

    menu->OwnerDraw = true;
    // Empties the recording, so the last check sees nothing but the owner-drawn pass.
    canvas.ClearOps();
    item->DrawItem(&canvas, Rect(0, 0, 120, 18), true);
    EXPECT_EQ(drawn, (std::vector<std::string>{"&Print selected 120"}));
    EXPECT_TRUE(canvas.Texts().empty());
}

TEST_F(ComCtrlsTest, MenuItemPropertiesAreSetByName)
{
    Owned<TMainMenu> menu(TMainMenu::Create(nullptr));
    auto* item = NewItem(menu.get(), menu->Items(), "Save");
    SetPropValue(item, "Caption", Variant("保存(&S)"));
    SetPropValue(item, "Enabled", Variant(false));
    // The shortcut travels as a plain integer in the Variant and is turned back into text below to
    // compare it.
    SetPropValue(item, "ShortCut", Variant(static_cast<Integer>(TextToShortCut("Ctrl+S"))));
    SetPropValue(menu.get(), "OwnerDraw", Variant(true));
    EXPECT_EQ(item->Caption(), "保存(&S)");
    EXPECT_FALSE(item->Enabled());
    EXPECT_EQ(ShortCutToText(item->ShortCut()), "Ctrl+S");
    EXPECT_TRUE(menu->OwnerDraw);
    EXPECT_TRUE(IsPublishedProp(item, "OnClick"));
}
