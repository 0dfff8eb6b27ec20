// The range-selection panel: its styles and shapes, the range put in order when the user leaves it, the
// look-up requests of its buttons, and its list (delete, clear, sort, duplicates).
#include "SelectPanelForm.h"

#include "platform/graphics/Glyphs.h"
#include "platform/graphics/PngSnapshot.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/FormSnapshot.h"

#include <filesystem>

using namespace SelectPnl;

namespace {

// Drives the panels of one form by focus changes, clicks and property writes, then compares their
// texts, layout, list order and events. ExpectTidy checks the layout recursively, using
// ShownChildren to pick the visible controls and Inside and Overlap to compare their rectangles.
// EnterRange types a range and moves the focus to edOther, and that exit is what puts the range in
// order, so value type and options have to be set before it. Captions reads a panel's list in its
// current order.
std::vector<TControl*> ShownChildren(const TWinControl* parent)
{
    std::vector<TControl*> shown;
    for (Integer i = 0; i < parent->ControlCount(); ++i) {
        if (parent->Controls(i)->Visible())
            shown.push_back(parent->Controls(i));
    }
    return shown;
}

// Touching edges count as inside: a child spanning 0 to 200 fits a parent whose client width is
// 200.
bool Inside(const TRect& inner, const TRect& outer)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

// Strict comparisons let neighbours share an edge, so spans 0 to 10 and 10 to 20 do not overlap.
// The rectangles must meet on both axes to count.
bool Overlap(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Every shown control lies inside its parent's client area and apart from its shown siblings, page by page.
void ExpectTidy(const TWinControl* parent, const char* where)
{
    const std::vector<TControl*> shown = ShownChildren(parent);
    for (size_t i = 0; i < shown.size(); ++i) {
        // The bounds are relative to the parent, which is why they are compared with a rectangle
        // that starts at 0, 0.
        const TRect bounds = shown[i]->BoundsRect();
        EXPECT_TRUE(Inside(bounds, Rect(0, 0, parent->ClientWidth(), parent->ClientHeight())))
            << where << ": " << shown[i]->Name() << " is clipped";
        // A control squeezed to no width can still lie inside its parent, so the width needs a
        // check of its own.
        EXPECT_GT(bounds.Width(), 0) << where << ": " << shown[i]->Name();
        // Starting at i + 1 compares each pair once: for three controls 0-1, 0-2 and 1-2.
        for (size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(Overlap(bounds, shown[j]->BoundsRect()))
                << where << ": " << shown[i]->Name() << " overlaps " << shown[j]->Name();
        }
        // The children of an inner panel have coordinates relative to that panel, so they are
        // checked against it and not against the outer one.
        if (auto* inner = dynamic_cast<const TPanel*>(shown[i]))
            ExpectTidy(inner, where);
    }
}

} // namespace

// GoogleTest builds a new fixture object for each test, so the styles, handlers and list values
// that one test changes do not reach the next.
class SelectPanelTest : public UiTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the form is shown before a test starts because focus
        // and clicks need visible controls.
        UiTest::SetUp();
        form = ShownForm<TSelectPanelForm>("区间选择");
        form->SetBounds(100, 100, 650, 220);
    }

    // The user types the range into the panel and leaves it for another control.
    void EnterRange(TSelectPanel* panel, const AnsiString& start, const AnsiString& end)
    {
        // The focus must enter the panel before it can leave it. After an earlier call it still
        // rests on edOther, and without this line the last step would move nothing and the panel
        // would see no exit.
        panel->StartValueEdit->SetFocus();
        panel->StartValueEdit->SetText(start);
        panel->EndValueEdit->SetText(end);
        form->edOther->SetFocus();
    }

    static std::vector<AnsiString> Captions(const TSelectPanel* panel)
    {
        std::vector<AnsiString> captions;
        for (Integer i = 0; i < panel->Items()->Count(); ++i)
            captions.push_back(panel->Items()->Item(i)->Caption());
        return captions;
    }

    Owned<TSelectPanelForm> form;
};

