// The query dialog on a single-table form over the in-process server: the form makes and binds it, a query
// through the dialog opens the records it names, and schemes are saved, listed, opened, renamed and deleted on
// the server.
#include "../frmsingle/SingleFormWorld.h"

#include "controls/Aligrid.h"
#include "foundation/libStrs.h"
#include "framework/query/VkQBE.h"
#include "controls/ChkList.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ComCtrlsListView.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Input.h"
#include "platform/ui/HintWnd.h"
#include "platform/ui/Forms.h"
#include "platform/dbctrls/wwdbcomb.h"

PUBLISHED(TdmLevelsSingle, TdmSingle)
{
}

PUBLISHED(TfrmLevelsSingle, TfrmSingle)
{
}

namespace {

// The dialog belongs to the form, so the tests reach it through Form().QBEForm and never make one
// themselves.
class QueryDialog : public SingleForm {
protected:
    // ASSERT_NE needs a function returning void, so a wrong dialog type is recorded with EXPECT_NE
    // here. The form must already hold its dialog when this is called.
    TQBEForm& Qbe()
    {
        auto* qbe = dynamic_cast<TQBEForm*>(Form().QBEForm);
        EXPECT_NE(qbe, nullptr);
        return *qbe;
    }

    // Puts one criteria row into the grid as the user would leave it.
    void SetRow(Integer row, const char* field, const char* op, const char* value, const char* logic)
    {
        TStringAlignGrid* grid = Qbe().sg1;
        // The grid grows as needed but is never shrunk. Row 0 is the heading, so criteria start at
        // row 1 and a RowCount of 3 means two criteria rows.
        if (row >= grid->RowCount())
            grid->SetRowCount(row + 1);
        grid->SetCellText(0, row, field);
        // The value cell is set up after the field is written and before the value is, because how
        // a value is entered depends on the field and the call is told only the row.
        Qbe().SetUpGridValueCell(row);
        grid->SetCellText(1, row, op);
        grid->SetCellText(2, row, value);
        grid->SetCellText(3, row, logic);
    }

    // This reads the list on the page, not the store. After SaveScheme a test has to call
    // LoadSchemeList first, while RenameScheme and DeleteScheme refresh the list themselves.
    std::vector<AnsiString> Schemes()
    {
        std::vector<AnsiString> names;
        for (Integer i = 0; i < Qbe().lstCondition->Items()->Count(); ++i)
            names.push_back(Qbe().lstCondition->Items()->Item(i)->Caption());
        return names;
    }
};

} // namespace

TEST_F(QueryDialog, TheFormMakesOneDialogAndBindsItToItsHeader)
{
    TQBEForm& qbe = Qbe();
    EXPECT_TRUE(Form().OwnsQBEForm());
    EXPECT_EQ(qbe.Owner(), &Form());
    EXPECT_EQ(qbe.MasterDataSet, Main());
    EXPECT_EQ(qbe.MasterTable, Form().Dm()->MainTable);
    EXPECT_EQ(qbe.MasterKeyFields, Form().Dm()->KeyFields);
    // The grid offers the visible text and number fields under their labels.
    ASSERT_NE(qbe.RecordInfos()->FindByLabel(Main()->FieldByName("MK001")->DisplayLabel()), nullptr);
    // FieldExpr is the table and column that the clause will use, so the label the user picks
    // leads to a qualified name.
    EXPECT_EQ(qbe.RecordInfos()->FindByLabel(Main()->FieldByName("MK001")->DisplayLabel())->FieldExpr,
              Form().Dm()->MainTable + ".MK001");
    // The advanced page lists every field, the system fields last.
    ASSERT_GT(qbe.FieldNames()->Count(), 2);
    EXPECT_EQ(qbe.FieldNames()->Strings(0), "MK001");
    EXPECT_EQ(qbe.FieldNames()->Strings(qbe.FieldNames()->Count() - 1), "FLAG");
    // Binding again after the first open keeps the one dialog.
    Form().OpenMain(Main(), "", "MK001");
    // The address is compared below, so a second dialog of the same type and contents would fail.
    Form().QBEForm->InitMaster(Main(), "YRUMK", "MK001", "", false);
    EXPECT_EQ(&Qbe(), &qbe);
}

