#include "services/appserver/ApplicationServer.h"

#include "platform/data/DSPacket.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Windows.h"
#include "services/appserver/CallArguments.h"
#include "services/appserver/DocumentNumbering.h"
#include "services/appserver/QuerySchemes.h"
#include "services/appserver/SaveRequests.h"
#include "services/appserver/ServerLog.h"
#include "services/appserver/ServerProviders.h"
#include "services/appserver/ServerRights.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// The answer of "WhatIs"("SQLTYPE"): the server joins texts with "||" and pads with RPAD.
constexpr Integer kSqlType = 1;

AnsiString Today() { return FormatDateTime("yyyymmdd", Now()); }

// The record of a save goes to the database with its commit where the engine defers it: one round trip.
void RecordAndCommit(DbConnection& db, TSaveRequests& requests, const AnsiString& requestId,
                     const TSavedAnswer& saved, DbTransaction& transaction)
{
    const bool deferring = db.BeginDeferring();
    try {
        requests.Record(requestId, saved);
        transaction.Commit();
    } catch (...) {
        if (deferring) {
            try {
                db.EndDeferring();
            } catch (...) {
                // The first failure is the one reported.
            }
        }
        throw;
    }
    if (deferring)
        db.EndDeferring();
}

// A save in one round trip where the engine defers: its BEGIN, rows and COMMIT go together with whatever save
// writes meanwhile (a request's record). Answers false where the engine does not defer, or where any of it did
// not go as answered (a row the database refused, the record of a save sent before): nothing of it stays then,
// and the caller saves again without deferring, which finds and reports what failed as before.
bool SaveDeferred(DbConnection& db, const std::function<void(DbTransaction&)>& save)
{
    if (!db.BeginDeferring())
        return false;
    try {
        {
            DbTransaction transaction(db);
            save(transaction);
        }
        // A save that ended without a failure committed or rolled back what it did, and nothing went otherwise.
        db.EndDeferring();
        return true;
    } catch (...) {
        bool sound = true;
        try {
            sound = db.EndDeferring();
        } catch (...) {
            // The first failure is the one reported.
        }
        if (sound)
            throw;
        return false;
    }
}

} // namespace

TApplicationServer::~TApplicationServer()
{
    // The providers use the session's connections: they go first.
    ReleaseProviders();
}

Integer TApplicationServer::Connect(const Variant& params)
{
    ReleaseProviders();
    m_attachments.reset();
    m_sql.reset();
    m_topRow = 0;
    m_numbered = false;
    m_seqNo.clear();
    m_schemeProgram.clear();

    TConnectRequest request;
    request.ProgramID = Trim(GbText(ArgElement(params, 0)));
    request.UserID = Trim(GbText(ArgElement(params, 1)));
    request.CompanyID = Trim(GbText(ArgElement(params, 2)));
    request.Database = Trim(GbText(ArgElement(params, 3)));
    const TConnectAnswer answer = m_session.Connect(request);
    if (answer != TConnectAnswer::Connected)
        return static_cast<Integer>(answer);
    try {
        AddProviders();
    } catch (const Exception& e) {
        ReleaseProviders();
        m_session.Disconnect();
        AppServerLog("The providers of program \"" + request.ProgramID + "\" cannot be set up: " + e.Message());
        return static_cast<Integer>(TConnectAnswer::ServerFailure);
    }
    return static_cast<Integer>(answer);
}

void TApplicationServer::AddProviders()
{
    m_sql = std::make_unique<TProviderSql>(MakeProviderSql(m_session.Settings()));
    DbConnection& company = m_session.CompanyDatabase();
    const AnsiString rules =
        company.QueryValue("SELECT NH003 FROM ZEBNH WHERE NH001 = UPPER(?)", {m_session.Identity().ProgramID})
            .AsText();
    TProviderLevel mainLevel = MainProviderLevel(*m_sql);
    const TConnectRequest& identity = m_session.Identity();
    m_attachments =
        std::make_unique<TAttachmentStore>(company, identity.Database, identity.CompanyID, identity.ProgramID);
    mainLevel.OnRowDeleted = [store = m_attachments.get()](const std::vector<DbValue>& keys) {
        AnsiString keyText;
        for (std::size_t i = 0; i < keys.size(); ++i)
            keyText += (i ? "||" : "") + keys[i].AsText();
        store->RemoveRowsOf(keyText);
    };
    TProviderLevel colourLevel = ColourProviderLevel(*m_sql, rules);
    // A client's condition reads nothing beyond the program's own tables and its look-up tables.
    std::vector<AnsiString> selects = {m_sql->MasterSelect, m_sql->DetailSelect, colourLevel.Select};
    for (const TProviderDetail& detail : colourLevel.Details)
        selects.push_back(detail.Level.Select);
    const DbConfinement limits = ConditionConfinement(company, selects, m_session.Settings());
    auto main = std::make_unique<TDbProvider>(company, std::move(mainLevel));
    main->Limits = limits;
    AddProvider(MainProviderName, std::move(main));
    auto colours = std::make_unique<TDbProvider>(company, std::move(colourLevel));
    colours->Limits = limits;
    AddProvider(ColourProviderName, std::move(colours));
    AddSchemeProvider();
}

