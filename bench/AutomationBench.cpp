// Late-bound call rates in process and over loopback TCP, and the throughput of a large byte-array answer
// (a 10 MB data packet), beside raw TCP on loopback carrying the same bytes (a small request, the answer read
// into a buffer of its size).
#include "bench/BenchRatios.h"
#include "platform/com/AutoObject.h"
#include "platform/com/ComServ.h"
#include "platform/com/Sconnect.h"
#include "platform/com/SocketServer.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

namespace {

constexpr const char* BenchProgID = "Bench.Server";
constexpr Integer PacketSize = 10 << 20;

class TBenchServer : public TAutoObject {
public:
    Variant Add(const Variant& a, const Variant& b) { return a + b; }
    bool CheckValue(const Variant& table, const Variant&, const Variant&, const Variant& values, Variant& result)
    {
        result = VarArrayOf({table, values});
        return true;
    }
    Variant Packet() const { return m_packet; }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        static const TDispatchTable table = TDispatchTableOf<TBenchServer>(&TAutoObject::DispatchTable())
                                                .Method("Add", &TBenchServer::Add)
                                                .Method("CheckValue", &TBenchServer::CheckValue)
                                                .Method("Packet", &TBenchServer::Packet);
        return table;
    }

private:
    Variant m_packet = Variant::FromBytes(std::vector<Byte>(std::size_t(PacketSize), Byte(0x5A)));
};

const TAutoObjectFactory BenchFactory(BenchProgID, "", [] { return MakeAutoObject<TBenchServer>(); });

// A listener on a free loopback port and a connection to it, for the TCP cases.
struct Loopback {
    Loopback()
    {
        dispatcher.Port = 0;
        dispatcher.AddClass(BenchProgID);
        dispatcher.Open();
        connection.reset(TSocketConnection::Create(nullptr));
        connection->SetAddress("127.0.0.1");
        connection->SetPort(dispatcher.BoundPort());
        connection->SetServerName(BenchProgID);
        connection->Open();
    }
    TSocketDispatcher dispatcher;
    std::unique_ptr<TSocketConnection, TObjectFree> connection;
};

void Calls(benchmark::State& state, const Variant& server)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OleCall(server, "Add", {1, 2}));
    state.SetItemsProcessed(state.iterations());
}

void ByRefCalls(benchmark::State& state, const Variant& server)
{
    const Variant values = VarArrayOf({"X1", ""});
    for (auto _ : state) {
        Variant result;
        benchmark::DoNotOptimize(OleCall(server, "CheckValue", {"YRUMK", "01", "db", values, ByRef(result)}));
    }
    state.SetItemsProcessed(state.iterations());
}

void Packets(benchmark::State& state, const Variant& server)
{
    for (auto _ : state) {
        const Variant packet = OleCall(server, "Packet");
        if (packet.Bytes().size() != std::size_t(PacketSize))
            state.SkipWithError("short packet");
    }
    state.SetBytesProcessed(state.iterations() * Int64(PacketSize));
}

void InProcessCall(benchmark::State& state) { Calls(state, CreateOleObject(BenchProgID)); }
void InProcessByRefCall(benchmark::State& state) { ByRefCalls(state, CreateOleObject(BenchProgID)); }
void InProcessPacket10MB(benchmark::State& state) { Packets(state, CreateOleObject(BenchProgID)); }

void LoopbackCall(benchmark::State& state)
{
    Loopback link;
    Calls(state, link.connection->AppServer());
}

void LoopbackByRefCall(benchmark::State& state)
{
    Loopback link;
    ByRefCalls(state, link.connection->AppServer());
}

void LoopbackPacket10MB(benchmark::State& state)
{
    Loopback link;
    Packets(state, link.connection->AppServer());
}

void FrameRoundTrip10MB(benchmark::State& state)
{
    const Variant packet = Variant::FromBytes(std::vector<Byte>(std::size_t(PacketSize), Byte(1)));
    for (auto _ : state) {
        const std::vector<Byte> frame = EncodeFrame(TResultMessage{packet, {}});
        benchmark::DoNotOptimize(DecodeFrame(frame, TFrameLimits()));
    }
    state.SetBytesProcessed(state.iterations() * Int64(PacketSize));
}

// Reads or writes exactly size bytes; false when the peer closed.
bool Exactly(int handle, Byte* data, std::size_t size, bool reading)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t moved = reading ? recv(handle, data + done, size - done, 0)
                                      : send(handle, data + done, size - done, MSG_NOSIGNAL);
        if (moved <= 0)
            return false;
        done += std::size_t(moved);
    }
    return true;
}

// Raw TCP on loopback: a server thread answers each 64-byte request with the bytes of the 10 MB answer frame
// (its length first); the client reads the length, then the rest into a new buffer of that size.
void RawTcp10MB(benchmark::State& state)
{
    const std::vector<Byte> answer = EncodeFrame(TResultMessage{Variant::FromBytes(std::vector<Byte>(
                                                                     std::size_t(PacketSize), Byte(0x5A))),
                                                                 {}});
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        state.SkipWithError("no loopback listener");
        close(listener);
        return;
    }
    std::thread server([&] {
        const int peer = accept(listener, nullptr, nullptr);
        Byte request[64];
        while (Exactly(peer, request, sizeof request, true))
            if (!Exactly(peer, const_cast<Byte*>(answer.data()), answer.size(), false))
                break;
        close(peer);
    });
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0)
        state.SkipWithError("no loopback connection");
    Byte request[64] = {};
    for (auto _ : state) {
        Byte header[FrameHeaderSize];
        Exactly(client, request, sizeof request, false);
        Exactly(client, header, sizeof header, true);
        const std::size_t size = DecodeFrameHeader(header, TFrameLimits());
        std::unique_ptr<Byte[]> body(new Byte[size]);
        if (!Exactly(client, body.get(), size, true))
            state.SkipWithError("short answer");
        benchmark::DoNotOptimize(body.get());
    }
    close(client);
    server.join();
    close(listener);
    state.SetBytesProcessed(state.iterations() * Int64(PacketSize));
}

} // namespace

BENCHMARK(InProcessCall);
BENCHMARK(InProcessByRefCall);
BENCHMARK(LoopbackCall)->UseRealTime();
BENCHMARK(LoopbackByRefCall)->UseRealTime();
BENCHMARK(InProcessPacket10MB);
BENCHMARK(LoopbackPacket10MB)->UseRealTime();
BENCHMARK(RawTcp10MB)->UseRealTime();
BENCHMARK(FrameRoundTrip10MB);

int main(int argc, char** argv)
{
    // Large blocks stay with the allocator once freed, for the raw case and the frames alike: otherwise whether a
    // 10 MB buffer comes back as fresh pages (each page faulted in again, slow on a virtual machine) flips between
    // runs with the allocator's adaptive thresholds, and swamps what is measured.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return RunWithRatios(argc, argv, {{"LoopbackPacket10MB", "RawTcp10MB", "<=", 1.3}});
}
