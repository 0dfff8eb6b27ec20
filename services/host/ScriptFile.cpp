/*
 * Turns a script's text into checked steps, so that a misspelt step, a wrong number of words or an
 * unknown key shows before anything runs. Each line is trimmed, split into words and looked up in
 * the table of actions; its words are then checked, and the key, row or result they stand for is
 * stored in the step. The helpers hand a problem back as text, and ParseScript adds the script's
 * name and the line before raising it. Names of controls and grids are not checked here, since no
 * window is at hand.
 */
#include "services/host/ScriptFile.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// A row of the step table: the name as scripts spell it and the limits on the number of words
// after that name.
struct TActionName {
    const char* Name;
    TScriptAction Action;
    Integer MinWords;
    Integer MaxWords; // -1: any number
};

// The limits are checked before the words are read, so CheckWords and the runner index words
// without looking at the count: "cell" needs its 3 because the runner reads w[2]. Lowering a
// minimum needs a guard in both places.
constexpr TActionName kActions[] = {
    {"key", TScriptAction::Key, 1, 1},
    {"type", TScriptAction::Type, 1, 1},
    {"click", TScriptAction::Click, 1, 1},
    {"focus", TScriptAction::Focus, 1, 1},
    {"cell", TScriptAction::Cell, 3, 3},
    {"link", TScriptAction::Link, 3, 3},
    {"title", TScriptAction::Title, 2, 2},
    {"column", TScriptAction::Column, 2, 2},
    {"set", TScriptAction::SetText, 2, 2},
    {"answer", TScriptAction::Answer, 1, 1},
    {"dialog", TScriptAction::Dialog, 1, 1},
    {"file", TScriptAction::File, 1, 1},
    {"in-dialog", TScriptAction::InDialog, 1, -1},
    {"pick", TScriptAction::Pick, 1, -1},
    {"popup", TScriptAction::Popup, 1, 1},
    {"exec-answer", TScriptAction::ExecAnswer, 1, 1},
    {"snapshot", TScriptAction::Snapshot, 1, 1},
    {"wait", TScriptAction::Wait, 0, 0},
    {"close", TScriptAction::Close, 0, 0},
    {"echo", TScriptAction::Echo, 0, -1},
};

// Steps that act on a window, and so may run inside a modal dialog.
bool ActsOnWindow(TScriptAction action)
{
    // in-dialog itself is not listed, so a step inside a dialog cannot hold another one and the
    // nesting stops at one level.
    switch (action) {
    case TScriptAction::Key:
    case TScriptAction::Type:
    case TScriptAction::Click:
    case TScriptAction::Focus:
    case TScriptAction::Cell:
    case TScriptAction::Link:
    case TScriptAction::Title:
    case TScriptAction::Column:
    case TScriptAction::SetText:
    case TScriptAction::Snapshot:
    case TScriptAction::Wait:
    case TScriptAction::Close:
    case TScriptAction::Echo: return true;
    default: return false;
    }
}

// Indexed by modal result (mrNone .. mrYesToAll); the button ids of a message box are the same numbers.
const char* const kModalResultNames[] = {"none", "OK", "Cancel", "Abort",   "Retry",   "Ignore",
                                         "Yes",  "No", "All",    "NoToAll", "YesToAll"};

// The runner's PickKindOf maps the same words and takes one it does not know for a row, so a kind
// added here must be added there too.
const char* const kPickKinds[] = {"row", "date", "phrase", "characters", "calculation"};

// Names people write for keys that the shortcut names spell otherwise.
const std::map<std::string, std::string>& KeyAliases()
{
    // The left names are upper case because ParseKey looks them up in upper case; the right ones
    // are the spelling TextToShortCut is given.
    static const std::map<std::string, std::string> aliases = {
        {"ESCAPE", "Esc"},   {"RETURN", "Enter"},   {"DELETE", "Del"}, {"INSERT", "Ins"}, {"BACKSPACE", "BkSp"},
        {"PAGEUP", "PgUp"},  {"PAGEDOWN", "PgDn"},  {"PRIOR", "PgUp"}, {"NEXT", "PgDn"},
    };
    return aliases;
}

