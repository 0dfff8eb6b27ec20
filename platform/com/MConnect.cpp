#include "platform/com/MConnect.h"

void TDispatchConnection::SetAppServer(const Variant& server)
{
    if (!server.IsEmpty())
        OleObjectOf(server); // raises for a value that is no automation object
    Close();
    if (server.IsEmpty())
        return;
    m_appServer = server;
    m_inProcess = true;
}

bool TDispatchConnection::Connected() const
{
    return !m_appServer.IsEmpty() && (m_inProcess || LinkAlive());
}

void TDispatchConnection::SetConnected(bool connected)
{
    if (!connected) {
        if (m_appServer.IsEmpty())
            return;
        BeforeDisconnect(this);
        DropServer();
        AfterDisconnect(this);
        return;
    }
    if (Connected())
        return;
    DropServer(); // a remote link that broke is cleared before a new one is made
    BeforeConnect(this);
    m_appServer = DoConnect();
    m_inProcess = false;
    AfterConnect(this);
}

void TDispatchConnection::DropServer()
{
    if (!m_inProcess && !m_appServer.IsEmpty())
        DoDisconnect();
    m_appServer.Clear();
    m_inProcess = false;
}

void TDispatchConnection::SetServerName(const AnsiString& name)
{
    if (m_serverName == name)
        return;
    Close();
    m_serverName = name;
}

void TDispatchConnection::SetServerGUID(const AnsiString& guid)
{
    if (m_serverGUID == guid)
        return;
    Close();
    m_serverGUID = guid;
}

void TDispatchConnection::SetObjectBroker(TCustomObjectBroker* broker)
{
    if (m_objectBroker == broker)
        return;
    ReplaceLink(m_objectBroker, broker);
}

void TDispatchConnection::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == m_objectBroker)
        m_objectBroker = nullptr;
}

PUBLISHED(TDispatchConnection, TComponent)
{
    property("Connected", &TDispatchConnection::Connected, &TDispatchConnection::SetConnected).Stored(false);
    property("ServerGUID", &TDispatchConnection::ServerGUID, &TDispatchConnection::SetServerGUID);
    property("ServerName", &TDispatchConnection::ServerName, &TDispatchConnection::SetServerName);
    property("ObjectBroker", &TDispatchConnection::ObjectBroker, &TDispatchConnection::SetObjectBroker);
    property("AfterConnect", &TDispatchConnection::AfterConnect);
    property("AfterDisconnect", &TDispatchConnection::AfterDisconnect);
    property("BeforeConnect", &TDispatchConnection::BeforeConnect);
    property("BeforeDisconnect", &TDispatchConnection::BeforeDisconnect);
}
