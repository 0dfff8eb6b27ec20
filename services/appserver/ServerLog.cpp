#include "services/appserver/ServerLog.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Windows.h"
#include "services/setup/DataRootLayout.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
std::atomic<bool> g_echo{false};

AnsiString LogFolder() { return ServerFolder() + "Log\\"; }

std::string LogFile(const TDateTime& now)
{
    return MapPath(LogFolder() + "AppServer_" + FormatDateTime("yyyymmdd", now) + ".log");
}

} // namespace

void SetAppServerLogEcho(bool echo) { g_echo = echo; }

void CheckAppServerLog()
{
    const std::string file = LogFile(Now());
    errno = 0;
    std::FILE* out = ForceDirectories(LogFolder()) ? std::fopen(file.c_str(), "ab") : nullptr;
    if (!out)
        throw Exception("cannot write the log " + file + ": " + std::strerror(errno ? errno : ENOTDIR));
    std::fclose(out);
}

void AppServerLog(const AnsiString& text)
{
    // Texts from clients end up here: a control character could forge a line of its own.
    AnsiString clean = text;
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    try {
        const TDateTime now = Now();
        const std::string line = "[" + FormatDateTime("yyyy-mm-dd hh:nn:ss", now) + "] " + AnsiToUtf8(clean, 936) + "\n";
        const AnsiString folder = LogFolder();
        const std::string file = LogFile(now);
        std::lock_guard lock(g_lock);
        if (g_echo)
            std::fputs(line.c_str(), stderr);
        ForceDirectories(folder);
        if (std::FILE* out = std::fopen(file.c_str(), "ab")) {
            std::fwrite(line.data(), 1, line.size(), out);
            std::fclose(out);
        }
    } catch (...) {
        // The log is a help, never a reason for a call to fail.
    }
}
