#include "controls/ControlImages.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ModuleImages.h"

// The check-box pictures: a sunken 13 x 13 box on an olive ground, which is the transparent colour (the
// bottom-left pixel). Sixteen colours, of which the boxes use five.
YR_MODULE_IMAGE(CHECKED, R"(
        19 14 16
        o 808000
        k 000000
        m 800000
        e 008000
        n 000080
        p 800080
        t 008080
        l C0C0C0
        g 808080
        r FF0000
        i 00FF00
        y FFFF00
        b 0000FF
        f FF00FF
        a 00FFFF
        w FFFFFF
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

YR_MODULE_IMAGE(UNCHECKED, R"(
        19 14 16
        o 808000
        k 000000
        m 800000
        e 008000
        n 000080
        p 800080
        t 008080
        l C0C0C0
        g 808080
        r FF0000
        i 00FF00
        y FFFF00
        b 0000FF
        f FF00FF
        a 00FFFF
        w FFFFFF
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

YR_MODULE_IMAGE(GRAYED, R"(
        19 14 16
        o 808000
        k 000000
        m 800000
        e 008000
        n 000080
        p 800080
        t 008080
        l C0C0C0
        g 808080
        r FF0000
        i 00FF00
        y FFFF00
        b 0000FF
        f FF00FF
        a 00FFFF
        w FFFFFF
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
