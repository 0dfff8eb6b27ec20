// Exports of a dataset: the native .xls file read back with libfreexl, and the typed and display-text exports
// through the "Excel.Application" stand-in, read back through automation and from the saved file.
#include "SingleWorld.h"
#include "services/excel/XlsReadBack.h"

#include "framework/query/OleExcel.h"
#include "platform/com/ComObj.h"
#include "platform/com/ComServ.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/rtl/FileUtils.h"

#include <regex>

namespace {

// A display text that cannot be produced, as a broken field handler gives.
struct TBrokenText : public TObject {
    // The exception comes out of the text request itself, so the export meets it in the middle of
    // writing a row.
    void GetText(TField*, AnsiString&, bool) { throw Exception("no text"); }
};

// Fixture for three ways of exporting one dataset: the native file, typed cells and display texts.
// Tests queue the answer to the closing question before they start an export, because the question
// is asked inside the call. They then read the result back from the saved file.
class Exports : public SingleModuleTest {
protected:
    void SetUp() override
    {
        SingleModuleTest::SetUp();
        RegisterClassLibrary(ExcelApplicationProgID, "{6F1C2D84-9A3B-4E57-8C20-5B7D1E9A4F36}",
                             std::string(YR_BINARY_DIR) + "/bin/libexcelapp.so");
        // The form owns the combo box, so the module can find it by the name in the control list.
        // Y1 has an item text and Z9 has none, which covers both outcomes.
        auto* combo = TwwDBComboBox::Create(&Owner());
        combo->SetName("cboMK001");
        combo->Items()->Add("Y1.化学及一般药\tY1");
        TStringList lines;
        lines.Add("MK001;CustomEdit;cboMK001");
        dm->cdsMain->SetControlType(&lines);
    }

    // Five visible columns and a hidden one, with fields added before the dataset is created. It
    // is not part of SetUp because some tests need other columns or a closed dataset.
    void CreateTable()
    {
        AddSingleField<TStringField>(Main(), dm, "MK001", 6)->SetDisplayLabel("水准");
        AddSingleField<TStringField>(Main(), dm, "MK002", 20)->SetDisplayLabel("名称");
        AddSingleField<TFloatField>(Main(), dm, "MK003")->SetDisplayLabel("批量");
        AddSingleField<TIntegerField>(Main(), dm, "MK006")->SetDisplayLabel("样本");
        AddSingleField<TBooleanField>(Main(), dm, "MK007")->SetDisplayLabel("有效");
        AddSingleField<TStringField>(Main(), dm, "HIDDEN", 4)->SetVisible(false);
        Main()->CreateDataSet();
        AddRow("Y1", "一般", 1234.5, 8, true);
        AddRow("Z9", "特殊", -0.25, 13, false);
    }

    void AddRow(const char* level, const char* name, double lot, Integer sample, bool valid)
    {
        Main()->Append();
        Main()->FieldByName("MK001")->SetAsString(level);
        Main()->FieldByName("MK002")->SetAsString(name);
        Main()->FieldByName("MK003")->SetAsFloat(lot);
        Main()->FieldByName("MK006")->SetAsInteger(sample);
        Main()->FieldByName("MK007")->SetAsBoolean(valid);
        // The hidden column gets a value so that leaving it out must come from its visibility, not
        // from being empty.
        Main()->FieldByName("HIDDEN")->SetAsString("x");
        Main()->Post();
    }

    // The reader returns cell texts as UTF-8, so expected wide literals are converted before
    // comparing.
    static std::string Utf8(const char16_t* text) { return WideToUtf8(text); }
};

} // namespace

