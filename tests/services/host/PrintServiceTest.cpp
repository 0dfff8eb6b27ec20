// The host's print: a print request read back from the database, laid out, written as a PDF file into the client
// folder's print folder and handed to the printer the settings name; the preview; the sign-off's page images from
// the same pages; and what the user is told when a print cannot be done.
#include "HostFixture.h"

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/PathMap.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/User.h"
#include "services/host/FormImages.h"
#include "services/host/PdfFile.h"
#include "services/host/PrintPreview.h"
#include "services/host/PrintService.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What a PDF reader checks first: the header and end, every object where the cross-reference table says it is,
// the page tree's count and the pages themselves.
struct TPdfOutline {
    int Pages = 0;      // page objects
    int TreeCount = -1; // the page tree's /Count
    int Objects = 0;
    bool Valid = false;
};

TPdfOutline ReadPdf(const std::string& pdf)
{
    TPdfOutline outline;
    if (pdf.rfind("%PDF-1.", 0) != 0 || pdf.size() < 6 || pdf.substr(pdf.size() - 6) != "%%EOF\n")
        return outline;
    const std::size_t start = pdf.rfind("startxref\n");
    if (start == std::string::npos)
        return outline;
    const std::size_t xref = std::stoul(pdf.substr(start + 10));
    std::istringstream table(pdf.substr(xref));
    std::string word;
    int first = 0, count = 0;
    table >> word >> first >> count;
    if (word != "xref" || first != 0)
        return outline;
    std::string offset, generation, kind;
    table >> offset >> generation >> kind; // the free head
    for (int n = 1; n < count; ++n) {
        table >> offset >> generation >> kind;
        const std::string head = std::to_string(n) + " 0 obj\n";
        if (kind != "n" || pdf.compare(std::stoul(offset), head.size(), head) != 0)
            return outline;
    }
    outline.Objects = count - 1;
    const std::regex page(R"(/Type /Page )"), tree(R"(/Type /Pages /Kids \[[^\]]*\] /Count (\d+))");
    outline.Pages = int(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
    std::smatch found;
    if (std::regex_search(pdf, found, tree))
        outline.TreeCount = std::stoi(found[1]);
    outline.Valid = pdf.find("trailer\n<< /Size " + std::to_string(count) + " /Root 1 0 R") != std::string::npos;
    return outline;
}

// pdfinfo's page count when poppler's tools are installed; -1 without them.
int PdfInfoPages(const std::filesystem::path& file)
{
    if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0)
        return -1;
    const std::string out = file.string() + ".info";
    if (std::system(("pdfinfo '" + file.string() + "' > '" + out + "' 2>&1").c_str()) != 0)
        return 0;
    std::smatch pages;
    const std::string info = ReadBytes(out);
    return std::regex_search(info, pages, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(pages[1]) : 0;
}

class PrintTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        if (IsSkipped())
            return;
        ScriptedUser()->Clear();
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override
    {
        setenv("PATH", m_path.c_str(), 1);
        HostTest::TearDown();
    }

    // ExecWork as the document form's print sends it; answers the host's answer.
    Integer Print(const std::vector<Variant>& keys, bool preview = false, const AnsiString& format = "标准格式")
    {
        std::vector<Variant> params{preview};
        params.insert(params.end(), keys.begin(), keys.end());
        Variant who = VarArrayOf({DemoUserID, DemoCompanyID, LevelProgramID, 0});
        Variant none, mode = 0, result;
        Variant options = VarArrayOf({6, 0, VarArrayOf(params), format});
        return OleCall(Host(), "ExecWork", {ByRef(who), ByRef(none), ByRef(options), ByRef(mode), ByRef(result)})
            .AsInteger();
    }

    static std::filesystem::path PrintFolder() { return MapPath(ClientFolder() + "Print\\"); }
    static std::vector<std::filesystem::path> Printed()
    {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(PrintFolder(), error))
            files.push_back(entry.path());
        return files;
    }
    static void SetPrinter(const AnsiString& printer)
    {
        TIniFile(ClientFolder() + "TarvenorC.ini").WriteString("Print", "Printer", printer);
    }
    // A fake lp first on PATH: it writes its arguments, one a line, to lp.args beside it, and ends with status.
    std::filesystem::path FakeLp(int status, const std::string& says = "")
    {
        const std::filesystem::path folder = std::filesystem::path(MapPath(ClientFolder())) / "fakebin";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "lp") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                     << (folder / "lp.args").string() << "'\necho '" << says << "' >&2\nexit "
                                     << status << "\n";
        chmod((folder / "lp").c_str(), 0755);
        setenv("PATH", (folder.string() + ":" + m_path).c_str(), 1);
        return folder / "lp.args";
    }
    static void AddLines(int count)
    {
        std::string sql;
        for (int i = 0; i < count; ++i)
            sql += "INSERT INTO YRUML (ML001, ML002, ML003, ML004, ML005, COMPANY, FLAG) VALUES ('Y1', " +
                   std::to_string(1000 + 2 * i) + ", " + std::to_string(1001 + 2 * i) + ", '[N]', '行 " +
                   std::to_string(i) + "', 'KYUcbk98', 1);";
        CompanyExec(sql);
    }
    AnsiString LogLine(const AnsiString& prefix) const
    {
        for (const AnsiString& line : Log())
            if (line.rfind(prefix, 0) == 0)
                return line;
        return {};
    }

