// The hint window: the small yellow box that shows a control's short hint near the mouse. It is a top-level
// window of its own; the application decides when it shows (its hint state), this window only shows the text.
#pragma once

#include "platform/ui/ComCtrls.h"

class THintWindow : public TCustomControl {
    DECLARE_CLASS(THintWindow, TCustomControl)
public:
    explicit THintWindow(TComponent* owner);

    // Shows the text in rect (screen coordinates).
    virtual void ActivateHint(const TRect& rect, const AnsiString& hint);
    virtual void ActivateHintData(const TRect& rect, const AnsiString& hint, void* data);
    // The rectangle the text needs (at the origin), its lines broken at maxWidth.
    virtual TRect CalcHintRect(Integer maxWidth, const AnsiString& hint, void* data) const;
    // A different text or place than the one shown.
    virtual bool IsHintMsg(const TRect& rect, const AnsiString& hint) const;
    void ReleaseHandle();
    bool Active() const { return m_active; }
    void* HintData() const { return m_data; }

    void PaintOn(TCanvas* canvas);
    TCanvas* Canvas() const { return m_paint.Canvas(); }

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    void PaintWindow(HDC dc) override;

private:
    bool m_active = false;
    void* m_data = nullptr;
    TPaintSlot m_paint;
};

// The class Application makes its hint window of.
extern TClass HintWindowClass;
