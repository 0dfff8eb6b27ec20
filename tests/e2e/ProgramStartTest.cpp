// A program started from the window (a link's Ctrl+click in the browse grid): the host opens it in a second window
// of its own process on the records the link names, and refuses what it cannot open, which the window tells the
// user in a message box.
#include "e2e/ModuleSession.h"

#include "platform/com/AutoObject.h"
#include "platform/data/DB.h"
#include "platform/dbgrids/DBGrids.h"
#include "platform/ui/Forms.h"
#include "services/host/HostObject.h"
#include "services/host/ProgramWindows.h"
#include "services/host/ServerLogIn.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ProgramStart : public ModuleSession {
protected:
    void SetUp() override
    {
        WithDemoLevels = true;
        ModuleSession::SetUp();
    }

    static void Execute(bool system, const std::string& sql)
    {
        const auto db = system ? OpenSystemDatabase() : OpenCompanyDatabase(DemoDatabase);
        db->ExecScript(sql);
    }
};

// The browse page, and the link of Y2's code followed.
const char* const kFollowY2 = R"(focus pgHead
key Ctrl+Tab
link gdHead 2 MK001
wait
)";

std::vector<std::string> LinesStarting(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// The first grid of the form showing data: its dataset.
TDataSet* HeadRecords(TCustomForm& form)
{
    auto* grid = dynamic_cast<TCustomDBGrid*>(form.FindComponent("gdHead"));
    return grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
}

} // namespace

TEST_F(ProgramStart, ALinkOpensTheProgramInASecondWindowThatClosesWithTheFirst)
{
    const TSessionRun run = Run(kFollowY2, "follow");
    const std::string all = Joined(run.Lines);
    EXPECT_EQ(run.ExitCode, 0) << all;
    EXPECT_NE(FirstLineStarting(run.Lines, "ExecWork who=[\"VK\",\"KYUcbk98\",\"YRUK27\""), "") << all;
    EXPECT_NE(all.find("params=\"MK001 = 'Y2'\""), std::string::npos) << all;
    EXPECT_EQ(LinesStarting(run.Lines, "program YRUK27 notify"),
              (std::vector<std::string>{"program YRUK27 notify 256", "program YRUK27 notify 272",
                                        "program YRUK27 notify 320", "program YRUK27 notify 304"}))
        << all;
    EXPECT_EQ(FirstLineStarting(run.Lines, "msgbox"), "") << all;
}

TEST_F(ProgramStart, ALinkToAProgramTheHostCannotOpenTellsTheUserWhy)
{
    Execute(false, "UPDATE ZEBMR SET MR006 = 'YRUK99'");
    const TSessionRun run = Run(kFollowY2, "unknown");
    const std::string all = Joined(run.Lines);
    EXPECT_EQ(run.ExitCode, 0) << all;
    const std::string box = FirstLineStarting(run.Lines, "msgbox");
    EXPECT_NE(box.find("code=000032"), std::string::npos) << all;
    // The log is UTF-8 (narrow literals are compiled to GB bytes).
    const std::string reason = reinterpret_cast<const char*>(u8"[YRUK99]作业程序文档不存在!");
    EXPECT_NE(box.find(reason), std::string::npos) << all;
    EXPECT_EQ(FirstLineStarting(run.Lines, "program "), "") << all;
}

TEST_F(ProgramStart, TheHostOpensOnlyProgramsWhoseLibraryItCanLoad)
{
    ASSERT_TRUE(LogInToServer(DemoUserID, "", false));
    const DispatchPtr hostDispatch = MakeAutoObject<THostObject>();
    auto& host = static_cast<THostObject&>(*hostDispatch.Get());
    host.AnswerFromDataRoot = true;
    TProgramWindows programs(host.Services(),
                             {std::string(YR_BINARY_DIR) + "/bin", Variant(hostDispatch), DemoDatabase, 255});
    host.OnStartProgram = [&programs](const TExecWorkCall& call) { return programs.Open(call); };
    const auto start = [&](const char* program, const char* where) {
        Variant who = VarArrayOf({DemoUserID, DemoCompanyID, program, 0});
        Variant params = where, options = VarArrayOf({0, 0, Variant()}), mode = 2, result;
        return OleCall(Variant(hostDispatch), "ExecWork",
                       {ByRef(who), ByRef(params), ByRef(options), ByRef(mode), ByRef(result)})
            .AsInteger();
    };

    // The level program on Y2 alone.
    ASSERT_EQ(start("YRUK27", "MK001 = 'Y2'"), 0);
    ASSERT_EQ(programs.Count(), 1);
    TCustomForm* opened = nullptr;
    for (Integer i = 0; i < Screen->CustomFormCount() && !opened; ++i)
        if (HeadRecords(*Screen->CustomForms(i)))
            opened = Screen->CustomForms(i);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->Visible());
    TDataSet* records = HeadRecords(*opened);
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->RecordCount(), 1);
    EXPECT_EQ(records->FieldByName("MK001")->AsString(), "Y2");

    // Programs whose record names no library the host may load, or one that is no module.
    Execute(true, "INSERT INTO ZEBMB (MB001, MB002, MB013) VALUES ('YRUK98', 'missing', 'YRUK98C.so');"
                  "INSERT INTO ZEBMB (MB001, MB002, MB013) VALUES ('YRUK97', 'outside', '../bin/YRUK27C.so');"
                  "INSERT INTO ZEBMB (MB001, MB002, MB013) VALUES ('YRUK96', 'no module', 'libplatform.so');"
                  "INSERT INTO VKTME (ME001, ME002, ME003) VALUES ('VK', 'YRUK98', 'Y'), ('VK', 'YRUK97', 'Y'),"
                  " ('VK', 'YRUK96', 'Y');");
    struct TCase {
        const char* Program;
        Integer Answer;
    } const refused[] = {{"YRUK99", -1}, {"YRUK98", -1}, {"YRUK97", -1}, {"YRUK96", -2}};
    for (const TCase& c : refused)
        EXPECT_EQ(start(c.Program, ""), c.Answer) << c.Program;
    EXPECT_EQ(programs.Count(), 1);

    // Closed by the user, the window is gone; the host closes those still open when it ends.
    opened->Close();
    Application->ProcessMessages();
    EXPECT_EQ(programs.Count(), 0);
    ASSERT_EQ(start("YRUK27", ""), 0);
    EXPECT_EQ(programs.Count(), 1);
    programs.CloseAll();
    EXPECT_EQ(programs.Count(), 0);
    host.OnStartProgram = nullptr;
}
