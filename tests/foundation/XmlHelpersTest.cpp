#include "foundation/TarvenorINI.h"
#include "foundation/UserDefINI.h"
#include "foundation/libXML.h"

#include "TempDataRoot.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Windows.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ReadXMLValue, ReadsElementsAndAttributesAndFallsBackToTheDefault)
{
    const AnsiString xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?>"
                           "<Response><ResponseContent><ContentText><URL>http://x/批量</URL></ContentText>"
                           "</ResponseContent><Item ID=\"7\"/></Response>";
    struct Case {
        const char* path;
        const char* attribute;
        const char* expected;
    } const cases[] = {
        {"//Response/ResponseContent/ContentText/URL", "", "http://x/批量"},
        {"Item", "ID", "7"},
        {"Item", "  ", ""}, // a blank attribute reads the element itself, which has no text
        {"Missing", "", "(default)"},
        {"Item", "Missing", "(default)"},
        {"[[bad xpath", "", "(default)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadXMLValue(xml, c.path, c.attribute, "(default)"), c.expected) << c.path << " @" << c.attribute;
    EXPECT_EQ(ReadXMLValue("<a><b>", "//b", "", "dflt"), "dflt");
}

TEST(LoadXMLDocument, MalformedTextGivesADocumentWithoutElement)
{
    EXPECT_FALSE(LoadXMLDocument("<a><b></a>")->documentElement());
    EXPECT_EQ(LoadXMLDocument("<a>x</a>")->documentElement().text(), "x");
    EXPECT_FALSE(NewXMLDocument()->async);
}

class VoucherFormatFile : public TempDataRootTest {
protected:
    void SetUp() override
    {
        TempDataRootTest::SetUp();
        if (HasFatalFailure())
            return;
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(LauncherRegistryKey, true));
        reg.WriteString("ClientPath", "C:\\Client");
        reg.WriteString("ProfileType", "0");
        ForceDirectories("C:\\Client");
    }
};

TEST_F(VoucherFormatFile, KeepsOneFormatPerProgramAndGroup)
{
    auto ini = std::unique_ptr<TUserDefIni, TObjectFree>(TUserDefIni::Create());
    EXPECT_EQ(ini->FileName(), "C:\\Client\\UserDef.ini");
    EXPECT_EQ(ini->GetFormat("YRUK27", "凭证"), "<New>");

    ini->SetFormat("YRUK27", "凭证", "格式一");
    ini->SetFormat("YRUK27", "A=B", "Second");
    EXPECT_TRUE(FileExists(ini->FileName()));

    auto again = std::unique_ptr<TUserDefIni, TObjectFree>(TUserDefIni::Create());
    EXPECT_EQ(again->GetFormat("yruk27", "凭证"), "格式一");
    EXPECT_EQ(again->GetFormat("YRUK27", "A=B"), "Second");
    EXPECT_GE(again->Entries().IndexOf("YRUK27_A$EQUAL$B=Second"), 0);

    again->SetFormat("YRUK27", "凭证", "<new>");
    EXPECT_EQ(again->GetFormat("YRUK27", "凭证"), "<New>");
    again->DeleteFormat("YRUK27", "A=B");
    again->Load();
    EXPECT_EQ(again->Entries().Count(), 0);
}
