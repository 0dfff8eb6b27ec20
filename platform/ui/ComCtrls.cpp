#include "platform/ui/ComCtrls.h"

#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

#include <algorithm>

namespace {

// Layout measures text by a fixed advance, so tab widths do not depend on the display's fonts.
constexpr Integer CharAdvance = 6;
constexpr Integer DefaultTabHeight = 20;
constexpr Integer ImageGap = 20;

Integer TextAdvance(const AnsiString& text)
{
    return static_cast<Integer>(text.size()) * CharAdvance;
}

AnsiString PlainText(const AnsiString& text)
{
    AnsiString result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && ++i >= text.size())
            break;
        result += text[i];
    }
    return result;
}

void DrawRaisedFrame(TCanvas* canvas, const TRect& rect, bool down)
{
    canvas->Pen()->SetColor(down ? clBtnShadow : clBtnHighlight);
    canvas->MoveTo(rect.Left, rect.Bottom - 1);
    canvas->LineTo(rect.Left, rect.Top);
    canvas->LineTo(rect.Right - 1, rect.Top);
    canvas->Pen()->SetColor(down ? clBtnHighlight : clBtnShadow);
    canvas->LineTo(rect.Right - 1, rect.Bottom - 1);
    canvas->LineTo(rect.Left, rect.Bottom - 1);
}

} // namespace

// ---- TPaintSlot ---------------------------------------------------------------------------------------------------

TPaintSlot::TPaintSlot() : m_own(std::make_unique<TCanvas>()), m_current(m_own.get())
{
}

TPaintSlot::~TPaintSlot() = default;

