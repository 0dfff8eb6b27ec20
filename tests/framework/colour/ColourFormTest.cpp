// Colour rules on the single-table form: the rules the server evaluates colour the head grid's cells and the
// form's controls, the condition menu and the colour-filter dialog reopen the records within the last query
// condition, and the user's switch turns colour management off.
#include "ColourWorld.h"

#include "platform/graphics/RecordingCanvas.h"

// The expected colours are those the head grid's handler writes into a font and brush that CellOf
// presets to grey on white, so a result of white and black shows that the handler sets the text
// black even where no rule matches.
TEST_F(ColourForm, TheRulesColourTheCellsOfTheRecordsThatMeetThem)
{
    StoreRules(HeadRules);
    MakeForm();
    ShowAndOpen();
    ASSERT_NE(Form().ColorComponents(), nullptr);
    EXPECT_EQ(Levels(), (std::vector<AnsiString>{"X1", "X2", "X3", "Y1", "Y2"}));
    // X3 meets both the second rule (its remark) and the third (LIKE 'X%'). The second comes first
    // in the document, so blue wins over green. That rule gives the same number for text and
    // background, which would be unreadable, so the contrast colour is expected for the text.
    struct TCase {
        const char* Level;
        TColor Brush;
        TColor Font;
    } const cases[] = {
        {"Y1", TColor(255), clBlack},
        {"X1", TColor(65280), clBlack},
        {"X3", TColor(16711680), ContrastColor(TColor(16711680))}, // blue on blue: the first rule it meets
        {"Y2", clWhite, clBlack},                                   // no rule: the cell's own colours, black text
    };
    for (const TCase& c : cases) {
        const TCellColours cell = CellOf(c.Level);
        EXPECT_EQ(cell.Brush, c.Brush) << c.Level;
        EXPECT_EQ(cell.Font, c.Font) << c.Level;
    }
    // While editing, the cells keep their own colours.
    ASSERT_TRUE(Main()->Locate("MK001", Variant(AnsiString("Y1")), {}));
    ASSERT_TRUE(Form().Edit());
    TFont font;
    TBrush brush;
    brush.SetColor(clWhite);
    // The handler is called directly instead of through CellOf, which would run a Locate first;
    // here the record is already current and must stay in edit.
    Form().gdHead->OnCalcCellColors(Form().gdHead, Main()->FieldByName("MK001"), {}, false, &font, &brush);
    EXPECT_EQ(brush.Color(), clWhite);
    Form().Cancel(false);
}

// The control follows the cursor: Y2 meets the rule for edMK002 and gives yellow with red text, Y1
// does not and gives the control its own colour back. Starting an edit on Y2 has the same effect
// as leaving the record.
TEST_F(ColourForm, TheCurrentRecordColoursTheControlsAndEditingPutsTheirColoursBack)
{
    StoreRules(HeadRules);
    MakeForm();
    ShowAndOpen();
    // Read before the move to Y2; taken afterwards it would be the rule's yellow and the later
    // comparisons would prove nothing.
    const TColor own = edMK002->Color();
    ASSERT_TRUE(Main()->Locate("MK001", Variant(AnsiString("Y2")), {}));
    EXPECT_EQ(edMK002->Color(), TColor(65535));
    EXPECT_EQ(edMK002->Font()->Color(), TColor(255));
    ASSERT_TRUE(Main()->Locate("MK001", Variant(AnsiString("Y1")), {}));
    EXPECT_EQ(edMK002->Color(), own);
    ASSERT_TRUE(Main()->Locate("MK001", Variant(AnsiString("Y2")), {}));
    ASSERT_TRUE(Form().Edit());
    EXPECT_EQ(edMK002->Color(), own);
    Form().Cancel(false);
}

