// The listener of remote automation calls. Each accepted connection first names a class (by class id or
// ProgID); the dispatcher makes one object of it through the class registry, keeps it for that connection
// alone and answers the connection's calls on the connection's own thread, so an object is never called
// from two threads at once. One port serves every class added with AddClass; any other class is refused.
//
// A malformed or oversized frame, or a frame that stalls half-way, closes that connection (after an error
// answer when possible); the other connections and the listener go on. A connection refused (too many
// connections, or too many from its peer) is answered and closed at once: the listener never waits on it.
// A connection with no call for IdleTimeout is closed. A frame is read only when its length fits the memory
// left for frames in flight (waiting up to FrameTimeout for room), and decodes to a bounded multiple of its size.
//
// Who calls: with CheckTicket set, a connection must present a session ticket that CheckTicket accepts as it
// names the class, or it is refused; the ticket's user is then the connection's (ConnectionUser) on the thread
// that serves it. A connection may instead log in (with Login set): it sends a user and password and is
// answered a ticket or a refusal, then closed.
//
// TLS: with Tls (the server's certificate), a connection that opens a TLS handshake speaks TLS, and one from
// another computer (or any, with TlsOnLoopback) must; a plain one there is answered with a refusal and closed.
// Without Tls, connections from other computers are refused.
//
// Settings (LoadSettings), each optional:
//     Address=127.0.0.1      listening address: loopback unless the settings open it wider ("0.0.0.0")
//     Port=211               0 takes any free port (BoundPort tells which)
//     MaxConnections=64      connections beyond it are refused
//     MaxConnectionsPerPeer=16  connections from one address beyond it are refused
//     FrameTimeout=30000     milliseconds for the rest of a frame once it began, and for sending an answer
//     IdleTimeout=1800000    milliseconds a connection may wait between calls (-1: no limit)
//     MaxFrameSize=134217728 bytes of one frame
//     FrameMemory=256        megabytes of all frames in flight at once
#pragma once

#include "platform/com/FrameSocket.h"

#include <functional>
#include <memory>
#include <vector>

class TCustomIniFile;

class TSocketDispatcher {
public:
    TSocketDispatcher();
    ~TSocketDispatcher();
    TSocketDispatcher(const TSocketDispatcher&) = delete;
    TSocketDispatcher& operator=(const TSocketDispatcher&) = delete;

    AnsiString Address = "127.0.0.1";
    Integer Port = 211;
    Integer MaxConnections = 64;
    Integer MaxConnectionsPerPeer = 16;
    Integer FrameTimeout = 30000;
    Integer IdleTimeout = 30 * 60 * 1000;
    std::size_t FrameMemory = std::size_t(256) << 20;
    TFrameLimits Limits;
    std::shared_ptr<TTlsContext> Tls;
    bool TlsOnLoopback = false;
    // Connection errors and refusals, one line each; called from the connections' threads, one at a time.
    std::function<void(const AnsiString& line)> OnLog;
    // Answers the user a session ticket names, or raises (forged, expired) with the reason to log.
    std::function<AnsiString(const AnsiString& ticket)> CheckTicket;
    // Answers a session ticket for the user and password, or raises with the reason to log.
    std::function<AnsiString(const AnsiString& user, const AnsiString& password)> Login;

    // Reads the keys above from section; call before Open.
    void LoadSettings(TCustomIniFile& settings, const AnsiString& section);
    // A class this dispatcher hands out, by ProgID (made through CreateAutoObject).
    void AddClass(const AnsiString& progID);

    // Starts listening; ESocketConnectionError when the address cannot be bound.
    void Open();
    // Stops listening, ends every connection and waits for their threads; a call in progress finishes first.
    void Close();
    bool Active() const;
    // The port listened on (useful after Port=0); 0 while closed.
    Integer BoundPort() const;
    Integer ConnectionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::vector<AnsiString> m_classes;
};

// The user whose ticket the connection served on this thread presented; empty on other threads and where the
// dispatcher checks no tickets.
AnsiString ConnectionUser();
