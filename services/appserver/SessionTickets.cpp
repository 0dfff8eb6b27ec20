/*
 * Makes and checks signed text tickets of four parts joined by dots: user, end, nonce and
 * signature. The end is decimal Unix seconds, the other parts are hex. Issuing and checking build
 * the signed text with the same function and take the key from a per-process cache, filled from
 * the key file on first use. Checking goes from shape to signature to expiry, so the end is read
 * as a number only after the signature has matched. Log-in checks the password in the system
 * database and then issues.
 */
#include "services/appserver/SessionTickets.h"

#include "platform/rtl/PathMap.h"
#include "services/setup/DataRootLayout.h"
#include "services/setup/UserPasswords.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

namespace {

using TTicketKey = std::array<unsigned char, crypto_auth_hmacsha256_KEYBYTES>;

std::string KeyPath() { return MapPath(ServerFolder() + "Data\\SessionTicket.key"); }

// False means the file could not be opened, which lets LoadKey try to make one. A file with too
// few bytes raises instead, so a damaged key is reported and not silently replaced.
bool ReadKey(const std::string& path, TTicketKey& key)
{
    const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const ssize_t got = read(handle, key.data(), key.size());
    close(handle);
    if (got != ssize_t(key.size()))
        throw ETicketError("The session ticket key " + AnsiString(path) + " is damaged");
    return true;
}

// The data root's key: read, or made (only its owner may read it) when there is none yet.
TTicketKey LoadKey(const std::string& path)
{
    TTicketKey key{};
    if (ReadKey(path, key))
        return key;
    randombytes_buf(key.data(), key.size());
    const std::string temporary = path + ".new";
    const int handle = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (handle < 0)
        throw ETicketError("Cannot write the session ticket key " + AnsiString(path) + ": " + std::strerror(errno));
    // A short write or a failed flush counts as not written, and this call then does not link the
    // file.
    const bool written = write(handle, key.data(), key.size()) == ssize_t(key.size()) && fsync(handle) == 0;
    close(handle);
    // Whoever links first wins; everyone reads the key that won.
    if (!written || link(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        // Overwrites the random bytes made above with the stored key; if there is still none to
        // read, the process has no key to sign with and raises.
        if (!ReadKey(path, key))
            throw ETicketError("Cannot make the session ticket key " + AnsiString(path));
        return key;
    }
    unlink(temporary.c_str());
    return key;
}

// The cache goes by path, so another data root gets its own key. The lock is held while loading,
// so threads of one process load a key once. A load that raises adds no entry, and the next call
// tries again.
TTicketKey Key()
{
    static std::mutex lock;
    static std::map<std::string, TTicketKey> keys;
    // Only a negative result is a failure; 1 means the library was already started.
    if (sodium_init() < 0)
        throw ETicketError("The signing library cannot be started");
    const std::string path = KeyPath();
    std::lock_guard guard(lock);
    auto found = keys.find(path);
    if (found == keys.end())
        found = keys.emplace(path, LoadKey(path)).first;
    return found->second;
}

AnsiString Hex(const unsigned char* data, std::size_t size)
{
    // One character more than the digits, for the zero that sodium_bin2hex writes at the end: 16
    // bytes need 33 characters, and 32 remain after pop_back.
    std::string text(size * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), data, size);
    text.pop_back();
    return AnsiString(text);
}

std::string Unhex(const AnsiString& text)
{
    std::string bytes(text.size() / 2, '\0');
    std::size_t length = 0;
    // With no characters to ignore and no end pointer, sodium_hex2bin fails on the first character
    // that is no hex digit. "4a6f" gives two bytes; "4a6" is refused for its odd length.
    if (text.size() % 2 != 0 ||
        sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.c_str(), text.size(),
                       nullptr, &length, nullptr) != 0 ||
        length != bytes.size())
        throw ETicketError("The session ticket is malformed");
    return bytes;
}

// What the signature covers.
std::string Signed(const std::string& user, const AnsiString& end, const AnsiString& nonce)
{
    // The zero bytes mark where a field ends. Without them, end "17" with nonce "0a" would be
    // signed like end "170" with nonce "a".
    return user + '\0' + std::string(end) + '\0' + std::string(nonce);
}

AnsiString Signature(const TTicketKey& key, const std::string& text)
{
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(text.data()), text.size(), key.data());
    return Hex(mac, sizeof mac);
}

} // namespace

// The user goes in as hex, so a dot in the name cannot split the ticket. User "Jo" at second 1000
// with lifetime 60 gives "4a6f.1060." followed by 32 and 64 hex digits. The random nonce makes two
// tickets of the same second differ.
AnsiString IssueSessionTicket(const AnsiString& user, Int64 lifetime)
{
    const TTicketKey key = Key();
    unsigned char nonce[16];
    randombytes_buf(nonce, sizeof nonce);
    const AnsiString end = IntToStr(Int64(std::time(nullptr)) + lifetime);
    const AnsiString nonceText = Hex(nonce, sizeof nonce);
    const AnsiString userText = Hex(reinterpret_cast<const unsigned char*>(user.data()), user.size());
    return userText + "." + end + "." + nonceText + "." + Signature(key, Signed(user, end, nonceText));
}

AnsiString SessionTicketUser(const AnsiString& ticket)
{
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    // Stops at five parts: enough to see that there are too many, without splitting a long text to
    // its end.
    while (parts.size() < 5) {
        const std::size_t dot = ticket.find('.', start);
        parts.push_back(ticket.substr(start, dot == AnsiString::npos ? AnsiString::npos : dot - start));
        if (dot == AnsiString::npos)
            break;
        start = dot + 1;
    }
    // 32 and 64 are the hex lengths of the 16-byte nonce and the 32-byte signature. The
    // signature's length must be settled here, because the verify call takes no length and reads
    // 32 bytes.
    if (parts.size() != 4 || parts[0].empty() || parts[1].empty() || parts[2].size() != 32 || parts[3].size() != 64)
        throw ETicketError("The session ticket is malformed");
    const std::string user = Unhex(parts[0]);
    const std::string mac = Unhex(parts[3]);
    // Called only for its exception; the signature covers the nonce's text, not its bytes.
    Unhex(parts[2]);
    const std::string text = Signed(user, parts[1], parts[2]);
    const TTicketKey key = Key();
    if (crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(mac.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                      key.data()) != 0)
        throw ETicketError("The session ticket is not one of this server's");
    // A ticket is refused from its end second on: end 1060 fails at 1060. An end that is no number
    // becomes 0 and so counts as expired.
    if (StrToInt64Def(parts[1], 0) <= Int64(std::time(nullptr)))
        throw ETicketError("The session ticket has expired");
    return AnsiString(user);
}

AnsiString LogInUser(const AnsiString& user, const AnsiString& password, Int64 lifetime)
{
    const std::unique_ptr<DbConnection> system = OpenSystemDatabase();
    // An empty user is refused before the password is looked at, with the same text as the other
    // failures.
    if (user.empty() || !CheckUserPassword(*system, user, password))
        throw ETicketError("Unknown user, inactive user or wrong password");
    return IssueSessionTicket(user, lifetime);
}
