#include "platform/com/SocketServer.h"

#include "platform/com/ComServ.h"
#include "platform/rtl/IniFiles.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <time.h>

namespace {

struct TConnection {
    std::mutex Lock; // the socket's handle, against Shutdown from Close
    TFrameSocket Socket;
    AnsiString Host; // the peer's address, for the limit per peer
    std::thread Thread;
    std::atomic<bool> Done{false};
};

// A refused connection being closed: answered at once, then given a moment to take the answer before the close.
// The acceptor throws away what it sends meanwhile, a bounded amount, and never waits on it.
struct TRefused {
    int Handle;
    Int64 Until;
    std::size_t Discarded = 0;
};

constexpr Integer kRefusedLingerMs = 500;
constexpr std::size_t kRefusedDiscardMost = 64 * 1024;
constexpr std::size_t kRefusedMost = 64;

Int64 MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Int64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The bytes of frames in flight, over every connection: a frame is admitted only when its whole length fits.
class TFrameMemory {
public:
    explicit TFrameMemory(std::size_t limit) : m_limit(limit) {}

    bool Take(std::size_t size)
    {
        std::size_t used = m_used.load();
        do {
            if (size > m_limit || used > m_limit - size)
                return false;
        } while (!m_used.compare_exchange_weak(used, used + size));
        return true;
    }
    void Give(std::size_t size) { m_used -= size; }

private:
    std::size_t m_limit;
    std::atomic<std::size_t> m_used{0};
};

// What one connection holds of the frame memory while it reads, decodes and answers one frame.
class TFrameHold {
public:
    TFrameHold(TFrameMemory& memory, Integer waitMs) : m_memory(memory), m_waitMs(waitMs) {}
    ~TFrameHold() { Release(); }
    TFrameHold(const TFrameHold&) = delete;
    TFrameHold& operator=(const TFrameHold&) = delete;

    // Waits a bounded time for room (other frames end), then refuses the frame.
    void Take(std::size_t size)
    {
        Release();
        const Int64 until = MonotonicMs() + m_waitMs;
        while (!m_memory.Take(size)) {
            if (MonotonicMs() >= until)
                throw EFrameError("The server is receiving too many large messages: try again later");
            poll(nullptr, 0, 10);
        }
        m_held = size;
    }
    void Release()
    {
        m_memory.Give(m_held);
        m_held = 0;
    }

private:
    TFrameMemory& m_memory;
    Integer m_waitMs;
    std::size_t m_held = 0;
};

// The peer's numeric address, with its port or without it.
AnsiString PeerAddress(int handle, bool withPort)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return "unknown peer";
    char host[NI_MAXHOST] = "";
    char port[NI_MAXSERV] = "";
    getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, withPort ? port : nullptr,
                withPort ? sizeof port : 0, NI_NUMERICHOST | NI_NUMERICSERV);
    return withPort ? AnsiString(host) + ":" + port : AnsiString(host);
}

AnsiString PeerHost(int handle) { return PeerAddress(handle, false); }

AnsiString PeerName(int handle) { return PeerAddress(handle, true); }

// The automation error as it travels; the client raises the same class again.
TErrorMessage ErrorOf(const Exception& e)
{
    if (const auto* ole = dynamic_cast<const EOleException*>(&e))
        return {"EOleException", ole->Message(), ole->ErrorCode, ole->Source};
    if (const auto* sys = dynamic_cast<const EOleSysError*>(&e))
        return {"EOleSysError", sys->Message(), sys->ErrorCode, ""};
    if (dynamic_cast<const EOleError*>(&e))
        return {"EOleError", e.Message(), E_FAIL, ""};
    if (dynamic_cast<const EFrameError*>(&e))
        return {"EOleSysError", e.Message(), E_FAIL, ""};
    return {"EOleException", e.Message(), DISP_E_EXCEPTION, e.ClassName()};
}

thread_local AnsiString t_connectionUser;

// What a refused log-in or ticket tells the client: never which part was wrong.
const char* const kNotAuthenticated = "The server did not accept the log-in";
const char* const kTlsRequired = "The server takes only encrypted (TLS) connections from this computer";
constexpr Integer E_ACCESSDENIED = Integer(0x80070005u);

} // namespace

AnsiString ConnectionUser() { return t_connectionUser; }

