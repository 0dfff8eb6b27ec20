/*
 * Keeps a set of small pictures as text inside the program and hands them out by name. A map gives
 * its width, height and number of colours, then one letter and RGB value per colour, then one row
 * of letters per pixel row. The 49 x 48 maps reach a caller's bitmap through LoadStampBitmap, one
 * at a time. The 18 x 18 maps are appended to an image list by AddDocumentToolGlyphs, where
 * position matters more than name, because the list is addressed by index. The two paths share no
 * state; they are tied to the maps only by the spelling of the names.
 */
#include "framework/forms/DoubleImages.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImgList.h"
#include "platform/graphics/ModuleImages.h"

// Red for confirmed, dark grey for voided, orange for not good: a double ring with a tick, a cross or a bar, and
// a framed word for the English user interface.
YR_MODULE_IMAGE(CONFIRM, R"(
        49 48 4
        w FFFFFF
        r D00000
        k 404040
        o E07000
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwrrrrrrrrrwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwrrrrrrrrrrrrrrrrrwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwrrrrrrrrrrrrrrrrrrrrrwwwwwwwwwwwwww
        wwwwwwwwwwwwrrrrrrwwwwwwwwwwwwwrrrrrrwwwwwwwwwwww
        wwwwwwwwwwwrrrrrwwwwwwwwwwwwwwwwwrrrrrwwwwwwwwwww
        wwwwwwwwwwrrrrwwwwwwwrrrrrrrwwwwwwwrrrrwwwwwwwwww
        wwwwwwwwrrrrwwwwwwrrrrrrrrrrrrrwwwwwwrrrrwwwwwwww
        wwwwwwwwrrrwwwwwrrrwwwwwwwwwwwrrrwwwwwrrrwwwwwwww
        wwwwwwwrrrwwwwrrrwwwwwwwwwwwwwwwrrrwwwwrrrwwwwwww
        wwwwwwrrrwwwwrrwwwwwwwwwwwwwwwwwwwrrwwwwrrrwwwwww
        wwwwwrrrwwwwrrwwwwwwwwwwwwwwwwwwwwwrrwwwwrrrwwwww
        wwwwwrrrwwwrrwwwwwwwwwwwwwwwwwwwwwwwrrwwwrrrwwwww
        wwwwrrrwwwrrwwwwwwwwwwwwwwwwwwwwwwrwwrrwwwrrrwwww
        wwwwrrwwwrrwwwwwwwwwwwwwwwwwwwwwrrrrwwrrwwwrrwwww
        wwwrrrwwwrwwwwwwwwwwwwwwwwwwwwwwrrrrrwwrwwwrrrwww
        wwwrrwwwrrwwwwwwwwwwwwwwwwwwwwwrrrrrwwwrrwwwrrwww
        wwrrrwwwrwwwwwwwwwwwwwwwwwwwwwrrrrrrwwwwrwwwrrrww
        wwrrrwwwrwwwwwwwwwwwwwwwwwwwwrrrrrrwwwwwrwwwrrrww
        wwrrrwwrrwwwwwwwwwwwwwwwwwwwrrrrrrwwwwwwrrwwrrrww
        wwrrwwwrwwwwwwwwwwwwwwwwwwwrrrrrrwwwwwwwwrwwwrrww
        wwrrwwwrwwwwwwwwwwwwwwwwwwrrrrrrwwwwwwwwwrwwwrrww
        wwrrwwwrwwwwwrwwwwwwwwwwwrrrrrrwwwwwwwwwwrwwwrrww
        wwrrwwwrwwwwrrrrwwwwwwwwwrrrrrwwwwwwwwwwwrwwwrrww
        wwrrwwwrwwwrrrrrrwwwwwwwrrrrrrwwwwwwwwwwwrwwwrrww
        wwrrwwwrwwwwrrrrrrwwwwwrrrrrrwwwwwwwwwwwwrwwwrrww
        wwrrwwwrwwwwrrrrrrrwwwrrrrrrwwwwwwwwwwwwwrwwwrrww
        wwrrwwwrwwwwwrrrrrrrwrrrrrrwwwwwwwwwwwwwwrwwwrrww
        wwrrrwwrrwwwwwrrrrrrrrrrrrwwwwwwwwwwwwwwrrwwrrrww
        wwrrrwwwrwwwwwwrrrrrrrrrrwwwwwwwwwwwwwwwrwwwrrrww
        wwrrrwwwrwwwwwwwrrrrrrrrwwwwwwwwwwwwwwwwrwwwrrrww
        wwwrrwwwrrwwwwwwwrrrrrrwwwwwwwwwwwwwwwwrrwwwrrwww
        wwwrrrwwwrwwwwwwwwrrrrrwwwwwwwwwwwwwwwwrwwwrrrwww
        wwwwrrwwwrrwwwwwwwwwrwwwwwwwwwwwwwwwwwrrwwwrrwwww
        wwwwrrrwwwrrwwwwwwwwwwwwwwwwwwwwwwwwwrrwwwrrrwwww
        wwwwwrrrwwwrrwwwwwwwwwwwwwwwwwwwwwwwrrwwwrrrwwwww
        wwwwwrrrwwwwrrwwwwwwwwwwwwwwwwwwwwwrrwwwwrrrwwwww
        wwwwwwrrrwwwwrrwwwwwwwwwwwwwwwwwwwrrwwwwrrrwwwwww
        wwwwwwwrrrwwwwrrrwwwwwwwwwwwwwwwrrrwwwwrrrwwwwwww
        wwwwwwwwrrrwwwwwrrrwwwwwwwwwwwrrrwwwwwrrrwwwwwwww
        wwwwwwwwrrrrwwwwwwrrrrrrrrrrrrrwwwwwwrrrrwwwwwwww
        wwwwwwwwwwrrrrwwwwwwwrrrrrrrwwwwwwwrrrrwwwwwwwwww
        wwwwwwwwwwwrrrrrwwwwwwwwwwwwwwwwwrrrrrwwwwwwwwwww
        wwwwwwwwwwwwrrrrrrwwwwwwwwwwwwwrrrrrrwwwwwwwwwwww
        wwwwwwwwwwwwwwrrrrrrrrrrrrrrrrrrrrrwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwrrrrrrrrrrrrrrrrrwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwrrrrrrrrrwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
)");

