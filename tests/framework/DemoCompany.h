// Module forms on the demo company: a data root set up with its users and levels, and a form connected to it
// the way the host starts one.
#pragma once

#include "FrameworkFixture.h"

#include "framework/host/Brokers.h"
#include "services/setup/DataRootSetup.h"

#include <string>

// The data root with the demo company, its users and the levels Y1 and Y2; the class registry names the built
// libraries.
inline void SetUpDemoDataRoot()
{
    TDataRootOptions options;
    options.LibraryFolder = std::string(YR_BINARY_DIR) + "/bin";
    SetUpDataRoot(options);
}

// The form as the host starts the level program for the demo user in the demo company; the host double answers
// coded messages with their "kind/code".
inline void ConnectToDemoCompany(TfrmRadical* form)
{
    form->SetModuleFileName(ModulePath);
    TBrokers* brokers = form->Brokers;
    brokers->UserID = DemoUserID;
    brokers->CompanyID = DemoCompanyID;
    brokers->Database = DemoDatabase;
    brokers->ProgramID = LevelProgramID;
    auto [hostObject, host] = THostDouble::Make();
    brokers->HostObject = hostObject;
    brokers->Counter = Variant(DispatchPtr(host->Counter));
}
