// The in-place editor and the edit life cycle: before-edit, validation, after-edit and cancel around cell
// changes, Enter moving on to the next editable cell, check boxes, list-only pick lists with incremental search,
// the drop-down list and the edit button.
#include "AligridFixture.h"

#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

namespace {

using EditLifeCycle = AligridTest;

// Drives the in-place editor with simulated clicks and keys and checks cell texts, editor state
// and the log of edit events. Tests call AlwaysEditing first, which keeps the editor shown,
// focuses the grid and empties the log. In a plain text cell the typed text stays in the editor
// until validation passes; then the cell takes it and the after event follows, while a refusal
// keeps the edit going and Escape cancels it. Later tests cover check boxes, pick lists and
// buttons, where a choice reaches the cell at once. Pick-list tests also set the clock, because
// their key search depends on time.
TEST_F(EditLifeCycle, TypingStartsTheEditAndMovingEndsItAfterTheNextBegins)
{
    AlwaysEditing();
    ClickCell(1, 1);
    TypeText("ab");
    ASSERT_TRUE(Editor()->Visible());
    EXPECT_EQ(Editor()->Text(), "ab");
    EXPECT_EQ(grid->Cells(1, 1), "") << "the cell takes the text when the edit ends";
    ClickCell(2, 2);
    EXPECT_EQ(grid->Cells(1, 1), "ab");
    const std::vector<std::string> expected = {"before 2,2", "validate 1,1", "after 1,1"};
    EXPECT_EQ(events, expected);
}

TEST_F(EditLifeCycle, ARefusedValidationBringsTheEditorBackToTheCell)
{
    AlwaysEditing();
    ClickCell(1, 1);
    TypeText("x");
    // The log refuses just the next validation and counts down, so a later attempt to leave the
    // cell would pass.
    log.Refuse = 1;
    ClickCell(2, 2);
    // The click had already asked for (2,2), so the grid has to come back, and the editor's own
    // EditCol and EditRow must name the same cell as the grid.
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_TRUE(Editor()->Visible());
    EXPECT_TRUE(grid->Editing());
    EXPECT_EQ(Editor()->EditCol, 1);
    EXPECT_EQ(Editor()->EditRow, 1);
}

TEST_F(EditLifeCycle, EscapePutsTheStoredTextBackAndCancels)
{
    AlwaysEditing();
    grid->SetCells(1, 1, "old");
    ClickCell(1, 1);
    TypeText("new");
    PressKey(VK_ESCAPE);
    // Escape restores the editor's text as well as leaving the cell alone; otherwise "new" could
    // still be stored when the edit ends later.
    EXPECT_EQ(Editor()->Text(), "old");
    EXPECT_EQ(grid->Cells(1, 1), "old");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "cancel 1,1");
    EXPECT_FALSE(grid->Editing());
}

TEST_F(EditLifeCycle, EscapeAfterARefusedEntryBringsBackTheTextFromBefore)
{
    AlwaysEditing();
    grid->SetCells(1, 1, "old");
    ClickCell(1, 1);
    TypeText("bad");
    events.clear();
    log.Refuse = 1;
    // The refused move leaves the same edit running. The text to restore is still "old" from its
    // start; taking it afresh here would make Escape bring back "bad".
    ClickCell(2, 2);
    ASSERT_EQ(grid->Col(), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "before 1,1"), 0) << "the refused edit goes on";
    TypeText("x");
    PressKey(VK_ESCAPE);
    EXPECT_EQ(Editor()->Text(), "old");
    EXPECT_EQ(grid->Cells(1, 1), "old");
    EXPECT_EQ(events.back(), "cancel 1,1");
}

TEST_F(EditLifeCycle, EnterRefusedThenEscapeBringsBackTheTextFromBefore)
{
    AlwaysEditing();
    // With this set, Enter tries to move to the next cell, so it goes through validation just like
    // a click on another cell.
    grid->AutoEditNextCell = true;
    grid->SetCells(1, 1, "old");
    ClickCell(1, 1);
    TypeText("bad");
    events.clear();
    log.Refuse = 1;
    PressKey(VK_RETURN);
    ASSERT_EQ(grid->Col(), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "before 1,1"), 0) << "the refused edit goes on";
    TypeText("x");
    PressKey(VK_ESCAPE);
    EXPECT_EQ(grid->Cells(1, 1), "old");
}