void TPaintSlot::Paint(HDC dc, const TFont* font, const std::function<void()>& paint, const TControl* onParent)
{
    if (!dc)
        return;
    const Integer saved = onParent ? SaveDC(dc) : 0;
    if (onParent) {
        TPoint origin;
        GetViewportOrgEx(dc, origin);
        SetViewportOrgEx(dc, origin.X + onParent->Left(), origin.Y + onParent->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, onParent->Width(), onParent->Height());
    }
    auto finish = [&] {
        m_own->SetHandle(0);
        if (saved != 0)
            RestoreDC(dc, saved);
    };
    m_own->SetHandle(dc);
    m_own->SetFont(font);
    try {
        paint();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TPaintSlot::PaintOn(TCanvas* canvas, const TFont* font, const std::function<void()>& paint)
{
    TCanvas* const previous = m_current;
    m_current = canvas;
    canvas->SetFont(font);
    try {
        paint();
    } catch (...) {
        m_current = previous;
        throw;
    }
    m_current = previous;
}

// ---- TTabSheet ----------------------------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner)
{
    ControlStyle.Include(csAcceptsControls);
    SetAlign(alClient);
    SetVisible(false);
}

void TTabSheet::BeforeDestruction()
{
    if (m_pageControl)
        m_pageControl->RemovePage(this);
    TWinControl::BeforeDestruction();
}

void TTabSheet::SetParent(TWinControl* parent)
{
    auto* pageControl = dynamic_cast<TPageControl*>(parent);
    if (m_pageControl && m_pageControl != pageControl)
        m_pageControl->RemovePage(this);
    TWinControl::SetParent(parent);
    if (pageControl && m_pageControl != pageControl)
        pageControl->InsertPage(this);
}

void TTabSheet::SetPageControl(TPageControl* pageControl)
{
    SetParent(pageControl);
}

Integer TTabSheet::PageIndex() const
{
    if (!m_pageControl)
        return -1;
    const auto& pages = m_pageControl->m_pages;
    return static_cast<Integer>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(Integer index)
{
    if (!m_pageControl)
        return;
    auto& pages = m_pageControl->m_pages;
    index = std::clamp<Integer>(index, 0, static_cast<Integer>(pages.size()) - 1);
    const Integer current = PageIndex();
    if (current == index)
        return;
    pages.erase(pages.begin() + current);
    pages.insert(pages.begin() + index, this);
    m_pageControl->TabsChanged();
}

Integer TTabSheet::TabIndex() const
{
    if (!m_pageControl || !m_tabVisible)
        return -1;
    Integer index = 0;
    for (const TTabSheet* page : m_pageControl->m_pages) {
        if (page == this)
            return index;
        if (page->m_tabVisible)
            ++index;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool visible)
{
    if (m_tabVisible == visible)
        return;
    m_tabVisible = visible;
    if (m_pageControl)
        m_pageControl->TabsChanged();
}

void TTabSheet::SetImageIndex(Integer index)
{
    if (m_imageIndex == index)
        return;
    m_imageIndex = index;
    if (m_pageControl)
        m_pageControl->TabsChanged();
}

void TTabSheet::SetText(const AnsiString& text)
{
    if (text == Text())
        return;
    TWinControl::SetText(text);
    if (m_pageControl)
        m_pageControl->TabsChanged();
}

void TTabSheet::PaintWindow(HDC dc)
{
    if (!dc)
        return;
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(ClientRect());
    canvas.SetHandle(0);
}

// ---- TPageControl -------------------------------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner)
{
    ControlStyle.Include(csAcceptsControls);
    SetBounds(0, 0, 289, 193);
    SetTabStop(true);
    SetColor(clBtnFace);
}

void TPageControl::BeforeDestruction()
{
    for (TTabSheet* page : m_pages)
        page->m_pageControl = nullptr;
    m_pages.clear();
    m_activePage = nullptr;
    TWinControl::BeforeDestruction();
}

TTabSheet* TPageControl::Pages(Integer index) const
{
    if (index < 0 || index >= PageCount())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return m_pages[index];
}

void TPageControl::InsertPage(TTabSheet* page)
{
    m_pages.push_back(page);
    page->m_pageControl = this;
    page->SetVisible(false);
    TabsChanged();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    const auto it = std::find(m_pages.begin(), m_pages.end(), page);
    if (it == m_pages.end())
        return;
    TTabSheet* next = nullptr;
    if (page == m_activePage) {
        next = FindNextPage(page, true, true);
        if (next == page)
            next = nullptr;
    }
    m_pages.erase(it);
    page->m_pageControl = nullptr;
    if (page == m_activePage) {
        m_activePage = nullptr;
        SetActivePage(next);
    }
    TabsChanged();
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    if (page && page->m_pageControl != this)
        return;
    if (m_activePage == page)
        return;
    TTabSheet* const old = m_activePage;
    TCustomForm* form = GetParentForm(this);
    const bool hadFocus = form && old && old->ContainsControl(form->ActiveControl());
    m_activePage = page;
    if (page) {
        page->BringToFront();
        page->SetVisible(true);
        if (page->OnShow)
            page->OnShow(page);
    }
    // The focus must not stay on a page that hides: it goes to the new page's first control, else here.
    if (hadFocus) {
        TWinControl* next = page ? page->FindNextControl(nullptr, true, true, false) : nullptr;
        if (!next || !next->CanFocus())
            next = this;
        if (next->CanFocus())
            next->SetFocus();
    }
    if (old) {
        old->SetVisible(false);
        if (old->OnHide)
            old->OnHide(old);
    }
    Invalidate();
}

Integer TPageControl::ActivePageIndex() const
{
    return m_activePage ? m_activePage->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(Integer index)
{
    SetActivePage(index >= 0 && index < PageCount() ? m_pages[index] : nullptr);
}

Integer TPageControl::TabCount() const
{
    return static_cast<Integer>(
        std::count_if(m_pages.begin(), m_pages.end(), [](const TTabSheet* page) { return page->TabVisible(); }));
}

TTabSheet* TPageControl::TabPage(Integer tabIndex) const
{
    for (TTabSheet* page : m_pages) {
        if (page->TabVisible() && tabIndex-- == 0)
            return page;
    }
    return nullptr;
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const
{
    if (m_pages.empty())
        return nullptr;
    const Integer count = PageCount();
    const auto it = std::find(m_pages.begin(), m_pages.end(), current);
    Integer start = it == m_pages.end() ? (goForward ? count - 1 : 0) : static_cast<Integer>(it - m_pages.begin());
    Integer index = start;
    for (Integer step = 0; step < count; ++step) {
        index = goForward ? (index + 1) % count : (index + count - 1) % count;
        if (!checkTabVisible || m_pages[index]->TabVisible())
            return m_pages[index];
    }
    return nullptr;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible)
{
    TTabSheet* page = FindNextPage(m_activePage, goForward, checkTabVisible);
    if (page && page != m_activePage)
        ChangeActivePage(page);
}

bool TPageControl::ChangeActivePage(TTabSheet* page)
{
    if (page == m_activePage)
        return true;
    if (!CanChange())
        return false;
    SetActivePage(page);
    Change();
    return true;
}

bool TPageControl::CanChange()
{
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    return allow;
}

void TPageControl::Change()
{
    if (OnChange)
        OnChange(this);
}

Integer TPageControl::TabRowHeight() const
{
    return TabHeight > 0 ? TabHeight : DefaultTabHeight;
}

TRect TPageControl::TabRect(Integer tabIndex) const
{
    Integer left = 2;
    Integer index = 0;
    for (const TTabSheet* page : m_pages) {
        if (!page->TabVisible())
            continue;
        Integer width = TabWidth;
        if (width <= 0) {
            width = TextAdvance(PlainText(page->Caption())) + 12;
            if (m_images && page->ImageIndex() >= 0)
                width += ImageGap;
        }
        if (index == tabIndex)
            return Rect(left, 2, left + width, 2 + TabRowHeight());
        left += width;
        ++index;
    }
    return {};
}

Integer TPageControl::IndexOfTabAt(Integer x, Integer y) const
{
    const Integer count = TabCount();
    for (Integer i = 0; i < count; ++i) {
        const TRect rect = TabRect(i);
        if (x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom)
            return i;
    }
    return -1;
}

Integer TPageControl::TabAreaHeight() const
{
    // Without a visible tab there is no tab row: the frame starts at the top.
    return TabCount() > 0 ? 2 + TabRowHeight() : 0;
}

TRect TPageControl::DisplayRect() const
{
    TRect rect = Rect(0, 0, Width(), Height());
    rect.Top += TabAreaHeight();
    rect.Left += 4;
    rect.Right -= 4;
    rect.Top += 2;
    rect.Bottom -= 4;
    if (rect.Right < rect.Left)
        rect.Right = rect.Left;
    if (rect.Bottom < rect.Top)
        rect.Bottom = rect.Top;
    return rect;
}

void TPageControl::AdjustClientRect(TRect& rect)
{
    rect = DisplayRect();
}

void TPageControl::SetImages(TCustomImageList* images)
{
    if (m_images == images)
        return;
    ReplaceLink(m_images, images);
    TabsChanged();
}

void TPageControl::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == m_images)
        m_images = nullptr;
}

void TPageControl::TabsChanged()
{
    // The tab row comes and goes with the visible tabs, and the pages with it.
    const bool hasTabRow = TabCount() > 0;
    if (hasTabRow != m_hadTabRow) {
        m_hadTabRow = hasTabRow;
        Realign();
    }
    Invalidate();
}

void TPageControl::Dispatch(TMessage& message)
{
    if (message.Msg == CM_DIALOGKEY && message.CharCode() == VK_TAB) {
        const TShiftState shift = KeyDataToShiftState(message.LParam);
        const TCustomForm* form = GetParentForm(this);
        if (shift.Contains(ssCtrl) && !shift.Contains(ssAlt) && form && ContainsControl(form->ActiveControl())) {
            SelectNextPage(!shift.Contains(ssShift));
            message.Result = 1;
            return;
        }
    }
    TWinControl::Dispatch(message);
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TWinControl::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    const Integer tab = IndexOfTabAt(x, y);
    if (tab >= 0)
        ChangeActivePage(TabPage(tab));
}

void TPageControl::DrawTab(Integer tabIndex, const TRect& rect, bool active)
{
    if (OwnerDraw && OnDrawTab) {
        OnDrawTab(this, tabIndex, rect, active);
        return;
    }
    TCanvas* canvas = Canvas();
    TRect tab = rect;
    if (active)
        tab.Top -= 2;
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(tab);
    DrawRaisedFrame(canvas, Rect(tab.Left, tab.Top, tab.Right, tab.Bottom + 1), false);
    const TTabSheet* page = TabPage(tabIndex);
    Integer x = tab.Left + 6;
    if (m_images && page->ImageIndex() >= 0) {
        m_images->Draw(canvas, x, tab.Top + 2, page->ImageIndex(), page->Enabled());
        x += ImageGap;
    }
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(page->Enabled() ? clBtnText : clGrayText);
    canvas->TextOut(x, tab.Top + 3, PlainText(page->Caption()));
    canvas->Brush()->SetStyle(bsSolid);
}

void TPageControl::Paint()
{
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(Rect(0, 0, Width(), Height()));
    DrawRaisedFrame(canvas, Rect(0, TabAreaHeight(), Width(), Height()), false);
    const Integer count = TabCount();
    const Integer active = TabIndex();
    for (Integer i = 0; i < count; ++i) {
        if (i != active)
            DrawTab(i, TabRect(i), false);
    }
    if (active >= 0)
        DrawTab(active, TabRect(active), true);
}

void TPageControl::PaintWindow(HDC dc)
{
    m_paint.Paint(dc, Font(), [this] { Paint(); });
}

void TPageControl::PaintOn(TCanvas* canvas)
{
    m_paint.PaintOn(canvas, Font(), [this] { Paint(); });
}

// ---- TToolButton --------------------------------------------------------------------------------------------------

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner)
{
    SetBounds(0, 0, 23, 22);
}

void TToolButton::BeforeDestruction()
{
    if (TToolBar* bar = ToolBar())
        bar->RemoveButton(this);
    TGraphicControl::BeforeDestruction();
}

TToolBar* TToolButton::ToolBar() const
{
    return dynamic_cast<TToolBar*>(Parent());
}

Integer TToolButton::Index() const
{
    const TToolBar* bar = ToolBar();
    if (!bar)
        return -1;
    const auto& buttons = bar->m_buttons;
    const auto it = std::find(buttons.begin(), buttons.end(), this);
    return it == buttons.end() ? -1 : static_cast<Integer>(it - buttons.begin());
}

void TToolButton::SetParent(TWinControl* parent)
{
    if (parent == Parent())
        return;
    if (TToolBar* old = ToolBar())
        old->RemoveButton(this);
    TGraphicControl::SetParent(parent);
    if (TToolBar* bar = ToolBar())
        bar->InsertButton(this);
}

void TToolButton::SetBounds(Integer left, Integer top, Integer width, Integer height)
{
    const bool moved = left != Left();
    TGraphicControl::SetBounds(left, top, width, height);
    // Moved by hand (not by the bar's own layout): the button takes its place by its new Left.
    if (TToolBar* bar = ToolBar(); bar && moved && !bar->m_layingOut)
        bar->ButtonMoved(this, left);
}

void TToolButton::SetStyle(TToolButtonStyle style)
{
    if (m_style == style)
        return;
    const bool wasSeparator = m_style == tbsSeparator || m_style == tbsDivider;
    m_style = style;
    const bool separator = style == tbsSeparator || style == tbsDivider;
    if (separator && !wasSeparator)
        SetWidth(8);
    if (TToolBar* bar = ToolBar())
        bar->Relayout();
    Invalidate();
}

void TToolButton::SetDown(bool down)
{
    if (m_down == down)
        return;
    m_down = down;
    if (down && m_grouped)
        UncheckGroup();
    Invalidate();
}

void TToolButton::SetGrouped(bool grouped)
{
    if (m_grouped == grouped)
        return;
    m_grouped = grouped;
    if (m_down && grouped)
        UncheckGroup();
}

void TToolButton::UncheckGroup()
{
    TToolBar* bar = ToolBar();
    if (!bar)
        return;
    // A group is the run of grouped check buttons around this one.
    const auto& buttons = bar->m_buttons;
    const Integer index = Index();
    auto inGroup = [&](Integer i) {
        return i >= 0 && i < static_cast<Integer>(buttons.size()) && buttons[i]->m_grouped &&
               buttons[i]->m_style == tbsCheck;
    };
    for (Integer step : {-1, 1}) {
        for (Integer i = index + step; inGroup(i); i += step) {
            if (buttons[i]->m_down) {
                buttons[i]->m_down = false;
                buttons[i]->Invalidate();
            }
        }
    }
}

void TToolButton::SetImageIndex(Integer index)
{
    if (m_imageIndex == index)
        return;
    m_imageIndex = index;
    Invalidate();
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu)
{
    if (m_dropdownMenu == menu)
        return;
    ReplaceLink(m_dropdownMenu, menu);
}

void TToolButton::Notification(TComponent* component, TOperation operation)
{
    TGraphicControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == m_dropdownMenu)
        m_dropdownMenu = nullptr;
    if (component == MenuItem)
        MenuItem = nullptr;
}

void TToolButton::Click()
{
    if (!Enabled())
        return;
    if (m_style == tbsCheck && !(m_down && m_grouped && !AllowAllUp))
        SetDown(!m_down);
    TGraphicControl::Click();
    if (m_dropdownMenu && m_dropdownMenu->AutoPopup && m_style != tbsDropDown)
        CheckMenuDropdown();
}

bool TToolButton::CheckMenuDropdown()
{
    if (!m_dropdownMenu || !Enabled())
        return false;
    const TPoint below = ClientToScreen(Point(0, Height()));
    m_dropdownMenu->PopupComponent = this;
    m_dropdownMenu->Popup(below.X, below.Y);
    return true;
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !Enabled() || m_style == tbsSeparator || m_style == tbsDivider)
        return;
    if (m_style == tbsDropDown && x >= Width() - DropDownWidth) {
        // The arrow opens the menu at once and leaves OnClick alone.
        ControlState.Exclude(csClicked);
        CheckMenuDropdown();
        return;
    }
    m_pressed = true;
    Invalidate();
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (m_pressed) {
        m_pressed = false;
        Invalidate();
    }
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TToolButton::Dispatch(TMessage& message)
{
    if (message.Msg == WM_PAINT && message.WParam) {
        if (Showing()) {
            ++m_paintCount;
            m_paint.Paint(static_cast<HDC>(message.WParam), Font(), [this] { Paint(); }, this);
        }
        return;
    }
    TToolBar* bar = ToolBar();
    // A bar that shows captions clicks the button whose accelerator is pressed.
    if (message.Msg == CM_DIALOGCHAR && bar && bar->ShowCaptions && m_style != tbsSeparator &&
        m_style != tbsDivider && Enabled() && Showing() && IsAccel(message.CharCode(), Caption())) {
        Click();
        message.Result = 1;
        return;
    }
    TGraphicControl::Dispatch(message);
    // A hidden button takes no room; a caption shown on the bar may change the buttons' size.
    if (bar && (message.Msg == CM_VISIBLECHANGED || (message.Msg == CM_TEXTCHANGED && bar->ShowCaptions)))
        bar->Relayout();
}

void TToolButton::PaintOn(TCanvas* canvas)
{
    m_paint.PaintOn(canvas, Font(), [this] { Paint(); });
}

void TToolButton::Paint()
{
    TCanvas* canvas = Canvas();
    if (!canvas->HandleAllocated())
        return;
    const TRect rect = Rect(0, 0, Width(), Height());
    if (m_style == tbsSeparator)
        return;
    if (m_style == tbsDivider) {
        canvas->Pen()->SetColor(clBtnShadow);
        canvas->MoveTo(Width() / 2, 2);
        canvas->LineTo(Width() / 2, Height() - 2);
        return;
    }
    const TToolBar* bar = ToolBar();
    const bool sunk = m_down || m_pressed;
    if (sunk || !bar || !bar->Flat())
        DrawRaisedFrame(canvas, rect, sunk);
    const Integer shift = sunk ? 1 : 0;
    const TCustomImageList* images = bar ? bar->Images() : nullptr;
    const bool image = images && m_imageIndex >= 0;
    const bool caption = !Caption().empty() && (!image || bar->ShowCaptions);
    const Integer face = Width() - (m_style == tbsDropDown ? DropDownWidth : 0);
    const bool list = bar && bar->List;
    if (image) {
        // Beside the caption in a list bar, above it otherwise; alone, in the middle of the face.
        const Integer x = caption && list ? TToolBar::ButtonMargin : (face - images->Width()) / 2;
        const Integer y = caption && !list ? TToolBar::ButtonMargin : (Height() - images->Height()) / 2;
        images->Draw(canvas, x + shift, y + shift, m_imageIndex, Enabled());
    }
    if (caption) {
        TRect text(shift, shift, face + shift, Height() + shift);
        Cardinal format = DT_SINGLELINE;
        if (image && list) {
            text.Left += TToolBar::ButtonMargin * 2 + images->Width();
            format |= DT_LEFT | DT_VCENTER;
        } else if (image) {
            text.Top += TToolBar::ButtonMargin + images->Height() + 2;
            format |= DT_CENTER | DT_TOP;
        } else {
            format |= DT_CENTER | DT_VCENTER;
        }
        canvas->Brush()->SetStyle(bsClear);
        canvas->Font()->SetColor(Enabled() ? clBtnText : clGrayText);
        canvas->DrawText(Caption(), text, format);
        canvas->Brush()->SetStyle(bsSolid);
    }
    if (m_style == tbsDropDown) {
        const Integer x = Width() - DropDownWidth / 2 - 2;
        const Integer y = Height() / 2 - 1;
        canvas->Brush()->SetColor(Enabled() ? clBtnText : clGrayText);
        canvas->Pen()->SetColor(Enabled() ? clBtnText : clGrayText);
        canvas->Polygon({Point(x - 3, y), Point(x + 3, y), Point(x, y + 3)});
    }
}

// ---- TToolBar -----------------------------------------------------------------------------------------------------

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner)
{
    ControlStyle.Include(csAcceptsControls);
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
    SetColor(clBtnFace);
}

void TToolBar::BeforeDestruction()
{
    m_buttons.clear();
    TWinControl::BeforeDestruction();
}

TToolButton* TToolBar::Buttons(Integer index) const
{
    if (index < 0 || index >= ButtonCount())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return m_buttons[index];
}

void TToolBar::InsertButton(TToolButton* button)
{
    // A button joins before the first button that lies to the right of its Left.
    const auto at = std::find_if(m_buttons.begin(), m_buttons.end(),
                                 [&](const TToolButton* other) { return other->Left() > button->Left(); });
    m_buttons.insert(at, button);
    Relayout();
}

void TToolBar::RemoveButton(TToolButton* button)
{
    const auto it = std::find(m_buttons.begin(), m_buttons.end(), button);
    if (it == m_buttons.end())
        return;
    m_buttons.erase(it);
    if (!ComponentState().Contains(csDestroying))
        Relayout();
}

void TToolBar::ButtonMoved(TToolButton* button, Integer left)
{
    const auto it = std::find(m_buttons.begin(), m_buttons.end(), button);
    if (it == m_buttons.end())
        return;
    m_buttons.erase(it);
    // It goes before the button its new Left falls on, or at the end.
    auto at = m_buttons.begin();
    while (at != m_buttons.end() && (*at)->Left() + (*at)->Width() / 2 <= left)
        ++at;
    m_buttons.insert(at, button);
    Relayout();
}

// With captions shown every button takes the size of the largest caption with its image (beside it in a list bar,
// above it otherwise), at least ButtonWidth by ButtonHeight.
TSize TToolBar::ButtonSize() const
{
    TSize size{m_buttonWidth, m_buttonHeight};
    if (!ShowCaptions)
        return size;
    const TSize image = m_images ? TSize{m_images->Width(), m_images->Height()} : TSize{0, 0};
    for (const TToolButton* button : m_buttons) {
        if (!button->Visible() || button->Style() == tbsSeparator || button->Style() == tbsDivider ||
            button->Caption().empty())
            continue;
        const TSize text = MeasureText(Font(), StripHotkey(button->Caption()));
        const bool withImage = m_images && button->ImageIndex() >= 0;
        if (List) {
            const Integer imageRoom = withImage ? image.cx + ButtonMargin : 0;
            size.cx = std::max(size.cx, ButtonMargin * 2 + imageRoom + text.cx + 2);
            size.cy = std::max(size.cy, std::max(image.cy, text.cy) + ButtonMargin * 2);
        } else {
            size.cx = std::max(size.cx, std::max(image.cx, text.cx) + ButtonMargin * 2);
            size.cy = std::max(size.cy, (withImage ? image.cy + 2 : 0) + text.cy + ButtonMargin * 2);
        }
    }
    return size;
}

Integer TToolBar::WidthOf(const TToolButton* button, Integer buttonWidth) const
{
    switch (button->Style()) {
    case tbsSeparator:
    case tbsDivider: return button->Width();
    case tbsDropDown: return buttonWidth + TToolButton::DropDownWidth;
    default: return buttonWidth;
    }
}

// Rows of buttons; a wrapping bar that needs more rows than its height holds grows (as AutoSize, it takes exactly
// the rows' height), and the controls aligned below it move down.
void TToolBar::Relayout()
{
    if (m_layingOut)
        return;
    m_layingOut = true;
    const TSize buttonSize = ButtonSize();
    Integer x = m_indent;
    Integer y = 2;
    const Integer limit = ClientWidth();
    for (TToolButton* button : m_buttons) {
        if (!button->Visible())
            continue;
        const Integer width = WidthOf(button, buttonSize.cx);
        const bool separator = button->Style() == tbsSeparator || button->Style() == tbsDivider;
        if (Wrapable && x > m_indent && x + width > limit && limit > 0) {
            // A separator where the row breaks only ends the row.
            if (separator) {
                button->SetBounds(x, y, width, buttonSize.cy);
                x = limit;
                continue;
            }
            x = m_indent;
            y += buttonSize.cy;
        }
        button->SetBounds(x, y, width, buttonSize.cy);
        x += width;
        if (button->Wrap) {
            x = m_indent;
            y += buttonSize.cy;
        }
    }
    const Integer needed = y + buttonSize.cy + 2 + BorderInsets().Top + BorderInsets().Bottom;
    const bool wrapped = y > 2;
    if (m_autoSize)
        SetHeight(needed);
    else
        SetHeight(wrapped ? std::max(m_designHeight, needed) : m_designHeight);
    m_layingOut = false;
    Invalidate();
}

void TToolBar::SetBounds(Integer left, Integer top, Integer width, Integer height)
{
    if (!m_layingOut && height != Height())
        m_designHeight = height;
    const bool sized = width != Width();
    TWinControl::SetBounds(left, top, width, height);
    if (sized && !m_layingOut)
        Relayout();
}

void TToolBar::SetButtonWidth(Integer width)
{
    if (m_buttonWidth == width)
        return;
    m_buttonWidth = width;
    Relayout();
}

void TToolBar::SetButtonHeight(Integer height)
{
    if (m_buttonHeight == height)
        return;
    m_buttonHeight = height;
    Relayout();
}

void TToolBar::SetFlat(bool flat)
{
    if (m_flat == flat)
        return;
    m_flat = flat;
    Invalidate();
}

void TToolBar::SetAutoSize(bool autoSize)
{
    if (m_autoSize == autoSize)
        return;
    m_autoSize = autoSize;
    Relayout();
}

void TToolBar::SetIndent(Integer indent)
{
    if (m_indent == indent)
        return;
    m_indent = indent;
    Relayout();
}

void TToolBar::SetImages(TCustomImageList* images)
{
    if (m_images == images)
        return;
    ReplaceLink(m_images, images);
    Relayout();
}

void TToolBar::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == m_images)
        m_images = nullptr;
}

