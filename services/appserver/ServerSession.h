// One client's session on the application server: who connected, for which company and program, and the
// database connections that serve it. Nothing is granted before a successful Connect: every data operation
// of a session that is not connected raises.
#pragma once

#include "services/appserver/ProgramSettings.h"
#include "services/appserver/StatementCounter.h"
#include "services/db/Database.h"

#include <memory>

struct TConnectRequest {
    AnsiString ProgramID;
    AnsiString UserID;
    AnsiString CompanyID;
    AnsiString Database;
};

// What "Connect" answers: 0 connected, anything else names the refusal.
enum class TConnectAnswer : Integer {
    Connected = 0,
    BadRequest = 1,      // fewer than four texts, or an empty one
    UnknownUser = 2,     // no such user, or the user is not active
    CompanyRefused = 3,  // no such company, or the user may not use it
    WrongDatabase = 4,   // the database named is not the company's
    UnknownProgram = 5,
    ProgramDisabled = 6,
    ServerFailure = 9,   // the server could not read its records or set up the program
};

YR_DECLARE_EXCEPTION(EAppServerError, Exception);

class TServerSession {
public:
    TServerSession();
    ~TServerSession();
    TServerSession(const TServerSession&) = delete;
    TServerSession& operator=(const TServerSession&) = delete;

    // Checks the request against the system database and, when it passes, opens the company database. A
    // refusal leaves the session disconnected, also when it was connected before. A database that cannot be
    // opened, or has a schema newer than this server, raises EAppServerError naming the file and the cause.
    TConnectAnswer Connect(const TConnectRequest& request);
    void Disconnect();
    bool Connected() const { return m_connected; }

    const TConnectRequest& Identity() const { return m_identity; }
    const TProgramSettings& Settings() const { return m_settings; }

    // EAppServerError while not connected.
    DbConnection& SystemDatabase();
    DbConnection& CompanyDatabase();
    void CheckConnected() const;

private:
    bool m_connected = false;
    TConnectRequest m_identity;
    TProgramSettings m_settings;
    std::unique_ptr<DbConnection> m_system;
    std::unique_ptr<DbConnection> m_company;
};

// Test-only: after the n-th row-changing statement of one transaction on a company database, the watcher runs
// (the daemon's watcher ends the process). Applies to sessions connected afterwards; null switches it off.
void SetCompanyStatementWatcher(TStatementWatcher watcher);

// Stops every statement the sessions of this process run, and any they start from now on: for a server that
// is ending, so that no client's statement keeps it waiting.
void StopAllSessionWork();