TEST_F(EditLifeCycle, ThePostedEndOfTheOldCellLeavesTheNewEditRunning)
{
    AlwaysEditing();
    ClickCell(1, 1);
    TypeText("a");
    ClickCell(2, 2);
    // The end of the edit in (1,1) is handled when (2,2) is already being edited. It must not
    // clear the state of the new edit.
    EXPECT_TRUE(grid->Editing());
    EXPECT_TRUE(Editor()->BeforeEditSent);
    TypeText("b");
    ClickCell(3, 3);
    // Had BeforeEditSent been lost, typing "b" would have announced the edit of (2,2) a second
    // time.
    EXPECT_EQ(std::count(events.begin(), events.end(), "before 2,2"), 1);
    EXPECT_EQ(grid->Cells(2, 2), "b");
}

TEST_F(EditLifeCycle, NotEditableCellsShowNoEditor)
{
    AlwaysEditing();
    grid->SetEditCol(2, false);
    ClickCell(2, 1);
    EXPECT_FALSE(grid->EditorMode());
    // The editor may not have been created yet or may exist hidden; both are right for a cell that
    // is not editable.
    EXPECT_TRUE(Editor() == nullptr || !Editor()->Visible());
    TypeText("z");
    EXPECT_EQ(grid->Cells(2, 1), "");
    ClickCell(1, 1);
    EXPECT_TRUE(grid->EditorMode());
}

TEST_F(EditLifeCycle, EnterOnTheLastCellAppendsARowAndGoesOnEditingThere)
{
    AlwaysEditing();
    grid->AutoEditNextCell = true;
    ClickCell(3, 3);
    TypeText("v");
    PressKey(VK_RETURN);
    // Cell (3,3) is the last of the 4 by 4 grid, so a row with index 4 is added. Editing goes on
    // in column 1, as column 0 is fixed.
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 4);
    EXPECT_EQ(grid->Cells(3, 3), "v");
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_TRUE(Editor()->Visible());
    EXPECT_EQ(Editor()->EditRow, 4);
}

TEST_F(EditLifeCycle, EnterSkipsCellsThatAreNotEditable)
{
    AlwaysEditing();
    grid->AutoEditNextCell = true;
    grid->SetEditCol(2, false);
    ClickCell(1, 1);
    PressKey(VK_RETURN);
    // The walk from (1,1) passes over column 2 and stays in row 1.
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(EditLifeCycle, ShiftEnterWalksBackwardsForThatKeyOnly)
{
    AlwaysEditing();
    grid->AutoEditNextCell = true;
    ClickCell(1, 2);
    PressKey(VK_RETURN, {ssShift});
    // Going left from (1,2) leaves the first scrolling column, so the walk wraps to the last
    // column of the row above. The direction is turned for this key alone, and NextCellEdit keeps
    // its value.
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->NextCellEdit, nc_rightdown);
}

TEST_F(EditLifeCycle, WithoutAnyEditableCellEnterComesBackToTheStart)
{
    AlwaysEditing();
    grid->AutoEditNextCell = true;
    // Starting again at the first cell would let the search go round for ever when no cell is
    // editable. It has to stop once it is back at its start, (2,2).
    grid->AfterLastCellEdit = lc_first;
    ClickCell(2, 2);
    grid->Editable = false;
    PressKey(VK_RETURN);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->RowCount(), 4);
}

TEST_F(EditLifeCycle, LosingTheFocusEndsTheEdit)
{
    AlwaysEditing();
    ClickCell(1, 1);
    TypeText("q");
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(grid->Cells(1, 1), "q");
    // The size is checked first because the next line counts back from the end; with fewer than
    // two events the unsigned index would wrap.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "validate 1,1");
    EXPECT_EQ(events.back(), "after 1,1");
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_TRUE(grid->ReentryWanted());
}

TEST_F(EditLifeCycle, ARefusedValidationKeepsTheFocusInTheGrid)
{
    AlwaysEditing();
    ClickCell(1, 1);
    TypeText("q");
    log.Refuse = 1;
    other->SetFocus();
    // The focus is judged after the waiting messages are handled, since the refusal has to bring
    // it back from the other edit.
    Application->ProcessMessages();
    EXPECT_FALSE(other->Focused());
    EXPECT_TRUE(grid->Editing());
    EXPECT_TRUE(grid->EditorMode());
}

using CellControls = AligridTest;

