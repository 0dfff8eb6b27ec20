// The spreadsheet file of the Excel 97-2003 kind (.xls, BIFF8 records in a compound document): a workbook of
// sheets of cells, each cell a number or a text with its number format, font and fill colour. Texts are
// stored as UTF-16, so Chinese reads the same in any spreadsheet program whatever its code page.
//
//   TXlsWorkbook book;
//   TXlsSheet& sheet = book.AddSheet(u"YRUK27");
//   sheet.SetText(0, 0, u"批量");
//   sheet.SetNumber(1, 0, 1234.5).NumberFormat = u"#,##0.00";
//   sheet.Cell(1, 0).Font.Bold = true;
//   book.SaveToFile("C:\\VKT\\Client\\c_data\\VK\\YRUK27_20261217085000.xls");
//
// Rows and columns count from 0; a sheet holds rows 0 to 65535 and columns 0 to 255.
#pragma once

#include "platform/rtl/System.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

constexpr Integer XlsMaxRows = 65536;
constexpr Integer XlsMaxColumns = 256;
// A colour that is not set: the font's automatic colour, no fill.
constexpr Integer XlsNoColor = -1;

// A font as the spreadsheet knows it. Colours are RGB values in the class library's byte order
// (red in the low byte, 0x0000FF is red), as the spreadsheet application's automation takes them.
struct TXlsFont {
    WideString Name = u"Arial";
    double Size = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    Integer Color = XlsNoColor;

    friend bool operator==(const TXlsFont&, const TXlsFont&) = default;
};

enum class TXlsCellKind { Empty, Number, Text, Boolean };

struct TXlsCell {
    TXlsCellKind Kind = TXlsCellKind::Empty;
    double Number = 0;   // Number, and Boolean (0 or 1)
    WideString Text;     // Text
    // "" or "General" for the general format; "@" keeps a text; any format code otherwise ("#,##0.00_ ").
    WideString NumberFormat;
    TXlsFont Font;
    Integer FillColor = XlsNoColor;

    // A cell worth writing: a value, or a format of its own on an empty cell.
    bool IsBlank() const;
};

class TXlsSheet {
public:
    explicit TXlsSheet(WideString name) : Name(std::move(name)) {}

    WideString Name;

    // The cell, created blank when missing. Rows or columns out of range raise ERangeError.
    TXlsCell& Cell(Integer row, Integer column);
    // The cell when it was ever set (it may be blank again), else null.
    const TXlsCell* FindCell(Integer row, Integer column) const;
    TXlsCell& SetText(Integer row, Integer column, const WideString& text);
    // A text in the process's ANSI code page (the system's GB bytes), stored as UTF-16.
    TXlsCell& SetAnsiText(Integer row, Integer column, const AnsiString& text);
    TXlsCell& SetNumber(Integer row, Integer column, double value);
    TXlsCell& SetBoolean(Integer row, Integer column, bool value);
    // Back to a blank cell: no value, no format.
    void Clear(Integer row, Integer column);

    // Width of a column in characters of the default font; unset columns keep the default width.
    void SetColumnWidth(Integer column, double characters);
    double ColumnWidth(Integer column) const;

    // The cells by row and column, as far as cells were set; a cell never set is blank.
    using TRow = std::vector<TXlsCell>;
    const std::vector<TRow>& Rows() const { return m_rows; }
    const std::map<Integer, double>& ColumnWidths() const { return m_widths; }

private:
    std::vector<TRow> m_rows;
    std::map<Integer, double> m_widths;
};

class TXlsWorkbook {
public:
    TXlsWorkbook();
    ~TXlsWorkbook();
    TXlsWorkbook(const TXlsWorkbook&) = delete;
    TXlsWorkbook& operator=(const TXlsWorkbook&) = delete;

    TXlsSheet& AddSheet(const WideString& name);
    Integer SheetCount() const { return Integer(m_sheets.size()); }
    TXlsSheet& Sheet(Integer index);
    const TXlsSheet& Sheet(Integer index) const;
    void DeleteSheet(Integer index);
    // The sheet shown first when the file opens.
    Integer ActiveSheet = 0;

    // The whole file. More than the 56 colours a file can hold raise EInvalidOperation.
    std::string SaveToBytes() const;
    // Writes the file (a Windows-style or Linux name), replacing an old one only once the new one is complete.
    // Failures raise EInOutError.
    void SaveToFile(const AnsiString& fileName) const;

private:
    std::vector<std::unique_ptr<TXlsSheet>> m_sheets;
};

// Colours of the spreadsheet's palette by the automation's colour index 1 to 56 (3 is red), as RGB in the
// class library's byte order; XlsNoColor for another index.
Integer XlsPaletteColor(Integer colorIndex);
