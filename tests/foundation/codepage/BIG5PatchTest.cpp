// The BIG5 code-page patch: the pairs the system's BIG5 table lacks keep their bytes through wide text.
#include "CodePageWorld.h"

#include <gtest/gtest.h>

namespace {

class BIG5Patch : public CodePageWorld {};

struct PairCase {
    const char* pair;
    char16_t wide;
};

const PairCase kPairs[] = {
    {"\x81\x80", 0xA001}, {"\xFE\xA0", 0xC07E}, {"\xC8\x95", 0xB548}, {"\xA3\xC0", 0xC101},
    {"\xA3\xDF", 0xC120}, {"\xA3\xE1", 0xC122}, {"\xA3\xFE", 0xC13F},
};

} // namespace

TEST_F(BIG5Patch, UndefinedPairsRoundTripThroughFixedWideCharacters)
{
    for (const PairCase& c : kPairs) {
        const WideString wide = PatchedMultiByteToWide(950, c.pair);
        EXPECT_EQ(wide, WideString(1, c.wide)) << std::hex << int(c.wide);
        EXPECT_EQ(PatchedWideToMultiByte(950, wide), c.pair) << std::hex << int(c.wide);
    }
}

TEST_F(BIG5Patch, TextAroundThePairsConvertsAsTheSystemDoes)
{
    const AnsiString big5 = "A" + Big5(u"批量") + "\x81\x80" + Big5(u"水準") + "\xA3\xC5" + "z";
    const WideString wide = PatchedMultiByteToWide(950, big5);
    EXPECT_EQ(wide, WideString(u"A批量") + char16_t(0xA001) + u"水準" + char16_t(0xC106) + u"z");
    EXPECT_EQ(PatchedWideToMultiByte(950, wide), big5);
    // Without the patch the system loses them.
    EXPECT_NE(PlainWideToMultiByte(950, PlainMultiByteToWide(950, big5)), big5);
}

TEST_F(BIG5Patch, WhatThePatchLeavesToTheSystem)
{
    // 0xA3E0 is not one of the pairs.
    EXPECT_EQ(PatchedMultiByteToWide(950, "\xA3\xE0"), PlainMultiByteToWide(950, "\xA3\xE0"));
    // Other code pages convert plainly.
    EXPECT_EQ(PatchedMultiByteToWide(936, "\x81\x80"), PlainMultiByteToWide(936, "\x81\x80"));
    EXPECT_EQ(PatchedWideToMultiByte(936, u"\xAC01"), "?");
    // A lead byte 0xFF goes to wide text but does not come back.
    EXPECT_EQ(PatchedMultiByteToWide(950, "\xFF\x80"), u"\xA07F");
    EXPECT_NE(PatchedWideToMultiByte(950, u"\xA07F"), "\xFF\x80");
    // A wide Korean syllable of the ranges becomes a pair instead of a question mark.
    EXPECT_EQ(PlainWideToMultiByte(950, u"\xAC01"), "?");
    EXPECT_EQ(PatchedWideToMultiByte(950, u"\xAC01"), "\x81\x8C");
}

TEST_F(BIG5Patch, TheLauncherSwitchTurnsItOffOnlyWithZero)
{
    EXPECT_TRUE(IsKBIG5Enabled()); // no key at all
    const std::pair<const char*, bool> values[] = {{"0", false}, {"1", true}, {"", true}};
    for (const auto& [value, enabled] : values) {
        SetLauncherValue("UseKBIG5", value);
        EXPECT_EQ(IsKBIG5Enabled(), enabled) << value;
    }
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(LauncherRegistryKey, false));
    reg.WriteInteger("UseKBIG5", 0);
    EXPECT_FALSE(IsKBIG5Enabled());
}

TEST_F(BIG5Patch, InstalledOnlyOnABig5SystemWithTheSwitchOn)
{
    struct Case {
        Cardinal acp;
        const char* useKBig5; // nullptr: no value
        bool installed;
    };
    const Case cases[] = {{936, nullptr, false}, {950, "0", false}, {950, "1", true}, {950, nullptr, true}};
    for (const Case& c : cases) {
        SetACP(c.acp);
        SetLauncherValue("UseKBIG5", c.useKBig5 ? c.useKBig5 : "1");
        if (!c.useKBig5) {
            TRegistry reg;
            reg.SetRootKey(HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(reg.OpenKey(LauncherRegistryKey, false));
            reg.DeleteValue("UseKBIG5");
        }
        EXPECT_EQ(InitializeBIG5Patch(), c.installed) << c.acp;
        EXPECT_EQ(IsBIG5PatchInstalled(), c.installed) << c.acp;
        FinalizeBIG5Patch();
        EXPECT_FALSE(IsBIG5PatchInstalled());
    }
}

TEST_F(BIG5Patch, WhileInstalledTheProcessConversionsCarryThePairs)
{
    SetACP(950);
    InstallBIG5Patch();
    EXPECT_EQ(MultiByteToWide(CP_ACP, "\x81\x80"), u"\xA001");
    EXPECT_EQ(WideToMultiByte(950, u"\xA001"), "\x81\x80");
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8("x\x81\x80")), "x\x81\x80");
    // The switch turned off meanwhile does not keep the wrappers in place.
    SetLauncherValue("UseKBIG5", "0");
    FinalizeBIG5Patch();
    EXPECT_EQ(WideToMultiByte(950, u"\xA001"), "?");
}
