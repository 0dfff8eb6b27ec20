/*
 * Turns a connect request into a session holding two open databases, or into an answer that names
 * the refusal. Connect drops what the session had, opens the system database and judges the
 * request against it; only a request that passes gets the company database opened, the program
 * settings loaded and the members filled. The accessors hand out the connections only while the
 * connected flag is set. The statement watcher is process-wide state under a mutex and is copied
 * at each connect, so a change reaches only later sessions.
 */
#include "services/appserver/ServerSession.h"

#include "platform/com/SocketServer.h"
#include "services/appserver/ServerLog.h"
#include "services/db/PgDatabase.h"
#include "services/db/SqliteDatabase.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/SchemaSteps.h"

#include <mutex>

namespace {

// Held only while g_watcher is copied or replaced, not while a watcher runs.
std::mutex g_watcherLock;
TStatementWatcher g_watcher;

// Returns a copy, so the caller can move it into a session's wrapper and leave the global one in
// place.
TStatementWatcher CurrentWatcher()
{
    std::lock_guard lock(g_watcherLock);
    return g_watcher;
}

// Wording for the log only; the caller of Connect gets the enum value. The last return serves a
// value outside the enumerators.
const char* Why(TConnectAnswer answer)
{
    switch (answer) {
    case TConnectAnswer::Connected: return "connected";
    case TConnectAnswer::BadRequest: return "incomplete request";
    case TConnectAnswer::UnknownUser: return "unknown or inactive user";
    case TConnectAnswer::CompanyRefused: return "company unknown or not permitted to the user";
    case TConnectAnswer::WrongDatabase: return "database is not the company's";
    case TConnectAnswer::UnknownProgram: return "unknown program";
    case TConnectAnswer::ProgramDisabled: return "program disabled";
    case TConnectAnswer::ServerFailure: return "server databases unavailable";
    }
    return "refused";
}

// Whether the request may connect; database receives the company database it names.
TConnectAnswer Check(DbConnection& system, const TConnectRequest& request, AnsiString& database)
{
    if (request.ProgramID.empty() || request.UserID.empty() || request.CompanyID.empty() || request.Database.empty())
        return TConnectAnswer::BadRequest;
    // Over the network the connection's session ticket has settled who calls: only that user may connect.
    if (const AnsiString caller = ConnectionUser(); !caller.empty() && caller != request.UserID) {
        AppServerLog("Connect: the connection's session ticket is not the user's");
        return TConnectAnswer::UnknownUser;
    }

    // Anything but "Y" after trimming, such as "N" or a blank, gives the same answer as a missing
    // user. The column is read before Reset gives up the row.
    auto user = system.Prepare("SELECT MA005 FROM VKTMA WHERE MA001 = ?");
    user->Bind(1, request.UserID);
    const bool knownUser = user->Step() && Trim(user->AsText(0)) == "Y";
    user->Reset();
    if (!knownUser)
        return TConnectAnswer::UnknownUser;

    // The join yields a row only when the company exists and the user is linked to it, so one
    // answer covers both failures. The database name is taken from the record here.
    auto company = system.Prepare(
        "SELECT B.MB003 FROM VKTMB B JOIN VKTMD D ON D.MD002 = B.MB001 WHERE B.MB001 = ? AND D.MD001 = ?");
    company->BindAll({request.CompanyID, request.UserID});
    const bool permitted = company->Step();
    if (permitted)
        database = Trim(company->AsText(0));
    company->Reset();
    if (!permitted)
        return TConnectAnswer::CompanyRefused;
    // Letter case is ignored, so "demo" matches a recorded "DEMO". The recorded name must also be
    // valid, because the caller builds a file name from it.
    if (!SameText(database, request.Database) || !IsValidDatabaseName(database))
        return TConnectAnswer::WrongDatabase;

    // The row's existence and its flag are kept apart so that an unknown program and a disabled
    // one get different answers.
    auto program = system.Prepare("SELECT MB009 FROM ZEBMB WHERE UPPER(MB001) = UPPER(?)");
    program->Bind(1, request.ProgramID);
    const bool knownProgram = program->Step();
    const bool enabled = knownProgram && Trim(program->AsText(0)) == "Y";
    program->Reset();
    if (!knownProgram)
        return TConnectAnswer::UnknownProgram;
    if (!enabled)
        return TConnectAnswer::ProgramDisabled;
    return TConnectAnswer::Connected;
}

// A database the session needs, opened and checked to be of a schema this server knows. A database that cannot
// be used raises what is wrong with which file: it is the server's fault, never the user's rights.
template <class TOpen>
std::unique_ptr<DbConnection> OpenChecked(const AnsiString& what, const AnsiString& file, TSchemaScope scope,
                                          TOpen open)
{
    // Opening happens inside the try, so a failed open and an unknown schema both reach the caller
    // as the same exception type, with the file named.
    try {
        std::unique_ptr<DbConnection> db = open();
        CheckSchemaKnown(*db, scope, "it");
        return db;
    } catch (const Exception& e) {
        AppServerLog("The " + what + " " + file + " cannot be used: " + e.Message());
        throw EAppServerError("The " + what + " " + file + " cannot be used: " + e.Message());
    }
}

} // namespace

