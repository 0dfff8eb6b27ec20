// The formula editor on the real host: view and edit modes, the operator buttons and the parameter list,
// colouring, the stored form behind Shift+Alt+F5, the check through the host's counter and the close rules.
#include "framework/brokers/HostWorld.h"

#include "program/Yruk27DF.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Input.h"
#include "platform/ui/StdCtrls.h"

#include <utility>
#include <vector>

namespace {

const char* const kGoodStored = "CASE_WHEN [N] > 100 THEN [N] * 0.1 ELSE 10 END";
const char* const kGoodDisplay = "如果 批量 > 100 则 批量 * 0.1 否则 10 如果结束";

class FormulaEditor : public HostWorld {
protected:
    void TearDown() override
    {
        m_dialog.reset();
        HostWorld::TearDown();
    }

    void SetUp() override
    {
        HostWorld::SetUp();
        ParamLines.Add("N\t批量");
    }

    // The dialog shown (not modally) for a stored formula.
    TfrmYRUK27DF& Dialog(const AnsiString& stored = "", bool editing = false)
    {
        if (!m_dialog) {
            m_dialog.reset(TfrmYRUK27DF::Create(&Form()));
            m_dialog->ParamType = "N";
            m_dialog->Parameters->SetText(ParamLines.Text());
            m_dialog->SetFormula(stored);
            m_dialog->SetEditMode(editing);
            m_dialog->Show();
        }
        return *m_dialog;
    }

    TRichEdit& Editor() { return *Dialog().reFormula; }
    AnsiString Text() { return Editor().Text(); }

    // Starts editing with the caret at the end of the given display text.
    void EditText(const AnsiString& display)
    {
        Dialog().btnModi->Click();
        Editor().SetText(display);
        Editor().SetSelStart(Integer(display.size()));
    }

    void Press(Integer tag) { Dialog().OperatorButton(tag)->Click(); }

    TColor ColourOf(const AnsiString& word, size_t occurrence = 0)
    {
        size_t at = Text().find(word);
        for (size_t i = 0; i < occurrence && at != AnsiString::npos; ++i)
            at = Text().find(word, at + 1);
        EXPECT_NE(at, AnsiString::npos) << word;
        return at == AnsiString::npos ? clNone : Editor().CharColor(Integer(at));
    }

    size_t Shown(const char* fragment)
    {
        size_t count = 0;
        for (const TShown& shown : Script().Shown())
            count += shown.Text.find(fragment) != AnsiString::npos ? 1 : 0;
        return count;
    }

    TStringList ParamLines;

private:
    Owned<TfrmYRUK27DF> m_dialog;
};

} // namespace

TEST_F(FormulaEditor, ShowsTheDisplayFormOfTheStoredFormula)
{
    Dialog(kGoodStored);
    EXPECT_EQ(Text(), AnsiString(kGoodDisplay) + "\r\n");
    EXPECT_EQ(Dialog().GetFormula(), kGoodStored);
    EXPECT_EQ(Editor().SelStart(), 0);
    ASSERT_EQ(Dialog().lbParams->Items()->Count(), 1);
    EXPECT_EQ(Dialog().lbParams->Items()->Strings(0), "批量");
}

TEST_F(FormulaEditor, ModesEnableTheirCommands)
{
    Dialog(kGoodStored);
    EXPECT_TRUE(Dialog().btnModi->Enabled());
    EXPECT_FALSE(Dialog().btnOK->Enabled());
    EXPECT_FALSE(Dialog().OperatorButton(11)->Enabled());
    EXPECT_TRUE(Editor().ReadOnly());

    Dialog().btnModi->Click();
    EXPECT_TRUE(Dialog().Editing);
    EXPECT_FALSE(Dialog().btnModi->Enabled());
    EXPECT_TRUE(Dialog().btnDel->Enabled());
    EXPECT_TRUE(Dialog().btnCancel->Enabled());
    EXPECT_TRUE(Dialog().OperatorButton(11)->Enabled());
    EXPECT_FALSE(Editor().ReadOnly());
    EXPECT_FALSE(Dialog().meFormula->ReadOnly());
}