TEST_F(QueryDialog, AQueryThroughTheDialogOpensTheRecordsItNames)
{
    OpenAll();
    const AnsiString label = Main()->FieldByName("MK001")->DisplayLabel();
    // The steps are handed over before Query() is called and run while the dialog is up. They must
    // end by clicking OK or Cancel so that Query() can return.
    Script().Act([&](TCustomForm&) {
        SetRow(1, label.c_str(), "等于", "Y2", "AND");
        Qbe().BBOK->Click();
    });
    EXPECT_TRUE(Form().Query());
    ASSERT_TRUE(Main()->Active());
    EXPECT_EQ(Main()->RecordCount(), 1);
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y2");
    // The general page has no sort items, so the dialog itself keeps no order.
    EXPECT_EQ(Form().QBEForm->OrderList(), "");
    EXPECT_EQ(Form().pgHead->ActivePage(), Form().tbsBrowse);

    // A value written to break out of its quotes finds nothing instead of everything.
    Script().Act([&](TCustomForm&) {
        // The quotes are doubled on the way into the clause, so the whole entry is compared as one
        // text, and no record has such a key.
        SetRow(1, label.c_str(), "等于", "x' OR '1'='1", "AND");
        Qbe().BBOK->Click();
    });
    EXPECT_TRUE(Form().Query());
    ASSERT_TRUE(Main()->Active());
    EXPECT_EQ(Main()->RecordCount(), 0);

    // Cancel leaves the records as they were.
    Script().Act([&](TCustomForm&) { Qbe().BBCancel->Click(); });
    // Query() returns true after Cancel as well, so its result does not tell the two buttons
    // apart. The count still being 0 from the query before does.
    EXPECT_TRUE(Form().Query());
    EXPECT_EQ(Main()->RecordCount(), 0);
}

TEST_F(QueryDialog, AnEmptyGridQueriesEverythingOrderedByTheKeys)
{
    // The condition starts as "x" so that an empty text afterwards proves Execute wrote it.
    AnsiString condition = "x", order;
    Script().Act([&](TCustomForm&) { Qbe().BBOK->Click(); });
    ASSERT_TRUE(Form().QBEForm->Execute(condition, order));
    EXPECT_EQ(condition, "");
    // With no sort items chosen, the caller gets the key fields as the order instead of an empty
    // list.
    EXPECT_EQ(order, Form().Dm()->KeyFields);
}

TEST_F(QueryDialog, TheAdvancedPageAddsClausesAndSortsByTheMarkedItems)
{
    OpenAll();
    TQBEForm& qbe = Qbe();
    qbe.SetActivePageIndex(QBEAdvancedPage);
    // The combo lines and FieldNames run in the same order, so an index found by field name in one
    // selects the matching line in the other.
    qbe.cboField->SetItemIndex(qbe.FieldNames()->IndexOf("MK002"));
    // Setting ItemIndex from code does not fire the change event, so the handler is called by
    // hand. Without it the dialog would still be set up for the field chosen before.
    qbe.cboFieldChange(nullptr);
    // The index has the meaning BuildAssignClause gives it: 8 is contains, which yields like
    // '%O''H%'.
    qbe.CbOperator->SetItemIndex(8);
    // The value is placed in the dataset field behind the entry control, so no typing or key
    // filter is involved here.
    qbe.cdsTemp->FieldByName("QBE")->SetAsString("O'H");
    qbe.BbAssign->Click();
    qbe.cboField->SetItemIndex(qbe.FieldNames()->IndexOf("MK001"));
    qbe.cboFieldChange(nullptr);
    qbe.CbOperator->SetItemIndex(0);
    // Index 1 joins with OR. The join word is written in front of a clause added to existing text,
    // which is why the first line of the memo has none.
    qbe.rgLogic->SetItemIndex(1);
    qbe.cdsTemp->FieldByName("QBE")->SetAsString("Y1");
    qbe.BbAssign->Click();
    const AnsiString table = Form().Dm()->MainTable;
    EXPECT_EQ(qbe.Memo1->Lines()->Strings(0), "(" + table + ".MK002 like '%O''H%')");
    EXPECT_EQ(qbe.Memo1->Lines()->Strings(1), "  OR (" + table + ".MK001 = 'Y1')");

    // An empty value adds nothing and says so.
    Script().Clear();
    // The two clauses already in the memo must survive, so the count below stays at 2.
    qbe.cdsTemp->FieldByName("QBE")->SetAsString("");
    qbe.BbAssign->Click();
    EXPECT_EQ(qbe.Memo1->Lines()->Count(), 2);
    ASSERT_FALSE(Script().Shown().empty());
    EXPECT_NE(Script().Shown().back().Text.find("希望您能够先输入您要找的信息!"), AnsiString::npos);

    // The chosen sort items, one marked descending, become the order list; the clauses are the condition.
    TCustomListBox* available = qbe.ListBox1;
    available->SetItemIndex(qbe.FieldNames()->IndexOf("MK002"));
    qbe.SpeedButton1Click(nullptr);
    available->SetItemIndex(qbe.FieldNames()->IndexOf("MK001"));
    qbe.SpeedButton1Click(nullptr);
    qbe.SpeedButton1Click(nullptr); // an item already chosen is not added twice
    ASSERT_EQ(qbe.ListBox2->Items()->Count(), 2);
    // In the list of chosen items a check mark means descending. Item 0 is MK002, since it was
    // added first.
    qbe.ListBox2->SetChecked(0, true);
    AnsiString condition, order;
    qbe.BuildCondition(condition, order);
    EXPECT_EQ(order, table + ".MK002 desc," + table + ".MK001 asc");
    ASSERT_TRUE(Form().OpenMain(Main(), condition, order));
    // The clauses are joined by OR and no remark contains O'H, so the one record found comes from
    // the key clause alone.
    EXPECT_EQ(Main()->RecordCount(), 1);
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y1");
}

