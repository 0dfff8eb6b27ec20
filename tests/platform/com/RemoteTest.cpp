/*
 * Runs automation calls over loopback TCP. The fixture opens a TSocketDispatcher on a free port,
 * and clients made by NewConnection open a link to it, take AppServer() and call it through
 * OleCall, OleGet and OlePut. The answers should match those of an object in the same process, so
 * one test compares whole transcripts of both. Other tests cover what a link adds: refusals,
 * timeouts, answers sent ahead, brokers and broken links. Malformed input goes through SendRaw,
 * which bypasses the client class, and the last test forks a server so that it can be killed.
 */
#include "TestServers.h"

#include "platform/com/ComServ.h"
#include "platform/com/Sconnect.h"
#include "platform/com/SocketServer.h"
#include "platform/rtl/IniFiles.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using ConnectionPtr = std::unique_ptr<TSocketConnection, TObjectFree>;

// A server that says what its Count would answer until the next call.
class TCountingServer : public TAutoObject {
public:
    Integer Count() const { return m_count; }
    Integer Bump() { return ++m_count; }
    // Multiplies by the argument and not by a fixed 2: a count of 2 with times 3 gives 6. The
    // first argument has no effect on the result; it only has to match when an answer ahead is
    // looked up.
    Integer Twice(const Variant&, const Variant& times) { return m_count * times.AsInteger(); }
    // These values must equal what the methods would return now, since the client hands them out
    // without asking. With m_count at 2 they are Count = 2 and Twice("x", 2) = 4; the next Bump
    // makes both stale.
    std::vector<TAnswerAhead> AnswersAhead() override
    {
        return {{"Count", {}, m_count}, {"Twice", {Variant("x"), Variant(2)}, m_count * 2}};
    }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        // Built once, on the first call, and shared by all objects of the class. The language
        // makes this initialisation safe when several connection threads arrive together. The base
        // class's table is passed in, so its members stay reachable.
        static const TDispatchTable table = TDispatchTableOf<TCountingServer>(&TAutoObject::DispatchTable())
                                                .Method("Count", &TCountingServer::Count)
                                                .Method("Bump", &TCountingServer::Bump)
                                                .Method("Twice", &TCountingServer::Twice);
        return table;
    }

private:
    Integer m_count = 0;
};

constexpr const char* kCountingProgID = "ComTest.Counting";

// Leaves the connection closed, so that a test can still change its settings or expect Open to
// fail.
ConnectionPtr NewConnection(Integer port, const AnsiString& serverName, const AnsiString& serverGUID = "")
{
    ConnectionPtr connection(TSocketConnection::Create(nullptr));
    connection->SetAddress("127.0.0.1");
    connection->SetPort(port);
    connection->SetServerName(serverName);
    connection->SetServerGUID(serverGUID);
    return connection;
}

class Remote : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestServers();
        // Registered in this process but not added to the dispatcher below: a class has to be
        // added before clients can reach it.
        RegisterAutoClass("ComTest.Unserved", "", [] { return MakeAutoObject<TTestLookup>(); });
        RegisterAutoClass(kCountingProgID, "", [] { return MakeAutoObject<TCountingServer>(); });
        // Port 0 lets the system pick a free port. The real number is known only after Open,
        // through BoundPort().
        dispatcher.Port = 0;
        dispatcher.FrameTimeout = 2000;
        dispatcher.AddClass(TestServerProgID);
        dispatcher.AddClass(TestLookupProgID);
        dispatcher.AddClass(kCountingProgID);
        // Set before Open, so no connection thread can be running while the handler is assigned.
        // The lock is needed because those threads may log at the same time as each other and as
        // the test reads.
        dispatcher.OnLog = [this](const AnsiString& line) {
            std::lock_guard lock(m_logLock);
            m_log.push_back(line);
        };
        dispatcher.Open();
    }

    // Connection threads may still log while they end: stop them before the log goes.
    void TearDown() override { dispatcher.Close(); }

    ConnectionPtr Connect(const AnsiString& serverName = TestServerProgID, const AnsiString& serverGUID = "")
    {
        ConnectionPtr connection = NewConnection(dispatcher.BoundPort(), serverName, serverGUID);
        connection->Open();
        return connection;
    }

    // Returns a copy made under the lock, so the caller can look through it while connection
    // threads go on adding lines.
    std::vector<AnsiString> Log()
    {
        std::lock_guard lock(m_logLock);
        return m_log;
    }

    TSocketDispatcher dispatcher;

