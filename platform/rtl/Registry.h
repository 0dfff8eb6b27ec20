// The registry, standing in for the Windows one: one text file per root key under the registry folder
// (<data root>/registry unless SetRegistryFolder says otherwise): HKLM.reg, HKCU.reg, HKCR.reg, HKU.reg.
//
// File format (UTF-8; the registry holds text independent of the ANSI code page):
//   ; comment
//   [Software\VKT\Tarvenor]                 a key, by its full path under the root
//   ClientPath=sz:"C:\VKT\Client\"          a string: everything between the first and the last quote
//   Patch=expand_sz:"%SystemRoot%\x"        a string with environment references (kept, not expanded)
//   Note=sz:hex:61,0d,0a,62                 a string holding control characters, as its UTF-8 bytes
//   UseKBIG5=dword:00000001                 a 32-bit number in hexadecimal
//   Data=hex:01,ff,20                       bytes
//   @=sz:"..."                              the key's default (unnamed) value
// In value names and key paths "%" and control characters, and "=" or a leading ";", "[", "@" or blank in a
// name, are written %XX (hexadecimal). A key exists when its section or a section below it exists. Lines the
// reader does not understand are kept as they are.
//
// Every change is written to the file at once (a new copy renamed over the old one); every read reads the
// file, so processes sharing a data root see each other's changes as they would on Windows.
#pragma once

#include "platform/rtl/SysUtils.h"

#include <string>
#include <vector>

class TStrings;

using HKEY = Cardinal;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;

constexpr Cardinal KEY_READ = 0x20019;
constexpr Cardinal KEY_WRITE = 0x20006;
constexpr Cardinal KEY_ALL_ACCESS = 0xF003F;

YR_DECLARE_EXCEPTION(ERegistryException, Exception);

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// The folder of the hive files (UTF-8 Linux path); empty: <data root>/registry.
void SetRegistryFolder(const std::string& utf8Folder);
std::string RegistryFolder();

class TRegistry {
public:
    TRegistry() = default;
    explicit TRegistry(Cardinal access) : m_access(access) {}
    ~TRegistry() { CloseKey(); }
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return m_rootKey; }
    void SetRootKey(HKEY rootKey);
    // Non-zero while a key is open.
    HKEY CurrentKey() const { return m_open ? m_rootKey : 0; }
    const AnsiString& CurrentPath() const { return m_currentPath; }
    Cardinal Access() const { return m_access; }
    void SetAccess(Cardinal access) { m_access = access; }
    // Kept for the class library's callers; changes are always on disk when a call returns.
    bool LazyWrite() const { return m_lazyWrite; }
    void SetLazyWrite(bool lazyWrite) { m_lazyWrite = lazyWrite; }

    // A key starting with "\" is taken from the root, any other below the open key. Case does not matter.
    bool OpenKey(const AnsiString& key, bool canCreate);
    bool OpenKeyReadOnly(const AnsiString& key);
    void CloseKey();
    bool CreateKey(const AnsiString& key);
    bool DeleteKey(const AnsiString& key); // with every key below it
    bool KeyExists(const AnsiString& key);
    bool HasSubKeys();

    bool ValueExists(const AnsiString& name);
    TRegDataType GetDataType(const AnsiString& name);
    bool DeleteValue(const AnsiString& name);
    void GetValueNames(TStrings* strings);
    void GetKeyNames(TStrings* strings);
    std::vector<AnsiString> ValueNames();
    std::vector<AnsiString> KeyNames(); // sorted without regard to case, as Windows lists them

    // ReadString gives "" for a missing value; a value of another type raises "Invalid data type for 'x'".
    AnsiString ReadString(const AnsiString& name);
    void WriteString(const AnsiString& name, const AnsiString& value);
    void WriteExpandString(const AnsiString& name, const AnsiString& value);
    // ReadInteger raises for a missing value ("Failed to get data for 'x'") and for another type.
    Integer ReadInteger(const AnsiString& name);
    void WriteInteger(const AnsiString& name, Integer value);
    bool ReadBool(const AnsiString& name);
    void WriteBool(const AnsiString& name, bool value);

private:
    std::string ResolveKey(const AnsiString& key) const;
    void ChangeKey(const std::string& path, bool readOnly);
    bool CanWrite() const;

    HKEY m_rootKey = HKEY_CURRENT_USER;
    Cardinal m_access = KEY_ALL_ACCESS;
    bool m_lazyWrite = true;
    bool m_open = false;
    bool m_readOnly = false;
    std::string m_path;       // UTF-8, as the hive file holds it
    AnsiString m_currentPath; // the same in the ANSI code page
};

// Where Windows keeps the system's code pages: the value "ACP" (text, "936") of this key under HKLM.
extern const char* const SystemCodePageKey;
// Makes the ANSI code page the one the data root's registry names for the system (936, 950 or 437); a missing
// value, or one naming another code page, leaves it as it is. Never raises. Answers the code page in force.
Cardinal LoadSystemCodePage();