TEST_F(FormulaEditor, ViewModeIgnoresButtonsDoubleClicksAndDrops)
{
    Dialog(kGoodStored);
    const AnsiString before = Text();
    Dialog().BtnCalcClick(Dialog().OperatorButton(11));
    Dialog().BtnCalcClick(Dialog().OperatorButton(82));
    Dialog().lbParams->SetItemIndex(0);
    Dialog().lbParamsClick(Dialog().lbParams);
    Dialog().lbParamsDblClick(Dialog().lbParams);
    Dialog().reFormulaDragDrop(&Editor(), Dialog().lbParams, 0, 0);
    EXPECT_EQ(Text(), before);
}

TEST_F(FormulaEditor, ButtonsInsertTheirTextAtTheCaret)
{
    struct ButtonCase {
        Integer Tag;
        const char* Inserted;
    };
    const ButtonCase cases[] = {
        {11, "+"}, {24, "<>"}, {34, ">="}, {41, "SQRT()"}, {42, "LN()"}, {44, "s()"}, {54, "COT()"},
        {71, " 且 "}, {81, " 或 "},
    };
    Dialog();
    for (const ButtonCase& c : cases) {
        EditText("批量");
        Press(c.Tag);
        EXPECT_EQ(Text(), AnsiString("批量") + c.Inserted) << c.Tag;
        EXPECT_EQ(Editor().SelStart(), Integer(Text().size())) << c.Tag;
        Dialog().btnCancel->Click();
    }
}

TEST_F(FormulaEditor, KeywordBlocksIndentToTheCaretsColumn)
{
    struct BlockCase {
        Integer Tag;
        const char* Inserted;
    };
    const BlockCase cases[] = {
        {82, "如果  则 \r\n\r\n    如果结束"},
        {72, "如果  则 \r\n\r\n    否则\r\n\r\n    如果结束"},
        {83, "否则如果  则 \r\n\r\n"},
    };
    Dialog();
    for (const BlockCase& c : cases) {
        EditText("    ");
        Press(c.Tag);
        EXPECT_EQ(Text(), AnsiString("    ") + c.Inserted) << c.Tag;
        Dialog().btnCancel->Click();
    }
}

