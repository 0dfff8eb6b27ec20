#include "platform/xml/XmlEncoding.h"

#include "platform/rtl/Windows.h"

#include <algorithm>
#include <cctype>

namespace xmldom {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool OneOf(const std::string& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::u16string wide(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        const auto hi = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
        wide[i] = static_cast<char16_t>(hi << 8 | lo);
    }
    return WideToUtf8(wide);
}

} // namespace

std::optional<Declaration> ReadDeclaration(std::string_view text)
{
    constexpr std::string_view open = "<?xml";
    if (text.size() <= open.size() || text.substr(0, open.size()) != open || !IsSpace(text[open.size()]))
        return std::nullopt;
    // A declaration is short; looking further would only scan a malformed text.
    const size_t close = text.substr(0, 1024).find("?>");
    if (close == std::string_view::npos)
        return std::nullopt;
    Declaration decl;
    decl.data = TrimXmlSpace(text.substr(open.size(), close - open.size()));
    decl.encoding = PseudoAttribute(decl.data, "encoding");
    return decl;
}

std::string PseudoAttribute(std::string_view data, std::string_view name)
{
    size_t pos = 0;
    while ((pos = data.find(name, pos)) != std::string_view::npos) {
        const bool startsWord = pos == 0 || IsSpace(data[pos - 1]);
        size_t i = pos + name.size();
        pos = i;
        if (!startsWord)
            continue;
        while (i < data.size() && IsSpace(data[i]))
            ++i;
        if (i >= data.size() || data[i] != '=')
            continue;
        ++i;
        while (i < data.size() && IsSpace(data[i]))
            ++i;
        if (i >= data.size() || (data[i] != '"' && data[i] != '\''))
            continue;
        const char quote = data[i];
        const size_t end = data.find(quote, i + 1);
        if (end == std::string_view::npos)
            return {};
        return std::string(data.substr(i + 1, end - i - 1));
    }
    return {};
}

Cardinal CodePageOfEncoding(std::string_view name)
{
    const std::string n = Lower(name);
    if (OneOf(n, {"gb2312", "gbk", "cp936", "windows-936", "x-gbk", "gb_2312-80", "csgb2312", "ms936", "x-cp936",
                  "euc-cn"}))
        return 936;
    if (OneOf(n, {"big5", "big-5", "cp950", "windows-950", "x-big5", "csbig5", "ms950"}))
        return 950;
    if (OneOf(n, {"windows-1252", "cp1252", "x-cp1252"}))
        return 1252;
    if (OneOf(n, {"ibm437", "cp437", "437"}))
        return 437;
    return 0;
}

bool IsUtf8Encoding(std::string_view name)
{
    const std::string n = Lower(name);
    return n == "utf-8" || n == "utf8";
}

bool IsUtf16Encoding(std::string_view name)
{
    const std::string n = Lower(name);
    return n == "utf-16" || n == "utf16" || n == "unicode" || n == "ucs-2" || n == "utf-16le";
}

std::string WriterEncodingName(std::string_view name)
{
    switch (CodePageOfEncoding(name)) {
    case 936: return "CP936";
    case 950: return "CP950";
    case 1252: return "CP1252";
    case 437: return "CP437";
    default: return std::string(name);
    }
}

std::optional<std::string> FileBytesToUtf8(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return Utf16ToUtf8(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return Utf16ToUtf8(bytes.substr(2), true);
    if (bytes.substr(0, 4) == std::string_view("<\0?\0", 4))
        return Utf16ToUtf8(bytes, false);
    if (bytes.substr(0, 4) == std::string_view("\0<\0?", 4))
        return Utf16ToUtf8(bytes, true);
    const auto decl = ReadDeclaration(bytes);
    const std::string encoding = decl ? decl->encoding : std::string();
    // An 8-bit file labelled UTF-16 can only be UTF-8 in truth.
    if (encoding.empty() || IsUtf8Encoding(encoding) || IsUtf16Encoding(encoding))
        return std::string(bytes);
    if (const Cardinal codePage = CodePageOfEncoding(encoding))
        return WideToUtf8(MultiByteToWide(codePage, bytes));
    return std::nullopt;
}

std::string Utf8ToUtf16LEWithBom(std::string_view utf8)
{
    const WideString wide = Utf8ToWide(utf8);
    std::string out = "\xFF\xFE";
    out.reserve(2 + wide.size() * 2);
    for (const char16_t c : wide) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

bool HasForbiddenControlCharacter(std::string_view utf8)
{
    return std::any_of(utf8.begin(), utf8.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
    });
}

std::string TrimXmlSpace(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

bool IsXmlSpaceOnly(std::string_view text) { return std::all_of(text.begin(), text.end(), IsSpace); }

} // namespace xmldom
