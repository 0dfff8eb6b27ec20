#include "platform/graphics/Types.h"

#include <algorithm>

bool IntersectRect(TRect& dest, const TRect& a, const TRect& b)
{
    const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
    if (IsRectEmpty(r)) {
        dest = TRect{};
        return false;
    }
    dest = r;
    return true;
}

bool UnionRect(TRect& dest, const TRect& a, const TRect& b)
{
    if (IsRectEmpty(a)) {
        dest = IsRectEmpty(b) ? TRect{} : b;
        return !IsRectEmpty(dest);
    }
    if (IsRectEmpty(b)) {
        dest = a;
        return true;
    }
    dest = TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom)};
    return true;
}

void OffsetRect(TRect& r, Integer dx, Integer dy)
{
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

void InflateRect(TRect& r, Integer dx, Integer dy)
{
    r.Left -= dx;
    r.Right += dx;
    r.Top -= dy;
    r.Bottom += dy;
}