TEST_F(SelectPanelTest, ANewPanelIsAHorizontalRangeOfItsOwnSize)
{
    TSelectPanel* panel = form->pnlRange;
    EXPECT_EQ(panel->Width(), 353);
    EXPECT_EQ(panel->Height(), 45);
    EXPECT_EQ(panel->Style(), sp_Range);
    EXPECT_TRUE(panel->UserChoice());
    EXPECT_EQ(panel->HintWord(), "区间选择");
    // Text ends each entry with a line break, so this is a list of two words for one label. The
    // second word is the one a vertical layout shows.
    EXPECT_EQ(panel->BeginWords()->Text(), "起\r\n起\r\n");
    EXPECT_EQ(panel->FinalWords()->Text(), "止\r\n止\r\n");
    EXPECT_EQ(panel->ChildHints()->Count(), 9);
    EXPECT_EQ(panel->StartValueEdit->Hint(), "");
    EXPECT_EQ(panel->GlyphIndex(), 8);
    EXPECT_EQ(panel->StartF2Button->GlyphIndex(), 8);
    EXPECT_EQ(panel->DeleteButton->GlyphIndex(), 47);
    EXPECT_EQ(panel->ClearButton->GlyphIndex(), 4);
    EXPECT_EQ(panel->ColumnCaptions()->Text(), "Data\r\n");
    EXPECT_FALSE(panel->ShowColumnHeader());
    // The size held in reserve for the other shape. It equals the 200 by 105 that the vertical
    // panel takes.
    EXPECT_EQ(panel->OtherWidth, 200);
    EXPECT_EQ(panel->OtherHeight, 105);
    EXPECT_TRUE(panel->RangePage->Visible());
    EXPECT_FALSE(panel->ListPage->Visible());
    EXPECT_FALSE(panel->ChoiceCheckBox->Visible());
    EXPECT_EQ(panel->StartValueEdit->Height(), 24);
    EXPECT_EQ(panel->EndValueEdit->Height(), 24);
}

TEST_F(SelectPanelTest, EachStyleLaysItsControlsOutInsideThePanelAndApart)
{
    for (TSelectPanel* panel : {form->pnlRange, form->pnlVertical, form->pnlList, form->pnlChoice})
        ExpectTidy(panel, panel->Name().c_str());

    // The horizontal range: label, edit, button, label, edit, button on one line.
    const TSelectPanel* range = form->pnlRange;
    // The line is checked as a chain, each left edge being the previous left plus its width and a
    // gap of 1 or 2. A label at 2 that is 20 wide puts the edit at 23.
    EXPECT_EQ(range->StartLabel->Left(), 2);
    EXPECT_EQ(range->StartValueEdit->Left(), range->StartLabel->Left() + range->StartLabel->Width() + 1);
    EXPECT_EQ(range->StartF2Button->Left(), range->StartValueEdit->Left() + range->StartValueEdit->Width() + 2);
    EXPECT_EQ(range->EndLabel->Left(), range->StartF2Button->Left() + range->StartF2Button->Width() + 2);
    EXPECT_EQ(range->EndValueEdit->Width(), range->StartValueEdit->Width());
    EXPECT_EQ(range->EndF2Button->Top(), range->StartLabel->Top());
    EXPECT_EQ(range->RangePage->Left(), 2);

    // The vertical range: the end line below the start line, sharing its left edge.
    const TSelectPanel* vertical = form->pnlVertical;
    EXPECT_EQ(vertical->Width(), 200);
    EXPECT_EQ(vertical->Height(), 105);
    EXPECT_EQ(vertical->EndValueEdit->Left(), vertical->StartValueEdit->Left());
    EXPECT_EQ(vertical->EndF2Button->Left(), vertical->StartF2Button->Left());
    // The top margin is repeated between the two lines: with a top of 5 and an edit height of 24
    // the end label sits at 2 * 5 + 24 = 34.
    EXPECT_EQ(vertical->EndLabel->Top(),
              2 * vertical->StartLabel->Top() + vertical->StartValueEdit->Height());

    // The list: three buttons stacked at its right.
    const TSelectPanel* list = form->pnlList;
    EXPECT_TRUE(list->ListPage->Visible());
    EXPECT_FALSE(list->RangePage->Visible());
    EXPECT_EQ(list->ValueList->Height(), list->ListPage->ClientHeight());
    EXPECT_EQ(list->ListF2Button->Left(), list->ValueList->Width() + 2);
    // The buttons follow each other at a pitch of 23, so the third is 46 below the first.
    EXPECT_EQ(list->DeleteButton->Top(), list->ListF2Button->Top() + 23);
    EXPECT_EQ(list->ClearButton->Top(), list->DeleteButton->Top() + 23);

    // The user's choice: the check box above the page in use.
    const TSelectPanel* choice = form->pnlChoice;
    EXPECT_TRUE(choice->ChoiceCheckBox->Visible());
    EXPECT_EQ(choice->ChoiceCheckBox->Left(), 16);
    EXPECT_GE(choice->RangePage->Top(), choice->ChoiceCheckBox->Top() + choice->ChoiceCheckBox->Height());
    // The box is as wide as its caption in its own font plus 24, so the expected value is measured
    // and does not depend on the installed font.
    EXPECT_EQ(choice->ChoiceCheckBox->Width(), MeasureText(choice->ChoiceCheckBox->Font(), "区间选择").cx + 24);
}

