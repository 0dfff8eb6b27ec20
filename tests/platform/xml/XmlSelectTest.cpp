#include "platform/rtl/SysUtils.h"
#include "platform/xml/MSXML.h"

#include <gtest/gtest.h>

namespace {

IXMLDOMDocument Load(const AnsiString& text)
{
    auto doc = CoDOMDocument::Create();
    doc->async = false;
    if (!doc->loadXML(text))
        ADD_FAILURE() << doc->parseError().reason;
    return doc;
}

AnsiString Names(const XmlNodeList& nodes, const char* attribute = nullptr)
{
    AnsiString out;
    for (const XmlNode node : nodes) {
        if (!out.empty())
            out += ",";
        out += attribute ? node.getAttribute(attribute) : node.nodeName() + "=" + node.text();
    }
    return out;
}

const AnsiString kUser = "<?xml version=\"1.0\" encoding=\"GB2312\"?>"
                         "<MT_User CompanyID=\"C01\" ProgID=\"YRUK27C\">"
                         "<Components>"
                         "<Component ID=\"edMK001\"><Required>-1</Required><Parent>单头</Parent></Component>"
                         "<Component ID=\"edMK002\"><Required>0</Required><DisplayLabel>名称</DisplayLabel></Component>"
                         "<Component ID=\"edMK003\"><Required>-1</Required></Component>"
                         "</Components>"
                         "<gdBody1><Field ID=\"ML002\"><Index>10</Index></Field></gdBody1>"
                         "</MT_User>";

const AnsiString kColors = "<colormanager>"
                           "<head><component name=\"edA\" enable=\"Y\"><condition value=\"1\" colorx=\"2\" "
                           "bkcolor=\"3\"/></component><component name=\"edB\" enable=\"N\"/></head>"
                           "<body><component name=\"ML002\" enable=\"Y\"/></body>"
                           "</colormanager>";

} // namespace

TEST(XmlSelect, PathsWithPredicatesAndAttributes)
{
    const struct {
        const char* doc;
        const char* from; // empty: the document
        const char* xpath;
        const char* expected;
    } cases[] = {
        {"user", "", "/MT_User/Components/Component", "edMK001,edMK002,edMK003"},
        {"user", "", "//Component[@ID='edMK002']", "edMK002"},
        {"user", "/MT_User", "Components/*[Required='-1']", "edMK001,edMK003"},
        {"user", "/MT_User/Components", "Component[@ID='edMK003']", "edMK003"},
        {"user", "/MT_User/Components", "*[Parent='单头']", "edMK001"},
        {"user", "", "//Component[DisplayLabel='名称']", "edMK002"},
        {"user", "", "//Component[@ID='nope']", ""},
        {"colors", "", "//colormanager/head/component[@enable=\"Y\"]", "edA"},
        {"colors", "", "//colormanager/body/component[@enable=\"Y\"]", "ML002"},
        {"colors", "", "//colormanager/head/component", "edA,edB"},
    };
    for (const auto& c : cases) {
        auto doc = Load(AnsiString(c.doc) == "user" ? kUser : kColors);
        const XmlNode from = *c.from ? doc->selectSingleNode(c.from) : doc->AsNode();
        ASSERT_TRUE(from) << c.from;
        const AnsiString attribute = AnsiString(c.doc) == "user" ? "ID" : "name";
        EXPECT_EQ(Names(from.selectNodes(c.xpath), attribute.c_str()), c.expected) << c.xpath;
    }
}

TEST(XmlSelect, AttributeNodesAndTheirText)
{
    auto doc = Load("<pkg><frmMain Caption=\"主窗体\" Font.Name=\"宋体\"/><E100 Msg=\"  保存成功 \"/></pkg>");
    const XmlNodeList attributes = doc->selectNodes("//frmMain/@*");
    EXPECT_EQ(Names(attributes), "Caption=主窗体,Font.Name=宋体");
    const XmlNode msg = doc->selectSingleNode("//E100/@Msg");
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg.nodeType(), NODE_ATTRIBUTE);
    EXPECT_EQ(msg.nodeValue(), "  保存成功 ");
    EXPECT_EQ(msg.text(), "保存成功");
    EXPECT_FALSE(doc->selectSingleNode("//E100/@Nothing"));
    EXPECT_FALSE(msg.parentNode());
}

