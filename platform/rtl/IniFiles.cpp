#include "platform/rtl/IniFiles.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/ClassesText.h"
#include "platform/rtl/FileCache.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"

#include <algorithm>
#include <cerrno>

namespace {

enum class LineKind { Other, Section, Key };

// One line of the file as read, with what the profile rules see in it.
struct IniLine {
    AnsiString text;
    LineKind kind = LineKind::Other;
    AnsiString name;   // section or key name, trimmed
    WideString key;    // name under the case rule
    bool hasValue = false;
    AnsiString value;  // trimmed, quotes kept
};

IniLine ParseLine(AnsiString text)
{
    IniLine line;
    line.text = std::move(text);
    const AnsiString body = Trim(line.text);
    if (body.empty() || body.front() == ';')
        return line;
    if (body.front() == '[') {
        const size_t close = body.rfind(']');
        if (close == AnsiString::npos)
            return line;
        line.kind = LineKind::Section;
        line.name = body.substr(1, close - 1);
        line.key = NameKey(line.name);
        return line;
    }
    const size_t equals = body.find('=');
    line.name = Trim(body.substr(0, equals));
    if (line.name.empty())
        return line;
    line.kind = LineKind::Key;
    line.key = NameKey(line.name);
    if (equals != AnsiString::npos) {
        line.hasValue = true;
        line.value = Trim(body.substr(equals + 1));
    }
    return line;
}

// A value in matching single or double quotes reads without them, as the Windows profile functions read it.
AnsiString Unquoted(const AnsiString& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool HasLineBreak(const AnsiString& text) { return text.find_first_of("\r\n") != AnsiString::npos; }

void CheckWritable(const AnsiString& section, const AnsiString& ident, const AnsiString& value)
{
    const AnsiString trimmedSection = Trim(section);
    const AnsiString trimmedIdent = Trim(ident);
    if (trimmedSection.empty() || HasLineBreak(section) || section.find(']') != AnsiString::npos)
        throw EIniFileException("Invalid section name '" + section + "'");
    if (trimmedIdent.empty() || HasLineBreak(ident) || ident.find('=') != AnsiString::npos ||
        trimmedIdent.front() == ';' || trimmedIdent.front() == '[')
        throw EIniFileException("Invalid key name '" + ident + "'");
    if (HasLineBreak(value))
        throw EIniFileException("A value may not hold a line break: '" + ident + "'");
}

void FillStrings(TStrings* strings, const std::vector<AnsiString>& lines)
{
    if (strings)
        yr_classes::ReplaceLines(*strings, lines);
}

} // namespace

// The lines of a profile file and the profile rules over them.
class TIniDocument {
public:
    static TIniDocument Parse(std::string_view bytes);
    std::string Text() const;

    std::optional<AnsiString> Read(const AnsiString& section, const AnsiString& ident) const;
    std::vector<AnsiString> Keys(const AnsiString& section) const;
    std::vector<AnsiString> Sections() const;
    void Write(const AnsiString& section, const AnsiString& ident, const AnsiString& value);
    bool EraseSection(const AnsiString& section);
    bool DeleteKey(const AnsiString& section, const AnsiString& ident);

private:
    std::optional<size_t> FindSection(const WideString& key) const;
    size_t SectionEnd(size_t header) const;
    std::optional<size_t> FindKey(size_t header, const WideString& key) const;

    std::vector<IniLine> m_lines;
    std::string m_lineBreak = "\r\n";
};

TIniDocument TIniDocument::Parse(std::string_view bytes)
{
    TIniDocument document;
    if (bytes.find('\n') != std::string_view::npos && bytes.find("\r\n") == std::string_view::npos)
        document.m_lineBreak = "\n";
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view text = bytes.substr(start, end - start);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        document.m_lines.push_back(ParseLine(AnsiString(text)));
        start = end + 1;
    }
    return document;
}

std::string TIniDocument::Text() const
{
    std::string text;
    for (const auto& line : m_lines)
        text += line.text + m_lineBreak;
    return text;
}

std::optional<size_t> TIniDocument::FindSection(const WideString& key) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == LineKind::Section && m_lines[i].key == key)
            return i;
    return std::nullopt;
}

size_t TIniDocument::SectionEnd(size_t header) const
{
    size_t i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != LineKind::Section)
        ++i;
    return i;
}

std::optional<size_t> TIniDocument::FindKey(size_t header, const WideString& key) const
{
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
        if (m_lines[i].kind == LineKind::Key && m_lines[i].key == key)
            return i;
    return std::nullopt;
}