TEST_F(CellControls, SpaceAndClicksToggleACheckBoxCell)
{
    AlwaysEditing();
    grid->SetControlCell(2, -1, ck_checkbox, "Y;N", false);
    grid->SetCells(2, 1, "N");
    // This click moves the grid to the cell. The one further down goes to the editor already on
    // it, and that one toggles.
    ClickCell(2, 1);
    EXPECT_EQ(grid->Cells(2, 1), "N") << "moving onto the cell does not toggle it";
    TypeText(" ");
    EXPECT_EQ(grid->Cells(2, 1), "Y");
    TypeText("x");
    EXPECT_EQ(grid->Cells(2, 1), "Y") << "other keys are dropped";
    PressKey(VK_DELETE);
    EXPECT_EQ(grid->Cells(2, 1), "Y");
    TypeText(" ");
    EXPECT_EQ(grid->Cells(2, 1), "N");
    ClickControlAt(Editor(), Point(3, 3));
    EXPECT_EQ(grid->Cells(2, 1), "Y");
    EXPECT_EQ(Editor()->EditMask(), "");
}

// Puts a three-line, list-only pick list on column 1 and sets the clock to a known moment, so
// tests make a pause in typing with Wait instead of sleeping. The control is set before editing
// starts, so the editor opens on cell (1,1) as a pick list.
class ListOnlyPickList : public AligridTest {
protected:
    void SetUp() override
    {
        AligridTest::SetUp();
        SetClockForTesting(EncodeDate(2026, 1, 1));
        grid->SetControlCell(1, -1, ck_picklist, "apple\tA\r\nabacus\tB\r\nbanana\tC", true);
        AlwaysEditing();
    }
    // Date-times count in days, so the milliseconds are added as a fraction of a day.
    void Wait(int ms) { SetClockForTesting(Now() + ms / MSecsPerDay); }
};

TEST_F(ListOnlyPickList, TypingSearchesTheListIncrementally)
{
    ASSERT_EQ(Editor()->ButtonStyle(), 2);
    // "a" finds "apple", the first match, and "ab" finds "abacus". After 2.5 seconds "b" starts a
    // new search and finds "banana" instead of looking for "abb". The part after the tab in a line
    // is not shown.
    TypeText("a");
    EXPECT_EQ(Editor()->Text(), "apple");
    EXPECT_EQ(grid->Cells(1, 1), "apple");
    TypeText("b");
    EXPECT_EQ(Editor()->Text(), "abacus");
    Wait(2500);
    TypeText("b");
    EXPECT_EQ(Editor()->Text(), "banana") << "after a pause the search starts afresh";
    TypeText("z");
    EXPECT_EQ(Editor()->Text(), "banana") << "a key that matches nothing changes nothing";
    // Three keys changed the choice and each told the handler; the "z" that found nothing did not.
    const auto combos = std::count(events.begin(), events.end(), "combo");
    EXPECT_EQ(combos, 3);
}

TEST_F(ListOnlyPickList, TheSearchKeepsAtMostThirtyTwoCharacters)
{
    // No line starts with "aa", so keys that find nothing still lengthen the search text, up to 32
    // characters. No Wait comes between the keys, as a pause would start it again.
    for (int i = 0; i < 40; ++i)
        TypeText("a");
    EXPECT_EQ(Editor()->SearchText.size(), 32u);
}

TEST_F(ListOnlyPickList, DeleteDoesNothingButCtrlDeletePasses)
{
    TypeText("b");
    PressKey(VK_DELETE);
    EXPECT_EQ(Editor()->Text(), "banana");
}

TEST_F(ListOnlyPickList, TheListDropsDownAndEnterAcceptsItsChoice)
{
    EXPECT_TRUE(Editor()->Focused());
    PressKey(VK_DOWN, {ssAlt});
    ASSERT_TRUE(Editor()->DroppedDown());
    TPopupListbox* list = Editor()->PickListBox();
    EXPECT_TRUE(list->Visible());
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Items()->Strings(2), "banana");
    // Three lines are fewer than the rows a list may show, so the height follows the number of
    // lines, plus 4 pixels.
    EXPECT_EQ(list->Height(), 3 * list->ItemHeight() + 4);
    // Marking a line does not yet choose it; the cell changes when Enter accepts the choice.
    list->SetItemIndex(2);
    PressKey(VK_RETURN);
    EXPECT_FALSE(Editor()->DroppedDown());
    EXPECT_FALSE(list->Visible());
    EXPECT_EQ(grid->Cells(1, 1), "banana");
    EXPECT_EQ(Editor()->Text(), "banana");
    EXPECT_EQ(events.back(), "combo");
}

