// The .xls writer read back by an outside reader: values, Chinese texts, sheets, number formats, fonts and
// colours, long texts over several records and files of the largest size a sheet allows.
#include "TempFolder.h"
#include "XlsReadBack.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "services/excel/XlsWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

class XlsWriter : public ::testing::Test {
protected:
    std::string PathOf(const char* name) const { return m_folder.File(name); }

    const TTempFolder m_folder{"yr_xls_"};
};

TEST_F(XlsWriter, ThreeRowsReadBackWithTheirLabelsNumbersAndChinese)
{
    TXlsWorkbook book;
    TXlsSheet& sheet = book.AddSheet(u"YRUK27");
    sheet.SetText(0, 0, u"检验水准");
    sheet.SetText(0, 1, u"批量");
    sheet.SetText(1, 0, u"Y1.化学及一般药");
    sheet.SetNumber(1, 1, 300);
    sheet.SetText(2, 0, u"Y1.化学及一般药"); // the same text again: one shared string
    sheet.SetNumber(2, 1, -1234.5);
    sheet.SetAnsiText(2, 2, "常规"); // GB bytes
    const std::string path = PathOf("three.xls");
    book.SaveToFile(path.c_str());

    xlsread::FreeXLBook read(path);
    ASSERT_TRUE(read.Opened());
    EXPECT_EQ(read.Info(FREEXL_BIFF_VERSION), unsigned(FREEXL_BIFF_VER_8));
    EXPECT_EQ(read.Info(FREEXL_BIFF_SHEET_COUNT), 1u);
    EXPECT_EQ(read.SheetName(0), "YRUK27");
    read.Select(0);
    EXPECT_EQ(read.Dimensions(), (std::pair<unsigned, unsigned>{3, 3}));
    EXPECT_EQ(read.Cell(0, 0).Text, WideToUtf8(u"检验水准"));
    EXPECT_EQ(read.Cell(0, 1).Text, WideToUtf8(u"批量"));
    EXPECT_EQ(read.Cell(1, 0).Text, WideToUtf8(u"Y1.化学及一般药"));
    EXPECT_EQ(read.Cell(2, 0).Text, WideToUtf8(u"Y1.化学及一般药"));
    EXPECT_EQ(read.Cell(1, 1).Number, 300);
    EXPECT_EQ(read.Cell(2, 1).Type, FREEXL_CELL_DOUBLE);
    EXPECT_EQ(read.Cell(2, 1).Number, -1234.5);
    EXPECT_EQ(read.Cell(2, 2).Text, WideToUtf8(u"常规"));
}

TEST_F(XlsWriter, FormatsFontsAndColoursLandInTheCellsStyles)
{
    TXlsWorkbook book;
    TXlsSheet& sheet = book.AddSheet(u"Sheet1");
    sheet.SetNumber(0, 0, 1234.5).NumberFormat = u"#,##0.00_ ";
    TXlsCell& red = sheet.SetText(0, 1, u"Error!");
    red.Font.Color = 0x0000FF; // red in the class library's byte order
    red.Font.Bold = true;
    TXlsCell& odd = sheet.SetText(1, 0, u"x");
    odd.Font.Color = 0x123456;
    odd.Font.Italic = true;
    odd.Font.Name = u"宋体";
    odd.Font.Size = 12;
    odd.FillColor = 0x00FFFF; // yellow
    sheet.SetText(1, 1, u"00123").NumberFormat = u"@";
    const std::string path = PathOf("styles.xls");
    book.SaveToFile(path.c_str());

    const xlsread::StyleReader styles(path);
    EXPECT_EQ(styles.Style(0, 0, 0).Format, u"#,##0.00_ ");
    EXPECT_FALSE(styles.Style(0, 0, 0).Bold);
    EXPECT_EQ(styles.Style(0, 0, 0).FontRGB, 0xFFFFFFFFu);
    EXPECT_TRUE(styles.Style(0, 0, 1).Bold);
    EXPECT_EQ(styles.Style(0, 0, 1).FontRGB, 0xFF0000u);
    const xlsread::CellStyle custom = styles.Style(0, 1, 0);
    EXPECT_EQ(custom.FontRGB, 0x563412u);
    EXPECT_TRUE(custom.Italic);
    EXPECT_EQ(custom.FontName, u"宋体");
    EXPECT_EQ(custom.Size, 12);
    EXPECT_EQ(custom.FillRGB, 0xFFFF00u);
    EXPECT_EQ(styles.Style(0, 1, 1).Format, u"@");

    xlsread::FreeXLBook read(path);
    ASSERT_TRUE(read.Opened());
    read.Select(0);
    EXPECT_EQ(read.Cell(0, 0).Number, 1234.5);
    EXPECT_EQ(read.Cell(1, 1).Text, "00123");
}

