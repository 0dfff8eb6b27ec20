// The data grid over a client dataset: rows drawn from the link's buffers, the cursor as the current row, the
// selected field following the column, cell and title events, multi-select, key options, ControlType editors
// and editing through the fields.
#include "platform/data/wwClient.h"
#include "platform/dbgrids/DBGridFixture.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/dbgrids/wwDBGrid.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/User.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the grid over five in-memory records and checks it from three sides: what it draws, where
// the dataset's cursor and state end up, and the grid's own row, column and selection. Keys and
// clicks go in, the grid moves the cursor or writes through the fields, and an explicit paint
// leaves drawing operations that helpers filter by cell or by text. In grid coordinates column 0
// is the indicator and row 0 the titles, so fields and records count from 1, while field indexes
// count from 0. A test that paints again after scrolling clears the recorder first.
template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

class TProbeDBGrid : public TwwDBGrid {
    DECLARE_CLASS(TProbeDBGrid, TwwDBGrid)
public:
    explicit TProbeDBGrid(TComponent* owner) : TwwDBGrid(owner) {}
    // Paints at once, so a test can read the recorded drawing without waiting for a paint message.
    void PaintNow() { Paint(); }
};

class DBGridTest : public DBGridFixture<TProbeDBGrid> {
protected:
    // The fixture calls this before it creates the data source and the grid, so the grid meets
    // these field settings from the start.
    void FillDataSet() override
    {
        cds->FieldDefs()->Add("ID", ftInteger);
        cds->FieldDefs()->Add("NAME", ftString, 10);
        cds->FieldDefs()->Add("AMOUNT", ftFloat);
        cds->FieldDefs()->Add("FLAG", ftString, 1);
        // Turns the definitions into fields and opens the dataset; records and FieldByName are
        // available only after it.
        cds->CreateDataSet();
        // Record 3, for example, is 3, "c", 30.0, "Y": odd records carry "Y" and even ones "N".
        for (Integer i = 1; i <= 5; ++i)
            cds->AppendRecord({i, AnsiString(1, char('a' + i - 1)), i * 10.0, AnsiString(i % 2 ? "Y" : "N")});
        // Folds the appended records into the base data, so they no longer count as pending
        // changes.
        cds->MergeChangeLog();
        // ID gets no column but stays readable, and the tests use it to tell which record is
        // current.
        cds->FieldByName("ID")->SetVisible(false);
        cds->FieldByName("NAME")->SetDisplayLabel("名称");
        cds->FieldByName("NAME")->SetDisplayWidth(8);
        cds->FieldByName("AMOUNT")->SetDisplayWidth(6);
        cds->FieldByName("FLAG")->SetDisplayWidth(2);
        // Appending leaves the cursor on the last record; the tests count on starting at the
        // first.
        cds->First();
    }
    bool FocusGrid() const override { return true; }

    TPoint CellCentre(Integer col, Integer row) const
    {
        // Row n is record n only while the rows are not scrolled, as they follow the dataset's
        // window over its records.
        const TRect r = grid->CellRect(col, row);
        return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    void ClickCell(Integer col, Integer row, TShiftState shift = {})
    {
        ClickControlAt(grid, CellCentre(col, row), mbLeft, shift);
    }
    // The fill colours of a cell's rectangle, in drawing order.
    std::vector<TColor> Fills(Integer col, Integer row) const
    {
        std::vector<TColor> colors;
        for (const TDrawOp& op : recording->Ops())
            if (op.Kind == dkFillRect && op.Rect == grid->CellRect(col, row))
                colors.push_back(op.Brush.Color);
        // The last colour is the one left visible, which is why callers read back(). A cell that
        // was not filled with exactly its own rectangle gives an empty list.
        return colors;
    }
    std::vector<AnsiString> Texts() const
    {
        std::vector<AnsiString> texts;
        for (const TDrawOp& op : recording->Ops())
            if (op.Kind == dkText)
                texts.push_back(op.Text());
        return texts;
    }
    // Reads the record at the cursor, so it also shows whether painting the other rows has moved
    // it.
    Integer Id() const { return cds->FieldByName("ID")->AsInteger(); }
};

} // namespace

PUBLISHED(TProbeDBGrid, TwwDBGrid) {}

// ---- rows, columns and the current cell -----------------------------------------------------------------------

