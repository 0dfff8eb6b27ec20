/*
 * Gets an application server object and connects it for a user, program and company. OpenAppServer
 * chooses between an object in this process and a socket connection from the client settings. Its
 * answer is then passed to ConnectAppServer, which looks up the company's database before it calls
 * the server.
 */
#include "services/setup/AppServerClient.h"

#include "platform/com/ComObj.h"
#include "platform/com/Sconnect.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "services/setup/DataRootLayout.h"

namespace {

const char* const kAppServerClass = "WiqIS01S.Class1";
const char* const kLoopback = "127.0.0.1";
constexpr Integer kDefaultPort = 211;

Variant Wide(const AnsiString& text) { return Variant(MultiByteToWide(936, text)); }

} // namespace

Variant OpenAppServer(TComponent* Owner)
{
    TIniFile settings(ClientFolder() + "TarvenorC.ini");
    AnsiString address = settings.ReadString("Server Information", "ComputerName", kLoopback);
    // Takes the first of several servers: "hostA; hostB" gives "hostA". Without a semicolon find
    // returns npos and substr keeps the whole text.
    address = Trim(address.substr(0, address.find(';')));
    // This compares text and resolves no names, so "localhost" takes the socket path.
    if (address == kLoopback)
        return CreateOleObject(kAppServerClass);
    auto* connection = TSocketConnection::Create(Owner);
    connection->SupportCallbacks = false;
    connection->SetServerName(kAppServerClass);
    connection->SetAddress(address);
    // A port that is missing or not a number becomes 211.
    connection->SetPort(StrToIntDef(settings.ReadString("Server Information", "ServerPort", ""), kDefaultPort));
    connection->Open();
    return connection->AppServer();
}

Integer ConnectAppServer(const Variant& Server, const AnsiString& Program, const AnsiString& User,
                         const AnsiString& Company)
{
    const AnsiString database =
        Trim(OpenSystemDatabase()->QueryValue("SELECT MB003 FROM VKTMB WHERE MB001 = ?", {Company}).AsText());
    // The server is not called at all in this case.
    if (database.empty())
        return -1;
    // The six values travel as one array, a single argument of Connect, so their order matters.
    const Variant params =
        VarArrayOf({Wide(Program), Wide(User), Wide(Company), Wide(database), Wide("True"), Wide("True")});
    return OleCall(Server, "Connect", {params}).AsInteger();
}
