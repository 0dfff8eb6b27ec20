// "VolmerixC.Class1": the transaction component that confirms and unconfirms documents. A module creates it
// for one call: DoIt2 (var Params, Info) performs the transaction, DoCheck (var Params, Info) only checks it;
// ReturnSeq, ErrorCode, ResultDesc and ErrorDescript give the outcome and CloseCOM closes its connection.
//
// Params: ["TXN" + program, company, "S", user, "", document, UI code page, system code page, flag, -];
// document: ["", "N", "DO" | "UNDO", header key values..., FLAG, "", date "YYYYMMDD" or Unassigned, program].
// Info: [component class "Volmerix.TxnManager", transaction program].
//
// The component is a client of the application server: it connects as the user for the transaction program
// (so the server's own user, company and program checks hold), reads the program's server settings, opens the
// document through the main provider and writes the new state back as one change delta, which the server
// applies only while the document's row version is still the one read. The program's settings name what it
// writes:
//   TXN_CONFIRM_FIELD       header field holding the confirm state ("Y" confirmed, "N" unconfirmed, "U", "V")
//   TXN_CONFIRM_DATE_FIELD  header field that takes the confirm date (optional)
//   TXN_BODY_CONFIRM_FIELD  detail field that mirrors the header's state (optional)
// Refused: an unknown class or malformed request, a user without the confirm (unconfirm) right of the program,
// a document that is not there or was changed since it was read (FLAG), a state the operation does not apply
// to (confirm: "N", empty or "U"; unconfirm: "Y" or "U"; never "V"), and an invalid confirm date (coded E/000005).
#pragma once

#include "platform/com/AutoObject.h"

#include <memory>

class TComponent;
class TStringList;

extern const char* const TxnComponentProgID; // "VolmerixC.Class1"
extern const char* const TxnManagerClass;    // "Volmerix.TxnManager"

// ErrorCode values.
namespace TxnError {
constexpr Integer None = 0;
constexpr Integer BadRequest = 1;
constexpr Integer UnknownClass = 2;
constexpr Integer UnknownCompany = 3;
constexpr Integer ConnectRefused = 4;
constexpr Integer NotSetUp = 5;
constexpr Integer NoRight = 6;
constexpr Integer NotFound = 7;
constexpr Integer Changed = 8;
constexpr Integer WrongState = 9;
constexpr Integer BadDate = 10;
constexpr Integer Refused = 11;
constexpr Integer Failure = 99;
} // namespace TxnError

class TTxnComponent : public TAutoObject {
public:
    TTxnComponent();
    ~TTxnComponent() override;

    bool DoIt2(Variant& Params, const Variant& Info);
    bool DoCheck(Variant& Params, const Variant& Info);
    Variant ReturnSeq() const { return m_returnSeq; }
    Variant ErrorCode() const { return m_errorCode; }
    Variant ResultDesc() const { return m_resultDesc; }
    Variant ErrorDescript() const { return m_errorDescript; }
    void CloseCOM();

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    struct TRequest;
    bool Run(Variant& Params, const Variant& Info, bool Perform);
    bool Transact(const TRequest& Request, bool Perform);
    Variant Connect(const TRequest& Request);
    void Fail(Integer Code, const AnsiString& Text, const Variant& Desc = Variant());

    std::unique_ptr<TComponent, TObjectFree> m_owner; // the connection and datasets of one call
    Variant m_server;
    AnsiString m_returnSeq;
    Integer m_errorCode = TxnError::None;
    Variant m_resultDesc;
    AnsiString m_errorDescript;
};
