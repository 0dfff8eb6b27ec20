// What the find in a grid compares: the text the grid shows, whatever makes it (a display format, OnGetText, a
// calculated or look-up field, a mapped combo box, wide text), upper-cased as AnsiUpperCase upper-cases double-byte
// text; and where it looks: from the cursor or from an end, either way, never past an end.
#include "framework/query/VkSearch.h"
#include "platform/data/wwClient.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/ui/Forms.h"
#include "platform/ui/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

// Creates a field for a data set whose owner becomes the field's owner too. Name and size are set
// before the field is attached, and a size of 0 leaves the class's own default. The data set has
// to be closed at that point.
template <class T>
T* AddField(TDataSet* dataSet, const AnsiString& name, Integer size = 0)
{
    auto* field = new T(dataSet->Owner());
    field->SetFieldName(name);
    if (size > 0)
        field->SetSize(size);
    field->SetDataSet(dataSet);
    return field;
}

// A double-byte character whose trail byte is an "a": GB bytes 81 61.
const char* const TrailA = "\x81\x61";

// Five records whose shown text differs from the stored value in several ways. The form owns the
// data sets and the grid, so resetting it in TearDown ends them together.
class SearchedTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUser(nullptr);
        form.reset(TForm::Create(nullptr));
        form->SetBounds(100, 100, 900, 400);
        // Comes before the persistent fields, since the look-up field is pointed at this data set
        // when it is made.
        MakeKinds();
        cds = TwwClientDataSet::Create(form.get());
        cds->FieldDefs()->Add("ID", ftInteger);
        cds->FieldDefs()->Add("NAME", ftString, 20);
        cds->FieldDefs()->Add("AMOUNT", ftFloat);
        cds->FieldDefs()->Add("MARK", ftString, 1);
        cds->FieldDefs()->Add("KIND_ID", ftInteger);
        cds->FieldDefs()->Add("CODE", ftString, 4);
        cds->FieldDefs()->Add("WIDE", ftWideString, 10);
        cds->CreateDataSet();
        // Record 3 holds the bytes 81 61 78. A search by bytes would find "a" or "ax" in it, and
        // upper-casing byte by byte would turn 61 into 41 and so change the character.
        const AnsiString trail = AnsiString(TrailA) + "x";
        // Records 1 and 5 carry the same full-width word in different case, which makes the case
        // rules for double-byte letters visible.
        cds->AppendRecord({1, AnsiString("Ｌｅｖｅｌ 甲"), 1234.5, AnsiString("Y"), 1, AnsiString("a"),
                           AnsiString("批量ａｂ")});
        cds->AppendRecord({2, AnsiString("abc   "), 12.0, AnsiString("N"), 2, AnsiString("b"), AnsiString("Ab")});
        cds->AppendRecord({3, trail, 0.5, AnsiString("Y"), 2, AnsiString("c"), AnsiString("批")});
        cds->AppendRecord({4, AnsiString("XABCY"), 99999.0, AnsiString("N"), 1, AnsiString("a"), AnsiString("x")});
        cds->AppendRecord({5, AnsiString("ｌｅｖｅｌ 乙"), 1000.0, AnsiString("Y"), 2, AnsiString("b"),
                           AnsiString("ＡＢ")});
        cds->MergeChangeLog();
        // The records are entered through fields made from the definitions. Then the store is kept
        // aside, the data set closed so that persistent fields can be attached, and the store put
        // back. KIND and FULL exist just as such fields, so this order is needed.
        auto data = cds->DataStore();
        cds->Close();
        AddPersistentFields();
        cds->SetDataStore(data);
        cds->First();

        auto* source = TDataSource::Create(form.get());
        source->SetDataSet(cds);
        grid = TwwDBGrid::Create(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(0, 0, 880, 200);
        grid->SetDataSource(source);
        MapCodesThroughACombo();
        form->Show();
        Application->ProcessMessages();
    }

    void TearDown() override
    {
        form.reset();
        Application->ProcessMessages();
        SetUser(nullptr);
    }

    // The look-up table: key 1 gives "Metal" and key 2 gives "Wood".
    void MakeKinds()
    {
        kinds = TClientDataSet::Create(form.get());
        kinds->FieldDefs()->Add("KIND_ID", ftInteger);
        kinds->FieldDefs()->Add("KIND_NAME", ftString, 10);
        kinds->CreateDataSet();
        kinds->AppendRecord({1, AnsiString("Metal")});
        kinds->AppendRecord({2, AnsiString("Wood")});
        kinds->MergeChangeLog();
    }

    void AddPersistentFields()
    {
        AddField<TIntegerField>(cds, "ID");
        AddField<TStringField>(cds, "NAME", 20);
        // With this format 1234.5 is shown as "1,234.50" and 12 as "12.00", so searching for
        // "1234.5" must fail.
        AddField<TFloatField>(cds, "AMOUNT")->SetDisplayFormat("#,##0.00");
        auto* mark = AddField<TStringField>(cds, "MARK", 1);
        // The stored "Y" and "N" never reach the grid as such; a search for "N" therefore finds
        // nothing, while the shown text is found.
        mark->OnGetText = TFieldGetTextEvent([](TField* field, AnsiString& text, bool) {
            text = field->AsString() == "Y" ? "是" : "否";
        });
        AddField<TIntegerField>(cds, "KIND_ID");
        AddField<TStringField>(cds, "CODE", 4);
        AddField<TWideStringField>(cds, "WIDE", 10);
        // A look-up field has no data of its own: KIND_ID is matched against the key in kinds and
        // KIND_NAME is what appears. Record 2 has key 2 and shows "Wood".
        auto* kind = AddField<TStringField>(cds, "KIND", 10);
        kind->SetFieldKind(fkLookup);
        kind->KeyFields = "KIND_ID";
        kind->LookupDataSet = kinds;
        kind->LookupKeyFields = "KIND_ID";
        kind->LookupResultField = "KIND_NAME";
        AddField<TStringField>(cds, "FULL", 30)->SetFieldKind(fkCalculated);
        // Computed for whichever record is being read. For record 2 the trailing blanks of "abc
        // " go and the result is "abc/b", built from the stored CODE and not from the combo box's
        // text.
        cds->OnCalcFields = TDataSetNotifyEvent([](TDataSet* ds) {
            ds->FieldByName("FULL")->SetAsString(TrimRight(ds->FieldByName("NAME")->AsString()) + "/" +
                                                 ds->FieldByName("CODE")->AsString());
        });
    }

    // CODE is edited by a combo box whose items map "a" and "b" to texts of their own; "c" shows as it is.
    void MapCodesThroughACombo()
    {
        auto* combo = TwwDBComboBox::Create(form.get());
        combo->SetName("cboCode");
        combo->SetParent(form.get());
        Owned<TStringList> items(TStringList::Create());
        // Each item is the shown text, a tab and the stored value; SetMapList makes the combo box
        // translate between the two.
        items->Add("A.第一\ta");
        items->Add("B.第二\tb");
        combo->SetItems(items.get());
        combo->SetMapList(true);
        // The grid is given the combo box by name, so this string has to agree with the one passed
        // to SetName.
        grid->SetControlType("CODE", "CustomEdit", "cboCode");
    }

    Integer Id() const { return cds->FieldByName("ID")->AsInteger(); }
    void GoTo(Integer id) { ASSERT_TRUE(cds->Locate("ID", id)); }
    // Turns a field name into its place among the grid's fields, which is what GetFieldValue
    // expects; -1 means that the grid does not show the field.
    Integer Column(const AnsiString& fieldName) const
    {
        for (Integer i = 0; i < grid->FieldCount(); ++i)
            if (grid->Fields(i)->FieldName() == fieldName)
                return i;
        return -1;
    }

    // The search the cursor makes, record by record through the grid's text of the cell: what the search must
    // find.
    bool SearchByStepping(const AnsiString& fieldName, const AnsiString& text, bool caseSensitive, bool wholeWords,
                          bool backward, bool fromBeginning)
    {
        // A single step function serves both directions, so the loop below has the same form for
        // Next and Prior.
        const auto step = [&] { backward ? cds->Prior() : cds->Next(); };
        const TBookmark start = cds->GetBookmark();
        // Steps off the current record first, which is how a search from the cursor skips it. When
        // the search starts from an end, the next statement overrides this move and the current
        // record is looked at in its turn.
        step();
        if (fromBeginning)
            backward ? cds->Last() : cds->First();
        const AnsiString wanted = caseSensitive ? text : AnsiUpperCase(text);
        // Ends when a step runs past the last record or before the first one; there is no wrap to
        // the other end.
        for (; !(backward ? cds->Bof() : cds->Eof()); step()) {
            // Trailing blanks are cut for both kinds of comparison, so "abc   " equals "abc" as a
            // whole word, and a text that ends in blanks cannot match.
            AnsiString cell = TrimRight(grid->GetFieldValue(Column(fieldName)));
            if (!caseSensitive)
                cell = AnsiUpperCase(cell);
            // Whole words means that the entire cell equals the text. Otherwise AnsiPos is used,
            // which respects double-byte characters and returns 0 for an empty text, so "" matches
            // nothing but an empty cell under whole words.
            if (wholeWords ? cell == wanted : AnsiPos(wanted, cell) > 0)
                return true;
        }
        // After a failure the cursor returns to where it began, as the search under test must also
        // leave it.
        cds->GotoBookmark(start);
        return false;
    }

    Owned<TForm> form;
    TClientDataSet* kinds = nullptr;
    TwwClientDataSet* cds = nullptr;
    TwwDBGrid* grid = nullptr;
};

