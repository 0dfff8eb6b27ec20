#include "AppServerFixture.h"
#include "LevelClient.h"

#include "platform/rtl/IniFiles.h"

#include <poll.h>
#include <time.h>

#include <atomic>
#include <thread>

namespace {

// A condition whose sub-query crosses the lines with themselves twelve times: far more work than any bound.
const char* const kRunaway =
    "(SELECT COUNT(*) FROM $$YRUML A, $$YRUML B, $$YRUML C, $$YRUML D, $$YRUML E, $$YRUML F, $$YRUML G, $$YRUML H, "
    "$$YRUML I, $$YRUML J, $$YRUML K, $$YRUML L) > 0";

void SetServerSetting(const char* key, Integer value)
{
    TIniFile settings("C:\\VKT\\Server\\TarvenorS.ini");
    settings.WriteInteger("AppServer", key, value);
}

Int64 NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Int64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

TEST_F(ServerWorld, ARunawayConditionIsStoppedByTheLimitsWithAClearError)
{
    struct Case {
        const char* key;
        Integer value;
        const char* words;
    };
    const Case cases[] = {
        {"QueryTimeLimit", 200, "ran longer than the server allows (200 ms)"},
        {"QueryStepLimit", 2000, "needed more work than the server allows"},
    };
    for (const Case& c : cases) {
        SetServerSetting("QueryTimeLimit", 0);
        SetServerSetting("QueryStepLimit", 0);
        SetServerSetting(c.key, c.value);
        Variant server = LocalServer();
        ASSERT_EQ(OleCall(server, "Connect", {ConnectParams("VK")}).AsInteger(), 0);
        TLevelClient client(server);
        try {
            client.Open(kRunaway);
            ADD_FAILURE() << c.key << ": the runaway condition ran to its end";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.words), std::string::npos) << e.Message();
        }
        client.Open("YRUMK.MK001 = 'Y1'");
        EXPECT_EQ(client.cdsMain->RecordCount(), 1) << "the session goes on after a stopped statement";
    }
}

TEST_F(ServerWorld, SigtermStopsTheDaemonPromptlyDuringALongStatement)
{
    SetServerSetting("QueryTimeLimit", 0);
    SetServerSetting("QueryStepLimit", 0);
    Variant server = RemoteServer();
    ASSERT_EQ(OleCall(server, "Connect", {ConnectParams("VK")}).AsInteger(), 0);
    std::atomic<bool> failed{false};
    std::thread query([&] {
        TLevelClient client(server);
        try {
            client.Open(kRunaway);
        } catch (const Exception&) {
            failed = true;
        }
    });
    poll(nullptr, 0, 300); // the statement is running
    const Int64 start = NowMs();
    EXPECT_EQ(Daemon()->Stop(), 0);
    const Int64 took = NowMs() - start;
    query.join();
    EXPECT_TRUE(failed) << "the client hears that its statement was stopped";
    EXPECT_LT(took, 2000) << "the daemon took " << took << " ms to stop";
}
