#include "controls/ControlImages.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ModuleImages.h"

// The check-box pictures: a sunken 13 x 13 box on an olive ground, which is the transparent colour (the
// bottom-left pixel). Sixteen colours, of which the boxes use five.
#define CHECK_BOX_PALETTE \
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

YR_MODULE_IMAGE(CHECKED, CHECK_BOX_PALETTE R"(
        oooggggggggggggwooo
        ooogkkkkkkkkkklwooo
        ooogkwwwwwwwwwlwooo
        ooogkwwwwwwwkwlwooo
        ooogkwwwwwwkkwlwooo
        ooogkwkwwwkkkwlwooo
        ooogkwkkwkkkwwlwooo
        ooogkwkkkkkwwwlwooo
        ooogkwwkkkwwwwlwooo
        ooogkwwwkwwwwwlwooo
        ooogkwwwwwwwwwlwooo
        oooglllllllllllwooo
        ooowwwwwwwwwwwwwooo
        ooooooooooooooooooo
)");

YR_MODULE_IMAGE(UNCHECKED, CHECK_BOX_PALETTE R"(
        oooggggggggggggwooo
        ooogkkkkkkkkkklwooo
        ooogkwwwwwwwwwlwooo
        ooogkwwwwwwwwwlwooo
        ooogkwwwwwwwwwlwooo
        ooogkwwwwwwwwwlwooo
        ooogkwwwwwwwwwlwooo
        ooogkwwwwwwwwwlwooo
        ooogkwwwwwwwwwlwooo
        ooogkwwwwwwwwwlwooo
        ooogkwwwwwwwwwlwooo
        oooglllllllllllwooo
        ooowwwwwwwwwwwwwooo
        ooooooooooooooooooo
)");

YR_MODULE_IMAGE(GRAYED, CHECK_BOX_PALETTE R"(
        oooggggggggggggwooo
        ooogkkkkkkkkkklwooo
        ooogkllllllllllwooo
        ooogklllllllgllwooo
        ooogkllllllggllwooo
        ooogklglllgggllwooo
        ooogklgglggglllwooo
        ooogklgggggllllwooo
        ooogkllggglllllwooo
        ooogklllgllllllwooo
        ooogkllllllllllwooo
        oooglllllllllllwooo
        ooowwwwwwwwwwwwwooo
        ooooooooooooooooooo
)");

void LoadControlBitmap(TBitmap* bitmap, const AnsiString& name)
{
    bitmap->LoadFromResourceName(HInstance(), name);
}
