// The exports' spreadsheet component driving the "Excel.Application" stand-in through automation: number
// formats, typed cell writes with fonts read back through automation and from the saved file, visibility,
// connecting and disconnecting.
#include "../FrameworkFixture.h"
#include "services/excel/XlsReadBack.h"

#include "framework/query/OleExcel.h"
#include "platform/com/ComServ.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/TypInfo.h"

namespace {

class OleExcel : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The class has to be registered before Connect looks it up by its program name. Doing it
        // for each test also restores it after the test that unregisters it.
        RegisterClassLibrary(ExcelApplicationProgID, "{6F1C2D84-9A3B-4E57-8C20-5B7D1E9A4F36}",
                             std::string(YR_BINARY_DIR) + "/bin/libexcelapp.so");
        excel.reset(TOLEExcel::Create(nullptr));
    }
    void TearDown() override
    {
        // The destructor disconnects from the application, so the component goes before the base
        // fixture is torn down.
        excel.reset();
        FrameworkTest::TearDown();
    }

    // Connected, invisible, one sheet named as the exports name it.
    void OpenBook()
    {
        // Connecting must come first, because the workbook and sheet calls below do nothing
        // without a connection.
        excel->Connect(true);
        excel->SetVisible(false);
        excel->NewWorkbook();
        excel->SetSheetName("YRUK27");
    }
    Variant CellValue(Integer row, Integer col) const { return OleGet(excel->Cell(row, col), "Value"); }
    AnsiString CellFormat(Integer row, Integer col) const
    {
        return VarToStr(OleGet(excel->Cell(row, col), "NumberFormatLocal"));
    }
    // Reads one member of the cell's font, such as "Size" or "Color", with two automation calls in
    // a row.
    Variant CellFont(Integer row, Integer col, const char* member) const
    {
        return OleGet(OleGet(excel->Cell(row, col), "Font"), member);
    }

    Owned<TOLEExcel> excel;
};

// One combination of the three settings and the format text it must give.
struct FormatCase {
    Word decimals;
    const char* thousandSign;
    TNumberType type;
    const char* format;
};

} // namespace

// The format has a number part and a part for the kind. Three decimals with a thousand sign give
// #,##0.000, and tp_Number2 makes that #,##0.000_);(#,##0.000), with negatives in brackets. With
// no decimals the point goes too, and an empty thousand sign shortens #,##0 to 0. In such formats
// an underscore leaves a gap as wide as the character after it.
TEST_F(OleExcel, NumberFormatFollowsDecimalsThousandSignAndKind)
{
    const FormatCase cases[] = {
        {2, ",", tp_Number4, "#,##0.00_ "},
        {2, "", tp_Number4, "0.00_ "},
        {0, ",", tp_Number3, "#,##0;#,##0"},
        {0, ",", tp_Number1, "#,##0_);(#,##0)"},
        {3, ",", tp_Number2, "#,##0.000_);(#,##0.000)"},
        {1, "", tp_Number5, "0.0_ ;-0.0 "},
        {1, ",", tp_Number5, "#,##0.0_ ;-#,##0.0 "},
        {0, "", tp_Number3, "0;0"},
    };
    for (const FormatCase& c : cases) {
        // One component serves all cases, so the three settings are replaced together on each
        // pass.
        excel->Decimals = c.decimals;
        excel->ThousandSign = c.thousandSign;
        excel->NumberType = c.type;
        EXPECT_EQ(excel->GetNumberFormat(), c.format) << c.format;
    }
}

