#include "platform/ui/Buttons.h"

#include "platform/graphics/WinGDI.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"

// ---- TButtonGlyph -------------------------------------------------------------------------------------------------

TButtonGlyph::TButtonGlyph() : m_glyph(new TBitmap)
{
}

void TButtonGlyph::SetGlyph(const TBitmap* glyph)
{
    m_glyph->Assign(glyph);
    // A strip of square frames tells its own number of frames, as the class library guesses it.
    if (glyph && !m_glyph->Empty() && m_glyph->Height() > 0 && m_glyph->Width() % m_glyph->Height() == 0) {
        const Integer frames = m_glyph->Width() / m_glyph->Height();
        if (frames >= 1 && frames <= 4)
            m_numGlyphs = frames;
    }
    if (OnChange)
        OnChange(nullptr);
}

void TButtonGlyph::SetNumGlyphs(TNumGlyphs value)
{
    if (value < 1 || value > 4 || value == m_numGlyphs)
        return;
    m_numGlyphs = value;
    if (OnChange)
        OnChange(nullptr);
}

TSize TButtonGlyph::FrameSize() const
{
    if (m_glyph->Empty())
        return {0, 0};
    return {m_glyph->Width() / m_numGlyphs, m_glyph->Height()};
}

TRect TButtonGlyph::FrameRect(TButtonState state) const
{
    Integer frame = static_cast<Integer>(state);
    if (frame >= m_numGlyphs)
        frame = 0;
    const TSize size = FrameSize();
    return {frame * size.cx, 0, (frame + 1) * size.cx, size.cy};
}

void TButtonGlyph::Draw(TCanvas* canvas, const TRect& rect, const AnsiString& caption, TButtonLayout layout,
                        Integer margin, Integer spacing, TButtonState state) const
{
    const TSize glyph = FrameSize();
    const AnsiString text = StripHotkey(caption);
    const TSize textSize = text.empty() ? TSize{0, 0} : canvas->TextExtent(text);
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    const Integer gap = glyph.cx > 0 && !text.empty() ? spacing : 0;
    const Integer total = horizontal ? glyph.cx + gap + textSize.cx : glyph.cy + gap + textSize.cy;
    const Integer room = horizontal ? rect.Width() : rect.Height();
    const Integer start = margin >= 0 ? margin : (room - total) / 2;
    TPoint glyphPos;
    TRect textRect = rect;
    const Integer offset = state == bsDown || state == bsExclusive ? 1 : 0;
    switch (layout) {
    case blGlyphLeft:
        glyphPos = {rect.Left + start, rect.Top + (rect.Height() - glyph.cy) / 2};
        textRect.Left = glyphPos.X + glyph.cx + gap;
        break;
    case blGlyphRight:
        glyphPos = {rect.Left + start + textSize.cx + gap, rect.Top + (rect.Height() - glyph.cy) / 2};
        textRect.Left = rect.Left + start;
        break;
    case blGlyphTop:
        glyphPos = {rect.Left + (rect.Width() - glyph.cx) / 2, rect.Top + start};
        textRect.Top = glyphPos.Y + glyph.cy + gap;
        break;
    case blGlyphBottom:
        glyphPos = {rect.Left + (rect.Width() - glyph.cx) / 2, rect.Top + start + textSize.cy + gap};
        textRect.Top = rect.Top + start;
        break;
    }
    if (glyph.cx > 0) {
        const TRect source = FrameRect(state);
        const TRect dest(glyphPos.X + offset, glyphPos.Y + offset, glyphPos.X + offset + glyph.cx,
                         glyphPos.Y + offset + glyph.cy);
        // The bottom-left pixel is the transparent colour.
        canvas->BrushCopy(dest, m_glyph.get(), source, m_glyph->Canvas()->Pixels(0, m_glyph->Height() - 1));
    }
    if (text.empty())
        return;
    OffsetRect(textRect, offset, offset);
    canvas->Brush()->SetStyle(bsClear);
    if (state == bsDisabled)
        canvas->Font()->SetColor(clGrayText);
    const Cardinal format = horizontal ? DT_SINGLELINE | DT_VCENTER | DT_LEFT : DT_SINGLELINE | DT_CENTER | DT_TOP;
    canvas->DrawText(caption, textRect, format);
}

// ---- TBitBtn ------------------------------------------------------------------------------------------------------

