// Object brokers: which server computer a connection should try for a class, and which to skip once one
// has failed.
#pragma once

#include "platform/rtl/Classes.h"

#include <vector>

class TCustomObjectBroker : public TComponent {
    DECLARE_CLASS(TCustomObjectBroker, TComponent)
public:
    explicit TCustomObjectBroker(TComponent* owner) : TComponent(owner) {}

    // The next server to try for a class; empty when none is left.
    virtual AnsiString GetComputerForGUID(const AnsiString& guid) = 0;
    virtual AnsiString GetComputerForProgID(const AnsiString& progID) = 0;
    // The port of a server; 0 when the broker does not know it (the connection's own port then).
    virtual Integer GetPortForComputer(const AnsiString& computerName) = 0;
    // Told after each attempt, so a server that failed is not offered again.
    virtual void SetConnectStatus(const AnsiString& computerName, bool success) = 0;
};

struct TServerItem {
    AnsiString ComputerName;
    Integer Port = 0;
    bool Enabled = true;
    bool HasFailed = false;
};

// A fixed list of servers, each good for every class. LoadBalanced takes them in turn; otherwise the first
// that is enabled and has not failed.
class TSimpleObjectBroker : public TCustomObjectBroker {
    DECLARE_CLASS(TSimpleObjectBroker, TCustomObjectBroker)
public:
    explicit TSimpleObjectBroker(TComponent* owner) : TCustomObjectBroker(owner) {}

    AnsiString GetComputerForGUID(const AnsiString& guid) override;
    AnsiString GetComputerForProgID(const AnsiString& progID) override;
    Integer GetPortForComputer(const AnsiString& computerName) override;
    void SetConnectStatus(const AnsiString& computerName, bool success) override;

    std::vector<TServerItem> Servers;
    bool LoadBalanced = false;

private:
    AnsiString NextComputer();
    std::size_t m_turn = 0;
};
