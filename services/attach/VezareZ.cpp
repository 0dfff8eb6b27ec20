// The library libvezarez.so: the entry the class registry names for "VezareZ.Class1". Only the entry is exported.
#include "platform/com/ComServ.h"
#include "services/attach/AttachComponent.h"

extern "C" __attribute__((visibility("default"))) IDispatch* DllGetAutoObject(const char* progID)
{
    if (!progID || !SameText(progID, AttachComponentProgID))
        return nullptr;
    return AddRefForCaller(MakeAutoObject<TAttachComponent>());
}
