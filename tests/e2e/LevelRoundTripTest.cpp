// An inspection level entered, saved and edited again as a person does it in the module's window, checked in the
// company database: new rows carry the row version 1 with their creator and creation date, and a range edited
// later alone moves to version 2 with its modifier and modification date.
#include "e2e/ModuleSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Level X1 with three ranges, each formula written in the formula editor that F2 opens on the line's formula cell
// (the cell itself takes no typing): the first typed in its display form, the second built with the editor's
// operator buttons around the typed parameter name, the third a plain number. Ctrl+Down goes from the header to
// the lines; Down on the last line starts the next one, continuing the ranges. Saving starts the next new level,
// which is given up.
const char8_t* const kAddLevel = u8R"script(# level X1 and its remark
click btnAdd
focus cboMK001
key Home
key Shift+End
type X1
key Tab
type "by weight"
key Ctrl+Down
# 1 to 100, the display form typed
cell gdBody1 current ML003
type 100
cell gdBody1 current ML004
in-dialog click btnModi
in-dialog focus reFormula
in-dialog type 批量*2
in-dialog click btnOK
in-dialog click btnQuit
key F2
# 101 to 500, SQRT( ) and + from the operator buttons
focus gdBody1
key Down
cell gdBody1 current ML003
type 500
cell gdBody1 current ML004
in-dialog click btnModi
in-dialog click btnCalc41
in-dialog key Left
in-dialog type 批量
in-dialog key End
in-dialog click btnCalc11
in-dialog type 1
in-dialog click btnOK
in-dialog click btnQuit
key F2
# 501 to 99999, a fixed sample size
focus gdBody1
key Down
cell gdBody1 current ML003
type 99999
cell gdBody1 current ML004
in-dialog click btnModi
in-dialog focus reFormula
in-dialog type 10
in-dialog click btnOK
in-dialog click btnQuit
key F2
click btnOK
click btnCancel
close
)script";

// The level opens again; the remark of its second range is changed and saved.
const char8_t* const kEditRange = u8R"script(click btnEdit
key Ctrl+Down
cell gdBody1 2 ML005
type checked
click btnOK
close
)script";

const char* const kRangeColumns =
    "SELECT ML001, ML002, ML003, ML004, ML005, FLAG, COMPANY, CREATOR, CREATE_DATE, MODIFIER, MODI_DATE "
    "FROM YRUML ORDER BY ML002";

// A stamp the server wrote during the test: a date from the day the test began to today (the test may pass
// midnight), possibly followed by a time.
void ExpectStampedBetween(const std::string& stamp, const std::string& first, const std::string& last,
                          const std::string& what)
{
    ASSERT_GE(stamp.size(), 8u) << what << " \"" << stamp << "\"";
    const std::string day = stamp.substr(0, 8);
    EXPECT_GE(day, first) << what;
    EXPECT_LE(day, last) << what;
}

} // namespace

TEST_F(ModuleSession, LevelWithThreeRangesIsSavedAndAnEditedRangeAloneGetsTheNextRowVersion)
{
    const std::string started = TodayStamp();
    const TSessionRun added = Run(Utf8(kAddLevel), "add");
    ASSERT_EQ(added.ExitCode, 0) << Joined(added.Lines);
    EXPECT_EQ(FirstLineStarting(added.Lines, "script-error"), "") << Joined(added.Lines);
    EXPECT_EQ(FirstLineStarting(added.Lines, "error "), "") << Joined(added.Lines);
    EXPECT_EQ(FirstLineStarting(added.Lines, "msgbox "), "") << "no check refused anything\n" << Joined(added.Lines);
    const std::string saved = TodayStamp();

    const std::vector<TRow> levels = CompanyRows("SELECT MK001, MK002, FLAG, COMPANY, CREATOR, CREATE_DATE FROM YRUMK");
    ASSERT_EQ(levels.size(), 1u) << "only X1; the next new level was given up\n" << Joined(added.Lines);
    EXPECT_EQ(levels[0].at("MK001"), "X1");
    EXPECT_EQ(levels[0].at("MK002"), "by weight");
    EXPECT_EQ(std::stod(levels[0].at("FLAG")), 1.0);
    EXPECT_EQ(levels[0].at("COMPANY"), "KYUcbk98");
    EXPECT_EQ(levels[0].at("CREATOR"), "VK");
    ExpectStampedBetween(levels[0].at("CREATE_DATE"), started, saved, "YRUMK.CREATE_DATE");

    const std::vector<TRow> ranges = CompanyRows(kRangeColumns);
    ASSERT_EQ(ranges.size(), 3u) << Joined(added.Lines);
    const double starts[] = {1, 101, 501};
    const double ends[] = {100, 500, 99999};
    // Typed as it reads or built with the buttons, a formula is saved in its stored form.
    const char* const formulas[] = {"[N] * 2", "SQRT([N] ) + 1", "10"};
    for (size_t i = 0; i < ranges.size(); ++i) {
        const TRow& range = ranges[i];
        SCOPED_TRACE("range " + std::to_string(i + 1));
        EXPECT_EQ(range.at("ML001"), "X1");
        EXPECT_EQ(std::stod(range.at("ML002")), starts[i]);
        EXPECT_EQ(std::stod(range.at("ML003")), ends[i]);
        EXPECT_EQ(range.at("ML004"), formulas[i]);
        EXPECT_EQ(std::stod(range.at("FLAG")), 1.0);
        EXPECT_EQ(range.at("COMPANY"), "KYUcbk98");
        EXPECT_EQ(range.at("CREATOR"), "VK");
        ExpectStampedBetween(range.at("CREATE_DATE"), started, saved, "YRUML.CREATE_DATE");
        EXPECT_EQ(range.at("MODIFIER"), "") << "a new row has not been modified";
        EXPECT_EQ(range.at("MODI_DATE"), "");
    }

    const TSessionRun edited = Run(Utf8(kEditRange), "edit");
    ASSERT_EQ(edited.ExitCode, 0) << Joined(edited.Lines);
    EXPECT_EQ(FirstLineStarting(edited.Lines, "script-error"), "") << Joined(edited.Lines);
    EXPECT_EQ(FirstLineStarting(edited.Lines, "msgbox "), "") << Joined(edited.Lines);
    const std::string changed = TodayStamp();

    const std::vector<TRow> after = CompanyRows(kRangeColumns);
    ASSERT_EQ(after.size(), 3u) << Joined(edited.Lines);
    for (size_t i = 0; i < after.size(); ++i) {
        const TRow& range = after[i];
        SCOPED_TRACE("range " + std::to_string(i + 1));
        EXPECT_EQ(range.at("ML004"), formulas[i]) << "the formulas come back and are saved as they were";
        EXPECT_EQ(range.at("CREATOR"), "VK");
        EXPECT_EQ(range.at("CREATE_DATE"), ranges[i].at("CREATE_DATE")) << "the creation stays";
        if (i == 1) {
            EXPECT_EQ(range.at("ML005"), "checked");
            EXPECT_EQ(std::stod(range.at("FLAG")), 2.0);
            EXPECT_EQ(range.at("MODIFIER"), "VK");
            ExpectStampedBetween(range.at("MODI_DATE"), started, changed, "YRUML.MODI_DATE");
        } else {
            EXPECT_EQ(range.at("ML005"), ranges[i].at("ML005"));
            EXPECT_EQ(std::stod(range.at("FLAG")), 1.0) << "a line that was not edited keeps its version";
            EXPECT_EQ(range.at("MODIFIER"), "");
            EXPECT_EQ(range.at("MODI_DATE"), "");
        }
    }
}
