#include "platform/rtl/SysUtils.h"
#include "platform/xml/MSXML.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class XmlBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("yr_xml_build_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    AnsiString File(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

} // namespace

TEST_F(XmlBuild, DocumentBuiltNodeByNodeSerialisesAndSaves)
{
    auto doc = CoDOMDocument::Create();
    doc->appendChild(doc->createProcessingInstruction("xml", "version=\"1.0\" encoding=\"GB2312\""));
    XmlNode root = doc->appendChild(doc->createElement("MT_User"));
    root.setAttribute("CompanyID", "C01");
    XmlNode components = root.appendChild(doc->createElement("Components"));
    XmlNode component = components.appendChild(doc->createElement("Component"));
    component.setAttribute("ID", "edMK002");
    component.appendChild(doc->createElement("DisplayLabel")).setText("检验水准");

    const AnsiString body = "<MT_User CompanyID=\"C01\"><Components><Component ID=\"edMK002\">"
                            "<DisplayLabel>检验水准</DisplayLabel></Component></Components></MT_User>";
    EXPECT_EQ(root.xml(), body);
    // The xml text stands for wide text, so its declaration names no encoding.
    EXPECT_EQ(doc->xml(), "<?xml version=\"1.0\"?>\r\n" + body + "\r\n");

    doc->save(File("user.xml"));
    const std::string bytes = ReadBytes(folder / "user.xml");
    EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n" + body + "\r\n");

    auto again = CoDOMDocument::Create();
    ASSERT_TRUE(again->load(File("user.xml"))) << again->parseError().reason;
    EXPECT_EQ(again->selectSingleNode("//Component[@ID='edMK002']/DisplayLabel").text(), "检验水准");
}

TEST_F(XmlBuild, SavingWritesTheDeclaredEncoding)
{
    const struct {
        const char* declaration;
        std::string expectedStart;
    } cases[] = {
        {"", "<a>\xE6\x89\xB9</a>\r\n"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\xE6\x89\xB9"},
        {"<?xml version=\"1.0\" encoding=\"GBK\"?>", "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<a>批</a>"},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", std::string("\xFF\xFE<\0?\0x\0m\0l\0", 10)},
    };
    for (const auto& c : cases) {
        auto doc = CoDOMDocument::Create();
        ASSERT_TRUE(doc->loadXML(AnsiString(c.declaration) + "<a>批</a>"));
        doc->save(File("enc.xml"));
        const std::string bytes = ReadBytes(folder / "enc.xml");
        EXPECT_EQ(bytes.substr(0, c.expectedStart.size()), c.expectedStart) << c.declaration;
        auto again = CoDOMDocument::Create();
        ASSERT_TRUE(again->load(File("enc.xml"))) << c.declaration << again->parseError().reason;
        EXPECT_EQ(again->documentElement().text(), "批") << c.declaration;
    }
}

TEST_F(XmlBuild, CharactersTheSavedEncodingLacksBecomeReferences)
{
    std::ofstream(folder / "thai.xml", std::ios::binary) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE0\xB8\x81\xE6\x89\xB9</a>";
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->load(File("thai.xml")));
    doc->firstChild().setNodeValue("version=\"1.0\" encoding=\"GB2312\"");
    doc->save(File("thai-gb.xml"));
    const std::string bytes = ReadBytes(folder / "thai-gb.xml");
    EXPECT_NE(bytes.find("<a>&#3585;批</a>"), std::string::npos) << bytes;
}

TEST_F(XmlBuild, SpecialCharactersRoundTrip)
{
    const AnsiString value = "a & b < c > d \"e\" 'f' 批量";
    auto doc = CoDOMDocument::Create();
    XmlNode root = doc->appendChild(doc->createElement("r"));
    root.setAttribute("v", value);
    root.appendChild(doc->createElement("t")).setText(value);
    root.appendChild(doc->createTextNode(value));

    const AnsiString xml = doc->xml();
    EXPECT_NE(xml.find("&amp;"), AnsiString::npos);
    EXPECT_NE(xml.find("&lt;"), AnsiString::npos);
    EXPECT_NE(xml.find("&quot;e&quot;"), AnsiString::npos);

    auto again = CoDOMDocument::Create();
    ASSERT_TRUE(again->loadXML(xml)) << again->parseError().reason << "\n" << xml;
    EXPECT_EQ(again->documentElement().getAttribute("v"), value);
    EXPECT_EQ(again->selectSingleNode("/r/t").text(), value);
    EXPECT_EQ(again->documentElement().lastChild().nodeValue(), value);
}

