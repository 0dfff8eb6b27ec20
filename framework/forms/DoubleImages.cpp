#include "framework/forms/DoubleImages.h"

#include "platform/graphics/Bitmap.h"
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

void LoadStampBitmap(TBitmap* bitmap, const AnsiString& name)
{
    bitmap->LoadFromResourceName(HInstance(), name);
}
