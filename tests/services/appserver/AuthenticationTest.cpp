/*
 * Checks over TCP that a connection is let in by its ticket, that the ticket binds it to one user,
 * and that a password is exchanged for such a ticket. Each test talks to the daemon its fixture
 * starts on first use, and compares the text of a refusal with what the daemon wrote to its log.
 * The log is read after the attempts, since it is searched for the lines they leave.
 */
#include "AppServerFixture.h"

#include "platform/rtl/PathMap.h"
#include "services/setup/UserPasswords.h"

#include <fstream>
#include <sstream>

namespace {

// Joins the files in whatever order the folder lists them, so callers can search for a phrase but
// not rely on sequence. A missing folder throws.
std::string ServerLogText()
{
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(MapPath("C:\\VKT\\Server\\Log"))) {
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

class Authentication : public ServerWorld {
protected:
    // Answers "" when the connection opened, else the refusal's text; server is set only on
    // success.
    std::string Open(const AnsiString& ticket, Variant* server = nullptr) { return OpenRemote(ticket, server); }
};

} // namespace

TEST_F(Authentication, ConnectionsWithoutAValidTicketAreRefusedBeforeAnyCall)
{
    const AnsiString qc01 = TServerProcess::TicketFor("QC01");
    // 56 and 4b are the hex codes of V and K; everything from the first dot on stays as issued for
    // QC01.
    const AnsiString forged = "564b" + qc01.substr(qc01.find('.')); // the user part made "VK"
    AnsiString tampered = TServerProcess::TicketFor("VK");
    // The last character always changes: '0' becomes '1', anything else becomes '0'.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    const struct {
        const char* What;
        AnsiString Ticket;
    } cases[] = {
        {"no ticket", ""},
        {"a user name for a ticket", "VK"},
        {"another user's ticket made to name VK", forged},
        {"a changed signature", tampered},
        {"an expired ticket", IssueSessionTicket("VK", -1)},
    };
    // The client gets one text for all five cases; only the log tells the reasons apart.
    for (const auto& c : cases)
        EXPECT_EQ(Open(c.Ticket), "The server did not accept the log-in") << c.What;
    const std::string log = ServerLogText();
    EXPECT_NE(log.find("refused: no session ticket"), std::string::npos) << log;
    EXPECT_NE(log.find("refused: The session ticket has expired"), std::string::npos) << log;
}

TEST_F(Authentication, ATicketConnectsItsOwnUserOnly)
{
    Variant server;
    ASSERT_EQ(Open(TServerProcess::TicketFor("QC01"), &server), "");
    // The refused Connect leaves the connection usable: QC01 connects on the same server object
    // below.
    EXPECT_EQ(OleCall(server, "Connect", {ConnectParams("VK")}).AsInteger(), 2) << "another user's ticket";
    EXPECT_EQ(OleCall(server, "SvrData").AsString(), "");
    EXPECT_EQ(OleCall(server, "Connect", {ConnectParams("QC01")}).AsInteger(), 0);
}

TEST_F(Authentication, ALogInWithTheRightPasswordGivesATicketAndNothingKeepsThePassword)
{
    {
        auto system = OpenSystemDatabase();
        SetUserPassword(*system, "VK", "s3cret-Pass");
        EXPECT_EQ(system->QueryValue("SELECT MA006 FROM VKTMA WHERE MA001 = 'VK'").AsText().substr(0, 10),
                  "$argon2id$");
        // QC01 has no password, so below neither an empty one nor VK's gets it a ticket.
        EXPECT_FALSE(HasUserPassword(*system, "QC01"));
    }
    const Integer port = StartDaemon().Port();
    for (const auto& [user, password] : {std::pair{"VK", "wrong"}, {"QC01", ""}, {"QC01", "s3cret-Pass"},
                                         {"NOBODY", "s3cret-Pass"}})
        EXPECT_THROW(RequestSessionTicket("localhost", port, user, password), EOleSysError) << user << password;

    const AnsiString ticket = RequestSessionTicket("localhost", port, "VK", "s3cret-Pass");
    Variant server;
    ASSERT_EQ(Open(ticket, &server), "");
    EXPECT_EQ(OleCall(server, "Connect", {ConnectParams("VK")}).AsInteger(), 0);

    const std::string log = ServerLogText();
    EXPECT_NE(log.find("\"VK\" logged in"), std::string::npos) << log;
    EXPECT_NE(log.find("log-in of \"VK\" refused"), std::string::npos) << log;
    // The search covers refused attempts too, as QC01 and NOBODY also sent this password.
    EXPECT_EQ(log.find("s3cret-Pass"), std::string::npos) << "the password is never logged";
}
