/*
 * Keeps registry keys and values in one text file per root key and serves TRegistry from parsed
 * copies of those files. A read takes a shared, constant Hive from the cache through ReadHive. A
 * change copies it with LoadHive, edits the copy and passes it to SaveHive, which renders the
 * text, replaces the file and updates the cache. TRegistry itself holds no hive data, just a root,
 * access rights and the open key's path, so lookups start from that path again. g_hiveMutex covers
 * these steps and is not recursive: code holding it must not call a TRegistry method that locks
 * it.
 */
#include "platform/rtl/Registry.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/ClassesText.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileCache.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Windows.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>

namespace {

constexpr Cardinal kWriteRights = 0x0006; // set value, create sub-key

enum class ValueType { String, ExpandString, Integer, Binary, Unknown };

// One line inside a key: a value, or a comment or unknown line kept as it stands. Texts are UTF-8.
struct RegEntry {
    // Decoded from its %XX form; empty for the default value, which the file writes as "@".
    std::string name;
    // The form of the name used for comparing, so that lookups ignore case while name keeps the
    // spelling for the file.
    WideString key;
    ValueType type = ValueType::Unknown;
    std::string data;    // the text of a string, the bytes of a binary value
    Cardinal number = 0; // a dword
    std::string raw;     // the line itself when the reader did not understand it
    // False for comments and for lines without "=". A line with "=" whose data cannot be read is
    // still a value, of type Unknown, so it is listed, can be deleted and can be overwritten.
    bool isValue = false;
};

// One section of a file. The entries stay in file order, comments among them, so that saving a
// change does not shuffle what somebody wrote by hand.
struct RegKey {
    std::string path; // components joined by "\"
    WideString key;
    std::vector<RegEntry> entries;
};

struct Hive {
    // Lines found before the first section, written back ahead of the keys.
    std::vector<std::string> preamble;
    std::vector<RegKey> keys;
};

// Guards the configured folder. It is taken while g_hiveMutex is already held, through HivePath
// and RegistryFolder, so taking g_hiveMutex under this one could deadlock.
std::mutex g_mutex;
// Held across a read-change-write of a hive, so two writers of one process never lose each other's change.
std::mutex g_hiveMutex;

// Hands out a reference to the shared string, so callers must hold g_mutex for as long as they use
// it.
std::string& ConfiguredFolder()
{
    static std::string folder;
    return folder;
}

// A null result marks a root key that has no file. HivePath turns it into an empty path, which
// reads as an empty hive and makes SaveHive raise.
const char* HiveFile(HKEY root)
{
    switch (root) {
    case HKEY_CLASSES_ROOT: return "HKCR.reg";
    case HKEY_CURRENT_USER: return "HKCU.reg";
    case HKEY_LOCAL_MACHINE: return "HKLM.reg";
    case HKEY_USERS: return "HKU.reg";
    default: return nullptr;
    }
}

const char* HiveTitle(HKEY root)
{
    switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    // SaveHive rejects unknown roots before it asks for the text, so HKEY_USERS is the one root
    // that gets here.
    default: return "HKEY_USERS";
    }
}

// Puts text in place of the first "%s" by plain replacement. A "%" inside a key or value name is
// therefore copied and not taken as a format directive.
AnsiString Formatted(const char* format, const AnsiString& text)
{
    AnsiString message = format;
    const size_t at = message.find("%s");
    return at == AnsiString::npos ? message : message.replace(at, 2, text);
}

// Being noreturn, it lets callers use a pointer right after the check that failed on null.
[[noreturn]] void Fail(const char* format, const AnsiString& name, const AnsiString& reason = {})
{
    AnsiString message = Formatted(format, name);
    if (!reason.empty())
        message += " (" + reason + ")";
    throw ERegistryException(message);
}

