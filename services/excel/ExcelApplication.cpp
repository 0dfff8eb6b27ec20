/*
 * Plays a spreadsheet application for automation clients, who call it by member name, and saves
 * its books as .xls files. An application object creates one TAppState, and the book, sheet,
 * range, font and fill objects it hands out share it, so a change made through one is seen through
 * the others. A call passes Invoke and the class's dispatch table to a method; addresses become
 * areas, and areas become cells of the TXlsWorkbook. Cell properties are read from an area's
 * top-left cell but written to its cells, which marks the book unsaved. After Quit, calls on these
 * objects fail.
 */
#include "services/excel/ExcelApplication.h"

#include "platform/com/AutoObject.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/ShellAPI.h"
#include "services/excel/XlsWriter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

const char* const ExcelProgID = "Excel.Application";
const char* const ExcelClassID = "{6F1C2D84-9A3B-4E57-8C20-5B7D1E9A4F36}";

namespace {

// The application's constants the clients pass.
constexpr Integer xlNone = -4142;
constexpr Integer xlAutomatic = -4105;
constexpr Integer xlUnderlineStyleSingle = 2;
constexpr Integer kWhite = 0xFFFFFF;
// Past this many cells a whole-column or whole-sheet range touches only the cells that exist.
constexpr long long kLargeRange = 1'000'000;

// Reports a refused call to the client as an OLE error. Because it does not return, the code after
// a failed check needs no else branch and no dummy result.
[[noreturn]] void Fail(const AnsiString& message)
{
    throw EOleSysError(message, E_FAIL);
}

// ---- The application's state, shared by every object it hands out ------------------------------------------------

struct TBook {
    TXlsWorkbook Xls;
    AnsiString Name;
    // Empty until the first save, which is how Save and Close tell that there is no file to write
    // to yet.
    AnsiString FullName; // the file it was saved as, as the client named it
    // A new book counts as saved, so Close with SaveChanges on an untouched one neither writes a
    // file nor asks for a name.
    bool Saved = true;
};
using BookPtr = std::shared_ptr<TBook>;

struct TAppState {
    bool Visible = false;
    // This and ScreenUpdating are only stored and read back, so that clients which set them go on
    // working; no other code here depends on them.
    bool DisplayAlerts = true;
    bool ScreenUpdating = true;
    bool HasQuit = false;
    Integer SheetsInNewWorkbook = 3;
    // Counts the books ever made, not the open ones: after Book1 is closed the next is still named
    // Book2.
    Integer BooksMade = 0;
    std::vector<BookPtr> Books;
    // The book that the application's own Cells, Range and Sheets work on. It can be null, which
    // ActiveBook turns into an error.
    BookPtr Active;
};
using AppPtr = std::shared_ptr<TAppState>;

// Sheet names compare without regard to the case of Latin letters.
WideString FoldCase(WideString text)
{
    // Only a to z are raised, so "sheet1" equals "SHEET1" while an accented letter still differs
    // from its capital. The text is a copy; the sheet's name keeps its spelling.
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return text;
}

Integer SheetIndex(const TBook& book, const TXlsSheet* sheet)
{
    // Sheets are told apart by address, so the pointer is compared and not followed. That lets
    // TSheetRef ask about a sheet that may be gone; -1 means the book no longer has it. The result
    // is 0-based.
    for (Integer i = 0; i < book.Xls.SheetCount(); ++i)
        if (&book.Xls.Sheet(i) == sheet)
            return i;
    return -1;
}

// Every object fails once the application has quit, as calls into a closed application do.
class TExcelObject : public TAutoObject {
public:
    explicit TExcelObject(AppPtr app) : m_app(std::move(app)) {}

    Variant Invoke(std::string_view name, Word flags, TDispParams& params) override
    {
        // Checked here, in front of the dispatch table, so that no method of a derived class has
        // to ask for itself. The shared state outlives Quit because each object holds a pointer to
        // it.
        if (m_app->HasQuit)
            throw EOleSysError("The spreadsheet application has quit", Integer(0x80010108u));
        return TAutoObject::Invoke(name, flags, params);
    }

protected:
    AppPtr m_app;
};

// ---- Values ----------------------------------------------------------------------------------------------------------

// Reads a text as the application reads typed input: "1234", "-1,234.50", "1.5E3", "12%".
bool ReadNumber(const WideString& wide, double& value, bool& percent)
{
    // The text is checked by hand and copied to digits without its grouping commas, since strtod
    // would stop at a comma. For "-1,234.50" digits becomes "-1234.50" and the value -1234.5.
    std::string text;
    for (char16_t c : wide) {
        // Characters outside ASCII, full-width digits among them, make the input a text rather
        // than a number.
        if (c > 0x7F)
            return false;
        text += char(c);
    }
    text = Trim(text);
    size_t i = 0;
    std::string digits;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        digits += text[i++];
    // intDigits counts all digits before the point, group those since the last comma. The first
    // group may have one to three digits, later ones must have exactly three: "1,234" passes,
    // while in "1234,567" the loop stops at the comma and the leftover check below refuses the
    // text.
    size_t intDigits = 0, group = 0;
    bool grouped = false;
    for (; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            digits += text[i];
            ++intDigits;
            ++group;
        } else if (text[i] == ',' && intDigits > 0 && (grouped ? group == 3 : group <= 3)) {
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    // The last group is closed by no comma, so it is checked here: "12,34" ends with a group of
    // two and stays text.
    if (grouped && group != 3)
        return false;
    size_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        digits += text[i++];
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++fraction)
            digits += text[i];
    }
    // A lone sign, a lone point or a blank text has no digit at all; ".5" and "5." each have one
    // and pass.
    if (intDigits + fraction == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        digits += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            digits += text[i++];
        size_t exponent = 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++exponent)
            digits += text[i];
        // An "E" needs digits after it, so "12E" or "3e+" is not taken for a number.
        if (exponent == 0)
            return false;
    }
    percent = i < text.size() && text[i] == '%';
    if (percent)
        ++i;
    // Anything left over, such as a unit, a second point or an inner blank, makes the whole input
    // a text.
    if (i != text.size())
        return false;
    // A percentage is stored as its fraction: "12%" gives 0.12, and the cell's format shows it as
    // a percentage.
    value = std::strtod(digits.c_str(), nullptr) / (percent ? 100 : 1);
    // An exponent too large for a double, as in "1E999", gives infinity and is refused, so the
    // cell keeps the text.
    return std::isfinite(value);
}

bool IsGeneral(const WideString& format)
{
    // Empty counts as general because SetNumberFormat stores the general format as an empty text;
    // the last name is the Chinese application's.
    return format.empty() || format == u"General" || format == u"G/通用格式";
}

