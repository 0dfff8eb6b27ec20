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
    // There is no step in the loop header: `i` jumps to the end of each run. As `end` starts at i
    // + 1, every round takes at least one character. An empty text gives no runs.
    for (size_t i = 0; i < text.size();) {
        size_t end = i + 1;
        // Line breaks count as characters here, so a run may go on across lines, as in
        // "b\r\nc:clRed".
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
    // Position 10 is the "1" at the end of the text, counted from 0.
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
    // Undo brings back the selection as well as the text and its colour, so the restored word is
    // selected again.
    EXPECT_EQ(edit->SelText(), "SQRT");
    EXPECT_EQ(Runs(edit), (std::vector<std::string>{"SQRT:clBlue", "(N) + 2:clWindowText"}));
    edit->Undo();
    EXPECT_EQ(edit->Text(), "SQRT(N) + 1");
    // Two undos empty the history, so setting the text and colouring the word before the
    // replacements left no steps of their own.
    EXPECT_FALSE(edit->CanUndo());
    // Two replacements and two undos: taking a change back is reported as a change too.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(edit->Lines()->Strings(0), "SQRT(N) + 1");
}

TEST_F(ComCtrlsTest, TypedTextTakesTheColourSetAtTheCaret)
{
    auto form = ShownForm();
    auto* edit = Add<TRichEdit>(form.get(), "edit");
    edit->SetText("ab");
    edit->SetSelStart(2);
    // With nothing selected the colour changes no existing character; it waits at the caret for
    // the text typed next.
    edit->SelAttributes()->SetColor(clRed);
    edit->SetFocus();
    TypeText("cd");
    EXPECT_EQ(edit->Text(), "abcd");
    EXPECT_EQ(Runs(edit), (std::vector<std::string>{"ab:clWindowText", "cd:clRed"}));

    edit->DefAttributes()->SetColor(clGreen); // text without a colour of its own follows the default
    EXPECT_EQ(Runs(edit), (std::vector<std::string>{"ab:clGreen", "cd:clRed"}));
    edit->SetText("new");
    // Setting the whole text drops the red run along with the undo history, so the new text shows
    // the default colour throughout.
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
    // The lines are joined by a break between them, with none after the last.
    EXPECT_EQ(edit->Text(), "first\r\nsecond line");
    edit->SetSelStart(10);
    EXPECT_EQ(edit->CaretPos(), Point(3, 1));

    // Covers the start, the middle and the end of both lines; 5 is the end of the first and 18 the
    // end of the text.
    for (Integer index : {0, 3, 5, 7, 10, 18}) {
        const TPoint at = edit->PosFromChar(index);
        // One pixel inside the character's corner, so that the point does not lie on the edge
        // shared with its neighbour.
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
    // Taken after the control is set up, since what came before may already have counted repaints.
    const Integer before = edit->InvalidateCount();
    edit->BeginUpdate();
    edit->Lines()->Add("one");
    edit->Lines()->Add("two");
    EXPECT_EQ(edit->InvalidateCount(), before);
    // Handlers hear of each added line at once; the update holds back the painting alone.
    EXPECT_EQ(changes, 2);
    edit->EndUpdate();
    // The two changes held back end in a single repaint.
    EXPECT_EQ(edit->InvalidateCount(), before + 1);
    EXPECT_FALSE(edit->Updating());
}

TEST_F(ComCtrlsTest, RichEditPaintsColourRuns)
{
    auto form = ShownForm();
    auto* edit = Add<TRichEdit>(form.get(), "edit");
    edit->SetText("ab\r\ncd");
    edit->SetSelStart(1);
    // Four characters from position 1: "b", the two of the line break, and "c". The colour run
    // therefore crosses from one line to the next.
    edit->SetSelLength(4);
    edit->SelAttributes()->SetColor(clRed);
    SetPropValue(edit, "PlainText", Variant(false));
    EXPECT_FALSE(edit->PlainText);
    EXPECT_EQ(Runs(edit), (std::vector<std::string>{"a:clWindowText", "b\r\nc:clRed", "d:clWindowText"}));

    TRecordingCanvas canvas;
    // The canvas handle goes in as the message's WPARAM, so the control paints into the recording
    // instead of on the screen.
    edit->Perform(WM_PAINT, reinterpret_cast<WPARAM>(canvas.Handle()), 0);
    std::vector<std::pair<std::string, Cardinal>> drawn;
    for (const TDrawOp& op : canvas.OpsOf(dkText))
        drawn.emplace_back(op.Text(), op.State.TextColor);
    const Cardinal text = ColorToRGB(clWindowText);
    const Cardinal red = ColorToRGB(clRed);
    // The red run is one piece in the text but is drawn as two, one for each line, and the break
    // itself draws nothing.
    EXPECT_EQ(drawn, (std::vector<std::pair<std::string, Cardinal>>{{"a", text}, {"b", red}, {"c", red}, {"d", text}}));
}

TEST_F(ComCtrlsTest, MemoAndRichEditScrollBarsScrollTheirLinesAndTheWheelToo)
{
    auto form = ShownForm();
    for (const bool rich : {false, true}) {
        // The base class pointer lets both controls go through the same checks, the plain memo
        // first.
        TCustomMemo* memo = rich ? static_cast<TCustomMemo*>(Add<TRichEdit>(form.get(), "rich"))
                                 : static_cast<TCustomMemo*>(Add<TMemo>(form.get(), "memo"));
        memo->SetBounds(10, 10, 200, 100);
        AnsiString text;
        for (int i = 0; i < 40; ++i)
            text += (i ? "\r\n" : "") + AnsiString("line ") + std::to_string(i) + " " + AnsiString(i == 7 ? 80 : 1, 'w');
        memo->SetText(text);
        // No bars unless ScrollBars asks; asked, they show (greyed when nothing scrolls) beside the client area.
        EXPECT_FALSE(memo->ScrollBarShown(true) || memo->ScrollBarShown(false));
        EXPECT_EQ(memo->ClientWidth(), 200);
        memo->SetScrollBars(ssBoth);
        ASSERT_TRUE(memo->ScrollBarShown(true) && memo->ScrollBarShown(false)) << rich;
        EXPECT_EQ(memo->ClientWidth(), 200 - ScrollBarSize());
        EXPECT_EQ(memo->ClientHeight(), 100 - ScrollBarSize());
        const TScrollBarInfo bar = memo->WindowScrollBar(true);
        // The largest position is the one at which the last page fills the view, not the number of
        // the last line.
        EXPECT_EQ(bar.Max, 40 - bar.Page);

        // One notch towards the user. The cast keeps the low 16 bits of -120, which is what the
        // high word of the parameter holds. A notch moves three lines.
        memo->Perform(WM_MOUSEWHEEL, MakeWParam(0, static_cast<Word>(-120)), 0);
        EXPECT_EQ(memo->TopLine(), 3) << rich;
        memo->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
        EXPECT_EQ(memo->TopLine(), 4);
        memo->Perform(WM_VSCROLL, SB_PAGEDOWN, 0);
        EXPECT_EQ(memo->TopLine(), 4 + bar.Page);
        memo->Perform(WM_VSCROLL, SB_BOTTOM, 0);
        EXPECT_EQ(memo->TopLine(), bar.Max);
        EXPECT_EQ(memo->WindowScrollBar(true).Position, bar.Max);
        // The low word carries the command and the high word the position, here 0 for the top.
        memo->Perform(WM_VSCROLL, MakeWParam(SB_THUMBPOSITION, 0), 0);
        EXPECT_EQ(memo->TopLine(), 0);
        // The long line scrolls across.
        memo->Perform(WM_HSCROLL, SB_LINEDOWN, 0);
        // SB_LINEDOWN has the same value as SB_LINERIGHT, so the horizontal message takes it as a
        // step to the right.
        EXPECT_GT(memo->ScrollLeft(), 0);
        // The caret moved out of sight brings its line back.
        memo->SetFocus();
        // Ctrl+End puts the caret on the last line while the view stands at the top, so the
        // control has to scroll down to its last page.
        PressKey(VK_END, {ssCtrl});
        EXPECT_EQ(memo->TopLine(), bar.Max) << rich;
        if (rich) {
            // The cast holds because `rich` is the flag that chose the class above.
            auto* edit = static_cast<TRichEdit*>(memo);
            // The position after the last character, where the caret now stands.
            const Integer last = static_cast<Integer>(edit->Text().size());
            const TPoint at = edit->PosFromChar(last);
            EXPECT_LT(at.Y, memo->ClientHeight()) << "positions count from the first line showing";
            EXPECT_EQ(edit->CharFromPos(Point(at.X + 1, at.Y + 1)), last);
        }
        memo->SetScrollBars(ssNone);
        EXPECT_EQ(memo->ClientWidth(), 200);
    }
}
