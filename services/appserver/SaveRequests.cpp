#include "services/appserver/SaveRequests.h"

#include "platform/com/WireFormat.h"
#include "platform/rtl/DateUtils.h"
#include "services/appserver/ServerSession.h"

#include <map>
#include <mutex>
#include <variant>

namespace {

// The answer as the wire carries it, so that any answer a save gives can be kept and given again.
DbBlob AnswerBytes(const Variant& answer) { return EncodeFrame(TResultMessage{answer, {}}); }

Variant AnswerOf(const DbBlob& frame)
{
    TFrameLimits limits;
    limits.MaxFrameSize = frame.size();
    return std::get<TResultMessage>(DecodeFrame(frame, limits)).Result;
}

AnsiString Stamp(TDateTime when) { return FormatDateTime("yyyymmddhhnnsszzz", when); }

// Records are kept for two days; the expired ones are looked for at most once an hour per company database, so
// that a save's write transaction does not read through the whole table each time.
constexpr double kKeptDays = 2;
constexpr double kPruneEveryDays = 1.0 / 24;

bool PruneDue(const AnsiString& database, TDateTime now)
{
    static std::mutex lock;
    static std::map<AnsiString, TDateTime> next;
    std::lock_guard guard(lock);
    TDateTime& due = next[database];
    if (now < due)
        return false;
    due = now + kPruneEveryDays;
    return true;
}

} // namespace

void TSaveRequests::CheckId(const AnsiString& requestId)
{
    if (requestId.empty() || requestId.size() > 64)
        throw EAppServerError("The save's request id must have 1 to 64 characters: nothing was saved");
}

std::optional<TSavedAnswer> TSaveRequests::Find(const AnsiString& requestId)
{
    auto statement = m_db.Prepare(
        "SELECT ERROR_COUNT, SEQ_NO, ANSWER FROM YR_SAVE_REQUEST WHERE REQUEST_ID = ? AND USER_ID = ?");
    statement->BindAll({requestId, m_user});
    if (!statement->Step())
        return std::nullopt;
    TSavedAnswer saved;
    saved.ErrorCount = static_cast<Integer>(statement->AsInt64(0));
    saved.SeqNo = statement->AsText(1);
    saved.Answer = AnswerOf(statement->AsBlob(2));
    statement->Reset();
    return saved;
}

void TSaveRequests::Record(const AnsiString& requestId, const TSavedAnswer& saved)
{
    const TDateTime now = Now();
    if (PruneDue(m_db.CompanyDatabase(), now))
        m_db.Execute("DELETE FROM YR_SAVE_REQUEST WHERE SAVED_AT < ?", {Stamp(now - kKeptDays)});
    auto insert = m_db.Prepare("INSERT INTO YR_SAVE_REQUEST (REQUEST_ID, USER_ID, SAVED_AT, ERROR_COUNT, SEQ_NO, "
                               "ANSWER) VALUES (?, ?, ?, ?, ?, ?)");
    insert->BindAll({requestId, m_user, Stamp(now), saved.ErrorCount, saved.SeqNo, AnswerBytes(saved.Answer)});
    // Where the connection defers, the record goes with the commit, which fails with it.
    if (!insert->ExecuteDeferred(-1))
        insert->Execute();
}
