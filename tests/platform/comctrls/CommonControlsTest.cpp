// Page control, tool bar and status bar: state, events and layout.
#include "ComCtrlsFixture.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImgList.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormSnapshot.h"
#include "platform/ui/Input.h"
#include "platform/ui/StdCtrls.h"
#include "platform/rtl/Variants.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

TTabSheet* AddSheet(TPageControl* pages, const char* caption)
{
    TTabSheet* sheet = TTabSheet::Create(pages->Owner());
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
    return sheet;
}

// A page control whose own DrawTab records the tabs it draws, as a descendant drawing its tabs would.
class TLoggingPageControl : public TPageControl {
    DECLARE_CLASS(TLoggingPageControl, TPageControl)
public:
    explicit TLoggingPageControl(TComponent* owner) : TPageControl(owner) {}
    std::vector<std::string> Drawn;

protected:
    void DrawTab(Integer tabIndex, const TRect& rect, bool active) override
    {
        Drawn.push_back(std::to_string(tabIndex) + (active ? "*" : "") + "@" + std::to_string(rect.Left));
        TPageControl::DrawTab(tabIndex, rect, active);
    }
};

} // namespace

TEST_F(ComCtrlsTest, HiddenTabSeparatesTabIndexFromPageIndex)
{
    auto form = ShownForm();
    auto* pages = Add<TPageControl>(form.get(), "pages");
    auto* first = AddSheet(pages, "First");
    auto* second = AddSheet(pages, "Second");
    auto* third = AddSheet(pages, "Third");
    second->SetTabVisible(false);
    pages->SetActivePage(third);

    EXPECT_EQ(pages->PageCount(), 3);
    EXPECT_EQ(pages->TabCount(), 2);
    EXPECT_EQ(third->PageIndex(), 2);
    EXPECT_EQ(third->TabIndex(), 1);
    EXPECT_EQ(second->PageIndex(), 1);
    EXPECT_EQ(second->TabIndex(), -1);
    EXPECT_EQ(pages->ActivePageIndex(), 2);
    EXPECT_EQ(pages->TabIndex(), 1);
    EXPECT_EQ(pages->TabPage(1), third);
    EXPECT_EQ(pages->FindNextPage(first, true, true), third);
    EXPECT_EQ(pages->FindNextPage(first, true, false), second);
    EXPECT_TRUE(third->Visible());
    EXPECT_FALSE(first->Visible());

    second->SetTabVisible(true);
    EXPECT_EQ(third->TabIndex(), 2);
}

TEST_F(ComCtrlsTest, ClickingATabAsksOnChangingThenFiresOnChange)
{
    auto form = ShownForm();
    auto* pages = Add<TPageControl>(form.get(), "pages");
    auto* first = AddSheet(pages, "First");
    auto* second = AddSheet(pages, "Second");
    pages->SetActivePageIndex(0);
    std::vector<std::string> log;
    bool allow = false;
    pages->OnChanging = [&](TObject*, bool& allowChange) {
        log.push_back("changing " + std::to_string(pages->ActivePageIndex()));
        allowChange = allow;
    };
    pages->OnChange = [&](TObject*) { log.push_back("change " + std::to_string(pages->ActivePageIndex())); };

    const TRect tab = pages->TabRect(1);
    ClickControlAt(pages, Point(tab.Left + 3, tab.Top + 3));
    EXPECT_EQ(pages->ActivePage(), first);
    allow = true;
    ClickControlAt(pages, Point(tab.Left + 3, tab.Top + 3));
    EXPECT_EQ(pages->ActivePage(), second);
    pages->SetActivePage(first); // in code: no events
    EXPECT_EQ(log, (std::vector<std::string>{"changing 0", "changing 0", "change 1"}));
    EXPECT_EQ(pages->IndexOfTabAt(tab.Left + 3, tab.Top + 3), 1);
    EXPECT_EQ(pages->IndexOfTabAt(tab.Left + 3, pages->Height() - 2), -1);
}

