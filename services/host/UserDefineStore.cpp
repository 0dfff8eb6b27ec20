#include "services/host/UserDefineStore.h"

#include "platform/xml/MSXML.h"

#include <algorithm>
#include <vector>

const char* const AllProgramsKey = "********************";

namespace {

// The sizes of VKTMG's columns, in code-page bytes.
constexpr std::size_t kCompanySize = 10;
constexpr std::size_t kUserSize = 10;
constexpr std::size_t kProgramKeySize = 20;
constexpr std::size_t kPathSize = 255;
constexpr std::size_t kValueSize = 2000;

bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }

bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// An element name without a namespace prefix.
bool IsXmlName(const AnsiString& name)
{
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (const char c : name)
        if (!IsNameChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool IsKeyName(const AnsiString& key) { return IsXmlName(key[0] == '@' ? key.substr(1) : key); }

void CheckSize(const AnsiString& text, std::size_t size, const char* what)
{
    if (text.size() > size)
        throw EOleError(AnsiString("The ") + what + " of a user setting is longer than " + IntToStr(Int64(size)) +
                        " bytes");
}

void CheckRequired(const AnsiString& text, const char* what)
{
    if (Trim(text).empty())
        throw EOleError(AnsiString("A user setting needs a ") + what);
}

struct TSettingKey {
    AnsiString Key;
    AnsiString Value;
    bool Own = false; // kept under the program itself rather than the all-programs key
};

} // namespace

AnsiString TUserDefineStore::Read(const AnsiString& Company, const AnsiString& User, const AnsiString& ProgramID,
                                  const AnsiString& Section)
{
    if (!IsXmlName(Section))
        throw EOleError("\"" + Section + "\" cannot name a section of user settings");
    // "Section/" up to "Section0": every path below the section, in the stored texts' byte order.
    auto query = m_db.Prepare("SELECT MG003, MG004, MG005 FROM VKTMG WHERE MG001 = ? AND MG002 = ? "
                              "AND MG003 IN (?, ?) AND MG004 > ? AND MG004 < ? ORDER BY rowid");
    query->BindAll({Company, User, AllProgramsKey, ProgramID, Section + "/", Section + "0"});
    std::vector<TSettingKey> keys;
    while (query->Step()) {
        const bool own = query->AsText(0) != AllProgramsKey;
        TSettingKey setting{query->AsText(1).substr(Section.size() + 1), query->AsText(2), own};
        auto found = std::find_if(keys.begin(), keys.end(), [&](const TSettingKey& k) { return k.Key == setting.Key; });
        if (found == keys.end())
            keys.push_back(setting);
        else if (own || !found->Own)
            *found = setting;
    }
    if (keys.empty())
        return AnsiString();

    const IXMLDOMDocument document = CoDOMDocument::Create();
    XmlNode root = document->appendChild(document->createElement(Section));
    for (const TSettingKey& setting : keys) {
        if (!IsKeyName(setting.Key))
            continue; // a row written beside this store; it has no place in the document
        if (setting.Key[0] == '@') {
            root.setAttribute(setting.Key.substr(1), setting.Value);
        } else {
            XmlNode element = root.appendChild(document->createElement(setting.Key));
            element.setText(setting.Value);
        }
    }
    return root.xml();
}

void TUserDefineStore::Write(const AnsiString& Company, const AnsiString& User, const AnsiString& ProgramKey,
                             const AnsiString& Path, const AnsiString& Value)
{
    CheckRequired(Company, "company");
    CheckRequired(User, "user");
    CheckRequired(ProgramKey, "program key");
    CheckSize(Company, kCompanySize, "company");
    CheckSize(User, kUserSize, "user");
    CheckSize(ProgramKey, kProgramKeySize, "program key");
    if (Path == ".")
        return WriteSection(Company, User, ProgramKey, Value);

    const std::size_t slash = Path.find('/');
    const bool valid = slash != AnsiString::npos && IsXmlName(Path.substr(0, slash)) && slash + 1 < Path.size() &&
                       IsKeyName(Path.substr(slash + 1));
    if (!valid)
        throw EOleError("\"" + Path + "\" is no path \"Section/Key\" of a user setting");
    DbTransaction transaction(m_db);
    WriteKey(Company, User, ProgramKey, Path, Value);
    transaction.Commit();
}

void TUserDefineStore::WriteKey(const AnsiString& Company, const AnsiString& User, const AnsiString& ProgramKey,
                                const AnsiString& Path, const AnsiString& Value)
{
    CheckSize(Path, kPathSize, "path");
    CheckSize(Value, kValueSize, "value");
    m_db.Execute("DELETE FROM VKTMG WHERE MG001 = ? AND MG002 = ? AND MG003 = ? AND MG004 = ?",
                 {Company, User, ProgramKey, Path});
    m_db.Execute("INSERT INTO VKTMG (MG001, MG002, MG003, MG004, MG005) VALUES (?, ?, ?, ?, ?)",
                 {Company, User, ProgramKey, Path, Value});
}

// The document replaces the section: keys it no longer holds go.
void TUserDefineStore::WriteSection(const AnsiString& Company, const AnsiString& User, const AnsiString& ProgramKey,
                                    const AnsiString& Document)
{
    const IXMLDOMDocument document = CoDOMDocument::Create();
    if (!document->loadXML(Document) || !document->documentElement())
        throw EOleError("The value of the user setting path \".\" is no XML document: " +
                        document->parseError().reason);
    const XmlNode root = document->documentElement();
    const AnsiString section = root.nodeName();
    if (!IsXmlName(section))
        throw EOleError("\"" + section + "\" cannot name a section of user settings");

    DbTransaction transaction(m_db);
    m_db.Execute("DELETE FROM VKTMG WHERE MG001 = ? AND MG002 = ? AND MG003 = ? AND MG004 > ? AND MG004 < ?",
                 {Company, User, ProgramKey, section + "/", section + "0"});
    const XmlNamedNodeMap attributes = root.attributes();
    for (Integer i = 0; i < attributes.length(); ++i) {
        const XmlNode attribute = attributes.item(i);
        if (IsXmlName(attribute.nodeName()))
            WriteKey(Company, User, ProgramKey, section + "/@" + attribute.nodeName(), attribute.nodeValue());
    }
    for (const XmlNode child : root.childNodes())
        if (child.nodeType() == NODE_ELEMENT && IsXmlName(child.nodeName()))
            WriteKey(Company, User, ProgramKey, section + "/" + child.nodeName(), child.text());
    transaction.Commit();
}
