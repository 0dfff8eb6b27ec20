#include "platform/com/ComServ.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Windows.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace {

struct InProcessClass {
    AnsiString ProgID;
    AnsiString ClassID;
    TAutoFactory Factory;
};

struct Registry {
    std::mutex Lock;
    std::map<AnsiString, InProcessClass> Classes; // keyed by the upper-cased ProgID
    std::map<std::string, void*> Libraries;       // loaded server libraries by path
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

bool IsClassID(const AnsiString& name) { return !name.empty() && name.front() == '{'; }

AnsiString RegistryFileAnsi() { return DataRoot() + "/ClassRegistry.ini"; }

bool FindInProcess(const AnsiString& className, InProcessClass& found)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    if (!IsClassID(className)) {
        const auto it = registry.Classes.find(UpperCase(className));
        if (it == registry.Classes.end())
            return false;
        found = it->second;
        return true;
    }
    for (const auto& [key, cls] : registry.Classes) {
        if (SameText(cls.ClassID, className)) {
            found = cls;
            return true;
        }
    }
    return false;
}

bool FindInFile(const AnsiString& className, TAutoClassInfo& info)
{
    // A registry that is there but cannot be read is reported as such (its Linux path and the cause), not as a
    // class it does not name.
    if (::access(ClassRegistryFile().c_str(), F_OK) == 0)
        LoadSystemFile(ClassRegistryFile());
    TMemIniFile file(RegistryFileAnsi());
    AnsiString section;
    for (const AnsiString& name : file.SectionNames()) {
        const bool match = IsClassID(className) ? SameText(file.ReadString(name, "ClassID", ""), className)
                                                : SameText(name, className);
        if (match) {
            section = name;
            break;
        }
    }
    if (section.empty())
        return false;
    info.ProgID = section;
    info.ClassID = file.ReadString(section, "ClassID", "");
    info.Library = AnsiToUtf8(file.ReadString(section, "Library", ""));
    info.Entry = file.ReadString(section, "Entry", DefaultAutoObjectEntry);
    return true;
}

void CheckLibraryPath(const std::string& library)
{
    if (library.empty() || library.front() != '/')
        throw EOleSysError(Format("The class library \"%s\" is not named by an absolute path", {library}),
                           CO_E_DLLNOTFOUND);
}

void* LoadServerLibrary(const std::string& library)
{
    CheckLibraryPath(library);
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    if (const auto it = registry.Libraries.find(library); it != registry.Libraries.end())
        return it->second;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw EOleSysError(Format("Cannot load the class library \"%s\": %s", {library, AnsiString(why ? why : "")}),
                           CO_E_DLLNOTFOUND);
    }
    registry.Libraries.emplace(library, handle);
    return handle;
}

DispatchPtr CreateFromLibrary(const TAutoClassInfo& info)
{
    void* handle = LoadServerLibrary(info.Library);
    auto entry = reinterpret_cast<TDllGetAutoObject>(dlsym(handle, info.Entry.c_str()));
    if (!entry)
        throw EOleSysError(Format("The class library \"%s\" has no entry \"%s\"", {info.Library, info.Entry}),
                           CO_E_ERRORINDLL);
    IDispatch* raw = entry(info.ProgID.c_str());
    if (!raw)
        throw EOleSysError(Format("The class library \"%s\" does not make \"%s\"", {info.Library, info.ProgID}),
                           REGDB_E_CLASSNOTREG);
    DispatchPtr object(raw);
    raw->Release(); // the entry's reference now belongs to object
    return object;
}

} // namespace

void RegisterAutoClass(const AnsiString& progID, const AnsiString& classID, TAutoFactory factory)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    registry.Classes[UpperCase(progID)] = InProcessClass{progID, classID, std::move(factory)};
}

void UnregisterAutoClass(const AnsiString& progID)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    registry.Classes.erase(UpperCase(progID));
}

TAutoObjectFactory::TAutoObjectFactory(AnsiString progID, AnsiString classID, TAutoFactory factory)
    : m_progID(std::move(progID))
{
    RegisterAutoClass(m_progID, classID, std::move(factory));
}

TAutoObjectFactory::~TAutoObjectFactory() { UnregisterAutoClass(m_progID); }

std::string ClassRegistryFile() { return DataRootUtf8() + "/ClassRegistry.ini"; }

void RegisterClassLibrary(const AnsiString& progID, const AnsiString& classID, const std::string& library,
                          const AnsiString& entry)
{
    CheckLibraryPath(library);
    const AnsiString ansiLibrary = Utf8ToAnsi(library);
    if (AnsiToUtf8(ansiLibrary) != library)
        throw EOleSysError(Format("The class library path \"%s\" cannot be written in the ANSI code page",
                                  {ansiLibrary}),
                           CO_E_DLLNOTFOUND);
    TMemIniFile file(RegistryFileAnsi());
    file.EraseSection(progID);
    file.WriteString(progID, "ClassID", classID);
    file.WriteString(progID, "Library", ansiLibrary);
    file.WriteString(progID, "Entry", entry);
    file.UpdateFile();
}

void UnregisterClassLibrary(const AnsiString& progID)
{
    TMemIniFile file(RegistryFileAnsi());
    file.EraseSection(progID);
    file.UpdateFile();
}

bool FindAutoClass(const AnsiString& className, TAutoClassInfo& info)
{
    InProcessClass cls;
    if (FindInProcess(className, cls)) {
        info = TAutoClassInfo{cls.ProgID, cls.ClassID, {}, {}};
        return true;
    }
    return FindInFile(className, info);
}

AnsiString ClassIDToProgID(const AnsiString& classID)
{
    TAutoClassInfo info;
    return IsClassID(classID) && FindAutoClass(classID, info) ? info.ProgID : AnsiString();
}

AnsiString ProgIDToClassID(const AnsiString& progID)
{
    TAutoClassInfo info;
    return !IsClassID(progID) && FindAutoClass(progID, info) ? info.ClassID : AnsiString();
}

DispatchPtr CreateAutoObject(const AnsiString& className)
{
    InProcessClass cls;
    if (FindInProcess(className, cls)) {
        DispatchPtr object = cls.Factory();
        if (!object)
            throw EOleSysError(Format("The class \"%s\" made no object", {cls.ProgID}), REGDB_E_CLASSNOTREG);
        return object;
    }
    TAutoClassInfo info;
    if (!FindInFile(className, info))
        throw EOleSysError(Format("Invalid class string \"%s\"", {className}), CO_E_CLASSSTRING);
    return CreateFromLibrary(info);
}
