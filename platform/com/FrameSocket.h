// A TCP connection that carries whole frames (WireFormat.h). Every wait is bounded by a time-out, so a peer
// that dies or stops answering costs an exception, never a hang.
#pragma once

#include "platform/com/WireFormat.h"

#include <functional>
#include <span>
#include <vector>

// A connection that could not be made, was lost, or did not answer in time.
YR_DECLARE_EXCEPTION(ESocketConnectionError, Exception);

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

    // Time-outs in milliseconds; a negative one waits without limit.
    void Send(std::span<const Byte> frame, Integer timeoutMs);
    // The next frame's body; false when the peer closed the connection cleanly between frames.
    // idleTimeoutMs bounds the wait for a frame to start, frameTimeoutMs the wait for the rest of it.
    // A bad header raises EFrameError; a lost connection or a time-out ESocketConnectionError.
    // onSize, when given, hears the body's length before any of it is read, and may refuse it by raising.
    bool Receive(std::vector<Byte>& body, const TFrameLimits& limits, Integer idleTimeoutMs, Integer frameTimeoutMs,
                 const std::function<void(std::size_t size)>& onSize = {});

    // Ends both directions; a Receive waiting in another thread returns. Safe from any thread.
    void Shutdown();
    void Close();

private:
    int m_handle = -1;
};
