// The grid tools: text into a stream, and a stream to and from the clipboard in one clipboard format.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/ui/WinUser.h"

// Writes the characters of s, without length or terminator.
void StreamWriteString(TStream* stream, const AnsiString& s);
// The whole stream, from its start, followed by a zero byte, becomes the clipboard's data of format.
bool StreamToClipboard(TStream* stream, UINT format);
// The clipboard's data of format, without its last byte, is written into the stream from position 0; nothing
// when the clipboard holds no such data or cannot be opened.
void ClipboardToStream(TStream* stream, UINT format);
