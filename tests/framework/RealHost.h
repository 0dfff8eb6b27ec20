// The host's own automation object (services/host) for a test world, in place of the host double: its counter
// runs the statements on the demo company's database, and a form connects to it as the host starts one.
#pragma once

#include "DemoCompany.h"

#include "framework/forms/RadicalCF.h"
#include "platform/com/ComServ.h"
#include "services/db/Database.h"
#include "services/host/HostObject.h"

class TRealHost {
public:
    TRealHost()
    {
        const DispatchPtr host = MakeAutoObject<THostObject>();
        m_object = static_cast<THostObject*>(host.Get());
        m_host = Variant(host);
    }

    THostObject& Object() const { return *m_object; }
    DbConnection& Company() const { return m_object->Services().Database().Use(DemoDatabase); }

    // The form as the host starts the level program for the demo user; false when the host link fails.
    bool Connect(TfrmRadical* Form) const
    {
        Form->SetModuleFileName(ModulePath);
        TBrokers* brokers = Form->Brokers;
        brokers->HostObject = m_host;
        brokers->UserID = DemoUserID;
        brokers->CompanyID = DemoCompanyID;
        brokers->Database = DemoDatabase;
        brokers->ProgramID = LevelProgramID;
        return brokers->Connect();
    }

private:
    Variant m_host;
    THostObject* m_object = nullptr;
};
