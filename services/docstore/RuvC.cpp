// The library libruvc.so: the entry the class registry names for "RuvC.RUVClass1". Only the entry is exported.
#include "platform/com/ComServ.h"
#include "services/docstore/DocStoreObject.h"

extern "C" __attribute__((visibility("default"))) IDispatch* DllGetAutoObject(const char* progID)
{
    if (!progID || !SameText(progID, DocStoreProgID))
        return nullptr;
    return AddRefForCaller(MakeAutoObject<TDocStoreObject>());
}