// Fixes the shown text of record 2 on which the search cases rest. NAME keeps its trailing blanks
// in the grid; dropping them is the business of the search.
TEST_F(SearchedTextTest, TheGridShowsEveryKindOfField)
{
    GoTo(2);
    const std::pair<const char*, const char*> shown[] = {
        {"NAME", "abc   "}, {"AMOUNT", "12.00"}, {"MARK", "否"},   {"CODE", "B.第二"},
        {"WIDE", "Ab"},     {"KIND", "Wood"},    {"FULL", "abc/b"},
    };
    for (const auto& [field, text] : shown)
        EXPECT_EQ(grid->GetFieldValue(Column(field)), text) << field;
}

TEST_F(SearchedTextTest, FindsTheTextTheGridShows)
{
    struct Case {
        const char* field;
        const char* text;
        bool caseSensitive;
        bool wholeWords;
        bool backward;
        bool fromBeginning;
        Integer start;
        Integer found;  // 0: not found, the cursor stays on start
    };
    // Two rows traced: whole word "b" in CODE fails because the cell reads "B.第二", not "b". "A" in
    // NAME from record 2 passes record 3, whose 61 byte is half a character, and stops at 4,
    // "XABCY".
    const Case cases[] = {
        // The display format's text, not the value.
        {"AMOUNT", "1,234", true, false, false, true, 3, 1},
        {"AMOUNT", "1234.5", false, false, false, true, 3, 0},
        {"AMOUNT", "1,000.00", true, true, false, false, 1, 5},
        // OnGetText's text, not the stored value.
        {"MARK", "否", true, true, false, true, 5, 2},
        {"MARK", "N", false, false, false, true, 5, 0},
        // A mapped combo box's item text; an unmapped value as it is.
        {"CODE", "第二", true, false, false, false, 1, 2},
        {"CODE", "b", false, true, false, true, 1, 0},
        {"CODE", "C", false, true, false, true, 1, 3},
        // Look-up and calculated fields.
        {"KIND", "WOOD", false, true, false, false, 1, 2},
        {"KIND", "wood", true, false, false, false, 1, 0},
        {"FULL", "ABC/B", false, true, false, true, 5, 2},
        // Double-byte letters take their case; a trail byte is no letter and starts no match.
        {"NAME", "ｌｅｖｅｌ", false, false, false, true, 3, 1},
        {"NAME", "ｌｅｖｅｌ", true, false, false, true, 3, 5},
        {"NAME", "A", false, false, false, false, 2, 4},
        {"NAME", "a", true, false, false, false, 2, 0},
        {"WIDE", "ab", false, true, false, true, 1, 2},
        {"WIDE", "ａｂ", false, false, true, true, 1, 5},
        {"WIDE", "ａｂ", false, false, false, true, 5, 1},
        // Trailing blanks are ignored for whole words.
        {"NAME", "ABC", false, true, false, true, 5, 2},
        // The ends: the first and last records from an end, nothing past an end from the cursor, no wrap.
        {"NAME", "Ｌ", false, false, false, true, 3, 1},
        {"NAME", "ｌ", false, false, true, true, 1, 5},
        {"NAME", "ｌ", false, false, false, false, 4, 5},
        {"NAME", "ｌ", false, false, false, false, 5, 0},
        {"NAME", "ｌ", false, false, true, false, 1, 0},
        {"NAME", "abc", false, false, false, false, 4, 0},
        {"NAME", "abc", false, false, true, false, 5, 4},
        // A search from the cursor skips the current record; one from an end looks at it.
        {"NAME", "XABCY", false, true, false, false, 4, 0},
        {"NAME", "XABCY", false, true, false, true, 4, 4},
    };
    // Start differs from the expected record in nearly every case, so a search that did not move
    // is noticed. Where nothing is found the cursor must be back on start.
    for (const Case& c : cases) {
        GoTo(c.start);
        const bool found =
            SearchGridData(grid, c.field, c.text, c.caseSensitive, c.wholeWords, c.backward, c.fromBeginning);
        const std::string what = std::string(c.field) + " \"" + c.text + "\" from " + std::to_string(c.start);
        EXPECT_EQ(found, c.found != 0) << what;
        EXPECT_EQ(Id(), c.found ? c.found : c.start) << what;
    }
}

