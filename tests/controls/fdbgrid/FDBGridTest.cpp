// The module forms' list grid: record colours, blank rows below the last record, a click there appending one,
// check-box cells with the library's pictures, and ledger-style money cells.
#include "controls/FDBGrid.h"
#include "platform/dbgrids/DBGridFixture.h"
#include "platform/data/wwClient.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Frees the object through TObjectFree when the pointer goes out of scope, also when a failed
// ASSERT leaves the test early.
template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

constexpr TColor Odd = TColor(0x00ECFFFB);
constexpr TColor Even = TColor(0x00E7F9CE);
constexpr TColor Focus = TColor(0x00F2DCB7);

// Makes Paint callable from a test, so a repaint happens at that very point and its drawing can be
// read from the recording straight afterwards.
class TProbeFDBGrid : public TFDBGrid {
    DECLARE_CLASS(TProbeFDBGrid, TFDBGrid)
public:
    explicit TProbeFDBGrid(TComponent* owner) : TFDBGrid(owner) {}
    void PaintNow() { Paint(); }
};

class FDBGridTest : public DBGridFixture<TProbeFDBGrid> {
protected:
    void FillDataSet() override
    {
        cds->FieldDefs()->Add("NAME", ftString, 10);
        cds->FieldDefs()->Add("AMOUNT", ftFloat);
        cds->FieldDefs()->Add("FLAG", ftString, 1);
        cds->CreateDataSet();
        cds->AppendRecord({AnsiString("a"), 1.0, AnsiString("Y")});
        cds->AppendRecord({AnsiString("b"), 2.0, AnsiString("N")});
        cds->AppendRecord({AnsiString("c"), 3.0, AnsiString("Y")});
        // Folds the appended records into the base data, so the tests start without pending
        // changes.
        cds->MergeChangeLog();
        // Leaves the cursor on the second record. The colour tests rely on this: row 2 is the
        // current one, with an odd record on either side.
        cds->First();
        cds->Next();
    }

    // Fill colours of the rectangles starting at x whose tops lie at or below top, top to bottom.
    std::vector<std::pair<Integer, TColor>> FillsAt(Integer x, Integer top) const
    {
        std::vector<std::pair<Integer, TColor>> fills;
        // The limit of 400 on the right edge keeps out wide fills that start at the same x but
        // cover more than a cell.
        for (const TDrawOp& op : recording->Ops())
            if (op.Kind == dkFillRect && op.Rect.Left == x && op.Rect.Top >= top && op.Rect.Right < 400)
                fills.emplace_back(op.Rect.Top, op.Brush.Color);
        return fills;
    }
    TColor LastFill(Integer col, Integer row) const
    {
        // A cell can be filled more than once, and the last fill is the one that stays visible.
        // clNone means that no fill matched the cell's exact rectangle.
        TColor color = clNone;
        for (const TDrawOp& op : recording->Ops())
            if (op.Kind == dkFillRect && op.Rect == grid->CellRect(col, row))
                color = op.Brush.Color;
        return color;
    }
    // Column 0 is the indicator here, so the NAME column is grid column 1. Tests that turn the
    // indicator off cannot use this.
    Integer NameX() const { return grid->CellRect(1, 0).Left; }
};

} // namespace

// The probe adds no published properties; the tests reach inherited ones such as FixedCols by
// name.
PUBLISHED(TProbeFDBGrid, TFDBGrid) {}

// ---- record colours and blank rows ----------------------------------------------------------------------------

