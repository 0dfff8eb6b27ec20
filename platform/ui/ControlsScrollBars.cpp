// A windowed control's own scroll bars: the non-client room they take, their painting, the mouse on them, and
// the wheel.
#include "platform/ui/Controls.h"

#include "platform/graphics/Canvas.h"

#include <algorithm>

namespace {

// The top of the signed 16-bit range; ScrollWParam also uses its negative less one, -32768, as the
// lower end.
constexpr Integer kMaxMessagePosition = 32767;
// Milliseconds before a held arrow or track repeats, and between repeats, as the system's bars.
constexpr UINT kRepeatDelay = 400;
constexpr UINT kRepeatInterval = 50;

// Both halves are read as signed, because a captured mouse can be left of or above the client
// area: a low word of 0xFFFF means -1, not 65535.
TPoint MessagePoint(const TMessage& message)
{
    return {static_cast<SmallInt>(message.LParamLo()), static_cast<SmallInt>(message.LParamHi())};
}

UINT ScrollMessage(bool vertical)
{
    return vertical ? WM_VSCROLL : WM_HSCROLL;
}

// The 16 bits of a scroll message's position.
WPARAM ScrollWParam(Word code, Integer position)
{
    // Positions beyond 16 bits saturate instead of wrapping: 40000 goes out as 32767, where a bare
    // cast would read back as -25536. During a thumb drag, ScrollThumbPosition still gives the
    // full value.
    return MakeWParam(code, static_cast<Word>(std::clamp(position, -kMaxMessagePosition - 1, kMaxMessagePosition)));
}

} // namespace

bool TControl::DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos)
{
    if (wheelDelta < 0)
        return DoMouseWheelDown(shift, mousePos);
    if (wheelDelta > 0)
        return DoMouseWheelUp(shift, mousePos);
    // A turn of zero counts as unhandled, so MouseWheel passes it on.
    return false;
}

// The bars add room only at the right and bottom. Left and top remain those of the border, which
// is why PaintNonClient can shift the bars by BorderInsets alone.
TRect TWinControl::NonClientInsets() const
{
    TRect insets = BorderInsets();
    if (ScrollBarShown(true))
        insets.Right += ScrollBarSize();
    if (ScrollBarShown(false))
        insets.Bottom += ScrollBarSize();
    return insets;
}

// The values are brought into range before the comparison, so repeating the same out-of-range call
// changes nothing and repaints nothing. With min 0, max -5, page 0 and position 9, the bar stored
// has max 0, page 1 and position 0.
void TWinControl::SetScrollBar(bool vertical, bool shown, Integer min, Integer max, Integer page, Integer position)
{
    TWindowScrollBar bar;
    bar.Shown = shown;
    bar.Min = min;
    bar.Max = std::max(min, max);
    bar.Page = std::max(1, page);
    bar.Position = std::clamp(position, bar.Min, bar.Max);
    TWindowScrollBar& current = m_scrollBars[vertical ? 1 : 0];
    if (current == bar)
        return;
    // Has to be read before the new state overwrites the old one.
    const bool toggled = current.Shown != bar.Shown;
    current = bar;
    if (toggled) {
        if (m_handle) {
            const DWORD flag = vertical ? WS_VSCROLL : WS_HSCROLL;
            const auto style = static_cast<DWORD>(GetWindowLong(m_handle, GWL_STYLE));
            SetWindowLong(m_handle, GWL_STYLE, static_cast<Integer>(shown ? style | flag : style & ~flag));
        }
        // Only a drag of the bar being hidden ends here; a drag on the other bar goes on.
        if (!shown && m_thumbDrag.Active() && m_thumbDrag.Vertical() == vertical)
            m_thumbDrag.Stop();
        Realign();
        // The client area changed size, as the window system tells when a bar comes or goes.
        Perform(WM_SIZE, 0, MakeLParam(ClientWidth(), ClientHeight()));
    }
    Invalidate();
}

