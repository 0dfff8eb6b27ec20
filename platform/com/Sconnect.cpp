#include "platform/com/Sconnect.h"

#include "platform/com/AutoObject.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

// One connection's transport. The AppServer object shares it with the component and may outlive it; every
// call holds the lock for its whole exchange, so calls from several threads go one at a time.
class TClientChannel {
public:
    TClientChannel(TFrameSocket socket, Integer callTimeout, const TFrameLimits& limits)
        : m_socket(std::move(socket)), m_callTimeout(callTimeout), m_limits(limits), m_open(true) {}
    // A channel that connects, and asks for its object, at its first call.
    TClientChannel(std::function<TFrameSocket()> connect, TOpenMessage open, Integer callTimeout,
                   const TFrameLimits& limits)
        : m_connect(std::move(connect)), m_deferredOpen(std::move(open)), m_callTimeout(callTimeout),
          m_limits(limits), m_open(true) {}

    void Open(const AnsiString& serverName, const AnsiString& serverGUID, const AnsiString& ticket);
    // The first and only exchange of a log-in connection.
    AnsiString LogIn(const AnsiString& user, const AnsiString& password);
    Variant Call(std::string_view name, Word flags, std::span<const OleArg> args);
    bool IsOpen() const { return m_open; }
    void Close();

private:
    TWireMessage Exchange(std::span<const Byte> frame);
    // Makes a deferred connection; a failure closes the channel and raises.
    void ConnectNow();
    // The server's answer ahead to this call, if its last answer gave one.
    std::optional<Variant> AnsweredAhead(std::string_view name, Word flags, std::span<const OleArg> args);
    // Closes the link (the stream can no longer be trusted) and raises why.
    [[noreturn]] void Fail(const AnsiString& why);
    [[noreturn]] void RaiseRemote(const TErrorMessage& error);

    std::mutex m_connectLock;
    std::function<TFrameSocket()> m_connect; // set until a deferred connection is made
    TOpenMessage m_deferredOpen;
    std::mutex m_lock;
    std::vector<TAnswerAhead> m_ahead; // of the last answer; a call drops them
    TFrameSocket m_socket;
    Integer m_callTimeout;
    TFrameLimits m_limits;
    std::atomic<bool> m_open;
};

namespace {

// The server's object as the client holds it: every late-bound call crosses the connection.
class TRemoteServer : public TAutoObject {
public:
    explicit TRemoteServer(std::shared_ptr<TClientChannel> channel) : m_channel(std::move(channel)) {}

    Variant Invoke(std::string_view name, Word flags, TDispParams& params) override
    {
        return m_channel->Call(name, flags, params.Args());
    }

private:
    std::shared_ptr<TClientChannel> m_channel;
};

constexpr int MaxBrokerAttempts = 32;

std::mutex g_ticketLock;
AnsiString g_ticket;
TClientTls g_tls;

// A connection to the server, over TLS where the process's settings want it.
TFrameSocket ConnectToServer(const AnsiString& host, Integer port, Integer timeoutMs)
{
    const TClientTls tls = ClientTls();
    TFrameSocket socket = TFrameSocket::Connect(host, port, timeoutMs);
    if (tls.OnLoopback || !IsLoopbackAddress(host)) {
        try {
            socket.StartTlsClient(*TTlsContext::ForClient(tls.TrustFile), host, timeoutMs);
        } catch (const ESocketConnectionError& e) {
            throw ESocketConnectionError(Format("Cannot connect securely to %s:%d: %s", {host, port, e.Message()}));
        }
    }
    return socket;
}

} // namespace

void SetClientTls(const TClientTls& settings)
{
    std::lock_guard lock(g_ticketLock);
    g_tls = settings;
}

TClientTls ClientTls()
{
    std::lock_guard lock(g_ticketLock);
    return g_tls;
}

void SetSessionTicket(const AnsiString& ticket)
{
    std::lock_guard lock(g_ticketLock);
    g_ticket = ticket;
}

AnsiString SessionTicket()
{
    std::lock_guard lock(g_ticketLock);
    return g_ticket;
}

