// The grids: layout, navigation, line moves, counts, drawing, and the in-place editor protocol as a string grid
// runs it, with the calls of SelectCell, CanEditShow, GetEditText and SetEditText logged in order.
#include "platform/graphics/RecordingCanvas.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Input.h"
#include "platform/ui/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

using Log = std::vector<std::string>;

std::string At(Integer col, Integer row)
{
    return std::to_string(col) + "," + std::to_string(row);
}

// A string grid that logs the protocol's calls and shows its protected operations to the tests.
class TProbeGrid : public TStringGrid {
    DECLARE_CLASS(TProbeGrid, TStringGrid)
public:
    explicit TProbeGrid(TComponent* owner) : TStringGrid(owner) {}

    Log Calls;
    std::set<std::pair<Integer, Integer>> Refused;
    struct Drawn {
        Integer Col;
        Integer Row;
        TGridDrawState State;
    };
    std::vector<Drawn> DrawnCells;

    void PaintNow() { Paint(); }
    using TCustomGrid::EditorMode;

protected:
    bool SelectCell(Integer col, Integer row) override
    {
        Calls.push_back("SelectCell " + At(col, row));
        return !Refused.contains({col, row}) && TStringGrid::SelectCell(col, row);
    }
    bool CanEditShow() override
    {
        Calls.push_back("CanEditShow");
        return TStringGrid::CanEditShow();
    }
    AnsiString GetEditText(Integer col, Integer row) override
    {
        Calls.push_back("GetEditText " + At(col, row));
        return TStringGrid::GetEditText(col, row);
    }
    void SetEditText(Integer col, Integer row, const AnsiString& value) override
    {
        Calls.push_back("SetEditText " + At(col, row) + " " + value);
        TStringGrid::SetEditText(col, row, value);
    }
    void DrawCell(Integer col, Integer row, const TRect& rect, TGridDrawState state) override
    {
        DrawnCells.push_back({col, row, state});
        TStringGrid::DrawCell(col, row, rect, state);
    }
};

// Another control on the form to take the focus from the grid.
class TOtherControl : public TWinControl {
    DECLARE_CLASS(TOtherControl, TWinControl)
public:
    explicit TOtherControl(TComponent* owner) : TWinControl(owner)
    {
        SetTabStop(true);
        SetBounds(0, 250, 100, 21);
    }
};

class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUser(nullptr);
        ResetKeyboardState();
        Application->ProcessMessages();
        form.reset(TForm::Create(nullptr));
        form->SetBounds(100, 100, 500, 400);
        grid = TProbeGrid::Create(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(0, 0, 400, 200);
        other = TOtherControl::Create(form.get());
        other->SetParent(form.get());
        form->Show();
        grid->SetFocus();
        Application->ProcessMessages();
    }

    void TearDown() override
    {
        form.reset();
        Application->ProcessMessages();
        SetUser(nullptr);
        ResetKeyboardState();
    }

    void Editing(TGridOptions extra = {})
    {
        grid->SetOptions(grid->Options() + TGridOptions{goEditing} + extra);
    }

    // Types text into cell (1, 1) and forgets the calls it made.
    void TypeIntoFirstCell(const char* text)
    {
        TypeText(text);
        grid->Calls.clear();
    }

    Owned<TForm> form;
    TProbeGrid* grid = nullptr;
    TOtherControl* other = nullptr;
};

} // namespace

PUBLISHED(TProbeGrid, TStringGrid) {}
PUBLISHED(TOtherControl, TWinControl) {}

// ---- the editor protocol --------------------------------------------------------------------------------------

TEST_F(GridTest, TypingIntoACellOpensTheEditorAndStoresEveryChange)
{
    Editing();
    TypeText("a");
    // The character opens the editor: UpdateEdit asks CanEditShow, creates and loads the editor (GetEditText),
    // asks CanEditShow again before placing it; the character then reaches the editor, whose change the grid
    // stores through SetEditText.
    EXPECT_EQ(grid->Calls, (Log{"CanEditShow", "GetEditText 1,1", "CanEditShow", "SetEditText 1,1 a"}));
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_TRUE(grid->InplaceEditor()->Visible());
    EXPECT_TRUE(grid->InplaceEditor()->Focused());
    EXPECT_TRUE(grid->EditorMode());

    grid->Calls.clear();
    TypeText("b");
    // The editor has the focus now: each character is one change, stored at once.
    EXPECT_EQ(grid->Calls, (Log{"SetEditText 1,1 ab"}));
    EXPECT_EQ(grid->Cells(1, 1), "ab");
}

