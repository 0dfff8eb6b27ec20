// Reading the colour-rule document, colour strings on controls and grid cells, and the filter's where text.
#include "../FrameworkFixture.h"

#include "framework/query/libColormanage.h"
#include "platform/data/DBClient.h"
#include "platform/dbgrids/wwDBGrid.h"
#include "platform/ui/StdCtrls.h"

#include <vector>

namespace {

// The head section and the disabled ML003 component are there to be left out when the body section
// is read. The first body component names a grid and so covers whole rows; the second names a
// field and covers one column. Empty colorx and bkcolor attributes are allowed and mean that no
// such colour is given.
const char* const BodyRules =
    "<colormanager>"
    "<head><component name=\"edA\" enable=\"Y\"><condition value=\"1=1\" colorx=\"1\" bkcolor=\"2\"/></component></head>"
    "<body>"
    "<component name=\"gdBody1\" enable=\"Y\"><condition value=\"ML002 &gt; 0\" colorx=\"\" bkcolor=\"65280\" msg=\"行\"/></component>"
    "<component name=\"cdsBody1ML002\" enable=\"Y\"><condition value=\"ML002 &gt; 100\" colorx=\"255\" bkcolor=\"\"/></component>"
    "<component name=\"cdsBody1ML003\" enable=\"N\"><condition value=\"1=1\" colorx=\"1\" bkcolor=\"1\"/></component>"
    "</body></colormanager>";

// Sets up by hand what the rules work on: two edits, a grid, a dataset of lines and a dataset of
// colour strings. No server takes part, so a test writes the colour strings itself, and the rule
// document serves only to say which controls and columns are addressed.
class ColourRules : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        form.reset(TForm::Create(nullptr));
        edA = NewEdit("edA", clWindow);
        // This background marks a required field; the rules must not paint over it.
        edRequired = NewEdit("edRequired", TColor(RGB(255, 255, 175)));
        grid = TwwDBGrid::Create(form.get());
        grid->SetName("gdBody1");
        grid->SetParent(form.get());
        // One record for each coloured line: the key in ML002, then one column for each rule
        // component, named after the control or field it colours and holding a string such as
        // "bkcolor=255;colorx=0;".
        colors = TClientDataSet::Create(form.get());
        colors->FieldDefs()->Add("ML002", ftString, 10);
        for (const char* column : {"gdBody1", "cdsBody1ML002", "edA", "edRequired"})
            colors->FieldDefs()->Add(column, ftString, 80);
        colors->CreateDataSet();
        lines = TClientDataSet::Create(form.get());
        lines->FieldDefs()->Add("ML002", ftString, 10);
        lines->FieldDefs()->Add("ML003", ftString, 10);
        lines->CreateDataSet();
        // The rules address a column by the name of its field component and not by its column in
        // the dataset, so the names must match those in the rule document.
        lines->FieldByName("ML002")->SetName("cdsBody1ML002");
        lines->FieldByName("ML003")->SetName("cdsBody1ML003");
    }

    void TearDown() override
    {
        // The form is the owner of the controls and datasets, so this frees them too; it has to
        // happen before the framework is taken down.
        form.reset();
        FrameworkTest::TearDown();
    }

    TEdit* NewEdit(const char* name, TColor color)
    {
        TEdit* edit = TEdit::Create(form.get());
        edit->SetName(name);
        edit->SetParent(form.get());
        edit->SetColor(color);
        edit->Font()->SetColor(clBlack);
        return edit;
    }

    void AddColours(const char* key, const char* row, const char* column)
    {
        // The values go by field order; the two empty ones at the end are for edA and edRequired.
        colors->AppendRecord({AnsiString(key), AnsiString(row), AnsiString(column), AnsiString(), AnsiString()});
    }

    std::unique_ptr<TColorComponents, TObjectFree> Body()
    {
        return TColorComponents::CreateFromXML(form.get(), BodyRules, "body");
    }

    Owned<TForm> form;
    TEdit* edA = nullptr;
    TEdit* edRequired = nullptr;
    TwwDBGrid* grid = nullptr;
    TClientDataSet* colors = nullptr;
    TClientDataSet* lines = nullptr;
};

} // namespace

