#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

std::vector<AnsiString> Lines(const TStrings& list)
{
    std::vector<AnsiString> lines;
    for (Integer i = 0; i < list.Count(); ++i)
        lines.push_back(list.Strings(i));
    return lines;
}

void Fill(TStrings& list, const std::vector<AnsiString>& lines)
{
    list.Clear();
    for (const auto& line : lines)
        list.Add(line);
}

} // namespace

TEST(StringListText, SplitsAtCrLfLfAndLoneCr)
{
    struct Case {
        const char* text;
        std::vector<AnsiString> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
        {"批量\r\n检验", {"批量", "检验"}},
    };
    TStringList list;
    for (const auto& c : cases) {
        list.SetText(c.text);
        EXPECT_EQ(Lines(list), c.lines) << c.text;
    }
}

TEST(StringListText, JoinsWithCrLfAfterEveryLine)
{
    TStringList list;
    EXPECT_EQ(list.Text(), "");
    Fill(list, {"a", "", "b"});
    EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
}

TEST(StringListCommaText, WritesWithTheClassLibrarysQuoting)
{
    struct Case {
        std::vector<AnsiString> lines;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "b"}, "a,b"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"a", ""}, "a,"},
        {{"", "a"}, ",a"},
        {{"tab\there"}, "\"tab\there\""},
        {{"批量"}, "批量"},
    };
    TStringList list;
    for (const auto& c : cases) {
        Fill(list, c.lines);
        EXPECT_EQ(list.CommaText(), c.text);
    }
}

TEST(StringListCommaText, ReadsQuotedBlankSeparatedAndEmptyItems)
{
    struct Case {
        const char* text;
        std::vector<AnsiString> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"  ", {}},
        {"a,b", {"a", "b"}},
        {"a b", {"a", "b"}},
        {" a , b ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"\"\"", {""}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open", {"open"}},
        {"\"ab\"cd", {"ab", "cd"}},
    };
    TStringList list;
    for (const auto& c : cases) {
        list.SetCommaText(c.text);
        EXPECT_EQ(Lines(list), c.lines) << c.text;
    }
}

TEST(StringListDelimitedText, UsesDelimiterQuoteAndStrictness)
{
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    list.SetDelimitedText("a b;'c;d';e");
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"a", "b", "c;d", "e"}));

    list.SetStrictDelimiter(true);
    list.SetDelimitedText(" a b ;c");
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{" a b ", "c"}));
    EXPECT_EQ(list.DelimitedText(), " a b ;c");
    list.Add("x;y");
    EXPECT_EQ(list.DelimitedText(), " a b ;c;'x;y'");
}

TEST(StringListDelimitedText, NeverSplitsInsideADoubleByteCharacter)
{
    // 0x81 0x7C is one GB character whose second byte equals "|".
    const AnsiString gbWithBar = "\x81\x7C";
    TStringList list;
    list.SetDelimiter('|');
    list.SetDelimitedText(gbWithBar + "|b");
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{gbWithBar, "b"}));
    EXPECT_EQ(list.DelimitedText(), gbWithBar + "|b");
}

TEST(StringListValues, ReadsWritesAndDeletesNameValueLines)
{
    TStringList list;
    list.SetText("Server=alpha\r\nPort=211\r\nplain\r\nEmpty=\r\n");
    EXPECT_EQ(list.Values("server"), "alpha");
    EXPECT_EQ(list.Values("PORT"), "211");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.Names(0), "Server");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(1), "211");
    EXPECT_EQ(list.ValueFromIndex(2), "") << "a line without separator has no value";
    EXPECT_EQ(list.IndexOfName("empty"), 3);

    list.SetValues("port", "8080");
    EXPECT_EQ(list.Strings(1), "port=8080");
    list.SetValues("New", "1");
    EXPECT_EQ(list.Strings(4), "New=1");
    list.SetValues("Server", "");
    EXPECT_EQ(list.IndexOfName("Server"), -1);
    EXPECT_EQ(list.Count(), 4);

    list.SetNameValueSeparator(':');
    list.Add("a:b=c");
    EXPECT_EQ(list.Values("A"), "b=c");
}

TEST(StringListValues, SettingAValueInASortedListKeepsItSorted)
{
    TStringList list;
    list.SetSorted(true);
    list.SetValues("b", "1");
    list.SetValues("a", "2");
    list.SetValues("b", "3");
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"a=2", "b=3"}));
}

TEST(StringListSearch, IndexOfIgnoresCaseUnlessCaseSensitive)
{
    TStringList list;
    Fill(list, {"Alpha", "beta"});
    EXPECT_EQ(list.IndexOf("ALPHA"), 0);
    EXPECT_EQ(list.IndexOf("gamma"), -1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("ALPHA"), -1);
    EXPECT_EQ(list.IndexOf("Alpha"), 0);

    TObject marker;
    list.AddObject("gamma", &marker);
    EXPECT_EQ(list.IndexOfObject(&marker), 2);
    EXPECT_EQ(list.Objects(2), &marker);
}