struct TSocketDispatcher::Impl {
    // Settings, copied at Open so that the threads never read the dispatcher's public fields.
    std::vector<AnsiString> Classes;
    Integer MaxConnections = 0;
    Integer MaxConnectionsPerPeer = 0;
    Integer FrameTimeout = 0;
    Integer IdleTimeout = 0;
    TFrameLimits Limits;
    std::shared_ptr<TTlsContext> Tls;
    bool TlsOnLoopback = false;
    std::unique_ptr<TFrameMemory> FrameMemory;
    std::function<void(const AnsiString&)> OnLog;
    std::function<AnsiString(const AnsiString&)> CheckTicket;
    std::function<AnsiString(const AnsiString&, const AnsiString&)> Login;

    int Listener = -1;
    int Wake[2] = {-1, -1};
    Integer BoundPort = 0;
    std::thread Acceptor;
    mutable std::mutex Lock; // Connections
    std::list<std::unique_ptr<TConnection>> Connections;
    std::vector<TRefused> Refused; // the acceptor's alone
    std::mutex LogLock;

    void Listen(const AnsiString& address, Integer port);
    void AcceptLoop();
    void Accept(int handle);
    void RefuseAtOnce(int handle, const AnsiString& why);
    void TendRefused(const pollfd* entries);
    int RefusedWaitMs() const;
    void Reap();
    void Serve(TConnection& connection);
    bool AwaitCall(TConnection& connection, const AnsiString& peer);
    // Whether the connection may go on: TLS begun where the peer opens it, and where it must; a plain
    // connection where TLS is required is answered with a refusal.
    bool StartTls(TFrameSocket& socket, const AnsiString& host, const AnsiString& peer);
    void Refuse(TFrameSocket& socket, const AnsiString& why);
    void AnswerLogin(TFrameSocket& socket, const AnsiString& peer, const TLoginMessage& login);
    // Whether the connection may go on: with CheckTicket, only when its ticket is accepted (the thread's
    // ConnectionUser is then its user); a refusal is answered.
    bool Authenticated(TFrameSocket& socket, const AnsiString& peer, const TOpenMessage& open);
    AnsiString ChooseClass(const TOpenMessage& open) const;
    AnsiString Served(const AnsiString& progID) const;
    TFrameParts Answer(IAutoDispatch& object, TCallMessage& call) const;
    void SendError(TFrameSocket& socket, const TErrorMessage& error) const;
    void Log(const AnsiString& line);
    Integer ConnectionCountNow() const;
    Integer ConnectionsFrom(const AnsiString& host) const;
    void Stop();
};

void TSocketDispatcher::Impl::Listen(const AnsiString& address, Integer port)
{
    const AnsiString host = address.empty() ? AnsiString("127.0.0.1") : address;
    const AnsiString where = Format("%s:%d", {host, port});
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0)
        throw ESocketConnectionError(Format("Cannot listen on %s: %s", {where, AnsiString(gai_strerror(status))}));
    int error = 0;
    for (const addrinfo* a = found; a && Listener < 0; a = a->ai_next) {
        const int handle = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (handle < 0) {
            error = errno;
            continue;
        }
        const int on = 1;
        setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(handle, a->ai_addr, a->ai_addrlen) == 0 && listen(handle, SOMAXCONN) == 0) {
            Listener = handle;
            break;
        }
        error = errno;
        close(handle);
    }
    freeaddrinfo(found);
    if (Listener < 0)
        throw ESocketConnectionError(Format("Cannot listen on %s: %s", {where, AnsiString(std::strerror(error))}));
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(Listener, reinterpret_cast<sockaddr*>(&bound), &length);
    BoundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void TSocketDispatcher::Impl::AcceptLoop()
{
    for (;;) {
        std::vector<pollfd> entries = {{Listener, POLLIN, 0}, {Wake[0], POLLIN, 0}};
        for (const TRefused& refused : Refused)
            entries.push_back({refused.Handle, POLLIN, 0});
        if (poll(entries.data(), nfds_t(entries.size()), RefusedWaitMs()) < 0) {
            if (errno == EINTR)
                continue;
            Log(Format("The listener stopped: %s", {AnsiString(std::strerror(errno))}));
            return;
        }
        if (entries[1].revents != 0)
            return;
        TendRefused(entries.data() + 2);
        if (entries[0].revents == 0)
            continue;
        const int handle = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (handle >= 0) {
            Accept(handle);
        } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            Log(Format("Cannot accept a connection: %s", {AnsiString(std::strerror(errno))}));
            poll(nullptr, 0, 100); // out of descriptors: give the connections time to end
        }
    }
}