private:
    // The lock and the log are declared after the dispatcher and are therefore destroyed before
    // it. That is why TearDown has to close the dispatcher first.
    std::mutex m_logLock;
    std::vector<AnsiString> m_log;
};

// What a sequence of calls answers, written out line by line, so two servers can be compared whole.
std::vector<std::string> Transcript(const Variant& server)
{
    std::vector<std::string> lines;
    // The type is written beside the value, so a number that came back as text would make the
    // transcripts differ even where both print alike.
    auto show = [&](const char* what, const Variant& value) {
        std::ostringstream line;
        line << what << " = " << value << " (" << VarTypeAsText(value.Type()) << ")";
        lines.push_back(line.str());
    };
    // Records the error's kind, text and code, and for an EOleException its Source too, so an
    // error that changes on its way over the link is noticed. Exceptions of other kinds are not
    // caught here and end the transcript.
    auto attempt = [&](const char* what, const std::function<void()>& action) {
        try {
            action();
            lines.push_back(std::string(what) + ": no error");
        } catch (const EOleException& e) {
            lines.push_back(std::string(what) + ": EOleException " + e.Message() + " / " + e.Source + " / " +
                            std::to_string(e.ErrorCode));
        } catch (const EOleSysError& e) {
            lines.push_back(std::string(what) + ": " + e.ClassName() + " " + e.Message() + " / " +
                            std::to_string(e.ErrorCode));
        }
    };

    show("Add", OleCall(server, "Add", {2, 3}));
    show("add texts", OleCall(server, "ADD", {"ab", "cd"}));
    // missing starts with a text of its own, so the transcript shows whether the second CheckValue
    // call wrote to its by-reference argument or left it alone.
    Variant rows, missing = "kept";
    show("CheckValue 01", OleCall(server, "CheckValue", {"YRUMK", "01", "db", VarArrayOf({"X1", ""}), ByRef(rows)}));
    show("rows", rows);
    show("CheckValue 02", OleCall(server, "checkvalue", {"YRUMK", "02", "db", VarArrayOf({"X1"}), ByRef(missing)}));
    show("missing", missing);
    // a and b go by reference and c by value. Showing all three afterwards tells which of them the
    // call changed in the caller.
    Variant a = 1, b = "2", c = 3;
    show("DoubleAll", OleCall(server, "DoubleAll", {ByRef(a), ByRef(b), c}));
    show("a", a);
    show("b", b);
    show("c", c);
    // The three counter steps depend on each other: the value put here must still be in the object
    // when Increment and the final read arrive as separate calls.
    OlePut(server, "Counter", 10);
    show("Increment", OleCall(server, "Increment"));
    show("Counter", OleGet(server, "Counter"));
    // Two dimensions, 1 to 2 and 0 to 1, so a lower bound other than zero has to survive the trip.
    // Two of the four elements are filled and the others stay as created.
    Variant grid = VarArrayCreate({1, 2, 0, 1}, varVariant);
    grid.Put({1, 0}, Variant::Null());
    grid.Put({2, 1}, WideString(u"\u5bbd"));
    // One value of each kind that is awkward to carry: empty, Null, narrow and wide text, an
    // array, currency, a date and raw bytes. The byte string needs its length given because it
    // begins with a zero byte.
    for (const Variant& value : {Variant(), Variant::Null(), Variant("检验"), Variant(WideString(u"w")), grid,
                                 Variant(Currency(1.25)), Variant::FromDate(40000.5), Variant::FromBytes("\0\1\2", 3)})
        show("Echo", OleCall(server, "Echo", {value}));
    const Variant bytes = OleCall(server, "Bytes", {100000});
    // The array starts at 0, so its high bound plus one is its size, and index 99999 is the last
    // of the 100000 bytes.
    show("Bytes size", VarArrayHighBound(bytes) + 1);
    show("Bytes[99999]", bytes.Bytes()[99999]);
    attempt("Fail", [&] { OleCall(server, "Fail", {"记录已被他人修改"}); });
    attempt("unknown member", [&] { OleCall(server, "Nothing", {1}); });
    attempt("wrong count", [&] { OleCall(server, "Add", {1, 2, 3}); });
    attempt("assign a method", [&] { OlePut(server, "Add", 1); });
    return lines;
}