std::optional<AnsiString> TIniDocument::Read(const AnsiString& section, const AnsiString& ident) const
{
    const auto header = FindSection(NameKey(Trim(section)));
    if (!header)
        return std::nullopt;
    const auto line = FindKey(*header, NameKey(Trim(ident)));
    if (!line || !m_lines[*line].hasValue)
        return std::nullopt;
    return Unquoted(m_lines[*line].value);
}

std::vector<AnsiString> TIniDocument::Keys(const AnsiString& section) const
{
    std::vector<AnsiString> keys;
    const auto header = FindSection(NameKey(Trim(section)));
    if (!header)
        return keys;
    const size_t end = SectionEnd(*header);
    for (size_t i = *header + 1; i < end; ++i)
        if (m_lines[i].kind == LineKind::Key)
            keys.push_back(m_lines[i].name);
    return keys;
}

std::vector<AnsiString> TIniDocument::Sections() const
{
    std::vector<AnsiString> names;
    std::vector<WideString> seen;
    for (const auto& line : m_lines) {
        if (line.kind != LineKind::Section || std::find(seen.begin(), seen.end(), line.key) != seen.end())
            continue;
        seen.push_back(line.key);
        names.push_back(line.name);
    }
    return names;
}

void TIniDocument::Write(const AnsiString& section, const AnsiString& ident, const AnsiString& value)
{
    CheckWritable(section, ident, value);
    const AnsiString name = Trim(ident);
    const auto header = FindSection(NameKey(Trim(section)));
    if (!header) {
        m_lines.push_back(ParseLine("[" + Trim(section) + "]"));
        m_lines.push_back(ParseLine(name + "=" + value));
        return;
    }
    if (const auto line = FindKey(*header, NameKey(name))) {
        m_lines[*line] = ParseLine(m_lines[*line].name + "=" + value);
        return;
    }
    // After the section's last entry, so blank lines and comments ahead of the next section stay there.
    size_t at = *header + 1;
    for (size_t i = at; i < SectionEnd(*header); ++i)
        if (m_lines[i].kind == LineKind::Key)
            at = i + 1;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), ParseLine(name + "=" + value));
}

bool TIniDocument::EraseSection(const AnsiString& section)
{
    const auto header = FindSection(NameKey(Trim(section)));
    if (!header)
        return false;
    const auto first = m_lines.begin() + static_cast<std::ptrdiff_t>(*header);
    m_lines.erase(first, m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(*header)));
    return true;
}

bool TIniDocument::DeleteKey(const AnsiString& section, const AnsiString& ident)
{
    const auto header = FindSection(NameKey(Trim(section)));
    if (!header)
        return false;
    const auto line = FindKey(*header, NameKey(Trim(ident)));
    if (!line)
        return false;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*line));
    return true;
}

namespace {

struct LoadedDocument {
    TIniDocument document;
    bool complete = true; // false when the file exists but could not be read
};

LoadedDocument LoadDocument(const std::string& native)
{
    try {
        return {TIniDocument::Parse(LoadSystemFile(native)), true};
    } catch (const EInOutError& e) {
        return {{}, e.ErrorCode == ENOENT};
    }
}

// Every settings file of the process, parsed once and again only when it changed.
TFileCache<LoadedDocument>& Documents()
{
    static TFileCache<LoadedDocument> cache;
    return cache;
}

std::shared_ptr<const LoadedDocument> CachedDocument(const std::string& native)
{
    return Documents().Get(native, LoadDocument);
}

[[noreturn]] void WriteFailed(const AnsiString& fileName, const AnsiString& reason)
{
    throw EIniFileException("Unable to write to " + fileName + " (" + reason + ")");
}

// Changes start from the whole file as it is now: one that exists but cannot be read is never overwritten.
TIniDocument LoadForChange(const std::string& native, const AnsiString& fileName)
{
    try {
        return TIniDocument::Parse(LoadSystemFile(native));
    } catch (const EInOutError& e) {
        if (e.ErrorCode != ENOENT)
            WriteFailed(fileName, e.Message());
    }
    return {};
}

void SaveDocument(const std::string& native, const AnsiString& fileName, const TIniDocument& document)
{
    try {
        ReplaceSystemFile(native, document.Text());
    } catch (const EInOutError& e) {
        Documents().Forget(native);
        WriteFailed(fileName, e.Message());
    }
    Documents().Put(native, {document, true});
}

} // namespace

// ---- TCustomIniFile --------------------------------------------------------------------------------------------