TEST_F(QueryDialog, SchemesAreSavedListedAndOpenedWithTheirPage)
{
    OpenAll();
    TQBEForm& qbe = Qbe();
    const AnsiString label = Main()->FieldByName("MK001")->DisplayLabel();
    SetRow(1, label.c_str(), "等于", "Y2", "OR");
    // A blank row is left between the two criteria on purpose. Saving skips it, so after opening
    // the scheme Y1 stands in row 2, not row 3.
    SetRow(2, "", "", "", "");
    SetRow(3, label.c_str(), "等于", "Y1", "AND");
    qbe.SetTopRows(200);
    ASSERT_TRUE(qbe.SaveScheme("两级", false));
    // The second argument allows replacing. With false a taken name makes the call return false.
    EXPECT_FALSE(qbe.SaveScheme("两级", false)); // an existing name is kept unless replaced
    qbe.LoadSchemeList();
    EXPECT_EQ(Schemes(), std::vector<AnsiString>{"两级"});

    qbe.SetActivePageIndex(QBEAdvancedPage);
    qbe.Memo1->Lines()->SetText("(1=0)");
    qbe.ListBox2->Items()->Add(qbe.cboField->Items()->Strings(0));
    qbe.ListBox2->SetChecked(0, true);
    ASSERT_TRUE(qbe.SaveScheme("高级", false));
    qbe.LoadSchemeList();
    // The limit is changed so that the 200 read after opening can only have come from the scheme.
    qbe.SetTopRows(500);

    // Opening the general scheme brings back its two rows and its row limit.
    ASSERT_TRUE(qbe.OpenScheme("两级"));
    EXPECT_EQ(qbe.ActivePageIndex(), QBEGeneralPage);
    EXPECT_EQ(qbe.GetTopRows(), 200);
    ASSERT_EQ(qbe.sg1->RowCount(), 3);
    EXPECT_EQ(qbe.sg1->Cells(2, 2), "Y1");
    AnsiString condition, order;
    qbe.BuildCondition(condition, order);
    ASSERT_TRUE(Form().OpenMain(Main(), condition, "MK001"));
    // Y2 OR Y1 finds both records; had the saved OR turned into AND, none would match.
    EXPECT_EQ(Main()->RecordCount(), 2);

    // The advanced scheme comes back on its page with its descending sort item.
    qbe.Memo1->Lines()->Clear();
    // The memo and the chosen items are emptied first, so what is found after opening was loaded
    // and not left over.
    qbe.ListBox2->Items()->Clear();
    ASSERT_TRUE(qbe.OpenScheme("高级"));
    EXPECT_EQ(qbe.ActivePageIndex(), QBEAdvancedPage);
    // The memo's text ends in a line break, which Trim takes off.
    EXPECT_EQ(Trim(qbe.Memo1->Lines()->Text()), "(1=0)");
    ASSERT_EQ(qbe.ListBox2->Items()->Count(), 1);
    EXPECT_TRUE(qbe.ListBox2->GetChecked(0));

    // A name that is not in the store shows message line 4.
    Script().Clear();
    EXPECT_FALSE(qbe.OpenScheme("无此方案"));
    EXPECT_NE(Script().LastText().find("方案载入失败!"), AnsiString::npos);
}

