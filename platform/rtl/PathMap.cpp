#include "platform/rtl/PathMap.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/FileCache.h"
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

// Where a walk left the existing folders: the last folder it reached, as it was before it was searched.
struct TMissingFrom {
    std::string Folder;
    TFileStamp Stamp;
};

// Appends components to base, taking the spelling of existing entries. exact: every component exists as written.
// missingFrom: set when every component exists as written up to one that the folder holds in no spelling.
std::string Resolve(std::string path, const std::vector<std::string>& components, bool& exact,
                    std::optional<TMissingFrom>& missingFrom)
{
    bool exists = Exists(path);
    exact = exists;
    for (const auto& component : components) {
        std::string next = Join(path, component);
        if (exists && component != "." && component != ".." && !Exists(next)) {
            const bool exactSoFar = exact;
            exact = false;
            const std::string folder = path.empty() ? "." : path;
            const TFileStamp stamp = exactSoFar ? FileStampOf(folder) : TFileStamp{};
            if (auto found = FindWithoutCase(path, component)) {
                next = Join(path, *found);
            } else {
                exists = false;
                if (exactSoFar)
                    missingFrom = TMissingFrom{folder, stamp};
            }
        }
        path = std::move(next);
    }
    return path;
}

// Names resolved before, each with what keeps its answer: a name whose every component exists as written maps to
// itself for as long as that path exists (a component that exists as written always wins), so one look at the path
// stands for the walk through its folders; a name that leaves the existing folders at a component that is there in
// no spelling maps to the same path for as long as the folder it left from is unchanged (the same folder at that
// path, no entry added, removed or renamed since).
class TKnownNames {
public:
    // The path of a name resolved before while its answer holds; with info, what stat says of that path.
    std::optional<std::string> Find(const std::string& key, struct stat* info, bool& exists)
    {
        Entry entry;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_names.find(key);
            if (found == m_names.end())
                return std::nullopt;
            entry = found->second;
        }
        if (Holds(entry, info, exists))
            return entry.Path;
        std::lock_guard lock(m_mutex);
        m_names.erase(key);
        return std::nullopt;
    }

    void Add(const std::string& key, const std::string& path, std::optional<TMissingFrom> missingFrom)
    {
        constexpr size_t kMostNames = 4096;
        std::lock_guard lock(m_mutex);
        if (m_names.size() >= kMostNames)
            m_names.clear();
        m_names.insert_or_assign(key, Entry{path, std::move(missingFrom)});
    }

private:
    struct Entry {
        std::string Path;
        std::optional<TMissingFrom> MissingFrom;
    };

    static bool Holds(const Entry& entry, struct stat* info, bool& exists)
    {
        exists = false;
        if (entry.MissingFrom)
            return FileStampOf(entry.MissingFrom->Folder) == entry.MissingFrom->Stamp;
        if (info && ::stat(entry.Path.c_str(), info) == 0) {
            exists = true;
            return true;
        }
        return Exists(entry.Path); // a link to nothing exists as written too
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_names;
};

TKnownNames& KnownNames()
{
    static TKnownNames names;
    return names;
}

std::string ResolveName(const std::string& base, std::string_view rest, struct stat* info, bool& exists)
{
    std::string key = base;
    key += '\0';
    key += rest;
    if (std::optional<std::string> known = KnownNames().Find(key, info, exists))
        return *known;
    bool exact = false;
    std::optional<TMissingFrom> missingFrom;
    std::string path = Resolve(base, SplitComponents(rest), exact, missingFrom);
    if (exact)
        KnownNames().Add(key, path, std::nullopt);
    else if (missingFrom && missingFrom->Stamp.Exists && !ChangedLately(missingFrom->Stamp))
        KnownNames().Add(key, path, std::move(missingFrom));
    exists = info && ::stat(path.empty() ? "." : path.c_str(), info) == 0;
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

namespace {

std::string MapPathWith(const AnsiString& fileName, struct stat* info, bool& exists)
{
    exists = false;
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
    std::string mapped = ResolveName(base, rest, info, exists);
    if (mapped.empty())
        return ".";
    if (IsSeparator(utf8.back()) && mapped.back() != '/')
        mapped += '/';
    return mapped;
}

} // namespace

std::string MapPath(const AnsiString& fileName)
{
    bool exists = false;
    return MapPathWith(fileName, nullptr, exists);
}

std::string MapPathAndStat(const AnsiString& fileName, struct stat& info, bool& exists)
{
    std::string mapped = MapPathWith(fileName, &info, exists);
    if (!exists || mapped.empty() || mapped.back() != '/' || S_ISDIR(info.st_mode))
        return mapped;
    exists = ::stat(mapped.c_str(), &info) == 0; // "file/" names no folder: as stat answers for the full name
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