// Stores a text as typed input would be taken. The order of the cases matters: emptiness first,
// then the two ways to force a text, and only then the attempt to read a number.
void PutText(TXlsCell& cell, const WideString& text)
{
    double number = 0;
    bool percent = false;
    // A leading apostrophe forces a text and is not stored: "'0012" becomes the text 0012, where
    // "0012" without it becomes the number 12. The differing lengths of shown and text tell below
    // that there was one.
    const WideString shown = !text.empty() && text[0] == u'\'' ? text.substr(1) : text;
    // An empty text clears the cell, whatever its format.
    if (shown.empty()) {
        cell.Kind = TXlsCellKind::Empty;
        cell.Text.clear();
    } else if (cell.NumberFormat == u"@" || shown.size() != text.size()) {
        cell.Kind = TXlsCellKind::Text;
        cell.Text = shown;
    } else if (ReadNumber(text, number, percent)) {
        cell.Kind = TXlsCellKind::Number;
        cell.Number = number;
        cell.Text.clear();
        // Only a general format gives way to a percent format; one the client chose stays. "12%"
        // gets 0%, "12.5%" gets 0.00%.
        if (percent && IsGeneral(cell.NumberFormat))
            cell.NumberFormat = text.find(u'.') == WideString::npos ? u"0%" : u"0.00%";
    } else {
        cell.Kind = TXlsCellKind::Text;
        cell.Text = text;
    }
}

// Stores a client's value in a cell, choosing the kind by the variant's type. Texts go on to
// PutText and may still end up as numbers; the cell's format stays unless it is general and the
// value is a date or a percentage.
void PutValue(TXlsCell& cell, const Variant& value)
{
    if (VarIsArray(value))
        Fail("Arrays of values are not taken by this application");
    // The mask leaves the bare type, so that flags set beside it do not spoil the comparisons
    // below.
    const TVarType type = VarType(value) & varTypeMask;
    cell.Text.clear();
    if (type == varEmpty || type == varNull) {
        cell.Kind = TXlsCellKind::Empty;
    } else if (type == varBoolean) {
        cell.Kind = TXlsCellKind::Boolean;
        // Truth values share the Number field as 1 or 0; Kind tells them from numbers when they
        // are read back.
        cell.Number = value.AsBoolean() ? 1 : 0;
    } else if (type == varDate) {
        // A date is stored as its day number. Nothing but the number format marks it as a date, so
        // ValueOf hands it back as a plain number.
        cell.Kind = TXlsCellKind::Number;
        cell.Number = value.AsDouble();
        if (IsGeneral(cell.NumberFormat))
            cell.NumberFormat = u"yyyy-m-d";
    } else if (VarIsStr(value)) {
        PutText(cell, value.AsWideString());
    } else if (VarIsNumeric(value)) {
        cell.Kind = TXlsCellKind::Number;
        cell.Number = value.AsDouble();
    } else {
        Fail("A cell takes numbers, texts, dates and true/false values only");
    }
}

// The reverse of PutValue. A cell that was never created and one of kind Empty both give an empty
// Variant, so a client cannot tell them apart. Kind alone decides which field counts, since the
// others may hold leftovers from earlier contents.
Variant ValueOf(const TXlsCell* cell)
{
    if (!cell)
        return Variant();
    switch (cell->Kind) {
    case TXlsCellKind::Number:
        return Variant(cell->Number);
    case TXlsCellKind::Text:
        return Variant(cell->Text);
    case TXlsCellKind::Boolean:
        return Variant(cell->Number != 0);
    case TXlsCellKind::Empty:
        break;
    }
    return Variant();
}

// ---- Colours ---------------------------------------------------------------------------------------------------------

Integer ColorFromIndex(const Variant& value)
{
    // Both "none" and "automatic" mean no colour of its own, for fonts as for fills. Other indexes
    // must be found in the palette, otherwise the call fails before a cell is touched.
    const Integer index = value.AsInteger();
    if (index == xlNone || index == xlAutomatic)
        return XlsNoColor;
    const Integer color = XlsPaletteColor(index);
    if (color == XlsNoColor)
        Fail(Format("Colour index %d is not one of 1 to 56", {index}));
    return color;
}

Integer IndexOfColor(Integer color, Integer none)
{
    // The caller says what "no colour" is called: fonts pass xlAutomatic, fills xlNone. A colour
    // outside the palette gets the same answer, and if the palette holds a colour twice the lower
    // index wins.
    if (color == XlsNoColor)
        return none;
    for (Integer i = 1; i <= 56; ++i)
        if (XlsPaletteColor(i) == color)
            return i;
    return none;
}

// ---- Places: "A1", "$B$2", "A:C", "3:4" ----------------------------------------------------------------------------

struct TArea {
    Integer Top = 1, Left = 1, Bottom = 1, Right = 1; // 1-based, inclusive

    // Both ends belong to the area, hence the + 1: A1:C4 has 4 * 3 = 12 cells. The product is
    // taken in long long, so that large areas do not overflow an Integer.
    long long Count() const { return (long long)(Bottom - Top + 1) * (Right - Left + 1); }
};

Integer ColumnOfLetters(const std::string& letters)
{
    Integer column = 0;
    // Letters count in base 26 without a zero, A being 1 and Z 26: "AB" gives 1 * 26 + 2 = 28.
    // Small letters count like capitals.
    for (char c : letters)
        column = column * 26 + (std::toupper(static_cast<unsigned char>(c)) - 'A' + 1);
    return column;
}

// One end of an address: column letters and/or a row number; a missing part is 0, a row 0 is refused.
bool ReadCellAddress(const std::string& text, Integer& row, Integer& column)
{
    // Letters must come before digits: "$B$2" gives column 2 and row 2, "C" column 3 and row 0,
    // and "2B" is refused at the B. The dollar signs are skipped wherever they stand, since
    // absolute and relative addresses name the same cell here.
    std::string letters, digits;
    for (char c : text) {
        if (c == '$')
            continue;
        if (std::isalpha(static_cast<unsigned char>(c)) && digits.empty())
            letters += c;
        else if (std::isdigit(static_cast<unsigned char>(c)))
            digits += c;
        else
            return false;
    }
    // At most two letters and five digits, which also keeps std::stoi below from overflowing. The
    // range check against the sheet's real size is left to AreaOfAddress.
    if ((letters.empty() && digits.empty()) || letters.size() > 2 || digits.size() > 5)
        return false;
    column = letters.empty() ? 0 : ColumnOfLetters(letters);
    row = digits.empty() ? 0 : std::stoi(digits);
    return digits.empty() || row > 0;
}

TArea AreaOfAddress(const AnsiString& address)
{
    // A single address serves as both ends, so "B2" is an area of one cell and a bare "B" the
    // whole of column B.
    const auto colon = address.find(':');
    const std::string first = colon == AnsiString::npos ? address : address.substr(0, colon);
    const std::string second = colon == AnsiString::npos ? address : address.substr(colon + 1);
    Integer r1, c1, r2, c2;
    // Both ends must have the same parts: "A:C" and "3:4" pass, "A1:C" is refused because only one
    // end names a row.
    if (!ReadCellAddress(first, r1, c1) || !ReadCellAddress(second, r2, c2) || (r1 == 0) != (r2 == 0) ||
        (c1 == 0) != (c2 == 0))
        Fail("Not a cell address: \"" + address + "\"");
    TArea area;
    // The corners may come in any order, so "C3:A1" becomes rows 1 to 3 and columns 1 to 3. A part
    // that both ends leave out spans the sheet: "A:C" takes columns 1 to 3 and all rows.
    area.Top = r1 ? std::min(r1, r2) : 1;
    area.Bottom = r1 ? std::max(r1, r2) : XlsMaxRows;
    area.Left = c1 ? std::min(c1, c2) : 1;
    area.Right = c1 ? std::max(c1, c2) : XlsMaxColumns;
    if (area.Top < 1 || area.Bottom > XlsMaxRows || area.Left < 1 || area.Right > XlsMaxColumns)
        Fail("Cell address out of range: \"" + address + "\"");
    return area;
}

