// The user-defined fields of a document's lines: labels, formulas on line and header changes, the F2 look-up of
// a body column and the detail table's field look-ups.
#include "../frmdouble/DoubleFormWorld.h"
#include "UDFWorld.h"

#include "foundation/CodeConverter.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/dbctrls/wwdbdlg.h"
#include "platform/ui/WinUser.h"

// Fixture for formulas and look-ups on document lines, on top of UDFForm. A test stores its
// formulas and screen format first, then calls StartDocument, then EditDocument. From there,
// setting a field on Main() or Body() is what triggers the form's work.
class BodyUDF : public UDFForm {
protected:
    void StartDocument() { StartForm(TfrmLevelsDouble::Create(nullptr)); }
    // The cast is unchecked, so it holds only after StartDocument has put a TfrmLevelsDouble in
    // place; a test here must not start the form any other way.
    TfrmLevelsDouble& Document() { return static_cast<TfrmLevelsDouble&>(SingleForm()); }
    TwwClientDataSet* Body() { return Document().Dm()->cdsBody1; }

    // A failed ASSERT leaves only this helper, not the calling test, which then runs on against a
    // document that is not in edit state.
    void EditDocument(const char* Level)
    {
        ASSERT_TRUE(Main()->Locate("MK001", Level, {}));
        ASSERT_TRUE(Document().Edit());
        ASSERT_EQ(Main()->State(), dsEdit);
    }

    // Walks the lines with the data set's own cursor and leaves it past the last one. A test that
    // goes on to edit a line has to call First() again.
    std::vector<AnsiString> LineTexts(const char* Field)
    {
        std::vector<AnsiString> texts;
        for (Body()->First(); !Body()->Eof(); Body()->Next())
            texts.push_back(Body()->FieldByName(Field)->AsString());
        return texts;
    }

    // Whether the question W/200399 was asked.
    bool AskedToRecompute() const
    {
        // Matches a part of the message, so text around the question does not matter.
        for (const AnsiString& text : Shown())
            if (text.find("要重新计算单身的自定义栏位吗") != AnsiString::npos)
                return true;
        return false;
    }
};

// The source is a column of the line itself, so the formula runs at once: ML004 = "abc" gives 'L'
// || 'abc' = "Labc". Nothing is left waiting for the header's post.
TEST_F(BodyUDF, ABodyFormulaRecomputesItsLineWhenASourceOfTheLineChanges)
{
    AddFormula({"UDF01", "YRUML.ML004]", "'L' || ?", "Z01D"});
    StartDocument();
    EditDocument("Y1");
    Body()->First();
    Body()->Edit();
    Body()->FieldByName("ML004")->SetAsString("abc");
    EXPECT_EQ(Body()->FieldByName("UDF01")->AsString(), "Labc");
    EXPECT_FALSE(Document().HeaderUDFPending);
}

TEST_F(BodyUDF, AHeaderChangeWaitsForThePostAndAsksOnceForAllLines)
{
    // Two sources but a single placeholder: it takes the first source, MK002, so the lines become
    // "new!" and the value of MK001 is not used. The second source is there to show that the
    // target is queued once.
    AddFormula({"UDF01", "YRUMK.MK002];YRUMK.MK001]", "? || '!'", "Z01D"});
    StartDocument();
    EditDocument("Y1");
    Main()->FieldByName("MK002")->SetAsString("new");
    Main()->FieldByName("MK001")->SetAsString("Y1");
    EXPECT_TRUE(Document().HeaderUDFPending);
    EXPECT_EQ(Document().PendingUDFFields, "UDF01;") << "two sources of one target add it once";
    EXPECT_NE(LineTexts("UDF01"), std::vector<AnsiString>(3, "new!")) << "nothing is computed before the post";

    // The answer has to be in the script before Post, because the question comes up while Post is
    // running.
    Script().Answer("OK");
    Main()->Post();
    EXPECT_TRUE(AskedToRecompute());
    EXPECT_EQ(LineTexts("UDF01"), std::vector<AnsiString>(3, "new!"));
    EXPECT_FALSE(Document().HeaderUDFPending);
    EXPECT_EQ(Document().PendingUDFFields, "");
}

