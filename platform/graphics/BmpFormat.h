// The Windows bitmap file format, as bitmaps are stored in files and component streams: read with 1, 4, 8, 24
// or 32 bits per pixel (uncompressed), written with 24 bits, or 1 bit for a monochrome bitmap.
#pragma once

#include "platform/graphics/PixelBuffer.h"

class TStream;

// Reads one bitmap file image from the stream's position and leaves the position after it. A damaged or
// unsupported image raises EInvalidGraphic and leaves pixels unchanged. Answers the bits per pixel.
Cardinal ReadBmp(TStream* stream, TPixelBuffer& pixels);
void WriteBmp(TStream* stream, const TPixelBuffer& pixels);
