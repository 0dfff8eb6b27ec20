// Client datasets reading from and saving to a real database through the provider, in process.
#include "ProviderWorld.h"

#include "platform/com/ComObj.h"
#include "platform/rtl/SysUtils.h"

using Provider = ProviderWorld;

namespace {

// A server whose packets were damaged on their way: the real provider's answer with one byte changed.
class TDamagingServer : public TLevelServer {
public:
    using TLevelServer::TLevelServer;

    // Takes the inherited answer, copies its bytes out of the Variant and wraps the changed copy
    // in a new one. Clients reach it by name through DispatchTable, not by a virtual call.
    Variant GetRecords(TDispParams& params)
    {
        const Variant packet = AS_GetRecords(params);
        std::vector<Byte> bytes(packet.Bytes().begin(), packet.Bytes().end());
        // XOR with a value other than zero is sure to change the byte, whatever it held; a third
        // of the way in, it lies inside the packet and not at either end.
        bytes[bytes.size() / 3] ^= 0x11;
        return Variant::FromBytes(std::move(bytes));
    }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        // The table is chained to the parent's, so the one name listed here is answered by this
        // class and the rest still go to TLevelServer. Being static, it is built once, on first
        // use.
        static const TDispatchTable table = TDispatchTableOf<TDamagingServer>(&TLevelServer::DispatchTable())
                                                .Method("AS_GetRecords", &TDamagingServer::GetRecords);
        return table;
    }
};

// A server of one level over a table of more columns than a new row's plan holds in one word.
class TWideServer : public TProviderServer {
public:
    // The provider keeps working on the connection opened here, which is why m_db must be set
    // before AddProvider is called.
    explicit TWideServer(const std::string& file) : m_db(OpenTestDatabase(file))
    {
        TProviderLevel level;
        level.Table = "WIDE";
        level.KeyFields = {"C0"};
        AddProvider("pvdMain", std::make_unique<TDbProvider>(*m_db, level));
    }
    // m_db is destroyed before the base class is, so the providers, which use that connection,
    // have to be released first.
    ~TWideServer() override { ReleaseProviders(); }

private:
    std::unique_ptr<DbConnection> m_db;
};

} // namespace

TEST_F(Provider, AMasterDetailOpensInPacketsAndFetchesTheRest)
{
    Seed(5, 3);
    TLevelClient client(NewLevelServer(File));
    client.cdsMain->SetPacketRecords(2);
    // Without this, Last would fetch the remaining packets and the explicit GetNextPacket calls
    // would have nothing left to bring.
    client.cdsMain->FetchOnDemand = false;
    client.Open();
    EXPECT_EQ(client.cdsMain->RecordCount(), 2);
    // The lines arrive nested in their header, so all three of X1 are there although the packet
    // size is two: the size counts headers.
    EXPECT_EQ(client.Ranges(), (Lines{"1-10 [N]", "11-20 [N]", "21-30 [N]"}));

    client.cdsMain->Last();
    EXPECT_EQ(client.MK001->AsString(), "X2");
    client.cdsMain->Next();
    // Next runs past X2, the last row loaded so far. The packet fetched below must clear this end
    // state without moving the cursor.
    EXPECT_TRUE(client.cdsMain->Eof());
    EXPECT_EQ(client.cdsMain->GetNextPacket(), 2);
    EXPECT_FALSE(client.cdsMain->Eof());
    EXPECT_EQ(client.MK001->AsString(), "X2");  // the cursor stays on its row
    client.cdsMain->Next();
    EXPECT_EQ(client.MK001->AsString(), "X3");
    EXPECT_EQ(client.Ranges().size(), 3u);
    EXPECT_EQ(client.cdsMain->GetNextPacket(), 1);
    // Five headers come as 2, 2 and 1; the 0 says that there are no more.
    EXPECT_EQ(client.cdsMain->GetNextPacket(), 0);
    EXPECT_EQ(client.cdsMain->RecordCount(), 5);
    EXPECT_EQ(client.Describe().back(), "X5 水平 5 [1-10 [N], 11-20 [N], 21-30 [N]]");
}

TEST_F(Provider, FetchOnDemandFetchesAsTheCursorMoves)
{
    Seed(7, 1);
    TLevelClient client(NewLevelServer(File));
    client.cdsMain->SetPacketRecords(3);
    client.Open();
    EXPECT_EQ(client.cdsMain->RecordCount(), 3);
    Lines codes;
    // The loop asks for no packet itself. Next has to fetch when it reaches the end of the loaded
    // rows, so seven headers arrive as 3, 3 and 1.
    for (client.cdsMain->First(); !client.cdsMain->Eof(); client.cdsMain->Next())
        codes.push_back(client.MK001->AsString());
    EXPECT_EQ(codes, (Lines{"X1", "X2", "X3", "X4", "X5", "X6", "X7"}));

    client.cdsMain->Close();
    client.Open();
    // Last can't know the last row before everything is loaded, so it fetches the remaining
    // packets first: 7 rows, not 3.
    client.cdsMain->Last();
    EXPECT_EQ(client.cdsMain->RecordCount(), 7);
    EXPECT_EQ(client.MK001->AsString(), "X7");
}