TEST_F(QueryDialog, RenamingRefusesBlankLongAndTakenNamesAndRebuildsTheMenu)
{
    TQBEForm& qbe = Qbe();
    ASSERT_TRUE(qbe.SaveScheme("A1", false));
    ASSERT_TRUE(qbe.SaveScheme("B1", false));
    qbe.LoadSchemeList();
    // The second name has 21 characters, one over the limit. The third belongs to another scheme.
    struct TCase {
        const char* NewName;
        const char* Message;
    } const cases[] = {{"  ", "方案名不可空白!"},
                       {"123456789012345678901", "方案名长度不可大于20!"},
                       {"B1", "此方案名称已经存在！"}};
    for (const TCase& c : cases) {
        Script().Clear();
        EXPECT_FALSE(qbe.RenameScheme("A1", c.NewName)) << c.NewName;
        EXPECT_NE(Script().LastText().find(c.Message), AnsiString::npos) << Script().LastText();
    }
    Script().Clear();
    // Keeping the old name must not count as a clash with itself: the call succeeds without a
    // message.
    EXPECT_TRUE(qbe.RenameScheme("A1", "A1"));
    EXPECT_TRUE(Script().Shown().empty());
    EXPECT_EQ(Schemes(), (std::vector<AnsiString>{"A1", "B1"}));

    EXPECT_TRUE(qbe.RenameScheme("A1", "C1"));
    // C1 stands after B1 although A1 stood first, so the renamed scheme does not keep its old
    // place.
    EXPECT_EQ(Schemes(), (std::vector<AnsiString>{"B1", "C1"}));
    // The owner's scheme menu follows.
    ASSERT_EQ(Form().mnCondition->Items()->Count(), 2);

    // Deleting also refreshes both the list and the owner's menu, with no reload by the caller.
    qbe.DeleteScheme("B1");
    EXPECT_EQ(Schemes(), std::vector<AnsiString>{"C1"});
    EXPECT_EQ(Form().mnCondition->Items()->Count(), 1);
}

TEST_F(QueryDialog, TheSavedConditionMenuRunsASchemeWithoutShowingTheDialog)
{
    OpenAll();
    const AnsiString label = Main()->FieldByName("MK001")->DisplayLabel();
    SetRow(1, label.c_str(), "等于", "Y2", "AND");
    ASSERT_TRUE(Qbe().SaveScheme("二级", false));
    Form().BuildConditionMenu();
    ASSERT_EQ(Form().mnCondition->Items()->Count(), 1);
    // The criteria are blanked after saving, so the record found below must come from the stored
    // scheme and not from the grid.
    SetRow(1, "", "", "", "");
    Script().Clear();
    Form().mnCondition->Items()->Items(0)->Click();
    // The script was cleared just before the click, so an empty record of shown windows means that
    // neither the dialog nor a message came up.
    EXPECT_TRUE(Script().Shown().empty());
    ASSERT_TRUE(Main()->Active());
    EXPECT_EQ(Main()->RecordCount(), 1);
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y2");
}

