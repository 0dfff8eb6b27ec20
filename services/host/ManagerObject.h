// "ParvikWorkCenter.Manager": the host object a module creates for itself when it runs outside the host. It
// answers as the host object does; "Connect" opens the data root's system database, so that a data root that
// is not set up fails the start at once rather than at the first look-up.
#pragma once

#include "services/host/HostObject.h"

extern const char* const ManagerProgID; // "ParvikWorkCenter.Manager"

class TParvikManager : public THostObject {
public:
    using THostObject::THostObject;

    // True once the system database is open; its failure raises.
    bool Connect();

protected:
    const TDispatchTable& DispatchTable() const override;
};
