// A level copied as a person does it in the module's window: the flow menu's copy command, the source level on the
// wizard's first page, the new level's code on its second, and a save; the company database then holds the new
// level with the source's ranges, formulas and remarks.
#include "e2e/ModuleSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The window opens on Y1; Y2 is the next level. The wizard's source page starts with the current level, so Enter
// goes to its OK button and Enter clicks it; on the destination page the new level's code replaces the default.
const char* const kCopyLevel = R"script(click btnNext
in-dialog snapshot wizard-source.png
in-dialog key Enter
in-dialog key Enter
in-dialog key Home
in-dialog key Shift+End
in-dialog type X3
in-dialog snapshot wizard-dest.png
in-dialog key Enter
in-dialog key Enter
click mnuCopy
snapshot copied.png
click btnOK
click btnCancel
close
)script";

class LevelCopy : public ModuleSession {
protected:
    LevelCopy() { WithDemoLevels = true; }
};

} // namespace

TEST_F(LevelCopy, LevelY2IsCopiedIntoANewLevelX3WithItsThreeRanges)
{
    const TSessionRun run = Run(kCopyLevel, "copy");
    ASSERT_EQ(run.ExitCode, 0) << Joined(run.Lines);
    EXPECT_EQ(FirstLineStarting(run.Lines, "script-error"), "") << Joined(run.Lines);
    EXPECT_EQ(FirstLineStarting(run.Lines, "error "), "") << Joined(run.Lines);
    EXPECT_EQ(FirstLineStarting(run.Lines, "msgbox "), "") << Joined(run.Lines);
    EXPECT_NE(FirstLineStarting(run.Lines, "dialog open class=TfrmCopy"), "") << Joined(run.Lines);
    for (const char* shot : {"wizard-source.png", "wizard-dest.png", "copied.png"})
        EXPECT_TRUE(std::filesystem::exists(Root() / "copy-shots" / shot)) << shot;

    const std::vector<TRow> levels = CompanyRows("SELECT MK001, MK002 FROM YRUMK ORDER BY MK001");
    ASSERT_EQ(levels.size(), 3u) << Joined(run.Lines);
    EXPECT_EQ(levels[0].at("MK001"), "X3");
    auto linesOf = [&](const std::string& level) {
        return CompanyRows("SELECT ML002, ML003, ML004, ML005, CREATOR FROM YRUML WHERE ML001 = '" + level +
                           "' ORDER BY ML002");
    };
    const std::vector<TRow> source = linesOf("Y2");
    const std::vector<TRow> copied = linesOf("X3");
    ASSERT_EQ(source.size(), 3u);
    ASSERT_EQ(copied.size(), 3u) << Joined(run.Lines);
    EXPECT_EQ(levels[0].at("MK002"), levels[2].at("MK002")) << "the remark comes with the level";
    for (std::size_t i = 0; i < copied.size(); ++i) {
        SCOPED_TRACE("range " + std::to_string(i + 1));
        for (const char* column : {"ML002", "ML003", "ML004", "ML005"})
            EXPECT_EQ(copied[i].at(column), source[i].at(column)) << column;
        EXPECT_EQ(copied[i].at("CREATOR"), "VK");
    }
}
