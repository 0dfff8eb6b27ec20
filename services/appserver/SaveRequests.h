// The saves clients sent with a request id and what they answered, kept for a while in the company database
// (YR_SAVE_REQUEST), so that a save sent again after its answer was lost is answered, not applied twice.
#pragma once

#include "platform/rtl/Variants.h"
#include "services/db/Database.h"

#include <optional>

struct TSavedAnswer {
    Variant Answer;
    Integer ErrorCount = 0;
    AnsiString SeqNo;
};

class TSaveRequests {
public:
    TSaveRequests(DbConnection& db, const AnsiString& user) : m_db(db), m_user(user) {}

    // EAppServerError for an id that is no id (empty, or longer than 64 bytes).
    static void CheckId(const AnsiString& requestId);
    std::optional<TSavedAnswer> Find(const AnsiString& requestId);
    // Inside the save's transaction; records older than two days go (looked for at most once an hour). While the
    // connection defers, the record may wait for the commit, which then fails where it fails.
    void Record(const AnsiString& requestId, const TSavedAnswer& saved);

private:
    DbConnection& m_db;
    AnsiString m_user;
};
