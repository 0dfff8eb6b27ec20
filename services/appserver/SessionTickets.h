// Session tickets: what a server's log-in gives a user, and what the user's connections present before any
// call. A ticket names its user and its end, and is signed with the data root's ticket key (a random key in
// the server's data folder, made on first use, readable by its owner alone), so any server on the data root
// can check it, and nobody without the key can make or alter one. A process reads the key once; a new key
// ends every ticket from the next start on.
#pragma once

#include "platform/rtl/SysUtils.h"

YR_DECLARE_EXCEPTION(ETicketError, Exception);

constexpr Int64 DefaultTicketLifetime = 12 * 60 * 60; // seconds

// A ticket for the user, valid for lifetime seconds from now.
AnsiString IssueSessionTicket(const AnsiString& user, Int64 lifetime = DefaultTicketLifetime);
// The user a ticket names; ETicketError for a ticket that is malformed, not signed with the key, or expired.
AnsiString SessionTicketUser(const AnsiString& ticket);
// A ticket for a user of the system database who is active and has this password; ETicketError otherwise
// (with the same text whatever was wrong).
AnsiString LogInUser(const AnsiString& user, const AnsiString& password, Int64 lifetime = DefaultTicketLifetime);