// The panel holds one size in its bounds and a second in OtherWidth and OtherHeight. Leaving the
// horizontal range at 353 by 45 for the list gives 200 by 105 and stores 353 by 45; coming back
// reverses this.
TEST_F(SelectPanelTest, StyleChangeToOrFromTheRangeExchangesTheSizeWithTheOtherSize)
{
    TSelectPanel* panel = form->pnlRange;
    std::vector<std::pair<TSelectStyle, TSelectStyle>> changes;
    panel->OnStyleChange = [&](TObject*, TSelectStyle oldStyle, TSelectStyle newStyle) {
        changes.emplace_back(oldStyle, newStyle);
    };
    struct StyleStep {
        TSelectStyle Style;
        Integer Width, Height, OtherWidth, OtherHeight;
    };
    // The steps build on each other: every row starts from the style and sizes the row before it
    // left behind, so they cannot be reordered without new numbers.
    const StyleStep steps[] = {
        {sp_Discrete, 200, 105, 353, 45},
        {sp_UserChoice, 200, 105, 353, 45}, // neither side is the range
        {sp_Range, 353, 45, 200, 105},
        {sp_UserChoice, 200, 105, 353, 45},
        {sp_Range, 353, 45, 200, 105},
    };
    for (const StyleStep& step : steps) {
        panel->SetStyle(step.Style);
        EXPECT_EQ(panel->Style(), step.Style);
        EXPECT_EQ(panel->Width(), step.Width) << step.Style;
        EXPECT_EQ(panel->Height(), step.Height) << step.Style;
        EXPECT_EQ(panel->OtherWidth, step.OtherWidth) << step.Style;
        EXPECT_EQ(panel->OtherHeight, step.OtherHeight) << step.Style;
        ExpectTidy(panel, "after a style change");
    }
    // Each SetStyle reports once, including the step between two styles that leaves the size
    // alone. The first pair shows that the old style comes before the new one.
    ASSERT_EQ(changes.size(), std::size(steps));
    EXPECT_EQ(changes[0], std::make_pair(sp_Range, sp_Discrete));

    // A vertical range already has the list's shape.
    panel->SetUseVertical(true);
    // Turning vertical has already exchanged the sizes, from 353 to 200 wide. The change to the
    // list that follows must not exchange them again, or the panel would be 353 wide.
    EXPECT_EQ(panel->Width(), 200);
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(panel->Width(), 200);
    EXPECT_EQ(panel->Height(), 105);
    // Only a range turns vertical.
    panel->SetUseVertical(false);
    // The style is now sp_Discrete, so the write of false is ignored and the flag remains true.
    EXPECT_TRUE(panel->UseVertical());
}

TEST_F(SelectPanelTest, StyleChangingMayRefuseOrChooseAnotherStyle)
{
    TSelectPanel* panel = form->pnlRange;
    // The handler runs before the change takes effect. Clearing accept leaves the style, the size
    // and the visible page as they were.
    panel->OnStyleChanging = [](TObject*, TSelectStyle, TSelectStyle&, bool& accept) { accept = false; };
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(panel->Style(), sp_Range);
    EXPECT_EQ(panel->Width(), 353);
    EXPECT_TRUE(panel->RangePage->Visible());

    // The next style arrives by reference, so the handler can replace the requested sp_Discrete by
    // sp_UserChoice. It leaves the accept flag alone, and the change goes through, so acceptance
    // is the default.
    panel->OnStyleChanging = [](TObject*, TSelectStyle now, TSelectStyle& next, bool&) {
        EXPECT_EQ(now, sp_Range);
        next = sp_UserChoice;
    };
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(panel->Style(), sp_UserChoice);
    EXPECT_TRUE(panel->ChoiceCheckBox->Visible());
}

TEST_F(SelectPanelTest, TheCheckBoxSwitchesBetweenRangeAndList)
{
    TSelectPanel* panel = form->pnlChoice;
    int typeClicks = 0;
    // The sender is the panel, not the check box that was clicked.
    panel->OnTypeClick = [&](TObject* sender) {
        EXPECT_EQ(sender, panel);
        ++typeClicks;
    };
    EXPECT_TRUE(panel->ChoiceCheckBox->Checked());
    EXPECT_TRUE(panel->RangePage->Visible());
    EXPECT_FALSE(panel->ListInUse());

    // A real click clears the check mark, which turns UserChoice off and exchanges the range page
    // for the list page.
    ClickControl(panel->ChoiceCheckBox);
    EXPECT_FALSE(panel->UserChoice());
    EXPECT_FALSE(panel->RangePage->Visible());
    EXPECT_TRUE(panel->ListPage->Visible());
    EXPECT_TRUE(panel->ListInUse());
    ExpectTidy(panel, "list chosen");

    panel->SetUserChoice(true);
    EXPECT_TRUE(panel->ChoiceCheckBox->Checked());
    EXPECT_TRUE(panel->RangePage->Visible());
    // One event came from the click and one from SetUserChoice(true), so a change made in code is
    // reported like one made by the user.
    EXPECT_EQ(typeClicks, 2);

    // Outside the user's choice the write is ignored.
    form->pnlList->SetUserChoice(false);
    EXPECT_TRUE(form->pnlList->UserChoice());
}

