#include "AppServerFixture.h"
#include "LevelClient.h"

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/PathMap.h"
#include "services/setup/TlsCertificate.h"
#include "services/setup/UserPasswords.h"

#include <sys/stat.h>

namespace {

const char* const kPassword = "tls-Pass-1";

// A daemon with the certificate yrsetup makes for "localhost", asking TLS of loopback clients too, and a client
// side that trusts that certificate alone.
class TlsConnections : public ServerWorld {
protected:
    void SetUp() override
    {
        ServerWorld::SetUp();
        SetUpServerCertificate("localhost");
        TIniFile(ServerFolder() + "TarvenorS.ini").WriteBool("AppServer", "TlsOnLoopback", true);
        SetUserPassword(*OpenSystemDatabase(), "VK", kPassword);
        Trust(ClientFolder() + "TlsTrust.pem");
    }

    void TearDown() override
    {
        SetClientTls(TClientTls());
        ServerWorld::TearDown();
    }

    static void Trust(const AnsiString& file, bool onLoopback = true) { SetClientTls({file, onLoopback}); }
};

TEST_F(TlsConnections, AClientOverTlsLogsInAndSaves)
{
    const AnsiString ticket = RequestSessionTicket("localhost", StartDaemon().Port(), "VK", kPassword);
    Variant server;
    ASSERT_EQ(OpenRemote(ticket, &server), "");
    ASSERT_EQ(OleCall(server, "Connect", {ConnectParams("VK")}).AsInteger(), 0);
    TLevelClient client(server);
    client.Open();
    client.AddLevel("T1", "over TLS", {{1, 5}, {6, 50}});
    EXPECT_EQ(client.Save(), 0);

    Variant again;
    ASSERT_EQ(OpenRemote(TServerProcess::TicketFor("VK"), &again), "");
    ASSERT_EQ(OleCall(again, "Connect", {ConnectParams("VK")}).AsInteger(), 0);
    TLevelClient reader(again);
    reader.Open("MK001 = 'T1'");
    ASSERT_TRUE(reader.Find("T1"));
    EXPECT_EQ(reader.Lines(), (std::vector<std::string>{"1-5", "6-50"}));
}

TEST_F(TlsConnections, AServerCertificateTheClientDoesNotTrustIsRefusedSayingWhy)
{
    const std::string otherCertificate = (Root() / "other.pem").string();
    MakeSelfSignedCertificate("localhost", otherCertificate, (Root() / "other.key").string());
    const struct {
        AnsiString Trust;
        AnsiString Host;
        const char* Cause;
    } cases[] = {
        {AnsiString(otherCertificate), "localhost", "self-signed certificate"},
        {ClientFolder() + "TlsTrust.pem", "127.0.0.1", "mismatch"}, // the certificate names "localhost" only
    };
    const Integer port = StartDaemon().Port();
    for (const auto& c : cases) {
        Trust(c.Trust);
        try {
            RequestSessionTicket(c.Host, port, "VK", kPassword);
            ADD_FAILURE() << "a log-in at " << c.Host << " went through";
        } catch (const ESocketConnectionError& e) {
            EXPECT_NE(e.Message().find("certificate was refused"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.Cause), std::string::npos) << e.Message();
        }
        const std::string refused = OpenRemote(TServerProcess::TicketFor("VK"), nullptr, c.Host);
        EXPECT_NE(refused.find(c.Cause), std::string::npos) << refused;
    }
}

TEST_F(TlsConnections, APlainClientIsRefusedWhereTlsIsRequired)
{
    Trust("", false);
    const Integer port = StartDaemon().Port();
    try {
        RequestSessionTicket("localhost", port, "VK", kPassword);
        ADD_FAILURE() << "a plain log-in went through";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("TLS"), std::string::npos) << e.Message();
    }
    const std::string refused = OpenRemote(TServerProcess::TicketFor("VK"));
    EXPECT_NE(refused.find("only encrypted (TLS) connections"), std::string::npos) << refused;
}

TEST_F(TlsConnections, LoopbackClientsMayStayPlainUnlessTheServerSettingsSayOtherwise)
{
    TIniFile(ServerFolder() + "TarvenorS.ini").WriteBool("AppServer", "TlsOnLoopback", false);
    for (const bool tls : {false, true}) {
        Trust(ClientFolder() + "TlsTrust.pem", tls);
        Variant server;
        ASSERT_EQ(OpenRemote(TServerProcess::TicketFor("VK"), &server), "") << (tls ? "over TLS" : "plain");
        EXPECT_EQ(OleCall(server, "Connect", {ConnectParams("VK")}).AsInteger(), 0);
    }
}

TEST_F(TlsConnections, TheCertificateMakerKeepsTheKeyToItsOwnerAndNamesTheFilesOnBothSides)
{
    struct stat key {};
    ASSERT_EQ(stat(MapPath(ServerFolder() + "TlsKey.pem").c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_EQ(TIniFile(ServerFolder() + "TarvenorS.ini").ReadString("AppServer", "TlsCertificate", ""),
              "TlsCertificate.pem");
    EXPECT_EQ(TIniFile(ServerFolder() + "TarvenorS.ini").ReadString("AppServer", "TlsKey", ""), "TlsKey.pem");
    EXPECT_EQ(TIniFile(ClientFolder() + "TarvenorC.ini").ReadString("Server Information", "TlsTrust", ""),
              "TlsTrust.pem");
}

} // namespace
