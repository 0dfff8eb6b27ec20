#include "foundation/TarvenorINI.h"

#include "foundation/libLogs.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileCache.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

const char* const LauncherRegistryKey = "Software\\VKT\\Tarvenor";

namespace {

const char* const kEmptyPasswordMarker = "EE_Jwu_LyRwgzOzhu_XrwVeaqLhteThZrwos";
const char* const kPasswordError = "VK_Say_Password_Error";
constexpr std::size_t kLogonNameBuffer = 32;

AnsiString SystemCodePageLabel()
{
    const Cardinal acp = GetACP();
    if (acp == 936 || acp == 950)
        return IntToStr(acp);
    return "437";
}

Byte UIKind(const AnsiString& ui, const AnsiString& sys)
{
    if (ui == "950")
        return 2;
    if (ui == "936" && sys == "950")
        return 4;
    return 0;
}

Byte DBKind(const AnsiString& ui, const AnsiString& db)
{
    if (ui == "950" && db == "936")
        return 2;
    if (ui == "936" && db == "950")
        return 1;
    return 0;
}

bool IsYes(const AnsiString& value)
{
    const AnsiString upper = UpperCase(value);
    return upper == "1" || upper == "Y" || upper == "YES" || upper == "TRUE";
}

AnsiString WithBackslash(const AnsiString& folder)
{
    if (!folder.empty() && folder.back() == '\\')
        return folder;
    return folder + "\\";
}

// The launcher key's values; false when the key cannot be opened.
bool ReadLauncherKey(const AnsiString& pathValue, AnsiString& path, AnsiString& profileType)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(LauncherRegistryKey))
        return false;
    path = reg.ReadString(pathValue);
    profileType = reg.ReadString("ProfileType");
    reg.CloseKey();
    return true;
}

// Per-user profiles put the file in Profile\<logon name>\ below the installation folder; without that file the
// installation folder's own file is used.
void ApplyProfileRule(const AnsiString& installPath, const AnsiString& profileType, const char* fileName,
                      AnsiString& profilePath, AnsiString& userName, AnsiString& iniFileName)
{
    profilePath = installPath;
    if (!profileType.empty() && profileType != "0") {
        AnsiString name = GetUserName();
        if (name.size() > kLogonNameBuffer)
            name.resize(kLogonNameBuffer);
        profilePath = installPath + "Profile\\" + name + "\\";
        userName = name;
    }
    iniFileName = profilePath + fileName;
    if (!FileExists(iniFileName)) {
        profilePath = installPath;
        iniFileName = installPath + fileName;
    }
}

AnsiString Unquoted(const AnsiString& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The "name=value" lines of a section as the file holds them, each line with its own value (the profile
// routines give every line of a repeated name the first one's value). Same rules as the ini reader: the first
// of two equal sections counts, comments and blank lines are skipped, names and values are trimmed.
// The settings files' text, read again only when a file changed; a missing file reads as empty.
TFileCache<AnsiString>& SettingsTexts()
{
    static TFileCache<AnsiString> cache;
    return cache;
}

AnsiString ReadSettingsText(const std::string& native)
{
    try {
        return LoadSystemFile(native);
    } catch (const EInOutError& e) {
        if (e.ErrorCode != ENOENT)
            throw;
        return {};
    }
}

std::vector<AnsiString> SectionLines(const AnsiString& fileName, const AnsiString& section)
{
    std::vector<AnsiString> lines;
    const std::shared_ptr<const AnsiString> cached = SettingsTexts().Get(MapPath(fileName), ReadSettingsText);
    const AnsiString& text = *cached;
    bool inSection = false;
    bool seen = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == AnsiString::npos)
            end = text.size();
        const AnsiString line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            const AnsiString name = Trim(line.substr(1, close == AnsiString::npos ? AnsiString::npos : close - 1));
            if (inSection)
                break;
            inSection = !seen && SameName(name, section);
            seen = seen || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == AnsiString::npos) {
            lines.push_back(line + "=");
            continue;
        }
        lines.push_back(Trim(line.substr(0, eq)) + "=" + Unquoted(Trim(line.substr(eq + 1))));
    }
    return lines;
}