// Makes a one-cell area from a row number and a column given as a number or as letters, so
// Cells(3, "B") and Cells(3, 2) are the same place. TRangeObject::Cells passes its computed
// position through here too, for the check against the sheet's edges.
TArea CellArea(const Variant& row, const Variant& column)
{
    const Integer r = row.AsInteger();
    const Integer c = VarIsStr(column) ? ColumnOfLetters(column.AsString()) : column.AsInteger();
    if (r < 1 || r > XlsMaxRows || c < 1 || c > XlsMaxColumns)
        Fail(Format("Cell (%d, %d) lies outside the sheet", {r, c}));
    return {r, c, r, c};
}

// The places (0-based) of the cells within area that hold something.
std::vector<std::pair<Integer, Integer>> PlacesIn(const TXlsSheet& sheet, const TArea& area)
{
    std::vector<std::pair<Integer, Integer>> places;
    const auto& rows = sheet.Rows();
    // Areas are 1-based and inclusive, rows and cells 0-based, so Top - 1 starts and "< Bottom"
    // ends the loop. Rows may differ in length and the sheet may end before the area does;
    // stopping at what is stored keeps a whole-sheet range cheap.
    for (Integer row = area.Top - 1; row < area.Bottom && row < Integer(rows.size()); ++row)
        for (Integer column = area.Left - 1; column < area.Right && column < Integer(rows[size_t(row)].size()); ++column)
            if (!rows[size_t(row)][size_t(column)].IsBlank())
                places.emplace_back(row, column);
    return places;
}

// ---- Objects ---------------------------------------------------------------------------------------------------------

class TSheetObject;

// A sheet of a workbook, found again on every call so that a deleted sheet is reported, not touched.
struct TSheetRef {
    // App and Book are shared pointers, so the state and the workbook stay alive as long as a
    // client holds a sheet or range, even after the book was closed.
    AppPtr App;
    BookPtr Book;
    // Points into Book's workbook and must not be followed without Get, since Delete can remove
    // the sheet meanwhile. This relies on the workbook keeping a sheet at its address while others
    // come and go.
    TXlsSheet* Sheet;

    TXlsSheet& Get() const
    {
        if (SheetIndex(*Book, Sheet) < 0)
            Fail("The sheet was deleted");
        return *Sheet;
    }
    // Called by whatever alters the sheet, so that Close knows there is something to save.
    void Changed() const { Book->Saved = false; }
};

// A rectangle of cells on one sheet. It holds only the place, not the contents: each call finds
// the sheet again and reads or writes the cells as they are then. Range, Cells, Columns and Rows
// all produce this class.
class TRangeObject : public TExcelObject {
public:
    // The base class is built before the members, so App is copied out of sheet before m_sheet
    // moves it away.
    TRangeObject(TSheetRef sheet, TArea area) : TExcelObject(sheet.App), m_sheet(std::move(sheet)), m_area(area) {}

    const TSheetRef& SheetRef() const { return m_sheet; }
    const TArea& Area() const { return m_area; }

    // Every cell of the range, created when missing. Formats (not values) given to whole columns or rows,
    // and anything given to a range of more than a million cells, reach only the cells that exist.
    void ForEachCell(const std::function<void(TXlsCell&)>& action, bool values = false) const;
    // Null when the cell was never created; reading does not create it. The getters look at this
    // one cell even if the others of the range differ.
    const TXlsCell* FirstCell() const { return m_sheet.Get().FindCell(m_area.Top - 1, m_area.Left - 1); }

    Variant Value() const { return ValueOf(FirstCell()); }
    void SetValue(const Variant& value);
    Variant Text() const;
    Variant NumberFormat() const;
    void SetNumberFormat(const Variant& value);
    Variant Font() const;
    Variant Interior() const;
    // Widths belong to the sheet's columns, not to cells; of several columns the leftmost answers.
    Variant ColumnWidth() const { return m_sheet.Get().ColumnWidth(m_area.Left - 1); }
    void SetColumnWidth(const Variant& value);
    Variant EntireColumn() const;
    void AutoFit();
    Variant Cells(TDispParams& params) const;
    Variant Row() const { return m_area.Top; }
    Variant Column() const { return m_area.Left; }
    Variant Count() const { return Variant(double(m_area.Count())); }
    Variant Select();
    void Clear();
    void ClearContents();

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    TSheetRef m_sheet;
    TArea m_area;
};

// The font of a range, a view without a state of its own: reads come from the range's first cell,
// writes go to its cells. It keeps the range object, so a client may hold on to the font alone.
class TFontObject : public TExcelObject {
public:
    explicit TFontObject(const TRangeObject* range)
        : TExcelObject(range->SheetRef().App), m_range(const_cast<TRangeObject*>(range)) {}

    Variant Name() const { return Variant(Current().Name); }
    void SetName(const Variant& v) { Change([&](TXlsFont& f) { f.Name = v.AsWideString(); }); }
    Variant Size() const { return Current().Size; }
    void SetSize(const Variant& v);
    Variant Bold() const { return Current().Bold; }
    void SetBold(const Variant& v) { Change([&](TXlsFont& f) { f.Bold = v.AsBoolean(); }); }
    Variant Italic() const { return Current().Italic; }
    void SetItalic(const Variant& v) { Change([&](TXlsFont& f) { f.Italic = v.AsBoolean(); }); }
    Variant Underline() const { return Current().Underline ? xlUnderlineStyleSingle : xlNone; }
    void SetUnderline(const Variant& v);
    Variant Strikethrough() const { return Current().StrikeOut; }
    void SetStrikethrough(const Variant& v) { Change([&](TXlsFont& f) { f.StrikeOut = v.AsBoolean(); }); }
    Variant FontStyle() const;
    void SetFontStyle(const Variant& v);
    // A font without a colour of its own reads as 0, black; ColorIndex still tells it apart, as
    // xlAutomatic.
    Variant Color() const { return Current().Color == XlsNoColor ? 0 : Current().Color; }
    // The mask keeps the three colour bytes, so a stored colour stays within 0 to 0xFFFFFF.
    void SetColor(const Variant& v) { Change([&](TXlsFont& f) { f.Color = v.AsInteger() & 0xFFFFFF; }); }
    Variant ColorIndex() const { return IndexOfColor(Current().Color, xlAutomatic); }
    void SetColorIndex(const Variant& v);

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    TXlsFont Current() const
    {
        // A copy, with the default font standing in for a missing cell. Changing it has no effect
        // on the sheet; changes go through Change.
        const TXlsCell* cell = m_range->FirstCell();
        return cell ? cell->Font : TXlsFont();
    }
    void Change(const std::function<void(TXlsFont&)>& change)
    {
        // Sent as a format, not a value, so on whole columns or rows it reaches only cells that
        // exist. Cells created there later do not take the font over.
        m_range->ForEachCell([&](TXlsCell& cell) { change(cell.Font); });
    }

    InterfacePtr<TRangeObject> m_range;
};

// The fill of a range, built like TFontObject on the range it came from. A cell has a single fill
// colour, and Color, ColorIndex and Pattern are three views of it.
class TInteriorObject : public TExcelObject {
public:
    explicit TInteriorObject(const TRangeObject* range)
        : TExcelObject(range->SheetRef().App), m_range(const_cast<TRangeObject*>(range)) {}

