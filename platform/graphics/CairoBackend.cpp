#include "platform/graphics/CairoBackend.h"

#include "platform/graphics/CairoFonts.h"
#include "platform/graphics/Graphic.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>

// The colour a pen or brush gives each device pixel (none where a hatch or a clear brush leaves it).
struct TPixelInk {
    TBrushStyle Style = bsSolid;  // bsClear: no pixels
    Cardinal Color = 0;
    bool Opaque = false;          // hatch gaps take Back
    Cardinal Back = 0;

    bool At(Integer x, Integer y, Cardinal& rgb) const
    {
        if (Style == bsClear)
            return false;
        if (Style == bsSolid || HatchBit(Style, x, y)) {
            rgb = Color;
            return true;
        }
        if (!Opaque)
            return false;
        rgb = Back;
        return true;
    }
};

namespace {

TPixelInk SolidInk(Cardinal rgb)
{
    return TPixelInk{bsSolid, rgb & 0xFFFFFF, false, 0};
}

TPixelInk BrushInk(const TDrawState& state, const TBrushSpec& brush)
{
    return TPixelInk{brush.Style, ColorToRGB(brush.Color) & 0xFFFFFF, state.BkMode == OPAQUE, state.BkColor & 0xFFFFFF};
}

std::uint32_t Argb(Cardinal rgb)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(rgb)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(rgb)) << 8) | GetBValue(rgb);
}

Cardinal FromArgb(std::uint32_t pixel)
{
    return RGB(static_cast<Byte>(pixel >> 16), static_cast<Byte>(pixel >> 8), static_cast<Byte>(pixel));
}

void SetSourceRgb(cairo_t* cr, Cardinal rgb)
{
    cairo_set_source_rgb(cr, GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0, GetBValue(rgb) / 255.0);
}

// Restricts drawing to the clip region until destroyed.
class TClipScope {
public:
    TClipScope(cairo_t* cr, const TClipRegion& clip) : m_cr(cr)
    {
        cairo_save(cr);
        if (clip.Unlimited())
            return;
        for (const TRect& r : clip.Rects())
            cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
        cairo_clip(cr);
    }
    ~TClipScope() { cairo_restore(m_cr); }
    TClipScope(const TClipScope&) = delete;
    TClipScope& operator=(const TClipScope&) = delete;

private:
    cairo_t* m_cr;
};

void AddSpans(cairo_t* cr, const TPixelSpans& spans)
{
    for (const TRect& r : spans.Rects())
        cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
}

// An image surface; EInvalidGraphic when Cairo cannot make it.
cairo_surface_t* NewImage(cairo_format_t format, Integer width, Integer height)
{
    if (width < 0 || height < 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        Int64{width} * height > kMaxBitmapPixels)
        throw EInvalidGraphic("Invalid surface size " + std::to_string(width) + " x " + std::to_string(height));
    cairo_surface_t* image = cairo_image_surface_create(format, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        throw EInvalidGraphic("Cannot make a drawing surface of " + std::to_string(width) + " x " +
                              std::to_string(height));
    }
    return image;
}

std::uint32_t* Row(cairo_surface_t* image, Integer y)
{
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    return reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
}

// The 8 x 8 tile of a hatch brush, fixed to the surface's pixels.
cairo_pattern_t* HatchPattern(const TPixelInk& ink)
{
    cairo_surface_t* tile = NewImage(CAIRO_FORMAT_ARGB32, 8, 8);
    for (Integer y = 0; y < 8; ++y) {
        std::uint32_t* row = Row(tile, y);
        for (Integer x = 0; x < 8; ++x) {
            Cardinal rgb = 0;
            row[x] = ink.At(x, y, rgb) ? Argb(rgb) : 0;
        }
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    return pattern;
}

// Whether a ternary raster operation reads the destination.
bool RopUsesDest(Cardinal rop)
{
    const Cardinal table = (rop >> 16) & 0xFF;
    return ((table >> 1) & 0x55) != (table & 0x55);
}

} // namespace

// ---- Surface --------------------------------------------------------------------------------------------------

TCairoBackend::TCairoBackend(cairo_surface_t* surface, TSize size) : m_fonts(std::make_unique<TCairoFonts>())
{
    Attach(surface, size);
}