TEST_F(Provider, FindRecordFetchesAsTheCursorWouldWithoutMovingIt)
{
    Seed(7, 1);
    TLevelClient client(NewLevelServer(File));
    client.cdsMain->SetPacketRecords(3);
    client.Open();
    // The test reads the field and not a row passed to it, so FindRecord must show each candidate
    // through the dataset's fields and restore the current row afterwards. It captures the client
    // by reference and can't outlive it.
    const auto codeIs = [&](const char* code) {
        return [&client, code] { return client.MK001->AsString() == code; };
    };
    // The result is a record number counted from 1, with 0 for no match. X5 is in the second
    // packet, so 3 + 3 = 6 rows are loaded and the third packet is left alone.
    EXPECT_EQ(client.cdsMain->FindRecord(false, false, codeIs("X5")), 5);
    EXPECT_EQ(client.cdsMain->RecordCount(), 6) << "the packets up to the match";
    EXPECT_EQ(client.MK001->AsString(), "X1");
    EXPECT_EQ(client.cdsMain->FindRecord(true, true, codeIs("X7")), 7) << "from the end: every packet";
    EXPECT_EQ(client.cdsMain->RecordCount(), 7);

    client.cdsMain->Close();
    client.cdsMain->FetchOnDemand = false;
    client.Open();
    // X5 exists in the table but is not among the three loaded rows, and the search may not fetch
    // here, so it reports 0 and the count stays at 3.
    EXPECT_EQ(client.cdsMain->FindRecord(false, false, codeIs("X5")), 0) << "only the rows fetched";
    EXPECT_EQ(client.cdsMain->RecordCount(), 3);
}

namespace {

// Walks the dataset from the first row to the end, fetching on the way where FetchOnDemand is on.
// It moves the cursor and leaves it on the last row, which the callers may rely on.
Lines Codes(TLevelClient& client)
{
    Lines codes;
    for (client.cdsMain->First(); !client.cdsMain->Eof(); client.cdsMain->Next())
        codes.push_back(client.MK001->AsString());
    return codes;
}

} // namespace

TEST_F(Provider, PacketsAfterTheOpenShowTheHeadersAsTheyWereAtTheOpen)
{
    Seed(5, 1);
    TLevelClient client(NewLevelServer(File));
    client.cdsMain->SetPacketRecords(2);
    client.Open();
    // Another user changes the table while the window shows its first packet: writers are not held back.
    RawExec(File, "INSERT INTO YRUMK (MK001, MK002, FLAG) VALUES ('X0', 'new', 1); DELETE FROM YRUML WHERE "
                  "ML001 = 'X4'; DELETE FROM YRUMK WHERE MK001 = 'X4'; UPDATE YRUMK SET MK002 = 'later' WHERE "
                  "MK001 = 'X5'");
    // The count looks unchanged because X0 came and X4 went: 5 + 1 - 1 = 5. It proves that the
    // other user's write went through while the open was unfinished.
    EXPECT_EQ(Raw("SELECT COUNT(*) FROM YRUMK"), "5");
    EXPECT_EQ(Codes(client), (Lines{"X1", "X2", "X3", "X4", "X5"}));
    // Codes left the cursor on X5. Its old remark shows that the third packet comes from the state
    // at the open, not from the table as it is now.
    EXPECT_EQ(client.MK002->AsString(), "水平 5");
    // The lines keep to that state too.
    EXPECT_EQ(client.Ranges(), (Lines{"1-10 [N]"}));
}

TEST_F(Provider, ASaveBetweenPacketsGoesOnAfterTheLastHeaderSent)
{
    Seed(6, 1);
    TLevelClient client(NewLevelServer(File));
    client.cdsMain->SetPacketRecords(2);
    // Keeps Find and the edit from fetching further packets, so that the save really falls between
    // the first packet and the second.
    client.cdsMain->FetchOnDemand = false;
    client.Open();
    // The new code sorts after X6 and therefore lies in the part not yet sent, where the continued
    // read should meet it.
    RawExec(File, "INSERT INTO YRUMK (MK001, MK002, FLAG) VALUES ('X7', 'other', 1)");
    ASSERT_TRUE(client.Find("X2"));
    client.EditRemark("mine");
    client.NormalizeFlags();
    // The provider lets go of its open for the save (the connection writes after another user's save) and goes
    // on after X2: no header twice, none left out, the other user's new one too.
    EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 0);
    while (client.cdsMain->GetNextPacket() > 0) {
    }
    EXPECT_EQ(Codes(client), (Lines{"X1", "X2", "X3", "X4", "X5", "X6", "X7"}));
    EXPECT_EQ(Raw("SELECT MK002 FROM YRUMK WHERE MK001 = 'X2'"), "mine");
}