// Repeats the double ring of CONFIRM pixel for pixel, with k in place of r, so exchanging one
// stamp for the other does not move the outline. The cross is centred on the odd width: in its two
// narrowest rows the arms merge into 7 pixels, columns 21 to 27 counted from 0, which leaves 21
// columns on either side. Those are rows 23 and 24, the middle pair of 48. Keep both symmetries
// when redrawing, or the cross will look off centre within the ring.
YR_MODULE_IMAGE(INVALID, R"(
        49 48 4
        w FFFFFF
        r D00000
        k 404040
        o E07000
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwkkkkkkkkkwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwkkkkkkkkkkkkkkkkkwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwkkkkkkkkkkkkkkkkkkkkkwwwwwwwwwwwwww
        wwwwwwwwwwwwkkkkkkwwwwwwwwwwwwwkkkkkkwwwwwwwwwwww
        wwwwwwwwwwwkkkkkwwwwwwwwwwwwwwwwwkkkkkwwwwwwwwwww
        wwwwwwwwwwkkkkwwwwwwwkkkkkkkwwwwwwwkkkkwwwwwwwwww
        wwwwwwwwkkkkwwwwwwkkkkkkkkkkkkkwwwwwwkkkkwwwwwwww
        wwwwwwwwkkkwwwwwkkkwwwwwwwwwwwkkkwwwwwkkkwwwwwwww
        wwwwwwwkkkwwwwkkkwwwwwwwwwwwwwwwkkkwwwwkkkwwwwwww
        wwwwwwkkkwwwwkkwwwwwwwwwwwwwwwwwwwkkwwwwkkkwwwwww
        wwwwwkkkwwwwkkwwwwwwwwwwwwwwwwwwwwwkkwwwwkkkwwwww
        wwwwwkkkwwwkkwwkwwwwwwwwwwwwwwwwwkwwkkwwwkkkwwwww
        wwwwkkkwwwkkwwkkkkwwwwwwwwwwwwwkkkkwwkkwwwkkkwwww
        wwwwkkwwwkkwwkkkkkkwwwwwwwwwwwkkkkkkwwkkwwwkkwwww
        wwwkkkwwwkwwwwkkkkkwwwwwwwwwwwkkkkkwwwwkwwwkkkwww
        wwwkkwwwkkwwwwkkkkkkwwwwwwwwwkkkkkkwwwwkkwwwkkwww
        wwkkkwwwkwwwwwwkkkkkkwwwwwwwkkkkkkwwwwwwkwwwkkkww
        wwkkkwwwkwwwwwwwkkkkkkwwwwwkkkkkkwwwwwwwkwwwkkkww
        wwkkkwwkkwwwwwwwwkkkkkkwwwkkkkkkwwwwwwwwkkwwkkkww
        wwkkwwwkwwwwwwwwwwkkkkkkwkkkkkkwwwwwwwwwwkwwwkkww
        wwkkwwwkwwwwwwwwwwwkkkkkkkkkkkwwwwwwwwwwwkwwwkkww
        wwkkwwwkwwwwwwwwwwwwkkkkkkkkkwwwwwwwwwwwwkwwwkkww
        wwkkwwwkwwwwwwwwwwwwwkkkkkkkwwwwwwwwwwwwwkwwwkkww
        wwkkwwwkwwwwwwwwwwwwwkkkkkkkwwwwwwwwwwwwwkwwwkkww
        wwkkwwwkwwwwwwwwwwwwkkkkkkkkkwwwwwwwwwwwwkwwwkkww
        wwkkwwwkwwwwwwwwwwwkkkkkkkkkkkwwwwwwwwwwwkwwwkkww
        wwkkwwwkwwwwwwwwwwkkkkkkwkkkkkkwwwwwwwwwwkwwwkkww
        wwkkkwwkkwwwwwwwwkkkkkkwwwkkkkkkwwwwwwwwkkwwkkkww
        wwkkkwwwkwwwwwwwkkkkkkwwwwwkkkkkkwwwwwwwkwwwkkkww
        wwkkkwwwkwwwwwwkkkkkkwwwwwwwkkkkkkwwwwwwkwwwkkkww
        wwwkkwwwkkwwwwkkkkkkwwwwwwwwwkkkkkkwwwwkkwwwkkwww
        wwwkkkwwwkwwwwkkkkkwwwwwwwwwwwkkkkkwwwwkwwwkkkwww
        wwwwkkwwwkkwwkkkkkkwwwwwwwwwwwkkkkkkwwkkwwwkkwwww
        wwwwkkkwwwkkwwkkkkwwwwwwwwwwwwwkkkkwwkkwwwkkkwwww
        wwwwwkkkwwwkkwwkwwwwwwwwwwwwwwwwwkwwkkwwwkkkwwwww
        wwwwwkkkwwwwkkwwwwwwwwwwwwwwwwwwwwwkkwwwwkkkwwwww
        wwwwwwkkkwwwwkkwwwwwwwwwwwwwwwwwwwkkwwwwkkkwwwwww
        wwwwwwwkkkwwwwkkkwwwwwwwwwwwwwwwkkkwwwwkkkwwwwwww
        wwwwwwwwkkkwwwwwkkkwwwwwwwwwwwkkkwwwwwkkkwwwwwwww
        wwwwwwwwkkkkwwwwwwkkkkkkkkkkkkkwwwwwwkkkkwwwwwwww
        wwwwwwwwwwkkkkwwwwwwwkkkkkkkwwwwwwwkkkkwwwwwwwwww
        wwwwwwwwwwwkkkkkwwwwwwwwwwwwwwwwwkkkkkwwwwwwwwwww
        wwwwwwwwwwwwkkkkkkwwwwwwwwwwwwwkkkkkkwwwwwwwwwwww
        wwwwwwwwwwwwwwkkkkkkkkkkkkkkkkkkkkkwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwkkkkkkkkkkkkkkkkkwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwkkkkkkkkkwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
)");

