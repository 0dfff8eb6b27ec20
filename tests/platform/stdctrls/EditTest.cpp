// Labels, edits and memos: typing, selection, the clipboard, change events and accelerators.
#include "../ui/UiFixture.h"

#include "platform/graphics/CairoBackend.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Clipbrd.h"

#include <memory>
#include <vector>

namespace {

class EditTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        SetClipboardStore(nullptr);
        form = ShownForm();
        edit = Add<TEdit>(form.get(), "edtName", 10, 10);
        edit->OnChange = [this](TObject*) { ++changes; };
        edit->SetFocus();
    }

    Owned<TForm> form;
    TEdit* edit = nullptr;
    int changes = 0;
};

} // namespace

TEST_F(EditTest, TypingInsertsAtTheCaretAndMarksTheEditModified)
{
    TypeText("hello");
    EXPECT_EQ(edit->Text(), "hello");
    EXPECT_EQ(edit->SelStart(), 5);
    EXPECT_TRUE(edit->Modified());
    EXPECT_EQ(changes, 5);

    PressKey(VK_HOME);
    TypeText(">");
    PressKey(VK_END);
    PressKey(VK_LEFT);
    TypeText("_");
    EXPECT_EQ(edit->Text(), ">hell_o");
}

TEST_F(EditTest, ProgramTextFiresOnChangeButLeavesModifiedAlone)
{
    edit->SetText("abc");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(edit->Modified());
    edit->SetText("abc");
    EXPECT_EQ(changes, 1) << "the same text is no change";
}

TEST_F(EditTest, BackspaceAndDeleteRemoveAroundTheCaretOrTheSelection)
{
    TypeText("abcdef");
    PressKey(VK_BACK);
    EXPECT_EQ(edit->Text(), "abcde");
    PressKey(VK_HOME);
    PressKey(VK_DELETE);
    EXPECT_EQ(edit->Text(), "bcde");
    PressKey(VK_BACK);
    EXPECT_EQ(edit->Text(), "bcde") << "nothing before the caret";
    PressKey(VK_RIGHT, {ssShift});
    PressKey(VK_RIGHT, {ssShift});
    EXPECT_EQ(edit->SelText(), "bc");
    PressKey(VK_DELETE);
    EXPECT_EQ(edit->Text(), "de");
}

TEST_F(EditTest, DoubleByteCharactersAreDeletedWhole)
{
    TypeText("a中");
    PressKey(VK_BACK);
    EXPECT_EQ(edit->Text(), "a");
}

TEST_F(EditTest, SelectionPropertiesAndSelTextReplaceTheSelection)
{
    edit->SetText("The quick fox");
    edit->SetSelStart(4);
    edit->SetSelLength(5);
    EXPECT_EQ(edit->SelText(), "quick");
    edit->SetSelText("slow");
    EXPECT_EQ(edit->Text(), "The slow fox");
    EXPECT_EQ(edit->SelStart(), 8);
    EXPECT_EQ(edit->SelLength(), 0);
    EXPECT_TRUE(edit->Modified());

    edit->SetSelStart(100);
    EXPECT_EQ(edit->SelStart(), 12) << "clamped to the text";
    edit->SelectAll();
    EXPECT_EQ(edit->SelLength(), 12);
    TypeText("x");
    EXPECT_EQ(edit->Text(), "x") << "typing replaces the selection";
}

TEST_F(EditTest, ClipboardCutCopyAndPasteByKeys)
{
    TypeText("copy me");
    PressKey(VK_HOME);
    for (int i = 0; i < 4; ++i)
        PressKey(VK_RIGHT, {ssShift});
    PressKey('C', {ssCtrl});
    EXPECT_EQ(Clipboard()->AsText(), "copy");
    EXPECT_EQ(edit->Text(), "copy me");

    PressKey(VK_END);
    PressKey('V', {ssCtrl});
    EXPECT_EQ(edit->Text(), "copy mecopy");

    PressKey('A', {ssCtrl});
    PressKey('X', {ssCtrl});
    EXPECT_EQ(edit->Text(), "");
    EXPECT_EQ(Clipboard()->AsText(), "copy mecopy");
}