TEST_F(SelectPanelTest, LeavingThePanelPutsTheRangeInOrderByValueType)
{
    // One row gives the types, the two texts typed and the two texts expected after the panel is
    // left.
    struct RangeCase {
        SelectPnl::TValueType ValueType;
        TDateType DateType;
        const char* Start;
        const char* End;
        const char* WantStart;
        const char* WantEnd;
    };
    // A pair changes places when its start ranks above its end. "1e3" is 1000 and goes after
    // 999.5, yet keeps its spelling, while "-.5" stays first but is rewritten as "-0.5".
    // "99/03/15" stays before "100/01/01" because years count as numbers; as text the 1 would come
    // first. With vt_OtherMask nothing moves.
    const RangeCase cases[] = {
        {vt_String, dt_NoneCare, " b ", "a", "a", "b"},
        {vt_String, dt_NoneCare, "a", "b", "a", "b"},
        {vt_Time, dt_NoneCare, "12:30", "09:15", "09:15", "12:30"},
        {vt_Number, dt_NoneCare, "20", "5", "5", "20"},
        {vt_Number, dt_NoneCare, "2147483648", "100", "100", "2147483648"},          // past 2^31
        {vt_Number, dt_NoneCare, "4294967301", "4294967296", "4294967296", "4294967301"}, // equal in 32 bits
        {vt_Number, dt_NoneCare, "99999999999999999999", "9223372036854775807", "9223372036854775807",
         "99999999999999999999"},                                                    // past 2^63
        {vt_Number, dt_NoneCare, "-5", "-10", "-10", "-5"},
        {vt_Number, dt_NoneCare, "abc", "-1", "-1", "abc"},                          // not a number: 0
        {vt_Float, dt_NoneCare, " 12 . 5 ", "3.25", "3.25", "12.5"},
        {vt_Float, dt_NoneCare, "1e3", "999.5", "999.5", "1e3"},
        {vt_Float, dt_NoneCare, "-.5", "-0.25", "-0.5", "-0.25"},
        {vt_Date, dt_NoneCare, "2024/3/1", "2024/10/1", "2024/10/1", "2024/3/1"},     // compared as text
        {vt_Date, dt_YYYYMMDD, "2024/03", "2024/02/15", "2024/02/15", "2024/03"},     // the first of March
        {vt_Date, dt_YYYYMMDD, "2024/3/1", "2024/10/1", "2024/3/1", "2024/10/1"},
        {vt_Date, dt_YYYYMMDD, "20240315", "20240214", "20240214", "20240315"},       // eight digits
        {vt_Date, dt_YYYYMMDD, "20240315", "2024/02/14", "2024/02/14", "20240315"},
        {vt_Date, dt_YYYYMMDD, "20241315", "20240214", "20241315", "20240214"},       // no such month: day 0
        {vt_Date, dt_MMDDYYYY, "03/15/2024", "02/14/2024", "02/14/2024", "03/15/2024"},
        {vt_Date, dt_MMDDYYYY, "03152024", "02142024", "02142024", "03152024"},
        {vt_Date, dt_DDMMYYYY, "15/03/2024", "14/02/2024", "14/02/2024", "15/03/2024"},
        {vt_Date, dt_DDMMYYYY, "03/2024", "15/02/2024", "15/02/2024", "03/2024"},
        {vt_Date, dt_YYYMMDD, "113/03/15", "113/02/14", "113/02/14", "113/03/15"},
        {vt_Date, dt_YYYMMDD, "1130315", "1130214", "1130214", "1130315"},
        {vt_Date, dt_YYMMDD, "99/03/15", "100/01/01", "99/03/15", "100/01/01"},
        {vt_Date, dt_YYYYMMDD, "2024/13/01", "2024/01/01", "2024/13/01", "2024/01/01"}, // impossible: day 0
        {vt_OtherMask, dt_NoneCare, "b", "a", "b", "a"},
        {vt_Number, dt_NoneCare, "", "5", "", "5"},
    };
    TSelectPanel* panel = form->pnlRange;
    int exits = 0;
    panel->OnExit = [&](TObject* sender) {
        EXPECT_EQ(sender, panel);
        ++exits;
    };
    for (const RangeCase& c : cases) {
        // Both types are set before the range is entered because they are read when the focus
        // leaves the panel.
        panel->ValueType = c.ValueType;
        panel->DateType = c.DateType;
        EnterRange(panel, c.Start, c.End);
        EXPECT_EQ(panel->StartValueEdit->Text(), c.WantStart) << c.Start << " .. " << c.End;
        EXPECT_EQ(panel->EndValueEdit->Text(), c.WantEnd) << c.Start << " .. " << c.End;
    }
    // EnterRange leaves the panel once, so each row adds one exit whether or not its values
    // changed places.
    EXPECT_EQ(exits, static_cast<int>(std::size(cases)));
}