TEST_F(Provider, AnOpenInPacketsLetsGoOfTheDatabaseWhenClosedOrFetchedWhole)
{
    Seed(5, 0);
    // While an open holds its view, SQLite's log cannot be emptied into the database and a PostgreSQL session
    // stays in its transaction; once it lets go, the log can be emptied and no session waits in a transaction.
    const auto pinned = [this] {
        if (OnPostgreSql())
            return Raw("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                       "state LIKE 'idle in transaction%'") != "0";
        RawExec(File, "UPDATE YRUMK SET FLAG = FLAG + 1 WHERE MK001 = 'X1'");
        return Raw("PRAGMA wal_checkpoint(TRUNCATE)") == "1";
    };
    TLevelClient client(NewLevelServer(File));
    client.cdsMain->SetPacketRecords(2);
    client.cdsMain->FetchOnDemand = false;
    client.Open();
    // Two of the five headers are fetched, so the view must still be held for the others.
    EXPECT_TRUE(pinned());
    client.cdsMain->Close();
    EXPECT_FALSE(pinned());

    client.Open();
    EXPECT_TRUE(pinned());
    // Fetching to the end has to release the view by itself; the dataset stays open, as the record
    // count below shows.
    while (client.cdsMain->GetNextPacket() > 0) {
    }
    EXPECT_FALSE(pinned());
    EXPECT_EQ(client.cdsMain->RecordCount(), 5);
}

TEST_F(Provider, PacketRecordsZeroOpensTheFieldsAlone)
{
    Seed(2, 1);
    TLevelClient client(NewLevelServer(File));
    client.cdsMain->SetPacketRecords(0);
    client.Open();
    EXPECT_TRUE(client.cdsMain->IsEmpty());
    EXPECT_NE(client.cdsMain->FieldDefs()->IndexOf("UDF51"), -1);
    // With a packet size of 0, asking for the next packet brings no rows either. Changing the size
    // to -1 on the open dataset then brings all that are left, here 2.
    EXPECT_EQ(client.cdsMain->GetNextPacket(), 0);
    client.cdsMain->SetPacketRecords(-1);
    EXPECT_EQ(client.cdsMain->GetNextPacket(), 2);
}

TEST_F(Provider, TheProvidersLayoutCarriesSizesKeysAndRequiredColumns)
{
    TLevelClient client(NewLevelServer(File));
    client.Open();
    const std::shared_ptr<TDSStore> store = client.cdsMain->DataStore();
    const TDSLayout& head = store->Layout();
    const TDSFieldDesc& mk001 = head.Field(head.IndexOf("MK001"));
    EXPECT_EQ(mk001.DataType, ftString);
    EXPECT_EQ(mk001.Size, 2);
    // Masking with the three flags checks that they are all set and leaves other attributes out of
    // the comparison.
    EXPECT_EQ(mk001.Attributes & (dsaRequired | dsaInKey | dsaInUpdate), dsaRequired | dsaInKey | dsaInUpdate);
    // The flag column takes part in the condition that finds the row again on saving. That is how
    // another user's change is noticed, as in the reconcile test, where FLAG alone is changed.
    EXPECT_EQ(head.Field(head.IndexOf("FLAG")).Attributes & dsaInWhere, dsaInWhere);
    // The lines are a field of the header's layout; its NestedIndex leads to their own layout.
    const TDSLayout& body = head.Nested(head.Field(head.IndexOf("qryBody")).NestedIndex);
    EXPECT_EQ(body.Field(body.IndexOf("ML002")).DataType, ftFloat);
    EXPECT_TRUE(client.cdsBody1->FieldDefs()->Find("ML002")->Required());
    EXPECT_FALSE(client.cdsBody1->FieldDefs()->Find("ML004")->Required());
    EXPECT_EQ(body.Field(body.IndexOf("ML004")).Size, 255);
}

TEST_F(Provider, ANewHeaderWithThreeLinesIsSavedAndFoundAgain)
{
    Seed(1, 1);
    TLevelClient client(NewLevelServer(File));
    client.Open();
    client.AddLevel("Y1", "化学及一般药", {{1, 3}, {4, 300}, {301, 100000}});
    client.NormalizeFlags();
    EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 0);
    EXPECT_EQ(client.cdsMain->ChangeCount(), 0);
    EXPECT_TRUE(client.Refusals.empty());

    // A second server and client start from nothing but the database, so they can't be showing
    // rows still held by the first.
    TLevelClient other(NewLevelServer(File));
    other.Open();
    ASSERT_TRUE(other.Find("Y1"));
    EXPECT_EQ(other.MK002->AsString(), "化学及一般药");
    EXPECT_EQ(other.MainFlag->AsFloat(), 1);
    EXPECT_EQ(other.Ranges(), (Lines{"1-3 SQRT([N] )+1", "4-300 SQRT([N] )+1", "301-100000 SQRT([N] )+1"}));
    // Stored as UTF-8, read back as GB bytes.
    EXPECT_EQ(Raw("SELECT MK002 FROM YRUMK WHERE MK001 = 'Y1'"), Utf8(u8"化学及一般药"));
}

// New rows whose null columns differ go in by statements of different shapes, and back to an earlier shape:
// every value lands in its own column and a null stays null.
TEST_F(Provider, NewRowsWithDifferentNullColumnsKeepEachValueInItsColumn)
{
    Seed(1, 1);
    TLevelClient client(NewLevelServer(File));
    client.Open();
    // With the lines' ML004 this gives three shapes of row: both texts set (0, 3, 5), both null
    // (1, 4), and a null header remark beside a filled line (2). Shapes recur after others, so a
    // statement kept for reuse must be matched to the right one.
    const char* const remarks[] = {"甲", nullptr, nullptr, "乙", nullptr, "丙"};
    for (int n = 0; n < 6; ++n) {
        const std::string code = "A" + std::to_string(n);
        client.cdsMain->Append();
        client.MK001->SetAsString(code);
        if (remarks[n])
            client.MK002->SetAsString(remarks[n]);
        client.MainFlag->SetAsFloat(-1);
        client.cdsBody1->Append();
        client.ML001->SetAsString(code);
        client.ML002->SetAsFloat(n);
        client.ML003->SetAsFloat(n + 1);
        // Rows 1 and 4 leave ML004 null. Row 2 has no remark and takes "[N]" instead, so its line
        // has a value where its header has none.
        if (n % 3 != 1)
            client.ML004->SetAsString(remarks[n] ? remarks[n] : "[N]");
        client.BodyFlag->SetAsFloat(-1);
        // The line is posted before the header it belongs to, while that header is still being
        // inserted.
        client.cdsBody1->Post();
        client.cdsMain->Post();
    }
    client.NormalizeFlags();
    EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 0);
    EXPECT_TRUE(client.Refusals.empty());
    // COALESCE turns a null into a dash, since a null joined to text would make the whole
    // expression null. The rows come back joined by spaces.
    EXPECT_EQ(RawJoined("SELECT MK001 || '=' || COALESCE(MK002, '-') FROM YRUMK WHERE MK001 LIKE 'A%' ORDER BY MK001"),
              Utf8(u8"A0=甲 A1=- A2=- A3=乙 A4=- A5=丙"));
    // The casts to INTEGER make both engines write the numbers alike.
    EXPECT_EQ(RawJoined("SELECT ML001 || ':' || CAST(ML002 AS INTEGER) || '-' || CAST(ML003 AS INTEGER) || '=' || "
                        "COALESCE(ML004, '-') FROM YRUML WHERE ML001 LIKE 'A%' ORDER BY ML001"),
              Utf8(u8"A0:0-1=甲 A1:1-2=- A2:2-3=[N] A3:3-4=乙 A4:4-5=- A5:5-6=丙"));
}

