/*
 * Holds three check-box pictures written as text and loads one of them by name into a bitmap. Each
 * picture is the shared size and palette header followed by 14 rows of 19 letters, one palette
 * letter per pixel.
 */
#include "controls/ControlImages.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ModuleImages.h"

// The check-box pictures: a sunken 13 x 13 box on an olive ground, which is the transparent colour (the
// bottom-left pixel). Sixteen colours, of which the boxes use five.
YR_MODULE_IMAGE(CHECKED, CONTROL_CHECK_PALETTE R"(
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

// Frame and ground match CHECKED pixel for pixel, so changing between the two alters only the
// tick.
YR_MODULE_IMAGE(UNCHECKED, CONTROL_CHECK_PALETTE R"(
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

// Same frame and tick shape as CHECKED, with a light grey inside and a mid-grey tick.
YR_MODULE_IMAGE(GRAYED, CONTROL_CHECK_PALETTE R"(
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
    // The lookup runs in the module that HInstance names, so the pictures have to be linked into
    // that module.
    bitmap->LoadFromResourceName(HInstance(), name);
}
