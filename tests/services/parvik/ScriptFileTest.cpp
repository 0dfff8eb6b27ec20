// Reading scripts of user actions: the words of each step, keys with their modifiers, and clear refusals.
#include "services/host/ScriptFile.h"

#include "platform/ui/Controls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One accepted spelling and what ParseKey must give for it. A letter or digit is expected as its
// own character code, letters in upper case.
struct TKeyCase {
    const char* Text;
    Word Key;
    TShiftState Shift;
};

// Problem is the message without its "file:line: " prefix, which the test puts in front.
struct TBadLine {
    const char* Line;
    const char* Problem;
};

} // namespace

TEST(ScriptFile, KeysAreReadWithTheirModifiers)
{
    // Case of the names does not matter, and "a" gives 'A' with no Shift added. "#112" is a key
    // code in decimal, and 112 is VK_F1.
    const TKeyCase cases[] = {
        {"F2", VK_F2, {}},
        {"shift+tab", VK_TAB, {ssShift}},
        {"Ctrl+Alt+V", 'V', {ssCtrl, ssAlt}},
        {"Ctrl+Shift+F5", VK_F5, {ssCtrl, ssShift}},
        {"Escape", VK_ESCAPE, {}},
        {"Enter", VK_RETURN, {}},
        {"Delete", VK_DELETE, {}},
        {"PageDown", VK_NEXT, {}},
        {"a", 'A', {}},
        {"7", '7', {}},
        {"#112", VK_F1, {}},
    };
    for (const TKeyCase& c : cases) {
        // Fresh variables on each pass, so a modifier left from the previous case cannot make this
        // one pass.
        Word key = 0;
        TShiftState shift;
        ASSERT_TRUE(ParseKey(c.Text, key, shift)) << c.Text;
        EXPECT_EQ(key, c.Key) << c.Text;
        EXPECT_EQ(shift, c.Shift) << c.Text;
    }
    // A modifier needs a key after it, an unknown modifier or key spoils the whole text, and the
    // codes 0 and 999 are both refused.
    for (const char* text : {"", "Hyper+A", "F99", "Ctrl+", "#0", "#999", "Ctrl+Nothing"}) {
        Word key = 0;
        TShiftState shift;
        EXPECT_FALSE(ParseKey(text, key, shift)) << text;
    }
}

TEST(ScriptFile, StepsKeepTheirWordsLinesAndSource)
{
    const TScript script = ParseScript("# a comment\n"
                                       "\n"
                                       "  key Ctrl+S  \n"
                                       "type \"检验 \\\"水准\\\"\\n\"\r\n"
                                       "cell grdBody 2 ML002\n"
                                       "answer Yes\n"
                                       "dialog Cancel\n"
                                       "in-dialog set edFind X1\n"
                                       "pick row X1 \"two words\"\n"
                                       "pick date\n"
                                       "exec-answer -3\n"
                                       "snapshot out/first.png\n"
                                       "close\n"
                                       "link gdHead current MK001\n",
                                       "test.script");
    // An assertion that stops the test, because the lines below index up to Steps[11].
    ASSERT_EQ(script.Steps.size(), 12u);
    const TScriptStep& key = script.Steps[0];
    EXPECT_EQ(key.Action, TScriptAction::Key);
    EXPECT_EQ(key.Line, 3);
    EXPECT_EQ(key.Source, "key Ctrl+S");
    EXPECT_EQ(key.Key, 'S');
    EXPECT_EQ(key.Shift, TShiftState{ssCtrl});
    // Words leaves out the step's own name, and the escapes are already decoded into a real quote
    // and a line break.
    EXPECT_EQ(script.Steps[1].Words, std::vector<std::string>{"检验 \"水准\"\n"});
    // The row is kept as a number too, while the column stays a word: index 0 is the grid, 1 the
    // row, 2 the column.
    EXPECT_EQ(script.Steps[2].Row, 2);
    EXPECT_EQ(script.Steps[2].Words[2], "ML002");
    // Button names become modal result numbers while parsing: Yes is 6, Cancel is 2.
    EXPECT_EQ(script.Steps[3].Result, 6);
    EXPECT_EQ(script.Steps[4].Result, 2);
    // The rest of an in-dialog line is parsed as a step of its own, with its own action and words.
    ASSERT_EQ(script.Steps[5].Inner.size(), 1u);
    EXPECT_EQ(script.Steps[5].Inner[0].Action, TScriptAction::SetText);
    EXPECT_EQ(script.Steps[5].Inner[0].Words, (std::vector<std::string>{"edFind", "X1"}));
    EXPECT_EQ(script.Steps[6].Words, (std::vector<std::string>{"row", "X1", "two words"}));
    EXPECT_EQ(script.Steps[7].Words, std::vector<std::string>{"date"});
    EXPECT_EQ(script.Steps[8].Result, -3);
    EXPECT_EQ(script.Steps[10].Action, TScriptAction::Close);
    EXPECT_EQ(script.Steps[11].Action, TScriptAction::Link);
    // "current" is stored as row 0. No number can collide with it, since a written 0 is refused.
    EXPECT_EQ(script.Steps[11].Row, 0);
}