// Compares the search with the plain stepping loop over 8 fields, 15 texts, 16 flag sets and 5
// starting records, 9600 searches in all. A new rule for the search has to be put into
// SearchByStepping as well, or the two drift apart.
TEST_F(SearchedTextTest, FindsWhatARecordByRecordSearchFinds)
{
    const char* fields[] = {"NAME", "AMOUNT", "MARK", "CODE", "WIDE", "KIND", "FULL", "ID"};
    // "ax" is there for record 3, whose last two bytes spell it without being those letters; ""
    // covers the empty text.
    const char* texts[] = {"a", "A", "ab", "ＡＢ", "ｌｅｖｅｌ", "是", "1,", "第",
                           "c", "x", "abc/b", "Wood", "乙", "", "ax"};
    for (const char* field : fields)
        for (const char* text : texts)
            for (int flags = 0; flags < 16; ++flags)
                for (Integer start = 1; start <= 5; ++start) {
                    // Each bit is one option; flags 6, for example, is a whole-word search
                    // backwards from the cursor.
                    const bool caseSensitive = flags & 1, wholeWords = flags & 2, backward = flags & 4,
                               fromBeginning = flags & 8;
                    GoTo(start);
                    const bool expected =
                        SearchByStepping(field, text, caseSensitive, wholeWords, backward, fromBeginning);
                    const Integer expectedId = Id();
                    // The stepping search has moved the cursor, so it is set back for both to
                    // start from the same record.
                    GoTo(start);
                    const bool found =
                        SearchGridData(grid, field, text, caseSensitive, wholeWords, backward, fromBeginning);
                    // ASSERT stops at the first difference, which keeps one fault from printing
                    // thousands of failures; the message names the combination to repeat.
                    ASSERT_EQ(found, expected) << field << " \"" << text << "\" flags " << flags << " from " << start;
                    ASSERT_EQ(Id(), expectedId) << field << " \"" << text << "\" flags " << flags << " from " << start;
                }
}

