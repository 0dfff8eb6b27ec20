// The controls library's own pictures: "CHECKED", "UNCHECKED" and "GRAYED" (19 x 14, 16 colours), the three
// states of the bitmap check boxes and of the data grid's check-box cells.
#pragma once

#include "platform/rtl/System.h"

class TBitmap;

// Fills bitmap with the picture of that name; an unknown name raises EResNotFound. Loading through this
// function also keeps the pictures linked into every program that uses them.
void LoadControlBitmap(TBitmap* bitmap, const AnsiString& name);
