// Menus at a display: the menu bar's look, and pop-up menu windows that follow the mouse and the keys while a
// menu is open, as the system's menu loop does.
#include "platform/ui/Menus.h"

#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WindowBackend.h"

#include <algorithm>
#include <memory>

namespace {

constexpr Integer kBarItemGap = 14;
constexpr Integer kItemHeight = 20;
constexpr Integer kLineHeight = 8;
constexpr Integer kMinMenuWidth = 100;
constexpr Integer kEdge = 2; // the raised frame of a menu window

bool Selectable(const TMenuItem* item)
{
    return item && item->Visible() && !item->IsLine();
}

// The item whose caption's accelerator is the character; null when none.
TMenuItem* ItemOfAccelerator(const TMenuItem& parent, char accelerator)
{
    for (Integer i = 0; i < parent.Count(); ++i) {
        TMenuItem* item = parent.Items(i);
        if (Selectable(item) && item->Enabled() && IsAccel(static_cast<Byte>(accelerator), item->Caption()))
            return item;
    }
    return nullptr;
}

// One open level of a menu: a borderless top-level window listing the visible sub-items of an item.
class TMenuWindow : public TCustomControl {
    DECLARE_CLASS(TMenuWindow, TCustomControl)
public:
    explicit TMenuWindow(TComponent* owner) : TCustomControl(owner) { SetVisible(false); }

    TMenuItem* Parent_ = nullptr;
    Integer Selected = -1;

    // Shows the items with the window's top-left corner at the screen point, kept on the screen.
    void Open(TMenuItem* parent, TPoint at)
    {
        Parent_ = parent;
        // Owned by the application's window, as the class library's pop-ups are: it shows without a parent.
        SetParentWindow(Application->Handle());
        Font()->Assign(Screen->MenuFont());
        Integer width = kMinMenuWidth;
        Integer height = 2 * kEdge;
        for (Integer i = 0; i < parent->Count(); ++i) {
            const TMenuItem* item = parent->Items(i);
            if (!item->Visible())
                continue;
            height += item->IsLine() ? kLineHeight : kItemHeight;
            const AnsiString keys = ShortCutToText(item->ShortCut());
            const Integer keysWidth = keys.empty() ? 0 : MeasureText(Font(), keys).cx + 16;
            width = std::max(width, 2 * kEdge + 20 + MeasureText(Font(), StripHotkey(item->Caption())).cx + keysWidth + 24);
        }
        const TPoint screen = WindowBackend().ScreenSize();
        at.X = std::max<Integer>(0, std::min(at.X, screen.X - width));
        at.Y = std::max<Integer>(0, std::min(at.Y, screen.Y - height));
        SetBounds(at.X, at.Y, width, height);
        SetVisible(true);
        Invalidate();
    }

    // The index of the sub-item at a screen point; -1 outside the items.
    Integer ItemAt(TPoint screen) const
    {
        const TPoint local = ScreenToClient(screen);
        for (Integer i = 0; i < Parent_->Count(); ++i) {
            if (Parent_->Items(i)->Visible() && PtInRect(ItemRect(i), local))
                return i;
        }
        return -1;
    }

    bool Contains(TPoint screen) const { return PtInRect(BoundsRect(), screen); }

    TRect ItemRect(Integer index) const
    {
        Integer y = kEdge;
        for (Integer i = 0; i < Parent_->Count(); ++i) {
            const TMenuItem* item = Parent_->Items(i);
            if (!item->Visible())
                continue;
            const Integer height = item->IsLine() ? kLineHeight : kItemHeight;
            if (i == index)
                return Rect(kEdge, y, ClientWidth() - kEdge, y + height);
            y += height;
        }
        return {};
    }

    void Select(Integer index)
    {
        if (index == Selected)
            return;
        Selected = index;
        Invalidate();
    }

    // The next selectable item from the selected one in the direction, wrapping.
    void Step(Integer direction)
    {
        const Integer count = Parent_->Count();
        Integer index = Selected;
        for (Integer tries = 0; tries < count; ++tries) {
            index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
            if (Selectable(Parent_->Items(index))) {
                Select(index);
                return;
            }
        }
    }

    TMenuItem* SelectedItem() const { return Selected >= 0 ? Parent_->Items(Selected) : nullptr; }

protected:
    void CreateParams(TCreateParams& params) override
    {
        TCustomControl::CreateParams(params);
        params.Style = WS_POPUP | WS_BORDER;
        params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    }

