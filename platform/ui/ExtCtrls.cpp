#include "platform/ui/ExtCtrls.h"

#include "platform/graphics/WinGDI.h"
#include "platform/rtl/TypInfo.h"

namespace {

// Paints a graphic control on the device context a WM_PAINT hands it; false for another message or a hidden
// control.
template <class Paint>
bool PaintOnParent(TMessage& message, TControl* control, TControlPainter& painter, Paint paint)
{
    if (message.Msg != WM_PAINT || !control->Showing())
        return false;
    // Without a device context (no display) there is nothing to draw on: the paint is done.
    if (message.WParam == 0)
        return true;
    painter.Begin(static_cast<HDC>(message.WParam), control, true);
    try {
        paint();
    } catch (...) {
        painter.End();
        throw;
    }
    painter.End();
    return true;
}

UINT EdgeOf(TBevelCut cut)
{
    switch (cut) {
    case bvLowered: return BDR_SUNKENOUTER;
    case bvRaised: return BDR_RAISEDINNER;
    default: return 0;
    }
}

} // namespace

// ---- TBevel -------------------------------------------------------------------------------------------------------

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner)
{
    ControlStyle.Include(csReplicatable);
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape value)
{
    if (m_shape == value)
        return;
    m_shape = value;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle value)
{
    if (m_style == value)
        return;
    m_style = value;
    Invalidate();
}

void TBevel::Dispatch(TMessage& message)
{
    if (PaintOnParent(message, this, m_painter, [this] { Paint(); })) {
        ++m_paintCount;
        return;
    }
    TGraphicControl::Dispatch(message);
}

void TBevel::Paint()
{
    TCanvas* canvas = Canvas();
    TRect rect(0, 0, Width(), Height());
    const UINT edge = m_style == bsLowered ? EDGE_ETCHED : EDGE_BUMP;
    switch (m_shape) {
    case bsBox: canvas->DrawEdge(rect, m_style == bsLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT); break;
    case bsFrame: canvas->DrawEdge(rect, edge, BF_RECT); break;
    case bsTopLine: canvas->DrawEdge(rect, edge, BF_TOP); break;
    case bsBottomLine: canvas->DrawEdge(rect, edge, BF_BOTTOM); break;
    case bsLeftLine: canvas->DrawEdge(rect, edge, BF_LEFT); break;
    case bsRightLine: canvas->DrawEdge(rect, edge, BF_RIGHT); break;
    case bsSpacer: break;
    }
}

// ---- TCustomPanel -------------------------------------------------------------------------------------------------

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner)
{
    ControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks,
                    csReplicatable};
    SetBounds(0, 0, 185, 41);
    SetParentColor(false);
    SetColor(clBtnFace);
}

void TCustomPanel::Changed()
{
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut value)
{
    if (m_bevelInner == value)
        return;
    m_bevelInner = value;
    Changed();
}

void TCustomPanel::SetBevelOuter(TBevelCut value)
{
    if (m_bevelOuter == value)
        return;
    m_bevelOuter = value;
    Changed();
}

void TCustomPanel::SetBevelWidth(TBevelWidth value)
{
    if (m_bevelWidth == value || value < 1)
        return;
    m_bevelWidth = value;
    Changed();
}

void TCustomPanel::SetBorderWidth(TBorderWidth value)
{
    if (m_borderWidth == value || value < 0)
        return;
    m_borderWidth = value;
    Changed();
}

void TCustomPanel::SetBorderStyle(TBorderStyle value)
{
    if (m_borderStyle == value)
        return;
    m_borderStyle = value;
    Changed();
}

void TCustomPanel::SetAlignment(TAlignment value)
{
    if (m_alignment == value)
        return;
    m_alignment = value;
    Invalidate();
}

void TCustomPanel::SetText(const AnsiString& text)
{
    if (text == Text())
        return;
    TCustomControl::SetText(text);
    Invalidate();
}