TEST_F(QueryDialog, TheGridKeysAddInsertAndRemoveRows)
{
    OpenAll();
    const AnsiString label = Main()->FieldByName("MK001")->DisplayLabel();
    TStringAlignGrid* grid = Qbe().sg1;
    Script().Act([&](TCustomForm&) {
        SetRow(1, label.c_str(), "等于", "Y2", "AND");
        // Key presses go to the focused control, so the grid needs the focus first, and the value
        // column is where a user would be typing.
        grid->SetFocus();
        grid->SetCol(TQBEForm::kValueCol);
        PressKey(VK_DOWN);
        ASSERT_EQ(grid->RowCount(), 3) << "Down on the last row with a field appends one";
        EXPECT_EQ(grid->Row(), 2);
        // An appended row starts with equal and AND filled in, so a row may hold text and still
        // count as empty. What decides is the field cell.
        EXPECT_EQ(grid->Cells(TQBEForm::kOperatorCol, 2), "等于");
        EXPECT_EQ(grid->Cells(TQBEForm::kLogicCol, 2), "AND");
        // The cursor is on the new row, which has no field yet. Down removes it instead of adding
        // another, and the cursor falls back to row 1.
        PressKey(VK_DOWN);
        EXPECT_EQ(grid->RowCount(), 2) << "Down removes the rows without a field";
        EXPECT_EQ(grid->Row(), 1);
        // The new row takes index 1 and pushes the filled row down to 2, while the cursor stays on
        // the new one.
        PressKey(VK_INSERT);
        ASSERT_EQ(grid->RowCount(), 3) << "Insert adds one before the current row";
        EXPECT_EQ(grid->Row(), 1);
        EXPECT_EQ(grid->Cells(TQBEForm::kFieldCol, 1), "");
        EXPECT_EQ(grid->Cells(TQBEForm::kFieldCol, 2), label);
        PressKey(VK_DOWN);
        EXPECT_EQ(grid->RowCount(), 2) << "no row is added while a row has no field";
        EXPECT_EQ(grid->Cells(TQBEForm::kValueCol, 1), "Y2");
        PressKey(VK_INSERT);
        PressKey(VK_UP);
        EXPECT_EQ(grid->RowCount(), 2) << "Up removes the rows without a field too";
        PressKey(VK_INSERT);
        // The high word of the parameter is the wheel movement; 120 is one notch.
        grid->Perform(WM_MOUSEWHEEL, MakeWParam(0, 120), 0);
        EXPECT_EQ(grid->RowCount(), 2) << "the wheel removes the rows without a field";
        EXPECT_EQ(grid->Cells(TQBEForm::kFieldCol, 1), label);
        // The grid keeps at least one criteria row below its heading, so Ctrl+Delete on the last
        // one empties its cells.
        PressKey(VK_DELETE, {ssCtrl});
        EXPECT_EQ(grid->RowCount(), 2) << "the only row is cleared, not removed";
        EXPECT_EQ(grid->Cells(TQBEForm::kFieldCol, 1), "");
        EXPECT_EQ(grid->Cells(TQBEForm::kValueCol, 1), "");
        Qbe().BBCancel->Click();
    });
    // The steps above run during this call, since it is what shows the dialog.
    Form().Query();
}

TEST_F(QueryDialog, ADataRowOfTwoIsRemovedWithCtrlDelete)
{
    const AnsiString label = Main()->FieldByName("MK001")->DisplayLabel();
    TStringAlignGrid* grid = Qbe().sg1;
    SetRow(1, label.c_str(), "等于", "Y1", "OR");
    SetRow(2, label.c_str(), "等于", "Y2", "AND");
    // Removing row 1 moves the next row up with its cells, so Y2 is then read from row 1.
    Qbe().RemoveGridRow(1);
    ASSERT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->Cells(TQBEForm::kValueCol, 1), "Y2");
}

TEST_F(QueryDialog, ANumberFieldsValueTakesDigitsAndAPointOnly)
{
    TQBEForm& qbe = Qbe();
    TField* flag = Main()->FieldByName("FLAG");
    // The grid offers visible fields, so FLAG must be made visible and named in the select columns
    // before the field list is rebuilt. SetRow comes after that, because the row refers to the
    // field by its label.
    flag->SetVisible(true);
    qbe.MasterSelectColumns = "MK001, MK002, FLAG";
    qbe.BuildGridFieldList();
    SetRow(1, flag->DisplayLabel().c_str(), "等于", "", "AND");
    Script().Act([&](TCustomForm&) {
        qbe.sg1->SetFocus();
        qbe.sg1->SetCol(TQBEForm::kValueCol);
        qbe.sg1->SetRow(1);
        EXPECT_TRUE(qbe.NumericInput(1));
        TypeText("1a2.5x");
        // Tab leaves the cell, which writes the typed text into the grid. From 1a2.5x the letters
        // are dropped, leaving 12.5.
        PressKey(VK_TAB);
        EXPECT_EQ(qbe.sg1->Cells(TQBEForm::kValueCol, 1), "12.5");
        qbe.BBCancel->Click();
    });
    Form().Query();
}

