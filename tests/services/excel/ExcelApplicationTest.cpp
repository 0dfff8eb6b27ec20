// "Excel.Application" driven as the module's exports drive it: created by name from the class registry, cells
// written with formats, fonts and colours, the workbook saved as a real file and read back.
#include "XlsReadBack.h"

#include "platform/com/ComServ.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/ShellAPI.h"
#include "services/excel/ExcelApplication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Holds the automation object, the current workbook and a data root of its own for each test.
// NewBook and Cell wrap the late-bound calls, so a test reads as a list of property settings.
class ExcelApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/yr_excel_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        SetACP(936);
        SetDataRoot(m_root.string());
        RegisterClassLibrary(ExcelProgID, ExcelClassID, std::string(YR_BINARY_DIR) + "/bin/libexcelapp.so");
        // SaveAs does not create folders, as the failing-save test shows, so the target folder has
        // to be there first.
        ForceDirectories("C:\\VKT\\Client\\c_data\\VK");
        // The list of shell requests outlives a single test, so it is emptied here to let a test
        // count just its own.
        ClearShellRequests();
        excel = CreateOleObject("Excel.Application");
    }
    void TearDown() override
    {
        excel = Variant();
        SetDataRoot("");
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // A new one-sheet workbook, as the exports make it; answers its sheet.
    Variant NewBook()
    {
        // Read when a workbook is added, so it must be set before the Add.
        OlePut(excel, "SheetsInNewWorkbook", 1);
        book = OleCall(OleGet(excel, "Workbooks"), "Add");
        return OleGet(book, "ActiveSheet");
    }
    static Variant Cell(const Variant& sheet, Integer row, Integer column)
    {
        // Rows and columns count from 1 here, while the read-back helpers count from 0:
        // Cell(sheet, 2, 1) is read.Cell(1, 0).
        return OleGet(sheet, "Cells", {row, column});
    }

    Variant excel;
    Variant book;
    const AnsiString fileName = "C:\\VKT\\Client\\c_data\\VK\\YRUK27_20261217085000.xls";

private:
    std::filesystem::path m_root;
};

TEST_F(ExcelApplication, TheClassRegistryNamesTheLibrary)
{
    TAutoClassInfo info;
    ASSERT_TRUE(FindAutoClass("excel.application", info));
    EXPECT_EQ(std::filesystem::path(info.Library).filename(), "libexcelapp.so");
    EXPECT_EQ(VarType(excel), varDispatch);
    // The application starts hidden; showing it can open a file, so that has to be asked for.
    EXPECT_FALSE(OleGet(excel, "Visible").AsBoolean());
}

