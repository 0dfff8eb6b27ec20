// TVKConfirmDateForm: the confirm-date dialog. It shows the date a document is confirmed with in the owner's date
// format, edits it in overtype (digits skip the separators), offers the calendar on F2 and keeps the date as
// "YYYYMMDD" in ConfirmDate ("0" while the text is no valid date); OK with an invalid date is refused.
#pragma once

#include "framework/forms/VKDialogCF.h"

class TBitBtn;
class TEdit;
class TF2Button;
class TLabel;
class TPanel;

class TVKConfirmDateForm : public TfrmVKDialog {
    DECLARE_CLASS(TVKConfirmDateForm, TfrmVKDialog)
public:
    explicit TVKConfirmDateForm(TComponent* owner);

    TPanel* Panel1 = nullptr;
    TLabel* lbl01 = nullptr;
    TEdit* edDate01 = nullptr;
    TF2Button* btn01 = nullptr;
    TPanel* Panel2 = nullptr;
    TBitBtn* btnOK = nullptr;
    TBitBtn* btnCancel = nullptr;

    // "YYYYMMDD", or "0" when the edit holds no valid date.
    AnsiString ConfirmDate;

    // Sets the dialog up for one use: the date (Sys025 "1": today, else DateText read as "YYYYMMDD"), the label
    // from the confirm-date field's label and the language texts.
    void Prepare(const AnsiString& Sys025, const AnsiString& DateText, const AnsiString& FieldLabel);
    void F2Key(Word& Key, TWinControl* Control) override;

    void edDate01Exit(TObject* Sender);
    void edDate01KeyPress(TObject* Sender, char& Key);
    void btnOKClick(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);

private:
    void StoreDate();
    void PlaceControls();
    void OverType(char Digit);
    void BackSpace();
};