private:
    std::string m_path;
};

TEST_F(PrintTest, PrintWritesAValidPdfOfTheDocumentIntoThePrintFolder)
{
    EXPECT_EQ(Print({"Y1"}), 0) << "the answer stays the one every call gets";
    const auto files = Printed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".pdf");
    EXPECT_EQ(files[0].filename().string().rfind("YRUK27_Y1_", 0), 0u) << files[0];
    const TPdfOutline pdf = ReadPdf(ReadBytes(files[0]));
    EXPECT_TRUE(pdf.Valid);
    EXPECT_EQ(pdf.Pages, 1);
    EXPECT_EQ(pdf.TreeCount, 1);
    EXPECT_EQ(pdf.Objects, 3 + 3 * pdf.Pages);
    if (const int info = PdfInfoPages(files[0]); info >= 0) {
        EXPECT_EQ(info, 1) << "pdfinfo reads it";
    }
    const AnsiString logged = LogLine("Print program=");
    EXPECT_NE(logged.find("Print program=YRUK27 keys=[\"Y1\"] format=\"标准格式\" pages=1 "
                          "file=\"C:\\\\VKT\\\\Client\\\\Print\\\\YRUK27_Y1_"),
              AnsiString::npos)
        << logged;
    EXPECT_TRUE(ScriptedUser()->Shown().empty()) << ScriptedUser()->LastText();
}

TEST_F(PrintTest, TheDocumentIsReadWithItsCaptionHeaderLinesAndFormat)
{
    TPrintTarget target{DemoUserID, DemoCompanyID, LevelProgramID, {"Y1"}, "简易格式"};
    const TPrintedDocument document = ReadPrintedDocument(Object().Services().Database(), target);
    EXPECT_EQ(document.Title, "检验水平维护");
    EXPECT_EQ(document.Format, "简易格式");
    ASSERT_EQ(document.Header.size(), 2u);
    EXPECT_EQ(document.Header[0].Label, "检验水平");
    EXPECT_EQ(document.Header[0].Value, "Y1");
    EXPECT_EQ(document.Columns, (std::vector<AnsiString>{"起始批量", "截止批量", "计算公式", "备注"}));
    ASSERT_EQ(document.Lines.size(), 3u);
    EXPECT_EQ(document.Lines[1], (std::vector<AnsiString>{"4", "300", "SQRT([N] ) + 1", "√N+1 件取样"}));
}

TEST_F(PrintTest, LinesThatDoNotFitContinueOnMorePagesOfThePdfAndTheSignOffImages)
{
    const int perPage = LinesPerPage(2);
    AddLines(perPage + 5); // with the three lines of Y1: two pages
    Print({"Y1"});
    const auto files = Printed();
    ASSERT_EQ(files.size(), 1u);
    const TPdfOutline pdf = ReadPdf(ReadBytes(files[0]));
    EXPECT_TRUE(pdf.Valid);
    EXPECT_EQ(pdf.Pages, 2);
    EXPECT_EQ(pdf.TreeCount, 2);
    if (const int info = PdfInfoPages(files[0]); info >= 0) {
        EXPECT_EQ(info, 2);
    }

    const std::filesystem::path images = std::filesystem::path(MapPath(ClientFolder())) / "c_temp";
    std::filesystem::create_directories(images);
    TFormImageRequest request{{DemoUserID, DemoCompanyID, LevelProgramID, {"Y1"}, ""}, 2,
                              ClientFolder() + "c_temp\\Y1"};
    EXPECT_EQ(RenderFormImages(Object().Services().Database(), request), 2);
    for (const char* name : {"Y1#1.GIF", "Y1#2.GIF"})
        EXPECT_EQ(ReadBytes(images / name).substr(0, 6), "GIF89a") << name;
    request.Target.KeyValues = {"Y9"};
    EXPECT_EQ(RenderFormImages(Object().Services().Database(), request), -7) << "no document, no pages";
}

