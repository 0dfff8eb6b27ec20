// Automatic numbering of new documents on save. The client proposes a number for the last key field of a new
// header; when another document took that number meanwhile, the server gives the next free one (the trailing
// digits counted up, their width kept) to the header and to the key field of its detail rows, and "SEQNO"
// tells the client the number the document got.
#pragma once

#include "platform/data/DSPacket.h"
#include "platform/rtl/Variants.h"
#include "services/appserver/ProviderSql.h"
#include "services/db/Database.h"

// Takes the numbering of the table's documents for the caller's open transaction: another server process on the
// same database that numbers documents of the table waits until that transaction ends, and then sees the
// numbers this one gave. Call it inside the transaction that numbers and saves.
void LockDocumentNumbers(DbConnection& db, const AnsiString& table);

// Replaces every new header's taken number in the delta (a delta packet read with PacketToStore) with the next
// free one.
void NumberNewDocuments(DbConnection& db, const TProviderSql& sql, TDSStore& delta);

// The number of the last new header of delta that the provider's answer reports saved; empty when none was.
AnsiString SavedDocumentNumber(const TProviderSql& sql, const TDSStore& delta, const Variant& answer);

// The next number after text: its trailing digits counted up with their width kept ("A0009" -> "A0010",
// "9" -> "10"); empty when text ends in no digit.
AnsiString NextNumber(const AnsiString& text);
