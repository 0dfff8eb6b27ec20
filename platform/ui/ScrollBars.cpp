// The scroll bar's parts, painting and mouse.
#include "platform/ui/ScrollBars.h"

#include "platform/graphics/Canvas.h"
#include "platform/ui/WinUser.h"

#include <algorithm>

namespace {

constexpr Integer kLeastThumb = 8;

// The parts of a bar along its length: the arrows at both ends, the track between, the thumb in it.
struct TBarParts {
    Integer Start = 0;      // where the track starts (after the first arrow)
    Integer Length = 0;     // the track's length
    Integer ThumbStart = 0; // the thumb's start and length on the track
    Integer ThumbLength = 0;
};

// The arrows shrink when the bar is too short for both at full size.
Integer ArrowSize(const TScrollBarInfo& bar)
{
    const TRect& r = bar.Bounds;
    const Integer length = bar.Vertical ? r.Bottom - r.Top : r.Right - r.Left;
    return std::min(ScrollBarSize(), length / 2);
}

TBarParts PartsOf(const TScrollBarInfo& bar)
{
    const TRect& r = bar.Bounds;
    const Integer size = ArrowSize(bar);
    const Integer from = bar.Vertical ? r.Top : r.Left;
    const Integer length = (bar.Vertical ? r.Bottom - r.Top : r.Right - r.Left) - 2 * size;
    TBarParts parts;
    parts.Start = from + size;
    parts.Length = std::max(0, length);
    // Wide ranges (a million records) are computed in 64 bits.
    const long long whole = static_cast<long long>(bar.Range()) + std::max(1, bar.Page);
    const auto proportional = static_cast<Integer>(parts.Length * static_cast<long long>(std::max(1, bar.Page)) / whole);
    parts.ThumbLength = std::clamp(proportional, std::min(kLeastThumb, parts.Length), parts.Length);
    // No room for a thumb that could move: the bar shows only its arrows and track.
    if (parts.Length < kLeastThumb)
        parts.ThumbLength = 0;
    const Integer travel = parts.Length - parts.ThumbLength;
    const Integer range = bar.Range();
    const Integer offset = std::clamp(bar.Position - bar.Min, 0, range);
    parts.ThumbStart =
        parts.Start + (range > 0 ? static_cast<Integer>(static_cast<long long>(travel) * offset / range) : 0);
    return parts;
}

} // namespace

Integer ScrollBarSize()
{
    return GetSystemMetrics(SM_CXVSCROLL);
}

Integer ScrollBarHitCode(const TScrollBarInfo& bar, TPoint point)
{
    const TRect& r = bar.Bounds;
    if (!bar.Shown() || point.X < r.Left || point.X >= r.Right || point.Y < r.Top || point.Y >= r.Bottom)
        return -1;
    const TBarParts parts = PartsOf(bar);
    const Integer at = bar.Vertical ? point.Y : point.X;
    if (at < parts.Start)
        return SB_LINEUP;
    if (at >= parts.Start + parts.Length)
        return SB_LINEDOWN;
    if (parts.ThumbLength <= 0)
        return -1;
    if (at < parts.ThumbStart)
        return SB_PAGEUP;
    if (at >= parts.ThumbStart + parts.ThumbLength)
        return SB_PAGEDOWN;
    return SB_THUMBTRACK;
}

void PaintScrollBar(TCanvas* canvas, const TScrollBarInfo& bar)
{
    if (!bar.Shown())
        return;
    const TRect& r = bar.Bounds;
    const TBarParts parts = PartsOf(bar);
    const Integer size = ArrowSize(bar);
    const bool v = bar.Vertical;
    canvas->Brush()->SetColor(clScrollBar);
    canvas->FillRect(r);
    TRect back = v ? TRect(r.Left, r.Top, r.Right, r.Top + size) : TRect(r.Left, r.Top, r.Left + size, r.Bottom);
    TRect forward =
        v ? TRect(r.Left, r.Bottom - size, r.Right, r.Bottom) : TRect(r.Right - size, r.Top, r.Right, r.Bottom);
    // Arrows of a bar that cannot move are greyed, as the system draws a disabled bar.
    const Cardinal inactive = bar.Range() > 0 ? 0 : DFCS_INACTIVE;
    canvas->DrawFrameControl(back, DFC_SCROLL, (v ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive);
    canvas->DrawFrameControl(forward, DFC_SCROLL, (v ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive);
    if (parts.ThumbLength <= 0 || bar.Range() <= 0)
        return;
    TRect thumb = v ? TRect(r.Left, parts.ThumbStart, r.Right, parts.ThumbStart + parts.ThumbLength)
                    : TRect(parts.ThumbStart, r.Top, parts.ThumbStart + parts.ThumbLength, r.Bottom);
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(thumb);
    canvas->DrawEdge(thumb, EDGE_RAISED, BF_RECT);
}

void PaintScrollBarCorner(TCanvas* canvas, const TScrollBarInfo& vertical, const TScrollBarInfo& horizontal)
{
    if (!vertical.Shown() || !horizontal.Shown())
        return;
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(
        TRect(vertical.Bounds.Left, horizontal.Bounds.Top, vertical.Bounds.Right, horizontal.Bounds.Bottom));
}

void TScrollThumbDrag::Start(const TScrollBarInfo& bar, TPoint point)
{
    m_active = true;
    m_vertical = bar.Vertical;
    m_grab = (bar.Vertical ? point.Y : point.X) - PartsOf(bar).ThumbStart;
}

Integer TScrollThumbDrag::PositionAt(const TScrollBarInfo& bar, TPoint point) const
{
    const TBarParts parts = PartsOf(bar);
    const Integer travel = parts.Length - parts.ThumbLength;
    if (travel <= 0)
        return bar.Position;
    const Integer thumb = std::clamp((bar.Vertical ? point.Y : point.X) - m_grab - parts.Start, 0, travel);
    return bar.Min + static_cast<Integer>((static_cast<long long>(thumb) * bar.Range() + travel / 2) / travel);
}
