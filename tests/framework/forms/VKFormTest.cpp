// The form base: component preparation, disabled glyphs, language packages of the class chain, code pages.
#include "../FrameworkFixture.h"

#include "foundation/CodeConverter.h"
#include "foundation/LanguageController.h"
#include "framework/forms/VKForm.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/TypInfo.h"

#include <vector>

namespace {

// An edit as the controls library has them: it publishes its font and an input-method name.
class TImeEdit : public TWinControl {
    DECLARE_CLASS(TImeEdit, TWinControl)
public:
    explicit TImeEdit(TComponent* owner) : TWinControl(owner) {}
    AnsiString ImeName = "Chinese (Simplified) - US Keyboard";
};

// Stands for the class library's speed button, which the form base recognises by its class name.
class TSpeedButton : public TGraphicControl {
    DECLARE_CLASS(TSpeedButton, TGraphicControl)
public:
    explicit TSpeedButton(TComponent* owner) : TGraphicControl(owner), m_glyph(TBitmap::Create()) {}
    TBitmap* Glyph() const { return m_glyph.get(); }
    Integer NumGlyphs = 1;

private:
    Owned<TBitmap> m_glyph;
};

class TTestVKForm : public TVKForm {
    DECLARE_CLASS(TTestVKForm, TVKForm)
public:
    explicit TTestVKForm(TComponent* owner) : TVKForm(owner)
    {
        Edit = TImeEdit::Create(this);
        Edit->SetName("edMK002");
        Edit->SetParent(this);
    }
    TImeEdit* Edit = nullptr;
};

class TdmTest : public TDataModule {
    DECLARE_CLASS(TdmTest, TDataModule)
public:
    explicit TdmTest(TComponent* owner) : TDataModule(owner) {}
};

} // namespace

PUBLISHED(TImeEdit, TWinControl)
{
    property("Font", &TControl::Font, &TControl::SetFont);
    property("ImeName", &TImeEdit::ImeName);
}

PUBLISHED(TSpeedButton, TGraphicControl)
{
    property("NumGlyphs", &TSpeedButton::NumGlyphs);
    property("Glyph", &TSpeedButton::Glyph);
}

PUBLISHED(TTestVKForm, TVKForm)
{
}

PUBLISHED(TdmTest, TDataModule)
{
}

namespace {

constexpr TColor kOlive = static_cast<TColor>(0x008080);

// A 16 x 16 glyph on the olive transparent background.
Owned<TBitmap> Glyph()
{
    Owned<TBitmap> bitmap(TBitmap::Create());
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(16, 16);
    for (Integer y = 0; y < 16; ++y)
        for (Integer x = 0; x < 16; ++x)
            bitmap->Canvas()->SetPixels(x, y, kOlive);
    return bitmap;
}

TColor PixelOf(TBitmap* bitmap, Integer x, Integer y)
{
    return bitmap->Canvas()->Pixels(x, y);
}

class VKForm : public FrameworkTest {
protected:
    // A client installation whose interface code page is given, with language packages by class name.
    void InstallLanguage(const char* uiCodePage, const std::vector<std::pair<AnsiString, AnsiString>>& packages)
    {
        InstallClient(std::string("[CodePage]\r\nUICodePage=") + uiCodePage + "\r\n");
        const AnsiString folder = AnsiString("C:\\Erp\\MultiLanguage\\") +
                                  (AnsiString(uiCodePage) == "437" ? "ENG" : "CHS") + "\\";
        ForceDirectories(folder);
        for (const auto& [name, xml] : packages)
            SaveStringToFile(folder + name + ".Lng", xml);
    }
};

} // namespace

TEST_F(VKForm, FormResourceSettings)
{
    Owned<TVKForm> form(TVKForm::Create(nullptr));
    EXPECT_EQ(form->Font()->Name(), "宋体");
    EXPECT_EQ(form->Font()->Height(), -13);
    EXPECT_TRUE(form->KeyPreview);
    EXPECT_EQ(form->Position(), poScreenCenter);
    EXPECT_FALSE(form->Scaled);
    EXPECT_TRUE(form->ShowHint());
    EXPECT_EQ(form->VkConverter->Name(), "VkConverter");
    EXPECT_EQ(form->VkConverter->DesignType, dtClient);
    EXPECT_FALSE(form->LangController->Active());
}

