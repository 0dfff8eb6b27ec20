// The SQL of the server's providers, made from the program's server settings: the header query (M11_SELECT, or
// every column of M11_TABLE), the detail query (D11_SELECT, or every column of D11_TABLE) and the pairs of
// header and detail key fields that link them (M11_KEY and D11_KEY, item by item).
#pragma once

#include "services/appserver/ProgramSettings.h"
#include "services/db/Database.h"

#include <utility>
#include <vector>

struct TProviderSql {
    AnsiString MasterTable;
    AnsiString MasterSelect;
    std::vector<AnsiString> MasterKeys;
    AnsiString DetailTable;  // empty for a single-table program
    AnsiString DetailSelect;
    std::vector<AnsiString> DetailKeys;
    // (header field, detail field) for each key item both lists have.
    std::vector<std::pair<AnsiString, AnsiString>> Links;

    bool HasDetail() const { return !DetailTable.empty(); }
};

// EAppServerError when the settings name no main table or a table name that is not a plain identifier.
TProviderSql MakeProviderSql(const TProgramSettings& settings);

// What a client's condition on the program's providers may read: the tables their own queries (selects) read
// and the look-up tables the settings name (the *_TABLE settings), in the databases those queries read.
DbConfinement ConditionConfinement(DbConnection& company, const std::vector<AnsiString>& selects,
                                   const TProgramSettings& settings);

// text as an SQL string literal: in single quotes, inner quotes doubled.
AnsiString SqlQuoted(const AnsiString& text);

// True for a plain SQL identifier (letters, digits, "_", not starting with a digit).
bool IsPlainIdentifier(const AnsiString& name);