TEST_F(XmlBuild, AttributesByNameAndPosition)
{
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<c Items_2=\"乙\" Caption=\"\" Font.Name=\"宋体\"/>"));
    XmlNode c = doc->documentElement();
    XmlNamedNodeMap attributes = c.attributes();
    ASSERT_EQ(attributes.length(), 3);
    EXPECT_EQ(attributes.item(0).nodeName(), "Items_2");
    EXPECT_EQ(attributes.item(2).text(), "宋体");
    EXPECT_FALSE(attributes.item(3));
    EXPECT_EQ(attributes.getNamedItem("Font.Name").nodeValue(), "宋体");
    EXPECT_FALSE(attributes.getNamedItem("Missing"));

    EXPECT_TRUE(c.hasAttribute("Caption"));
    EXPECT_EQ(c.getAttribute("Caption"), "");
    EXPECT_FALSE(c.hasAttribute("Hint"));
    EXPECT_EQ(c.getAttribute("Hint"), "");

    c.setAttribute("Caption", "标题");
    c.removeAttribute("Items_2");
    c.removeAttribute("Missing");
    XmlNode attr = doc->createAttribute("Hint");
    attr.setText("提示");
    attributes.setNamedItem(attr);
    EXPECT_EQ(c.xml(), "<c Caption=\"标题\" Font.Name=\"宋体\" Hint=\"提示\"/>");
    EXPECT_EQ(XmlNode().Assigned(), false);
    EXPECT_EQ(doc->AsNode().attributes().length(), 0);
}

TEST_F(XmlBuild, NodeKindsNamesAndValues)
{
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<?xml version=\"1.0\"?><?style x?><!--c--><r a=\"1\">t<![CDATA[ <d> ]]></r>"));
    const XmlNode r = doc->documentElement();
    const struct {
        XmlNode node;
        DOMNodeType type;
        const char* name;
        const char* value;
    } cases[] = {
        {doc->AsNode(), NODE_DOCUMENT, "#document", ""},
        {doc->childNodes()[1], NODE_PROCESSING_INSTRUCTION, "style", "x"},
        {doc->childNodes()[2], NODE_COMMENT, "#comment", "c"},
        {r, NODE_ELEMENT, "r", ""},
        {r.getAttributeNode("a"), NODE_ATTRIBUTE, "a", "1"},
        {r.firstChild(), NODE_TEXT, "#text", "t"},
        {r.lastChild(), NODE_CDATA_SECTION, "#cdata-section", " <d> "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.node.nodeType(), c.type) << c.name;
        EXPECT_EQ(c.node.nodeName(), c.name);
        EXPECT_EQ(c.node.nodeValue(), c.value) << c.name;
    }
    EXPECT_EQ(r.text(), "t <d> ");
    EXPECT_EQ(r.lastChild().xml(), "<![CDATA[ <d> ]]>");
    EXPECT_EQ(r.firstChild().nextSibling(), r.lastChild());
    EXPECT_EQ(r.lastChild().previousSibling(), r.firstChild());
    EXPECT_EQ(r.parentNode(), doc->AsNode());
    EXPECT_FALSE(doc->AsNode().parentNode());
}

TEST_F(XmlBuild, ChildrenMoveInsertAndReplace)
{
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<r><a/><b/><c/></r>"));
    XmlNode r = doc->documentElement();
    XmlNode a = r.firstChild();
    XmlNode c = r.lastChild();
    r.insertBefore(c, a);
    EXPECT_EQ(r.xml(), "<r><c/><a/><b/></r>");
    XmlNode d = doc->createElement("d");
    EXPECT_EQ(r.replaceChild(d, a), a);
    EXPECT_EQ(r.xml(), "<r><c/><d/><b/></r>");
    EXPECT_FALSE(a.parentNode());
    r.removeChild(c);
    EXPECT_EQ(r.xml(), "<r><d/><b/></r>");
    // Taken-out nodes live on and can be put back.
    d.appendChild(c);
    r.appendChild(a);
    EXPECT_EQ(r.xml(), "<r><d><c/></d><b/><a/></r>");
    EXPECT_EQ(r.childNodes().length(), 3);
    EXPECT_TRUE(r.hasChildNodes());
    EXPECT_FALSE(a.hasChildNodes());
}

TEST_F(XmlBuild, SettingTextReplacesChildrenThatStayUsable)
{
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<r><a>x</a>y</r>"));
    XmlNode r = doc->documentElement();
    XmlNode a = r.firstChild();
    r.setText("新值");
    EXPECT_EQ(r.xml(), "<r>新值</r>");
    EXPECT_EQ(a.text(), "x");
    EXPECT_FALSE(a.parentNode());
    r.appendChild(a);
    EXPECT_EQ(r.text(), "新值x");
}