TEST_F(ComCtrlsTest, SheetsFillTheDisplayAreaAndFreeingTheActiveOneActivatesTheNext)
{
    auto form = ShownForm();
    auto* pages = Add<TPageControl>(form.get(), "pages");
    auto* first = AddSheet(pages, "First");
    auto* second = AddSheet(pages, "Second");
    pages->SetActivePage(first);
    EXPECT_EQ(first->BoundsRect(), pages->DisplayRect());

    first->Free();
    EXPECT_EQ(pages->ActivePage(), second);
    EXPECT_EQ(pages->PageCount(), 1);
    EXPECT_EQ(second->PageIndex(), 0);

    second->SetPageControl(nullptr);
    EXPECT_EQ(pages->ActivePage(), nullptr);
    EXPECT_EQ(pages->PageCount(), 0);
    second->Free();
}

TEST_F(ComCtrlsTest, HidingEveryTabRemovesTheTabRowAndTheSheetsTakeItsRoom)
{
    auto form = ShownForm();
    auto* pages = Add<TPageControl>(form.get(), "pages");
    auto* first = AddSheet(pages, "First");
    auto* second = AddSheet(pages, "Second");
    pages->SetActivePage(first);
    const TRect withTabs = pages->DisplayRect();

    first->SetTabVisible(false);
    second->SetTabVisible(false);
    EXPECT_EQ(pages->TabCount(), 0);
    EXPECT_EQ(pages->DisplayRect().Top, 2);
    EXPECT_EQ(pages->DisplayRect().Bottom, withTabs.Bottom);
    EXPECT_EQ(first->BoundsRect(), pages->DisplayRect());

    second->SetTabVisible(true);
    EXPECT_EQ(pages->DisplayRect(), withTabs);
    EXPECT_EQ(first->BoundsRect(), withTabs);
}

TEST_F(ComCtrlsTest, PageIndexReordersThePages)
{
    auto form = ShownForm();
    auto* pages = Add<TPageControl>(form.get(), "pages");
    auto* a = AddSheet(pages, "A");
    auto* b = AddSheet(pages, "B");
    auto* c = AddSheet(pages, "C");
    c->SetPageIndex(0);
    EXPECT_EQ(pages->Pages(0), c);
    EXPECT_EQ(pages->Pages(1), a);
    EXPECT_EQ(pages->Pages(2), b);
    pages->SetActivePage(c);
    pages->SelectNextPage(true);
    EXPECT_EQ(pages->ActivePage(), a);
    pages->SelectNextPage(false);
    pages->SelectNextPage(false);
    EXPECT_EQ(pages->ActivePage(), b);
}

TEST_F(ComCtrlsTest, CtrlTabTurnsThePagesWhileTheFocusIsOnOne)
{
    auto form = ShownForm();
    auto* pages = Add<TPageControl>(form.get(), "pages");
    auto* first = AddSheet(pages, "First");
    AddSheet(pages, "Hidden")->SetTabVisible(false);
    auto* third = AddSheet(pages, "Third");
    pages->SetActivePage(first);
    auto* box = Add<TFocusBox>(first, "box");
    auto* outside = Add<TFocusBox>(form.get(), "outside", 0, 250);
    Integer changes = 0;
    pages->OnChange = [&](TObject*) { ++changes; };

    box->SetFocus();
    PressKey(VK_TAB, {ssCtrl});
    EXPECT_EQ(pages->ActivePage(), third);
    EXPECT_TRUE(pages->Focused()); // the focus left the page that went away
    PressKey(VK_TAB, {ssCtrl, ssShift});
    EXPECT_EQ(pages->ActivePage(), first);
    EXPECT_TRUE(pages->Focused()); // focus on the control itself stays there
    EXPECT_EQ(changes, 2);

    outside->SetFocus();
    PressKey(VK_TAB, {ssCtrl});
    EXPECT_EQ(pages->ActivePage(), first);
}

TEST_F(ComCtrlsTest, OwnerDrawnTabsGoThroughDrawTabAndOnDrawTabPerVisibleTab)
{
    auto form = ShownForm();
    auto* pages = Add<TLoggingPageControl>(form.get(), "pages");
    AddSheet(pages, "One");
    AddSheet(pages, "Two")->SetTabVisible(false);
    auto* three = AddSheet(pages, "Three");
    pages->SetActivePage(three);
    std::vector<std::string> events;
    pages->OnDrawTab = [&](TPageControl*, Integer tabIndex, const TRect&, bool active) {
        events.push_back(std::to_string(tabIndex) + (active ? "*" : ""));
    };

    TRecordingCanvas canvas;
    pages->PaintOn(&canvas);
    EXPECT_EQ(pages->Drawn, (std::vector<std::string>{"0@2", "1*@" + std::to_string(pages->TabRect(1).Left)}));
    EXPECT_TRUE(events.empty()); // not owner-drawn: the classic tabs
    EXPECT_EQ(canvas.Texts(), (std::vector<AnsiString>{"One", "Three"}));

    pages->OwnerDraw = true;
    canvas.ClearOps();
    pages->PaintOn(&canvas);
    EXPECT_EQ(events, (std::vector<std::string>{"0", "1*"}));
    EXPECT_TRUE(canvas.Texts().empty());
}