// Cancel aborts the post with EAbort. The lines keep their texts and the pending list stays
// filled, otherwise the next post would save lines that no longer fit the header.
TEST_F(BodyUDF, RefusingTheRecomputationKeepsItPendingForTheNextPost)
{
    AddFormula({"UDF01", "YRUMK.MK002]", "? || '!'", "Z01D"});
    StartDocument();
    EditDocument("Y1");
    // Taken before the header changes, so the later comparison shows that the refusal left each
    // line alone.
    const std::vector<AnsiString> before = LineTexts("UDF01");
    Main()->FieldByName("MK002")->SetAsString("new");
    Script().Answer("Cancel");
    EXPECT_THROW(Main()->Post(), EAbort);
    EXPECT_TRUE(AskedToRecompute());
    EXPECT_EQ(LineTexts("UDF01"), before);
    EXPECT_TRUE(Document().HeaderUDFPending);
    EXPECT_EQ(Document().PendingUDFFields, "UDF01;");
}

TEST_F(BodyUDF, F2OnABodyUserDefinedColumnRunsItsLookUp)
{
    SetScreenFormat("", "<gdBody1><Field ID=\"UDF01\"><Visible>True</Visible></Field></gdBody1>");
    StartDocument();
    Document().Show();
    EditDocument("Y1");
    TFDBGrid* grid = Document().gdBody1;
    // The column's position depends on the grid's layout, so it is looked up by field name; -1
    // stays if the screen format did not show it.
    Integer column = -1;
    for (Integer i = 0; i < grid->FieldCount(); ++i)
        if (grid->Fields(i) && grid->Fields(i)->FieldName() == "UDF01")
            column = i;
    ASSERT_GE(column, 0) << "the screen format shows the column";
    // The look-up writes into the current line, and F2 acts on the selected column, so both are
    // set before the key is sent.
    Body()->First();
    grid->SetSelectedIndex(column);
    // Queued before the key press. The final check for zero pending answers proves that the phrase
    // look-up really ran and took it.
    Answers().Push(TPickKind::Phrase, "待复检");
    Word key = VK_F2;
    Document().F2Key(key, grid);
    EXPECT_EQ(Body()->FieldByName("UDF01")->AsString(), "待复检");
    EXPECT_EQ(Answers().Pending(TPickKind::Phrase), 0u);
}

// No label, formula or screen format is stored here, so this is the default state: a numbered
// label and a hidden column.
TEST_F(BodyUDF, BodyUserDefinedFieldsAreLabelledAndStayHiddenWithoutEditors)
{
    StartDocument();
    const TField* field = Body()->FieldByName("UDF01");
    EXPECT_EQ(field->DisplayLabel(), "自定义项1");
    EXPECT_FALSE(field->Visible());
    Document().Show();
    EXPECT_EQ(Document().FindComponent("cboUDF01G_UDF"), nullptr) << "a hidden column gets no editor";
}

// The table part of the name chooses between header and lines. An unknown table gives nullptr even
// when the column, such as ML003, exists in the detail table.
TEST_F(BodyUDF, QualifiedNamesAndTableLookUpsReachTheDetailTable)
{
    StartDocument();
    TfrmLevelsDouble& form = Document();
    EXPECT_EQ(form.FindFieldByQualifiedName("YRUML.ML003]"), Body()->FieldByName("ML003"));
    EXPECT_EQ(form.FindFieldByQualifiedName("YRUMK.MK002]"), Main()->FieldByName("MK002"));
    EXPECT_EQ(form.FindFieldByQualifiedName("OTHER.ML003]"), nullptr);
    EXPECT_EQ(form.FindFieldByTable("YRUML", "ML004"), Body()->FieldByName("ML004"));
    EXPECT_EQ(form.FindFieldByTable("YRUMK", "MK001"), Main()->FieldByName("MK001"));
    EXPECT_EQ(form.FindFieldByTable("OTHER", "ML004"), nullptr);
}