// The order of the components matters to callers that use an index: item 0 is the row rule, item 1
// the column rule.
TEST_F(ColourRules, ASectionGivesItsEnabledComponentsWithTheirConditionsInDocumentOrder)
{
    const auto body = Body();
    ASSERT_EQ(body->Count(), 2) << "the disabled component is left out, and the head section is another";
    const TColorComponent* rows = body->GetItem(0);
    EXPECT_EQ(rows->ControlName, "gdBody1");
    EXPECT_EQ(rows->Control, grid);
    EXPECT_EQ(rows->ColumnName, "");
    ASSERT_EQ(rows->Conditions()->Count(), 1);
    const TColorCondition* condition = rows->Conditions()->Items(0);
    // The document holds "&gt;", and the reader must hand over the decoded character, as this text
    // goes into SQL.
    EXPECT_EQ(condition->Value, "ML002 > 0");
    EXPECT_EQ(condition->ColorX, "");
    EXPECT_EQ(condition->BkColor, "65280");
    EXPECT_EQ(condition->Msg, "行");
    EXPECT_FALSE(condition->Checked);
    const TColorComponent* column = body->GetItem(1);
    // No control is called cdsBody1ML002, so the reader has to derive the grid gdBody1 from the
    // field's name and keep the name itself as ColumnName.
    EXPECT_EQ(column->Control, grid) << "a detail column colours the detail grid";
    EXPECT_EQ(column->ColumnName, "cdsBody1ML002");
    EXPECT_EQ(body->FindItem("gdBody1", "cdsBody1ML002"), column);
    // An empty column name selects the row rule, so both entries for the same grid can be told
    // apart.
    EXPECT_EQ(body->FindItem("gdBody1", ""), rows);
    EXPECT_EQ(body->FindByColumn("cdsBody1ML002"), column);
    EXPECT_EQ(body->FindByColumn("cdsBody1ML003"), nullptr);

    const auto head = TColorComponents::CreateFromXML(form.get(), BodyRules, "head");
    ASSERT_EQ(head->Count(), 1);
    EXPECT_EQ(head->GetItem(0)->Control, edA);
}

TEST_F(ColourRules, ADocumentThatCannotBeReadRaisesTheFormatErrorAndAnEmptyOneGivesNothing)
{
    // In order: closing tags missing, text that is no XML at all, a condition without bkcolor, and
    // a condition without value. The last two are well-formed, so the reader must check the
    // attributes itself.
    const char* const unreadable[] = {
        "<colormanager><head><component name=\"edA\" enable=\"Y\">",
        "颜色",
        "<colormanager><head><component name=\"edA\" enable=\"Y\"><condition value=\"1=1\" colorx=\"1\"/>"
        "</component></head></colormanager>",
        "<colormanager><head><component name=\"edA\" enable=\"Y\"><condition colorx=\"1\" bkcolor=\"1\"/>"
        "</component></head></colormanager>",
    };
    for (const char* text : unreadable) {
        try {
            TColorComponents::CreateFromXML(form.get(), text, "head");
            // Reached only if nothing was thrown; any exception of another type leaves the loop
            // and fails the test.
            ADD_FAILURE() << text;
        } catch (const EColorRuleError& e) {
            EXPECT_EQ(e.Message(), "颜色管理xml格式错误") << text;
        }
    }
    // Having no rules is a normal state: an empty or blank text gives an empty list, not a null
    // pointer and not an error.
    EXPECT_EQ(TColorComponents::CreateFromXML(form.get(), "", "head")->Count(), 0);
    EXPECT_EQ(TColorComponents::CreateFromXML(form.get(), " \r\n", "head")->Count(), 0);
}

// An item ends at a semicolon or at the end of the text, so "bold=Y" is read without a closing
// semicolon. A lone apostrophe as the value counts as empty.
TEST_F(ColourRules, AColourStringItemIsTheTextAfterItsNameUpToTheNextSemicolon)
{
    struct TCase {
        const char* Text;
        const char* Name;
        const char* Value;
    } const cases[] = {
        {"bkcolor=255;colorx=0;bold=Y", "bkcolor", "255"},
        {"bkcolor=255;colorx=0;bold=Y", "colorx", "0"},
        {"bkcolor=255;colorx=0;bold=Y", "bold", "Y"},
        {"bkcolor=255;colorx=0;", "italic", ""},
        {"colorx=';bkcolor=1;", "colorx", ""},
        {"msg=提示;", "msg", "提示"},
    };
    for (const TCase& c : cases) {
        // Preset so that the empty results show that the function overwrites the variable even
        // when the name is not found.
        AnsiString value = "unchanged";
        TColorComponent::ReadColorItem(c.Text, c.Name, value);
        EXPECT_EQ(value, c.Value) << c.Text << " / " << c.Name;
    }
    EXPECT_EQ(ContrastColor(clBlack), clWhite);
    // Each channel is taken from 0xFF: 0x10 gives 0xEF, 0x20 gives 0xDF and 0x30 gives 0xCF.
    EXPECT_EQ(ContrastColor(TColor(0x00102030)), TColor(0x00EFDFCF));
}

