// Language packages: where they lie, how they are applied, and missing or odd package files.
#include "CodePageWorld.h"

#include "foundation/LanguageController.h"
#include "platform/rtl/FileUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <gtest/gtest.h>

namespace {

class LanguagePackages : public CodePageWorld {
protected:
    void SetUp() override
    {
        CodePageWorld::SetUp();
        InstallBig5Client();
    }

    static void WritePackage(const char* name, const std::string& xml)
    {
        WriteFile(AnsiString("C:\\Erp\\MultiLanguage\\CHT\\") + name + ".Lng", xml);
    }
};

} // namespace

TEST_F(LanguagePackages, TheFolderFollowsTheInterfaceCodePageAndMustExist)
{
    EXPECT_EQ(GetLangFolder(dtClient), "");
    ForceDirectories("C:\\Erp\\MultiLanguage\\CHT");
    EXPECT_EQ(GetLangFolder(dtClient), "C:\\Erp\\MultiLanguage\\CHT\\");
    Owned<TVkLangController> controller(TVkLangController::Create(nullptr));
    controller->SetLangPackageName("TfrmX");
    EXPECT_EQ(controller->FileName(), "C:\\Erp\\MultiLanguage\\CHT\\TfrmX.Lng");
}

TEST_F(LanguagePackages, APackageRewritesTheFormAndItsComponents)
{
    WritePackage("TfrmX", "<?xml version=\"1.0\" encoding=\"GB2312\"?>"
                          "<TfrmX Caption=\"Levels\">"
                          "<cboKind Items_2=\"third\" Hint=\"kind\"/>"
                          "<lblA Caption=\"first\"/><lblA Caption=\"second\"/>"
                          "<lblB Caption=\"kept\"/>"
                          "</TfrmX>");
    Owned<TForm> form(TForm::Create(nullptr));
    form->SetName("frmX");
    auto* combo = TComboBox::Create(form.get());
    combo->SetName("cboKind");
    combo->Items()->Add("one");
    combo->SetItemIndex(0);
    auto* a = TLabel::Create(form.get());
    a->SetName("lblA");
    auto* b = TLabel::Create(form.get());
    b->SetName("lblB");
    b->SetCaption("B");

    Owned<TVkLangController> controller(TVkLangController::Create(nullptr));
    controller->ExcludeControls()->SetText(" LBLB \r\n");
    controller->SetLangPackageName("TfrmX");
    controller->SetActive(true);
    controller->GetReader()->ReadComponent(form.get());

    EXPECT_EQ(form->Caption(), "Levels");
    ASSERT_EQ(combo->Items()->Count(), 3);
    EXPECT_EQ(combo->Items()->Strings(1), "");
    EXPECT_EQ(combo->Items()->Strings(2), "third");
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(combo->Hint(), "kind");
    EXPECT_EQ(a->Caption(), "first");
    EXPECT_EQ(b->Caption(), "B");
}

TEST_F(LanguagePackages, NamedValuesIndexedStepsAndOnlyAppearanceAreApplied)
{
    Owned<TForm> form(TForm::Create(nullptr));
    form->SetName("frmX");
    auto* label = TLabel::Create(form.get());
    label->SetName("lblA");
    label->SetLeft(10);
    auto* status = TStatusBar::Create(form.get());
    status->SetName("Status");
    status->Panels()->Add();
    status->Panels()->Add();

    const XmlNode none;
    Owned<TVkLangController> controller(TVkLangController::Create(nullptr));
    controller->PackageText()->SetText("<TfrmX>"
                                       "<lblA Font.Color=\"clRed\" Cursor=\"crHandPoint\" Font.Charset=\"CHINESEBIG5_CHARSET\""
                                       " Left=\"99\" Visible=\"False\"/>"
                                       "<Status Panels_1.Text=\"Lines\" Panels_7.Text=\"none\"/>"
                                       "</TfrmX>");
    controller->SetActive(true);
    controller->GetReader()->ReadComponent(form.get());

    EXPECT_EQ(label->Font()->Color(), clRed);
    EXPECT_EQ(label->Cursor(), crHandPoint);
    EXPECT_EQ(label->Font()->Charset(), 136);
    EXPECT_EQ(label->Left(), 10) << "a package sets no position";
    EXPECT_TRUE(label->Visible()) << "nor a switch";
    EXPECT_EQ(status->Panels()->Items(1)->Text(), "Lines");
    EXPECT_EQ(status->Panels()->Count(), 2) << "a step beyond the panels reads nothing";
}

TEST_F(LanguagePackages, TheReaderFollowsTheComponentsClassAndReadsOneAttributeAtATime)
{
    Owned<TForm> form(TForm::Create(nullptr));
    auto* combo = TComboBox::Create(form.get());
    combo->Items()->SetText("a\r\nb\r\nc");
    combo->SetItemIndex(2);
    IXMLDOMDocument document = CoDOMDocument::Create();
    ASSERT_TRUE(document->loadXML("<x Hint=\"h\" Items_2=\"C\" Text=\"t\"/>"));
    const XmlNode node = document->documentElement();

    const std::unique_ptr<ILangRead> reader = TReaderFactory::CreateReader(combo, node);
    EXPECT_NE(dynamic_cast<TCustomComboBoxRead*>(reader.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TCustomComboBoxRead*>(TReaderFactory::CreateReader(form.get(), node).get()), nullptr);
    reader->ReadPropertyAt(0);
    EXPECT_EQ(combo->Hint(), "h");
    reader->ReadPropertyAt(9);
    reader->ReadProperties();
    EXPECT_EQ(combo->Items()->Strings(2), "C");
    EXPECT_EQ(combo->ItemIndex(), 2) << "the selection stays";
}

TEST_F(LanguagePackages, MissingAndOddPackagesLeaveTheControllerClosed)
{
    ForceDirectories("C:\\Erp\\MultiLanguage\\CHT");
    WritePackage("TfrmEmpty", "");
    WritePackage("TfrmBroken", "<TfrmBroken Caption=\"x\"");
    WritePackage("TfrmText", "just text");
    for (const char* name : {"TfrmMissing", "TfrmEmpty", "TfrmBroken", "TfrmText"}) {
        Owned<TVkLangController> controller(TVkLangController::Create(nullptr));
        controller->SetLangPackageName(name);
        EXPECT_THROW(controller->SetActive(true), LanguageControllerError) << name;
        EXPECT_FALSE(controller->Active()) << name;
        EXPECT_THROW(controller->GetReader(), LanguageControllerError) << name;
    }
}

TEST_F(LanguagePackages, MessagesComeFromTheMsgAttributeElseTheDefault)
{
    WritePackage("TfrmMsg", "<TfrmMsg><M001 Msg=\"Saved\"/><M002 Other=\"x\"/><M003 Msg=\"\"/>"
                            "<M004 Msg=\"first\"/><M004 Msg=\"second\"/></TfrmMsg>");
    WritePackage("TfrmBad", "<TfrmBad><M001 Msg=\"x\"></TfrmBad>");
    struct Case {
        const char* package;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"TfrmMsg", "M001", "Saved"},     {"TfrmMsg", "M002", "默认"}, {"TfrmMsg", "M003", ""},
        {"TfrmMsg", "M004", "first"},     {"TfrmMsg", "M999", "默认"}, {"TfrmBad", "M001", "默认"},
        {"TfrmMissing", "M001", "默认"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLanguageMessage(dtClient, c.package, c.key, "默认"), c.text) << c.package << " " << c.key;
}
