#include "platform/rtl/PathMap.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/Windows.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unicode/uchar.h>

#include <array>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

std::mutex g_mutex;

std::array<std::string, 26>& ConfiguredRoots()
{
    static std::array<std::string, 26> roots;
    return roots;
}

std::optional<size_t> DriveIndex(char drive)
{
    const unsigned char c = static_cast<unsigned char>(drive);
    if (!std::isalpha(c) || c >= 0x80)
        return std::nullopt;
    return static_cast<size_t>(std::tolower(c) - 'a');
}

bool HasDrive(std::string_view name)
{
    return name.size() >= 2 && name[1] == ':' && DriveIndex(name[0]).has_value();
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Components of a UTF-8 name; "\" is unambiguous here, unlike in double-byte ANSI text.
std::vector<std::string> SplitComponents(std::string_view utf8)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char c : utf8) {
        if (IsSeparator(c)) {
            if (!current.empty())
                parts.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.empty() ? "." : path.c_str(), &st) == 0;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The entry of folder whose name equals name without regard to case; the first in byte order of several.
std::optional<std::string> FindWithoutCase(const std::string& folder, const std::string& name)
{
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir)
        return std::nullopt;
    const WideString key = NameKeyUtf8(name);
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string entryName = entry->d_name;
        if (NameKeyUtf8(entryName) != key)
            continue;
        if (!found || entryName < *found)
            found = entryName;
    }
    return found;
}

// Appends components to base, taking the spelling of existing entries. exact: every component exists as written.
std::string Resolve(std::string path, const std::vector<std::string>& components, bool& exact)
{
    bool exists = Exists(path);
    exact = exists;
    for (const auto& component : components) {
        std::string next = Join(path, component);
        if (exists && component != "." && component != ".." && !Exists(next)) {
            exact = false;
            if (auto found = FindWithoutCase(path, component))
                next = Join(path, *found);
            else
                exists = false;
        }
        path = std::move(next);
    }
    return path;
}

// Names whose every component exists as written. Such a name maps to itself for as long as that path exists (a
// component that exists as written always wins), so one look at the path stands for the walk through its folders.
class TExactNames {
public:
    std::optional<std::string> Find(const std::string& key)
    {
        std::string path;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_names.find(key);
            if (found == m_names.end())
                return std::nullopt;
            path = found->second;
        }
        if (Exists(path))
            return path;
        std::lock_guard lock(m_mutex);
        m_names.erase(key);
        return std::nullopt;
    }

    void Add(const std::string& key, const std::string& path)
    {
        constexpr size_t kMostNames = 4096;
        std::lock_guard lock(m_mutex);
        if (m_names.size() >= kMostNames)
            m_names.clear();
        m_names.emplace(key, path);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::string> m_names;
};

TExactNames& ExactNames()
{
    static TExactNames names;
    return names;
}

std::string ResolveName(const std::string& base, std::string_view rest)
{
    std::string key = base;
    key += '\0';
    key += rest;
    if (std::optional<std::string> known = ExactNames().Find(key))
        return *known;
    bool exact = false;
    std::string path = Resolve(base, SplitComponents(rest), exact);
    if (exact)
        ExactNames().Add(key, path);
    return path;
}

std::string DefaultDriveRoot(size_t index)
{
    return DataRootUtf8() + "/drives/" + static_cast<char>('a' + index);
}

std::string DriveRootAt(size_t index)
{
    {
        std::lock_guard lock(g_mutex);
        if (!ConfiguredRoots()[index].empty())
            return ConfiguredRoots()[index];
    }
    const char letter = static_cast<char>('A' + index);
    const AnsiString fromEnvironment = GetEnvironmentVariable(AnsiString("YR_DRIVE_") + letter);
    if (!fromEnvironment.empty())
        return AnsiToUtf8(fromEnvironment);
    return DefaultDriveRoot(index);
}

// When path is folder or lies inside it: the length of folder without its trailing "/".
std::optional<size_t> InsideLength(const std::string& path, std::string_view folder)
{
    while (!folder.empty() && folder.back() == '/')
        folder.remove_suffix(1);
    if (path.compare(0, folder.size(), folder) != 0)
        return std::nullopt;
    if (path.size() > folder.size() && path[folder.size()] != '/')
        return std::nullopt;
    return folder.size();
}

void UpperUnits(WideString& text)
{
    for (auto& unit : text) {
        const UChar32 upper = u_toupper(unit);
        if (upper <= 0xFFFF)
            unit = static_cast<char16_t>(upper);
    }
}

AnsiString Backslashed(AnsiString text)
{
    // "/" is never a trail byte of the double-byte code pages, so a byte-wise replacement is safe.
    for (char& c : text)
        if (c == '/')
            c = '\\';
    return text;
}

} // namespace

std::string MapPath(const AnsiString& fileName)
{
    if (fileName.empty())
        return {};
    const std::string utf8 = AnsiToUtf8(fileName);
    std::string base;
    std::string_view rest = utf8;
    if (HasDrive(utf8)) {
        base = DriveRoot(utf8[0]);
        rest.remove_prefix(2);
    } else if (IsSeparator(utf8.front())) {
        base = "/";
    }
    std::string mapped = ResolveName(base, rest);
    if (mapped.empty())
        return ".";
    if (IsSeparator(utf8.back()) && mapped.back() != '/')
        mapped += '/';
    return mapped;
}

AnsiString ToWindowsPath(const AnsiString& fileName)
{
    if (fileName.empty() || HasDrive(fileName))
        return Backslashed(fileName);
    const std::string utf8 = AnsiToUtf8(fileName);
    std::optional<size_t> best;
    size_t bestLength = 0;
    for (size_t i = 0; i < 26; ++i) {
        const auto length = InsideLength(utf8, DriveRootAt(i));
        if (length && (!best || *length > bestLength)) {
            best = i;
            bestLength = *length;
        }
    }
    if (!best || utf8.front() != '/')
        return Backslashed(fileName);
    const std::string rest = utf8.substr(bestLength);
    const AnsiString drive = AnsiString(1, static_cast<char>('A' + *best)) + ":";
    return Backslashed(drive + (rest.empty() ? "/" : Utf8ToAnsi(rest)));
}

std::string DriveRoot(char drive)
{
    const auto index = DriveIndex(drive);
    if (!index)
        return {};
    return DriveRootAt(*index);
}

void SetDriveRoot(char drive, const std::string& utf8Folder)
{
    const auto index = DriveIndex(drive);
    if (!index)
        return;
    std::lock_guard lock(g_mutex);
    ConfiguredRoots()[*index] = utf8Folder;
}

void ResetDriveRoots()
{
    std::lock_guard lock(g_mutex);
    ConfiguredRoots() = {};
}

WideString NameKey(std::string_view ansiName)
{
    WideString key = MultiByteToWide(CP_ACP, ansiName);
    UpperUnits(key);
    return key;
}

WideString NameKeyUtf8(std::string_view utf8Name)
{
    WideString key = Utf8ToWide(utf8Name);
    UpperUnits(key);
    return key;
}

bool SameName(std::string_view ansiA, std::string_view ansiB)
{
    if (ansiA == ansiB)
        return true;
    return NameKey(ansiA) == NameKey(ansiB);
}

AnsiString FromSystemPath(const std::string& utf8Path) { return Utf8ToAnsi(utf8Path); }