TEST_F(Remote, CallsAnswerTheSameInProcessAndOverTcp)
{
    const std::vector<std::string> local = Transcript(CreateOleObject(TestServerProgID));
    ConnectionPtr connection = Connect();
    const std::vector<std::string> remote = Transcript(connection->AppServer());
    EXPECT_EQ(local, remote);
    // The transcript contains four calls meant to fail. They are answered as errors of the call
    // and must not cost the connection.
    EXPECT_TRUE(connection->Connected());
}

TEST_F(Remote, EachConnectionKeepsItsOwnObject)
{
    ConnectionPtr first = Connect();
    ConnectionPtr second = Connect();
    OlePut(first->AppServer(), "Counter", 5);
    OlePut(second->AppServer(), "Counter", 100);
    EXPECT_EQ(OleCall(first->AppServer(), "Increment").AsInteger(), 6);
    EXPECT_EQ(OleCall(second->AppServer(), "Increment").AsInteger(), 101);

    const int live = TTestServer::Live;
    second->Close();
    // Close ends the client's side at once, but the server notices on its own thread a little
    // later. The loop waits at most 2500 times 2 ms, about 5 seconds, for the live count to
    // change.
    for (int i = 0; i < 2500 && TTestServer::Live == live; ++i)
        usleep(2000); // the server drops the object when it sees the connection go
    EXPECT_EQ(TTestServer::Live, live - 1);
    EXPECT_EQ(OleCall(first->AppServer(), "Increment").AsInteger(), 7);
}