TEST_F(FormulaEditor, ParameterGoesInByDoubleClickAndByDrop)
{
    Dialog("", true);
    Dialog().lbParams->SetItemIndex(0);
    Dialog().lbParamsDblClick(Dialog().lbParams);
    EXPECT_EQ(Text(), "批量");

    Editor().SetText("2 * ");
    Dialog().lbParamsClick(Dialog().lbParams);
    EXPECT_EQ(Dialog().DraggedParam, "批量");
    const TPoint point = Editor().PosFromChar(4);
    bool accept = false;
    Dialog().reFormulaDragOver(&Editor(), Dialog().lbParams, point.X, point.Y, dsDragMove, accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(Editor().SelStart(), 4);
    Dialog().reFormulaDragDrop(&Editor(), Dialog().lbParams, point.X, point.Y);
    EXPECT_EQ(Text(), "2 * 批量");

    // Only a list box is a source of parameters.
    Dialog().reFormulaDragDrop(&Editor(), Dialog().btnOK, point.X, point.Y);
    EXPECT_EQ(Text(), "2 * 批量");
}

TEST_F(FormulaEditor, ShownFormulaIsColouredByKindOfWord)
{
    Dialog(kGoodStored);
    EXPECT_EQ(ColourOf("如果 "), clBlue);
    EXPECT_EQ(ColourOf("批量"), clMaroon);
    EXPECT_EQ(ColourOf(">"), clTeal);
    EXPECT_EQ(ColourOf("100"), Editor().DefAttributes()->Color());
    EXPECT_EQ(ColourOf("则"), clBlue);
    EXPECT_EQ(ColourOf("*"), clTeal);
    EXPECT_EQ(ColourOf("否则"), clBlue);
    EXPECT_EQ(ColourOf("如果结束"), clBlue);
}

TEST_F(FormulaEditor, TypedWordsAreColouredWhenComplete)
{
    Dialog("", true);
    Editor().SetFocus();
    TypeText("批");
    EXPECT_EQ(ColourOf("批"), Editor().DefAttributes()->Color());
    TypeText("量");
    EXPECT_EQ(ColourOf("批量"), clMaroon);
    TypeText(" + SQRT(");
    EXPECT_EQ(ColourOf("+"), clTeal);
    EXPECT_EQ(ColourOf("SQRT"), clBlue);
    TypeText("LOG10(ROUND(FLOOR(CEILING(1");
    for (const char* word : {"LOG10", "ROUND", "FLOOR", "CEILING"})
        EXPECT_EQ(ColourOf(word), Editor().DefAttributes()->Color()) << word;
    // What is typed next starts uncoloured.
    TypeText(" x");
    EXPECT_EQ(ColourOf("x"), Editor().DefAttributes()->Color());
}

TEST_F(FormulaEditor, ShiftAltF5ShowsTheStoredForm)
{
    Dialog(kGoodStored);
    Editor().SetFocus();
    PressKey(VK_F5, {ssCtrl, ssShift, ssAlt});
    EXPECT_FALSE(Dialog().meFormula->Visible());
    PressKey(VK_F5, {ssShift, ssAlt});
    EXPECT_TRUE(Dialog().meFormula->Visible());
    EXPECT_TRUE(Dialog().spl01->Visible());
    EXPECT_TRUE(Dialog().btnUp->Visible());
    EXPECT_TRUE(Dialog().btnDown->Visible());
    PressKey(VK_F5, {ssShift, ssAlt});
    EXPECT_FALSE(Dialog().meFormula->Visible());
    EXPECT_FALSE(Dialog().btnDown->Visible());
}

TEST_F(FormulaEditor, EnterBreaksTheLineSoFormulasSpanLines)
{
    Dialog("", true);
    Editor().SetFocus();
    TypeText("如果 批量 > 100 则");
    PressKey(VK_RETURN);
    TypeText("5 否则 10 如果结束");
    EXPECT_TRUE(Editor().Focused());
    Dialog().btnDownClick(&Dialog());
    EXPECT_EQ(Dialog().GetFormula(), "CASE_WHEN [N] > 100 THEN\r\n5 ELSE 10 END");
}

TEST_F(FormulaEditor, CheckPassesASoundFormulaOnTheHostsCounter)
{
    Dialog(kGoodStored);
    Script().Clear();
    Dialog().btnCheck->Click();
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(LastShown().Icon, TShownIcon::Information);
    EXPECT_NE(LastShown().Text.find("公式正确!!"), AnsiString::npos) << LastShown().Text;
    EXPECT_EQ(Dialog().Parameters->Strings(0), "N\t批量\t100");
}

TEST_F(FormulaEditor, CheckFailsWhatTheServerCannotEvaluate)
{
    const char* const displays[] = {"批量/0", "SQRT(0-批量)"};
    Dialog();
    for (const char* display : displays) {
        EditText(display);
        Script().Clear();
        Dialog().btnOK->Click();
        EXPECT_TRUE(Dialog().Editing) << display;
        EXPECT_EQ(Shown("公式错误, 服务器无法计算!"), 1u) << display;
        EXPECT_EQ(LastShown().Icon, TShownIcon::Error);
        Dialog().btnCancel->Click();
    }
}

TEST_F(FormulaEditor, OkLeavesEditModeAfterAPassingCheckAndCancelRestores)
{
    Dialog("[N] * 2");
    EditText("批量 * 3");
    Dialog().btnOK->Click();
    EXPECT_FALSE(Dialog().Editing);
    EXPECT_EQ(Dialog().GetFormula(), "[N] * 3");

    EditText("批量 + 1");
    Dialog().btnCancel->Click();
    EXPECT_FALSE(Dialog().Editing);
    EXPECT_EQ(Dialog().GetFormula(), "[N] * 3");
    EXPECT_EQ(Text(), "批量 * 3\r\n");
}

TEST_F(FormulaEditor, ClearEmptiesBothForms)
{
    Dialog(kGoodStored, true);
    Dialog().btnDel->Click();
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Dialog().GetFormula(), "");
}