TEST_F(SelectPanelTest, DiscardedValuesAndSwitchedOffDatesStayWhereTheyAre)
{
    TSelectPanel* panel = form->pnlRange;
    panel->UseDiscard = true;
    panel->Discard = "*";
    for (SelectPnl::TValueType type : {vt_String, vt_Number, vt_Float, vt_Date}) {
        panel->ValueType = type;
        // As a number "*" would read as 0 and rank above -1, so this pair would be exchanged if
        // the discard text were not recognised. In the next pair 9 would likewise rank above 0.
        EnterRange(panel, "*", "-1");
        EXPECT_EQ(panel->StartValueEdit->Text(), "*") << type;
        EnterRange(panel, "9", "*");
        EXPECT_EQ(panel->StartValueEdit->Text(), "9") << type;
    }
    // The discard rule is switched off first, so that AutoChangeDateSite alone accounts for the
    // result. March would otherwise move behind February under dt_YYYYMMDD.
    panel->UseDiscard = false;
    panel->ValueType = vt_Date;
    panel->DateType = dt_YYYYMMDD;
    panel->AutoChangeDateSite = false;
    EnterRange(panel, "2024/03/01", "2024/02/01");
    EXPECT_EQ(panel->StartValueEdit->Text(), "2024/03/01");
}

TEST_F(SelectPanelTest, MaskedEditsKnowTheirEmptyTextAndKeepItOutOfTheOrder)
{
    TSelectPanel* panel = form->pnlRange;
    int changes = 0;
    // The text is written before the counter is attached, so that only a change raised by setting
    // the mask could be counted. None may be.
    panel->StartValueEdit->SetText("1");
    panel->StartValueEdit->OnChange = [&](TObject*) { ++changes; };
    panel->SetEditMask("!9999/99/99;1;_");
    // In the mask, 1 keeps the slashes in the text and _ is the blank shown on screen. In Text the
    // blanks are spaces, which gives four spaces, a slash, two spaces, a slash and two spaces.
    EXPECT_EQ(panel->EmptyMaskText(), "    /  /  ");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(panel->EndValueEdit->EditMask(), "!9999/99/99;1;_");

    panel->ValueType = vt_String;
    EnterRange(panel, "", "2024/01/01");
    // Writing an empty string to a masked edit reads back as the blank mask, so a test for ""
    // would not recognise an edit without a value.
    EXPECT_EQ(panel->StartValueEdit->Text(), panel->EmptyMaskText());
    EXPECT_EQ(panel->EndValueEdit->Text(), "2024/01/01");
    panel->SetEditMask("");
    EXPECT_EQ(panel->EmptyMaskText(), "");
}

TEST_F(SelectPanelTest, LookupButtonsAskTheOwnerFormForTheInnerControl)
{
    std::vector<std::pair<TObject*, TObject*>> opened;
    // Both panels report into one list, which therefore also shows the order of events across
    // panels.
    for (TSelectPanel* panel : {form->pnlRange, form->pnlList}) {
        panel->OnOpenWinClick = [&](TObject* parent, TObject* inner) { opened.emplace_back(parent, inner); };
    }
    // The click moves the focus on to the edit beside the button, the control for which the
    // look-up is asked.
    ClickControl(form->pnlRange->StartF2Button);
    EXPECT_TRUE(form->pnlRange->StartValueEdit->Focused());
    ClickControl(form->pnlRange->EndF2Button);
    EXPECT_TRUE(form->pnlRange->EndValueEdit->Focused());
    ClickControl(form->pnlList->ListF2Button);
    EXPECT_TRUE(form->pnlList->ValueList->Focused());
    // The range panel's list is hidden: it cannot take the focus, and is asked for all the same.
    form->pnlRange->ListF2Button->Click();

    // Each entry pairs the request's WPARAM, 0 in all four, with the control to fill. Comparing
    // the whole list also catches a missing, repeated or misplaced request.
    const std::vector<std::pair<WPARAM, TObject*>> expected = {
        {0, form->pnlRange->StartValueEdit},
        {0, form->pnlRange->EndValueEdit},
        {0, form->pnlList->ValueList},
        {0, form->pnlRange->ValueList},
    };
    EXPECT_EQ(form->Requests, expected);
    ASSERT_EQ(opened.size(), 4u);
    // The casts are needed because make_pair would otherwise deduce pointers to the panel and edit
    // classes, not the TObject pointers that were stored.
    EXPECT_EQ(opened[0], std::make_pair(static_cast<TObject*>(form->pnlRange),
                                        static_cast<TObject*>(form->pnlRange->StartValueEdit)));
    EXPECT_EQ(opened[2].first, form->pnlList);
}

