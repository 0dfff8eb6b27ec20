#include "platform/com/FrameSocket.h"

#include "platform/rtl/PathMap.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
    static Deadline At(Int64 at)
    {
        Deadline deadline(-1);
        deadline.m_at = at;
        return deadline;
    }
    Int64 Until() const { return m_at; }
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

// The read-ahead buffer of a connection: a frame of up to this size that has arrived whole is read with one
// receive; a larger one goes on straight into its body.
constexpr std::size_t kReadAheadSize = 64 * 1024;

void SetNonBlocking(int handle, bool on)
{
    const int flags = fcntl(handle, F_GETFL, 0);
    fcntl(handle, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

// A connected socket as TFrameSocket uses it: blocking, so that waiting for a frame is one receive bounded by
// the socket's time-out; every other read and write says MSG_DONTWAIT and waits in poll() for its deadline.
void PrepareConnected(int handle)
{
    SetNonBlocking(handle, false);
    const int on = 1;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); // a call is one small frame: send it now
}

int ConnectOne(const addrinfo& address, Integer timeoutMs, int& error)
{
    const int handle = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
    if (handle < 0) {
        error = errno;
        return -1;
    }
    SetNonBlocking(handle, true);
    if (connect(handle, address.ai_addr, address.ai_addrlen) == 0) {
        PrepareConnected(handle);
        return handle;
    }
    error = errno;
    if (error == EINPROGRESS) {
        if (!Wait(handle, POLLOUT, Deadline(timeoutMs))) {
            error = ETIMEDOUT;
        } else {
            socklen_t length = sizeof error;
            getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0) {
                PrepareConnected(handle);
                return handle;
            }
        }
    }
    close(handle);
    return -1;
}

// ---- TLS ----

// The first error OpenSSL queued, as text; the queue is emptied.
AnsiString TlsErrorText()
{
    const unsigned long first = ERR_get_error();
    ERR_clear_error();
    if (first == 0)
        return "no further detail";
    char text[256] = "";
    ERR_error_string_n(first, text, sizeof text);
    return AnsiString(text);
}

// The socket under the TLS layer: send with MSG_NOSIGNAL, so that a peer gone away is an error, never SIGPIPE.
int BioWrite(BIO* bio, const char* data, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t sent = send(int(BIO_get_fd(bio, nullptr)), data, std::size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return int(sent);
}

int BioRead(BIO* bio, char* data, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t got = recv(int(BIO_get_fd(bio, nullptr)), data, std::size_t(size), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return int(got);
}

long BioControl(BIO* bio, int command, long number, void* pointer)
{
    switch (command) {
    case BIO_C_SET_FD:
        BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(*static_cast<int*>(pointer))));
        BIO_set_init(bio, 1);
        return 1;
    case BIO_C_GET_FD:
        if (pointer)
            *static_cast<int*>(pointer) = int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
        return long(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    case BIO_CTRL_FLUSH:
        return 1;
    default:
        (void)number;
        return 0;
    }
}

const BIO_METHOD* SocketBioMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                        "frame socket");
        BIO_meth_set_write(made, BioWrite);
        BIO_meth_set_read(made, BioRead);
        BIO_meth_set_ctrl(made, BioControl);
        return made;
    }();
    return method;
}

// What a TLS read or write that moved nothing means: -1 with the events to wait for, 0 when the peer closed;
// a failure raises.
long TlsShortfall(SSL* tls, int result, short& wait)
{
    switch (SSL_get_error(tls, result)) {
    case SSL_ERROR_WANT_READ:
        wait = POLLIN;
        return -1;
    case SSL_ERROR_WANT_WRITE:
        wait = POLLOUT;
        return -1;
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    case SSL_ERROR_SYSCALL:
        throw ESocketConnectionError("The connection was lost: " + ErrorText(errno));
    default:
        throw ESocketConnectionError("The encrypted connection failed: " + TlsErrorText());
    }
}

SSL_CTX* NewTlsContext(const SSL_METHOD* method)
{
    SSL_CTX* context = SSL_CTX_new(method);
    if (!context)
        throw ESocketConnectionError("Cannot set up TLS: " + TlsErrorText());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // A peer that closes without TLS's own close is a closed connection like any other.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    return context;
}

} // namespace