void TToolBar::PaintWindow(HDC dc)
{
    m_paint.Paint(dc, Font(), [this] { PaintOn(Canvas()); });
}

void TToolBar::PaintOn(TCanvas* canvas)
{
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(Rect(0, 0, Width(), Height()));
    if (!m_flat)
        DrawRaisedFrame(canvas, Rect(0, 0, Width(), Height()), false);
}

// ---- TStatusBar ---------------------------------------------------------------------------------------------------

TStatusPanel::TStatusPanel(TCollection* collection) : TCollectionItem(collection)
{
}

void TStatusPanel::SetText(const AnsiString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    Changed(false);
}

void TStatusPanel::SetWidth(Integer width)
{
    if (m_width == width)
        return;
    m_width = width;
    Changed(true);
}

void TStatusPanel::SetAlignment(TAlignment alignment)
{
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    Changed(false);
}

void TStatusPanel::Assign(const TPersistent* source)
{
    const auto* panel = dynamic_cast<const TStatusPanel*>(source);
    if (!panel) {
        TCollectionItem::Assign(source);
        return;
    }
    m_text = panel->m_text;
    m_width = panel->m_width;
    m_alignment = panel->m_alignment;
    Style = panel->Style;
    Bevel = panel->Bevel;
    Changed(false);
}

