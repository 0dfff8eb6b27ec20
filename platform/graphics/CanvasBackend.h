// The surface a canvas draws on. A backend receives each drawing call in device pixels together with the
// device context's state (pen, brush, font, colours, clip region) and carries it out: the recording backend
// keeps a display list, the bitmap backend sets pixels in memory; a Cairo/Pango backend for windows and PNG
// snapshots plugs in the same way and may replace the simple text metrics with real ones.
#pragma once

#include "platform/graphics/DrawState.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/WinGDI.h"
#include "platform/rtl/Types.h"

#include <string_view>
#include <vector>

class TPixelBuffer;

// How a transfer treats source pixels of the key colour.
enum class TKeyMode { None, Skip, Brush };

// A bitmap transfer onto this surface.
struct TBlit {
    TRect Dest;                          // device pixels here; a size other than Source's stretches
    TRect Source;                        // pixels of the source
    const TPixelBuffer* Pixels = nullptr;  // null when the source surface keeps no pixels
    Cardinal SourceBkColor = 0xFFFFFF;   // the source context's background colour (colour-to-monochrome copies)
    Cardinal Rop = SRCCOPY;
    TKeyMode Key = TKeyMode::None;       // Skip: key pixels leave the destination; Brush: they take the brush
    Cardinal KeyColor = 0;
    const TPixelBuffer* Mask = nullptr;  // white mask pixels leave the destination (image lists)
    AnsiString SourceName;               // what the source was (a resource or image-list entry), for the record
};

// Whether a transfer reads its source: the raster operation uses it, or a colour key or mask picks pixels.
bool BlitReadsSource(const TBlit& blit);

// What a transfer does at a pixel whose source pixel is (sx, sy), a pixel of blit.Pixels: leaves it (masked out
// or a skipped key), gives it the brush (a key under TKeyMode::Brush), or combines the source, which comes back
// in source converted between colour and monochrome as the system converts it.
enum class TBlitPixel { Leave, Brush, Combine };
TBlitPixel ReadBlitSource(const TBlit& blit, const TDrawState& state, bool toMono, Integer sx, Integer sy,
                          Cardinal& source);

// Text at a point, clipped to Rect with ETO_CLIPPED, on a background filling Rect with ETO_OPAQUE.
struct TTextOutput {
    TTextRun Run;
    Cardinal Options = 0;
    TRect Rect;
};

class TCanvasBackend {
public:
    virtual ~TCanvasBackend() = default;

    // Surface size in device pixels; empty when unknown (a recording without a size).
    virtual TSize Size() const = 0;
    // The pixels behind the surface when it keeps them (bitmaps).
    virtual const TPixelBuffer* Pixels() const { return nullptr; }

    // Text metrics; the simple documented ones unless a backend has real fonts.
    virtual TFontMetrics Metrics(const TFontSpec& font) const;
    virtual Integer TextWidth(const TFontSpec& font, std::string_view text) const;

    // Pen lines through the points; the last point itself is not drawn.
    virtual void Polyline(const TDrawState& state, const std::vector<TPoint>& points) = 0;
    // Brush-filled (alternate rule) and pen-outlined.
    virtual void Polygon(const TDrawState& state, const std::vector<TPoint>& points) = 0;
    virtual void Rectangle(const TDrawState& state, const TRect& rect) = 0;
    virtual void Ellipse(const TDrawState& state, const TRect& rect) = 0;
    virtual void FillRect(const TDrawState& state, const TRect& rect, const TBrushSpec& brush) = 0;
    virtual void FrameRect(const TDrawState& state, const TRect& rect, const TBrushSpec& brush) = 0;
    virtual void InvertRect(const TDrawState& state, const TRect& rect) = 0;
    // A dotted frame drawn by inversion.
    virtual void FocusRect(const TDrawState& state, const TRect& rect) = 0;
    virtual void TextOut(const TDrawState& state, const TTextOutput& text) = 0;
    virtual void SetPixel(const TDrawState& state, TPoint point, Cardinal rgb) = 0;
    // CLR_INVALID where the surface keeps no pixel.
    virtual Cardinal GetPixel(TPoint point) const = 0;
    virtual void Blit(const TDrawState& state, const TBlit& blit) = 0;
    virtual void PatBlt(const TDrawState& state, const TRect& rect, Cardinal rop) = 0;

    // Three-dimensional edges and frame controls (buttons, check boxes, scroll arrows), drawn from the
    // primitives above unless a backend records or renders them itself.
    virtual void DrawEdge(const TDrawState& state, const TRect& rect, Cardinal edge, Cardinal flags);
    virtual void DrawFrameControl(const TDrawState& state, const TRect& rect, Cardinal type, Cardinal flags);
};
