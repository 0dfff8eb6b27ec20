// The host object of a scripted run: the host's own, which also tells the scripted user each coded message
// text it gives, so the event log can name the box showing it by kind and code.
#pragma once

#include "services/host/HostObject.h"
#include "services/host/ScriptUser.h"

class TScriptHostObject : public THostObject {
public:
    explicit TScriptHostObject(TScriptUser* user) : m_user(user) {}

    AnsiString GetMessageTold(const Variant& Kind, const Variant& Code);
    // The module may hold the host object after the run: from then on it tells nobody.
    void Detach() { m_user = nullptr; }

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    TScriptUser* m_user;
};
