#include "program/LibGMP.h"

#include "foundation/libStrs.h"
#include "platform/rtl/SysUtils.h"

#include <string_view>

namespace {

// The only words translated besides parameters.
struct KeywordPair {
    const char* Display;
    const char* Stored;
};

const KeywordPair kKeywords[] = {
    {"如果", "CASE_WHEN"}, {"则", "THEN"}, {"否则", "ELSE"}, {"否则如果", "WHEN"}, {"如果结束", "END"},
    {"且", "AND"},         {"或", "OR"},   {"LN", "LOG"},    {"LOG", "LOG10"},
};

// A word found here, quoted, gets no blank after it. Matched exactly, case and all.
const char* const kFunctionWords =
    "\"SQRT\",\"LN\",\"LOG\",\"LOG10\",\"s\",\"SIN\",\"COS\",\"TAN\",\"COT\",\"ROUND\",\"FLOOR\",\"CEILING\"";

// The words a stored formula may hold besides numbers and parameter codes.
const char* const kStoredWords[] = {
    "CASE_WHEN", "THEN", "WHEN", "ELSE", "END", "AND",   "OR",    "SQRT",    "LOG",
    "LOG10",     "s",    "SIN",  "COS",  "TAN", "COT",   "ROUND", "FLOOR",   "CEILING",
};

constexpr std::string_view kOperators = "+-*/()<>=,";

// Characters that keep the commas of nested calls apart while the arguments of a call are split.
constexpr std::string_view kProtectionChars = "@#$%^&*!~`?";

const char* const kSigmaHead = "(Select STDEV(DATA) From (";
constexpr std::string_view kUnionTail = " UNION ALL ";
const char* const kFormulaErrorKind = "E";
const char* const kFormulaErrorCode = "200300";
const char* const kSqlErrorAnswer = "SQL ERROR!!";

bool IsOperator(char c) { return c != '\0' && kOperators.find(c) != std::string_view::npos; }

bool IsFunctionWord(const AnsiString& word) { return Pos("\"" + word + "\"", kFunctionWords) > 0; }

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsWordChar(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'; }

bool IsFormulaBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The keyword table's other side for word; empty for any other word.
AnsiString KeywordFor(const AnsiString& word, Integer direction)
{
    for (const KeywordPair& pair : kKeywords) {
        const char* from = direction > 0 ? pair.Stored : pair.Display;
        if (AnsiSameText(word, from))
            return direction > 0 ? pair.Display : pair.Stored;
    }
    return {};
}

AnsiString TranslateWord(const AnsiString& word, const TFormularParameters& params, Integer direction)
{
    AnsiString translated;
    if (direction > 0) {
        if (AnsiPos("[", word) > 0 && AnsiPos("]", word) > 0) {
            const Integer index = params.IndexOfCode(Copy(word, 2, static_cast<Integer>(word.size()) - 2));
            if (index >= 0)
                translated = params.GetName(index);
        }
    } else {
        const Integer index = params.IndexOfName(word);
        if (index >= 0)
            translated = "[" + params.GetCode(index) + "]";
    }
    if (translated.empty())
        translated = KeywordFor(word, direction);
    return translated.empty() ? word : translated;
}

// One input line, trimmed and ended by a blank, appended word by word; the spacing is the stored form's.
void TranslateLine(const AnsiString& line, const TFormularParameters& params, Integer direction, AnsiString& result)
{
    const AnsiString text = Trim(line) + " ";
    AnsiString word;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (i == 0 && !result.empty())
            result = Trim(result) + "\r\n";
        if (!IsOperator(c) && c != ' ') {
            word += c;
            continue;
        }
        if (!word.empty()) {
            result += TranslateWord(word, params, direction);
            if (!IsFunctionWord(word) && next != ')' && next != ',')
                result += ' ';
        }
        if (c != ' ') {
            result += c;
            if (c != '(' && c != ',' && next != '=' && next != '>')
                result += ' ';
        }
        word.clear();
    }
}

// 0-based index of the ")" that closes the "(" at open, or npos when the text ends first.
size_t ClosingParenthesis(const AnsiString& text, size_t open)
{
    Integer depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')' && --depth == 0)
            return i;
    }
    return AnsiString::npos;
}

// The complete call whose "s" stands at s (0-based), or empty when no "(" follows or it is never closed.
AnsiString SigmaCallAt(const AnsiString& text, size_t s)
{
    size_t open = s + 1;
    while (open < text.size() && text[open] == ' ')
        ++open;
    if (open >= text.size() || text[open] != '(')
        return {};
    const size_t close = ClosingParenthesis(text, open);
    if (close == AnsiString::npos)
        return {};
    return text.substr(s, close - s + 1);
}