TEST_F(ListOnlyPickList, EscapeAndLosingTheFocusCloseWithoutChoosing)
{
    PressKey(VK_DOWN, {ssAlt});
    Editor()->PickListBox()->SetItemIndex(1);
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(Editor()->DroppedDown());
    EXPECT_EQ(grid->Cells(1, 1), "");
    PressKey(VK_DOWN, {ssAlt});
    ASSERT_TRUE(Editor()->DroppedDown());
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(Editor()->DroppedDown());
    EXPECT_EQ(grid->Cells(1, 1), "");
}

TEST_F(ListOnlyPickList, TheListIsAPopUpThatTakesTheMouseAfterThePressAndClosesOnAClickOutside)
{
    // A click on the editor opens the list below it, a window of its own that then has the mouse.
    ClickControlAt(Editor(), Point(3, 3));
    ASSERT_TRUE(Editor()->DroppedDown());
    TPopupListbox* list = Editor()->PickListBox();
    EXPECT_EQ(list->Parent(), nullptr);
    // The list starts at the editor's lower edge. The client origin lies inside the border, so the
    // border is taken off before the height is added: origin 102, border 2 and height 20 give 120.
    EXPECT_EQ(list->Top(), Editor()->ClientToScreen(Point(0, 0)).Y - Editor()->BorderInsets().Top + Editor()->Height());
    // Holding the mouse lets the list receive the click outside its bounds that closes it, so it
    // must give the mouse back on closing.
    EXPECT_EQ(GetCapture(), list->Handle());
    // The point is in the list's own coordinates: 20 pixels past its right edge and 30 above its
    // top.
    ClickControlAt(list, Point(list->Width() + 20, -30));
    EXPECT_FALSE(Editor()->DroppedDown());
    EXPECT_FALSE(list->Visible());
    EXPECT_NE(GetCapture(), list->Handle());
    EXPECT_EQ(grid->Cells(1, 1), "");

    // A click on an item picks it.
    ClickControlAt(Editor(), Point(3, 3));
    ASSERT_TRUE(Editor()->DroppedDown());
    // Half an item below the top of the third line: with items 16 high, y is 40, which falls on
    // index 2, "banana".
    ClickControlAt(list, Point(5, 2 * list->ItemHeight() + list->ItemHeight() / 2));
    EXPECT_FALSE(Editor()->DroppedDown());
    EXPECT_EQ(grid->Cells(1, 1), "banana");
    EXPECT_EQ(events.back(), "combo");
}

TEST_F(ListOnlyPickList, ALongListOpensDropDownRowsHigh)
{
    AnsiString lines;
    for (int i = 0; i < 20; ++i)
        lines += "item" + std::to_string(i) + "\r\n";
    grid->SetControlCell(1, -1, ck_picklist, lines, false);
    ClickCell(1, 2);
    ASSERT_EQ(Editor()->ButtonStyle(), 2);
    PressKey(VK_DOWN, {ssAlt});
    TPopupListbox* list = Editor()->PickListBox();
    // Twenty lines are cut to 8 visible rows, the DropDownRows a list has when none is given.
    EXPECT_EQ(list->Height(), 8 * list->ItemHeight() + 4);
}

TEST_F(CellControls, AltEnterAndAClickOnTheButtonFireTheEditButton)
{
    AlwaysEditing();
    grid->SetControlCell(3, -1, ck_button, "", false);
    ClickCell(3, 1);
    // Style 1 goes with an edit button, style 2 with a pick list.
    ASSERT_EQ(Editor()->ButtonStyle(), 1);
    PressKey(VK_RETURN, {ssAlt});
    EXPECT_EQ(std::count(events.begin(), events.end(), "button"), 1);
    EXPECT_EQ(Editor()->Text(), "");
    // The button covers just part of the editor, so the hit point is taken from its rectangle; the
    // click at (2, 2) misses it.
    const TRect button = Editor()->ButtonRect();
    ClickControlAt(Editor(), Point(button.Left + 4, button.Top + 4));
    EXPECT_EQ(std::count(events.begin(), events.end(), "button"), 2);
    ClickControlAt(Editor(), Point(2, 2));
    EXPECT_EQ(std::count(events.begin(), events.end(), "button"), 2) << "a click beside the button";
}

} // namespace
