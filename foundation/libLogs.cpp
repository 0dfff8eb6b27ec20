#include "foundation/libLogs.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char* const kLauncherKey = "Software\\VKT\\Tarvenor";
const char* const kFallbackBase = "C:\\Temp";

// One value of the launcher's registry key; empty when the key or the value is missing. Registry errors
// (a value of another type, an unreadable hive) pass to the caller.
AnsiString ReadLauncherValue(const AnsiString& name)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(kLauncherKey))
        return {};
    return reg.ReadString(name);
}

// The general log lies under the client folder, else the server folder, else the running program's folder.
// A registry error only moves on to the next candidate: a log writer never raises.
AnsiString GeneralLogBase()
{
    for (const char* name : {"ClientPath", "ServerPath"}) {
        try {
            AnsiString base = ReadLauncherValue(name);
            if (!base.empty())
                return base;
        } catch (...) {
        }
    }
    return ExtractFilePath(ProgramFileName());
}

AnsiString PeriodStampFormat(const AnsiString& period)
{
    if (period == "M")
        return "yyyymm";
    if (period == "Y")
        return "yyyy";
    return "yyyymmdd";
}

// Creates the folder when missing, appends the line to the file (creating it) and closes it again.
bool AppendLine(const AnsiString& folder, const AnsiString& fileName, const AnsiString& line)
{
    try {
        if (!DirectoryExists(folder) && !ForceDirectories(folder))
            return false;
        TTextFile file(fileName);
        if (FileExists(fileName))
            file.Append();
        else
            file.Rewrite();
        file.WriteLn(line);
        file.CloseFile();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

Boolean WriteAlertLog(const AnsiString& Name, const AnsiString& Text, const AnsiString& Period)
{
    try {
        const TDateTime now = Now();
        const AnsiString folder = GeneralLogBase() + "\\Log";
        AnsiString fileName = folder + "\\Alert_" + Name + "_" + FormatDateTime(PeriodStampFormat(Period), now);
        if (Name.find('.') == AnsiString::npos)
            fileName += ".log";
        return AppendLine(folder, fileName, "[" + FormatDateTime("yyyy/mm/dd hh:nn:ss:zzz", now) + "] " + Text);
    } catch (...) {
        return false;
    }
}

AnsiString GetAlertBasePath()
{
    try {
        AnsiString base = ReadLauncherValue("ClientPath");
        if (base.empty())
            base = ReadLauncherValue("ServerPath");
        if (!base.empty())
            return base;
    } catch (...) {
        return kFallbackBase;
    }
    try {
        AnsiString temp = GetTempPath();
        if (!temp.empty())
            return temp;
    } catch (...) {
    }
    return kFallbackBase;
}

Boolean WriteAlertLine(const AnsiString& Text)
{
    try {
        const TDateTime now = Now();
        const AnsiString folder = GetAlertBasePath() + "\\Log";
        const AnsiString fileName = folder + "\\Alert_Kestrava_" + FormatDateTime("yyyymmdd", now) + ".log";
        return AppendLine(folder, fileName, "[" + DateTimeToStr(now) + "] " + Text);
    } catch (...) {
        return false;
    }
}

namespace {

const char* const kErrorLine = "%s Error %.2d: Code: %d, Message: %s";

// The entries describing E; returns how many were written.
Integer WriteExceptionEntries(const Exception& E)
{
    if (const auto* io = dynamic_cast<const EInOutError*>(&E)) {
        WriteAlertLine(Format(kErrorLine, {"EInOutError", 1, io->ErrorCode, E.Message()}));
        return 1;
    }
    if (const auto* os = dynamic_cast<const EOSError*>(&E)) {
        WriteAlertLine(Format(kErrorLine, {"EWin32Error", 1, static_cast<Int64>(os->ErrorCode), E.Message()}));
        return 1;
    }
    // The message is appended unformatted: a "%" in it is no specifier.
    WriteAlertLine(Format("Exception is %s\r\nMessage %.2d: ", {E.ClassName(), 1}) + E.Message());
    return 1;
}

} // namespace

void LogErrorInfo(const Exception* E, const AnsiString& ProcName, const AnsiString& ProgrammerMessage)
{
    try {
        const AnsiString rule(34, '-');
        WriteAlertLine(Trim(ProcName).empty() ? rule + rule : rule + " on " + ProcName + " " + rule);
        if (E) {
            WriteAlertLine("讯息信息:");
            const Integer count = WriteExceptionEntries(*E);
            WriteAlertLine(Format("ErrorMessage Count: %d", {count}));
        }
        if (!Trim(ProgrammerMessage).empty())
            WriteAlertLine("Programer Message: " + ProgrammerMessage);
    } catch (...) {
    }
}