TEST(ScriptFile, WrongLinesAreRefusedWithFileAndLine)
{
    // The counts in the messages leave out the step's name: "key F2 F3" has 2 words where 1 is
    // allowed.
    const TBadLine cases[] = {
        {"kee F2", "unknown step \"kee\""},
        {"key", "key takes 1 word(s), not 0"},
        {"key F2 F3", "key takes 1 word(s), not 2"},
        {"key Hyper+X", "\"Hyper+X\" names no key"},
        {"cell grid 0 ML002", "the row must be a number from 1, not \"0\""},
        {"link grid first MK001", "the row must be a number from 1, not \"first\""},
        {"link grid 1", "link takes 3 word(s), not 2"},
        {"answer Maybe", "\"Maybe\" names no button"},
        {"dialog 0", "\"0\" names no modal result"},
        {"in-dialog answer OK", "in-dialog runs a step that acts on a window, not answer"},
        {"in-dialog", "in-dialog takes at least 1 word(s)"},
        {"pick colour red", "\"colour\" is no pick window (row, date, phrase, characters, calculation)"},
        {"exec-answer many", "the answer must be a number or data-root, not \"many\""},
        {"type \"open", "a quoted word has no closing quote"},
        {"type \"bad \\q\"", "unknown escape \\q in a quoted word"},
        {"close now", "close takes 0 word(s), not 1"},
    };
    for (const TBadLine& c : cases) {
        try {
            ParseScript(std::string("wait\n") + c.Line + "\n", "my.script");
            // Reached when nothing was thrown; it records the failure and lets the remaining cases
            // run.
            ADD_FAILURE() << "accepted: " << c.Line;
        } catch (const EScriptError& e) {
            EXPECT_EQ(e.Message(), std::string("my.script:2: ") + c.Problem) << c.Line;
        }
    }
}

TEST(ScriptFile, MissingFileIsAClearError)
{
    // A file that cannot be read raises the same exception type as a wrong line, so one handler
    // covers both.
    EXPECT_THROW(LoadScript("/nonexistent/script.txt"), EScriptError);
}

TEST(ScriptFile, ModalResultsReadAndNameBothWays)
{
    // Each name from 1 to 10 must parse back to its own number, so logs and scripts can share the
    // names.
    for (Integer result = 1; result <= 10; ++result)
        EXPECT_EQ(ParseModalResult(ModalResultName(result)), result) << result;
    EXPECT_EQ(ParseModalResult("yestoall"), 10);
    // Numbers outside the named range, negative ones included, are taken as they are.
    EXPECT_EQ(ParseModalResult("12"), 12);
    EXPECT_EQ(ParseModalResult("-1"), -1);
    EXPECT_EQ(ModalResultName(0), "none");
}
