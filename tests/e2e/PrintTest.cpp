// Printing from the window: the print command and the preview reach the host, which writes the current level's
// PDF file into the client folder's print folder; the preview shows the pages and prints them from its button.
#include "e2e/ModuleSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class PrintFromTheWindow : public ModuleSession {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which reads the flag when it makes the root; the script needs
        // level Y1 to print.
        WithDemoLevels = true;
        ModuleSession::SetUp();
    }

    std::vector<std::filesystem::path> Printed() const
    {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        // With the error code a missing folder yields an empty list instead of an exception, so a
        // run that printed nothing fails on the file count.
        for (const auto& entry : std::filesystem::directory_iterator(Root() / "drives/c/VKT/Client/Print", error))
            files.push_back(entry.path());
        return files;
    }
};

TEST_F(PrintFromTheWindow, PrintAndThePreviewsPrintWriteTheLevelsPdf)
{
    // miPrint prints at once and gives the first file. The in-dialog steps stand before the click
    // that opens their dialog: they act in the preview that miPreview brings up, printing the
    // second file there and closing it.
    const TSessionRun run = Run(R"(click miPrint
in-dialog click btnPrint
in-dialog click btnClose
click miPreview
close
)",
                                "print");
    const std::string all = Joined(run.Lines);
    EXPECT_EQ(run.ExitCode, 0) << all;
    std::vector<std::string> printed;
    // The preview's own line starts with "Print preview" and does not match this prefix, so the
    // two lines expected are real prints.
    for (const std::string& line : run.Lines)
        if (line.rfind("Print program=YRUK27 keys=[\"Y1\"]", 0) == 0)
            printed.push_back(line);
    EXPECT_EQ(printed.size(), 2u) << all;
    EXPECT_NE(FirstLineStarting(run.Lines, "Print preview program=YRUK27 keys=[\"Y1\"] pages=1"), "") << all;
    const std::string caption = reinterpret_cast<const char*>(u8"打印预览 - 检验水平维护");
    EXPECT_NE(FirstLineStarting(run.Lines, "dialog open class=TForm caption=\"" + caption + "\""), "") << all;
    EXPECT_EQ(FirstLineStarting(run.Lines, "msgbox"), "") << all;
    EXPECT_EQ(FirstLineStarting(run.Lines, "Print error"), "") << all;

    const auto files = Printed();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) {
        EXPECT_EQ(file.filename().string().rfind("YRUK27_Y1_", 0), 0u) << file;
        std::ifstream in(file, std::ios::binary);
        // Filled with zeros, so a file shorter than eight bytes fails the comparison.
        std::string head(8, '\0');
        in.read(head.data(), 8);
        EXPECT_EQ(head, "%PDF-1.4");
    }
}

} // namespace
