// A data root set up for each test (demo company, levels Y1 and Y2, libraries in the build's bin folder) and a
// host object on it, removed afterwards with every environment override dropped. The databases are SQLite files,
// or, when the suite runs on PostgreSQL (services/PgTestDatabase.h), a database of the test's own there.
#pragma once

#include "platform/com/ComObj.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Windows.h"
#include "services/PgTestDatabase.h"
#include "services/host/HostObject.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/yr_host_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        ResetEnvironment();
        SetACP(936);
        SetRegistryFolder("");
        SetDataRoot(m_root.string());
        TDataRootOptions options;
        options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
        if (TestsOnPostgreSql()) {
            if (PostgreSqlSkipped())
                GTEST_SKIP() << "YR_SKIP_POSTGRESQL=1: the PostgreSQL run of this test is skipped";
            m_pg = std::make_unique<TTestPgDatabase>();
            options.Database = m_pg->Address();
        }
        SetUpDataRoot(options);
        const DispatchPtr host = MakeAutoObject<THostObject>();
        m_object = static_cast<THostObject*>(host.Get());
        m_host = Variant(host);
        m_object->Services().OnLog = [this](const AnsiString& line) { m_log.push_back(line); };
    }

    void TearDown() override
    {
        m_object = nullptr;
        m_host = Variant();
        ResetEnvironment();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        m_pg.reset();
    }

    const Variant& Host() const { return m_host; }
    THostObject& Object() const { return *m_object; }
    TPickAnswerQueue& Answers() const { return m_object->Services().AnswerQueue(); }
    const std::vector<AnsiString>& Log() const { return m_log; }

    // GETCOUNTER as the module calls it: service and parameters by reference, the demo company's target.
    Variant Counter(const AnsiString& service, const Variant& params) const
    {
        Variant name = service;
        Variant args = params;
        return OleCall(OleGet(m_host, "Com_Counter"), "GETCOUNTER",
                       {ByRef(name), ByRef(args), VarArrayOf({DemoCompanyID, DemoDatabase})});
    }

    // Our own statement on the demo company's database, beside the host.
    static void CompanyExec(const AnsiString& sql)
    {
        OpenCompanyDatabase(DemoDatabase)->ExecScript(sql);
    }

private:
    std::filesystem::path m_root;
    std::unique_ptr<TTestPgDatabase> m_pg;
    Variant m_host;
    THostObject* m_object = nullptr;
    std::vector<AnsiString> m_log;
};
