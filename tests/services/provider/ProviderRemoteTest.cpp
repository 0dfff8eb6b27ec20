// The same client datasets reaching the provider over TCP, one server object per connection.
#include "ProviderWorld.h"

#include "platform/com/ComObj.h"
#include "platform/com/ComServ.h"
#include "platform/com/SocketServer.h"

namespace {

// One name has to match in three places: the class registration, the dispatcher's list of classes
// and the server name that a connection asks for.
constexpr const char* kLevelsProgID = "ProviderTest.Levels";

using ConnectionPtr = std::unique_ptr<TSocketConnection, TObjectFree>;

// Runs the dispatcher inside the test process, so the clients go through a real socket while Raw,
// Count and in-process servers still reach the same database file.
class RemoteProvider : public ProviderWorld {
protected:
    void SetUp() override
    {
        ProviderWorld::SetUp();
        // A local copy lets the factory capture the path by value instead of holding on to the
        // fixture.
        const std::string file = File;
        RegisterAutoClass(kLevelsProgID, "", [file] { return MakeAutoObject<TLevelServer>(file); });
        // Port 0 leaves the choice to the system, so parallel runs don't collide; Connect reads
        // the number back through BoundPort, which needs the dispatcher to be open.
        dispatcher.Port = 0;
        dispatcher.AddClass(kLevelsProgID);
        dispatcher.Open();
    }

    void TearDown() override
    {
        // Closed before the class is unregistered, so that no connection can ask for a class that
        // is already gone.
        dispatcher.Close();
        UnregisterAutoClass(kLevelsProgID);
    }

    // Only sets the connection up; opening a dataset through it is what connects. The caller owns
    // the result and must keep it longer than the client built on it, hence its declaration before
    // the client in each test.
    ConnectionPtr Connect()
    {
        ConnectionPtr connection(TSocketConnection::Create(nullptr));
        connection->SetAddress("127.0.0.1");
        connection->SetPort(dispatcher.BoundPort());
        connection->SetServerName(kLevelsProgID);
        return connection;
    }

    TSocketDispatcher dispatcher;
};

} // namespace

TEST_F(RemoteProvider, OpensInPacketsSavesAndFindsAgain)
{
    Seed(3, 2);
    ConnectionPtr connection = Connect();
    TLevelClient client(connection.get());
    client.cdsMain->SetPacketRecords(2);
    client.cdsMain->FetchOnDemand = false;
    client.Open();
    EXPECT_TRUE(connection->Connected());
    EXPECT_EQ(client.cdsMain->RecordCount(), 2);
    // Three headers in packets of two: the open brings 2, this call the remaining 1, and the next
    // one 0, which marks the end.
    EXPECT_EQ(client.cdsMain->GetNextPacket(), 1);
    EXPECT_EQ(client.cdsMain->GetNextPacket(), 0);

    client.AddLevel("Y1", "化学及一般药", {{1, 3}, {4, 300}, {301, 100000}});
    client.NormalizeFlags();
    EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 0);
    EXPECT_EQ(client.cdsMain->ChangeCount(), 0);

    // A second connection gets a server object of its own, so what it finds must have come from
    // the database and not from the first server's state.
    ConnectionPtr again = Connect();
    TLevelClient other(again.get());
    other.Open();
    ASSERT_TRUE(other.Find("Y1"));
    EXPECT_EQ(other.MK002->AsString(), "化学及一般药");
    EXPECT_EQ(other.Ranges(), (Lines{"1-3 SQRT([N] )+1", "4-300 SQRT([N] )+1", "301-100000 SQRT([N] )+1"}));
}

