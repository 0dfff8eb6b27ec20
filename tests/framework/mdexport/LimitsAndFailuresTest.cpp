// The row limit of the body exports, and what the user is told when nothing can be exported, the spreadsheet
// application does not start, the folder or the file cannot be written or a line cannot be read.
#include "MasterDetailExportWorld.h"

#include "platform/com/ComServ.h"
#include "platform/rtl/FileUtils.h"

#include <fstream>

namespace {

// The text holds both the total and the limit, so it fits only the line counts LongExport seeds;
// other counts there need another text here.
const AnsiString kLimitWarning = "记录数超出65535条(共：70000条),系统将只输出前65535条记录！";

} // namespace

// 70000 lines in all: X1 40000 and X2 29994 before the demo levels' six.
class LongExport : public MasterDetailExport {
protected:
    void SetUp() override
    {
        MasterDetailExport::SetUp();
        // Both levels are seeded before OpenAll, so the list it opens already holds them.
        SeedLevel("X1", 40000);
        SeedLevel("X2", 29994);
        OpenAll();
        // Two columns remain, the header key MK001 and ML002, and the dimensions checked below
        // count on that.
        ShowOnlyLineFields({"ML002"});
    }

    // The shown texts, in order.
    static std::vector<AnsiString> ShownTexts()
    {
        std::vector<AnsiString> texts;
        for (const TShown& shown : Script().Shown())
            texts.push_back(shown.Text);
        return texts;
    }

    // The file holds the label row and the first 65535 lines: all of X1, then X2 up to its line 25535.
    void ExpectFirstLinesOnly()
    {
        xlsread::FreeXLBook read(ExpectedFile().string());
        ASSERT_TRUE(read.Opened());
        read.Select(0);
        // 65535 lines and the label row make 65536 rows, indexed 0 to 65535.
        EXPECT_EQ(read.Dimensions(), (std::pair<unsigned, unsigned>{65536, 2}));
        EXPECT_EQ(read.Cell(40000, 0).Text, "X1");
        // The labels take row 0, so row n holds line n. Row 40000 is the last line of X1, and
        // SeedLevel starts line i at 2i-1, here 79999.
        EXPECT_EQ(read.Cell(40000, 1).Number, 2 * 40000 - 1);
        EXPECT_EQ(read.Cell(65535, 0).Text, "X2");
        // After X1, 65535 - 40000 = 25535 lines of X2 still fit; the last of them starts at 51069.
        EXPECT_EQ(read.Cell(65535, 1).Number, 2 * 25535 - 1);
    }
};

TEST_F(LongExport, TheNativeFileStopsAtTheLimitAfterAWarning)
{
    // The answers follow the order of the messages: OK to the limit warning, then No to the
    // question whether to open the file.
    Script().Answer("OK").Answer("No");
    EXPECT_TRUE(ExportToXLS());

    const std::vector<AnsiString> texts = ShownTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], kLimitWarning);
    EXPECT_EQ(Script().Shown()[0].Icon, TShownIcon::Warning);
    ExpectFirstLinesOnly();
}

TEST_F(LongExport, TheSpreadsheetApplicationStopsAtTheLimitAfterAWarning)
{
    Script().Answer("OK").Answer("No");
    EXPECT_TRUE(ExportToExcel());

    const std::vector<AnsiString> texts = ShownTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], kLimitWarning);
    // Both exports write to the same expected path, so one check serves the two.
    ExpectFirstLinesOnly();
}

TEST_F(MasterDetailExport, NothingIsExportedFromAClosedOrEmptyList)
{
    Main()->Close();
    // Each pass begins with the list closed and closes it again at its end, so the second export
    // meets the same two states.
    for (const bool native : {true, false}) {
        // The result is true although nothing is written; only the checks after the loop show that
        // no message, file or connection came of it.
        EXPECT_TRUE(native ? ExportToXLS() : ExportToExcel()) << "closed";
        ASSERT_TRUE(Form().OpenMain(Main(), "YRUMK.MK001 = 'ZZ'", "MK001"));
        EXPECT_TRUE(native ? ExportToXLS() : ExportToExcel()) << "empty";
        Main()->Close();
    }
    EXPECT_TRUE(Script().Shown().empty());
    EXPECT_TRUE(ExportedFiles().empty());
    EXPECT_FALSE(Dm()->OLEExcel1->Connected());
}

