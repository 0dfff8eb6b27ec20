#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "platform/xml/MSXML.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

const AnsiString kUserDefault = "<?xml version=\"1.0\" encoding=\"GB2312\"?><!-- HalvoraERP用户设置 -->"
                                "<MT_User CompanyID=\"\" ProgID=\"\"><Components /></MT_User>";

class TempFolder {
public:
    TempFolder()
    {
        m_path = std::filesystem::temp_directory_path() / ("yr_xml_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }

    AnsiString Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(m_path / name, std::ios::binary) << bytes;
        return Name(name);
    }
    AnsiString Name(const std::string& name) const { return (m_path / name).string(); }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path m_path;
};

std::string Utf16LE(const std::u16string& text)
{
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

} // namespace

TEST(XmlLoad, TextWithGb2312DeclarationReadsBackAsGbBytes)
{
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<?xml version=\"1.0\" encoding=\"GB2312\"?>"
                             "<检验 名称=\"批量\"><项目>抽样方案</项目></检验>"));
    EXPECT_EQ(doc->parseError().errorCode, 0);
    const auto root = doc->documentElement();
    EXPECT_EQ(root.nodeName(), "检验");
    EXPECT_EQ(root.getAttribute("名称"), "批量");
    EXPECT_EQ(root.firstChild().text(), "抽样方案");
    EXPECT_EQ(doc->selectSingleNode("//项目").text(), "抽样方案");
}

TEST(XmlLoad, TextIgnoresWhateverEncodingItsDeclarationNames)
{
    // The bytes are GB whatever the declaration says: the text loads as wide text would.
    for (const char* encoding : {"UTF-8", "GB2312", "ISO-8859-1", "UTF-16"}) {
        auto doc = CoDOMDocument::Create();
        ASSERT_TRUE(doc->loadXML(AnsiString("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?><a>单头</a>"))
            << encoding << ": " << doc->parseError().reason;
        EXPECT_EQ(doc->documentElement().text(), "单头") << encoding;
    }
}

TEST(XmlLoad, DefaultUserDocumentKeepsDeclarationAndComment)
{
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXML(kUserDefault));
    const auto children = doc->childNodes();
    ASSERT_EQ(children.length(), 3);
    EXPECT_EQ(children.item(0).nodeType(), NODE_PROCESSING_INSTRUCTION);
    EXPECT_EQ(children.item(0).nodeName(), "xml");
    EXPECT_EQ(children.item(1).nodeType(), NODE_COMMENT);
    EXPECT_EQ(children.item(1).nodeValue(), " HalvoraERP用户设置 ");
    EXPECT_EQ(children.item(2), doc->documentElement());
    EXPECT_EQ(doc->documentElement().nodeName(), "MT_User");
    EXPECT_TRUE(doc->selectSingleNode("/MT_User/Components"));
}

TEST(XmlLoad, FilesHonourTheirDeclaredEncodingOrByteOrderMark)
{
    TempFolder folder;
    // "檢驗" lies outside GB2312 but inside GBK: a file labelled GB2312 is read as code page 936.
    const AnsiString gb = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<a b=\"檢驗\">批量</a>";
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a b=\"\xE6\xAA\xA2\xE9\xA9\x97\">"
                             "\xE6\x89\xB9\xE9\x87\x8F</a>";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"gb2312.xml", gb},
        {"gbk.xml", "<?xml version=\"1.0\" encoding=\"GBK\"?><a b=\"檢驗\">批量</a>"},
        {"utf8.xml", utf8},
        {"utf8-bom.xml", "\xEF\xBB\xBF" + utf8},
        {"utf8-nodecl.xml", "<a b=\"\xE6\xAA\xA2\xE9\xA9\x97\">\xE6\x89\xB9\xE9\x87\x8F</a>"},
        {"utf16.xml", Utf16LE(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"檢驗\">批量</a>")},
    };
    for (const auto& c : cases) {
        auto doc = CoDOMDocument::Create();
        ASSERT_TRUE(doc->load(folder.Write(c.name, c.bytes))) << c.name << ": " << doc->parseError().reason;
        EXPECT_EQ(doc->documentElement().text(), "批量") << c.name;
        EXPECT_EQ(doc->documentElement().getAttribute("b"), "檢驗") << c.name;
    }
}

TEST(XmlLoad, MissingFileGivesAParseError)
{
    auto doc = CoDOMDocument::Create();
    EXPECT_FALSE(doc->load("/nonexistent/folder/TfrmX.Lng"));
    EXPECT_NE(doc->parseError().errorCode, 0);
    EXPECT_FALSE(doc->parseError().reason.empty());
    EXPECT_FALSE(doc->documentElement());
}

TEST(XmlLoad, MalformedTextGivesReasonLineAndEmptyDocument)
{
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<ok/>"));
    EXPECT_FALSE(doc->loadXML("<a>\r\n  <b>\r\n</a>"));
    const auto& error = doc->parseError();
    EXPECT_NE(error.errorCode, 0);
    EXPECT_NE(error.reason.find("b"), AnsiString::npos) << error.reason;
    EXPECT_EQ(error.line, 3);
    EXPECT_EQ(error.srcText, "</a>");
    EXPECT_FALSE(doc->documentElement());
    EXPECT_FALSE(doc->hasChildNodes());
    EXPECT_EQ(doc->xml(), "");
}

