// Several appserverd processes on one data root's databases serve clients at once: document numbers and row
// versions are settled by the database, never by one process's memory.
#include "AppServerFixture.h"
#include "LevelClient.h"

#include <atomic>
#include <set>
#include <thread>

namespace {

// A client of one of the daemons, connected as VK to the level program.
class TDaemonClient {
public:
    explicit TDaemonClient(Integer port) : m_connection(TSocketConnection::Create(nullptr))
    {
        m_connection->Ticket = TServerProcess::TicketFor("VK");
        m_connection->SetHost("localhost");
        m_connection->SetPort(port);
        m_connection->SetServerName("WiqIS01S.Class1");
        m_connection->Open();
        Server = m_connection->AppServer();
        auto wide = [](const char* text) { return Variant(MultiByteToWide(936, text)); };
        const Variant params =
            VarArrayOf({wide("YRUK27"), wide("VK"), wide("KYUcbk98"), wide("KYUcbk98"), wide("True"), wide("True")});
        if (OleCall(Server, "Connect", {params}).AsInteger() != 0)
            throw std::runtime_error("Connect refused");
        Client = std::make_unique<TLevelClient>(Server);
    }
    ~TDaemonClient()
    {
        Client.reset();
        Server = Variant();
        m_connection->Free();
    }
    TDaemonClient(const TDaemonClient&) = delete;
    TDaemonClient& operator=(const TDaemonClient&) = delete;

    Variant Server;
    std::unique_ptr<TLevelClient> Client;

private:
    TSocketConnection* m_connection;
};

} // namespace

// Two daemons, four clients at each, every client saving a new level that proposes the same number with
// automatic numbering: each is saved under a number of its own, and the numbers the clients are told are the
// ones their levels got. Then the same clients count one level's remark up through both daemons: every save
// that is told it succeeded counts.
TEST_F(ServerWorld, TwoDaemonsOnOneDatabaseGiveNoNumberTwiceAndLoseNoUpdate)
{
    TServerProcess daemons[2];
    for (TServerProcess& daemon : daemons)
        ASSERT_TRUE(daemon.Start(Root().string()));
    constexpr int clients = 8;
    constexpr int countsEach = 4;
    std::vector<std::string> numbers(clients);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            try {
                TDaemonClient me(daemons[c % 2].Port());
                me.Client->Open();
                OleCall(me.Server, "SetIsSeq", {true});
                me.Client->AddLevel("X1", "client " + IntToStr(c), {{1, 10}, {11, 20}});
                if (me.Client->Save() != 0)
                    ++failures;
                numbers[size_t(c)] = OleCall(me.Server, "WhatIs", {"SEQNO"}).AsString();
                for (int saved = 0, attempts = 0; saved < countsEach && attempts < 2000; ++attempts) {
                    me.Client->Open("YRUMK.MK001 = 'Y1'");
                    const Integer count = StrToIntDef(me.Client->cdsMain->FieldByName("MK002")->AsString(), 0);
                    me.Client->EditRemark(IntToStr(count + 1));
                    if (me.Client->Save() == 0)
                        ++saved;
                    else if (me.Client->Refusals.empty() || me.Client->Refusals[0].Code != 1001)
                        ++failures;
                }
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), size_t(clients));
    auto company = OpenCompanyDatabase("KYUcbk98");
    for (int c = 0; c < clients; ++c) {
        SCOPED_TRACE("client " + std::to_string(c));
        EXPECT_EQ(company->QueryValue("SELECT MK002 FROM YRUMK WHERE MK001 = ?", {numbers[size_t(c)]}).AsText(),
                  "client " + IntToStr(c));
        EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUML WHERE ML001 = ?", {numbers[size_t(c)]}).AsInt64(), 2);
    }
    EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUMK WHERE MK001 LIKE 'X%'").AsInt64(), clients);
    EXPECT_EQ(company->QueryValue("SELECT MK002 FROM YRUMK WHERE MK001 = 'Y1'").AsText(), IntToStr(clients * countsEach));
    for (TServerProcess& daemon : daemons)
        EXPECT_EQ(daemon.Stop(), 0);
}