TEST_F(DBGridTest, ShowsTheVisibleFieldsAsColumnsAndDrawsOneRowPerRecord)
{
    ASSERT_EQ(grid->FieldCount(), 3);
    EXPECT_EQ(grid->Fields(0)->FieldName(), "NAME");
    const Integer zero = MeasureText(grid->Font(), "0").cx;
    // A column is its display width times the width of "0", plus 4 pixels. With a digit 7 pixels
    // wide, NAME would take 8 * 7 + 4 = 60 and AMOUNT 6 * 7 + 4 = 46.
    EXPECT_EQ(grid->ColWidths(1), 8 * zero + 4);
    EXPECT_EQ(grid->ColWidths(2), 6 * zero + 4);
    // Title row plus the five records: all fit in 200 pixels of 25-pixel rows.
    EXPECT_EQ(grid->RowCount(), 6);
    EXPECT_TRUE(grid->InheritsFrom(TCustomGrid::StaticClass()));

    // The cursor leaves the first record, so an indicator that ignored it would show in the wrong
    // row.
    cds->Next();
    grid->PaintNow();
    const std::vector<AnsiString> texts = Texts();
    // Drawing goes title row first, then record by record. A field without a display label is
    // titled with its name.
    const std::vector<AnsiString> expected{"名称", "AMOUNT", "FLAG", "a", "10", "Y", "b", "20", "N",
                                           "c", "30", "Y", "d", "40", "N", "e", "50", "Y"};
    EXPECT_EQ(texts, expected);
    // The indicator marks the cursor's row.
    const auto arrows = recording->Ops();
    Integer polygons = 0;
    for (const TDrawOp& op : arrows) {
        if (op.Kind != dkPolygon)
            continue;
        ++polygons;
        // The arrow has to lie in the indicator column at row 2, the record just moved to.
        EXPECT_TRUE(PtInRect(grid->CellRect(0, 2), op.Points[0]));
    }
    EXPECT_EQ(polygons, 1);
}

TEST_F(DBGridTest, TheCurrentRowIsTheCursorAndAClickMovesIt)
{
    EXPECT_EQ(grid->Row(), 1);
    cds->Last();
    EXPECT_EQ(grid->Row(), 5);
    // One click moves the cursor to record 2 and the selected field to AMOUNT.
    ClickCell(2, 2);
    EXPECT_EQ(Id(), 2);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "AMOUNT");
    EXPECT_EQ(grid->MouseCell(), (TGridCoord{2, 2}));

    // Three record rows fit in 100 pixels: the rows follow the dataset's window over its records.
    grid->SetBounds(0, 0, 400, 100);
    // 100 / 25 gives four rows: the title and three records.
    EXPECT_EQ(grid->RowCount(), 4);
    cds->Last();
    // The last of five records is in row 3, because the window now holds records 3 to 5.
    EXPECT_EQ(grid->Row(), 3);
    recording->Clear();
    grid->PaintNow();
    std::vector<AnsiString> names;
    // Keeps only the NAME texts: titles and numbers are not one letter from a to e, and the flags
    // are capitals.
    for (const AnsiString& text : Texts())
        if (text.size() == 1 && text[0] >= 'a' && text[0] <= 'e')
            names.push_back(text);
    EXPECT_EQ(names, (std::vector<AnsiString>{"c", "d", "e"}));
    // From record 5 the first two steps move the current row from 3 to 1. The third finds no row
    // above, so the window scrolls and record 2 appears in row 1.
    PressKey(VK_UP);
    PressKey(VK_UP);
    PressKey(VK_UP);
    EXPECT_EQ(Id(), 2);
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(DBGridTest, DoubleClickHandlersFindTheCellUnderTheMouse)
{
    // A client area of 150 x 200 beside the scroll bars.
    grid->SetBounds(0, 0, 150 + ScrollBarSize(), 200 + ScrollBarSize());
    // The double click goes to the centre of the client area, so its size has to be right before
    // the expected cell means anything.
    ASSERT_EQ(grid->ClientWidth(), 150);
    ASSERT_EQ(grid->ClientHeight(), 200);
    TGridCoord seen{-1, -1};
    // The event carries no coordinates, so the handler asks the grid for the cell under the mouse.
    // At height 100, rows of 25 pixels give row 4.
    grid->OnDblClick = [&](TObject*) { seen = grid->MouseCell(); };
    DoubleClickControl(grid); // the centre, (75, 100): AMOUNT of the fourth record
    EXPECT_EQ(seen, (TGridCoord{2, 4}));
    EXPECT_EQ(Id(), 4);
}