namespace {

struct TKindInfo {
    const char* Caption;
    TModalResult Result;
    bool Default;
    bool Cancel;
};

const TKindInfo& KindInfo(TBitBtnKind kind)
{
    static const TKindInfo infos[] = {
        {"", mrNone, false, false},           {"OK", mrOk, true, false},        {"Cancel", mrCancel, false, true},
        {"&Help", mrNone, false, false},      {"&Yes", mrYes, true, false},     {"&No", mrNo, false, true},
        {"&Close", mrNone, false, false},     {"Abort", mrAbort, false, true},  {"&Retry", mrRetry, false, false},
        {"&Ignore", mrIgnore, false, false},  {"&All", mrAll, true, false},
    };
    return infos[kind];
}

} // namespace

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner)
{
    m_glyph.OnChange = [this](TObject*) { Invalidate(); };
}

void TBitBtn::SetKind(TBitBtnKind value)
{
    if (m_kind == value)
        return;
    m_kind = value;
    if (value == bkCustom)
        return;
    const TKindInfo& info = KindInfo(value);
    SetCaption(info.Caption);
    ModalResult = info.Result;
    SetDefault(info.Default);
    Cancel = info.Cancel;
    Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout value)
{
    if (m_layout == value)
        return;
    m_layout = value;
    Invalidate();
}

void TBitBtn::SetMargin(Integer value)
{
    if (m_margin == value || value < -1)
        return;
    m_margin = value;
    Invalidate();
}

void TBitBtn::SetSpacing(Integer value)
{
    if (m_spacing == value)
        return;
    m_spacing = value;
    Invalidate();
}

void TBitBtn::Click()
{
    // The close button closes its form rather than ending it with a result.
    if (m_kind == bkClose) {
        if (TCustomForm* form = GetParentForm(this)) {
            form->Close();
            TButtonControl::Click();
            return;
        }
    }
    TButton::Click();
}

void TBitBtn::Paint()
{
    TCanvas* canvas = Canvas();
    TRect rect = ClientRect();
    const bool pushed = ControlState.Contains(csLButtonDown);
    if (Active()) {
        canvas->Brush()->SetColor(clWindowFrame);
        canvas->FrameRect(rect);
        InflateRect(rect, -1, -1);
    }
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(rect);
    canvas->DrawEdge(rect, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    const TButtonState state = !Enabled() ? bsDisabled : pushed ? bsDown : bsUp;
    m_glyph.Draw(canvas, rect, Caption(), m_layout, m_margin, m_spacing, state);
    if (Focused()) {
        InflateRect(rect, -3, -3);
        canvas->DrawFocusRect(rect);
    }
}

// ---- TSpeedButton -------------------------------------------------------------------------------------------------

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner)
{
    // The button clicks from its own mouse-up, after working out its down state.
    ControlStyle = {csCaptureMouse, csDoubleClicks, csSetCaption};
    SetBounds(0, 0, 23, 22);
    m_glyph.OnChange = [this](TObject*) { Invalidate(); };
}

void TSpeedButton::SetFlat(bool value)
{
    if (m_flat == value)
        return;
    m_flat = value;
    Invalidate();
}

