#include "AppServerFixture.h"
#include "LevelClient.h"

#include "platform/data/DSPacket.h"

#include <atomic>
#include <random>
#include <thread>

namespace {

Int64 OrphanLines()
{
    auto company = OpenCompanyDatabase("KYUcbk98");
    return company->QueryValue("SELECT COUNT(*) FROM YRUML WHERE ML001 NOT IN (SELECT MK001 FROM YRUMK)").AsInt64();
}

// A client of its own in process, connected as VK.
struct TConnectedClient {
    Variant Server = CreateOleObject("WiqIS01S.Class1");
    TLevelClient Client{Server};

    TConnectedClient()
    {
        if (OleCall(Server, "Connect", {VkParams()}).AsInteger() != 0)
            throw std::runtime_error("Connect refused");
    }
    static Variant VkParams()
    {
        auto wide = [](const char* text) { return Variant(MultiByteToWide(936, text)); };
        return VarArrayOf({wide("YRUK27"), wide("VK"), wide("KYUcbk98"), wide("KYUcbk98"), wide("True"), wide("True")});
    }
};

void AppendRange(TLevelClient& client, double from, double to)
{
    client.cdsBody1->Append();
    client.cdsBody1->FieldByName("ML001")->SetAsString(client.cdsMain->FieldByName("MK001")->AsString());
    client.cdsBody1->FieldByName("COMPANY")->SetAsString("KYUcbk98");
    client.cdsBody1->FieldByName("FLAG")->SetAsInteger(1);
    client.cdsBody1->FieldByName("ML002")->SetAsFloat(from);
    client.cdsBody1->FieldByName("ML003")->SetAsFloat(to);
    client.cdsBody1->FieldByName("ML004")->SetAsString("SQRT([N] ) + 1");
    client.cdsBody1->Post();
}

// Saves a delta that is refused without a request id, then with one: the refusal is the same (row, code, message,
// context) and nothing is committed. Answers the outcome with the id.
TApplyResult SaveRefusedWithAndWithoutId(const Variant& server, const Variant& delta, const char* requestId)
{
    std::vector<TApplyResult> results;
    for (const char* id : {"", requestId}) {
        Variant errors = 0;
        Variant owner;
        results.push_back(ApplyResultFromVariant(
            OleCall(server, "AS_ApplyUpdates", {"pvdMain", delta, 0, ByRef(errors), ByRef(owner), id})));
        EXPECT_EQ(errors.AsInteger(), 1) << id;
    }
    if (results[0].Errors.size() != 1 || results[1].Errors.size() != 1) {
        ADD_FAILURE() << "one refusal each was expected";
        return results[1];
    }
    EXPECT_FALSE(results[1].Committed);
    EXPECT_EQ(results[1].Errors[0].ErrorCode, results[0].Errors[0].ErrorCode);
    EXPECT_EQ(results[1].Errors[0].Message, results[0].Errors[0].Message);
    EXPECT_EQ(results[1].Errors[0].Context, results[0].Errors[0].Context);
    EXPECT_EQ(results[1].Errors[0].RowId, results[0].Errors[0].RowId);
    return results[1];
}

} // namespace

// One client deletes a level while another adds a line to it: whichever saves second is refused, and no line is
// ever left without its level.
TEST_F(ServerWorld, DeletingALevelWhileAnotherAddsALineLeavesNoOrphanLine)
{
    for (const bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "delete saved first" : "line saved first");
        TConnectedClient deleter;
        TConnectedClient adder;
        {
            TConnectedClient maker;
            maker.Client.Open();
            maker.Client.AddLevel("X5", "raced", {{1, 10}, {11, 100}});
            ASSERT_EQ(maker.Client.Save(), 0);
        }
        deleter.Client.Open("YRUMK.MK001 = 'X5'");
        adder.Client.Open("YRUMK.MK001 = 'X5'");
        deleter.Client.cdsMain->Delete();
        AppendRange(adder.Client, 101, 1000);

        TLevelClient& first = deleteFirst ? deleter.Client : adder.Client;
        TLevelClient& second = deleteFirst ? adder.Client : deleter.Client;
        EXPECT_EQ(first.Save(), 0);
        EXPECT_EQ(second.Save(), 1);
        EXPECT_EQ(OrphanLines(), 0);
        auto company = OpenCompanyDatabase("KYUcbk98");
        company->Execute("DELETE FROM YRUML WHERE ML001 = 'X5'");
        company->Execute("DELETE FROM YRUMK WHERE MK001 = 'X5'");
    }
}