void TApplicationServer::AddSchemeProvider()
{
    const AnsiString program = m_schemeProgram.empty() ? m_session.Identity().ProgramID : m_schemeProgram;
    auto schemes = std::make_unique<TDbProvider>(m_session.SystemDatabase(),
                                                 SchemeProviderLevel(m_session.Identity().UserID, program));
    // A client's condition could only widen what a user sees of DOCUS: none is taken.
    schemes->OnDataRequest = [](const Variant&) { return Variant(); };
    AddProvider(SchemeProviderName, std::move(schemes));
}

AnsiString TApplicationServer::SvrData()
{
    return m_session.Connected() ? m_session.Settings().Text() : AnsiString();
}

Variant TApplicationServer::WhatIs(const Variant& item)
{
    const AnsiString name = UpperCase(Trim(GbText(item)));
    if (name == "TODAY")
        return Today();
    if (name == "SQLTYPE")
        return kSqlType;
    if (name == "SEQNO") {
        m_session.CheckConnected();
        return m_seqNo;
    }
    throw EAppServerError("WhatIs: unknown item \"" + name + "\"");
}

void TApplicationServer::SetIsSeq(const Variant& numbered)
{
    m_session.CheckConnected();
    m_numbered = ArgIsYes(numbered);
}

Integer TApplicationServer::GetRecCount()
{
    m_session.CheckConnected();
    return Provider(MainProviderName).RecordCount();
}

Variant TApplicationServer::GetBaseLimitedRecs(const Variant& level, const Variant& condition, const Variant& count)
{
    (void)level;
    (void)condition;
    (void)count;
    m_session.CheckConnected();
    return VarArrayOf({Variant(-1), Variant(AnsiString())});
}

Variant TApplicationServer::GetFormat(const Variant& companyID, const Variant& programID)
{
    m_session.CheckConnected();
    // Only the connected company's formats: a session reads nothing of a company it may not use.
    if (!SameText(Trim(GbText(companyID)), m_session.Identity().CompanyID))
        return WideString();
    const DbValue document =
        m_session.SystemDatabase().QueryValue("SELECT MH003 FROM VKTMH WHERE MH001 = ? AND UPPER(MH002) = UPPER(?)",
                                              {m_session.Identity().CompanyID, Trim(GbText(programID))});
    return MultiByteToWide(936, document.AsText());
}

void TApplicationServer::SetTopRow(const Variant& limit)
{
    m_session.CheckConnected();
    m_topRow = limit.IsNull() ? 0 : std::max(limit.AsInteger(), Integer(0));
    Provider(MainProviderName).SetRowLimit(m_topRow);
    Provider(ColourProviderName).SetRowLimit(m_topRow);
}

void TApplicationServer::LoadTable(const Variant& params)
{
    m_session.CheckConnected();
    const AnsiString program = Trim(GbText(ArgElement(params, 1)));
    if (program == m_schemeProgram)
        return;
    m_schemeProgram = program;
    AddSchemeProvider();
}

AnsiString TApplicationServer::InsertConTable(const Variant& scheme)
{
    ReleaseCursors();
    TQuerySchemes schemes(m_session.SystemDatabase(), m_session.Identity().UserID);
    return schemes.Insert(scheme, Today());
}

AnsiString TApplicationServer::DeleteConTable(const Variant& key)
{
    ReleaseCursors();
    TQuerySchemes schemes(m_session.SystemDatabase(), m_session.Identity().UserID);
    return schemes.Delete(key);
}

AnsiString TApplicationServer::ChangeConName(const Variant& oldKey, const Variant& newKey)
{
    ReleaseCursors();
    TQuerySchemes schemes(m_session.SystemDatabase(), m_session.Identity().UserID);
    return schemes.Rename(oldKey, newKey);
}

