// TfrmVKDialog: the base of the framework's modal dialogs. It is created with a module main form as owner and
// takes from it the host link, the date format and the caption. It gives its descendants the F2, F3 and F4
// look-up keys (also as the request messages the controls send), Enter as Tab outside memos and grids, and
// small services for date edits, pick-window look-ups and code validation.
#pragma once

#include "framework/forms/VKForm.h"
#include "platform/rtl/Variants.h"

#include <vector>

class TBrokers;
class TControl;
class TCustomEdit;

class TfrmVKDialog : public TVKForm {
    DECLARE_CLASS(TfrmVKDialog, TVKForm)
public:
    explicit TfrmVKDialog(TComponent* owner);

    TBrokers* Broker = nullptr;
    Integer DateFormatKind = 1;
    AnsiString DateSeparator;

    // The blank template of a date in the owner's date kind.
    AnsiString GetDateEditMask() const;
    // A pick-window look-up into one edit.
    void ShowLookup(TCustomEdit* Edit, const Variant& Table, const Variant& QueryCode, const Variant& Values);
    // A pick-window look-up keyed by the first control's text; the chosen row fills the controls in order (an
    // edit its text, a label its caption).
    void DoLookup(const std::vector<TControl*>& Controls, const Variant& Table, const Variant& QueryCode,
                  const Variant& Values);
    // The calendar for a date edit, opened at the edit's date (today when it holds none).
    void PickDate(TCustomEdit* Edit);
    // Checks the first control's code with the validator (an empty code passes); the answer fills the further
    // controls. Kind "E" shows E/000001 and focuses the edit, "W" shows W/000004 (Cancel aborts silently).
    bool ValidateCode(const std::vector<TControl*>& Controls, const AnsiString& Table, const AnsiString& QueryCode,
                      const Variant& Values, const AnsiString& Kind);
    // The control's caption, else that of Owner's label that focuses it, else empty.
    static AnsiString GetControlCaption(const TComponent* Owner, const TControl* Control);
    void SetDateFormatKind(Integer Value) { DateFormatKind = Value; }
    void SetDateSeparator(const AnsiString& Value) { DateSeparator = Value; }

    void FormCreate(TObject* Sender);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormKeyPress(TObject* Sender, char& Key);
    void FormShow(TObject* Sender);

private:
    void ShowComboDisplayTexts();
};