TEST_F(QueryDialog, ADateTypedWithSeparatorsReachesTheClauseAsEightDigits)
{
    OpenAll();
    TQBEForm& qbe = Qbe();
    const AnsiString table = Form().Dm()->MainTable;
    Form().SQLType = 0; // the server kind that compares the stamps' first eight characters
    Script().Act([&](TCustomForm&) {
        qbe.SetActivePageIndex(QBEAdvancedPage);
        qbe.cboField->SetItemIndex(qbe.FieldNames()->IndexOf("CREATE_DATE"));
        qbe.cboFieldChange(nullptr);
        qbe.CbOperator->SetItemIndex(1);
        // The value is typed into the control instead of being set in the dataset, so the key
        // filter and the date conversion both take part.
        qbe.cboValue->SetFocus();
        TypeText("2024/01/02");
        qbe.BbAssign->Click();
        ASSERT_EQ(qbe.Memo1->Lines()->Count(), 1);
        EXPECT_EQ(qbe.Memo1->Lines()->Strings(0), "(SUBSTRING(" + table + ".CREATE_DATE ,1,8 ) >= '20240102')");

        // A date that is no date is refused with its message and adds nothing.
        Script().Clear();
        qbe.cboValue->SetFocus();
        TypeText("2024/13/45");
        qbe.BbAssign->Click();
        // 2024/13/45 has the right form but no such month or day. The count stays at 1, so the
        // clause added before is untouched.
        EXPECT_EQ(qbe.Memo1->Lines()->Count(), 1);
        EXPECT_FALSE(Script().Shown().empty());

        // A number field takes digits, a minus and one point only.
        qbe.cboField->SetItemIndex(qbe.FieldNames()->IndexOf("FLAG"));
        qbe.cboFieldChange(nullptr);
        qbe.cboValue->SetFocus();
        TypeText("-1x.2.3");
        // The x and the second point are dropped as they are typed, so -1x.2.3 ends up as -1.23.
        EXPECT_EQ(qbe.cboValue->Text(), "-1.23");
        qbe.BBCancel->Click();
    });
    Form().Query();
}

TEST_F(QueryDialog, ShowingTheDialogWidensTheFieldAndOperatorListsToTheirLongestItem)
{
    TQBEForm& qbe = Qbe();
    // Finds the widest line in the combo's own font. A field line is the label, a tab and the
    // field name, and the tab is measured as one blank.
    const auto widest = [](TComboBox* combo) {
        Integer width = 0;
        for (Integer i = 0; i < combo->Items()->Count(); ++i) {
            const AnsiString item = ReplaceAllStr(combo->Items()->Strings(i), "\t", " ", true);
            width = std::max(width, MeasureText(combo->Font(), item).cx);
        }
        return width;
    };
    Script().Act([&](TCustomForm&) {
        // The margin is the room added beside the longest text: 60 for the field lists, 5 for the
        // operator lists.
        struct TCase {
            TComboBox* Combo;
            Integer Margin;
        } const cases[] = {{qbe.cboField, 60}, {qbe.cboField2, 60}, {qbe.CbOperator, 5}, {qbe.CbOperator2, 5}};
        for (const TCase& c : cases) {
            // The list never becomes narrower than its box: short texts leave it at the box width,
            // longer ones set it to text plus margin.
            EXPECT_EQ(c.Combo->DropDownWidth(), std::max(c.Combo->Width(), widest(c.Combo) + c.Margin))
                << c.Combo->Name();
            EXPECT_GE(c.Combo->ListRect().Right - c.Combo->ListRect().Left, c.Combo->Width());
        }
        // Without this check the test would also pass if no text were long enough to need
        // widening.
        EXPECT_GT(qbe.cboField->DropDownWidth(), qbe.cboField->Width()) << "the field lines are longer than the box";
        qbe.BBCancel->Click();
    });
    Form().Query();
}

TEST_F(QueryDialog, TheSchemeListShowsNameAndCreationDateInTwoColumns)
{
    TQBEForm& qbe = Qbe();
    ASSERT_TRUE(qbe.SaveScheme("A1", false));
    qbe.LoadSchemeList();
    TListView* list = qbe.lstCondition;
    EXPECT_EQ(list->ViewStyle(), vsReport);
    ASSERT_EQ(list->Columns()->Count(), 2);
    EXPECT_EQ(list->Columns()->Items(0)->Caption(), "方案名称");
    EXPECT_EQ(list->Columns()->Items(1)->Caption(), "创建时间");
    ASSERT_EQ(list->Items()->Count(), 1);
    // The caption fills the first column, and the sub-items start with the second.
    const TListItem* item = list->Items()->Item(0);
    EXPECT_EQ(item->Caption(), "A1");
    ASSERT_EQ(item->SubItems()->Count(), 1);
    // The scheme was saved moments ago, so its creation date is today, written in the short date
    // format of the current settings.
    EXPECT_EQ(item->SubItems()->Strings(0), FormatDateTime(FormatSettings().ShortDateFormat, Date()));
    // Both columns are wide enough for their texts.
    EXPECT_GE(list->Columns()->Items(1)->Width(), MeasureText(list->Font(), item->SubItems()->Strings(0)).cx);
}