bool IsLoopbackAddress(const AnsiString& host)
{
    if (SameText(host, "localhost") || host == "::1")
        return true;
    AnsiString v4 = host;
    if (v4.rfind("::ffff:", 0) == 0)
        v4 = v4.substr(7);
    in_addr address{};
    return inet_pton(AF_INET, v4.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// ---- TTlsContext ----

std::shared_ptr<TTlsContext> TTlsContext::ForServer(const AnsiString& certificateFile, const AnsiString& keyFile)
{
    std::shared_ptr<TTlsContext> made(new TTlsContext(NewTlsContext(TLS_server_method())));
    SSL_CTX* context = made->m_context;
    if (SSL_CTX_use_certificate_chain_file(context, MapPath(certificateFile).c_str()) != 1)
        throw ESocketConnectionError(
            Format("Cannot use the TLS certificate %s: %s", {certificateFile, TlsErrorText()}));
    if (SSL_CTX_use_PrivateKey_file(context, MapPath(keyFile).c_str(), SSL_FILETYPE_PEM) != 1)
        throw ESocketConnectionError(Format("Cannot use the TLS key %s: %s", {keyFile, TlsErrorText()}));
    if (SSL_CTX_check_private_key(context) != 1)
        throw ESocketConnectionError(
            Format("The TLS key %s does not belong to the certificate %s", {keyFile, certificateFile}));
    return made;
}

std::shared_ptr<TTlsContext> TTlsContext::ForClient(const AnsiString& trustFile)
{
    std::shared_ptr<TTlsContext> made(new TTlsContext(NewTlsContext(TLS_client_method())));
    SSL_CTX* context = made->m_context;
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    const bool loaded =
        trustFile.empty() ? SSL_CTX_set_default_verify_paths(context) == 1
                          : SSL_CTX_load_verify_locations(context, MapPath(trustFile).c_str(), nullptr) == 1;
    if (!loaded)
        throw ESocketConnectionError(
            Format("Cannot read the trusted certificates %s: %s",
                   {trustFile.empty() ? AnsiString("of the system") : trustFile, TlsErrorText()}));
    return made;
}

TTlsContext::~TTlsContext() { SSL_CTX_free(m_context); }

void TFrameSocket::TTlsFree::operator()(ssl_st* tls) const { SSL_free(tls); }

// ---- TFrameSocket ----

TFrameSocket::TFrameSocket(int handle) : m_handle(handle)
{
    if (m_handle >= 0)
        PrepareConnected(m_handle);
}

TFrameSocket::TFrameSocket(TFrameSocket&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1)), m_tls(std::move(other.m_tls)), m_ahead(std::move(other.m_ahead)),
      m_aheadStart(std::exchange(other.m_aheadStart, 0)), m_aheadEnd(std::exchange(other.m_aheadEnd, 0)),
      m_receiveTimeoutMs(std::exchange(other.m_receiveTimeoutMs, -2))
{
}

TFrameSocket& TFrameSocket::operator=(TFrameSocket&& other) noexcept
{
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, -1);
        m_tls = std::move(other.m_tls);
        m_ahead = std::move(other.m_ahead);
        m_aheadStart = std::exchange(other.m_aheadStart, 0);
        m_aheadEnd = std::exchange(other.m_aheadEnd, 0);
        m_receiveTimeoutMs = std::exchange(other.m_receiveTimeoutMs, -2);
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
    WriteExact(frame, Deadline(timeoutMs).Until());
}

void TFrameSocket::Send(const TFrameParts& frame, Integer timeoutMs)
{
    if (!IsOpen())
        throw ESocketConnectionError("The connection is closed");
    const Int64 until = Deadline(timeoutMs).Until();
    const std::span<const Byte> bytes(frame.Bytes);
    if (frame.Pieces.empty()) {
        WriteExact(bytes, until);
        return;
    }
    std::vector<std::span<const Byte>> pieces;
    pieces.reserve(frame.Pieces.size() * 2 + 1);
    std::size_t at = 0;
    for (const TFrameParts::TPiece& piece : frame.Pieces) {
        pieces.push_back(bytes.subspan(at, piece.Where - at));
        pieces.push_back(piece.Data);
        at = piece.Where;
    }
    pieces.push_back(bytes.subspan(at));
    if (m_tls) {
        for (const std::span<const Byte> piece : pieces)
            WriteExact(piece, until);
        return;
    }
    WriteGathered(std::move(pieces), until);
}

