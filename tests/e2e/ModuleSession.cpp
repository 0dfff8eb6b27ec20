/*
 * Runs scripted sessions of the module inside the test process, on a data root made for the test.
 * SetUp creates the root that the other methods work on, so it has to run first, and TearDown
 * gives it up. Run passes script and log through files in that root, while CompanyRows queries the
 * database itself, so a test can check what was stored apart from what the session logged.
 */
#include "e2e/ModuleSession.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "services/host/ScriptSession.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdlib.h>

void ModuleSession::SetUp()
{
    TDataRootOptions options;
    options.DemoLevels = WithDemoLevels;
    m_data = std::make_unique<TTestDataRoot>("yr_e2e_", options);
    // The test stands in for the host program: a module knows it runs hosted by the program's name.
    SetProgramFileName(std::string(YR_BINARY_DIR) + "/bin/ParvikWorkCenter");
}

void ModuleSession::SetUpAgain(bool demoLevels, const std::string& language)
{
    TDataRootOptions options;
    options.DemoLevels = demoLevels;
    options.Force = true;
    options.Language = language;
    options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
    SetUpDataRoot(options);
}

void ModuleSession::TearDown()
{
    // Only the variable's presence counts, so an empty value keeps the folder too. Keep has to
    // come before the reset, which destroys the object it is called on.
    if (std::getenv("YR_KEEP_E2E"))
        m_data->Keep();
    m_data.reset();
}

TSessionRun ModuleSession::Run(const std::string& script, const std::string& name)
{
    const std::filesystem::path scriptFile = Root() / (name + ".script");
    const std::filesystem::path logFile = Root() / (name + ".log");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before the session needs it.
    std::ofstream(scriptFile, std::ios::binary) << script;

    THostSessionOptions options;
    options.User = DemoUserID;
    options.Company = DemoCompanyID;
    options.Database = DemoDatabase;
    options.Module = std::string(YR_BINARY_DIR) + "/bin/YRUK27C.so";
    options.Script = scriptFile.string();
    options.SnapshotFolder = (Root() / (name + "-shots")).string();
    options.LogFile = logFile.string();

    TSessionRun run;
    run.ExitCode = RunHostSession(options);
    std::ifstream log(logFile);
    for (std::string line; std::getline(log, line);)
        run.Lines.push_back(line);
    return run;
}

std::vector<TRow> ModuleSession::CompanyRows(const std::string& sql) const
{
    const std::unique_ptr<DbConnection> db = OpenCompanyDatabase(DemoDatabase);
    const std::unique_ptr<DbStatement> query = db->Prepare(sql);
    std::vector<TRow> rows;
    while (query->Step()) {
        TRow row;
        // NULL and an empty text both end up as "". Two columns of the same name share one entry,
        // and the later one wins.
        for (int i = 0; i < query->ColumnCount(); ++i)
            row[AnsiToUtf8(query->Column(i).Name)] = query->IsNull(i) ? std::string() : AnsiToUtf8(query->AsText(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string FirstLineStarting(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            return line;
    return "";
}

std::string TodayStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Eight digits and the terminating zero: 2 January 2024 gives "20240102". The fixed width lets
    // stamps be compared as text in date order.
    char text[9];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}
