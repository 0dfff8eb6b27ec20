#include "platform/graphics/BitmapBackend.h"

#include "platform/graphics/WinGDI.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

TRect Normalized(const TRect& r)
{
    return Rect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                std::max(r.Top, r.Bottom));
}

// On and off lengths of the cosmetic pen styles.
const std::vector<Integer>& DashPattern(TPenStyle style)
{
    static const std::vector<Integer> none;
    static const std::vector<Integer> dash{18, 6};
    static const std::vector<Integer> dot{3, 3};
    static const std::vector<Integer> dashDot{9, 6, 3, 6};
    static const std::vector<Integer> dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case psDash:
        return dash;
    case psDot:
        return dot;
    case psDashDot:
        return dashDot;
    case psDashDotDot:
        return dashDotDot;
    default:
        return none;
    }
}

// Whether step (counted along the line) falls on a dash.
bool DashOn(const std::vector<Integer>& pattern, Integer step)
{
    if (pattern.empty())
        return true;
    Integer period = 0;
    for (Integer length : pattern)
        period += length;
    Integer at = step % period;
    for (size_t k = 0; k < pattern.size(); ++k) {
        if (at < pattern[k])
            return k % 2 == 0;
        at -= pattern[k];
    }
    return true;
}

bool HatchBit(TBrushStyle style, Integer x, Integer y)
{
    const bool horizontal = (y & 7) == 0;
    const bool vertical = (x & 7) == 0;
    const bool forward = ((x - y) & 7) == 0;
    const bool backward = ((x + y) & 7) == 0;
    switch (style) {
    case bsHorizontal:
        return horizontal;
    case bsVertical:
        return vertical;
    case bsFDiagonal:
        return forward;
    case bsBDiagonal:
        return backward;
    case bsCross:
        return horizontal || vertical;
    case bsDiagCross:
        return forward || backward;
    default:
        return true;
    }
}

} // namespace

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
    const auto& pattern = state.Pen.Width <= 1 ? DashPattern(state.Pen.Style) : DashPattern(psSolid);
    const Integer dx = std::abs(to.X - from.X);
    const Integer dy = -std::abs(to.Y - from.Y);
    const Integer sx = from.X < to.X ? 1 : -1;
    const Integer sy = from.Y < to.Y ? 1 : -1;
    Integer error = dx + dy;
    Integer x = from.X;
    Integer y = from.Y;
    // The end point itself is not drawn, so joined segments meet without drawing a pixel twice.
    while (x != to.X || y != to.Y) {
        if (DashOn(pattern, step))
            PenPixel(state, x, y, color);
        else if (state.BkMode == OPAQUE)
            PenPixel(state, x, y, state.BkColor);
        ++step;
        const Integer twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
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
    const TRect r = Normalized(rect);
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
        Integer top = points[0].Y, bottom = points[0].Y;
        for (const TPoint& p : points) {
            top = std::min(top, p.Y);
            bottom = std::max(bottom, p.Y);
        }
        for (Integer y = std::max(top, 0); y < std::min(bottom, m_pixels.Height()); ++y) {
            // Alternate rule on pixel centres.
            const double cy = y + 0.5;
            std::vector<double> crossings;
            for (size_t k = 0; k < points.size(); ++k) {
                const TPoint& a = points[k];
                const TPoint& b = points[(k + 1) % points.size()];
                if ((a.Y <= cy) == (b.Y <= cy))
                    continue;
                crossings.push_back(a.X + (cy - a.Y) * (b.X - a.X) / static_cast<double>(b.Y - a.Y));
            }
            std::sort(crossings.begin(), crossings.end());
            for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
                const auto from = static_cast<Integer>(std::ceil(crossings[k] - 0.5));
                const auto to = static_cast<Integer>(std::ceil(crossings[k + 1] - 0.5));
                FillArea(state, Rect(from, y, to, y + 1), state.Brush, true);
            }
        }
    }
    std::vector<TPoint> outline = points;
    outline.push_back(points.front());
    Polyline(state, outline);
}