TEST_F(Remote, SeveralClientsAreServedAtOnce)
{
    constexpr int Clients = 8, Calls = 150;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int client = 0; client < Clients; ++client) {
        threads.emplace_back([&, client] {
            try {
                ConnectionPtr connection = Connect();
                const Variant server = connection->AppServer();
                // Each client counts in a range of its own: client 2 expects 2001 to 2150. An
                // answer that reached the wrong client, or an object shared by two, would give a
                // number outside the range.
                OlePut(server, "Counter", client * 1000);
                for (int call = 1; call <= Calls; ++call) {
                    Variant out = 0;
                    if (OleCall(server, "Increment").AsInteger() != client * 1000 + call ||
                        OleCall(server, "DoubleAll", {ByRef(out)}).AsInteger() != 1)
                        ++failures;
                }
            } catch (const Exception&) {
                // An exception leaving a thread's function would end the whole process, so it is
                // counted here and reported after the join.
                ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

TEST_F(Remote, OnePortServesSeveralClassesByNameOrClassID)
{
    // The unnamed connection lives until the end of the statement, so the link is still open while
    // the call runs.
    EXPECT_EQ(OleGet(Connect(TestLookupProgID)->AppServer(), "Kind").AsString(), "lookup");
    EXPECT_EQ(OleGet(Connect("COMTEST.LOOKUP")->AppServer(), "Kind").AsString(), "lookup");
    EXPECT_EQ(OleGet(Connect("", TestLookupClassID)->AppServer(), "Kind").AsString(), "lookup");
    // The class id wins over the name.
    EXPECT_EQ(OleCall(Connect(TestLookupProgID, TestServerClassID)->AppServer(), "Add", {1, 1}).AsInteger(), 2);
}

TEST_F(Remote, ClassesTheServerDoesNotServeAreRefused)
{
    // The first class exists in this process but was not added, the second is registered nowhere.
    // The client gets the same message for both and cannot tell them apart.
    for (const char* name : {"ComTest.Unserved", "No.SuchClass"}) {
        ConnectionPtr connection = NewConnection(dispatcher.BoundPort(), name);
        try {
            connection->Open();
            ADD_FAILURE() << name << " was served";
        } catch (const ESocketConnectionError& e) {
            EXPECT_EQ(e.Message(), Format("The server does not serve the class \"%s\"", {AnsiString(name)}));
        }
        // A refused Open leaves nothing half made: the connection counts as closed and there is no
        // server object to call.
        EXPECT_FALSE(connection->Connected());
        EXPECT_TRUE(connection->AppServer().IsEmpty());
    }
}

TEST_F(Remote, SubObjectsDoNotTravel)
{
    ConnectionPtr connection = Connect();
    try {
        OleCall(connection->AppServer(), "Cells", {1, 1});
        FAIL() << "a sub-object travelled";
    } catch (const EOleError& e) {
        EXPECT_EQ(e.Message(), "Automation objects cannot be passed over the connection");
    }
    EXPECT_EQ(OleCall(connection->AppServer(), "Add", {1, 2}).AsInteger(), 3) << "the connection stays usable";
}

TEST_F(Remote, LargeByteArraysTravelBothWays)
{
    ConnectionPtr connection = Connect();
    // 10 << 20 is 10485760 bytes. The first call tests a large answer, and the echo further down
    // sends the same bytes as an argument too.
    const Variant big = OleCall(connection->AppServer(), "Bytes", {10 << 20});
    ASSERT_EQ(big.Bytes().size(), std::size_t(10 << 20));
    // Compared with what an object in this process makes, so damaged content is found and not just
    // a wrong length.
    EXPECT_TRUE(VarIdentical(big, OleCall(CreateOleObject(TestServerProgID), "Bytes", {10 << 20})));
    EXPECT_TRUE(VarIdentical(OleCall(connection->AppServer(), "Echo", {big}), big));
}

TEST_F(Remote, AServerThatStopsAnsweringTimesOut)
{
    ConnectionPtr connection = NewConnection(dispatcher.BoundPort(), TestServerProgID);
    connection->CallTimeout = 300;
    connection->Open();
    // Must come before the call, so that Block really waits and a release left over from earlier
    // cannot let it return.
    TTestServer::ResetBlock();
    try {
        OleCall(connection->AppServer(), "Block");
        ADD_FAILURE() << "the call returned";
    } catch (const EOleException& e) {
        // A link that fails during a call reaches the caller as an EOleException, with the class
        // of the original error in Source.
        EXPECT_EQ(e.Message(), "The connection did not answer in time");
        EXPECT_EQ(e.Source, "ESocketConnectionError");
    }
    // The client has given up, but the server's thread is still inside Block. This lets it finish,
    // so that the dispatcher can be closed at the end.
    TTestServer::Unblock();
    EXPECT_FALSE(connection->Connected());
    connection->Open(); // a new link replaces the broken one
    EXPECT_EQ(OleCall(connection->AppServer(), "Add", {1, 2}).AsInteger(), 3);
}

TEST_F(Remote, ConnectionsToNothingFailClearly)
{
    // Finds a port without a listener: binding to port 0 makes the system choose one, getsockname
    // reads it, and closing the socket frees it again.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe); // nothing listens on that port now
    const Integer port = ntohs(address.sin_port);

    ConnectionPtr connection = NewConnection(port, TestServerProgID);
    try {
        connection->Open();
        FAIL() << "connected";
    } catch (const ESocketConnectionError& e) {
        EXPECT_EQ(e.Message(), Format("Cannot connect to 127.0.0.1:%d: Connection refused", {port}));
    }
    // Without a class name or class id Open fails even though the address is good; the next
    // attempt has a name but no address.
    ConnectionPtr unnamed = NewConnection(dispatcher.BoundPort(), "");
    EXPECT_THROW(unnamed->Open(), ESocketConnectionError);
    unnamed->SetServerName(TestServerProgID);
    unnamed->SetAddress("");
    EXPECT_THROW(unnamed->Open(), ESocketConnectionError);

    // With a broker, a server that fails is skipped and marked.
    std::unique_ptr<TSimpleObjectBroker, TObjectFree> broker(TSimpleObjectBroker::Create(nullptr));
    // The servers are tried in this order: the first is the dead port and gets marked, the second
    // is the dispatcher and takes the connection.
    broker->Servers = {{"127.0.0.1", port}, {"localhost", dispatcher.BoundPort()}};
    // The connection only refers to the broker and does not own it. The unique_ptr frees it below,
    // and the connection must then drop its pointer.
    connection->SetObjectBroker(broker.get());
    connection->Open();
    EXPECT_EQ(OleCall(connection->AppServer(), "Add", {1, 2}).AsInteger(), 3);
    EXPECT_TRUE(broker->Servers[0].HasFailed);
    EXPECT_FALSE(broker->Servers[1].HasFailed);
    broker.reset();
    EXPECT_EQ(connection->ObjectBroker(), nullptr) << "the freed broker is forgotten";
}

TEST_F(Remote, AConnectionMadeOnFirstCallConnectsOnlyWhenCalled)
{
    ConnectionPtr connection = NewConnection(dispatcher.BoundPort(), TestServerProgID);
    connection->ConnectOnFirstCall = true;
    connection->Open();
    EXPECT_TRUE(connection->Connected());
    // Open has made the connection count as connected, yet the dispatcher has seen no client so
    // far.
    EXPECT_EQ(dispatcher.ConnectionCount(), 0);
    // Cleared here so that the total covers just what follows: one request for the object and two
    // Add calls, 3 in all.
    ResetAppServerCalls();
    EXPECT_EQ(OleCall(connection->AppServer(), "Add", {1, 2}).AsInteger(), 3);
    EXPECT_EQ(OleCall(connection->AppServer(), "Add", {3, 4}).AsInteger(), 7);
    EXPECT_EQ(dispatcher.ConnectionCount(), 1);
    EXPECT_EQ(AppServerCalls().Total, 3) << "the object is asked for once, at the first call";

    // A server that is not there, and a class the server refuses, fail at the first call and close the link.
    const auto firstCallFailure = [](ConnectionPtr connection) {
        connection->ConnectOnFirstCall = true;
        connection->Open();
        AnsiString why;
        try {
            OleCall(connection->AppServer(), "Add", {1, 2});
        } catch (const Exception& e) {
            why = e.Message();
        }
        EXPECT_FALSE(connection->Connected());
        EXPECT_THROW(OleCall(connection->AppServer(), "Add", {1, 2}), Exception);
        return why;
    };
    ConnectionPtr nowhere = NewConnection(dispatcher.BoundPort(), TestServerProgID);
    // Open accepts the empty address in this mode because it connects nothing yet; the complaint
    // comes with the first call.
    nowhere->SetAddress("");
    EXPECT_EQ(firstCallFailure(std::move(nowhere)), "No server address was given");
    EXPECT_EQ(firstCallFailure(NewConnection(dispatcher.BoundPort(), "ComTest.Unserved")),
              "The server does not serve the class \"ComTest.Unserved\"");
}

TEST_F(Remote, AnswersAheadSpareTheRoundTripUntilTheNextCall)
{
    ConnectionPtr connection = Connect(kCountingProgID);
    const Variant server = connection->AppServer();
    ResetAppServerCalls();
    EXPECT_EQ(OleCall(server, "Bump").AsInteger(), 1);
    // Answered from what came with Bump. The name matches in any case, and the property read on
    // the next line uses the same held answer.
    EXPECT_EQ(OleCall(server, "count").AsInteger(), 1);
    EXPECT_EQ(OleGet(server, "Count").AsInteger(), 1);
    EXPECT_EQ(OleCall(server, "Bump").AsInteger(), 2);
    EXPECT_EQ(OleCall(server, "Count").AsInteger(), 2);
    EXPECT_EQ(OleCall(server, "Twice", {"x", 2}).AsInteger(), 4);
    // Only the two Bump calls reached the server. The three reads of Count and the one Twice("x",
    // 2) were answered on the client's side. Members are counted under upper-case names.
    EXPECT_EQ(AppServerCalls().ByMember, (std::map<std::string, Int64>{{"BUMP", 2}}));
    // Other arguments, or after a call that failed, go to the server; nor is anything answered before the first
    // answer.
    EXPECT_EQ(OleCall(server, "Twice", {"x", 3}).AsInteger(), 6);
    // The text "2" is not the Integer 2 of the held answer, so the call goes to the server, which
    // converts it and gives 2 * 2 = 4.
    EXPECT_EQ(OleCall(server, "Twice", {"x", Variant(AnsiString("2"))}).AsInteger(), 4);
    // Count with an argument matches no held answer and fails at the server. The failure also
    // drops the held answers, so the plain Count after it is a second trip, which gives COUNT its
    // 2.
    EXPECT_THROW(OleCall(server, "Count", {1}), EOleSysError);
    EXPECT_EQ(OleCall(server, "Count").AsInteger(), 2);
    EXPECT_EQ(AppServerCalls().ByMember, (std::map<std::string, Int64>{{"BUMP", 2}, {"COUNT", 2}, {"TWICE", 2}}));
    ConnectionPtr fresh = Connect(kCountingProgID);
    // A new connection has its own object, hence 0, and holds no answers yet. The tally is shared
    // by the connections, so this trip raises COUNT to 3.
    EXPECT_EQ(OleCall(fresh->AppServer(), "Count").AsInteger(), 0);
    EXPECT_EQ(AppServerCalls().ByMember.at("COUNT"), 3);
}

TEST_F(Remote, AConnectionCanBeGivenAnInProcessServer)
{
    ConnectionPtr connection = NewConnection(0, TestServerProgID);
    int connects = 0;
    // Despite its name the variable counts disconnects. Closing must raise the event exactly once,
    // even though no TCP link was ever made.
    connection->AfterDisconnect = [&](TObject*) { ++connects; };
    connection->SetAppServer(CreateOleObject(TestServerProgID));
    EXPECT_TRUE(connection->Connected());
    EXPECT_EQ(OleCall(connection->AppServer(), "Add", {1, 2}).AsInteger(), 3);
    connection->Close();
    EXPECT_FALSE(connection->Connected());
    EXPECT_TRUE(connection->AppServer().IsEmpty());
    EXPECT_EQ(connects, 1);
    // A value that holds no automation object cannot serve as the server.
    EXPECT_THROW(connection->SetAppServer(5), EOleError);
}

TEST_F(Remote, ExtraConnectionsBeyondTheLimitAreRefused)
{
    // Declared before its connections, so they are destroyed, and their links ended, before the
    // dispatcher is.
    TSocketDispatcher small;
    small.Port = 0;
    small.MaxConnections = 1;
    small.AddClass(TestServerProgID);
    small.Open();
    // Stays open for the whole test and so takes the only place; the refusal of the second must
    // not disturb it.
    ConnectionPtr first = NewConnection(small.BoundPort(), TestServerProgID);
    first->Open();
    ConnectionPtr second = NewConnection(small.BoundPort(), TestServerProgID);
    try {
        second->Open();
        FAIL() << "a second connection was served";
    } catch (const ESocketConnectionError& e) {
        EXPECT_EQ(e.Message(), "The server has too many connections");
    }
    EXPECT_EQ(OleCall(first->AppServer(), "Add", {1, 2}).AsInteger(), 3);
}

TEST_F(Remote, ConnectionSettingsAreReachableByName)
{
    ConnectionPtr connection = NewConnection(0, "");
    SetStrProp(connection.get(), "ServerName", TestServerProgID);
    SetPropValue(connection.get(), "Port", dispatcher.BoundPort());
    EXPECT_EQ(GetPropValue(connection.get(), "Address").AsString(), "127.0.0.1");
    EXPECT_EQ(GetPropValue(connection.get(), "SupportCallbacks").AsBoolean(), true);
    std::unique_ptr<TSimpleObjectBroker, TObjectFree> broker(TSimpleObjectBroker::Create(nullptr));
    SetObjectProp(connection.get(), "ObjectBroker", broker.get());
    EXPECT_EQ(connection->ObjectBroker(), broker.get());
    // Taken off before connecting, so that the link uses the Address and Port set by name and does
    // not ask the broker for a server.
    SetObjectProp(connection.get(), "ObjectBroker", nullptr);
    // Setting this property opens the link, so the server name and port have to be in place by
    // now.
    SetPropValue(connection.get(), "Connected", true);
    EXPECT_TRUE(GetPropValue(connection.get(), "Connected").AsBoolean());
    EXPECT_EQ(OleCall(connection->AppServer(), "Add", {1, 2}).AsInteger(), 3);
}

// Sends raw bytes as a client would and answers what the server says back, then whether it closed.
struct RawExchange {
    // Stays empty when the server closes without sending an error message.
    std::optional<TErrorMessage> Error;
    bool Closed = false;
};

// Sends the bytes as they stand, without adding a length header, so callers can pass broken ones.
// It then reads until the server ends the connection.
RawExchange SendRaw(Integer port, const std::vector<std::vector<Byte>>& frames)
{
    TFrameSocket socket = TFrameSocket::Connect("127.0.0.1", port, 2000);
    RawExchange exchange;
    try {
        for (const std::vector<Byte>& frame : frames)
            socket.Send(frame, 2000);
        std::vector<Byte> body;
        while (socket.Receive(body, TFrameLimits(), 5000, 5000)) {
            const TWireMessage message = DecodeFrameBody(body, TFrameLimits());
            // Other messages, such as the answer to a valid open, are passed over. If several
            // errors came, the last one would be kept.
            if (const auto* error = std::get_if<TErrorMessage>(&message))
                exchange.Error = *error;
        }
        exchange.Closed = true;
    } catch (const ESocketConnectionError&) {
        exchange.Closed = true; // a reset is a close too
    }
    return exchange;
}

// Puts the body's length in front as four bytes, lowest first: a body of 300 bytes gets 2C 01 00
// 00. The size is taken before the insertion, so the header does not count itself.
std::vector<Byte> RawFrame(std::vector<Byte> body)
{
    const Cardinal size = Cardinal(body.size());
    body.insert(body.begin(), {Byte(size), Byte(size >> 8), Byte(size >> 16), Byte(size >> 24)});
    return body;
}

TEST_F(Remote, MalformedFramesCloseOnlyTheirConnection)
{
    // Opened before the bad frames and used after them, to show that a connection already running
    // is not affected.
    ConnectionPtr bystander = Connect();
    const std::vector<Byte> open = EncodeFrame(TOpenMessage{TestServerProgID, ""});
    struct Case {
        const char* label;
        std::vector<std::vector<Byte>> frames;
        const char* error; // start of the error text the server answers
    };
    std::vector<Byte> deep = {Byte(TMessageKind::Call), 1, 0, 4, 0, 0, 0, 'E', 'c', 'h', 'o', 1, 0, 0, 0, 0};
    // Each pass nests one more array inside the last. The 40 levels are more than the decoder
    // accepts, so the frame is refused although its length is correct.
    for (int i = 0; i < 40; ++i)
        deep.insert(deep.end(), {0x0C, 0x20, 1, 0, 0, 0, 0, 1, 0, 0, 0});
    deep.insert(deep.end(), {0, 0});
    // Cases that are to fail in the decoding of a call send a valid open first; the others fail
    // before any class is open. The text case has no header of its own: its first four bytes, "GET
    // ", are read as a length of 542393671, which is over the limit.
    const Case cases[] = {
        {"huge length", {{0xFF, 0xFF, 0xFF, 0x7F}}, "Frame of 2147483647 bytes exceeds"},
        {"empty frame", {{0, 0, 0, 0}}, "Malformed frame: empty body"},
        {"call before open", {EncodeFrame(TCallMessage{1, "Add", {}})}, "Malformed frame: the connection did not"},
        {"wrong type tag",
         {open, RawFrame({Byte(TMessageKind::Call), 1, 0, 1, 0, 0, 0, 'X', 1, 0, 0, 0, 0, 0x77, 0x00})},
         "Malformed frame: unknown type tag"},
        {"deep nesting", {open, RawFrame(deep)}, "Malformed frame: arrays nested too deep"},
        {"open twice", {open, open}, "Malformed frame: a call was expected"},
        {"garbage", {{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n', '\r', '\n'}},
         "Frame of"},
    };
    for (const Case& c : cases) {
        const RawExchange exchange = SendRaw(dispatcher.BoundPort(), c.frames);
        EXPECT_TRUE(exchange.Closed) << c.label;
        ASSERT_TRUE(exchange.Error.has_value()) << c.label;
        // Searching backwards from position 0 can match only there, so this tests that the message
        // begins with the expected text. The whole message is printed if it does not.
        EXPECT_EQ(exchange.Error->Message.rfind(c.error, 0), 0u) << c.label << ": " << exchange.Error->Message;
    }
    EXPECT_EQ(OleCall(bystander->AppServer(), "Add", {1, 2}).AsInteger(), 3);
    EXPECT_EQ(OleCall(Connect()->AppServer(), "Add", {2, 2}).AsInteger(), 4);
    EXPECT_FALSE(Log().empty());
}

TEST_F(Remote, AFrameThatStallsHalfWayIsDropped)
{
    TSocketDispatcher impatient;
    impatient.Port = 0;
    impatient.FrameTimeout = 200;
    impatient.AddClass(TestServerProgID);
    impatient.Open();
    std::vector<Byte> half = EncodeFrame(TOpenMessage{TestServerProgID, ""});
    half.resize(half.size() / 2);
    // SendRaw keeps its side open and waits up to 5 seconds, far longer than the server's 200 ms,
    // so it is the server that ends the exchange. It does so without an error message.
    const RawExchange exchange = SendRaw(impatient.BoundPort(), {half});
    EXPECT_TRUE(exchange.Closed);
    EXPECT_FALSE(exchange.Error.has_value());
}

TEST_F(Remote, ListeningSettingsComeFromTheSettingsFile)
{
    const std::string file = (std::filesystem::temp_directory_path() / "yr-com-settings.ini").string();
    std::ofstream(file) << "[SocketServer]\nAddress=localhost\nPort=0\nMaxConnections=3\nFrameTimeout=1234\n"
                           "MaxFrameSize=1048576\n";
    TSocketDispatcher configured;
    EXPECT_EQ(configured.Address, "127.0.0.1") << "loopback unless the settings say otherwise";
    TMemIniFile settings(file);
    configured.LoadSettings(settings, "SocketServer");
    // The values have been copied into the dispatcher by now, so the file is no longer needed.
    std::filesystem::remove(file);
    EXPECT_EQ(configured.Address, "localhost");
    EXPECT_EQ(configured.Port, 0);
    EXPECT_EQ(configured.MaxConnections, 3);
    EXPECT_EQ(configured.FrameTimeout, 1234);
    // This is 1 MiB. The 2 << 20 bytes asked for near the end are 2 MiB, so that answer cannot fit
    // in a frame.
    EXPECT_EQ(configured.Limits.MaxFrameSize, 1048576u);
    configured.AddClass(TestServerProgID);
    configured.Open();
    ConnectionPtr connection = NewConnection(configured.BoundPort(), TestServerProgID);
    // With the address empty the connection has to find the server through Host.
    connection->SetAddress("");
    connection->SetHost("localhost");
    connection->Open();
    EXPECT_EQ(OleCall(connection->AppServer(), "Add", {1, 2}).AsInteger(), 3);
    // An answer beyond the server's frame limit is refused as an error, the link stays.
    EXPECT_THROW(OleCall(connection->AppServer(), "Bytes", {2 << 20}), EOleSysError);
    EXPECT_EQ(OleCall(connection->AppServer(), "Add", {2, 2}).AsInteger(), 4);
}

// A server in another process, killed while it works on a call.
TEST(RemoteProcess, AKilledServerGivesTheClientAnException)
{
    // Both calls come before the fork, so the child starts with the classes registered and with
    // Block set to wait.
    RegisterTestServers();
    TTestServer::ResetBlock();
    int ports[2];
    ASSERT_EQ(pipe(ports), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TSocketDispatcher server; // the process ends by SIGKILL, never by returning
        server.Port = 0;
        server.AddClass(TestServerProgID);
        server.Open();
        const Integer port = server.BoundPort();
        // Written only after Open, so once the parent has read the number the server is already
        // listening.
        if (write(ports[1], &port, sizeof port) != sizeof port)
            _exit(1);
        // The child's main thread has nothing more to do: the dispatcher serves clients on threads
        // of its own until the process is killed.
        for (;;)
            pause();
    }
    Integer port = 0;
    ASSERT_EQ(read(ports[0], &port, sizeof port), ssize_t(sizeof port));
    close(ports[0]);
    close(ports[1]);

    ConnectionPtr connection = NewConnection(port, TestServerProgID);
    connection->Open();
    EXPECT_EQ(OleCall(connection->AppServer(), "Add", {1, 2}).AsInteger(), 3);
    // The main thread is about to wait inside the call, so the kill has to come from another one.
    std::thread killer([child] {
        usleep(100000); // whether the call has arrived yet or not, the client must not hang
        kill(child, SIGKILL);
    });
    try {
        OleCall(connection->AppServer(), "Block");
        ADD_FAILURE() << "the call returned";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Source, "ESocketConnectionError");
        EXPECT_FALSE(e.Message().empty());
    }
    killer.join();
    // Collects the ended child, so the process is certainly gone before the checks below. Nothing
    // then listens on its port, and opening the connection again must fail.
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(connection->Connected());
    EXPECT_THROW(OleCall(connection->AppServer(), "Add", {1, 2}), EOleError);
    EXPECT_THROW(connection->Open(), ESocketConnectionError);
}

} // namespace