// For a hidden bar only the direction is filled in, so ScrollBarMouse tests Shown() before using
// the bounds.
TScrollBarInfo TWinControl::WindowScrollBar(bool vertical) const
{
    const TWindowScrollBar& state = m_scrollBars[vertical ? 1 : 0];
    TScrollBarInfo bar;
    bar.Vertical = vertical;
    if (!state.Shown)
        return bar;
    bar.Min = state.Min;
    bar.Max = state.Max;
    bar.Page = state.Page;
    // While this bar is dragged, the thumb is reported where the pointer has taken it, even if the
    // control has not yet answered with SetScrollBar.
    bar.Position = m_thumbDrag.Active() && m_thumbDrag.Vertical() == vertical ? m_thumbPosition : state.Position;
    const TRect client = ClientRect();
    const Integer size = ScrollBarSize();
    // The bars lie just outside the client area and leave the corner free. With a 200 by 100
    // client and a size of 16, the vertical bar is (200, 0, 216, 100) and the horizontal one (0,
    // 100, 200, 116).
    bar.Bounds = vertical ? TRect(client.Right, 0, client.Right + size, client.Bottom)
                          : TRect(0, client.Bottom, client.Right, client.Bottom + size);
    return bar;
}

// During a drag the position comes from m_thumbPosition at full width; otherwise it is the signed
// 16 bits the message carries.
Integer TWinControl::ScrollThumbPosition(const TMessage& message) const
{
    const bool vertical = message.Msg == WM_VSCROLL;
    if (m_thumbDrag.Active() && m_thumbDrag.Vertical() == vertical)
        return m_thumbPosition;
    return static_cast<SmallInt>(message.WParamHi());
}

void TWinControl::PaintNonClient(HDC dc)
{
    if (!dc || !(ScrollBarShown(true) || ScrollBarShown(false)))
        return;
    const std::unique_ptr<TCanvas, TObjectFree> canvas(TCanvas::Create());
    canvas->SetHandle(dc);
    // The bars are placed in client coordinates; the non-client context starts at the window's corner.
    const TRect insets = BorderInsets();
    auto place = [&](TScrollBarInfo bar) {
        OffsetRect(bar.Bounds, insets.Left, insets.Top);
        return bar;
    };
    const TScrollBarInfo vertical = place(WindowScrollBar(true));
    const TScrollBarInfo horizontal = place(WindowScrollBar(false));
    PaintScrollBar(canvas.get(), vertical);
    PaintScrollBar(canvas.get(), horizontal);
    PaintScrollBarCorner(canvas.get(), vertical, horizontal);
    // The context belongs to the caller, so the canvas lets go of it before being freed.
    canvas->SetHandle(0);
}

