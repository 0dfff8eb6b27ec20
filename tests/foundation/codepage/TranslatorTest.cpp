// The outside conversion library: GB to BIG5 and back, finding the library, and a missing one.
#include "CodePageWorld.h"

#include "foundation/CodeConverter.h"
#include "services/setup/DataRootSetup.h"

#include <gtest/gtest.h>

namespace {

// Checks the translator that loads the outside library Vklanguage.dll, and how the code converter
// behaves with and without it. Pairs of GB and BIG5 texts are converted there and back. Creating a
// translator loads the library, so a test that moves the program away from it must do so before
// the creation. A converter needs the library for a BIG5 client but not for a GB interface. The
// last test goes below the translator, to the loading calls themselves.
struct TextCase {
    const char* gb;
    std::u16string_view traditional;
};

// The rows mix changed characters, plain ASCII and an empty text. Simplified 发 stands for both 發
// and 髮, so 头发 comes out right only if the word around it decides.
const TextCase kTexts[] = {
    {"批量水准", u"批量水準"},
    {"检验级别", u"檢驗級別"},
    {"计算公式 N=300", u"計算公式 N=300"},
    {"头发", u"頭髮"},
    {"Level X1", u"Level X1"},
    {"", u""},
};

class Translator : public CodePageWorld {};

} // namespace

TEST_F(Translator, GBTextsBecomeTraditionalBIG5AndComeBack)
{
    Owned<TTranslator> translator(TTranslator::Create());
    for (const TextCase& c : kTexts) {
        const AnsiString big5 = translator->GBtoBIG5(c.gb);
        EXPECT_EQ(big5, Big5(c.traditional)) << c.gb;
        // The way back starts from the library's own result, so the row tests a true round trip.
        EXPECT_EQ(translator->BIG5toGB(big5), c.gb) << c.gb;
    }
}

TEST_F(Translator, CharactersBIG5LacksBecomeQuestionMarks)
{
    Owned<TTranslator> translator(TTranslator::Create());
    // A Japanese kana has no BIG5 code; the text around it stays.
    EXPECT_EQ(translator->GBtoBIG5(Gb(u"批ぁ量")), Big5(u"批") + "?" + Big5(u"量"));
}

TEST_F(Translator, AMissingLibraryFailsTheTranslatorAndABig5Converter)
{
    MoveProgramElsewhere();
    try {
        Owned<TTranslator> translator(TTranslator::Create());
        // Reached only when the creation did not throw.
        ADD_FAILURE() << "the library loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Load Library Vklanguage.dll Error!");
    }
    InstallBig5Client();
    // The converter passes the translator's failure on to its creator.
    EXPECT_THROW(Owned<TCodeConverter>(TCodeConverter::Create(nullptr)), Exception);
}

TEST_F(Translator, AGBInterfaceNeedsNoLibraryAndAnswersItsInput)
{
    MoveProgramElsewhere();
    Owned<TCodeConverter> converter(TCodeConverter::Create(nullptr));
    EXPECT_FALSE(converter->HasTranslator());
    EXPECT_EQ(converter->TranslateGBToBIG5("批量"), "批量");
    EXPECT_EQ(converter->TranslateBIG5ToGB(Big5(u"批量")), Big5(u"批量"));
    // Even when kind 2 is asked for by number, the text comes back as it was.
    EXPECT_EQ(converter->Translate(2, Variant("批量")).AsString(), "批量");
}

TEST_F(Translator, TheSetUpRegistersTheLibraryInTheSystemFolder)
{
    TDataRootOptions options;
    options.DemoLevels = false;
    options.LibraryFolder = BinaryFolder();
    SetUpDataRoot(options);
    // With the program moved away, the library can be found only through what the set-up left
    // behind; without the set-up the same creation fails.
    MoveProgramElsewhere();
    Owned<TTranslator> translator(TTranslator::Create());
    EXPECT_EQ(translator->GBtoBIG5("水准"), Big5(u"水準"));
}

TEST_F(Translator, LibrariesAreLoadedByPlainNameOrAbsolutePathOnly)
{
    const AnsiString beside = FromSystemPath(BinaryFolder() + "/Vklanguage.dll");
    HMODULE byPath = LoadLibrary(beside);
    ASSERT_NE(byPath, nullptr);
    EXPECT_NE(GetProcAddress(byPath, "GBtoBIG5"), nullptr);
    EXPECT_EQ(GetProcAddress(byPath, "NoSuchEntry"), nullptr);
    EXPECT_TRUE(FreeLibrary(byPath));
    // The current folder never chooses the code that runs.
    EXPECT_EQ(LoadLibrary("..\\bin\\Vklanguage.dll"), nullptr);
    // A library that cannot be found gives a null handle, not an exception.
    EXPECT_EQ(LoadLibrary("NoSuchLibrary.dll"), nullptr);
    EXPECT_EQ(LoadLibrary(""), nullptr);
}
