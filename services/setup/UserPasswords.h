// Users' passwords. Only a salted, slow hash is kept (Argon2id, in VKTMA.MA006); the password itself is never
// stored or logged. A user without a hash cannot log in.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "services/db/Database.h"

YR_DECLARE_EXCEPTION(EPasswordError, Exception);

// The hash text of a password (a new salt each time). EPasswordError for an empty password.
AnsiString HashPassword(const AnsiString& password);
// Whether the password is the one the hash was made of; false for an empty or damaged hash.
bool PasswordMatches(const AnsiString& hash, const AnsiString& password);

// Sets a user's password in the system database; EPasswordError for an unknown user or an empty password.
void SetUserPassword(DbConnection& system, const AnsiString& user, const AnsiString& password);
// Whether the user exists, is active and has this password.
bool CheckUserPassword(DbConnection& system, const AnsiString& user, const AnsiString& password);
// Whether the user has a password at all.
bool HasUserPassword(DbConnection& system, const AnsiString& user);

// Overwrites a text that held a secret.
void WipeSecret(AnsiString& secret);