TEST_F(ExcelApplication, ASmallBookWrittenThroughAutomationReadsBackFromTheFile)
{
    OlePut(excel, "Visible", false);
    OlePut(excel, "DisplayAlerts", false);
    const Variant sheet = NewBook();
    OlePut(sheet, "Name", "YRUK27");
    OlePut(Cell(sheet, 1, 1), "NumberFormatLocal", "@");
    OlePut(Cell(sheet, 1, 1), "Value", "检验水准");
    OlePut(Cell(sheet, 1, 2), "Value", "批量");
    // The text format has to come before the value, because the value is interpreted when it is
    // written: without "@" the text 0012 would turn into the number 12.
    OlePut(Cell(sheet, 2, 1), "NumberFormatLocal", "@");
    OlePut(Cell(sheet, 2, 1), "Value", "0012");
    OlePut(Cell(sheet, 2, 2), "NumberFormatLocal", "#,##0.00_ ");
    OlePut(Cell(sheet, 2, 2), "Value", 1234.5);
    const Variant negative = Cell(sheet, 3, 2);
    // Automation colours carry red in the lowest byte, so 255 is pure red and reads back from the
    // file as 0xFF0000. The fill 0x00FFFF further down is red plus green and reads back as
    // 0xFFFF00.
    OlePut(OleGet(negative, "Font"), "Color", 255);
    OlePut(OleGet(negative, "Font"), "FontStyle", "Bold");
    OlePut(negative, "Value", -5);
    OleCall(Cell(sheet, 1, 1), "Select");
    // Set through the palette index, yet it must read back as the same red as the cell coloured by
    // value.
    OlePut(OleGet(Cell(sheet, 3, 1), "Font"), "ColorIndex", 3);
    OlePut(Cell(sheet, 3, 1), "Value", "Error!");
    EXPECT_EQ(OleGet(OleGet(Cell(sheet, 3, 1), "Font"), "ColorIndex").AsInteger(), 3);
    EXPECT_EQ(OleGet(OleGet(negative, "Font"), "Color").AsInteger(), 255);
    OlePut(OleGet(Cell(sheet, 4, 1), "Interior"), "Color", 0x00FFFF);
    // The general format under its localized name; in the file it is no special format, so the
    // reader answers an empty one. The text 1,234.5 written next then becomes a number.
    OlePut(Cell(sheet, 4, 1), "NumberFormat", "G/通用格式");
    OlePut(Cell(sheet, 4, 1), "Value", "1,234.5");
    // One value given to a range goes into every cell of it, here A5 and B5.
    OlePut(OleGet(sheet, "Range", {"A5:B5"}), "Value", "Y");
    OlePut(OleGet(sheet, "Columns", {1}), "ColumnWidth", 20);
    OleCall(book, "SaveAs", {fileName});
    EXPECT_TRUE(OleGet(book, "Saved").AsBoolean());

    const std::string path = MapPath(fileName);
    xlsread::FreeXLBook read(path);
    ASSERT_TRUE(read.Opened());
    EXPECT_EQ(read.SheetName(0), "YRUK27");
    read.Select(0);
    // Five rows and two columns: the range in row 5 and column B set the far corner.
    EXPECT_EQ(read.Dimensions(), (std::pair<unsigned, unsigned>{5, 2}));
    EXPECT_EQ(read.Cell(0, 0).Text, WideToUtf8(u"检验水准"));
    EXPECT_EQ(read.Cell(0, 1).Text, WideToUtf8(u"批量"));
    EXPECT_EQ(read.Cell(1, 0).Text, "0012");
    EXPECT_EQ(read.Cell(1, 1).Number, 1234.5);
    EXPECT_EQ(read.Cell(2, 1).Number, -5);
    EXPECT_EQ(read.Cell(2, 0).Text, "Error!");
    EXPECT_EQ(read.Cell(3, 0).Number, 1234.5);
    EXPECT_EQ(read.Cell(4, 0).Text, "Y");
    EXPECT_EQ(read.Cell(4, 1).Text, "Y");

    // Styles are read from the saved file by a second reader, addressed by sheet, row and column
    // from 0.
    const xlsread::StyleReader styles(path);
    EXPECT_EQ(styles.Style(0, 0, 0).Format, u"@");
    EXPECT_EQ(styles.Style(0, 1, 1).Format, u"#,##0.00_ ");
    EXPECT_EQ(styles.Style(0, 2, 1).FontRGB, 0xFF0000u);
    EXPECT_TRUE(styles.Style(0, 2, 1).Bold);
    EXPECT_EQ(styles.Style(0, 2, 0).FontRGB, 0xFF0000u);
    EXPECT_FALSE(styles.Style(0, 2, 0).Bold);
    EXPECT_EQ(styles.Style(0, 3, 0).FillRGB, 0xFFFF00u);
    EXPECT_EQ(styles.Style(0, 3, 0).Format, u"");
}

TEST_F(ExcelApplication, TextsThatReadAsNumbersBecomeNumbersUnlessTheCellHoldsText)
{
    struct Case {
        const char* text;
        bool number;
        double value;
    };
    // Commas are accepted when they separate thousands, so 1,234.50 is a number while 12,34 stays
    // text. A percent sign divides by a hundred: 12% is stored as 0.12.
    const Case cases[] = {{"123", true, 123},        {"-1,000", true, -1000},   {"1,234.50", true, 1234.5},
                          {"1.5E3", true, 1500},     {"12%", true, 0.12},       {"12,34", false, 0},
                          {"'123", false, 0},        {"abc", false, 0},         {"1.2.3", false, 0},
                          {"Y1.化学", false, 0}};
    const Variant sheet = NewBook();
    for (const Case& c : cases) {
        // The same cell takes each text in turn, so a number left by one case must not affect how
        // the next is read.
        const Variant cell = Cell(sheet, 1, 1);
        OlePut(cell, "Value", c.text);
        const Variant value = OleGet(cell, "Value");
        EXPECT_EQ(VarIsNumeric(value), c.number) << c.text;
        if (c.number) {
            EXPECT_DOUBLE_EQ(value.AsDouble(), c.value) << c.text;
        }
    }
    OlePut(Cell(sheet, 2, 1), "NumberFormatLocal", "@");
    OlePut(Cell(sheet, 2, 1), "Value", "123");
    EXPECT_TRUE(VarIsStr(OleGet(Cell(sheet, 2, 1), "Value")));
    // A leading apostrophe marks the entry as text and is not part of the value.
    OlePut(Cell(sheet, 3, 1), "Value", "'123");
    EXPECT_EQ(VarToStr(OleGet(Cell(sheet, 3, 1), "Value")), "123");
}

