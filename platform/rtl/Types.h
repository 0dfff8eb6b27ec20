// Points and rectangles (the class library's Types unit): screen and client coordinates, bounds and clip areas.
// A rectangle holds its left and top edges and excludes its right and bottom ones.
#pragma once

#include "platform/rtl/System.h"

#include <algorithm>

struct TPoint {
    Integer X = 0;
    Integer Y = 0;

    constexpr bool operator==(const TPoint&) const = default;
};

// A width and a height (text extents).
struct TSize {
    Integer cx = 0;
    Integer cy = 0;

    constexpr bool operator==(const TSize&) const = default;
};

struct TRect {
    Integer Left = 0;
    Integer Top = 0;
    Integer Right = 0;
    Integer Bottom = 0;

    constexpr Integer Width() const { return Right - Left; }
    constexpr Integer Height() const { return Bottom - Top; }
    constexpr TPoint TopLeft() const { return {Left, Top}; }
    constexpr TPoint BottomRight() const { return {Right, Bottom}; }
    constexpr bool operator==(const TRect&) const = default;
};

constexpr TPoint Point(Integer x, Integer y) { return {x, y}; }
constexpr TRect Rect(Integer left, Integer top, Integer right, Integer bottom) { return {left, top, right, bottom}; }
constexpr TRect Bounds(Integer left, Integer top, Integer width, Integer height)
{
    return {left, top, left + width, top + height};
}

constexpr bool PtInRect(const TRect& rect, const TPoint& point)
{
    return point.X >= rect.Left && point.X < rect.Right && point.Y >= rect.Top && point.Y < rect.Bottom;
}
constexpr bool IsRectEmpty(const TRect& rect) { return rect.Right <= rect.Left || rect.Bottom <= rect.Top; }

// The common part of two rectangles; false (and an empty rectangle) when they do not overlap.
constexpr bool IntersectRect(TRect& result, const TRect& a, const TRect& b)
{
    result = {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
              std::min(a.Bottom, b.Bottom)};
    if (IsRectEmpty(result)) {
        result = {};
        return false;
    }
    return true;
}

// The smallest rectangle holding both; an empty one adds nothing.
constexpr bool UnionRect(TRect& result, const TRect& a, const TRect& b)
{
    if (IsRectEmpty(a))
        result = b;
    else if (IsRectEmpty(b))
        result = a;
    else
        result = {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                  std::max(a.Bottom, b.Bottom)};
    return !IsRectEmpty(result);
}

constexpr void OffsetRect(TRect& rect, Integer dx, Integer dy)
{
    rect.Left += dx;
    rect.Right += dx;
    rect.Top += dy;
    rect.Bottom += dy;
}

// Grows the rectangle by dx and dy on each side (negative values shrink it).
constexpr void InflateRect(TRect& rect, Integer dx, Integer dy)
{
    rect.Left -= dx;
    rect.Right += dx;
    rect.Top -= dy;
    rect.Bottom += dy;
}