void ReadWorkDLLLines(const AnsiString& iniFileName, TStringList& list)
{
    list.Clear();
    for (const AnsiString& line : SectionLines(iniFileName, "WorkDLLPath"))
        list.Add(line);
}

// Each "name=folder" line becomes its folder, with a trailing "\" and made absolute against the installation
// folder; no line at all gives the default package folder.
void ExpandWorkDLLPaths(TStringList& list, const AnsiString& installPath, const char* defaultFolder)
{
    if (list.Count() == 0) {
        list.Add(installPath + defaultFolder);
        return;
    }
    for (Integer i = 0; i < list.Count(); ++i)
        list.SetStrings(i, ExpandRelativePath(WithBackslash(list.ValueFromIndex(i)), installPath));
}

Byte RotateLeft(Byte value, unsigned shift)
{
    shift %= 8;
    return static_cast<Byte>((value << shift) | (value >> ((8 - shift) % 8)));
}

// The rotation of the character at position (counted from 1): never 0, so no byte is stored unchanged by rule.
unsigned RotationAt(std::size_t position) { return static_cast<unsigned>((position - 1) % 7 + 1); }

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

// The conversion kinds follow the code pages; worked out again whenever those change.
template <typename Settings>
void SetConvertKinds(Settings& settings)
{
    settings.UIConvertKind = UIKind(settings.UICodePage, settings.SysCodePage);
    settings.DBConvertKind = DBKind(settings.UICodePage, settings.DBCodePage);
}

// The part the client and server settings share: back to the defaults, then the folder from the launcher key
// and the settings file the profile rule picks in it. False (ErrorCode set when the key is missing) stops loading.
template <typename Settings>
bool LocateSettings(Settings& settings, AnsiString Settings::*folder, const char* key, const char* fileName)
{
    AnsiString& path = settings.*folder;
    settings.ErrorCode.clear();
    path.clear();
    settings.ProfilePath.clear();
    settings.IniFileName.clear();
    settings.ProfileType = "0";
    settings.UserName = "Default";
    settings.UICodePage = "936";
    settings.DBCodePage = "936";
    settings.SupportCallBack = false;

    settings.SysCodePage = SystemCodePageLabel();
    settings.UICodePage = settings.SysCodePage;
    SetConvertKinds(settings);

    if (!ReadLauncherKey(key, path, settings.ProfileType)) {
        settings.ErrorCode = "E;000015";
        return false;
    }
    if (path.empty())
        return false;
    path = WithBackslash(path);
    ApplyProfileRule(path, settings.ProfileType, fileName, settings.ProfilePath, settings.UserName,
                     settings.IniFileName);
    return true;
}

// What LoadSettings found depends on the launcher key's hive, the settings file it names, the system code page
// and the logon name; while they stay as they were, what it found is taken again instead of read again.
struct TSettingsSource {
    TFileStamp Hive;
    std::string File;
    TFileStamp FileStamp;
    AnsiString SysCodePage;
    AnsiString LogonName;

    bool operator==(const TSettingsSource&) const = default;
};

TFileStamp LauncherHiveStamp() { return FileStampOf(RegistryFolder() + "/HKLM.reg"); }

TSettingsSource SettingsSource(const TFileStamp& hive, const AnsiString& iniFileName)
{
    TSettingsSource source;
    source.Hive = hive;
    if (!iniFileName.empty()) {
        struct stat info {};
        bool exists = false;
        source.File = MapPathAndStat(iniFileName, info, exists);
        source.FileStamp = exists ? FileStampOf(info) : TFileStamp{};
    }
    source.SysCodePage = SystemCodePageLabel();
    source.LogonName = GetUserName();
    return source;
}

