// A client dataset opened in packets: the rows of each packet fetched join the cursor's view as they come (at the
// end in the data's order, in their places under an order, through the filter), and must leave it exactly as a
// cursor opened on all the rows at once would show it, the cursor, its bookmarks and its details where they were.
// Also the request id of a save sent again after its answer was lost.
#include "DataTestKit.h"

#include "PacketServer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace datatest;
using namespace packettest;

namespace {

constexpr Integer kHeaders = 40;

// A header dataset reading from the packet server, with its lines as a nested detail.
struct PacketWorld {
    explicit PacketWorld(Integer packetRecords, Integer headers = kHeaders)
    {
        auto* server = new TPacketServer(HeadersWithLines(headers));
        Server = server;
        AppServer = Variant(DispatchPtr(server));
        Headers = new TClientDataSet(Owner.get());
        Headers->SetProviderName("pvdHeaders");
        Headers->SetAppServer(AppServer);
        Headers->SetPacketRecords(packetRecords);
        Lines = new TClientDataSet(Owner.get());
    }

    void Open()
    {
        Headers->Open();
        Lines->SetDataSetField(dynamic_cast<TDataSetField*>(Headers->FieldByName("LINES")));
        Lines->Open();
    }

    Integer Id() const { return Headers->FieldByName("ID")->AsInteger(); }

    // The IDs in the cursor's order, walked without fetching; the cursor goes back to its row.
    std::vector<Integer> Ids(TDataSet* dataSet, const char* field = "ID") const
    {
        const bool fetch = Headers->FetchOnDemand;
        Headers->FetchOnDemand = false;
        std::vector<Integer> ids;
        const TBookmark mark = dataSet->GetBookmark();
        dataSet->DisableControls();
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            ids.push_back(dataSet->FieldByName(field)->AsInteger());
        if (mark)
            dataSet->GotoBookmark(mark);
        dataSet->EnableControls();
        Headers->FetchOnDemand = fetch;
        return ids;
    }

    // The same rows through a cursor opened now, with the headers' order and filter.
    std::vector<Integer> FreshIds() const
    {
        auto* fresh = new TClientDataSet(Owner.get());
        fresh->CloneCursor(Headers, false);
        std::vector<Integer> ids;
        for (fresh->First(); !fresh->Eof(); fresh->Next())
            ids.push_back(fresh->FieldByName("ID")->AsInteger());
        fresh->Free();
        return ids;
    }

    OwnerPtr Owner = MakeOwner();
    TPacketServer* Server = nullptr;
    Variant AppServer;
    TClientDataSet* Headers = nullptr;
    TClientDataSet* Lines = nullptr;
};

std::vector<Integer> Range(Integer from, Integer to)
{
    std::vector<Integer> ids;
    for (Integer id = from; id <= to; ++id)
        ids.push_back(id);
    return ids;
}

} // namespace

TEST(ClientDataSetPackets, ACursorWalkingInPacketsMeetsEveryRowOnceAtItsRecNo)
{
    PacketWorld world(3);
    world.Open();
    std::vector<Integer> walked;
    for (; !world.Headers->Eof(); world.Headers->Next()) {
        walked.push_back(world.Id());
        ASSERT_EQ(world.Headers->RecNo(), Integer(walked.size()));
        ASSERT_EQ(world.Ids(world.Lines, "HEAD"), std::vector<Integer>(kLines, world.Id())) << "its own lines";
    }
    EXPECT_EQ(walked, Range(1, kHeaders));
    EXPECT_EQ(world.Headers->RecordCount(), kHeaders);
    EXPECT_EQ(world.Server->Requests, (kHeaders + 2) / 3) << "the short last packet ends the fetching";
    EXPECT_EQ(world.FreshIds(), walked);
}

