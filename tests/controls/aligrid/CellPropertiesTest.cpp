// Cell properties: the look-up from cell to column to row to grid, fixed cells' own levels, controls and the
// check-box translation of cell texts.
#include "AligridFixture.h"

#include <gtest/gtest.h>

// Checks how a string grid settles a cell's alignment, colours, fonts, hints, masks, editability
// and control from records kept per cell, column and row, with the grid's own value as the last
// resort. The grid tests start from the fixture's fresh 4 by 4 grid, set values through the level
// setters and read the outcome through the cell getters, so the order of the setters shows which
// level wins. Column 0 and row 0 are fixed and have levels of their own. Further tests cover the
// life of the stored records: creating, resetting, cloning and repainting after a change. One test
// works on string lists without a grid.
PUBLISHED(TProbeAlignGrid, TStringAlignGrid) {}

namespace {

using CellProperties = AligridTest;

TEST_F(CellProperties, ANewGridGivesTheGridDefaults)
{
    grid->SetHint("grid hint");
    // The corner (0,0), the data cells (1,1) and (3,3) and the title cell (2,0) must agree, so
    // these defaults do not depend on a cell being fixed.
    for (const auto& [col, row] : std::vector<std::pair<Integer, Integer>>{{0, 0}, {1, 1}, {3, 3}, {2, 0}}) {
        EXPECT_EQ(grid->GetAlignCell(col, row), TMyAlign::alLeft);
        EXPECT_EQ(grid->GetWordwrapCell(col, row), ww_none);
        EXPECT_TRUE(grid->GetEditCell(col, row));
        EXPECT_EQ(grid->GetCellControl(col, row)->Kind(), ck_none);
        EXPECT_EQ(grid->GetHintCell(col, row), "grid hint");
        EXPECT_EQ(grid->GetEditMaskCell(col, row), "");
    }
    // These compare objects, not looks: a cell without a font of its own draws with the grid's
    // shared Font or, when fixed, with FixedFont.
    EXPECT_EQ(grid->GetCellDrawFont(1, 1), grid->Font());
    EXPECT_EQ(grid->GetCellDrawFont(0, 1), grid->FixedFont());
    EXPECT_EQ(grid->GetCellDrawBrush(0, 0), grid->FixedBrush());
    EXPECT_EQ(grid->GetSelectedColorCell(1, 1), clActiveCaption);
    EXPECT_EQ(grid->GetSelectedFontColorCell(1, 1), clWhite);
    EXPECT_EQ(grid->GridLineColor(), TColor(0x00C0C0C0));
}

// Each new value differs from the answer before it, so a level asked in the wrong order shows at
// once: right from the grid, centre from the row, left from the column, right from the cell.
TEST_F(CellProperties, CellWinsOverColumnOverRowOverGrid)
{
    grid->SetAlignment(TMyAlign::alRight);
    EXPECT_EQ(grid->GetAlignCell(2, 2), TMyAlign::alRight);
    grid->SetAlignRow(2, TMyAlign::alCenter);
    EXPECT_EQ(grid->GetAlignCell(2, 2), TMyAlign::alCenter);
    grid->SetAlignCol(2, TMyAlign::alLeft);
    EXPECT_EQ(grid->GetAlignCell(2, 2), TMyAlign::alLeft);
    grid->SetAlignCell(2, 2, TMyAlign::alRight);
    EXPECT_EQ(grid->GetAlignCell(2, 2), TMyAlign::alRight);
    // With the cell's value gone the answer falls back to the column's left, not to the row's
    // centre.
    grid->ResetAlignCell(2, 2);
    EXPECT_EQ(grid->GetAlignCell(2, 2), TMyAlign::alLeft);
    // Cell (3,3) has no value at its cell, column or row, so the look-up ends at the grid, which
    // now has nothing to give.
    grid->SetAlignment(TMyAlign::alDefault);
    EXPECT_EQ(grid->GetAlignCell(3, 3), TMyAlign::alLeft) << "an inheriting grid reads as left";
}

TEST_F(CellProperties, FixedCellsTakeTheFixedLevelsOnly)
{
    grid->SetAlignRow(0, TMyAlign::alCenter);
    EXPECT_EQ(grid->GetAlignCell(1, 0), TMyAlign::alLeft) << "row 0 is fixed: its plain row level is not asked";
    grid->SetAlignFixedRow(0, TMyAlign::alCenter);
    EXPECT_EQ(grid->GetAlignCell(1, 0), TMyAlign::alCenter);
    EXPECT_EQ(grid->GetAlignCell(1, 1), TMyAlign::alLeft);
    // The corner lies under both fixed row 0, set to centre, and fixed column 0, set to right, so
    // its answer tells which one is asked first.
    grid->SetAlignFixedCol(0, TMyAlign::alRight);
    EXPECT_EQ(grid->GetAlignCell(0, 2), TMyAlign::alRight);
    EXPECT_EQ(grid->GetAlignCell(0, 0), TMyAlign::alRight) << "the corner asks the fixed column first";
}

TEST_F(CellProperties, AnInheritingCellRecordPassesEachPropertyOn)
{
    grid->SetAlignCol(1, TMyAlign::alCenter);
    // Asking for the cell's font creates a cell record. Its alignment stays unset, and the look-up
    // has to go on to column 1 for that property instead of stopping at the record.
    TFont* own = grid->GetFontCell(1, 2);
    own->SetColor(clRed);
    EXPECT_EQ(grid->GetAlignCell(1, 2), TMyAlign::alCenter);
    EXPECT_EQ(grid->GetCellDrawFont(1, 2), own);
    EXPECT_EQ(grid->GetCellDrawFont(1, 2)->Color(), clRed);
    grid->ResetFontCell(1, 2);
    EXPECT_EQ(grid->GetCellDrawFont(1, 2), grid->Font());
}

TEST_F(CellProperties, CreatedFontsAndBrushesCopyTheGridsOwn)
{
    // The grid's font and colour are set before the first GetFontCell and GetBrushCell, because
    // the new objects take their colour from the grid when they are made.
    grid->Font()->SetColor(clBlue);
    grid->SetColor(clYellow);
    EXPECT_EQ(grid->GetFontCell(0, 0)->Color(), clBlue) << "a fixed cell's font is copied from Font, not FixedFont";
    EXPECT_EQ(grid->GetBrushCell(2, 2)->Color(), clYellow);
    EXPECT_EQ(grid->GetColorCell(2, 2), clYellow);
    // Cell (0,1) is in the fixed column, so the yellow set on the grid does not reach it.
    EXPECT_EQ(grid->GetColorCell(0, 1), grid->FixedColor());
    grid->GetBrushCol(3)->SetColor(clLime);
    EXPECT_EQ(grid->GetColorCell(3, 1), clLime);
    EXPECT_EQ(grid->GetColorCell(3, 0), grid->FixedColor()) << "fixed cells ask the fixed column level";
}

TEST_F(CellProperties, FixedColorColoursTheFixedBrush)
{
    grid->SetFixedColor(clAqua);
    EXPECT_EQ(grid->FixedBrush()->Color(), clAqua);
    // The qualified call reads the base class's own colour, so the setter has to keep the fixed
    // brush and the base value in step.
    EXPECT_EQ(grid->TCustomGrid::FixedColor(), clAqua);
}

TEST_F(CellProperties, SelectedColoursAskCellColumnRowThenGrid)
{
    // Row red, then column green, then cell navy; resetting the cell gives green again, since the
    // column is asked before the row.
    grid->SetSelectedColorRow(2, clRed);
    EXPECT_EQ(grid->GetSelectedColorCell(1, 2), clRed);
    grid->SetSelectedColorCol(1, clGreen);
    EXPECT_EQ(grid->GetSelectedColorCell(1, 2), clGreen);
    grid->SetSelectedColorCell(1, 2, clNavy);
    EXPECT_EQ(grid->GetSelectedColorCell(1, 2), clNavy);
    grid->ResetSelectedColorCell(1, 2);
    EXPECT_EQ(grid->GetSelectedColorCell(1, 2), clGreen);
}

TEST_F(CellProperties, EditabilityIsStoredAsACodeAndLookedUp)
{
    grid->SetEditRow(2, false);
    EXPECT_FALSE(grid->GetEditCell(1, 2));
    grid->SetEditCol(1, true);
    EXPECT_TRUE(grid->GetEditCell(1, 2));
    grid->SetEditCell(1, 2, false);
    EXPECT_FALSE(grid->GetEditCell(1, 2));
    // A stored false is code 1, so the record's Editable must not be read as a bool: a non-zero
    // value here means not editable.
    EXPECT_EQ(grid->GetPropCell(1, 2)->Editable, 1);
    grid->ResetEditCell(1, 2);
    EXPECT_TRUE(grid->GetEditCell(1, 2));
    // Nothing is set for column 3, row 3 or the cell itself, so the grid's flag decides.
    grid->Editable = false;
    EXPECT_FALSE(grid->GetEditCell(3, 3));
}

TEST_F(CellProperties, EditMaskAsksCellColumnRowThenGrid)
{
    grid->SetEditMask("000;0;_");
    EXPECT_EQ(grid->GetEditMaskCell(1, 1), "000;0;_");
    // The row level is written straight into its record. The column level is covered by
    // AColumnMaskLeavesTheTitleAlone.
    grid->GetPropRow(1)->EditMask = "00;0;_";
    EXPECT_EQ(grid->GetEditMaskCell(1, 1), "00;0;_");
    grid->SetEditMaskCell(1, 1, "0;0;_");
    EXPECT_EQ(grid->GetEditMaskCell(1, 1), "0;0;_");
    grid->ResetEditMaskCell(1, 1);
    EXPECT_EQ(grid->GetEditMaskCell(1, 1), "00;0;_");
}

TEST_F(CellProperties, AnEmptyCellHintHidesTheGridHint)
{
    grid->SetHint("grid");
    grid->SetHintCell(2, 1, "cell");
    // An empty hint counts as a set value. The record must therefore tell an empty text from no
    // hint at all, or cell (3,1) would show the grid's hint like (1,1).
    grid->SetHintCell(3, 1, "");
    EXPECT_EQ(grid->GetHintCell(2, 1), "cell");
    EXPECT_EQ(grid->GetHintCell(3, 1), "");
    EXPECT_EQ(grid->GetHintCell(1, 1), "grid");
}

TEST_F(CellProperties, ColumnControlWinsOverRowControl)
{
    // An index of -1 widens the call to a whole line: (-1, 2) is row 2 and (1, -1) is column 1.
    // The two cross at cell (1,2), where the column's pick list wins.
    grid->SetControlCell(-1, 2, ck_checkbox, "Y;N", false);
    grid->SetControlCell(1, -1, ck_picklist, "a\r\nb", true);
    EXPECT_EQ(grid->GetCellControl(1, 2)->Kind(), ck_picklist);
    EXPECT_EQ(grid->GetCellControl(2, 2)->Kind(), ck_checkbox);
    ASSERT_NE(grid->GetCellPickList(1, 3), nullptr);
    // The control text is split at line breaks, so "a\r\nb" makes two entries, and the last
    // argument becomes ListOnly.
    EXPECT_EQ(grid->GetCellPickList(1, 3)->Count(), 2);
    EXPECT_TRUE(grid->GetCellPickList(1, 3)->ListOnly);
    EXPECT_EQ(grid->GetCellPickList(2, 3), nullptr);
    grid->SetControlCell(1, 3, ck_text, "note", false);
    EXPECT_EQ(grid->GetCellPickList(1, 3), nullptr) << "a text control stops the look-up";
    EXPECT_EQ(grid->GetControlCell(1, 3)->Text(), "note");
}

TEST_F(CellProperties, BothIndexesNegativeChangeNothing)
{
    grid->SetControlCell(-1, -1, ck_checkbox, "Y;N", false);
    // The Find methods answer null where no record exists, so this shows that the call above left
    // none behind for a cell.
    for (Integer c = 0; c < grid->ColCount(); ++c)
        for (Integer r = 0; r < grid->RowCount(); ++r)
            EXPECT_EQ(grid->FindPropCell(c, r), nullptr);
    EXPECT_EQ(grid->FindPropCol(0), nullptr);
    EXPECT_EQ(grid->FindPropRow(0), nullptr);
}

TEST_F(CellProperties, CheckBoxCellsReadAsTheirCheckedOrUncheckedValue)
{
    grid->SetControlCell(2, 3, ck_checkbox, "Y;N", false);
    // The text before the semicolon is the checked value, the one after it the unchecked value.
    // The comparison is exact: "y" is not "Y" and reads as "N", as do an empty text and the
    // unknown "X".
    const std::pair<const char*, const char*> cases[] = {{"Y", "Y"}, {"", "N"}, {"y", "N"}, {"N", "N"}, {"X", "N"}};
    for (const auto& [stored, seen] : cases) {
        grid->SetCells(2, 3, stored);
        EXPECT_EQ(grid->GetCellText(2, 3), seen) << stored;
    }
    // Without a semicolon there is no pair of values, so both are empty and even a cell holding
    // that same word reads as empty.
    grid->SetControlCell(1, -1, ck_checkbox, "novalues", false);
    grid->SetCells(1, 2, "novalues");
    EXPECT_EQ(grid->GetCellText(1, 2), "");
    EXPECT_EQ(grid->GetControlCol(1)->CheckedValue(), "");
}

TEST_F(CellProperties, FixedCellsKeepTheirTextUnderACheckBoxColumn)
{
    grid->SetControlCell(1, -1, ck_checkbox, "Y;N", false);
    // If the column's check box reached the fixed row, this title would read as "N", being
    // different from the checked value.
    grid->SetCells(1, 0, "Title");
    EXPECT_EQ(grid->GetCellText(1, 0), "Title");
}

TEST_F(CellProperties, ControlKindChangesKeepOnlyWhatBelongsToTheKind)
{
    TControlInfo* control = grid->GetControlCell(1, 1);
    control->SetKind(ck_picklist);
    ASSERT_NE(control->PickList(), nullptr);
    control->PickList()->Add("x");
    // Text and checked value do not belong to a pick list, so these setters are ignored without an
    // error.
    control->SetText("ignored");
    control->SetCheckedValue("ignored");
    EXPECT_EQ(control->Text(), "");
    EXPECT_EQ(control->CheckedValue(), "");
    control->SetKind(ck_button);
    EXPECT_EQ(control->PickList(), nullptr);
    // Leaving the pick-list kind dropped the list with its line "x"; coming back makes a new,
    // empty one. A pointer from PickList() must not be kept across a change of kind.
    control->SetKind(ck_picklist);
    ASSERT_NE(control->PickList(), nullptr);
    EXPECT_EQ(control->PickList()->Count(), 0);
    control->SetKind(ck_checkbox);
    control->SetCheckedValue("1");
    control->SetUncheckedValue("0");
    control->SetKind(ck_text);
    EXPECT_EQ(control->CheckedValue(), "");
    EXPECT_EQ(control->UncheckedValue(), "");
}

TEST_F(CellProperties, ResetLeavesAnEmptyRecord)
{
    grid->SetAlignCell(1, 1, TMyAlign::alRight);
    grid->GetFontCell(1, 1)->SetColor(clRed);
    // The call alone is enough to give the record a brush, which the reset then has to clear as
    // well.
    grid->GetBrushCell(1, 1);
    grid->SetControlCell(1, 1, ck_button, "", false);
    grid->SetEditMaskCell(1, 1, "0");
    EXPECT_FALSE(grid->FindPropCell(1, 1)->IsEmpty());
    grid->ResetPropCell(1, 1);
    // The reset empties the record but leaves it in place, so a pointer from FindPropCell that is
    // not null does not prove that the cell has properties; ask IsEmpty.
    ASSERT_NE(grid->FindPropCell(1, 1), nullptr);
    EXPECT_TRUE(grid->FindPropCell(1, 1)->IsEmpty());
}

TEST_F(CellProperties, ACloneHoldsTheSameValuesForTheSameGrid)
{
    TCellProperties* props = grid->GetPropCell(1, 1);
    props->Alignment = TMyAlign::alCenter;
    grid->GetFontCell(1, 1)->SetColor(clRed);
    grid->SetControlCell(1, 1, ck_picklist, "a\nb", true);
    // The caller owns the clone, hence the holder that frees it.
    std::unique_ptr<TCellProperties, TObjectFree> copy(props->Clone());
    EXPECT_EQ(copy->Grid(), grid);
    EXPECT_EQ(copy->Alignment, TMyAlign::alCenter);
    ASSERT_NE(copy->Font(), nullptr);
    // The font is copied, not shared: another object with the same colour, so changing one
    // record's font leaves the other's alone.
    EXPECT_NE(copy->Font(), props->Font());
    EXPECT_EQ(copy->Font()->Color(), clRed);
    ASSERT_NE(copy->Control(), nullptr);
    // The list was given with a bare line feed, but Text() ends every line with a carriage return
    // and line feed, the last one included.
    EXPECT_EQ(copy->Control()->PickList()->Text(), "a\r\nb\r\n");
    EXPECT_TRUE(copy->Control()->PickList()->ListOnly);
}

TEST_F(CellProperties, NegativeIndexesRaiseForCreatorsAndReadAsNoEntry)
{
    // Here -1 does not stand for a whole line as it does in SetControlCell: calls that would
    // create a record raise, while plain readers fall back to the grid's value or null.
    EXPECT_THROW(grid->GetPropCell(-1, 1), EListError);
    EXPECT_THROW(grid->SetAlignCol(-2, TMyAlign::alCenter), EListError);
    EXPECT_THROW(grid->SetHintCell(1, -1, "x"), EListError);
    EXPECT_EQ(grid->GetAlignCell(-1, -1), TMyAlign::alLeft);
    EXPECT_EQ(grid->FindPropCell(-1, 3), nullptr);
}

TEST_F(CellProperties, ChangesOfContainedObjectsRepaintTheGrid)
{
    TFont* font = grid->GetFontCell(1, 1);
    TBrush* brush = grid->GetBrushCol(2);
    TControlInfo* control = grid->GetControlRow(2);
    // The changes go through pointers held outside the grid, with no grid setter involved, so the
    // contained objects themselves have to tell the grid to repaint.
    const std::function<void()> changes[] = {
        [&] { font->SetColor(clRed); },
        [&] { brush->SetColor(clRed); },
        [&] { control->SetKind(ck_button); },
    };
    for (const auto& change : changes) {
        // Waiting messages and paints are worked off before counting, so a higher count can come
        // only from the change.
        Application->ProcessMessages();
        grid->Update();
        const Integer before = grid->PaintCount();
        change();
        grid->Update();
        EXPECT_GT(grid->PaintCount(), before);
    }
}

TEST(GridStrings, AssignTakesListOnlyAndRowsOnlyFromGridStrings)
{
    std::unique_ptr<TGridStrings, TObjectFree> list(TGridStrings::Create());
    std::unique_ptr<TGridStrings, TObjectFree> other(TGridStrings::Create());
    other->Add("a");
    other->ListOnly = true;
    other->DropDownRows = 3;
    list->Assign(other.get());
    EXPECT_EQ(list->Count(), 1);
    EXPECT_TRUE(list->ListOnly);
    EXPECT_EQ(list->DropDownRows, 3);
    std::unique_ptr<TStringList, TObjectFree> plain(TStringList::Create());
    plain->Add("b");
    plain->Add("c");
    // A plain string list carries neither setting, so the old ones are not kept: ListOnly goes
    // back to false and DropDownRows from 3 to 8.
    list->Assign(plain.get());
    EXPECT_EQ(list->Count(), 2);
    EXPECT_FALSE(list->ListOnly);
    EXPECT_EQ(list->DropDownRows, 8);
    list->Assign(nullptr);
    EXPECT_EQ(list->Count(), 2) << "no source leaves the lines";
}

TEST_F(CellProperties, AColumnMaskLeavesTheTitleAlone)
{
    grid->GetPropCol(1)->EditMask = "0000/00/00;0;_";
    grid->SetCells(1, 0, "Date");
    EXPECT_EQ(grid->GetEditMaskCell(1, 1), "0000/00/00;0;_");
    // The title shares column 1 with the date cells, yet fixed cells take neither the column's
    // mask nor, below, the grid's.
    EXPECT_EQ(grid->GetEditMaskCell(1, 0), "");
    grid->SetEditMask("000");
    EXPECT_EQ(grid->GetEditMaskCell(2, 0), "");
    EXPECT_EQ(grid->GetEditMaskCell(2, 1), "000");
}

} // namespace