void TSpeedButton::SetDown(bool value)
{
    // Only a grouped button stays down; the last one of a group goes up only when AllowAllUp.
    if (m_groupIndex == 0)
        value = false;
    if (m_down == value)
        return;
    if (m_down && !m_allowAllUp)
        return;
    m_down = value;
    m_state = value ? bsExclusive : bsUp;
    Invalidate();
    if (value)
        UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(Integer value)
{
    if (m_groupIndex == value)
        return;
    m_groupIndex = value;
    if (value == 0 && m_down) {
        m_down = false;
        m_state = bsUp;
        Invalidate();
    }
    UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool value)
{
    if (m_allowAllUp == value)
        return;
    m_allowAllUp = value;
    // The group shares one setting.
    if (TWinControl* parent = Parent(); parent && m_groupIndex != 0) {
        for (Integer i = 0; i < parent->ControlCount(); ++i) {
            auto* other = dynamic_cast<TSpeedButton*>(parent->Controls(i));
            if (other && other != this && other->m_groupIndex == m_groupIndex)
                other->m_allowAllUp = value;
        }
    }
}

void TSpeedButton::UpdateExclusive()
{
    TWinControl* parent = Parent();
    if (!parent || m_groupIndex == 0 || !m_down)
        return;
    for (Integer i = 0; i < parent->ControlCount(); ++i) {
        auto* other = dynamic_cast<TSpeedButton*>(parent->Controls(i));
        if (!other || other == this || other->m_groupIndex != m_groupIndex || !other->m_down)
            continue;
        other->m_down = false;
        other->m_state = bsUp;
        other->Invalidate();
    }
}

void TSpeedButton::SetLayout(TButtonLayout value)
{
    if (m_layout == value)
        return;
    m_layout = value;
    Invalidate();
}

void TSpeedButton::SetMargin(Integer value)
{
    if (m_margin == value || value < -1)
        return;
    m_margin = value;
    Invalidate();
}

void TSpeedButton::SetSpacing(Integer value)
{
    if (m_spacing == value)
        return;
    m_spacing = value;
    Invalidate();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !Enabled())
        return;
    if (!m_down)
        m_state = bsDown;
    Invalidate();
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TGraphicControl::MouseUp(button, shift, x, y);
    if (button != mbLeft || !Enabled())
        return;
    const bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
    if (m_groupIndex == 0) {
        m_state = bsUp;
    } else if (inside) {
        // A click raises a down button only when the group may be all up.
        if (m_down && m_allowAllUp)
            SetDown(false);
        else
            SetDown(true);
    } else {
        m_state = m_down ? bsExclusive : bsUp;
    }
    Invalidate();
    if (inside)
        Click();
}

void TSpeedButton::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_PAINT:
        if (!Showing())
            break;
        ++m_paintCount;
        // Without a device context (no display) there is nothing to draw on.
        if (message.WParam != 0)
            m_painter.Paint(static_cast<HDC>(message.WParam), this, true, [this] { Paint(); });
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        m_mouseInControl = message.Msg == CM_MOUSEENTER;
        if (m_flat)
            Invalidate();
        break;
    case CM_DIALOGCHAR:
        if (IsAccel(message.CharCode(), Caption()) && Enabled() && Showing()) {
            Click();
            message.Result = 1;
            return;
        }
        break;
    default: break;
    }
    TGraphicControl::Dispatch(message);
}

void TSpeedButton::Paint()
{
    TCanvas* canvas = Canvas();
    TRect rect(0, 0, Width(), Height());
    const TButtonState state = !Enabled() ? bsDisabled : m_state;
    const bool pressed = state == bsDown || state == bsExclusive;
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(rect);
    // A flat button shows its edge only under the mouse or when pressed.
    if (!m_flat || pressed || m_mouseInControl)
        canvas->DrawEdge(rect, pressed ? BDR_SUNKENOUTER | (m_flat ? 0 : BDR_SUNKENINNER)
                                       : BDR_RAISEDINNER | (m_flat ? 0 : BDR_RAISEDOUTER),
                         BF_RECT);
    InflateRect(rect, -2, -2);
    m_glyph.Draw(canvas, rect, Caption(), m_layout, m_margin, m_spacing, state);
}

// ---- Published properties -----------------------------------------------------------------------------------------

PUBLISHED(TBitBtn, TButton)
{
    property("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph);
    property("Kind", &TBitBtn::Kind, &TBitBtn::SetKind).Default(bkCustom);
    property("Layout", &TBitBtn::Layout, &TBitBtn::SetLayout).Default(blGlyphLeft);
    property("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin).Default(-1);
    property("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs).Default(1);
    property("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing).Default(4);
}

PUBLISHED(TSpeedButton, TGraphicControl)
{
    property("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false);
    property("Caption", &TControl::Caption, &TControl::SetCaption);
    property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(false);
    property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
    property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(false);
    property("Font", &TControl::Font, &TControl::SetFont);
    property("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
    property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
    property("Layout", &TSpeedButton::Layout, &TSpeedButton::SetLayout).Default(blGlyphLeft);
    property("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin).Default(-1);
    property("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1);
    property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true);
    property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    property("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing).Default(4);
    property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
    property("OnClick", &TControl::OnClick);
    property("OnDblClick", &TControl::OnDblClick);
    property("OnMouseDown", &TControl::OnMouseDown);
    property("OnMouseMove", &TControl::OnMouseMove);
    property("OnMouseUp", &TControl::OnMouseUp);
}
