// The application server "WiqIS01S.Class1": one object per client connection (or per data module in process).
// It answers the module's late-bound calls (Connect, SvrData, WhatIs, SetIsSeq, GetRecCount,
// GetBaseLimitedRecs, GetFormat, SetTopRow, LoadTable, InsertConTable, DeleteConTable, ChangeConName) and, once
// connected, serves its providers "pvdMain", "pvdColor" and "pvdConSave" (ServerProviders.h) to client datasets
// through the calls of TProviderServer. Calls to one object come from one thread at a time (the socket
// dispatcher's rule, and the in-process client's single thread).
#pragma once

#include "services/appserver/AttachmentStore.h"
#include "services/appserver/ProviderSql.h"
#include "services/appserver/ServerSession.h"
#include "services/db/ProviderServer.h"

#include <memory>

class TApplicationServer : public TProviderServer {
public:
    TApplicationServer() = default;
    ~TApplicationServer() override;

    // [program, user, company, database, connect flag, program enabled]: 0 when connected (TConnectAnswer).
    // The flags are the client's own view; the server decides from its own records.
    Integer Connect(const Variant& params);
    // The program's server settings and the user's rights as name=value lines; empty while not connected.
    AnsiString SvrData();
    // "TODAY": the server's date "YYYYMMDD"; "SQLTYPE": 1 (texts joined with "||", padded with RPAD);
    // "SEQNO": the number the last new document saved through this object got. Anything else raises.
    Variant WhatIs(const Variant& item);
    // Whether applies number new documents: a new header whose last key field holds a number another document
    // has gets the next free one, its detail rows with it.
    void SetIsSeq(const Variant& numbered);
    // How many headers the last open of the main provider found (at most the top-row limit).
    Integer GetRecCount();
    // [permitted count, permitted keys]: -1 (every record permitted), since no base-data restrictions are kept.
    Variant GetBaseLimitedRecs(const Variant& level, const Variant& condition, const Variant& count);
    // The screen-format document of the connected company and the program; empty when there is none.
    Variant GetFormat(const Variant& companyID, const Variant& programID);
    // The row limit of the main and colour providers' opens from now on; 0 or less for none.
    void SetTopRow(const Variant& limit);
    // [user, program]: the saved-condition provider serves the connection user's schemes of that program.
    void LoadTable(const Variant& params);
    AnsiString InsertConTable(const Variant& scheme);
    AnsiString DeleteConTable(const Variant& key);
    AnsiString ChangeConName(const Variant& oldKey, const Variant& newKey);

    // (ProviderName, Delta, MaxErrors, var ErrorCount, var OwnerData): the main provider only, for a user with
    // rights, with the numbering of new documents. A deleted document's attachments go in the same transaction;
    // their files once it is committed.
    Variant AS_ApplyUpdates(TDispParams& params);

    // The attachments of the connected program's record whose key values, joined by "||", are KeyText
    // (AttachmentStore.h). AttachList: an array of rows [name, size, user, date, time], empty for none.
    // AttachAdd (KeyText, KeyFields, FileName, Bytes, Replace) answers the name kept; adding and removing need
    // the edit right of the program. Refusals raise with the reason.
    Variant AttachList(const Variant& keyText);
    AnsiString AttachAdd(TDispParams& params);
    Variant AttachRead(const Variant& keyText, const Variant& docName);
    bool AttachRemove(const Variant& keyText, const Variant& docName);

    // Every call is counted (AppServerCalls), as a remote server's calls are counted by its client; but not one a
    // remote client would have answered itself from the last call's answers ahead.
    Variant Invoke(std::string_view name, Word flags, TDispParams& params) override;
    // WhatIs "SQLTYPE"; once connected WhatIs "SEQNO", SvrData right after Connect, and GetRecCount while the main
    // provider's count needs no query (its open ran to the end).
    std::vector<TAnswerAhead> AnswersAhead() override;

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    void AddProviders();
    void AddSchemeProvider();
    TAttachmentStore& Attachments();
    void CheckAttachmentRight();

    TServerSession m_session;
    std::unique_ptr<TProviderSql> m_sql;
    std::unique_ptr<TAttachmentStore> m_attachments;
    Integer m_topRow = 0;
    // The member of the last call a client sent, when it answered (a remote client holds its answers ahead).
    AnsiString m_lastAnswered;
    bool m_numbered = false;
    AnsiString m_seqNo;
    AnsiString m_schemeProgram;
};
