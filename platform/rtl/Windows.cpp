#include "platform/rtl/Windows.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"

#include <dlfcn.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

std::atomic<Cardinal> g_acp{936};
std::atomic<TMultiByteToWideService> g_toWide{nullptr};
std::atomic<TWideToMultiByteService> g_toMultiByte{nullptr};

const char* IcuName(Cardinal codePage)
{
    switch (codePage) {
    case 936: return "windows-936-2000";
    case 950: return "windows-950-2000";
    case 437: return "ibm-437";
    case 1252: return "ibm-5348_P100-1997";
    case CP_UTF8: return "UTF-8";
    default: return nullptr;
    }
}

// Invalid or unassigned input becomes "?" in both directions, as the Windows tables do.
void ToUQuestionMark(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                     UErrorCode* err)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *err = U_ZERO_ERROR;
    const UChar q = u'?';
    ucnv_cbToUWriteUChars(args, &q, 1, 0, err);
}

void FromUQuestionMark(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                       UConverterCallbackReason reason, UErrorCode* err)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

struct ConverterDeleter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterDeleter>;

UConverter* Converter(Cardinal codePage)
{
    thread_local std::map<Cardinal, ConverterPtr> cache;
    if (codePage == CP_ACP)
        codePage = GetACP();
    auto it = cache.find(codePage);
    if (it != cache.end())
        return it->second.get();
    const char* name = IcuName(codePage);
    if (!name)
        throw std::invalid_argument("unsupported code page " + std::to_string(codePage));
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open(name, &err));
    if (U_FAILURE(err) || !conv)
        throw std::runtime_error(std::string("cannot open converter ") + name);
    err = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv.get(), ToUQuestionMark, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(conv.get(), FromUQuestionMark, nullptr, nullptr, nullptr, &err);
    return cache.emplace(codePage, std::move(conv)).first->second.get();
}

} // namespace

Cardinal GetACP() { return g_acp.load(); }

void SetACP(Cardinal codePage) { g_acp.store(codePage); }

bool IsDBCSLeadByteEx(Cardinal codePage, Byte byte)
{
    if (codePage == CP_ACP)
        codePage = GetACP();
    switch (codePage) {
    case 936: return byte >= 0x81 && byte <= 0xFE;
    case 950: return byte >= 0x81 && byte <= 0xFE;
    default: return false;
    }
}

bool IsDBCSLeadByte(Byte byte) { return IsDBCSLeadByteEx(CP_ACP, byte); }

WideString MultiByteToWide(Cardinal codePage, std::string_view text)
{
    const TMultiByteToWideService wrapper = g_toWide.load();
    return wrapper ? wrapper(codePage, text) : PlainMultiByteToWide(codePage, text);
}

AnsiString WideToMultiByte(Cardinal codePage, std::u16string_view text)
{
    const TWideToMultiByteService wrapper = g_toMultiByte.load();
    return wrapper ? wrapper(codePage, text) : PlainWideToMultiByte(codePage, text);
}

void SetConversionServices(TMultiByteToWideService toWide, TWideToMultiByteService toMultiByte)
{
    g_toWide.store(toWide);
    g_toMultiByte.store(toMultiByte);
}

WideString PlainMultiByteToWide(Cardinal codePage, std::string_view text)
{
    if (text.empty())
        return {};
    UConverter* conv = Converter(codePage);
    ucnv_resetToUnicode(conv);
    WideString out(text.size() * 2 + 2, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                    text.data(), static_cast<int32_t>(text.size()), &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING)
        return {};
    out.resize(n);
    return out;
}

AnsiString PlainWideToMultiByte(Cardinal codePage, std::u16string_view text)
{
    if (text.empty())
        return {};
    UConverter* conv = Converter(codePage);
    ucnv_resetFromUnicode(conv);
    AnsiString out(text.size() * 4 + 4, '\0');
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                      &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING)
        return {};
    out.resize(n);
    return out;
}

std::string AnsiToUtf8(std::string_view text, Cardinal codePage)
{
    return WideToMultiByte(CP_UTF8, MultiByteToWide(codePage, text));
}

AnsiString Utf8ToAnsi(std::string_view utf8, Cardinal codePage)
{
    return WideToMultiByte(codePage, MultiByteToWide(CP_UTF8, utf8));
}

std::string WideToUtf8(std::u16string_view text) { return WideToMultiByte(CP_UTF8, text); }

WideString Utf8ToWide(std::string_view utf8) { return MultiByteToWide(CP_UTF8, utf8); }

// ---- Libraries ----

namespace {

bool HasFolder(const AnsiString& fileName)
{
    return fileName.find_first_of("\\/:") != AnsiString::npos;
}

bool IsAbsoluteName(const AnsiString& fileName)
{
    return !fileName.empty() && (fileName[0] == '\\' || fileName[0] == '/' ||
                                 (fileName.size() > 2 && fileName[1] == ':' && (fileName[2] == '\\' || fileName[2] == '/')));
}

HMODULE OpenLibrary(const std::string& path)
{
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace

HMODULE LoadLibrary(const AnsiString& fileName)
{
    if (fileName.empty())
        return nullptr;
    if (HasFolder(fileName))
        return IsAbsoluteName(fileName) ? OpenLibrary(MapPath(fileName)) : nullptr;
    const AnsiString folders[] = {ExtractFilePath(ProgramFileName()), "C:\\Windows\\System32\\", "C:\\Windows\\"};
    for (const AnsiString& folder : folders) {
        if (folder.empty())
            continue;
        const std::string path = MapPath(folder + fileName);
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(path, ignored))
            continue;
        if (HMODULE module = OpenLibrary(path))
            return module;
    }
    return nullptr;
}

void* GetProcAddress(HMODULE module, const AnsiString& procName)
{
    return module ? dlsym(module, procName.c_str()) : nullptr;
}

bool FreeLibrary(HMODULE module)
{
    return module && dlclose(module) == 0;
}