TEST_F(DBGridTest, SelectedFieldFollowsTheColumnAndColEnterFiresOnEveryChange)
{
    std::vector<AnsiString> entered;
    // The handler reads the new field, so the selection must already have changed when the event
    // fires.
    grid->OnColEnter = [&](TObject*) { entered.push_back(grid->SelectedField()->FieldName()); };
    EXPECT_EQ(grid->SelectedIndex(), 0);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "NAME");
    PressKey(VK_RIGHT);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "AMOUNT");
    // The column changes by key, by field and by index in turn, and each way must fire the event
    // once.
    grid->SetSelectedField(cds->FieldByName("FLAG"));
    // FLAG is the third visible field: column 3 in the grid, though its field index is 2.
    EXPECT_EQ(grid->Col(), 3);
    grid->SetSelectedIndex(0);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "NAME");
    EXPECT_EQ(entered, (std::vector<AnsiString>{"AMOUNT", "FLAG", "NAME"}));
    // A column sized by the program keeps its width and tells its field.
    grid->SetColWidths(2, 100);
    // Reverses the width formula with integer division: with a digit 7 pixels wide, (100 - 4) / 7
    // gives 13 characters.
    EXPECT_EQ(cds->FieldByName("AMOUNT")->DisplayWidth(), (100 - 4) / MeasureText(grid->Font(), "0").cx);
    // The width stays at 100 and is not worked out again from the rounded characters, which would
    // give 13 * 7 + 4 = 95.
    EXPECT_EQ(grid->ColWidths(2), 100);
    // A field hidden later leaves the columns.
    cds->FieldByName("AMOUNT")->SetVisible(false);
    EXPECT_EQ(grid->FieldCount(), 2);
}

// ---- colours and titles ---------------------------------------------------------------------------------------

TEST_F(DBGridTest, OnCalcCellColorsColoursTheRecordItIsAskedAbout)
{
    std::vector<AnsiString> fixedCalls;
    grid->OnCalcCellColors = [&](TObject*, TField* field, TGridDrawState state, bool, TFont* font, TBrush* brush) {
        // Titles pass through the same event, marked gdFixed. They are noted and left before the
        // record is looked at, since a title belongs to none.
        if (state.Contains(gdFixed)) {
            fixedCalls.push_back(field->FieldName());
            return;
        }
        // While a row is drawn, the dataset's fields answer for that row's record, not for the
        // cursor's; otherwise all rows or none would turn red.
        if (field->DataSet()->FieldByName("ID")->AsInteger() == 3) {
            brush->SetColor(clRed);
            font->SetColor(clYellow);
        }
    };
    grid->PaintNow();
    for (Integer row = 1; row <= 5; ++row) {
        for (Integer col = 1; col <= 3; ++col) {
            const std::vector<TColor> fills = Fills(col, row);
            ASSERT_FALSE(fills.empty()) << col << "," << row;
            // Checks both directions: row 3 must end up red, and no other row may.
            EXPECT_EQ(fills.back() == clRed, row == 3) << col << "," << row;
        }
    }
    for (const TDrawOp& op : recording->Ops()) {
        if (op.Kind == dkText && op.Text() == "c") {
            EXPECT_EQ(op.State.TextColor, ColorToRGB(clYellow));
        }
    }
    // One paint asks once for each title, in column order, and does not ask for the indicator
    // column.
    EXPECT_EQ(fixedCalls, (std::vector<AnsiString>{"NAME", "AMOUNT", "FLAG"}));
    // The cursor stays where it was after drawing the other records.
    EXPECT_EQ(Id(), 1);
}