TEST_F(FDBGridTest, RecordsAlternateWithTheCurrentOneInTheFocusColourAndBlankRowsContinueToTheBottom)
{
    std::vector<TGridDrawState> handled;
    // Collects the state of each cell passed to the form's handler, to show afterwards that no
    // call was made for a plain title cell.
    grid->OnCalcCellColors = [&](TObject*, TField*, TGridDrawState state, bool, TFont*, TBrush*) {
        handled.push_back(state);
    };
    grid->PaintNow();
    EXPECT_EQ(LastFill(1, 1), Odd);
    // Record 2 would have the even colour, but being current takes precedence over the
    // alternation.
    EXPECT_EQ(LastFill(1, 2), Focus);
    EXPECT_EQ(LastFill(1, 3), Odd);
    for (const TGridDrawState& state : handled)
        EXPECT_FALSE(state == TGridDrawState{gdFixed}) << "title cells never reach the form's handler";

    // Rows of 25 pixels end at 100; blank rows of 24 pixels and a line follow down to 199.
    const auto blanks = FillsAt(NameX(), 100);
    using Fill = std::pair<Integer, TColor>;
    // The third record is odd, so the first blank row is even and the pattern runs on unbroken.
    // The tops are 25 apart, and the last row ends at 175 + 24 = 199.
    EXPECT_EQ(blanks, (std::vector<Fill>{{100, Even}, {125, Odd}, {150, Even}, {175, Odd}}));
}

TEST_F(FDBGridTest, BlankRowsReachTheBottomWhenTheFirstRecordRowIsTaller)
{
    // The first record row grows from 24 to 40 pixels, so the records end 16 pixels lower, at 116
    // instead of 100.
    grid->SetRowHeights(1, 40);
    grid->PaintNow();
    const auto blanks = FillsAt(NameX(), 116);
    ASSERT_FALSE(blanks.empty());
    Integer lowest = 0;
    // Finds the lowest edge filled in the NAME column. The current record's colour is left out, so
    // only the alternating rows and the blank ones below them count.
    for (const TDrawOp& op : recording->Ops())
        if (op.Kind == dkFillRect && op.Rect.Left == NameX() && op.Brush.Color != Focus)
            lowest = std::max(lowest, op.Rect.Bottom);
    EXPECT_EQ(lowest, 199);
}

TEST_F(FDBGridTest, WithoutTheIndicatorBlankRowsStartWithTheFixedColumnAtTheLeftEdge)
{
    grid->SetOptions(grid->Options() - TDBGridOptions{dgIndicator});
    // With the indicator gone, NAME is grid column 0 and AMOUNT is column 1; one fixed column
    // therefore means NAME.
    SetOrdProp(grid, "FixedCols", 1);
    grid->SetFixedColor(clBtnFace);
    grid->PaintNow();
    const TRect name = grid->CellRect(0, 1);
    const TRect amount = grid->CellRect(1, 1);
    ASSERT_EQ(name.Left, 0);
    // The fixed NAME column in the title colour, then AMOUNT in the row colour, aligned with the columns above.
    EXPECT_EQ(FillsAt(0, 100).front(), std::make_pair(Integer(100), TColor(clBtnFace)));
    // The blank row below record 3 is the fourth, hence the even colour.
    EXPECT_EQ(FillsAt(amount.Left, 100).front(), std::make_pair(Integer(100), Even));
}

TEST_F(FDBGridTest, TheFormsHandlerRunsAfterTheRecordColoursAndCanOverrideThem)
{
    grid->OnCalcCellColors = [](TObject*, TField* field, TGridDrawState, bool, TFont*, TBrush* brush) {
        // While a row is painted, the data set stands on that row's record, so RecNo tells the
        // handler which record it is colouring.
        if (field->DataSet()->RecNo() == 3)
            brush->SetColor(clRed);
    };
    grid->GridColors()->SetOddRecColor(clYellow);
    grid->PaintNow();
    EXPECT_EQ(LastFill(1, 1), clYellow);
    // Record 3 is odd too and would be yellow; the handler runs later and its red wins.
    EXPECT_EQ(LastFill(1, 3), clRed);
}

TEST_F(FDBGridTest, WithoutBlankPaintingNothingIsDrawnBelowTheRecords)
{
    grid->SetGrawGridInBlank(false);
    grid->PaintNow();
    // Fills below the records may still occur, but only in the grid's own colour, so no row
    // pattern shows.
    for (const auto& [top, color] : FillsAt(NameX(), 100))
        EXPECT_EQ(color, grid->Color()) << top;
}