TEST_F(VKForm, CreationClearsInputMethodNames)
{
    Owned<TTestVKForm> form(TTestVKForm::Create(nullptr));
    EXPECT_EQ(form->Edit->ImeName, "");
    EXPECT_NE(form->Edit->Font()->Name(), "Tahoma");
}

TEST_F(VKForm, EnglishInterfaceGivesEveryFontTheGBCharsetAndTahoma)
{
    InstallLanguage("437", {});
    Owned<TTestVKForm> form(TTestVKForm::Create(nullptr));
    EXPECT_EQ(form->GetUICodePage(), "437");
    EXPECT_EQ(form->GetUIConvertType(), 0);
    EXPECT_EQ(form->Edit->Font()->Name(), "Tahoma");
    EXPECT_EQ(form->Edit->Font()->Charset(), GB2312_CHARSET);
}

TEST_F(VKForm, DefaultCodePagesConvertNothing)
{
    Owned<TVKForm> form(TVKForm::Create(nullptr));
    EXPECT_EQ(form->GetSysCodePage(), "936");
    EXPECT_EQ(form->GetUICodePage(), "936");
    EXPECT_EQ(form->GetDBCodePage(), "936");
    EXPECT_EQ(form->GetUIConvertType(), 0);
    EXPECT_EQ(form->GetDBConvertType(), 0);
    EXPECT_FALSE(form->VkConverter->HasTranslator());
    form->SetCaption("检验水准");
    form->ApplyCodeConverter();
    EXPECT_EQ(form->Caption(), "检验水准");
    const Variant texts = VarArrayOf({"甲", 12, Variant::Null()});
    EXPECT_TRUE(VarIdentical(form->VkConverter->ConvertToUI(texts), texts));
    EXPECT_TRUE(VarIdentical(form->VkConverter->ConvertFromUI("乙"), Variant("乙")));
}

TEST_F(VKForm, MessageDialogTakesTheFormCaption)
{
    Owned<TVKForm> form(TVKForm::Create(nullptr));
    form->SetCaption("检验水准");
    Script().Answer("Cancel");
    EXPECT_EQ(form->ShowMessageDlg("保存吗?", mtConfirmation, mbOKCancel), mrCancel);
    const TShown& shown = Script().Shown().back();
    EXPECT_EQ(shown.Caption, "检验水准");
    EXPECT_EQ(shown.Text, "保存吗?      ");
    EXPECT_EQ(form->ShowMessageDlg("", mtConfirmation, mbOKCancel), 0);
    EXPECT_EQ(Script().Shown().size(), 1u);
}

TEST_F(VKForm, OneImageButtonsGetTheirDisabledImage)
{
    Owned<TVKForm> form(TVKForm::Create(nullptr));
    auto glyph = Glyph();
    auto* oneImage = TSpeedButton::Create(form.get());
    oneImage->Glyph()->Assign(glyph.get());
    auto* twoImages = TSpeedButton::Create(form.get());
    twoImages->NumGlyphs = 2;
    twoImages->Glyph()->Assign(glyph.get());

    form->FormCreate(form.get());

    EXPECT_EQ(oneImage->NumGlyphs, 2);
    EXPECT_EQ(oneImage->Glyph()->Width(), 32);
    EXPECT_EQ(twoImages->NumGlyphs, 2);
    EXPECT_EQ(twoImages->Glyph()->Width(), 16);
}

TEST_F(VKForm, DisabledImageEmbossesDarkPixelsAndTheOutline)
{
    auto glyph = Glyph();
    TCanvas* canvas = glyph->Canvas();
    canvas->SetPixels(8, 8, clBlack);     // dark: drawn wherever it is
    for (Integer y = 2; y <= 5; ++y)      // a white block: its edge touches the background, its inside does not
        for (Integer x = 2; x <= 5; ++x)
            canvas->SetPixels(x, y, clWhite);

    auto disabled = CreateDisabledGlyph(glyph.get());
    ASSERT_EQ(disabled->Width(), 16);
    ASSERT_EQ(disabled->Height(), 16);
    const TColor shadow = static_cast<TColor>(ColorToRGB(clBtnShadow));
    const TColor highlight = static_cast<TColor>(ColorToRGB(clBtnHighlight));
    const TColor face = static_cast<TColor>(ColorToRGB(clBtnFace));
    EXPECT_EQ(PixelOf(disabled.get(), 8, 8), shadow);
    EXPECT_EQ(PixelOf(disabled.get(), 9, 9), highlight);
    EXPECT_EQ(PixelOf(disabled.get(), 2, 2), shadow);  // white next to the background
    EXPECT_EQ(PixelOf(disabled.get(), 4, 4), face);    // white inside the block
    EXPECT_EQ(PixelOf(disabled.get(), 0, 0), face);    // background
    EXPECT_EQ(PixelOf(disabled.get(), 6, 6), highlight);
    EXPECT_TRUE(CreateDisabledGlyph(nullptr)->Empty());
}