void SetCompanyStatementWatcher(TStatementWatcher watcher)
{
    std::lock_guard lock(g_watcherLock);
    g_watcher = std::move(watcher);
}

void StopAllSessionWork()
{
    // One call for each database backend, since a session's connections may belong to either.
    InterruptDatabaseWork();
    InterruptPgDatabaseWork();
}

TServerSession::TServerSession() = default;
TServerSession::~TServerSession() = default;

// Can be called on a session that never connected: the flag, the texts and the empty pointers are
// just reset again.
void TServerSession::Disconnect()
{
    m_connected = false;
    m_identity = {};
    m_settings = {};
    m_company.reset();
    m_system.reset();
}

TConnectAnswer TServerSession::Connect(const TConnectRequest& request)
{
    // Comes first so that each way out below, by answer or by exception, leaves no earlier
    // connection usable.
    Disconnect();
    std::unique_ptr<DbConnection> system = OpenChecked("system database", SystemDatabaseFile(), TSchemaScope::System,
                                                       [] { return OpenSystemDatabase(); });
    TConnectAnswer answer = TConnectAnswer::ServerFailure;
    try {
        AnsiString database;
        answer = Check(*system, request, database);
        if (answer == TConnectAnswer::Connected) {
            std::unique_ptr<DbConnection> company =
                OpenChecked("company database", CompanyDatabaseFile(database), TSchemaScope::Company,
                            [&] { return OpenCompanyDatabase(database); });
            // Wrapped before it is stored, so whatever the session later runs through
            // CompanyDatabase is counted; the schema check above is not.
            if (TStatementWatcher watcher = CurrentWatcher())
                company = WatchStatements(std::move(company), std::move(watcher));
            // Loading can raise, so it runs before the connections move into the members: on
            // failure the local pointers close both databases and the session stays disconnected.
            m_settings = TProgramSettings::Load(*system, request.ProgramID, request.UserID);
            m_system = std::move(system);
            m_company = std::move(company);
            m_identity = request;
            // The recorded spelling replaces the one the client sent.
            m_identity.Database = database;
            m_connected = true;
            return answer;
        }
    } catch (const EAppServerError&) {
        // Already logged by OpenChecked and meant for the caller. This handler must stand before
        // the general one, which would turn the exception into a plain ServerFailure answer.
        throw;
    } catch (const Exception& e) {
        Disconnect();
        answer = TConnectAnswer::ServerFailure;
        AppServerLog("Connect failed: " + e.Message());
    }
    // Reached by refusals and by failures caught above, so a ServerFailure leaves two log entries:
    // the cause, then this one with the request.
    AppServerLog(Format("Connect refused (%s): user \"%s\", company \"%s\", program \"%s\"",
                        {Why(answer), request.UserID, request.CompanyID, request.ProgramID}));
    return answer;
}

void TServerSession::CheckConnected() const
{
    if (!m_connected)
        throw EAppServerError("Not connected: call Connect with a permitted user, company and program first");
}

// The reference holds only until the next Disconnect or Connect, which destroys the connection
// behind it.
DbConnection& TServerSession::SystemDatabase()
{
    CheckConnected();
    return *m_system;
}

DbConnection& TServerSession::CompanyDatabase()
{
    CheckConnected();
    return *m_company;
}
