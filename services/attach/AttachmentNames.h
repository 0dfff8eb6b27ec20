// Names of attached files. A user's file name travels with the file and is shown and written again on the
// client, so it is reduced to one plain file name before anyone keeps it: the folders in front of it are
// dropped (either separator), characters no file name may hold become "_", blanks and dots are trimmed from
// its ends (so no name is hidden, "." or ".."). GB double-byte characters are kept whole, except one whose trail
// byte is "\", which a path would split: it becomes "_" too.
#pragma once

#include "platform/rtl/SysUtils.h"

// The largest file kept, in bytes.
constexpr std::size_t MaxAttachmentSize = 64u << 20;
// The longest name kept, in GB bytes (the column ATTACH.DocName).
constexpr std::size_t MaxAttachmentNameLength = 255;

// The plain file name of Name; empty when nothing usable is left ("", ".", "..", only blanks) or it is longer
// than MaxAttachmentNameLength.
AnsiString SafeAttachmentName(const AnsiString& Name);