// Same ring again, drawn with the letter o. The bar fills rows 21 to 26, counted from 0, leaving
// 21 rows above and 21 below. Its first and last rows are 25 pixels wide and the four between them
// 27, which rounds the ends. The header's 4 counts the palette lines, not the colours used: only w
// and o occur in the rows, but r and k are declared, so adding or removing a palette line means
// changing that number too.
YR_MODULE_IMAGE(NOGOOD, R"(
        49 48 4
        w FFFFFF
        r D00000
        k 404040
        o E07000
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwooooooooowwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwooooooooooooooooowwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwooooooooooooooooooooowwwwwwwwwwwwww
        wwwwwwwwwwwwoooooowwwwwwwwwwwwwoooooowwwwwwwwwwww
        wwwwwwwwwwwooooowwwwwwwwwwwwwwwwwooooowwwwwwwwwww
        wwwwwwwwwwoooowwwwwwwooooooowwwwwwwoooowwwwwwwwww
        wwwwwwwwoooowwwwwwooooooooooooowwwwwwoooowwwwwwww
        wwwwwwwwooowwwwwooowwwwwwwwwwwooowwwwwooowwwwwwww
        wwwwwwwooowwwwooowwwwwwwwwwwwwwwooowwwwooowwwwwww
        wwwwwwooowwwwoowwwwwwwwwwwwwwwwwwwoowwwwooowwwwww
        wwwwwooowwwwoowwwwwwwwwwwwwwwwwwwwwoowwwwooowwwww
        wwwwwooowwwoowwwwwwwwwwwwwwwwwwwwwwwoowwwooowwwww
        wwwwooowwwoowwwwwwwwwwwwwwwwwwwwwwwwwoowwwooowwww
        wwwwoowwwoowwwwwwwwwwwwwwwwwwwwwwwwwwwoowwwoowwww
        wwwooowwwowwwwwwwwwwwwwwwwwwwwwwwwwwwwwowwwooowww
        wwwoowwwoowwwwwwwwwwwwwwwwwwwwwwwwwwwwwoowwwoowww
        wwooowwwowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwowwwoooww
        wwooowwwowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwowwwoooww
        wwooowwoowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoowwoooww
        wwoowwwowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwowwwooww
        wwoowwwowwwwwooooooooooooooooooooooowwwwwowwwooww
        wwoowwwowwwooooooooooooooooooooooooooowwwowwwooww
        wwoowwwowwwooooooooooooooooooooooooooowwwowwwooww
        wwoowwwowwwooooooooooooooooooooooooooowwwowwwooww
        wwoowwwowwwooooooooooooooooooooooooooowwwowwwooww
        wwoowwwowwwwwooooooooooooooooooooooowwwwwowwwooww
        wwoowwwowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwowwwooww
        wwooowwoowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoowwoooww
        wwooowwwowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwowwwoooww
        wwooowwwowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwowwwoooww
        wwwoowwwoowwwwwwwwwwwwwwwwwwwwwwwwwwwwwoowwwoowww
        wwwooowwwowwwwwwwwwwwwwwwwwwwwwwwwwwwwwowwwooowww
        wwwwoowwwoowwwwwwwwwwwwwwwwwwwwwwwwwwwoowwwoowwww
        wwwwooowwwoowwwwwwwwwwwwwwwwwwwwwwwwwoowwwooowwww
        wwwwwooowwwoowwwwwwwwwwwwwwwwwwwwwwwoowwwooowwwww
        wwwwwooowwwwoowwwwwwwwwwwwwwwwwwwwwoowwwwooowwwww
        wwwwwwooowwwwoowwwwwwwwwwwwwwwwwwwoowwwwooowwwwww
        wwwwwwwooowwwwooowwwwwwwwwwwwwwwooowwwwooowwwwwww
        wwwwwwwwooowwwwwooowwwwwwwwwwwooowwwwwooowwwwwwww
        wwwwwwwwoooowwwwwwooooooooooooowwwwwwoooowwwwwwww
        wwwwwwwwwwoooowwwwwwwooooooowwwwwwwoooowwwwwwwwww
        wwwwwwwwwwwooooowwwwwwwwwwwwwwwwwooooowwwwwwwwwww
        wwwwwwwwwwwwoooooowwwwwwwwwwwwwoooooowwwwwwwwwwww
        wwwwwwwwwwwwwwooooooooooooooooooooowwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwooooooooooooooooowwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwooooooooowwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
)");

