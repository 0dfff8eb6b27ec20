// TfrmSetOQINFO: what goes with a document sent to the sign-off system: its urgency (normal or urgent) and the
// contact person (a user, F2 looks one up). OK is refused until the contact person is a known user.
#pragma once

#include "framework/forms/VKDialogCF.h"

class TBitBtn;
class TComboBox;
class TEdit;
class TF2Button;
class TLabel;
class TPanel;

class TfrmSetOQINFO : public TfrmVKDialog {
    DECLARE_CLASS(TfrmSetOQINFO, TfrmVKDialog)
public:
    explicit TfrmSetOQINFO(TComponent* owner);

    TPanel* Panel1 = nullptr;
    TLabel* lbl01 = nullptr;
    TComboBox* cbo01 = nullptr;
    TLabel* lbl02 = nullptr;
    TEdit* ed02 = nullptr;
    TF2Button* F2Button1 = nullptr;
    TPanel* Panel2 = nullptr;
    TBitBtn* btnOK = nullptr;
    TBitBtn* btnCancel = nullptr;

    // [urgency (1 normal, 2 urgent), contact person] once closed with OK.
    Variant Result;

    void F2Key(Word& Key, TWinControl* Control) override;
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void ed02Exit(TObject*) {}
};

// Asks for the send information with Owner (the document form) as the dialog's owner; true, with Info the
// dialog's result, when it closed with OK.
bool AskSignOffSendInfo(TComponent* Owner, Variant& Info);