TEST_F(EditTest, PasteTakesTheFirstLineAndRespectsMaxLength)
{
    Clipboard()->SetAsText("12345\r\nsecond");
    edit->SetMaxLength(4);
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "1234");
    TypeText("9");
    EXPECT_EQ(edit->Text(), "1234") << "full";
}

TEST_F(EditTest, ReadOnlyRefusesEditsButCopies)
{
    edit->SetText("fixed");
    edit->SetReadOnly(true);
    edit->SelectAll();
    TypeText("x");
    PressKey(VK_BACK);
    PressKey('X', {ssCtrl});
    EXPECT_EQ(edit->Text(), "fixed");
    EXPECT_FALSE(edit->Modified());
    PressKey('C', {ssCtrl});
    EXPECT_EQ(Clipboard()->AsText(), "fixed");
}

TEST_F(EditTest, PasswordTextIsNotCopied)
{
    edit->SetPasswordChar('*');
    edit->SetText("secret");
    Clipboard()->SetAsText("before");
    edit->SelectAll();
    edit->CopyToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), "before");
}

TEST_F(EditTest, CharCaseConvertsTypedText)
{
    edit->SetCharCase(ecUpperCase);
    TypeText("abc");
    EXPECT_EQ(edit->Text(), "ABC");
}

TEST_F(EditTest, PropertiesAreSetByName)
{
    SetStrProp(edit, "Text", "by name");
    SetOrdProp(edit, "MaxLength", 3);
    SetEnumProp(edit, "CharCase", "ecLowerCase");
    EXPECT_EQ(edit->Text(), "by name");
    EXPECT_EQ(edit->MaxLength(), 3);
    EXPECT_EQ(edit->CharCase(), ecLowerCase);
}

TEST_F(EditTest, MemoLinesAndTextAreOneContent)
{
    auto* memo = Add<TMemo>(form.get(), "memo", 10, 50);
    int memoChanges = 0;
    memo->OnChange = [&](TObject*) { ++memoChanges; };
    memo->Lines()->Add("one");
    memo->Lines()->Add("two");
    EXPECT_EQ(memo->Text(), "one\r\ntwo");
    EXPECT_EQ(memoChanges, 2);

    memo->SetText("a\r\nb\r\nc");
    ASSERT_EQ(memo->Lines()->Count(), 3);
    EXPECT_EQ(memo->Lines()->Strings(2), "c");

    memo->SetFocus();
    memo->SetSelStart(1);
    PressKey(VK_RETURN);
    TypeText("x");
    EXPECT_EQ(memo->Lines()->Count(), 4);
    EXPECT_EQ(memo->Lines()->Strings(1), "x");
    EXPECT_EQ(memo->CaretPos(), (TPoint{1, 1}));
    EXPECT_EQ(form->ModalResult, mrNone);

    SetPropValue(memo, "WordWrap", false);
    EXPECT_FALSE(memo->WordWrap());
    memo->SetReadOnly(true);
    TypeText("z");
    EXPECT_EQ(memo->Lines()->Strings(1), "x");
}

TEST_F(EditTest, LabelAcceleratorFocusesItsControl)
{
    auto* other = Add<TEdit>(form.get(), "edtOther", 10, 40);
    auto* label = Add<TLabel>(form.get(), "lblOther", 150, 40);
    label->SetCaption("&Other:");
    label->SetFocusControl(other);
    EXPECT_TRUE(IsAccel('o', label->Caption()));
    EXPECT_FALSE(IsAccel('t', label->Caption()));
    EXPECT_FALSE(IsAccel('x', "a&&x"));
    // From a control that takes no characters, the letter alone is the accelerator, as in a dialog.
    auto* button = Add<TButton>(form.get(), "btn", 10, 80);
    button->SetFocus();
    PressKey('O');
    EXPECT_TRUE(other->Focused());

    label->SetFocusControl(nullptr);
    button->SetFocus();
    PressKey('O');
    EXPECT_TRUE(button->Focused());
    EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'o', 0), 0);
}

