// The grid library's combo dialog: a data-aware edit whose button opens the program's own dialog (OnCustomDlg).
// ReadOnly stops typing only; the dialog still opens, so a read-only editor can be changed through it.
#pragma once

#include "platform/dbctrls/wwdbedit.h"

class TwwDBComboDlg : public TwwDBCustomCombo {
    DECLARE_CLASS(TwwDBComboDlg, TwwDBCustomCombo)
public:
    explicit TwwDBComboDlg(TComponent* owner);

    // Runs OnCustomDlg (the button, Alt+Down).
    void DropDown() override;

    TNotifyEvent OnCustomDlg;
};