TStatusPanels::TStatusPanels(TStatusBar* statusBar) : TCollection(TStatusPanel::StaticClass()), m_statusBar(statusBar)
{
}

TPersistent* TStatusPanels::GetOwner() const
{
    return m_statusBar;
}

void TStatusPanels::Update(TCollectionItem*)
{
    if (m_statusBar)
        m_statusBar->Invalidate();
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner), m_panels(TStatusPanels::Create(this))
{
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
    SetColor(clBtnFace);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool simple)
{
    if (m_simplePanel == simple)
        return;
    m_simplePanel = simple;
    Invalidate();
}

void TStatusBar::SetSimpleText(const AnsiString& text)
{
    if (m_simpleText == text)
        return;
    m_simpleText = text;
    Invalidate();
}

TRect TStatusBar::PanelRect(Integer index) const
{
    const Integer count = m_panels->Count();
    if (index < 0 || index >= count)
        return {};
    Integer left = 0;
    for (Integer i = 0; i < index; ++i)
        left += m_panels->Items(i)->Width();
    const Integer right = index == count - 1 ? std::max(ClientWidth(), left) : left + m_panels->Items(index)->Width();
    return Rect(left, 2, right, ClientHeight());
}

void TStatusBar::Paint()
{
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(Rect(0, 0, Width(), Height()));
    if (m_simplePanel) {
        canvas->Brush()->SetStyle(bsClear);
        canvas->TextOut(4, 3, m_simpleText);
        canvas->Brush()->SetStyle(bsSolid);
        return;
    }
    for (Integer i = 0; i < m_panels->Count(); ++i) {
        TStatusPanel* panel = m_panels->Items(i);
        const TRect rect = PanelRect(i);
        if (panel->Bevel != pbNone)
            DrawRaisedFrame(canvas, rect, panel->Bevel == pbLowered);
        if (panel->Style == psOwnerDraw) {
            if (OnDrawPanel)
                OnDrawPanel(this, panel, rect);
            continue;
        }
        const Integer textWidth = canvas->TextWidth(panel->Text());
        Integer x = rect.Left + 3;
        if (panel->Alignment() == taRightJustify)
            x = rect.Right - 3 - textWidth;
        else if (panel->Alignment() == taCenter)
            x = rect.Left + (rect.Width() - textWidth) / 2;
        canvas->Brush()->SetStyle(bsClear);
        canvas->TextRect(Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1), x, rect.Top + 2,
                         panel->Text());
        canvas->Brush()->SetStyle(bsSolid);
    }
}