// Draws the letters OK in a frame two pixels thick that covers columns 1 to 47 and rows 8 to 39,
// so 8 white rows remain above and below. The letters are built from 2 x 2 blocks on a grid of 5
// by 7 cells: 5 cells give 10 columns, 7 cells give 14 rows, and every letter row therefore
// appears twice in succession. They occupy rows 10 to 23, directly under the frame; rows 24 to 37
// inside it are blank. An edit to one row of a pair needs the same edit in its twin.
YR_MODULE_IMAGE(CONFIRM_ENG, R"(
        49 48 4
        w FFFFFF
        r D00000
        k 404040
        o E07000
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrw
        wrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrw
        wrrwwwwwwwwwwwwrrrrrrwwwwrrwwwwwwrrwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwrrrrrrwwwwrrwwwwwwrrwwwwwwwwwwwrrw
        wrrwwwwwwwwwwrrwwwwwwrrwwrrwwwwrrwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwrrwwwwwwrrwwrrwwwwrrwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwrrwwwwwwrrwwrrwwrrwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwrrwwwwwwrrwwrrwwrrwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwrrwwwwwwrrwwrrrrwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwrrwwwwwwrrwwrrrrwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwrrwwwwwwrrwwrrwwrrwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwrrwwwwwwrrwwrrwwrrwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwrrwwwwwwrrwwrrwwwwrrwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwrrwwwwwwrrwwrrwwwwrrwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwrrrrrrwwwwrrwwwwwwrrwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwrrrrrrwwwwrrwwwwwwrrwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrw
        wrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrw
        wrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrw
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
)");