// ---- Escapes ---------------------------------------------------------------------------------------------------

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendHexByte(std::string& out, unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

// Makes a name or key path fit on one line of the file. The position rules apply to names alone: a
// leading ";", "[" or "@" would be read as a comment, a section or the default value. With "=" as
// special, the name "a=b" becomes "a%3db", so the first "=" in a line is the one that ends the
// name.
std::string Escaped(std::string_view text, std::string_view special, bool isName)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool leading = isName && i == 0 && (c == ';' || c == '[' || c == '@' || c == ' ');
        const bool trailing = isName && i + 1 == text.size() && c == ' ';
        // "%" itself is escaped too; otherwise a name that really contains "%41" would come back
        // as "A".
        if (c < 0x20 || c == 0x7F || c == '%' || special.find(static_cast<char>(c)) != std::string_view::npos ||
            leading || trailing) {
            out += '%';
            AppendHexByte(out, c);
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string Unescaped(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hexadecimal digits after it stays as it is, so "50% off" typed by hand
        // survives reading. A save then writes that sign as "%25".
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string HexList(std::string_view bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendHexByte(out, static_cast<unsigned char>(bytes[i]));
    }
    return out;
}

// Reads pairs of digits with one comma between them: "01,ff" gives the bytes 1 and 255. Empty text
// gives no bytes and is valid, which is how an empty binary value is stored. An odd digit or
// another separator gives nullopt, and the caller then keeps the line unread.
std::optional<std::string> ParseHexList(std::string_view text)
{
    std::string bytes;
    size_t i = 0;
    while (i < text.size()) {
        if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0)
            return std::nullopt;
        bytes += static_cast<char>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
        i += 2;
        if (i < text.size() && text[i++] != ',')
            return std::nullopt;
    }
    return bytes;
}

// ---- Paths -----------------------------------------------------------------------------------------------------

std::vector<std::string> PathParts(std::string_view path)
{
    // Empty components are dropped, so "\A\\B\" gives A and B. The text must be UTF-8, where the
    // byte of "\" cannot be part of a longer character.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string JoinParts(const std::vector<std::string>& parts, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i > 0)
            path += '\\';
        path += parts[i];
    }
    return path;
}

std::string NormalisedPath(std::string_view path)
{
    const auto parts = PathParts(path);
    return JoinParts(parts, parts.size());
}

// True when key lies strictly below folder (both under the case rule).
bool IsBelow(const WideString& key, const WideString& folder)
{
    // An empty folder is the root, and a key with a name lies below it.
    if (folder.empty())
        return !key.empty();
    // The separator test keeps "SOFTWARE2" from counting as a key below "SOFTWARE".
    return key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 && key[folder.size()] == u'\\';
}

// ---- Reading and writing a hive --------------------------------------------------------------------------------

std::optional<RegEntry> ParseValueData(RegEntry entry, std::string_view data)
{
    // Takes the entry by value and fills in type and data from the text after "=". On nullopt the
    // caller's own entry is untouched and still has its raw line.
    const size_t colon = data.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view type = data.substr(0, colon);
    std::string_view body = data.substr(colon + 1);
    if (type == "sz" || type == "expand_sz") {
        entry.type = type == "sz" ? ValueType::String : ValueType::ExpandString;
        // A quoted text starts with a quote, so the string "hex:61" is written as "hex:61" within
        // quotes and cannot be mistaken for this form.
        if (body.starts_with("hex:")) {
            auto bytes = ParseHexList(body.substr(4));
            if (!bytes)
                return std::nullopt;
            entry.data = std::move(*bytes);
            return entry;
        }
        // Taking the outermost quotes means that quotes inside the text need no escape: "a"b"
        // reads as a"b. A single quote, or anything ahead of the first one, makes the line
        // unreadable.
        const size_t first = body.find('"');
        const size_t last = body.rfind('"');
        if (first != 0 || last == first)
            return std::nullopt;
        entry.data = std::string(body.substr(first + 1, last - first - 1));
        return entry;
    }
    if (type == "dword") {
        // The digit test shuts out the signs, blanks and "0x" that stoul would accept, and the
        // limit of eight digits keeps the number within 32 bits, so stoul has nothing to throw on.
        if (body.empty() || body.size() > 8 || !std::all_of(body.begin(), body.end(), [](char c) {
                return HexDigit(c) >= 0;
            }))
            return std::nullopt;
        entry.type = ValueType::Integer;
        entry.number = static_cast<Cardinal>(std::stoul(std::string(body), nullptr, 16));
        return entry;
    }
    if (type == "hex") {
        auto bytes = ParseHexList(body);
        if (!bytes)
            return std::nullopt;
        entry.type = ValueType::Binary;
        entry.data = std::move(*bytes);
        return entry;
    }
    return std::nullopt;
}