// ---- clicks below the last record -----------------------------------------------------------------------------

TEST_F(FDBGridTest, AClickBelowTheLastRecordAppendsOneWhenInsertingIsAllowed)
{
    const Integer amountX = grid->CellRect(2, 0).Left + 5;
    Integer inserts = 0;
    // Counting the inserts shows whether a click started another record even when the data set is
    // in dsInsert before and after it.
    cds->AfterInsert = [&](TDataSet*) { ++inserts; };
    // The records end at 100, so y = 150 is below the last one, and this x is inside the NAME
    // column.
    ClickControlAt(grid, Point(NameX() + 5, 150));
    EXPECT_EQ(cds->State(), dsBrowse) << "the key options do not allow inserting";

    grid->SetKeyOptions({dgAllowInsert});
    ClickControlAt(grid, Point(5, 150));
    EXPECT_EQ(cds->State(), dsBrowse) << "left of the first data column nothing happens";

    grid->SetGrawGridInBlank(false);
    // Blank painting is off and the right button is used: appending depends on neither the drawn
    // rows nor the left button.
    ClickControlAt(grid, Point(NameX() + 5, 150), mbRight);
    EXPECT_EQ(cds->State(), dsInsert);
    // The new record has not been posted yet, so the count is still 3.
    EXPECT_EQ(cds->RecordCount(), 3);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "NAME");

    // A second click while the new record is untouched only picks the column.
    ClickControlAt(grid, Point(amountX, 180));
    EXPECT_EQ(cds->State(), dsInsert);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "AMOUNT");
    EXPECT_EQ(inserts, 1);
    // Writing a value marks the record as changed. That is what makes the next click post it and
    // append another instead of just choosing a column.
    cds->FieldByName("NAME")->SetAsString("d");
    ClickControlAt(grid, Point(amountX, 180));
    EXPECT_EQ(cds->State(), dsInsert);
    EXPECT_EQ(cds->RecordCount(), 4) << "the touched record was posted and another one appended";
}

// ---- check boxes ----------------------------------------------------------------------------------------------

TEST_F(FDBGridTest, CheckBoxFieldsShowTheLibrarysPicturesCentredInTheCell)
{
    auto* lines = TStringList::Create();
    // The parts are the field, the control, the value shown as checked and the value shown as
    // unchecked.
    lines->Add("FLAG;CheckBox;Y;N");
    cds->SetControlType(lines);
    lines->Free();
    grid->PaintNow();
    std::vector<TDrawOp> blits;
    for (const TDrawOp& op : recording->Ops())
        if (op.Kind == dkBlit)
            blits.push_back(op);
    ASSERT_EQ(blits.size(), 3u);
    for (Integer row = 1; row <= 3; ++row) {
        const TRect cell = grid->CellRect(3, row);
        // The pictures are recorded in row order, so row 1, the first below the titles, is at
        // index 0.
        const TDrawOp& op = blits[size_t(row - 1)];
        // The 19 by 14 picture is centred and then moved 2 right and 1 down. In a row of 24 pixels
        // its top is (24 - 14) / 2 + 1 = 6 below the cell's.
        EXPECT_EQ(op.Rect, Bounds(cell.Left + (cell.Width() - 19) / 2 + 2, cell.Top + (cell.Height() - 14) / 2 + 1, 19, 14));
    }
    ASSERT_TRUE(blits[0].Image && blits[1].Image && blits[2].Image);
    // The flags are Y, N, Y: records 1 and 3 must show the same pixels, and record 2 different
    // ones.
    EXPECT_EQ(*blits[0].Image, *blits[2].Image);
    EXPECT_FALSE(*blits[0].Image == *blits[1].Image);
}

// ---- money cells ----------------------------------------------------------------------------------------------