TEST_F(GridTest, CharactersTypedInOneGoKeepTheirOrderWhileTheEditorOpens)
{
    Editing();
    // The first character opens the editor and is posted on to it; posted messages come before the device input
    // still queued, so the second character arrives after it.
    TypeText("ab");
    EXPECT_EQ(grid->Cells(1, 1), "ab");
}

TEST_F(GridTest, TypingReplacesTheLoadedTextBecauseTheEditorSelectsAll)
{
    Editing();
    grid->SetCells(1, 1, "old");
    TypeText("n");
    EXPECT_EQ(grid->InplaceEditor()->Text(), "n");
    EXPECT_EQ(grid->Cells(1, 1), "n");
}

TEST_F(GridTest, MovingToAnotherCellAsksSelectCellThenStoresAndHidesTheEditor)
{
    Editing();
    TypeIntoFirstCell("a");
    PressKey(VK_DOWN);
    // SelectCell decides first; without goAlwaysShowEditor the move hides the editor, which stores its text
    // for the cell it was loaded for; UpdateEdit then finds the editor mode off.
    EXPECT_EQ(grid->Calls, (Log{"SelectCell 1,2", "SetEditText 1,1 a", "CanEditShow"}));
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_FALSE(grid->InplaceEditor()->Visible());
    EXPECT_TRUE(grid->Focused());
}

TEST_F(GridTest, WithTheEditorAlwaysShownAMoveReloadsTheEditorOnTheNewCell)
{
    Editing({goAlwaysShowEditor});
    grid->SetCells(1, 2, "below");
    TypeIntoFirstCell("a");
    PressKey(VK_DOWN);
    // The editor stays on: UpdateEdit sees another cell, hides the editor (storing the old cell's text) and
    // loads the new one between its two questions.
    EXPECT_EQ(grid->Calls,
              (Log{"SelectCell 1,2", "CanEditShow", "SetEditText 1,1 a", "GetEditText 1,2", "CanEditShow"}));
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->Text(), "below");
}

TEST_F(GridTest, ARefusedCellKeepsTheCurrentCellAndTheEditor)
{
    Editing();
    grid->Refused.insert({1, 2});
    TypeIntoFirstCell("a");
    PressKey(VK_DOWN);
    // MoveCurrent stops at the refusal; FocusCell still calls UpdateEdit, which finds the editor on its cell.
    EXPECT_EQ(grid->Calls, (Log{"SelectCell 1,2", "CanEditShow", "CanEditShow"}));
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_TRUE(grid->EditorMode());
}

TEST_F(GridTest, EnterStoresAndHidesThenEnterAgainReopensTheEditor)
{
    Editing();
    TypeIntoFirstCell("a");
    PressKey(VK_RETURN);
    // The editor hands the character to the grid's key press, which switches the editor off: hiding stores.
    EXPECT_EQ(grid->Calls, (Log{"SetEditText 1,1 a"}));
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_TRUE(grid->Focused());

    grid->Calls.clear();
    PressKey(VK_RETURN);
    // The grid's key press switches it on again: the editor left its cell when it was hidden, so it is loaded.
    EXPECT_EQ(grid->Calls, (Log{"CanEditShow", "GetEditText 1,1", "CanEditShow"}));
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->Text(), "a");
}

TEST_F(GridTest, EscapeLeavesTheEditorAndTheStoredTextAlone)
{
    Editing();
    TypeIntoFirstCell("a");
    PressKey(VK_ESCAPE);
    // The base grid has no cancel: changes were stored as they were typed, the editor drops the character and
    // the grid's key handling finds no move. Restoring the text is left to descendants.
    EXPECT_EQ(grid->Calls, Log{});
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->Cells(1, 1), "a");
}

TEST_F(GridTest, TabWithGoTabsMovesToTheNextCellLikeAnArrow)
{
    Editing({goTabs});
    TypeIntoFirstCell("a");
    PressKey(VK_TAB);
    EXPECT_EQ(grid->Calls, (Log{"SelectCell 2,1", "SetEditText 1,1 a", "CanEditShow"}));
    EXPECT_EQ(grid->Col(), 2);
}