void TStatusBar::PaintWindow(HDC dc)
{
    m_paint.Paint(dc, Font(), [this] { Paint(); });
}

void TStatusBar::PaintOn(TCanvas* canvas)
{
    m_paint.PaintOn(canvas, Font(), [this] { Paint(); });
}

// ---- TRichEdit ----------------------------------------------------------------------------------------------------

TTextAttributes::TTextAttributes(TCustomRichEdit* richEdit, TAttributeKind kind) : m_richEdit(richEdit), m_kind(kind)
{
}

TColor TTextAttributes::Color() const
{
    if (!m_richEdit)
        return clWindowText;
    if (m_kind == atDefault)
        return m_richEdit->m_defaultColor;
    const Integer length = m_richEdit->SelLength();
    return length > 0 ? m_richEdit->CharColor(m_richEdit->SelStart()) : m_richEdit->TypingColor();
}

void TTextAttributes::SetColor(TColor color)
{
    if (!m_richEdit)
        return;
    if (m_kind == atDefault) {
        m_richEdit->SetDefaultColor(color);
        return;
    }
    if (m_richEdit->SelLength() > 0)
        m_richEdit->SetRangeColor(m_richEdit->SelStart(), m_richEdit->SelLength(), color);
    else
        m_richEdit->m_typingColor = color;
}

