// A module form with a data module of the framework's root level. ServerWorld adds a data root with the demo
// company and users, whose application server runs in this process ("127.0.0.1") or in an appserverd started
// for the test.
#pragma once

#include "../FrameworkFixture.h"
#include "../HostDouble.h"
#include "../../services/appserver/ServerProcess.h"

#include "framework/data/RadicalCD.h"
#include "framework/host/Brokers.h"
#include "platform/com/MConnect.h"
#include "platform/com/Sconnect.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/IniFiles.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

#include <memory>

// A root-level data module that counts the times it is asked to open its datasets.
class TdmProbe : public TdmRadical {
    DECLARE_CLASS(TdmProbe, TdmRadical)
public:
    explicit TdmProbe(TComponent* owner) : TdmRadical(owner) {}
    bool OpenDataSets() override
    {
        ++Opens;
        return true;
    }
    Integer Opens = 0;
};

// A module form that makes its data module first, as the program's form does.
class TfrmProbe : public TfrmRadical {
    DECLARE_CLASS(TfrmProbe, TfrmRadical)
public:
    explicit TfrmProbe(TComponent* owner) : TfrmRadical(owner) { DataModule = TdmProbe::Create(this); }
    TdmProbe* Dm() const { return static_cast<TdmProbe*>(DataModule); }
    using TfrmRadical::CloseDataModuleConnections;
};

// One of the data module's server connections, by name ("MIDAS", "scLookUpData").
inline TDispatchConnection* Connection(const TdmRadical* dm, const char* name)
{
    return dynamic_cast<TDispatchConnection*>(dm->FindComponent(name));
}

class DataModuleWorld : public FrameworkTest {
protected:

    void TearDown() override
    {
        m_form.reset();
        if (m_daemon)
            m_daemon->Stop();
        SetSessionTicket("");
        ResetClockForTesting();
        FrameworkTest::TearDown();
    }

    // The form of the demo company's level program, signed in as user; not yet connected.
    TfrmProbe& Form(const AnsiString& user = "VK")
    {
        if (!m_form) {
            m_form.reset(TfrmProbe::Create(nullptr));
            m_form->SetModuleFileName(ModulePath);
        }
        TBrokers* brokers = m_form->Brokers;
        brokers->UserID = user;
        brokers->CompanyID = DemoCompanyID;
        brokers->Database = DemoDatabase;
        brokers->ProgramID = LevelProgramID;
        return *m_form;
    }

    // The demo company, its users and the servers' class registry on this test's data root.
    static void SetUpServerRoot()
    {
        TDataRootOptions options;
        options.DemoLevels = false;
        options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
        SetUpDataRoot(options);
    }

    // Points the client settings at an appserverd of this test (started on first use).
    void UseDaemon()
    {
        if (!m_daemon) {
            m_daemon = std::make_unique<TServerProcess>();
            ASSERT_TRUE(m_daemon->Start(DataRoot())) << "appserverd did not start";
        }
        SetServer("localhost", m_daemon->Port());
        SetSessionTicket(TServerProcess::TicketFor("VK"));
    }

    static void SetServer(const AnsiString& address, Integer port)
    {
        TMemIniFile ini(ClientFolder() + "TarvenorC.ini");
        ini.WriteString("Server Information", "ComputerName", address);
        ini.WriteString("Server Information", "ServerPort", IntToStr(port));
        ini.UpdateFile();
    }

private:
    Owned<TfrmProbe> m_form;
    std::unique_ptr<TServerProcess> m_daemon;
};

class ServerWorld : public DataModuleWorld {
protected:
    void SetUp() override
    {
        DataModuleWorld::SetUp();
        SetUpServerRoot();
    }
};
