#include "platform/rtl/Environment.h"

#include "platform/rtl/PathMap.h"
#include "platform/rtl/Windows.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct Overrides {
    std::string dataRoot;
    AnsiString moduleFileName;
    AnsiString programFileName;
    std::optional<AnsiString> userName;
    std::optional<AnsiString> computerName;
    std::optional<AnsiString> tempPath;
    std::map<AnsiString, std::optional<AnsiString>> variables;
};

std::mutex g_mutex;

Overrides& State()
{
    static Overrides state;
    return state;
}

// The real environment in UTF-8, or nothing.
std::optional<std::string> SystemVariable(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::optional<AnsiString> Variable(const AnsiString& name)
{
    {
        std::lock_guard lock(g_mutex);
        const auto& vars = State().variables;
        if (const auto it = vars.find(name); it != vars.end())
            return it->second;
    }
    if (auto value = SystemVariable(AnsiToUtf8(name)))
        return Utf8ToAnsi(*value);
    return std::nullopt;
}

// Variables the path service reads in UTF-8 (folders), honouring the overlay.
std::string VariableUtf8(const char* name)
{
    if (auto value = Variable(name))
        return AnsiToUtf8(*value);
    return {};
}

std::string HomeFolder()
{
    std::string home = VariableUtf8("HOME");
    if (!home.empty())
        return home;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

std::string RealPath(const char* path)
{
    char buffer[PATH_MAX];
    if (realpath(path, buffer))
        return buffer;
    return path;
}

std::string ExecutablePath()
{
    std::vector<char> buffer(PATH_MAX);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}

link_map* MainProgramMap()
{
    void* self = dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
    if (!self)
        return nullptr;
    link_map* map = nullptr;
    if (dlinfo(self, RTLD_DI_LINKMAP, &map) != 0)
        map = nullptr;
    dlclose(self);
    return map;
}

// A loaded object's file: the main program has no name of its own in the loader's list.
AnsiString ObjectFileName(const link_map* map)
{
    if (!map || !map->l_name || !*map->l_name || map == MainProgramMap())
        return ProgramFileName();
    return Utf8ToAnsi(RealPath(map->l_name));
}

} // namespace

void SetDataRoot(const std::string& utf8Folder)
{
    std::lock_guard lock(g_mutex);
    State().dataRoot = utf8Folder;
}

// A relative root would move with the current folder; it is taken against the folder at the time of asking.
std::string Absolute(std::string folder)
{
    if (folder.front() == '/')
        return folder;
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer))
        return folder;
    return std::string(buffer) + "/" + folder;
}

std::string DataRootUtf8()
{
    std::string root;
    {
        std::lock_guard lock(g_mutex);
        root = State().dataRoot;
    }
    if (root.empty())
        root = VariableUtf8("YR_DATA_ROOT");
    if (!root.empty())
        return Absolute(std::move(root));
    if (std::string xdg = VariableUtf8("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/')
        return xdg + "/yruk27c";
    return HomeFolder() + "/.local/share/yruk27c";
}

AnsiString DataRoot() { return Utf8ToAnsi(DataRootUtf8()); }

AnsiString GetModuleFileNameOf(const void* address)
{
    {
        std::lock_guard lock(g_mutex);
        if (!State().moduleFileName.empty())
            return State().moduleFileName;
    }
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP))
        return {};
    return ObjectFileName(map);
}

AnsiString GetModuleFileName(void* moduleHandle)
{
    {
        std::lock_guard lock(g_mutex);
        if (!State().moduleFileName.empty())
            return State().moduleFileName;
    }
    if (!moduleHandle)
        return ProgramFileName();
    link_map* map = nullptr;
    if (dlinfo(moduleHandle, RTLD_DI_LINKMAP, &map) != 0)
        return {};
    return ObjectFileName(map);
}

void SetModuleFileNameOverride(const AnsiString& fileName)
{
    std::lock_guard lock(g_mutex);
    State().moduleFileName = fileName;
}

AnsiString ProgramFileName()
{
    {
        std::lock_guard lock(g_mutex);
        if (!State().programFileName.empty())
            return State().programFileName;
    }
    return Utf8ToAnsi(ExecutablePath());
}

void SetProgramFileName(const AnsiString& fileName)
{
    std::lock_guard lock(g_mutex);
    State().programFileName = fileName;
}

namespace {

// The effective user's account name, looked up once per user id: the look-up reads the user database each time.
std::optional<AnsiString> AccountName()
{
    static std::mutex lock;
    static uid_t known = uid_t(-1);
    static std::optional<AnsiString> name;
    const uid_t uid = geteuid();
    std::lock_guard guard(lock);
    if (uid == known)
        return name;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    name.reset();
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        name = Utf8ToAnsi(found->pw_name);
    known = uid;
    return name;
}

} // namespace

AnsiString GetUserName()
{
    {
        std::lock_guard lock(g_mutex);
        if (State().userName)
            return *State().userName;
    }
    if (std::optional<AnsiString> account = AccountName())
        return *account;
    if (auto user = Variable("USER"))
        return *user;
    return {};
}

void SetUserName(const AnsiString& name)
{
    std::lock_guard lock(g_mutex);
    State().userName = name;
}

AnsiString GetComputerName()
{
    {
        std::lock_guard lock(g_mutex);
        if (State().computerName)
            return *State().computerName;
    }
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return Utf8ToAnsi(buffer);
}

void SetComputerName(const AnsiString& name)
{
    std::lock_guard lock(g_mutex);
    State().computerName = name;
}

AnsiString GetTempPath()
{
    AnsiString folder;
    {
        std::lock_guard lock(g_mutex);
        if (State().tempPath)
            folder = *State().tempPath;
    }
    if (folder.empty())
        folder = Variable("TMPDIR").value_or("");
    if (folder.empty())
        folder = "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

void SetTempPath(const AnsiString& folder)
{
    std::lock_guard lock(g_mutex);
    State().tempPath = folder;
}

AnsiString GetEnvironmentVariable(const AnsiString& name) { return Variable(name).value_or(""); }

bool EnvironmentVariableExists(const AnsiString& name) { return Variable(name).has_value(); }

void SetEnvironmentVariable(const AnsiString& name, std::optional<AnsiString> value)
{
    std::lock_guard lock(g_mutex);
    State().variables[name] = std::move(value);
}

void ResetEnvironment()
{
    {
        std::lock_guard lock(g_mutex);
        State() = Overrides{};
    }
    ResetDriveRoots();
}
