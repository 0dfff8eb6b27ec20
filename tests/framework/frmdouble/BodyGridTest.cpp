// The body grid's titles: a click sorts the lines by the column and again the other way, the sorted column shows
// its arrow, and the detail key columns show the key colour.
#include "DoubleFormWorld.h"

namespace {

// Reads the lines in the dataset's current order, which is how a test sees the effect of a sort.
// The walk leaves the cursor at the end, so a caller that needs a particular line must position
// again.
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
    // Calls the grid's title event directly, so no painting is needed. The image starts at -1, and
    // -1 coming back means the title has no arrow.
    auto imageOf = [grid](TField* field) {
        Integer image = -1;
        grid->OnCalcTitleImage(grid, field, image);
        return image;
    };
    EXPECT_EQ(imageOf(to), -1) << "no column is sorted yet";

    grid->OnTitleButtonClick(grid, "ML003");
    // The lines already stand in this order before any click, as the test with sorting off shows,
    // so here the arrow image is the real evidence of the sort.
    EXPECT_EQ(Column(Body(), "ML003"), (std::vector<double>{3, 300, 99999999}));
    EXPECT_EQ(imageOf(to), 0);
    EXPECT_EQ(imageOf(from), -1);

    grid->OnTitleButtonClick(grid, "ML003");
    EXPECT_EQ(Column(Body(), "ML003"), (std::vector<double>{99999999, 300, 3}));
    EXPECT_EQ(imageOf(to), 1);

    // A click on another column starts ascending again, although ML003 was left descending, and
    // the arrow moves with it.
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
    // One ascending click would leave these lines as they are; the second would give 99999999,
    // 300, 3, so two clicks are needed to prove that nothing sorts.
    grid->OnTitleButtonClick(grid, "ML003");
    EXPECT_EQ(Column(Body(), "ML003"), (std::vector<double>{3, 300, 99999999}));
    EXPECT_EQ(Dm()->BodySortField, nullptr);
}

TEST_F(DoubleForm, TheDetailKeyColumnsShowTheKeyColourInTheirTitles)
{
    OpenAll();
    TFDBGrid* grid = Form().gdBody1;
    // "ml003" checks that the match ignores case, and "ML00" that the beginning of a key name does
    // not count as a key.
    const struct {
        const char* Field;
        bool Key;
    } cases[] = {{"ML001", true}, {"ML002", true}, {"ml003", true}, {"ML004", false}, {"ML00", false}};
    for (const auto& c : cases) {
        TBrush brush;
        // The brush starts white for each case, so white afterwards means the event left the title
        // alone.
        brush.SetColor(clWhite);
        TAlignment alignment = taLeftJustify;
        grid->OnCalcTitleAttributes(grid, c.Field, nullptr, &brush, alignment);
        EXPECT_EQ(brush.Color(), c.Key ? KeyFieldColor : clWhite) << c.Field;
    }
}

TEST_F(DoubleForm, CtrlClickOnABodyLinkCellOpensTheTargetProgramOnTheLinesValue)
{
    auto* host = static_cast<THostDouble*>(Form().Brokers->HostObject.AsDispatch().Get());
    // The link rows as the counter answers them: MR002 to MR011.
    host->Counter->Answers["SimpleSQL"] =
        VarArrayOf({VarArrayOf({"L", "", "ML002", "ML002", "YRUK28", "MA002", "MA002", "", "", 1})});
    Form().Show();
    OpenAll();
    Locate("Y1");
    Form().LinkFields = "ML002";
    Application->ProcessMessages();
    TFDBGrid* grid = Form().gdBody1;
    TField* start = Body()->FieldByName("ML002");
    Integer column = 0;
    // Looks the column up by its field object. Without a match, column ends equal to FieldCount,
    // and the assertion stops the test before a rectangle is asked for a column that does not
    // exist.
    while (column < grid->FieldCount() && grid->Fields(column) != start)
        ++column;
    ASSERT_LT(column, grid->FieldCount());
    const TRect cell = grid->CellRect(grid->DataToRawColumn(column), grid->Row());
    const Integer x = (cell.Left + cell.Right) / 2;
    const Integer y = (cell.Top + cell.Bottom) / 2;

    TFont font;
    TBrush brush;
    grid->OnCalcCellColors(grid, start, {}, false, &font, &brush);
    EXPECT_EQ(font.Color(), clBlue);
    EXPECT_TRUE(font.Style().Contains(fsUnderline));

    // Moving with Ctrl held arms the link, and the press that follows uses it and disarms it, so
    // the move has to come first.
    grid->OnMouseMove(grid, {ssCtrl}, x, y);
    EXPECT_EQ(grid->Cursor(), crHandPoint);
    EXPECT_TRUE(Form().LinkArmed);
    grid->SetSelectedField(start);
    grid->OnMouseDown(grid, mbLeft, {ssCtrl}, x, y);
    EXPECT_FALSE(Form().LinkArmed);
    ASSERT_EQ(host->ExecWorkParams.size(), 1u);
    EXPECT_EQ(VarToStr(host->ExecWorkWho[0].Get({2})), "YRUK28");
    // The condition names the target's field, not the body's, and quotes the trimmed text: a line
    // value of 1 gives MA002 = '1'.
    EXPECT_EQ(VarToStr(host->ExecWorkParams[0]), "MA002 = " + QuotedStr(Trim(start->AsString())));
    Form().Hide();
}
