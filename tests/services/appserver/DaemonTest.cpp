/*
 * Judges the application server from outside, by its exit status, its port and the text of its
 * log. Tests that need other settings or a missing system database change the data root first and
 * only then start a TServerProcess, because the outcome they check is decided at start.
 */
#include "AppServerFixture.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"

#include "platform/rtl/IniFiles.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>

namespace {

// Joins the log folder's files in the unspecified order directory_iterator yields them, so callers
// can search for a text but not rely on the order of lines from different files.
std::string LogText()
{
    std::string all;
    const std::filesystem::path folder = MapPath("C:\\VKT\\Server\\Log");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

} // namespace

TEST_F(ServerWorld, DaemonStopsCleanlyOnSigtermAndLogsUnderTheDataRoot)
{
    Variant server = RemoteServer("WiqIS01S.Class1", "", "NOBODY");
    ASSERT_EQ(OleCall(server, "Connect", {ConnectParams("NOBODY")}).AsInteger(), 2);
    EXPECT_EQ(StopDaemon(), 0) << "exit status 0 after SIGTERM";
    const std::string log = LogText();
    EXPECT_NE(log.find("listening on localhost:"), std::string::npos) << log;
    EXPECT_NE(log.find("Connect refused (unknown or inactive user): user \"NOBODY\""), std::string::npos) << log;
    EXPECT_NE(log.find("appserverd stopped"), std::string::npos) << log;
}

TEST_F(ServerWorld, DaemonListensWhereTheServerSettingsSay)
{
    // A free port for the settings: bound once by the test and let go.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind lets the kernel choose a free port, which getsockname then
    // reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    close(probe);
    {
        TIniFile settings("C:\\VKT\\Server\\TarvenorS.ini");
        settings.WriteInteger("AppServer", "ListenPort", port);
    }

    TServerProcess daemon;
    ASSERT_TRUE(daemon.Start(Root().string(), {}));
    EXPECT_EQ(daemon.Port(), port);
    EXPECT_EQ(daemon.Stop(), 0);
    EXPECT_NE(LogText().find("listening on 127.0.0.1:" + std::to_string(port)), std::string::npos) << LogText();
}

TEST_F(ServerWorld, DaemonWithoutASystemDatabaseRefusesToStart)
{
    RemoveSystemDatabase();
    TServerProcess daemon;
    EXPECT_FALSE(daemon.Start(Root().string()));
    const int status = daemon.Wait();
    // WEXITSTATUS has a meaning only for a process that exited by itself, not for one ended by a
    // signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(ServerWorld, ClientTextsCannotForgeLogLines)
{
    Variant server = LocalServer();
    ASSERT_EQ(OleCall(server, "Connect", {ConnectParams("X\n[2000-01-01 00:00:00] forged")}).AsInteger(), 2);
    const std::string log = LogText();
    // The line break in the user name has to reach the log as a space: "X\n[2000" becomes "X
    // [2000", so no line starts with the forged date.
    EXPECT_EQ(log.find("\n[2000-01-01"), std::string::npos) << log;
    EXPECT_NE(log.find("X [2000-01-01 00:00:00] forged"), std::string::npos) << log;
}
