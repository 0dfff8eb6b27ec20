#include "services/setup/UserPasswords.h"

#include <sodium.h>

#include <mutex>

namespace {

void StartSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw EPasswordError("The password library cannot be started");
    });
}

} // namespace

AnsiString HashPassword(const AnsiString& password)
{
    if (password.empty())
        throw EPasswordError("A password may not be empty");
    StartSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw EPasswordError("The password could not be hashed (out of memory)");
    return AnsiString(hash);
}

bool PasswordMatches(const AnsiString& hash, const AnsiString& password)
{
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES || password.empty())
        return false;
    StartSodium();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void SetUserPassword(DbConnection& system, const AnsiString& user, const AnsiString& password)
{
    const AnsiString hash = HashPassword(password);
    if (system.Execute("UPDATE VKTMA SET MA006 = ? WHERE MA001 = ?", {hash, user}) != 1)
        throw EPasswordError("No such user: " + user);
}

bool CheckUserPassword(DbConnection& system, const AnsiString& user, const AnsiString& password)
{
    auto row = system.Prepare("SELECT MA005, MA006 FROM VKTMA WHERE MA001 = ?");
    row->Bind(1, user);
    const bool found = row->Step();
    const bool active = found && Trim(row->AsText(0)) == "Y";
    const AnsiString hash = found && !row->IsNull(1) ? row->AsText(1) : AnsiString();
    row->Reset();
    // A missing user costs a hash too, so the time taken tells nothing.
    static const AnsiString decoy = HashPassword("decoy");
    const bool matches = PasswordMatches(hash.empty() ? decoy : hash, password);
    return active && !hash.empty() && matches;
}

bool HasUserPassword(DbConnection& system, const AnsiString& user)
{
    return !system.QueryValue("SELECT MA006 FROM VKTMA WHERE MA001 = ?", {user}).AsText().empty();
}

void WipeSecret(AnsiString& secret)
{
    if (!secret.empty())
        sodium_memzero(secret.data(), secret.size());
    secret.clear();
}