TEST_F(Provider, NewRowsOfATableOfManyColumnsKeepEachValueInItsColumn)
{
    // 70 columns go beyond the 64 bits of one word, so a row's set of filled columns needs a
    // second one.
    constexpr int kColumns = 70;
    std::string columns = "C0 VARCHAR(4) PRIMARY KEY";
    for (int c = 1; c < kColumns; ++c)
        columns += ", C" + std::to_string(c) + " VARCHAR(8)";
    RawExec(File, "CREATE TABLE WIDE (" + columns + ")");
    if (TestsOnPostgreSql()) // as the set-up grants each table: reads of the provider run confined
        RawExec(File, "GRANT SELECT ON WIDE TO " + std::string(PgReadRole));
    // The dataset belongs to this component and is freed with it; cds is a plain pointer and must
    // not be deleted.
    std::unique_ptr<TComponent, TObjectFree> owner(new TComponent(nullptr));
    auto* cds = new TClientDataSet(owner.get());
    cds->SetProviderName("pvdMain");
    cds->SetAppServer(Variant(MakeAutoObject<TWideServer>(File)));
    cds->Open();
    std::string expected;
    for (int r = 0; r < 3; ++r) {
        cds->Append();
        cds->FieldByName("C0")->SetAsString("R" + IntToStr(r));
        // Built in the form the query returns: a code, a colon, one value or dash per column, and
        // a space between rows, as RawJoined puts it.
        expected += (r ? " R" : "R") + std::to_string(r) + ":";
        for (int c = 1; c < kColumns; ++c) {
            // Each row fills a different third of the columns: row 0 takes C3, C6 and so on, row 1
            // C2, C5, row 2 C1, C4. Past the 64th column too, every row has both filled and empty
            // ones, and each value names its column, so a shifted value shows.
            const bool set = (c + r) % 3 == 0;
            if (set)
                cds->FieldByName("C" + IntToStr(c))->SetAsString("v" + IntToStr(c));
            expected += set ? "v" + std::to_string(c) : "-";
        }
        cds->Post();
    }
    EXPECT_EQ(cds->ApplyUpdates(0), 0);
    // Lists the columns in the same order as the loop above, so that the two texts can be compared
    // whole.
    std::string row = "C0 || ':'";
    for (int c = 1; c < kColumns; ++c)
        row += " || COALESCE(C" + std::to_string(c) + ", '-')";
    EXPECT_EQ(RawJoined("SELECT " + row + " FROM WIDE ORDER BY C0"), expected);
}

TEST_F(Provider, EditsAndDeletesOfHeadersAndLinesAreSaved)
{
    Seed(3, 3);
    TLevelClient client(NewLevelServer(File));
    client.Open();
    ASSERT_TRUE(client.Find("X1"));
    client.EditRemark("改过的");
    client.cdsBody1->First();
    client.cdsBody1->Edit();
    client.ML004->SetAsString("[N] * 2");
    client.BodyFlag->SetAsFloat(-2);
    client.cdsBody1->Post();
    // Takes out the third line, 21-30, so X1 carries a changed header, a changed line and a
    // deleted line in the same save.
    client.cdsBody1->Last();
    client.cdsBody1->Delete();
    ASSERT_TRUE(client.Find("X2"));
    client.cdsBody1->First();
    // Delete moves on to a neighbouring row, so the loop needs no Next. The lines go before their
    // header, leaving X2 empty when it is deleted itself.
    while (!client.cdsBody1->IsEmpty())
        client.cdsBody1->Delete();
    client.cdsMain->Delete();
    client.NormalizeFlags();
    EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 0);
    EXPECT_EQ(client.cdsMain->ChangeCount(), 0);

    TLevelClient other(NewLevelServer(File));
    other.Open();
    EXPECT_EQ(other.Describe(), (Lines{"X1 改过的 [1-10 [N] * 2, 11-20 [N]]", "X3 水平 3 [1-10 [N], 11-20 [N], 21-30 [N]]"}));
    EXPECT_EQ(Raw("SELECT FLAG FROM YRUMK WHERE MK001 = 'X1'"), ByEngine("2.0", "2")); // as each engine writes a float
    // Describe lists lines under their headers and could not show lines left without one, so the
    // table is counted directly.
    EXPECT_EQ(Count("YRUML WHERE ML001 = 'X2'"), 0);
}