// Unlike the other two framed words, this one has letters in single rows, 7 high in rows 16 to 22,
// and a diagonal stroke across the whole frame. The stroke goes from column 44 in row 10 down to
// column 4 in row 37, which is 40 columns in 27 steps, or about one and a half columns per row.
// Letters and stroke use the same k, so where they cross they merge and the map no longer tells
// them apart; moving the word means redrawing the stroke around it.
YR_MODULE_IMAGE(INVALID_ENG, R"(
        49 48 4
        w FFFFFF
        r D00000
        k 404040
        o E07000
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkw
        wkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkw
        wkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkwkkw
        wkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkkkkw
        wkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkkkwkkw
        wkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkkkwwwkkw
        wkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkkkwwwwkkw
        wkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkkkwwwwwwkkw
        wkkwwwwwwwwwwkwwwkwwkkkwwwkkkwwkkkkkkkwwwwwwwwkkw
        wkkwwwwwwwwwwkwwwkwkwwwkwwwkwwwkwkkkkwwwwwwwwwkkw
        wkkwwwwwwwwwwkwwwkwkwwwkwwwkwwwkkkkkwwwwwwwwwwkkw
        wkkwwwwwwwwwwkwwwkwkwwwkwwwkwwkkkkwkwwwwwwwwwwkkw
        wkkwwwwwwwwwwkwwwkwkwwwkwwwkkkkkwwwkwwwwwwwwwwkkw
        wkkwwwwwwwwwwwkwkwwkwwwkwwwkkkwkwwwkwwwwwwwwwwkkw
        wkkwwwwwwwwwwwwkwwwwkkkwwkkkkwwkkkkwwwwwwwwwwwkkw
        wkkwwwwwwwwwwwwwwwwwwwwkkkkwwwwwwwwwwwwwwwwwwwkkw
        wkkwwwwwwwwwwwwwwwwwwwkkkkwwwwwwwwwwwwwwwwwwwwkkw
        wkkwwwwwwwwwwwwwwwwwkkkkwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkwwwwwwwwwwwwwwwwkkkwwwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkwwwwwwwwwwwwwwkkkkwwwwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkwwwwwwwwwwwwkkkkwwwwwwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkwwwwwwwwwwwkkkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkwwwwwwwwwkkkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkwwwwwwwwkkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkwwwwwwkkkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkwwwwkkkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkwwwkkkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkwkkkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkkkkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkwkwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwkkw
        wkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkw
        wkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkw
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
)");