// Each menu item stands for one condition of the enabled gdHead component, in document order, with
// its msg as caption. The conditions of edMK002 and of the disabled second gdHead component add no
// items, which is why three are expected.
TEST_F(ColourForm, TheMenuListsTheConditionsDrawnInTheirColoursAndFiltersWithinTheQueryBase)
{
    StoreRules(HeadRules);
    MakeForm();
    Form().Show();
    EXPECT_TRUE(Form().ColorFilterButton->Visible());
    TPopupMenu* menu = Form().pmColorCondition;
    EXPECT_TRUE(menu->OwnerDraw);
    ASSERT_EQ(menu->Items()->Count(), 3);
    EXPECT_EQ(menu->Items()->Items(0)->Name(), "mnuColor0");
    EXPECT_EQ(menu->Items()->Items(2)->Caption(), "自定义");

    TCanvas canvas(std::make_unique<TRecordingBackend>(TSize{200, 40}));
    // The canvas owns the backend, so this pointer is valid only while the canvas lives.
    auto* recording = static_cast<TRecordingBackend*>(canvas.Backend());
    // The same item is drawn twice, first plain and then selected: the first fill must be the
    // rule's bkcolor 255, the second the system highlight colour.
    menu->Items()->Items(0)->DrawItem(&canvas, Rect(0, 0, 100, 20), false);
    menu->Items()->Items(0)->DrawItem(&canvas, Rect(0, 20, 100, 40), true);
    std::vector<Cardinal> fills;
    std::vector<Integer> textLeft;
    for (const TDrawOp& op : recording->Ops()) {
        if (op.Kind == dkFillRect)
            fills.push_back(ColorToRGB(op.Brush.Color));
        if (op.Kind == dkText && op.Text() == "化学")
            textLeft.push_back(op.Run.Origin.X);
    }
    EXPECT_EQ(fills, (std::vector<Cardinal>{255, ColorToRGB(clHighlight)}));
    ASSERT_EQ(textLeft.size(), 2u);
    // The caption is centred in the 100 wide item: a text 24 wide would start at (100 - 24) / 2 =
    // 38.
    EXPECT_EQ(textLeft[0], (100 - canvas.TextWidth("化学")) / 2);

    // The last query condition stays the base of every filter.
    ASSERT_TRUE(Form().OpenMain(Main(), "MK001 <> 'X2'", "MK001"));
    // The item's LIKE 'X%' alone would give X1, X2 and X3; the base condition takes X2 out.
    // LastWhere must stay the base text, because the next filter is built on it again.
    menu->Items()->Items(2)->Click();
    EXPECT_EQ(Levels(), (std::vector<AnsiString>{"X1", "X3"}));
    EXPECT_EQ(Form().LastWhere, "MK001 <> 'X2'");
    EXPECT_EQ(Form().pgHead->ActivePage(), Form().tbsBrowse);
    // Y1 appears although the previous filter held X levels only, so a new choice replaces the
    // earlier filter and does not narrow it.
    menu->Items()->Items(0)->Click();
    EXPECT_EQ(Levels(), (std::vector<AnsiString>{"Y1"}));
    const TColorConditions* conditions = Form().HeadColorConditions();
    EXPECT_TRUE(conditions->Items(0)->Checked);
    EXPECT_FALSE(conditions->Items(2)->Checked) << "a menu choice ticks exactly its condition";
}

// Three levels meet LIKE 'X%', so a result of two can come only from the row limit. The system
// default of 500 would let all three through.
TEST_F(ColourForm, AFilterKeepsToTheQueryFormsRowLimitRatherThanTheSystemsDefault)
{
    StoreRules(HeadRules);
    MakeForm();
    // The form is handed the address of this local object, so it has to stay in scope until the
    // filter has run.
    TQueryStandIn query;
    query.TopRows = 2; // the system's default SYS151 is 500
    SingleForm().SetQBEForm(&query, false);
    SingleForm().SQLType = 0; // the server takes the limit of a filter only for SQL kind 0
    ShowAndOpen();
    Form().pmColorCondition->Items()->Items(2)->Click();
    EXPECT_EQ(Levels().size(), 2u) << "three X levels meet the condition";
}