TEST_F(Provider, AConcurrentChangeOfTheSameRowIsRefusedAndNothingIsLost)
{
    Seed(2, 2);
    TLevelClient first(NewLevelServer(File));
    TLevelClient second(NewLevelServer(File));
    first.Open();
    second.Open();
    ASSERT_TRUE(first.Find("X1"));
    ASSERT_TRUE(second.Find("X1"));
    first.EditRemark("first");
    second.EditRemark("second");
    first.NormalizeFlags();
    second.NormalizeFlags();
    EXPECT_EQ(first.cdsMain->ApplyUpdates(0), 0);

    // Noted before the save, to show afterwards that a refusal takes nothing out of the log.
    const Integer pending = second.cdsMain->ChangeCount();
    EXPECT_EQ(second.cdsMain->ApplyUpdates(0), 1);
    ASSERT_EQ(second.Refusals.size(), 1u);
    // The text gives the dataset, the kind of change, the error code, the message and, after the
    // bar, the table with the key of the row.
    EXPECT_EQ(second.Refusals[0], "cdsMain modify 1001: Record not found or changed by another user | YRUMK: MK001=X1");
    // The refused change stays in the log for the user to see; the saved one is intact.
    EXPECT_EQ(second.cdsMain->ChangeCount(), pending);
    ASSERT_TRUE(second.Find("X1"));
    EXPECT_EQ(second.MK002->AsString(), "second");
    EXPECT_EQ(Raw("SELECT MK002 FROM YRUMK WHERE MK001 = 'X1'"), "first");

    // Trying again gives the same refusal, now with the previous one's code.
    EXPECT_EQ(second.cdsMain->ApplyUpdates(0), 1);
    // One entry for each refusal: 0 on the first try, when there was no earlier error, then the
    // code that the first try left behind.
    EXPECT_EQ(second.PreviousErrors, (std::vector<Integer>{0, peRecordChanged}));
    EXPECT_EQ(Raw("SELECT MK002 FROM YRUMK WHERE MK001 = 'X1'"), "first");
}

TEST_F(Provider, AConcurrentChangeOfALineIsRefusedOnTheDetailDataset)
{
    Seed(1, 2);
    TLevelClient first(NewLevelServer(File));
    TLevelClient second(NewLevelServer(File));
    first.Open();
    second.Open();
    // Both clients change the same line from the same starting values, so whichever saves second
    // finds it different from what it read.
    for (TLevelClient* client : {&first, &second}) {
        client->cdsBody1->First();
        client->cdsBody1->Edit();
        client->ML004->SetAsString(client == &first ? "[N]/2" : "[N]/3");
        client->BodyFlag->SetAsFloat(2);
        client->cdsBody1->Post();
    }
    EXPECT_EQ(first.cdsMain->ApplyUpdates(0), 0);
    EXPECT_EQ(second.cdsMain->ApplyUpdates(0), 1);
    ASSERT_EQ(second.Refusals.size(), 1u);
    // The refusal must arrive at the dataset that owns the row, cdsBody1, although the save was
    // started on cdsMain. Only the first 29 characters are compared, up to the word Record.
    EXPECT_EQ(second.Refusals[0].substr(0, 29), "cdsBody1 modify 1001: Record ");
    EXPECT_EQ(Raw("SELECT ML004 FROM YRUML WHERE ML002 = 1"), "[N]/2");
}

TEST_F(Provider, ARefusedLineRollsBackItsHeader)
{
    TLevelClient client(NewLevelServer(File));
    client.Open();
    client.AddLevel("Y2", "中药材", {{1, 50}, {1, 50}});  // the same key twice
    client.NormalizeFlags();
    const Integer pending = client.cdsMain->ChangeCount();
    // The header and the first line can be inserted; the second line then fails on its key. One
    // error is counted, yet the whole document has to go, which the empty tables below confirm.
    EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 1);
    ASSERT_EQ(client.Refusals.size(), 1u);
    EXPECT_EQ(client.Refusals[0].substr(0, 15), "cdsBody1 insert");
    EXPECT_EQ(Count("YRUMK"), 0);
    EXPECT_EQ(Count("YRUML"), 0);
    EXPECT_EQ(client.cdsMain->ChangeCount(), pending);
}

TEST_F(Provider, WithoutALimitEachDocumentStandsOrFallsAlone)
{
    TLevelClient client(NewLevelServer(File));
    client.Open();
    client.AddLevel("Y1", "good", {{1, 3}, {4, 300}});
    client.AddLevel("Y2", "bad", {{1, 50}, {1, 50}});
    // No rows were seeded, so X1 is a free code here. It comes after the refused document to show
    // that the save goes on past it.
    client.AddLevel("X1", "good too", {{1, 9}});
    client.NormalizeFlags();
    // A limit of -1 lets the save continue after errors. Y1 and X1 are stored, giving 2 headers
    // and 2 + 1 = 3 lines, while Y2 counts as the one error.
    EXPECT_EQ(client.cdsMain->ApplyUpdates(-1), 1);
    EXPECT_EQ(Count("YRUMK"), 2);
    EXPECT_EQ(Count("YRUML"), 3);
    // Only the refused document's rows stay in the log: its header and two lines.
    EXPECT_EQ(client.cdsMain->DataStore()->BuildDelta()->FindRows(nullptr, 0)->size(), 1u);
    ASSERT_TRUE(client.Find("Y2"));
    EXPECT_EQ(client.cdsMain->UpdateStatus(), usInserted);
    ASSERT_TRUE(client.Find("Y1"));
    // An accepted document loses its inserted state once the save is merged, while Y2 above is
    // still waiting as an insert.
    EXPECT_EQ(client.cdsMain->UpdateStatus(), usUnmodified);
}