TEST_F(QueryDialog, TheViewButtonAndItsMenuSwitchTheSchemeListsStyle)
{
    TQBEForm& qbe = Qbe();
    ASSERT_TRUE(qbe.SaveScheme("A1", false));
    qbe.LoadSchemeList();
    TListView* list = qbe.lstCondition;
    // Report style is the starting state, and its menu item must already be marked to match.
    EXPECT_TRUE(qbe.N10->Checked());
    EXPECT_EQ(qbe.ToolButton1->DropdownMenu(), qbe.mnList);
    struct TCase {
        TMenuItem* Item;
        TViewStyle Style;
    } const cases[] = {{qbe.N7, vsIcon}, {qbe.N9, vsList}, {qbe.N8, vsSmallIcon}, {qbe.N10, vsReport}};
    for (const TCase& c : cases) {
        c.Item->Click();
        EXPECT_EQ(list->ViewStyle(), c.Style) << c.Item->Name();
        // The mark has to follow the style, or the menu would show a style that is not in use.
        EXPECT_TRUE(c.Item->Checked()) << c.Item->Name();
    }
    // The button turns through icon, small icon, list and report.
    const TViewStyle turns[] = {vsSmallIcon, vsList, vsReport, vsIcon};
    for (const TViewStyle style : turns) {
        qbe.ToolButton1->Click();
        EXPECT_EQ(list->ViewStyle(), style);
    }
    // Turning the style with the button moves the menu mark too: icon is marked and report is not.
    EXPECT_TRUE(qbe.N7->Checked());
    EXPECT_FALSE(qbe.N10->Checked());
    // Reloading the list keeps the user's style.
    qbe.LoadSchemeList();
    EXPECT_EQ(list->ViewStyle(), vsIcon);
    // In icon style the items are laid out differently from report rows. A point 2 pixels inside
    // the item's lower left corner must still find that item.
    const TRect first = list->ItemRect(list->Items()->Item(0));
    EXPECT_EQ(list->GetItemAt(first.Left + 2, first.Bottom - 2), list->Items()->Item(0));
}

TEST_F(QueryDialog, ASchemeIsRenamedInPlaceInTheList)
{
    TQBEForm& qbe = Qbe();
    ASSERT_TRUE(qbe.SaveScheme("A1", false));
    ASSERT_TRUE(qbe.SaveScheme("B1", false));
    qbe.LoadSchemeList();
    TListView* list = qbe.lstCondition;
    // F2 starts editing the selected item, and only when the list has the focus, so both are set
    // first. Item 0 is A1 as long as no rename has gone through.
    const auto renameFirst = [&] {
        list->SetFocus();
        list->Items()->Item(0)->SetSelected(true);
        PressKey(VK_F2);
    };
    Script().Act([&](TCustomForm&) {
        renameFirst();
        // EditControl is null unless a name is being edited, so it shows both that F2 began the
        // edit and that Esc ended it.
        ASSERT_NE(list->EditControl(), nullptr);
        EXPECT_EQ(list->EditControl()->Text(), "A1");
        // Typing replaces the old name instead of adding to it, as C1 further down shows; the
        // result there is not A1C1.
        TypeText("C9");
        PressKey(VK_ESCAPE);
        EXPECT_EQ(list->EditControl(), nullptr);
        EXPECT_EQ(Schemes(), (std::vector<AnsiString>{"A1", "B1"})) << "Esc keeps the old name";
        EXPECT_TRUE(qbe.Visible()) << "Esc ends the rename, not the dialog";

        // The first name is taken and the second has 21 characters. The long one comes last so
        // that its message is the latest when it is checked after the loop.
        for (const char* refused : {"B1", "123456789012345678901"}) {
            renameFirst();
            TypeText(refused);
            PressKey(VK_RETURN);
            EXPECT_EQ(Schemes(), (std::vector<AnsiString>{"A1", "B1"})) << refused << " is refused";
        }
        EXPECT_NE(Script().LastText().find("方案名长度不可大于20!"), AnsiString::npos);

        renameFirst();
        TypeText("C1");
        PressKey(VK_RETURN);
        EXPECT_FALSE(list->IsEditing());
        EXPECT_EQ(Schemes(), (std::vector<AnsiString>{"B1", "C1"}));
        // Return ends the edit without also pressing the dialog's default button.
        EXPECT_TRUE(qbe.Visible());
        qbe.BBCancel->Click();
    });
    Form().Query();
    // The owner's menu still has two entries: renaming changes one and adds none.
    EXPECT_EQ(Form().mnCondition->Items()->Count(), 2);
}

