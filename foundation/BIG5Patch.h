// The BIG5 code-page patch. Texts of the suite stored in BIG5 hold byte pairs that the system's BIG5 code page
// (950) does not define: pairs whose trail byte lies in 0x80-0xA0, and 0xA3C0-0xA3FE. On a BIG5 system the
// patch wraps the process's two conversion services so that these pairs go to fixed wide characters and come
// back unchanged. The unit installs it when the library loads (ANSI code page 950 and the launcher's switch
// "UseKBIG5" not "0") and removes it when the library unloads.
#pragma once

#include "platform/rtl/System.h"

#include <string_view>

// The launcher registry's "UseKBIG5": the patch is off only when it reads "0"; a missing key or value, or
// one that cannot be read, leaves it on. Never raises.
bool IsKBIG5Enabled();
// Puts the wrappers in front of the process's conversion services; installing twice changes nothing.
void InstallBIG5Patch();
// Puts the plain services back.
void RemoveBIG5Patch();
bool IsBIG5PatchInstalled();
// The unit's initialization: installs the patch on a system whose ANSI code page is 950 when the switch is on;
// answers whether it did. The finalization removes an installed patch whatever the switch says by then: no
// wrapper of an unloaded library may stay in front of the services.
bool InitializeBIG5Patch();
void FinalizeBIG5Patch();

// The wrapped services: the plain conversion with the patch's pairs remapped, for code page 950 and for the
// ANSI code page (0) when that is 950; any other code page converts plainly.
WideString PatchedMultiByteToWide(Cardinal codePage, std::string_view text);
AnsiString PatchedWideToMultiByte(Cardinal codePage, std::u16string_view text);