RegEntry ParseEntry(const std::string& line)
{
    RegEntry entry;
    entry.raw = line;
    if (line.empty() || line.front() == ';')
        return entry;
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return entry;
    const std::string_view written = std::string_view(line).substr(0, equals);
    entry.name = written == "@" ? std::string() : Unescaped(written);
    entry.key = NameKeyUtf8(entry.name);
    entry.isValue = true;
    // An understood line drops its raw text, since EntryLine builds it again from the fields. One
    // that is not understood keeps raw and is written back unchanged.
    if (auto parsed = ParseValueData(entry, std::string_view(line).substr(equals + 1))) {
        parsed->raw.clear();
        return *parsed;
    }
    entry.type = ValueType::Unknown;
    return entry;
}

std::string EntryLine(const RegEntry& entry)
{
    if (!entry.isValue || entry.type == ValueType::Unknown)
        return entry.raw;
    std::string line = entry.name.empty() ? "@" : Escaped(entry.name, "=", true);
    line += '=';
    // A line break inside a string would split its line in the file, so a string with control
    // characters is written as a byte list instead. The cast matters: where char is signed, UTF-8
    // bytes from 0x80 up would compare as negative and count as control characters.
    const bool plain = std::none_of(entry.data.begin(), entry.data.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    switch (entry.type) {
    case ValueType::String:
    case ValueType::ExpandString:
        line += entry.type == ValueType::String ? "sz:" : "expand_sz:";
        line += plain ? "\"" + entry.data + "\"" : "hex:" + HexList(entry.data);
        break;
    case ValueType::Integer: {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08x", entry.number);
        line += std::string("dword:") + digits;
        break;
    }
    case ValueType::Binary: line += "hex:" + HexList(entry.data); break;
    case ValueType::Unknown: break;
    }
    return line;
}

// Finds the key's own section. A key that exists only through sections below it gives null,
// although KeyExistsIn says true for it. The pointer is good until hive.keys grows or shrinks.
RegKey* FindKey(Hive& hive, const WideString& key)
{
    for (auto& k : hive.keys)
        if (k.key == key)
            return &k;
    return nullptr;
}

// Works line by line: a section header selects the current key and later lines go to it, or to the
// preamble while there is no key yet. Blank lines are dropped, because HiveText puts one before
// each section by itself.
Hive ParseHive(std::string_view text)
{
    Hive hive;
    RegKey* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // The last "]" closes the header, so a key path may contain "]" without an escape.
        if (line.front() == '[' && line.rfind(']') != 0 && line.rfind(']') != std::string::npos) {
            const std::string path = NormalisedPath(Unescaped(line.substr(1, line.rfind(']') - 1)));
            const WideString key = NameKeyUtf8(path);
            // A section that appears twice, even in different case, is merged into the first,
            // whose spelling stays. The pointer is set anew after push_back, which may move the
            // keys.
            current = FindKey(hive, key);
            if (!current) {
                hive.keys.push_back({path, key, {}});
                current = &hive.keys.back();
            }
            continue;
        }
        if (!current) {
            hive.preamble.push_back(line);
            continue;
        }
        current->entries.push_back(ParseEntry(line));
    }
    return hive;
}

std::string HiveText(const Hive& hive, HKEY root)
{
    std::string text;
    // Written for a hive without a preamble. When the file is read again this line is the
    // preamble, so it does not pile up with further saves.
    if (hive.preamble.empty())
        text += std::string("; Registry stand-in: ") + HiveTitle(root) + "\n";
    for (const auto& line : hive.preamble)
        text += line + "\n";
    for (const auto& key : hive.keys) {
        text += "\n[" + Escaped(key.path, "", false) + "]\n";
        for (const auto& entry : key.entries)
            text += EntryLine(entry) + "\n";
    }
    return text;
}

std::string HivePath(HKEY root)
{
    const char* file = HiveFile(root);
    return file ? RegistryFolder() + "/" + file : std::string();
}

Hive ParseHiveFile(const std::string& path)
{
    try {
        return ParseHive(LoadSystemFile(path));
    } catch (const EInOutError& e) {
        // A root whose file does not exist yet is an empty registry. Other read errors are raised,
        // as treating them as empty would let the next save replace a file that holds data.
        if (e.ErrorCode == ENOENT)
            return {};
        throw ERegistryException("Cannot read the registry: " + e.Message());
    }
}

