// The gauge: a bar, pie or needle showing how far a task has come between MinValue and MaxValue.
#pragma once

#include "platform/ui/ComCtrls.h"

PUBLISHED_ENUM(TGaugeKind, gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle);

class TGauge : public TGraphicControl {
    DECLARE_CLASS(TGauge, TGraphicControl)
public:
    explicit TGauge(TComponent* owner);

    // Setting a bound past the other moves the other too, so MinValue never exceeds MaxValue.
    Integer MinValue() const { return m_minValue; }
    void SetMinValue(Integer value);
    Integer MaxValue() const { return m_maxValue; }
    void SetMaxValue(Integer value);
    // Kept between MinValue and MaxValue.
    Integer Progress() const { return m_progress; }
    void SetProgress(Integer value);
    void AddProgress(Integer value) { SetProgress(m_progress + value); }
    // Whole percent done, 0 when the range is empty.
    Integer PercentDone() const;
    TGaugeKind Kind() const { return m_kind; }
    void SetKind(TGaugeKind kind);
    TColor ForeColor() const { return m_foreColor; }
    void SetForeColor(TColor color);
    TColor BackColor() const { return m_backColor; }
    void SetBackColor(TColor color);
    bool ShowText() const { return m_showText; }
    void SetShowText(bool showText);
    TBorderStyle BorderStyle = bsSingle;

    void Dispatch(TMessage& message) override;
    void PaintOn(TCanvas* canvas);
    TCanvas* Canvas() const { return m_paint.Canvas(); }

protected:
    void Paint() override;

private:
    Integer m_minValue = 0;
    Integer m_maxValue = 100;
    Integer m_progress = 0;
    TGaugeKind m_kind = gkHorizontalBar;
    TColor m_foreColor = clBlack;
    TColor m_backColor = clWhite;
    bool m_showText = true;
    TPaintSlot m_paint;
};