TEST(XmlSelect, ImportDocumentIsWalkedByRelativePaths)
{
    auto doc = Load("<dataimport headfields=\"MK001|MK002\" bodyfields=\"ML002\">"
                    "<r><head><row MK001=\"X1\" MK002=\"一般\"/></head><body><l ML002=\"1\"/><l ML002=\"101\"/></body></r>"
                    "<r><head><row MK001=\"X2\"/></head><body/></r>"
                    "</dataimport>");
    const XmlNode root = doc->selectSingleNode("//dataimport");
    ASSERT_TRUE(root);
    EXPECT_EQ(root.getAttribute("headfields"), "MK001|MK002");
    const XmlNodeList records = doc->selectNodes("//dataimport/*");
    ASSERT_EQ(records.length(), 2);
    EXPECT_EQ(records[0].selectSingleNode("head/row").getAttribute("MK002"), "一般");
    EXPECT_EQ(Names(records[0].selectNodes("body/*"), "ML002"), "1,101");
    EXPECT_EQ(records[1].selectNodes("body/*").length(), 0);
    EXPECT_EQ(records[1].selectSingleNode("head/row").getAttribute("MK002"), "");
    EXPECT_FALSE(records[1].selectSingleNode("head/row").hasAttribute("MK002"));
}

TEST(XmlSelect, ChineseElementNamesInTheExpression)
{
    auto doc = Load("<根><单头 编号=\"1\">甲</单头><单头 编号=\"2\">乙</单头></根>");
    EXPECT_EQ(doc->selectSingleNode("//单头[@编号='2']").text(), "乙");
    EXPECT_EQ(doc->selectNodes("/根/单头").length(), 2);
}

TEST(XmlSelect, ChildElementsOfTheDocumentElementBySimpleName)
{
    auto doc = Load("<NumberFieldsSetting Enabled=\"True\">  <QuantityFieldAutoZero>True</QuantityFieldAutoZero>"
                    "  <MoneyFieldThousand>False</MoneyFieldThousand></NumberFieldsSetting>");
    const XmlNode root = doc->documentElement();
    EXPECT_EQ(root.selectSingleNode("QuantityFieldAutoZero").text(), "True");
    EXPECT_EQ(root.selectSingleNode("MoneyFieldThousand").text(), "False");
    EXPECT_FALSE(root.selectSingleNode("MoneyFieldAutoZero"));
    EXPECT_EQ(root.childNodes().length(), 2);
}

TEST(XmlSelect, ABadExpressionRaises)
{
    auto doc = Load(kUser);
    for (const char* xpath : {"", "//[", "Components/*[Required='-1'", "count(//Component)", "//a/@", "///"})
        EXPECT_THROW(doc->selectNodes(xpath), EOleError) << xpath;
}

TEST(XmlSelect, ResultIsInDocumentOrderAndIterable)
{
    auto doc = Load("<a><b i=\"1\"><c i=\"2\"/></b><c i=\"3\"/><b i=\"4\"/></a>");
    XmlNodeList nodes = doc->selectNodes("//c | //b");
    EXPECT_EQ(Names(nodes, "i"), "1,2,3,4");
    int count = 0;
    while (XmlNode node = nodes.nextNode())
        ++count;
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(nodes.item(4));
    EXPECT_FALSE(nodes.item(-1));
    nodes.reset();
    EXPECT_EQ(nodes.nextNode().getAttribute("i"), "1");
}

// Queries one after another on different documents and nodes, a failing one among them, each answer from its own
// document and node only.
TEST(XmlSelect, QueriesInTurnOnTwoDocumentsAnswerFromTheirOwn)
{
    auto user = Load(kUser);
    auto colors = Load(kColors);
    const XmlNode body = colors->selectSingleNode("/colormanager/body");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Names(user->selectNodes("//Component"), "ID"), "edMK001,edMK002,edMK003");
        EXPECT_EQ(Names(colors->selectNodes("//component"), "name"), "edA,edB,ML002");
        EXPECT_THROW(colors->selectNodes("//["), EOleError);
        EXPECT_EQ(Names(body.selectNodes("component"), "name"), "ML002");
        EXPECT_EQ(Names(body.selectNodes("/colormanager/head/component"), "name"), "edA,edB");
        EXPECT_EQ(Names(user->selectNodes("/colormanager")), "");
    }
}