void CopyList(const TStringList& from, TStringList& to)
{
    to.Clear();
    for (Integer i = 0; i < from.Count(); ++i)
        to.Add(from[i]);
}

// What client and server settings have in common.
template <typename Settings>
void CopySharedSettings(const Settings& from, Settings& to)
{
    to.ProfilePath = from.ProfilePath;
    to.ProfileType = from.ProfileType;
    to.UserName = from.UserName;
    to.UICodePage = from.UICodePage;
    to.DBCodePage = from.DBCodePage;
    to.SysCodePage = from.SysCodePage;
    to.UIConvertKind = from.UIConvertKind;
    to.DBConvertKind = from.DBConvertKind;
    to.SupportCallBack = from.SupportCallBack;
    to.IniFileName = from.IniFileName;
    to.ErrorCode = from.ErrorCode;
    CopyList(*from.WorkDLLPaths, *to.WorkDLLPaths);
    to.ProductVersion = from.ProductVersion;
}

void CopySettings(const TTarvenorIniC& from, TTarvenorIniC& to)
{
    CopySharedSettings(from, to);
    to.ClientPath = from.ClientPath;
    to.ServerList = from.ServerList;
    to.LangType = from.LangType;
    to.CreateGifBeforeSendOQ = from.CreateGifBeforeSendOQ;
    to.AutoCheckNewMsg = from.AutoCheckNewMsg;
    to.CheckInterval = from.CheckInterval;
    to.PopupMsg = from.PopupMsg;
    to.LoginCheck = from.LoginCheck;
    to.StandAloneUserID = from.StandAloneUserID;
    to.StandAloneCompanyID = from.StandAloneCompanyID;
    to.StandAloneDatabase = from.StandAloneDatabase;
}

void CopySettings(const TTarvenorIniS& from, TTarvenorIniS& to)
{
    CopySharedSettings(from, to);
    to.ServerPath = from.ServerPath;
    to.DBESettings = from.DBESettings;
    to.DatabaseKind = from.DatabaseKind;
    to.SystemControlAddress = from.SystemControlAddress;
    to.OtherSystemControlAddress = from.OtherSystemControlAddress;
}

// The last settings of one kind the process loaded, with their source and LoadSettings' answer.
template <typename Settings>
struct TSettingsSnapshot {
    std::mutex Lock;
    bool Valid = false;
    TSettingsSource Source;
    bool Answer = false;
    std::shared_ptr<const Settings> Values = std::make_shared<Settings>(TSettingsUnread{});
};

template <typename Settings>
TSettingsSnapshot<Settings>& Snapshot()
{
    static TSettingsSnapshot<Settings> snapshot;
    return snapshot;
}

// The snapshot's settings when their source is unchanged; null when they must be read. Per-user profiles are always
// read: the file the profile rule picks may appear at any time.
template <typename Settings>
std::shared_ptr<const Settings> CurrentSnapshot(const TFileStamp& hive, bool& answer)
{
    TSettingsSnapshot<Settings>& snapshot = Snapshot<Settings>();
    std::lock_guard lock(snapshot.Lock);
    if (!snapshot.Valid || snapshot.Values->ProfileType != "0" ||
        SettingsSource(hive, snapshot.Values->IniFileName) != snapshot.Source)
        return nullptr;
    answer = snapshot.Answer;
    return snapshot.Values;
}

// Fills settings from the snapshot when its source is unchanged; false when they must be read.
template <typename Settings>
bool TakeSnapshot(Settings& settings, const TFileStamp& hive, bool& answer)
{
    const std::shared_ptr<const Settings> current = CurrentSnapshot<Settings>(hive, answer);
    if (!current)
        return false;
    CopySettings(*current, settings);
    return true;
}

// The settings as a new object would load them now, shared with the snapshot while its source is unchanged.
template <typename Settings>
std::shared_ptr<const Settings> SharedSettings()
{
    bool answer = false;
    if (std::shared_ptr<const Settings> current = CurrentSnapshot<Settings>(LauncherHiveStamp(), answer))
        return current;
    return std::make_shared<const Settings>();
}

