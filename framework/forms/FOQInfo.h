// TfrmOQInfo: the sign-off status window. A grid of a document's sign-off history (one row per recipient: row
// number, pass, branch, flow role, receive and approve times, result, recipient and approver), which its pop-up
// menu saves as a text file.
#pragma once

#include "framework/forms/VKForm.h"
#include "platform/rtl/Variants.h"

class TBitBtn;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TSaveDialog;
class TStringGrid;

class TfrmOQInfo : public TVKForm {
    DECLARE_CLASS(TfrmOQInfo, TVKForm)
public:
    explicit TfrmOQInfo(TComponent* owner);

    TStringGrid* StringGrid1 = nullptr;
    TPanel* Panel1 = nullptr;
    TBitBtn* btnOK = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* N1 = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;

    // The titles and widths, then one grid row per history row (ten texts each; empty and Null elements are
    // passed over); the grid and the form take the rows' height.
    void FillRows(const Variant& Rows);
    // Every grid row as one line, each column padded to its width in characters.
    AnsiString GridText() const;

    void N1Click(TObject* Sender);
};

// Shows the history rows modally.
void ShowSignOffStatus(const Variant& Rows);
