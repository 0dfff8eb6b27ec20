// TStringAlignGrid: persistence in the form stream, and text and clipboard exchange.
#include "controls/Aligrid.h"

#include "controls/ControlImages.h"
#include "controls/GridTools.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ModuleImages.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Mask.h"

#include <algorithm>
#include <limits>

// ---- persistence --------------------------------------------------------------------------------------------

namespace {

// Colour, then style, without tags or lengths: ReadBrush has to take them in the same order.
void WriteBrush(TWriter* writer, const TBrush* brush)
{
    writer->WriteInteger(static_cast<Integer>(brush->Color()));
    writer->WriteInteger(static_cast<Integer>(brush->Style()));
}

void ReadBrush(TReader* reader, TBrush* brush)
{
    brush->SetColor(static_cast<TColor>(reader->ReadInteger()));
    brush->SetStyle(static_cast<TBrushStyle>(reader->ReadInteger()));
}

void WriteFont(TWriter* writer, const TFont* font)
{
    writer->WriteInteger(static_cast<Integer>(font->Color()));
    writer->WriteInteger(font->Height());
    writer->WriteString(font->Name());
    writer->WriteInteger(static_cast<Integer>(font->Pitch()));
    // The styles are packed into one integer, bit 0 for bold up to bit 3 for strikeout: bold with
    // underline gives 1 + 4 = 5. The order of this table is part of the stream format and must
    // match the one in ReadFont.
    Integer style = 0;
    const TFontStyle bits[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
    for (Integer i = 0; i < 4; ++i) {
        if (font->Style().Contains(bits[i]))
            style |= 1 << i;
    }
    writer->WriteInteger(style);
}

void ReadFont(TReader* reader, TFont* font)
{
    font->SetColor(static_cast<TColor>(reader->ReadInteger()));
    font->SetHeight(reader->ReadInteger());
    font->SetName(reader->ReadString());
    font->SetPitch(static_cast<TFontPitch>(reader->ReadInteger()));
    // The loop below looks at the lowest four bits only, so unknown higher bits are ignored.
    const Integer style = reader->ReadInteger() & 0xFF;
    TFontStyles styles;
    const TFontStyle bits[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
    for (Integer i = 0; i < 4; ++i) {
        if (style & (1 << i))
            styles.Include(bits[i]);
    }
    font->SetStyle(styles);
}

// Writes a fixed sequence of fields. Without a pick list, stand-by values (8 rows, not list-only,
// empty text) fill its three places, so the reader needs no flag to know what follows.
void WriteControl(TWriter* writer, const TControlInfo* control)
{
    writer->WriteInteger(control->Kind());
    writer->WriteString(control->Text());
    const TGridStrings* pickList = control->PickList();
    writer->WriteInteger(pickList ? pickList->DropDownRows : 8);
    writer->WriteBoolean(pickList ? pickList->ListOnly : false);
    writer->WriteString(pickList ? pickList->Text() : AnsiString());
    writer->WriteString(control->CheckedValue());
    writer->WriteString(control->UncheckedValue());
}

void ReadControl(TReader* reader, TControlInfo* control)
{
    control->SetKind(static_cast<TCellControlKind>(reader->ReadInteger()));
    control->SetText(reader->ReadString());
    std::unique_ptr<TGridStrings, TObjectFree> pickList(TGridStrings::Create());
    const Integer rows = reader->ReadInteger();
    const bool listOnly = reader->ReadBoolean();
    pickList->SetText(reader->ReadString());
    pickList->DropDownRows = rows;
    pickList->ListOnly = listOnly;
    // The pick-list fields are read in any case to keep the stream in step, but are dropped for a
    // control that has no pick list. The temporary is freed when this function ends, so
    // SetPickList must not keep the pointer.
    if (control->PickList())
        control->SetPickList(pickList.get());
    control->SetCheckedValue(reader->ReadString());
    control->SetUncheckedValue(reader->ReadString());
}

} // namespace

// Writes a record of tagged values: only settings that differ from their default appear, each as a
// tag followed by its value or values. A record with nothing but an alignment is the tag 1, the
// alignment and the closing 0. The tags are the stream format shared with ReadProperty, so an
// existing number must keep its meaning.
void TCellProperties::WriteData(TWriter* writer) const
{
    if (Alignment != TMyAlign::alDefault) {
        writer->WriteInteger(1);
        writer->WriteInteger(static_cast<Integer>(Alignment));
    }
    if (Wordwrap != ww_default) {
        writer->WriteInteger(2);
        writer->WriteInteger(Wordwrap);
    }
    if (Editable != 0) {
        writer->WriteInteger(3);
        writer->WriteInteger(Editable);
    }
    // Null means that the object was never given its own brush, and the tag is left out; reading
    // then leaves it null as well. The fonts below follow the same rule.
    const std::pair<Integer, const TBrush*> brushes[] = {{4, Brush()}, {5, SelectedBrush()}};
    for (const auto& [tag, brush] : brushes) {
        if (!brush)
            continue;
        writer->WriteInteger(tag);
        WriteBrush(writer, brush);
    }
    const std::pair<Integer, const TFont*> fonts[] = {{6, Font()}, {7, SelectedFont()}};
    for (const auto& [tag, font] : fonts) {
        if (!font)
            continue;
        writer->WriteInteger(tag);
        WriteFont(writer, font);
    }
    if (!EditMask.empty()) {
        writer->WriteInteger(8);
        writer->WriteStr(EditMask);
    }
    if (Control() && Control()->Kind() != ck_none) {
        writer->WriteInteger(9);
        WriteControl(writer, Control());
    }
    // Written even when no property was, since ReadRecord reads on until it meets a 0.
    writer->WriteInteger(0);
}

// Reads the value behind one tag, using up exactly what WriteData wrote for it; the next integer
// in the stream is then the next tag.
void TCellProperties::ReadProperty(Integer tag, TReader* reader, TStringAlignGrid*)
{
    switch (tag) {
    case 1: Alignment = static_cast<TMyAlign>(reader->ReadInteger()); break;
    case 2: Wordwrap = static_cast<T_Wordwrap>(reader->ReadInteger()); break;
    case 3: Editable = static_cast<Byte>(reader->ReadInteger()); break;
    case 4:
    case 5: {
        // The brush is a temporary that is freed at the end of the case, so the setters must not
        // hold on to the pointer; the same goes for the font and the control below.
        std::unique_ptr<TBrush, TObjectFree> brush(TBrush::Create());
        ReadBrush(reader, brush.get());
        tag == 4 ? SetBrush(brush.get()) : SetSelectedBrush(brush.get());
        break;
    }
    case 6:
    case 7: {
        std::unique_ptr<TFont, TObjectFree> font(TFont::Create());
        ReadFont(reader, font.get());
        tag == 6 ? SetFont(font.get()) : SetSelectedFont(font.get());
        break;
    }
    case 8: EditMask = reader->ReadStr(); break;
    case 9: {
        std::unique_ptr<TControlInfo, TObjectFree> control(TControlInfo::Create());
        ReadControl(reader, control.get());
        SetControl(control.get());
        break;
    }
    // How many values follow an unknown tag cannot be told, so it cannot be skipped and reading
    // has to stop.
    default: throw EReadError(Format("Invalid cell property tag %d", {tag}));
    }
}

TStringAlignGrid::TPropPtr TStringAlignGrid::ReadRecord(TReader* reader)
{
    TPropPtr props(NewProperties());
    // The stream 3, 1, 0 calls ReadProperty once, with tag 3, which reads the 1 itself; the loop
    // then reads the 0 and ends.
    for (Integer tag = reader->ReadInteger(); tag != 0; tag = reader->ReadInteger())
        props->ReadProperty(tag, reader, this);
    return props;
}

// Reads pairs of an index and a record until the list ends. Entries already present under other
// indexes stay, and a repeated index replaces the earlier record.
void TStringAlignGrid::ReadPropList(TReader* reader, TPropList& list)
{
    reader->ReadListBegin();
    while (!reader->EndOfList()) {
        // The mask keeps the index within 0 to 65535, so it is never negative and the list cannot
        // grow beyond 65536 entries.
        const Integer index = reader->ReadInteger() & 0xFFFF;
        TPropPtr props = ReadRecord(reader);
        // For a list of 3 and an index of 5, the list grows to 6 and entries 3 and 4 stay null,
        // which WritePropList skips.
        if (index >= static_cast<Integer>(list.size()))
            list.resize(index + 1);
        list[index] = std::move(props);
    }
    reader->ReadListEnd();
    Invalidate();
}

// Writes no more than count entries, so settings kept for columns or rows beyond the grid's
// present size do not reach the stream. Each entry carries its own index because null and empty
// ones are left out.
void TStringAlignGrid::WritePropList(TWriter* writer, const TPropList& list, Integer count) const
{
    writer->WriteListBegin();
    for (Integer i = 0; i < count && i < static_cast<Integer>(list.size()); ++i) {
        if (!list[i] || list[i]->IsEmpty())
            continue;
        writer->WriteInteger(i);
        list[i]->WriteData(writer);
    }
    writer->WriteListEnd();
}

void TStringAlignGrid::ReadPropCell(TReader* reader)
{
    reader->ReadListBegin();
    while (!reader->EndOfList()) {
        const Integer col = reader->ReadInteger() & 0xFFFF;
        const Integer row = reader->ReadInteger() & 0xFFFF;
        TPropPtr props = ReadRecord(reader);
        if (col >= static_cast<Integer>(m_propCell.size()))
            m_propCell.resize(col + 1);
        // This reference may be taken only after the outer list has grown, as a resize can move
        // the inner lists.
        TPropList& cells = m_propCell[col];
        if (row >= static_cast<Integer>(cells.size()))
            cells.resize(row + 1);
        cells[row] = std::move(props);
    }
    reader->ReadListEnd();
    Invalidate();
}

void TStringAlignGrid::WritePropCell(TWriter* writer) const
{
    writer->WriteListBegin();
    for (Integer col = 0; col < ColCount(); ++col) {
        for (Integer row = 0; row < RowCount(); ++row) {
            // Looks each cell up within the grid's present size; cells without settings cost
            // nothing in the stream, as each record names its column and row.
            const TCellProperties* props = FindPropCell(col, row);
            if (!props || props->IsEmpty())
                continue;
            writer->WriteInteger(col);
            writer->WriteInteger(row);
            props->WriteData(writer);
        }
    }
    writer->WriteListEnd();
}

void TStringAlignGrid::ReadHintCell(TReader* reader)
{
    reader->ReadListBegin();
    while (!reader->EndOfList()) {
        // Read into locals one after the other, because C++ does not fix the order in which
        // function arguments are evaluated.
        const Integer col = reader->ReadInteger();
        const Integer row = reader->ReadInteger();
        SetHintCell(col, row, reader->ReadString());
    }
    reader->ReadListEnd();
    // Makes DefineProperties store the hints again, even if the list that was read held none.
    m_hasHintData = true;
}

void TStringAlignGrid::WriteHintCell(TWriter* writer) const
{
    writer->WriteListBegin();
    for (Integer col = 0; col < ColCount() && col < static_cast<Integer>(m_hintCell.size()); ++col) {
        const THintList& hints = m_hintCell[col];
        for (Integer row = 0; row < RowCount() && row < static_cast<Integer>(hints.size()); ++row) {
            // Only a missing hint is skipped; an empty text that was set on purpose is written.
            if (!hints[row])
                continue;
            writer->WriteInteger(col);
            writer->WriteInteger(row);
            writer->WriteString(*hints[row]);
        }
    }
    writer->WriteListEnd();
}

// Collects the texts in a buffer instead of the cells, so they do not depend on the grid's size at
// the time of reading; Loaded puts them in place. A place without a text stays an empty optional.
void TStringAlignGrid::ReadCells(TReader* reader)
{
    if (!m_streamedCells)
        m_streamedCells = std::make_unique<std::vector<std::vector<std::optional<AnsiString>>>>();
    auto& buffer = *m_streamedCells;
    reader->ReadListBegin();
    while (!reader->EndOfList()) {
        const Integer col = reader->ReadInteger();
        const Integer row = reader->ReadInteger();
        const AnsiString text = reader->ReadString();
        // The text was read before this test, so skipping the entry leaves the stream at the start
        // of the next one.
        if (col < 0 || row < 0)
            continue;
        if (col >= static_cast<Integer>(buffer.size()))
            buffer.resize(col + 1);
        if (row >= static_cast<Integer>(buffer[col].size()))
            buffer[col].resize(row + 1);
        buffer[col][row] = text;
    }
    reader->ReadListEnd();
    m_hasCellData = true;
}

// Lets DefineProperties leave out the cell texts of an empty grid; the search ends at the first
// text found.
bool TStringAlignGrid::HoldsCellText() const
{
    for (Integer col = 0; col < ColCount(); ++col)
        for (Integer row = 0; row < RowCount(); ++row)
            if (!GetCellText(col, row).empty())
                return true;
    return false;
}

void TStringAlignGrid::WriteCells(TWriter* writer) const
{
    writer->WriteListBegin();
    for (Integer col = 0; col < ColCount(); ++col) {
        for (Integer row = 0; row < RowCount(); ++row) {
            const AnsiString text = GetCellText(col, row);
            // Empty cells can be left out because Loaded sets each cell missing from the stream to
            // an empty text.
            if (text.empty())
                continue;
            writer->WriteInteger(col);
            writer->WriteInteger(row);
            writer->WriteString(text);
        }
    }
    writer->WriteListEnd();
}

namespace {

// The records of an older binary property: fixed-size little-endian fields, one record after another.
template <class Apply>
void ReadBinaryRecords(TStream* stream, Integer indexes, Apply apply)
{
    // Two bytes for each index and one for the value: 5 bytes for a cell, 3 for a column or row.
    const Integer size = indexes * 2 + 1;
    std::vector<Byte> record(static_cast<size_t>(size));
    // A short read ends the loop, so an incomplete record at the end is ignored.
    while (stream->Read(record.data(), size) == size) {
        // The low byte comes first: 0x05, 0x01 gives 5 + 256 = 261. A record for one index passes
        // 0 as the second.
        const Integer first = record[0] | (record[1] << 8);
        const Integer second = indexes == 2 ? (record[2] | (record[3] << 8)) : 0;
        apply(first, second, record[static_cast<size_t>(size - 1)]);
    }
}

} // namespace

// Accepts the property names of earlier form streams and turns each value into a call on the
// present settings. The writers are empty and the last argument is false, so these names are read
// but never written.
void TStringAlignGrid::DefineOlderProperties(TFiler* filer)
{
    const TStreamProc noWrite;
    const TWriterProc noWriter;
    // The value function is captured by copy in the reading callback, which therefore does not
    // depend on this function's local variables.
    auto binaryCell = [&](const char* name, auto apply) {
        filer->DefineBinaryProperty(name, [this, apply](TStream* s) { ReadBinaryRecords(s, 2, apply); }, noWrite,
                                    false);
    };
    auto binaryLine = [&](const char* name, auto apply) {
        filer->DefineBinaryProperty(name, [this, apply](TStream* s) { ReadBinaryRecords(s, 1, apply); }, noWrite,
                                    false);
    };
    binaryCell("AlignCell", [this](Integer c, Integer r, Byte v) { SetAlignCell(c, r, static_cast<TMyAlign>(v)); });
    binaryLine("AlignCol", [this](Integer i, Integer, Byte v) { SetAlignCol(i, static_cast<TMyAlign>(v)); });
    binaryLine("FixedAlignCol", [this](Integer i, Integer, Byte v) { SetAlignFixedCol(i, static_cast<TMyAlign>(v)); });
    binaryLine("AlignRow", [this](Integer i, Integer, Byte v) { SetAlignRow(i, static_cast<TMyAlign>(v)); });
    binaryLine("FixedAlignRow", [this](Integer i, Integer, Byte v) { SetAlignFixedRow(i, static_cast<TMyAlign>(v)); });
    // In the editing flags each non-zero byte counts as true.
    binaryCell("EditCell", [this](Integer c, Integer r, Byte v) { SetEditCell(c, r, v != 0); });
    binaryLine("EditCol", [this](Integer i, Integer, Byte v) { SetEditCol(i, v != 0); });
    binaryLine("EditRow", [this](Integer i, Integer, Byte v) { SetEditRow(i, v != 0); });

    // Lists of (column, row, value) or (index, value).
    auto cellList = [&](const char* name, auto apply) {
        // The applying function must read exactly the value that follows the indexes; otherwise
        // the next entry would start in the wrong place.
        filer->DefineProperty(name, [apply](TReader* reader) {
            reader->ReadListBegin();
            while (!reader->EndOfList()) {
                const Integer col = reader->ReadInteger();
                const Integer row = reader->ReadInteger();
                apply(reader, col, row);
            }
            reader->ReadListEnd();
        }, noWriter, false);
    };
    auto lineList = [&](const char* name, auto apply) {
        filer->DefineProperty(name, [apply](TReader* reader) {
            reader->ReadListBegin();
            while (!reader->EndOfList()) {
                const Integer index = reader->ReadInteger();
                apply(reader, index);
            }
            reader->ReadListEnd();
        }, noWriter, false);
    };
    // The font or brush is filled in place through the object the getter returns.
    cellList("FontCell", [this](TReader* r, Integer c, Integer w) { ReadFont(r, GetFontCell(c, w)); });
    lineList("FontCol", [this](TReader* r, Integer i) { ReadFont(r, GetFontCol(i)); });
    lineList("FontFixedCol", [this](TReader* r, Integer i) { ReadFont(r, GetFontFixedCol(i)); });
    lineList("FontRow", [this](TReader* r, Integer i) { ReadFont(r, GetFontRow(i)); });
    lineList("FontFixedRow", [this](TReader* r, Integer i) { ReadFont(r, GetFontFixedRow(i)); });
    cellList("BrushCell", [this](TReader* r, Integer c, Integer w) { ReadBrush(r, GetBrushCell(c, w)); });
    lineList("BrushCol", [this](TReader* r, Integer i) { ReadBrush(r, GetBrushCol(i)); });
    lineList("BrushFixedCol", [this](TReader* r, Integer i) { ReadBrush(r, GetBrushFixedCol(i)); });
    lineList("BrushRow", [this](TReader* r, Integer i) { ReadBrush(r, GetBrushRow(i)); });
    lineList("BrushFixedRow", [this](TReader* r, Integer i) { ReadBrush(r, GetBrushFixedRow(i)); });
    auto color = [](TReader* r) { return static_cast<TColor>(r->ReadInteger()); };
    // Only the colour is replaced; the brush keeps its style.
    cellList("ColorCell", [this, color](TReader* r, Integer c, Integer w) { GetBrushCell(c, w)->SetColor(color(r)); });
    lineList("ColorCol", [this, color](TReader* r, Integer i) { GetBrushCol(i)->SetColor(color(r)); });
    lineList("ColorFixedCol", [this, color](TReader* r, Integer i) { GetBrushFixedCol(i)->SetColor(color(r)); });
    lineList("ColorRow", [this, color](TReader* r, Integer i) { GetBrushRow(i)->SetColor(color(r)); });
    lineList("ColorFixedRow", [this, color](TReader* r, Integer i) { GetBrushFixedRow(i)->SetColor(color(r)); });
    cellList("SelectedColorCell",
             [this, color](TReader* r, Integer c, Integer w) { SetSelectedColorCell(c, w, color(r)); });
    lineList("SelectedColorCol", [this, color](TReader* r, Integer i) { SetSelectedColorCol(i, color(r)); });
    lineList("SelectedColorRow", [this, color](TReader* r, Integer i) { SetSelectedColorRow(i, color(r)); });
}

void TStringAlignGrid::DefineProperties(TFiler* filer)
{
    TStringGrid::DefineProperties(filer);
    filer->DefineProperty(
        "HintCell", [this](TReader* r) { ReadHintCell(r); }, [this](TWriter* w) { WriteHintCell(w); },
        m_hasHintData);
    // The texts are stored when a cell holds one, and also after a list was read, even if all
    // cells have become empty since.
    filer->DefineProperty(
        "Cells", [this](TReader* r) { ReadCells(r); }, [this](TWriter* w) { WriteCells(w); },
        m_hasCellData || HoldsCellText());
    // The lists of settings are stored unconditionally, if need be as an empty list.
    filer->DefineProperty(
        "PropCell", [this](TReader* r) { ReadPropCell(r); }, [this](TWriter* w) { WritePropCell(w); }, true);
    filer->DefineProperty(
        "PropCol", [this](TReader* r) { ReadPropList(r, m_propCol); },
        [this](TWriter* w) { WritePropList(w, m_propCol, ColCount()); }, true);
    filer->DefineProperty(
        "PropFixedCol", [this](TReader* r) { ReadPropList(r, m_propFixedCol); },
        [this](TWriter* w) { WritePropList(w, m_propFixedCol, ColCount()); }, true);
    filer->DefineProperty(
        "PropRow", [this](TReader* r) { ReadPropList(r, m_propRow); },
        [this](TWriter* w) { WritePropList(w, m_propRow, RowCount()); }, true);
    filer->DefineProperty(
        "PropFixedRow", [this](TReader* r) { ReadPropList(r, m_propFixedRow); },
        [this](TWriter* w) { WritePropList(w, m_propFixedRow, RowCount()); }, true);
    DefineOlderProperties(filer);
}

// Runs once the form has been read, when the number of columns and rows is settled: it moves the
// buffered texts into the cells and prepares the first showing of the editor.
void TStringAlignGrid::Loaded()
{
    TStringGrid::Loaded();
    if (m_streamedCells) {
        const auto& buffer = *m_streamedCells;
        for (Integer col = 0; col < ColCount(); ++col) {
            for (Integer row = 0; row < RowCount(); ++row) {
                // The size tests come first, so the buffer is never read past its end. Buffered
                // texts outside the grid are dropped, and cells without one are emptied.
                const bool have = col < static_cast<Integer>(buffer.size()) &&
                                  row < static_cast<Integer>(buffer[col].size()) && buffer[col][row];
                SetCells(col, row, have ? *buffer[col][row] : AnsiString());
            }
        }
        // Outside the designer the buffer is freed, so another call would leave the cell texts
        // alone.
        if (!ComponentState().Contains(csDesigning))
            m_streamedCells.reset();
    }
    // Makes DoEnter bring up the editor the first time the grid gets the focus, as if it had been
    // left while editing.
    m_reentryWanted = Options().Contains(goAlwaysShowEditor);
    m_savedSelStart = 0;
    // CellReshowEditor takes -1 as selecting the whole text, and 0 as a caret at the start with
    // nothing selected.
    m_savedSelLength = SelectEditText ? -1 : 0;
    if (TInplaceEdit* editor = InplaceEditor())
        editor->Hide();
}

// ---- text and clipboard exchange ------------------------------------------------------------------------------

TStream* TStringAlignGrid::CellsToStream(TStream* stream, char separator, TGridRect rect) const
{
    // A stream created here belongs to the caller, who gets it as the result and has to free it.
    if (!stream)
        stream = TMemoryStream::Create();
    // A reversed or negative right edge means up to the last column: in a grid of 5 columns, Left
    // 0 and Right -1 give columns 0 to 4. The rows work the same way.
    if (rect.Right < rect.Left || rect.Right < 0)
        rect.Right = ColCount() - 1;
    if (rect.Left < 0)
        rect.Left = 0;
    if (rect.Bottom < rect.Top || rect.Bottom < 0)
        rect.Bottom = RowCount() - 1;
    if (rect.Top < 0)
        rect.Top = 0;
    for (Integer row = rect.Top; row <= rect.Bottom; ++row) {
        AnsiString line;
        // The separator follows each cell, the last one included, so the cells "a" and "b" give
        // "a\tb\t" with a tab. StreamToCells allows for the extra one at the end.
        for (Integer col = rect.Left; col <= rect.Right; ++col)
            line += GetCellText(col, row) + separator;
        StreamWriteString(stream, line + "\r\n");
    }
    return stream;
}

void TStringAlignGrid::StreamToCells(TStream* stream, char separator, TGridRect rect)
{
    if (!stream)
        return;
    if (rect.Top < 0)
        rect.Top = 0;
    if (rect.Left < 0)
        rect.Left = 0;
    // A reversed rectangle sets no limit, so the text decides how many rows and columns are
    // filled, and the grid grows as needed.
    if (rect.Bottom < rect.Top)
        rect.Bottom = std::numeric_limits<Integer>::max();
    if (rect.Right < rect.Left)
        rect.Right = std::numeric_limits<Integer>::max();
    AnsiString text(static_cast<size_t>(stream->Size()), '\0');
    stream->SetPosition(0);
    // The text is cut to the bytes really read; a negative result counts as none.
    if (!text.empty())
        text.resize(static_cast<size_t>(std::max<Integer>(0, stream->Read(text.data(), static_cast<Integer>(text.size())))));
    // Clipboard text ends with a zero byte, and the memory block can be longer than the text, so
    // what follows the first zero is dropped.
    text = text.substr(0, text.find('\0'));
    std::unique_ptr<TStringList, TObjectFree> lines(TStringList::Create());
    lines->SetText(text);
    for (Integer j = 0; j < lines->Count() && rect.Top + j <= rect.Bottom; ++j) {
        const Integer row = rect.Top + j;
        if (row >= RowCount())
            SetRowCount(RowCount() + 1);
        // The added separator closes the last field like the others, so find succeeds on each
        // round of the loop below.
        AnsiString rest = lines->Strings(j) + separator;
        // A single remaining character can only be the added separator. "a\tb\t" becomes
        // "a\tb\t\t", which fills two cells and stops, so a trailing separator makes no third
        // cell; an empty line changes nothing in its row.
        for (Integer col = rect.Left; col <= rect.Right && rest.size() > 1; ++col) {
            if (col >= ColCount())
                SetColCount(ColCount() + 1);
            const auto at = rest.find(separator);
            SetCells(col, row, rest.substr(0, at));
            rest.erase(0, at + 1);
        }
    }
}

// The result tells whether the clipboard took the text; the cut below depends on it.
bool TStringAlignGrid::CopyCellsToClipboard(char separator, TGridRect rect) const
{
    std::unique_ptr<TMemoryStream, TObjectFree> stream(TMemoryStream::Create());
    CellsToStream(stream.get(), separator, rect);
    return StreamToClipboard(stream.get(), CF_TEXT);
}

void TStringAlignGrid::PasteCellsFromClipboard(char separator, TGridRect rect)
{
    std::unique_ptr<TMemoryStream, TObjectFree> stream(TMemoryStream::Create());
    ClipboardToStream(stream.get(), CF_TEXT);
    // An empty stream has no lines, so the cells then stay as they are.
    StreamToCells(stream.get(), separator, rect);
}

void TStringAlignGrid::ClipboardMessage(UINT msg)
{
    TGridRect rect = Selection();
    switch (msg) {
    case WM_COPY: CopyCellsToClipboard('\t', rect); break;
    case WM_CUT:
        // CellsToStream corrects only its own copy of the rectangle, so the same rules are applied
        // here for the loop that clears the cells.
        if (rect.Right < rect.Left || rect.Right < 0)
            rect.Right = ColCount() - 1;
        rect.Left = std::max<Integer>(rect.Left, 0);
        if (rect.Bottom < rect.Top || rect.Bottom < 0)
            rect.Bottom = RowCount() - 1;
        rect.Top = std::max<Integer>(rect.Top, 0);
        // The cells are cleared only once their texts are on the clipboard.
        if (!CopyCellsToClipboard('\t', rect))
            break;
        for (Integer row = rect.Top; row <= rect.Bottom; ++row)
            for (Integer col = rect.Left; col <= rect.Right; ++col)
                SetCells(col, row, {});
        break;
    // The selection limits the paste: with two rows and two columns selected, at most two lines of
    // two fields each are used.
    case WM_PASTE: PasteCellsFromClipboard('\t', rect); break;
    default: break;
    }
}
