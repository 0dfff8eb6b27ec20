// The memo's scrolling: the first line showing and the text scrolled across, the bars ScrollBars asks for, and
// the wheel.
#include "platform/ui/StdCtrls.h"

#include <algorithm>

Integer TCustomMemo::LineHeight() const
{
    return std::max(1, MeasureText(Font(), "Wg").cy);
}

Integer TCustomMemo::PageLines() const
{
    return std::max(1, (ClientHeight() - 3) / LineHeight());
}

Integer TCustomMemo::TextWidth() const
{
    Integer width = 0;
    for (Integer i = 0; i < m_lines->Count(); ++i)
        width = std::max(width, MeasureText(Font(), m_lines->Strings(i)).cx);
    return width + 6;
}

void TCustomMemo::UpdateScrollBars()
{
    const bool vertical = m_scrollBars == ssVertical || m_scrollBars == ssBoth;
    const bool horizontal = m_scrollBars == ssHorizontal || m_scrollBars == ssBoth;
    SetScrollBar(false, horizontal, 0, 0, 1, 0);
    SetScrollBar(true, vertical, 0, 0, 1, 0);
    const Integer page = PageLines();
    m_topLine = std::clamp(m_topLine, 0, std::max(0, m_lines->Count() - page));
    SetScrollBar(true, vertical, 0, std::max(0, m_lines->Count() - page), page, m_topLine);
    const Integer width = std::max(1, ClientWidth());
    const Integer widest = horizontal ? TextWidth() : 0;
    m_scrollLeft = horizontal ? std::clamp(m_scrollLeft, 0, std::max(0, widest - width)) : 0;
    SetScrollBar(false, horizontal, 0, std::max(0, widest - width), width, m_scrollLeft);
}

void TCustomMemo::SetTopLine(Integer line)
{
    line = std::clamp(line, 0, std::max(0, m_lines->Count() - PageLines()));
    if (line == m_topLine)
        return;
    m_topLine = line;
    UpdateScrollBars();
    Invalidate();
}

void TCustomMemo::SetScrollLeft(Integer left)
{
    const bool horizontal = m_scrollBars == ssHorizontal || m_scrollBars == ssBoth;
    left = horizontal ? std::clamp(left, 0, std::max(0, TextWidth() - ClientWidth())) : 0;
    if (left == m_scrollLeft)
        return;
    m_scrollLeft = left;
    UpdateScrollBars();
    Invalidate();
}

void TCustomMemo::ScrollToCaret()
{
    const Integer line = CaretPos().Y;
    if (line < m_topLine)
        SetTopLine(line);
    else if (line >= m_topLine + PageLines())
        SetTopLine(line - PageLines() + 1);
}

void TCustomMemo::Scroll(bool vertical, Word code, Integer pos)
{
    const Integer page = vertical ? PageLines() : std::max(1, ClientWidth() - 8);
    const Integer step = vertical ? 1 : 8;
    const Integer at = vertical ? m_topLine : m_scrollLeft;
    Integer to = at;
    switch (code) {
    case SB_LINEUP: to -= step; break;
    case SB_LINEDOWN: to += step; break;
    case SB_PAGEUP: to -= page; break;
    case SB_PAGEDOWN: to += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = pos; break;
    case SB_TOP: to = 0; break;
    case SB_BOTTOM: to = vertical ? m_lines->Count() : TextWidth(); break;
    default: return;
    }
    if (vertical)
        SetTopLine(to);
    else
        SetScrollLeft(to);
}

void TCustomMemo::Dispatch(TMessage& message)
{
    if (message.Msg == WM_VSCROLL || message.Msg == WM_HSCROLL) {
        Scroll(message.Msg == WM_VSCROLL, message.WParamLo(), ScrollThumbPosition(message));
        return;
    }
    TCustomEdit::Dispatch(message);
}

void TCustomMemo::BoundsChanged(bool moved, bool sized)
{
    TCustomEdit::BoundsChanged(moved, sized);
    if (sized)
        UpdateScrollBars();
}

bool TCustomMemo::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    if (TCustomEdit::DoMouseWheelDown(shift, mousePos))
        return true;
    if (m_lines->Count() <= PageLines())
        return false;
    SetTopLine(m_topLine + Mouse->WheelScrollLines());
    return true;
}

bool TCustomMemo::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    if (TCustomEdit::DoMouseWheelUp(shift, mousePos))
        return true;
    if (m_lines->Count() <= PageLines())
        return false;
    SetTopLine(m_topLine - Mouse->WheelScrollLines());
    return true;
}
