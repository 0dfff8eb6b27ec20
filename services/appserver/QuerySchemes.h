// The saved query schemes (table DOCUS) of one user: what "InsertConTable", "DeleteConTable" and
// "ChangeConName" do. The user is always the session's own; the user element of the client's arrays is not
// read, so no client reaches another user's schemes. Answers are empty on success, else an error text (GB).
#pragma once

#include "platform/rtl/Variants.h"
#include "services/db/Database.h"

class TQuerySchemes {
public:
    TQuerySchemes(DbConnection& system, AnsiString userID) : m_db(system), m_user(std::move(userID)) {}

    // [name, user, date "YYYYMMDD", program, scheme text, page 0-2, replace flag]. An existing name is
    // refused unless the replace flag is set. The creation date is the server's today.
    AnsiString Insert(const Variant& scheme, const AnsiString& today);
    // [name, user, program].
    AnsiString Delete(const Variant& key);
    // [old name, user, program], [new name, user, program]: the program of the first array is the program of
    // both.
    AnsiString Rename(const Variant& oldKey, const Variant& newKey);

private:
    bool Exists(const AnsiString& name, const AnsiString& program);

    DbConnection& m_db;
    AnsiString m_user;
};

// The error texts.
extern const char* const SchemeIncomplete;
extern const char* const SchemeNameBlank;
extern const char* const SchemeNameTooLong;
extern const char* const SchemeExists;
extern const char* const SchemeMissing;
