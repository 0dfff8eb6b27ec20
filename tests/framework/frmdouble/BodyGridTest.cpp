// The body grid's titles: a click sorts the lines by the column and again the other way, the sorted column shows
// its arrow, and the detail key columns show the key colour.
#include "DoubleFormWorld.h"

namespace {

std::vector<double> Column(TDataSet* Body, const char* Field)
{
    std::vector<double> values;
    for (Body->First(); !Body->Eof(); Body->Next())
        values.push_back(Body->FieldByName(Field)->AsFloat());
    return values;
}

} // namespace

TEST_F(DoubleForm, ATitleClickSortsTheLinesAndAgainReversesThemWithTheArrowFollowing)
{
    OpenAll();
    Locate("Y1");
    TFDBGrid* grid = Form().gdBody1;
    TField* to = Body()->FieldByName("ML003");
    TField* from = Body()->FieldByName("ML002");
    auto imageOf = [grid](TField* field) {
        Integer image = -1;
        grid->OnCalcTitleImage(grid, field, image);
        return image;
    };
    EXPECT_EQ(imageOf(to), -1) << "no column is sorted yet";

    grid->OnTitleButtonClick(grid, "ML003");
    EXPECT_EQ(Column(Body(), "ML003"), (std::vector<double>{3, 300, 99999999}));
    EXPECT_EQ(imageOf(to), 0);
    EXPECT_EQ(imageOf(from), -1);

    grid->OnTitleButtonClick(grid, "ML003");
    EXPECT_EQ(Column(Body(), "ML003"), (std::vector<double>{99999999, 300, 3}));
    EXPECT_EQ(imageOf(to), 1);

    grid->OnTitleButtonClick(grid, "ML002");
    EXPECT_EQ(Column(Body(), "ML002"), (std::vector<double>{1, 4, 301}));
    EXPECT_EQ(imageOf(from), 0);
    EXPECT_EQ(imageOf(to), -1);
}

TEST_F(DoubleForm, TitleClicksDoNotSortWhenBodySortingIsOff)
{
    Form().BodySortEnabled = 0;
    OpenAll();
    Locate("Y1");
    TFDBGrid* grid = Form().gdBody1;
    grid->OnTitleButtonClick(grid, "ML003");
    grid->OnTitleButtonClick(grid, "ML003");
    EXPECT_EQ(Column(Body(), "ML003"), (std::vector<double>{3, 300, 99999999}));
    EXPECT_EQ(Dm()->BodySortField, nullptr);
}

TEST_F(DoubleForm, TheDetailKeyColumnsShowTheKeyColourInTheirTitles)
{
    OpenAll();
    TFDBGrid* grid = Form().gdBody1;
    const struct {
        const char* Field;
        bool Key;
    } cases[] = {{"ML001", true}, {"ML002", true}, {"ml003", true}, {"ML004", false}, {"ML00", false}};
    for (const auto& c : cases) {
        TBrush brush;
        brush.SetColor(clWhite);
        TAlignment alignment = taLeftJustify;
        grid->OnCalcTitleAttributes(grid, c.Field, nullptr, &brush, alignment);
        EXPECT_EQ(brush.Color(), c.Key ? KeyFieldColor : clWhite) << c.Field;
    }
}