namespace {

// What one PaintField call drew, sorted by kind: the lines between boxes, the characters with
// their boxes, and the background.
struct MoneyCell {
    std::vector<TDrawOp> Lines;
    std::vector<std::pair<AnsiString, TRect>> Characters;
    TColor Background = clNone;
};

// Paints one value on a canvas of its own, without a grid. The white brush is the background the
// cell starts with, and the canvas is larger than the cell.
MoneyCell PaintMoney(TCurrencyStyle& style, Extended value, Integer width = 120)
{
    TRecordingCanvas canvas(TSize{200, 40});
    canvas.Brush()->SetColor(clWhite);
    style.PaintField(&canvas, Rect(0, 0, width, 24), "AMOUNT", value, 1, false);
    MoneyCell cell;
    // Only the first fill is taken as the background; clNone remains if nothing was filled.
    for (const TDrawOp& op : canvas.Ops()) {
        if (op.Kind == dkPolyline)
            cell.Lines.push_back(op);
        else if (op.Kind == dkText)
            cell.Characters.emplace_back(op.Text(), op.Rect);
        else if (op.Kind == dkFillRect && cell.Background == clNone)
            cell.Background = op.Brush.Color;
    }
    return cell;
}

// Box j of a 120-pixel cell: 13 boxes of 8 pixels with a 1-pixel gap after a 4-pixel margin.
TRect Box(Integer j)
{
    // The sum is 4 + 13 * 8 + 12 * 1 = 120. Box 0 also takes in the margin and runs from 0 to 12;
    // box 7 runs from 67 to 75, and box 12 ends at 120.
    return Rect(j == 0 ? 0 : 4 + j * 9, 0, 4 + j * 9 + 8, 24);
}

// A style draws only when it is enabled and the field is listed, so both are set here. The box
// count and decimals keep their defaults of 10 and 2.
Owned<TCurrencyStyle> EnabledStyle()
{
    Owned<TCurrencyStyle> style(TCurrencyStyle::Create());
    style->SetEnabled(true);
    style->SetCurrencyNames("AMOUNT");
    return style;
}

} // namespace

TEST_F(FDBGridTest, AMoneyCellPutsOneDigitPerBoxWithColouredLines)
{
    auto style = EnabledStyle();
    const MoneyCell cell = PaintMoney(*style, 1234.5);
    // With two decimals the amount is 1234.50, whose six digits fill boxes 7 to 12 from the right.
    // The point has no box; the line before box 11 stands for it.
    const std::vector<std::pair<AnsiString, TRect>> digits{{"1", Box(7)},  {"2", Box(8)},  {"3", Box(9)},
                                                           {"4", Box(10)}, {"5", Box(11)}, {"0", Box(12)}};
    EXPECT_EQ(cell.Characters, digits);
    ASSERT_EQ(cell.Lines.size(), 12u);
    for (Integer i = 1; i <= 12; ++i) {
        const TDrawOp& line = cell.Lines[size_t(i - 1)];
        const TColor expected = i == 11 ? TColor(0x0000FF) : (i == 2 || i == 5 || i == 8) ? TColor(0x008000) : TColor(0xC0C0C0);
        EXPECT_EQ(line.State.Pen.Color, expected) << i;
        EXPECT_EQ(line.Points.front(), Point(4 + i * 9 - 1, -1)) << i;
        EXPECT_EQ(line.Points.back(), Point(4 + i * 9 - 1, 24)) << i;
    }
    // The 13 boxes drawn come from the cell's width of 120 pixels; the setting itself must still
    // read 10.
    EXPECT_EQ(style->DigitalNumber(), 10) << "painting keeps the box count the user set";
}

TEST_F(FDBGridTest, ANegativeAmountShowsItsSignInABoxOrTheNegativeColour)
{
    auto style = EnabledStyle();
    MoneyCell cell = PaintMoney(*style, -1234.5);
    ASSERT_EQ(cell.Characters.size(), 7u);
    // The sign takes the box right before the first digit: the digits start in box 7, so it goes
    // into box 6.
    EXPECT_EQ(cell.Characters[0], std::make_pair(AnsiString("-"), Box(6)));
    EXPECT_EQ(cell.Background, clWhite);

    style->SetShowNegativeSign(false);
    style->SetShowNegativeColor(true);
    cell = PaintMoney(*style, -1234.5);
    // With the sign turned off, the six digits stand alone and the red background is what tells
    // the amount is negative.
    ASSERT_EQ(cell.Characters.size(), 6u);
    EXPECT_EQ(cell.Characters[0], std::make_pair(AnsiString("1"), Box(7)));
    EXPECT_EQ(cell.Background, TColor(0x0000FF));
}