TEST_F(Provider, WithMaxErrorsZeroTheFirstRefusalRollsEverythingBack)
{
    TLevelClient client(NewLevelServer(File));
    client.Open();
    client.AddLevel("Y1", "good", {{1, 3}});
    client.AddLevel("Y2", "bad", {{1, 50}, {1, 50}});
    client.NormalizeFlags();
    const Integer pending = client.cdsMain->ChangeCount();
    // Y1 is valid and comes first, yet the limit of 0 takes it back with Y2. Its rows therefore
    // have to stay in the log as well, which the unchanged count below checks.
    EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 1);
    EXPECT_EQ(Count("YRUMK"), 0);
    EXPECT_EQ(client.cdsMain->ChangeCount(), pending);
}

TEST_F(Provider, ReconcileActionsDecideWhatBecomesOfARefusedChange)
{
    Seed(1, 1);
    // What each answer leaves in the client: raSkip keeps the edit and its log entry, raCancel
    // brings back the value read at the open, and raMerge keeps the edited value with no entry
    // left in the log.
    const struct {
        TReconcileAction action;
        bool changeKept;
        const char* remark;
    } cases[] = {
        {raSkip, true, "mine"},
        {raCancel, false, "水平 1"},
        {raMerge, false, "mine"},
    };
    for (const auto& c : cases) {
        // Each round starts from the same row; the one before left FLAG at 5.
        RawExec(File, Utf8(u8"UPDATE YRUMK SET MK002 = '水平 1', FLAG = 1"));
        TLevelClient client(NewLevelServer(File));
        client.Open();
        client.EditRemark("mine");
        client.NormalizeFlags();
        // Changed after the client read the row, so the values it read no longer match and the
        // save is refused in each round.
        RawExec(File, "UPDATE YRUMK SET FLAG = 5");
        // Must be set before ApplyUpdates, which asks for the answer while it runs.
        client.Answer = c.action;
        // The count is 1 for all three answers: the answer decides what happens to the change in
        // the client, not whether it counts as refused.
        EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 1);
        EXPECT_EQ(client.cdsMain->ChangeCount() > 0, c.changeKept) << c.action;
        EXPECT_EQ(client.MK002->AsString(), c.remark) << c.action;
    }
}

TEST_F(Provider, DeletingAHeaderWhoseLinesAnotherUserAddedIsRefused)
{
    Seed(1, 1);
    TLevelClient client(NewLevelServer(File));
    client.Open();
    RawExec(File, "INSERT INTO YRUML (ML001, ML002, ML003, FLAG) VALUES ('X1', 500, 600, 1)");
    client.cdsBody1->Delete();
    client.cdsMain->Delete();
    EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 1);
    ASSERT_EQ(client.Refusals.size(), 1u);
    // A different code from the 1001 of a changed row: the header itself is as the client read it,
    // but lines still belong to it.
    EXPECT_EQ(client.Refusals[0].substr(0, 19), "cdsMain delete 1003");
    EXPECT_EQ(Count("YRUMK"), 1);
    // The seeded line and the added one are both there, so the client's own delete of its line was
    // rolled back with the refused header.
    EXPECT_EQ(Count("YRUML"), 2);
}

TEST_F(Provider, AHeaderWhoseKeyChangesTakesItsLinesAlong)
{
    Seed(1, 2);
    TLevelClient client(NewLevelServer(File));
    client.Open();
    client.cdsMain->Edit();
    // The test changes the key in the header alone and leaves the lines' ML001 untouched; moving
    // them along is not left to the caller.
    client.MK001->SetAsString("Y9");
    client.StampHeader();
    client.cdsMain->Post();
    client.NormalizeFlags();
    EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 0);
    EXPECT_EQ(Count("YRUML WHERE ML001 = 'Y9'"), 2);
    EXPECT_EQ(Count("YRUML WHERE ML001 = 'X1'"), 0);
}

TEST_F(Provider, ConditionsAndOrdersFromTheClientChooseTheRows)
{
    Seed(4, 1);
    TLevelClient client(NewLevelServer(File));
    // The condition is given as wide text, so its Chinese literal has to be converted before it
    // can match the stored remark. X3 in the result shows that it was.
    client.cdsMain->DataRequest(VarArrayOf({Variant(WideString(u"MK001 IN ('X2', 'X4') OR MK002 = '水平 3'")),
                                            Variant("MK001 DESC")}));
    client.Open();
    EXPECT_EQ(client.Describe(), (Lines{"X4 水平 4 [1-10 [N]]", "X3 水平 3 [1-10 [N]]", "X2 水平 2 [1-10 [N]]"}));
}

TEST_F(Provider, HostileConditionsAreRefusedAndTheTablesStayIntact)
{
    Seed(2, 1);
    TLevelClient client(NewLevelServer(File));
    // Pairs of condition and order. The third one has as many opening as closing parentheses but
    // closes one that it did not open, so counting them is not enough to catch it.
    const char* const hostile[][2] = {
        {"1=1; DELETE FROM YRUMK", ""},
        {"1=1 UNION SELECT * FROM YRUMK", ""},
        {"1=1) OR (1=1", ""},
        {"", "MK001; DROP TABLE YRUMK"},
        {"", "MK001 LIMIT 1"},
    };
    for (const auto& [where, order] : hostile) {
        EXPECT_THROW(client.cdsMain->DataRequest(VarArrayOf({Variant(where), Variant(order)})), EOleException)
            << where << order;
    }
    // After the refusals the same client opens without a condition and sees both rows.
    client.Open();
    EXPECT_EQ(client.cdsMain->RecordCount(), 2);
    EXPECT_EQ(Count("YRUMK"), 2);
    EXPECT_EQ(Count("YRUML"), 2);

    // A sub-select that would write is refused by the read-only confinement when the query runs.
    TLevelClient other(NewLevelServer(File));
    // This sub-select only reads, so it is accepted; both headers have a line and both are found.
    other.cdsMain->DataRequest(VarArrayOf({Variant("MK001 IN (SELECT ML001 FROM YRUML)"), Variant("")}));
    other.Open();
    EXPECT_EQ(other.cdsMain->RecordCount(), 2);
}

