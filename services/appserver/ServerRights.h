// What a user may do with a program's documents, as the server decides it on every apply: from the user's
// rights text POWER_DATA and group list GROUP_LIST, never from what the client says it checked.
//
// The rights text: items separated by ","; item 2 "Y" turns on record-level rights; item 3 holds, by position,
// the rights on the user's own documents (or on all of them without record-level rights): 2 edit, 3 delete,
// 4 confirm, 5 unconfirm, 9 add, 12 void; items 4 and 5 the rights on documents of the user's groups and of
// other groups: 2 edit, 3 delete, 4 confirm, 5 unconfirm, 7 void. A document is the user's own when its CREATOR
// is empty or the user; of the user's groups when GROUP_LIST names its USR_GROUP in quotes.
#pragma once

#include "services/appserver/ProgramSettings.h"
#include "services/appserver/ProviderSql.h"
#include "platform/data/DSPacket.h"
#include "platform/rtl/Variants.h"
#include "services/db/Database.h"

enum class TDocumentAction { Add, Edit, Delete, Confirm, Unconfirm, Void };

class TUserRights {
public:
    TUserRights(const AnsiString& powerData, const AnsiString& groupList, const AnsiString& user);

    // Whether the action is permitted on a document of the creator and group (ignored for Add).
    bool Allows(TDocumentAction action, const AnsiString& creator, const AnsiString& group) const;
    bool RecordLevel() const { return m_recordLevel; }

private:
    char Flag(std::size_t item, std::size_t position) const;

    std::vector<AnsiString> m_items;
    AnsiString m_groups;
    AnsiString m_user;
    bool m_recordLevel = false;
};

// Raises EAppServerError, before anything is written, when the delta packet for the program's main provider
// holds a change the session's user has no right to: a new document without the add right, a deleted one
// without the delete right, a changed one (its header or lines) without the edit right, and a change of the
// confirm state (the setting TXN_CONFIRM_FIELD) without the confirm, unconfirm or void right. A change of
// nothing but the confirm state and its companions needs no edit right. Record-level rights read the stored
// document's CREATOR and USR_GROUP. A packet that is no delta is left for the provider to refuse.
void CheckDeltaRights(DbConnection& company, const TProviderSql& sql, const TProgramSettings& settings,
                      const AnsiString& user, const TDSStore& delta);
