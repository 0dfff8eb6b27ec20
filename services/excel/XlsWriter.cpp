/*
 * Builds the bytes of an .xls workbook from in-memory sheets and can save them to a file. A first
 * pass over the cells fills shared tables of strings, fonts, formats, styles and colours and gives
 * each written cell its numbers. That pass must finish before output starts, because the global
 * records holding those tables precede the sheets in the stream. Sheet positions are patched in as
 * the sheets are written. The finished stream is then wrapped in a compound document, whose sector
 * tables are computed from the stream's length.
 */
#include "services/excel/XlsWriter.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>

namespace {

// ---- Record numbers and limits of the file format ------------------------------------------------------------------

constexpr Word rtBOF = 0x0809;
constexpr Word rtEOF = 0x000A;
constexpr Word rtCodePage = 0x0042;
constexpr Word rtDateMode = 0x0022;
constexpr Word rtWindow1 = 0x003D;
constexpr Word rtFont = 0x0031;
constexpr Word rtFormat = 0x041E;
constexpr Word rtXF = 0x00E0;
constexpr Word rtStyle = 0x0293;
constexpr Word rtPalette = 0x0092;
constexpr Word rtBoundSheet = 0x0085;
constexpr Word rtSST = 0x00FC;
constexpr Word rtExtSST = 0x00FF;
constexpr Word rtContinue = 0x003C;
constexpr Word rtDefColWidth = 0x0055;
constexpr Word rtColInfo = 0x007D;
constexpr Word rtDimensions = 0x0200;
constexpr Word rtRow = 0x0208;
constexpr Word rtNumber = 0x0203;
constexpr Word rtLabelSST = 0x00FD;
constexpr Word rtBoolErr = 0x0205;
constexpr Word rtBlank = 0x0201;
constexpr Word rtWindow2 = 0x023E;

// Limit for the data of one record, not counting its 4-byte header. Only the shared strings can
// outgrow it, so only they are split.
constexpr size_t kMaxRecordData = 8224;
constexpr Word kUnicodeCodePage = 1200;
constexpr Integer kStyleXFs = 15;       // the style records every file starts with
// Must stay equal to kStyleXFs: style records take numbers 0 to 14, and the tables' constructor
// places this default first among the cell styles.
constexpr Integer kDefaultCellXF = 15;  // general format, default font, no fill
// Lower numbers belong to the format's built-in codes, so custom codes count up from here.
constexpr Integer kFirstCustomFormat = 164;
constexpr Integer kPaletteBase = 8;     // palette entry of colour index 1
constexpr Integer kPaletteSize = 56;
constexpr Word kAutoColor = 0x7FFF;
constexpr Integer kRowBlock = 32;

// The spreadsheet's default palette, colour indexes 1 to 56, as 0xRRGGBB.
constexpr std::array<Cardinal, kPaletteSize> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// 0xRRGGBB <-> the class library's colour (red in the low byte).
Integer FromRRGGBB(Cardinal rgb)
{
    // Swaps the red and blue bytes and leaves green, so it is its own inverse: 0xFF9900 becomes
    // 0x0099FF, and the same step turns that back.
    return Integer(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// ---- Little-endian byte building ---------------------------------------------------------------------------------

class TBytes {
public:
    std::string Data;

    // Keeps the low byte only. The wider writers rely on this and pass their value shifted but
    // unmasked.
    void U8(unsigned value) { Data.push_back(char(value & 0xFF)); }
    void U16(unsigned value)
    {
        U8(value);
        U8(value >> 8);
    }
    void U32(Cardinal value)
    {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    void F64(double value)
    {
        // Works on the bit pattern and writes the low half first, so the result does not depend on
        // the byte order of the machine.
        const auto bits = std::bit_cast<std::uint64_t>(value);
        U32(Cardinal(bits & 0xFFFFFFFFu));
        U32(Cardinal(bits >> 32));
    }
    void Chars(std::u16string_view text)
    {
        // Writes bare UTF-16 units with no length or terminator; the caller adds whichever its
        // field needs.
        for (char16_t c : text)
            U16(c);
    }
    void Zeros(size_t count) { Data.append(count, '\0'); }
    size_t Size() const { return Data.size(); }
    // Overwrites four bytes that must already exist. It serves fields whose value is known only
    // after later data has been written.
    void Patch32(size_t at, Cardinal value)
    {
        for (int i = 0; i < 4; ++i)
            Data[at + i] = char((value >> (8 * i)) & 0xFF);
    }
};

// The length field has 16 bits and nothing is split here, so the caller must keep the body within
// kMaxRecordData.
void Record(TBytes& stream, Word type, const TBytes& body)
{
    stream.U16(type);
    stream.U16(Word(body.Size()));
    stream.Data += body.Data;
}

// A text with a one-byte length (sheet and font names), always in UTF-16.
void ShortUnicode(TBytes& out, std::u16string_view text)
{
    // The length must fit in one byte, so a longer text is cut to 255 UTF-16 units.
    text = text.substr(0, 255);
    out.U8(unsigned(text.size()));
    // Option byte: 1 marks two-byte characters, matching what Chars writes.
    out.U8(1);
    out.Chars(text);
}

// A text with a two-byte length (format codes).
void Unicode(TBytes& out, std::u16string_view text)
{
    text = text.substr(0, 255);
    out.U16(unsigned(text.size()));
    out.U8(1);
    out.Chars(text);
}

// ---- The tables shared by the sheets: strings, colours, fonts, formats and cell styles ----------------------------

struct TStyleKey {
    // The number as the file counts fonts, which skips 4, and not the position in the font table.
    Integer Font;
    Integer Format;
    Integer Fill; // palette entry, -1 for none
    friend bool operator==(const TStyleKey&, const TStyleKey&) = default;
};

struct TStyleKeyHash {
    size_t operator()(const TStyleKey& key) const
    {
        // The fill is stored plus one so that -1 becomes 0; converted directly, -1 would set all
        // 64 bits and blur the other two fields. Two keys with the same hash are still told apart
        // by the equality operator.
        const auto packed = (std::uint64_t(key.Font) << 40) ^ (std::uint64_t(key.Format) << 16) ^ std::uint64_t(key.Fill + 1);
        return std::hash<std::uint64_t>()(packed);
    }
};

bool IsGeneralFormat(std::u16string_view format)
{
    // These spellings share format number 0. The match is exact, so another mix of capitals is
    // treated as a custom code.
    return format.empty() || format == u"General" || format == u"GENERAL" || format == u"general" ||
           format == u"G/通用格式";
}

// Gives out the numbers that cell records refer to. A table entry's number follows from its
// position, so entries are only appended and never moved or removed. StyleIndex and StringIndex
// fill the tables during the cell pass; the const accessors are for the writing that follows.
class TWorkbookTables {
public:
    TWorkbookTables();

    Integer StringIndex(const WideString& text);
    Integer StyleIndex(const TXlsCell& cell);

    const std::vector<WideString>& Strings() const { return m_strings; }
    // Counts uses, repeats included, while Strings() holds each text once. The string table record
    // stores both figures.
    Cardinal StringReferences() const { return m_references; }
    const std::vector<TXlsFont>& Fonts() const { return m_fonts; }
    const std::vector<std::pair<Integer, WideString>>& Formats() const { return m_formats; }
    const std::vector<TStyleKey>& Styles() const { return m_styles; }
    const std::array<Cardinal, kPaletteSize>& Palette() const { return m_palette; }
    Word ColorEntry(Integer color) const;

private:
    Integer FontIndex(const TXlsFont& font);
    Integer FormatIndex(const WideString& format);
    Integer PaletteEntry(Integer color);

    std::vector<WideString> m_strings;
    std::unordered_map<WideString, Integer> m_stringIndex;
    Cardinal m_references = 0;
    std::vector<TXlsFont> m_fonts;
    std::vector<std::pair<Integer, WideString>> m_formats;
    // The entry at position p has style number kStyleXFs + p, so the records must be written in
    // this order.
    std::vector<TStyleKey> m_styles;
    std::unordered_map<TStyleKey, Integer, TStyleKeyHash> m_styleIndex;
    std::array<Cardinal, kPaletteSize> m_palette = kDefaultPalette;
    // Entries that some font or fill already shows, whether matched or recoloured. These must not
    // be given another colour.
    std::array<bool, kPaletteSize> m_paletteUsed{};
    // From a colour's low 24 bits to its palette entry, 8 to 63. ColorEntry can answer only for
    // colours recorded here.
    std::unordered_map<Integer, Integer> m_colorEntries;
};

TWorkbookTables::TWorkbookTables()
{
    // Fills font numbers 0 to 3 with the default font, so the first font of a cell's own lands at
    // position 4.
    m_fonts.assign(4, TXlsFont());
    // Seeding the plain style means that a cell without formatting finds number 15 instead of
    // adding a record.
    m_styles.push_back({0, 0, -1});
    m_styleIndex[m_styles.back()] = kDefaultCellXF;
}

Integer TWorkbookTables::StringIndex(const WideString& text)
{
    ++m_references;
    // The size is read before the text is appended, so it is the position the text will get.
    // Storing "A", "B", "A" returns 0, 1, 0 and leaves two strings with three references.
    const auto [it, added] = m_stringIndex.try_emplace(text, Integer(m_strings.size()));
    if (added)
        m_strings.push_back(text);
    return it->second;
}

Integer TWorkbookTables::FontIndex(const TXlsFont& font)
{
    static const TXlsFont defaultFont;
    if (font == defaultFont)
        return 0;
    // Called for its effect only: it registers the colour, which ColorEntry looks up when the font
    // records are written. Without this the lookup would throw.
    PaletteEntry(font.Color);
    const auto found = std::find(m_fonts.begin() + 4, m_fonts.end(), font);
    // Taken before push_back, which may invalidate the iterator. When nothing was found the
    // iterator is at the end, so this is already the new font's position.
    const Integer position = Integer(found - m_fonts.begin());
    if (found == m_fonts.end())
        m_fonts.push_back(font);
    // Position 4 therefore becomes font number 5, position 5 becomes 6, and so on.
    return position + 1; // font number 4 does not exist in the file format
}

Integer TWorkbookTables::FormatIndex(const WideString& format)
{
    // Codes with fixed numbers in the file format. They are not added to m_formats, so no format
    // record is written for them.
    static const std::pair<const char16_t*, Integer> builtIn[] = {
        {u"0", 1}, {u"0.00", 2}, {u"#,##0", 3}, {u"#,##0.00", 4}, {u"0%", 9}, {u"0.00%", 10}, {u"@", 49}};
    if (IsGeneralFormat(format))
        return 0;
    for (const auto& [code, index] : builtIn)
        if (format == code)
            return index;
    for (const auto& [index, code] : m_formats)
        if (code == format)
            return index;
    // The first custom code gets 164, the second 165. The number is kept beside the code because
    // the format record states it explicitly.
    const Integer index = kFirstCustomFormat + Integer(m_formats.size());
    m_formats.emplace_back(index, format);
    return index;
}

// The palette entry showing color: a default entry of that colour, else a free entry given that colour.
Integer TWorkbookTables::PaletteEntry(Integer color)
{
    // Must come before the mask below, which would turn -1 into 0xFFFFFF, white.
    if (color == XlsNoColor)
        return -1;
    color &= 0xFFFFFF;
    if (const auto found = m_colorEntries.find(color); found != m_colorEntries.end())
        return found->second;
    Integer slot = -1;
    // The first match wins where the palette holds a colour twice. Red, 0x0000FF in the library's
    // order, matches position 2 and so gets entry 10.
    for (Integer i = 0; i < kPaletteSize && slot < 0; ++i)
        if (FromRRGGBB(m_palette[i]) == color)
            slot = i;
    // Free entries are taken from the end, so the basic colours at the front are the last to be
    // replaced. A default colour overwritten here no longer matches above; if it is asked for
    // later and has no twin, it needs a free entry like any new colour.
    for (Integer i = kPaletteSize - 1; i >= 0 && slot < 0; --i)
        if (!m_paletteUsed[i]) {
            slot = i;
            // Back to 0xRRGGBB, the order in which the palette is held and compared.
            m_palette[i] = Cardinal(((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF));
        }
    if (slot < 0)
        throw EInvalidOperation("A spreadsheet file holds at most 56 colours");
    // Set for matched default entries too; otherwise a later new colour could recolour an entry
    // already in use.
    m_paletteUsed[slot] = true;
    m_colorEntries[color] = slot + kPaletteBase;
    return slot + kPaletteBase;
}

Word TWorkbookTables::ColorEntry(Integer color) const
{
    if (color == XlsNoColor)
        return kAutoColor;
    // Throws if the colour was never registered, so StyleIndex must have seen the cells first.
    return Word(m_colorEntries.at(color & 0xFFFFFF));
}

Integer TWorkbookTables::StyleIndex(const TXlsCell& cell)
{
    // Braces evaluate from left to right, so a font's colour claims its palette entry before the
    // fill's does.
    const TStyleKey key{FontIndex(cell.Font), FormatIndex(cell.NumberFormat), PaletteEntry(cell.FillColor)};
    // The plain style already occupies position 0, so the first different style becomes number 16.
    const auto [it, added] = m_styleIndex.try_emplace(key, kStyleXFs + Integer(m_styles.size()));
    if (added)
        m_styles.push_back(key);
    return it->second;
}

// ---- The workbook's records ------------------------------------------------------------------------------------------

void WriteBOF(TBytes& stream, Word kind)
{
    TBytes body;
    body.U16(0x0600); // BIFF8
    body.U16(kind);   // 0x0005 workbook globals, 0x0010 worksheet
    body.U16(0x0DBB);
    body.U16(0x07CC);
    body.U32(0);
    body.U32(0x06);
    Record(stream, rtBOF, body);
}

void WriteEOF(TBytes& stream)
{
    Record(stream, rtEOF, TBytes());
}

void WriteFont(TBytes& stream, const TXlsFont& font, Word color)
{
    TBytes body;
    // The height is in twentieths of a point, rounded: 10 points give 200 and 10.5 give 210. Sizes
    // outside 1 to 409 are pulled to the nearer limit.
    body.U16(unsigned(std::clamp(font.Size, 1.0, 409.0) * 20 + 0.5));
    body.U16((font.Italic ? 0x02 : 0) | (font.StrikeOut ? 0x08 : 0));
    body.U16(color);
    // Bold is expressed as a weight here, not as a bit among the flags above.
    body.U16(font.Bold ? 700 : 400);
    body.U16(0);
    body.U8(font.Underline ? 1 : 0);
    body.U8(0);
    body.U8(1); // the system's default character set; texts are UTF-16 anyway
    body.U8(0);
    ShortUnicode(body, font.Name);
    Record(stream, rtFont, body);
}

void WriteXF(TBytes& stream, Integer font, Integer format, bool style, Integer fill)
{
    TBytes body;
    body.U16(unsigned(font));
    body.U16(unsigned(format));
    body.U16(style ? 0xFFF5 : 0x0001); // locked; a style has no parent, a cell's parent is the Normal style
    body.U8(0x20);                     // general horizontal alignment, bottom aligned
    body.U8(0);
    body.U8(0);
    body.U8(style ? 0x00 : 0xF8);      // a cell's attributes are its own
    body.U32(0);                       // no borders
    // Pattern 1 is a solid fill; it goes into the top six bits of the next 32-bit field.
    const Cardinal pattern = fill >= 0 ? 1u : 0u;
    body.U32(pattern << 26);
    // The low seven bits hold the pattern colour and the next seven the background. A solid fill
    // shows the pattern colour, so entry 10 gives 10 + 64 * 128 = 0x200A. Without a fill both are
    // the system colours, 64 and 65.
    body.U16(fill >= 0 ? Word(fill) | (64u << 7) : (64u | (65u << 7)));
    Record(stream, rtXF, body);
}

void WriteStyleRecords(TBytes& stream, const TWorkbookTables& tables)
{
    // These must come first and number exactly kStyleXFs, since the style numbers in the cell
    // records count on from them.
    for (Integer i = 0; i < kStyleXFs; ++i)
        WriteXF(stream, 0, 0, true, -1);
    for (const TStyleKey& style : tables.Styles())
        WriteXF(stream, style.Font, style.Format, false, style.Fill);
    TBytes normal;
    normal.U16(0x8000); // built-in style of XF 0
    normal.U8(0);       // Normal
    normal.U8(0xFF);
    Record(stream, rtStyle, normal);
}

void WritePalette(TBytes& stream, const TWorkbookTables& tables)
{
    TBytes body;
    body.U16(kPaletteSize);
    for (Cardinal rgb : tables.Palette()) {
        body.U8((rgb >> 16) & 0xFF);
        body.U8((rgb >> 8) & 0xFF);
        body.U8(rgb & 0xFF);
        body.U8(0);
    }
    Record(stream, rtPalette, body);
}

// The shared strings, continued over CONTINUE records; a long string's characters may be split, each
// continued part starting with its option byte again, its header never. EXTSST points at the first string of each
// bucket; at most 128 buckets keep it inside one record.
void WriteSharedStrings(TBytes& stream, const TWorkbookTables& tables)
{
    // Strings per bucket, at least 8. With 2000 strings it is (2000 + 127) / 128 = 16, which makes
    // 125 buckets.
    const Integer kBucket = std::max<Integer>(8, (Integer(tables.Strings().size()) + 127) / 128);
    TBytes body;
    body.U32(tables.StringReferences());
    body.U32(Cardinal(tables.Strings().size()));
    Word type = rtSST;
    // Writes out what has gathered. The first call produces the string table record itself and
    // later calls its continuations.
    auto flush = [&] {
        Record(stream, type, body);
        body.Data.clear();
        type = rtContinue;
    };
    TBytes ext;
    ext.U16(kBucket);
    Integer n = 0;
    for (const WideString& text : tables.Strings()) {
        // A string that does not fit in what is left of this record starts a new one, so that only a string
        // longer than a record is split, and over as few records as it needs.
        if (body.Size() > 0 && body.Size() + 3 + 2 * text.size() > kMaxRecordData)
            flush();
        // Must follow the possible flush above, so that the bucket points at the record that
        // really holds the string's header.
        if (n++ % kBucket == 0) {
            // The string's position in the whole workbook stream. The 4 stands for the header of
            // the current record, which is not in the stream yet.
            ext.U32(Cardinal(stream.Size() + 4 + body.Size()));
            // The same place counted from the start of its record: the very first string follows
            // two 4-byte counts, so without a flush it lies at 4 + 8 = 12.
            ext.U16(Word(4 + body.Size()));
            ext.U16(0);
        }
        body.U16(unsigned(text.size()));
        body.U8(1);
        std::u16string_view rest = text;
        while (!rest.empty()) {
            // Room in whole characters, so an odd byte left over stays unused and no character is
            // split. A text of 10000 characters starts a fresh record and is cut into 4110, 4111
            // and 1779.
            size_t room = (kMaxRecordData - body.Size()) / 2;
            if (room == 0) {
                flush();
                body.U8(1);
                room = (kMaxRecordData - 1) / 2;
            }
            const size_t part = std::min(room, rest.size());
            body.Chars(rest.substr(0, part));
            rest.remove_prefix(part);
        }
    }
    // Writes the last part. With no strings at all it still writes a table record holding two zero
    // counts.
    flush();
    Record(stream, rtExtSST, ext);
}

// ---- A sheet's records ---------------------------------------------------------------------------------------------

// The cells a sheet writes (blank ones left out), in row order, with their style and shared-string number.
struct TCellEntry {
    Integer Row;
    Integer Column;
    // Points into the sheet's own storage, so the sheet must not change until the stream is built.
    const TXlsCell* Cell;
    Integer Style;
    // Used for text cells only; other kinds carry 0, which WriteCell ignores.
    Integer String;
};

struct TSheetCells {
    const TXlsSheet* Sheet;
    // Ordered by row, then by column. The dimensions, row grouping and blocks below all depend on
    // this order.
    std::vector<TCellEntry> Cells;
};

void WriteDimensions(TBytes& stream, const std::vector<TCellEntry>& cells)
{
    TBytes body;
    if (cells.empty()) {
        body.Zeros(14);
    } else {
        // Starts beyond both ends, so the first cell replaces both values.
        Integer firstColumn = XlsMaxColumns, lastColumn = -1;
        for (const TCellEntry& entry : cells) {
            firstColumn = std::min(firstColumn, entry.Column);
            lastColumn = std::max(lastColumn, entry.Column);
        }
        // The first and last entries give the row range because of the order; columns need the
        // scan. Upper bounds are exclusive: cells (0, 2) and (3, 1) give rows 0 to 4 and columns 1
        // to 3.
        body.U32(Cardinal(cells.front().Row));
        body.U32(Cardinal(cells.back().Row + 1));
        body.U16(unsigned(firstColumn));
        body.U16(unsigned(lastColumn + 1));
        body.U16(0);
    }
    Record(stream, rtDimensions, body);
}

void WriteColumns(TBytes& stream, const TXlsSheet& sheet)
{
    TBytes width;
    width.U16(8);
    Record(stream, rtDefColWidth, width);
    for (const auto& [column, characters] : sheet.ColumnWidths()) {
        TBytes body;
        body.U16(unsigned(column));
        body.U16(unsigned(column));
        // The width is in 1/256 of a character: 12.5 becomes 3200.
        body.U16(unsigned(std::clamp(characters, 0.0, 255.0) * 256));
        body.U16(kDefaultCellXF);
        body.U16(0);
        body.U16(0);
        Record(stream, rtColInfo, body);
    }
}

// One row's record: cells from first to last + 1, default height.
void WriteRowRecord(TBytes& stream, const TCellEntry* first, const TCellEntry* last)
{
    TBytes body;
    body.U16(unsigned(first->Row));
    body.U16(unsigned(first->Column));
    body.U16(unsigned(last->Column + 1));
    body.U16(0x00FF);
    body.U16(0);
    body.U16(0);
    body.U32(0x00000100);
    Record(stream, rtRow, body);
}

// Cell records go straight into the stream: they are most of the file.
void WriteCell(TBytes& stream, const TCellEntry& entry)
{
    const TXlsCell& cell = *entry.Cell;
    // The size covers the row, column and style, 6 bytes, plus the value that follows: 8 for a
    // number makes 14. It is not checked against what is written, so a changed value needs a
    // changed size, or a reader loses its place.
    auto header = [&](Word type, unsigned size) {
        stream.U16(type);
        stream.U16(size);
        stream.U16(unsigned(entry.Row));
        stream.U16(unsigned(entry.Column));
        stream.U16(unsigned(entry.Style));
    };
    switch (cell.Kind) {
    case TXlsCellKind::Number:
        header(rtNumber, 14);
        stream.F64(cell.Number);
        break;
    case TXlsCellKind::Text:
        header(rtLabelSST, 10);
        stream.U32(Cardinal(entry.String));
        break;
    case TXlsCellKind::Boolean:
        header(rtBoolErr, 8);
        stream.U8(cell.Number != 0 ? 1 : 0);
        // Marks the byte before it as a truth value, not an error code.
        stream.U8(0);
        break;
    case TXlsCellKind::Empty:
        // An empty cell gets here only because it has formatting of its own.
        header(rtBlank, 6);
        break;
    }
}

void WriteWindow2(TBytes& stream, bool active)
{
    TBytes body;
    // The values differ by 0x0600, the bits that mark a sheet as selected and shown.
    body.U16(active ? 0x06B6 : 0x00B6);
    body.U16(0);
    body.U16(0);
    body.U16(64);
    body.Zeros(10);
    Record(stream, rtWindow2, body);
}

void WriteSheet(TBytes& stream, const TSheetCells& sheetCells, bool active)
{
    const std::vector<TCellEntry>& cells = sheetCells.Cells;
    WriteBOF(stream, 0x0010);
    WriteColumns(stream, *sheetCells.Sheet);
    WriteDimensions(stream, cells);
    // Rows in blocks of 32: the row records of a block, then its cells.
    for (size_t block = 0; block < cells.size();) {
        // Rows 0 to 31 form block 0, rows 32 to 63 block 1. Blocks without cells are skipped, and
        // each one found holds at least one entry, so the loop always advances.
        const Integer blockNumber = cells[block].Row / kRowBlock;
        size_t end = block;
        while (end < cells.size() && cells[end].Row / kRowBlock == blockNumber)
            ++end;
        for (size_t first = block; first < end;) {
            size_t last = first;
            // Finds the row's last entry. The bound at end keeps it inside the block, and the
            // column order makes first and last the row's outer columns.
            while (last + 1 < end && cells[last + 1].Row == cells[first].Row)
                ++last;
            WriteRowRecord(stream, &cells[first], &cells[last]);
            first = last + 1;
        }
        for (size_t i = block; i < end; ++i)
            WriteCell(stream, cells[i]);
        block = end;
    }
    WriteWindow2(stream, active);
    WriteEOF(stream);
}

std::string BuildWorkbookStream(const std::vector<const TXlsSheet*>& sheets, Integer activeSheet)
{
    TWorkbookTables tables;
    std::vector<TSheetCells> cells;
    for (const TXlsSheet* sheet : sheets) {
        // The reference is used only within this pass of the loop; the next emplace_back may move
        // the elements.
        TSheetCells& sheetCells = cells.emplace_back(TSheetCells{sheet, {}});
        // Neighbouring cells mostly share their style; the last one found is tried first.
        const TXlsCell* last = nullptr;
        Integer lastStyle = kDefaultCellXF;
        for (Integer row = 0; row < Integer(sheet->Rows().size()); ++row)
            for (Integer column = 0; column < Integer(sheet->Rows()[size_t(row)].size()); ++column) {
                const TXlsCell& cell = sheet->Rows()[size_t(row)][size_t(column)];
                if (cell.IsBlank())
                    continue;
                // Compares formatting only, not kind or value, because a style number depends on
                // nothing else.
                const bool same = last && last->FillColor == cell.FillColor && last->NumberFormat == cell.NumberFormat &&
                                  last->Font == cell.Font;
                const Integer style = same ? lastStyle : tables.StyleIndex(cell);
                last = &cell;
                lastStyle = style;
                // Called once for each text cell written, which keeps the reference count right.
                const Integer string = cell.Kind == TXlsCellKind::Text ? tables.StringIndex(cell.Text) : 0;
                sheetCells.Cells.push_back({row, column, &cell, style, string});
            }
    }

    TBytes stream;
    size_t cellCount = 0;
    for (const TSheetCells& sheetCells : cells)
        cellCount += sheetCells.Cells.size();
    // A number cell takes 18 bytes, 4 of header and 14 of data; the rest is room for the other
    // records. This only saves reallocations, and the stream can still grow.
    stream.Data.reserve(cellCount * 18 + 65536);
    WriteBOF(stream, 0x0005);
    TBytes codePage;
    codePage.U16(kUnicodeCodePage);
    Record(stream, rtCodePage, codePage);
    TBytes window;
    window.U16(0);
    window.U16(0);
    window.U16(0x3000);
    window.U16(0x2000);
    window.U16(0x0038);
    window.U16(unsigned(activeSheet));
    window.U16(0);
    window.U16(1);
    window.U16(0x0258);
    Record(stream, rtWindow1, window);
    TBytes dateMode;
    dateMode.U16(0); // dates count from 1900
    Record(stream, rtDateMode, dateMode);
    // Written in table order, since a reader numbers fonts by their place in the file.
    for (const TXlsFont& font : tables.Fonts())
        WriteFont(stream, font, tables.ColorEntry(font.Color));
    for (const auto& [index, code] : tables.Formats()) {
        TBytes body;
        body.U16(unsigned(index));
        Unicode(body, code);
        Record(stream, rtFormat, body);
    }
    WriteStyleRecords(stream, tables);
    WritePalette(stream, tables);
    std::vector<size_t> sheetOffsets;
    for (const TXlsSheet* sheet : sheets) {
        TBytes body;
        // Noted before the record is written: the 4 skips its header, so this is where the
        // position field will lie.
        sheetOffsets.push_back(stream.Size() + 4);
        body.U32(0); // the sheet's position, known once it is written
        body.U8(0);
        body.U8(0);
        // Sheet names are limited to 31 characters in the spreadsheet program, so a longer one is
        // cut.
        ShortUnicode(body, std::u16string_view(sheet->Name).substr(0, 31));
        Record(stream, rtBoundSheet, body);
    }
    WriteSharedStrings(stream, tables);
    WriteEOF(stream);

    for (size_t i = 0; i < cells.size(); ++i) {
        // The cell lists were made in the order of the sheets, so index i means the same sheet in
        // both. The position counts from the start of the workbook stream, where this sheet's
        // first record now goes.
        stream.Patch32(sheetOffsets[i], Cardinal(stream.Size()));
        WriteSheet(stream, cells[i], Integer(i) == activeSheet);
    }
    // A member of a local object is not moved automatically on return; without std::move the whole
    // stream would be copied.
    return std::move(stream.Data);
}

// ---- The compound document around the workbook stream ------------------------------------------------------------

constexpr size_t kSector = 512;
constexpr Cardinal kFreeSect = 0xFFFFFFFF;
constexpr Cardinal kEndOfChain = 0xFFFFFFFE;
constexpr Cardinal kFatSect = 0xFFFFFFFD;
constexpr Cardinal kDifSect = 0xFFFFFFFC;
constexpr Cardinal kNoStream = 0xFFFFFFFF;
constexpr size_t kMiniStreamCutoff = 4096;
// The fixed header fields take 76 bytes, and 109 entries of 4 bytes fill the rest of the 512.
constexpr size_t kHeaderFatEntries = 109;
constexpr size_t kEntriesPerSector = kSector / 4;

void DirectoryEntry(TBytes& out, std::u16string_view name, unsigned type, Cardinal child, Cardinal start, Cardinal size)
{
    const size_t begin = out.Size();
    out.Chars(name);
    out.U16(0);
    // The name field is 64 bytes with its terminating zero, so a name may have at most 31 units; a
    // longer one would make this count wrap around.
    out.Zeros(64 - (out.Size() - begin));
    // The length in bytes, terminator included: "Workbook" gives 18.
    out.U16(unsigned((name.size() + 1) * 2));
    out.U8(type);
    out.U8(1); // black
    out.U32(kNoStream);
    out.U32(kNoStream);
    out.U32(child);
    out.Zeros(16 + 4 + 16); // class id, state bits, times
    out.U32(start);
    out.U32(size);
    out.U32(0);
}

// One stream "Workbook" in a version 3 compound document: the stream's sectors, then the allocation table's,
// then those of the allocation table's own index beyond the header's 109 entries, then the directory.
std::string BuildCompoundFile(std::string workbook)
{
    // Streams below the cut-off would belong in the mini stream; padding keeps this one in normal sectors.
    if (workbook.size() < kMiniStreamCutoff)
        workbook.resize(kMiniStreamCutoff, '\0');
    const size_t streamSectors = (workbook.size() + kSector - 1) / kSector;
    // The allocation table also has to describe its own sectors, so its size is found by trial,
    // growing until everything fits. With 127 stream sectors one table sector is short, as 127 + 1
    // + 1 = 129 exceeds 128; two are enough.
    size_t fatSectors = 1, difatSectors = 0;
    for (;;) {
        // Each index sector holds 127 entries and a link to the next, so the division by 127
        // rounds up: 110 table sectors need one index sector, 237 need two.
        difatSectors = fatSectors > kHeaderFatEntries
                           ? (fatSectors - kHeaderFatEntries + kEntriesPerSector - 2) / (kEntriesPerSector - 1)
                           : 0;
        const size_t total = streamSectors + fatSectors + difatSectors + 1;
        if (fatSectors * kEntriesPerSector >= total)
            break;
        ++fatSectors;
    }
    // Sector numbers start after the header, so the stream begins at sector 0. These positions
    // must match the order in which the parts are joined at the end.
    const Cardinal firstFat = Cardinal(streamSectors);
    const Cardinal firstDifat = Cardinal(streamSectors + fatSectors);
    const Cardinal directory = Cardinal(streamSectors + fatSectors + difatSectors);

    TBytes header;
    header.U32(0xE011CFD0);
    header.U32(0xE11AB1A1);
    header.Zeros(16);
    header.U16(0x003E);
    header.U16(0x0003);
    header.U16(0xFFFE);
    header.U16(9); // 512-byte sectors
    header.U16(6); // 64-byte mini sectors
    header.Zeros(6);
    header.U32(0);
    header.U32(Cardinal(fatSectors));
    header.U32(directory);
    header.U32(0);
    header.U32(Cardinal(kMiniStreamCutoff));
    header.U32(kEndOfChain); // no mini allocation table
    header.U32(0);
    header.U32(difatSectors ? firstDifat : kEndOfChain);
    header.U32(Cardinal(difatSectors));
    for (size_t i = 0; i < kHeaderFatEntries; ++i)
        header.U32(i < fatSectors ? firstFat + Cardinal(i) : kFreeSect);

    TBytes fat;
    // Each entry names the sector that follows it in its chain. The stream lies in one run, so
    // entry i holds i + 1 and the last one ends the chain.
    for (size_t i = 0; i < streamSectors; ++i)
        fat.U32(i + 1 < streamSectors ? Cardinal(i + 1) : kEndOfChain);
    for (size_t i = 0; i < fatSectors; ++i)
        fat.U32(kFatSect);
    for (size_t i = 0; i < difatSectors; ++i)
        fat.U32(kDifSect);
    fat.U32(kEndOfChain); // the directory
    // Sectors past the end of the file are marked free; this also fills the table to whole
    // sectors.
    while (fat.Size() < fatSectors * kSector)
        fat.U32(kFreeSect);

    TBytes difat;
    for (size_t d = 0; d < difatSectors; ++d) {
        for (size_t i = 0; i < kEntriesPerSector - 1; ++i) {
            // Continues after the header's entries: the first index sector starts at table sector
            // 109, the second at 236.
            const size_t fatNumber = kHeaderFatEntries + d * (kEntriesPerSector - 1) + i;
            difat.U32(fatNumber < fatSectors ? firstFat + Cardinal(fatNumber) : kFreeSect);
        }
        // The last slot of an index sector is its link to the next, not an entry.
        difat.U32(d + 1 < difatSectors ? firstDifat + Cardinal(d + 1) : kEndOfChain);
    }

    TBytes dir;
    // The child number 1 is the position of the "Workbook" entry below, so the order of these two
    // calls matters.
    DirectoryEntry(dir, u"Root Entry", 5, 1, kEndOfChain, 0);
    DirectoryEntry(dir, u"Workbook", 2, kNoStream, 0, Cardinal(workbook.size()));
    // A directory entry has 128 bytes, so two unused ones complete the sector. Their links must
    // say "none", because 0 would name the root entry.
    while (dir.Size() < kSector) {
        dir.Zeros(64 + 2 + 2);
        dir.U32(kNoStream);
        dir.U32(kNoStream);
        dir.U32(kNoStream);
        dir.Zeros(128 - 64 - 2 - 2 - 12);
    }

    // Fills the last sector. This comes after the directory entry has recorded the stream's size,
    // so the filling is not counted there.
    workbook.resize(streamSectors * kSector, '\0');
    std::string file = std::move(header.Data);
    file.resize(kSector, '\0');
    file += workbook;
    file += fat.Data;
    file += difat.Data;
    file += dir.Data;
    return file;
}

void CheckPlace(Integer row, Integer column)
{
    if (row < 0 || row >= XlsMaxRows || column < 0 || column >= XlsMaxColumns)
        throw ERangeError(Format("Cell (%d, %d) lies outside a spreadsheet's %d rows and %d columns",
                                 {row, column, XlsMaxRows, XlsMaxColumns}));
}

} // namespace

// ---- Cells and sheets ----------------------------------------------------------------------------------------------

bool TXlsCell::IsBlank() const
{
    static const TXlsFont defaultFont;
    // A cell with the format "General" set explicitly is not blank and is written, and so is a
    // text cell holding an empty text.
    return Kind == TXlsCellKind::Empty && NumberFormat.empty() && FillColor == XlsNoColor && Font == defaultFont;
}

TXlsCell& TXlsSheet::Cell(Integer row, Integer column)
{
    // Checked before anything grows, so a bad position leaves the sheet unchanged.
    CheckPlace(row, column);
    if (size_t(row) >= m_rows.size())
        m_rows.resize(size_t(row) + 1);
    TRow& cells = m_rows[size_t(row)];
    // Growing a row may move its cells, so a reference obtained earlier for the same row may no
    // longer be valid afterwards. Use FindCell for a lookup that must not create cells.
    if (size_t(column) >= cells.size())
        cells.resize(size_t(column) + 1);
    return cells[size_t(column)];
}

const TXlsCell* TXlsSheet::FindCell(Integer row, Integer column) const
{
    // Positions outside the sheet's limits also give null here instead of raising an error.
    if (row < 0 || column < 0 || size_t(row) >= m_rows.size() || size_t(column) >= m_rows[size_t(row)].size())
        return nullptr;
    return &m_rows[size_t(row)][size_t(column)];
}

TXlsCell& TXlsSheet::SetText(Integer row, Integer column, const WideString& text)
{
    TXlsCell& cell = Cell(row, column);
    // Only the kind and the text change; number format, font and fill stay as they were.
    cell.Kind = TXlsCellKind::Text;
    cell.Text = text;
    return cell;
}

TXlsCell& TXlsSheet::SetAnsiText(Integer row, Integer column, const AnsiString& text)
{
    return SetText(row, column, MultiByteToWide(GetACP(), text));
}

TXlsCell& TXlsSheet::SetNumber(Integer row, Integer column, double value)
{
    TXlsCell& cell = Cell(row, column);
    cell.Kind = TXlsCellKind::Number;
    cell.Number = value;
    cell.Text.clear();
    return cell;
}

TXlsCell& TXlsSheet::SetBoolean(Integer row, Integer column, bool value)
{
    // SetNumber stores 1 or 0 and clears any old text; only the kind then has to be corrected.
    TXlsCell& cell = SetNumber(row, column, value ? 1 : 0);
    cell.Kind = TXlsCellKind::Boolean;
    return cell;
}

void TXlsSheet::Clear(Integer row, Integer column)
{
    // Clearing a cell that was never set does nothing: the sheet does not grow, and a position out
    // of range raises no error.
    if (FindCell(row, column))
        m_rows[size_t(row)][size_t(column)] = TXlsCell();
}

void TXlsSheet::SetColumnWidth(Integer column, double characters)
{
    // Row 0 is always valid, so this tests the column alone.
    CheckPlace(0, column);
    m_widths[column] = characters;
}

double TXlsSheet::ColumnWidth(Integer column) const
{
    const auto found = m_widths.find(column);
    return found == m_widths.end() ? 8.43 : found->second;
}

// ---- The workbook --------------------------------------------------------------------------------------------------

TXlsWorkbook::TXlsWorkbook() = default;
TXlsWorkbook::~TXlsWorkbook() = default;

TXlsSheet& TXlsWorkbook::AddSheet(const WideString& name)
{
    // Sheets are held by pointer, so a reference returned here stays valid when more sheets are
    // added, until its own sheet is deleted.
    return *m_sheets.emplace_back(std::make_unique<TXlsSheet>(name));
}

TXlsSheet& TXlsWorkbook::Sheet(Integer index)
{
    if (index < 0 || index >= SheetCount())
        throw ERangeError(Format("Sheet index %d out of range", {index}));
    return *m_sheets[size_t(index)];
}

const TXlsSheet& TXlsWorkbook::Sheet(Integer index) const
{
    // Borrows the range check of the other overload; the cast is harmless because that one changes
    // nothing.
    return const_cast<TXlsWorkbook*>(this)->Sheet(index);
}

void TXlsWorkbook::DeleteSheet(Integer index)
{
    // Called for its range check, which throws before anything is erased.
    Sheet(index);
    m_sheets.erase(m_sheets.begin() + index);
    // The inner max keeps the upper limit at 0 once the last sheet is gone, since clamp needs
    // limits in order.
    ActiveSheet = std::clamp(ActiveSheet, 0, std::max(0, SheetCount() - 1));
}

std::string TXlsWorkbook::SaveToBytes() const
{
    std::vector<const TXlsSheet*> sheets;
    for (const auto& sheet : m_sheets)
        sheets.push_back(sheet.get());
    // A file needs one sheet at least.
    TXlsSheet empty(u"Sheet1");
    if (sheets.empty())
        sheets.push_back(&empty);
    // ActiveSheet is a public field that may hold any number, so it is brought into range here
    // without changing the workbook.
    const Integer active = std::clamp(ActiveSheet, 0, Integer(sheets.size()) - 1);
    return BuildCompoundFile(BuildWorkbookStream(sheets, active));
}

void TXlsWorkbook::SaveToFile(const AnsiString& fileName) const
{
    // The bytes are complete before the file is touched, so an error while building them, such as
    // too many colours, leaves an existing file as it was.
    ReplaceFileContents(fileName, SaveToBytes());
}

Integer XlsPaletteColor(Integer colorIndex)
{
    if (colorIndex < 1 || colorIndex > kPaletteSize)
        return XlsNoColor;
    // Reads the default palette, not one recoloured for a workbook: index 3 is 0xFF0000 there and
    // returns 0x0000FF.
    return FromRRGGBB(kDefaultPalette[size_t(colorIndex - 1)]);
}
