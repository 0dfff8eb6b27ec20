// The library libvktpager.so: the entry the class registry names for "VKTPagerC.Class1". Only the entry is
// exported.
#include "platform/com/ComServ.h"
#include "services/pager/PagerObject.h"

extern "C" __attribute__((visibility("default"))) IDispatch* DllGetAutoObject(const char* progID)
{
    if (!progID || !SameText(progID, PagerProgID))
        return nullptr;
    return AddRefForCaller(MakeAutoObject<TPagerObject>());
}
