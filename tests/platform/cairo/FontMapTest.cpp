#include "platform/graphics/FontMap.h"

#include <gtest/gtest.h>

namespace {

TFontSpec Face(const char* name, TFontCharset charset = DEFAULT_CHARSET, TFontPitch pitch = fpDefault)
{
    TFontSpec font;
    font.Name = name;
    font.Charset = charset;
    font.Pitch = pitch;
    return font;
}

} // namespace

TEST(FontMap, WindowsFacesAreDrawnWithInstalledFonts)
{
    const TFontMap map({"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "WenQuanYi Micro Hei", "Sans"});
    struct Case {
        const char* face;
        TFontCharset charset;
        TFontPitch pitch;
        const char* family;
    };
    const Case cases[] = {
        {"宋体", DEFAULT_CHARSET, fpDefault, "WenQuanYi Micro Hei"},
        {"SimSun", DEFAULT_CHARSET, fpDefault, "WenQuanYi Micro Hei"},
        {"simsun", DEFAULT_CHARSET, fpDefault, "WenQuanYi Micro Hei"},
        {"黑体", DEFAULT_CHARSET, fpDefault, "WenQuanYi Micro Hei"},
        {"Tahoma", DEFAULT_CHARSET, fpDefault, "DejaVu Sans"},
        {"MS Sans Serif", DEFAULT_CHARSET, fpDefault, "DejaVu Sans"},
        {"Arial", DEFAULT_CHARSET, fpDefault, "DejaVu Sans"},
        {"Times New Roman", DEFAULT_CHARSET, fpDefault, "DejaVu Serif"},
        {"Courier New", DEFAULT_CHARSET, fpDefault, "DejaVu Sans Mono"},
        {"Some Face", DEFAULT_CHARSET, fpFixed, "DejaVu Sans Mono"},
        // A face unknown here follows its character set.
        {"Some Face", GB2312_CHARSET, fpDefault, "WenQuanYi Micro Hei"},
        {"Some Face", DEFAULT_CHARSET, fpDefault, "DejaVu Sans"},
        // An installed face is used as it is.
        {"dejavu serif", DEFAULT_CHARSET, fpDefault, "dejavu serif"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.FamilyFor(Face(c.face, c.charset, c.pitch)), c.family) << c.face;
}

TEST(FontMap, FallsBackToWhatIsInstalled)
{
    const TFontMap chineseOnly({"WenQuanYi Micro Hei"});
    EXPECT_EQ(chineseOnly.FamilyFor(Face("Tahoma")), "WenQuanYi Micro Hei");
    EXPECT_EQ(chineseOnly.FamilyFor(Face("Times New Roman")), "WenQuanYi Micro Hei");

    const TFontMap otherFonts({"Noto Sans CJK SC", "Liberation Sans"});
    EXPECT_EQ(otherFonts.FamilyFor(Face("宋体")), "Noto Sans CJK SC");
    EXPECT_EQ(otherFonts.FamilyFor(Face("MS Sans Serif")), "Liberation Sans");

    const TFontMap nothing({});
    EXPECT_EQ(nothing.FamilyFor(Face("宋体")), "sans-serif");
}

TEST(FontMap, TheSetUpsChineseFontIsInstalled)
{
    EXPECT_TRUE(TFontMap::System().Installed(kChineseFamily)) << "the font package fonts-wqy-microhei is missing";
    TFontSpec font;
    EXPECT_EQ(TFontMap::System().FamilyFor(font), kChineseFamily);
}