    // No fill reads as white, so Color alone cannot tell an unfilled cell from one filled white;
    // ColorIndex and Pattern can.
    Variant Color() const { return Fill() == XlsNoColor ? kWhite : Fill(); }
    void SetColor(const Variant& v) { SetFill(v.AsInteger() & 0xFFFFFF); }
    Variant ColorIndex() const { return IndexOfColor(Fill(), xlNone); }
    void SetColorIndex(const Variant& v) { SetFill(ColorFromIndex(v)); }
    Variant Pattern() const { return Fill() == XlsNoColor ? xlNone : 1; }
    void SetPattern(const Variant& v)
    {
        // Only removing the pattern has an effect. Any other pattern is passed over without an
        // error and leaves the colour as it is.
        if (v.AsInteger() == xlNone)
            SetFill(XlsNoColor);
    }

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    Integer Fill() const
    {
        const TXlsCell* cell = m_range->FirstCell();
        return cell ? cell->FillColor : XlsNoColor;
    }
    void SetFill(Integer color)
    {
        m_range->ForEachCell([&](TXlsCell& cell) { cell.FillColor = color; });
    }

    InterfacePtr<TRangeObject> m_range;
};

// What a sheet and the application share: cells, ranges, columns and rows of a sheet.
Variant CellsOf(const TSheetRef& sheet, TDispParams& params)
{
    // Without arguments Cells means the whole sheet. That creates no cells; what a later call does
    // with so large an area is decided in ForEachCell.
    TArea area{1, 1, XlsMaxRows, XlsMaxColumns};
    if (params.Count() == 2)
        area = CellArea(params[0], params[1]);
    else if (params.Count() != 0)
        Fail("Cells takes a row and a column");
    return Variant(MakeAutoObject<TRangeObject>(sheet, area));
}

TArea AreaOfArgument(const Variant& arg)
{
    if (VarType(arg) == varDispatch) {
        // The cast tells a range from any other object a client may pass. The plain pointer is
        // enough, as arg holds the object during the call.
        auto* range = dynamic_cast<TRangeObject*>(OleObjectOf(arg).Get());
        if (!range)
            Fail("Range takes addresses or ranges");
        return range->Area();
    }
    return AreaOfAddress(arg.AsString());
}

Variant RangeOf(const TSheetRef& sheet, TDispParams& params)
{
    if (params.Count() < 1 || params.Count() > 2)
        Fail("Range takes one address or two corners");
    TArea area = AreaOfArgument(params[0]);
    if (params.Count() == 2) {
        const TArea other = AreaOfArgument(params[1]);
        // The smallest area that covers both corners: Range("B2", "D1") becomes rows 1 to 2 and
        // columns 2 to 4. The corners may be ranges of several cells, which are then covered
        // whole.
        area = {std::min(area.Top, other.Top), std::min(area.Left, other.Left), std::max(area.Bottom, other.Bottom),
                std::max(area.Right, other.Right)};
    }
    return Variant(MakeAutoObject<TRangeObject>(sheet, area));
}

Variant ColumnsOf(const TSheetRef& sheet, TDispParams& params)
{
    TArea area{1, 1, XlsMaxRows, XlsMaxColumns};
    if (params.Count() == 1) {
        if (VarIsStr(params[0])) {
            AnsiString text = params[0].AsString();
            // A single column is written as both ends, "B" becoming "B:B"; an address with a colon
            // goes on unchanged.
            area = AreaOfAddress(text.find(':') == AnsiString::npos ? text + ":" + text : text);
        } else {
            const Integer column = params[0].AsInteger();
            if (column < 1 || column > XlsMaxColumns)
                Fail(Format("Column %d lies outside the sheet", {column}));
            // Only the columns narrow; Top and Bottom keep spanning the sheet, so ForEachCell
            // recognises a whole column.
            area.Left = area.Right = column;
        }
    }
    return Variant(MakeAutoObject<TRangeObject>(sheet, area));
}

Variant RowsOf(const TSheetRef& sheet, TDispParams& params)
{
    TArea area{1, 1, XlsMaxRows, XlsMaxColumns};
    if (params.Count() == 1) {
        const Integer row = params[0].AsInteger();
        if (row < 1 || row > XlsMaxRows)
            Fail(Format("Row %d lies outside the sheet", {row}));
        // The counterpart of ColumnsOf: Rows(5) keeps all columns and narrows Top and Bottom to 5.
        area.Top = area.Bottom = row;
    }
    return Variant(MakeAutoObject<TRangeObject>(sheet, area));
}

// One sheet as clients see it. Addresses given to its methods are counted from the sheet's corner,
// and once the sheet is deleted the calls that go through Get report it.
class TSheetObject : public TExcelObject {
public:
    explicit TSheetObject(TSheetRef sheet) : TExcelObject(sheet.App), m_sheet(std::move(sheet)) {}

    Variant Name() const { return Variant(m_sheet.Get().Name); }
    void SetName(const Variant& value);
    Variant Index() const { return SheetIndex(*m_sheet.Book, &m_sheet.Get()) + 1; }
    Variant Cells(TDispParams& params) const { return CellsOf(m_sheet, params); }
    Variant Range(TDispParams& params) const { return RangeOf(m_sheet, params); }
    Variant Columns(TDispParams& params) const { return ColumnsOf(m_sheet, params); }
    Variant Rows(TDispParams& params) const { return RowsOf(m_sheet, params); }
    Variant Select(TDispParams&)
    {
        // Get comes first and fails for a deleted sheet, so SheetIndex cannot put -1 into
        // ActiveSheet.
        m_sheet.Book->Xls.ActiveSheet = SheetIndex(*m_sheet.Book, &m_sheet.Get());
        m_sheet.App->Active = m_sheet.Book;
        return true;
    }
    void Delete();

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    TSheetRef m_sheet;
};

// index is 0-based here, unlike the numbers clients pass. The object keeps the sheet's address
// rather than its index, so it stays with the same sheet when others are added or deleted.
Variant SheetObject(const AppPtr& app, const BookPtr& book, Integer index)
{
    return Variant(MakeAutoObject<TSheetObject>(TSheetRef{app, book, &book->Xls.Sheet(index)}));
}

Variant SheetByArgument(const AppPtr& app, const BookPtr& book, const Variant& which)
{
    // A text is always taken as a name, even "1"; only a non-text argument counts as a position
    // from 1. Names are compared folded, as SetName does when it looks for duplicates.
    if (VarIsStr(which)) {
        const WideString name = which.AsWideString();
        for (Integer i = 0; i < book->Xls.SheetCount(); ++i)
            if (FoldCase(book->Xls.Sheet(i).Name) == FoldCase(name))
                return SheetObject(app, book, i);
        Fail("No sheet named \"" + which.AsString() + "\"");
    }
    const Integer index = which.AsInteger();
    if (index < 1 || index > book->Xls.SheetCount())
        Fail(Format("Sheet %d does not exist", {index}));
    return SheetObject(app, book, index - 1);
}

WideString NewSheetName(const TBook& book)
{
    // Starts at one past the number of sheets and goes up until a name is free: with Sheet1 and
    // Sheet3 in the book, Sheet3 is taken and Sheet4 is used. It ends because a book has finitely
    // many names.
    for (Integer n = book.Xls.SheetCount() + 1;; ++n) {
        const std::string ascii = "Sheet" + std::to_string(n);
        const WideString name(ascii.begin(), ascii.end());
        bool taken = false;
        for (Integer i = 0; i < book.Xls.SheetCount(); ++i)
            taken = taken || FoldCase(book.Xls.Sheet(i).Name) == FoldCase(name);
        if (!taken)
            return name;
    }
}