std::string Upper(std::string text)
{
    // The parameter is unsigned because toupper is undefined for the negative values a plain char
    // can have for a UTF-8 byte.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// True only when the whole text is a number of 32 bits; otherwise value stays as it was. "12x"
// fails, because stoll uses 2 of its 3 characters.
bool ParseInteger(const std::string& text, Integer& value)
{
    if (text.empty())
        return false;
    try {
        size_t used = 0;
        const long long parsed = std::stoll(text, &used, 10);
        if (used != text.size() || parsed < INT32_MIN || parsed > INT32_MAX)
            return false;
        value = static_cast<Integer>(parsed);
        return true;
    } catch (const std::exception&) {
        // stoll throws both for text without a number and for one beyond long long; either is just
        // "no number" here.
        return false;
    }
}

// Splits a line into words; quotes keep blanks, backslashes escape inside quotes.
std::vector<std::string> SplitWords(const std::string& line, std::string& problem)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string word;
        // A quote counts only at the start of a word: a"b is one word with the quote in it, while
        // "a"b gives the two words a and b.
        if (line[i] != '"') {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
            words.push_back(word);
            continue;
        }
        ++i;
        bool closed = false;
        while (i < line.size()) {
            const char c = line[i++];
            if (c == '"') {
                closed = true;
                break;
            }
            // A backslash at the very end of the line has nothing to escape and is kept; the quote
            // is then still open, so the line is refused below.
            if (c != '\\' || i >= line.size()) {
                word += c;
                continue;
            }
            const char escaped = line[i++];
            switch (escaped) {
            case 'n': word += '\n'; break;
            case 'r': word += '\r'; break;
            case 't': word += '\t'; break;
            case '"':
            case '\\': word += escaped; break;
            default:
                // Unquoted words keep their backslashes, so C:\data works as it stands, but inside
                // quotes it must be written C:\\data, as \d is refused here.
                problem = std::string("unknown escape \\") + escaped + " in a quoted word";
                return {};
            }
        }
        if (!closed) {
            problem = "a quoted word has no closing quote";
            return {};
        }
        // An empty pair of quotes gives an empty word, which is how "set" can clear a text.
        words.push_back(word);
    }
    return words;
}

// Fills the parts of a step that its action reads from its words; answers "" or the problem.
std::string CheckWords(TScriptStep& step)
{
    const auto& w = step.Words;
    switch (step.Action) {
    case TScriptAction::Key:
        return ParseKey(w[0], step.Key, step.Shift) ? "" : "\"" + w[0] + "\" names no key";
    case TScriptAction::Cell:
    case TScriptAction::Link:
        if (Upper(w[1]) == "CURRENT") {
            // 0 is free to mean the current row because numbered rows start at 1.
            step.Row = 0;
            return "";
        }
        if (!ParseInteger(w[1], step.Row) || step.Row < 1)
            return "the row must be a number from 1, not \"" + w[1] + "\"";
        return "";
    case TScriptAction::Answer:
        // ParseModalResult answers -1 for an unknown name, and "none" and "0" are refused as well,
        // since a box cannot be answered with no result.
        step.Result = ParseModalResult(w[0]);
        return step.Result > 0 ? "" : "\"" + w[0] + "\" names no button";
    case TScriptAction::Dialog:
        step.Result = ParseModalResult(w[0]);
        return step.Result > 0 ? "" : "\"" + w[0] + "\" names no modal result";
    case TScriptAction::Pick:
        for (const char* kind : kPickKinds)
            if (Upper(w[0]) == Upper(kind))
                return "";
        return "\"" + w[0] + "\" is no pick window (row, date, phrase, characters, calculation)";
    case TScriptAction::ExecAnswer:
        // Zero and negative numbers pass, as ExecWork answers with them. For data-root Result
        // stays 0, and the runner looks at the word again.
        if (Upper(w[0]) == "DATA-ROOT" || ParseInteger(w[0], step.Result))
            return "";
        return "the answer must be a number or data-root, not \"" + w[0] + "\"";
    default: return "";
    }
}

// A step from its words; answers "" or the problem.
std::string ParseStep(std::vector<std::string> words, TScriptStep& step)
{
    // There must be at least one word. ParseScript skips blank lines, and in-dialog's minimum of 1
    // covers the inner call.
    const std::string name = words.front();
    const auto found = std::find_if(std::begin(kActions), std::end(kActions),
                                    [&](const TActionName& a) { return Upper(a.Name) == Upper(name); });
    if (found == std::end(kActions))
        return "unknown step \"" + name + "\"";
    words.erase(words.begin());
    const Integer count = static_cast<Integer>(words.size());
    // The second message names no upper limit because the rows whose limits differ have none; a
    // row with limits such as 1 and 2 would need its own text.
    if (count < found->MinWords || (found->MaxWords >= 0 && count > found->MaxWords)) {
        if (found->MinWords == found->MaxWords)
            return std::string(found->Name) + " takes " + std::to_string(found->MinWords) + " word(s), not " +
                   std::to_string(count);
        return std::string(found->Name) + " takes at least " + std::to_string(found->MinWords) + " word(s)";
    }
    step.Action = found->Action;
    step.Words = std::move(words);
    if (step.Action == TScriptAction::InDialog) {
        TScriptStep inner;
        inner.Line = step.Line;
        inner.Source = step.Source;
        // The words go in as a copy, so step.Words still holds the inner step's name for the
        // message below. Line and Source are the outer step's, so the log shows the line as
        // written.
        if (std::string problem = ParseStep(step.Words, inner); !problem.empty())
            return problem;
        if (!ActsOnWindow(inner.Action))
            return "in-dialog runs a step that acts on a window, not " + step.Words.front();
        step.Inner.push_back(std::move(inner));
        return "";
    }
    return CheckWords(step);
}