TEST_F(GridTest, TabWithoutGoTabsLeavesTheGridAndStoresTheText)
{
    Editing();
    TypeIntoFirstCell("a");
    PressKey(VK_TAB);
    // The form moves the focus on; leaving the grid switches the editor off, which stores its text.
    EXPECT_EQ(grid->Calls, (Log{"SetEditText 1,1 a"}));
    EXPECT_TRUE(other->Focused());
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(grid->Col(), 1);
}

TEST_F(GridTest, WritingTheEditedCellReloadsTheEditor)
{
    Editing();
    TypeIntoFirstCell("a");
    grid->SetCells(1, 1, "zz");
    // Writing from the program reloads without storing the old editor text over the new cell text.
    EXPECT_EQ(grid->Calls, (Log{"CanEditShow", "GetEditText 1,1", "CanEditShow"}));
    EXPECT_EQ(grid->InplaceEditor()->Text(), "zz");
    EXPECT_EQ(grid->Cells(1, 1), "zz");

    grid->Calls.clear();
    grid->SetCells(2, 2, "other");
    EXPECT_EQ(grid->Calls, Log{});
}

TEST_F(GridTest, EditorModeAndF2ShowTheEditorWithoutSelectingItsText)
{
    Editing();
    grid->SetCells(1, 1, "abc");
    PressKey(VK_F2);
    EXPECT_EQ(grid->Calls, (Log{"CanEditShow", "GetEditText 1,1", "CanEditShow"}));
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->SelLength(), 0);
    EXPECT_EQ(grid->InplaceEditor()->SelStart(), 3);
    TypeText("d");
    EXPECT_EQ(grid->Cells(1, 1), "abcd");
    grid->SetEditorMode(false);
    EXPECT_FALSE(grid->InplaceEditor()->Visible());
}

TEST_F(GridTest, WithoutGoEditingCharactersNeverOpenAnEditor)
{
    TypeText("a");
    EXPECT_EQ(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(grid->Calls, Log{});
}

TEST_F(GridTest, TheEditorNeedsTheGridToBeTheActiveControl)
{
    Editing();
    other->SetFocus();
    grid->Calls.clear();
    grid->SetEditorMode(true);
    // Unless the editor is always shown, an unfocused grid shows none (asked once: it stops at the first no).
    EXPECT_EQ(grid->Calls, (Log{"CanEditShow"}));
    EXPECT_EQ(grid->InplaceEditor(), nullptr);
}

// ---- navigation -----------------------------------------------------------------------------------------------

TEST_F(GridTest, KeysMoveTheCurrentCellWithinTheScrollingCells)
{
    struct Case {
        Word key;
        TShiftState shift;
        Integer col;
        Integer row;
    };
    const Case cases[] = {
        {VK_RIGHT, {}, 3, 2}, {VK_LEFT, {}, 1, 2}, {VK_UP, {}, 2, 1}, {VK_DOWN, {}, 2, 3},
        {VK_HOME, {}, 1, 2},  {VK_END, {}, 4, 2},  {VK_HOME, {ssCtrl}, 1, 1}, {VK_END, {ssCtrl}, 4, 4},
    };
    for (const auto& c : cases) {
        grid->SetCol(2);
        grid->SetRow(2);
        PressKey(c.key, c.shift);
        EXPECT_EQ(grid->Col(), c.col) << c.key;
        EXPECT_EQ(grid->Row(), c.row) << c.key;
    }
    grid->SetCol(1);
    grid->SetRow(1);
    PressKey(VK_UP);
    PressKey(VK_LEFT);
    EXPECT_EQ(grid->Col(), 1); // never into the fixed cells
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(GridTest, TabSkipsColumnsThatAreNoTabStopsAndWrapsToTheNextRow)
{
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    grid->SetTabStops(2, false);
    PressKey(VK_TAB);
    EXPECT_EQ(grid->Col(), 3);
    PressKey(VK_TAB);
    PressKey(VK_TAB);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 2);
    PressKey(VK_TAB, {ssShift});
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(GridTest, ShiftArrowsExtendTheSelectionFromTheAnchor)
{
    PressKey(VK_RIGHT, {ssShift});
    PressKey(VK_DOWN, {ssShift});
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 2}));
    PressKey(VK_DOWN);
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 3, 2, 3}));
}