TCairoBackend::TCairoBackend(TSize size, Cardinal fill) : m_fonts(std::make_unique<TCairoFonts>())
{
    cairo_surface_t* image = NewImage(CAIRO_FORMAT_RGB24, size.cx, size.cy);
    Attach(image, size);
    cairo_surface_destroy(image);
    SetSourceRgb(m_cr, fill & 0xFFFFFF);
    cairo_paint(m_cr);
}

TCairoBackend::~TCairoBackend()
{
    Release();
}

void TCairoBackend::Attach(cairo_surface_t* surface, TSize size)
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        throw EInvalidGraphic("No drawing surface");
    m_surface = cairo_surface_reference(surface);
    m_cr = cairo_create(surface);
    m_size = TSize{std::max(0, size.cx), std::max(0, size.cy)};
    // Everything but text covers whole pixels; nothing may blur their edges.
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    m_pixelsValid = false;
}

void TCairoBackend::Release()
{
    if (m_cr)
        cairo_destroy(m_cr);
    if (m_surface)
        cairo_surface_destroy(m_surface);
    m_cr = nullptr;
    m_surface = nullptr;
}

void TCairoBackend::SetSurface(cairo_surface_t* surface, TSize size)
{
    if (surface == m_surface && size == m_size)
        return;
    cairo_surface_t* keep = cairo_surface_reference(surface);
    Release();
    Attach(keep, size);
    cairo_surface_destroy(keep);
}

void TCairoBackend::Flush()
{
    cairo_surface_flush(m_surface);
}

TPixelBuffer TCairoBackend::ReadPixels(const TRect& rect) const
{
    TPixelBuffer out(std::max(0, rect.Width()), std::max(0, rect.Height()), kWhite);
    TRect part;
    if (!IntersectRect(part, rect, SurfaceRect()))
        return out;
    // Painting the surface into an image reads any kind of surface, a window's too.
    cairo_surface_t* image = NewImage(CAIRO_FORMAT_RGB24, part.Width(), part.Height());
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, m_surface, -part.Left, -part.Top);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    for (Integer y = 0; y < part.Height(); ++y) {
        const std::uint32_t* row = Row(image, y);
        TRGBTriple* target = out.ScanLine(part.Top - rect.Top + y) + (part.Left - rect.Left);
        for (Integer x = 0; x < part.Width(); ++x)
            target[x] = RGBToPixel(FromArgb(row[x]));
    }
    cairo_surface_destroy(image);
    return out;
}

void TCairoBackend::WritePixels(const TRect& rect, const TPixelBuffer& pixels, const std::vector<bool>& covered,
                                const TClipRegion& clip)
{
    cairo_surface_t* image = NewImage(CAIRO_FORMAT_ARGB32, rect.Width(), rect.Height());
    for (Integer y = 0; y < rect.Height(); ++y) {
        std::uint32_t* row = Row(image, y);
        const TRGBTriple* source = pixels.ScanLine(y);
        for (Integer x = 0; x < rect.Width(); ++x) {
            const size_t index = static_cast<size_t>(y) * static_cast<size_t>(rect.Width()) + static_cast<size_t>(x);
            row[x] = covered.empty() || covered[index] ? Argb(PixelToRGB(source[x])) : 0;
        }
    }
    cairo_surface_mark_dirty(image);
    {
        TClipScope scope(m_cr, clip);
        cairo_set_source_surface(m_cr, image, rect.Left, rect.Top);
        cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(m_cr, rect.Left, rect.Top, rect.Width(), rect.Height());
        cairo_fill(m_cr);
    }
    cairo_surface_destroy(image);
    Changed();
}

TRect TCairoBackend::VisiblePart(const TRect& rect, const TClipRegion& clip) const
{
    TRect part;
    if (!IntersectRect(part, NormalizedRect(rect), SurfaceRect()))
        return {};
    if (!IntersectRect(part, part, clip.Bounds(SurfaceRect())))
        return {};
    return part;
}

const TPixelBuffer* TCairoBackend::Pixels() const
{
    if (!m_pixelsValid) {
        m_pixels = ReadPixels(SurfaceRect());
        m_pixelsValid = true;
    }
    return &m_pixels;
}

