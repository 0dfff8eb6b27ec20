#include "platform/graphics/Region.h"

#include "platform/graphics/WinGDI.h"

#include <algorithm>

namespace {

// An unknown surface size (a recording without a size) still needs a start for exclusions.
constexpr Integer kFar = 1 << 28;
const TRect kEverything{-kFar, -kFar, kFar, kFar};

TRect StartOf(const TRect& surface)
{
    return IsRectEmpty(surface) ? kEverything : surface;
}

} // namespace

bool TClipRegion::Contains(Integer x, Integer y) const
{
    if (m_unlimited)
        return true;
    const TPoint p{x, y};
    return std::any_of(m_rects.begin(), m_rects.end(), [&](const TRect& r) { return PtInRect(r, p); });
}

TRect TClipRegion::Bounds(const TRect& surface) const
{
    if (m_unlimited)
        return surface;
    TRect bounds;
    for (const TRect& r : m_rects)
        UnionRect(bounds, bounds, r);
    return bounds;
}

Integer TClipRegion::Kind() const
{
    if (IsEmpty())
        return NULLREGION;
    return m_unlimited || m_rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void TClipRegion::Intersect(const TRect& rect, const TRect& surface)
{
    if (m_unlimited) {
        m_unlimited = false;
        m_rects = {StartOf(surface)};
    }
    std::vector<TRect> kept;
    for (const TRect& r : m_rects) {
        TRect part;
        if (IntersectRect(part, r, rect))
            kept.push_back(part);
    }
    m_rects = std::move(kept);
}

void TClipRegion::Exclude(const TRect& rect, const TRect& surface)
{
    if (IsRectEmpty(rect))
        return;
    if (m_unlimited) {
        m_unlimited = false;
        m_rects = {StartOf(surface)};
    }
    std::vector<TRect> kept;
    for (const TRect& r : m_rects) {
        TRect cut;
        if (!IntersectRect(cut, r, rect)) {
            kept.push_back(r);
            continue;
        }
        // What is left of r around the cut: a band above, a band below, and the two sides between them.
        const TRect pieces[] = {
            {r.Left, r.Top, r.Right, cut.Top},
            {r.Left, cut.Bottom, r.Right, r.Bottom},
            {r.Left, cut.Top, cut.Left, cut.Bottom},
            {cut.Right, cut.Top, r.Right, cut.Bottom},
        };
        for (const TRect& piece : pieces)
            if (!IsRectEmpty(piece))
                kept.push_back(piece);
    }
    m_rects = std::move(kept);
}

void TClipRegion::Reset()
{
    m_unlimited = true;
    m_rects.clear();
}

bool TClipRegion::operator==(const TClipRegion& other) const
{
    return m_unlimited == other.m_unlimited && m_rects == other.m_rects;
}