// Uses the frame and the 2 x 2 block lettering of CONFIRM_ENG, so the two are interchangeable in
// size and position. N covers columns 13 to 22 and G columns 25 to 34, with one cell, two pixels,
// between them. That leaves 10 white columns to the left of the word and 11 to the right inside
// the frame, since 22 columns cannot be centred exactly in 43.
YR_MODULE_IMAGE(NOGOOD_ENG, R"(
        49 48 4
        w FFFFFF
        r D00000
        k 404040
        o E07000
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wooooooooooooooooooooooooooooooooooooooooooooooow
        wooooooooooooooooooooooooooooooooooooooooooooooow
        woowwwwwwwwwwoowwwwwwoowwwwoooooowwwwwwwwwwwwwoow
        woowwwwwwwwwwoowwwwwwoowwwwoooooowwwwwwwwwwwwwoow
        woowwwwwwwwwwoooowwwwoowwoowwwwwwoowwwwwwwwwwwoow
        woowwwwwwwwwwoooowwwwoowwoowwwwwwoowwwwwwwwwwwoow
        woowwwwwwwwwwoowwoowwoowwoowwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwoowwoowwoowwoowwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwoowwwwoooowwoowwoooooowwwwwwwwwwwoow
        woowwwwwwwwwwoowwwwoooowwoowwoooooowwwwwwwwwwwoow
        woowwwwwwwwwwoowwwwwwoowwoowwwwwwoowwwwwwwwwwwoow
        woowwwwwwwwwwoowwwwwwoowwoowwwwwwoowwwwwwwwwwwoow
        woowwwwwwwwwwoowwwwwwoowwoowwwwwwoowwwwwwwwwwwoow
        woowwwwwwwwwwoowwwwwwoowwoowwwwwwoowwwwwwwwwwwoow
        woowwwwwwwwwwoowwwwwwoowwwwoooooooowwwwwwwwwwwoow
        woowwwwwwwwwwoowwwwwwoowwwwoooooooowwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        woowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwoow
        wooooooooooooooooooooooooooooooooooooooooooooooow
        wooooooooooooooooooooooooooooooooooooooooooooooow
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
        wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
)");

// The document level's tool glyphs, ImageList1 images 12 to 19 (18 x 18, the magenta pixels transparent):
// confirm, unconfirm, void, flow, attachments, attachments present, sign-off, sign-off separator.
YR_MODULE_IMAGE(DOUBLECF_CONFIRM, R"(
    18 18 2
    . FF00FF
    g 008000
    ..................
    ..................
    ..................
    ..................
    ..............gg..
    .............gg...
    ............gg....
    ............gg....
    ...........gg.....
    ...gg.....gg......
    ...ggg...gg.......
    ....ggg..gg.......
    .....ggggg........
    ......ggg.........
    .......g..........
    ..................
    ..................
    ..................
)");

