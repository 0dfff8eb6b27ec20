// The body section of the colour rules colours the lines of the current document in the body grid.
#include "../frmdouble/DoubleFormWorld.h"
#include "ColourWorld.h"

namespace {

// Y1 red in the head grid; in the body grid the lines from 4 on red on yellow.
const char* const BodyRules =
    "<colormanager><head><component name=\"gdHead\" enable=\"Y\">"
    "<condition value=\"MK001 = 'Y1'\" colorx=\"0\" bkcolor=\"255\"/></component></head>"
    "<body><component name=\"gdBody1\" enable=\"Y\">"
    "<condition value=\"ML002 >= 4\" colorx=\"255\" bkcolor=\"65535\"/></component></body></colormanager>";

} // namespace

class BodyColour : public ColourForm {
protected:
    TfrmLevelsDouble& Document() { return static_cast<TfrmLevelsDouble&>(SingleForm()); }
    TwwClientDataSet* Body() { return Document().Dm()->cdsBody1; }

    // The colours the body grid's handler gives the ML003 cell of the line starting at From, from grey on white.
    TCellColours LineCell(double From)
    {
        EXPECT_TRUE(Body()->Locate("ML002", Variant(From), {})) << From;
        TFont font;
        font.SetColor(clGray);
        font.SetStyle({fsBold});
        TBrush brush;
        brush.SetColor(clWhite);
        TFDBGrid* grid = Document().gdBody1;
        grid->OnCalcCellColors(grid, Body()->FieldByName("ML003"), {}, false, &font, &brush);
        return {brush.Color(), font.Color(), font.Style().Contains(fsBold)};
    }
};

TEST_F(BodyColour, ABodyRuleColoursTheLinesThatMeetIt)
{
    StoreRules(BodyRules);
    MakeFormOf(TfrmLevelsDouble::Create(nullptr), true);
    ShowAndOpen();
    ASSERT_NE(Document().BodyColorComponents(), nullptr);
    ASSERT_TRUE(Main()->Locate("MK001", Variant(AnsiString("Y1")), {}));
    ASSERT_TRUE(Document().Dm()->cdsBodyColor->Active());

    const TCellColours plain = LineCell(1);
    EXPECT_EQ(plain.Brush, clWhite);
    EXPECT_EQ(plain.Font, clBlack);
    EXPECT_FALSE(plain.Bold);
    for (double from : {4.0, 301.0}) {
        const TCellColours painted = LineCell(from);
        EXPECT_EQ(painted.Brush, TColor(65535)) << from;
        EXPECT_EQ(painted.Font, TColor(255)) << from;
    }
}

TEST_F(BodyColour, WithColourManagementOffTheLinesStayPlain)
{
    StoreRules(BodyRules);
    MakeFormOf(TfrmLevelsDouble::Create(nullptr), false);
    ShowAndOpen();
    ASSERT_TRUE(Main()->Locate("MK001", Variant(AnsiString("Y1")), {}));
    const TCellColours cell = LineCell(4);
    EXPECT_EQ(cell.Brush, clWhite);
    EXPECT_EQ(cell.Font, clBlack);
}