class TSheetsObject : public TExcelObject {
public:
    TSheetsObject(AppPtr app, BookPtr book) : TExcelObject(std::move(app)), m_book(std::move(book)) {}

    Variant Count() const { return m_book->Xls.SheetCount(); }
    Variant Item(const Variant& which) const { return SheetByArgument(m_app, m_book, which); }
    Variant Add(TDispParams&)
    {
        // The name is found before the sheet is added, so the new sheet is not among those
        // compared. The next line relies on AddSheet placing it last.
        m_book->Xls.AddSheet(NewSheetName(*m_book));
        m_book->Xls.ActiveSheet = m_book->Xls.SheetCount() - 1;
        m_book->Saved = false;
        return SheetObject(m_app, m_book, m_book->Xls.ActiveSheet);
    }

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    BookPtr m_book;
};

// A book's sheets: the collection, or with an argument one sheet by number or name.
Variant SheetsOf(const AppPtr& app, const BookPtr& book, TDispParams& params)
{
    if (params.Count() == 0)
        return Variant(MakeAutoObject<TSheetsObject>(app, book));
    return SheetByArgument(app, book, params[0]);
}

// Writes the book and then takes over the new name. The name is a parameter by value because Save
// passes the book's own FullName, which is assigned below.
void SaveBook(TBook& book, AnsiString fileName)
{
    // "report" becomes "report.xls"; a name with any extension is left as it is.
    if (ExtractFileExt(fileName).empty())
        fileName += ".xls";
    // Comes before the fields change: if writing throws, the book keeps its old name and stays
    // marked as unsaved.
    book.Xls.SaveToFile(fileName);
    book.FullName = fileName;
    book.Name = ExtractFileName(fileName);
    book.Saved = true;
}

// A workbook as clients see it. Several of these may stand for one TBook, since ActiveWorkbook,
// Item and Add each make a new object; what they share lies in the TBook.
class TBookObject : public TExcelObject {
public:
    TBookObject(AppPtr app, BookPtr book) : TExcelObject(std::move(app)), m_book(std::move(book)) {}

    Variant Sheets(TDispParams& params) const { return SheetsOf(m_app, m_book, params); }
    Variant ActiveSheet() const { return SheetObject(m_app, m_book, m_book->Xls.ActiveSheet); }
    Variant SaveAs(TDispParams& params);
    Variant Save(TDispParams&);
    Variant Close(TDispParams& params);
    Variant Name() const { return m_book->Name; }
    // Until the first save the full name is the short one, such as "Book1".
    Variant FullName() const { return m_book->FullName.empty() ? m_book->Name : m_book->FullName; }
    Variant Saved() const { return m_book->Saved; }
    void SetSaved(const Variant& value) { m_book->Saved = value.AsBoolean(); }

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    BookPtr m_book;
};

BookPtr AddBook(const AppPtr& app)
{
    auto book = std::make_shared<TBook>();
    book->Name = "Book" + IntToStr(++app->BooksMade);
    // The name is worked out anew for each sheet, so an empty book gets Sheet1, Sheet2 and Sheet3
    // with the default count. Saved is left true, as nothing has been entered yet.
    for (Integer i = 0; i < app->SheetsInNewWorkbook; ++i)
        book->Xls.AddSheet(NewSheetName(*book));
    app->Books.push_back(book);
    app->Active = book;
    return book;
}

// Takes a book out of the application without saving it. If the active book goes, the last of the
// remaining ones becomes active, or none. Objects a client still holds keep the TBook itself
// alive.
void CloseBook(const AppPtr& app, const BookPtr& book)
{
    std::erase(app->Books, book);
    if (app->Active == book)
        app->Active = app->Books.empty() ? nullptr : app->Books.back();
}

class TBooksObject : public TExcelObject {
public:
    using TExcelObject::TExcelObject;

    Variant Add(TDispParams&) { return Variant(MakeAutoObject<TBookObject>(m_app, AddBook(m_app))); }
    Variant Count() const { return Integer(m_app->Books.size()); }
    Variant Item(const Variant& which) const;
    Variant Close(TDispParams&)
    {
        while (!m_app->Books.empty())
            CloseBook(m_app, m_app->Books.back());
        return Variant();
    }

protected:
    const TDispatchTable& DispatchTable() const override;
};

// The root object a client starts with. Its own Cells, Range, Columns and Rows work on the sheet
// that is active at the moment of the call; the range they return then stays with that sheet,
// whatever is activated later.
class TApplicationObject : public TExcelObject {
public:
    // Each application object starts a state of its own, so two of them share neither books nor
    // settings.
    TApplicationObject() : TExcelObject(std::make_shared<TAppState>()) {}

    Variant Visible() const { return m_app->Visible; }
    void SetVisible(const Variant& value);
    Variant DisplayAlerts() const { return m_app->DisplayAlerts; }
    void SetDisplayAlerts(const Variant& value) { m_app->DisplayAlerts = value.AsBoolean(); }
    Variant ScreenUpdating() const { return m_app->ScreenUpdating; }
    void SetScreenUpdating(const Variant& value) { m_app->ScreenUpdating = value.AsBoolean(); }
    Variant SheetsInNewWorkbook() const { return m_app->SheetsInNewWorkbook; }
    void SetSheetsInNewWorkbook(const Variant& value);
    Variant Workbooks(TDispParams& params) const;
    Variant ActiveWorkbook() const
    {
        return m_app->Active ? Variant(MakeAutoObject<TBookObject>(m_app, m_app->Active)) : Variant();
    }
    Variant ActiveSheet() const
    {
        // Without an open book this gives an empty value, while Cells, Range and Sheets fail
        // through ActiveBook.
        return m_app->Active ? SheetObject(m_app, m_app->Active, m_app->Active->Xls.ActiveSheet) : Variant();
    }
    Variant Sheets(TDispParams& params) const { return SheetsOf(m_app, ActiveBook(), params); }
    Variant Cells(TDispParams& params) const { return CellsOf(ActiveSheetRef(), params); }
    Variant Range(TDispParams& params) const { return RangeOf(ActiveSheetRef(), params); }
    Variant Columns(TDispParams& params) const { return ColumnsOf(ActiveSheetRef(), params); }
    Variant Rows(TDispParams& params) const { return RowsOf(ActiveSheetRef(), params); }
    Variant Quit(TDispParams&)
    {
        // Unsaved changes are dropped without asking. HasQuit then makes Invoke refuse further
        // calls on objects the client still holds.
        m_app->Books.clear();
        m_app->Active = nullptr;
        m_app->Visible = false;
        m_app->HasQuit = true;
        return Variant();
    }

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    BookPtr ActiveBook() const
    {
        if (!m_app->Active)
            Fail("No workbook is open");
        return m_app->Active;
    }
    TSheetRef ActiveSheetRef() const
    {
        const BookPtr book = ActiveBook();
        return {m_app, book, &book->Xls.Sheet(book->Xls.ActiveSheet)};
    }
};

// ---- Range ------------------------------------------------------------------------------------------------------------