TEST_F(ComCtrlsTest, ToolButtonsLineUpInTheOrderOfTheirLeft)
{
    auto form = ShownForm();
    auto* bar = Add<TToolBar>(form.get(), "bar");
    bar->SetButtonWidth(30);
    auto* open = Add<TToolButton>(bar, "open", 0);
    auto* save = Add<TToolButton>(bar, "save", 100);
    auto* gap = Add<TToolButton>(bar, "gap", 20); // open lies at 0, save at 30: it lands between them
    gap->SetStyle(tbsSeparator);
    auto* print = Add<TToolButton>(bar, "print", 500);
    print->SetStyle(tbsDropDown);

    auto names = [&] {
        std::vector<std::string> result;
        for (Integer i = 0; i < bar->ButtonCount(); ++i)
            result.push_back(bar->Buttons(i)->Name() + "@" + std::to_string(bar->Buttons(i)->Left()));
        return result;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"open@0", "gap@30", "save@38", "print@68"}));
    EXPECT_EQ(print->Width(), 30 + TToolButton::DropDownWidth);

    open->SetLeft(60); // moved past the separator and save
    EXPECT_EQ(names(), (std::vector<std::string>{"gap@0", "save@8", "open@38", "print@68"}));
    save->SetVisible(false);
    bar->Relayout();
    EXPECT_EQ(open->Left(), 8);
    save->Free();
    EXPECT_EQ(bar->ButtonCount(), 3);
    EXPECT_EQ(open->Index(), 1);
}

TEST_F(ComCtrlsTest, AutoSizedToolBarTakesTheHeightOfItsButtons)
{
    auto form = ShownForm();
    auto* bar = Add<TToolBar>(form.get(), "bar");
    Add<TToolButton>(bar, "one");
    bar->SetButtonHeight(30);
    bar->SetAutoSize(true);
    EXPECT_EQ(bar->Height(), 34);
    EXPECT_EQ(bar->Buttons(0)->Height(), 30);
}

TEST_F(ComCtrlsTest, DropDownToolButtonOpensItsMenuBelowItself)
{
    auto form = ShownForm();
    auto* bar = Add<TToolBar>(form.get(), "bar");
    auto* print = Add<TToolButton>(bar, "print");
    print->SetStyle(tbsDropDown);
    auto* menu = TPopupMenu::Create(form.get());
    auto* preview = NewItem(form.get(), menu->Items(), "Preview");
    print->SetDropdownMenu(menu);
    Integer clicks = 0;
    Integer previews = 0;
    print->OnClick = [&](TObject*) { ++clicks; };
    preview->OnClick = [&](TObject*) { ++previews; };

    ScriptPopupChoice("Preview");
    ClickControlAt(print, Point(print->Width() - 4, 5)); // the arrow
    EXPECT_EQ(menu->PopupCount(), 1);
    EXPECT_EQ(menu->PopupComponent, print);
    EXPECT_EQ(menu->PopupPoint(), print->ClientToScreen(Point(0, print->Height())));
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(clicks, 0);

    ClickControlAt(print, Point(4, 5)); // the button part
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(menu->PopupCount(), 1);

    menu->Free();
    EXPECT_EQ(print->DropdownMenu(), nullptr);
    EXPECT_FALSE(print->CheckMenuDropdown());
}

