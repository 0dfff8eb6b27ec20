// "ParvikWorkCenter.Manager": the host object a module creates for itself when it runs outside the host. It
// answers as the host object does; "Connect" opens the data root's system database, so that a data root that
// is not set up fails the start at once rather than at the first look-up.
#pragma once

#include "services/host/HostObject.h"

extern const char* const ManagerProgID; // "ParvikWorkCenter.Manager"

class TParvikManager : public THostObject {
public:
    // A stand-alone start has no host to ask: program starts are answered from the data root.
    explicit TParvikManager(std::shared_ptr<THostServices> Services = std::make_shared<THostServices>())
        : THostObject(std::move(Services))
    {
        AnswerFromDataRoot = true;
    }

    // True once the system database is open; its failure raises.
    bool Connect();

protected:
    const TDispatchTable& DispatchTable() const override;
};