void TSocketDispatcher::Impl::Accept(int handle)
{
    Reap();
    const AnsiString host = PeerHost(handle);
    if (ConnectionCountNow() >= MaxConnections) {
        Log(PeerName(handle) + ": refused, too many connections");
        RefuseAtOnce(handle, "The server has too many connections");
        return;
    }
    if (ConnectionsFrom(host) >= MaxConnectionsPerPeer) {
        Log(PeerName(handle) + ": refused, too many connections from " + host);
        RefuseAtOnce(handle, "The server has too many connections from this computer");
        return;
    }
    auto connection = std::make_unique<TConnection>();
    connection->Socket = TFrameSocket(handle);
    connection->Host = host;
    TConnection* raw = connection.get();
    std::lock_guard lock(Lock);
    Connections.push_back(std::move(connection));
    raw->Thread = std::thread([this, raw] {
        Serve(*raw);
        raw->Done = true;
    });
}

// The acceptor never reads from nor waits on a refused connection: the answer goes into the socket's buffer,
// the sending side is closed, and the socket waits among the acceptor's handles for the peer to close it.
void TSocketDispatcher::Impl::RefuseAtOnce(int handle, const AnsiString& why)
{
    try {
        const std::vector<Byte> frame = EncodeFrame(TErrorMessage{"EOleSysError", why, E_FAIL, ""});
        [[maybe_unused]] const ssize_t sent = send(handle, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } catch (const Exception&) {
        // no answer then; the close still tells the client
    }
    shutdown(handle, SHUT_WR);
    if (Refused.size() >= kRefusedMost) {
        close(handle);
        return;
    }
    Refused.push_back({handle, MonotonicMs() + kRefusedLingerMs});
}

// entries: the refused connections' poll results, in the order of Refused.
void TSocketDispatcher::Impl::TendRefused(const pollfd* entries)
{
    const Int64 now = MonotonicMs();
    std::vector<TRefused> kept;
    for (std::size_t i = 0; i < Refused.size(); ++i) {
        TRefused refused = Refused[i];
        bool ended = now >= refused.Until;
        if (!ended && entries[i].revents != 0) {
            Byte scratch[4096];
            const ssize_t got = recv(refused.Handle, scratch, sizeof scratch, MSG_DONTWAIT);
            refused.Discarded += got > 0 ? std::size_t(got) : 0;
            ended = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
                    refused.Discarded > kRefusedDiscardMost;
        }
        if (ended)
            close(refused.Handle);
        else
            kept.push_back(refused);
    }
    Refused = std::move(kept);
}

int TSocketDispatcher::Impl::RefusedWaitMs() const
{
    if (Refused.empty())
        return -1;
    Int64 first = Refused.front().Until;
    for (const TRefused& refused : Refused)
        first = std::min(first, refused.Until);
    return int(std::max<Int64>(0, first - MonotonicMs()));
}

void TSocketDispatcher::Impl::Reap()
{
    std::list<std::unique_ptr<TConnection>> finished;
    {
        std::lock_guard lock(Lock);
        for (auto it = Connections.begin(); it != Connections.end();) {
            auto next = std::next(it);
            if ((*it)->Done)
                finished.splice(finished.end(), Connections, it);
            it = next;
        }
    }
    for (auto& connection : finished)
        connection->Thread.join();
}

void TSocketDispatcher::Impl::Serve(TConnection& connection)
{
    TFrameSocket& socket = connection.Socket;
    const AnsiString peer = PeerName(socket.Handle());
    DispatchPtr object;
    try {
        std::vector<Byte> body;
        // The first frame only names a class or logs in: a small one.
        TFrameLimits openLimits = Limits;
        openLimits.MaxFrameSize = std::min<std::size_t>(Limits.MaxFrameSize, 64 * 1024);
        TFrameHold hold(*FrameMemory, FrameTimeout);
        const auto admit = [&hold](std::size_t size) { hold.Take(size); };
        if (StartTls(socket, connection.Host, peer) && socket.Receive(body, openLimits, FrameTimeout, FrameTimeout)) {
            TWireMessage first = DecodeFrameBody(body, Limits);
            std::fill(body.begin(), body.end(), Byte(0)); // a password may have been in it
            auto* login = std::get_if<TLoginMessage>(&first);
            const auto* open = std::get_if<TOpenMessage>(&first);
            if (!open && !login)
                throw EFrameError("Malformed frame: the connection did not start by naming a class");
            const AnsiString progID = open ? ChooseClass(*open) : AnsiString();
            if (login) {
                AnswerLogin(socket, peer, *login);
                std::fill(login->Password.begin(), login->Password.end(), '\0');
            } else if (!Authenticated(socket, peer, *open)) {
                // refused and answered
            } else if (progID.empty()) {
                const AnsiString wanted = open->ServerGUID.empty() ? open->ServerName : open->ServerGUID;
                Log(Format("%s: refused the class \"%s\"", {peer, wanted}));
                Refuse(socket, Format("The server does not serve the class \"%s\"", {wanted}));
            } else {
                object = CreateAutoObject(progID);
                auto* automation = dynamic_cast<IAutoDispatch*>(object.Get());
                if (!automation)
                    throw EOleSysError(Format("\"%s\" does not answer late-bound calls", {progID}), E_NOINTERFACE);
                socket.Send(EncodeFrame(TOpenedMessage{}), FrameTimeout);
                while (AwaitCall(connection, peer) && socket.Receive(body, Limits, FrameTimeout, FrameTimeout, admit)) {
                    TWireMessage message = DecodeFrameBody(std::move(body), Limits);
                    auto* call = std::get_if<TCallMessage>(&message);
                    if (!call)
                        throw EFrameError("Malformed frame: a call was expected");
                    socket.Send(Answer(*automation, *call), FrameTimeout);
                    body = std::vector<Byte>();
                    hold.Release();
                }
            }
        }
    } catch (const ESocketConnectionError& e) {
        Log(peer + ": " + e.Message());
    } catch (const Exception& e) {
        // A malformed frame, or a class that could not be made: the client hears why, then the link ends.
        Log(peer + ": " + e.Message());
        SendError(socket, ErrorOf(e));
    } catch (const std::exception& e) {
        Log(peer + ": " + e.what());
    }
    object.Reset(); // released on the thread that used it
    t_connectionUser.clear();
    std::lock_guard lock(connection.Lock);
    socket.Close();
}

// Whether the next call began within the idle time-out; a connection idle longer is closed, so that idle
// clients cannot keep the connections from others for ever.
bool TSocketDispatcher::Impl::AwaitCall(TConnection& connection, const AnsiString& peer)
{
    switch (connection.Socket.AwaitFrame(IdleTimeout)) {
    case TFrameSocket::TFrameStart::Begun:
        return true;
    case TFrameSocket::TFrameStart::TimedOut:
        Log(Format("%s: closed after %d ms without a call", {peer, IdleTimeout}));
        return false;
    case TFrameSocket::TFrameStart::Closed:
        break;
    }
    return false;
}

bool TSocketDispatcher::Impl::StartTls(TFrameSocket& socket, const AnsiString& host, const AnsiString& peer)
{
    const bool required = TlsOnLoopback || !IsLoopbackAddress(host);
    if (Tls && socket.PeerStartsTls(FrameTimeout)) {
        socket.StartTlsServer(*Tls, FrameTimeout);
        return true;
    }
    if (!required)
        return true;
    Log(peer + (Tls ? ": refused: a plain connection where TLS is required"
                    : ": refused: connections from other computers need TLS, and the server has no certificate"));
    SendError(socket, TErrorMessage{"EOleSysError", kTlsRequired, E_ACCESSDENIED, ""});
    return false;
}

void TSocketDispatcher::Impl::Refuse(TFrameSocket& socket, const AnsiString& why)
{
    SendError(socket, TErrorMessage{"EOleSysError", why, REGDB_E_CLASSNOTREG, ""});
}

void TSocketDispatcher::Impl::AnswerLogin(TFrameSocket& socket, const AnsiString& peer, const TLoginMessage& login)
{
    AnsiString ticket;
    try {
        if (!Login)
            throw Exception("this server takes no log-in");
        ticket = Login(login.User, login.Password);
    } catch (const Exception& e) {
        Log(Format("%s: log-in of \"%s\" refused: %s", {peer, login.User, e.Message()}));
        SendError(socket, TErrorMessage{"EOleSysError", kNotAuthenticated, E_ACCESSDENIED, ""});
        return;
    }
    Log(Format("%s: \"%s\" logged in", {peer, login.User}));
    socket.Send(EncodeFrame(TTicketMessage{ticket}), FrameTimeout);
}

bool TSocketDispatcher::Impl::Authenticated(TFrameSocket& socket, const AnsiString& peer, const TOpenMessage& open)
{
    if (!CheckTicket)
        return true;
    try {
        if (open.Ticket.empty())
            throw Exception("no session ticket");
        t_connectionUser = CheckTicket(open.Ticket);
        if (t_connectionUser.empty())
            throw Exception("the ticket names no user");
        return true;
    } catch (const Exception& e) {
        Log(Format("%s: refused: %s", {peer, e.Message()}));
        SendError(socket, TErrorMessage{"EOleSysError", kNotAuthenticated, E_ACCESSDENIED, ""});
        return false;
    }
}

void TSocketDispatcher::Impl::SendError(TFrameSocket& socket, const TErrorMessage& error) const
{
    try {
        socket.Send(EncodeFrame(error), std::min<Integer>(FrameTimeout, 1000));
        // Let the client read the answer before the close: unread bytes would turn the close into a reset.
        shutdown(socket.Handle(), SHUT_WR);
        std::vector<Byte> ignored;
        TFrameLimits small;
        small.MaxFrameSize = 1 << 16;
        const Int64 until = MonotonicMs() + kRefusedLingerMs;
        while (MonotonicMs() < until && socket.Receive(ignored, small, 200, 200)) {
        }
    } catch (const Exception&) {
        // the client is gone or misbehaving; nothing more to tell it
    }
}

AnsiString TSocketDispatcher::Impl::Served(const AnsiString& progID) const
{
    for (const AnsiString& served : Classes)
        if (!progID.empty() && SameText(served, progID))
            return served;
    return AnsiString();
}

AnsiString TSocketDispatcher::Impl::ChooseClass(const TOpenMessage& open) const
{
    if (!open.ServerGUID.empty()) {
        const AnsiString byGUID = Served(ClassIDToProgID(open.ServerGUID));
        if (!byGUID.empty())
            return byGUID;
    }
    return Served(open.ServerName);
}

namespace {

using AnswersAhead = std::vector<TAnswerAhead>;

// The call is done: a failure to say what comes next only leaves the client to ask.
AnswersAhead AheadOf(IAutoDispatch& object)
{
    try {
        return object.AnswersAhead();
    } catch (const Exception&) {
        return {};
    }
}

} // namespace

TFrameParts TSocketDispatcher::Impl::Answer(IAutoDispatch& object, TCallMessage& call) const
{
    // The by-reference arguments need places that outlive the call: the decoded values themselves.
    std::vector<OleArg> args;
    args.reserve(call.Args.size());
    for (TWireArg& arg : call.Args) {
        if (arg.ByRef)
            args.emplace_back(ByRef(arg.Value));
        else
            args.emplace_back(std::move(arg.Value));
    }
    const bool takesAhead = (call.Flags & CallTakesAnswersAhead) != 0;
    const Word flags = call.Flags & Word(~CallTakesAnswersAhead);
    try {
        TDispParams params(args);
        const Variant result = DispatchInvoke(object, call.Name, flags, params);
        TFrameParts frame = EncodeResultParts(result, args, takesAhead ? AheadOf(object) : AnswersAhead());
        if (frame.Size() - FrameHeaderSize > Limits.MaxFrameSize)
            throw EOleSysError("The answer is larger than a frame may be", E_FAIL);
        return frame;
    } catch (const Exception& e) {
        return {EncodeFrame(ErrorOf(e)), {}, {}};
    } catch (const std::bad_alloc&) {
        return {EncodeFrame(TErrorMessage{"EOleSysError", "Out of memory", E_OUTOFMEMORY, ""}), {}, {}};
    }
}

void TSocketDispatcher::Impl::Log(const AnsiString& line)
{
    std::lock_guard lock(LogLock);
    if (OnLog)
        OnLog(line);
}

Integer TSocketDispatcher::Impl::ConnectionCountNow() const
{
    std::lock_guard lock(Lock);
    Integer count = 0;
    for (const auto& connection : Connections)
        count += connection->Done ? 0 : 1;
    return count;
}

Integer TSocketDispatcher::Impl::ConnectionsFrom(const AnsiString& host) const
{
    std::lock_guard lock(Lock);
    Integer count = 0;
    for (const auto& connection : Connections)
        count += !connection->Done && connection->Host == host ? 1 : 0;
    return count;
}

void TSocketDispatcher::Impl::Stop()
{
    if (Acceptor.joinable()) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = write(Wake[1], &wake, 1);
        Acceptor.join();
    }
    {
        std::lock_guard lock(Lock);
        for (auto& connection : Connections) {
            std::lock_guard socketLock(connection->Lock);
            connection->Socket.Shutdown();
        }
    }
    // No new connection can start now: the acceptor is gone.
    for (auto& connection : Connections)
        connection->Thread.join();
    Connections.clear();
    for (const TRefused& refused : Refused)
        close(refused.Handle);
    Refused.clear();
    for (int handle : {Listener, Wake[0], Wake[1]})
        if (handle >= 0)
            close(handle);
    Listener = Wake[0] = Wake[1] = -1;
}