TEST_F(XlsWriter, TextsLongerThanARecordAndManySheetsReadBack)
{
    TXlsWorkbook book;
    std::u16string longText;
    for (int i = 0; i < 6000; ++i)
        longText += char16_t(u'一' + i % 50);
    const char16_t* names[] = {u"第一页", u"第二页", u"第三页"};
    for (int s = 0; s < 3; ++s) {
        TXlsSheet& sheet = book.AddSheet(names[s]);
        for (int r = 0; r < 1500; ++r)
            sheet.SetText(r, 0, u"行" + std::u16string(1, char16_t(u'A' + r % 26)) + char16_t(u'0' + r % 10) +
                                    char16_t(u'0' + (r / 10) % 10) + char16_t(u'0' + (r / 100) % 10) +
                                    char16_t(u'0' + s));
        sheet.SetText(1500, 0, longText);
    }
    book.ActiveSheet = 1;
    const std::string path = PathOf("long.xls");
    book.SaveToFile(path.c_str());

    xlsread::FreeXLBook read(path);
    ASSERT_TRUE(read.Opened());
    ASSERT_EQ(read.Info(FREEXL_BIFF_SHEET_COUNT), 3u);
    EXPECT_EQ(read.SheetName(2), WideToUtf8(u"第三页"));
    read.Select(2);
    EXPECT_EQ(read.Cell(1499, 0).Text, WideToUtf8(u"行R9942"));
    EXPECT_EQ(read.Cell(1500, 0).Text, WideToUtf8(longText));
    EXPECT_GT(xlsread::StyleReader(path).RecordCount(0x003C), 0u); // the strings went on in CONTINUE records
}

TEST_F(XlsWriter, ASheetHoldsRowsUpTo65535AndRefusesMore)
{
    TXlsWorkbook book;
    TXlsSheet& sheet = book.AddSheet(u"Rows");
    for (Integer row = 0; row < XlsMaxRows; ++row)
        for (Integer column = 0; column < 8; ++column)
            sheet.SetNumber(row, column, row * 10.0 + column);
    EXPECT_THROW(sheet.SetNumber(XlsMaxRows, 0, 1), ERangeError);
    EXPECT_THROW(sheet.SetNumber(0, XlsMaxColumns, 1), ERangeError);
    const std::string path = PathOf("rows.xls");
    book.SaveToFile(path.c_str());
    EXPECT_GT(std::filesystem::file_size(path), 109u * 128 * 512); // past what the header's table index holds

    xlsread::FreeXLBook read(path);
    ASSERT_TRUE(read.Opened());
    read.Select(0);
    EXPECT_EQ(read.Dimensions(), (std::pair<unsigned, unsigned>{65536, 8}));
    EXPECT_EQ(read.Cell(65535, 7).Number, 655357);
    EXPECT_EQ(read.Cell(40000, 3).Number, 400003);
}

TEST_F(XlsWriter, AnEmptyWorkbookStillMakesAFileWithOneSheet)
{
    TXlsWorkbook book;
    const std::string path = PathOf("empty.xls");
    book.SaveToFile(path.c_str());
    xlsread::FreeXLBook read(path);
    ASSERT_TRUE(read.Opened());
    EXPECT_EQ(read.Info(FREEXL_BIFF_SHEET_COUNT), 1u);
}

TEST_F(XlsWriter, SavingIntoAMissingFolderFailsAndWritesNothing)
{
    TXlsWorkbook book;
    book.AddSheet(u"S").SetNumber(0, 0, 1);
    const std::string path = PathOf("missing/book.xls");
    EXPECT_THROW(book.SaveToFile(path.c_str()), EInOutError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(XlsPalette, ColourIndexThreeIsRed)
{
    EXPECT_EQ(XlsPaletteColor(3), 0x0000FF);
    EXPECT_EQ(XlsPaletteColor(1), 0x000000);
    EXPECT_EQ(XlsPaletteColor(0), XlsNoColor);
    EXPECT_EQ(XlsPaletteColor(57), XlsNoColor);
}

} // namespace