void TTextAttributes::Assign(const TPersistent* source)
{
    if (const auto* attributes = dynamic_cast<const TTextAttributes*>(source)) {
        SetColor(attributes->Color());
        return;
    }
    if (const auto* font = dynamic_cast<const TFont*>(source)) {
        SetColor(font->Color());
        return;
    }
    TPersistent::Assign(source);
}

TCustomRichEdit::TCustomRichEdit(TComponent* owner)
    : TCustomMemo(owner), m_selAttributes(TTextAttributes::Create(this, TTextAttributes::atSelected)),
      m_defAttributes(TTextAttributes::Create(this, TTextAttributes::atDefault))
{
    m_defaultColor = Font()->Color();
}

TCustomRichEdit::~TCustomRichEdit() = default;

TColor TCustomRichEdit::CharColor(Integer index) const
{
    if (index < 0 || index >= static_cast<Integer>(m_colors.size()))
        return m_defaultColor;
    return m_colors[index];
}

TColor TCustomRichEdit::TypingColor() const
{
    if (m_typingColor != clNone)
        return m_typingColor;
    const Integer caret = SelStart();
    return caret > 0 ? CharColor(caret - 1) : m_defaultColor;
}

void TCustomRichEdit::SetRangeColor(Integer start, Integer length, TColor color)
{
    const Integer end = std::min<Integer>(start + length, static_cast<Integer>(m_colors.size()));
    bool changed = false;
    for (Integer i = std::max(0, start); i < end; ++i) {
        changed = changed || m_colors[i] != color;
        m_colors[i] = color;
    }
    if (changed)
        Invalidate();
}

