// The display rules the exports use: decimals of a field by its decimal kind, and combo box values shown as
// their item texts.
#include "SingleWorld.h"

#include "platform/dbctrls/wwdbcomb.h"

// The module's two display lookups are tested here: decimals by field list and combo texts by
// stored value. In a list, semicolons separate the groups and a colon ends the dataset name. The
// kind number is the result, so QTY in cdsMain gives 4, while a field found nowhere returns the
// fallback of 7. QT must not match QTY, and an empty dataset name searches across the groups.
TEST_F(SingleModuleTest, FieldDecimalsMatchWholeNamesWithinTheDataSetsGroup)
{
    dm->SetDecimalFieldList(2, "cdsMain:QTY2,AMT");
    dm->SetDecimalFieldList(4, "cdsMain:QTY;cdsBody1:PRICE");
    dm->SetDecimalFieldList(0, "cdsBody1:AMT");
    struct Case {
        const char* Field;
        const char* DataSet;
        Integer Expected;
    };
    const Case cases[] = {
        {"QTY", "cdsMain", 4},   {"QTY2", "cdsMain", 2},   {"QT", "cdsMain", 7},    {"AMT", "cdsMain", 2},
        {"AMT", "cdsBody1", 0},  {"PRICE", "cdsMain", 7},  {"PRICE", "cdsBody1", 4}, {"PRICE", "", 4},
        {"NOSUCH", "", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dm->GetFieldDecimals(c.Field, 7, c.DataSet), c.Expected) << c.Field << " in " << c.DataSet;
}

TEST_F(SingleModuleTest, ComboValuesShowTheirItemTextByExactValue)
{
    AddSingleField<TStringField>(Main(), dm, "MK001", 6);
    auto* combo = TwwDBComboBox::Create(&Owner());
    combo->SetName("cboMK001");
    // Each item is text, tab, value. Y10 stands before Y1 so that a prefix match would pick the
    // wrong item; "Y" has no tab and is both text and value.
    combo->Items()->Add("Y10.其他\tY10");
    combo->Items()->Add("Y1.化学及一般药\tY1");
    combo->Items()->Add("Y");
    auto* other = TComponent::Create(&Owner());
    other->SetName("cboOther");
    TStringList lines;
    // Each line links a field to a component by name. cboOther is no combo box, so MK002 shows its
    // raw value, as does MK009, which has no line.
    lines.Add("MK001;CustomEdit;cboMK001");
    lines.Add("MK002;CustomEdit;cboOther");
    dm->cdsMain->SetControlType(&lines);

    struct Case {
        const char* Field;
        const char* Value;
        const char* Expected;
    };
    const Case cases[] = {
        {"MK001", "Y1", "Y1.化学及一般药"}, {"MK001", "Y10", "Y10.其他"}, {"MK001", "Y", "Y"},
        {"MK001", "1", "1"},                 {"MK002", "Y1", "Y1"},         {"MK009", "Y1", "Y1"},
    };
    for (const Case& c : cases) {
        AnsiString text = "stale";
        dm->GetComboDisplayText(dm->cdsMain, c.Field, c.Value, text);
        EXPECT_EQ(text, c.Expected) << c.Field << " " << c.Value;
    }
}