TEST_F(OleExcel, CompareFloatCallsValuesWithinTheToleranceEqual)
{
    struct Case {
        double a, b;
        Integer result;
    };
    // The cases place the tolerance between 5e-9, still equal to 0, and 1e-7, already greater. The
    // result is -1, 0 or 1, as for an ordinary comparison.
    const Case cases[] = {{1, 1, 0},       {-1e-9, 0, 0}, {0, 5e-9, 0}, {1e-7, 0, 1},
                          {-1e-7, 0, -1},  {2.5, 1, 1},   {1, 2.5, -1}, {-1000000.5, -1000000.5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TOLEExcel::CompareFloat(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST_F(OleExcel, PublishedDefaultsAndTheClientsInterfaceCodePage)
{
    EXPECT_TRUE(excel->AutoCloseExcel);
    EXPECT_TRUE(excel->ExceptRaise);
    EXPECT_FALSE(excel->Visible());
    EXPECT_EQ(excel->DecimalSeparator, '.');
    // These properties are read by name as text, so the published names of the enum values are
    // checked as well.
    EXPECT_EQ(GetEnumProp(excel.get(), "NumberType"), "tp_Number4");
    EXPECT_EQ(GetEnumProp(excel.get(), "DateType"), "tpDate_8");
    EXPECT_EQ(GetStrProp(excel.get(), "ThousandSign"), ",");
    EXPECT_EQ(excel->UICodePage, "936");
    SetEnumProp(excel.get(), "NumberType", "tp_Number3");
    EXPECT_EQ(excel->NumberType, tp_Number3);

    InstallClient("[CodePage]\r\nUICodePage=950\r\n");
    // A second component is created after the new client settings are installed, and it takes its
    // code page from them.
    Owned<TOLEExcel> big5(TOLEExcel::Create(nullptr));
    EXPECT_EQ(big5->UICodePage, "950");
}

TEST_F(OleExcel, ASmallTableWrittenWithFormatsAndFontsReadsBackAndSaves)
{
    OpenBook();
    ASSERT_TRUE(excel->Connected());
    EXPECT_EQ(OleGet(OleGet(excel->WorkBook(), "Sheets"), "Count").AsInteger(), 1);

    TFont bold;
    bold.SetName("宋体");
    bold.SetSize(12);
    bold.SetStyle(TFontStyles{fsBold});
    TFont italicStruck;
    italicStruck.SetName("Arial");
    italicStruck.SetSize(9);
    italicStruck.SetStyle(TFontStyles{fsItalic, fsUnderline, fsStrikeOut});

    // With the flag set, a text cell gets the format "@" and an integer cell "0_ ". The integer
    // written without it stays at "General".
    excel->WriteText(1, 1, "检验水准", true, &bold);
    excel->WriteText(1, 2, "批量", true, nullptr);
    excel->WriteText(1, 3, "金额", true, nullptr);
    excel->WriteText(2, 1, "0012", true, nullptr);
    excel->WriteInteger(2, 2, 300, true);
    // The decimals must be set before the float is written, because the cell gets the format that
    // is valid at that moment.
    excel->Decimals = 2;
    excel->WriteFloat(2, 3, 1234.5, true, nullptr);
    excel->WriteText(3, 1, "Y1.化学及一般药", false, &italicStruck);
    excel->WriteInteger(3, 2, -7, false);
    excel->WriteFloat(3, 3, -1234.5, true, &bold);
    // This value is negative but lies within the comparison tolerance of 0, so it must not turn
    // red like -1234.5 above it.
    excel->WriteFloat(4, 3, -0.000000001, false, &bold);

    // Read back through automation.
    EXPECT_EQ(CellFormat(1, 1), "@");
    EXPECT_EQ(VarToStr(CellValue(1, 1)), "检验水准");
    EXPECT_EQ(VarToStr(CellFont(1, 1, "FontStyle")), "Bold");
    EXPECT_EQ(VarToStr(CellFont(1, 1, "Name")), "宋体");
    EXPECT_EQ(CellFont(1, 1, "Size").AsInteger(), 12);
    // This is the value read for a font without underline; the underlined font in row 3 reads 2.
    EXPECT_EQ(CellFont(1, 1, "Underline").AsInteger(), -4142);
    EXPECT_TRUE(VarIsStr(CellValue(2, 1))); // the text format keeps "0012" a text
    EXPECT_EQ(VarToStr(CellValue(2, 1)), "0012");
    EXPECT_EQ(CellFormat(2, 2), "0_ ");
    EXPECT_EQ(CellValue(2, 2).AsInteger(), 300);
    EXPECT_EQ(CellFormat(2, 3), "#,##0.00_ ");
    EXPECT_DOUBLE_EQ(CellValue(2, 3).AsDouble(), 1234.5);
    EXPECT_EQ(VarToStr(CellFont(3, 1, "FontStyle")), "Italic");
    EXPECT_EQ(CellFont(3, 1, "Underline").AsInteger(), 2);
    EXPECT_TRUE(CellFont(3, 1, "Strikethrough").AsBoolean());
    EXPECT_EQ(CellFormat(3, 2), "General");
    // Automation gives colours with red in the lowest byte, so pure red is 255. The saved file is
    // read as RGB, where the same red is 0xFF0000.
    EXPECT_EQ(CellFont(3, 3, "Color").AsInteger(), 255); // negative with a font: red
    EXPECT_EQ(CellFont(4, 3, "Color").AsInteger(), 0);   // within the tolerance of 0: not red
    EXPECT_EQ(CellFont(2, 3, "Color").AsInteger(), 0);

    const AnsiString fileName = "C:\\VKT\\Client\\c_data\\VK\\YRUK27_20261217080000.xls";
    // The folder has to exist before SaveAs writes into it.
    ForceDirectories("C:\\VKT\\Client\\c_data\\VK");
    excel->SaveAs(fileName);
    // The readers below open the file directly and need the local path, not the Windows one.
    const std::string path = MapPath(fileName);
    xlsread::FreeXLBook read(path);
    ASSERT_TRUE(read.Opened());
    EXPECT_EQ(read.Info(FREEXL_BIFF_SHEET_COUNT), 1u);
    EXPECT_EQ(read.SheetName(0), "YRUK27");
    read.Select(0);
    EXPECT_EQ(read.Dimensions(), (std::pair<unsigned, unsigned>{4, 3}));
    // The file reader counts rows and columns from 0 and automation from 1, so cell (1, 1) above
    // is (0, 0) here and (2, 3) is (1, 2).
    EXPECT_EQ(read.Cell(0, 0).Text, WideToUtf8(u"检验水准"));
    EXPECT_EQ(read.Cell(1, 0).Text, "0012");
    EXPECT_EQ(read.Cell(1, 1).Number, 300);
    EXPECT_EQ(read.Cell(1, 2).Number, 1234.5);
    EXPECT_EQ(read.Cell(2, 0).Text, WideToUtf8(u"Y1.化学及一般药"));
    EXPECT_EQ(read.Cell(2, 1).Number, -7);
    EXPECT_EQ(read.Cell(2, 2).Number, -1234.5);

    // Formats and fonts come from a second reader of the same file, which takes the sheet, then
    // the row, then the column.
    const xlsread::StyleReader styles(path);
    EXPECT_EQ(styles.Style(0, 0, 0).Format, u"@");
    EXPECT_TRUE(styles.Style(0, 0, 0).Bold);
    EXPECT_EQ(styles.Style(0, 1, 1).Format, u"0_ ");
    EXPECT_EQ(styles.Style(0, 1, 2).Format, u"#,##0.00_ ");
    EXPECT_EQ(styles.Style(0, 2, 2).FontRGB, 0xFF0000u);
    EXPECT_NE(styles.Style(0, 3, 2).FontRGB, 0xFF0000u);
    EXPECT_TRUE(styles.Style(0, 2, 0).StrikeOut);
}

TEST_F(OleExcel, VisibleReachesOnlyAConnectedApplicationWhichStartsInvisible)
{
    // Without a connection the request is dropped and not remembered: after the connect below, the
    // application is still invisible.
    excel->SetVisible(true);
    EXPECT_FALSE(excel->Visible());
    excel->Connect(true);
    EXPECT_FALSE(excel->Visible());
    EXPECT_FALSE(OleGet(excel->ExcelApp(), "Visible").AsBoolean());
    excel->SetVisible(true);
    EXPECT_TRUE(OleGet(excel->ExcelApp(), "Visible").AsBoolean());

    // A fresh application after the next connect is invisible again, and asking for visible still reaches it.
    excel->AutoCloseExcel = false;
    excel->Connect(true);
    EXPECT_FALSE(excel->Visible());
    excel->SetVisible(true);
    EXPECT_TRUE(OleGet(excel->ExcelApp(), "Visible").AsBoolean());
}

TEST_F(OleExcel, DisconnectingQuitsTheApplicationOnlyWithAutoClose)
{
    for (const bool autoClose : {true, false}) {
        excel->AutoCloseExcel = autoClose;
        OpenBook();
        // This copy keeps a reference after the component has let go of its own, so the
        // application can still be asked whether it runs.
        const Variant app = excel->ExcelApp();
        excel->Connect(false);
        EXPECT_FALSE(excel->Connected());
        EXPECT_TRUE(VarIsEmpty(excel->ExcelApp()));
        EXPECT_TRUE(VarIsEmpty(excel->WorkBook()));
        EXPECT_TRUE(VarIsEmpty(excel->WorkSheet()));
        // An application that has quit refuses the call with an error, while one left open still
        // answers.
        if (autoClose)
            EXPECT_THROW(OleGet(app, "Visible"), EOleError);
        else
            EXPECT_NO_THROW(OleGet(app, "Workbooks"));
    }
}

TEST_F(OleExcel, AnApplicationThatAlreadyQuitIsLetGoWithoutFailing)
{
    OpenBook();
    OleCall(excel->ExcelApp(), "Quit"); // the user closed it
    EXPECT_NO_THROW(excel->Connect(false));
    EXPECT_FALSE(excel->Connected());
    EXPECT_TRUE(VarIsEmpty(excel->ExcelApp()));

    // Opening a book again shows that the component can reconnect after the lost application, and
    // prepares the same situation for the destructor.
    OpenBook();
    OleCall(excel->ExcelApp(), "Quit");
    EXPECT_NO_THROW(excel.reset()); // the destructor disconnects
}

// Book calls are silent without a connection, and SaveAs leaves no file behind. Cell writes raise
// an error instead, so a caller has to connect before it writes.
TEST_F(OleExcel, WithoutAConnectionBookCallsDoNothingAndCellWritesFail)
{
    excel->NewWorkbook();
    excel->SetSheetName("YRUK27");
    excel->SaveAs("C:\\VKT\\Client\\c_data\\VK\\none.xls");
    EXPECT_FALSE(excel->Connected());
    EXPECT_TRUE(VarIsEmpty(excel->WorkBook()));
    EXPECT_FALSE(FileExists("C:\\VKT\\Client\\c_data\\VK\\none.xls"));
    EXPECT_THROW(excel->WriteText(1, 1, "x", true, nullptr), EOleError);
    EXPECT_THROW(excel->WriteFloat(1, 1, 1.5, true, nullptr), EOleError);
}

TEST_F(OleExcel, AnUnknownApplicationLeavesTheComponentDisconnected)
{
    // With the class gone, Connect fails with an error and must not leave the component marked as
    // connected.
    UnregisterClassLibrary(ExcelApplicationProgID);
    EXPECT_THROW(excel->Connect(true), EOleError);
    EXPECT_FALSE(excel->Connected());
}
