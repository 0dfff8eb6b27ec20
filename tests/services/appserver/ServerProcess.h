// appserverd run by a test: started on "localhost" with a free port on the test's data root, stopped with
// SIGTERM. The start waits (bounded) for the port file the daemon writes once it listens. Connections to it
// present a ticket from TicketFor.
#pragma once

#include "platform/rtl/System.h"
#include "services/appserver/SessionTickets.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

class TServerProcess {
public:
    TServerProcess() = default;
    ~TServerProcess() { Kill(); }
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    static std::string Program() { return std::string(YR_BINARY_DIR) + "/bin/appserverd"; }

    // Starts the daemon (on "localhost" and a free port unless options say otherwise); answers false when it
    // did not listen within the bound.
    bool Start(const std::string& dataRoot,
               const std::vector<std::string>& options = {"--address", "localhost", "--port", "0"})
    {
        m_portFile = dataRoot + "/appserverd.port";
        std::filesystem::remove(m_portFile);
        std::vector<std::string> args = {Program(), "--data-root", dataRoot, "--port-file", m_portFile};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
            return false;
        }
        for (int i = 0; i < 1500 && Running(); ++i) {
            std::ifstream in(m_portFile);
            if (in >> m_port)
                return true;
            usleep(10000);
        }
        return false;
    }

    Integer Port() const { return m_port; }

    // The session ticket a connection to the daemon presents for the user: made with the data root's ticket key
    // as the daemon's log-in makes them, without the password's slow hash (the log-in has tests of its own).
    static AnsiString TicketFor(const AnsiString& user) { return IssueSessionTicket(user); }
    pid_t Pid() const { return m_pid; }

    bool Running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
            m_pid = -1;
            return false;
        }
        return true;
    }

    // SIGTERM, then the exit status as waitpid gives it (or the status it already had ended with).
    int Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, &m_status, 0);
            m_pid = -1;
        }
        return m_status;
    }

    // Waits for a daemon that is ending by itself; its status.
    int Wait()
    {
        if (m_pid > 0) {
            waitpid(m_pid, &m_status, 0);
            m_pid = -1;
        }
        return m_status;
    }

private:
    void Kill()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    pid_t m_pid = -1;
    int m_status = 0;
    Integer m_port = 0;
    std::string m_portFile;
};
