// yrsetup: creates a data root, or upgrades an existing one.
//
//   yrsetup [--data-root DIR] [--database postgresql://...] [--empty] [--force] [--lib-dir DIR]
//           [--language CHS|CHT|ENG] [--password-file FILE] [--ask-passwords] [--tls-certificate HOST] [--version]
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"
#include "services/setup/ProgramVersion.h"
#include "services/setup/TlsCertificate.h"
#include "services/setup/UserPasswords.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kUsage =
    "usage: yrsetup [--data-root DIR] [--database ADDRESS] [--empty] [--force] [--lib-dir DIR]\n"
    "               [--language CHS|CHT|ENG] [--password-file FILE] [--ask-passwords]\n"
    "               [--tls-certificate HOST] [--version]\n"
    "\n"
    "Creates the data root (the registry file, the launcher settings, the client and server folders, the class\n"
    "registry and the databases with a demo company, two users and the demo inspection levels), or brings an\n"
    "existing one up to date: then only missing schema steps are run and nothing else changes.\n"
    "\n"
    "  --data-root DIR  the data root; default: $YR_DATA_ROOT, else $XDG_DATA_HOME/yruk27c, else\n"
    "                   ~/.local/share/yruk27c\n"
    "  --database ADDRESS  keep the databases on a running PostgreSQL server instead of SQLite files:\n"
    "                   postgresql://USER@HOST:PORT/DATABASE (the database must exist; the schema steps run\n"
    "                   there). A password given in it is kept only in its scrambled form; better, name a libpq\n"
    "                   service (postgresql:///DATABASE?service=NAME) or password file (?passfile=FILE)\n"
    "  --empty          no demo inspection levels (for tests)\n"
    "  --force          on an existing root, write the shipped settings again and add missing shipped rows;\n"
    "                   rows that exist are never changed or removed\n"
    "  --lib-dir DIR    folder of the server and host libraries for the class registry; default: the folder\n"
    "                   of this program\n"
    "  --language NAME  the user interface's language: CHS (simplified Chinese, the default for a new root),\n"
    "                   CHT (traditional Chinese, on a BIG5 system) or ENG; written on an existing root too\n"
    "  --password-file FILE  sets users' passwords: lines USER=PASSWORD, or one line, the password of both demo\n"
    "                   users (VK and QC01); \"-\" reads standard input. Only a salted hash is kept\n"
    "  --ask-passwords  asks at the terminal for the passwords of the demo users\n"
    "  --tls-certificate HOST  makes a new self-signed TLS certificate and key for appserverd at HOST (the name\n"
    "                   or address clients connect to) and names them in TarvenorS.ini; the clients of this\n"
    "                   data root trust it (TarvenorC.ini TlsTrust). Copy TlsTrust.pem to other clients\n"
    "  --version        print the version and exit\n"
    "A user needs a password to log in at appserverd over the network; the in-process server needs none.\n";

int Usage(const char* problem)
{
    if (problem)
        std::fprintf(stderr, "yrsetup: %s\n\n", problem);
    std::fputs(kUsage, problem ? stderr : stdout);
    return problem ? 2 : 0;
}

using TPasswords = std::vector<std::pair<std::string, std::string>>;

void Wipe(std::string& secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// USER=PASSWORD lines, or one line for both demo users.
TPasswords ReadPasswordFile(const std::string& file)
{
    std::ifstream in;
    if (file != "-") {
        in.open(file);
        if (!in)
            throw Exception("Cannot read the password file " + AnsiString(file));
    }
    std::istream& source = file == "-" ? std::cin : in;
    TPasswords passwords;
    std::vector<std::string> lines;
    for (std::string line; std::getline(source, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    const bool oneForAll = lines.size() == 1 && lines[0].find('=') == std::string::npos;
    for (std::string& line : lines) {
        if (oneForAll) {
            passwords.emplace_back(DemoUserID, line);
            passwords.emplace_back(LimitedUserID, line);
        } else {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos || equals == 0)
                throw Exception("The password file has a line that is not USER=PASSWORD");
            passwords.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
        Wipe(line);
    }
    return passwords;
}

std::string AskHidden(const std::string& prompt)
{
    std::fputs(prompt.c_str(), stderr);
    termios saved{};
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string answer;
    std::getline(std::cin, answer);
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    return answer;
}

TPasswords AskPasswords()
{
    TPasswords passwords;
    for (const char* user : {DemoUserID, LimitedUserID}) {
        std::string first = AskHidden(std::string("Password for ") + user + ": ");
        std::string again = AskHidden("Again: ");
        const bool same = first == again;
        Wipe(again);
        if (!same)
            throw Exception("The passwords for " + AnsiString(user) + " differ; nothing was set");
        passwords.emplace_back(user, std::move(first));
    }
    return passwords;
}

void SetPasswords(TPasswords& passwords)
{
    if (passwords.empty())
        return;
    const std::unique_ptr<DbConnection> system = OpenSystemDatabase();
    for (auto& [user, password] : passwords) {
        AnsiString secret = Utf8ToAnsi(password, 936);
        Wipe(password);
        try {
            SetUserPassword(*system, Utf8ToAnsi(user, 936), secret);
        } catch (...) {
            WipeSecret(secret);
            throw;
        }
        WipeSecret(secret);
        std::printf("  set the password of %s\n", user.c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    TDataRootOptions options;
    std::string passwordFile;
    bool askPasswords = false;
    std::string tlsHost;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return Usage(nullptr);
        if (arg == "--version")
            return PrintProgramVersion("yrsetup");
        if (arg == "--empty") {
            options.DemoLevels = false;
        } else if (arg == "--force") {
            options.Force = true;
        } else if (arg == "--ask-passwords") {
            askPasswords = true;
        } else if (arg == "--tls-certificate") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return Usage("--tls-certificate needs the server's host name or address");
            tlsHost = argv[++i];
        } else if (arg == "--password-file") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return Usage("--password-file needs a file");
            passwordFile = argv[++i];
        } else if (arg == "--data-root" || arg == "--lib-dir") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return Usage((arg + " needs a folder").c_str());
            if (arg == "--data-root")
                SetDataRoot(argv[++i]);
            else
                options.LibraryFolder = argv[++i];
        } else if (arg == "--database") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return Usage("--database needs a PostgreSQL address (postgresql://USER@HOST:PORT/DATABASE)");
            options.Database = argv[++i];
        } else if (arg == "--language") {
            if (i + 1 >= argc || LanguageCodePage(argv[i + 1]).empty())
                return Usage("--language needs CHS, CHT or ENG");
            options.Language = argv[++i];
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    try {
        const TDataRootReport report = SetUpDataRoot(options);
        std::printf("%s data root %s\n", report.Created ? "Created" : "Checked", DataRootUtf8().c_str());
        for (const std::string& line : report.Actions)
            std::printf("  %s\n", line.c_str());
        TPasswords passwords = passwordFile.empty() ? TPasswords() : ReadPasswordFile(passwordFile);
        if (askPasswords) {
            TPasswords asked = AskPasswords();
            passwords.insert(passwords.end(), std::make_move_iterator(asked.begin()),
                             std::make_move_iterator(asked.end()));
        }
        SetPasswords(passwords);
        if (!tlsHost.empty())
            for (const std::string& line : SetUpServerCertificate(Utf8ToAnsi(tlsHost, 936)))
                std::printf("  %s\n", line.c_str());
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "yrsetup: %s\n", OperatorMessage(e).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "yrsetup: %s\n", e.what());
    }
    return 1;
}