TEST_F(BodyUDF, ShownBodyUserDefinedColumnsGetTheirInGridEditors)
{
    // The items arrive as one text with a line break between them, which must become two separate
    // entries in the list.
    SetScreenFormat("", "<gdBody1><Field ID=\"UDF01\"><Visible>True</Visible><ControlType>Combo</ControlType>"
                        "<Items>甲\r\n乙</Items></Field></gdBody1>");
    StartDocument();
    Document().Show();
    TFDBGrid* grid = Document().gdBody1;
    auto* combo = dynamic_cast<TwwDBComboBox*>(Document().FindComponent("cboUDF01G_UDF"));
    ASSERT_NE(combo, nullptr);
    // The combo itself starts hidden; the grid knows it by component name through the CustomEdit
    // control type, so the name and the grid's entry must stay equal.
    EXPECT_FALSE(combo->Visible());
    EXPECT_EQ(combo->Style(), csDropDownList);
    ASSERT_EQ(combo->Items()->Count(), 2);
    EXPECT_EQ(combo->Items()->Strings(0), "甲");
    EXPECT_EQ(combo->Items()->Strings(1), "乙");
    AnsiString type;
    AnsiString editor;
    ASSERT_TRUE(grid->GetControlType("UDF01", type, editor));
    EXPECT_EQ(type, "CustomEdit");
    EXPECT_EQ(editor, "cboUDF01G_UDF");

    Document().BuildBodyUDFEditors(); // a second showing makes none again
    // FindComponent would stop at the first match, so the components are counted: each comparison
    // adds 1 for a match and 0 otherwise.
    Integer editors = 0;
    for (Integer i = 0; i < Document().ComponentCount(); ++i)
        editors += Document().Components(i)->Name() == "cboUDF01G_UDF";
    EXPECT_EQ(editors, 1);
}

// Without a ControlType the same component name belongs to a TwwDBComboDlg instead of a combo box.
// Only the presence of its handler is checked here; the look-up itself is run by the F2 test.
TEST_F(BodyUDF, AShownColumnWithoutComboGetsADialogEditorRunningTheLookUp)
{
    SetScreenFormat("", "<gdBody1><Field ID=\"UDF01\"><Visible>True</Visible></Field></gdBody1>");
    StartDocument();
    Document().Show();
    auto* dialog = dynamic_cast<TwwDBComboDlg*>(Document().FindComponent("cboUDF01G_UDF"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Hint(), "[F2]常用语查询");
    EXPECT_TRUE(dialog->OnCustomDlg);
}

TEST_F(BodyUDF, BodyComboColumnsBecomeRequiredOnlyOutsideAGBSystemAndInterface)
{
    SetScreenFormat("", "<gdBody1><Field ID=\"UDF01\"><Visible>True</Visible><ControlType>Combo</ControlType>"
                        "<Items>甲</Items></Field></gdBody1>");
    StartDocument();
    Document().Show();
    ASSERT_NE(Document().FindComponent("cboUDF01G_UDF"), nullptr);
    // Only the interface code page varies. 936 leaves the required list alone, while 950 and 437
    // append "cdsBody1:UDF01".
    for (const char* codePage : {"936", "950", "437"}) {
        Document().VkConverter->UICodePage = codePage;
        // Reset in each round, or the entry added under 950 would still be there under 437 and
        // hide a missing one.
        Document().RequiredFields = "cdsMain:MK002";
        Document().CollectComboFields();
        const bool gb = AnsiString(codePage) == "936";
        EXPECT_EQ(Document().RequiredFields, gb ? "cdsMain:MK002" : "cdsMain:MK002;cdsBody1:UDF01") << codePage;
        Document().CollectComboFields();
        EXPECT_EQ(Document().RequiredFields, gb ? "cdsMain:MK002" : "cdsMain:MK002;cdsBody1:UDF01")
            << codePage << ": not repeated";
    }
}
