// The open list of drop-down controls (StdCtrls.h, TDropDownList).
#include "platform/ui/StdCtrls.h"

#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WindowBackend.h"

#include <algorithm>

TDropDownList::TDropDownList(TComponent* owner) : TCustomControl(owner)
{
    // The list keeps the mouse from its opening to its closing, not only while a button is down.
    ControlStyle.Exclude(csCaptureMouse);
    SetVisible(false);
    SetColor(clWindow);
}

void TDropDownList::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    params.Style = WS_POPUP | WS_BORDER;
    params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

TRect DropDownPlace(TWinControl* control, Integer width, Integer height)
{
    // The control's outer rectangle on the screen.
    const TPoint client = control->ClientToScreen(TPoint(0, 0));
    const TRect insets = control->BorderInsets();
    const Integer left = client.X - insets.Left;
    const Integer top = client.Y - insets.Top;
    const Integer bottom = top + control->Height();
    const TPoint screen = WindowBackend().ScreenSize();
    const bool above = bottom + height > screen.Y && top - height >= 0;
    const Integer listTop = above ? top - height : bottom;
    return {left, listTop, left + width, listTop + height};
}

void ShowDropDown(TWinControl* list, const TRect& place, bool takeMouse)
{
    list->SetBounds(place.Left, place.Top, place.Width(), place.Height());
    // Owned by the application's window: it shows without a parent.
    if (!list->Parent())
        list->SetParentWindow(Application->Handle());
    list->SetVisible(true);
    list->Invalidate();
    if (takeMouse)
        TakeDropDownMouse(list);
}

void TakeDropDownMouse(TWinControl* list)
{
    if (list->Visible())
        SetCapture(list->Handle());
}

void HideDropDown(TWinControl* list)
{
    list->SetVisible(false);
    if (list->HandleAllocated() && GetCapture() == list->Handle())
        ReleaseCapture();
}

bool IsClickOutsideDropDown(TWinControl* list, const TMessage& message)
{
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: break;
    default: return false;
    }
    const TPoint point(static_cast<short>(message.LParamLo()), static_cast<short>(message.LParamHi()));
    return !PtInRect(Rect(0, 0, list->Width(), list->Height()), point);
}

void TDropDownList::Open(TWinControl* control, Integer width, Integer count, Integer rows, Integer itemHeight)
{
    m_count = count;
    m_itemHeight = std::max<Integer>(1, itemHeight);
    const Integer shown = std::clamp(count, 1, std::max<Integer>(rows, 1));
    m_top = std::clamp<Integer>(m_itemIndex - shown + 1, 0, std::max<Integer>(0, count - shown));
    m_open = true;
    ShowDropDown(this, DropDownPlace(control, width, shown * m_itemHeight + 2));
}

void TDropDownList::Close()
{
    if (!m_open)
        return;
    m_open = false;
    HideDropDown(this);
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
        const Integer index = IsClickOutsideDropDown(this, message) ? -1 : ItemAt(point);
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
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(selected ? clHighlight : Color());
        canvas->Font()->SetColor(selected ? clHighlightText : Font()->Color());
        canvas->FillRect(row);
        if (DrawItem) {
            DrawItem(canvas, i, row, selected);
            continue;
        }
        canvas->Brush()->SetStyle(bsClear);
        canvas->TextOut(row.Left + 2, row.Top, ItemText ? ItemText(i) : AnsiString());
    }
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clWindowFrame);
    canvas->FrameRect(ClientRect());
}

PUBLISHED(TDropDownList, TCustomControl)
{
}
