// Links of the head grid into other programs: the link columns read when the form shows, drawn blue and
// underlined, the hint and hand cursor under Ctrl, and Ctrl+click opening the target program on the matching
// records through the host.
#include "LinksWorld.h"

TEST(LinkConditions, EachKindOfLinkGivesItsConditionWithQuotedValues)
{
    struct TCase {
        TLinkDefinition Link;
        const char* A;
        const char* B;
        Byte SQLType;
        const char* Condition;
    } const cases[] = {
        // One column into one column.
        {{"MK001", "MK001", "P", "MA001", "MA001", ""}, "Y1", "", 0, "MA001 = 'Y1'"},
        {{"MK001", "MK001", "P", "MA001", "MA001", ""}, "it's", "", 1, "MA001 = 'it''s'"},
        {{"MK001", "MK001", "P", "MA001", "MA001", ""}, "", "", 0, ""},
        // One column holding two values around the separator, into two columns.
        {{"DOC", "DOC", "P", "TA", "TB", "-"}, "A1-0002", "", 0,
         "SUBSTRING(TA,1,2) + '-' + SUBSTRING(TB,1,4) = 'A1-0002'"},
        {{"DOC", "DOC", "P", "TA", "TB", "-"}, "A1-0002", "", 1, "TA || '-' || TB = 'A1-0002'"},
        {{"DOC", "DOC", "P", "TA", "TB", "-"}, "-", "", 0, ""},
        // One column into two columns joined, without a separator: its first 15 characters.
        {{"DOC", "DOC", "P", "TA", "TB", ""}, "ABCDEFGHIJKLMNOPQ", "", 0, "TA + TB = 'ABCDEFGHIJKLMNO'"},
        {{"DOC", "DOC", "P", "TA", "TB", ""}, "AB", "", 1, "TA || TB = 'AB'"},
        // Two columns into one, written together around the separator.
        {{"KIND", "NO", "P", "TA", "TA", "-"}, "A1", "0002", 0, "TA = 'A1-0002'"},
        {{"KIND", "NO", "P", "TA", "TA", ""}, "A1", "0002", 0, "TA = 'A10002'"},
        {{"KIND", "NO", "P", "TA", "TA", ""}, "", "", 0, ""},
        // Two columns into two.
        {{"KIND", "NO", "P", "TA", "TB", ""}, "A1", "0'2", 1, "TA = 'A1' AND TB = '0''2'"},
        // Target names from the table are names, never text that changes the statement.
        {{"MK001", "MK001", "P", "MA001 OR 1=1 --", "MA001 OR 1=1 --", ""}, "Y1", "", 0, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TfrmSingle::LinkCondition(c.Link, c.A, c.B, c.SQLType), c.Condition)
            << c.Link.SourceA << "/" << c.Link.SourceB << " " << c.A;
}

TEST_F(LinksForm, TheLinkColumnsAreReadOnceEachWhenTheFormShows)
{
    AddLink(1, "MK001", "MK001", "YRUK28", "MA001", "MA001");
    AddLink(2, "MK002", "MK001", "YRUK28", "MA002", "MA001");
    MakeForm();
    EXPECT_TRUE(Form().LinkFields.empty());
    Form().Show();
    EXPECT_EQ(Form().LinkFields, AnsiString("MK001\x03MK002"));
    EXPECT_TRUE(Form().IsLinkField("mk002"));
    EXPECT_FALSE(Form().IsLinkField("MK00")) << "a part of a link column's name is no link column";
    EXPECT_FALSE(Form().LinkArmed);
    Form().Hide();
}

TEST_F(LinksForm, LinkCellsAreBlueAndUnderlinedOnlyWhileBrowsing)
{
    AddLink(1, "MK001", "MK001", "YRUK28", "MA001", "MA001");
    MakeForm();
    ShowBrowsing();
    auto fontOf = [&](const char* column) {
        TFont font;
        font.SetColor(clGray);
        font.SetStyle({fsBold});
        TBrush brush;
        Form().gdHead->OnCalcCellColors(Form().gdHead, Main()->FieldByName(column), {}, false, &font, &brush);
        return std::pair(font.Color(), font.Style().Contains(fsUnderline));
    };
    EXPECT_EQ(fontOf("MK001"), std::pair(clBlue, true));
    EXPECT_EQ(fontOf("MK002"), std::pair(clBlack, false));
    ASSERT_TRUE(Form().Edit());
    EXPECT_EQ(fontOf("MK001"), std::pair(clBlack, false));
    Form().Cancel(false);
    Form().Hide();
}

TEST_F(LinksForm, CtrlOverALinkCellShowsTheHintAndTheHand)
{
    AddLink(1, "MK001", "MK001", "YRUK28", "MA001", "MA001");
    MakeForm();
    ShowBrowsing();
    TFDBGrid* grid = Form().gdHead;
    HoverCell("Y1", "MK001", {});
    EXPECT_EQ(grid->Hint(), "按住CTRL并单击鼠标以跟踪链接");
    EXPECT_TRUE(grid->ShowHint());
    EXPECT_EQ(grid->Cursor(), crDefault);
    EXPECT_FALSE(Form().LinkArmed);
    HoverCell("Y1", "MK001", {ssCtrl});
    EXPECT_EQ(grid->Cursor(), crHandPoint);
    EXPECT_TRUE(Form().LinkArmed);
    HoverCell("Y1", "MK002", {ssCtrl});
    EXPECT_EQ(grid->Hint(), "");
    EXPECT_EQ(grid->Cursor(), crDefault);
    EXPECT_FALSE(Form().LinkArmed);
    HoverCell("Y1", "MK001", {ssCtrl});
    Word key = VK_CONTROL;
    grid->OnKeyUp(grid, key, {});
    EXPECT_EQ(grid->Cursor(), crDefault);
    EXPECT_FALSE(Form().LinkArmed);
    Form().Hide();
}

TEST_F(LinksForm, CtrlClickOnALinkCellOpensTheTargetProgramOnTheRecordsThatMatch)
{
    AddLink(1, "MK001", "MK001", "YRUK28", "MA001", "MA001");
    AddLink(2, "MK002", "MK002", "YRUK29", "MB002", "MB002");
    MakeForm();
    ShowBrowsing();
    CtrlClickCell("Y2", "MK001");
    CtrlClickCell("X1", "MK002");
    const std::vector<TStarted> started = Started();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].Program, "YRUK28");
    EXPECT_EQ(started[0].Condition, "MA001 = 'Y2'");
    EXPECT_EQ(started[1].Program, "YRUK29");
    EXPECT_EQ(started[1].Condition, "MB002 = 'it''s one'");
    EXPECT_FALSE(Form().LinkArmed);
    // A click without Ctrl only moves to the cell.
    HoverCell("Y1", "MK001", {});
    ClickControlAt(Form().gdHead, CellCentre("Y1", "MK001"));
    EXPECT_EQ(Started().size(), 2u);
    Form().Hide();
}