TEST_F(DBGridTest, TitleButtonsReportTheClickedFieldAndTitlesTakeTheirAttributes)
{
    std::vector<AnsiString> clicked;
    grid->OnTitleButtonClick = [&](TObject*, const AnsiString& name) { clicked.push_back(name); };
    ClickCell(2, 0);
    EXPECT_TRUE(clicked.empty()) << "without title buttons the title is no button";
    grid->SetTitleButtons(true);
    ClickCell(2, 0);
    ClickCell(1, 0);
    EXPECT_EQ(clicked, (std::vector<AnsiString>{"AMOUNT", "NAME"}));

    grid->OnCalcTitleAttributes = [](TObject*, const AnsiString& name, TFont*, TBrush* brush, TAlignment&) {
        if (name == "AMOUNT")
            brush->SetColor(TColor(RGB(0, 200, 200)));
    };
    std::vector<AnsiString> imaged;
    // The handler picks the image through the reference; only NAME sets it, to the first image in
    // the list.
    grid->OnCalcTitleImage = [&](TObject*, TField* field, Integer& index) {
        imaged.push_back(field->FieldName());
        if (field->FieldName() == "NAME")
            index = 0;
    };
    auto* images = TImageList::Create(form.get());
    images->SetSize(8, 8);
    auto* bitmap = TBitmap::Create();
    bitmap->SetSize(8, 8);
    images->Add(bitmap, nullptr);
    // The bitmap is freed before the grid paints, so the image list must hold its own copy.
    bitmap->Free();
    grid->SetTitleImageList(images);
    grid->PaintNow();
    EXPECT_EQ(Fills(2, 0).back(), TColor(RGB(0, 200, 200)));
    EXPECT_EQ(imaged, (std::vector<AnsiString>{"NAME", "AMOUNT", "FLAG"}));
    Integer blits = 0;
    for (const TDrawOp& op : recording->Ops())
        blits += op.Kind == dkBlit && PtInRect(grid->CellRect(1, 0), Point(op.Rect.Left, op.Rect.Top)) ? 1 : 0;
    // One image may take more than one blit, so only a minimum is checked.
    EXPECT_GE(blits, 1);
    // The list is freed while the grid still refers to it; the grid has to drop the pointer, or
    // the next paint would use a destroyed object.
    images->Free();
    EXPECT_EQ(grid->TitleImageList(), nullptr);
}

// ---- multi-select ---------------------------------------------------------------------------------------------

TEST_F(DBGridTest, CtrlClicksSelectRecordsInOrderAndToggleThem)
{
    grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
    // The clicks are out of record order on purpose: the selection must keep 4, 1, 3 as clicked.
    ClickCell(1, 4, {ssCtrl});
    ClickCell(1, 1, {ssCtrl});
    ClickCell(1, 3, {ssCtrl});
    ASSERT_EQ(grid->SelectedList().size(), 3u);
    std::vector<Integer> ids;
    for (const TBookmark& mark : grid->SelectedList()) {
        // Going to a bookmark moves the cursor, so the loop ends on record 3, a selected one, and
        // IsSelected answers for that record.
        cds->GotoBookmark(mark);
        ids.push_back(Id());
    }
    EXPECT_EQ(ids, (std::vector<Integer>{4, 1, 3}));
    EXPECT_TRUE(grid->IsSelected());

    // Selected records are drawn highlighted.
    grid->PaintNow();
    // Column 2 is read because the clicks left the current cell in column 1, which may have
    // colours of its own.
    EXPECT_EQ(Fills(2, 4).back(), clHighlight);
    EXPECT_NE(Fills(2, 2).back(), clHighlight);

    // A second Ctrl click takes record 1 out again and leaves 4 and 3.
    ClickCell(1, 1, {ssCtrl});
    EXPECT_EQ(grid->SelectedList().size(), 2u);
    // A deleted record leaves the selection.
    cds->Locate("ID", 3);
    cds->Delete();
    // Record 3 is gone from the dataset and from the selection, so the one bookmark left must
    // still lead to record 4.
    ASSERT_EQ(grid->SelectedList().size(), 1u);
    cds->GotoBookmark(grid->SelectedList()[0]);
    EXPECT_EQ(Id(), 4);
    grid->SelectAll();
    EXPECT_EQ(grid->SelectedList().size(), 4u);
    EXPECT_EQ(Id(), 4) << "selecting all leaves the cursor where it was";
    grid->UnselectAll();
    EXPECT_TRUE(grid->SelectedList().empty());
}

TEST_F(DBGridTest, MultiSelectOptionsDecideWhatPlainAndShiftClicksDo)
{
    grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
    ClickCell(1, 2, {ssCtrl});
    // The plain click moves to record 3 but neither selects it nor drops record 2.
    ClickCell(1, 3);
    EXPECT_EQ(grid->SelectedList().size(), 1u) << "without automatic unselect a plain click keeps the selection";
    grid->SetMultiSelectOptions({msoAutoUnselect, msoShiftSelect});
    // With msoAutoUnselect the plain click empties the selection, and record 1 becomes the start
    // for the Shift click.
    ClickCell(1, 1);
    EXPECT_TRUE(grid->SelectedList().empty());
    // Selects the whole range from record 1 to record 4, both ends included, and moves the cursor
    // to the clicked end.
    ClickCell(1, 4, {ssShift});
    EXPECT_EQ(grid->SelectedList().size(), 4u);
    EXPECT_EQ(Id(), 4);
}