TEST_F(ExcelApplication, AnEmptyTextClearsTheCellAndTheSavedBookStillReads)
{
    const Variant sheet = NewBook();
    OlePut(Cell(sheet, 1, 1), "Value", "head");
    // A lone apostrophe is an empty text too. The "x" written first makes sure that there is
    // something to clear, and the "@" format must not turn the empty text into a stored one.
    for (const char* text : {"", "'"}) {
        OlePut(Cell(sheet, 2, 1), "NumberFormatLocal", "@");
        OlePut(Cell(sheet, 2, 1), "Value", "x");
        OlePut(Cell(sheet, 2, 1), "Value", text);
        EXPECT_TRUE(VarIsEmpty(OleGet(Cell(sheet, 2, 1), "Value"))) << '"' << text << '"';
    }
    // Placed right after the cleared cell, so that a bad record for that cell would spoil the
    // reading of this one.
    OlePut(Cell(sheet, 2, 2), "Value", "tail");
    OleCall(book, "SaveAs", {fileName});

    xlsread::FreeXLBook read(MapPath(fileName));
    ASSERT_TRUE(read.Opened());
    read.Select(0);
    EXPECT_EQ(read.Cell(0, 0).Text, "head");
    EXPECT_EQ(read.Cell(1, 1).Text, "tail");
}

TEST_F(ExcelApplication, FontSettingsOfTheTypedExportAreKept)
{
    const Variant sheet = NewBook();
    // The font object stays tied to its cell: settings made through it before the cell has a value
    // are kept, and it still works after the save.
    const Variant font = OleGet(Cell(sheet, 2, 3), "Font");
    OlePut(font, "Name", "宋体");
    OlePut(font, "FontStyle", "Bold Italic");
    OlePut(font, "Underline", 2);
    OlePut(font, "Strikethrough", true);
    OlePut(font, "Size", 14);
    EXPECT_EQ(VarToStr(OleGet(font, "Name")), "宋体");
    EXPECT_EQ(VarToStr(OleGet(font, "FontStyle")), "Bold Italic");
    EXPECT_EQ(OleGet(font, "Underline").AsInteger(), 2);
    OlePut(Cell(sheet, 2, 3), "Value", "x");
    OleCall(book, "SaveAs", {fileName});

    // Row 2, column 3 of the sheet, counted from 0.
    const xlsread::CellStyle style = xlsread::StyleReader(MapPath(fileName)).Style(0, 1, 2);
    EXPECT_EQ(style.FontName, u"宋体");
    EXPECT_TRUE(style.Bold);
    EXPECT_TRUE(style.Italic);
    EXPECT_TRUE(style.Underline);
    EXPECT_TRUE(style.StrikeOut);
    EXPECT_EQ(style.Size, 14);

    OlePut(font, "Underline", -4142);
    EXPECT_EQ(OleGet(font, "Underline").AsInteger(), -4142);
}

TEST_F(ExcelApplication, SheetsAreReachedByNumberAndNameAndRangesByAddress)
{
    OlePut(excel, "SheetsInNewWorkbook", 2);
    book = OleCall(OleGet(excel, "Workbooks"), "Add");
    EXPECT_EQ(OleGet(OleGet(book, "Sheets"), "Count").AsInteger(), 2);
    EXPECT_EQ(VarToStr(OleGet(OleGet(excel, "ActiveWorkbook"), "Name")), VarToStr(OleGet(book, "Name")));
    // Sheet names are matched without regard to case, so "sheet2" finds Sheet2.
    const Variant second = OleGet(book, "Worksheets", {"sheet2"});
    EXPECT_EQ(OleGet(second, "Index").AsInteger(), 2);
    OleCall(second, "Select");
    EXPECT_EQ(VarToStr(OleGet(OleGet(excel, "ActiveSheet"), "Name")), "Sheet2");
    // Adds a third sheet to the two the workbook was made with, which is why asking for sheet 4
    // below must fail.
    OleCall(OleGet(book, "Sheets"), "Add");
    EXPECT_EQ(OleGet(OleGet(excel, "Sheets"), "Count").AsInteger(), 3);

    const Variant first = OleGet(excel, "Sheets", {1});
    const Variant block = OleGet(first, "Range", {"B2:C3"});
    EXPECT_EQ(OleGet(block, "Count").AsInteger(), 4);
    // Cells of a range count from its own corner: (2, 2) within B2:C3 is C3, which is (3, 3) on
    // the sheet.
    OlePut(OleGet(block, "Cells", {2, 2}), "Value", 7);
    EXPECT_EQ(OleGet(OleGet(first, "Cells", {3, 3}), "Value").AsInteger(), 7);
    OlePut(OleGet(first, "Range", {"$A$1"}), "Value", "a");
    // A column may be given by its letter as well as by its number.
    EXPECT_EQ(VarToStr(OleGet(OleGet(first, "Cells", {1, "A"}), "Value")), "a");
    EXPECT_THROW(OleGet(first, "Range", {"A0"}), EOleError);
    EXPECT_THROW(OleGet(book, "Sheets", {4}), EOleError);
    // The name is taken by another sheet; the next one is refused for its slash.
    EXPECT_THROW(OlePut(second, "Name", "Sheet1"), EOleError);
    EXPECT_THROW(OlePut(second, "Name", "a/b"), EOleError);
}

