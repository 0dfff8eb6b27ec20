// Late-bound call rates in process and over loopback TCP, and the throughput of a large byte-array answer
// (a 10 MB data packet).
#include "platform/com/AutoObject.h"
#include "platform/com/ComServ.h"
#include "platform/com/Sconnect.h"
#include "platform/com/SocketServer.h"

#include <benchmark/benchmark.h>

#include <memory>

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

} // namespace

BENCHMARK(InProcessCall);
BENCHMARK(InProcessByRefCall);
BENCHMARK(LoopbackCall)->UseRealTime();
BENCHMARK(LoopbackByRefCall)->UseRealTime();
BENCHMARK(InProcessPacket10MB);
BENCHMARK(LoopbackPacket10MB)->UseRealTime();
BENCHMARK(FrameRoundTrip10MB);
