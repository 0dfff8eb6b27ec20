// A data root set up for each test (demo company, levels Y1 and Y2, libraries in the build's bin folder) and a
// host object on it, removed afterwards with every environment override dropped. The databases are SQLite files,
// or, when the suite runs on PostgreSQL (services/PgTestDatabase.h), a database of the test's own there.
#pragma once

#include "platform/com/ComObj.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Windows.h"
#include "services/TestDataRoot.h"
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
        if (TTestDataRoot::Skipped())
            GTEST_SKIP() << "YR_SKIP_POSTGRESQL=1: the PostgreSQL run of this test is skipped";
        m_data = std::make_unique<TTestDataRoot>("yr_host_");
        const DispatchPtr host = MakeAutoObject<THostObject>();
        m_object = static_cast<THostObject*>(host.Get());
        m_host = Variant(host);
        m_object->Services().OnLog = [this](const AnsiString& line) { m_log.push_back(line); };
    }

    void TearDown() override
    {
        m_object = nullptr;
        m_host = Variant();
        m_data.reset();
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
    std::unique_ptr<TTestDataRoot> m_data;
    Variant m_host;
    THostObject* m_object = nullptr;
    std::vector<AnsiString> m_log;
};