TEST_F(ComCtrlsTest, CheckButtonsToggleAndGroupedOnesExcludeEachOther)
{
    auto form = ShownForm();
    auto* bar = Add<TToolBar>(form.get(), "bar");
    auto* bold = Add<TToolButton>(bar, "bold", 0);
    auto* left = Add<TToolButton>(bar, "left", 100);
    auto* right = Add<TToolButton>(bar, "right", 200);
    for (auto* button : {bold, left, right})
        button->SetStyle(tbsCheck);
    left->SetGrouped(true);
    right->SetGrouped(true);

    bold->Click();
    EXPECT_TRUE(bold->Down());
    bold->Click();
    EXPECT_FALSE(bold->Down());
    left->Click();
    right->Click();
    EXPECT_FALSE(left->Down());
    EXPECT_TRUE(right->Down());
    right->Click(); // grouped without AllowAllUp: stays down
    EXPECT_TRUE(right->Down());

    right->SetEnabled(false);
    left->SetEnabled(false);
    Integer clicks = 0;
    left->OnClick = [&](TObject*) { ++clicks; };
    left->Click();
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(left->Down());
}

TEST_F(ComCtrlsTest, StatusBarPanelsLieSideBySideByWidth)
{
    auto form = ShownForm();
    auto* status = Add<TStatusBar>(form.get(), "status");
    TStatusPanel* user = status->Panels()->Add();
    user->SetText("VK");
    user->SetWidth(80);
    TStatusPanel* company = status->Panels()->Add();
    company->SetText("KYUcbk98");
    company->SetWidth(120);
    TStatusPanel* hint = status->Panels()->Add();
    hint->SetText("就绪");

    EXPECT_EQ(status->Align(), alBottom);
    EXPECT_EQ(status->Top() + status->Height(), form->ClientHeight());
    EXPECT_EQ(status->PanelRect(1).Left, 80);
    EXPECT_EQ(status->PanelRect(1).Right, 200);
    EXPECT_EQ(status->PanelRect(2).Right, status->ClientWidth());
    EXPECT_EQ(status->PanelRect(3), TRect());

    const Integer before = status->InvalidateCount();
    company->SetText("Other");
    EXPECT_GT(status->InvalidateCount(), before);

    TRecordingCanvas canvas;
    status->PaintOn(&canvas);
    EXPECT_EQ(canvas.Texts(), (std::vector<AnsiString>{"VK", "Other", "就绪"}));
    status->SetSimplePanel(true);
    status->SetSimpleText("Saving...");
    canvas.ClearOps();
    status->PaintOn(&canvas);
    EXPECT_EQ(canvas.Texts(), (std::vector<AnsiString>{"Saving..."}));
}

TEST_F(ComCtrlsTest, CommonControlPropertiesAreSetByName)
{
    auto form = ShownForm();
    auto* pages = Add<TPageControl>(form.get(), "pages");
    auto* sheet = AddSheet(pages, "A");
    AddSheet(pages, "B");
    auto* bar = Add<TToolBar>(form.get(), "bar");
    auto* button = Add<TToolButton>(bar, "button");
    SetPropValue(pages, "ActivePageIndex", Variant(1));
    SetPropValue(sheet, "TabVisible", Variant(false));
    SetPropValue(bar, "Flat", Variant(true));
    SetPropValue(bar, "ButtonWidth", Variant(40));
    SetPropValue(button, "Style", Variant("tbsCheck"));
    SetPropValue(button, "Hint", Variant("保存"));

    EXPECT_EQ(pages->ActivePageIndex(), 1);
    EXPECT_FALSE(sheet->TabVisible());
    EXPECT_TRUE(bar->Flat());
    EXPECT_EQ(button->Width(), 40);
    EXPECT_EQ(button->Style(), tbsCheck);
    EXPECT_EQ(button->Hint(), "保存");
}

TEST_F(ComCtrlsTest, EachToolButtonPaintsItsImageAtItsOwnPlace)
{
    auto form = ShownForm();
    TImageList* images = SolidImages(form.get(), {clRed, clBlue});
    auto* bar = Add<TToolBar>(form.get(), "bar");
    bar->SetImages(images);
    auto* first = Add<TToolButton>(bar, "first", 0);
    first->SetImageIndex(0);
    auto* second = Add<TToolButton>(bar, "second", 100);
    second->SetImageIndex(1);

    const TPixelBuffer picture = RenderForm(form.get());
    auto leftmost = [&](Cardinal rgb) {
        for (Integer x = 0; x < picture.Width(); ++x)
            for (Integer y = 0; y < picture.Height(); ++y)
                if (picture.Get(x, y) == rgb)
                    return x;
        return -1;
    };
    const Integer red = leftmost(0x0000FF);
    const Integer blue = leftmost(0xFF0000);
    ASSERT_GE(red, 0);
    ASSERT_GE(blue, 0);
    EXPECT_EQ(blue - red, second->Left() - first->Left());
}

