// What the two body export commands write: one row per line after its header's key columns, headers without
// lines left out, every header packet fetched, the texts the grid shows for combo and flag columns, the
// progress window stepped once per line, and the form's positions given back.
#include "MasterDetailExportWorld.h"

#include "platform/dbctrls/wwdbcomb.h"

namespace {

using Texts = std::vector<AnsiString>;

} // namespace

TEST_F(MasterDetailExport, TheNativeFileHoldsOneRowPerLineAfterItsHeaderKeys)
{
    // X1 has no lines, so it must add no row to the six of the demo levels.
    SeedLevel("X1", 0);
    // A header field whose name lies inside the key name MK001 is no key column.
    Main()->Close();
    // The field is attached while the list is closed, and OpenAll then opens the list with it in
    // place. A key test by substring would take K001 for part of MK001 and add a column.
    auto* inside = TStringField::Create(Dm());
    inside->SetFieldName("K001");
    inside->SetFieldKind(fkCalculated);
    inside->SetDataSet(Main());
    OpenAll();
    Locate("Y2");
    Body()->First();
    // The second line of the second header is neither first nor last, so a position that was only
    // reset would be noticed.
    Body()->Next();
    const double line = Body()->FieldByName("ML002")->AsFloat();
    Script().Answer("No");

    Form().miBodyToExcel2Click(nullptr);

    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y2") << "the header position is given back";
    EXPECT_EQ(Body()->FieldByName("ML002")->AsFloat(), line) << "and the line position";
    EXPECT_FALSE(Main()->ControlsDisabled());
    EXPECT_FALSE(Body()->ControlsDisabled());
    ExpectNoProgressWindow();
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(Script().Shown()[0].Icon, TShownIcon::Confirmation);
    EXPECT_EQ(Script().Shown()[0].Text, "转出文档: \r" + ExpectedFileName() + "\r\r是否打开文档?");
    ASSERT_EQ(ExportedFiles(), std::vector<std::filesystem::path>{ExpectedFile()});

    xlsread::FreeXLBook read(ExpectedFile().string());
    ASSERT_TRUE(read.Opened());
    read.Select(0);
    const Texts labels = Labels();
    // Seven rows are the label row and six lines; the width must equal the labels, which leaves no
    // room for a K001 column.
    EXPECT_EQ(read.Dimensions(), (std::pair<unsigned, unsigned>{7, unsigned(labels.size())}))
        << "three lines each of Y1 and Y2, none of X1";
    for (unsigned short c = 0; c < labels.size(); ++c)
        EXPECT_EQ(read.Cell(0, c).Text, Utf8(labels[c])) << c;
    // Both demo levels have ranges starting at 1, 4 and 301. Row 5, the second line of Y2, gives
    // (5 - 1) % 3 = 1 and so 4.
    const double starts[] = {1, 4, 301};
    for (unsigned row = 1; row <= 6; ++row) {
        const std::string level = row <= 3 ? "Y1" : "Y2";
        EXPECT_EQ(read.Cell(row, 0).Text, level) << row;
        // The level stands twice in a row: first as the header's key, then as the line's own
        // ML001.
        EXPECT_EQ(read.Cell(row, Column("ML001")).Text, level) << row;
        // The start must arrive as a number cell, not as text that looks like one.
        EXPECT_EQ(read.Cell(row, Column("ML002")).Type, FREEXL_CELL_DOUBLE) << row;
        EXPECT_EQ(read.Cell(row, Column("ML002")).Number, starts[(row - 1) % 3]) << row;
    }
}