TEST_F(VKForm, AddedDisabledImageFollowsTheNormalOne)
{
    auto glyph = Glyph();
    glyph->Canvas()->SetPixels(8, 8, clBlack);
    AddDisabledGlyph(glyph.get());
    ASSERT_EQ(glyph->Width(), 32);
    EXPECT_EQ(PixelOf(glyph.get(), 8, 8), clBlack);
    EXPECT_EQ(PixelOf(glyph.get(), 0, 0), kOlive);
    EXPECT_EQ(PixelOf(glyph.get(), 16 + 8, 8), static_cast<TColor>(ColorToRGB(clBtnShadow)));
    AddDisabledGlyph(nullptr);
}

TEST_F(VKForm, LanguagePackagesOfTheClassChainApplyMostBasicFirst)
{
    InstallLanguage("936",
                    {{"TVKForm", "<TVKForm Caption=\"from base\" Hint=\"base hint\"/>"},
                     {"TTestVKForm", "<TTestVKForm Caption=\"from form\"><edMK002 Hint=\"remark\"/></TTestVKForm>"}});
    Owned<TTestVKForm> form(TTestVKForm::Create(nullptr));
    std::vector<AnsiString> opened;
    form->LangController->AfterOpen = [&](TObject*) {
        opened.push_back(ExtractFileName(form->LangController->FileName()));
    };

    form->ApplyLangPackages(form.get(), true);

    EXPECT_EQ(opened, (std::vector<AnsiString>{"TVKForm.Lng", "TTestVKForm.Lng"}));
    EXPECT_EQ(form->Caption(), "from form");
    EXPECT_EQ(form->Hint(), "base hint");
    EXPECT_EQ(form->Edit->Hint(), "remark");
}

TEST_F(VKForm, ShowingTranslatesTheFormUnlessItTranslatesItself)
{
    InstallLanguage("936", {{"TTestVKForm", "<TTestVKForm Caption=\"shown\"/>"}});
    Owned<TTestVKForm> form(TTestVKForm::Create(nullptr));
    form->Show();
    EXPECT_EQ(form->Caption(), "shown");
}

TEST_F(VKForm, OwnPackagesOfADataModuleRunFromTheRootClass)
{
    InstallLanguage("936", {{"TComponent", "<x/>"}, {"TdmTest", "<x/>"}});
    Owned<TVKForm> form(TVKForm::Create(nullptr));
    auto* module = TdmTest::Create(form.get());
    std::vector<AnsiString> opened;
    form->LangController->AfterOpen = [&](TObject*) {
        opened.push_back(ExtractFileName(form->LangController->FileName()));
    };
    form->ApplyOwnLangPackages(module, true);
    EXPECT_EQ(opened, (std::vector<AnsiString>{"TComponent.Lng", "TdmTest.Lng"}));
}

TEST_F(VKForm, MissingPackagesAreSkipped)
{
    Owned<TTestVKForm> form(TTestVKForm::Create(nullptr));
    form->SetCaption("kept");
    form->ApplyLangPackages(form.get(), true);
    form->ApplyLangPackages(form.get(), false);
    EXPECT_EQ(form->Caption(), "kept");
    EXPECT_FALSE(form->LangController->Active());
}

TEST_F(VKForm, LanguageTextFallsBackToTheDefault)
{
    InstallLanguage("936", {{"TfrmRadical", "<?xml version=\"1.0\" encoding=\"GB2312\"?>"
                                            "<TfrmRadical><Msg1 Msg=\"译文\"/><Msg2/></TfrmRadical>"}});
    Owned<TVKForm> form(TVKForm::Create(nullptr));
    EXPECT_EQ(form->GetLangText("TfrmRadical", "Msg1", "原文", true), "译文");
    EXPECT_EQ(form->GetLangText("TfrmRadical", "Msg2", "原文", true), "原文");
    EXPECT_EQ(form->GetLangText("TfrmNone", "Msg1", "原文", false), "原文");
}