void TRangeObject::ForEachCell(const std::function<void(TXlsCell&)>& action, bool values) const
{
    // Get comes before Changed, so a deleted sheet is reported without marking the book unsaved.
    TXlsSheet& sheet = m_sheet.Get();
    m_sheet.Changed();
    // True when the area spans all rows or all columns, which is what "A:C", "3:4" and an
    // argumentless Cells produce.
    const bool whole = (m_area.Top == 1 && m_area.Bottom == XlsMaxRows) ||
                       (m_area.Left == 1 && m_area.Right == XlsMaxColumns);
    // B2:C3 has 4 cells, and each is created if missing. "A:A" with a font or format is whole and
    // takes the branch below, so the sheet does not fill with formatted empty cells; "A:A" with a
    // value stays here, because the client asked for a value in each row.
    if (m_area.Count() <= kLargeRange && (values || !whole)) {
        for (Integer r = m_area.Top; r <= m_area.Bottom; ++r)
            for (Integer c = m_area.Left; c <= m_area.Right; ++c)
                action(sheet.Cell(r - 1, c - 1));
        return;
    }
    // The places are collected before the first action, so what the action does to the cells
    // cannot disturb the search.
    const auto places = PlacesIn(sheet, m_area);
    for (const auto& [row, column] : places)
        action(sheet.Cell(row, column));
}

void TRangeObject::SetValue(const Variant& value)
{
    // Refused up front, because past this size ForEachCell would reach only existing cells and the
    // value would silently miss the rest.
    if (m_area.Count() > kLargeRange)
        Fail("Values go into ranges of at most a million cells");
    ForEachCell([&](TXlsCell& cell) { PutValue(cell, value); }, true);
}

Variant TRangeObject::Text() const
{
    const TXlsCell* cell = FirstCell();
    if (!cell)
        return Variant(WideString());
    switch (cell->Kind) {
    case TXlsCellKind::Number:
        // The number format is not applied: 0.125 formatted as 0.00% gives 0.125, not 12.50%, and
        // a date gives its day number.
        return Variant(FloatToStr(cell->Number));
    case TXlsCellKind::Text:
        return Variant(cell->Text);
    case TXlsCellKind::Boolean:
        return Variant(cell->Number != 0 ? "TRUE" : "FALSE");
    case TXlsCellKind::Empty:
        break;
    }
    return Variant(WideString());
}

Variant TRangeObject::NumberFormat() const
{
    const TXlsCell* cell = FirstCell();
    // The stored empty text is turned back into the name clients expect, for a missing cell as
    // well.
    return Variant(cell && !cell->NumberFormat.empty() ? cell->NumberFormat : WideString(u"General"));
}

void TRangeObject::SetNumberFormat(const Variant& value)
{
    const WideString format = value.AsWideString();
    // Each name of the general format is stored as empty, so the format reads back as "General"
    // whichever name was set, and PutText and PutValue may replace it later.
    ForEachCell([&](TXlsCell& cell) { cell.NumberFormat = IsGeneral(format) ? WideString() : format; });
}

Variant TRangeObject::Font() const
{
    return Variant(MakeAutoObject<TFontObject>(this));
}

Variant TRangeObject::Interior() const
{
    return Variant(MakeAutoObject<TInteriorObject>(this));
}

void TRangeObject::SetColumnWidth(const Variant& value)
{
    const double width = value.AsDouble();
    // Written as a negated range so that a NaN, for which each comparison is false, is refused
    // too. The check precedes the loop, so no column changes when the width is bad.
    if (!(width >= 0 && width <= 255))
        Fail("A column is 0 to 255 characters wide");
    for (Integer c = m_area.Left; c <= m_area.Right; ++c)
        m_sheet.Get().SetColumnWidth(c - 1, width);
    m_sheet.Changed();
}

Variant TRangeObject::EntireColumn() const
{
    return Variant(MakeAutoObject<TRangeObject>(m_sheet, TArea{1, m_area.Left, XlsMaxRows, m_area.Right}));
}

// Widths by the longest text of each column, a double-byte character counting two.
void TRangeObject::AutoFit()
{
    TXlsSheet& sheet = m_sheet.Get();
    // One entry for each column of the area, in its order. Zero marks a column with nothing in it,
    // whose width stays as it was.
    std::vector<double> widths(size_t(m_area.Right - m_area.Left + 1), 0);
    for (const auto& [row, column] : PlacesIn(sheet, m_area)) {
        const TXlsCell& cell = *sheet.FindCell(row, column);
        // Numbers, dates and truth values are not formatted here; they count as ten characters,
        // which with the margin below makes a width of 11.
        const WideString text = cell.Kind == TXlsCellKind::Text ? cell.Text
                                : cell.Kind == TXlsCellKind::Empty ? WideString()
                                                                    : WideString(u"0000000000");
        double width = 0;
        for (char16_t c : text)
            width += c > 0x7F ? 2 : 1;
        // column is 0-based and Left 1-based: for an area from C (Left 3) a cell in E (column 4)
        // falls on entry 4 + 1 - 3 = 2.
        double& widest = widths[size_t(column + 1 - m_area.Left)];
        // One character is added as a margin: "abc" asks for 4, two Chinese characters for 5.
        widest = std::max(widest, width + 1);
    }
    // The cap of 255 is the same limit that SetColumnWidth sets for clients.
    for (Integer c = m_area.Left; c <= m_area.Right; ++c)
        if (widths[size_t(c - m_area.Left)] > 0)
            sheet.SetColumnWidth(c - 1, std::min(255.0, widths[size_t(c - m_area.Left)]));
    m_sheet.Changed();
}

Variant TRangeObject::Cells(TDispParams& params) const
{
    if (params.Count() == 0)
        return Variant(MakeAutoObject<TRangeObject>(m_sheet, m_area));
    if (params.Count() != 2)
        Fail("Cells takes a row and a column");
    // The position counts from the range's own corner: in B2:D5, Cells(2, 3) is row 2 + 2 - 1 = 3
    // and column 2 + 3 - 1 = 4, thus D3. It may lie beyond the range's edges, but the second
    // CellArea refuses one beyond the sheet's.
    const TArea cell = CellArea(params[0], params[1]);
    const Integer row = m_area.Top + cell.Top - 1;
    const Integer column = m_area.Left + cell.Left - 1;
    return Variant(MakeAutoObject<TRangeObject>(m_sheet, CellArea(row, column)));
}

Variant TRangeObject::Select()
{
    // Selecting brings the sheet and its book to the front; the selected area itself is not
    // remembered.
    m_sheet.Book->Xls.ActiveSheet = SheetIndex(*m_sheet.Book, &m_sheet.Get());
    m_app->Active = m_sheet.Book;
    return true;
}

// Resets the non-blank cells through the sheet, whereas ClearContents empties them and leaves the
// formatting. Neither creates cells, so both are cheap on whole columns and have no size limit.
void TRangeObject::Clear()
{
    TXlsSheet& sheet = m_sheet.Get();
    const auto places = PlacesIn(sheet, m_area);
    for (const auto& [row, column] : places)
        sheet.Clear(row, column);
    m_sheet.Changed();
}

void TRangeObject::ClearContents()
{
    TXlsSheet& sheet = m_sheet.Get();
    const auto places = PlacesIn(sheet, m_area);
    for (const auto& [row, column] : places) {
        TXlsCell& cell = sheet.Cell(row, column);
        // Font, fill and number format are not touched. Number may keep its old value, since
        // readers go by Kind and ignore it for an empty cell.
        cell.Kind = TXlsCellKind::Empty;
        cell.Text.clear();
    }
    m_sheet.Changed();
}