TEST_F(FormulaEditor, ClosingInEditModeAndAnsweringNoReturnsTheFormulaBeforeModify)
{
    Script().Act([](TCustomForm& form) {
        auto& dialog = dynamic_cast<TfrmYRUK27DF&>(form);
        dialog.btnModi->Click();
        dialog.reFormula->SetText("批量 * 5");
        dialog.Close();
    });
    Script().Answer("No");
    const AnsiString result = EditFormula(&Form(), "N", "[N] * 2", &ParamLines, false);
    EXPECT_EQ(result, "[N] * 2");
    EXPECT_EQ(frmYRUK27DF, nullptr);
}

TEST_F(FormulaEditor, ClosingInEditModeAndAnsweringYesChecksAndReturnsTheNewFormula)
{
    Script().Act([](TCustomForm& form) {
        auto& dialog = dynamic_cast<TfrmYRUK27DF&>(form);
        dialog.btnModi->Click();
        dialog.reFormula->SetText("批量 * 5");
        dialog.btnQuit->Click();
    });
    Script().Answer("Yes");
    EXPECT_EQ(EditFormula(&Form(), "N", "[N] * 2", &ParamLines, false), "[N] * 5");
}

TEST_F(FormulaEditor, FailingCheckOnCloseKeepsTheDialogOpen)
{
    bool stillOpen = false;
    Script().Act([](TCustomForm& form) {
        auto& dialog = dynamic_cast<TfrmYRUK27DF&>(form);
        dialog.btnModi->Click();
        dialog.reFormula->SetText("批量/0");
        dialog.Close();
    });
    Script().Answer("Yes");
    Script().Answer("OK"); // the formula error
    Script().Act([&stillOpen](TCustomForm& form) {
        stillOpen = form.Visible();
        form.Close();
    });
    Script().Answer("Cancel"); // keeps it open once more
    Script().Act([](TCustomForm& form) { form.Close(); });
    Script().Answer("No");
    EXPECT_EQ(EditFormula(&Form(), "N", "[N] * 2", &ParamLines, false), "[N] * 2");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Shown("公式错误, 服务器无法计算!"), 1u);
}

TEST_F(FormulaEditor, ClosingInViewModeAsksNothing)
{
    Script().Act([](TCustomForm& form) { form.Close(); });
    EXPECT_EQ(EditFormula(&Form(), "N", kGoodStored, &ParamLines, false), kGoodStored);
    for (const TShown& shown : Script().Shown())
        EXPECT_NE(shown.Kind, TShownKind::MessageDialog) << shown.Text;
}

TEST_F(FormulaEditor, ToolBarCarriesItsOwnPictures)
{
    EXPECT_EQ(Dialog().ImageList1->Count(), 8);
    EXPECT_EQ(Dialog().tb01->Images(), Dialog().ImageList1);
    const TToolButton* const buttons[] = {Dialog().btnModi, Dialog().btnDel, Dialog().btnUp, Dialog().btnDown,
                                          Dialog().btnOK, Dialog().btnCancel, Dialog().btnCheck, Dialog().btnQuit};
    for (Integer i = 0; i < 8; ++i)
        EXPECT_EQ(buttons[i]->ImageIndex(), i) << buttons[i]->Name();
    EXPECT_EQ(Dialog().btnCheck->Caption(), "检查&K");
    EXPECT_EQ(Dialog().btnCheck->Hint(), "检查");
}

