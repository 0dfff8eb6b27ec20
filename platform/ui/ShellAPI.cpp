#include "platform/ui/ShellAPI.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/User.h"
#include "platform/ui/WindowBackend.h"

#include <cctype>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr HINSTANCE kDone = 42;

std::vector<TShellRequest>& Requests()
{
    static std::vector<TShellRequest> requests;
    return requests;
}

// Runs xdg-open detached (a grandchild of ours, so no zombie is left); no shell sees the target.
bool LaunchWithXdgOpen(const std::string& target)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            execlp("xdg-open", "xdg-open", target.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool DefaultLauncher(const std::string& target)
{
    if (!WindowBackend().HasDisplay())
        return true;
    return LaunchWithXdgOpen(target);
}

TShellLauncher& Launcher()
{
    static TShellLauncher launcher = DefaultLauncher;
    return launcher;
}

HINSTANCE Record(TShellAction action, const AnsiString& target, HINSTANCE result, const AnsiString& reason = {})
{
    TShellRequest request;
    request.Action = action;
    request.Target = target;
    request.Refused = result <= 32;
    request.Reason = reason;
    Requests().push_back(std::move(request));
    return result;
}

AnsiString SchemeOf(const AnsiString& text)
{
    const AnsiString trimmed = Trim(text);
    const auto colon = trimmed.find(':');
    // One letter before the colon is a drive, not a scheme.
    if (colon == AnsiString::npos || colon < 2)
        return {};
    for (size_t i = 0; i < colon; ++i) {
        const char c = trimmed[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
            return {};
    }
    return LowerCase(trimmed.substr(0, colon));
}

bool IsWebAddress(const AnsiString& text)
{
    const AnsiString scheme = SchemeOf(text);
    return scheme == "http" || scheme == "https";
}

bool IsBrowser(const AnsiString& file)
{
    const AnsiString name = LowerCase(ExtractFileName(Trim(file)));
    return name == "iexplore.exe" || name == "iexplore";
}

bool IsProgram(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    static const char* const programs[] = {".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".msi", ".cpl",
                                           ".lnk", ".vbs", ".vbe", ".js",  ".jse", ".wsf", ".wsh", ".ps1",
                                           ".sh",  ".bash", ".run", ".bin", ".appimage", ".desktop", ".jar"};
    const AnsiString extension = LowerCase(ExtractFileExt(AnsiString(path)));
    for (const char* program : programs) {
        if (extension == program)
            return true;
    }
    if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return true;
    char head[4] = {};
    std::ifstream file(path, std::ios::binary);
    file.read(head, sizeof(head));
    const auto read = file.gcount();
    return (read >= 4 && head[0] == '\x7F' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
           (read >= 2 && head[0] == '#' && head[1] == '!') || (read >= 2 && head[0] == 'M' && head[1] == 'Z');
}

HINSTANCE OpenAddress(const AnsiString& address)
{
    if (!IsWebAddress(address))
        return Record(TShellAction::OpenUrl, address, SE_ERR_ACCESSDENIED, "only http and https addresses open");
    const bool launched = Launcher()(AnsiToUtf8(Trim(address)));
    return Record(TShellAction::OpenUrl, address, launched ? kDone : SE_ERR_NOASSOC,
                  launched ? AnsiString() : AnsiString("the desktop could not open it"));
}

std::string LocalPathOf(const AnsiString& file, const AnsiString& directory)
{
    AnsiString name = Trim(file);
    const bool relative = !name.empty() && name[0] != '\\' && name[0] != '/' && !(name.size() > 1 && name[1] == ':');
    if (relative && !directory.empty())
        name = IncludeTrailingPathDelimiter(directory) + name;
    return MapPath(name);
}

HINSTANCE OpenDocument(const AnsiString& file, const AnsiString& directory)
{
    const std::string path = LocalPathOf(file, directory);
    struct stat info {};
    if (Trim(file).empty() || stat(path.c_str(), &info) != 0)
        return Record(TShellAction::OpenDocument, file, SE_ERR_FNF, "no such file");
    if (IsProgram(path))
        return Record(TShellAction::OpenDocument, file, SE_ERR_ACCESSDENIED, "programs are not started");
    const bool launched = Launcher()(path);
    return Record(TShellAction::OpenDocument, file, launched ? kDone : SE_ERR_NOASSOC,
                  launched ? AnsiString() : AnsiString("the desktop could not open it"));
}

HINSTANCE ShowProperties(const AnsiString& file, const AnsiString& directory)
{
    struct stat info {};
    if (stat(LocalPathOf(file, directory).c_str(), &info) != 0)
        return Record(TShellAction::Properties, file, SE_ERR_FNF, "no such file");
    User().ShowFileProperties(file);
    return Record(TShellAction::Properties, file, kDone);
}

} // namespace

HINSTANCE ShellExecute(HWND, const AnsiString& operation, const AnsiString& file, const AnsiString& parameters,
                       const AnsiString& directory, Integer)
{
    const AnsiString verb = LowerCase(Trim(operation));
    if (verb == "properties")
        return ShowProperties(file, directory);
    if (!verb.empty() && verb != "open" && verb != "explore")
        return Record(TShellAction::OpenDocument, file, SE_ERR_NOASSOC, "no such verb: " + operation);
    if (!SchemeOf(file).empty())
        return OpenAddress(file);
    if (IsBrowser(file) && IsWebAddress(parameters))
        return OpenAddress(parameters);
    return OpenDocument(file, directory);
}

bool ShellExecuteEx(SHELLEXECUTEINFO* info)
{
    if (!info)
        return false;
    info->hInstApp = ShellExecute(info->hwnd, info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory,
                                  info->nShow);
    return info->hInstApp > 32;
}

const std::vector<TShellRequest>& ShellRequests()
{
    return Requests();
}

void ClearShellRequests()
{
    Requests().clear();
}

void SetShellLauncher(TShellLauncher launcher)
{
    Launcher() = launcher ? std::move(launcher) : TShellLauncher(DefaultLauncher);
}