void TCustomRichEdit::SetDefaultColor(TColor color)
{
    if (m_defaultColor == color)
        return;
    // Text that had no colour of its own follows the default.
    for (TColor& c : m_colors) {
        if (c == m_defaultColor)
            c = color;
    }
    m_defaultColor = color;
    Invalidate();
}

void TCustomRichEdit::SetText(const AnsiString& text)
{
    m_resetting = true;
    try {
        TCustomMemo::SetText(text);
    } catch (...) {
        m_resetting = false;
        throw;
    }
    m_resetting = false;
    // An unchanged text fires no Change: the history and colours start afresh all the same.
    m_colors.assign(Buffer().Text.size(), m_defaultColor);
    m_lastText = Buffer().Text;
    m_undo.clear();
    m_typingColor = clNone;
}

void TCustomRichEdit::Change()
{
    const AnsiString& text = Buffer().Text;
    if (m_resetting) {
        m_colors.assign(text.size(), m_defaultColor);
        m_undo.clear();
    } else if (!m_undoing) {
        // What changed lies between the common beginning and the common end of the old and new texts.
        const size_t oldSize = m_lastText.size();
        const size_t newSize = text.size();
        size_t prefix = 0;
        while (prefix < oldSize && prefix < newSize && m_lastText[prefix] == text[prefix])
            ++prefix;
        size_t suffix = 0;
        while (suffix < oldSize - prefix && suffix < newSize - prefix &&
               m_lastText[oldSize - 1 - suffix] == text[newSize - 1 - suffix])
            ++suffix;
        const TColor inserted = m_typingColor != clNone ? m_typingColor
                                : prefix < oldSize - suffix ? CharColor(static_cast<Integer>(prefix))
                                : prefix > 0 ? CharColor(static_cast<Integer>(prefix) - 1)
                                : m_defaultColor;
        m_undo.push_back({m_lastText, m_colors});
        std::vector<TColor> colors(m_colors.begin(), m_colors.begin() + prefix);
        colors.insert(colors.end(), newSize - suffix - prefix, inserted);
        colors.insert(colors.end(), m_colors.end() - suffix, m_colors.end());
        m_colors = std::move(colors);
        m_typingColor = clNone;
    }
    m_lastText = text;
    TCustomMemo::Change();
}