TEST_F(SelectPanelTest, DeleteRemovesTheSelectedValuesUnlessRefused)
{
    TSelectPanel* panel = form->pnlList;
    bool accept = false;
    TObject* asker = nullptr;
    // The variable accept is captured by reference, so the same handler refuses the first click
    // and agrees to the second.
    panel->OnDeleteClick = [&](TObject* sender, bool& acceptIt) {
        asker = sender;
        acceptIt = accept;
    };
    panel->Items()->Item(0)->SetSelected(true);
    panel->Items()->Item(2)->SetSelected(true);
    ClickControl(panel->DeleteButton);
    EXPECT_EQ(asker, panel->DeleteButton);
    EXPECT_EQ(Captions(panel), (std::vector<AnsiString>{"Y1", "Y2", "X1"}));

    accept = true;
    // The refused click left the selection in place, so items 0 and 2 are not selected again. Both
    // go although removing the first shifts the indices of the rest, and only "Y2" remains.
    ClickControl(panel->DeleteButton);
    EXPECT_EQ(Captions(panel), (std::vector<AnsiString>{"Y2"}));
}

TEST_F(SelectPanelTest, ClearEmptiesTheListAndFocusesIt)
{
    TSelectPanel* panel = form->pnlList;
    TObject* cleared = nullptr;
    panel->OnClearClick = [&](TObject* sender) {
        // The event comes after the list has been emptied, so a handler can no longer read the old
        // values from it.
        EXPECT_EQ(panel->Items()->Count(), 0);
        cleared = sender;
    };
    // Focus is first moved elsewhere, so finding it on the list later proves that the click put it
    // there.
    form->edOther->SetFocus();
    ClickControl(panel->ClearButton);
    EXPECT_EQ(panel->Items()->Count(), 0);
    EXPECT_TRUE(panel->ValueList->Focused());
    EXPECT_EQ(cleared, panel->ClearButton);
}

TEST_F(SelectPanelTest, ColumnClicksSortTheListAndReverseIt)
{
    TSelectPanel* panel = form->pnlList;
    auto* captions = TStringList::Create();
    captions->SetText("Code\r\nName\r\n");
    panel->SetColumnCaptions(captions);
    // The list is freed straight after the call, so the panel has to work from a copy; the checks
    // below read the captions back from it.
    captions->Free();
    EXPECT_EQ(panel->Columns()->Count(), 2);
    EXPECT_EQ(panel->ColumnCaptions()->Text(), "Code\r\nName\r\n");
    // The header must be visible before the clicks below, which aim at a point near the top of the
    // list.
    panel->SetShowColumnHeader(true);
    const char* const names[] = {"b", "C", "a"};
    // The second column gives Y1 "b", Y2 "C" and X1 "a", an order that differs from the first
    // column's, so a sort by the wrong column would show.
    for (Integer i = 0; i < panel->Items()->Count(); ++i)
        panel->Items()->Item(i)->SubItems()->Add(names[i]);

    // Adds up the widths of the columns before the wanted one: with a first column 50 wide,
    // header(1) clicks at x = 5 + 50 = 55, just inside the second.
    auto header = [&](Integer column) {
        const TListColumns* columns = panel->Columns();
        Integer x = 2 + 3;
        for (Integer i = 0; i < column; ++i)
            x += columns->Items(i)->Width();
        ClickControlAt(panel->ValueList, {x, 4});
    };
    header(1);
    EXPECT_EQ(Captions(panel), (std::vector<AnsiString>{"X1", "Y1", "Y2"})); // a, b, C: case ignored
    header(1);
    EXPECT_EQ(Captions(panel), (std::vector<AnsiString>{"Y2", "Y1", "X1"}));
    // Another column starts ascending again, even though the column before it was last sorted in
    // descending order.
    header(0);
    EXPECT_EQ(Captions(panel), (std::vector<AnsiString>{"X1", "Y1", "Y2"}));
    EXPECT_EQ(panel->SortColumn, 0);
    EXPECT_TRUE(panel->SortAscending);

    // A sorted list keeps its order as captions change.
    panel->SetSortListBox(true);
    // Item 0 is "X1" after the last sort. Renamed to "Z9" it moves to the end without a click.
    panel->Items()->Item(0)->SetCaption("Z9");
    EXPECT_EQ(Captions(panel), (std::vector<AnsiString>{"Y1", "Y2", "Z9"}));
    // The new value is placed by order and not appended, so it comes first.
    panel->AddValue("A0");
    EXPECT_EQ(Captions(panel).front(), "A0");
}

