// The socket connection to an application server: it opens a TCP connection, asks the server for an object
// of the class named by ServerGUID or ServerName, and answers AppServer, a Variant on which late-bound calls
// (by-reference arguments included) go to that object. Each call waits at most CallTimeout; a server that
// dies or stops answering raises ESocketConnectionError and closes the link, never hangs the caller.
//
// A call the server's last answer answered ahead (IAutoDispatch::AnswersAhead) is answered from there, without a
// round trip.
//
// Values travel; automation objects do not: a remote member answering a sub-object fails with EOleError.
// SupportCallbacks is kept for the settings that set it; the server never calls the client back.
//
// A server other than loopback is reached over TLS, its certificate checked against what the process trusts
// (SetClientTls) and its name against the address; one that fails the check is refused before anything is sent.
//
// Who calls is settled before the first call: the connection presents its session ticket (from the server's
// log-in, RequestSessionTicket) as it names the class, and a server that checks tickets refuses it without one.
#pragma once

#include "platform/com/FrameSocket.h"
#include "platform/com/MConnect.h"

#include <memory>

class TClientChannel;

class TSocketConnection : public TDispatchConnection {
    DECLARE_CLASS(TSocketConnection, TDispatchConnection)
public:
    explicit TSocketConnection(TComponent* owner) : TDispatchConnection(owner) {}
    ~TSocketConnection() override;

    // The server: Address (numeric) when given, else Host (a name). Changing either closes the connection.
    const AnsiString& Address() const { return m_address; }
    void SetAddress(const AnsiString& address);
    const AnsiString& Host() const { return m_host; }
    void SetHost(const AnsiString& host);
    Integer Port() const { return m_port; }
    void SetPort(Integer port);

    // The session ticket presented before any call; empty: the process's (SetSessionTicket).
    AnsiString Ticket;
    bool SupportCallbacks = true;
    Integer ConnectTimeout = 10000; // milliseconds
    Integer CallTimeout = 60000;    // milliseconds for each answer
    // Open only takes the server's place: the TCP connection and the request for the object wait for the first
    // call on AppServer, so a connection nobody calls costs no round trip; a failure to connect raises from that
    // call. Not with an object broker (it chooses the server as the connection is made).
    bool ConnectOnFirstCall = false;
    TFrameLimits Limits;            // what the server's answers may hold

protected:
    Variant DoConnect() override;
    void DoDisconnect() override;
    bool LinkAlive() const override;

private:
    Variant ConnectTo(const AnsiString& host, Integer port);

    AnsiString m_address;
    AnsiString m_host;
    Integer m_port = 211;
    std::shared_ptr<TClientChannel> m_channel;
};

// The session ticket every socket connection of this process presents unless given its own: what the host's
// log-in received. Safe from any thread.
void SetSessionTicket(const AnsiString& ticket);
AnsiString SessionTicket();

// How this process's socket connections use TLS: always with a server other than loopback, and with every
// server when OnLoopback is set. TrustFile holds the certificates (PEM) servers are checked against; empty: the
// system's certificate authorities. Safe from any thread.
struct TClientTls {
    AnsiString TrustFile;
    bool OnLoopback = false;
};
void SetClientTls(const TClientTls& settings);
TClientTls ClientTls();

// Logs a user in at the server (host or numeric address): answers the session ticket. A refusal raises
// EOleSysError with the server's reason; a connection that fails ESocketConnectionError.
AnsiString RequestSessionTicket(const AnsiString& host, Integer port, const AnsiString& user,
                                const AnsiString& password, Integer timeoutMs = 30000);