TEST_F(ColourRules, AControlTakesTheRuleColoursUnlessItsBackgroundIsSpecial)
{
    const auto head = TColorComponents::CreateFromXML(
        form.get(),
        "<colormanager><head>"
        "<component name=\"edA\" enable=\"Y\"><condition value=\"1=1\" colorx=\"0\" bkcolor=\"255\"/></component>"
        "<component name=\"edRequired\" enable=\"Y\"><condition value=\"1=1\" colorx=\"0\" bkcolor=\"255\"/></component>"
        "</head></colormanager>",
        "head");
    // Must come before ApplyToControls, as RestoreColors can only return to what was saved here.
    head->SaveColors();
    // The values follow the field order: key, row, ML002 column, edA, edRequired. The controls
    // take their colours from these strings, not from the colours in the rule document, so edA
    // gets red text although its rule says 0.
    colors->AppendRecord({AnsiString("1"), AnsiString(), AnsiString(), AnsiString("bkcolor=255;colorx=255;bold=Y;"),
                          AnsiString("bkcolor=255;colorx=0;italic=Y;")});
    head->ApplyToControls(colors);
    EXPECT_EQ(edA->Color(), TColor(255));
    EXPECT_EQ(edA->Font()->Color(), ContrastColor(TColor(255))) << "red on red becomes cyan on red";
    EXPECT_TRUE(edA->Font()->Style().Contains(fsBold));
    EXPECT_EQ(edRequired->Color(), TColor(RGB(255, 255, 175))) << "a required field keeps its colour";
    EXPECT_EQ(edRequired->Font()->Color(), clBlack);
    // Only the background of a special control is protected; the style, and further down the text
    // colour, still come from the string.
    EXPECT_TRUE(edRequired->Font()->Style().Contains(fsItalic));

    head->RestoreColors();
    EXPECT_EQ(edA->Color(), clWindow);
    EXPECT_EQ(edA->Font()->Color(), clBlack);
    EXPECT_FALSE(edA->Font()->Style().Contains(fsBold));

    // A value that is no number shows white on white; the other control is still coloured.
    colors->Edit();
    // "red" cannot be read as a number. It stands in the first component, so the check on
    // edRequired shows that the loop goes on after it.
    colors->FieldByName("edA")->SetAsString("bkcolor=red;");
    colors->FieldByName("edRequired")->SetAsString("colorx=65280;");
    colors->Post();
    head->ApplyToControls(colors);
    EXPECT_EQ(edA->Color(), clWhite);
    EXPECT_EQ(edA->Font()->Color(), clWhite);
    EXPECT_EQ(edRequired->Font()->Color(), TColor(65280));
}

// A cell first looks for a string of its own column and falls back to the row's string when the
// column has no rule. The two are not merged: for key 1 the ML002 cell gets red bold text but not
// the row's green background.
TEST_F(ColourRules, AColumnRuleWinsOverTheRowRuleForItsColumnAndUnknownRecordsKeepTheirColours)
{
    const auto body = Body();
    AddColours("1", "bkcolor=65280;", "colorx=255;bold=Y;");
    AddColours("2", "", "bkcolor=0;colorx=0;");
    // One line is enough, because the key is passed to CalcCellColors separately; the field only
    // tells which column is being drawn.
    lines->AppendRecord({AnsiString("1"), AnsiString("x")});
    struct TCase {
        const char* Key;
        const char* Column;
        TColor Brush;
        TColor Font;
        bool Bold;
    } const cases[] = {
        {"1", "ML003", TColor(65280), clGray, false},     // the row's colours
        {"1", "ML002", clWhite, TColor(255), true},       // the column's own item only
        {"2", "ML002", clBlack, clWhite, false},          // black on black becomes white on black
        {"2", "ML003", clWhite, clGray, false},           // an empty string changes nothing
        {"9", "ML002", clWhite, clGray, false},           // no colour row for the record
    };
    for (const TCase& c : cases) {
        TFont font;
        font.SetColor(clGray);
        TBrush brush;
        brush.SetColor(clWhite);
        // The result is true even for key 9, which has no record in colors: a missing colour row
        // is not a failure.
        EXPECT_TRUE(body->CalcCellColors(grid, lines->FieldByName(c.Column), "ML002", Variant(AnsiString(c.Key)),
                                         colors, &font, &brush));
        EXPECT_EQ(brush.Color(), c.Brush) << c.Key << " " << c.Column;
        EXPECT_EQ(font.Color(), c.Font) << c.Key << " " << c.Column;
        EXPECT_EQ(font.Style().Contains(fsBold), c.Bold) << c.Key << " " << c.Column;
    }
    // A bad value fails its item and leaves the cell's other colours applied.
    AddColours("3", "bkcolor=65280;", "colorx=blue;");
    TFont font;
    TBrush brush;
    // "blue" is not a number, and this is reported by the result instead of an exception.
    EXPECT_FALSE(body->CalcCellColors(grid, lines->FieldByName("ML002"), "ML002", Variant(AnsiString("3")), colors,
                                      &font, &brush));
}