TEST_F(ExcelApplication, ShownAfterASaveItOpensTheSavedFileThroughTheShell)
{
    const Variant sheet = NewBook();
    OlePut(Cell(sheet, 1, 1), "Value", "x");
    OlePut(excel, "Visible", true);
    EXPECT_TRUE(ShellRequests().empty()); // nothing saved yet: nothing to open
    // Hidden again so that the later showing is a change of state with a saved file behind it.
    OlePut(excel, "Visible", false);
    OleCall(book, "SaveAs", {fileName});
    OlePut(excel, "Visible", true);
    // Exactly one request, for the path under its drive name and not the mapped one.
    ASSERT_EQ(ShellRequests().size(), 1u);
    EXPECT_EQ(ShellRequests()[0].Target, fileName);
    EXPECT_FALSE(ShellRequests()[0].Refused);
}

TEST_F(ExcelApplication, ASaveThatFailsIsAnAutomationErrorAndWritesNothing)
{
    const Variant sheet = NewBook();
    OlePut(Cell(sheet, 1, 1), "Value", 1);
    // SetUp made the folder of VK, not this one, so the file has nowhere to go.
    const AnsiString missing = "C:\\VKT\\Client\\c_data\\NOBODY\\x.xls";
    EXPECT_THROW(OleCall(book, "SaveAs", {missing}), EOleError);
    EXPECT_FALSE(FileExists(missing));
    // A failed save must not mark the book as saved, or its changes would look as if they had been
    // kept.
    EXPECT_FALSE(OleGet(book, "Saved").AsBoolean());
}

TEST_F(ExcelApplication, AfterQuitEveryCallFails)
{
    const Variant sheet = NewBook();
    OleCall(excel, "Quit");
    EXPECT_THROW(OleGet(excel, "Workbooks"), EOleError);
    // The sheet was fetched before Quit, so references already held have to fail as well, not just
    // calls on the application.
    EXPECT_THROW(OlePut(Cell(sheet, 1, 1), "Value", 1), EOleError);
}

TEST_F(ExcelApplication, WholeColumnsTakeFormatsOnTheirCellsAndWidthsFromAutoFit)
{
    const Variant sheet = NewBook();
    OlePut(Cell(sheet, 1, 2), "Value", "一二三四五六七八九十");
    OlePut(Cell(sheet, 2, 2), "Value", 5);
    OlePut(OleGet(OleGet(sheet, "Columns", {"B"}), "Font"), "Bold", true);
    OleCall(OleGet(Cell(sheet, 1, 2), "EntireColumn"), "AutoFit");
    // The column's font reaches a cell that was filled before it was set, while the neighbour in
    // column A stays as it was.
    EXPECT_TRUE(OleGet(OleGet(Cell(sheet, 2, 2), "Font"), "Bold").AsBoolean());
    EXPECT_FALSE(OleGet(OleGet(Cell(sheet, 2, 1), "Font"), "Bold").AsBoolean());
    // Ten Chinese characters count as two each and one more is added: 10 * 2 + 1 = 21.
    EXPECT_EQ(OleGet(OleGet(sheet, "Columns", {2}), "ColumnWidth").AsDouble(), 21);
    // A value for the whole sheet is refused, but one for a whole column is taken and answers down
    // to the last row, 65536.
    EXPECT_THROW(OlePut(OleGet(sheet, "Cells"), "Value", 1), EOleError);
    OlePut(OleGet(sheet, "Columns", {"C"}), "Value", 2);
    EXPECT_EQ(OleGet(OleGet(sheet, "Cells", {65536, 3}), "Value").AsInteger(), 2);
}

} // namespace