    void PaintWindow(HDC dc) override { m_paint.Paint(dc, Font(), [this] { Paint(); }); }

    void Paint() override
    {
        TCanvas* canvas = m_paint.Canvas();
        canvas->Brush()->SetColor(clMenu);
        TRect frame = ClientRect();
        canvas->FillRect(frame);
        canvas->DrawEdge(frame, EDGE_RAISED, BF_RECT);
        for (Integer i = 0; i < Parent_->Count(); ++i) {
            TMenuItem* item = Parent_->Items(i);
            if (!item->Visible())
                continue;
            const TRect rect = ItemRect(i);
            item->DrawItem(canvas, rect, i == Selected && !item->IsLine());
            if (item->Count() > 0) {
                // The arrow of an item that opens a sub-menu.
                canvas->Font()->SetColor(i == Selected ? clHighlightText : clMenuText);
                canvas->Brush()->SetStyle(bsClear);
                canvas->TextOut(rect.Right - 12, rect.Top + (rect.Height() - canvas->TextHeight(">")) / 2, ">");
                canvas->Brush()->SetStyle(bsSolid);
            }
        }
    }

private:
    TPaintSlot m_paint;
};

// The menu loop: the open levels, innermost last, and the bar they hang from (if any).
class TMenuLoop {
public:
    struct TBar {
        TMenu* Menu = nullptr;
        HWND Window = 0;
        const TFont* Font = nullptr;
        TRect Place;
        Integer Index = -1;
    };

    TMenuLoop() = default;
    explicit TMenuLoop(const TBar& bar) : m_bar(bar) {}
    ~TMenuLoop() { CloseFrom(0); }

    // Runs until an item is chosen or the menu closes; answers the item chosen.
    TMenuItem* Run(TMenuItem* parent, TPoint at, bool selectFirst = false)
    {
        Open(parent, at);
        if (selectFirst)
            Innermost().Step(1);
        while (!m_done && !m_levels.empty()) {
            TMsg message;
            if (!PeekMessage(message, 0, 0, 0, PM_REMOVE)) {
                if (!WaitMessage())
                    break;
                continue;
            }
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<Integer>(message.wParam));
                break;
            }
            Handle(message);
        }
        CloseFrom(0);
        return m_chosen;
    }