TEST_F(ComCtrlsTest, AWrappingToolBarGrowsAndPushesTheControlsBelowItDown)
{
    auto form = ShownForm();
    form->SetClientWidth(200);
    auto* bar = Add<TToolBar>(form.get(), "bar");
    auto* below = Add<TPanel>(form.get(), "below");
    below->SetAlign(alClient);
    bar->SetButtonWidth(60);
    std::vector<TToolButton*> buttons;
    for (Integer i = 0; i < 5; ++i)
        buttons.push_back(Add<TToolButton>(bar, ("b" + std::to_string(i)).c_str(), i * 100));
    const Integer designed = 29;

    // Three buttons fit a row: the other two go on a second row, which the bar makes room for.
    EXPECT_EQ(buttons[3]->Left(), 0);
    EXPECT_EQ(buttons[3]->Top(), buttons[0]->Top() + bar->ButtonHeight());
    EXPECT_GE(bar->Height(), buttons[4]->Top() + buttons[4]->Height());
    EXPECT_EQ(below->Top(), bar->Height());

    // Hidden buttons take no room: one row again, and the bar is back at its own height.
    buttons[1]->SetVisible(false);
    buttons[2]->SetVisible(false);
    EXPECT_EQ(buttons[3]->Left(), 60);
    EXPECT_EQ(buttons[3]->Top(), buttons[0]->Top());
    EXPECT_EQ(bar->Height(), designed);
    EXPECT_EQ(below->Top(), designed);

    // A wider window unwraps the bar too.
    buttons[1]->SetVisible(true);
    buttons[2]->SetVisible(true);
    EXPECT_GT(bar->Height(), designed);
    form->SetClientWidth(400);
    EXPECT_EQ(bar->Height(), designed);
    EXPECT_EQ(buttons[4]->Top(), buttons[0]->Top());
}

TEST_F(ComCtrlsTest, ToolButtonsShowImageAndCaptionWhereTheBarShowsCaptions)
{
    auto form = ShownForm();
    TImageList* images = SolidImages(form.get(), {clRed});
    auto* bar = Add<TToolBar>(form.get(), "bar");
    bar->SetImages(images);
    auto* button = Add<TToolButton>(bar, "check");
    button->SetImageIndex(0);
    button->SetCaption("Check &all");
    Integer clicks = 0;
    button->OnClick = [&clicks](TObject*) { ++clicks; };

    // The red image, and dark text pixels beside it (right of it, level with it).
    const auto textRightOfImage = [&] {
        const TPixelBuffer picture = RenderForm(form.get());
        TRect red(picture.Width(), picture.Height(), -1, -1);
        for (Integer x = 0; x < picture.Width(); ++x)
            for (Integer y = 0; y < picture.Height(); ++y)
                if (picture.Get(x, y) == 0x0000FF)
                    red = Rect(std::min(red.Left, x), std::min(red.Top, y), std::max(red.Right, x),
                               std::max(red.Bottom, y));
        Integer text = 0;
        for (Integer x = red.Right + 2; x < std::min(picture.Width(), red.Right + 80); ++x)
            for (Integer y = std::max(0, red.Top - 2); y <= red.Bottom + 2 && y < picture.Height(); ++y) {
                const Cardinal rgb = picture.Get(x, y);
                if (GetRValue(rgb) < 80 && GetGValue(rgb) < 80 && GetBValue(rgb) < 80)
                    ++text;
            }
        return std::make_pair(red.Right >= 0, text);
    };
    EXPECT_EQ(textRightOfImage(), std::make_pair(true, 0));
    PressKey('A', {ssAlt});
    EXPECT_EQ(clicks, 0) << "without captions shown the bar has no accelerators";

    bar->ShowCaptions = true;
    bar->List = true;
    bar->Relayout();
    EXPECT_GE(button->Width(), 16 + MeasureText(bar->Font(), "Check all").cx);
    const auto [image, text] = textRightOfImage();
    EXPECT_TRUE(image);
    EXPECT_GT(text, 10);
    PressKey('A', {ssAlt});
    EXPECT_EQ(clicks, 1);
}