TEST_F(XmlBuild, ClonesAreDetachedCopies)
{
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<r><a k=\"1\"><b/></a></r>"));
    XmlNode a = doc->selectSingleNode("//a");
    XmlNode deep = a.cloneNode(true);
    XmlNode shallow = a.cloneNode(false);
    EXPECT_FALSE(deep.parentNode());
    EXPECT_EQ(deep.xml(), "<a k=\"1\"><b/></a>");
    EXPECT_EQ(shallow.xml(), "<a k=\"1\"/>");
    deep.setAttribute("k", "2");
    EXPECT_EQ(a.getAttribute("k"), "1");
    doc->documentElement().appendChild(deep);
    EXPECT_EQ(doc->selectNodes("//a").length(), 2);

    XmlNode copy = doc->AsNode().cloneNode(true);
    ASSERT_TRUE(copy.ownerDocument());
    EXPECT_NE(copy.ownerDocument(), doc);
    EXPECT_EQ(copy.ownerDocument()->selectNodes("//a").length(), 2);
}

TEST_F(XmlBuild, MisplacedNodesAndBadNamesRaise)
{
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<r><a><b/></a></r>"));
    auto other = CoDOMDocument::Create();
    ASSERT_TRUE(other->loadXML("<o/>"));
    XmlNode r = doc->documentElement();
    XmlNode a = r.firstChild();
    XmlNode b = a.firstChild();
    XmlNode text = doc->createTextNode("t");

    EXPECT_THROW(b.appendChild(a), EOleError);                        // an ancestor under its descendant
    EXPECT_THROW(a.appendChild(a), EOleError);                        // a node under itself
    EXPECT_THROW(doc->appendChild(doc->createElement("second")), EOleError); // two top-level elements
    EXPECT_THROW(doc->appendChild(text), EOleError);                  // text at the top level
    EXPECT_THROW(text.appendChild(doc->createElement("x")), EOleError);
    EXPECT_THROW(r.appendChild(other->documentElement()), EOleError); // another document's node
    EXPECT_THROW(r.removeChild(b), EOleError);                        // not a child
    EXPECT_THROW(r.insertBefore(doc->createElement("x"), b), EOleError);
    EXPECT_THROW(r.appendChild(XmlNode()), EOleError);
    EXPECT_THROW(XmlNode().text(), EOleError);
    EXPECT_THROW(doc->createElement("1abc"), EOleError);
    EXPECT_THROW(doc->createElement(""), EOleError);
    EXPECT_THROW(r.setAttribute("a b", "x"), EOleError);
    EXPECT_THROW(r.setText("bell\x07"), EOleError);
    EXPECT_THROW(doc->createComment("a--b"), EOleError);
    EXPECT_THROW(text.getAttribute("x"), EOleError);
    EXPECT_THROW(r.setNodeValue("x"), EOleError);
    EXPECT_EQ(doc->xml(), "<r><a><b/></a></r>\r\n");
}

TEST_F(XmlBuild, SavingWhereNoFileCanBeWrittenRaises)
{
    auto doc = CoDOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<r/>"));
    EXPECT_THROW(doc->save(File("no/such/folder/x.xml")), EOleError);
    ASSERT_TRUE(doc->loadXML("<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><r/>"));
    EXPECT_THROW(doc->save(File("x.xml")), EOleError);
}

TEST_F(XmlBuild, DetachedNodesLiveAsLongAsTheyAreHeld)
{
    XmlNode oldValue;
    XmlNode removedAttribute;
    XmlNode orphan;
    {
        auto doc = CoDOMDocument::Create();
        ASSERT_TRUE(doc->loadXML("<r a=\"1\" b=\"2\"><x/></r>"));
        XmlNode r = doc->documentElement();
        oldValue = r.getAttributeNode("a").firstChild();
        r.setAttribute("a", "changed");
        removedAttribute = r.getAttributeNode("b");
        r.removeAttribute("b");

        // Made and never inserted, inserted into a detached node, or taken out again.
        doc->createElement("never");
        XmlNode holder = doc->createElement("holder");
        holder.appendChild(doc->createTextNode("inside"));
        XmlNode attr = doc->createAttribute("k");
        holder.attributes().setNamedItem(attr);
        orphan = holder.appendChild(r.removeChild(r.firstChild()));
        r.appendChild(holder);
        r.removeChild(holder);
        EXPECT_EQ(r.xml(), "<r a=\"changed\"/>");
    }
    EXPECT_EQ(oldValue.nodeValue(), "1");
    EXPECT_EQ(removedAttribute.nodeValue(), "2");
    EXPECT_EQ(orphan.parentNode().nodeName(), "holder");
}
