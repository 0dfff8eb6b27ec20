#include "services/host/ServerLogIn.h"

#include "platform/com/Sconnect.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Windows.h"
#include "services/host/PickDialogs.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/UserPasswords.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr int kTries = 3;

struct TServerAddress {
    AnsiString Host;
    Integer Port = DefaultServerPort;
};

// The process's connections to a server elsewhere check its certificate against [Server Information] TlsTrust
// (a file in the client folder unless the name says otherwise; empty: the system's certificate authorities).
void ApplyClientTls()
{
    TMemIniFile settings(ClientFolder() + "TarvenorC.ini");
    TClientTls tls;
    tls.TrustFile = SettingsFileName(ClientFolder(), Trim(settings.ReadString("Server Information", "TlsTrust", "")));
    tls.OnLoopback = settings.ReadBool("Server Information", "TlsOnLoopback", false);
    SetClientTls(tls);
}

TServerAddress ServerAddress()
{
    TMemIniFile settings(ClientFolder() + "TarvenorC.ini");
    AnsiString host = Trim(settings.ReadString("Server Information", "ComputerName", kLoopback));
    if (const std::size_t semicolon = host.find(';'); semicolon != AnsiString::npos)
        host = Trim(host.substr(0, semicolon));
    const Integer port = StrToIntDef(Trim(settings.ReadString("Server Information", "ServerPort", "")),
                                     DefaultServerPort);
    return {host, port};
}

// The password given for scripts: the file's first line, else the environment variable; empty for none.
AnsiString GivenPassword(const std::string& passwordFile)
{
    std::string password;
    if (!passwordFile.empty()) {
        std::ifstream in(passwordFile);
        if (!in)
            throw Exception("Cannot read the password file " + AnsiString(passwordFile));
        std::getline(in, password);
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
    } else if (const char* variable = std::getenv(PasswordVariable)) {
        password = variable;
    }
    AnsiString secret = Utf8ToAnsi(password, 936);
    std::fill(password.begin(), password.end(), '\0');
    return secret;
}

void Say(const AnsiString& text) { std::fprintf(stderr, "ParvikWorkCenter: %s\n", AnsiToUtf8(text, 936).c_str()); }

} // namespace

bool LogInToServer(const AnsiString& user, const std::string& passwordFile, bool interactive)
{
    ApplyClientTls();
    const TServerAddress server = ServerAddress();
    if (server.Host.empty() || server.Host == kLoopback)
        return true;
    AnsiString password = GivenPassword(passwordFile);
    const bool given = !password.empty();
    if (!given && !interactive) {
        Say("The server " + server.Host + " needs the password of " + user + ": give --password-file FILE or " +
            PasswordVariable);
        return false;
    }
    AnsiString why;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (!given && !AskLogInPassword(user, why, password))
            return false;
        try {
            SetSessionTicket(RequestSessionTicket(server.Host, server.Port, user, password));
            WipeSecret(password);
            return true;
        } catch (const ESocketConnectionError& e) {
            WipeSecret(password);
            Say("Cannot reach the server: " + e.Message());
            return false;
        } catch (const Exception& e) {
            WipeSecret(password);
            why = "用户或密码不正确, 请重新输入。";
            if (given) {
                Say("The server refused the log-in of " + user + ": " + e.Message());
                return false;
            }
        }
    }
    Say("The log-in of " + user + " failed " + IntToStr(kTries) + " times");
    return false;
}