const TDispatchTable& TRangeObject::DispatchTable() const
{
    // Built on the first call, shared by all ranges and chained to the base class's table. A new
    // member has to be entered here for clients to call it by name. Value2 and NumberFormatLocal
    // lead to the same methods as Value and NumberFormat.
    static const TDispatchTable table =
        TDispatchTableOf<TRangeObject>(&TAutoObject::DispatchTable())
            .Property("Value", &TRangeObject::Value, &TRangeObject::SetValue)
            .Property("Value2", &TRangeObject::Value, &TRangeObject::SetValue)
            .Property("Text", &TRangeObject::Text)
            .Property("NumberFormat", &TRangeObject::NumberFormat, &TRangeObject::SetNumberFormat)
            .Property("NumberFormatLocal", &TRangeObject::NumberFormat, &TRangeObject::SetNumberFormat)
            .Property("Font", &TRangeObject::Font)
            .Property("Interior", &TRangeObject::Interior)
            .Property("ColumnWidth", &TRangeObject::ColumnWidth, &TRangeObject::SetColumnWidth)
            .Property("EntireColumn", &TRangeObject::EntireColumn)
            .Method("AutoFit", &TRangeObject::AutoFit)
            .Property("Cells", &TRangeObject::Cells)
            .Property("Item", &TRangeObject::Cells)
            .Property("Row", &TRangeObject::Row)
            .Property("Column", &TRangeObject::Column)
            .Property("Count", &TRangeObject::Count)
            .Method("Select", &TRangeObject::Select)
            .Method("Activate", &TRangeObject::Select)
            .Method("Clear", &TRangeObject::Clear)
            .Method("ClearContents", &TRangeObject::ClearContents);
    return table;
}

// ---- Font and fill ------------------------------------------------------------------------------------------------

void TFontObject::SetSize(const Variant& v)
{
    const double size = v.AsDouble();
    // Refuses NaN as well, as in SetColumnWidth.
    if (!(size >= 1 && size <= 409))
        Fail("A font is 1 to 409 points high");
    Change([&](TXlsFont& f) { f.Size = size; });
}

void TFontObject::SetUnderline(const Variant& v)
{
    // Clients pass either true/false or an underline style. As a style, xlNone and 0 switch the
    // line off and any other number switches it on; the kind of line is not kept, so Underline
    // reads back as single.
    const bool on = VarType(v) == varBoolean ? v.AsBoolean() : (v.AsInteger() != xlNone && v.AsInteger() != 0);
    Change([&](TXlsFont& f) { f.Underline = on; });
}

Variant TFontObject::FontStyle() const
{
    const TXlsFont font = Current();
    if (font.Bold && font.Italic)
        return "Bold Italic";
    return font.Bold ? "Bold" : font.Italic ? "Italic" : "Regular";
}

// The style names of the English and the Chinese application.
void TFontObject::SetFontStyle(const Variant& v)
{
    const WideString style = v.AsWideString();
    // The style sets both flags at once: "Bold" also switches italic off, and a name with none of
    // these words, such as "Regular", clears both.
    const bool bold = style.find(u"Bold") != WideString::npos || style.find(u"加粗") != WideString::npos;
    const bool italic = style.find(u"Italic") != WideString::npos || style.find(u"倾斜") != WideString::npos;
    Change([&](TXlsFont& f) {
        f.Bold = bold;
        f.Italic = italic;
    });
}

void TFontObject::SetColorIndex(const Variant& v)
{
    // Looked up once before any cell changes, so a bad index leaves the range as it was.
    // xlAutomatic stores no colour, which Color then reads as 0 and ColorIndex as xlAutomatic.
    const Integer color = ColorFromIndex(v);
    Change([&](TXlsFont& f) { f.Color = color; });
}

const TDispatchTable& TFontObject::DispatchTable() const
{
    static const TDispatchTable table =
        TDispatchTableOf<TFontObject>(&TAutoObject::DispatchTable())
            .Property("Name", &TFontObject::Name, &TFontObject::SetName)
            .Property("Size", &TFontObject::Size, &TFontObject::SetSize)
            .Property("Bold", &TFontObject::Bold, &TFontObject::SetBold)
            .Property("Italic", &TFontObject::Italic, &TFontObject::SetItalic)
            .Property("Underline", &TFontObject::Underline, &TFontObject::SetUnderline)
            .Property("Strikethrough", &TFontObject::Strikethrough, &TFontObject::SetStrikethrough)
            .Property("FontStyle", &TFontObject::FontStyle, &TFontObject::SetFontStyle)
            .Property("Color", &TFontObject::Color, &TFontObject::SetColor)
            .Property("ColorIndex", &TFontObject::ColorIndex, &TFontObject::SetColorIndex);
    return table;
}

const TDispatchTable& TInteriorObject::DispatchTable() const
{
    static const TDispatchTable table =
        TDispatchTableOf<TInteriorObject>(&TAutoObject::DispatchTable())
            .Property("Color", &TInteriorObject::Color, &TInteriorObject::SetColor)
            .Property("ColorIndex", &TInteriorObject::ColorIndex, &TInteriorObject::SetColorIndex)
            .Property("Pattern", &TInteriorObject::Pattern, &TInteriorObject::SetPattern);
    return table;
}

// ---- Sheets ---------------------------------------------------------------------------------------------------------

void TSheetObject::SetName(const Variant& value)
{
    const WideString name = value.AsWideString();
    // The length counts UTF-16 units, so a Chinese character of the common range counts one.
    if (name.empty() || name.size() > 31 || name.find_first_of(u"[]:*?/\\") != WideString::npos)
        Fail("A sheet name is 1 to 31 characters without [ ] : * ? / \\");
    TXlsSheet& sheet = m_sheet.Get();
    for (Integer i = 0; i < m_sheet.Book->Xls.SheetCount(); ++i) {
        const TXlsSheet& other = m_sheet.Book->Xls.Sheet(i);
        // The sheet itself is passed over, so "data" can be renamed to "Data"; on any other sheet
        // that would be a duplicate.
        if (&other != &sheet && FoldCase(other.Name) == FoldCase(name))
            Fail("Another sheet of the workbook has the name \"" + value.AsString() + "\"");
    }
    sheet.Name = name;
    m_sheet.Changed();
}

void TSheetObject::Delete()
{
    TBook& book = *m_sheet.Book;
    // Checked before the sheet is looked up, so the last sheet stays whatever the client does.
    // Sheet and range objects for a deleted sheet remain, and fail in TSheetRef::Get when used.
    if (book.Xls.SheetCount() == 1)
        Fail("A workbook keeps one sheet at least");
    book.Xls.DeleteSheet(SheetIndex(book, &m_sheet.Get()));
    book.Saved = false;
}

const TDispatchTable& TSheetObject::DispatchTable() const
{
    static const TDispatchTable table = TDispatchTableOf<TSheetObject>(&TAutoObject::DispatchTable())
                                            .Property("Name", &TSheetObject::Name, &TSheetObject::SetName)
                                            .Property("Index", &TSheetObject::Index)
                                            .Property("Cells", &TSheetObject::Cells)
                                            .Property("Range", &TSheetObject::Range)
                                            .Property("Columns", &TSheetObject::Columns)
                                            .Property("Rows", &TSheetObject::Rows)
                                            .Method("Select", &TSheetObject::Select)
                                            .Method("Activate", &TSheetObject::Select)
                                            .Method("Delete", &TSheetObject::Delete);
    return table;
}

