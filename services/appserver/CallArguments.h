// Reading the arguments clients pass to the server's calls: texts as wide strings decoded from code page 936,
// zero-based arrays, and yes/no flags in any of the forms a client may send.
#pragma once

#include "platform/rtl/Variants.h"

// A text argument as GB bytes: a wide string is encoded in code page 936, a narrow text passes unchanged,
// Null and Unassigned give "".
AnsiString GbText(const Variant& value);
// Element index (counted from the array's low bound) of a one-dimensional array; Unassigned when the value is
// no such array or has no such element.
Variant ArgElement(const Variant& array, Integer index);
// True for a Boolean true, a non-zero number and the texts "Y", "1", "TRUE" and "YES" (any case).
bool ArgIsYes(const Variant& value);