// A grey tick with a red cross over its lower right. The tick is not a recoloured copy of the one
// in DOUBLECF_CONFIRM: it takes 10 rows instead of 11 and starts one row higher and one column
// further left, which frees rows 10 to 17 on the right for the cross. The second ink is why the
// header says 3 colours here and 2 there.
YR_MODULE_IMAGE(DOUBLECF_UNCONFIRM, R"(
    18 18 3
    . FF00FF
    s 808080
    r D00000
    ..................
    ..................
    ..................
    ...........ss.....
    ..........ss......
    ..........ss......
    .........ss.......
    ........ss........
    ..ss...ss.........
    ..sss.ss..........
    ...sssss.rr....rr.
    ....sss..rrr..rr..
    .....s....rrrrr...
    ...........rrr....
    ...........rrrr...
    ..........rr.rrr..
    .........rr...rrr.
    .........r.....r..
)");

// The prefix matters, because plain INVALID is already the name of the large stamp, and the two
// pictures differ: this is a red ring with a slash, the stamp a dark grey double ring with a
// cross. The ring measures 15 x 15 and lies in rows and columns 1 to 15, leaving one transparent
// pixel at the top and left and two at the bottom and right.
YR_MODULE_IMAGE(DOUBLECF_INVALID, R"(
    18 18 2
    . FF00FF
    r D00000
    ..................
    .....rrrrrrr......
    ....rrrrrrrrr.....
    ...rrrr...rrrr....
    ..rrr.......rrr...
    .rrr.......rrrrr..
    .rrr......rr.rrr..
    .rr......rr...rr..
    .rr.....rr....rr..
    .rr....rr.....rr..
    .rrr..rr.....rrr..
    .rrr.rr......rrr..
    ..rrrr......rrr...
    ...rrrr...rrrr....
    ....rrrrrrrrr.....
    .....rrrrrrr......
    ..................
    ..................
)");

// Two blue boxes side by side, joined by a short line, each with a line leading down to a third
// box. The lines move inward one column per row from row 10 and end in row 12 on the upper corners
// of the lower box. Those two corner pixels are therefore k and not b, although they belong to the
// outline of the box.
YR_MODULE_IMAGE(DOUBLECF_FLOW, R"(
    18 18 3
    . FF00FF
    b 0000A0
    k 404040
    ..................
    ..................
    .bbbbbb....bbbbbb.
    .b....b....b....b.
    .b....bkkkkb....b.
    .bbbbbb....bbbbbb.
    ...k..........k...
    ...k..........k...
    ...k..........k...
    ...k..........k...
    ....k........k....
    .....k......k.....
    ......kbbbbk......
    ......b....b......
    ......b....b......
    ......bbbbbb......
    ..................
    ..................
)");

// A paper clip in one ink, kept to columns 6 to 12. The space to its right stays transparent, and
// DOUBLECF_ATTACHED uses it for its marker, so a change to the clip that reaches column 13 in the
// lower rows would collide with that picture.
YR_MODULE_IMAGE(DOUBLECF_ATTACH, R"(
    18 18 2
    . FF00FF
    k 404040
    ..................
    .......kkkkk......
    .......k....k.....
    ......k.....k.....
    ......k.k...k.....
    ......k.k.k.k.....
    ......k.k.k.k.....
    ......k.k.k.k.....
    ......k.k.k.k.....
    ......k.k.k.k.....
    ......k.k.k.k.....
    ......k.k.k.k.....
    ......k..kk.k.....
    ......k...k.k.....
    .......k...k......
    ........kkk.......
    ..................
    ..................
)");

// The clip has the same pixels as in DOUBLECF_ATTACH, plus a 4 x 4 red square in rows and columns
// 13 to 16. Because nothing else differs, switching between the two images makes only the square
// appear or vanish. Any change to the clip has to be made in both maps, or it will seem to jump
// when they are switched.
YR_MODULE_IMAGE(DOUBLECF_ATTACHED, R"(
    18 18 3
    . FF00FF
    k 404040
    r D00000
    ..................
    .......kkkkk......
    .......k....k.....
    ......k.....k.....
    ......k.k...k.....
    ......k.k.k.k.....
    ......k.k.k.k.....
    ......k.k.k.k.....
    ......k.k.k.k.....
    ......k.k.k.k.....
    ......k.k.k.k.....
    ......k.k.k.k.....
    ......k..kk.k.....
    ......k...k.krrrr.
    .......k...k.rrrr.
    ........kkk..rrrr.
    .............rrrr.
    ..................
)");

