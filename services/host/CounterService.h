// The host's counter object ("Com_Counter"): the gateway "GETCOUNTER" to named services and the company's
// system parameters ("GetSysInfo").
//
// GETCOUNTER(service, params[, [company, database]]) runs, by service name (any case):
//   SimpleSQL      [statement, column list(, database(, flag))]: one read-only statement; an array of rows, each
//                  an array of the listed columns' values (all columns for an empty list); an empty array for no
//                  rows; the text "SQL ERROR!!" when the statement is refused or fails.
//   TransactionSQL [statement or array of statements(, database)]: row changes in one transaction, all or
//                  nothing; answers the rows changed, raises the database's error.
//   GetUserDefine  [company, user, program id, section]: the section's XML text (UserDefineStore.h).
//   SetUserDefine  [company, user, program key, path, value]: answers True.
//   INSERTOQJOB    [job record]: queues a document for the sign-off system (OQJOBQUE of the company database)
//                  and hands the approval system its job (services/orquin); answers 0 when queued, 1 when the
//                  document already waits there, 2 when the job was not written (a record of another shape, no
//                  company, program or key values, a failing write).
//   GetOQApprove   [user, form identifier, key condition, code page]: the document's sign-off history as the
//                  approval system's XML text (OrquinAnswers.h).
//   CallWebService [address part 1, address part 2, request XML, flag]: the web sign-off service's XML answer,
//                  the opinion page's address.
//   QueryUDFData   [formula, unused, database, flag, source values]: a user-defined field's formula: one read-
//                  only SELECT, or an expression that "SELECT " is put before, whose parameters ("?", "?N") take
//                  the source values in order, as texts. Answers its rows as SimpleSQL does (no row: an empty
//                  array); a formula that is refused, fails or reads more values than it is given raises with
//                  the reason.
// "$$TABLE" reaches the company database named in the params, else the one of the third argument.
#pragma once

#include "platform/com/AutoObject.h"
#include "services/host/HostServices.h"

#include <memory>

extern const char* const SqlErrorAnswer; // "SQL ERROR!!"

class TCounterService : public TAutoObject {
public:
    explicit TCounterService(std::shared_ptr<THostServices> Services);

    Variant GetCounter(TDispParams& Params);
    // A two-dimensional array: [0, i] the names, [1, i] the values of the company's parameters; Unassigned when
    // the company has none.
    Variant GetSysInfo(Variant& Company);

    // Why the last "SimpleSQL" answered "SQL ERROR!!", the last "INSERTOQJOB" failed to write or the last
    // "QueryUDFData" raised, for diagnostics.
    const AnsiString& LastSqlError() const { return m_lastSqlError; }

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    Variant SimpleSql(const Variant& Params, const AnsiString& Database);
    Variant RunSimpleSql(const AnsiString& Statement, const AnsiString& Columns, const AnsiString& Database);
    Variant TransactionSql(const Variant& Params, const AnsiString& Database);
    Variant GetUserDefine(const Variant& Params);
    Variant SetUserDefine(const Variant& Params);
    Variant InsertOQJob(const Variant& Params, const AnsiString& Database);
    Variant QueryUDFData(const Variant& Params, const AnsiString& Database);
    Variant GetOQApprove(const Variant& Params, const AnsiString& Company);
    Variant CallWebService(const Variant& Params);

    std::shared_ptr<THostServices> m_services;
    AnsiString m_lastSqlError;
};

// Answers of INSERTOQJOB.
constexpr Integer OQJobQueued = 0;
constexpr Integer OQJobAlreadyQueued = 1;
constexpr Integer OQJobNotWritten = 2;
