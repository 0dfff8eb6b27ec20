#include "HostFixture.h"

#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Input.h"
#include "platform/ui/Mask.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/User.h"
#include "services/host/PickDialogs.h"

#include <functional>

namespace {

TScriptedUser& Person() { return *ScriptedUser(); }

template <class T>
T* Find(TCustomForm& form, const char* name)
{
    auto* control = dynamic_cast<T*>(form.FindComponent(name));
    if (!control)
        throw Exception(AnsiString("the dialog has no ") + name);
    return control;
}

TPickPrompt Prompt(TPickKind kind, const AnsiString& text = {}, std::vector<AnsiString> choices = {})
{
    TPickPrompt prompt;
    prompt.Kind = kind;
    prompt.Text = text;
    prompt.Choices = std::move(choices);
    return prompt;
}

Variant Row(const char* code, const char* name) { return VarArrayOf({code, name}); }

// The rows every look-up list of these tests offers.
std::vector<Variant> Levels(const Variant&)
{
    return {Row("Y1", "Level one"), Row("Y2", "Level two"), Row("Z9", "Other")};
}

AnsiString Describe(const Variant& value)
{
    if (!VarIsArray(value))
        return value.IsEmpty() ? AnsiString("<nothing>") : VarToStr(value);
    AnsiString text = "[";
    for (Integer i = VarArrayLowBound(value); i <= VarArrayHighBound(value); ++i)
        text += (i > VarArrayLowBound(value) ? "," : "") + Describe(value[i]);
    return text + "]";
}

class PickDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUser(nullptr);
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        Application->ProcessMessages();
        SetUser(nullptr);
    }

    // Answers the prompt with the person doing what act does in the dialog.
    Variant Ask(const TPickPrompt& prompt, TUserAction act = {})
    {
        if (act)
            Person().Act(std::move(act));
        return m_answers.Answer(prompt);
    }

    TPickDialogAnswers m_answers{Levels};
};

} // namespace