TEST_F(SearchedTextTest, TheCursorMovesOnlyToTheMatch)
{
    int beforeScroll = 0, afterScroll = 0;
    cds->BeforeScroll = TDataSetNotifyEvent([&](TDataSet*) { ++beforeScroll; });
    cds->AfterScroll = TDataSetNotifyEvent([&](TDataSet*) { ++afterScroll; });
    GoTo(1);
    // GoTo scrolls too, so the counters are zeroed after it and count the searches alone.
    beforeScroll = afterScroll = 0;
    EXPECT_TRUE(SearchGridData(grid, "NAME", "XABCY", false, true, false, false));
    EXPECT_EQ(Id(), 4);
    // The way from 1 to 4 passes records 2 and 3, yet the events fire once: the records in between
    // are read without moving the visible cursor.
    EXPECT_EQ(beforeScroll, 1);
    EXPECT_EQ(afterScroll, 1);
    EXPECT_FALSE(SearchGridData(grid, "NAME", "none", false, false, false, true));
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(beforeScroll, 1) << "a search that finds nothing leaves the cursor alone";
    EXPECT_EQ(afterScroll, 1);
    // Reading other records recalculates FULL for them. After the failed search the field must
    // again hold the value of record 4, and not that of the last record looked at.
    EXPECT_EQ(cds->FieldByName("FULL")->AsString(), "XABCY/a") << "the calculated values are the cursor's again";
}

} // namespace
