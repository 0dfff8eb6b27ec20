// What "SvrData" answers: a program's server settings (ZEBMS) followed by what the connected user may do with
// it (VKTMA, VKTME), as name=value lines. The providers read their tables and keys from the same settings.
#pragma once

#include "services/db/Database.h"

#include <utility>
#include <vector>

class TProgramSettings {
public:
    // The settings of programID for userID from the system database. A user without a rights row gets empty
    // rights texts, which grant nothing.
    static TProgramSettings Load(DbConnection& system, const AnsiString& programID, const AnsiString& userID);

    // The value of a setting, names compared without regard to case; empty when absent.
    AnsiString Value(const AnsiString& name) const;
    // Adds or replaces a setting (the user's own ones replace any program setting of the same name).
    void Set(const AnsiString& name, const AnsiString& value);
    // name=value lines joined by CRLF; line breaks inside a value become blanks, so every setting stays one line.
    AnsiString Text() const;

    const std::vector<std::pair<AnsiString, AnsiString>>& Items() const { return m_items; }

private:
    std::vector<std::pair<AnsiString, AnsiString>> m_items;
};

// The comma-separated items of a key list setting ("ML001,ML002,ML003"), each trimmed and cut at its first blank,
// empty items left out.
std::vector<AnsiString> SplitKeyList(const AnsiString& list);
