#include "services/host/PrintService.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/PathMap.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WindowBackend.h"
#include "services/host/PdfFile.h"
#include "services/host/PrintPreview.h"
#include "services/host/VariantText.h"
#include "services/setup/DataRootLayout.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr Integer kPrintRequestKind = 6;
constexpr std::size_t kMaxCommandOutput = 4096;

AnsiString Quoted(const AnsiString& Text) { return DescribeVariant(Variant(Text)); }

AnsiString KeysText(const std::vector<AnsiString>& Keys)
{
    const std::vector<Variant> keys(Keys.begin(), Keys.end());
    return DescribeVariant(VarArrayOf(std::span<const Variant>(keys)));
}

// A file name's part from a text: letters, digits, "-" and "_" stay, anything else becomes "_".
AnsiString NamePart(const AnsiString& Text)
{
    AnsiString part;
    for (const char c : Text)
        part += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    return part.substr(0, 40);
}

// A name no file of the folder has yet: program, keys, the time, and a number when that is taken.
AnsiString FreeFileName(const AnsiString& Folder, const TPrintTarget& Target)
{
    AnsiString base = NamePart(Target.PrintProgram);
    for (const AnsiString& key : Target.KeyValues)
        base += "_" + NamePart(key);
    base += "_" + FormatDateTime("yyyymmdd-hhnnss", Now());
    for (Integer n = 1;; ++n) {
        const AnsiString name = Folder + base + (n > 1 ? "-" + IntToStr(n) : AnsiString()) + ".pdf";
        std::error_code error;
        if (!std::filesystem::exists(MapPath(name), error))
            return name;
    }
}

AnsiString WriteFile(const AnsiString& Folder, const TPrintTarget& Target, const std::string& Bytes)
{
    std::error_code error;
    std::filesystem::create_directories(MapPath(Folder), error);
    if (error)
        throw EPrintError("无法建立打印文件夹 " + Folder + ": " + AnsiString(error.message()));
    const AnsiString name = FreeFileName(Folder, Target);
    const std::string path = MapPath(name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(Bytes.data(), std::streamsize(Bytes.size()));
    file.close();
    if (!file) {
        std::filesystem::remove(path, error);
        throw EPrintError("无法写入打印文件 " + name);
    }
    return name;
}

} // namespace

bool ReadPrintRequest(const Variant& Who, const Variant& Options, TPrintRequest& Request)
{
    const std::vector<Variant> options = VariantElements(Options);
    if (options.size() < 3 || !VarIsNumeric(options[0]) || options[0].AsInteger() != kPrintRequestKind)
        return false;
    const std::vector<Variant> who = VariantElements(Who);
    const std::vector<Variant> params = VariantElements(options[2]);
    auto text = [](const std::vector<Variant>& items, std::size_t i) {
        return i < items.size() ? Trim(VarToStr(items[i])) : AnsiString();
    };
    Request.Target.User = text(who, 0);
    Request.Target.Company = text(who, 1);
    Request.Target.PrintProgram = text(who, 2);
    Request.Target.Format = text(options, 3);
    Request.Preview = !params.empty() && (VarIsType(params[0], varBoolean) || VarIsNumeric(params[0])) &&
                      params[0].AsBoolean();
    Request.Target.KeyValues.clear();
    for (std::size_t i = 1; i < params.size(); ++i)
        Request.Target.KeyValues.push_back(VarToStr(params[i]));
    return true;
}

TPrintSettings ReadPrintSettings()
{
    TPrintSettings settings;
    settings.Folder = ClientFolder() + "Print\\";
    TMemIniFile ini(ClientFolder() + "TarvenorC.ini");
    settings.Printer = Trim(ini.ReadString("Print", "Printer", ""));
    return settings;
}

std::vector<std::string> PrinterCommand(const AnsiString& Printer, const std::string& File)
{
    return {"lp", "-d", std::string(Printer), File};
}

void RunPrinterCommand(const std::vector<std::string>& Command)
{
    std::vector<char*> argv;
    for (const std::string& argument : Command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int output[2];
    if (pipe(output) != 0)
        throw EPrintError(AnsiString("无法启动 ") + Command[0].c_str() + ": " + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string said;
    char buffer[512];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(output[0], buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (said.size() < kMaxCommandOutput)
            said.append(buffer, std::size_t(got));
    }
    close(output[0]);
    if (spawned != 0)
        throw EPrintError(AnsiString("无法启动 ") + Command[0].c_str() + ": " + std::strerror(spawned));
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;
    said = std::string(Trim(AnsiString(said.substr(0, kMaxCommandOutput))));
    const AnsiString how = WIFEXITED(status) ? "结束码 " + IntToStr(WEXITSTATUS(status)) : AnsiString("异常结束");
    throw EPrintError(AnsiString(Command[0].c_str()) + " " + how + (said.empty() ? AnsiString() : ": " + said));
}

TPrintJob::TPrintJob(THostServices& Services, TPrintRequest Request, TPrintedDocument Document)
    : m_services(Services), m_request(std::move(Request)), m_document(std::move(Document)),
      m_pages(RenderPrintedPages(m_document))
{
}

AnsiString TPrintJob::Print()
{
    const TPrintSettings settings = ReadPrintSettings();
    const AnsiString file = WriteFile(settings.Folder, m_request.Target, PdfOfPages(m_pages, m_document.Title));
    m_services.Log("Print program=" + m_request.Target.PrintProgram + " keys=" + KeysText(m_request.Target.KeyValues) +
                   " format=" + Quoted(m_request.Target.Format) + " pages=" + IntToStr(Integer(m_pages.size())) +
                   " file=" + Quoted(file));
    if (settings.Printer.empty())
        return file;
    try {
        RunPrinterCommand(PrinterCommand(settings.Printer, MapPath(file)));
    } catch (const EPrintError& e) {
        throw EPrintError("打印机 " + settings.Printer + " 没有接受 " + file + " (文件已保留): " + e.Message());
    }
    m_services.Log("Print printer=" + Quoted(settings.Printer) + " file=" + Quoted(file));
    return file;
}

void TPrintService::Fail(const AnsiString& Text) const
{
    m_services.Log("Print error: " + Text);
    if (OnError)
        OnError(Text);
    else if (Application)
        Application->MessageBox(Text, "打印", MB_OK | MB_ICONERROR);
}

void TPrintService::Run(const TPrintRequest& Request)
{
    try {
        TPrintJob job(m_services, Request, ReadPrintedDocument(m_services.Database(), Request.Target));
        if (!Request.Preview) {
            job.Print();
            return;
        }
        m_services.Log("Print preview program=" + Request.Target.PrintProgram + " keys=" +
                       KeysText(Request.Target.KeyValues) + " pages=" + IntToStr(Integer(job.Pages().size())));
        if (OnPreview)
            OnPreview(job);
        else if (WindowBackend().HasDisplay())
            ShowPrintPreview(job, *this);
    } catch (const EPrintError& e) {
        Fail(e.Message());
    } catch (const Exception& e) {
        Fail("打印失败: " + e.Message());
    }
}
