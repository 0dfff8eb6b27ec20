// The module run with a traditional-Chinese interface on a BIG5 system and with an English interface, as set up by
// the installation: the window, its menus and the coded messages speak the interface's language, and what the
// user saves reaches the company database as the same GB text a simplified-Chinese interface stores.
#include "e2e/ModuleSession.h"

#include "platform/rtl/Windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The existing level Y1 entered again (E/000002 when saved), then the new level X1 with a remark in Chinese and
// one range whose end is first typed as 0 (E/100006).
const char8_t* const kAddLevel = u8R"script(click btnAdd
focus cboMK001
key Home
key Shift+End
type Y1
key Tab
type REMARK
click btnOK
focus cboMK001
key Home
key Shift+End
type X1
key Ctrl+Down
cell gdBody1 current ML003
type 0
cell gdBody1 current ML005
cell gdBody1 current ML003
type 100
cell gdBody1 current ML004
in-dialog click btnModi
in-dialog focus reFormula
in-dialog type 10
in-dialog click btnOK
in-dialog click btnQuit
key F2
click btnOK
snapshot saved.png
click btnCancel
close
)script";

struct TLanguageCase {
    const char* Language;
    const char* Name;
    const char8_t* Remark; // as the user types it (UTF-8)
    const char8_t* Caption; // the window's caption, up to the company
    const char8_t* Exists;
    const char8_t* Positive; // E/100006 as shown for the end of a range // E/000002 as shown, without its argument; "" where the host has no text in the language
};

class InterfaceLanguage : public ModuleSession, public ::testing::WithParamInterface<TLanguageCase> {
protected:
    void SetUp() override
    {
        ModuleSession::SetUp();
        SetUpAgain(true, GetParam().Language);
    }
    void TearDown() override
    {
        SetACP(936);
        ModuleSession::TearDown();
    }
};

TEST_P(InterfaceLanguage, LevelIsSavedAsGBTextAndTheWindowSpeaksTheLanguage)
{
    std::string script = Utf8(kAddLevel);
    script.replace(script.find("REMARK"), 6, Utf8(GetParam().Remark));
    const TSessionRun run = Run(script, GetParam().Name);
    const std::string all = Joined(run.Lines);
    ASSERT_EQ(run.ExitCode, 0) << all;
    EXPECT_EQ(FirstLineStarting(run.Lines, "script-error"), "") << all;
    const std::string exists = FirstLineStarting(run.Lines, "msgbox source=dialog kind=E code=000002");
    const std::string positive = FirstLineStarting(run.Lines, "msgbox source=dialog kind=E code=100006");
    ASSERT_NE(exists, "") << all;
    ASSERT_NE(positive, "") << all;
    EXPECT_NE(positive.find(Utf8(GetParam().Positive)), std::string::npos) << positive;
    EXPECT_NE(exists.find(std::string("caption=\"") + Utf8(GetParam().Caption) + "["), std::string::npos) << exists;
    EXPECT_NE(exists.find(Utf8(GetParam().Exists)), std::string::npos) << exists;

    // The database is read back as the GB system reads it.
    SetACP(936);
    const std::vector<TRow> levels = CompanyRows("SELECT MK001, MK002 FROM YRUMK WHERE MK001 = 'X1'");
    ASSERT_EQ(levels.size(), 1u) << all;
    EXPECT_EQ(levels[0].at("MK002"), Utf8(u8"检验水准")) << "the same GB text as from a GB interface";
}

INSTANTIATE_TEST_SUITE_P(Languages, InterfaceLanguage,
                         ::testing::Values(TLanguageCase{"CHT", "Big5", u8"檢驗水準", u8"檢驗水平維護", u8"已經存在, 不可重復!", u8"截止批量 必須大於 0!"},
                                           TLanguageCase{"ENG", "English", u8"检验水准", u8"Inspection Levels", u8"Inspection Level already exists and may not be repeated!",
                                                         u8"Lot to must be greater than 0!"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