// The hives as their files hold them, read again only when a file changed.
TFileCache<Hive>& Hives()
{
    static TFileCache<Hive> cache;
    return cache;
}

// The caller must keep the returned pointer for as long as it uses keys or entries of the hive,
// because they live inside it.
std::shared_ptr<const Hive> ReadHive(HKEY root)
{
    const std::string path = HivePath(root);
    if (path.empty())
        return std::make_shared<const Hive>();
    return Hives().Get(path, ParseHiveFile);
}

// A copy to change and save.
Hive LoadHive(HKEY root) { return *ReadHive(root); }

// Call it with g_hiveMutex held since the matching LoadHive. The name goes into the error text and
// nowhere else.
void SaveHive(const Hive& hive, HKEY root, const AnsiString& name)
{
    const std::string path = HivePath(root);
    if (path.empty())
        Fail("Failed to set data for '%s'", name, "no such root key");
    try {
        ForceSystemDirectories(RegistryFolder());
        ReplaceSystemFile(path, HiveText(hive, root));
    } catch (const EInOutError& e) {
        // After a failed save the state of the file is not certain, so the cached hive is dropped
        // before the error is raised.
        Hives().Forget(path);
        Fail("Failed to set data for '%s'", name, e.Message());
    }
    Hives().Put(path, hive);
}

bool KeyExistsIn(const Hive& hive, const WideString& key)
{
    // The root needs no section of its own.
    if (key.empty())
        return true;
    return std::any_of(hive.keys.begin(), hive.keys.end(), [&](const RegKey& k) {
        return k.key == key || IsBelow(k.key, key);
    });
}

// The key's section, created with the spelling of the keys above it that exist already.
RegKey& EnsureKey(Hive& hive, const std::string& path)
{
    // Returns a reference into hive.keys, which holds until another key is added or removed. For
    // an empty path it makes a section "[]", where values of the root itself are kept.
    const WideString key = NameKeyUtf8(path);
    if (RegKey* existing = FindKey(hive, key))
        return *existing;
    const auto parts = PathParts(path);
    std::string spelled;
    // Tries the longest prefix first. With "Software\VKT" present, "SOFTWARE\vkt\New" finds
    // nothing at n = 3, matches at n = 2 and becomes "Software\VKT\New".
    for (size_t n = parts.size(); n > 0; --n) {
        const WideString prefix = NameKeyUtf8(JoinParts(parts, n));
        for (const auto& k : hive.keys) {
            if (k.key != prefix && !IsBelow(k.key, prefix))
                continue;
            // The match may be a deeper section, so its path is cut to the n components that were
            // compared.
            spelled = JoinParts(PathParts(k.path), n);
            break;
        }
        if (!spelled.empty()) {
            for (size_t i = n; i < parts.size(); ++i)
                spelled += "\\" + parts[i];
            break;
        }
    }
    hive.keys.push_back({spelled.empty() ? path : spelled, key, {}});
    return hive.keys.back();
}

// The first entry with the name wins. The result points into hive, and null stands for a missing
// key as well as a missing value.
const RegEntry* FindValue(const Hive& hive, const std::string& path, const AnsiString& name)
{
    const WideString key = NameKeyUtf8(path);
    const WideString valueKey = NameKey(name);
    for (const auto& k : hive.keys) {
        if (k.key != key)
            continue;
        for (const auto& entry : k.entries)
            if (entry.isValue && entry.key == valueKey)
                return &entry;
    }
    return nullptr;
}

TRegDataType DataTypeOf(ValueType type)
{
    switch (type) {
    case ValueType::String: return rdString;
    case ValueType::ExpandString: return rdExpandString;
    case ValueType::Integer: return rdInteger;
    case ValueType::Binary: return rdBinary;
    case ValueType::Unknown: return rdUnknown;
    }
    return rdUnknown;
}