void TCustomRichEdit::Undo()
{
    if (m_undo.empty())
        return;
    TSnapshot snapshot = std::move(m_undo.back());
    m_undo.pop_back();
    const AnsiString current = Buffer().Text;
    size_t prefix = 0;
    while (prefix < current.size() && prefix < snapshot.Text.size() && current[prefix] == snapshot.Text[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < current.size() - prefix && suffix < snapshot.Text.size() - prefix &&
           current[current.size() - 1 - suffix] == snapshot.Text[snapshot.Text.size() - 1 - suffix])
        ++suffix;
    m_undoing = true;
    m_colors = std::move(snapshot.Colors);
    try {
        StoreText(snapshot.Text);
    } catch (...) {
        m_undoing = false;
        throw;
    }
    m_undoing = false;
    m_lastText = Buffer().Text;
    SetModified(true);
    Buffer().Select(static_cast<Integer>(prefix), static_cast<Integer>(snapshot.Text.size() - suffix - prefix));
    Invalidate();
}

void TCustomRichEdit::EndUpdate()
{
    if (m_updateCount == 0)
        return;
    if (--m_updateCount == 0 && m_paintHeld) {
        m_paintHeld = false;
        Invalidate();
    }
}

void TCustomRichEdit::Invalidate()
{
    if (m_updateCount > 0) {
        m_paintHeld = true;
        return;
    }
    TCustomMemo::Invalidate();
}

Integer TCustomRichEdit::LineStart(Integer line) const
{
    const AnsiString& text = Buffer().Text;
    Integer start = 0;
    for (Integer i = 0; i < line; ++i) {
        const size_t end = text.find('\n', start);
        if (end == AnsiString::npos)
            return static_cast<Integer>(text.size());
        start = static_cast<Integer>(end) + 1;
    }
    return start;
}

Integer TCustomRichEdit::CharFromPos(TPoint client) const
{
    const AnsiString& text = Buffer().Text;
    const Integer lineCount = std::max<Integer>(1, Lines()->Count());
    const Integer line = std::clamp<Integer>(TopLine() + (client.Y - 3) / LineHeight(), 0, lineCount - 1);
    const Integer start = LineStart(line);
    size_t end = text.find_first_of("\r\n", start);
    if (end == AnsiString::npos)
        end = text.size();
    const AnsiString lineText = text.substr(start, end - start);
    const Integer x = client.X - 3 + ScrollLeft();
    for (Integer i = 0; i < static_cast<Integer>(lineText.size()); ++i) {
        const Integer left = MeasureText(Font(), lineText.substr(0, i)).cx;
        const Integer right = MeasureText(Font(), lineText.substr(0, i + 1)).cx;
        if (x < (left + right) / 2)
            return start + i;
    }
    return start + static_cast<Integer>(lineText.size());
}

TPoint TCustomRichEdit::PosFromChar(Integer index) const
{
    const AnsiString& text = Buffer().Text;
    index = std::clamp<Integer>(index, 0, static_cast<Integer>(text.size()));
    Integer line = 0;
    Integer start = 0;
    for (Integer i = 0; i < index; ++i) {
        if (text[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    AnsiString before = text.substr(start, index - start);
    if (!before.empty() && before.back() == '\r')
        before.pop_back();
    return Point(3 - ScrollLeft() + MeasureText(Font(), before).cx, 3 + (line - TopLine()) * LineHeight());
}

void TCustomRichEdit::Paint()
{
    TCanvas* canvas = Canvas();
    TRect rect = ClientRect();
    canvas->Brush()->SetColor(Enabled() && !ReadOnly() ? Color() : clBtnFace);
    canvas->FillRect(rect);
    if (BorderStyle() != bsNone)
        canvas->DrawEdge(rect, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    canvas->Brush()->SetStyle(bsClear);
    // Each line is drawn in runs of one colour, each where the canvas's own font ends the text before it.
    const AnsiString& text = Buffer().Text;
    // The lines from the first showing, scrolled left inside the frame.
    const HDC dc = canvas->Handle();
    const Integer saved = SaveDC(dc);
    IntersectClipRect(dc, rect.Left, rect.Top, rect.Right, rect.Bottom);
    const size_t top = static_cast<size_t>(std::min<Integer>(LineStart(TopLine()), static_cast<Integer>(text.size())));
    const Integer left = 3 - ScrollLeft();
    Integer y = 3;
    size_t start = top;
    while (start <= text.size() && y < rect.Bottom) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == AnsiString::npos)
            end = text.size();
        size_t run = start;
        while (run < end) {
            size_t runEnd = run + 1;
            while (runEnd < end && m_colors[runEnd] == m_colors[run])
                ++runEnd;
            canvas->Font()->SetColor(m_colors[run]);
            canvas->TextOut(left + canvas->TextWidth(text.substr(start, run - start)), y,
                            text.substr(run, runEnd - run));
            run = runEnd;
        }
        const size_t next = text.find('\n', end);
        if (next == AnsiString::npos)
            break;
        start = next + 1;
        y += LineHeight();
    }
    RestoreDC(dc, saved);
    canvas->Brush()->SetStyle(bsSolid);
}

// ---- Published properties -----------------------------------------------------------------------------------------

PUBLISHED(TTabSheet, TWinControl)
{
    property("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption);
    property("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex);
    property("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible).Default(true);
    property("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex).Default(-1);
    property("Highlighted", &TTabSheet::Highlighted).Default(false);
    property("OnShow", &TTabSheet::OnShow);
    property("OnHide", &TTabSheet::OnHide);
}

PUBLISHED(TPageControl, TWinControl)
{
    property("ActivePageIndex", &TPageControl::ActivePageIndex, &TPageControl::SetActivePageIndex);
    property("OwnerDraw", &TPageControl::OwnerDraw).Default(false);
    property("TabHeight", &TPageControl::TabHeight).Default(0);
    property("TabWidth", &TPageControl::TabWidth).Default(0);
    property("TabPosition", &TPageControl::TabPosition).Default(tpTop);
    property("Style", &TPageControl::Style).Default(tsTabs);
    property("HotTrack", &TPageControl::HotTrack).Default(false);
    property("MultiLine", &TPageControl::MultiLine).Default(false);
    property("OnChange", &TPageControl::OnChange);
    property("OnChanging", &TPageControl::OnChanging);
    property("OnDrawTab", &TPageControl::OnDrawTab);
}

PUBLISHED(TToolButton, TGraphicControl)
{
    property("Caption", &TToolButton::Caption, &TToolButton::SetCaption);
    property("Style", &TToolButton::Style, &TToolButton::SetStyle).Default(tbsButton);
    property("Down", &TToolButton::Down, &TToolButton::SetDown).Default(false);
    property("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped).Default(false);
    property("AllowAllUp", &TToolButton::AllowAllUp).Default(false);
    property("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex).Default(-1);
    property("Enabled", &TToolButton::Enabled, &TToolButton::SetEnabled).Default(true);
    property("Visible", &TToolButton::Visible, &TToolButton::SetVisible).Default(true);
    property("Indeterminate", &TToolButton::Indeterminate).Default(false);
    property("Marked", &TToolButton::Marked).Default(false);
    property("Wrap", &TToolButton::Wrap).Default(false);
    property("OnClick", &TToolButton::OnClick);
}

PUBLISHED(TToolBar, TWinControl)
{
    property("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth).Default(23);
    property("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight).Default(22);
    property("Flat", &TToolBar::Flat, &TToolBar::SetFlat).Default(false);
    property("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize).Default(false);
    property("Indent", &TToolBar::Indent, &TToolBar::SetIndent).Default(0);
    property("ShowCaptions", &TToolBar::ShowCaptions).Default(false);
    property("List", &TToolBar::List).Default(false);
    property("Wrapable", &TToolBar::Wrapable).Default(true);
}

PUBLISHED(TStatusPanel, TCollectionItem)
{
    property("Text", &TStatusPanel::Text, &TStatusPanel::SetText);
    property("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth).Default(50);
    property("Alignment", &TStatusPanel::Alignment, &TStatusPanel::SetAlignment).Default(taLeftJustify);
    property("Style", &TStatusPanel::Style).Default(psText);
    property("Bevel", &TStatusPanel::Bevel).Default(pbLowered);
}

PUBLISHED(TStatusPanels, TCollection)
{
}

void TStatusBar::SetPanels(const TStatusPanels* panels)
{
    if (!panels || panels == m_panels.get())
        return;
    m_panels->Assign(panels);
}

PUBLISHED(TStatusBar, TWinControl)
{
    property("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels);
    property("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel).Default(false);
    property("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
    property("SizeGrip", &TStatusBar::SizeGrip).Default(true);
    property("OnDrawPanel", &TStatusBar::OnDrawPanel);
}

PUBLISHED(TTextAttributes, TPersistent)
{
    property("Color", &TTextAttributes::Color, &TTextAttributes::SetColor);
}

PUBLISHED(TCustomRichEdit, TCustomMemo)
{
    property("PlainText", &TCustomRichEdit::PlainText).Default(false);
}

PUBLISHED(TRichEdit, TCustomRichEdit)
{
}