TEST_F(EditTest, LabelSizesItselfToItsText)
{
    auto* label = Add<TLabel>(form.get(), "lbl");
    label->SetCaption("&Short");
    const Integer shortWidth = label->Width();
    EXPECT_EQ(shortWidth, MeasureText(label->Font(), "Short").cx);
    label->SetCaption("A much longer caption");
    EXPECT_GT(label->Width(), shortWidth);

    label->SetAutoSize(false);
    label->SetWidth(10);
    label->SetCaption("Long again, but fixed");
    EXPECT_EQ(label->Width(), 10);
    SetStrProp(label, "Caption", "named");
    EXPECT_EQ(label->Caption(), "named");
    SetEnumProp(label, "Layout", "tlCenter");
    EXPECT_EQ(label->Layout(), tlCenter);
}

TEST_F(EditTest, LabelsMeasureWithTheDrawingFontsWhenTheProgramDrawsWithThem)
{
    const TTextMetricsScope drawingFonts(TTextMetrics::DrawingFonts);
    TCanvas drawing(std::make_unique<TCairoBackend>(TSize{1, 1}));
    const char* captions[] = {"Find what (&T)", "Search the whole document from the first line (&W)", "批量(&N)",
                              "WWWWWWWWWW iiiiiiiiii"};
    for (const char* caption : captions) {
        auto* label = Add<TLabel>(form.get(), "lblFind");
        label->Font()->SetName("Arial");
        label->Font()->SetHeight(-13);
        label->SetCaption(caption);
        drawing.SetFont(label->Font());
        const AnsiString shown = StripHotkey(caption);
        EXPECT_EQ(label->Width(), drawing.TextWidth(shown)) << caption;
        EXPECT_EQ(label->Height(), drawing.TextHeight(shown)) << caption;
        EXPECT_EQ(MeasureText(label->Font(), shown).cx, drawing.TextWidth(shown)) << caption;
        label->Free();
    }
    // Real glyphs differ in width; the fixed metrics the other tests compute with give every letter one width.
    auto* narrow = Add<TLabel>(form.get(), "lblNarrow");
    auto* wide = Add<TLabel>(form.get(), "lblWide");
    narrow->SetCaption("iiii");
    wide->SetCaption("WWWW");
    EXPECT_LT(narrow->Width(), wide->Width());
    SetTextMetrics(TTextMetrics::Fixed);
    narrow->SetCaption("iiiii");
    wide->SetCaption("WWWWW");
    EXPECT_EQ(narrow->Width(), wide->Width());
}

TEST_F(UiTest, LabelsBreakTheirLinesAtLineBreaksAndWithWordWrapAtTheirWidth)
{
    auto form = ShownForm();
    auto* label = Add<TLabel>(form.get(), "lblNote", 10, 10);
    const TSize line = MeasureText(label->Font(), "Notes");
    label->SetCaption("Notes\r\n1. Look");
    EXPECT_EQ(label->Height(), 2 * line.cy) << "a line break starts a line";
    EXPECT_EQ(label->Width(), MeasureText(label->Font(), "1. Look").cx) << "as wide as its widest line";

    // Word wrap keeps the width and grows downwards.
    label->SetWordWrap(true);
    label->SetWidth(line.cx + 2);
    label->SetCaption("Notes Notes Notes");
    EXPECT_EQ(label->Width(), line.cx + 2);
    EXPECT_EQ(label->Height(), 3 * line.cy);

    // Drawn: one text run a line, none of them holding the line break.
    auto backend = std::make_unique<TRecordingBackend>(TSize{400, 300});
    const TRecordingBackend* recording = backend.get();
    TCanvas canvas(std::move(backend));
    label->SetWordWrap(false);
    label->SetCaption("Notes\r\n1. Look");
    label->Perform(WM_PAINT, canvas.Handle(), 0);
    std::vector<AnsiString> drawn;
    for (const TDrawOp& op : recording->Ops())
        if (op.Kind == dkText)
            drawn.push_back(op.Run.Text);
    EXPECT_EQ(drawn, (std::vector<AnsiString>{"Notes", "1. Look"}));
}
