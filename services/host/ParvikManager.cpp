// The library libparvikmanager.so: the entry the class registry names for "ParvikWorkCenter.Manager", so that a
// module started outside the host creates its host object here. Only the entry is exported.
#include "platform/com/ComServ.h"
#include "services/host/ManagerObject.h"

extern "C" __attribute__((visibility("default"))) IDispatch* DllGetAutoObject(const char* progID)
{
    if (!progID || !SameText(progID, ManagerProgID))
        return nullptr;
    return AddRefForCaller(MakeAutoObject<TParvikManager>());
}