TEST_F(MasterDetailExport, ASpreadsheetApplicationThatDoesNotStartOnlyWarns)
{
    // The class goes before the export first asks for the application, so creating it fails.
    UnregisterClassLibrary(ExcelApplicationProgID);
    OpenAll();
    WatchRemarks();

    Form().miBodyToExcelClick(nullptr);

    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(Script().Shown()[0].Text, "创建新的 EXCEL 文件");
    EXPECT_EQ(Script().Shown()[0].Icon, TShownIcon::Warning);
    EXPECT_TRUE(Seen.empty()) << "no line is read";
    EXPECT_TRUE(ExportedFiles().empty());
    ExpectNoProgressWindow();
}

TEST_F(MasterDetailExport, AFolderThatCannotBeCreatedIsNamedInAWarning)
{
    // A file where the c_data folder should be.
    std::filesystem::create_directories(MapPath("C:\\Erp"));
    // A plain file of that name keeps the folder from being created below the client path the
    // fixture sets.
    std::ofstream(MapPath("C:\\Erp\\c_data")) << "in the way";
    OpenAll();
    const AnsiString folder = Dm()->ExportFolder();

    // A missing folder still returns true; the warning alone tells the user.
    EXPECT_TRUE(ExportToXLS());
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(Script().Shown()[0].Text, "创建目录：" + folder + " 失败!");

    // The messages are cleared so that the count of one below belongs to the second export alone.
    Script().Clear();
    EXPECT_TRUE(ExportToExcel());
    ASSERT_EQ(Script().Shown().size(), 1u);
    // The two exports word this differently: here there is no colon and no space around the
    // folder.
    EXPECT_EQ(Script().Shown()[0].Text, "创建目录" + folder + "失败!");
    EXPECT_EQ(Script().Shown()[0].Icon, TShownIcon::Warning);
}

TEST_F(MasterDetailExport, AFileThatCannotBeWrittenIsNamedInTheMessage)
{
    // A folder where the file should be.
    std::filesystem::create_directories(ExpectedFile());
    OpenAll();
    Locate("Y2");
    WatchRemarks();

    // Unlike the folder failure, a file that cannot be created makes the native export return
    // false.
    EXPECT_FALSE(ExportToXLS());
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(Script().Shown()[0].Text, "create file: " + ExpectedFileName() + "  failed!");
    EXPECT_TRUE(Seen.empty()) << "no line is read";
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y2");

    Script().Clear();
    // The spreadsheet export fails only when saving, after all six lines were read, and still
    // returns true.
    EXPECT_TRUE(ExportToExcel());
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(Script().Shown()[0].Text, "保存为----> " + ExpectedFileName() + " 失败!");
    EXPECT_EQ(Script().Shown()[0].Icon, TShownIcon::Warning);
    EXPECT_EQ(Seen.size(), 6u);
}

TEST_F(MasterDetailExport, AnUnreadableCellOfTheSpreadsheetExportIsMarkedAndTheRowsGoOn)
{
    OpenAll();
    // The second line's remark fails. That is the second line of Y1, in sheet row 3, because the
    // labels take row 1.
    WatchRemarks(2);
    Script().Answer("Yes");

    EXPECT_TRUE(ExportToExcel());

    // Column counts from 0 and the application's cells from 1.
    const Integer remark = Column("ML005") + 1;
    EXPECT_EQ(VarToStr(ExcelValue(3, remark)), "Error!");
    EXPECT_EQ(OleGet(OleGet(Dm()->OLEExcel1->Cell(3, remark), "Font"), "ColorIndex").AsInteger(), 3);
    // Row 7 is the last one: the label row and six lines.
    EXPECT_EQ(VarToStr(ExcelValue(7, 1)), "Y2") << "the rows after it are written";
    EXPECT_EQ(Seen.size(), 6u);
}

TEST_F(MasterDetailExport, AnUnreadableLineStopsTheNativeExportAndGivesEverythingBack)
{
    OpenAll();
    Locate("Y2");
    // The last line is chosen so that a list merely left on its first line would not pass for a
    // restored position.
    Body()->Last();
    const double line = Body()->FieldByName("ML002")->AsFloat();
    WatchRemarks(2);

    // The native export lets the exception through, so what follows checks that positions,
    // controls and progress window were restored on the way out.
    EXPECT_THROW(ExportToXLS(), Exception);

    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y2");
    EXPECT_EQ(Body()->FieldByName("ML002")->AsFloat(), line);
    EXPECT_FALSE(Main()->ControlsDisabled());
    EXPECT_FALSE(Body()->ControlsDisabled());
    ExpectNoProgressWindow();
    EXPECT_TRUE(Script().Shown().empty()) << "the failure reaches the caller, no question is asked";

    // The next export runs to the end.
    WatchRemarks();
    // This watch has no failing line, so the export reaches its question again and needs an
    // answer.
    Script().Answer("No");
    EXPECT_TRUE(ExportToXLS());
}