TEST_F(QueryDialog, SortItemsAreDraggedToTheirPlaceWithTheirMark)
{
    TQBEForm& qbe = Qbe();
    TFCheckListBox* sorted = qbe.ListBox2;
    // The items are copied in the order of the available list, so the three lines differ and can
    // be told apart after a move.
    for (Integer i = 0; i < 3; ++i)
        sorted->Items()->Add(qbe.ListBox1->Items()->Strings(i));
    sorted->SetChecked(0, true);
    const AnsiString first = sorted->Items()->Strings(0);
    Script().Act([&](TCustomForm&) {
        qbe.SetActivePageIndex(QBEAdvancedPage);
        // Gives the middle of an item in screen coordinates. The 60 pixels from the left keep the
        // press on the text and off the check box, where it would change the mark.
        auto centre = [&](Integer index) {
            const TRect r = sorted->ItemRect(index);
            return sorted->ClientToScreen(Point(r.Left + 60, (r.Top + r.Bottom) / 2));
        };
        // The first item dragged onto the third.
        PostMouseInput(WM_LBUTTONDOWN, centre(0), {ssLeft});
        // The drag passes over the second item before the third, as a real mouse would, with the
        // left button held during the moves.
        PostMouseInput(WM_MOUSEMOVE, centre(1), {ssLeft});
        PostMouseInput(WM_MOUSEMOVE, centre(2), {ssLeft});
        PostMouseInput(WM_LBUTTONUP, centre(2));
        // Posted input waits in the queue, so it has to be processed before the order is checked.
        Application->ProcessMessages();
        EXPECT_EQ(sorted->Items()->Strings(2), first);
        EXPECT_TRUE(sorted->GetChecked(2)) << "the descending mark moves with its item";
        EXPECT_FALSE(sorted->GetChecked(0));
        // Dropped below the last item: back to the end, where it is already.
        const TRect last = sorted->ItemRect(2);
        // This point is 20 pixels under the last item and hits no item, which the drop takes as
        // the end of the list.
        const TPoint below = sorted->ClientToScreen(Point(60, last.Bottom + 20));
        PostMouseInput(WM_LBUTTONDOWN, centre(0), {ssLeft});
        PostMouseInput(WM_MOUSEMOVE, centre(1), {ssLeft});
        PostMouseInput(WM_MOUSEMOVE, below, {ssLeft});
        PostMouseInput(WM_LBUTTONUP, below);
        Application->ProcessMessages();
        // With the items called 1, 2, 3, the first drag gives 2, 3, 1. Dragging item 2 to the end
        // then gives 3, 1, 2, so the original first item stands at index 1.
        EXPECT_EQ(sorted->Items()->Strings(1), first);
        EXPECT_EQ(sorted->Items()->Count(), 3);
        qbe.BBCancel->Click();
    });
    Form().Query();
}

TEST_F(QueryDialog, ALongSortItemShowsItsWholeTextAsAHint)
{
    TQBEForm& qbe = Qbe();
    TFCheckListBox* available = qbe.ListBox1;
    // Sixty wide letters cannot fit the list box, while the next item does fit, so both cases can
    // be tried in one list.
    available->Items()->Insert(0, AnsiString(60, 'W') + "\tLONG");
    Script().Act([&](TCustomForm&) {
        qbe.SetActivePageIndex(QBEAdvancedPage);
        const TRect longItem = available->ItemRect(0);
        MoveMouseTo(available, Point(10, (longItem.Top + longItem.Bottom) / 2));
        EXPECT_TRUE(qbe.HintWindow->Active());
        // HintItem is the index of the item whose text is being shown.
        EXPECT_EQ(qbe.HintItem, 0);
        const TRect shortItem = available->ItemRect(1);
        MoveMouseTo(available, Point(10, (shortItem.Top + shortItem.Bottom) / 2));
        EXPECT_FALSE(qbe.HintWindow->Active()) << "an item that fits shows no hint";
        // The hint is brought back first, so the next move has something to hide.
        MoveMouseTo(available, Point(10, (longItem.Top + longItem.Bottom) / 2));
        EXPECT_TRUE(qbe.HintWindow->Active());
        // The point lies 5 pixels inside the lower right corner of the page, outside the list, so
        // the page itself gets the move.
        MoveMouseTo(qbe.TabSheet2, Point(qbe.TabSheet2->ClientWidth() - 5, qbe.TabSheet2->ClientHeight() - 5));
        EXPECT_FALSE(qbe.HintWindow->Active()) << "leaving for the page hides it";
        qbe.BBCancel->Click();
    });
    Form().Query();
    // The hint is a window of its own, so it is checked again once the dialog has closed.
    EXPECT_FALSE(qbe.HintWindow->Active());
}