Integer TCustomPanel::FrameWidth() const
{
    Integer width = m_borderWidth + (m_borderStyle == bsSingle ? 1 : 0);
    if (m_bevelOuter != bvNone)
        width += m_bevelWidth;
    if (m_bevelInner != bvNone)
        width += m_bevelWidth;
    return width;
}

void TCustomPanel::AdjustClientRect(TRect& rect)
{
    const Integer width = FrameWidth();
    InflateRect(rect, -width, -width);
}

void TCustomPanel::PaintWindow(HDC dc)
{
    // Without a device context (no display) there is nothing to draw on.
    if (dc == 0)
        return;
    m_painter.Paint(dc, this, false, [this] { Paint(); });
}

void TCustomPanel::Paint()
{
    TCanvas* canvas = Canvas();
    TRect rect(0, 0, Width(), Height());
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(rect);
    if (m_borderStyle == bsSingle) {
        canvas->Brush()->SetColor(clWindowFrame);
        canvas->FrameRect(rect);
        InflateRect(rect, -1, -1);
    }
    for (Integer i = 0; i < m_bevelWidth && m_bevelOuter != bvNone; ++i)
        canvas->DrawEdge(rect, EdgeOf(m_bevelOuter), BF_RECT | BF_ADJUST);
    InflateRect(rect, -m_borderWidth, -m_borderWidth);
    for (Integer i = 0; i < m_bevelWidth && m_bevelInner != bvNone; ++i)
        canvas->DrawEdge(rect, EdgeOf(m_bevelInner), BF_RECT | BF_ADJUST);
    if (Text().empty())
        return;
    canvas->Brush()->SetStyle(bsClear);
    if (!Enabled())
        canvas->Font()->SetColor(clGrayText);
    const Cardinal align = m_alignment == taLeftJustify ? DT_LEFT : m_alignment == taRightJustify ? DT_RIGHT : DT_CENTER;
    canvas->DrawText(Text(), rect, DT_SINGLELINE | DT_VCENTER | align);
}

// ---- TCustomRadioGroup --------------------------------------------------------------------------------------------

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner) : TCustomGroupBox(owner), m_items(new TStringList)
{
    ControlStyle.Exclude(csAcceptsControls);
    m_items->OnChange = [this](TObject*) { ItemsChanged(); };
}

TCustomRadioGroup::~TCustomRadioGroup()
{
    m_items->OnChange = nullptr;
}

TStrings* TCustomRadioGroup::Items() const
{
    return m_items.get();
}

void TCustomRadioGroup::SetItems(const TStrings* items)
{
    m_items->Assign(items);
}

TRadioButton* TCustomRadioGroup::Buttons(Integer index) const
{
    if (index < 0 || index >= ButtonCount())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return m_buttons[index];
}

