// Arithmetic routines of the class library's Math unit: decimal rounding, powers, comparisons.
#pragma once

#include "platform/rtl/System.h"

// Power of ten to round to: -2 rounds to hundredths, 3 to thousands (the class library allows -37..37).
using TRoundToRange = Integer;

// Halves go to the even neighbour, judged on the value's 15 significant decimal digits:
// RoundTo(1.235, -2) = 1.24, RoundTo(1.245, -2) = 1.24, RoundTo(1234567, 3) = 1235000.
Extended RoundTo(Extended value, TRoundToRange digit);
// Halves go away from zero, judged on the value's 15 significant decimal digits: SimpleRoundTo(2.675) = 2.68.
Extended SimpleRoundTo(Extended value, TRoundToRange digit = -2);

// Power(0, 0) = 1. A negative base with a fractional exponent raises EInvalidOp; 0 to a negative power EZeroDivide.
Extended Power(Extended base, Extended exponent);
Extended IntPower(Extended base, Integer exponent);
Extended Log10(Extended value);

Int64 Ceil(Extended value);
Int64 Floor(Extended value);

bool IsNan(Extended value);
bool IsInfinite(Extended value);
// epsilon 0 picks a tolerance from the magnitude of the values, as the class library does.
bool IsZero(Extended value, Extended epsilon = 0);
bool SameValue(Extended a, Extended b, Extended epsilon = 0);
// -1, 0 or 1.
Integer CompareValue(Extended a, Extended b, Extended epsilon = 0);
// -1, 0 or 1.
Integer Sign(Extended value);