AnsiString RequestSessionTicket(const AnsiString& host, Integer port, const AnsiString& user,
                                const AnsiString& password, Integer timeoutMs)
{
    TClientChannel channel(ConnectToServer(host, port, timeoutMs), timeoutMs, TFrameLimits());
    return channel.LogIn(user, password);
}

// ---- TClientChannel ----

void TClientChannel::Open(const AnsiString& serverName, const AnsiString& serverGUID, const AnsiString& ticket)
{
    CountAppServerCall("(open)");
    const TWireMessage answer = Exchange(EncodeFrame(TOpenMessage{serverName, serverGUID, ticket}));
    if (std::holds_alternative<TOpenedMessage>(answer))
        return;
    if (const auto* error = std::get_if<TErrorMessage>(&answer))
        Fail(error->Message);
    Fail("The server answered the connection request with something else");
}

AnsiString TClientChannel::LogIn(const AnsiString& user, const AnsiString& password)
{
    CountAppServerCall("(log-in)");
    std::vector<Byte> frame = EncodeFrame(TLoginMessage{user, password});
    TWireMessage answer;
    try {
        answer = Exchange(frame);
    } catch (...) {
        std::fill(frame.begin(), frame.end(), Byte(0));
        throw;
    }
    std::fill(frame.begin(), frame.end(), Byte(0));
    Close();
    if (auto* ticket = std::get_if<TTicketMessage>(&answer))
        return std::move(ticket->Ticket);
    if (const auto* error = std::get_if<TErrorMessage>(&answer))
        throw EOleSysError(error->Message, error->ErrorCode);
    throw ESocketConnectionError("The server answered the log-in with something else");
}

void TClientChannel::ConnectNow()
{
    std::lock_guard guard(m_connectLock);
    if (!m_connect)
        return;
    const std::function<TFrameSocket()> connect = std::move(m_connect);
    m_connect = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (!m_open)
            throw ESocketConnectionError("The connection to the server is closed");
        try {
            m_socket = connect();
        } catch (...) {
            m_open = false;
            throw;
        }
    }
    Open(m_deferredOpen.ServerName, m_deferredOpen.ServerGUID, m_deferredOpen.Ticket);
}

std::optional<Variant> TClientChannel::AnsweredAhead(std::string_view name, Word flags, std::span<const OleArg> args)
{
    std::lock_guard lock(m_lock);
    for (const TAnswerAhead& answer : m_ahead)
        if (AnswersCall(answer, name, flags, args))
            return answer.Value;
    return std::nullopt;
}

Variant TClientChannel::Call(std::string_view name, Word flags, std::span<const OleArg> args)
{
    if (std::optional<Variant> known = AnsweredAhead(name, flags, args))
        return std::move(*known);
    ConnectNow();
    CountAppServerCall(name);
    const std::vector<Byte> frame = EncodeCallFrame(Word(flags | CallTakesAnswersAhead), name, args);
    TWireMessage answer = Exchange(frame);
    if (const auto* error = std::get_if<TErrorMessage>(&answer))
        RaiseRemote(*error);
    auto* result = std::get_if<TResultMessage>(&answer);
    if (!result)
        Fail("The server answered a call with something else");
    for (const auto& [index, value] : result->Outputs)
        if (std::size_t(index) >= args.size() || !args[std::size_t(index)].IsByRef())
            Fail("The server wrote an argument that was not passed by reference");
    for (auto& [index, value] : result->Outputs)
        args[std::size_t(index)].Slot() = std::move(value);
    return std::move(result->Result);
}

TWireMessage TClientChannel::Exchange(std::span<const Byte> frame)
{
    std::lock_guard lock(m_lock);
    m_ahead.clear();
    if (!m_socket.IsOpen())
        throw ESocketConnectionError("The connection to the server is closed");
    try {
        m_socket.Send(frame, m_callTimeout);
        std::vector<Byte> body;
        if (!m_socket.Receive(body, m_limits, m_callTimeout, m_callTimeout))
            throw ESocketConnectionError("The server closed the connection");
        TWireMessage answer = DecodeFrameBody(std::move(body), m_limits);
        if (auto* result = std::get_if<TResultMessage>(&answer))
            m_ahead = std::move(result->Ahead);
        return answer;
    } catch (const EFrameError& e) {
        m_open = false;
        m_socket.Close();
        throw ESocketConnectionError("The server sent a malformed answer: " + e.Message());
    } catch (...) {
        m_open = false;
        m_socket.Close();
        throw;
    }
}

