// The base of connections to an application server: the server's automation object as AppServer, opened
// and closed through Connected, or handed over as an object made in this process.
#pragma once

#include "platform/com/ComObj.h"
#include "platform/com/ObjBrkr.h"
#include "platform/rtl/Classes.h"

class TDispatchConnection : public TComponent {
    DECLARE_CLASS(TDispatchConnection, TComponent)
public:
    explicit TDispatchConnection(TComponent* owner) : TComponent(owner) {}

    // The server's automation object; Unassigned while closed. Late-bound calls on it reach the server.
    const Variant& AppServer() const { return m_appServer; }
    // Uses an object made in this process as the server (no transport); Unassigned closes. EOleError for a
    // value that holds no automation object.
    void SetAppServer(const Variant& server);

    // True while the server object is there and, for a remote one, its connection still stands.
    bool Connected() const;
    void SetConnected(bool connected);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // The class the server should make: by class id when given, else by ProgID. Changing either closes.
    const AnsiString& ServerName() const { return m_serverName; }
    void SetServerName(const AnsiString& name);
    const AnsiString& ServerGUID() const { return m_serverGUID; }
    void SetServerGUID(const AnsiString& guid);
    TCustomObjectBroker* ObjectBroker() const { return m_objectBroker; }
    void SetObjectBroker(TCustomObjectBroker* broker);

    TNotifyEvent BeforeConnect;
    TNotifyEvent AfterConnect;
    TNotifyEvent BeforeDisconnect;
    TNotifyEvent AfterDisconnect;

protected:
    // Reaches the server and answers its object; failures raise.
    virtual Variant DoConnect() = 0;
    virtual void DoDisconnect() = 0;
    // Whether the transport of a remote server object still stands.
    virtual bool LinkAlive() const { return true; }
    void Notification(TComponent* component, TOperation operation) override;
    // Drops the server object and the transport without events (the destructors' part).
    void DropServer();

private:
    Variant m_appServer;
    bool m_inProcess = false;
    AnsiString m_serverName;
    AnsiString m_serverGUID;
    TCustomObjectBroker* m_objectBroker = nullptr;
};