TEST_F(MasterDetailExport, TheSpreadsheetApplicationGetsTypedRowsAndYesShowsIt)
{
    OpenAll();
    // The columns the demo lines fill: the application's saved file keeps empty texts, which the reader refuses.
    ShowOnlyLineFields({"ML001", "ML002", "ML003", "ML004", "ML005"});
    // Yes leaves the application connected, which the cell reads below depend on; No would
    // disconnect it.
    Script().Answer("Yes");

    Form().miBodyToExcelClick(nullptr);

    TOLEExcel* excel = Dm()->OLEExcel1;
    ASSERT_TRUE(excel->Connected());
    EXPECT_TRUE(excel->Visible());
    EXPECT_EQ(Script().LastText(), "转出文档: \r" + ExpectedFileName() + "\r\r是否打开文档?");
    const Texts labels = Labels();
    for (size_t c = 0; c < labels.size(); ++c)
        EXPECT_EQ(VarToStr(ExcelValue(1, Integer(c) + 1)), labels[c]) << c;
    // Column counts from 0 while the application's rows and columns count from 1, so the lines lie
    // in rows 2 to 7 here and in rows 1 to 6 of the native file.
    const Integer start = Column("ML002") + 1;
    const double starts[] = {1, 4, 301};
    for (Integer row = 2; row <= 7; ++row) {
        EXPECT_EQ(VarToStr(ExcelValue(row, 1)), row <= 4 ? "Y1" : "Y2") << row;
        EXPECT_EQ(VarToStr(OleGet(excel->Cell(row, 1), "NumberFormatLocal")), "@") << "keys are text";
        const Variant value = ExcelValue(row, start);
        EXPECT_TRUE(VarIsNumeric(value)) << row;
        // Row 6 gives (6 - 2) % 3 = 1, the start 4 of the second line of Y2.
        EXPECT_DOUBLE_EQ(value.AsDouble(), starts[(row - 2) % 3]) << row;
    }
    // Row 8 is the first one past the six lines and must stay untouched.
    EXPECT_TRUE(VarIsEmpty(ExcelValue(8, 1)));
    ExpectNoProgressWindow();

    xlsread::FreeXLBook read(ExpectedFile().string());
    ASSERT_TRUE(read.Opened());
    EXPECT_EQ(read.SheetName(0), "YRUK27");
    read.Select(0);
    EXPECT_EQ(read.Dimensions().first, 7u);
}

TEST_F(MasterDetailExport, WithoutDecimalsNumbersKeepTheGeneralFormatAndTheirShownText)
{
    OpenAll();
    Script().Answer("Yes");
    // The call is made directly because the fixture's ExportToExcel passes true for this argument.
    EXPECT_TRUE(Dm()->ExportMasterDetailToExcel(Main(), Body(), false, Form().Owner()));

    const Integer end = Column("ML003") + 1;
    Locate("Y1");
    Body()->Last();
    // Row 4 is the third line of Y1 below the label row, the same line Body was just moved to, so
    // cell and field can be compared.
    const Variant cell = Dm()->OLEExcel1->Cell(4, end);
    // The application knows "G/通用格式" as its local name of the general format (typed cells have their own).
    EXPECT_EQ(VarToStr(OleGet(cell, "NumberFormatLocal")), "General");
    EXPECT_EQ(VarToStr(OleGet(cell, "Value")), Body()->FieldByName("ML003")->DisplayText());
}

TEST_F(MasterDetailExport, NoClosesTheSpreadsheetApplicationAfterSaving)
{
    OpenAll();
    Script().Answer("No");
    EXPECT_TRUE(ExportToExcel());
    EXPECT_FALSE(Dm()->OLEExcel1->Connected());
    EXPECT_EQ(ExportedFiles(), std::vector<std::filesystem::path>{ExpectedFile()});
}

TEST_F(MasterDetailExport, HeadersWithoutLinesGiveOnlyTheLabelRow)
{
    SeedLevel("X1", 0);
    SeedLevel("X2", 0);
    // The condition keeps the demo levels out; their six lines would otherwise fill the file.
    ASSERT_TRUE(Form().OpenMain(Main(), "YRUMK.MK001 LIKE 'X%'", "MK001"));
    ASSERT_EQ(Main()->RecordCount(), 2);
    WatchRemarks();
    Script().Answer("No");
    EXPECT_TRUE(ExportToXLS());
    // No remark is read, since neither header has a line.
    EXPECT_TRUE(Seen.empty());

    xlsread::FreeXLBook read(ExpectedFile().string());
    ASSERT_TRUE(read.Opened());
    read.Select(0);
    EXPECT_EQ(read.Dimensions().first, 1u);
    EXPECT_EQ(Script().Shown().size(), 1u) << "only the question, no warning";
}