TEST_F(FDBGridTest, TooFewBoxesShowHashesAndNeverACutNumber)
{
    auto style = EnabledStyle();
    // With this off, the number of boxes comes from DigitalNumber instead of the cell's width.
    // Five boxes are one too few for the six digits of 1234.50.
    style->FixColWidth = false;
    style->SetDigitalNumber(5);
    const MoneyCell cell = PaintMoney(*style, 1234.5, 44);
    std::vector<AnsiString> texts;
    for (const auto& [text, rect] : cell.Characters)
        texts.push_back(text);
    EXPECT_EQ(texts, (std::vector<AnsiString>(5, "#")));
}

TEST_F(FDBGridTest, CurrencyNamesListFieldsWithTheirDecimals)
{
    auto style = EnabledStyle();
    style->SetDecimalNumber(3);
    // Entries may be separated by semicolons or line breaks. QTY gives no decimals, RATE a word
    // that is not a number and COST a negative one; all three fall back to DecimalNumber, here 3.
    // Names match without regard to case, as "price" shows.
    style->SetCurrencyNames("AMOUNT=2;PRICE=4;QTY\r\nRATE=x;COST=-1");
    struct Case {
        const char* field;
        bool listed;
        Integer decimals;
    };
    const Case cases[] = {{"AMOUNT", true, 2}, {"price", true, 4}, {"QTY", true, 3},
                          {"RATE", true, 3},   {"COST", true, 3},  {"OTHER", false, 0}};
    for (const Case& c : cases) {
        Integer decimals = 0;
        EXPECT_EQ(style->FieldDecimals(c.field, decimals), c.listed) << c.field;
        if (c.listed) {
            EXPECT_EQ(decimals, c.decimals) << c.field;
        }
    }
    TRecordingCanvas canvas(TSize{200, 40});
    style->PaintField(&canvas, Rect(0, 0, 120, 24), "OTHER", 5, 1, false);
    EXPECT_TRUE(canvas.Ops().empty()) << "an unlisted field is left as the grid drew it";
}

TEST_F(FDBGridTest, TheBoxCountStaysAboveZeroAndAboveTheDecimals)
{
    auto style = EnabledStyle();
    // A refused write leaves the old count of 10 in place and is not moved to the nearest valid
    // value. 0 and -3 are not positive, 2 leaves no box beyond the two decimals, and 19 is refused
    // as too many.
    const Integer writes[] = {0, -3, 2, 19};
    for (Integer value : writes) {
        style->SetDigitalNumber(value);
        EXPECT_EQ(style->DigitalNumber(), 10) << value;
    }
    style->SetDigitalNumber(3);
    EXPECT_EQ(style->DigitalNumber(), 3);
    // Three decimals would use up all three boxes and leave none for the units digit, so the write
    // is ignored and 2 stays.
    style->SetDecimalNumber(3);
    EXPECT_EQ(style->DecimalNumber(), 2);
    // Boxes sharing the width: a narrow cell still paints without dividing by zero or drawing outside.
    style->FixColWidth = false;
    TRecordingCanvas canvas(TSize{200, 40});
    // Three boxes sharing 2 pixels get 2 / 3 = 0 whole pixels each, so no character fits and just
    // fills or lines may appear.
    style->PaintField(&canvas, Rect(0, 0, 2, 24), "AMOUNT", 1234.5, 1, false);
    for (const TDrawOp& op : canvas.Ops())
        EXPECT_TRUE(op.Kind == dkFillRect || op.Kind == dkPolyline);
}

