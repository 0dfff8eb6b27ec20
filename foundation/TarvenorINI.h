// The launcher's settings: the installation folders from the registry key HKEY_LOCAL_MACHINE
// "Software\VKT\Tarvenor" and the client and server settings files ("TarvenorC.ini", "TarvenorS.ini").
// Each object loads everything in its constructor and keeps no link to the registry or the files; callers
// create one, read its fields and free it. Nothing here writes the registry or the settings files. What a load
// found is kept for the process and taken again while the registry hive and the settings file are unchanged.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Variants.h"

#include <memory>

extern const char* const LauncherRegistryKey; // "Software\VKT\Tarvenor"

// Makes a settings object without loading it.
struct TSettingsUnread {};

// Client settings: application-server list, folders, code pages and conversion kinds.
class TTarvenorIniC : public TObject {
    DECLARE_CLASS(TTarvenorIniC, TObject)
public:
    TTarvenorIniC();
    explicit TTarvenorIniC(TSettingsUnread);
    ~TTarvenorIniC() override;

    // True when everything was read; ErrorCode tells a missing key ("E;000015") or server list ("E;000016").
    bool LoadSettings();

    AnsiString ClientPath;
    AnsiString ProfilePath;
    AnsiString ProfileType;
    AnsiString UserName;
    AnsiString UICodePage;
    AnsiString DBCodePage;
    AnsiString SysCodePage;
    Byte UIConvertKind = 0;
    Byte DBConvertKind = 0;
    bool SupportCallBack = false;
    AnsiString IniFileName;
    Variant ServerList; // [0, i] address, [1, i] port
    AnsiString ErrorCode;
    AnsiString LangType;
    std::unique_ptr<TStringList> WorkDLLPaths;
    AnsiString ProductVersion;
    AnsiString CreateGifBeforeSendOQ;
    AnsiString AutoCheckNewMsg;
    AnsiString CheckInterval;
    AnsiString PopupMsg;
    AnsiString LoginCheck;
    // The parameters of a start outside the host (user, company, company database); empty when not set.
    AnsiString StandAloneUserID;
    AnsiString StandAloneCompanyID;
    AnsiString StandAloneDatabase;

private:
    void ReadFile();
    void BuildServerList(AnsiString addresses, Integer port);
};

// Server settings: the same code-page information and the server's database settings.
class TTarvenorIniS : public TObject {
    DECLARE_CLASS(TTarvenorIniS, TObject)
public:
    TTarvenorIniS();
    explicit TTarvenorIniS(TSettingsUnread);
    ~TTarvenorIniS() override;

    bool LoadSettings();

    AnsiString ServerPath;
    AnsiString ProfilePath;
    AnsiString ProfileType;
    AnsiString UserName;
    AnsiString UICodePage;
    AnsiString DBCodePage;
    AnsiString SysCodePage;
    Byte UIConvertKind = 0;
    Byte DBConvertKind = 0;
    bool SupportCallBack = false;
    AnsiString IniFileName;
    // [0..3, 0..7]: row 0 main database, 1 temporary database, 2 password-control service, 3 B2B database.
    // Cells [0, 2] and [1, 2] hold decoded passwords: never log or show them.
    Variant DBESettings;
    AnsiString ErrorCode;
    std::unique_ptr<TStringList> WorkDLLPaths;
    AnsiString ProductVersion;
    Byte DatabaseKind = 0; // 1 ORACLE, 2 DB2, else 0
    AnsiString SystemControlAddress;
    AnsiString OtherSystemControlAddress;

private:
    void ReadFile();
};

// The settings a new object would load now, for readers of a few fields: shared, not copied, while the registry
// hive and the settings file are unchanged.
std::shared_ptr<const TTarvenorIniC> SharedClientSettings();
std::shared_ptr<const TTarvenorIniS> SharedServerSettings();

// Path unchanged when it starts with a drive or a network share; else Base + Path without one leading "\".
AnsiString ExpandRelativePath(const AnsiString& Path, const AnsiString& Base);

// The stored form of a database password: two lower-case hexadecimal digits per character, each byte rotated
// by its position first. An empty password is stored as the encoding of a marker text.
AnsiString EncodeSQLSa(const AnsiString& Password);
// The password of a stored text. A text that is not hexadecimal gives "VK_Say_Password_Error" and an
// exception report that holds no part of the password.
AnsiString DecodeSQLSa(const AnsiString& Text);
