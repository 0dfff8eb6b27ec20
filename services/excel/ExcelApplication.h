// "Excel.Application": the spreadsheet application's automation object, as the module's exports drive it. It
// keeps workbooks of sheets of cells (values, number formats, fonts, fills, column widths) and writes a real
// .xls file on SaveAs. Made visible after a save, it opens the saved file through the shell (on a desktop;
// headless the request is only recorded).
//
// Objects and members:
//   Application  Visible, DisplayAlerts, SheetsInNewWorkbook, ScreenUpdating, Workbooks, ActiveWorkbook,
//                ActiveSheet, Sheets, Worksheets, Cells, Range, Columns, Rows, Quit
//   Workbooks    Add, Count, Item, Close
//   Workbook     Sheets, Worksheets, ActiveSheet, SaveAs, Save, Close, Name, FullName, Saved
//   Sheets       Count, Item, Add
//   Worksheet    Name, Index, Cells, Range, Columns, Rows, Select, Activate, Delete
//   Range        Value, Value2, Text, NumberFormat, NumberFormatLocal, Font, Interior, ColumnWidth,
//                EntireColumn, AutoFit, Cells, Item, Row, Column, Count, Select, Activate, Clear, ClearContents
//   Font         Name, Size, Bold, Italic, Underline, Strikethrough, FontStyle, Color, ColorIndex
//   Interior     Color, ColorIndex, Pattern
// Rows and columns count from 1; ranges are written "A1", "B2:D5", "A:C" or "3:4". A text put into a cell
// that is not formatted "@" becomes a number when it reads as one, as the application does. SaveAs replaces an
// existing file without asking; a folder that does not exist fails the call. After Quit every call fails.
#pragma once

#include "platform/com/ComObj.h"

extern const char* const ExcelProgID;
extern const char* const ExcelClassID;

// A new application object, invisible, without workbooks.
DispatchPtr NewExcelApplication();