TEST_F(RemoteProvider, AChangeRacingAnInProcessClientIsRefused)
{
    Seed(1, 1);
    ConnectionPtr connection = Connect();
    TLevelClient remote(connection.get());
    TLevelClient local(NewLevelServer(File));
    remote.Open();
    local.Open();
    local.EditRemark("local");
    remote.EditRemark("remote");
    local.NormalizeFlags();
    remote.NormalizeFlags();
    EXPECT_EQ(local.cdsMain->ApplyUpdates(0), 0);
    // Both clients read the same row, and the local save has changed it since. The result is the
    // number of refused changes, here 1.
    EXPECT_EQ(remote.cdsMain->ApplyUpdates(0), 1);
    ASSERT_EQ(remote.Refusals.size(), 1u);
    EXPECT_EQ(remote.Refusals[0].substr(0, 20), "cdsMain modify 1001:");
    EXPECT_EQ(Raw("SELECT MK002 FROM YRUMK"), "local");
    // The refused edit is still in the remote client's log and could be sent again.
    EXPECT_GT(remote.cdsMain->ChangeCount(), 0);
}

TEST_F(RemoteProvider, AHostileConditionIsRefusedOverTheWire)
{
    Seed(2, 1);
    ConnectionPtr connection = Connect();
    TLevelClient client(connection.get());
    // The request is a pair: the condition first, then the order, with an empty text for none.
    EXPECT_THROW(client.cdsMain->DataRequest(VarArrayOf({Variant("1=1; DELETE FROM YRUMK"), Variant("")})),
                 EOleError);
    EXPECT_THROW(client.cdsMain->DataRequest(VarArrayOf({Variant("1=1 UNION SELECT * FROM YRUML"), Variant("")})),
                 EOleError);
    client.Open();
    // Both seeded rows come back, so neither refused condition was left in force for this open.
    EXPECT_EQ(client.cdsMain->RecordCount(), 2);
    EXPECT_EQ(Count("YRUMK"), 2);
}

TEST_F(RemoteProvider, ALargeOpenTravelsInOnePacket)
{
    // 90 headers with 20 lines each make 1800 nested rows. No packet size is set, so the open has
    // to bring them together.
    Seed(90, 20);
    ConnectionPtr connection = Connect();
    TLevelClient client(connection.get());
    client.Open();
    EXPECT_EQ(client.cdsMain->RecordCount(), 90);
    client.cdsMain->Last();
    EXPECT_EQ(client.cdsBody1->RecordCount(), 20);
}

TEST_F(RemoteProvider, AConditionCarriedByTheOpenIsCheckedAndTakenInOneCall)
{
    Seed(4, 1);
    ConnectionPtr connection = Connect();
    TLevelClient client(connection.get());
    // Counting starts here, before anything has connected, so the opening of the connection is
    // counted too.
    ResetAppServerCalls();
    client.cdsMain->OpenWithDataRequest(VarArrayOf({Variant("MK001 IN ('X2', 'X4')"), Variant("MK001 DESC")}));
    client.cdsBody1->Open();
    EXPECT_EQ(client.Describe(), (Lines{"X4 水平 4 [1-10 [N]]", "X2 水平 2 [1-10 [N]]"}));
    // The condition travels inside the one AS_GetRecords call, with no request of its own, and the
    // detail opens from the nested rows without asking the server.
    EXPECT_EQ(AppServerCalls().ByMember, (std::map<std::string, Int64>{{"(OPEN)", 1}, {"AS_GETRECORDS", 1}}));

    // A refused condition opens nothing, and the one taken before stays for the next open.
    client.cdsMain->Close();
    EXPECT_THROW(client.cdsMain->OpenWithDataRequest(VarArrayOf({Variant("1=1; DELETE FROM YRUMK"), Variant("")})),
                 EOleError);
    EXPECT_FALSE(client.cdsMain->Active());
    EXPECT_EQ(Count("YRUMK"), 4);
    client.cdsMain->Open();
    // Two rows, X2 and X4, show that the earlier condition still holds; without it there would be
    // four.
    EXPECT_EQ(client.cdsMain->RecordCount(), 2);

    // An active dataset sends the request on its own; the next open takes it.
    client.cdsMain->OpenWithDataRequest(VarArrayOf({Variant("MK001 = 'X1'"), Variant("")}));
    // The rows already loaded are untouched by the new condition; X1 alone appears after the close
    // and open below.
    EXPECT_EQ(client.cdsMain->RecordCount(), 2);
    client.cdsMain->Close();
    client.Open();
    EXPECT_EQ(client.Describe(), (Lines{"X1 水平 1 [1-10 [N]]"}));
}
