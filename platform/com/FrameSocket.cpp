#include "platform/com/FrameSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

Int64 NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Int64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A point in time to wait until; none for a negative time-out.
class Deadline {
public:
    explicit Deadline(Integer timeoutMs) : m_at(timeoutMs < 0 ? -1 : NowMs() + timeoutMs) {}
    // What poll() should wait: -1 for no limit, 0 once the time is up.
    int Remaining() const { return m_at < 0 ? -1 : int(std::max<Int64>(0, m_at - NowMs())); }

private:
    Int64 m_at;
};

AnsiString ErrorText(int error) { return AnsiString(std::strerror(error)); }

// Waits until the socket can do what events asks; false when the time ran out.
bool Wait(int handle, short events, const Deadline& deadline)
{
    for (;;) {
        pollfd entry{handle, events, 0};
        const int ready = poll(&entry, 1, deadline.Remaining());
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            throw ESocketConnectionError("Waiting on the connection failed: " + ErrorText(errno));
    }
}

void MakeNonBlocking(int handle)
{
    const int flags = fcntl(handle, F_GETFL, 0);
    fcntl(handle, F_SETFL, flags | O_NONBLOCK);
    const int on = 1;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); // a call is one small frame: send it now
}

// Reads exactly size bytes; false when the peer closed before the first byte and atStart allows that.
bool ReadExact(int handle, Byte* data, std::size_t size, const Deadline& deadline, bool atStart)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = recv(handle, data + done, size - done, 0);
        if (got > 0) {
            done += std::size_t(got);
            continue;
        }
        if (got == 0) {
            if (atStart && done == 0)
                return false;
            throw ESocketConnectionError("The connection was closed in the middle of a message");
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw ESocketConnectionError("The connection was lost: " + ErrorText(errno));
        if (!Wait(handle, POLLIN, deadline))
            throw ESocketConnectionError("The connection did not answer in time");
    }
    return true;
}

int ConnectOne(const addrinfo& address, Integer timeoutMs, int& error)
{
    const int handle = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
    if (handle < 0) {
        error = errno;
        return -1;
    }
    MakeNonBlocking(handle);
    if (connect(handle, address.ai_addr, address.ai_addrlen) == 0)
        return handle;
    error = errno;
    if (error == EINPROGRESS) {
        if (!Wait(handle, POLLOUT, Deadline(timeoutMs))) {
            error = ETIMEDOUT;
        } else {
            socklen_t length = sizeof error;
            getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                return handle;
        }
    }
    close(handle);
    return -1;
}

} // namespace

TFrameSocket::TFrameSocket(int handle) : m_handle(handle)
{
    if (m_handle >= 0)
        MakeNonBlocking(m_handle);
}

TFrameSocket::TFrameSocket(TFrameSocket&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

TFrameSocket& TFrameSocket::operator=(TFrameSocket&& other) noexcept
{
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, -1);
    }
    return *this;
}

TFrameSocket TFrameSocket::Connect(const AnsiString& host, Integer port, Integer timeoutMs)
{
    const AnsiString where = Format("%s:%d", {host, port});
    if (host.empty())
        throw ESocketConnectionError("No server address was given");
    if (port <= 0 || port > 65535)
        throw ESocketConnectionError("Invalid port for " + where);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0)
        throw ESocketConnectionError(
            Format("Cannot find the server %s: %s", {where, AnsiString(gai_strerror(status))}));
    int error = 0;
    int handle = -1;
    for (const addrinfo* address = found; address && handle < 0; address = address->ai_next)
        handle = ConnectOne(*address, timeoutMs, error);
    freeaddrinfo(found);
    if (handle < 0)
        throw ESocketConnectionError(Format("Cannot connect to %s: %s", {where, ErrorText(error)}));
    TFrameSocket socket;
    socket.m_handle = handle;
    return socket;
}

void TFrameSocket::Send(std::span<const Byte> frame, Integer timeoutMs)
{
    if (!IsOpen())
        throw ESocketConnectionError("The connection is closed");
    const Deadline deadline(timeoutMs);
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t sent = send(m_handle, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (sent >= 0) {
            done += std::size_t(sent);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw ESocketConnectionError("The connection was lost: " + ErrorText(errno));
        if (!Wait(m_handle, POLLOUT, deadline))
            throw ESocketConnectionError("The connection did not take the message in time");
    }
}

bool TFrameSocket::Receive(std::vector<Byte>& body, const TFrameLimits& limits, Integer idleTimeoutMs,
                           Integer frameTimeoutMs, const std::function<void(std::size_t size)>& onSize)
{
    if (!IsOpen())
        throw ESocketConnectionError("The connection is closed");
    Byte header[FrameHeaderSize];
    if (!Wait(m_handle, POLLIN, Deadline(idleTimeoutMs)))
        throw ESocketConnectionError("The connection did not answer in time");
    const Deadline deadline(frameTimeoutMs);
    if (!ReadExact(m_handle, header, FrameHeaderSize, deadline, true))
        return false;
    const std::size_t size = DecodeFrameHeader(header, limits);
    if (onSize)
        onSize(size);
    // Grow with what arrives rather than trusting the header, so a lying length costs nothing.
    body.clear();
    while (body.size() < size) {
        const std::size_t chunk = std::min(size - body.size(), std::max<std::size_t>(64 * 1024, body.size()));
        const std::size_t at = body.size();
        body.resize(at + chunk);
        ReadExact(m_handle, body.data() + at, chunk, deadline, false);
    }
    return true;
}

void TFrameSocket::Shutdown()
{
    if (m_handle >= 0)
        shutdown(m_handle, SHUT_RDWR);
}

void TFrameSocket::Close()
{
    if (m_handle >= 0)
        close(std::exchange(m_handle, -1));
}
