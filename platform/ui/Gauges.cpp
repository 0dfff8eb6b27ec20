#include "platform/ui/Gauges.h"

#include "platform/rtl/TypInfo.h"

#include <algorithm>

TGauge::TGauge(TComponent* owner) : TGraphicControl(owner)
{
    SetBounds(0, 0, 100, 100);
}

void TGauge::SetMinValue(Integer value)
{
    if (m_minValue == value)
        return;
    m_minValue = value;
    m_maxValue = std::max(m_maxValue, value);
    m_progress = std::clamp(m_progress, m_minValue, m_maxValue);
    Invalidate();
}

void TGauge::SetMaxValue(Integer value)
{
    if (m_maxValue == value)
        return;
    m_maxValue = value;
    m_minValue = std::min(m_minValue, value);
    m_progress = std::clamp(m_progress, m_minValue, m_maxValue);
    Invalidate();
}

void TGauge::SetProgress(Integer value)
{
    value = std::clamp(value, m_minValue, m_maxValue);
    if (m_progress == value)
        return;
    m_progress = value;
    Invalidate();
}

Integer TGauge::PercentDone() const
{
    const Int64 range = static_cast<Int64>(m_maxValue) - m_minValue;
    if (range <= 0)
        return 0;
    return static_cast<Integer>((static_cast<Int64>(m_progress) - m_minValue) * 100 / range);
}

void TGauge::SetKind(TGaugeKind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    Invalidate();
}

void TGauge::SetForeColor(TColor color)
{
    if (m_foreColor == color)
        return;
    m_foreColor = color;
    Invalidate();
}

void TGauge::SetBackColor(TColor color)
{
    if (m_backColor == color)
        return;
    m_backColor = color;
    Invalidate();
}

void TGauge::SetShowText(bool showText)
{
    if (m_showText == showText)
        return;
    m_showText = showText;
    Invalidate();
}

void TGauge::Dispatch(TMessage& message)
{
    if (message.Msg == WM_PAINT && message.WParam) {
        if (Showing()) {
            ++m_paintCount;
            m_paint.Paint(static_cast<HDC>(message.WParam), Font(), [this] { Paint(); }, this);
        }
        return;
    }
    TGraphicControl::Dispatch(message);
}

void TGauge::PaintOn(TCanvas* canvas)
{
    m_paint.PaintOn(canvas, Font(), [this] { Paint(); });
}

void TGauge::Paint()
{
    TCanvas* canvas = Canvas();
    if (!canvas->HandleAllocated())
        return;
    TRect rect = Rect(0, 0, Width(), Height());
    if (BorderStyle == bsSingle) {
        canvas->Pen()->SetColor(clBlack);
        canvas->Brush()->SetStyle(bsClear);
        canvas->Rectangle(rect);
        canvas->Brush()->SetStyle(bsSolid);
        rect = Rect(1, 1, Width() - 1, Height() - 1);
    }
    canvas->Brush()->SetColor(m_backColor);
    if (m_kind != gkPie && m_kind != gkNeedle)
        canvas->FillRect(rect);
    const Integer percent = PercentDone();
    canvas->Brush()->SetColor(m_foreColor);
    switch (m_kind) {
    case gkHorizontalBar:
        if (percent > 0)
            canvas->FillRect(Rect(rect.Left, rect.Top, rect.Left + rect.Width() * percent / 100, rect.Bottom));
        break;
    case gkVerticalBar:
        if (percent > 0)
            canvas->FillRect(Rect(rect.Left, rect.Bottom - rect.Height() * percent / 100, rect.Right, rect.Bottom));
        break;
    case gkPie:
    case gkNeedle:
        canvas->Brush()->SetColor(m_backColor);
        canvas->Ellipse(rect);
        break;
    case gkText: break;
    }
    if (!m_showText)
        return;
    const AnsiString text = IntToStr(percent) + "%";
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(Font()->Color());
    const TSize size = canvas->TextExtent(text);
    canvas->TextOut(rect.Left + (rect.Width() - size.cx) / 2, rect.Top + (rect.Height() - size.cy) / 2, text);
    canvas->Brush()->SetStyle(bsSolid);
}

PUBLISHED(TGauge, TGraphicControl)
{
    property("MinValue", &TGauge::MinValue, &TGauge::SetMinValue).Default(0);
    property("MaxValue", &TGauge::MaxValue, &TGauge::SetMaxValue).Default(100);
    property("Progress", &TGauge::Progress, &TGauge::SetProgress).Default(0);
    property("Kind", &TGauge::Kind, &TGauge::SetKind).Default(gkHorizontalBar);
    property("ForeColor", &TGauge::ForeColor, &TGauge::SetForeColor).Default(clBlack);
    property("BackColor", &TGauge::BackColor, &TGauge::SetBackColor).Default(clWhite);
    property("ShowText", &TGauge::ShowText, &TGauge::SetShowText).Default(true);
    property("BorderStyle", &TGauge::BorderStyle).Default(bsSingle);
    property("Color", &TGauge::Color, &TGauge::SetColor);
}