// Kept with the source as it was before the settings were read, so a change while they are read is seen next
// time; settings read within a moment of their files' last change are not kept (FileCache.h).
template <typename Settings>
bool KeepSnapshot(const Settings& settings, const TSettingsSource& source, bool answer)
{
    TSettingsSnapshot<Settings>& snapshot = Snapshot<Settings>();
    std::lock_guard lock(snapshot.Lock);
    snapshot.Valid = !ChangedLately(source.Hive) && !ChangedLately(source.FileStamp);
    if (snapshot.Valid) {
        auto values = std::make_shared<Settings>(TSettingsUnread{});
        CopySettings(settings, *values);
        snapshot.Values = std::move(values);
        snapshot.Source = source;
        snapshot.Answer = answer;
    }
    return answer;
}

} // namespace

// ---- Client settings ----

std::shared_ptr<const TTarvenorIniC> SharedClientSettings() { return SharedSettings<TTarvenorIniC>(); }

std::shared_ptr<const TTarvenorIniS> SharedServerSettings() { return SharedSettings<TTarvenorIniS>(); }

TTarvenorIniC::TTarvenorIniC() : WorkDLLPaths(std::make_unique<TStringList>())
{
    LoadSettings();
}

TTarvenorIniC::TTarvenorIniC(TSettingsUnread) : WorkDLLPaths(std::make_unique<TStringList>()) {}

TTarvenorIniC::~TTarvenorIniC() = default;

bool TTarvenorIniC::LoadSettings()
{
    const TFileStamp hive = LauncherHiveStamp();
    bool answer = false;
    if (TakeSnapshot(*this, hive, answer))
        return answer;
    const bool located = LocateSettings(*this, &TTarvenorIniC::ClientPath, "ClientPath", "TarvenorC.ini");
    const TSettingsSource source = SettingsSource(hive, IniFileName);
    if (!located)
        return KeepSnapshot(*this, source, false);
    ReadFile();
    SetConvertKinds(*this);

    TMemIniFile ini(IniFileName);
    BuildServerList(Trim(ini.ReadString("Server Information", "ComputerName", "127.0.0.1")),
                    ini.ReadInteger("Server Information", "ServerPort", 211));
    if (!ErrorCode.empty())
        return KeepSnapshot(*this, source, false);
    ExpandWorkDLLPaths(*WorkDLLPaths, ClientPath, "C_PKG\\");
    return KeepSnapshot(*this, source, true);
}

void TTarvenorIniC::ReadFile()
{
    TMemIniFile ini(IniFileName);
    LangType = ini.ReadString("Client Components", "LangType", "ENG");
    ProductVersion = ini.ReadString("ProductVersion", "Version", "");
    CreateGifBeforeSendOQ = ini.ReadString("UserDefine", "CreateGifBeforeSendOQ", "Y");
    UICodePage = ini.ReadString("CodePage", "UICodePage", SysCodePage);
    DBCodePage = ini.ReadString("CodePage", "DBCodePage", "936");
    SupportCallBack = IsYes(ini.ReadString("Server Information", "SupportCallBack", "0"));
    ReadWorkDLLLines(IniFileName, *WorkDLLPaths);
    AutoCheckNewMsg = ini.ReadString("TaskMessageCenter Setting", "AutoCheckNewMsg", "1");
    CheckInterval = ini.ReadString("TaskMessageCenter Setting", "CheckInterval", "1");
    PopupMsg = ini.ReadString("TaskMessageCenter Setting", "PopupMsg", "1");
    LoginCheck = ini.ReadString("TaskMessageCenter Setting", "LoginCheck", "0");
    StandAloneUserID = ini.ReadString("StandAlone", "UserID", "");
    StandAloneCompanyID = ini.ReadString("StandAlone", "CompanyID", "");
    StandAloneDatabase = ini.ReadString("StandAlone", "Database", "");
}

