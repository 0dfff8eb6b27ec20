// The query dialog run as a person runs it in the module's window: opened from the tool bar, a condition of two
// lines built with keys and clicks only on the advanced page, one of them a creation date typed with its
// separators, and the list afterwards showing only the levels that match.
#include "e2e/ModuleSession.h"

#include "services/setup/DataRootSetup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class QueryWindow : public ModuleSession {
protected:
    void SetUp() override
    {
        ModuleSession::SetUp();
        // The demo levels Y1 and Y2, both created today.
        TDataRootOptions options;
        options.DemoLevels = true;
        options.Force = true;
        options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
        SetUpDataRoot(options);
    }
};

// The level starts with Y2 and was created on or after 2 January 2024: the field combo is walked with Home, End
// and Up to the field (the creation date is the fourth of the system fields from the end), the operator chosen
// with Down, the value typed; Add puts each line into the condition.
const char8_t* const kQuery = u8R"script(in-dialog focus ExtPageControl1
in-dialog key Ctrl+Tab
in-dialog focus cboField
in-dialog key Home
in-dialog focus CbOperator
in-dialog key Home
in-dialog key Down
in-dialog key Down
in-dialog key Down
in-dialog key Down
in-dialog key Down
in-dialog key Down
in-dialog focus cboValue
in-dialog type Y2
in-dialog click BbAssign
in-dialog focus cboField
in-dialog key End
in-dialog key Up
in-dialog key Up
in-dialog key Up
in-dialog focus CbOperator
in-dialog key Home
in-dialog key Down
in-dialog focus cboValue
in-dialog type 2024/01/02
in-dialog click BbAssign
in-dialog snapshot query-built.png
in-dialog click BBOK
click btnQuery
snapshot query-result.png
cell gdHead 1 MK001
echo one-level
# the second row is none: this step fails, as it must
cell gdHead 2 MK001
)script";

} // namespace

TEST_F(QueryWindow, AConditionBuiltWithKeysAndClicksListsOnlyTheMatchingLevels)
{
    const TSessionRun run = Run(Utf8(kQuery), "query");
    const std::string all = Joined(run.Lines);
    EXPECT_NE(FirstLineStarting(run.Lines, "dialog open class=TQBEForm"), "") << all;
    EXPECT_NE(FirstLineStarting(run.Lines, "snapshot query-built.png"), "") << all;
    EXPECT_EQ(FirstLineStarting(run.Lines, "msgbox"), "") << all;
    EXPECT_NE(FirstLineStarting(run.Lines, "echo one-level"), "") << all;
    // The list holds Y2 alone: its second row is no cell, the only script error, at the last step.
    const std::string error = FirstLineStarting(run.Lines, "script-error");
    EXPECT_NE(error.find("has no row 2"), std::string::npos) << all;
}