// Sets a value of the key at path, keeping the spelling of a value already there.
void StoreValue(HKEY root, const std::string& path, const AnsiString& name, ValueType type, std::string data,
                Cardinal number)
{
    // The lock spans load, change and save; released in between, another thread's save could be
    // overwritten by this older copy.
    std::lock_guard lock(g_hiveMutex);
    Hive hive = LoadHive(root);
    RegKey& key = EnsureKey(hive, path);
    RegEntry value;
    value.name = AnsiToUtf8(name);
    value.key = NameKey(name);
    value.isValue = true;
    value.type = type;
    value.data = std::move(data);
    value.number = number;
    const auto it = std::find_if(key.entries.begin(), key.entries.end(), [&](const RegEntry& entry) {
        return entry.isValue && entry.key == value.key;
    });
    // The new value takes the old one's place in the list, so its line stays where it was in the
    // file, whatever its type was before.
    if (it != key.entries.end()) {
        value.name = it->name;
        *it = std::move(value);
    } else {
        key.entries.push_back(std::move(value));
    }
    SaveHive(hive, root, name);
}

void FillStrings(TStrings* strings, const std::vector<AnsiString>& lines)
{
    // Callers may pass null, which does nothing.
    if (strings)
        yr_classes::ReplaceLines(*strings, lines);
}

} // namespace

void SetRegistryFolder(const std::string& utf8Folder)
{
    std::lock_guard lock(g_mutex);
    ConfiguredFolder() = utf8Folder;
}

std::string RegistryFolder()
{
    {
        std::lock_guard lock(g_mutex);
        // The folder is copied out while the lock is held, so a SetRegistryFolder call at the same
        // time cannot change the string under the reader.
        if (!ConfiguredFolder().empty())
            return ConfiguredFolder();
    }
    return DataRootUtf8() + "/registry";
}

// ---- TRegistry -------------------------------------------------------------------------------------------------

void TRegistry::SetRootKey(HKEY rootKey)
{
    if (m_rootKey == rootKey)
        return;
    // m_path means something only under the root it was opened in, so changing the root closes the
    // key.
    CloseKey();
    m_rootKey = rootKey;
}

// The full UTF-8 path of key: from the root when it starts with "\", else below the open key.
std::string TRegistry::ResolveKey(const AnsiString& key) const
{
    // Converted before any splitting: in a double-byte code page the second byte of a character
    // can equal "\", which would cut a name in two. An empty key gives the open key itself.
    const std::string utf8 = AnsiToUtf8(key);
    const bool relative = utf8.empty() || utf8.front() != '\\';
    if (relative && m_open && !m_path.empty())
        return NormalisedPath(m_path + "\\" + utf8);
    return NormalisedPath(utf8);
}

// Called once the key is known to exist, so a failed open leaves the key that was open before in
// place.
void TRegistry::ChangeKey(const std::string& path, bool readOnly)
{
    m_open = true;
    m_readOnly = readOnly;
    m_path = path;
    m_currentPath = Utf8ToAnsi(path);
}

// Either write bit is enough. KEY_READ (0x20019) shares no bit with 0x0006, KEY_WRITE (0x20006)
// has both. A key from OpenKeyReadOnly refuses writes even with full access.
bool TRegistry::CanWrite() const { return m_open && !m_readOnly && (m_access & kWriteRights) != 0; }

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate)
{
    const std::string path = ResolveKey(key);
    std::lock_guard lock(g_hiveMutex);
    Hive hive = LoadHive(m_rootKey);
    if (!KeyExistsIn(hive, NameKeyUtf8(path))) {
        // Each of these makes a missing key an ordinary false. The test of the root comes first
        // because SaveHive would raise for a root without a file.
        if (!canCreate || (m_access & kWriteRights) == 0 || !HiveFile(m_rootKey))
            return false;
        EnsureKey(hive, path);
        SaveHive(hive, m_rootKey, key);
    }
    // Without write rights an existing key still opens, but for reading.
    ChangeKey(path, (m_access & kWriteRights) == 0);
    return true;
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key)
{
    const std::string path = ResolveKey(key);
    std::lock_guard lock(g_hiveMutex);
    if (!KeyExistsIn(*ReadHive(m_rootKey), NameKeyUtf8(path)))
        return false;
    ChangeKey(path, true);
    return true;
}

void TRegistry::CloseKey()
{
    m_open = false;
    m_readOnly = false;
    m_path.clear();
    m_currentPath.clear();
}

// Does not open the key. One that exists already counts as success and leaves the file alone,
// while missing rights raise, unlike in OpenKey and DeleteKey, which answer false.
bool TRegistry::CreateKey(const AnsiString& key)
{
    const std::string path = ResolveKey(key);
    if ((m_access & kWriteRights) == 0)
        Fail("Failed to create key %s", key);
    std::lock_guard lock(g_hiveMutex);
    Hive hive = LoadHive(m_rootKey);
    if (KeyExistsIn(hive, NameKeyUtf8(path)))
        return true;
    EnsureKey(hive, path);
    SaveHive(hive, m_rootKey, key);
    return true;
}