TEST_F(LinksForm, ABlankValueOrASelectorWithoutItsRowOpensNothing)
{
    // The remark's links are chosen by the level: X1 has its own row, other levels none.
    AddLink(1, "MK002", "MK002", "YRUK28", "MA002", "MA002", "", "MK001", "X1");
    AddLink(2, "MK002", "MK002", "YRUK29", "MB002", "MB002", "", "", "");
    MakeForm();
    ShowBrowsing();
    CtrlClickCell("X2", "MK002"); // blank remark
    EXPECT_FALSE(Form().LinkArmed) << "no link hint over a blank cell";
    ASSERT_TRUE(Main()->Locate("MK001", Variant(AnsiString("X2")), {}));
    Form().FollowLink(Form().gdHead, Main());
    CtrlClickCell("Y1", "MK002"); // no row for Y1
    EXPECT_TRUE(Started().empty());
    CtrlClickCell("X1", "MK002");
    ASSERT_EQ(Started().size(), 1u);
    EXPECT_EQ(Started()[0].Program, "YRUK28");
    EXPECT_EQ(Started()[0].Condition, "MA002 = 'it''s one'");
    Form().Hide();
}

TEST_F(LinksForm, SignOffSettingsComeFromTheCompanysOwnRowElseTheCommonOne)
{
    Company().ExecScript("INSERT INTO ZEBMQ (MQ001, MQ002, MQ003, MQ004) VALUES ('YRUK27', '****', 'common', 'c');"
                         "INSERT INTO ZEBMQ (MQ001, MQ002, MQ003, MQ004) VALUES ('YRUK27', 'KYUcbk98', 'own', 'o');"
                         "INSERT INTO ZEBMQ (MQ001, MQ002, MQ003, MQ004) VALUES ('YRUK28', '****', 'it''s', 'x');");
    MakeForm();
    auto setting = [&](const char* program) {
        Variant result;
        Form().GetSignOffSetting(program, DemoCompanyID, result);
        return VarToStr(result.Get({0})) + "/" + VarToStr(result.Get({1}));
    };
    EXPECT_EQ(setting("YRUK27"), "0/own");
    EXPECT_EQ(setting("YRUK28"), "0/it's");
    EXPECT_EQ(setting("YRUK29"), "N/");
    EXPECT_EQ(setting("YRUK27' OR '1'='1"), "N/") << "the program is a value, never part of the statement";
    // The demo company does not use sign-off (SYS060 "N"): no default.
    Variant result;
    Form().GetSignOffDefault("YRUK27", DemoCompanyID, result);
    EXPECT_EQ(VarToStr(result.Get({0})) + "/" + VarToStr(result.Get({1})), "N/");
}

TEST_F(LinksForm, LinkValuesAreReadFromTheTableTheirTargetColumnNames)
{
    Company().Execute("INSERT INTO ZEBMR (MR001, MR002, MR004, MR005, MR006, MR007, MR008, MR011) VALUES "
                      "('YRUK27', 'V', 'MK002', 'MK001', 'YRUK28', 'MK001', 'MK001', 1)");
    Company().Execute("INSERT INTO ZEBMR (MR001, MR002, MR004, MR005, MR006, MR007, MR008, MR011) VALUES "
                      "('YRUK27', 'W', 'MK001', 'ML001', 'YRUK28', 'ML003', 'ML003', 1)");
    MakeForm();
    AnsiString values;
    // The target column is the second source column: the first table.
    Form().GetLinkValues("YRUK27", "YRUMK", values, "MK001='Y1'", "V", "YRUML");
    EXPECT_EQ(values, "MK002,C,Y1;");
    // Another column: the other table; a number is marked N.
    Form().GetLinkValues("YRUK27", "YRUMK", values, "ML001='Y1' AND ML002=1", "W", "YRUML");
    EXPECT_EQ(values, "MK002,C,Y1;MK001,N,3;");
}