std::string Trimmed(const std::string& line)
{
    // The \r belongs to the blanks because getline leaves it at the end of a CRLF line.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

} // namespace

// Takes modifiers off the front until only the key is left: "Ctrl+Shift+F2" goes round twice and
// leaves "F2". On failure key is untouched, but shift may hold the modifiers read so far.
bool ParseKey(const std::string& text, Word& key, TShiftState& shift)
{
    shift = {};
    std::string rest = text;
    // A lone "+" is the key; "Ctrl++" is Ctrl with "+": split modifiers off only before the last character.
    for (size_t plus = rest.find('+'); plus != std::string::npos && plus + 1 < rest.size(); plus = rest.find('+')) {
        const std::string modifier = Upper(rest.substr(0, plus));
        if (modifier == "SHIFT")
            shift.Include(ssShift);
        else if (modifier == "CTRL" || modifier == "CONTROL")
            shift.Include(ssCtrl);
        else if (modifier == "ALT")
            shift.Include(ssAlt);
        else
            return false;
        rest.erase(0, plus + 1);
    }
    // "#112" gives key 112; numbers from 1 to 254 are taken. A lone "#" is no number and is looked
    // up as a key name.
    if (rest.size() > 1 && rest[0] == '#') {
        Integer code = 0;
        if (!ParseInteger(rest.substr(1), code) || code <= 0 || code > 0xFE)
            return false;
        key = static_cast<Word>(code);
        return true;
    }
    if (const auto alias = KeyAliases().find(Upper(rest)); alias != KeyAliases().end())
        rest = alias->second;
    const TShortCut shortCut = TextToShortCut(rest);
    // The modifiers are already in shift, so what remains must fit the low byte, where a shortcut
    // keeps its key.
    if (shortCut == scNone || (shortCut & ~0xFF) != 0)
        return false;
    key = static_cast<Word>(shortCut & 0xFF);
    return true;
}

Integer ParseModalResult(const std::string& text)
{
    // Counting starts at 1 to leave out "none". Names are tried before numbers, so "Cancel" and
    // "2" both give 2, and a number without a name, such as 100, is taken as it is.
    for (Integer i = 1; i < static_cast<Integer>(std::size(kModalResultNames)); ++i)
        if (Upper(text) == Upper(kModalResultNames[i]))
            return i;
    Integer number = 0;
    return ParseInteger(text, number) && number > 0 ? number : -1;
}

AnsiString ModalResultName(Integer result)
{
    if (result >= 0 && result < static_cast<Integer>(std::size(kModalResultNames)))
        return kModalResultNames[result];
    return IntToStr(result);
}

TScript ParseScript(const std::string& text, const std::string& name)
{
    TScript script;
    script.Name = name;
    std::istringstream lines(text);
    Integer number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++number;
        const std::string source = Trimmed(line);
        // "#" opens a comment only as the first character of the trimmed line; later it belongs to
        // a word, as in "key #112".
        if (source.empty() || source[0] == '#')
            continue;
        std::string problem;
        std::vector<std::string> words = SplitWords(source, problem);
        TScriptStep step;
        step.Line = number;
        step.Source = source;
        // After a problem SplitWords returns no words, and ParseStep would read the front of an
        // empty list.
        if (problem.empty())
            problem = ParseStep(std::move(words), step);
        if (!problem.empty())
            throw EScriptError(name + ":" + std::to_string(number) + ": " + problem);
        script.Steps.push_back(std::move(step));
    }
    return script;
}

TScript LoadScript(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        throw EScriptError(fileName + ": cannot read the script");
    std::ostringstream text;
    // An empty file sets only the fail bit of the text stream; str() then gives "", which makes a
    // script without steps.
    text << file.rdbuf();
    return ParseScript(text.str(), fileName);
}
