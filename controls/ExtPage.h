// TExtPageControl: a page control with owner-drawn tabs; the active tab shows in the caption colours and
// bold, the others in the inactive-caption colours. OnDrawTab, when assigned, draws instead.
#pragma once

#include "platform/ui/ComCtrls.h"

class TExtPageControl : public TPageControl {
    DECLARE_CLASS(TExtPageControl, TPageControl)
public:
    explicit TExtPageControl(TComponent* owner);

protected:
    void DrawTab(Integer tabIndex, const TRect& rect, bool active) override;
};
