#include "platform/graphics/PixelSpans.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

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

class TLineTracer {
public:
    explicit TLineTracer(const TPenSpec& pen) : m_width(std::max(1, pen.Width)), m_pattern(PenDashes(pen)) {}

    void Segment(TPoint from, TPoint to)
    {
        TraceLine(from, to, [this](Integer x, Integer y) {
            Put(DashOn(m_pattern, m_step) ? m_pixels.Dashes : m_pixels.Gaps, x, y);
            ++m_step;
        });
    }
    TPenPixels Take() { return std::move(m_pixels); }

private:
    void Put(TPixelSpans& spans, Integer x, Integer y) const
    {
        const Integer first = -(m_width - 1) / 2;
        spans.Add(Rect(x + first, y + first, x + first + m_width, y + first + m_width));
    }

    Integer m_width;
    const std::vector<Integer>& m_pattern;
    Integer m_step = 0;
    TPenPixels m_pixels;
};

// Adds the runs of one row where inRow holds, x from left to right (exclusive).
template <typename Pred>
void AddRuns(TPixelSpans& spans, Integer y, Integer left, Integer right, Pred inRow)
{
    Integer start = left;
    bool on = false;
    for (Integer x = left; x <= right; ++x) {
        const bool now = x < right && inRow(x);
        if (now && !on)
            start = x;
        else if (!now && on)
            spans.Add(Rect(start, y, x, y + 1));
        on = now;
    }
}

} // namespace

const std::vector<Integer>& PenDashes(const TPenSpec& pen)
{
    return pen.Width <= 1 ? DashPattern(pen.Style) : DashPattern(psSolid);
}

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

void TraceLine(TPoint from, TPoint to, const std::function<void(Integer, Integer)>& visit)
{
    const Integer dx = std::abs(to.X - from.X);
    const Integer dy = -std::abs(to.Y - from.Y);
    const Integer sx = from.X < to.X ? 1 : -1;
    const Integer sy = from.Y < to.Y ? 1 : -1;
    Integer error = dx + dy;
    Integer x = from.X;
    Integer y = from.Y;
    while (x != to.X || y != to.Y) {
        visit(x, y);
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

TRect TPixelSpans::Bounds() const
{
    TRect bounds;
    for (const TRect& r : m_rects)
        UnionRect(bounds, bounds, r);
    return bounds;
}

void TPixelSpans::Add(const TRect& rect)
{
    if (IsRectEmpty(rect))
        return;
    if (!m_rects.empty()) {
        TRect& last = m_rects.back();
        const bool sameRows = last.Top == rect.Top && last.Bottom == rect.Bottom;
        const bool sameColumns = last.Left == rect.Left && last.Right == rect.Right;
        if (sameRows && last.Right == rect.Left) {
            last.Right = rect.Right;
            return;
        }
        if (sameRows && rect.Right == last.Left) {
            last.Left = rect.Left;
            return;
        }
        if (sameColumns && last.Bottom == rect.Top) {
            last.Bottom = rect.Bottom;
            return;
        }
        if (sameColumns && rect.Bottom == last.Top) {
            last.Top = rect.Top;
            return;
        }
    }
    m_rects.push_back(rect);
}

TRect NormalizedRect(const TRect& r)
{
    return Rect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                std::max(r.Top, r.Bottom));
}

TPenPixels PolylinePixels(const std::vector<TPoint>& points, const TPenSpec& pen)
{
    TLineTracer tracer(pen);
    for (size_t k = 1; k < points.size(); ++k)
        tracer.Segment(points[k - 1], points[k]);
    return tracer.Take();
}

TPixelSpans PolygonInterior(const std::vector<TPoint>& points)
{
    TPixelSpans spans;
    if (points.size() < 2)
        return spans;
    Integer top = points[0].Y, bottom = points[0].Y;
    for (const TPoint& p : points) {
        top = std::min(top, p.Y);
        bottom = std::max(bottom, p.Y);
    }
    std::vector<double> crossings;
    for (Integer y = top; y < bottom; ++y) {
        // Alternate rule on pixel centres.
        const double cy = y + 0.5;
        crossings.clear();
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
            spans.Add(Rect(from, y, to, y + 1));
        }
    }
    return spans;
}

TShapePixels EllipsePixels(const TRect& rect, bool outlined)
{
    TShapePixels shape;
    const TRect r = NormalizedRect(rect);
    if (IsRectEmpty(r))
        return shape;
    const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
    const double rx = r.Width() / 2.0, ry = r.Height() / 2.0;
    auto inside = [&](Integer x, Integer y) {
        const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        return u * u + v * v <= 1.0;
    };
    auto edge = [&](Integer x, Integer y) {
        return !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
    };
    for (Integer y = r.Top; y < r.Bottom; ++y) {
        if (!outlined) {
            AddRuns(shape.Inside, y, r.Left, r.Right, [&](Integer x) { return inside(x, y); });
            continue;
        }
        AddRuns(shape.Outline, y, r.Left, r.Right, [&](Integer x) { return inside(x, y) && edge(x, y); });
        AddRuns(shape.Inside, y, r.Left, r.Right, [&](Integer x) { return inside(x, y) && !edge(x, y); });
    }
    return shape;
}

TPixelSpans FrameBand(const TRect& rect, Integer width)
{
    const TRect r = NormalizedRect(rect);
    TPixelSpans spans;
    const Integer top = std::min(r.Top + width, r.Bottom);
    const Integer bottom = std::max(r.Bottom - width, top);
    spans.Add(Rect(r.Left, r.Top, r.Right, top));
    spans.Add(Rect(r.Left, bottom, r.Right, r.Bottom));
    spans.Add(Rect(r.Left, top, std::min(r.Left + width, r.Right), bottom));
    spans.Add(Rect(std::max(r.Right - width, r.Left + width), top, r.Right, bottom));
    return spans;
}

TPixelSpans FocusDots(const TRect& rect)
{
    TPixelSpans spans;
    const TRect r = NormalizedRect(rect);
    if (IsRectEmpty(r))
        return spans;
    auto dot = [&](Integer x, Integer y) {
        if (((x + y) & 1) == 0)
            spans.AddPixel(x, y);
    };
    for (Integer x = r.Left; x < r.Right; ++x)
        dot(x, r.Top);
    if (r.Bottom - 1 > r.Top)
        for (Integer x = r.Left; x < r.Right; ++x)
            dot(x, r.Bottom - 1);
    for (Integer y = r.Top + 1; y < r.Bottom - 1; ++y) {
        dot(r.Left, y);
        if (r.Right - 1 > r.Left)
            dot(r.Right - 1, y);
    }
    return spans;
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