TEST_F(PickDialogTest, TypingNarrowsTheLookUpListAndEnterAnswersTheRow)
{
    Integer shownRows = 0;
    const Variant answer = Ask(Prompt(TPickKind::Row), [&](TCustomForm& form) {
        TypeText("TWO");
        shownRows = Find<TStringGrid>(form, "grdRows")->RowCount();
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(shownRows, 1);
    EXPECT_EQ(Describe(answer), "[Y2,Level two]");
}

TEST_F(PickDialogTest, TheArrowKeysChooseAmongTheRowsWhileTheFilterHasTheFocus)
{
    const Variant answer = Ask(Prompt(TPickKind::Row), [](TCustomForm& form) {
        PressKey(VK_DOWN);
        PressKey(VK_DOWN);
        PressKey(VK_UP);
        ClickControl(Find<TButton>(form, "btnOK"));
    });
    EXPECT_EQ(Describe(answer), "[Y2,Level two]");
}

TEST_F(PickDialogTest, TheLookUpListStartsFilteredByTheFieldsText)
{
    Integer shownRows = 0;
    AnsiString first;
    const Variant answer = Ask(Prompt(TPickKind::Row, "z9"), [&](TCustomForm& form) {
        auto* grid = Find<TStringGrid>(form, "grdRows");
        shownRows = grid->RowCount();
        first = grid->Cells(0, 0);
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(shownRows, 1);
    EXPECT_EQ(first, "Z9");
    EXPECT_EQ(Describe(answer), "[Z9,Other]");
}

TEST_F(PickDialogTest, AValueNoRowHoldsIsAnsweredAsTyped)
{
    const Variant answer = Ask(Prompt(TPickKind::Row), [](TCustomForm&) {
        TypeText("NEW1");
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(Describe(answer), "NEW1");
}

TEST_F(PickDialogTest, DoubleClickingARowAnswersIt)
{
    const Variant answer = Ask(Prompt(TPickKind::Row), [](TCustomForm& form) {
        auto* grid = Find<TStringGrid>(form, "grdRows");
        const TRect cell = grid->CellRect(1, 2);
        const TPoint centre = Point((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
        ClickControlAt(grid, centre);
        PostMouseInput(WM_LBUTTONDBLCLK, grid->ClientToScreen(centre));
        PostMouseInput(WM_LBUTTONUP, grid->ClientToScreen(centre));
        Application->ProcessMessages();
    });
    EXPECT_EQ(Describe(answer), "[Z9,Other]");
}

TEST_F(PickDialogTest, EveryDialogAnswersNothingWhenCancelled)
{
    const struct {
        TPickPrompt Prompt;
        const char* How;
    } cases[] = {
        {Prompt(TPickKind::Row, "Y"), "button"},
        {Prompt(TPickKind::Date, "20261217"), "button"},
        {Prompt(TPickKind::Phrase, "", {"one", "two"}), "button"},
        {Prompt(TPickKind::Characters), "button"},
        {Prompt(TPickKind::Calculation, "1+2"), "button"},
        {Prompt(TPickKind::Row, "Y"), "escape"},
        {Prompt(TPickKind::Date, "20261217"), "escape"},
        {Prompt(TPickKind::Phrase, "", {"one", "two"}), "escape"},
        {Prompt(TPickKind::Characters), "escape"},
        {Prompt(TPickKind::Calculation, "1+2"), "escape"},
        {Prompt(TPickKind::Calculation, "1+2"), "closed"},
    };
    for (const auto& c : cases) {
        const std::string how = c.How;
        TUserAction act;
        if (how == "button")
            act = [](TCustomForm& form) { ClickControl(Find<TButton>(form, "btnCancel")); };
        else if (how == "escape")
            act = [](TCustomForm&) { PressKey(VK_ESCAPE); };
        const Variant answer = Ask(c.Prompt, act);
        EXPECT_TRUE(answer.IsEmpty()) << PickKindName(c.Prompt.Kind) << " " << how << ": " << Describe(answer);
    }
}

TEST_F(PickDialogTest, TheDateDialogAnswersTheTypedDate)
{
    AnsiString shown;
    const Variant answer = Ask(Prompt(TPickKind::Date, "20261217"), [&](TCustomForm& form) {
        shown = Find<TMaskEdit>(form, "edtDate")->EditText();
        TypeText("20270102");
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(shown, "2026/12/17");
    EXPECT_EQ(Describe(answer), "20270102");
}

TEST_F(PickDialogTest, TheDateDialogStaysOpenUntilTheDateIsReal)
{
    Integer closes = 0;
    Person().Act([&](TCustomForm&) {
        TypeText("20261340");
        PressKey(VK_RETURN);
        ++closes;
    });
    Person().Answer(mrOk); // the box saying the date is wrong
    Person().Act([&](TCustomForm& form) {
        Find<TMaskEdit>(form, "edtDate")->SetText("20261130");
        PressKey(VK_RETURN);
        ++closes;
    });
    const Variant answer = m_answers.Answer(Prompt(TPickKind::Date, "20261217"));
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(Describe(answer), "20261130");
    bool refused = false;
    for (const TShown& shown : Person().Shown())
        refused = refused || (shown.Kind == TShownKind::MessageDialog && Pos("2026/13/40", shown.Text) > 0);
    EXPECT_TRUE(refused) << "the wrong date was shown to the person";
}

TEST_F(PickDialogTest, ThePhraseDialogAnswersTheChosenPhrasesIndex)
{
    const std::vector<AnsiString> phrases = {"合格", "不合格", "待检"};
    EXPECT_EQ(Describe(Ask(Prompt(TPickKind::Phrase, "", phrases), [](TCustomForm&) {
                  PressKey(VK_DOWN);
                  PressKey(VK_RETURN);
              })),
              "1");
    EXPECT_EQ(Describe(Ask(Prompt(TPickKind::Phrase, "待检", phrases), [](TCustomForm& form) {
                  ClickControl(Find<TButton>(form, "btnOK"));
              })),
              "2")
        << "the field's phrase starts chosen";
    EXPECT_TRUE(Ask(Prompt(TPickKind::Phrase, "", {}), [](TCustomForm&) { PressKey(VK_RETURN); }).IsEmpty())
        << "no phrase to choose";
}

TEST_F(PickDialogTest, ClickedCharactersAddUpInTheCharacterDialog)
{
    const auto clickCell = [](TStringGrid* grid, Integer col, Integer row) {
        const TRect cell = grid->CellRect(col, row);
        ClickControlAt(grid, Point((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
    };
    const Variant answer = Ask(Prompt(TPickKind::Characters), [&](TCustomForm& form) {
        auto* grid = Find<TStringGrid>(form, "grdChars");
        clickCell(grid, 1, 0);
        clickCell(grid, 1, 0);
        clickCell(grid, 1, 1);
        PressKey(VK_RETURN);
    });
    const auto& chars = SpecialCharacters();
    EXPECT_EQ(Describe(answer), chars[1] + chars[1] + chars[11]);

    const Variant moved = Ask(Prompt(TPickKind::Characters), [](TCustomForm&) {
        PressKey(VK_RIGHT);
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(Describe(moved), chars[1]) << "without clicks the current cell's character";
}

TEST_F(PickDialogTest, TheCalculatorShowsTheValueAndAnswersTheExpression)
{
    AnsiString given, typed;
    const Variant answer = Ask(Prompt(TPickKind::Calculation, "1+2"), [&](TCustomForm& form) {
        auto* result = Find<TLabel>(form, "lblResult");
        given = result->Caption();
        TypeText("2*(3+4)");
        typed = result->Caption();
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(given, "= 3");
    EXPECT_EQ(typed, "= 14");
    EXPECT_EQ(Describe(answer), "2*(3+4)");
}

TEST_F(PickDialogTest, TheCalculatorRefusesToConfirmWhatIsNoArithmetic)
{
    bool okEnabled = true;
    const Variant answer = Ask(Prompt(TPickKind::Calculation, "1+2"), [&](TCustomForm& form) {
        TypeText("2*;rm");
        okEnabled = Find<TButton>(form, "btnOK")->Enabled();
        PressKey(VK_RETURN);
        ClickControl(Find<TButton>(form, "btnOK"));
    });
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(answer.IsEmpty()) << Describe(answer);
}

// The host's pick-window object with the dialogs as its answer source, rows from the validator's look-ups.
class PickDialogHostTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        SetUser(nullptr);
        Object().Services().SetAnswers(std::make_shared<TPickDialogAnswers>(ValidatorRows(Object())));
    }
    void TearDown() override
    {
        Object().Services().SetAnswers(nullptr);
        SetUser(nullptr);
        HostTest::TearDown();
    }
    Variant Pick() const { return OleGet(Host(), "Com_Tebrol"); }

    static Variant Request(const char* table, const char* code, const Variant& keys)
    {
        std::vector<Variant> request(19);
        request[0] = table;
        request[1] = code;
        request[2] = keys;
        request[3] = false;
        request[4] = AnsiString();
        request[6] = DemoDatabase;
        return VarArrayOf(request);
    }
};

TEST_F(PickDialogHostTest, TheLookUpListOffersTheValidatorsRows)
{
    Integer rows = 0;
    AnsiString code;
    Person().Act([&](TCustomForm& form) {
        auto* grid = Find<TStringGrid>(form, "grdRows");
        rows = grid->RowCount();
        code = grid->Cells(0, 0);
        PressKey(VK_RETURN);
    });
    Variant request = Request("YRUMK", "01", VarArrayOf({"Y1"}));
    const Variant chosen = OleCall(Pick(), "F2GetData", {ByRef(request)});
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(code, "Y1");
    ASSERT_TRUE(VarIsArray(chosen));
    EXPECT_EQ(VarToStr(chosen[0][0]), "Y1") << "the answer is [row]";
}

TEST_F(PickDialogHostTest, ALookUpTheValidatorLacksOffersNoRowsButTakesTheTypedValue)
{
    Integer rows = -1;
    Person().Act([&](TCustomForm& form) {
        rows = Find<TStringGrid>(form, "grdRows")->RowCount();
        TypeText("I-7");
        PressKey(VK_RETURN);
    });
    Variant request = Request("KUDMB", "63", VarArrayOf({"I-"}));
    const Variant chosen = OleCall(Pick(), "F2GetData", {ByRef(request)});
    EXPECT_EQ(rows, 1) << "one empty row";
    ASSERT_TRUE(VarIsArray(chosen));
    EXPECT_EQ(VarToStr(chosen[0][0]), "I-7");
}

TEST_F(PickDialogHostTest, TheCalculatorsValueComesBackThroughTheHost)
{
    Person().Act([](TCustomForm&) {
        TypeText("(10-4)/4");
        PressKey(VK_RETURN);
    });
    Variant expression = "1+1";
    const AnsiString value = VarToStr(OleCall(Pick(), "GetCalcValue", {ByRef(expression), 0}));
    EXPECT_EQ(value, "1.5");
    EXPECT_EQ(VarToStr(expression), "(10-4)/4");
}

TEST_F(PickDialogTest, TheLogInDialogAnswersThePasswordTypedWithoutShowingIt)
{
    AnsiString password;
    AnsiString shown;
    char mask = '\0';
    Person().Act([&](TCustomForm& form) {
        TypeText("pa55");
        auto* edit = Find<TEdit>(form, "edtPassword");
        mask = edit->PasswordChar();
        shown = Find<TLabel>(form, "lblMessage")->Caption();
        PressKey(VK_RETURN);
    });
    EXPECT_TRUE(AskLogInPassword("VK", "again", password));
    EXPECT_EQ(password, "pa55");
    EXPECT_EQ(mask, '*');
    EXPECT_EQ(shown, "again");

    Person().Act([](TCustomForm&) { PressKey(VK_ESCAPE); });
    EXPECT_FALSE(AskLogInPassword("VK", "", password)) << "Esc cancels the log-in";
}