void TClientChannel::Fail(const AnsiString& why)
{
    Close();
    throw ESocketConnectionError(why);
}

void TClientChannel::RaiseRemote(const TErrorMessage& error)
{
    if (error.ClassName == "EOleError")
        throw EOleError(error.Message);
    if (error.ClassName == "EOleSysError")
        throw EOleSysError(error.Message, error.ErrorCode);
    if (error.ClassName == "EFrameError")
        Fail("The server refused the call: " + error.Message);
    throw EOleException(error.Message, error.ErrorCode, error.Source);
}

void TClientChannel::Close()
{
    std::lock_guard lock(m_lock);
    m_open = false;
    m_socket.Close();
}

// ---- TSocketConnection ----

TSocketConnection::~TSocketConnection() { DropServer(); }

void TSocketConnection::SetAddress(const AnsiString& address)
{
    if (m_address == address)
        return;
    Close();
    m_address = address;
}

void TSocketConnection::SetHost(const AnsiString& host)
{
    if (m_host == host)
        return;
    Close();
    m_host = host;
}

void TSocketConnection::SetPort(Integer port)
{
    if (m_port == port)
        return;
    Close();
    m_port = port;
}

Variant TSocketConnection::DoConnect()
{
    if (ServerName().empty() && ServerGUID().empty())
        throw ESocketConnectionError("No server class was named for the connection");
    TCustomObjectBroker* broker = ObjectBroker();
    if (!broker)
        return ConnectTo(m_address.empty() ? m_host : m_address, m_port);
    AnsiString lastError = "The object broker named no server";
    for (int attempt = 0; attempt < MaxBrokerAttempts; ++attempt) {
        const AnsiString host = ServerGUID().empty() ? broker->GetComputerForProgID(ServerName())
                                                     : broker->GetComputerForGUID(ServerGUID());
        if (host.empty())
            break;
        const Integer port = broker->GetPortForComputer(host);
        try {
            Variant server = ConnectTo(host, port > 0 ? port : m_port);
            broker->SetConnectStatus(host, true);
            return server;
        } catch (const ESocketConnectionError& e) {
            broker->SetConnectStatus(host, false);
            lastError = e.Message();
        }
    }
    throw ESocketConnectionError(lastError);
}

Variant TSocketConnection::ConnectTo(const AnsiString& host, Integer port)
{
    const AnsiString ticket = Ticket.empty() ? SessionTicket() : Ticket;
    if (ConnectOnFirstCall && !ObjectBroker()) {
        auto connect = [host, port, timeout = ConnectTimeout] { return ConnectToServer(host, port, timeout); };
        TOpenMessage open{ServerName(), ServerGUID(), ticket};
        m_channel = std::make_shared<TClientChannel>(std::move(connect), std::move(open), CallTimeout, Limits);
        return Variant(MakeAutoObject<TRemoteServer>(m_channel));
    }
    auto channel = std::make_shared<TClientChannel>(ConnectToServer(host, port, ConnectTimeout), CallTimeout,
                                                    Limits);
    channel->Open(ServerName(), ServerGUID(), ticket);
    m_channel = channel;
    return Variant(MakeAutoObject<TRemoteServer>(std::move(channel)));
}

void TSocketConnection::DoDisconnect()
{
    if (m_channel)
        m_channel->Close();
    m_channel.reset();
}

bool TSocketConnection::LinkAlive() const { return m_channel && m_channel->IsOpen(); }

PUBLISHED(TSocketConnection, TDispatchConnection)
{
    property("Address", &TSocketConnection::Address, &TSocketConnection::SetAddress);
    property("Host", &TSocketConnection::Host, &TSocketConnection::SetHost);
    property("Port", &TSocketConnection::Port, &TSocketConnection::SetPort).Default(211);
    property("SupportCallbacks", &TSocketConnection::SupportCallbacks).Default(true);
}
