// The controls library's own pictures: "CHECKED", "UNCHECKED" and "GRAYED" (19 x 14, 16 colours), the three
// states of the bitmap check boxes and of the data grid's check-box cells.
#pragma once

#include "platform/rtl/System.h"

class TBitmap;

// The header and sixteen-colour palette of the 19 x 14 check-box pictures, for YR_MODULE_IMAGE: olive ("o") is
// the transparent ground.
#define CONTROL_CHECK_PALETTE \
    "\n        19 14 16" \
    "\n        o 808000" \
    "\n        k 000000" \
    "\n        m 800000" \
    "\n        e 008000" \
    "\n        n 000080" \
    "\n        p 800080" \
    "\n        t 008080" \
    "\n        l C0C0C0" \
    "\n        g 808080" \
    "\n        r FF0000" \
    "\n        i 00FF00" \
    "\n        y FFFF00" \
    "\n        b 0000FF" \
    "\n        f FF00FF" \
    "\n        a 00FFFF" \
    "\n        w FFFFFF"

// Fills bitmap with the picture of that name; an unknown name raises EResNotFound. Loading through this
// function also keeps the pictures linked into every program that uses them.
void LoadControlBitmap(TBitmap* bitmap, const AnsiString& name);
