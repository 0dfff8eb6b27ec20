#include "platform/graphics/BitmapBackend.h"

#include "platform/graphics/PixelSpans.h"
#include "platform/graphics/WinGDI.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool TBitmapBackend::Visible(const TDrawState& state, Integer x, Integer y) const
{
    return m_pixels.Contains(x, y) && state.Clip.Contains(x, y);
}

void TBitmapBackend::Plot(const TDrawState& state, Integer x, Integer y, Cardinal rgb)
{
    if (!Visible(state, x, y))
        return;
    m_pixels.Set(x, y, ApplyRop2(state.Rop2, rgb, m_pixels.Get(x, y)));
}

void TBitmapBackend::PenPixel(const TDrawState& state, Integer x, Integer y, Cardinal rgb)
{
    const Integer width = std::max(1, state.Pen.Width);
    if (width == 1) {
        Plot(state, x, y, rgb);
        return;
    }
    const Integer from = -(width - 1) / 2;
    for (Integer dy = from; dy < from + width; ++dy)
        for (Integer dx = from; dx < from + width; ++dx)
            Plot(state, x + dx, y + dy, rgb);
}

void TBitmapBackend::PenSegment(const TDrawState& state, TPoint from, TPoint to, Integer& step)
{
    const Cardinal color = ColorToRGB(state.Pen.Color);
    const auto& pattern = PenDashes(state.Pen);
    TraceLine(from, to, [&](Integer x, Integer y) {
        if (DashOn(pattern, step))
            PenPixel(state, x, y, color);
        else if (state.BkMode == OPAQUE)
            PenPixel(state, x, y, state.BkColor);
        ++step;
    });
}

bool TBitmapBackend::BrushPixel(const TDrawState& state, const TBrushSpec& brush, Integer x, Integer y,
                                Cardinal& rgb) const
{
    if (brush.Style == bsClear)
        return false;
    if (brush.Style == bsSolid || HatchBit(brush.Style, x, y)) {
        rgb = ColorToRGB(brush.Color);
        return true;
    }
    if (state.BkMode != OPAQUE)
        return false;
    rgb = state.BkColor;
    return true;
}

void TBitmapBackend::FillArea(const TDrawState& state, const TRect& rect, const TBrushSpec& brush, bool throughPen)
{
    const TRect r = NormalizedRect(rect);
    for (Integer y = std::max(r.Top, 0); y < std::min(r.Bottom, m_pixels.Height()); ++y)
        for (Integer x = std::max(r.Left, 0); x < std::min(r.Right, m_pixels.Width()); ++x) {
            Cardinal rgb = 0;
            if (!BrushPixel(state, brush, x, y, rgb))
                continue;
            if (throughPen)
                Plot(state, x, y, rgb);
            else if (Visible(state, x, y))
                m_pixels.Set(x, y, rgb);
        }
}

void TBitmapBackend::Invert(const TDrawState& state, Integer x, Integer y)
{
    if (Visible(state, x, y))
        m_pixels.Set(x, y, ~m_pixels.Get(x, y) & 0xFFFFFF);
}

void TBitmapBackend::Polyline(const TDrawState& state, const std::vector<TPoint>& points)
{
    if (state.Pen.Style == psClear)
        return;
    Integer step = 0;
    for (size_t k = 1; k < points.size(); ++k)
        PenSegment(state, points[k - 1], points[k], step);
}

void TBitmapBackend::Polygon(const TDrawState& state, const std::vector<TPoint>& points)
{
    if (points.size() < 2)
        return;
    if (state.Brush.Style != bsClear) {
        const TPixelSpans inside = PolygonInterior(points);
        for (const TRect& run : inside.Rects())
            FillArea(state, run, state.Brush, true);
    }
    std::vector<TPoint> outline = points;
    outline.push_back(points.front());
    Polyline(state, outline);
}

