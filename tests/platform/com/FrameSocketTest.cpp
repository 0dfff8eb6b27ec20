#include "platform/com/FrameSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

// A TFrameSocket connected over loopback TCP to a plain socket the test writes to as the peer.
struct TLink {
    TFrameSocket Socket;
    int Peer = -1;

    TLink()
    {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw Exception("cannot listen on loopback");
        Socket = TFrameSocket::Connect("127.0.0.1", ntohs(address.sin_port), 2000);
        Peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
    }
    ~TLink()
    {
        if (Peer >= 0)
            close(Peer);
    }
    TLink(const TLink&) = delete;
    TLink& operator=(const TLink&) = delete;

    // The bytes in pieces of the given sizes (the rest in one), pausing between them so that each arrives alone.
    void Write(const std::vector<Byte>& bytes, const std::vector<std::size_t>& pieces = {}) const
    {
        std::size_t at = 0;
        for (std::size_t piece : pieces) {
            WriteAll(bytes.data() + at, std::min(piece, bytes.size() - at));
            at += std::min(piece, bytes.size() - at);
            poll(nullptr, 0, 5);
        }
        WriteAll(bytes.data() + at, bytes.size() - at);
    }

private:
    void WriteAll(const Byte* data, std::size_t size) const
    {
        while (size > 0) {
            const ssize_t sent = send(Peer, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                throw Exception("the test's peer could not write");
            data += sent;
            size -= std::size_t(sent);
        }
    }
};

std::vector<Byte> Body(std::size_t size, Byte seed)
{
    std::vector<Byte> body(size);
    for (std::size_t i = 0; i < size; ++i)
        body[i] = Byte(seed + i * 7);
    return body;
}

std::vector<Byte> Frame(const std::vector<Byte>& body)
{
    const auto size = Cardinal(body.size());
    std::vector<Byte> frame = {Byte(size), Byte(size >> 8), Byte(size >> 16), Byte(size >> 24)};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

} // namespace

// However the frames' bytes are cut into reads (together, a header in parts, one byte at a time, across the end of
// the read-ahead buffer, larger than it), each Receive gives exactly the next frame's body.
TEST(FrameSocket, FramesAreReadWholeHoweverTheirBytesArrive)
{
    struct Case {
        const char* label;
        std::vector<std::size_t> bodySizes;
        std::vector<std::size_t> pieces; // the writes' sizes, the rest in one
    };
    const Case cases[] = {
        {"one frame in one write", {100}, {}},
        {"three frames in one write", {100, 1, 3000}, {}},
        {"the header in two parts", {50}, {2}},
        {"a byte at a time", {3, 5}, std::vector<std::size_t>(16, 1)},
        {"the next header split after a frame", {10, 20}, {14 + 2}},
        {"larger than the read-ahead buffer, then a small one", {300 * 1024, 7}, {}},
        {"a large one arriving in parts", {200 * 1024}, {1000, 70000, 4}},
        {"a header across the end of the read-ahead buffer", {65534 - 4, 9, 65536, 2}, {}},
        {"a frame ending where the buffer ends, then one more", {65536 - 4, 12}, {}},
    };
    for (const Case& c : cases) {
        TLink link;
        std::vector<Byte> bytes;
        std::vector<std::vector<Byte>> bodies;
        for (std::size_t size : c.bodySizes) {
            bodies.push_back(Body(size, Byte(bodies.size() + 1)));
            const std::vector<Byte> frame = Frame(bodies.back());
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        std::thread writer([&] {
            try {
                link.Write(bytes, c.pieces);
            } catch (const Exception&) {
                // the receiving side gave up: its failure is reported
            }
        });
        std::vector<Byte> body;
        try {
            for (const std::vector<Byte>& expected : bodies) {
                EXPECT_TRUE(link.Socket.Receive(body, TFrameLimits(), 5000, 5000)) << c.label;
                EXPECT_EQ(body, expected) << c.label;
            }
        } catch (const Exception& e) {
            ADD_FAILURE() << c.label << ": " << e.Message();
            link.Socket.Shutdown();
        }
        writer.join();
        shutdown(link.Peer, SHUT_WR);
        EXPECT_FALSE(link.Socket.Receive(body, TFrameLimits(), 5000, 5000)) << c.label << ": closed after the last";
    }
}

// A peer that sends nothing, stops half-way or closes half-way costs an exception that says which; one that closes
// between frames ends the receiving cleanly.
TEST(FrameSocket, SilentStalledAndClosedPeersEndTheReceive)
{
    struct Case {
        const char* label;
        std::vector<Byte> sent;
        bool close;
        const char* error; // nullptr: Receive answers false
    };
    const std::vector<Byte> frame = Frame(Body(40, 3));
    const Case cases[] = {
        {"nothing sent", {}, false, "The connection did not answer in time"},
        {"half a header", {frame.begin(), frame.begin() + 2}, false, "The connection did not answer in time"},
        {"half a body", {frame.begin(), frame.begin() + 20}, false, "The connection did not answer in time"},
        {"closed at once", {}, true, nullptr},
        {"closed in the header", {frame.begin(), frame.begin() + 3}, true,
         "The connection was closed in the middle of a message"},
        {"closed in the body", {frame.begin(), frame.begin() + 30}, true,
         "The connection was closed in the middle of a message"},
    };
    for (const Case& c : cases) {
        TLink link;
        link.Write(c.sent);
        if (c.close)
            shutdown(link.Peer, SHUT_WR);
        std::vector<Byte> body;
        try {
            EXPECT_FALSE(link.Socket.Receive(body, TFrameLimits(), 200, 200)) << c.label;
            EXPECT_EQ(c.error, nullptr) << c.label << ": no exception";
        } catch (const ESocketConnectionError& e) {
            ASSERT_NE(c.error, nullptr) << c.label << ": " << e.Message();
            EXPECT_EQ(e.Message(), c.error) << c.label;
        }
    }
}

// Waiting for the next frame tells a silent peer from a closed one, and keeps the bytes that began the frame.
TEST(FrameSocket, AwaitingAFrameKeepsItsFirstBytes)
{
    TLink link;
    EXPECT_EQ(link.Socket.AwaitFrame(100), TFrameSocket::TFrameStart::TimedOut);
    EXPECT_EQ(link.Socket.AwaitFrame(0), TFrameSocket::TFrameStart::TimedOut);
    const std::vector<Byte> body = Body(10, 9);
    link.Write(Frame(body));
    EXPECT_EQ(link.Socket.AwaitFrame(2000), TFrameSocket::TFrameStart::Begun);
    EXPECT_TRUE(link.Socket.HasBuffered());
    std::vector<Byte> received;
    ASSERT_TRUE(link.Socket.Receive(received, TFrameLimits(), 0, 2000));
    EXPECT_EQ(received, body);
    shutdown(link.Peer, SHUT_WR);
    EXPECT_EQ(link.Socket.AwaitFrame(2000), TFrameSocket::TFrameStart::Closed);
}

// A receive that waits without limit returns when another thread shuts the connection down.
TEST(FrameSocket, ShutdownEndsAReceiveWaitingWithoutLimit)
{
    TLink link;
    std::thread stopper([&] {
        poll(nullptr, 0, 50);
        link.Socket.Shutdown();
    });
    std::vector<Byte> body;
    EXPECT_FALSE(link.Socket.Receive(body, TFrameLimits(), -1, -1));
    stopper.join();
}

// A header beyond the limits is refused before any of its body is waited for.
TEST(FrameSocket, AnOversizedHeaderIsRefused)
{
    TLink link;
    TFrameLimits limits;
    limits.MaxFrameSize = 1000;
    link.Write(Frame(Body(1001, 1)));
    std::vector<Byte> body;
    EXPECT_THROW(link.Socket.Receive(body, limits, 2000, 2000), EFrameError);
}