// CRLF to blanks and CASE_WHEN to the SQL keyword pair: the first step of both builders.
AnsiString PrepareFormula(const AnsiString& formula)
{
    return ReplaceAllStr(ReplaceAllStr(formula, "\r\n", " ", true), "CASE_WHEN", "CASE WHEN", true);
}

// A number as the SQL reads it, whatever the process's decimal separator.
AnsiString SqlNumber(Extended value)
{
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = '.';
    settings.ThousandSeparator = ',';
    return FloatToStr(value, settings);
}

struct TextBuild {
    AnsiString Sql;
    bool Failed = false;
};

TextBuild BuildText(const AnsiString& formula, const TFormularParameters& params)
{
    TextBuild build{PrepareFormula(formula)};
    for (Integer i = 0; i < params.Count(); ++i) {
        const AnsiString key = "[" + params.GetCode(i) + "]";
        const AnsiString value = params.GetValue(i);
        if (AnsiPos(key, value) > 0) {
            build.Sql = "ERROR: " + params.GetName(i) + "'s Value Include the Expression " + key +
                        ". I Can't Translate it!!";
            build.Failed = true;
            return build;
        }
        build.Sql = StringReplace(build.Sql, key, QuotedStr(value), rfReplaceAll);
    }
    return build;
}

bool IsStoredWord(const AnsiString& word)
{
    for (const char* allowed : kStoredWords) {
        if (SameText(word, allowed))
            return true;
    }
    return false;
}

bool IsParameterCode(const TFormularParameters& params, const AnsiString& code)
{
    for (Integer i = 0; i < params.Count(); ++i) {
        if (params.GetCode(i) == code)
            return true;
    }
    return false;
}

// End (0-based, exclusive) of the number starting at from: digits, an optional fraction and exponent.
size_t NumberEnd(const AnsiString& text, size_t from)
{
    size_t i = from;
    const auto digits = [&] {
        while (i < text.size() && IsAsciiDigit(text[i]))
            ++i;
    };
    digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits();
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        size_t exponent = i + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (exponent < text.size() && IsAsciiDigit(text[exponent])) {
            i = exponent;
            digits();
        }
    }
    return i;
}

// The first protection character absent from the arguments, or '\0' when all are there. Bytes are compared, so
// a trail byte equal to a protection character rules it out as well and turning it back cannot touch one.
char ProtectionCharFor(const AnsiString& args)
{
    for (const char c : kProtectionChars) {
        if (args.find(c) == AnsiString::npos)
            return c;
    }
    return '\0';
}