Variant TApplicationServer::AS_ApplyUpdates(TDispParams& params)
{
    m_session.CheckConnected();
    const AnsiString name = GbText(params[0]);
    TDbProvider& provider = Provider(name);
    if (!SameText(name, MainProviderName))
        throw EAppServerError("The provider \"" + name + "\" is read only");
    // An empty rights text grants nothing, saving included; otherwise every change needs its own right.
    if (Trim(m_session.Settings().Value("POWER_DATA")).empty())
        throw EAppServerError("The user has no rights in this program: nothing was saved");
    ReleaseCursors();
    // Read once: the rights, the numbering, the provider and the saved number all look at the same rows.
    const std::shared_ptr<TDSStore> delta = PacketToStore(params[1]);
    CheckDeltaRights(m_session.CompanyDatabase(), *m_sql, m_session.Settings(), m_session.Identity().UserID, *delta);

    // Declared before the transaction, so that the files of removed attachments are looked at only once it has
    // ended: committed, their rows are gone and so are they; rolled back, both stay.
    struct TPurge {
        TAttachmentStore& Store;
        ~TPurge() { Store.PurgeRemovedFiles(); }
    } purge{Attachments()};
    // A save sent with a request id is applied once: sent again (its answer lost), it gets the first answer. The
    // first answer is looked for only where this save writes nothing or its record finds one there already, so
    // that a save that goes through costs no look-up; either way nothing of this one stays.
    const AnsiString requestId = params.Count() > 5 && !params.IsMissing(5) ? GbText(params[5]) : AnsiString();
    if (!requestId.empty())
        TSaveRequests::CheckId(requestId);
    std::optional<DbTransaction> transaction;
    TSaveRequests requests(m_session.CompanyDatabase(), m_session.Identity().UserID);
    const auto firstAnswer = [&]() -> std::optional<Variant> {
        std::optional<TSavedAnswer> saved = requestId.empty() ? std::nullopt : requests.Find(requestId);
        if (!saved)
            return std::nullopt;
        if (!params.IsMissing(3))
            params.Ref(3) = saved->ErrorCount;
        if (!saved->SeqNo.empty())
            m_seqNo = saved->SeqNo;
        return saved->Answer;
    };
    Integer errorCount = 0;
    const Integer maxErrors = params.IsMissing(2) ? 0 : params[2].AsInteger();
    Variant answer;
    AnsiString number;
    // Answers whether the save wrote something: only then is it recorded.
    const auto apply = [&] {
        answer = provider.ApplyDelta(*delta, maxErrors, errorCount);
        number = SavedDocumentNumber(*m_sql, *delta, answer);
        return !requestId.empty() && ApplyResultFromVariant(answer).Committed;
    };
    // A save with a request id and its record go to the database together with the commit, where they can.
    bool recorded = false;
    const bool once = !requestId.empty() && !m_numbered &&
                      SaveDeferred(m_session.CompanyDatabase(), [&](DbTransaction& saving) {
                          recorded = apply();
                          if (recorded)
                              requests.Record(requestId, TSavedAnswer{answer, errorCount, number});
                          saving.Commit();
                      });
    if (once && !recorded) {
        if (std::optional<Variant> first = firstAnswer())
            return *first;
    }
    // Numbers are given and saved in one transaction, so that no other server gives the same one meanwhile.
    if (!once && (!requestId.empty() || m_numbered))
        transaction.emplace(m_session.CompanyDatabase());

    if (m_numbered) {
        LockDocumentNumbers(m_session.CompanyDatabase(), m_sql->MasterTable);
        NumberNewDocuments(m_session.CompanyDatabase(), *m_sql, *delta);
    }
    if (!once)
        apply();
    if (transaction) {
        // Only a save that wrote something is kept: one that wrote nothing may be sent again and tried afresh.
        if (!requestId.empty() && ApplyResultFromVariant(answer).Committed) {
            try {
                RecordAndCommit(m_session.CompanyDatabase(), requests, requestId,
                                TSavedAnswer{answer, errorCount, number}, *transaction);
            } catch (const EDbError& e) {
                if (!IsDuplicateKeyError(e.ErrorCode))
                    throw;
                transaction.reset();
                if (std::optional<Variant> first = firstAnswer())
                    return *first;
                throw;
            }
        } else {
            transaction->Commit();
            if (std::optional<Variant> first = firstAnswer())
                return *first;
        }
    }
    if (!params.IsMissing(3))
        params.Ref(3) = errorCount;
    if (!number.empty())
        m_seqNo = number;
    return answer;
}

TAttachmentStore& TApplicationServer::Attachments()
{
    m_session.CheckConnected();
    if (!m_attachments)
        throw EAppServerError("The program's attachments are not set up");
    return *m_attachments;
}

void TApplicationServer::CheckAttachmentRight()
{
    const TProgramSettings& settings = m_session.Settings();
    const TUserRights rights(settings.Value("POWER_DATA"), settings.Value("GROUP_LIST"), m_session.Identity().UserID);
    if (!rights.Allows(TDocumentAction::Edit, m_session.Identity().UserID, ""))
        throw EAppServerError("The user has no right to change the attachments of this program");
}

