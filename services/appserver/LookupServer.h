// The look-up server "TebrolS.Class1": connected beside the application server on the same address and port.
// No dataset of the module uses it, so it has no members of its own.
#pragma once

#include "platform/com/AutoObject.h"

class TLookupServer : public TAutoObject {
protected:
    const TDispatchTable& DispatchTable() const override;
};