private:
    TMenuWindow& Innermost() { return *m_levels.back(); }

    void Open(TMenuItem* parent, TPoint at)
    {
        auto window = std::unique_ptr<TMenuWindow, TObjectFree>(TMenuWindow::Create(Application));
        window->Open(parent, at);
        m_levels.push_back(std::move(window));
        SetCapture(Innermost().Handle());
    }

    void CloseFrom(size_t level)
    {
        while (m_levels.size() > level)
            m_levels.pop_back();
        if (m_levels.empty())
            ReleaseCapture();
        else
            SetCapture(Innermost().Handle());
    }

    // Opens the selected item's sub-menu beside its level (its OnClick first, as the class library does).
    void OpenSub(size_t level)
    {
        TMenuWindow& window = *m_levels[level];
        TMenuItem* item = window.SelectedItem();
        CloseFrom(level + 1);
        if (!item || item->Count() == 0 || !item->Enabled())
            return;
        item->Click();
        const TRect rect = window.ItemRect(window.Selected);
        Open(item, window.ClientToScreen(TPoint(rect.Right, rect.Top)));
        Innermost().Step(1);
    }

    void Choose(TMenuItem* item)
    {
        if (!item || !item->Enabled() || item->IsLine())
            return;
        if (item->Count() > 0)
            return;
        m_chosen = item;
        m_done = true;
    }

    // The level under a screen point, innermost first; -1 for none.
    Integer LevelAt(TPoint screen) const
    {
        for (size_t i = m_levels.size(); i-- > 0;) {
            if (m_levels[i]->Contains(screen))
                return static_cast<Integer>(i);
        }
        return -1;
    }

    Integer BarItemAt(TPoint screen) const
    {
        if (!m_bar.Menu || !PtInRect(m_bar.Place, screen))
            return -1;
        const auto rects = MenuBarItemRects(*m_bar.Menu, m_bar.Font, m_bar.Place);
        for (size_t i = 0; i < rects.size(); ++i) {
            if (PtInRect(rects[i], screen))
                return static_cast<Integer>(i);
        }
        return -1;
    }

    // Another menu of the bar: the loop ends and the bar opens that one.
    void SwitchBar(Integer index)
    {
        m_switched = true;
        m_switchTo = index;
        m_done = true;
    }

    void Mouse(const TMsg& message)
    {
        const TPoint screen = message.pt;
        const Integer level = LevelAt(screen);
        const bool press = message.message == WM_LBUTTONDOWN || message.message == WM_RBUTTONDOWN ||
                           message.message == WM_LBUTTONDBLCLK;
        const bool release = message.message == WM_LBUTTONUP || message.message == WM_RBUTTONUP;
        if (level < 0) {
            const Integer barItem = BarItemAt(screen);
            if (barItem >= 0 && barItem != m_bar.Index && (press || message.message == WM_MOUSEMOVE))
                SwitchBar(barItem);
            else if (press)
                m_done = true; // a click outside (or on the open bar item) closes the menu
            return;
        }
        TMenuWindow& window = *m_levels[static_cast<size_t>(level)];
        const Integer index = window.ItemAt(screen);
        if (message.message == WM_MOUSEMOVE) {
            if (index >= 0 && index != window.Selected) {
                window.Select(index);
                OpenSub(static_cast<size_t>(level));
            }
            return;
        }
        if (press)
            m_pressed = true;
        if (index < 0 || !(press || (release && m_pressed)))
            return;
        window.Select(index);
        TMenuItem* item = window.SelectedItem();
        if (item && item->Count() > 0) {
            if (static_cast<size_t>(level) + 1 >= m_levels.size())
                OpenSub(static_cast<size_t>(level));
        } else if (release) {
            Choose(item);
        }
    }

    void Key(Word key)
    {
        TMenuWindow& window = Innermost();
        switch (key) {
        case VK_UP: window.Step(-1); break;
        case VK_DOWN: window.Step(1); break;
        case VK_RIGHT:
            if (window.SelectedItem() && window.SelectedItem()->Count() > 0)
                OpenSub(m_levels.size() - 1);
            else if (m_bar.Menu)
                SwitchBar(m_bar.Index + 1);
            break;
        case VK_LEFT:
            if (m_levels.size() > 1)
                CloseFrom(m_levels.size() - 1);
            else if (m_bar.Menu)
                SwitchBar(m_bar.Index - 1);
            break;
        case VK_RETURN:
        case VK_SPACE:
            if (window.SelectedItem() && window.SelectedItem()->Count() > 0)
                OpenSub(m_levels.size() - 1);
            else
                Choose(window.SelectedItem());
            break;
        case VK_ESCAPE:
            if (m_levels.size() > 1)
                CloseFrom(m_levels.size() - 1);
            else
                m_done = true;
            break;
        case VK_MENU:
        case VK_F10: m_done = true; break;
        default: break;
        }
    }

    void Character(char c)
    {
        TMenuWindow& window = Innermost();
        TMenuItem* item = ItemOfAccelerator(*window.Parent_, c);
        if (!item)
            return;
        window.Select(window.Parent_->IndexOf(item));
        if (item->Count() > 0)
            OpenSub(m_levels.size() - 1);
        else
            Choose(item);
    }

    void Handle(const TMsg& message)
    {
        if (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST) {
            Mouse(message);
            return;
        }
        switch (message.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            Key(static_cast<Word>(message.wParam));
            // Letters reach the menu as characters, for the items' accelerators.
            if (!m_done)
                TranslateMessage(message);
            return;
        case WM_CHAR:
        case WM_SYSCHAR: Character(static_cast<char>(message.wParam)); return;
        case WM_KEYUP:
        case WM_SYSKEYUP: return;
        default: DispatchMessage(message); return;
        }
    }

public:
    // The loop ended to open another menu of the bar: its index, one past either end to wrap.
    bool Switched() const { return m_switched; }
    Integer SwitchTo() const { return m_switchTo; }

private:
    TBar m_bar;
    std::vector<std::unique_ptr<TMenuWindow, TObjectFree>> m_levels;
    TMenuItem* m_chosen = nullptr;
    bool m_done = false;
    bool m_pressed = false;
    bool m_switched = false;
    Integer m_switchTo = -1;
};

// The bar's item open now, drawn raised.
const TMenu* g_openBar = nullptr;
Integer g_openIndex = -1;

} // namespace