TEST_F(Exports, TheNativeFileHoldsLabelsNumbersFlagsAndComboTexts)
{
    CreateTable();
    // Starts on the last row, away from where a scan would begin, so that a restored position can
    // be told from an untouched one.
    Main()->Last();
    const TDateTime before = Now();
    Script().Answer("No");
    EXPECT_TRUE(dm->ExportToXLSFile(Main()));

    EXPECT_EQ(Trim(Main()->FieldByName("MK001")->AsString()), "Z9") << "the position is restored";
    EXPECT_FALSE(Owner().ProgressOpen);
    EXPECT_EQ(Owner().ProgressCaption, "查询结果转 Excel 文件进度");
    // Two records give a maximum of 2 and two steps; the label row is not counted.
    EXPECT_EQ(Owner().ProgressMax, 2);
    EXPECT_EQ(Owner().Steps, 2);
    ASSERT_FALSE(Script().Shown().empty());
    EXPECT_EQ(Script().Shown().back().Icon, TShownIcon::Confirmation);

    const auto files = ExportedFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("YRUK27_[0-9]{14}\\.xls"))) << name;
    // "YRUK27_" takes seven characters and the stamp the next 14. Stamps of equal width sort as
    // text in time order, so this proves the stamp is not older than the start of the export.
    EXPECT_GE(name.substr(7, 14), std::string(FormatDateTime("yyyymmddhhnnss", before)));
    // The message shows the Windows-style path, while the test opens the same file through its
    // path on this machine.
    EXPECT_NE(Script().Shown().back().Text.find("C:\\Erp\\c_data\\VK\\" + AnsiString(name)), AnsiString::npos);

    xlsread::FreeXLBook read(files[0].string());
    ASSERT_TRUE(read.Opened());
    read.Select(0);
    // Three rows are the labels plus two records, and five columns show that HIDDEN is left out.
    EXPECT_EQ(read.Dimensions(), (std::pair<unsigned, unsigned>{3, 5}));
    const char16_t* labels[] = {u"水准", u"名称", u"批量", u"样本", u"有效"};
    for (unsigned short c = 0; c < 5; ++c)
        EXPECT_EQ(read.Cell(0, c).Text, Utf8(labels[c])) << c;
    EXPECT_EQ(read.Cell(1, 0).Text, Utf8(u"Y1.化学及一般药"));
    EXPECT_EQ(read.Cell(1, 1).Text, Utf8(u"一般"));
    EXPECT_EQ(read.Cell(1, 2).Type, FREEXL_CELL_DOUBLE);
    EXPECT_EQ(read.Cell(1, 2).Number, 1234.5);
    // The number may be stored as an integer or a double cell, so the check merely rules out text.
    EXPECT_NE(read.Cell(1, 3).Type, FREEXL_CELL_TEXT);
    EXPECT_EQ(read.Cell(1, 3).Number, 8);
    EXPECT_EQ(read.Cell(1, 4).Text, "Y");
    // Without a matching combo item the stored value is written as it is.
    EXPECT_EQ(read.Cell(2, 0).Text, "Z9");
    EXPECT_EQ(read.Cell(2, 2).Number, -0.25);
    EXPECT_EQ(read.Cell(2, 4).Text, "N");
}

TEST_F(Exports, ExportsInTheSameSecondEachKeepTheirOwnFile)
{
    CreateTable();
    // File names carry a stamp to the second, so a stopped clock makes all four exports ask for
    // the same name.
    SetClockForTesting(EncodeDateTime(2024, 3, 5, 14, 30, 15, 0));
    for (Integer i = 0; i < 3; ++i) {
        Script().Answer("No");
        EXPECT_TRUE(dm->ExportToXLSFile(Main()));
    }
    Script().Answer("No");
    // The automation export takes its name from the same series as the native one, hence _4 after
    // _2 and _3.
    EXPECT_TRUE(dm->ExportToExcel(Main(), true));
    // The clock setting lives outside the fixture, so it has to be put back before other tests use
    // the time.
    ResetClockForTesting();
    std::vector<std::string> names;
    for (const auto& file : ExportedFiles())
        names.push_back(file.filename().string());
    // Directory order is not fixed. After sorting, the name without a suffix comes first, because
    // a dot sorts before an underscore.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"YRUK27_20240305143015.xls", "YRUK27_20240305143015_2.xls",
                                               "YRUK27_20240305143015_3.xls", "YRUK27_20240305143015_4.xls"}));
}

// Covers a dataset that has fields but is closed, then one that is open without rows. Both count
// as success, yet leave no file and show no message.
TEST_F(Exports, ClosedOrEmptyDataSetsExportNothingAndShowNothing)
{
    AddSingleField<TStringField>(Main(), dm, "MK001", 6);
    EXPECT_TRUE(dm->ExportToXLSFile(Main()));
    EXPECT_TRUE(dm->ExportToExcel(Main(), true));
    Main()->CreateDataSet();
    EXPECT_TRUE(dm->ExportToXLSFile(Main()));
    EXPECT_TRUE(dm->ExportToExcelText(Main()));
    EXPECT_TRUE(Script().Shown().empty());
    EXPECT_TRUE(ExportedFiles().empty());
}

