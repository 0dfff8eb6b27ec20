// The scroll bar every scrolling control shows: an arrow at each end, the track between and the thumb on it,
// drawn in the classic style. The list view places its bars inside its frame; other windowed controls show
// theirs in the non-client area (TWinControl::SetScrollBar). The mouse on a bar asks for the scroll codes of
// the window system (SB_LINEUP ... SB_THUMBTRACK); a thumb taken by the mouse is dragged until the release.
#pragma once

#include "platform/rtl/Types.h"

class TCanvas;

// A bar: its place (empty when it does not show), its direction, and its position between Min and Max, Page
// positions showing at a time.
struct TScrollBarInfo {
    TRect Bounds;
    bool Vertical = true;
    Integer Position = 0;
    Integer Min = 0;
    Integer Max = 0;
    Integer Page = 1;

    bool Shown() const { return Bounds.Right > Bounds.Left && Bounds.Bottom > Bounds.Top; }
    Integer Range() const { return Max > Min ? Max - Min : 0; }
};

// The width of a vertical bar and the height of a horizontal one.
Integer ScrollBarSize();
// The scroll code a press at a point asks for: SB_LINEUP / SB_LINEDOWN on the arrows, SB_PAGEUP /
// SB_PAGEDOWN on the track before and after the thumb, SB_THUMBTRACK on the thumb; -1 off the bar.
Integer ScrollBarHitCode(const TScrollBarInfo& bar, TPoint point);
void PaintScrollBar(TCanvas* canvas, const TScrollBarInfo& bar);
// The square where a vertical and a horizontal bar meet (nothing unless both show).
void PaintScrollBarCorner(TCanvas* canvas, const TScrollBarInfo& vertical, const TScrollBarInfo& horizontal);

// A thumb dragged by the mouse: where in the thumb it was taken, and the position it is dragged to.
class TScrollThumbDrag {
public:
    bool Active() const { return m_active; }
    bool Vertical() const { return m_vertical; }
    void Start(const TScrollBarInfo& bar, TPoint point);
    // The position whose thumb lies under the point, the thumb held where it was taken.
    Integer PositionAt(const TScrollBarInfo& bar, TPoint point) const;
    void Stop() { m_active = false; }

private:
    bool m_active = false;
    bool m_vertical = true;
    Integer m_grab = 0;
};