// Three rounds through the dialog on one base condition: confirm two ticks, tick a third and
// cancel, then confirm with none. The ticks live in the form's head conditions between the rounds,
// and only OK writes them there.
TEST_F(ColourForm, TheDialogFiltersOnSeveralConditionsAndCancellingChangesNothing)
{
    StoreRules(HeadRules);
    MakeForm();
    Form().Show();
    ASSERT_NE(Form().ColorQBEForm, nullptr);
    EXPECT_EQ(Form().ColorQBEForm->ConditionBox(1)->Caption(), "三号");
    ASSERT_TRUE(Form().OpenMain(Main(), "MK001 <> 'X1'", "MK001"));

    // The action is queued before the click, because the dialog opens and closes within
    // btnColorQueryClick. Boxes 0 and 1 are joined with "or": Y1 meets the first and X3 the
    // second, and neither is excluded by the base.
    Script().Act(TickAndConfirm({0, 1}));
    Form().btnColorQueryClick(nullptr);
    EXPECT_EQ(Levels(), (std::vector<AnsiString>{"X3", "Y1"}));
    EXPECT_EQ(Form().LastWhere, "MK001 <> 'X1'");

    Script().Act([](TCustomForm& form) {
        auto& dialog = dynamic_cast<TColorQBEForm&>(form);
        EXPECT_TRUE(dialog.ConditionBox(0)->Checked()) << "the boxes show the last ticked conditions";
        dialog.ConditionBox(2)->SetChecked(true);
        dialog.BBCancel->Click();
    });
    Form().btnColorQueryClick(nullptr);
    EXPECT_EQ(Levels(), (std::vector<AnsiString>{"X3", "Y1"}));
    // Box 2 was ticked in the cancelled dialog, yet the form's own condition stays unticked, so
    // the next filter does not pick it up.
    EXPECT_FALSE(Form().HeadColorConditions()->Items(2)->Checked);

    // Nothing ticked: the base condition alone.
    Script().Act(TickAndConfirm({}));
    Form().btnColorQueryClick(nullptr);
    EXPECT_EQ(Levels(), (std::vector<AnsiString>{"X2", "X3", "Y1", "Y2"}));
}

// The $$ prefix stands for the company database and has to be replaced before the server runs the
// condition; the subselect then finds the levels that have lines, Y1 and Y2. The base condition is
// empty here, so the filter stands alone.
TEST_F(ColourForm, AConditionOnACompanyTableReachesTheCompanyDatabase)
{
    StoreRules("<colormanager><head><component name=\"gdHead\" enable=\"Y\">"
               "<condition value=\"MK001 IN (SELECT ML001 FROM $$YRUML)\" colorx=\"\" bkcolor=\"1\" msg=\"有批量\"/>"
               "</component></head></colormanager>");
    MakeForm();
    Form().Show();
    ASSERT_TRUE(Form().OpenMain(Main(), "", "MK001"));
    Form().pmColorCondition->Items()->Items(0)->Click();
    EXPECT_EQ(Levels(), (std::vector<AnsiString>{"Y1", "Y2"}));
}

TEST_F(ColourForm, AFilterTheServerRefusesBringsTheBaseRecordsBack)
{
    // The two conditions fail at different points. The first has balanced parentheses, so it
    // passes the check on the form's side and the server rejects the ORDER BY. The second closes
    // the parenthesis put around it: "( 1=1) or (1=1 )" would be valid SQL, but its "or" would let
    // in records outside the base.
    StoreRules("<colormanager><head><component name=\"gdHead\" enable=\"Y\">"
               "<condition value=\"1=1 ORDER BY MK002\" colorx=\"\" bkcolor=\"1\" msg=\"坏\"/>"
               "<condition value=\"1=1) or (1=1\" colorx=\"\" bkcolor=\"1\" msg=\"越界\"/>"
               "</component></head></colormanager>");
    MakeForm();
    Form().Show();
    ASSERT_TRUE(Form().OpenMain(Main(), "MK001 LIKE 'Y%'", "MK001"));
    Script().Clear();
    Form().pmColorCondition->Items()->Items(0)->Click();
    EXPECT_EQ(Levels(), (std::vector<AnsiString>{"Y1", "Y2"}));
    EXPECT_EQ(Form().LastWhere, "MK001 LIKE 'Y%'");

    // A condition that would reach into the base condition is refused before anything is sent.
    Script().Clear();
    Form().pmColorCondition->Items()->Items(1)->Click();
    // The script was cleared just before the click, so the message belongs to this refusal and not
    // to the server's error before it.
    EXPECT_TRUE(Shown("颜色筛选出错！！"));
    EXPECT_EQ(Levels(), (std::vector<AnsiString>{"Y1", "Y2"}));
}