// Each packet fetched, under an order or a filter or both, in small packets the view files one by one and in
// packets larger than it files (it builds afresh then): the view is what a fresh cursor shows, and the cursor,
// RecNo and a bookmark stay with their rows.
TEST(ClientDataSetPackets, FetchedPacketsJoinTheViewUnderEveryOrderAndFilter)
{
    struct Case {
        const char* Name;
        Integer Packet;
        std::function<void(TClientDataSet*)> Set;
    };
    const auto amountAtLeast2 = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("AMOUNT")->AsFloat() >= 2; };
    const std::vector<Case> cases = {
        {"the data's order", 4, [](TClientDataSet*) {}},
        {"an order by a text", 4, [](TClientDataSet* cds) { cds->SetIndexFieldNames("NAME"); }},
        {"a descending index", 4,
         [](TClientDataSet* cds) {
             cds->AddIndex("ByAmountDown", "AMOUNT;NAME", {}, "AMOUNT");
             cds->SetIndexName("ByAmountDown");
         }},
        {"a filter event", 4,
         [&](TClientDataSet* cds) {
             cds->OnFilterRecord = amountAtLeast2;
             cds->SetFiltered(true);
         }},
        {"a filter text and an order", 4,
         [](TClientDataSet* cds) {
             cds->SetFilter("NAME <> 'a'");
             cds->SetFiltered(true);
             cds->SetIndexFieldNames("AMOUNT;ID");
         }},
        {"large packets, ordered and filtered", 300,
         [&](TClientDataSet* cds) {
             cds->OnFilterRecord = amountAtLeast2;
             cds->SetFiltered(true);
             cds->SetIndexFieldNames("NAME");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Integer headers = c.Packet > 100 ? 1000 : kHeaders;
        PacketWorld world(c.Packet, headers);
        world.Headers->FetchOnDemand = false;
        world.Open();
        c.Set(world.Headers);
        ASSERT_FALSE(world.Headers->IsEmpty());
        world.Headers->Last();
        world.Headers->Prior();
        for (Integer fetched = 1; fetched > 0;) {
            const Integer id = world.Id();
            const TBookmark mark = world.Headers->GetBookmark();
            fetched = world.Headers->GetNextPacket();
            const std::vector<Integer> ids = world.Ids(world.Headers);
            ASSERT_EQ(ids, world.FreshIds());
            ASSERT_EQ(world.Id(), id) << "the cursor stays on its row";
            ASSERT_EQ(ids[size_t(world.Headers->RecNo() - 1)], id) << "RecNo is its place";
            ASSERT_EQ(world.Ids(world.Lines, "HEAD"), std::vector<Integer>(kLines, id));
            world.Headers->Last();
            ASSERT_TRUE(world.Headers->BookmarkValid(mark));
            world.Headers->GotoBookmark(mark);
            ASSERT_EQ(world.Id(), id);
        }
        if (!world.Headers->Filtered()) {
            EXPECT_EQ(world.Headers->RecordCount(), headers);
        }
    }
}

TEST(ClientDataSetPackets, AClonesRowsAreTheSourcesAndItsCloseLeavesTheSourcesPacketsGoingOn)
{
    PacketWorld world(4);
    world.Open();
    auto* kept = new TClientDataSet(world.Owner.get());
    kept->CloneCursor(world.Headers, false);
    auto* closed = new TClientDataSet(world.Owner.get());
    closed->CloneCursor(world.Headers, false);
    closed->Last();
    EXPECT_EQ(closed->RecordCount(), 4) << "a clone fetches no packets of its own";
    closed->Free();
    EXPECT_EQ(world.Server->Requests, 1);

    EXPECT_EQ(world.Headers->GetNextPacket(), 4);
    EXPECT_EQ(world.Ids(world.Headers), Range(1, 8)) << "the source's open goes on after its last row";
    EXPECT_EQ(world.Ids(kept), Range(1, 8)) << "the rows fetched show in the clone";
}

TEST(ClientDataSetPackets, APacketFetchedWhileALineIsEditedKeepsTheLineAndItsHeader)
{
    PacketWorld world(5);
    world.Headers->FetchOnDemand = false;
    world.Open();
    ASSERT_TRUE(world.Headers->Locate("ID", 3));
    world.Lines->Last();
    world.Lines->Edit();
    world.Lines->FieldByName("NO")->SetAsInteger(30);
    // The fetch posts the line (the header's browse mode is checked) and leaves both cursors where they were.
    EXPECT_EQ(world.Headers->GetNextPacket(), 5);
    EXPECT_EQ(world.Lines->State(), dsBrowse);
    EXPECT_EQ(world.Id(), 3);
    EXPECT_EQ(world.Lines->FieldByName("NO")->AsInteger(), 30);
    EXPECT_EQ(world.Lines->RecNo(), kLines);
    EXPECT_EQ(world.Ids(world.Lines, "NO"), (std::vector<Integer>{1, 2, 30}));
    EXPECT_EQ(world.Ids(world.Headers), Range(1, 10));
    world.Headers->Last();
    EXPECT_EQ(world.Ids(world.Lines, "HEAD"), std::vector<Integer>(kLines, 10)) << "the new header's own lines";
    EXPECT_EQ(world.Headers->ChangeCount(), 1);
}

namespace {

// The packet server taking saves: it notes each save's request id, and loses the answer of the next save when
// told to (the call fails after the save may have been made).
class TSavingServer : public TPacketServer {
public:
    using TPacketServer::TPacketServer;

    Variant AS_ApplyUpdates(TDispParams& params)
    {
        RequestIds.push_back(params[5].AsString());
        if (LoseNextAnswer) {
            LoseNextAnswer = false;
            throw EDatabaseError("The connection broke before the answer came");
        }
        return Variant();  // committed, nothing refused
    }

    std::vector<AnsiString> RequestIds;
    bool LoseNextAnswer = false;

protected:
    const TDispatchTable& DispatchTable() const override
    {
        static const TDispatchTable table = TDispatchTableOf<TSavingServer>(&TPacketServer::DispatchTable())
                                                .Method("AS_ApplyUpdates", &TSavingServer::AS_ApplyUpdates);
        return table;
    }
};

} // namespace

// A save whose answer never came goes again under the same request id (the server answers it instead of saving
// twice) while its delta is the same, and under a new one once the delta changed or after an answer came.
TEST(ClientDataSetSaves, ASaveSentAgainKeepsItsRequestIdOnlyWhileItsDeltaIsTheSame)
{
    OwnerPtr owner = MakeOwner();
    auto* server = new TSavingServer(HeadersWithLines(3));
    auto* headers = new TClientDataSet(owner.get());
    headers->SetProviderName("pvdHeaders");
    headers->SetAppServer(Variant(DispatchPtr(server)));
    headers->Open();
    const auto rename = [&](const char* name) {
        headers->Edit();
        headers->FieldByName("NAME")->SetAsString(name);
        headers->Post();
    };
    const auto lostSave = [&] {
        server->LoseNextAnswer = true;
        EXPECT_ANY_THROW(headers->ApplyUpdates(0));
    };

    rename("x");
    lostSave();
    EXPECT_EQ(headers->ApplyUpdates(0), 0);
    EXPECT_EQ(headers->ChangeCount(), 0);
    rename("y");
    lostSave();
    rename("z");
    EXPECT_EQ(headers->ApplyUpdates(0), 0);
    rename("w");
    EXPECT_EQ(headers->ApplyUpdates(0), 0);

    const std::vector<AnsiString>& ids = server->RequestIds;
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_FALSE(ids[0].empty());
    EXPECT_EQ(ids[1], ids[0]) << "the same delta sent again";
    EXPECT_NE(ids[2], ids[1]) << "a new save after the answer came";
    EXPECT_NE(ids[3], ids[2]) << "the delta changed after the lost answer";
    EXPECT_NE(ids[4], ids[3]);
}

// A server that does not take a data request with the open opens without it: the dataset sends the request on its
// own and opens again, so what it shows is read after the request either way.
TEST(ClientDataSetPackets, ARequestTheServerDidNotTakeWithTheOpenGoesOnItsOwn)
{
    PacketWorld world(10);
    world.Headers->OpenWithDataRequest(VarArrayOf({Variant("ID > 3"), Variant("")}));
    EXPECT_TRUE(world.Headers->Active());
    EXPECT_EQ(world.Server->Requests, 2);
    ASSERT_EQ(world.Server->DataRequests.size(), 1u);
    EXPECT_EQ(world.Server->DataRequests[0].Get({0}).AsString(), "ID > 3");
    EXPECT_EQ(world.Ids(world.Headers), Range(1, 10));

    // Open already: the request goes on its own, and nothing is read again.
    world.Headers->OpenWithDataRequest(VarArrayOf({Variant("ID > 5"), Variant("")}));
    EXPECT_EQ(world.Server->Requests, 2);
    EXPECT_EQ(world.Server->DataRequests.size(), 2u);
}