TEST_F(SelectPanelTest, DuplicatesAreReducedWhenCheckedAndRefusedWhenAdded)
{
    struct DuplicateCase {
        TCheckDuplicate Rule;
        std::vector<AnsiString> Left;
        // Tells whether the upper-case "ABD" is refused while "abd" is in the list.
        bool RefusesLowerY1;
    };
    const DuplicateCase cases[] = {
        {cd_CaseInsensitive, {"abc", "abd"}, true},
        {cd_CheckCase, {"abc", "ABC", "abd"}, false},
    };
    for (const DuplicateCase& c : cases) {
        TSelectPanel* panel = form->pnlList;
        // The rule goes off before the list is refilled. Left on from the first row, it would
        // refuse "ABC" beside "abc" and the second row would start with two values.
        panel->SetCheckDuplicate(cd_None);
        panel->SetSortListBox(false);
        panel->Items()->Clear();
        for (const char* value : {"abd", "abc", "ABC"})
            panel->AddValue(value);
        // Setting a rule reduces the values already there and also turns sorting on. Ignoring
        // case, "ABC" goes because "abc" was added before it; with case checked all three stay.
        panel->SetCheckDuplicate(c.Rule);
        EXPECT_TRUE(panel->SortListBox());
        EXPECT_EQ(Captions(panel), c.Left) << c.Rule;
        // AddValue reports a refusal by returning null, so a caller has to test the result before
        // using the item.
        EXPECT_EQ(panel->AddValue("abd"), nullptr) << c.Rule;
        EXPECT_EQ(panel->AddValue("ABD") == nullptr, c.RefusesLowerY1) << c.Rule;
    }
    // Without the check the same value goes in twice.
    form->pnlList->SetCheckDuplicate(cd_None);
    EXPECT_NE(form->pnlList->AddValue("abc"), nullptr);
}

TEST_F(SelectPanelTest, HintsWordsAndButtonsFollowTheirProperties)
{
    TSelectPanel* panel = form->pnlChoice;
    // The write goes into the hint list itself, and the control picks it up without a further
    // call. Entry 1 belongs to the start edit, entry 0 to the check box.
    panel->ChildHints()->SetStrings(1, "起始批量");
    EXPECT_EQ(panel->ChoiceCheckBox->Hint(), "用户自定输入方式");
    EXPECT_EQ(panel->StartValueEdit->Hint(), "起始批量");
    EXPECT_EQ(panel->ClearButton->Hint(), "多选-删除己选信息");

    panel->SetHintWord("批量区间");
    EXPECT_EQ(panel->ChoiceCheckBox->Caption(), "批量区间");
    EXPECT_EQ(panel->ChoiceCheckBox->Width(), MeasureText(panel->ChoiceCheckBox->Font(), "批量区间").cx + 24);

    auto* words = TStringList::Create();
    // Three words are offered and the panel keeps the first two.
    words->SetText("从\r\n自\r\n多余\r\n");
    panel->SetBeginWords(words);
    words->Free();
    EXPECT_EQ(panel->BeginWords()->Count(), 2);
    EXPECT_EQ(panel->StartLabel->Caption(), "自"); // the vertical line of the user's choice

    panel->SetCanOpenWin(false);
    EXPECT_FALSE(panel->StartF2Button->Visible());
    // Without its button the edit takes the rest of the line. With a page 196 wide and a label at
    // 2 that is 20 wide, this is 196 - 2 - 20 - 2 = 172.
    EXPECT_EQ(panel->StartValueEdit->Width(),
              panel->RangePage->ClientWidth() - panel->StartLabel->Left() - panel->StartLabel->Width() - 2);
    ExpectTidy(panel, "without look-up buttons");

    panel->SetGlyphIndex(9);
    EXPECT_EQ(panel->EndF2Button->GlyphIndex(), 9);
    EXPECT_FALSE(panel->ListF2Button->Glyph()->Empty());
    // An index past the last picture leaves the buttons with an empty glyph; it raises no error.
    panel->SetGlyphIndex(GetMaxBmpID() + 1);
    EXPECT_TRUE(panel->EndF2Button->Glyph()->Empty());
}

TEST_F(SelectPanelTest, EnabledReachesEveryInnerControlAndFocusGoesToTheListInUse)
{
    TSelectPanel* panel = form->pnlList;
    panel->SetEnabled(false);
    EXPECT_FALSE(panel->ValueList->Enabled());
    EXPECT_FALSE(panel->ClearButton->Enabled());
    // The edit is disabled too, although its page is hidden in this style, so a later style change
    // finds it in the right state.
    EXPECT_FALSE(panel->StartValueEdit->Enabled());
    panel->SetEnabled(true);
    EXPECT_TRUE(panel->DeleteButton->Enabled());
    // The panel is enabled again before this call, as a disabled control cannot take the focus. It
    // passes the focus on to the list because that is the page in use.
    panel->SetFocus();
    EXPECT_TRUE(panel->ValueList->Focused());
}

