// A data root of its own for each test, with the demo company, its users and the demo levels, and servers on
// it reached either in process (through the class registry, as the module does at "127.0.0.1") or over TCP
// to an appserverd started for the test.
#pragma once

#include "ServerProcess.h"
#include "services/TestDataRoot.h"

#include "platform/com/ComObj.h"
#include "platform/com/Sconnect.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Windows.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/DataRootSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

class ServerWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (TTestDataRoot::Skipped())
            GTEST_SKIP() << "YR_SKIP_POSTGRESQL=1: the PostgreSQL run of this test is skipped";
        m_data = std::make_unique<TTestDataRoot>("yr_appserver_");
    }

    void TearDown() override
    {
        m_connections.clear();
        if (m_daemon)
            m_daemon->Stop();
        ResetClockForTesting();
        m_data.reset();
    }

    // A server object made in this process through the class registry.
    static Variant LocalServer(const char* progID = "WiqIS01S.Class1") { return CreateOleObject(progID); }

    // A server object in the test's daemon (started on first use), reached at "localhost" with the user's ticket.
    Variant RemoteServer(const char* progID = "WiqIS01S.Class1", const char* classID = "", const char* user = "VK")
    {
        StartDaemon();
        auto* connection = TSocketConnection::Create(nullptr);
        m_connections.emplace_back(connection);
        connection->Ticket = TServerProcess::TicketFor(user);
        connection->SetHost("localhost");
        connection->SetPort(m_daemon->Port());
        connection->SetServerName(progID);
        connection->SetServerGUID(classID);
        connection->Open();
        return connection->AppServer();
    }

    // A connection to the test's daemon at host presenting ticket; its server object, or the refusal's text.
    std::string OpenRemote(const AnsiString& ticket, Variant* server = nullptr, const AnsiString& host = "localhost")
    {
        auto* connection = TSocketConnection::Create(nullptr);
        m_connections.emplace_back(connection);
        connection->Ticket = ticket;
        connection->SetHost(host);
        connection->SetPort(StartDaemon().Port());
        connection->SetServerName("WiqIS01S.Class1");
        try {
            connection->Open();
        } catch (const Exception& e) {
            return std::string(e.Message());
        }
        if (server)
            *server = connection->AppServer();
        return "";
    }

    TServerProcess& StartDaemon()
    {
        if (!m_daemon) {
            m_daemon = std::make_unique<TServerProcess>();
            if (!m_daemon->Start(Root().string()))
                throw std::runtime_error("appserverd did not start");
        }
        return *m_daemon;
    }
    // Stops the daemon (SIGTERM) and answers its exit status; the next RemoteServer starts a new one.
    int StopDaemon()
    {
        m_connections.clear();
        const int status = m_daemon ? m_daemon->Stop() : 0;
        m_daemon.reset();
        return status;
    }
    TServerProcess* Daemon() { return m_daemon.get(); }

    static Variant ConnectParams(const char* user, const char* company = "KYUcbk98", const char* database = "KYUcbk98",
                                 const char* program = "YRUK27")
    {
        auto wide = [](const char* text) { return Variant(MultiByteToWide(936, text)); };
        return VarArrayOf({wide(program), wide(user), wide(company), wide(database), wide("True"), wide("True")});
    }

    const std::filesystem::path& Root() const { return m_data->Path(); }

    // The address of the test's PostgreSQL database; empty on SQLite.
    std::string PgAddress() const { return m_data->PgAddress(); }

    // The system database gone: its file, or its schema on the PostgreSQL server.
    static void RemoveSystemDatabase()
    {
        if (TestsOnPostgreSql())
            OpenSystemDatabase()->Execute("DROP SCHEMA " + AnsiString(PgSystemSchema) + " CASCADE");
        else
            std::filesystem::remove(MapPath(SystemDatabaseFile()));
    }

private:
    struct TFree {
        void operator()(TSocketConnection* c) const { c->Free(); }
    };
    std::unique_ptr<TTestDataRoot> m_data;
    std::unique_ptr<TServerProcess> m_daemon;
    std::vector<std::unique_ptr<TSocketConnection, TFree>> m_connections;
};

// The same tests in process and over TCP.
class ServerCalls : public ServerWorld, public ::testing::WithParamInterface<bool> {
protected:
    bool Remote() const { return GetParam(); }
    // Over TCP the connection's ticket is the user's.
    Variant NewServer(const char* user = "VK") { return Remote() ? RemoteServer("WiqIS01S.Class1", "", user) : LocalServer(); }
    // A server connected as user (the demo company and the level program).
    Variant ConnectedServer(const char* user = "VK")
    {
        Variant server = NewServer(user);
        const Variant answer = OleCall(server, "Connect", {ConnectParams(user)});
        if (answer.AsInteger() != 0)
            throw std::runtime_error("Connect refused");
        return server;
    }
};

inline std::string TransportName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "OverTcp" : "InProcess";
}