TEST(StringListSorted, KeepsOrderAndAppliesTheDuplicatesRule)
{
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"pear", "Apple", "fig", "apple"})
        list.Add(s);
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"Apple", "fig", "pear"})) << "dupIgnore is the default";
    EXPECT_EQ(list.Add("PEAR"), 2) << "an ignored duplicate answers the existing index";

    Integer index = -1;
    EXPECT_TRUE(list.Find("FIG", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.Find("banana", index));
    EXPECT_EQ(index, 1);

    list.SetDuplicates(dupError);
    try {
        list.Add("fig");
        FAIL() << "a duplicate must be refused";
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "String list does not allow duplicates");
    }
    list.SetDuplicates(dupAccept);
    list.Add("fig");
    EXPECT_EQ(list.Count(), 4);

    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.SetStrings(0, "x"), EStringListError);
}

TEST(StringListSorted, SortingAnUnsortedListThenMovingRefusedWithoutLoss)
{
    TStringList list;
    Fill(list, {"c", "a", "b"});
    list.Sort();
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"a", "b", "c"}));
    list.SetSorted(true);
    EXPECT_THROW(list.Move(0, 2), EStringListError);
    EXPECT_EQ(list.Count(), 3);
}

TEST(StringListSorted, ChangingCaseSensitivityResortsTheList)
{
    TStringList list;
    list.SetDuplicates(dupAccept);
    list.SetSorted(true);
    for (const char* s : {"b", "B", "a", "A"})
        list.Add(s);
    list.SetCaseSensitive(true);
    for (const char* s : {"a", "A", "b", "B"}) {
        Integer index = -1;
        EXPECT_TRUE(list.Find(s, index)) << s;
        EXPECT_EQ(list.Strings(index), s);
    }
}

TEST(StringListSorted, CustomSortUsesTheGivenOrder)
{
    TStringList list;
    Fill(list, {"10", "9", "100"});
    list.CustomSort([](TStringList* l, Integer a, Integer b) -> Integer {
        return std::stoi(l->Strings(a)) - std::stoi(l->Strings(b));
    });
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"9", "10", "100"}));
}

TEST(StringListEditing, InsertDeleteExchangeMoveAndBounds)
{
    TStringList list;
    Fill(list, {"a", "b", "c"});
    list.Insert(1, "x");
    list.Exchange(0, 3);
    list.Move(0, 1);
    list.Delete(3);
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"x", "c", "b"}));
    try {
        list.Strings(3);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    EXPECT_THROW(list.Delete(-1), EStringListError);
    EXPECT_THROW(list.Insert(5, "z"), EStringListError);
}

TEST(StringListEditing, AssignCopiesStringsAndObjectsAndAddStringsAppends)
{
    TObject marker;
    TStringList source;
    source.AddObject("a", &marker);
    source.Add("b");
    TStringList copy;
    copy.Add("old");
    copy.Assign(&source);
    EXPECT_EQ(Lines(copy), (std::vector<AnsiString>{"a", "b"}));
    EXPECT_EQ(copy.Objects(0), &marker);
    EXPECT_TRUE(copy.Equals(&source));
    copy.AddStrings(&source);
    EXPECT_EQ(copy.Count(), 4);
    copy.AddStrings(&copy);
    EXPECT_EQ(copy.Count(), 8) << "a list adds itself once";
    EXPECT_THROW(copy.Assign(nullptr), EConvertError);
}

TEST(StringListEvents, ChangeEventsFireOncePerEditAndOncePerUpdateBlock)
{
    TStringList list;
    int changing = 0;
    int changed = 0;
    list.OnChanging = [&](TObject* sender) {
        EXPECT_EQ(sender, &list);
        ++changing;
    };
    list.OnChange = [&](TObject*) { ++changed; };
    list.Add("a");
    list.Add("b");
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 2);

    list.BeginUpdate();
    list.Add("c");
    list.SetText("x\r\ny");
    list.EndUpdate();
    EXPECT_EQ(changing, 3);
    EXPECT_EQ(changed, 3);

    list.Clear();
    list.Clear();  // nothing to clear, nothing to report
    EXPECT_EQ(changed, 4);
}

TEST(StringListFiles, SavesAndLoadsPlainByteText)
{
    const auto path = std::filesystem::temp_directory_path() / "yr_classes_stringlist.txt";
    TStringList list;
    Fill(list, {"批量", "b"});
    list.SaveToFile(path.string());
    {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, AnsiString("批量") + "\r\nb\r\n");
    }
    TStringList loaded;
    loaded.LoadFromFile(path.string());
    EXPECT_EQ(Lines(loaded), Lines(list));
    std::filesystem::remove(path);
    EXPECT_THROW(loaded.LoadFromFile(path.string()), EFOpenError);
}