TEST_F(MasterDetailExport, EveryHeaderPacketIsFetchedBeforeTheLinesAreWritten)
{
    // More headers than one packet of the server's record limit holds, one line each.
    for (char letter = 'A'; letter <= 'E'; ++letter) {
        // Five letters with nine digits each give 45 headers, A0 to E8, which all sort before Y1.
        for (char digit = '0'; digit <= '8'; ++digit)
            SeedLevel(std::string{letter, digit}.c_str(), 1);
    }
    OpenAll();
    // This is a precondition: if the list opened complete, the test would not show that the export
    // fetches the rest.
    ASSERT_LT(Main()->RecordCount(), 45 + 2) << "the list starts with one packet";
    Script().Answer("No");
    EXPECT_TRUE(ExportToXLS());

    EXPECT_EQ(Main()->RecordCount(), 45 + 2);
    xlsread::FreeXLBook read(ExpectedFile().string());
    ASSERT_TRUE(read.Opened());
    read.Select(0);
    // The label row, 45 seeded lines and six demo lines make 52 rows.
    EXPECT_EQ(read.Dimensions().first, 1u + 45 + 6);
    EXPECT_EQ(read.Cell(1, 0).Text, "A0");
    // One line per header puts E8, the 45th, in row 45, and Y1 starts right after it.
    EXPECT_EQ(read.Cell(45, 0).Text, "E8");
    EXPECT_EQ(read.Cell(46, 0).Text, "Y1");
}

TEST_F(MasterDetailExport, ComboAndFlagColumnsExportTheTextsTheGridShows)
{
    // The two lines are the ranges 1 to 2 and 3 to 4, both with the stored value A.
    SeedLevel("X1", 2, "A");
    Main()->Close();
    auto* big = TBooleanField::Create(Dm());
    big->SetFieldName("BIG");
    big->SetFieldKind(fkCalculated);
    big->SetDataSet(Body());
    Body()->OnCalcFields = [](TDataSet* lines) {
        // The ends 2 and 4 fall on either side of 3, so the first line gives N and the second Y.
        lines->FieldByName("BIG")->SetAsBoolean(lines->FieldByName("ML003")->AsFloat() > 3);
    };
    auto* combo = TwwDBComboBox::Create(&Form());
    combo->SetName("cboGrade");
    // The shown text stands before the tab and the stored value after it, so A must be exported as
    // the text in front.
    combo->Items()->Add("甲级\tA");
    OpenAll();
    // The form hides the lines' user-defined fields; the screen format shows UDF01 in the grid.
    Body()->FieldByName("UDF01")->SetVisible(true);
    TStringList controls;
    // The entry ties UDF01 to the combo by its component name, so it must match the name set
    // above.
    controls.Add("UDF01;CustomEdit;cboGrade");
    Body()->SetControlType(&controls);
    ASSERT_TRUE(Form().OpenMain(Main(), "YRUMK.MK001 = 'X1'", "MK001"));

    Script().Answer("No");
    EXPECT_TRUE(ExportToXLS());
    {
        xlsread::FreeXLBook read(ExpectedFile().string());
        ASSERT_TRUE(read.Opened());
        read.Select(0);
        // The file reader returns UTF-8, so the expected text is converted; the application's
        // cells below are compared without that.
        EXPECT_EQ(read.Cell(1, Column("UDF01")).Text, Utf8("甲级"));
        EXPECT_EQ(read.Cell(1, Column("BIG")).Text, "N");
        EXPECT_EQ(read.Cell(2, Column("BIG")).Text, "Y");
    }
    // Both exports use the same file name, so the first file is removed before the second export
    // runs.
    std::filesystem::remove(ExpectedFile());

    Script().Answer("Yes");
    EXPECT_TRUE(ExportToExcel());
    EXPECT_EQ(VarToStr(ExcelValue(2, Column("UDF01") + 1)), "甲级");
    // The same two lines lie one row lower here, in rows 2 and 3.
    EXPECT_EQ(VarToStr(ExcelValue(2, Column("BIG") + 1)), "N");
    EXPECT_EQ(VarToStr(ExcelValue(3, Column("BIG") + 1)), "Y");
}

TEST_F(MasterDetailExport, TheProgressWindowStepsOncePerLineOverAllLines)
{
    OpenAll();
    WatchRemarks();
    Script().Answer("No");

    Form().miBodyToExcel2Click(nullptr);

    ASSERT_EQ(Seen.size(), 6u);
    for (Integer i = 0; i < 6; ++i)
        EXPECT_EQ(Seen[size_t(i)], (TProgressSeen{true, i + 1, 6})) << "line " << i + 1;
    ExpectNoProgressWindow();

    // The watch keeps adding to Seen, so without this the second export would bring the count to
    // twelve.
    Seen.clear();
    Form().miBodyToExcelClick(nullptr);
    ASSERT_EQ(Seen.size(), 6u);
    EXPECT_EQ(Seen.back(), (TProgressSeen{true, 6, 6}));
    ExpectNoProgressWindow();
}