TEST_F(GridTest, MovingBelowTheLastVisibleRowScrollsItIntoView)
{
    grid->SetRowCount(30);
    const Integer visible = grid->VisibleRowCount();
    ASSERT_GT(visible, 0);
    grid->SetRow(1 + visible);
    EXPECT_EQ(grid->TopRow(), 2);
    grid->SetRow(1);
    EXPECT_EQ(grid->TopRow(), 1);
    grid->SetTopRow(100);
    EXPECT_EQ(grid->TopRow(), 30 - visible); // the last row stays at the bottom
}

TEST_F(GridTest, CellRectAndMouseToCellAgree)
{
    // Default widths 64, heights 24, lines of 1 pixel.
    EXPECT_EQ(grid->CellRect(0, 0), Rect(0, 0, 64, 24));
    EXPECT_EQ(grid->CellRect(2, 1), Rect(130, 25, 194, 49));
    EXPECT_EQ(grid->CellRect(9, 9), TRect{});
    struct Case {
        Integer x, y, col, row;
    };
    const Case cases[] = {{0, 0, 0, 0}, {63, 23, 0, 0}, {64, 24, 0, 0}, {65, 25, 1, 1}, {200, 60, 3, 2}, {399, 199, -1, -1}};
    for (const auto& c : cases) {
        Integer col = 0, row = 0;
        grid->MouseToCell(c.x, c.y, col, row);
        EXPECT_EQ(col, c.col) << c.x << "," << c.y;
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
    }
    grid->SetLeftCol(2);
    EXPECT_EQ(grid->LeftCol(), 1); // every column fits: nothing to scroll
    grid->SetColCount(10);
    grid->SetLeftCol(2);
    EXPECT_EQ(grid->CellRect(1, 1), TRect{}); // scrolled out
    EXPECT_EQ(grid->CellRect(2, 1), Rect(65, 25, 129, 49));
}

TEST_F(GridTest, AClickMovesTheCurrentCellAndAClickOnItOpensTheEditor)
{
    Editing();
    ClickControlAt(grid, {200, 60});
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_FALSE(grid->EditorMode());
    grid->Calls.clear();
    ClickControlAt(grid, {200, 60});
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->Calls, (Log{"CanEditShow", "GetEditText 3,2", "CanEditShow"}));
}

// ---- counts and line moves ------------------------------------------------------------------------------------

TEST_F(GridTest, ShrinkingCountsClampsTheCurrentCellAndKeepsTheRest)
{
    grid->SetCells(1, 1, "kept");
    grid->SetCells(4, 4, "gone");
    grid->SetCol(4);
    grid->SetRow(4);
    grid->SetColCount(3);
    grid->SetRowCount(2);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Cells(1, 1), "kept");
    EXPECT_EQ(grid->Cells(4, 4), "");
    grid->SetColCount(5);
    grid->SetRowCount(5);
    EXPECT_EQ(grid->Cells(4, 4), ""); // a shrink drops what it cut off
    EXPECT_EQ(grid->ColWidths(4), grid->DefaultColWidth());
}

TEST_F(GridTest, CountsAndFixedLinesKeepOneScrollingLine)
{
    grid->SetColCount(1);
    EXPECT_EQ(grid->FixedCols(), 0);
    EXPECT_EQ(grid->Col(), 0);
    EXPECT_THROW(grid->SetFixedCols(1), EInvalidGridOperation);
    EXPECT_THROW(grid->SetFixedRows(5), EInvalidGridOperation);
}

TEST_F(GridTest, CellsOutsideTheGridReadEmptyAndRefuseWrites)
{
    EXPECT_EQ(grid->Cells(-1, 0), "");
    EXPECT_EQ(grid->Cells(5, 0), "");
    EXPECT_EQ(grid->Objects(0, 9), nullptr);
    EXPECT_THROW(grid->SetCells(5, 0, "x"), EInvalidGridOperation);
    EXPECT_THROW(grid->SetObjects(0, 5, nullptr), EInvalidGridOperation);
    EXPECT_THROW(grid->SetCol(7), EInvalidGridOperation);
}