// The exact spacing is part of the expectation. Each ticked condition gets its own parentheses,
// and with a base both sides are enclosed as well, so that "or" between the conditions cannot
// loosen the base.
TEST_F(ColourRules, TheFilterTextPutsTheTickedConditionsWithinTheBaseCondition)
{
    TColorConditions conditions;
    for (const char* value : {"a", "b", "c", ""}) {
        TColorCondition* condition = conditions.Add();
        condition->Value = value;
    }
    struct TCase {
        std::vector<Integer> Ticked;
        const char* Base;
        const char* Where;
    } const cases[] = {
        {{0, 1}, "X", "(X) and ( ( a ) or  ( b ) )"},
        {{2}, "", " ( c ) "},
        {{2}, "  ", " ( c ) "},
        {{}, "X", "X"},
        {{3}, "X", "X"},                         // a blank condition is left out
        {{0}, "Y and ( a ) ", " ( a ) "},        // a base that holds the filter already
    };
    for (const TCase& c : cases) {
        for (Integer i = 0; i < conditions.Count(); ++i)
            conditions.Items(i)->Checked = std::find(c.Ticked.begin(), c.Ticked.end(), i) != c.Ticked.end();
        EXPECT_EQ(ColorConditionText(&conditions, c.Base), c.Where) << c.Base;
    }
}

TEST_F(ColourRules, AConditionThatReachesPastItsParenthesesIsRefused)
{
    // Each text would upset the parentheses put around it: one closes them early, others leave a
    // quote or parenthesis open, a semicolon ends the statement, and a comment mark such as "--"
    // would swallow the closing parenthesis.
    const char* const refused[] = {"1=1) or (1=1", "MK001 = 'Y1", "1=1; DELETE FROM YRUMK", "1=1 -- x",
                                   "(MK001 = 'Y1'", "1=1 /* x */"};
    for (const char* value : refused) {
        TColorConditions conditions;
        TColorCondition* condition = conditions.Add();
        condition->Value = value;
        condition->Checked = true;
        EXPECT_THROW(ColorConditionText(&conditions, "MK001 <> 'X9'"), EColorRuleError) << value;
    }
    TColorConditions accepted;
    TColorCondition* condition = accepted.Add();
    // The ")" and ";" stand inside a literal and the other parentheses are balanced, so the check
    // must skip quoted text instead of searching for single characters.
    condition->Value = "MK002 = 'a)b;c' AND (MK001 IN ('Y1', 'Y2'))";
    condition->Checked = true;
    EXPECT_NO_THROW(ColorConditionText(&accepted, ""));
}

TEST_F(ColourRules, CompanyTablesAreQualifiedOutsideLiteralsOnly)
{
    // $$YRUMK becomes KYUcbk98..YRUMK, where the two dots leave out the schema. The $$ within
    // quotes is data to compare with and must stay as it is.
    EXPECT_EQ(QualifyCompanyTables("MK001 IN (SELECT MK001 FROM $$YRUMK) AND MK002 <> '$$x'", "KYUcbk98"),
              "MK001 IN (SELECT MK001 FROM KYUcbk98..YRUMK) AND MK002 <> '$$x'");
    EXPECT_EQ(QualifyCompanyTables("", "KYUcbk98"), "");
}