const TDispatchTable& TSheetsObject::DispatchTable() const
{
    static const TDispatchTable table = TDispatchTableOf<TSheetsObject>(&TAutoObject::DispatchTable())
                                            .Property("Count", &TSheetsObject::Count)
                                            .Property("Item", &TSheetsObject::Item)
                                            .Method("Add", &TSheetsObject::Add);
    return table;
}

// ---- Workbooks ------------------------------------------------------------------------------------------------------

// SaveAs(FileName, [FileFormat, ...]): the file is always the .xls kind; a name without extension gets ".xls".
Variant TBookObject::SaveAs(TDispParams& params)
{
    if (params.IsMissing(0))
        Fail("SaveAs needs a file name");
    // Only the first argument is read; a file format passed after it is accepted and has no
    // effect.
    SaveBook(*m_book, params[0].AsString());
    return Variant();
}

Variant TBookObject::Save(TDispParams&)
{
    if (m_book->FullName.empty())
        Fail("The workbook has no file yet; use SaveAs");
    // FullName got its extension at the first save, so the same file is written again. The book is
    // written even if nothing changed.
    SaveBook(*m_book, m_book->FullName);
    return Variant();
}

// Close([SaveChanges, [FileName]]): unsaved changes are dropped unless SaveChanges asks for them.
Variant TBookObject::Close(TDispParams& params)
{
    // A missing SaveChanges counts as false, so Close without arguments drops the changes.
    const bool save = !params.IsMissing(0) && params[0].AsBoolean();
    // With a file name the book is written even if unchanged. Without one, a changed book goes to
    // its known file, an unchanged one is not written, and a changed book that has no file is
    // refused. The refusal throws before CloseBook, so that book stays open with its contents.
    if (save && !params.IsMissing(1))
        SaveBook(*m_book, params[1].AsString());
    else if (save && !m_book->Saved && !m_book->FullName.empty())
        SaveBook(*m_book, m_book->FullName);
    else if (save && !m_book->Saved)
        Fail("The workbook has no file yet; use SaveAs");
    CloseBook(m_app, m_book);
    return Variant();
}

const TDispatchTable& TBookObject::DispatchTable() const
{
    static const TDispatchTable table = TDispatchTableOf<TBookObject>(&TAutoObject::DispatchTable())
                                            .Property("Sheets", &TBookObject::Sheets)
                                            .Property("Worksheets", &TBookObject::Sheets)
                                            .Property("ActiveSheet", &TBookObject::ActiveSheet)
                                            .Method("SaveAs", &TBookObject::SaveAs)
                                            .Method("Save", &TBookObject::Save)
                                            .Method("Close", &TBookObject::Close)
                                            .Property("Name", &TBookObject::Name)
                                            .Property("FullName", &TBookObject::FullName)
                                            .Property("Saved", &TBookObject::Saved, &TBookObject::SetSaved);
    return table;
}

Variant TBooksObject::Item(const Variant& which) const
{
    if (VarIsStr(which)) {
        for (const BookPtr& book : m_app->Books)
            if (SameText(book->Name, which.AsString()))
                return Variant(MakeAutoObject<TBookObject>(m_app, book));
        Fail("No workbook named \"" + which.AsString() + "\"");
    }
    const Integer index = which.AsInteger();
    // Positions count from 1 in the order of opening, so they shift down when an earlier book is
    // closed.
    if (index < 1 || index > Integer(m_app->Books.size()))
        Fail(Format("Workbook %d does not exist", {index}));
    return Variant(MakeAutoObject<TBookObject>(m_app, m_app->Books[size_t(index - 1)]));
}

const TDispatchTable& TBooksObject::DispatchTable() const
{
    static const TDispatchTable table = TDispatchTableOf<TBooksObject>(&TAutoObject::DispatchTable())
                                            .Method("Add", &TBooksObject::Add)
                                            .Property("Count", &TBooksObject::Count)
                                            .Property("Item", &TBooksObject::Item)
                                            .Method("Close", &TBooksObject::Close);
    return table;
}

// ---- The application ----------------------------------------------------------------------------------------------

// Shown after a save, the application shows the saved book: the shell opens the file on a desktop.
void TApplicationObject::SetVisible(const Variant& value)
{
    const bool visible = value.AsBoolean();
    // Only a change counts: setting true twice opens the file once, and it takes a false in
    // between to open it again.
    if (visible == m_app->Visible)
        return;
    m_app->Visible = visible;
    // The shell gets the file as it was last saved, so later changes in memory are not shown. A
    // book that has no file yet opens nothing; only the flag is set.
    if (visible && m_app->Active && !m_app->Active->FullName.empty())
        ShellExecute(0, "open", m_app->Active->FullName, "", "", SW_SHOWNORMAL);
}

void TApplicationObject::SetSheetsInNewWorkbook(const Variant& value)
{
    const Integer count = value.AsInteger();
    if (count < 1 || count > 255)
        Fail("A new workbook has 1 to 255 sheets");
    // Applies to books added from now on; open ones keep their sheets.
    m_app->SheetsInNewWorkbook = count;
}

Variant TApplicationObject::Workbooks(TDispParams& params) const
{
    auto books = MakeAutoObject<TBooksObject>(m_app);
    if (params.Count() == 0)
        return Variant(books);
    // With an argument the collection is only a step on the way: Workbooks(1) gives the same book
    // as Workbooks.Item(1), with the same errors.
    return static_cast<TBooksObject*>(books.Get())->Item(params[0]);
}

const TDispatchTable& TApplicationObject::DispatchTable() const
{
    static const TDispatchTable table =
        TDispatchTableOf<TApplicationObject>(&TAutoObject::DispatchTable())
            .Property("Visible", &TApplicationObject::Visible, &TApplicationObject::SetVisible)
            .Property("DisplayAlerts", &TApplicationObject::DisplayAlerts, &TApplicationObject::SetDisplayAlerts)
            .Property("ScreenUpdating", &TApplicationObject::ScreenUpdating, &TApplicationObject::SetScreenUpdating)
            .Property("SheetsInNewWorkbook", &TApplicationObject::SheetsInNewWorkbook,
                      &TApplicationObject::SetSheetsInNewWorkbook)
            .Property("Workbooks", &TApplicationObject::Workbooks)
            .Property("ActiveWorkbook", &TApplicationObject::ActiveWorkbook)
            .Property("ActiveSheet", &TApplicationObject::ActiveSheet)
            .Property("Sheets", &TApplicationObject::Sheets)
            .Property("Worksheets", &TApplicationObject::Sheets)
            .Property("Cells", &TApplicationObject::Cells)
            .Property("Range", &TApplicationObject::Range)
            .Property("Columns", &TApplicationObject::Columns)
            .Property("Rows", &TApplicationObject::Rows)
            .Method("Quit", &TApplicationObject::Quit);
    return table;
}

} // namespace

// The way in from the rest of the program. Each call starts a separate application with no book
// open, so a client adds one before using Cells or Range.
DispatchPtr NewExcelApplication()
{
    return MakeAutoObject<TApplicationObject>();
}
