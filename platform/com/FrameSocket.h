// A TCP connection that carries whole frames (WireFormat.h). Every wait is bounded by a time-out, so a peer
// that dies or stops answering costs an exception, never a hang.
//
// A connection may speak TLS (OpenSSL, 1.2 at least) under the frames: after StartTlsClient or StartTlsServer
// every frame travels encrypted, with the same time-outs and limits.
#pragma once

#include "platform/com/WireFormat.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// A connection that could not be made, was lost, or did not answer in time.
YR_DECLARE_EXCEPTION(ESocketConnectionError, Exception);

struct ssl_st;
struct ssl_ctx_st;

// The TLS settings of one side: a server's certificate and key, or what a client trusts. Shared by the
// connections made with it; safe from any thread. File names are Windows style (PathMap.h).
class TTlsContext {
public:
    // A server's: its certificate (PEM, the chain after it) and private key (PEM). A file that cannot be read
    // or a key that does not match raises ESocketConnectionError naming the file and the cause.
    static std::shared_ptr<TTlsContext> ForServer(const AnsiString& certificateFile, const AnsiString& keyFile);
    // A client's: servers' certificates are checked against the certificates in trustFile (PEM), or the
    // system's certificate authorities when it is empty.
    static std::shared_ptr<TTlsContext> ForClient(const AnsiString& trustFile);
    ~TTlsContext();
    TTlsContext(const TTlsContext&) = delete;
    TTlsContext& operator=(const TTlsContext&) = delete;

    ssl_ctx_st* Handle() const { return m_context; }

private:
    explicit TTlsContext(ssl_ctx_st* context) : m_context(context) {}
    ssl_ctx_st* m_context;
};

// Loopback: "localhost", 127.0.0.0/8, ::1 (and 127.x mapped into IPv6).
bool IsLoopbackAddress(const AnsiString& host);

class TFrameSocket {
public:
    TFrameSocket() = default;
    // Takes over a connected socket.
    explicit TFrameSocket(int handle);
    ~TFrameSocket() { Close(); }
    TFrameSocket(TFrameSocket&& other) noexcept;
    TFrameSocket& operator=(TFrameSocket&& other) noexcept;
    TFrameSocket(const TFrameSocket&) = delete;
    TFrameSocket& operator=(const TFrameSocket&) = delete;

    // Connects to host (a name or a numeric address), trying each address the name has.
    static TFrameSocket Connect(const AnsiString& host, Integer port, Integer timeoutMs);

    bool IsOpen() const { return m_handle >= 0; }
    int Handle() const { return m_handle; }

    // Starts TLS as the client of host, checking the server's certificate and that it names host; a refused
    // certificate or a failed handshake raises ESocketConnectionError saying why, and closes the connection.
    void StartTlsClient(const TTlsContext& context, const AnsiString& host, Integer timeoutMs);
    // Starts TLS as the server; a failed handshake raises ESocketConnectionError and closes the connection.
    void StartTlsServer(const TTlsContext& context, Integer timeoutMs);
    bool Encrypted() const { return m_tls != nullptr; }
    // Whether the peer's first bytes (waited for up to timeoutMs) open a TLS handshake; nothing is consumed.
    bool PeerStartsTls(Integer timeoutMs);
    // Whether received bytes wait already (read ahead, or in the TLS layer), so that polling the handle would not
    // see them.
    bool HasBuffered() const;

    enum class TFrameStart { Begun, Closed, TimedOut };
    // Waits up to idleTimeoutMs for the next frame to begin: Begun once its first bytes are read ahead (a Receive
    // then takes them), Closed when the peer closed the connection cleanly first.
    TFrameStart AwaitFrame(Integer idleTimeoutMs);

    // Time-outs in milliseconds; a negative one waits without limit.
    void Send(std::span<const Byte> frame, Integer timeoutMs);
    // The pieces one after the other, within one time-out.
    void Send(const TFrameParts& frame, Integer timeoutMs);
    // The next frame's body; false when the peer closed the connection cleanly between frames.
    // idleTimeoutMs bounds the wait for a frame to start, frameTimeoutMs the wait for the rest of it.
    // A plain connection reads a frame that has arrived whole with one receive: the bytes that come with it
    // beyond its end wait for the next Receive.
    // A bad header raises EFrameError; a lost connection or a time-out ESocketConnectionError.
    // onSize, when given, hears the body's length before any of it is read, and may refuse it by raising.
    bool Receive(std::vector<Byte>& body, const TFrameLimits& limits, Integer idleTimeoutMs, Integer frameTimeoutMs,
                 const std::function<void(std::size_t size)>& onSize = {});

    // Ends both directions; a Receive waiting in another thread returns. Safe from any thread.
    void Shutdown();
    void Close();

private:
    struct TTlsFree {
        void operator()(ssl_st* tls) const;
    };
    void Handshake(Integer timeoutMs, bool client);
    // One read or write of at most size bytes: the count, 0 when the peer closed, -1 when it must wait for
    // the events in wait.
    long ReadSome(Byte* data, std::size_t size, short& wait);
    long WriteSome(const Byte* data, std::size_t size, short& wait);
    // Reads exactly size bytes by untilMs (monotonic; negative: no limit); false when the peer closed before
    // the first byte and atStart allows that.
    bool ReadExact(Byte* data, std::size_t size, Int64 untilMs, bool atStart);
    void WriteExact(std::span<const Byte> data, Int64 untilMs);
    // The pieces with as few sends as the socket takes them in (plain connections).
    void WriteGathered(std::vector<std::span<const Byte>> pieces, Int64 untilMs);
    // Reads what has arrived (at least one byte, waiting until untilMs) into the read-ahead buffer: Begun, or
    // Closed when the peer closed the connection, or TimedOut.
    TFrameStart ReadAhead(Int64 untilMs);
    // A blocking receive bounded by the socket's own time-out, set to timeoutMs where it differs.
    long ReceiveBlocking(Byte* data, std::size_t size, Integer timeoutMs);
    std::size_t AheadSize() const { return m_aheadEnd - m_aheadStart; }

    int m_handle = -1;
    std::unique_ptr<ssl_st, TTlsFree> m_tls;
    // Bytes received beyond what the frames read so far took: [m_aheadStart, m_aheadEnd) of m_ahead.
    std::unique_ptr<Byte[]> m_ahead;
    std::size_t m_aheadStart = 0;
    std::size_t m_aheadEnd = 0;
    Integer m_receiveTimeoutMs = -2; // the socket's receive time-out as last set; -2: not set yet
};