std::vector<TRect> MenuBarItemRects(const TMenu& menu, const TFont* font, const TRect& bar)
{
    std::vector<TRect> rects;
    const TMenuItem* items = menu.Items();
    Integer x = bar.Left + kBarItemGap / 2 - 4;
    for (Integer i = 0; items && i < items->Count(); ++i) {
        const TMenuItem* item = items->Items(i);
        if (!item->Visible()) {
            rects.push_back({});
            continue;
        }
        const Integer width = MeasureText(font, StripHotkey(item->Caption())).cx + 8;
        rects.push_back(Rect(x, bar.Top, x + width, bar.Bottom));
        x += width + kBarItemGap - 8;
    }
    return rects;
}

void PaintMenuBar(TCanvas& canvas, const TMenu& menu, const TFont* font, const TRect& bar)
{
    canvas.Brush()->SetColor(clMenu);
    canvas.FillRect(bar);
    canvas.SetFont(font);
    const auto rects = MenuBarItemRects(menu, font, bar);
    for (size_t i = 0; i < rects.size(); ++i) {
        const TMenuItem* item = menu.Items()->Items(static_cast<Integer>(i));
        if (!item->Visible())
            continue;
        TRect rect = rects[i];
        if (&menu == g_openBar && static_cast<Integer>(i) == g_openIndex) {
            TRect edge = rect;
            canvas.DrawEdge(edge, BDR_SUNKENOUTER, BF_RECT);
        }
        canvas.Brush()->SetStyle(bsClear);
        canvas.Font()->SetColor(item->Enabled() ? clMenuText : clGrayText);
        const AnsiString caption = item->Caption();
        TRect text(rect.Left + 4, bar.Top + (bar.Height() - canvas.TextHeight(StripHotkey(caption))) / 2, rect.Right,
                   bar.Bottom);
        canvas.DrawText(caption, text, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOCLIP);
        canvas.Brush()->SetStyle(bsSolid);
    }
}

TMenuItem* TrackPopupItems(TMenuItem* parent, TPoint screenPos)
{
    if (!parent || !WindowBackend().HasDisplay())
        return nullptr;
    TMenuItem* chosen = TMenuLoop().Run(parent, screenPos);
    if (chosen)
        chosen->Click();
    return chosen;
}

bool TrackMenuBar(TMenu& menu, HWND window, const TFont* font, const TRect& bar, const TMenuBarOpening& how)
{
    TMenuItem* items = menu.Items();
    if (!items || !WindowBackend().HasDisplay())
        return false;
    const auto rects = MenuBarItemRects(menu, font, bar);
    Integer index = -1;
    for (Integer i = 0; i < items->Count() && index < 0; ++i) {
        const TMenuItem* item = items->Items(i);
        if (!Selectable(item) || !item->Enabled())
            continue;
        if (how.ByPoint ? PtInRect(rects[static_cast<size_t>(i)], how.Point)
                        : how.Accelerator == 0 || IsAccel(static_cast<Byte>(how.Accelerator), item->Caption()))
            index = i;
    }
    if (index < 0)
        return false;
    TMenuItem* chosen = nullptr;
    bool switched = false;
    while (index >= 0) {
        TMenuItem* item = items->Items(index);
        g_openBar = &menu;
        g_openIndex = index;
        DrawMenuBar(window);
        // An item without sub-items acts at once, as a command on the bar.
        if (item->Count() == 0) {
            chosen = item;
            break;
        }
        item->Click();
        const TRect place = rects[static_cast<size_t>(index)];
        TMenuLoop loop({&menu, window, font, bar, index});
        // Opened from the keyboard the first item is selected at once.
        chosen = loop.Run(item, TPoint(place.Left, bar.Bottom), !how.ByPoint || switched);
        if (!loop.Switched())
            break;
        switched = true;
        // Along the bar, skipping hidden and disabled items, wrapping.
        const Integer count = items->Count();
        const Integer direction = loop.SwitchTo() < index ? -1 : 1;
        index = (loop.SwitchTo() + count) % count;
        for (Integer tries = 0; tries < count && !(Selectable(items->Items(index)) && items->Items(index)->Enabled());
             ++tries)
            index = (index + direction + count) % count;
    }
    g_openBar = nullptr;
    g_openIndex = -1;
    DrawMenuBar(window);
    if (chosen)
        chosen->Click();
    return true;
}

PUBLISHED(TMenuWindow, TCustomControl)
{
}