// Many clients count up one level's remark at once, each reading, adding one and saving, again after a refusal.
// Every save that is told it succeeded counts, whether or not the client steps the row version itself: the
// server steps it, so a save over a version another save has passed is refused instead of undoing that save.
TEST_F(ServerWorld, ConcurrentSavesOfOneRecordLoseNoUpdateWhetherOrNotTheClientStepsTheVersion)
{
    constexpr int clients = 16;
    constexpr int savesEach = 10;
    for (const bool clientSteps : {true, false}) {
        SCOPED_TRACE(clientSteps ? "client steps FLAG" : "client leaves FLAG");
        OpenCompanyDatabase("KYUcbk98")->Execute("UPDATE YRUMK SET MK002 = '0' WHERE MK001 = 'Y1'");
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&] {
                try {
                    TConnectedClient me;
                    for (int saved = 0, attempts = 0; saved < savesEach && attempts < 5000; ++attempts) {
                        me.Client.Open("YRUMK.MK001 = 'Y1'");
                        const Integer count = StrToInt(me.Client.cdsMain->FieldByName("MK002")->AsString());
                        me.Client.cdsMain->Edit();
                        if (clientSteps) {
                            TField* flag = me.Client.cdsMain->FieldByName("FLAG");
                            flag->SetAsInteger((flag->AsInteger() + 1) % 1000);
                        }
                        me.Client.cdsMain->FieldByName("MK002")->SetAsString(IntToStr(count + 1));
                        me.Client.cdsMain->Post();
                        if (me.Client.Save() == 0)
                            ++saved;
                        else if (me.Client.Refusals.empty() || me.Client.Refusals[0].Code != 1001)
                            ++failures;
                    }
                } catch (const std::exception&) { // Exception, and the runtime error of a refused Connect
                    ++failures;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(OpenCompanyDatabase("KYUcbk98")->QueryValue("SELECT MK002 FROM YRUMK WHERE MK001 = 'Y1'").AsText(),
                  IntToStr(clients * savesEach));
    }
}

// A client whose answer was lost sends the save again, after connecting anew, with the same request id: it is
// told the first outcome, and the document is saved once, whether the save sent again would write nothing
// (MaxErrors 0: its rows are refused) or would keep what it could (MaxErrors -1).
TEST_P(ServerCalls, ASaveSentAgainWithItsRequestIdIsAnsweredNotAppliedTwice)
{
    Variant first = ConnectedServer();
    TLevelClient client(first);
    client.Open();
    client.AddLevel("X7", "once", {{1, 10}, {11, 100}});
    const Variant delta = client.cdsMain->Delta();
    const auto save = [&](Variant server, const AnsiString& requestId, Integer maxErrors = 0) {
        Variant errors = 0;
        Variant owner;
        const Variant answer =
            OleCall(server, "AS_ApplyUpdates", {"pvdMain", delta, maxErrors, ByRef(errors), ByRef(owner), requestId});
        return std::make_pair(errors.AsInteger(), ApplyResultFromVariant(answer).Committed);
    };
    EXPECT_EQ(save(first, "3f2a-lost-answer"), std::make_pair(0, true));

    Variant again = ConnectedServer();
    for (const Integer maxErrors : {0, -1})
        EXPECT_EQ(save(again, "3f2a-lost-answer", maxErrors), std::make_pair(0, true))
            << "the first outcome, not a duplicate key; MaxErrors " << maxErrors;
    auto company = OpenCompanyDatabase("KYUcbk98");
    EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUMK WHERE MK001 = 'X7'").AsInt64(), 1);
    EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUML WHERE ML001 = 'X7'").AsInt64(), 2);
    EXPECT_EQ(save(again, "another-save").first, 1) << "a new id is a new save, refused as a duplicate";
    EXPECT_THROW(save(again, AnsiString(65, 'x')), Exception);
}

// A save with a request id that the database refuses is told the row and the server's message as one without,
// keeps nothing (its lines, its level, its record), and leaves the id free: the save put right goes in under it.
TEST_P(ServerCalls, ASaveWithARequestIdRefusedByTheDatabaseKeepsNothingAndIsToldItsRow)
{
    struct Case {
        const char* Level;
        std::vector<std::pair<double, double>> Ranges;
    };
    const Case cases[] = {
        {"Y1", {{1, 10}}},            // the level's key is taken
        {"X5", {{1, 10}, {1, 10}}},   // its second line's key is its first's
    };
    Variant server = ConnectedServer();
    auto company = OpenCompanyDatabase("KYUcbk98");
    const auto kept = [&](const char* level) {
        return company->QueryValue("SELECT COUNT(*) FROM YRUML WHERE ML001 = ?", {level}).AsInt64() +
               company->QueryValue("SELECT COUNT(*) FROM YRUMK WHERE MK001 = ? AND MK002 = 'refused'", {level}).AsInt64();
    };
    const Int64 demoLines = kept("Y1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Level);
        TLevelClient client(server);
        client.Open("1=0");
        client.AddLevel(c.Level, "refused", c.Ranges);
        SaveRefusedWithAndWithoutId(server, client.cdsMain->Delta(), "5c1e-refused");
        EXPECT_EQ(kept(c.Level), std::string(c.Level) == "Y1" ? demoLines : 0);
        EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YR_SAVE_REQUEST").AsInt64(), 0);
    }
    TLevelClient client(server);
    client.Open("1=0");
    client.AddLevel("X5", "put right", {{1, 10}, {11, 100}});
    Variant errors = 0;
    Variant owner;
    const Variant answer = OleCall(server, "AS_ApplyUpdates",
                                   {"pvdMain", client.cdsMain->Delta(), 0, ByRef(errors), ByRef(owner), "5c1e-refused"});
    EXPECT_TRUE(ApplyResultFromVariant(answer).Committed);
    EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUML WHERE ML001 = 'X5'").AsInt64(), 2);
    EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YR_SAVE_REQUEST").AsInt64(), 1);
}

// An edit or a delete whose row another user changed or removed meanwhile is refused with a request id as without
// one: the same row and message, and nothing of the save stays (a level it added, its record).
TEST_P(ServerCalls, AnEditOrDeleteOfARowChangedMeanwhileIsToldItsRowAndKeepsNothing)
{
    struct Case {
        const char* Meanwhile; // what another user does after the client read Y1
        bool DeletesLine;      // the save deletes Y1's first line; else it edits Y1's remark
    };
    const Case cases[] = {
        {"UPDATE YRUMK SET FLAG = FLAG + 1 WHERE MK001 = 'Y1'", false},
        {"UPDATE YRUML SET FLAG = FLAG + 1 WHERE ML001 = 'Y1'", true},
        {"DELETE FROM YRUML WHERE ML001 = 'Y1'", true},
    };
    Variant server = ConnectedServer();
    auto company = OpenCompanyDatabase("KYUcbk98");
    const auto count = [&](const char* sql) { return company->QueryValue(sql).AsInt64(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Meanwhile);
        TLevelClient client(server);
        client.Open("YRUMK.MK001 = 'Y1'");
        if (c.DeletesLine)
            client.cdsBody1->Delete();
        else
            client.EditRemark("refused");
        client.AddLevel("X6", "refused", {{1, 10}});
        const Variant delta = client.cdsMain->Delta();
        company->Execute(c.Meanwhile);
        const Int64 lines = count("SELECT COUNT(*) FROM YRUML WHERE ML001 = 'Y1'");
        const TApplyResult result = SaveRefusedWithAndWithoutId(server, delta, "9d0b-changed");
        ASSERT_EQ(result.Errors.size(), 1u);
        EXPECT_NE(std::string(result.Errors[0].Message).find("changed by another user"), std::string::npos);
        EXPECT_EQ(count("SELECT COUNT(*) FROM YRUMK WHERE MK001 = 'X6' OR MK002 = 'refused'"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM YRUML WHERE ML001 = 'X6'"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM YRUML WHERE ML001 = 'Y1'"), lines);
        EXPECT_EQ(count("SELECT COUNT(*) FROM YR_SAVE_REQUEST"), 0);
    }
}

// Mutated save packets are saved, refused or raise an error, and never leave the database damaged, a line without
// its level, or the demo levels changed.
TEST_F(ServerWorld, MutatedSavePacketsLeaveTheDatabaseSound)
{
    TConnectedClient me;
    me.Client.Open();
    me.Client.AddLevel("X8", "mutated", {{1, 10}, {11, 100}});
    Variant delta = me.Client.cdsMain->Delta();
    const Integer size = VarArrayHighBound(delta, 1) + 1;
    const auto* original = static_cast<const Byte*>(VarArrayLock(delta));
    const std::vector<Byte> packet(original, original + size);
    std::mt19937 random(20261217);
    int failures = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<Byte> bytes = packet;
        for (int flips = 1 + int(random() % 4); flips > 0; --flips)
            bytes[random() % bytes.size()] = Byte(random());
        if (random() % 4 == 0)
            bytes.resize(random() % bytes.size());
        Variant errors = 0;
        Variant owner;
        try {
            OleCall(me.Server, "AS_ApplyUpdates", {"pvdMain", Variant::FromBytes(bytes), 0, ByRef(errors), ByRef(owner)});
        } catch (const Exception&) {
            ++failures;
        }
    }
    EXPECT_GT(failures, 0);
    auto company = OpenCompanyDatabase("KYUcbk98");
    if (!TestsOnPostgreSql()) { // a file that a crash could damage; the PostgreSQL server keeps its own sound
        EXPECT_EQ(company->QueryValue("PRAGMA integrity_check").AsText(), "ok");
    }
    EXPECT_EQ(OrphanLines(), 0);
    EXPECT_EQ(company->QueryValue("SELECT COUNT(*) FROM YRUML WHERE ML001 IN ('Y1', 'Y2')").AsInt64(), 6);
}