// ---- TSocketDispatcher ----

TSocketDispatcher::TSocketDispatcher() = default;

TSocketDispatcher::~TSocketDispatcher() { Close(); }

void TSocketDispatcher::LoadSettings(TCustomIniFile& settings, const AnsiString& section)
{
    Address = settings.ReadString(section, "Address", Address);
    Port = settings.ReadInteger(section, "Port", Port);
    MaxConnections = settings.ReadInteger(section, "MaxConnections", MaxConnections);
    MaxConnectionsPerPeer = settings.ReadInteger(section, "MaxConnectionsPerPeer", MaxConnectionsPerPeer);
    FrameTimeout = settings.ReadInteger(section, "FrameTimeout", FrameTimeout);
    IdleTimeout = settings.ReadInteger(section, "IdleTimeout", IdleTimeout);
    const Integer frameMemory = settings.ReadInteger(section, "FrameMemory", Integer(FrameMemory >> 20));
    if (frameMemory > 0)
        FrameMemory = std::size_t(frameMemory) << 20;
    const Integer maxFrame = settings.ReadInteger(section, "MaxFrameSize", Integer(Limits.MaxFrameSize));
    if (maxFrame > 0)
        Limits.MaxFrameSize = std::size_t(maxFrame);
}

void TSocketDispatcher::AddClass(const AnsiString& progID) { m_classes.push_back(progID); }