// ---- keys -----------------------------------------------------------------------------------------------------

TEST_F(DBGridTest, KeyOptionsAllowAppendingAndDeletingAndEnterToTab)
{
    // On the last record Down has nowhere to go, so the key options decide whether it appends.
    cds->Last();
    PressKey(VK_DOWN);
    EXPECT_EQ(cds->State(), dsBrowse) << "appending needs dgAllowInsert";
    SetSetProp(grid, "KeyOptions", "[dgAllowInsert,dgAllowDelete]");
    PressKey(VK_DOWN);
    EXPECT_EQ(cds->State(), dsInsert);
    EXPECT_EQ(grid->Row(), 6) << "the new record is the current row";
    // Nothing was entered, so leaving the new record discards it instead of posting it, and the
    // count stays at five.
    PressKey(VK_UP);
    EXPECT_EQ(cds->State(), dsBrowse) << "an untouched new record goes away";
    EXPECT_EQ(cds->RecordCount(), 5);

    // The answer has to be ready before the key, as the question comes up while the key is
    // handled.
    ScriptedUser()->Answer(mrCancel);
    PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(cds->RecordCount(), 5);
    ScriptedUser()->Answer(mrOk);
    PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(cds->RecordCount(), 4);
    // No answer is scripted for this round: without dgAllowDelete the key must do nothing.
    grid->SetKeyOptions({});
    PressKey(VK_DELETE, {ssCtrl});
    EXPECT_EQ(cds->RecordCount(), 4);

    cds->First();
    PressKey(VK_RETURN);
    EXPECT_TRUE(grid->EditorMode()) << "Enter opens the editor by default";
    // Closes the editor, so the next Enter starts from the cell and not from inside an open
    // editor.
    PressKey(VK_ESCAPE);
    grid->SetKeyOptions({dgEnterToTab});
    PressKey(VK_RETURN);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "AMOUNT");
    EXPECT_FALSE(grid->EditorMode());
}

// ---- editing --------------------------------------------------------------------------------------------------

TEST_F(DBGridTest, TypedTextGoesThroughTheFieldAndARefusedValueKeepsTheOldOne)
{
    cds->FieldByName("NAME")->OnSetText = [](TField* field, const AnsiString& text) {
        field->SetAsString(UpperCase(text));
    };
    cds->FieldByName("AMOUNT")->OnValidate = [](TField* field) {
        if (field->AsFloat() < 0)
            throw Exception("negative");
    };
    // Typing on a cell opens the editor and puts the dataset into edit state without F2 or Enter.
    TypeText("xy");
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_TRUE(grid->InplaceEditor()->Grid()->InheritsFrom(TCustomGrid::StaticClass()));
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "a") << "the field hears of the text when the cell is left";
    // Tab hands the text to the field before it moves to the next column; a refusal therefore
    // stops the move, as the AMOUNT cell shows below.
    PressKey(VK_TAB);
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "XY");
    EXPECT_EQ(grid->SelectedField()->FieldName(), "AMOUNT");

    // Earlier messages are dropped, so the last text read below can only come from the refused
    // value.
    ScriptedUser()->Clear();
    TypeText("-5");
    PressKey(VK_TAB);
    // The exception thrown during key handling is shown to the user and does not reach the test.
    EXPECT_EQ(ScriptedUser()->LastText().find("negative") != AnsiString::npos, true);
    EXPECT_EQ(cds->FieldByName("AMOUNT")->AsFloat(), 10.0);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "AMOUNT") << "the refused cell keeps the focus";
    // One Escape drops the pending cell text and the next cancels the record's edit, which takes
    // NAME from "XY" back to "a".
    PressKey(VK_ESCAPE);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "a");
}

TEST_F(DBGridTest, ReadOnlyGridTakesNoTyping)
{
    grid->SetReadOnly(true);
    TypeText("z");
    // The key must not even start an edit, so the state is checked as well as the value.
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->FieldByName("NAME")->AsString(), "a");
}

// ---- ControlType lines ----------------------------------------------------------------------------------------