TEST(XmlLoad, EveryKindOfBadTextFailsWithoutRaising)
{
    const AnsiString texts[] = {
        "",
        "   ",
        "not xml",
        "<a>",
        "<a></b>",
        "<a x='1' x='2'/>",
        "<a/><b/>",
        "<!-- only a comment -->",
        "<a>\x01</a>",
        "<a>&undefined;</a>",
        "<?xml version=\"1.0\"?>",
        std::string("<a>\0</a>", 8),
        "<a><![CDATA[x</a>",
    };
    for (const auto& text : texts) {
        auto doc = CoDOMDocument::Create();
        EXPECT_FALSE(doc->loadXML(text)) << text;
        EXPECT_NE(doc->parseError().errorCode, 0) << text;
        EXPECT_FALSE(doc->parseError().reason.empty()) << text;
        EXPECT_FALSE(doc->documentElement()) << text;
    }
}

TEST(XmlLoad, ExternalEntitiesAreNeverRead)
{
    TempFolder folder;
    const AnsiString secret = folder.Write("secret.txt", "SECRET");
    auto doc = CoDOMDocument::Create();
    const bool loaded = doc->loadXML("<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secret + "\">]><a>[&x;]</a>");
    if (loaded)
        EXPECT_EQ(doc->documentElement().text().find("SECRET"), AnsiString::npos);
    else
        EXPECT_NE(doc->parseError().errorCode, 0);
}

TEST(XmlLoad, EntityExpansionBombIsRefused)
{
    AnsiString dtd = "<!DOCTYPE a [<!ENTITY e0 \"xxxxxxxxxx\">";
    for (int i = 1; i <= 10; ++i)
        dtd += "<!ENTITY e" + std::to_string(i) + " \"" + [&] {
            AnsiString refs;
            for (int k = 0; k < 10; ++k)
                refs += "&e" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    auto doc = CoDOMDocument::Create();
    if (doc->loadXML(dtd + "]><a>&e10;</a>"))
        FAIL() << "an entity expanding to 10^11 characters was accepted";
    EXPECT_NE(doc->parseError().errorCode, 0);
}

TEST(XmlLoad, WhiteSpaceBetweenTagsIsDroppedUnlessPreserved)
{
    const AnsiString text = "<a>\r\n  <b>  x  </b>\r\n  <c xml:space=\"preserve\">  y  </c>\r\n</a>";
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXML(text));
    EXPECT_EQ(doc->documentElement().childNodes().length(), 2);
    EXPECT_EQ(doc->selectSingleNode("//b").text(), "x");
    EXPECT_EQ(doc->selectSingleNode("//b").firstChild().nodeValue(), "  x  ");
    EXPECT_EQ(doc->selectSingleNode("//c").text(), "  y  ");

    doc->preserveWhiteSpace = true;
    ASSERT_TRUE(doc->loadXML(text));
    EXPECT_EQ(doc->documentElement().childNodes().length(), 5);
    EXPECT_EQ(doc->selectSingleNode("//b").text(), "  x  ");
}

TEST(XmlLoad, CharactersMissingInTheCodePageComeOutAsQuestionMarks)
{
    TempFolder folder;
    auto doc = CoDOMDocument::Create();
    // Thai KO KAI has no GB code.
    ASSERT_TRUE(doc->load(folder.Write("thai.xml", "<a>x\xE0\xB8\x81y</a>")));
    EXPECT_EQ(doc->documentElement().text(), "x?y");
}

TEST(XmlLoad, TextFollowsTheAnsiCodePage)
{
    SetACP(950);
    const AnsiString big5 = WideToMultiByte(950, u"檢驗");
    auto doc = CoDOMDocument::Create();
    const bool loaded = doc->loadXML("<a>" + big5 + "</a>");
    const AnsiString text = loaded ? doc->documentElement().text() : AnsiString();
    SetACP(936);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(text, big5);
}

TEST(XmlLoad, NodesStayValidAfterTheDocumentIsReloadedOrReleased)
{
    XmlNode kept;
    {
        auto doc = CoDOMDocument::Create();
        ASSERT_TRUE(doc->loadXML("<a><b>first</b></a>"));
        kept = doc->selectSingleNode("//b");
        ASSERT_TRUE(doc->loadXML("<c/>"));
        EXPECT_EQ(kept.text(), "first");
        EXPECT_EQ(doc->documentElement().nodeName(), "c");
    }
    EXPECT_EQ(kept.text(), "first");
    EXPECT_EQ(kept.parentNode().nodeName(), "a");
    ASSERT_TRUE(kept.ownerDocument());
}

TEST(XmlLoad, InternalEntitiesReadThroughAndStayReadOnly)
{
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY y \"单头\">]><a>[&y;]&amp;</a>"));
    const XmlNode a = doc->documentElement();
    EXPECT_EQ(a.text(), "[单头]&");
    ASSERT_EQ(a.childNodes().length(), 3);
    const XmlNode reference = a.childNodes()[1];
    EXPECT_EQ(reference.nodeType(), NODE_ENTITY_REFERENCE);
    EXPECT_EQ(reference.nodeName(), "y");
    EXPECT_EQ(reference.childNodes().length(), 1);
    EXPECT_EQ(reference.firstChild().nodeValue(), "单头");
    EXPECT_THROW(reference.firstChild().setNodeValue("x"), EOleError);
    EXPECT_EQ(doc->childNodes()[1].nodeType(), NODE_DOCUMENT_TYPE);
}
