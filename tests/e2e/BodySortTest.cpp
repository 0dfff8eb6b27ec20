// The ranges of a level sorted by a click on a title of the range grid, as a person does it in the module's
// window: the first click sorts by the column, the second the other way.
#include "e2e/ModuleSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Scripts are UTF-8; narrow literals are compiled to GB, so the title "截止批量" is spelled in UTF-8 bytes.
#define LOT_TO_TITLE "\xe6\x88\xaa\xe6\xad\xa2\xe6\x89\xb9\xe9\x87\x8f"
const char* const kSortByLotTo = "title gdBody1 " LOT_TO_TITLE "\n"
                                 "column gdBody1 ML003\n"
                                 "snapshot ascending.png\n"
                                 "title gdBody1 " LOT_TO_TITLE "\n"
                                 "column gdBody1 ML003\n"
                                 "snapshot descending.png\n"
                                 "close\n";

class BodySort : public ModuleSession {
protected:
    BodySort() { WithDemoLevels = true; }
};

} // namespace

TEST_F(BodySort, ClickingTheLotToTitleTwiceShowsTheRangesInDescendingOrder)
{
    const TSessionRun run = Run(kSortByLotTo, "sort");
    ASSERT_EQ(run.ExitCode, 0) << Joined(run.Lines);
    EXPECT_EQ(FirstLineStarting(run.Lines, "script-error"), "") << Joined(run.Lines);
    EXPECT_EQ(FirstLineStarting(run.Lines, "error "), "") << Joined(run.Lines);
    std::vector<std::string> columns;
    for (const std::string& line : run.Lines)
        if (line.rfind("column ", 0) == 0)
            columns.push_back(line);
    ASSERT_EQ(columns.size(), 2u) << Joined(run.Lines);
    EXPECT_EQ(columns[0], R"(column gdBody1 ML003 "3" "300" "99,999,999")");
    EXPECT_EQ(columns[1], R"(column gdBody1 ML003 "99,999,999" "300" "3")");
    for (const char* shot : {"ascending.png", "descending.png"})
        EXPECT_TRUE(std::filesystem::exists(Root() / "sort-shots" / shot)) << shot;
}