TEST_F(DBGridTest, CheckBoxFieldsAreDrawnAsCheckBoxesAndSpaceTogglesThem)
{
    auto* lines = TStringList::Create();
    // The parts are the field, the kind of control, the checked value and the unchecked value.
    lines->Add("FLAG;CheckBox;Y;N");
    cds->SetControlType(lines);
    // The list is freed before the paint, so the dataset has to keep its own copy of the lines.
    lines->Free();
    grid->PaintNow();
    std::vector<bool> checked;
    for (const TDrawOp& op : recording->Ops())
        if (op.Kind == dkFrameControl)
            checked.push_back((op.Flags & DFCS_CHECKED) != 0);
    // One box per record from top to bottom: records 1, 3 and 5 hold "Y".
    EXPECT_EQ(checked, (std::vector<bool>{true, false, true, false, true}));

    // Space acts on the current cell, so FLAG has to be selected first.
    grid->SetSelectedField(cds->FieldByName("FLAG"));
    PressKey(VK_SPACE);
    // The toggle writes the field at once; neither leaving the cell nor posting is needed.
    EXPECT_EQ(cds->FieldByName("FLAG")->AsString(), "N");
    EXPECT_FALSE(grid->EditorMode() && grid->InplaceEditor() && grid->InplaceEditor()->Visible());
}

TEST_F(DBGridTest, ACustomEditLineEditsTheFieldWithTheOwnersControlInsideTheGrid)
{
    auto* combo = TwwDBComboBox::Create(form.get());
    combo->SetName("cboName");
    combo->SetParent(form.get());
    // The control is found through its owner by name, so SetName has to come first. The grid then
    // becomes its parent and hides it until editing starts.
    grid->SetControlType("NAME", "CustomEdit", "cboName");
    ASSERT_EQ(combo->Parent(), grid);
    EXPECT_TRUE(combo->Parent()->InheritsFrom(TCustomGrid::StaticClass()));
    EXPECT_FALSE(combo->Visible());

    // Opening the editor shows the combo over the cell and binds it to the column's field and the
    // grid's data source.
    PressKey(VK_F2);
    EXPECT_TRUE(combo->Visible());
    EXPECT_EQ(combo->BoundsRect(), grid->CellRect(1, 1));
    EXPECT_EQ(GetStrProp(combo, "DataField"), "NAME");
    EXPECT_EQ(combo->DataSource(), source);
    // Either no in-place editor was created or it is hidden; two editors must not show for one
    // cell.
    EXPECT_TRUE(grid->InplaceEditor() == nullptr || !grid->InplaceEditor()->Visible());

    grid->SetSelectedIndex(1);
    EXPECT_FALSE(combo->Visible()) << "leaving the column hides the custom editor";

    // A mapped combo shows its display texts in the column's cells.
    auto* items = TStringList::Create();
    // The part after the tab has to equal the stored value: "a" and "b" are mapped, while "c" has
    // no item.
    items->Add("A.第一\ta");
    items->Add("B.第二\tb");
    combo->SetItems(items);
    items->Free();
    combo->SetMapList(true);
    // The combo is hidden now, yet its item list still supplies the texts drawn in the column.
    grid->PaintNow();
    const std::vector<AnsiString> texts = Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "A.第一"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "B.第二"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "c"), texts.end()) << "an unmapped value shows as it is";
}

TEST_F(DBGridTest, PublishedPropertiesAreReachableByName)
{
    SetSetProp(grid, "MultiSelectOptions", "[msoAutoUnselect]");
    SetOrdProp(grid, "TitleButtons", 1);
    // The text replaces the whole set, so an option left out is switched off.
    SetSetProp(grid, "Options", "[dgEditing,dgTitles,dgIndicator,dgWordWrap,dgMultiSelect]");
    EXPECT_TRUE(grid->MultiSelectOptions().Contains(msoAutoUnselect));
    EXPECT_TRUE(grid->TitleButtons());
    EXPECT_TRUE(grid->Options().Contains(dgWordWrap));
    EXPECT_EQ(GetObjectProp(grid, "DataSource"), source);
    // Without a data source the grid has no fields, and asking for the selected one must give null
    // instead of a stale pointer.
    SetObjectProp(grid, "DataSource", nullptr);
    EXPECT_EQ(grid->FieldCount(), 0);
    EXPECT_EQ(grid->SelectedField(), nullptr);
}