void TSocketDispatcher::Open()
{
    if (m_impl)
        return;
    auto impl = std::make_unique<Impl>();
    impl->Classes = m_classes;
    impl->MaxConnections = MaxConnections;
    impl->MaxConnectionsPerPeer = MaxConnectionsPerPeer;
    impl->FrameTimeout = FrameTimeout;
    impl->IdleTimeout = IdleTimeout;
    impl->Limits = Limits;
    impl->Tls = Tls;
    impl->TlsOnLoopback = TlsOnLoopback;
    impl->FrameMemory = std::make_unique<TFrameMemory>(FrameMemory);
    impl->OnLog = OnLog;
    impl->CheckTicket = CheckTicket;
    impl->Login = Login;
    if (pipe2(impl->Wake, O_CLOEXEC) != 0)
        throw ESocketConnectionError(Format("Cannot start the listener: %s", {AnsiString(std::strerror(errno))}));
    try {
        impl->Listen(Address, Port);
    } catch (...) {
        impl->Stop();
        throw;
    }
    Impl* raw = impl.get();
    impl->Acceptor = std::thread([raw] { raw->AcceptLoop(); });
    m_impl = std::move(impl);
}

void TSocketDispatcher::Close()
{
    if (!m_impl)
        return;
    m_impl->Stop();
    m_impl.reset();
}

bool TSocketDispatcher::Active() const { return m_impl != nullptr; }

Integer TSocketDispatcher::BoundPort() const { return m_impl ? m_impl->BoundPort : 0; }

Integer TSocketDispatcher::ConnectionCount() const
{
    return m_impl ? m_impl->ConnectionCountNow() : 0;
}