void TCustomRadioGroup::ItemsChanged()
{
    // The buttons are this group's own children; they go with it.
    while (ButtonCount() > m_items->Count()) {
        TRadioButton* button = m_buttons.back();
        m_buttons.pop_back();
        button->Free();
    }
    while (ButtonCount() < m_items->Count()) {
        auto* button = TRadioButton::Create(this);
        button->OnClick = [this](TObject* sender) { ButtonClicked(sender); };
        button->SetParent(this);
        m_buttons.push_back(button);
    }
    m_updating = true;
    for (Integer i = 0; i < ButtonCount(); ++i) {
        m_buttons[i]->SetCaption(m_items->Strings(i));
        m_buttons[i]->SetChecked(i == m_itemIndex);
    }
    m_updating = false;
    if (m_itemIndex >= m_items->Count())
        m_itemIndex = -1;
    ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons()
{
    if (m_buttons.empty())
        return;
    TRect area(0, 0, Width(), Height());
    AdjustClientRect(area);
    const Integer rows = (ButtonCount() + m_columns - 1) / m_columns;
    const Integer columnWidth = std::max(1, (area.Width() - 8) / m_columns);
    const Integer rowHeight = std::max(1, area.Height() / std::max(1, rows));
    for (Integer i = 0; i < ButtonCount(); ++i) {
        const Integer column = i / rows;
        const Integer row = i % rows;
        m_buttons[i]->SetBounds(area.Left + 8 + column * columnWidth, area.Top + row * rowHeight + (rowHeight - 17) / 2,
                                columnWidth, 17);
    }
}

void TCustomRadioGroup::BoundsChanged(bool moved, bool sized)
{
    TCustomGroupBox::BoundsChanged(moved, sized);
    if (sized)
        ArrangeButtons();
}

void TCustomRadioGroup::SetItemIndex(Integer value)
{
    if (value < -1 || value >= m_items->Count())
        value = -1;
    if (m_itemIndex == value)
        return;
    m_itemIndex = value;
    m_updating = true;
    for (Integer i = 0; i < ButtonCount(); ++i)
        m_buttons[i]->SetChecked(i == value);
    m_updating = false;
}

void TCustomRadioGroup::SetColumns(Integer value)
{
    value = std::clamp(value, 1, 16);
    if (m_columns == value)
        return;
    m_columns = value;
    ArrangeButtons();
}

void TCustomRadioGroup::ButtonClicked(TObject* sender)
{
    if (m_updating)
        return;
    const auto found = std::find(m_buttons.begin(), m_buttons.end(), sender);
    if (found == m_buttons.end() || !(*found)->Checked())
        return;
    m_itemIndex = static_cast<Integer>(found - m_buttons.begin());
    Click();
}

// ---- TImage -------------------------------------------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner), m_picture(new TPicture)
{
    ControlStyle.Include(csReplicatable);
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

void TImage::SetPicture(const TPicture* picture)
{
    m_picture->Assign(picture);
    PictureChanged();
}

void TImage::PictureChanged()
{
    if (m_autoSize && m_picture->Width() > 0 && m_picture->Height() > 0)
        SetBounds(Left(), Top(), m_picture->Width(), m_picture->Height());
    Invalidate();
}

void TImage::SetStretch(bool value)
{
    if (m_stretch == value)
        return;
    m_stretch = value;
    Invalidate();
}

void TImage::SetCenter(bool value)
{
    if (m_center == value)
        return;
    m_center = value;
    Invalidate();
}

void TImage::SetAutoSize(bool value)
{
    if (m_autoSize == value)
        return;
    m_autoSize = value;
    PictureChanged();
}

void TImage::SetTransparent(bool value)
{
    if (m_transparent == value)
        return;
    m_transparent = value;
    if (TGraphic* graphic = m_picture->Graphic())
        graphic->SetTransparent(value);
    Invalidate();
}

TRect TImage::DestRect() const
{
    if (m_stretch)
        return {0, 0, Width(), Height()};
    const Integer width = m_picture->Width();
    const Integer height = m_picture->Height();
    if (m_center)
        return Bounds((Width() - width) / 2, (Height() - height) / 2, width, height);
    return {0, 0, width, height};
}

void TImage::Dispatch(TMessage& message)
{
    if (PaintOnParent(message, this, m_painter, [this] { Paint(); })) {
        ++m_paintCount;
        return;
    }
    TGraphicControl::Dispatch(message);
}

void TImage::Paint()
{
    TGraphic* graphic = m_picture->Graphic();
    if (!graphic || graphic->Empty())
        return;
    Canvas()->StretchDraw(DestRect(), graphic);
}

// ---- TSplitter ----------------------------------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner)
{
    ControlStyle = {csCaptureMouse};
    SetAlign(alLeft);
    SetBounds(0, 0, 3, 100);
    SetCursor(crHSplit);
}

TControl* TSplitter::FindControl() const
{
    TWinControl* parent = Parent();
    if (!parent || Align() == alNone || Align() == alClient)
        return nullptr;
    // The control touching the splitter's leading edge on the side it is aligned to.
    TPoint edge;
    switch (Align()) {
    case alLeft: edge = {Left() - 1, Top()}; break;
    case alRight: edge = {Left() + Width(), Top()}; break;
    case alTop: edge = {Left(), Top() - 1}; break;
    case alBottom: edge = {Left(), Top() + Height()}; break;
    default: return nullptr;
    }
    for (Integer i = 0; i < parent->ControlCount(); ++i) {
        TControl* control = parent->Controls(i);
        if (control == this || !control->Visible() || control->Align() != Align())
            continue;
        const TRect r = control->BoundsRect();
        const bool horizontal = Align() == alLeft || Align() == alRight;
        const bool touches = horizontal ? edge.X >= r.Left && edge.X < r.Right : edge.Y >= r.Top && edge.Y < r.Bottom;
        if (touches)
            return control;
    }
    return nullptr;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    m_control = FindControl();
    if (!m_control)
        return;
    m_downPos = ClientToScreen({x, y});
    const bool horizontal = Align() == alLeft || Align() == alRight;
    m_startSize = horizontal ? m_control->Width() : m_control->Height();
    m_dragging = true;
}

void TSplitter::MouseMove(TShiftState shift, Integer x, Integer y)
{
    TGraphicControl::MouseMove(shift, x, y);
    if (!m_dragging || m_resizeStyle != rsUpdate)
        return;
    const TPoint now = ClientToScreen({x, y});
    ResizeTo(Align() == alLeft || Align() == alRight ? now.X - m_downPos.X : now.Y - m_downPos.Y);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!m_dragging || button != mbLeft)
        return;
    m_dragging = false;
    const TPoint now = ClientToScreen({x, y});
    ResizeTo(Align() == alLeft || Align() == alRight ? now.X - m_downPos.X : now.Y - m_downPos.Y);
    m_control = nullptr;
    if (OnMoved)
        OnMoved(this);
}

void TSplitter::ResizeTo(Integer delta)
{
    if (!m_control)
        return;
    // Right and bottom splitters grow their control when dragged towards the parent's middle.
    if (Align() == alRight || Align() == alBottom)
        delta = -delta;
    Integer size = std::max(m_startSize + delta, 0);
    if (size < m_minSize)
        size = m_autoSnap ? 0 : m_minSize;
    if (Align() == alLeft || Align() == alRight)
        m_control->SetWidth(size);
    else
        m_control->SetHeight(size);
}

void TSplitter::Dispatch(TMessage& message)
{
    if (PaintOnParent(message, this, m_painter, [this] { Paint(); })) {
        ++m_paintCount;
        return;
    }
    TGraphicControl::Dispatch(message);
}

void TSplitter::Paint()
{
    m_painter.Canvas()->Brush()->SetColor(Color());
    m_painter.Canvas()->FillRect(TRect(0, 0, Width(), Height()));
}

// ---- TScrollBox ---------------------------------------------------------------------------------------------------

TScrollBox::TScrollBox(TComponent* owner) : TCustomControl(owner)
{
    ControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle value)
{
    if (m_borderStyle == value)
        return;
    m_borderStyle = value;
    Invalidate();
}

TSize TScrollBox::ContentSize() const
{
    TSize size{0, 0};
    for (Integer i = 0; i < ControlCount(); ++i) {
        const TControl* control = Controls(i);
        if (!control->Visible())
            continue;
        size.cx = std::max(size.cx, control->Left() + control->Width() + m_scrollPos.X);
        size.cy = std::max(size.cy, control->Top() + control->Height() + m_scrollPos.Y);
    }
    return size;
}

void TScrollBox::SetScrollPos(TPoint pos)
{
    // The position stays within the children's extent.
    const TSize content = ContentSize();
    pos.X = std::clamp(pos.X, 0, std::max(0, content.cx - ClientWidth()));
    pos.Y = std::clamp(pos.Y, 0, std::max(0, content.cy - ClientHeight()));
    ScrollBy(m_scrollPos.X - pos.X, m_scrollPos.Y - pos.Y);
}

void TScrollBox::ScrollBy(Integer dx, Integer dy)
{
    if (dx == 0 && dy == 0)
        return;
    m_scrollPos.X -= dx;
    m_scrollPos.Y -= dy;
    DisableAlign();
    for (Integer i = 0; i < ControlCount(); ++i) {
        TControl* control = Controls(i);
        control->SetBounds(control->Left() + dx, control->Top() + dy, control->Width(), control->Height());
    }
    EnableAlign();
    Invalidate();
}

void TScrollBox::ScrollInView(TControl* control)
{
    if (!control || control->Parent() != this)
        return;
    TPoint pos = m_scrollPos;
    const Integer left = control->Left() + m_scrollPos.X;
    const Integer top = control->Top() + m_scrollPos.Y;
    if (control->Left() < 0)
        pos.X = left;
    else if (control->Left() + control->Width() > ClientWidth())
        pos.X = left + control->Width() - ClientWidth();
    if (control->Top() < 0)
        pos.Y = top;
    else if (control->Top() + control->Height() > ClientHeight())
        pos.Y = top + control->Height() - ClientHeight();
    SetScrollPos(pos);
}

void TScrollBox::PaintWindow(HDC dc)
{
    if (dc == 0)
        return;
    m_painter.Paint(dc, this, false, [this] { Paint(); });
}

void TScrollBox::Paint()
{
    TRect rect(0, 0, Width(), Height());
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(rect);
    if (m_borderStyle == bsSingle)
        Canvas()->DrawEdge(rect, EDGE_SUNKEN, BF_RECT);
}

// ---- Published properties -----------------------------------------------------------------------------------------

PUBLISHED(TBevel, TGraphicControl)
{
    property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
    property("Shape", &TBevel::Shape, &TBevel::SetShape).Default(bsBox);
    property("Style", &TBevel::Style, &TBevel::SetStyle).Default(bsLowered);
    property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
}

PUBLISHED(TCustomPanel, TCustomControl)
{
    property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
    property("Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment).Default(taCenter);
    property("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
    property("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised);
    property("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
    property("BorderStyle", &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle).Default(bsNone);
    property("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth).Default(0);
    property("Caption", &TControl::Caption, &TControl::SetCaption);
    property("Color", &TControl::Color, &TControl::SetColor);
    property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
    property("Font", &TControl::Font, &TControl::SetFont);
    property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
    property("OnClick", &TControl::OnClick);
    property("OnResize", &TControl::OnResize);
}

PUBLISHED(TPanel, TCustomPanel)
{
}

PUBLISHED(TCustomRadioGroup, TCustomGroupBox)
{
    property("Columns", &TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns).Default(1);
    property("ItemIndex", &TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex).Default(-1);
    property("Items", &TCustomRadioGroup::Items, &TCustomRadioGroup::SetItems);
}

PUBLISHED(TRadioGroup, TCustomRadioGroup)
{
}

PUBLISHED(TImage, TGraphicControl)
{
    property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
    property("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize).Default(false);
    property("Center", &TImage::Center, &TImage::SetCenter).Default(false);
    property("Picture", &TImage::Picture, &TImage::SetPicture);
    property("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false);
    property("Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(false);
    property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
    property("OnClick", &TControl::OnClick);
}

PUBLISHED(TSplitter, TGraphicControl)
{
    property("Align", &TControl::Align, &TControl::SetAlign).Default(alLeft);
    property("AutoSnap", &TSplitter::AutoSnap, &TSplitter::SetAutoSnap).Default(true);
    property("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize).Default(30);
    property("ResizeStyle", &TSplitter::ResizeStyle, &TSplitter::SetResizeStyle).Default(rsPattern);
    property("OnMoved", &TSplitter::OnMoved);
}

PUBLISHED(TScrollBox, TCustomControl)
{
    property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
    property("BorderStyle", &TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle).Default(bsSingle);
    property("Color", &TControl::Color, &TControl::SetColor);
    property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
}
