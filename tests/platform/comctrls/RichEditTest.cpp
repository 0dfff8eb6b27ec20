// The rich edit: colours per character, replacing the selection and taking it back, caret and positions.
#include "ComCtrlsFixture.h"

#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"

namespace {

// The colour runs of the text as "text:colour" pieces.
std::vector<std::string> Runs(const TRichEdit* edit)
{
    std::vector<std::string> runs;
    const AnsiString text = edit->Text();
    for (size_t i = 0; i < text.size();) {
        size_t end = i + 1;
        while (end < text.size() && edit->CharColor(end) == edit->CharColor(i))
            ++end;
        AnsiString name;
        ColorToIdent(edit->CharColor(i), name);
        runs.push_back(text.substr(i, end - i) + ":" + name);
        i = end;
    }
    return runs;
}

} // namespace

TEST_F(ComCtrlsTest, RichEditColoursAWordAndUndoesAReplacement)
{
    auto form = ShownForm();
    auto* edit = Add<TRichEdit>(form.get(), "edit");
    edit->SetText("SQRT(N) + 1");
    edit->SetSelStart(0);
    edit->SetSelLength(4);
    edit->SelAttributes()->SetColor(clBlue);
    EXPECT_EQ(edit->SelAttributes()->Color(), clBlue);
    EXPECT_EQ(Runs(edit), (std::vector<std::string>{"SQRT:clBlue", "(N) + 1:clWindowText"}));

    Integer changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    edit->SetSelStart(10);
    edit->SetSelLength(1);
    edit->SetSelText("2");
    EXPECT_EQ(edit->Text(), "SQRT(N) + 2");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(edit->CanUndo());

    edit->SetSelStart(0);
    edit->SetSelLength(4);
    edit->SetSelText("LN"); // the new word keeps the colour of the word it replaced
    EXPECT_EQ(Runs(edit), (std::vector<std::string>{"LN:clBlue", "(N) + 2:clWindowText"}));

    edit->Undo();
    EXPECT_EQ(edit->Text(), "SQRT(N) + 2");
    EXPECT_EQ(edit->SelText(), "SQRT");
    EXPECT_EQ(Runs(edit), (std::vector<std::string>{"SQRT:clBlue", "(N) + 2:clWindowText"}));
    edit->Undo();
    EXPECT_EQ(edit->Text(), "SQRT(N) + 1");
    EXPECT_FALSE(edit->CanUndo());
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(edit->Lines()->Strings(0), "SQRT(N) + 1");
}

TEST_F(ComCtrlsTest, TypedTextTakesTheColourSetAtTheCaret)
{
    auto form = ShownForm();
    auto* edit = Add<TRichEdit>(form.get(), "edit");
    edit->SetText("ab");
    edit->SetSelStart(2);
    edit->SelAttributes()->SetColor(clRed);
    edit->SetFocus();
    TypeText("cd");
    EXPECT_EQ(edit->Text(), "abcd");
    EXPECT_EQ(Runs(edit), (std::vector<std::string>{"ab:clWindowText", "cd:clRed"}));

    edit->DefAttributes()->SetColor(clGreen); // text without a colour of its own follows the default
    EXPECT_EQ(Runs(edit), (std::vector<std::string>{"ab:clGreen", "cd:clRed"}));
    edit->SetText("new");
    EXPECT_EQ(Runs(edit), (std::vector<std::string>{"new:clGreen"}));
    EXPECT_FALSE(edit->CanUndo());
}

TEST_F(ComCtrlsTest, RichEditCaretLineAndCharacterPositions)
{
    auto form = ShownForm();
    auto* edit = Add<TRichEdit>(form.get(), "edit");
    edit->SetBounds(0, 0, 300, 200);
    edit->Lines()->Add("first");
    edit->Lines()->Add("second line");
    EXPECT_EQ(edit->Text(), "first\r\nsecond line");
    edit->SetSelStart(10);
    EXPECT_EQ(edit->CaretPos(), Point(3, 1));

    for (Integer index : {0, 3, 5, 7, 10, 18}) {
        const TPoint at = edit->PosFromChar(index);
        EXPECT_EQ(edit->CharFromPos(Point(at.X + 1, at.Y + 1)), index) << index;
    }
    EXPECT_EQ(edit->CharFromPos(Point(1000, 4)), 5); // past the end of the first line
}

TEST_F(ComCtrlsTest, RichEditHoldsPaintingButNotOnChangeDuringAnUpdate)
{
    auto form = ShownForm();
    auto* edit = Add<TRichEdit>(form.get(), "edit");
    Integer changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    const Integer before = edit->InvalidateCount();
    edit->BeginUpdate();
    edit->Lines()->Add("one");
    edit->Lines()->Add("two");
    EXPECT_EQ(edit->InvalidateCount(), before);
    EXPECT_EQ(changes, 2);
    edit->EndUpdate();
    EXPECT_EQ(edit->InvalidateCount(), before + 1);
    EXPECT_FALSE(edit->Updating());
}

TEST_F(ComCtrlsTest, RichEditPaintsColourRuns)
{
    auto form = ShownForm();
    auto* edit = Add<TRichEdit>(form.get(), "edit");
    edit->SetText("ab\r\ncd");
    edit->SetSelStart(1);
    edit->SetSelLength(4);
    edit->SelAttributes()->SetColor(clRed);
    SetPropValue(edit, "PlainText", Variant(false));
    EXPECT_FALSE(edit->PlainText);
    EXPECT_EQ(Runs(edit), (std::vector<std::string>{"a:clWindowText", "b\r\nc:clRed", "d:clWindowText"}));

    TRecordingCanvas canvas;
    edit->Perform(WM_PAINT, reinterpret_cast<WPARAM>(canvas.Handle()), 0);
    std::vector<std::pair<std::string, Cardinal>> drawn;
    for (const TDrawOp& op : canvas.OpsOf(dkText))
        drawn.emplace_back(op.Text(), op.State.TextColor);
    const Cardinal text = ColorToRGB(clWindowText);
    const Cardinal red = ColorToRGB(clRed);
    EXPECT_EQ(drawn, (std::vector<std::pair<std::string, Cardinal>>{{"a", text}, {"b", red}, {"c", red}, {"d", text}}));
}