Cardinal TCairoBackend::GetPixel(TPoint point) const
{
    if (!PtInRect(SurfaceRect(), point))
        return CLR_INVALID;
    if (m_pixelsValid)
        return m_pixels.Get(point.X, point.Y);
    return ReadPixels(Bounds(point.X, point.Y, 1, 1)).Get(0, 0);
}

// ---- Text -----------------------------------------------------------------------------------------------------

TFontMetrics TCairoBackend::Metrics(const TFontSpec& font) const
{
    return m_fonts->Metrics(font);
}

Integer TCairoBackend::TextWidth(const TFontSpec& font, std::string_view text) const
{
    return m_fonts->TextWidth(font, text);
}

void TCairoBackend::TextOut(const TDrawState& state, const TTextOutput& text)
{
    if (text.Options & ETO_OPAQUE) {
        TPixelSpans box;
        box.Add(NormalizedRect(text.Rect));
        FillSpans(state.Clip, box, SolidInk(state.BkColor));
    }
    TClipRegion clip = state.Clip;
    if (text.Options & ETO_CLIPPED)
        clip.Intersect(text.Rect, SurfaceRect());
    if (clip.IsEmpty() || text.Run.Text.empty())
        return;
    const TPoint origin = text.Run.Origin;
    if (state.BkMode == OPAQUE && !(text.Options & ETO_OPAQUE)) {
        TPixelSpans box;
        box.Add(Bounds(origin.X, origin.Y, TextWidth(state.Font, text.Run.Text), Metrics(state.Font).Height));
        FillSpans(clip, box, SolidInk(state.BkColor));
    }
    TClipScope scope(m_cr, clip);
    m_fonts->Draw(m_cr, state.Font, origin, text.Run.Text, text.Run.Underline, state.TextColor);
    Changed();
}

// ---- Pens and brushes -----------------------------------------------------------------------------------------

void TCairoBackend::Paint(const TClipRegion& clip, const TPixelSpans& spans, const TPixelInk& ink, Integer rop2)
{
    if (spans.Empty() || clip.IsEmpty() || ink.Style == bsClear || rop2 == R2_NOP)
        return;
    const bool solid = ink.Style == bsSolid;
    if (rop2 == R2_COPYPEN || rop2 < R2_BLACK || rop2 > R2_WHITE)
        FillSpans(clip, spans, ink);
    else if (solid && rop2 == R2_NOT)
        InvertSpans(clip, spans);
    else if (solid && (rop2 == R2_BLACK || rop2 == R2_WHITE))
        FillSpans(clip, spans, SolidInk(rop2 == R2_BLACK ? kBlack : kWhite));
    else
        CombineSpans(clip, spans, ink, rop2);
}

void TCairoBackend::FillSpans(const TClipRegion& clip, const TPixelSpans& spans, const TPixelInk& ink)
{
    if (spans.Empty() || clip.IsEmpty() || ink.Style == bsClear)
        return;
    TClipScope scope(m_cr, clip);
    AddSpans(m_cr, spans);
    if (ink.Style == bsSolid) {
        SetSourceRgb(m_cr, ink.Color);
    } else {
        cairo_pattern_t* pattern = HatchPattern(ink);
        cairo_set_source(m_cr, pattern);
        cairo_pattern_destroy(pattern);
    }
    cairo_fill(m_cr);
    Changed();
}

void TCairoBackend::InvertSpans(const TClipRegion& clip, const TPixelSpans& spans)
{
    if (spans.Empty() || clip.IsEmpty())
        return;
    // The difference from white is the bitwise inverse of each channel: exact, and its own undoing.
    TClipScope scope(m_cr, clip);
    AddSpans(m_cr, spans);
    cairo_set_source_rgb(m_cr, 1, 1, 1);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_fill(m_cr);
    Changed();
}