TEST_F(PrintTest, APrinterSettingHandsTheFileToLpAsItsOwnArguments)
{
    const AnsiString printer = "office 2; rm -rf $HOME";
    SetPrinter(printer);
    const std::filesystem::path args = FakeLp(0);
    Print({"Y2"});
    const auto files = Printed();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadBytes(args), "-d\n" + std::string(printer) + "\n" + files[0].string() + "\n");
    EXPECT_NE(LogLine("Print printer=").find("office 2"), AnsiString::npos);
    EXPECT_EQ(PrinterCommand("p", "/x.pdf"), (std::vector<std::string>{"lp", "-d", "p", "/x.pdf"}));
}

TEST_F(PrintTest, AFailingPrinterKeepsTheFileAndSaysWhy)
{
    SetPrinter("nowhere");
    FakeLp(1, "lp: The printer or class does not exist.");
    Print({"Y1"});
    EXPECT_EQ(Printed().size(), 1u) << "the file stays";
    ASSERT_EQ(ScriptedUser()->Shown().size(), 1u);
    const AnsiString said = ScriptedUser()->Shown()[0].Text;
    EXPECT_NE(said.find("nowhere"), AnsiString::npos) << said;
    EXPECT_NE(said.find("The printer or class does not exist."), AnsiString::npos) << said;
    EXPECT_EQ(ScriptedUser()->Shown()[0].Icon, TShownIcon::Error);
    EXPECT_NE(LogLine("Print error: "), "");
}

TEST_F(PrintTest, APrintThatCannotBeDoneSaysWhyAndWritesNothing)
{
    struct TCase {
        const char* What;
        std::function<void()> Prepare;
        std::vector<Variant> Keys;
        const char* Said;
    };
    const TCase cases[] = {
        {"no such document", [] {}, {"Y9"}, "找不到要打印的单据 [Y9]"},
        {"keys of another document kind", [] {}, {"Y1", "2"}, "键值"},
        {"an unwritable print folder",
         [] { std::ofstream(MapPath(ClientFolder() + "Print")) << "a file where the folder goes"; },
         {"Y1"},
         "无法建立打印文件夹"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        ScriptedUser()->Clear();
        c.Prepare();
        EXPECT_EQ(Print(c.Keys), 0);
        std::error_code error;
        EXPECT_FALSE(std::filesystem::is_directory(PrintFolder(), error) && !Printed().empty());
        ASSERT_EQ(ScriptedUser()->Shown().size(), 1u);
        EXPECT_NE(ScriptedUser()->Shown()[0].Text.find(c.Said), AnsiString::npos) << ScriptedUser()->Shown()[0].Text;
    }
}

TEST_F(PrintTest, ThePreviewShowsThePagesAndPrintsFromThem)
{
    AddLines(LinesPerPage(2));
    TPrintService& service = Object().PrintService();
    service.OnPreview = [&service](TPrintJob& job) { ShowPrintPreview(job, service); };
    AnsiString pages;
    ScriptedUser()->Act([&](TCustomForm& form) {
        auto* label = dynamic_cast<TLabel*>(form.FindComponent("lblPage"));
        auto* prior = dynamic_cast<TButton*>(form.FindComponent("btnPrior"));
        pages = label->Caption() + (prior->Enabled() ? " prior" : "");
        ClickControl(dynamic_cast<TControl*>(form.FindComponent("btnNext")));
        pages += " | " + label->Caption() + (prior->Enabled() ? " prior" : "");
        EXPECT_TRUE(Printed().empty()) << "a preview prints only when asked";
        ClickControl(dynamic_cast<TControl*>(form.FindComponent("btnPrint")));
        EXPECT_EQ(label->Caption().rfind("已打印: YRUK27_Y1_", 0), 0u) << label->Caption();
        EXPECT_EQ(label->Hint().rfind("C:\\VKT\\Client\\Print\\YRUK27_Y1_", 0), 0u) << label->Hint();
        ClickControl(dynamic_cast<TControl*>(form.FindComponent("btnClose")));
    });
    Print({"Y1"}, true);
    EXPECT_EQ(pages, "第 1 页 / 共 2 页 | 第 2 页 / 共 2 页 prior");
    ASSERT_EQ(Printed().size(), 1u);
    EXPECT_EQ(ReadPdf(ReadBytes(Printed()[0])).Pages, 2);
    EXPECT_NE(LogLine("Print preview program=YRUK27 keys=[\"Y1\"] pages=2"), "");
    ASSERT_FALSE(ScriptedUser()->Shown().empty());
    EXPECT_EQ(ScriptedUser()->Shown()[0].Kind, TShownKind::ModalForm);
}

} // namespace
