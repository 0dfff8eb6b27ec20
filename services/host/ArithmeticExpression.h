// The calculator's arithmetic: decimal numbers (digits grouped by "," in threes allowed), + - * /, unary signs,
// parentheses and a postfix "%" (a hundredth), with blanks anywhere between. Nothing else is read, so an
// expression is evaluated here and never handed to a shell or a database.
#pragma once

#include "platform/rtl/SysUtils.h"

// The value of Expression. EConvertError for anything but the arithmetic above, a division by zero, nesting
// deeper than 64 parentheses, more than 1000 characters, or a result that is no finite number.
double EvaluateArithmetic(const AnsiString& Expression);
bool TryEvaluateArithmetic(const AnsiString& Expression, double& Value);