TEST_F(Exports, TheTypedExportWritesEveryKindAndMarksFailedCells)
{
    AddSingleField<TStringField>(Main(), dm, "MK001", 6)->SetDisplayLabel("水准");
    // No label is set here, so the heading in the file falls back to the field name MK006.
    AddSingleField<TIntegerField>(Main(), dm, "MK006");
    AddSingleField<TFloatField>(Main(), dm, "QTY");
    AddSingleField<TFloatField>(Main(), dm, "RATE");
    AddSingleField<TDateTimeField>(Main(), dm, "MK010");
    AddSingleField<TMemoField>(Main(), dm, "MK011");
    AddSingleField<TLargeintField>(Main(), dm, "MK012");
    AddSingleField<TStringField>(Main(), dm, "BROKEN", 4);
    Main()->CreateDataSet();
    TBrokenText broken;
    // Attached after the dataset is created and before the export; the local handler object must
    // outlive that call.
    Main()->FieldByName("BROKEN")->OnGetText = Method(&broken, &TBrokenText::GetText);
    // QTY is listed with two decimals and RATE is not, which gives the two number formats checked
    // below.
    dm->SetDecimalFieldList(2, "cdsMain:QTY");
    Main()->Append();
    Main()->FieldByName("MK001")->SetAsString("Y1");
    Main()->FieldByName("MK006")->SetAsInteger(300);
    Main()->FieldByName("QTY")->SetAsFloat(1234.5);
    Main()->FieldByName("RATE")->SetAsFloat(0.125);
    Main()->FieldByName("MK010")->SetAsDateTime(EncodeDate(2026, 12, 17));
    Main()->FieldByName("MK011")->SetAsString("备注");
    // Nine billion does not fit in 32 bits, so a narrowing on the way to the cell would show.
    Main()->FieldByName("MK012")->SetAsFloat(9000000000.0);
    Main()->Post();

    // Yes keeps the application open and connected, which the cell checks through automation below
    // depend on.
    Script().Answer("Yes");
    EXPECT_TRUE(dm->ExportToExcel(Main(), true));
    TOLEExcel* excel = dm->OLEExcel1;
    ASSERT_TRUE(excel->Connected());
    EXPECT_TRUE(excel->Visible());
    // Automation counts rows and columns from 1 and the file reader from 0, so value(2, 3) and
    // read.Cell(1, 2) are the same QTY cell.
    const auto value = [&](Integer r, Integer c) { return OleGet(excel->Cell(r, c), "Value"); };
    const auto format = [&](Integer r, Integer c) { return VarToStr(OleGet(excel->Cell(r, c), "NumberFormatLocal")); };
    EXPECT_EQ(VarToStr(value(1, 1)), "水准");
    EXPECT_EQ(VarToStr(value(1, 2)), "MK006");
    EXPECT_EQ(VarToStr(value(2, 1)), "Y1.化学及一般药");
    EXPECT_EQ(value(2, 2).AsInteger(), 300);
    EXPECT_DOUBLE_EQ(value(2, 3).AsDouble(), 1234.5);
    EXPECT_EQ(format(2, 3), "#,##0.00_ ");
    EXPECT_DOUBLE_EQ(value(2, 4).AsDouble(), 0.125);
    EXPECT_EQ(format(2, 4), "#,##0.0000000_ ") << "a float in no decimal kind takes 7 decimals";
    EXPECT_FALSE(VarToStr(value(2, 5)).empty()) << "date and time values are written";
    EXPECT_EQ(VarToStr(value(2, 6)), "备注");
    EXPECT_DOUBLE_EQ(value(2, 7).AsDouble(), 9000000000.0);
    // A failing text costs just its own cell: it is marked in red, the other columns keep their
    // values and the export still reports success.
    EXPECT_EQ(VarToStr(value(2, 8)), "Error!");
    EXPECT_EQ(OleGet(OleGet(excel->Cell(2, 8), "Font"), "ColorIndex").AsInteger(), 3);

    const auto files = ExportedFiles();
    ASSERT_EQ(files.size(), 1u);
    xlsread::FreeXLBook read(files[0].string());
    ASSERT_TRUE(read.Opened());
    EXPECT_EQ(read.SheetName(0), "YRUK27");
    read.Select(0);
    EXPECT_EQ(read.Cell(0, 0).Text, Utf8(u"水准"));
    EXPECT_EQ(read.Cell(1, 2).Number, 1234.5);
    EXPECT_EQ(read.Cell(1, 7).Text, "Error!");
    // Number formats and font colours are read separately, to show that they reached the saved
    // file and not just the open application.
    const xlsread::StyleReader styles(files[0].string());
    EXPECT_EQ(styles.Style(0, 1, 2).Format, u"#,##0.00_ ");
    EXPECT_EQ(styles.Style(0, 1, 7).FontRGB, 0xFF0000u);
    // Ends the connection that the answer Yes left open.
    excel->Connect(false);
}

// Answering No disconnects the application, so the result can be checked in the saved file alone.
TEST_F(Exports, TheTextExportWritesDisplayTextsAndNoClosesTheApplication)
{
    CreateTable();
    Script().Answer("No");
    EXPECT_TRUE(dm->ExportToExcelText(Main()));
    EXPECT_FALSE(dm->OLEExcel1->Connected());
    EXPECT_NE(Script().Shown().back().Text.find("是否打开文档?"), AnsiString::npos);
    const auto files = ExportedFiles();
    ASSERT_EQ(files.size(), 1u);
    xlsread::FreeXLBook read(files[0].string());
    ASSERT_TRUE(read.Opened());
    read.Select(0);
    EXPECT_EQ(read.Cell(1, 0).Text, Utf8(u"Y1.化学及一般药"));
    // Here the same 1234.5 is stored as text in its display form, unlike the double cell that the
    // native export writes.
    EXPECT_NE(read.Cell(1, 2).Type, FREEXL_CELL_DOUBLE);
    EXPECT_EQ(read.Cell(1, 2).Text, "1234.5");
    EXPECT_EQ(read.Cell(1, 4).Text, "Y");
}
