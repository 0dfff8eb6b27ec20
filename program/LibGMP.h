// The formula language of a range line: the parameter list, the translation between the display form (Chinese
// keywords, parameter names) and the stored form (SQL-like keywords, bracketed parameter codes), the builders
// that turn a stored formula into an SQL expression, and the check that has the server evaluate it.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"

#include <vector>

// One line per parameter: code TAB name TAB test value.
class TFormularParameters : public TStringList {
    DECLARE_CLASS(TFormularParameters, TStringList)
public:
    // The first, second or third piece of line Index; empty when the line has fewer pieces.
    AnsiString GetCode(Integer Index) const;
    AnsiString GetName(Integer Index) const;
    AnsiString GetValue(Integer Index) const;
    // First line whose code (name) equals the argument ignoring case; -1 when none. IndexOfName takes the
    // parameter's display name here, not the name of a name=value line.
    Integer IndexOfCode(const AnsiString& Code) const;
    Integer IndexOfName(const AnsiString& Name) const;
    void SetValue(Integer Index, const AnsiString& Value);
};

// Direction > 0: stored form to display form; otherwise display form to stored form. The spacing of the
// result is what records store, so it must not change.
AnsiString TranslateFormula(const AnsiString& Formula, const TFormularParameters& Params, Integer Direction);

// The N-th (from 1) complete standard-deviation call "s(...)" in Text, through its closing parenthesis.
AnsiString FindSigmaCall(const AnsiString& Text, Integer N);
// Every comma at parenthesis depth Depth or deeper replaced by NewSep.
AnsiString ReplaceNestedCommas(const AnsiString& Text, const AnsiString& NewSep, Integer Depth);
// One standard-deviation call as an SQL sub-select over its arguments.
AnsiString SigmaToSQL(const AnsiString& Call);

// Stored formula to an SQL expression with the parameters' values as numbers (0 for a value that is none).
AnsiString BuildNumericSQL(const AnsiString& Formula, const TFormularParameters& Params);
// Stored formula to an SQL expression with the values as quoted texts; a value holding its own parameter's
// code gives an "ERROR: ..." text instead.
AnsiString BuildTextSQL(const AnsiString& Formula, const TFormularParameters& Params);

// True when the stored formula holds only the language's own tokens: numbers, the bracketed codes of Params,
// the keywords and function words, the operators + - * / ( ) < > = and the comma, blanks and line breaks.
// Only such a text may be spliced into the statement the server runs.
bool IsFormulaText(const AnsiString& Formula, const TFormularParameters& Params);

// What the formula check needs of the host link. The form's host link (TBrokers) stands behind it: the
// formula dialog hands the check an adapter over its broker.
class IFormulaCheckHost {
public:
    virtual ~IFormulaCheckHost() = default;
    // The counter gateway ("GETCOUNTER"); unassigned when there is no counter. Failures may raise.
    virtual Variant CallCounter(const AnsiString& ServiceName, const Variant& Params) = 0;
    // The coded message box: kind letter, six-digit code, the text's format arguments.
    virtual void ShowMsg(const AnsiString& Kind, const AnsiString& Code, const std::vector<Variant>& Args) = 0;
};

// The check of a stored formula: test values 100 + 10 x i into Params, the SQL built by ParamType ("3" or "N"
// numeric, else text), evaluated by the counter service "SimpleSQL". A failure shows E/200300; an exception on
// the way fails the check without a message.
bool CheckFormulaOnServer(const AnsiString& Formula, TFormularParameters& Params, const AnsiString& ParamType,
                          IFormulaCheckHost& Host);
