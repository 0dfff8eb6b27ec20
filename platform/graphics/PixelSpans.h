// Which whole pixels a drawing call covers, worked out once so that a surface painting them with its own means
// (Cairo paths, or raster operations on read-back pixels) draws exactly what the in-memory bitmap backend draws:
// lines by Bresenham without their last point, dashes counted along the whole polyline, wide pens as squares
// around each point, polygons by the alternate rule on pixel centres, ellipses by the pixel centres inside them.
#pragma once

#include "platform/graphics/DrawState.h"
#include "platform/rtl/Types.h"

#include <functional>
#include <vector>

// A set of pixels as rectangles; neighbouring runs merge as they are added. Rectangles may overlap (wide pens).
class TPixelSpans {
public:
    bool Empty() const { return m_rects.empty(); }
    const std::vector<TRect>& Rects() const { return m_rects; }
    // The smallest rectangle holding every pixel.
    TRect Bounds() const;
    // Adds the pixels of rect; an empty rect adds nothing.
    void Add(const TRect& rect);
    void AddPixel(Integer x, Integer y) { Add(Rect(x, y, x + 1, y + 1)); }

private:
    std::vector<TRect> m_rects;
};

// A pen's pixels: the dashes in the pen colour and the gaps, which an opaque background fills.
struct TPenPixels {
    TPixelSpans Dashes;
    TPixelSpans Gaps;
};

// A shape's outline in the pen and its inside in the brush.
struct TShapePixels {
    TPixelSpans Outline;
    TPixelSpans Inside;
};

// With a left/top larger than its right/bottom swapped.
TRect NormalizedRect(const TRect& rect);
// A cosmetic pen's on and off lengths; empty for a solid line. Wide pens draw solid whatever their style.
const std::vector<Integer>& PenDashes(const TPenSpec& pen);
// Whether step (counted along the whole polyline) falls on a dash of pattern.
bool DashOn(const std::vector<Integer>& pattern, Integer step);
// Visits the pixels of the Bresenham line from `from` up to `to`; the end point is left out, so joined segments
// meet without a pixel visited twice.
void TraceLine(TPoint from, TPoint to, const std::function<void(Integer, Integer)>& visit);
TPenPixels PolylinePixels(const std::vector<TPoint>& points, const TPenSpec& pen);
TPixelSpans PolygonInterior(const std::vector<TPoint>& points);
// outlined: whether the pen draws the outline; without it the brush fills the outline pixels too.
TShapePixels EllipsePixels(const TRect& rect, bool outlined);
// The band of a wide pen inside rect.
TPixelSpans FrameBand(const TRect& rect, Integer width);
// Every other pixel of the one-pixel frame, each once, so inverting them twice restores the frame.
TPixelSpans FocusDots(const TRect& rect);
// Whether a hatch brush draws its colour at the device pixel (an 8 x 8 pattern fixed to the surface).
bool HatchBit(TBrushStyle style, Integer x, Integer y);