void TBitmapBackend::Rectangle(const TDrawState& state, const TRect& rect)
{
    const TRect r = NormalizedRect(rect);
    if (state.Pen.Style == psClear) {
        FillArea(state, Rect(r.Left, r.Top, r.Right - 1, r.Bottom - 1), state.Brush, true);
        return;
    }
    const Integer width = std::max(1, state.Pen.Width);
    const TRect inside = Rect(r.Left + width, r.Top + width, r.Right - width, r.Bottom - width);
    FillArea(state, inside, state.Brush, true);
    if (width == 1) {
        Polyline(state, {Point(r.Left, r.Top), Point(r.Right - 1, r.Top), Point(r.Right - 1, r.Bottom - 1),
                         Point(r.Left, r.Bottom - 1), Point(r.Left, r.Top)});
        return;
    }
    // A wide pen draws inside the rectangle.
    const Cardinal color = ColorToRGB(state.Pen.Color);
    for (Integer y = r.Top; y < r.Bottom; ++y)
        for (Integer x = r.Left; x < r.Right; ++x)
            if (!PtInRect(inside, Point(x, y)))
                Plot(state, x, y, color);
}

void TBitmapBackend::Ellipse(const TDrawState& state, const TRect& rect)
{
    const TShapePixels shape = EllipsePixels(rect, state.Pen.Style != psClear);
    const Cardinal pen = ColorToRGB(state.Pen.Color);
    for (const TRect& run : shape.Outline.Rects())
        for (Integer y = run.Top; y < run.Bottom; ++y)
            for (Integer x = run.Left; x < run.Right; ++x)
                Plot(state, x, y, pen);
    for (const TRect& run : shape.Inside.Rects())
        FillArea(state, run, state.Brush, true);
}

void TBitmapBackend::FillRect(const TDrawState& state, const TRect& rect, const TBrushSpec& brush)
{
    FillArea(state, rect, brush, false);
}

void TBitmapBackend::FrameRect(const TDrawState& state, const TRect& rect, const TBrushSpec& brush)
{
    const TRect r = NormalizedRect(rect);
    if (IsRectEmpty(r))
        return;
    FillArea(state, Rect(r.Left, r.Top, r.Right, r.Top + 1), brush, false);
    FillArea(state, Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom), brush, false);
    FillArea(state, Rect(r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1), brush, false);
    FillArea(state, Rect(r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1), brush, false);
}

void TBitmapBackend::InvertRect(const TDrawState& state, const TRect& rect)
{
    const TRect r = NormalizedRect(rect);
    for (Integer y = r.Top; y < r.Bottom; ++y)
        for (Integer x = r.Left; x < r.Right; ++x)
            Invert(state, x, y);
}

void TBitmapBackend::FocusRect(const TDrawState& state, const TRect& rect)
{
    const TPixelSpans dots = FocusDots(rect);
    for (const TRect& run : dots.Rects())
        for (Integer y = run.Top; y < run.Bottom; ++y)
            for (Integer x = run.Left; x < run.Right; ++x)
                Invert(state, x, y);
}

void TBitmapBackend::TextOut(const TDrawState& state, const TTextOutput& text)
{
    TDrawState clipped = state;
    if (text.Options & ETO_CLIPPED)
        clipped.Clip.Intersect(text.Rect, Rect(0, 0, m_pixels.Width(), m_pixels.Height()));
    if (text.Options & ETO_OPAQUE)
        FillArea(state, text.Rect, TBrushSpec{static_cast<TColor>(state.BkColor), bsSolid}, false);

    const TFontMetrics metrics = Metrics(state.Font);
    const TPoint origin = text.Run.Origin;
    const std::string_view s = text.Run.Text;
    const Integer width = TextWidth(state.Font, s);
    if (state.BkMode == OPAQUE && !(text.Options & ETO_OPAQUE))
        FillArea(clipped, Bounds(origin.X, origin.Y, width, metrics.Height),
                 TBrushSpec{static_cast<TColor>(state.BkColor), bsSolid}, false);

    const Cardinal ink = state.TextColor;
    auto put = [&](Integer x, Integer y) {
        if (Visible(clipped, x, y))
            m_pixels.Set(x, y, ink);
    };
    const Integer baseline = origin.Y + metrics.Ascent;
    Integer x = origin.X;
    for (size_t i = 0; i < s.size();) {
        const size_t n = CharLengthAt(s, i);
        const Integer cell = metrics.AveCharWidth * static_cast<Integer>(n);
        const bool blank = n == 1 && (s[i] == ' ' || s[i] == '\t');
        if (!blank) {
            const TRect box = Rect(x + 1, origin.Y + metrics.Descent, x + std::max(2, cell - 1), baseline);
            for (Integer bx = box.Left; bx < box.Right; ++bx) {
                put(bx, box.Top);
                put(bx, box.Bottom - 1);
            }
            for (Integer by = box.Top; by < box.Bottom; ++by) {
                put(box.Left, by);
                put(box.Right - 1, by);
            }
        }
        if (static_cast<Integer>(i) == text.Run.Underline || state.Font.Style.Contains(fsUnderline))
            for (Integer ux = x; ux < x + cell; ++ux)
                put(ux, baseline);
        if (state.Font.Style.Contains(fsStrikeOut))
            for (Integer sx = x; sx < x + cell; ++sx)
                put(sx, origin.Y + metrics.Height / 2);
        x += cell;
        i += n;
    }
}

