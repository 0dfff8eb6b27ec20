#include "TestServers.h"

#include "platform/com/ComServ.h"
#include "platform/com/Sconnect.h"
#include "platform/com/SocketServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <memory>
#include <thread>
#include <vector>

namespace {

using ConnectionPtr = std::unique_ptr<TSocketConnection, TObjectFree>;

// A dispatcher of the test server with limits of the test's choosing.
class ListenerLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestServers();
        dispatcher.Port = 0;
        dispatcher.FrameTimeout = 2000;
        dispatcher.AddClass(TestServerProgID);
    }
    void TearDown() override { dispatcher.Close(); }

    ConnectionPtr Connect()
    {
        ConnectionPtr connection(TSocketConnection::Create(nullptr));
        connection->SetAddress("127.0.0.1");
        connection->SetPort(dispatcher.BoundPort());
        connection->SetServerName(TestServerProgID);
        connection->Open();
        return connection;
    }

    // A plain TCP connection to the dispatcher, for a client that does not speak the protocol.
    int RawConnection() const
    {
        const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(dispatcher.BoundPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(handle);
            return -1;
        }
        return handle;
    }

    static bool Served(ConnectionPtr& connection)
    {
        return OleCall(connection->AppServer(), "Add", {1, 2}).AsInteger() == 3;
    }

    TSocketDispatcher dispatcher;
};

// Waits (bounded) until the dispatcher serves a new connection again.
ConnectionPtr ConnectOnceServed(const std::function<ConnectionPtr()>& connect)
{
    for (int attempt = 0; attempt < 400; ++attempt) {
        try {
            return connect();
        } catch (const ESocketConnectionError&) {
            poll(nullptr, 0, 25);
        }
    }
    return nullptr;
}

} // namespace

TEST_F(ListenerLimits, IdleConnectionsAreClosedSoThatANewClientIsServed)
{
    dispatcher.MaxConnections = 64;
    dispatcher.MaxConnectionsPerPeer = 64;
    dispatcher.IdleTimeout = 2000;
    dispatcher.Open();
    std::vector<ConnectionPtr> idle;
    for (int i = 0; i < 64; ++i)
        idle.push_back(Connect());
    EXPECT_THROW(Connect(), ESocketConnectionError) << "the 65th connection is refused while 64 are held";

    ConnectionPtr late = ConnectOnceServed([this] { return Connect(); });
    ASSERT_NE(late, nullptr) << "no connection was served after the idle ones timed out";
    EXPECT_TRUE(Served(late));
    // Which idle connection's thread began waiting first is the scheduler's choice: by now the first has timed out
    // too (a call on it before would have kept it open).
    poll(nullptr, 0, 1000);
    EXPECT_THROW(OleCall(idle.front()->AppServer(), "Add", {1, 2}), Exception) << "an idle connection is closed";
}

TEST_F(ListenerLimits, ConnectionsBeyondTheLimitOfOnePeerAreRefused)
{
    dispatcher.MaxConnectionsPerPeer = 2;
    dispatcher.Open();
    ConnectionPtr first = Connect();
    ConnectionPtr second = Connect();
    try {
        Connect();
        FAIL() << "a third connection from the same address was served";
    } catch (const ESocketConnectionError& e) {
        EXPECT_EQ(e.Message(), "The server has too many connections from this computer");
    }
    EXPECT_TRUE(Served(first));
    second.reset();
    ConnectionPtr again = ConnectOnceServed([this] { return Connect(); });
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Served(again));
}

// A refused client that keeps sending small frames must not keep the listener from the next client.
TEST_F(ListenerLimits, ATricklingRefusedClientDoesNotBlockTheNextAccept)
{
    dispatcher.MaxConnections = 1;
    dispatcher.Open();
    ConnectionPtr held = Connect();
    const int trickler = RawConnection();
    ASSERT_GE(trickler, 0);
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        const Byte frame[] = {1, 0, 0, 0, 2};
        for (int i = 0; i < 400 && !stop; ++i) {
            if (send(trickler, &frame[i % sizeof frame], 1, MSG_NOSIGNAL) < 0)
                break;
            poll(nullptr, 0, 20);
        }
    });
    poll(nullptr, 0, 100); // the trickler is refused and trickling
    held.reset();
    ConnectionPtr next = ConnectOnceServed([this] { return Connect(); });
    const bool stillTrickling = !stop;
    stop = true;
    trickle.join();
    close(trickler);
    ASSERT_NE(next, nullptr) << "the listener took no connection while the refused client trickled";
    EXPECT_TRUE(stillTrickling);
    EXPECT_TRUE(Served(next));
}

// Frames are admitted only while their lengths fit the memory for frames in flight; a frame beyond it ends its
// connection with an answer, and the others go on.
TEST_F(ListenerLimits, AFrameBeyondTheMemoryForFramesInFlightIsRefused)
{
    dispatcher.FrameMemory = 64 * 1024;
    dispatcher.FrameTimeout = 300;
    dispatcher.Open();
    ConnectionPtr small = Connect();
    ConnectionPtr large = Connect();
    EXPECT_THROW(OleCall(large->AppServer(), "Echo", {AnsiString(200 * 1024, 'x')}), Exception);
    EXPECT_TRUE(Served(small));
}

// Random and mutated frames, after a valid opening or instead of it, end only their own connection: the listener
// goes on serving, and every hostile connection is closed by the server.
TEST_F(ListenerLimits, HostileFramesEndOnlyTheirOwnConnection)
{
    dispatcher.FrameTimeout = 200;
    dispatcher.Open();
    const std::vector<Byte> open = EncodeFrame(TOpenMessage{TestServerProgID, ""});
    const std::vector<Byte> call =
        EncodeFrame(TCallMessage{DISPATCH_METHOD, "Echo", {{VarArrayOf({Variant(1), Variant("text")}), false}}});
    std::mt19937 random(20261217);
    for (int round = 0; round < 200; ++round) {
        std::vector<Byte> bytes = round % 4 == 0 ? std::vector<Byte>() : open;
        std::vector<Byte> hostile = round % 2 == 0 ? call : std::vector<Byte>(1 + random() % 64);
        for (Byte& b : hostile)
            if (random() % 8 == 0 || hostile.size() != call.size())
                b = Byte(random());
        hostile.resize(hostile.size() - random() % std::min<std::size_t>(hostile.size(), 4));
        bytes.insert(bytes.end(), hostile.begin(), hostile.end());

        const int handle = RawConnection();
        ASSERT_GE(handle, 0) << "round " << round;
        send(handle, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        shutdown(handle, SHUT_WR);
        Byte scratch[4096];
        pollfd entry{handle, POLLIN, 0};
        bool closed = false;
        while (!closed && poll(&entry, 1, 5000) > 0) {
            const ssize_t got = recv(handle, scratch, sizeof scratch, 0);
            closed = got <= 0;
        }
        close(handle);
        EXPECT_TRUE(closed) << "round " << round << ": the server kept a hostile connection open";
    }
    ConnectionPtr good = Connect();
    EXPECT_TRUE(Served(good));
}
