// TVKCheckBox: the class library's check box, whose caption is painted again by the control itself after
// the system's drawing, placed by font size beside the box.
#pragma once

#include "platform/ui/StdCtrls.h"

// The width the box (or circle) takes before the caption, by the font's point size.
Integer CaptionGlyphWidth(Integer points);

class TVKCheckBox : public TCheckBox {
    DECLARE_CLASS(TVKCheckBox, TCheckBox)
public:
    explicit TVKCheckBox(TComponent* owner) : TCheckBox(owner) {}
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;

private:
    void PaintCaption();
};