void TFrameSocket::WriteGathered(std::vector<std::span<const Byte>> pieces, Int64 untilMs)
{
    const Deadline deadline = Deadline::At(untilMs);
    std::vector<iovec> vector;
    vector.reserve(pieces.size());
    for (const std::span<const Byte> piece : pieces)
        if (!piece.empty())
            vector.push_back({const_cast<Byte*>(piece.data()), piece.size()});
    std::size_t first = 0;
    while (first < vector.size()) {
        msghdr message{};
        message.msg_iov = vector.data() + first;
        message.msg_iovlen = std::min<std::size_t>(vector.size() - first, IOV_MAX);
        const ssize_t sent = sendmsg(m_handle, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw ESocketConnectionError("The connection was lost: " + ErrorText(errno));
        if (sent <= 0) {
            if (!Wait(m_handle, POLLOUT, deadline))
                throw ESocketConnectionError("The connection did not take the message in time");
            continue;
        }
        // Past the pieces sent whole, into the one sent in part.
        std::size_t left = std::size_t(sent);
        while (first < vector.size() && left >= vector[first].iov_len)
            left -= vector[first++].iov_len;
        if (left > 0) {
            vector[first].iov_base = static_cast<Byte*>(vector[first].iov_base) + left;
            vector[first].iov_len -= left;
        }
    }
}

void TFrameSocket::WriteExact(std::span<const Byte> frame, Int64 untilMs)
{
    const Deadline deadline = Deadline::At(untilMs);
    std::size_t done = 0;
    while (done < frame.size()) {
        short wait = 0;
        const long sent = WriteSome(frame.data() + done, frame.size() - done, wait);
        if (sent > 0) {
            done += std::size_t(sent);
            continue;
        }
        if (sent == 0)
            throw ESocketConnectionError("The connection was closed");
        if (!Wait(m_handle, wait, deadline))
            throw ESocketConnectionError("The connection did not take the message in time");
    }
}

TFrameSocket::TFrameStart TFrameSocket::AwaitFrame(Integer idleTimeoutMs)
{
    if (!IsOpen())
        throw ESocketConnectionError("The connection is closed");
    if (!m_ahead)
        m_ahead.reset(new Byte[kReadAheadSize]); // left as it is: only what arrives is written, and read
    if (HasBuffered())
        return TFrameStart::Begun;
    m_aheadStart = m_aheadEnd = 0;
    const Int64 until = Deadline(idleTimeoutMs).Until();
    if (m_tls || idleTimeoutMs == 0)
        return ReadAhead(until);
    const long got = ReceiveBlocking(m_ahead.get(), kReadAheadSize, idleTimeoutMs);
    if (got > 0) {
        m_aheadEnd = std::size_t(got);
        return TFrameStart::Begun;
    }
    if (got == 0)
        return TFrameStart::Closed;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return TFrameStart::TimedOut;
    return ReadAhead(until); // interrupted by a signal: the rest of the wait in poll()
}

long TFrameSocket::ReceiveBlocking(Byte* data, std::size_t size, Integer timeoutMs)
{
    if (timeoutMs != m_receiveTimeoutMs) {
        // No time-out is 0 for the socket; a time-out of 0 never comes here.
        const Integer ms = std::max<Integer>(timeoutMs, 0);
        const timeval limit{time_t(ms / 1000), suseconds_t(ms % 1000 * 1000)};
        if (setsockopt(m_handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
            throw ESocketConnectionError("Cannot set the connection's time-out: " + ErrorText(errno));
        m_receiveTimeoutMs = timeoutMs;
    }
    const ssize_t got = recv(m_handle, data, size, 0);
    if (got >= 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return long(got);
    throw ESocketConnectionError("The connection was lost: " + ErrorText(errno));
}

TFrameSocket::TFrameStart TFrameSocket::ReadAhead(Int64 untilMs)
{
    if (m_aheadStart == m_aheadEnd)
        m_aheadStart = m_aheadEnd = 0;
    if (m_aheadEnd == kReadAheadSize) { // only a header's part is left, at the end: move it to the front
        std::memmove(m_ahead.get(), m_ahead.get() + m_aheadStart, AheadSize());
        m_aheadEnd -= m_aheadStart;
        m_aheadStart = 0;
    }
    const Deadline deadline = Deadline::At(untilMs);
    for (;;) {
        short wait = 0;
        const long got = ReadSome(m_ahead.get() + m_aheadEnd, kReadAheadSize - m_aheadEnd, wait);
        if (got > 0) {
            m_aheadEnd += std::size_t(got);
            return TFrameStart::Begun;
        }
        if (got == 0)
            return TFrameStart::Closed;
        if (!Wait(m_handle, wait, deadline))
            return TFrameStart::TimedOut;
    }
}

bool TFrameSocket::Receive(std::vector<Byte>& body, const TFrameLimits& limits, Integer idleTimeoutMs,
                           Integer frameTimeoutMs, const std::function<void(std::size_t size)>& onSize)
{
    switch (AwaitFrame(idleTimeoutMs)) {
    case TFrameStart::Closed:
        return false;
    case TFrameStart::TimedOut:
        throw ESocketConnectionError("The connection did not answer in time");
    case TFrameStart::Begun:
        break;
    }
    const Int64 until = Deadline(frameTimeoutMs).Until();
    while (AheadSize() < FrameHeaderSize) {
        const TFrameStart more = ReadAhead(until);
        if (more == TFrameStart::Closed)
            throw ESocketConnectionError("The connection was closed in the middle of a message");
        if (more == TFrameStart::TimedOut)
            throw ESocketConnectionError("The connection did not answer in time");
    }
    const std::size_t size =
        DecodeFrameHeader(std::span<const Byte>(m_ahead.get() + m_aheadStart, FrameHeaderSize), limits);
    m_aheadStart += FrameHeaderSize;
    if (onSize)
        onSize(size);
    // One buffer of the announced size: the limits (and the server's frame memory, through onSize) bound it.
    body.clear();
    body.resize(size);
    const std::size_t ahead = std::min(size, AheadSize());
    std::memcpy(body.data(), m_ahead.get() + m_aheadStart, ahead);
    m_aheadStart += ahead;
    ReadExact(body.data() + ahead, size - ahead, until, false);
    return true;
}

void TFrameSocket::Shutdown()
{
    if (m_handle >= 0)
        shutdown(m_handle, SHUT_RDWR);
}

void TFrameSocket::Close()
{
    if (m_tls) {
        SSL_shutdown(m_tls.get()); // the close notice, if the socket takes it now; never waits
        ERR_clear_error();
        m_tls.reset();
    }
    if (m_handle >= 0)
        close(std::exchange(m_handle, -1));
    m_aheadStart = m_aheadEnd = 0;
    m_receiveTimeoutMs = -2;
}

bool TFrameSocket::ReadExact(Byte* data, std::size_t size, Int64 untilMs, bool atStart)
{
    const Deadline deadline = Deadline::At(untilMs);
    std::size_t done = 0;
    while (done < size) {
        short wait = 0;
        const long got = ReadSome(data + done, size - done, wait);
        if (got > 0) {
            done += std::size_t(got);
            continue;
        }
        if (got == 0) {
            if (atStart && done == 0)
                return false;
            throw ESocketConnectionError("The connection was closed in the middle of a message");
        }
        if (!Wait(m_handle, wait, deadline))
            throw ESocketConnectionError("The connection did not answer in time");
    }
    return true;
}

long TFrameSocket::ReadSome(Byte* data, std::size_t size, short& wait)
{
    wait = POLLIN;
    if (!m_tls) {
        for (;;) {
            const ssize_t got = recv(m_handle, data, size, MSG_DONTWAIT);
            if (got >= 0)
                return long(got);
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return -1;
            throw ESocketConnectionError("The connection was lost: " + ErrorText(errno));
        }
    }
    ERR_clear_error();
    const int got = SSL_read(m_tls.get(), data, int(std::min<std::size_t>(size, 1 << 30)));
    return got > 0 ? got : TlsShortfall(m_tls.get(), got, wait);
}

long TFrameSocket::WriteSome(const Byte* data, std::size_t size, short& wait)
{
    wait = POLLOUT;
    if (!m_tls) {
        for (;;) {
            const ssize_t sent = send(m_handle, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0)
                return long(sent);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return -1;
            throw ESocketConnectionError("The connection was lost: " + ErrorText(errno));
        }
    }
    ERR_clear_error();
    const int sent = SSL_write(m_tls.get(), data, int(std::min<std::size_t>(size, 1 << 30)));
    return sent > 0 ? sent : TlsShortfall(m_tls.get(), sent, wait);
}

bool TFrameSocket::HasBuffered() const
{
    return m_aheadEnd > m_aheadStart || (m_tls && SSL_pending(m_tls.get()) > 0);
}

bool TFrameSocket::PeerStartsTls(Integer timeoutMs)
{
    if (!IsOpen())
        throw ESocketConnectionError("The connection is closed");
    // A TLS record of a handshake: type 22, version 3.1 to 3.4. A first frame's length never starts so: it
    // would be above 64 KiB.
    const Deadline deadline(timeoutMs);
    Byte first[3] = {};
    for (;;) {
        const ssize_t got = recv(m_handle, first, sizeof first, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0)
            return false;
        if (got > 0 && (first[0] != 0x16 || (got > 1 && first[1] != 0x03)))
            return false;
        if (got == ssize_t(sizeof first))
            return first[2] >= 1 && first[2] <= 4;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw ESocketConnectionError("The connection was lost: " + ErrorText(errno));
        if (!Wait(m_handle, POLLIN, deadline))
            throw ESocketConnectionError("The connection did not answer in time");
        if (got > 0)
            poll(nullptr, 0, 1); // part of the record is here: give the rest a moment
    }
}

void TFrameSocket::StartTlsClient(const TTlsContext& context, const AnsiString& host, Integer timeoutMs)
{
    m_tls.reset(SSL_new(context.Handle()));
    if (!m_tls)
        throw ESocketConnectionError("Cannot set up TLS: " + TlsErrorText());
    SSL_set_hostflags(m_tls.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(m_tls.get(), host.c_str()) != 1)
        throw ESocketConnectionError("Cannot check the server's certificate for " + host);
    in6_addr numeric{};
    if (inet_pton(AF_INET, host.c_str(), &numeric) != 1 && inet_pton(AF_INET6, host.c_str(), &numeric) != 1)
        SSL_set_tlsext_host_name(m_tls.get(), host.c_str());
    Handshake(timeoutMs, true);
}

void TFrameSocket::StartTlsServer(const TTlsContext& context, Integer timeoutMs)
{
    m_tls.reset(SSL_new(context.Handle()));
    if (!m_tls)
        throw ESocketConnectionError("Cannot set up TLS: " + TlsErrorText());
    Handshake(timeoutMs, false);
}

void TFrameSocket::Handshake(Integer timeoutMs, bool client)
{
    if (!IsOpen())
        throw ESocketConnectionError("The connection is closed");
    BIO* bio = BIO_new(SocketBioMethod());
    if (!bio)
        throw ESocketConnectionError("Cannot set up TLS: " + TlsErrorText());
    int handle = m_handle;
    BIO_ctrl(bio, BIO_C_SET_FD, 0, &handle);
    SSL_set_bio(m_tls.get(), bio, bio);
    const Deadline deadline(timeoutMs);
    for (;;) {
        ERR_clear_error();
        const int done = client ? SSL_connect(m_tls.get()) : SSL_accept(m_tls.get());
        if (done == 1)
            return;
        const int error = SSL_get_error(m_tls.get(), done);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (Wait(m_handle, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                continue;
            Close();
            throw ESocketConnectionError("The TLS handshake did not finish in time");
        }
        const long verified = SSL_get_verify_result(m_tls.get());
        AnsiString why = verified != X509_V_OK
                             ? "the server's certificate was refused: " +
                                   AnsiString(X509_verify_cert_error_string(verified))
                             : error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN
                                   ? AnsiString("the connection was closed")
                                   : TlsErrorText();
        ERR_clear_error();
        m_tls.reset(); // no close notice over a failed handshake
        Close();
        throw ESocketConnectionError("The TLS handshake failed: " + why);
    }
}
