// The colour rules of a program (table ZEBNH, column NH003: "//colormanager/<section>/component" elements with
// "condition" children) turned into SQL: one column per coloured component, named like the component, whose
// value for a record is the colour string of the first condition the record meets ("bkcolor=..;colorx=..;").
#pragma once

#include "platform/rtl/System.h"

#include <vector>

struct TColourRule {
    AnsiString Condition; // an SQL condition over the section's query
    AnsiString Colours;   // "bkcolor=<n>;colorx=<n>;" (items with an empty value left out)
};

struct TColourColumn {
    AnsiString Name;      // the component's name, a plain identifier
    std::vector<TColourRule> Rules;
};

// The enabled components of a section ("head" or "body"). A text that is not well-formed XML gives none;
// components whose name is no plain identifier, conditions that are not one expression and colours that are
// not numbers are left out, so a bad rule never reaches a statement.
std::vector<TColourColumn> ReadColourRules(const AnsiString& xml, const AnsiString& section);

// "CASE WHEN (condition) THEN 'colours' ... ELSE '' END", or "''" for a column without rules.
AnsiString ColourExpression(const TColourColumn& column);

// The text of a SELECT from its first FROM outside parentheses and literals on ("FROM T LEFT JOIN ..."); empty
// when it has none.
AnsiString FromClause(const AnsiString& select);