Integer TCustomIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, Integer defaultValue)
{
    AnsiString text = ReadString(section, ident, "");
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = "$" + text.substr(2);
    return StrToIntDef(text, defaultValue);
}

void TCustomIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, Integer value)
{
    WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue)
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value)
{
    WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const AnsiString& section, const AnsiString& ident, double defaultValue)
{
    const AnsiString text = ReadString(section, ident, "");
    double value = defaultValue;
    if (text.empty() || !TryStrToFloat(text, value))
        return defaultValue;
    return value;
}

void TCustomIniFile::WriteFloat(const AnsiString& section, const AnsiString& ident, double value)
{
    WriteString(section, ident, FloatToStr(value));
}

void TCustomIniFile::ReadSection(const AnsiString& section, TStrings* strings)
{
    FillStrings(strings, SectionKeys(section));
}

void TCustomIniFile::ReadSections(TStrings* strings) { FillStrings(strings, SectionNames()); }

void TCustomIniFile::ReadSectionValues(const AnsiString& section, TStrings* strings)
{
    std::vector<AnsiString> lines;
    for (const auto& key : SectionKeys(section))
        lines.push_back(key + "=" + ReadString(section, key, ""));
    FillStrings(strings, lines);
}

bool TCustomIniFile::SectionExists(const AnsiString& section) { return !SectionKeys(section).empty(); }

bool TCustomIniFile::ValueExists(const AnsiString& section, const AnsiString& ident)
{
    const WideString key = NameKey(Trim(ident));
    for (const auto& name : SectionKeys(section))
        if (NameKey(name) == key)
            return true;
    return false;
}

// ---- TIniFile --------------------------------------------------------------------------------------------------

// The Windows profile functions drop trailing blanks of the default too.
AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& defaultValue)
{
    if (auto value = CachedDocument(MapPath(FileName()))->document.Read(section, ident))
        return *value;
    const size_t end = defaultValue.find_last_not_of(' ');
    return end == AnsiString::npos ? AnsiString() : defaultValue.substr(0, end + 1);
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value)
{
    TIniDocument document = LoadForChange(MapPath(FileName()), FileName());
    document.Write(section, ident, value);
    SaveDocument(MapPath(FileName()), FileName(), document);
}

std::vector<AnsiString> TIniFile::SectionKeys(const AnsiString& section)
{
    return CachedDocument(MapPath(FileName()))->document.Keys(section);
}

std::vector<AnsiString> TIniFile::SectionNames() { return CachedDocument(MapPath(FileName()))->document.Sections(); }

void TIniFile::EraseSection(const AnsiString& section)
{
    TIniDocument document = LoadForChange(MapPath(FileName()), FileName());
    if (document.EraseSection(section))
        SaveDocument(MapPath(FileName()), FileName(), document);
}

void TIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident)
{
    TIniDocument document = LoadForChange(MapPath(FileName()), FileName());
    if (document.DeleteKey(section, ident))
        SaveDocument(MapPath(FileName()), FileName(), document);
}

// ---- TMemIniFile -----------------------------------------------------------------------------------------------

TMemIniFile::TMemIniFile(const AnsiString& fileName)
    : TCustomIniFile(fileName), m_document(std::make_unique<TIniDocument>())
{
    Rename(fileName, true);
}

TMemIniFile::~TMemIniFile() = default;

AnsiString TMemIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                   const AnsiString& defaultValue)
{
    return m_document->Read(section, ident).value_or(defaultValue);
}

void TMemIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value)
{
    m_document->Write(section, ident, value);
}

std::vector<AnsiString> TMemIniFile::SectionKeys(const AnsiString& section) { return m_document->Keys(section); }

std::vector<AnsiString> TMemIniFile::SectionNames() { return m_document->Sections(); }

void TMemIniFile::EraseSection(const AnsiString& section) { m_document->EraseSection(section); }

void TMemIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident)
{
    m_document->DeleteKey(section, ident);
}

void TMemIniFile::UpdateFile()
{
    if (!m_complete)
        WriteFailed(FileName(), "the file could not be read");
    SaveDocument(MapPath(FileName()), FileName(), *m_document);
}

void TMemIniFile::Rename(const AnsiString& fileName, bool reload)
{
    SetFileName(fileName);
    if (!reload)
        return;
    const std::shared_ptr<const LoadedDocument> loaded = CachedDocument(MapPath(fileName));
    *m_document = loaded->document;
    m_complete = loaded->complete;
}
