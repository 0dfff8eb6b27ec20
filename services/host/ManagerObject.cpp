#include "services/host/ManagerObject.h"

// The class the data root's class registry names (services/setup writes it).
const char* const ManagerProgID = "ParvikWorkCenter.Manager";

const TDispatchTable& TParvikManager::DispatchTable() const
{
    static const TDispatchTable table =
        TDispatchTableOf<TParvikManager>(&THostObject::DispatchTable()).Method("Connect", &TParvikManager::Connect);
    return table;
}

bool TParvikManager::Connect()
{
    Services().Database().System();
    return true;
}