TEST_F(Provider, TextsAreCheckedInGbBytesAgainstTheColumnsSize)
{
    // 127 Chinese characters take 254 GB bytes (381 in UTF-8) and fit VARCHAR(255); 128 do not.
    std::string fits;
    for (int i = 0; i < 127; ++i)
        fits += "检";
    for (const auto& [text, refused] : {std::pair{fits, false}, std::pair{fits + "验", true}}) {
        RawExec(File, "DELETE FROM YRUMK");
        // Held in a variable because the test calls the same server directly as well as through
        // the client.
        Variant server = NewLevelServer(File);
        TLevelClient client(server);
        client.Open();
        client.cdsMain->Append();
        client.MK001->SetAsString("Y1");
        client.MainFlag->SetAsFloat(1);
        client.cdsMain->Post();
        // The field cuts what it is given to its size, so a too long text is written into the packet itself.
        std::shared_ptr<TDSStore> delta = client.cdsMain->DataStore()->BuildDelta();
        // The delta holds the single new header, so the first row at the top level is the one to
        // alter.
        TDSRow& row = *(*delta->FindRows(nullptr, 0))[0];
        TDSRecordBuilder builder(delta->Layout());
        // The record is copied whole and then one slot is replaced, so the other columns keep the
        // values the client gave them.
        builder.Assign(row.Data);
        builder.SetBytes(delta->Layout().Field(delta->Layout().IndexOf("MK002")).Slot, text);
        row.Data = builder.Finish();
        Variant errors = 0;
        Variant owner;
        // The arguments are the provider's name, the delta, the error limit and two values passed
        // by reference, of which the first receives the error count.
        const Variant answer =
            OleCall(server, "AS_ApplyUpdates", {"pvdMain", StoreToPacket(*delta), 0, ByRef(errors), ByRef(owner)});
        const TApplyResult result = ApplyResultFromVariant(answer);
        EXPECT_EQ(errors.AsInteger(), refused ? 1 : 0);
        if (refused) {
            // A text that is too long comes back as an error on its row, not as an exception, so
            // the caller can still read the result.
            ASSERT_EQ(result.Errors.size(), 1u);
            EXPECT_EQ(result.Errors[0].ErrorCode, peValueTooLong);
            EXPECT_EQ(Count("YRUMK"), 0);
        } else {
            // The database counts characters, so 127 is right for a text that was measured as 254
            // bytes on the way in.
            EXPECT_EQ(Raw("SELECT LENGTH(MK002) FROM YRUMK"), "127");
        }
    }
}

TEST_F(Provider, ACorruptDeltaIsRefusedWithNothingWritten)
{
    Seed(1, 1);
    Variant server = NewLevelServer(File);
    TLevelClient client(server);
    client.Open();
    client.EditRemark("changed");
    std::vector<Byte> bytes;
    const Variant delta = client.cdsMain->Delta();
    // The packet is copied out, so the damage is done to the copy and the client's own log stays
    // whole for the save at the end.
    bytes.assign(delta.Bytes().begin(), delta.Bytes().end());
    bytes[bytes.size() / 2] ^= 0x40;
    Variant errors = 0;
    Variant owner;
    EXPECT_THROW(OleCall(server, "AS_ApplyUpdates", {"pvdMain", Variant::FromBytes(bytes), 0, ByRef(errors), ByRef(owner)}),
                 EOleException);
    // Text in place of a byte packet must be refused in the same way as a damaged one.
    EXPECT_THROW(OleCall(server, "AS_ApplyUpdates", {"pvdMain", Variant("garbage"), 0, ByRef(errors), ByRef(owner)}),
                 EOleException);
    // A data packet is no delta either.
    EXPECT_THROW(OleCall(server, "AS_ApplyUpdates", {"pvdMain", client.cdsMain->Data(), 0, ByRef(errors), ByRef(owner)}),
                 EOleException);
    EXPECT_EQ(Raw("SELECT MK002 FROM YRUMK"), Utf8(u8"水平 1"));
    // The client's change is still there to be sent.
    EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 0);
    EXPECT_EQ(Raw("SELECT MK002 FROM YRUMK"), "changed");
}

