// The grid in a form resource, the tab-separated text of a cell rectangle and the clipboard commands.
#include "AligridFixture.h"

#include "controls/GridTools.h"
#include "platform/ui/Clipbrd.h"

#include <gtest/gtest.h>

namespace {

using GridResource = AligridTest;

// Each byte becomes two hex digits and a space, so expected strings need the space at the end too.
std::string Hex(const AnsiString& bytes)
{
    std::string out;
    // Two digits, the space and the terminating zero fill the buffer exactly.
    char buffer[4];
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended, which would
    // print them as long negative numbers.
    for (unsigned char c : bytes) {
        snprintf(buffer, sizeof buffer, "%02x ", c);
        out += buffer;
    }
    return out;
}

// The bytes of a defined property's value: from after its name to the next property's name.
AnsiString ValueOf(const AnsiString& stream, const AnsiString& name, size_t length)
{
    // A property name is stored as a length byte followed by its characters, so "Cells" is looked
    // up as 05 and then the five letters. The length byte keeps the name from matching the tail of
    // a longer one.
    const AnsiString key = AnsiString(1, static_cast<char>(name.size())) + name;
    const auto at = stream.find(key);
    if (at == AnsiString::npos)
        return "(absent)";
    // Gives back at most length bytes; the caller has to know how much of the value it wants to
    // see.
    return stream.substr(at + key.size(), length);
}

TEST_F(GridResource, AGridWithoutPropertiesWritesEmptyListsAndNoTexts)
{
    const AnsiString bytes = WriteComponentProperties(grid);
    // An empty list is its start byte 01 directly followed by its end byte 00. The explicit length
    // 2 is needed because the literal would otherwise end at the zero.
    for (const char* name : {"PropCell", "PropCol", "PropRow", "PropFixedCol", "PropFixedRow"})
        EXPECT_EQ(ValueOf(bytes, name, 2), AnsiString("\x01\x00", 2)) << name;
    EXPECT_EQ(ValueOf(bytes, "HintCell", 1), "(absent)");
    EXPECT_EQ(ValueOf(bytes, "Cells", 1), "(absent)");
}

TEST_F(GridResource, TheCentredTitleRowIsWrittenAsTheCriteriaGridHasIt)
{
    grid->SetAlignFixedRow(0, TMyAlign::alCenter);
    const AnsiString bytes = WriteComponentProperties(grid);
    // A small integer is the marker 02 and one byte. Between list start 01 and list end 00 the ten
    // bytes therefore hold the integers 0, 1, 2 and 0.
    EXPECT_EQ(Hex(ValueOf(bytes, "PropFixedRow", 10)), "01 02 00 02 01 02 02 02 00 00 ");
}

TEST_F(GridResource, TextsSetInCodeAreWrittenAndComeBack)
{
    grid->SetCells(2, 1, "typed");
    const AnsiString bytes = WriteComponentProperties(grid);
    EXPECT_NE(ValueOf(bytes, "Cells", 1), "(absent)");
    // Cleared before reading, so that "typed" can come from nowhere but the resource.
    grid->SetCells(2, 1, "");
    ReadComponentProperties(grid, bytes);
    EXPECT_EQ(grid->Cells(2, 1), "typed");
}

TEST_F(GridResource, PropertiesAndHintsComeBackFromTheResource)
{
    // Settings are made at cell, column and row level on purpose; the copy is then asked through
    // single cells, which also checks that column and row settings reach their cells.
    grid->SetAlignCell(1, 2, TMyAlign::alRight);
    grid->GetFontCell(2, 2)->SetColor(clRed);
    grid->GetFontCell(2, 2)->SetStyle({fsBold, fsUnderline});
    grid->SetSelectedColorCol(3, clGreen);
    grid->SetEditRow(1, false);
    grid->SetControlCell(1, -1, ck_picklist, "a\tA\r\nb\tB", true);
    grid->SetControlCell(2, -1, ck_checkbox, "Y;N", false);
    // 300 characters exceed the 255 a short string can hold, so the copy gets the first 255.
    grid->SetEditMaskCell(3, 3, AnsiString(300, '0'));
    grid->SetHintCell(3, 1, "hint");
    grid->GetPropCell(3, 2); // empty records are not written
    const AnsiString bytes = WriteComponentProperties(grid);

    // Created without an owner, so the holder has to free it. It is given four columns and rows
    // before reading because the checks below use indexes up to 3.
    Owned<TProbeAlignGrid> copy(TProbeAlignGrid::Create(nullptr));
    copy->SetColCount(4);
    copy->SetRowCount(4);
    ReadComponentProperties(copy.get(), bytes);
    EXPECT_EQ(copy->GetAlignCell(1, 2), TMyAlign::alRight);
    EXPECT_EQ(copy->GetCellDrawFont(2, 2)->Color(), clRed);
    EXPECT_EQ(copy->GetCellDrawFont(2, 2)->Style(), (TFontStyles{fsBold, fsUnderline}));
    // The colour was set for column 3 and is found through a cell of that column; likewise row 1's
    // edit flag is found through cell (2, 1).
    EXPECT_EQ(copy->GetSelectedColorCell(3, 2), clGreen);
    EXPECT_FALSE(copy->GetEditCell(2, 1));
    ASSERT_NE(copy->GetCellPickList(1, 1), nullptr);
    // Text ends each line with a line break, so the last entry has one here although the list was
    // set without it.
    EXPECT_EQ(copy->GetCellPickList(1, 1)->Text(), "a\tA\r\nb\tB\r\n");
    EXPECT_TRUE(copy->GetCellPickList(1, 1)->ListOnly);
    EXPECT_EQ(copy->GetCellControl(2, 1)->CheckedValue(), "Y");
    EXPECT_EQ(copy->GetCellControl(2, 1)->UncheckedValue(), "N");
    EXPECT_EQ(copy->GetEditMaskCell(3, 3).size(), 255u) << "the mask is kept to a short string";
    EXPECT_EQ(copy->GetHintCell(3, 1), "hint");
    // FindPropCell is used to look, because GetPropCell can leave an empty record behind, as it
    // did on the source grid.
    EXPECT_EQ(copy->FindPropCell(3, 2), nullptr);
}

TEST_F(GridResource, ReadCellsReplaceEveryCellAfterLoading)
{
    grid->SetCells(2, 2, "old");
    std::unique_ptr<TMemoryStream, TObjectFree> stream(TMemoryStream::Create());
    {
        // The writer buffers its output and flushes it when destroyed. The inner block ends its
        // life before the stream's bytes are read.
        std::unique_ptr<TWriter, TObjectFree> writer(TWriter::Create(stream.get()));
        writer->WriteStr("Cells");
        // The list is a run of triples: column, row, text. Cells left out of it, such as (2, 2),
        // have no entry at all.
        writer->WriteListBegin();
        writer->WriteInteger(0);
        writer->WriteInteger(0);
        writer->WriteString("查询字段");
        writer->WriteInteger(3);
        writer->WriteInteger(1);
        writer->WriteString("AND");
        // The first end closes the Cells list, the second one the component's property list.
        // Without the second the reader would look for another property name.
        writer->WriteListEnd();
        writer->WriteListEnd();
    }
    ReadComponentProperties(grid, stream->Bytes());
    EXPECT_EQ(grid->Cells(0, 0), "查询字段");
    EXPECT_EQ(grid->Cells(3, 1), "AND");
    EXPECT_EQ(grid->Cells(2, 2), "") << "cells the resource does not name are emptied";
    const AnsiString bytes = WriteComponentProperties(grid);
    EXPECT_NE(ValueOf(bytes, "Cells", 1), "(absent)") << "a grid that read its texts writes them";
}

TEST_F(GridResource, ADamagedRecordRaisesAReadError)
{
    std::unique_ptr<TMemoryStream, TObjectFree> stream(TMemoryStream::Create());
    {
        std::unique_ptr<TWriter, TObjectFree> writer(TWriter::Create(stream.get()));
        writer->WriteStr("PropCol");
        writer->WriteListBegin();
        // The list is properly opened and closed, so the error has to come from the record inside
        // it, which consists of 1 and 42 and nothing more.
        writer->WriteInteger(1);
        writer->WriteInteger(42);
        writer->WriteListEnd();
        writer->WriteListEnd();
    }
    EXPECT_THROW(ReadComponentProperties(grid, stream->Bytes()), EReadError);
}

using TextExchange = AligridTest;

TEST_F(TextExchange, ASelectionIsCopiedAsTabSeparatedLines)
{
    grid->SetCells(1, 1, "a");
    grid->SetCells(2, 1, "b");
    grid->SetCells(1, 2, "c");
    grid->SetCells(2, 2, "d");
    // The rectangle is left, top, right, bottom, with both ends included.
    grid->SetSelection({1, 1, 2, 2});
    grid->SetFocus();
    PressKey(VK_INSERT, {ssCtrl});
    // Each field is followed by a tab, the last one of a row too, and each row ends in a line
    // break.
    EXPECT_EQ(Clipboard()->AsText(), "a\tb\t\r\nc\td\t\r\n");
}

TEST_F(TextExchange, PastingStopsAtTheSelection)
{
    Clipboard()->SetAsText("a\tb\t\r\nc\td\t\r\n");
    grid->SetFocus();
    // The clipboard holds two by two fields but one cell is selected, so just "a" is taken. The
    // larger selection below lets the same text in completely.
    grid->SetSelection({1, 1, 1, 1});
    PressKey(VK_INSERT, {ssShift});
    EXPECT_EQ(grid->Cells(1, 1), "a");
    EXPECT_EQ(grid->Cells(2, 1), "");
    EXPECT_EQ(grid->Cells(1, 2), "");
    grid->SetSelection({1, 1, 2, 2});
    PressKey(VK_INSERT, {ssShift});
    EXPECT_EQ(grid->Cells(2, 1), "b");
    EXPECT_EQ(grid->Cells(1, 2), "c");
    EXPECT_EQ(grid->Cells(2, 2), "d");
}

TEST_F(TextExchange, CutClearsExactlyTheSelection)
{
    // All nine cells are filled so that a clear reaching beyond the two selected ones would show
    // in the neighbours to the right and below.
    for (Integer c = 1; c < 4; ++c)
        for (Integer r = 1; r < 4; ++r)
            grid->SetCells(c, r, "x");
    grid->SetSelection({1, 1, 2, 1});
    grid->SetFocus();
    PressKey(VK_DELETE, {ssShift});
    EXPECT_EQ(Clipboard()->AsText(), "x\tx\t\r\n");
    EXPECT_EQ(grid->Cells(1, 1), "");
    EXPECT_EQ(grid->Cells(2, 1), "");
    EXPECT_EQ(grid->Cells(3, 1), "x");
    EXPECT_EQ(grid->Cells(1, 2), "x");
}

TEST_F(TextExchange, CutKeepsTheCellsWhenTheClipboardRefuses)
{
    grid->SetCells(1, 1, "keep");
    grid->SetSelection({1, 1, 1, 1});
    grid->SetFocus();
    SetClipboardOpenFailsForTesting(true);
    PressKey(VK_DELETE, {ssShift});
    // The switch is global, so it is turned off before the check; left on, it would carry over
    // into later tests.
    SetClipboardOpenFailsForTesting(false);
    EXPECT_EQ(grid->Cells(1, 1), "keep");
}

TEST_F(TextExchange, StreamedTextGrowsTheGridAndKeepsEmptyFields)
{
    std::unique_ptr<TMemoryStream, TObjectFree> stream(TMemoryStream::Create());
    // Three lines: p, an empty field and r; an empty line; then s, ended by a bare line feed,
    // which must be accepted like the full line break.
    StreamWriteString(stream.get(), "p\t\tr\r\n\r\ns\n");
    grid->SetCells(2, 1, "cleared");
    grid->SetCells(1, 2, "kept");
    // Right and bottom of -1 leave the rectangle open, so the text alone decides how far it
    // reaches from cell (1, 1). The empty field overwrites "cleared", while the empty line does
    // not touch row 2.
    grid->StreamToCells(stream.get(), '\t', {1, 1, -1, -1});
    EXPECT_EQ(grid->Cells(1, 1), "p");
    EXPECT_EQ(grid->Cells(2, 1), "");
    EXPECT_EQ(grid->Cells(3, 1), "r");
    EXPECT_EQ(grid->Cells(1, 2), "kept") << "an empty line leaves its row";
    EXPECT_EQ(grid->Cells(1, 3), "s");
    // Back to rows 0 to 3. Four lines starting at row 1 need row 4, so the grid has to grow to
    // five rows.
    grid->SetRowCount(4);
    std::unique_ptr<TMemoryStream, TObjectFree> tall(TMemoryStream::Create());
    StreamWriteString(tall.get(), "1\r\n2\r\n3\r\n4\r\n");
    grid->StreamToCells(tall.get(), '\t', {3, 1, -1, -1});
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->Cells(3, 4), "4");
}

TEST(GridTools, AStreamLongerThanAChunkReachesTheClipboardWhole)
{
    std::unique_ptr<TMemoryStream, TObjectFree> stream(TMemoryStream::Create());
    // 32769 bytes: a transfer that stopped after one block of 32768 would lose the last character.
    const AnsiString text(32768 + 1, 'q');
    StreamWriteString(stream.get(), text);
    StreamToClipboard(stream.get(), CF_TEXT);
    EXPECT_EQ(Clipboard()->AsText(), text);
    std::unique_ptr<TMemoryStream, TObjectFree> back(TMemoryStream::Create());
    ClipboardToStream(back.get(), CF_TEXT);
    // Text on the clipboard ends in a zero byte; the stream read back must not contain it.
    EXPECT_EQ(back->Bytes(), text);
}

} // namespace
