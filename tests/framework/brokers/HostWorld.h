// A module form on the real host: a data root set up with the shipped rows (no demo levels) and the host's
// automation object from services/host, whose pick windows answer from its queue and whose calls are logged.
#pragma once

#include "../FrameworkFixture.h"

#include "framework/host/Brokers.h"
#include "platform/com/ComServ.h"
#include "services/host/HostObject.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

#include <string>
#include <vector>

class HostWorld : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        TDataRootOptions options;
        options.DemoLevels = false;
        options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
        SetUpDataRoot(options);
        const DispatchPtr host = MakeAutoObject<THostObject>();
        m_object = static_cast<THostObject*>(host.Get());
        m_host = Variant(host);
        m_object->Services().OnLog = [this](const AnsiString& line) { m_log.push_back(line); };
        m_form.reset(TfrmRadical::Create(nullptr));
        m_form->SetModuleFileName(ModulePath);
        B().HostObject = m_host;
        B().UserID = DemoUserID;
        B().CompanyID = DemoCompanyID;
        B().Database = DemoDatabase;
        B().ProgramID = LevelProgramID;
        ASSERT_TRUE(B().Connect());
    }

    void TearDown() override
    {
        // The queue keeps the requests it answered, and a pick request holds the host object itself.
        Answers().Clear();
        m_form.reset();
        m_object = nullptr;
        m_host.Clear();
        FrameworkTest::TearDown();
    }

    TfrmRadical& Form() { return *m_form; }
    TBrokers& B() { return *m_form->Brokers; }
    THostObject& Host() { return *m_object; }
    TPickAnswerQueue& Answers() { return m_object->Services().AnswerQueue(); }
    const std::vector<AnsiString>& Log() const { return m_log; }
    AnsiString LastLog() const { return m_log.empty() ? AnsiString() : m_log.back(); }
    static const TShown& LastShown() { return Script().Shown().back(); }
    Integer FormWindow() { return Integer(m_form->Handle()); }

private:
    Variant m_host;
    THostObject* m_object = nullptr;
    std::vector<AnsiString> m_log;
    Owned<TfrmRadical> m_form;
};
