// The providers of the application server, made from the program's server settings:
//   "pvdMain"     the headers with their detail rows nested in "qryBody" (M11_... and D11_... settings)
//   "pvdColor"    per header its key fields and one colour string per coloured component of the program's
//                 colour rules, with the detail rows' colours nested in "qryBodyColor"
//   "pvdConSave"  the saved query schemes of one user for one program
// Only the main provider takes changes; the server refuses deltas for the other two.
#pragma once

#include "services/appserver/ProviderSql.h"
#include "services/db/Provider.h"

extern const char* const MainProviderName;   // "pvdMain"
extern const char* const ColourProviderName; // "pvdColor"
extern const char* const SchemeProviderName; // "pvdConSave"

TProviderLevel MainProviderLevel(const TProviderSql& sql);
// colourRules: the program's colour-rule document (ZEBNH.NH003); empty for none.
TProviderLevel ColourProviderLevel(const TProviderSql& sql, const AnsiString& colourRules);
// The user and program are written into the query as literals: no condition of a client's reaches it.
TProviderLevel SchemeProviderLevel(const AnsiString& userID, const AnsiString& programID);