TEST_F(SelectPanelTest, KeysAndClicksOfInnerControlsReachThePanelsEvents)
{
    TSelectPanel* panel = form->pnlRange;
    std::vector<TObject*> keySenders;
    panel->OnKeyDown = [&](TObject* sender, Word&, TShiftState) { keySenders.push_back(sender); };
    std::vector<std::pair<TObject*, TPoint>> downs;
    panel->OnMouseDown = [&](TObject* sender, TMouseButton, TShiftState, Integer x, Integer y) {
        downs.emplace_back(sender, TPoint{x, y});
    };
    panel->StartValueEdit->SetFocus();
    PressKey(VK_DOWN);
    // The event belongs to the panel but its sender is the edit that received the key, so a
    // handler can tell the inner controls apart.
    EXPECT_EQ(keySenders, std::vector<TObject*>{panel->StartValueEdit});
    ClickControlAt(panel->StartValueEdit, {3, 4});
    ClickControlAt(panel->StartLabel, {1, 1});
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].first, panel->StartValueEdit);
    EXPECT_EQ(downs[0].second, (TPoint{3, 4}));
    EXPECT_EQ(downs[1].first, panel);
    // A click on the label is reported with the panel as sender and in the panel's coordinates.
    // With the page at 2 and the label at 2 inside it, a click at 1 arrives as x = 2 + 2 + 1 = 5.
    // The edit's click above keeps the edit's own coordinates.
    EXPECT_EQ(downs[1].second, (TPoint{panel->RangePage->Left() + panel->StartLabel->Left() + 1,
                                       panel->RangePage->Top() + panel->StartLabel->Top() + 1}));
}

TEST_F(SelectPanelTest, PublishedPropertiesAreSetByName)
{
    TSelectPanel* panel = form->pnlRange;
    // The properties are written through run-time type information, with enum values given by
    // name, so renaming one of them breaks this path without a compile error.
    SetEnumProp(panel, "Style", "sp_Discrete");
    EXPECT_EQ(panel->Style(), sp_Discrete);
    SetEnumProp(panel, "ValueType", "vt_Date");
    SetEnumProp(panel, "DateType", "dt_DDMMYYYY");
    SetStrProp(panel, "DateSign", "-");
    SetStrProp(panel, "HintWord", "范围");
    SetOrdProp(panel, "GlyphIndex", 9);
    SetEnumProp(panel, "CheckDuplicate", "cd_CheckCase");
    EXPECT_EQ(panel->ValueType, vt_Date);
    EXPECT_EQ(panel->DateType, dt_DDMMYYYY);
    EXPECT_EQ(panel->DateSign, "-");
    EXPECT_EQ(panel->ChoiceCheckBox->Caption(), "范围");
    EXPECT_EQ(panel->StartF2Button->GlyphIndex(), 9);
    // Setting CheckDuplicate by name has the same side effect as calling its setter: sorting is
    // turned on.
    EXPECT_TRUE(panel->SortListBox());
    // GetObjectProp hands out the panel's own hint list, so writing into it changes the panel. The
    // second line is entry 1, the start edit's hint.
    dynamic_cast<TStrings*>(GetObjectProp(panel, "ChildHints"))->SetText("甲\r\n乙\r\n");
    EXPECT_EQ(panel->StartValueEdit->Hint(), "乙");
    // The default belongs to the property's description, so it is still 8 although this panel's
    // value is now 9.
    EXPECT_EQ(GetPropInfo(panel, "GlyphIndex")->Default, 8);
    EXPECT_TRUE(IsPublishedProp(panel, "OnOpenWinClick"));
    EXPECT_TRUE(IsPublishedProp(panel, "Items"));
    EXPECT_TRUE(IsPublishedProp(panel, "Columns"));
}

TEST_F(SelectPanelTest, PictureOfEveryStyle)
{
    const std::filesystem::path folder = std::filesystem::path(YR_BINARY_DIR) / "snapshots";
    // Succeeds as well when the folder is already there, so repeated runs need no clean-up.
    std::filesystem::create_directories(folder);
    const AnsiString file = (folder / "select-panels.png").string();
    // One value is selected so that the picture also shows a highlighted row.
    form->pnlList->Items()->Item(1)->SetSelected(true);
    SaveFormToPng(form.get(), file);
    const TPixelBuffer picture = RenderForm(form.get());
    // The form is 650 wide, so a narrower picture would mean that part of it had not been
    // rendered.
    EXPECT_GT(picture.Width(), 600);
    EXPECT_TRUE(std::filesystem::exists(file.c_str()));
}
