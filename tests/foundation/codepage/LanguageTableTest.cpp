// The table conversion through the file "Language": indexes, entries, the system fallback and odd files.
#include "CodePageWorld.h"

#include <gtest/gtest.h>

namespace {

class LanguageTable : public CodePageWorld {
protected:
    // A table of the client folder; it wins over the one beside the program.
    static void WriteTable(const std::string& text) { WriteFile("C:\\Erp\\Language", text); }
};

const char* const kSmallTable = "[BIG5]\r\n"
                                "BIG5A140=$A1A1\r\n"
                                "BIG5A141=$0000\r\n"
                                "\r\n"
                                "[GB]\r\n"
                                "GBA1A1=$A140\r\n"
                                "GBA1A2=$A1A3\r\n";

} // namespace

TEST(LanguageTableIndex, DoubleByteCharactersHaveTheirTablePositions)
{
    struct Case {
        Byte lead, trail;
        Integer gb, big5;
    };
    const Case cases[] = {
        {0xA1, 0xA1, 0, 63},     {0xB0, 0xA1, 1410, 2418}, {0x81, 0x40, 8178, -1}, {0xAA, 0x40, 14290, 1413},
        {0xA8, 0x40, 22535, 1099}, {0xA1, 0x40, -1, 0},    {0xA1, 0x7F, -1, -1},   {0xFF, 0x40, -1, 14758},
        {0xA1, 0x80, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GBCharIndex(c.lead, c.trail), c.gb) << std::hex << int(c.lead) << int(c.trail);
        EXPECT_EQ(BIG5CharIndex(c.lead, c.trail), c.big5) << std::hex << int(c.lead) << int(c.trail);
    }
}

TEST_F(LanguageTable, TheShippedTableConvertsBothWays)
{
    const std::pair<const char*, std::u16string_view> texts[] = {
        {"检验级别", u"檢驗級別"}, {"计算公式", u"計算公式"}, {"起始批量 <= 300", u"起始批量 <= 300"}};
    for (const auto& [gb, traditional] : texts) {
        EXPECT_EQ(ConvertGBToBig5(gb), Big5(traditional)) << gb;
        EXPECT_EQ(ConvertBig5ToGB(Big5(traditional)), gb) << gb;
    }
    EXPECT_EQ(GBTableCount(), 22729);
    EXPECT_EQ(BIG5TableCount(), 14758);
}

TEST_F(LanguageTable, EntriesWinAndCharactersWithoutOneGoThroughTheSystem)
{
    WriteTable(kSmallTable);
    // GB entry 1 maps to A1A3 although the system would give A142.
    EXPECT_EQ(ConvertGBToBig5("\xA1\xA2"), "\xA1\xA3");
    EXPECT_EQ(ConvertGBToBig5("\xA1\xA1"), "\xA1\x40");
    // Beyond the table: the system conversion, "?" where BIG5 has no such character.
    EXPECT_EQ(ConvertGBToBig5("啊"), Big5(u"啊"));
    EXPECT_EQ(ConvertGBToBig5("级"), "?");
    // An entry without a code falls back too.
    EXPECT_EQ(ConvertBig5ToGB("\xA1\x41"), Gb(u"，"));
    EXPECT_EQ(ConvertBig5ToGB("\xA1\x40"), "\xA1\xA1");
}

TEST_F(LanguageTable, SingleBytesEurosAndALoneLeadByte)
{
    WriteTable(kSmallTable);
    const std::pair<const char*, const char*> gbToBig5[] = {
        {"ABC 1-2", "ABC 1-2"}, {"\x80", "\xA3\xE1"}, {"abc\xB0", "abc\xB0"}, {"", ""},
        // A lead byte before a blank is no character of its own: the blank stays.
        {"\x81 x", "? x"},
    };
    for (const auto& [in, out] : gbToBig5)
        EXPECT_EQ(ConvertGBToBig5(in), out) << in;
    const std::pair<const char*, const char*> big5ToGb[] = {
        {"ABC 1-2", "ABC 1-2"}, {"\xA3\xE1", "\x80"}, {"abc\xB0", "abc\xB0"}, {"", ""}};
    for (const auto& [in, out] : big5ToGb)
        EXPECT_EQ(ConvertBig5ToGB(in), out) << in;
}

TEST_F(LanguageTable, OtherKeptLinesShiftTheEntriesAfterThem)
{
    WriteTable("[BIG5]\r\nBIG5A140=$A1A1\r\n   \r\nNOTE=$A1A4\r\n[GB]\r\nGBA1A1=$A140\r\n");
    EXPECT_EQ(ConvertGBToBig5("\xA1\xA1"), "\xA1\xA4");
    EXPECT_EQ(GBTableCount(), 1);
    EXPECT_EQ(BIG5TableCount(), 1);
}

TEST_F(LanguageTable, ABadCodeFailsTheConversionAndLeavesTheTablesEmpty)
{
    const char* const tables[] = {"GBA1A1=$a140\r\n", "GBA1A1=$A1\r\n", "GBA1A1=$G140\r\n"};
    for (const char* table : tables) {
        WriteTable(table);
        EXPECT_THROW(ConvertGBToBig5("x"), EConvertError) << table;
        EXPECT_EQ(GBTableCount(), 0) << table;
    }
}

TEST_F(LanguageTable, WithoutAFileEachAttemptSaysSoAndTheSystemConverts)
{
    MoveProgramElsewhere();
    EXPECT_EQ(ConvertGBToBig5("啊"), Big5(u"啊"));
    EXPECT_EQ(ConvertBig5ToGB(Big5(u"啊")), "啊");
    EXPECT_EQ(ShownTexts(), (std::vector<AnsiString>{"Can't find file Language !!", "Can't find file Language !!"}));
    // The file found later is read by the next conversion.
    WriteTable(kSmallTable);
    EXPECT_EQ(ConvertGBToBig5("\xA1\xA2"), "\xA1\xA3");
    EXPECT_EQ(ScriptedUser()->Shown().size(), 2u);
}
