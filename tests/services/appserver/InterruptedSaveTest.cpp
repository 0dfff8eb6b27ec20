/*
 * Ends the daemon at a chosen statement of a save, restarts it and compares what a client reads
 * with what the database holds. The statement count travels through the server's settings, so each
 * round writes it before its daemon starts and sets it to 0 before the restart.
 */
#include "AppServerFixture.h"
#include "LevelClient.h"

#include "platform/rtl/IniFiles.h"

namespace {

void SetExitAfterStatements(Integer statements)
{
    TIniFile settings("C:\\VKT\\Server\\TarvenorS.ini");
    settings.WriteInteger("AppServer", "TestExitAfterStatements", statements);
}

struct Stored {
    Int64 Headers;
    Int64 Lines;
};

// Counts both tables directly in the database, so lines left without their header show up too,
// which a client reading through headers would miss.
Stored StoredLevel(const char* level)
{
    auto company = OpenCompanyDatabase("KYUcbk98");
    return {company->QueryValue("SELECT COUNT(*) FROM YRUMK WHERE MK001 = ?", {level}).AsInt64(),
            company->QueryValue("SELECT COUNT(*) FROM YRUML WHERE ML001 = ?", {level}).AsInt64()};
}

} // namespace

// The daemon ends abruptly after the n-th row-changing statement of an apply (header, three lines, then the
// record of the save's request id: old records pruned, its own written); after a restart the document is there
// whole or not at all.
TEST_F(ServerWorld, ADocumentInterruptedMidSaveIsKeptWholeOrNotAtAll)
{
    // The save makes 1 + 3 + 2 = 6 changes, so counts 1 to 6 interrupt it and 7 lets it finish.
    // That round has to be last, since it leaves X3 stored and the others expect no trace of it.
    for (Integer statements = 1; statements <= 7; ++statements) {
        SetExitAfterStatements(statements);
        {
            Variant server = RemoteServer();
            ASSERT_EQ(OleCall(server, "Connect", {ConnectParams("VK")}).AsInteger(), 0);
            TLevelClient client(server);
            client.Open();
            client.AddLevel("X3", "interrupted", {{1, 10}, {11, 100}, {101, 1000}});
            bool lost = false;
            try {
                client.Save();
            } catch (const Exception&) {
                lost = true;
            }
            if (statements <= 6) {
                EXPECT_TRUE(lost) << "the connection ends with the daemon at statement " << statements;
                // Status 75 tells the planned exit from a crash or an ordinary stop.
                const int status = Daemon()->Wait();
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 75) << statements;
            }
        }
        StopDaemon();
        SetExitAfterStatements(0);

        Variant server = RemoteServer();
        ASSERT_EQ(OleCall(server, "Connect", {ConnectParams("VK")}).AsInteger(), 0);
        TLevelClient reader(server);
        reader.Open("YRUMK.MK001 = 'X3'");
        const Stored stored = StoredLevel("X3");
        if (statements <= 6) {
            EXPECT_EQ(reader.cdsMain->RecordCount(), 0) << statements;
            EXPECT_EQ(stored.Headers, 0) << statements;
            EXPECT_EQ(stored.Lines, 0) << statements;
        } else {
            ASSERT_EQ(reader.cdsMain->RecordCount(), 1);
            EXPECT_EQ(reader.Lines(), (std::vector<std::string>{"1-10", "11-100", "101-1000"}));
            EXPECT_EQ(stored.Headers, 1);
            EXPECT_EQ(stored.Lines, 3);
        }
        // Stopped here so that the next round's daemon starts with the next count.
        StopDaemon();
    }
}