// A pen stroke above a signature line. The stroke is two pixels wide and shifts one column to the
// left per row, from column 13 in row 3 to column 4 in row 12; the dark pixels below it form the
// tip. Row 15 is left empty so that the tip does not run into the 14 pixel line in row 16.
YR_MODULE_IMAGE(DOUBLECF_SIGNOFF, R"(
    18 18 3
    . FF00FF
    b 0000A0
    k 404040
    ..................
    ..................
    ..................
    .............bb...
    ............bb....
    ...........bb.....
    ..........bb......
    .........bb.......
    ........bb........
    .......bb.........
    ......bb..........
    .....bb...........
    ....bb............
    ...kb.............
    ...k..............
    ..................
    ..kkkkkkkkkkkkkk..
    ..................
)");

// A single grey column, 14 pixels high, in column 8. It is a full 18 x 18 picture like the other
// glyphs and takes up an index of its own, the last one in the series.
YR_MODULE_IMAGE(DOUBLECF_SEPARATOR, R"(
    18 18 2
    . FF00FF
    s 808080
    ..................
    ..................
    ........s.........
    ........s.........
    ........s.........
    ........s.........
    ........s.........
    ........s.........
    ........s.........
    ........s.........
    ........s.........
    ........s.........
    ........s.........
    ........s.........
    ........s.........
    ........s.........
    ..................
    ..................
)");

// Fills a bitmap that the caller owns; the pointer is used directly, so it must refer to an
// existing object. The choice between a symbol and its framed word is the caller's: CONFIRM gives
// the ring with the tick, CONFIRM_ENG the word, and nothing here looks at the language of the user
// interface.
void LoadStampBitmap(TBitmap* bitmap, const AnsiString& name)
{
    // The name is passed on unchanged, with no prefix or suffix added, so it has to be spelled
    // exactly like the first argument of the YR_MODULE_IMAGE entry.
    bitmap->LoadFromResourceName(HInstance(), name);
}

// Appends the eight glyphs behind whatever the list already holds. They get indexes 12 to 19 only
// if exactly 12 images are present at the time of the call, so the earlier images must be added
// first. The function neither checks the count nor clears anything: a second call on the same list
// would append the set again, from 20 to 27. The list should be set up for 18 x 18 images
// beforehand, since the size is not set here.
void AddDocumentToolGlyphs(TImageList* list)
{
    // The order of this array determines the indexes. With 12 images already in the list,
    // DOUBLECF_ATTACHED, at position 5 counted from 0, becomes image 17. Inserting a name in the
    // middle shifts all those after it, and code that uses the numbers would show the wrong glyph;
    // a new glyph belongs at the end. The names are plain strings, so the compiler does not notice
    // a misspelling.
    for (const char* name : {"DOUBLECF_CONFIRM", "DOUBLECF_UNCONFIRM", "DOUBLECF_INVALID", "DOUBLECF_FLOW",
                             "DOUBLECF_ATTACH", "DOUBLECF_ATTACHED", "DOUBLECF_SIGNOFF", "DOUBLECF_SEPARATOR"}) {
        // A new bitmap for each pass, destroyed at the end of the loop body. This works because an
        // image list stores its own copy of the pixels and does not hold on to the bitmap it was
        // given.
        TBitmap picture;
        // Must come before AddMasked, which takes the pixels as they are at that moment.
        picture.LoadFromResourceName(HInstance(), name);
        // clFuchsia is FF00FF, the value the glyph maps assign to the dot, and it turns those
        // pixels transparent. The match is exact: if a map gave its dot a slightly different
        // shade, the background would show up as a coloured square. Map and mask colour must
        // therefore be changed together. The large stamps do not pass through here, and their
        // background is ordinary white.
        list->AddMasked(&picture, clFuchsia);
    }
}