TEST_F(GridTest, MovingARowCarriesItsCellsAndTellsRowMoved)
{
    std::vector<std::pair<Integer, Integer>> moves;
    grid->OnRowMoved = [&](TObject*, Integer from, Integer to) { moves.emplace_back(from, to); };
    TObject marker;
    for (Integer r = 0; r < 5; ++r)
        grid->SetCells(1, r, std::to_string(r));
    grid->SetObjects(2, 1, &marker);
    grid->SetRowHeights(1, 40);
    grid->SetRow(1);
    grid->MoveRow(1, 3);
    EXPECT_EQ(moves, (std::vector<std::pair<Integer, Integer>>{{1, 3}}));
    const char* expected[] = {"0", "2", "3", "1", "4"};
    for (Integer r = 0; r < 5; ++r)
        EXPECT_EQ(grid->Cells(1, r), expected[r]) << r;
    EXPECT_EQ(grid->Objects(2, 3), &marker);
    EXPECT_EQ(grid->RowHeights(3), 40);
    EXPECT_EQ(grid->Row(), 3); // the current row follows its line
}

TEST_F(GridTest, MovingAColumnCarriesItsCellsWidthAndTabStop)
{
    std::vector<std::pair<Integer, Integer>> moves;
    grid->OnColumnMoved = [&](TObject*, Integer from, Integer to) { moves.emplace_back(from, to); };
    for (Integer c = 0; c < 5; ++c)
        grid->SetCells(c, 1, std::to_string(c));
    grid->SetColWidths(4, 10);
    grid->SetTabStops(4, false);
    grid->SetCol(2);
    grid->MoveColumn(4, 1);
    EXPECT_EQ(moves, (std::vector<std::pair<Integer, Integer>>{{4, 1}}));
    const char* expected[] = {"0", "4", "1", "2", "3"};
    for (Integer c = 0; c < 5; ++c)
        EXPECT_EQ(grid->Cells(c, 1), expected[c]) << c;
    EXPECT_EQ(grid->ColWidths(1), 10);
    EXPECT_FALSE(grid->TabStops(1));
    EXPECT_EQ(grid->Col(), 3); // shifted right by the inserted line
    EXPECT_THROW(grid->MoveColumn(0, 5), EInvalidGridOperation);
}

TEST_F(GridTest, AMoveWhileEditingKeepsTheEditorOnItsCell)
{
    Editing();
    TypeIntoFirstCell("a");
    grid->MoveRow(1, 2);
    EXPECT_EQ(grid->Row(), 2);
    TypeText("b");
    EXPECT_EQ(grid->Calls, (Log{"SetEditText 1,2 ab"}));
    EXPECT_EQ(grid->Cells(1, 2), "ab");
}

// ---- drawing --------------------------------------------------------------------------------------------------