void TCairoBackend::CombineSpans(const TClipRegion& clip, const TPixelSpans& spans, const TPixelInk& ink, Integer rop2)
{
    const TRect area = VisiblePart(spans.Bounds(), clip);
    if (IsRectEmpty(area))
        return;
    TPixelBuffer pixels = ReadPixels(area);
    std::vector<bool> covered(static_cast<size_t>(area.Width()) * static_cast<size_t>(area.Height()), false);
    for (const TRect& r : spans.Rects()) {
        TRect part;
        if (!IntersectRect(part, r, area))
            continue;
        for (Integer y = part.Top; y < part.Bottom; ++y)
            for (Integer x = part.Left; x < part.Right; ++x) {
                const size_t index = static_cast<size_t>(y - area.Top) * static_cast<size_t>(area.Width()) +
                                     static_cast<size_t>(x - area.Left);
                Cardinal rgb = 0;
                // Overlapping squares of a wide pen combine each pixel once.
                if (covered[index] || !clip.Contains(x, y) || !ink.At(x, y, rgb))
                    continue;
                covered[index] = true;
                const Integer px = x - area.Left, py = y - area.Top;
                pixels.Set(px, py, ApplyRop2(rop2, rgb, pixels.Get(px, py)));
            }
    }
    WritePixels(area, pixels, covered, clip);
}

void TCairoBackend::Polyline(const TDrawState& state, const std::vector<TPoint>& points)
{
    if (state.Pen.Style == psClear)
        return;
    const TPenPixels pen = PolylinePixels(points, state.Pen);
    if (state.BkMode == OPAQUE)
        Paint(state.Clip, pen.Gaps, SolidInk(state.BkColor), state.Rop2);
    Paint(state.Clip, pen.Dashes, SolidInk(ColorToRGB(state.Pen.Color)), state.Rop2);
}

void TCairoBackend::Polygon(const TDrawState& state, const std::vector<TPoint>& points)
{
    if (points.size() < 2)
        return;
    Paint(state.Clip, PolygonInterior(points), BrushInk(state, state.Brush), state.Rop2);
    std::vector<TPoint> outline = points;
    outline.push_back(points.front());
    Polyline(state, outline);
}

void TCairoBackend::Rectangle(const TDrawState& state, const TRect& rect)
{
    const TRect r = NormalizedRect(rect);
    const TPixelInk brush = BrushInk(state, state.Brush);
    TPixelSpans inside;
    if (state.Pen.Style == psClear) {
        // Without a pen the brush stops short of the right and bottom edges.
        inside.Add(Rect(r.Left, r.Top, r.Right - 1, r.Bottom - 1));
        Paint(state.Clip, inside, brush, state.Rop2);
        return;
    }
    const Integer width = std::max(1, state.Pen.Width);
    inside.Add(Rect(r.Left + width, r.Top + width, r.Right - width, r.Bottom - width));
    Paint(state.Clip, inside, brush, state.Rop2);
    if (width == 1) {
        Polyline(state, {Point(r.Left, r.Top), Point(r.Right - 1, r.Top), Point(r.Right - 1, r.Bottom - 1),
                         Point(r.Left, r.Bottom - 1), Point(r.Left, r.Top)});
        return;
    }
    // A wide pen draws inside the rectangle.
    Paint(state.Clip, FrameBand(r, width), SolidInk(ColorToRGB(state.Pen.Color)), state.Rop2);
}

void TCairoBackend::Ellipse(const TDrawState& state, const TRect& rect)
{
    const TShapePixels shape = EllipsePixels(rect, state.Pen.Style != psClear);
    Paint(state.Clip, shape.Inside, BrushInk(state, state.Brush), state.Rop2);
    Paint(state.Clip, shape.Outline, SolidInk(ColorToRGB(state.Pen.Color)), state.Rop2);
}

void TCairoBackend::FillRect(const TDrawState& state, const TRect& rect, const TBrushSpec& brush)
{
    TPixelSpans spans;
    spans.Add(NormalizedRect(rect));
    FillSpans(state.Clip, spans, BrushInk(state, brush));
}

void TCairoBackend::FrameRect(const TDrawState& state, const TRect& rect, const TBrushSpec& brush)
{
    const TRect r = NormalizedRect(rect);
    if (IsRectEmpty(r))
        return;
    FillSpans(state.Clip, FrameBand(r, 1), BrushInk(state, brush));
}