// The cursor is put on Y2 first so that the edit is really coloured when the switch goes off;
// otherwise there would be nothing to put back.
TEST_F(ColourForm, SwitchingColourManagementOffInTheDialogTakesEffectAtOnceAndIsKept)
{
    StoreRules(HeadRules);
    MakeForm();
    ShowAndOpen();
    ASSERT_TRUE(Main()->Locate("MK001", Variant(AnsiString("Y2")), {}));
    ASSERT_EQ(edMK002->Color(), TColor(65535));
    Script().Act([](TCustomForm& form) {
        auto& dialog = dynamic_cast<TColorQBEForm&>(form);
        dialog.ConditionBox(0)->SetChecked(true);
        // Click toggles the switch that MakeForm stored as on. Box 0 was ticked just before, so
        // finding it cleared shows the effect of the switch.
        dialog.chkColorManage->Click();
        EXPECT_FALSE(dialog.ConditionBox(0)->Checked()) << "clearing the switch unticks every condition";
        EXPECT_FALSE(dialog.boxMain->Enabled());
        dialog.BBOK->Click();
    });
    Form().btnColorQueryClick(nullptr);
    EXPECT_FALSE(Form().IsColorManage());
    EXPECT_FALSE(Form().ColorFilterButton->Visible());
    EXPECT_NE(edMK002->Color(), TColor(65535)) << "the controls have their own colours back";
    EXPECT_EQ(Levels(), (std::vector<AnsiString>{"X1", "X2", "X3", "Y1", "Y2"}));
    // The default passed is true, so false can come only from the stored setting.
    EXPECT_FALSE(Form().ReadInputSetting("InputSettings003", "IsColorManage", true));
    EXPECT_EQ(CellOf("Y1").Brush, clWhite) << "the cells are no longer coloured";
}

// The rules are stored as in the other tests, so the missing components, dialog and menu items
// result from the user's switch alone.
TEST_F(ColourForm, WithColourManagementOffNothingIsReadOrColoured)
{
    StoreRules(HeadRules);
    MakeForm(false);
    ShowAndOpen();
    EXPECT_EQ(Form().ColorComponents(), nullptr);
    EXPECT_EQ(Form().ColorQBEForm, nullptr);
    EXPECT_FALSE(Form().ColorFilterButton->Visible());
    EXPECT_EQ(Form().pmColorCondition->Items()->Count(), 0);
    EXPECT_EQ(CellOf("Y1").Brush, clWhite);
    Script().Clear();
    // With no dialog created the click must do nothing, hence the empty list of shown forms and
    // messages.
    Form().btnColorQueryClick(nullptr);
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(ColourForm, AMalformedRuleDocumentIsReportedAndLeavesTheFormWithoutColours)
{
    // The first document is cut off before its closing tags. The second is well-formed XML, but
    // its condition lacks the colorx attribute, which must be present even when it is empty.
    const char* const documents[] = {
        "<colormanager><head><component name=\"gdHead\" enable=\"Y\">",
        "<colormanager><head><component name=\"gdHead\" enable=\"Y\"><condition value=\"1=1\" bkcolor=\"255\"/>"
        "</component></head></colormanager>",
    };
    for (const char* document : documents) {
        // StoreRules only inserts, so the previous round's document would otherwise remain beside
        // the new one.
        Company().Execute("DELETE FROM ZEBNH");
        StoreRules(document);
        MakeForm();
        // MakeForm ends by clearing the script, so the message looked for below must arise while
        // the form is shown and opened.
        ShowAndOpen();
        EXPECT_TRUE(Shown("颜色管理xml格式错误")) << document;
        EXPECT_EQ(Form().ColorComponents(), nullptr) << document;
        EXPECT_FALSE(Form().ColorFilterButton->Visible()) << document;
        EXPECT_EQ(CellOf("Y1").Brush, clWhite) << document;
        EXPECT_EQ(Levels().size(), 5u) << "the form works on";
        Form().Hide();
    }
}
