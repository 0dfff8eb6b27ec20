// The code converter at the default code pages and the language-package controller.
#include "../FrameworkFixture.h"

#include "foundation/CodeConverter.h"
#include "foundation/LanguageController.h"
#include "platform/graphics/Graphics.h"

#include <vector>

namespace {

class Converter : public FrameworkTest {};

AnsiString Line(std::initializer_list<const char*> parts)
{
    AnsiString line;
    for (const char* part : parts) {
        if (!line.empty())
            line += '\x03';
        line += part;
    }
    return line;
}

} // namespace

TEST_F(Converter, DefaultSettingsGiveKindZeroAndNoTranslator)
{
    Owned<TCodeConverter> converter(TCodeConverter::Create(nullptr));
    EXPECT_EQ(converter->UIConvertKind, 0);
    EXPECT_EQ(converter->DBConvertKind, 0);
    EXPECT_FALSE(converter->HasTranslator());
    const Variant values[] = {Variant("甲乙"), Variant(12), Variant::Null(), Variant(), VarArrayOf({"丙", 1})};
    for (const Variant& v : values) {
        for (Byte kind : {Byte(0), Byte(1), Byte(2)})
            EXPECT_TRUE(VarIdentical(converter->Translate(kind, v), v)) << v;
        EXPECT_TRUE(VarIdentical(converter->ConvertToDB(v), v)) << v;
        EXPECT_TRUE(VarIdentical(converter->ConvertFromDB(v), v)) << v;
    }
    EXPECT_EQ(converter->TranslateGBToBIG5("简体"), "简体");
}

TEST_F(Converter, FontCharsetByKind)
{
    const std::pair<Byte, TFontCharset> cases[] = {
        {0, GB2312_CHARSET}, {1, GB2312_CHARSET}, {4, GB2312_CHARSET}, {2, CHINESEBIG5_CHARSET}, {3, CHINESEBIG5_CHARSET}};
    for (const auto& [kind, charset] : cases) {
        Owned<TFont> font(TFont::Create());
        TCodeConverter::SetFontCharset(kind, font.get());
        EXPECT_EQ(font->Name(), "SimSun") << int(kind);
        EXPECT_EQ(font->Charset(), charset) << int(kind);
    }
    Owned<TFont> font(TFont::Create());
    const AnsiString name = font->Name();
    TCodeConverter::SetFontCharset(9, font.get());
    EXPECT_EQ(font->Name(), name);
}

TEST_F(Converter, ExclusionListLinesNameComponentsAndKeptProperties)
{
    Owned<TCodeConverter> converter(TCodeConverter::Create(nullptr));
    converter->BuildExclusionList(VarArrayOf({"edA", VarArrayOf({"gdB", "Caption", "Hint"}), "edC"}), false);
    ASSERT_EQ(converter->ExclusionList()->Count(), 3);
    EXPECT_EQ(converter->ExclusionList()->Strings(0), "edA");
    EXPECT_EQ(converter->ExclusionList()->Strings(1), Line({"gdB", "Caption", "Hint"}));
    EXPECT_EQ(converter->ExclusionList()->Strings(2), "edC");
    for (const Variant& none : {Variant(), Variant(""), Null()}) {
        converter->BuildExclusionList(none, false);
        EXPECT_EQ(converter->ExclusionList()->Count(), 3);
    }
    EXPECT_THROW(converter->BuildExclusionList(5, false), EVariantError);
}

TEST_F(Converter, ObjectPropertiesCountByTheirTypeName)
{
    Owned<TForm> form(TForm::Create(nullptr));
    EXPECT_TRUE(TCodeConverter::HasPropOfType(form.get(), "Font", "tfont"));
    EXPECT_FALSE(TCodeConverter::HasPropOfType(form.get(), "Font", "TStrings"));
    EXPECT_FALSE(TCodeConverter::HasPropOfType(form.get(), "Caption", "TFont"));
    EXPECT_FALSE(TCodeConverter::HasPropOfType(nullptr, "Font", "TFont"));
}

TEST_F(Converter, LanguageControllerOpensAGivenTextOnce)
{
    Owned<TVkLangController> controller(TVkLangController::Create(nullptr));
    Integer opens = 0;
    controller->AfterOpen = [&](TObject*) { ++opens; };
    controller->PackageText()->SetText("<TfrmX Caption=\"x\"/>");
    controller->SetActive(true);
    controller->SetActive(true);
    EXPECT_TRUE(controller->Active());
    EXPECT_EQ(opens, 1);
    EXPECT_NE(controller->GetReader(), nullptr);
    controller->SetActive(false);
    EXPECT_FALSE(controller->Active());
}

TEST_F(Converter, LanguageControllerRefusesWhatItCannotOpen)
{
    Owned<TVkLangController> controller(TVkLangController::Create(nullptr));
    EXPECT_THROW(controller->GetReader(), LanguageControllerError);
    try {
        controller->SetActive(true);
        ADD_FAILURE() << "no exception";
    } catch (const LanguageControllerError& e) {
        EXPECT_EQ(e.Message(), "Cannot Find File !");
    }
    controller->SetLangPackageName("TfrmMissing");
    EXPECT_EQ(controller->FileName(), "TfrmMissing.Lng"); // no language folder: the name stands alone
    EXPECT_THROW(controller->SetActive(true), LanguageControllerError);
    controller->PackageText()->SetText("<broken");
    EXPECT_EQ(controller->FileName(), "");
    EXPECT_THROW(controller->SetActive(true), LanguageControllerError);
    EXPECT_FALSE(controller->Active());
}

TEST_F(Converter, ExcludedComponentsKeepTheirTextsButTheirChildrenDoNot)
{
    Owned<TForm> form(TForm::Create(nullptr));
    form->SetName("frmX");
    auto* panel = TForm::Create(form.get()); // any owner of components will do
    panel->SetName("pnlTop");
    auto* inner = TForm::Create(panel);
    inner->SetName("pnlInner");
    Owned<TVkLangController> controller(TVkLangController::Create(nullptr));
    controller->ExcludeControls()->SetText(" PNLTOP ");
    controller->PackageText()->SetText(
        "<frmX Caption=\"form\"><pnlTop Caption=\"top\"/><pnlInner Caption=\"inner\"/></frmX>");
    controller->SetActive(true);
    controller->GetReader()->ReadComponent(form.get());
    EXPECT_EQ(form->Caption(), "form");
    EXPECT_EQ(panel->Caption(), "form"); // a form gets the document element, but not its own excluded element
    EXPECT_EQ(inner->Caption(), "inner");
}