TEST_F(FormulaEditor, AtItsDefaultSizeEveryToolButtonLiesInsideTheBarAndTheBarInsideItsGroup)
{
    EXPECT_EQ(Dialog().ClientWidth(), 640);
    EXPECT_EQ(Dialog().ClientHeight(), 360);
    const TToolBar& bar = *Dialog().tb01;
    const TRect group = Dialog().gbFormula->ClientRect();
    EXPECT_GE(bar.Left(), group.Left);
    EXPECT_LE(bar.Left() + bar.Width(), group.Right);
    EXPECT_LE(bar.Top() + bar.Height(), Dialog().reFormula->Top());
    for (Integer i = 0; i < bar.ButtonCount(); ++i) {
        const TToolButton& button = *bar.Buttons(i);
        if (!button.Visible() || button.Style() == tbsSeparator)
            continue;
        SCOPED_TRACE(button.Name());
        EXPECT_GE(button.Left(), 0);
        EXPECT_GE(button.Top(), 0);
        EXPECT_LE(button.Left() + button.Width(), bar.ClientWidth());
        EXPECT_LE(button.Top() + button.Height(), bar.ClientHeight());
    }
    // The hidden buttons leave no gap: Modify and Clear, then OK right after the separator.
    EXPECT_EQ(Dialog().btnOK->Left(), Dialog().btnDel->Left() + Dialog().btnDel->Width() + 8);
}

TEST_F(FormulaEditor, ToolButtonsAnswerTheMouseAndTheirAccelerators)
{
    Dialog(kGoodStored);
    Script().Clear();
    ClickControl(Dialog().btnCheck);
    EXPECT_EQ(Shown("公式正确!!"), 1u);
    Editor().SetFocus();
    PressKey('K', {ssAlt});
    EXPECT_EQ(Shown("公式正确!!"), 2u);
    PressKey('M', {ssAlt});
    EXPECT_TRUE(Dialog().Editing);
    ClickControl(Dialog().btnCancel);
    EXPECT_FALSE(Dialog().Editing);
}

TEST_F(FormulaEditor, EscAndAltQCloseTheDialog)
{
    for (const auto& key : {std::pair<Word, TShiftState>{VK_ESCAPE, {}}, {'Q', {ssAlt}}}) {
        bool closed = false;
        Script().Act([key, &closed](TCustomForm& form) {
            dynamic_cast<TfrmYRUK27DF&>(form).reFormula->SetFocus();
            PressKey(key.first, key.second);
            closed = form.ModalResult != mrNone;
        });
        EXPECT_EQ(EditFormula(&Form(), "N", kGoodStored, &ParamLines, false), kGoodStored);
        EXPECT_TRUE(closed) << key.first;
    }
}

TEST_F(FormulaEditor, NoteShowsItsTwoLinesInRed)
{
    const TLabel& note = *Dialog().Label1;
    EXPECT_EQ(note.Font()->Color(), clRed);
    EXPECT_TRUE(note.Enabled());
    EXPECT_TRUE(note.WordWrap());
    EXPECT_LE(note.Left() + note.Width(), Dialog().gbOperator->ClientWidth());
    EXPECT_LE(note.Top() + note.Height(), Dialog().Bevel2->Top());
}

TEST_F(FormulaEditor, OpenedOnlyToLookModifyStaysDisabled)
{
    bool modifiable = true;
    Script().Act([&modifiable](TCustomForm& form) {
        auto& dialog = dynamic_cast<TfrmYRUK27DF&>(form);
        modifiable = dialog.btnModi->Enabled();
        dialog.btnModi->Click();
        dialog.Close();
    });
    EXPECT_EQ(EditFormula(&Form(), "N", kGoodStored, &ParamLines, true, false), kGoodStored);
    EXPECT_FALSE(modifiable);
}