bool TRegistry::DeleteKey(const AnsiString& key)
{
    const std::string path = ResolveKey(key);
    const WideString folder = NameKeyUtf8(path);
    // An empty path is the root, which cannot be deleted.
    if (path.empty() || (m_access & kWriteRights) == 0)
        return false;
    std::lock_guard lock(g_hiveMutex);
    Hive hive = LoadHive(m_rootKey);
    if (!KeyExistsIn(hive, folder))
        return false;
    // Removes the sections below along with the key's own; a single one left behind would keep the
    // key in existence.
    std::erase_if(hive.keys, [&](const RegKey& k) { return k.key == folder || IsBelow(k.key, folder); });
    SaveHive(hive, m_rootKey, key);
    return true;
}

bool TRegistry::KeyExists(const AnsiString& key)
{
    const std::string path = ResolveKey(key);
    std::lock_guard lock(g_hiveMutex);
    return KeyExistsIn(*ReadHive(m_rootKey), NameKeyUtf8(path));
}

bool TRegistry::HasSubKeys() { return !KeyNames().empty(); }

bool TRegistry::ValueExists(const AnsiString& name)
{
    if (!m_open)
        return false;
    std::lock_guard lock(g_hiveMutex);
    // The temporary from ReadHive lives until the end of this statement, so the entry may be
    // compared here but must not be kept.
    return FindValue(*ReadHive(m_rootKey), m_path, name) != nullptr;
}

// rdUnknown covers a closed key, a missing value and a value whose data could not be read.
// ValueExists tells the last from the others.
TRegDataType TRegistry::GetDataType(const AnsiString& name)
{
    if (!m_open)
        return rdUnknown;
    std::lock_guard lock(g_hiveMutex);
    const std::shared_ptr<const Hive> held = ReadHive(m_rootKey);
    const Hive& hive = *held;
    const RegEntry* entry = FindValue(hive, m_path, name);
    return entry ? DataTypeOf(entry->type) : rdUnknown;
}

bool TRegistry::DeleteValue(const AnsiString& name)
{
    if (!CanWrite())
        return false;
    std::lock_guard lock(g_hiveMutex);
    Hive hive = LoadHive(m_rootKey);
    // A key that exists only through sections below it has no values, hence nothing to delete.
    RegKey* key = FindKey(hive, NameKeyUtf8(m_path));
    if (!key)
        return false;
    const WideString valueKey = NameKey(name);
    const auto it = std::find_if(key->entries.begin(), key->entries.end(), [&](const RegEntry& entry) {
        return entry.isValue && entry.key == valueKey;
    });
    if (it == key->entries.end())
        return false;
    key->entries.erase(it);
    SaveHive(hive, m_rootKey, name);
    return true;
}

std::vector<AnsiString> TRegistry::ValueNames()
{
    std::vector<AnsiString> names;
    if (!m_open)
        return names;
    std::lock_guard lock(g_hiveMutex);
    Hive hive = LoadHive(m_rootKey);
    const RegKey* key = FindKey(hive, NameKeyUtf8(m_path));
    if (!key)
        return names;
    std::vector<WideString> seen;
    for (const auto& entry : key->entries) {
        // A name written twice in the file is listed once, with the spelling of its first line.
        if (!entry.isValue || std::find(seen.begin(), seen.end(), entry.key) != seen.end())
            continue;
        seen.push_back(entry.key);
        names.push_back(Utf8ToAnsi(entry.name));
    }
    return names;
}