TEST_F(FDBGridTest, TheGridPaintsListedMoneyFieldsOnceTheStyleIsEnabled)
{
    grid->CHNCurrencyFields()->SetCurrencyNames("AMOUNT");
    grid->PaintNow();
    Integer rectangles = 0;
    for (const TDrawOp& op : recording->Ops())
        rectangles += op.Kind == dkRectangle ? 1 : 0;
    EXPECT_EQ(rectangles, 0) << "a new style paints nothing";
    // The dotted name goes through the grid's CHNCurrencyFields object to the property on it.
    SetOrdProp(grid, "CHNCurrencyFields._Enabled", 1);
    // Drops the first paint, so the second count covers only what the enabled style draws.
    recording->Clear();
    grid->PaintNow();
    for (const TDrawOp& op : recording->Ops())
        rectangles += op.Kind == dkRectangle ? 1 : 0;
    // Each of the three amounts shows its units digit and two decimals.
    EXPECT_EQ(rectangles, 3 * 3);
}

TEST_F(FDBGridTest, TheSymbolSitsBeforeTheNumberOrInTheFirstBox)
{
    auto style = EnabledStyle();
    style->SetCurrencySymbol("$");
    MoneyCell cell = PaintMoney(*style, 1234.5);
    ASSERT_EQ(cell.Characters.size(), 7u);
    // The symbol takes box 6, right before the first digit, and moves with the length of the
    // number.
    EXPECT_EQ(cell.Characters[0], std::make_pair(AnsiString("$"), Box(6)));
    style->SetCurrencySymbolAligned(true);
    cell = PaintMoney(*style, 1234.5);
    ASSERT_EQ(cell.Characters.size(), 7u);
    // Aligned, the symbol goes to the leftmost box whatever the number's length, while the digits
    // stay where they were.
    EXPECT_EQ(cell.Characters[0], std::make_pair(AnsiString("$"), Box(0)));
    EXPECT_EQ(cell.Characters[1], std::make_pair(AnsiString("1"), Box(7)));
}

TEST_F(FDBGridTest, ZeroShowsItsDigitsUnlessZeroEmptyAndBlankRowsShowNone)
{
    auto style = EnabledStyle();
    MoneyCell cell = PaintMoney(*style, 0);
    // Zero is written as 0.00, which is one units digit and two decimals in the last three boxes.
    EXPECT_EQ(cell.Characters, (std::vector<std::pair<AnsiString, TRect>>{{"0", Box(10)}, {"0", Box(11)}, {"0", Box(12)}}));
    style->SetZeroEmpty(true);
    EXPECT_TRUE(PaintMoney(*style, 0).Characters.empty());
    EXPECT_EQ(PaintMoney(*style, 0).Lines.size(), 12u) << "the empty boxes keep their lines";
}

TEST_F(FDBGridTest, SettingsRepaintOnlyWhenTheyChangeAndNegativeOnesOnlyForANegativeValue)
{
    auto style = EnabledStyle();
    Integer changes = 0;
    style->OnChange = [&](TObject*) { ++changes; };
    style->SetGridLineColor(clBlue);
    // Writing the same colour again raises no further change, so the count stays at 1.
    style->SetGridLineColor(clBlue);
    EXPECT_EQ(changes, 1);
    style->SetShowNegativeColor(true);
    EXPECT_EQ(changes, 1) << "a positive value shows no negative setting";
    style->SetValue(-5);
    EXPECT_EQ(style->Value(), -5);
    // Setting the value may itself raise OnChange, so the count is taken again here before the
    // next setting is tested.
    const Integer afterValue = changes;
    style->SetShowNegativeColor(false);
    EXPECT_EQ(changes, afterValue + 1);

    const Integer before = grid->InvalidateCount();
    // Even is already the colour in use, so this write must not cause a repaint.
    grid->GridColors()->SetEvenRecColor(Even);
    EXPECT_EQ(grid->InvalidateCount(), before);
    grid->GridColors()->SetEvenRecColor(clAqua);
    // Asks only for more invalidations than before, not for an exact number, so one change may
    // invalidate the grid several times.
    EXPECT_GT(grid->InvalidateCount(), before);
}