// Addresses separated by ";", one trailing ";" allowed; pieces are kept as written (an empty piece between two
// ";" is an empty address), all with the one configured port.
void TTarvenorIniC::BuildServerList(AnsiString addresses, Integer port)
{
    if (!addresses.empty() && addresses.back() == ';')
        addresses.pop_back();
    if (addresses.empty()) {
        ErrorCode = "E;000016";
        return;
    }
    std::vector<AnsiString> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t sep = addresses.find(';', start);
        pieces.push_back(addresses.substr(start, sep == AnsiString::npos ? AnsiString::npos : sep - start));
        if (sep == AnsiString::npos)
            break;
        start = sep + 1;
    }
    ServerList = VarArrayCreate({0, 1, 0, static_cast<Integer>(pieces.size()) - 1}, varVariant);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Integer index = static_cast<Integer>(i);
        ServerList.Put({0, index}, Variant(pieces[i]));
        ServerList.Put({1, index}, Variant(port));
    }
}

// ---- Server settings ----

TTarvenorIniS::TTarvenorIniS() : WorkDLLPaths(std::make_unique<TStringList>())
{
    LoadSettings();
}

TTarvenorIniS::TTarvenorIniS(TSettingsUnread) : WorkDLLPaths(std::make_unique<TStringList>()) {}

TTarvenorIniS::~TTarvenorIniS() = default;

bool TTarvenorIniS::LoadSettings()
{
    const TFileStamp hive = LauncherHiveStamp();
    bool answer = false;
    if (TakeSnapshot(*this, hive, answer))
        return answer;
    const bool located = LocateSettings(*this, &TTarvenorIniS::ServerPath, "ServerPath", "TarvenorS.ini");
    const TSettingsSource source = SettingsSource(hive, IniFileName);
    if (!located)
        return KeepSnapshot(*this, source, false);
    ReadFile();
    SetConvertKinds(*this);
    ExpandWorkDLLPaths(*WorkDLLPaths, ServerPath, "S_PKG\\");
    return KeepSnapshot(*this, source, true);
}

