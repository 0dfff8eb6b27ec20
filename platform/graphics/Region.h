// A clip region: the whole surface, or the union of disjoint rectangles (what remains after excluding and
// intersecting rectangles). Coordinates are the surface's own (device) pixels.
#pragma once

#include "platform/rtl/Types.h"

#include <vector>

class TClipRegion {
public:
    // The whole surface: nothing is clipped.
    TClipRegion() = default;

    bool Unlimited() const { return m_unlimited; }
    // True when nothing can be drawn.
    bool IsEmpty() const { return !m_unlimited && m_rects.empty(); }
    const std::vector<TRect>& Rects() const { return m_rects; }
    bool Contains(Integer x, Integer y) const;
    // The smallest rectangle holding the region; surface when unlimited.
    TRect Bounds(const TRect& surface) const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION, as the clip calls answer.
    Integer Kind() const;

    // surface is where an unlimited region starts from.
    void Intersect(const TRect& rect, const TRect& surface);
    void Exclude(const TRect& rect, const TRect& surface);
    void Reset();

    bool operator==(const TClipRegion& other) const;

private:
    bool m_unlimited = true;
    std::vector<TRect> m_rects;
};
