// The module run as the host runs it, inside the test's own process: ParvikWorkCenter's session loads
// YRUK27C.so with dlopen, takes its controller from GetController and lets the scripted user act in the window.
// Each test gets a data root of its own, made without the demo levels unless the test asks for them (kept after the
// test, with the scripts, logs and snapshots, when YR_KEEP_E2E is set); the company database is read back directly
// to see what the saves wrote.
#pragma once

#include "TempFolder.h"
#include "TestText.h"
#include "platform/rtl/System.h"
#include "services/TestDataRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A test with a folder of its own under /tmp, removed after the test.
class TemporaryFolderTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = std::make_unique<TTempFolder>("yr_e2e_"); }
    void TearDown() override { m_folder.reset(); }
    const std::filesystem::path& Folder() const { return m_folder->Path(); }

private:
    std::unique_ptr<TTempFolder> m_folder;
};

struct TSessionRun {
    int ExitCode = -1;
    std::vector<std::string> Lines; // the event log
};

// One row of a query, column name -> value as text ("" for NULL; numbers as the engine prints them).
using TRow = std::map<std::string, std::string>;

class ModuleSession : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the script (UTF-8 text) in the module's window; the log is read back from its file.
    TSessionRun Run(const std::string& script, const std::string& name);
    // The rows of a query on the company database, in the order the query gives.
    std::vector<TRow> CompanyRows(const std::string& sql) const;

    const std::filesystem::path& Root() const { return m_data->Path(); }
    // Sets the data root up again over what SetUp made (--force): with the demo levels, in the interface language
    // given ("" keeps simplified Chinese).
    void SetUpAgain(bool demoLevels, const std::string& language = "");

    // Set before SetUp: the data root gets the demo levels Y1 and Y2.
    bool WithDemoLevels = false;

private:
    std::unique_ptr<TTestDataRoot> m_data;
};

// The first log line that starts with the prefix; "" when none.
std::string FirstLineStarting(const std::vector<std::string>& lines, const std::string& prefix);
// Today's date as the server stamps it, "YYYYMMDD".
std::string TodayStamp();