TEST_F(GridTest, PaintDrawsEveryVisibleCellWithItsState)
{
    grid->Canvas()->SetBackend(std::make_unique<TRecordingBackend>(TSize{400, 200}));
    grid->SetRowCount(20);
    grid->SetCells(1, 1, "text");
    PressKey(VK_RIGHT, {ssShift});
    grid->PaintNow();
    // 5 columns of 65 fit in 400; 24 + 1 pixel rows: 8 of them show at least in part in 200.
    ASSERT_EQ(grid->DrawnCells.size(), 5u * 8u);
    for (const auto& d : grid->DrawnCells) {
        const bool fixed = d.Col == 0 || d.Row == 0;
        EXPECT_EQ(d.State.Contains(gdFixed), fixed) << d.Col << "," << d.Row;
        EXPECT_EQ(d.State.Contains(gdSelected), !fixed && d.Row == 1 && d.Col <= 2) << d.Col << "," << d.Row;
        EXPECT_EQ(d.State.Contains(gdFocused), d.Col == 2 && d.Row == 1) << d.Col << "," << d.Row;
    }

    grid->DrawnCells.clear();
    grid->SetTopRow(5);
    grid->PaintNow();
    std::set<Integer> rows;
    for (const auto& d : grid->DrawnCells)
        rows.insert(d.Row);
    EXPECT_EQ(rows, (std::set<Integer>{0, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(GridTest, OnDrawCellRunsAfterTheDefaultDrawingAndLosesFocusWhenTheGridDoes)
{
    grid->Canvas()->SetBackend(std::make_unique<TRecordingBackend>(TSize{400, 200}));
    Integer calls = 0;
    grid->OnDrawCell = [&](TObject*, Integer, Integer, const TRect&, TGridDrawState) { ++calls; };
    other->SetFocus();
    grid->PaintNow();
    EXPECT_EQ(calls, 5 * 5);
    for (const auto& d : grid->DrawnCells)
        EXPECT_FALSE(d.State.Contains(gdFocused));
}

// ---- the hooks a descendant replaces --------------------------------------------------------------------------

namespace {

class TMarkedEdit : public TInplaceEdit {
    DECLARE_CLASS(TMarkedEdit, TInplaceEdit)
public:
    explicit TMarkedEdit(TComponent* owner) : TInplaceEdit(owner) {}
};

// A grid with its own editor, a key filter, a read-only column, a mask, and its own EN_CHANGE handling.
class THookGrid : public TProbeGrid {
    DECLARE_CLASS(THookGrid, TProbeGrid)
public:
    explicit THookGrid(TComponent* owner) : TProbeGrid(owner) {}
    bool StoreOnChange = true;
    Integer ChangeNotices = 0;

    void Dispatch(TMessage& message) override
    {
        if (!StoreOnChange && message.Msg == WM_COMMAND && message.WParamHi() == EN_CHANGE) {
            ++ChangeNotices;
            return;
        }
        TProbeGrid::Dispatch(message);
    }

protected:
    TInplaceEdit* CreateEditor() override { return TMarkedEdit::Create(this); }
    bool CanEditAcceptKey(char key) override { return key != 'x'; }
    bool CanEditModify() override { return Col() != 3; }
    AnsiString GetEditMask(Integer col, Integer) override { return col == 2 ? "00;1;_" : ""; }
};

class HookGridTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        hook = THookGrid::Create(form.get());
        hook->SetParent(form.get());
        hook->SetBounds(0, 210, 400, 30);
        hook->SetOptions(hook->Options() + TGridOptions{goEditing});
        hook->SetFocus();
    }
    THookGrid* hook = nullptr;
};

} // namespace

PUBLISHED(TMarkedEdit, TInplaceEdit) {}
PUBLISHED(THookGrid, TProbeGrid) {}

TEST_F(HookGridTest, TheEditorComesFromCreateEditor)
{
    TypeText("a");
    EXPECT_NE(dynamic_cast<TMarkedEdit*>(hook->InplaceEditor()), nullptr);
    EXPECT_EQ(hook->InplaceEditor()->Grid(), hook);
}

TEST_F(HookGridTest, CanEditAcceptKeyDropsRefusedCharacters)
{
    // Typed separately: the first character opens the editor, which then has the focus for the rest.
    TypeText("a");
    TypeText("xb");
    EXPECT_EQ(hook->Cells(1, 1), "ab");
}

TEST_F(HookGridTest, CanEditModifyRefusingKeepsTheTextAsItIs)
{
    hook->SetCells(3, 1, "fixed");
    hook->SetCol(3);
    PressKey(VK_F2);
    TypeText("z\b");
    PressKey(VK_DELETE);
    EXPECT_EQ(hook->InplaceEditor()->Text(), "fixed");
    EXPECT_EQ(hook->Cells(3, 1), "fixed");
}

TEST_F(HookGridTest, TheEditorTakesTheCellsEditMask)
{
    hook->SetCol(2);
    PressKey(VK_F2);
    EXPECT_EQ(hook->InplaceEditor()->EditMask(), "00;1;_");
    hook->SetEditorMode(false);
    hook->SetCol(1);
    PressKey(VK_F2);
    EXPECT_EQ(hook->InplaceEditor()->EditMask(), "");
}

TEST_F(HookGridTest, ADescendantHandlingEnChangeStoresOnlyWhenTheEditorHides)
{
    hook->StoreOnChange = false;
    TypeText("a");
    TypeText("b");
    EXPECT_EQ(hook->ChangeNotices, 2);
    EXPECT_EQ(hook->Cells(1, 1), "");
    hook->Calls.clear();
    PressKey(VK_RETURN);
    EXPECT_EQ(hook->Calls, (Log{"SetEditText 1,1 ab"}));
    EXPECT_EQ(hook->Cells(1, 1), "ab");
}

// ---- scrolling and default drawing ----------------------------------------------------------------------------

TEST_F(GridTest, ScrollMessagesMoveTheTopRowWithinItsRange)
{
    grid->SetRowCount(30);
    const Integer maxTop = 30 - grid->VisibleRowCount();
    struct Case {
        Word code;
        Integer pos;
        Integer top;
    };
    const Case cases[] = {{SB_LINEDOWN, 0, 2}, {SB_LINEUP, 0, 1},          {SB_LINEUP, 0, 1},
                          {SB_BOTTOM, 0, maxTop}, {SB_TOP, 0, 1},          {SB_THUMBPOSITION, 10, 10},
                          {SB_THUMBTRACK, 3, 10}, {SB_PAGEDOWN, 0, std::min(maxTop, 10 + grid->VisibleRowCount())}};
    for (const auto& c : cases) {
        grid->Perform(WM_VSCROLL, MakeWParam(c.code, c.pos), 0);
        EXPECT_EQ(grid->TopRow(), c.top) << c.code;
    }
    grid->SetOptions(grid->Options() + TGridOptions{goThumbTracking});
    grid->Perform(WM_VSCROLL, MakeWParam(SB_THUMBTRACK, 3), 0);
    EXPECT_EQ(grid->TopRow(), 3);
}

TEST_F(GridTest, DefaultDrawingWritesTheCellTextsAndCanBeSwitchedOff)
{
    auto backend = std::make_unique<TRecordingBackend>(TSize{400, 200});
    TRecordingBackend* recording = backend.get();
    grid->Canvas()->SetBackend(std::move(backend));
    grid->SetCells(2, 3, "hello");
    grid->PaintNow();
    Integer texts = 0;
    for (const auto& op : recording->Ops())
        texts += op.Text() == "hello" ? 1 : 0;
    EXPECT_EQ(texts, 1);
    recording->Clear();
    grid->DefaultDrawing = false;
    grid->PaintNow();
    // Only the grid lines remain: one vertical and one horizontal per cell.
    for (const auto& op : recording->Ops())
        EXPECT_TRUE(op.Text().empty());
    EXPECT_EQ(recording->Ops().size(), 2u * 5u * 5u);
}

TEST_F(GridTest, GridPropertiesAreReachableByName)
{
    SetPropValue(grid, "colcount", 7);
    SetSetProp(grid, "Options", "[goEditing, goTabs]");
    EXPECT_EQ(grid->ColCount(), 7);
    EXPECT_TRUE(grid->Options().Contains(goTabs));
    EXPECT_FALSE(grid->Options().Contains(goVertLine));
    EXPECT_EQ(GetOrdProp(grid, "FixedRows"), 1);
}

TEST_F(GridTest, FreeingTheEditorLeavesTheGridWithoutOne)
{
    Editing();
    TypeText("a");
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    grid->InplaceEditor()->Free();
    EXPECT_EQ(grid->InplaceEditor(), nullptr);
    grid->SetEditorMode(false);
    grid->SetFocus();
    PressKey(VK_F2);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(grid->InplaceEditor()->Text(), "a");
}

TEST_F(GridTest, AlwaysShowEditorOpensTheEditorAtOnceAndRowSelectRefusesIt)
{
    Editing({goAlwaysShowEditor});
    // Switching the option on shows the editor (ShowEditor) without a key.
    EXPECT_EQ(grid->Calls, (Log{"CanEditShow", "GetEditText 1,1", "CanEditShow"}));
    EXPECT_TRUE(grid->EditorMode());
    TypeText("q");
    EXPECT_EQ(grid->Cells(1, 1), "q");
    grid->SetOptions(grid->Options() + TGridOptions{goRowSelect});
    EXPECT_FALSE(grid->Options().Contains(goAlwaysShowEditor));
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_FALSE(grid->InplaceEditor()->Visible());
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 4, 1}));
}

TEST_F(GridTest, ClickingAnotherCellWhileEditingStoresTheOldCellAndFollowsWithTheEditor)
{
    Editing({goAlwaysShowEditor});
    TypeIntoFirstCell("a");
    ClickControlAt(grid, {200, 60});
    // The click moves the current cell (SelectCell), then UpdateEdit moves the editor as a key move does.
    EXPECT_EQ(grid->Calls,
              (Log{"SelectCell 3,2", "CanEditShow", "SetEditText 1,1 a", "GetEditText 3,2", "CanEditShow"}));
    EXPECT_TRUE(grid->InplaceEditor()->Focused());
    TypeText("b");
    EXPECT_EQ(grid->Cells(3, 2), "b");
    EXPECT_EQ(grid->Cells(1, 1), "a");
}