void TCairoBackend::InvertRect(const TDrawState& state, const TRect& rect)
{
    TPixelSpans spans;
    spans.Add(NormalizedRect(rect));
    InvertSpans(state.Clip, spans);
}

void TCairoBackend::FocusRect(const TDrawState& state, const TRect& rect)
{
    InvertSpans(state.Clip, FocusDots(rect));
}

void TCairoBackend::SetPixel(const TDrawState& state, TPoint point, Cardinal rgb)
{
    if (!state.Clip.Contains(point.X, point.Y))
        return;
    TPixelSpans spans;
    spans.AddPixel(point.X, point.Y);
    FillSpans(TClipRegion(), spans, SolidInk(rgb));
}

// ---- Transfers ------------------------------------------------------------------------------------------------

void TCairoBackend::Blit(const TDrawState& state, const TBlit& blit)
{
    const TRect& dest = blit.Dest;
    const TRect& source = blit.Source;
    if (dest.Width() <= 0 || dest.Height() <= 0)
        return;
    const bool needsSource = BlitReadsSource(blit);
    if (needsSource && (!blit.Pixels || source.Width() <= 0 || source.Height() <= 0))
        return;
    const TRect area = VisiblePart(dest, state.Clip);
    if (IsRectEmpty(area))
        return;
    // The source may be this surface's own pixels (a copy within the canvas); they stay as read until the end.
    const TPixelInk brush = BrushInk(state, state.Brush);
    TPixelBuffer pixels = RopUsesDest(blit.Rop) ? ReadPixels(area) : TPixelBuffer(area.Width(), area.Height());
    std::vector<bool> covered(static_cast<size_t>(area.Width()) * static_cast<size_t>(area.Height()), false);

    for (Integer y = area.Top; y < area.Bottom; ++y) {
        const Integer sy = source.Top + static_cast<Integer>(Int64{y - dest.Top} * source.Height() / dest.Height());
        for (Integer x = area.Left; x < area.Right; ++x) {
            if (!state.Clip.Contains(x, y))
                continue;
            const Integer sx = source.Left + static_cast<Integer>(Int64{x - dest.Left} * source.Width() / dest.Width());
            const Integer px = x - area.Left, py = y - area.Top;
            const size_t index = static_cast<size_t>(py) * static_cast<size_t>(area.Width()) + static_cast<size_t>(px);
            Cardinal pattern = 0;
            const bool hasPattern = brush.At(x, y, pattern);
            Cardinal s = 0;
            if (needsSource) {
                // The surface is always colour.
                const TBlitPixel use = ReadBlitSource(blit, state, false, sx, sy, s);
                if (use == TBlitPixel::Leave)
                    continue;
                if (use == TBlitPixel::Brush) {
                    if (hasPattern) {
                        pixels.Set(px, py, pattern);
                        covered[index] = true;
                    }
                    continue;
                }
            }
            pixels.Set(px, py, ApplyRop3(blit.Rop, pattern, s, pixels.Get(px, py)));
            covered[index] = true;
        }
    }
    WritePixels(area, pixels, covered, state.Clip);
}

void TCairoBackend::PatBlt(const TDrawState& state, const TRect& rect, Cardinal rop)
{
    const TRect area = VisiblePart(rect, state.Clip);
    if (IsRectEmpty(area))
        return;
    const TPixelInk brush = BrushInk(state, state.Brush);
    TPixelBuffer pixels = RopUsesDest(rop) ? ReadPixels(area) : TPixelBuffer(area.Width(), area.Height());
    std::vector<bool> covered(static_cast<size_t>(area.Width()) * static_cast<size_t>(area.Height()), false);
    for (Integer y = area.Top; y < area.Bottom; ++y)
        for (Integer x = area.Left; x < area.Right; ++x) {
            if (!state.Clip.Contains(x, y))
                continue;
            const Integer px = x - area.Left, py = y - area.Top;
            Cardinal pattern = 0;
            brush.At(x, y, pattern);
            pixels.Set(px, py, ApplyRop3(rop, pattern, 0, pixels.Get(px, py)));
            covered[static_cast<size_t>(py) * static_cast<size_t>(area.Width()) + static_cast<size_t>(px)] = true;
        }
    WritePixels(area, pixels, covered, state.Clip);
}