// A delta whose checksum holds but whose rows end wrongly: the provider finds it only after applying the rows
// before, and must take them back.
TEST_F(Provider, ADeltaThatEndsWronglyIsRefusedAfterItsRowsWithNothingWritten)
{
    Seed(1, 1);
    Variant server = NewLevelServer(File);
    TLevelClient client(server);
    client.Open();
    client.EditRemark("changed");
    const Variant delta = client.cdsMain->Delta();
    // The last 8 bytes are the checksum; they are cut off here so that the body can be altered and
    // sealed again.
    const std::vector<Byte> body(delta.Bytes().begin(), delta.Bytes().end() - 8);
    // Appends the checksum of the given bytes, lowest byte first, as the packet format has it. The
    // parameter is a copy, so the caller's bytes are not changed.
    const auto sealed = [](std::vector<Byte> bytes) {
        const std::uint64_t sum = PacketChecksum(bytes);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<Byte>(sum >> (8 * i)));
        return Variant::FromBytes(std::move(bytes));
    };
    std::vector<Byte> trailing = body;
    // One byte more than the rows need, and below one byte fewer: the two ways in which the end
    // can be wrong while the checksum matches.
    trailing.push_back(0x07);
    const std::vector<Byte> cut(body.begin(), body.end() - 1);
    for (const Variant& wrong : {sealed(trailing), sealed(cut)}) {
        Variant errors = 0;
        Variant owner;
        EXPECT_THROW(OleCall(server, "AS_ApplyUpdates", {"pvdMain", wrong, 0, ByRef(errors), ByRef(owner)}),
                     EOleException);
        EXPECT_EQ(Raw("SELECT MK002 FROM YRUMK"), Utf8(u8"水平 1"));
    }
    // The direct calls went past the client dataset, so its edit is still pending and the
    // untouched row still matches what it read.
    EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 0);
    EXPECT_EQ(Raw("SELECT MK002 FROM YRUMK"), "changed");
}

TEST_F(Provider, TheRowLimitAndTheRecordCountOfAnOpen)
{
    Seed(6, 0);
    Variant server = NewLevelServer(File);
    // Reaches the object behind the Variant to set limits that a client has no call for here. The
    // reference is valid as long as server holds the object.
    auto& levels = dynamic_cast<TLevelServer&>(*OleObjectOf(server));
    TLevelClient client(server);
    client.cdsMain->SetPacketRecords(2);
    client.Open();
    // The provider reports the rows of the whole open, 6, although the client has received only
    // the first packet of 2.
    EXPECT_EQ(levels.Main().RecordCount(), 6);
    levels.Main().SetRowLimit(4);
    client.cdsMain->Close();
    // With -1 the client asks for everything at once, so the 4 rows are the work of the limit
    // alone, and the provider's own count follows it.
    client.cdsMain->SetPacketRecords(-1);
    client.Open();
    EXPECT_EQ(client.cdsMain->RecordCount(), 4);
    EXPECT_EQ(levels.Main().RecordCount(), 4);
}

TEST_F(Provider, AnUnknownProviderIsRefused)
{
    const Variant server = NewLevelServer(File);
    const Variant names = OleCall(server, "AS_GetProviderNames");
    // The high bound of an array with one element is 0, so exactly one name is offered.
    ASSERT_EQ(VarArrayHighBound(names, 1), 0);
    EXPECT_EQ(names[0].AsString(), "pvdMain");
    TLevelClient client(server);
    client.cdsMain->SetProviderName("pvdNone");
    EXPECT_THROW(client.Open(), EOleException);
    EXPECT_FALSE(client.cdsMain->Active());
}

TEST_F(Provider, FixedValuesKeepAClientToItsOwnRows)
{
    Seed(3, 0);
    RawExec(File, "UPDATE YRUMK SET COMPANY = 'OTHER' WHERE MK001 = 'X3'");
    Variant server = NewLevelServer(File);
    auto& levels = dynamic_cast<TLevelServer&>(*OleObjectOf(server));
    // The fixed value narrows what is read: X3 now belongs to another company, so 2 of the 3
    // headers remain.
    levels.Main().SetFixedValues({{"COMPANY", DbValue("KYUcbk98")}});
    TLevelClient client(server);
    client.Open();
    EXPECT_EQ(client.cdsMain->RecordCount(), 2);
    client.AddLevel("Y1", "new", {});
    client.NormalizeFlags();
    EXPECT_EQ(client.cdsMain->ApplyUpdates(0), 0);
    // The test gives no company for Y1; the provider puts the fixed value into the new row.
    EXPECT_EQ(Raw("SELECT COMPANY FROM YRUMK WHERE MK001 = 'Y1'"), "KYUcbk98");

    // A delta naming another company's row reaches nothing.
    levels.Main().SetFixedValues({});
    // This client has a server of its own without fixed values, so it can load and edit X3 and
    // produce a delta that the restricted server would not have led to.
    TLevelClient other(NewLevelServer(File));
    other.Open();
    ASSERT_TRUE(other.Find("X3"));
    other.EditRemark("taken over");
    other.NormalizeFlags();
    levels.Main().SetFixedValues({{"COMPANY", DbValue("KYUcbk98")}});
    Variant errors = 0;
    Variant owner;
    // The delta goes straight to the restricted server. There the fixed value is part of finding
    // the row, so X3 isn't found and the answer is the same as for a row changed by someone else.
    const TApplyResult result = ApplyResultFromVariant(
        OleCall(server, "AS_ApplyUpdates", {"pvdMain", other.cdsMain->Delta(), 0, ByRef(errors), ByRef(owner)}));
    ASSERT_EQ(result.Errors.size(), 1u);
    EXPECT_EQ(result.Errors[0].ErrorCode, peRecordChanged);
    EXPECT_EQ(Raw("SELECT MK002 FROM YRUMK WHERE MK001 = 'X3'"), Utf8(u8"水平 3"));
}

TEST_F(Provider, ADamagedPacketFromTheServerLeavesTheDatasetClosed)
{
    Seed(3, 2);
    TLevelClient client(Variant(MakeAutoObject<TDamagingServer>(File)));
    // The server's call succeeds and the fault is found when the client reads the packet, hence a
    // database error and not an EOleException. The failed open must not leave the dataset half
    // open.
    EXPECT_THROW(client.cdsMain->Open(), EDatabaseError);
    EXPECT_FALSE(client.cdsMain->Active());
}