Variant TApplicationServer::AttachList(const Variant& keyText)
{
    const std::vector<TAttachment> rows = Attachments().List(GbText(keyText));
    if (rows.empty())
        return VarArrayCreate({0, -1}, varVariant);
    Variant answer = VarArrayCreate({0, Integer(rows.size()) - 1}, varVariant);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TAttachment& row = rows[i];
        answer.Put({Integer(i)}, VarArrayOf({Variant(row.DocName), Variant(double(row.Size)), Variant(row.UserID),
                                             Variant(row.AddDate), Variant(row.AddTime)}));
    }
    return answer;
}

AnsiString TApplicationServer::AttachAdd(TDispParams& params)
{
    TAttachmentStore& store = Attachments();
    CheckAttachmentRight();
    if (params.Count() < 4)
        throw EAppServerError("AttachAdd takes the key, the key fields, the file name and its bytes");
    const Variant& bytes = params[3];
    if (!bytes.IsArray() || (bytes.Type() & varTypeMask) != varByte)
        throw EAppServerError("AttachAdd takes the file's contents as bytes");
    const std::span<const Byte> data = bytes.Bytes();
    const bool replace = params.Count() > 4 && !params.IsMissing(4) && ArgIsYes(params[4]);
    return store.Add(GbText(params[0]), GbText(params[1]), m_session.Identity().UserID, GbText(params[2]),
                     DbBlob(data.begin(), data.end()), replace);
}

Variant TApplicationServer::AttachRead(const Variant& keyText, const Variant& docName)
{
    return Variant::FromBytes(Attachments().Read(GbText(keyText), GbText(docName)));
}

bool TApplicationServer::AttachRemove(const Variant& keyText, const Variant& docName)
{
    TAttachmentStore& store = Attachments();
    CheckAttachmentRight();
    return store.Remove(GbText(keyText), GbText(docName));
}

Variant TApplicationServer::Invoke(std::string_view name, Word flags, TDispParams& params)
{
    bool answeredAhead = false;
    if (!m_lastAnswered.empty())
        for (const TAnswerAhead& answer : AnswersAhead())
            answeredAhead = answeredAhead || AnswersCall(answer, name, flags, params.Args());
    if (answeredAhead) // the state it was answered from stays until the next call a client sends
        return TProviderServer::Invoke(name, flags, params);
    CountAppServerCall(name);
    m_lastAnswered.clear();
    Variant result = TProviderServer::Invoke(name, flags, params);
    m_lastAnswered = AnsiString(name);
    return result;
}

std::vector<TAnswerAhead> TApplicationServer::AnswersAhead()
{
    std::vector<TAnswerAhead> answers = {{"WhatIs", {Variant(AnsiString("SQLTYPE"))}, WhatIs(AnsiString("SQLTYPE"))}};
    if (!m_session.Connected())
        return answers;
    answers.push_back({"WhatIs", {Variant(AnsiString("SEQNO"))}, WhatIs(AnsiString("SEQNO"))});
    // The settings follow the connection at once; they are not sent with every answer.
    if (SameText(m_lastAnswered, "Connect"))
        answers.push_back({"SvrData", {}, Variant(SvrData())});
    TDbProvider* main = FindProvider(MainProviderName);
    if (const std::optional<Integer> count = main ? main->KnownRecordCount() : std::nullopt)
        answers.push_back({"GetRecCount", {}, Variant(*count)});
    return answers;
}

const TDispatchTable& TApplicationServer::DispatchTable() const
{
    static const TDispatchTable table =
        TDispatchTableOf<TApplicationServer>(&TProviderServer::DispatchTable())
            .Method("Connect", &TApplicationServer::Connect)
            .Method("SvrData", &TApplicationServer::SvrData)
            .Method("WhatIs", &TApplicationServer::WhatIs)
            .Method("SetIsSeq", &TApplicationServer::SetIsSeq)
            .Method("GetRecCount", &TApplicationServer::GetRecCount)
            .Method("GetBaseLimitedRecs", &TApplicationServer::GetBaseLimitedRecs)
            .Method("GetFormat", &TApplicationServer::GetFormat)
            .Method("SetTopRow", &TApplicationServer::SetTopRow)
            .Method("LoadTable", &TApplicationServer::LoadTable)
            .Method("InsertConTable", &TApplicationServer::InsertConTable)
            .Method("DeleteConTable", &TApplicationServer::DeleteConTable)
            .Method("ChangeConName", &TApplicationServer::ChangeConName)
            .Method("AS_ApplyUpdates", &TApplicationServer::AS_ApplyUpdates)
            .Method("AttachList", &TApplicationServer::AttachList)
            .Method("AttachAdd", &TApplicationServer::AttachAdd)
            .Method("AttachRead", &TApplicationServer::AttachRead)
            .Method("AttachRemove", &TApplicationServer::AttachRemove);
    return table;
}
