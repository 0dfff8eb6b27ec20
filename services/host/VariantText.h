// Automation values as one line of text for the host's event log: texts in double quotes, numbers and
// Booleans as themselves, arrays in brackets, and the names Unassigned, Null and Object.
#pragma once

#include "platform/rtl/Variants.h"

AnsiString DescribeVariant(const Variant& Value);