bool IsPassingAnswer(const Variant& answer)
{
    if (VarIsEmptyOrNull(answer))
        return false;
    return VarIsArray(answer) || VarToStr(answer) != kSqlErrorAnswer;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TFormularParameters

AnsiString TFormularParameters::GetCode(Integer Index) const { return GetToken(Strings(Index), "\t", 1); }

AnsiString TFormularParameters::GetName(Integer Index) const { return GetToken(Strings(Index), "\t", 2); }

AnsiString TFormularParameters::GetValue(Integer Index) const { return GetToken(Strings(Index), "\t", 3); }

Integer TFormularParameters::IndexOfCode(const AnsiString& Code) const
{
    for (Integer i = 0; i < Count(); ++i) {
        if (AnsiSameText(GetCode(i), Code))
            return i;
    }
    return -1;
}

Integer TFormularParameters::IndexOfName(const AnsiString& Name) const
{
    for (Integer i = 0; i < Count(); ++i) {
        if (AnsiSameText(GetName(i), Name))
            return i;
    }
    return -1;
}

void TFormularParameters::SetValue(Integer Index, const AnsiString& Value)
{
    SetStrings(Index, GetCode(Index) + "\t" + GetName(Index) + "\t" + Value);
}

// ---------------------------------------------------------------------------------------------------------------
// Translation

AnsiString TranslateFormula(const AnsiString& Formula, const TFormularParameters& Params, Integer Direction)
{
    TStringList lines;
    lines.SetText(Trim(Formula));
    AnsiString result;
    for (Integer i = 0; i < lines.Count(); ++i)
        TranslateLine(lines.Strings(i), Params, Direction, result);
    return Trim(result);
}

// ---------------------------------------------------------------------------------------------------------------
// Standard deviation

AnsiString FindSigmaCall(const AnsiString& Text, Integer N)
{
    Integer found = 0;
    const Integer length = static_cast<Integer>(Text.size());
    // Character by character: the trail byte of a double-byte character may be an "s" too.
    for (Integer i = 1; i <= length; i = NextCharIndex(Text, i)) {
        if (Text[i - 1] != 's')
            continue;
        const AnsiString call = SigmaCallAt(Text, static_cast<size_t>(i - 1));
        if (!call.empty() && ++found == N)
            return call;
    }
    return {};
}

AnsiString ReplaceNestedCommas(const AnsiString& Text, const AnsiString& NewSep, Integer Depth)
{
    AnsiString result;
    Integer depth = 0;
    for (const char c : Text) {
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (c == ',' && depth >= Depth)
            result += NewSep;
        else
            result += c;
    }
    return result;
}

AnsiString SigmaToSQL(const AnsiString& Call)
{
    if (Call.empty())
        return {};
    AnsiString args = Call;
    Delete(args, 1, Pos("(", args));
    args.pop_back();

    const char protection = ProtectionCharFor(args);
    if (protection == '\0')
        return {};
    args = ReplaceNestedCommas(args, AnsiString(1, protection), 1);

    AnsiString sql;
    if (!Trim(args).empty()) {
        sql = kSigmaHead;
        AnsiString rest = args;
        while (!rest.empty()) {
            const AnsiString arg = FetchToken(rest, ",");
            if (!arg.empty())
                sql += "Select " + arg + " DATA" + AnsiString(kUnionTail);
        }
    }
    // Every member ends in the tail, so only the last one's needs dropping.
    if (Pos("UNION ALL", sql) > 0)
        sql.erase(sql.size() - kUnionTail.size());
    sql += ") A)";
    for (char& c : sql) {
        if (c == protection)
            c = ',';
    }
    return sql;
}

// ---------------------------------------------------------------------------------------------------------------
// SQL builders

AnsiString BuildNumericSQL(const AnsiString& Formula, const TFormularParameters& Params)
{
    AnsiString sql = PrepareFormula(Formula);
    for (Integer i = 0; i < Params.Count(); ++i) {
        const Extended value = StrToFloatDef(Params.GetValue(i), 0);
        sql = StringReplace(sql, "[" + Params.GetCode(i) + "]", "(" + SqlNumber(value) + "*1.0)", rfReplaceAll);
    }
    // Each round replaces at least one "s" call and adds no "s", so the rounds are bounded by the text's size.
    for (size_t rounds = sql.size(); rounds > 0; --rounds) {
        const AnsiString call = FindSigmaCall(sql, 1);
        if (call.empty())
            break;
        sql = StringReplace(sql, call, SigmaToSQL(call), rfReplaceAll);
    }
    return sql;
}

AnsiString BuildTextSQL(const AnsiString& Formula, const TFormularParameters& Params)
{
    return BuildText(Formula, Params).Sql;
}

// ---------------------------------------------------------------------------------------------------------------
// The check

bool IsFormulaText(const AnsiString& Formula, const TFormularParameters& Params)
{
    const size_t length = Formula.size();
    size_t i = 0;
    while (i < length) {
        const char c = Formula[i];
        const char next = i + 1 < length ? Formula[i + 1] : '\0';
        if (IsFormulaBlank(c)) {
            ++i;
        } else if (IsOperator(c)) {
            // "--" and "/*" would open a comment in SQL: not a pair of operators there.
            if ((c == '-' && next == '-') || (c == '/' && next == '*'))
                return false;
            ++i;
        } else if (c == '[') {
            const size_t close = Formula.find(']', i + 1);
            if (close == AnsiString::npos || !IsParameterCode(Params, Formula.substr(i + 1, close - i - 1)))
                return false;
            i = close + 1;
        } else if (IsAsciiDigit(c) || (c == '.' && IsAsciiDigit(next))) {
            i = NumberEnd(Formula, i);
            if (i < length && (IsWordChar(Formula[i]) || Formula[i] == '.'))
                return false;
        } else if (IsAsciiLetter(c) || c == '_') {
            const size_t start = i;
            while (i < length && IsWordChar(Formula[i]))
                ++i;
            if (!IsStoredWord(Formula.substr(start, i - start)))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool CheckFormulaOnServer(const AnsiString& Formula, TFormularParameters& Params, const AnsiString& ParamType,
                          IFormulaCheckHost& Host)
{
    try {
        for (Integer i = 0; i < Params.Count(); ++i)
            Params.SetValue(i, IntToStr(100 + 10 * i));

        bool passed = false;
        if (IsFormulaText(Formula, Params)) {
            const bool numeric = ParamType == "3" || ParamType == "N";
            TextBuild build = numeric ? TextBuild{BuildNumericSQL(Formula, Params)} : BuildText(Formula, Params);
            build.Sql = Trim(build.Sql);
            if (build.Sql.empty())
                return true;
            // A builder's error text is no expression: the server would refuse it anyway.
            if (!build.Failed) {
                const Variant statement = VarArrayOf({"SELECT (" + build.Sql + ") AS RESULT ", "RESULT"});
                passed = IsPassingAnswer(Host.CallCounter("SimpleSQL", statement));
            }
        }
        if (passed)
            return true;
        Host.ShowMsg(kFormulaErrorKind, kFormulaErrorCode, {Variant(AnsiString())});
        return false;
    } catch (const std::exception&) {
        return false;
    }
}
