// The grid library's combo dialog.
#include "platform/dbctrls/wwdbdlg.h"

#include "platform/rtl/TypInfo.h"

TwwDBComboDlg::TwwDBComboDlg(TComponent* owner) : TwwDBCustomCombo(owner)
{
    SetButtonStyle(cbsEllipsis);
}

void TwwDBComboDlg::DropDown()
{
    // The dialog is modal: nothing stays dropped down after it.
    OnDropDown(this);
    OnCustomDlg(this);
    OnCloseUp(this);
}

PUBLISHED(TwwDBComboDlg, TwwDBCustomCombo)
{
    property("OnCustomDlg", &TwwDBComboDlg::OnCustomDlg);
}
