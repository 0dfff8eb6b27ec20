// The library libvolmerixc.so: the entry the class registry names for "VolmerixC.Class1". Only the entry is
// exported.
#include "platform/com/ComServ.h"
#include "services/volmerix/TxnComponent.h"

extern "C" __attribute__((visibility("default"))) IDispatch* DllGetAutoObject(const char* progID)
{
    if (!progID || !SameText(progID, TxnComponentProgID))
        return nullptr;
    return AddRefForCaller(MakeAutoObject<TTxnComponent>());
}
