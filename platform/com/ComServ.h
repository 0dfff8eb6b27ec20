// The class registry: which code makes the object of a ProgID, as the system's registry does on Windows.
//
// Classes come from two places, searched in this order, ProgIDs and class ids compared without regard to case:
//   1. factories registered in this process (RegisterAutoClass, or a static TAutoObjectFactory);
//   2. the class-registry file <data root>/ClassRegistry.ini, which names shared libraries, so that any
//      process sharing the data root (a stand-alone run, the host, the server daemon) finds the same classes:
//          [WiqIS01S.Class1]
//          ClassID={D6A2C5B0-1E0B-4E48-9B7A-2C6F0E3A4B11}
//          Library=/opt/yruk27c/lib/libappserver.so
//          Entry=DllGetAutoObject
//      Library must be an absolute path (a relative one would let the current folder choose the code that
//      runs); Entry defaults to "DllGetAutoObject". A library stays loaded for the life of the process.
//
// The entry is `extern "C" IDispatch* Entry(const char* progID)`: a new object for the ProgID as the
// registry spells it, with one reference that the caller takes over (AddRefForCaller), or null when the
// library has no such class.
#pragma once

#include "platform/com/ComObj.h"

#include <functional>
#include <string>
#include <vector>

using TAutoFactory = std::function<DispatchPtr()>;
using TDllGetAutoObject = IDispatch* (*)(const char* progID);
constexpr const char* DefaultAutoObjectEntry = "DllGetAutoObject";

// A class as the registry knows it.
struct TAutoClassInfo {
    AnsiString ProgID;
    AnsiString ClassID;       // "{...}", may be empty
    std::string Library;      // absolute path of the server library; empty for a class of this process
    AnsiString Entry;         // the library's entry symbol
};

// In-process classes. Registering a ProgID again replaces its factory.
void RegisterAutoClass(const AnsiString& progID, const AnsiString& classID, TAutoFactory factory);
void UnregisterAutoClass(const AnsiString& progID);

// Registers a class for as long as this object lives: a static one in the server's .cpp registers it when
// the program or library loads.
class TAutoObjectFactory {
public:
    TAutoObjectFactory(AnsiString progID, AnsiString classID, TAutoFactory factory);
    ~TAutoObjectFactory();
    TAutoObjectFactory(const TAutoObjectFactory&) = delete;
    TAutoObjectFactory& operator=(const TAutoObjectFactory&) = delete;

    const AnsiString& ProgID() const { return m_progID; }

private:
    AnsiString m_progID;
};

// The class-registry file (UTF-8 Linux path) under the current data root.
std::string ClassRegistryFile();
// Adds or replaces a library class in the file. EOleSysError for a library path that is not absolute.
void RegisterClassLibrary(const AnsiString& progID, const AnsiString& classID, const std::string& library,
                          const AnsiString& entry = DefaultAutoObjectEntry);
void UnregisterClassLibrary(const AnsiString& progID);

// The class of a ProgID or "{class id}"; false when neither this process nor the file knows it.
bool FindAutoClass(const AnsiString& className, TAutoClassInfo& info);
// The ProgID of a class id and back; empty when unknown.
AnsiString ClassIDToProgID(const AnsiString& classID);
AnsiString ProgIDToClassID(const AnsiString& progID);

// A new object of the class; EOleSysError "Invalid class string" when the class is unknown, and a readable
// error when its library cannot be loaded or has no such entry.
DispatchPtr CreateAutoObject(const AnsiString& className);

// The raw pointer a library entry returns, carrying one reference for the caller.
inline IDispatch* AddRefForCaller(const DispatchPtr& object)
{
    if (object)
        object->AddRef();
    return object.Get();
}
