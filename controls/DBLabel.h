// TDBLabel: a label glued to another control on a chosen side, which can take its caption from the display
// label of the field that control shows.
#pragma once

#include "platform/ui/StdCtrls.h"

PUBLISHED_ENUM(TPos, psTop, psLeft, psRight, psBottom);

class TDBLabel : public TLabel {
    DECLARE_CLASS(TDBLabel, TLabel)
public:
    explicit TDBLabel(TComponent* owner);

    // Refused (with a message when another label has it) while a label among the components of this one's
    // parent already serves the control.
    void SetFocusControl(TWinControl* control);
    TPos Pos() const { return m_pos; }
    void SetPos(TPos value);
    Byte Gap() const { return m_gap; }
    void SetGap(Byte value);
    bool AutoAlign() const { return m_autoAlign; }
    void SetAutoAlign(bool value);
    bool AutoCaption() const { return m_autoCaption; }
    void SetAutoCaption(bool value);

    // Takes the caption, then aligns: what every property write ends with.
    void RefreshLabel();

private:
    bool ServedElsewhere(const TWinControl* control) const;
    void TakeCaption();
    void AlignToControl();

    TPos m_pos = psLeft;
    Byte m_gap = 4;
    bool m_autoAlign = true;
    bool m_autoCaption = true;
};
