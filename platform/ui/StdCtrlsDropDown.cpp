// The open list of drop-down controls (StdCtrls.h, TDropDownList).
#include "platform/ui/StdCtrls.h"

#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WindowBackend.h"

#include <algorithm>

TDropDownList::TDropDownList(TComponent* owner) : TCustomControl(owner)
{
    SetVisible(false);
    SetColor(clWindow);
}

void TDropDownList::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    params.Style = WS_POPUP | WS_BORDER;
    params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

void TDropDownList::Open(const TRect& below, Integer count, Integer rows, Integer itemHeight)
{
    m_count = count;
    m_itemHeight = std::max<Integer>(1, itemHeight);
    const Integer shown = std::clamp(count, 1, std::max<Integer>(rows, 1));
    const Integer height = shown * m_itemHeight + 2;
    const TPoint screen = WindowBackend().ScreenSize();
    // Above the control when there is no room below it.
    const Integer top = below.Bottom + height > screen.Y && below.Top - height >= 0 ? below.Top - height : below.Bottom;
    m_top = std::clamp<Integer>(m_itemIndex - shown + 1, 0, std::max<Integer>(0, count - shown));
    SetBounds(below.Left, top, below.Width(), height);
    // Owned by the application's window: it shows without a parent.
    SetParentWindow(Application->Handle());
    m_open = true;
    SetVisible(true);
    Invalidate();
    SetCapture(Handle());
}

void TDropDownList::Close()
{
    if (!m_open)
        return;
    m_open = false;
    if (HandleAllocated() && GetCapture() == Handle())
        ReleaseCapture();
    SetVisible(false);
}

void TDropDownList::SetItemIndex(Integer index)
{
    if (index == m_itemIndex)
        return;
    m_itemIndex = index;
    const Integer rows = std::max<Integer>(1, (Height() - 2) / m_itemHeight);
    if (index >= 0 && index < m_top)
        m_top = index;
    else if (index >= m_top + rows)
        m_top = index - rows + 1;
    Invalidate();
}

Integer TDropDownList::ItemAt(TPoint point) const
{
    if (point.X < 0 || point.X >= ClientWidth() || point.Y < 0 || point.Y >= ClientHeight())
        return -1;
    const Integer index = m_top + (point.Y - 1) / m_itemHeight;
    return index < m_count ? index : -1;
}

void TDropDownList::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const TPoint point(static_cast<short>(message.LParamLo()), static_cast<short>(message.LParamHi()));
        const Integer index = ItemAt(point);
        if (index >= 0 && message.Msg != WM_RBUTTONDOWN) {
            if (OnPick)
                OnPick(index);
        } else if (index < 0) {
            if (OnCancel)
                OnCancel();
        }
        return;
    }
    case WM_MOUSEMOVE: {
        const TPoint point(static_cast<short>(message.LParamLo()), static_cast<short>(message.LParamHi()));
        if (const Integer index = ItemAt(point); index >= 0 && (message.WParam & MK_LBUTTON) != 0)
            SetItemIndex(index);
        return;
    }
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        if (m_open && GetCapture() != Handle() && OnCancel)
            OnCancel();
        return;
    default: break;
    }
    TCustomControl::Dispatch(message);
}

void TDropDownList::PaintWindow(HDC dc)
{
    if (dc == 0)
        return;
    m_painter.Paint(dc, this, false, [this] { Paint(); });
}

void TDropDownList::Paint()
{
    TCanvas* canvas = m_painter.Canvas();
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
    const Integer rows = std::max<Integer>(1, ClientHeight() / m_itemHeight + 1);
    for (Integer i = m_top; i < m_count && i < m_top + rows; ++i) {
        const TRect row(1, 1 + (i - m_top) * m_itemHeight, ClientWidth() - 1, 1 + (i - m_top + 1) * m_itemHeight);
        const bool selected = i == m_itemIndex;
        canvas->Brush()->SetColor(selected ? clHighlight : Color());
        canvas->Font()->SetColor(selected ? clHighlightText : Font()->Color());
        canvas->FillRect(row);
        canvas->Brush()->SetStyle(bsClear);
        canvas->TextOut(row.Left + 2, row.Top, ItemText ? ItemText(i) : AnsiString());
        canvas->Brush()->SetStyle(bsSolid);
    }
    canvas->Brush()->SetColor(clWindowFrame);
    canvas->FrameRect(ClientRect());
}

PUBLISHED(TDropDownList, TCustomControl)
{
}