// Returns true when the message is used up here. A held arrow or track comes first, then a thumb
// drag, and both swallow every mouse message but the wheel; only when neither is going on is the
// point tested against the bars.
bool TWinControl::ScrollBarMouse(TMessage& message)
{
    if (message.Msg < WM_MOUSEFIRST || message.Msg > WM_MOUSELAST || message.Msg == WM_MOUSEWHEEL)
        return false;
    const TPoint point = MessagePoint(message);
    if (m_repeatCode >= 0) {
        if (message.Msg == WM_MOUSEMOVE && m_handle && GetCapture() == m_handle)
            m_repeatPoint = point;
        else if (message.Msg == WM_LBUTTONUP || !m_handle || GetCapture() != m_handle)
            StopRepeat();
        return true;
    }
    if (m_thumbDrag.Active()) {
        const bool vertical = m_thumbDrag.Vertical();
        // Losing the capture ends the drag just as a release does.
        const bool released = message.Msg == WM_LBUTTONUP || !m_handle || GetCapture() != m_handle;
        if (message.Msg == WM_MOUSEMOVE && !released) {
            const Integer position = m_thumbDrag.PositionAt(WindowScrollBar(vertical), point);
            if (position != m_thumbPosition) {
                // Stored before the message is sent, because the handler reads it back through
                // ScrollThumbPosition.
                m_thumbPosition = position;
                Invalidate();
                Perform(ScrollMessage(vertical), ScrollWParam(SB_THUMBTRACK, position), 0);
            }
        } else if (released) {
            // Sent while the drag is still active, so that the handler gets the unclamped
            // position. After Stop, WindowScrollBar reports the control's own position again, and
            // the repaint shows that.
            Perform(ScrollMessage(vertical), ScrollWParam(SB_THUMBPOSITION, m_thumbPosition), 0);
            m_thumbDrag.Stop();
            if (m_handle && GetCapture() == m_handle)
                ReleaseCapture();
            Perform(ScrollMessage(vertical), SB_ENDSCROLL, 0);
            Invalidate();
        }
        return true;
    }
    for (const bool vertical : {true, false}) {
        const TScrollBarInfo bar = WindowScrollBar(vertical);
        if (!bar.Shown() || !PtInRect(bar.Bounds, point))
            continue;
        // Other buttons are swallowed over a bar, but moves are let through. A double click counts
        // as another press, so quick clicking scrolls at each click.
        if (message.Msg != WM_LBUTTONDOWN && message.Msg != WM_LBUTTONDBLCLK)
            return message.Msg != WM_MOUSEMOVE;
        const Integer code = ScrollBarHitCode(bar, point);
        if (bar.Range() <= 0) {
            // A bar with nothing to scroll takes the click and does nothing.
        } else if (code == SB_THUMBTRACK) {
            m_thumbDrag.Start(bar, point);
            m_thumbPosition = bar.Position;
            if (m_handle)
                SetCapture(m_handle);
        } else if (code >= 0) {
            Perform(ScrollMessage(vertical), static_cast<WPARAM>(code), 0);
            // Held down, the arrow or the track repeats until the release.
            if (m_handle) {
                // Zero or more marks a held press and -1 none. The first step has already been
                // sent, and the timer takes over after the longer delay.
                m_repeatCode = code;
                m_repeatVertical = vertical;
                m_repeatPoint = point;
                SetCapture(m_handle);
                SetTimer(m_handle, kScrollRepeatTimer, kRepeatDelay);
            } else {
                Perform(ScrollMessage(vertical), SB_ENDSCROLL, 0);
            }
        }
        return true;
    }
    // The corner between both bars takes no click.
    const TRect client = ClientRect();
    return ScrollBarShown(true) && ScrollBarShown(false) && point.X >= client.Right && point.Y >= client.Bottom &&
           message.Msg != WM_MOUSEMOVE;
}

// One timer tick of a held arrow or track. The timer is set again before the hit test, so it keeps
// running while the pointer is off the pressed part, and scrolling resumes when the pointer
// returns.
void TWinControl::RepeatScroll()
{
    if (!m_handle || GetCapture() != m_handle) {
        StopRepeat();
        return;
    }
    SetTimer(m_handle, kScrollRepeatTimer, kRepeatInterval);
    // The part under the pointer must still be the one pressed: a page stops where the thumb reaches it.
    const TScrollBarInfo bar = WindowScrollBar(m_repeatVertical);
    if (ScrollBarHitCode(bar, m_repeatPoint) == m_repeatCode)
        Perform(ScrollMessage(m_repeatVertical), static_cast<WPARAM>(m_repeatCode), 0);
}

void TWinControl::StopRepeat()
{
    const bool vertical = m_repeatVertical;
    // Cleared first, so that a mouse message arriving while the capture is released or the end is
    // announced finds no press held.
    m_repeatCode = -1;
    if (!m_handle)
        return;
    KillTimer(m_handle, kScrollRepeatTimer);
    if (GetCapture() == m_handle)
        ReleaseCapture();
    Perform(ScrollMessage(vertical), SB_ENDSCROLL, 0);
}

void TWinControl::MouseWheel(TMessage& message)
{
    const TShiftState shift = KeysToShiftState(message.WParamLo());
    // The turn is signed: a high word of 0xFF88 is -120, a turn down.
    const auto delta = static_cast<SmallInt>(message.WParamHi());
    if (DoMouseWheel(shift, delta, MessagePoint(message))) {
        message.Result = 1;
        return;
    }
    // A turn the control leaves goes to its parent, as the window system hands it on.
    if (Parent()) {
        message.Result = Parent()->Perform(message.Msg, message.WParam, message.LParam);
        return;
    }
    DefaultHandler(message);
}