std::vector<AnsiString> TRegistry::KeyNames()
{
    std::vector<std::pair<WideString, std::string>> found;
    if (!m_open)
        return {};
    const WideString folder = NameKeyUtf8(m_path);
    // The number of components in the open path is also the index of the child's name in a longer
    // path. With "Software" open, depth is 1 and the section "Software\VKT\Tarvenor" gives "VKT".
    // IsBelow guarantees that this component exists.
    const size_t depth = PathParts(m_path).size();
    {
        std::lock_guard lock(g_hiveMutex);
        const std::shared_ptr<const Hive> held = ReadHive(m_rootKey);
    const Hive& hive = *held;
        for (const auto& k : hive.keys) {
            if (!IsBelow(k.key, folder))
                continue;
            const std::string child = PathParts(k.path)[depth];
            const WideString childKey = NameKeyUtf8(child);
            // Several sections can share a child, and a child may have no section of its own, so
            // names are collected once, by their comparing form.
            if (std::none_of(found.begin(), found.end(), [&](const auto& f) { return f.first == childKey; }))
                found.emplace_back(childKey, child);
        }
    }
    // Orders by the comparing form, the first of the pair, and the spelling does not affect the
    // order because those forms are unique here.
    std::sort(found.begin(), found.end());
    std::vector<AnsiString> names;
    for (const auto& f : found)
        names.push_back(Utf8ToAnsi(f.second));
    return names;
}

void TRegistry::GetValueNames(TStrings* strings) { FillStrings(strings, ValueNames()); }

void TRegistry::GetKeyNames(TStrings* strings) { FillStrings(strings, KeyNames()); }

AnsiString TRegistry::ReadString(const AnsiString& name)
{
    if (!m_open)
        return {};
    std::lock_guard lock(g_hiveMutex);
    const std::shared_ptr<const Hive> held = ReadHive(m_rootKey);
    const Hive& hive = *held;
    const RegEntry* entry = FindValue(hive, m_path, name);
    // An empty binary value reads as an empty string rather than as a wrong type.
    if (!entry || (entry->type == ValueType::Binary && entry->data.empty()))
        return {};
    if (entry->type != ValueType::String && entry->type != ValueType::ExpandString)
        Fail("Invalid data type for '%s'", name);
    return Utf8ToAnsi(entry->data);
}

Integer TRegistry::ReadInteger(const AnsiString& name)
{
    // There is no number that could stand for "missing", so a closed key raises here where
    // ReadString gives an empty text.
    if (!m_open)
        Fail("Failed to get data for '%s'", name);
    std::lock_guard lock(g_hiveMutex);
    const std::shared_ptr<const Hive> held = ReadHive(m_rootKey);
    const Hive& hive = *held;
    const RegEntry* entry = FindValue(hive, m_path, name);
    if (!entry)
        Fail("Failed to get data for '%s'", name);
    if (entry->type != ValueType::Integer)
        Fail("Invalid data type for '%s'", name);
    return static_cast<Integer>(entry->number);
}

bool TRegistry::ReadBool(const AnsiString& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value)
{
    if (!CanWrite())
        Fail("Failed to set data for '%s'", name);
    StoreValue(m_rootKey, m_path, name, ValueType::String, AnsiToUtf8(value), 0);
}

void TRegistry::WriteExpandString(const AnsiString& name, const AnsiString& value)
{
    if (!CanWrite())
        Fail("Failed to set data for '%s'", name);
    StoreValue(m_rootKey, m_path, name, ValueType::ExpandString, AnsiToUtf8(value), 0);
}

void TRegistry::WriteInteger(const AnsiString& name, Integer value)
{
    if (!CanWrite())
        Fail("Failed to set data for '%s'", name);
    // The cast keeps the bit pattern: -1 is stored as ffffffff, and ReadInteger casts it back to
    // -1.
    StoreValue(m_rootKey, m_path, name, ValueType::Integer, {}, static_cast<Cardinal>(value));
}

void TRegistry::WriteBool(const AnsiString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

const char* const SystemCodePageKey = "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";

Cardinal LoadSystemCodePage()
{
    try {
        TRegistry registry(KEY_READ);
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (registry.OpenKeyReadOnly(SystemCodePageKey) && registry.ValueExists("ACP")) {
            // The value may be a dword or a text. Text that is no number becomes 0, which matches
            // none of the code pages below. A binary value with data makes ReadString raise, and
            // the handler takes that.
            const Integer codePage = registry.GetDataType("ACP") == rdInteger ? registry.ReadInteger("ACP")
                                                                              : StrToIntDef(registry.ReadString("ACP"), 0);
            if (codePage == 936 || codePage == 950 || codePage == 437)
                SetACP(static_cast<Cardinal>(codePage));
        }
    } catch (const Exception&) {
        // An unreadable hive leaves the code page as it is.
    }
    return GetACP();
}