void TBitmapBackend::Rectangle(const TDrawState& state, const TRect& rect)
{
    const TRect r = Normalized(rect);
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
    const TRect r = Normalized(rect);
    if (IsRectEmpty(r))
        return;
    const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
    const double rx = r.Width() / 2.0, ry = r.Height() / 2.0;
    auto inside = [&](Integer x, Integer y) {
        const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        return u * u + v * v <= 1.0;
    };
    const Cardinal pen = ColorToRGB(state.Pen.Color);
    for (Integer y = r.Top; y < r.Bottom; ++y)
        for (Integer x = r.Left; x < r.Right; ++x) {
            if (!inside(x, y))
                continue;
            const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            if (edge && state.Pen.Style != psClear) {
                Plot(state, x, y, pen);
                continue;
            }
            Cardinal rgb = 0;
            if (BrushPixel(state, state.Brush, x, y, rgb))
                Plot(state, x, y, rgb);
        }
}

void TBitmapBackend::FillRect(const TDrawState& state, const TRect& rect, const TBrushSpec& brush)
{
    FillArea(state, rect, brush, false);
}

void TBitmapBackend::FrameRect(const TDrawState& state, const TRect& rect, const TBrushSpec& brush)
{
    const TRect r = Normalized(rect);
    if (IsRectEmpty(r))
        return;
    FillArea(state, Rect(r.Left, r.Top, r.Right, r.Top + 1), brush, false);
    FillArea(state, Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom), brush, false);
    FillArea(state, Rect(r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1), brush, false);
    FillArea(state, Rect(r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1), brush, false);
}

void TBitmapBackend::InvertRect(const TDrawState& state, const TRect& rect)
{
    const TRect r = Normalized(rect);
    for (Integer y = r.Top; y < r.Bottom; ++y)
        for (Integer x = r.Left; x < r.Right; ++x)
            Invert(state, x, y);
}

void TBitmapBackend::FocusRect(const TDrawState& state, const TRect& rect)
{
    const TRect r = Normalized(rect);
    if (IsRectEmpty(r))
        return;
    // Every other pixel of the frame, each pixel once, so a second call restores the first.
    auto dot = [&](Integer x, Integer y) {
        if (((x + y) & 1) == 0)
            Invert(state, x, y);
    };
    for (Integer x = r.Left; x < r.Right; ++x) {
        dot(x, r.Top);
        if (r.Bottom - 1 > r.Top)
            dot(x, r.Bottom - 1);
    }
    for (Integer y = r.Top + 1; y < r.Bottom - 1; ++y) {
        dot(r.Left, y);
        if (r.Right - 1 > r.Left)
            dot(r.Right - 1, y);
    }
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
    const bool needsSource = RopUsesSource(blit.Rop) || blit.Key != TKeyMode::None || blit.Mask;
    if (needsSource && (!blit.Pixels || source.Width() <= 0 || source.Height() <= 0))
        return;
    const bool fromMono = blit.Pixels && blit.Pixels->Monochrome();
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
                if (!blit.Pixels->Contains(sx, sy))
                    continue;
                s = blit.Pixels->Get(sx, sy);
                if (blit.Mask && blit.Mask->Contains(sx, sy) && blit.Mask->Get(sx, sy) == kWhite)
                    continue;
                if (blit.Key == TKeyMode::Skip && s == blit.KeyColor)
                    continue;
                if (blit.Key == TKeyMode::Brush && s == blit.KeyColor) {
                    if (hasPattern)
                        m_pixels.Set(x, y, pattern);
                    continue;
                }
                if (fromMono && !toMono)
                    s = s == kWhite ? state.BkColor : state.TextColor;
                else if (!fromMono && toMono)
                    s = s == (blit.SourceBkColor & 0xFFFFFF) ? kWhite : kBlack;
            }
            if (toMono)
                pattern = ToMonochrome(pattern);
            m_pixels.Set(x, y, ApplyRop3(blit.Rop, pattern, s, m_pixels.Get(x, y)));
        }
    }
}

void TBitmapBackend::PatBlt(const TDrawState& state, const TRect& rect, Cardinal rop)
{
    const TRect r = Normalized(rect);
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
