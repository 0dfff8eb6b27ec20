// The host's session options of a benchmark's window run: the demo user and company, the module beside the
// benchmark, the script, its snapshots and log in the data root's folder.
#pragma once

#include "services/host/ScriptSession.h"
#include "services/setup/DataRootSetup.h"

#include <filesystem>
#include <string>

namespace bench {

inline THostSessionOptions DemoHostSession(const std::filesystem::path& folder, const std::string& bin,
                                           const std::string& script, const std::string& log)
{
    THostSessionOptions options;
    options.User = DemoUserID;
    options.Company = DemoCompanyID;
    options.Database = DemoDatabase;
    options.Module = bin + "/YRUK27C.so";
    options.Script = script;
    options.SnapshotFolder = (folder / "shots").string();
    options.LogFile = (folder / log).string();
    return options;
}

} // namespace bench