void TTarvenorIniS::ReadFile()
{
    TMemIniFile ini(IniFileName);
    const AnsiString dbe = "DBE Setting";
    const AnsiString ctrl = "DBPasswordCtrl";
    auto text = [&](const AnsiString& section, const char* key, const char* def) {
        return Variant(ini.ReadString(section, key, def));
    };
    auto number = [&](const AnsiString& section, const char* key, Integer def) {
        return Variant(ini.ReadInteger(section, key, def));
    };

    ProductVersion = ini.ReadString("ProductVersion", "Version", "");
    UICodePage = ini.ReadString("CodePage", "UICodePage", SysCodePage);
    DBCodePage = ini.ReadString("CodePage", "DBCodePage", "936");

    DBESettings = VarArrayCreate({0, 3, 0, 7}, varVariant);
    DBESettings.Put({0, 0}, text(dbe, "MainAlias", "Parvik"));
    DBESettings.Put({0, 1}, text(dbe, "MainUserName", "sa"));
    DBESettings.Put({0, 2}, Variant(DecodeSQLSa(ini.ReadString(dbe, "XXXXXX", ""))));
    DBESettings.Put({0, 3}, text(dbe, "MainDBType", "MSSQL"));
    DBESettings.Put({0, 4}, text(dbe, "MainDBName", ""));
    DBESettings.Put({0, 5}, text(dbe, "MainServerName", ""));
    DBESettings.Put({0, 6}, number(dbe, "MainConnectionTimeOut", 300));
    DBESettings.Put({0, 7}, number(dbe, "MainCommandTimeOut", 3000));
    const AnsiString mainServer = VarToStr(DBESettings.Get({0, 5}));
    SystemControlAddress = ini.ReadString(dbe, "SystemControlAddress", "");
    if (Trim(SystemControlAddress).empty())
        SystemControlAddress = mainServer;
    OtherSystemControlAddress = ini.ReadString(dbe, "OtherSystemControlAddress", "");
    if (Trim(OtherSystemControlAddress).empty())
        OtherSystemControlAddress = mainServer;
    DBESettings.Put({1, 0}, text(dbe, "TempAlias", "ParvikTemp"));
    DBESettings.Put({1, 1}, text(dbe, "TempUserName", "sa"));
    DBESettings.Put({1, 2}, Variant(DecodeSQLSa(ini.ReadString(dbe, "TempPassword", ""))));
    DBESettings.Put({1, 3}, text(dbe, "TempDBType", "PARADOX"));
    DBESettings.Put({1, 4}, text(dbe, "TempDBName", ""));
    DBESettings.Put({1, 5}, text(dbe, "TempDriverName", "PostgreSQL"));
    DBESettings.Put({1, 6}, number(dbe, "TempConnectionTimeOut", 300));
    DBESettings.Put({1, 7}, number(dbe, "TempCommandTimeOut", 3000));
    DBESettings.Put({2, 0}, Variant(Trim(ini.ReadString(ctrl, "ComputerName", ""))));
    DBESettings.Put({2, 1}, number(ctrl, "ServerPort", 211));
    DBESettings.Put({2, 2}, number(ctrl, "ClientSocketPort", 1024));
    SupportCallBack = IsYes(ini.ReadString(ctrl, "SupportCallBack", "0"));
    DBESettings.Put({2, 3}, text(dbe, "DataBaseCodeOrder", "Chinese_Taiwan_Stroke_BIN"));
    DBESettings.Put({3, 0}, text(dbe, "QobAlias", "EDIDATA"));
    DBESettings.Put({3, 1}, text(dbe, "QobUserName", "sa"));
    DBESettings.Put({3, 2}, text(dbe, "QobPassword", ""));
    ReadWorkDLLLines(IniFileName, *WorkDLLPaths);

    const AnsiString dbType = UpperCase(VarToStr(DBESettings.Get({0, 3})));
    DatabaseKind = dbType == "ORACLE" ? 1 : dbType == "DB2" ? 2 : 0;
}

// ---- Free routines ----

AnsiString ExpandRelativePath(const AnsiString& Path, const AnsiString& Base)
{
    const bool hasDrive = Path.size() >= 2 && Path[1] == ':';
    const bool isShare = Path.size() >= 2 && Path[0] == '\\' && Path[1] == '\\';
    if (hasDrive || isShare)
        return Path;
    if (!Path.empty() && Path.front() == '\\')
        return Base + Path.substr(1);
    return Base + Path;
}

AnsiString EncodeSQLSa(const AnsiString& Password)
{
    static const char digits[] = "0123456789abcdef";
    const AnsiString& plain = Password.empty() ? AnsiString(kEmptyPasswordMarker) : Password;
    AnsiString out;
    out.reserve(plain.size() * 2);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const Byte b = RotateLeft(static_cast<Byte>(plain[i]), RotationAt(i + 1));
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

AnsiString DecodeSQLSa(const AnsiString& Text)
{
    AnsiString result;
    for (std::size_t i = 1; 2 * i <= Text.size(); ++i) {
        const int high = HexDigit(Text[2 * i - 2]);
        const int low = HexDigit(Text[2 * i - 1]);
        if (high < 0 || low < 0) {
            // The report names neither the stored text nor what was decoded so far.
            const EConvertError error("The stored password is not hexadecimal text");
            LogErrorInfo(&error, EncodeSQLSa("DecodeSQLSa"), "解析 Sa 时发生错误!");
            return kPasswordError;
        }
        const Byte stored = static_cast<Byte>(high * 16 + low);
        result += static_cast<char>(RotateLeft(stored, 8 - RotationAt(i)));
    }
    if (result == kEmptyPasswordMarker)
        return {};
    return result;
}