void TBitmapBackend::SetPixel(const TDrawState& state, TPoint point, Cardinal rgb)
{
    if (Visible(state, point.X, point.Y))
        m_pixels.Set(point.X, point.Y, rgb);
}

Cardinal TBitmapBackend::GetPixel(TPoint point) const
{
    return m_pixels.Get(point.X, point.Y);
}

void TBitmapBackend::Blit(const TDrawState& state, const TBlit& original)
{
    // A transfer within the same pixels reads them as they were before it started.
    TPixelBuffer snapshot;
    TBlit blit = original;
    if (blit.Pixels == &m_pixels) {
        snapshot = m_pixels;
        blit.Pixels = &snapshot;
    }
    const TRect& dest = blit.Dest;
    const TRect& source = blit.Source;
    if (dest.Width() <= 0 || dest.Height() <= 0)
        return;
    const bool needsSource = BlitReadsSource(blit);
    if (needsSource && (!blit.Pixels || source.Width() <= 0 || source.Height() <= 0))
        return;
    const bool toMono = m_pixels.Monochrome();

    for (Integer dy = 0; dy < dest.Height(); ++dy) {
        const Integer y = dest.Top + dy;
        const Integer sy = source.Top + static_cast<Integer>(Int64{dy} * source.Height() / dest.Height());
        for (Integer dx = 0; dx < dest.Width(); ++dx) {
            const Integer x = dest.Left + dx;
            if (!Visible(state, x, y))
                continue;
            const Integer sx = source.Left + static_cast<Integer>(Int64{dx} * source.Width() / dest.Width());
            Cardinal pattern = 0;
            const bool hasPattern = BrushPixel(state, state.Brush, x, y, pattern);
            Cardinal s = 0;
            if (needsSource) {
                const TBlitPixel use = ReadBlitSource(blit, state, toMono, sx, sy, s);
                if (use == TBlitPixel::Leave)
                    continue;
                if (use == TBlitPixel::Brush) {
                    if (hasPattern)
                        m_pixels.Set(x, y, pattern);
                    continue;
                }
            }
            if (toMono)
                pattern = ToMonochrome(pattern);
            m_pixels.Set(x, y, ApplyRop3(blit.Rop, pattern, s, m_pixels.Get(x, y)));
        }
    }
}

void TBitmapBackend::PatBlt(const TDrawState& state, const TRect& rect, Cardinal rop)
{
    const TRect r = NormalizedRect(rect);
    for (Integer y = std::max(r.Top, 0); y < std::min(r.Bottom, m_pixels.Height()); ++y)
        for (Integer x = std::max(r.Left, 0); x < std::min(r.Right, m_pixels.Width()); ++x) {
            if (!Visible(state, x, y))
                continue;
            Cardinal pattern = 0;
            BrushPixel(state, state.Brush, x, y, pattern);
            if (m_pixels.Monochrome())
                pattern = ToMonochrome(pattern);
            m_pixels.Set(x, y, ApplyRop3(rop, pattern, 0, m_pixels.Get(x, y)));
        }
}
