/*
 * Carries a dialog from creation to closing on top of TVKForm: FormCreate copies the host link and
 * date settings from the owner, and the key handlers and services then work from those fields.
 * Look-ups and code checks go out through Broker, come back as Variants, pass through VkConverter
 * and land in the controls by position. With an owner that is not a TfrmRadical, Broker stays
 * null; the look-up and calendar services then do nothing and validation passes. DateFormatKind
 * and DateSeparator decide how the edits' date text is read and written, while dates travel to and
 * from the host as "YYYYMMDD".
 */
#include "framework/forms/VKDialogCF.h"

#include "foundation/CodeConverter.h"
#include "foundation/libStrs.h"
#include "framework/forms/RadicalCF.h"
#include "framework/host/Brokers.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinUser.h"

#include <string_view>

namespace {

bool DescendsFrom(const TObject* object, std::string_view className)
{
    // KeepsEnter passes a control's parent here, which may be null, so null simply counts as no
    // match.
    if (!object)
        return false;
    for (TClass cls = object->ClassType(); cls; cls = cls->ClassParent()) {
        if (cls->ClassNameIs(className))
            return true;
    }
    return false;
}

// Memos take Enter as a line break and grids keep it for their editors.
bool KeepsEnter(const TControl* control)
{
    if (!control)
        return false;
    if (dynamic_cast<const TCustomMemo*>(control))
        return true;
    // The parent is tested too because a grid's in-place editor is a child of the grid and holds
    // the focus while a cell is edited.
    return DescendsFrom(control, "TCustomGrid") || DescendsFrom(control->Parent(), "TCustomGrid");
}

// An edit takes the value as its text, a label as its caption; other controls are left alone.
void FillControl(TControl* control, const Variant& value)
{
    // A Null or empty value becomes an empty string, so it clears the control instead of leaving
    // the old text.
    const AnsiString text = VarToStr(value);
    if (auto* edit = dynamic_cast<TCustomEdit*>(control))
        edit->SetText(text);
    else if (auto* label = dynamic_cast<TCustomLabel*>(control))
        label->SetCaption(text);
}

// Fills Controls[first..] from Values[0..]; controls past the end of the values keep what they hold.
void FillControls(const std::vector<TControl*>& Controls, size_t first, const Variant& Values)
{
    if (!VarIsArray(Values))
        return;
    const Integer low = VarArrayLowBound(Values);
    const Integer high = VarArrayHighBound(Values);
    for (size_t i = first; i < Controls.size(); ++i) {
        // Positions count from the array's own lower bound. With first = 1 and bounds 0..1,
        // Controls[1] takes Values[0], Controls[2] takes Values[1], and a Controls[3] is left as
        // it is.
        const Integer index = low + Integer(i - first);
        if (index > high)
            return;
        FillControl(Controls[i], Values[index]);
    }
}

bool IsNonEmptyArray(const Variant& value)
{
    // An array without elements has a high bound below its low bound. The array test must come
    // first, since the bounds exist only for arrays.
    return VarIsArray(value) && VarArrayHighBound(value) >= VarArrayLowBound(value);
}

bool IsBlankValue(const Variant& value)
{
    // An array is not blank here, even one without elements; text made only of spaces is.
    return VarIsEmpty(value) || VarIsNull(value) || (!VarIsArray(value) && Trim(VarToStr(value)).empty());
}

} // namespace

TfrmVKDialog::TfrmVKDialog(TComponent* owner) : TVKForm(owner)
{
    SetBorderStyle(bsDialog);
    SetClientWidth(394);
    SetClientHeight(322);
    SetColor(clBtnFace);
    KeyPreview = true;
    // These assignments replace the OnCreate and OnShow handlers set by TVKForm's constructor, so
    // FormCreate and FormShow below must call the base versions themselves.
    OnCreate = Method(this, &TfrmVKDialog::FormCreate);
    OnKeyDown = Method(this, &TfrmVKDialog::FormKeyDown);
    OnKeyPress = Method(this, &TfrmVKDialog::FormKeyPress);
    OnShow = Method(this, &TfrmVKDialog::FormShow);
}

void TfrmVKDialog::FormCreate(TObject* Sender)
{
    // The base must run before ApplyCodeConverter: it resets ConvertDone, and running it
    // afterwards would let a later call convert the form a second time.
    TVKForm::FormCreate(Sender);
    if (auto* owner = dynamic_cast<TfrmRadical*>(Owner())) {
        Broker = owner->Brokers;
        DateFormatKind = owner->DateFormatKind;
        DateSeparator = owner->DateSeparator;
    }
    ApplyCodeConverter();
    // Copied after the conversion, so the owner's caption is not put through this form's
    // converter.
    if (auto* owner = dynamic_cast<TCustomForm*>(Owner()))
        SetCaption(owner->Caption());
}

void TfrmVKDialog::FormKeyDown(TObject*, Word& Key, TShiftState)
{
    RunLookupKey(Key, ActiveControl());
}

void TfrmVKDialog::FormKeyPress(TObject*, char& Key)
{
    if (Key != '\r' || KeepsEnter(ActiveControl()))
        return;
    // Clearing the key keeps the focused control from handling Enter as well; the message then
    // moves the focus to the next tab stop.
    Key = 0;
    Perform(WM_NEXTDLGCTL, 0, 0);
}

void TfrmVKDialog::FormShow(TObject* Sender)
{
    TVKForm::FormShow(Sender);
    // Kind 0 on both sides means that nothing is converted, and the combos keep the text they
    // already show.
    if (GetUIConvertType() == 0 && GetDBConvertType() == 0)
        return;
    ShowComboDisplayTexts();
}

// A converted interface shows a mapped combo's item as its display part alone (items read "display TAB value").
void TfrmVKDialog::ShowComboDisplayTexts()
{
    for (Integer i = 1; i < ComponentCount(); ++i) {
        auto* combo = dynamic_cast<TwwDBCustomComboBox*>(Components(i));
        if (!combo)
            continue;
        // The try stands inside the loop so that one failing combo does not stop the ones after
        // it.
        try {
            // The properties are reached by name, and each is checked first because reading an
            // unpublished property raises an exception. Combos without a data set, a field name or
            // a selected item are passed over.
            TObject* source = IsPublishedProp(combo, "DataSource") ? GetObjectProp(combo, "DataSource") : nullptr;
            TObject* dataSet = source && IsPublishedProp(source, "DataSet") ? GetObjectProp(source, "DataSet") : nullptr;
            const AnsiString field = IsPublishedProp(combo, "DataField") ? GetStrProp(combo, "DataField") : "";
            const Integer index = combo->ItemIndex();
            if (!dataSet || field.empty() || index < 0)
                continue;
            const AnsiString item = combo->Items()->Strings(index);
            // "Open TAB 1" is shown as "Open"; an item without a tab is shown whole.
            combo->SetText(item.substr(0, item.find('\t')));
        } catch (const Exception&) {
            // A combo that cannot show its item keeps its text.
        }
    }
}

AnsiString TfrmVKDialog::GetDateEditMask() const
{
    // Kind 4 has a two-digit year, kind 5 a three-digit one and the others four digits; kinds 2
    // and 3 put the year last. With "/" as separator, kind 4 gives 8 characters, kind 5 gives 9
    // and the others 10.
    const Integer yearWidth = DateFormatKind == 4 ? 2 : DateFormatKind == 5 ? 3 : 4;
    const AnsiString year(size_t(yearWidth), ' ');
    const AnsiString part(2, ' ');
    if (DateFormatKind == 2 || DateFormatKind == 3)
        return part + DateSeparator + part + DateSeparator + year;
    return year + DateSeparator + part + DateSeparator + part;
}

void TfrmVKDialog::ShowLookup(TCustomEdit* Edit, const Variant& Table, const Variant& QueryCode,
                              const Variant& Values)
{
    // With a single control, only the first value of the chosen row is used. A null Edit is turned
    // away by DoLookup.
    DoLookup({Edit}, Table, QueryCode, Values);
}

void TfrmVKDialog::DoLookup(const std::vector<TControl*>& Controls, const Variant& Table, const Variant& QueryCode,
                            const Variant& Values)
{
    if (!Broker || Controls.empty() || !Controls[0])
        return;
    const auto* first = dynamic_cast<const TCustomEdit*>(Controls[0]);
    // A first control that is not an edit starts the pick window with an empty search text.
    const AnsiString text = first ? first->Text() : AnsiString();
    Variant answer;
    Broker->ShowPickWindow(Table, QueryCode, Values, text, false, false, "", 0, "", "", "", answer);
    answer = VkConverter->ConvertToUI(answer);
    // The answer is an array of rows, of which only the first is used. When no row comes back, the
    // controls keep their contents.
    if (IsNonEmptyArray(answer)) {
        const Variant row = answer[VarArrayLowBound(answer)];
        if (VarIsArray(row))
            FillControls(Controls, 0, row);
    }
    BringToFront();
}

void TfrmVKDialog::PickDate(TCustomEdit* Edit)
{
    if (!Broker || !Edit)
        return;
    TDateTime start = StrToDateByKind(Edit->Text(), DateFormatKind, DateSeparator);
    // Zero is the result for text that holds no date, so the calendar opens at today.
    if (start == 0)
        start = Date();
    const AnsiString chosen = Broker->PickDate(DateFormatKind > 3, FormatDateTime("yyyymmdd", start));
    // An empty or invalid answer leaves the edit untouched; a valid one is rewritten from
    // "YYYYMMDD" into the edit's own date format.
    if (!chosen.empty() && IsValidYYYYMMDD(chosen))
        Edit->SetText(FormatDateByKind(DateFormatKind, DateSeparator, YYYYMMDDToDate(chosen)));
    BringToFront();
}

bool TfrmVKDialog::ValidateCode(const std::vector<TControl*>& Controls, const AnsiString& Table,
                                const AnsiString& QueryCode, const Variant& Values, const AnsiString& Kind)
{
    auto* edit = Controls.empty() ? nullptr : dynamic_cast<TCustomEdit*>(Controls[0]);
    // Without an edit or a host link there is nothing to check, and the code counts as valid.
    if (!edit || !Broker)
        return true;
    Variant answer;
    if (!edit->Text().empty()) {
        // Blank Values means that the typed code itself is checked. Since the validator is given
        // an array, "A01" goes out as the one-element array {"A01"}.
        Variant values = IsBlankValue(Values) ? Variant(edit->Text()) : Values;
        if (!VarIsArray(values))
            values = VarArrayOf({values});
        const bool found = Broker->CheckValue(Table, QueryCode, values, answer);
        answer = VkConverter->ConvertToUI(answer);
        if (!found) {
            const AnsiString caption = GetControlCaption(this, edit);
            // Only "E" moves the focus back to the edit. Any kind other than "E" and "W" fails
            // without a message.
            if (Kind == "E") {
                Broker->ShowMsg("E", "000001", {caption});
                if (edit->CanFocus())
                    edit->SetFocus();
            } else if (Kind == "W") {
                Broker->ShowMsg("W", "000004", {caption});
            }
            // Returning here leaves the further controls with their earlier contents, which may
            // belong to another code.
            return false;
        }
    }
    // Filling starts at the second control, so the typed code stays and the answer's first value
    // goes to Controls[1]. For an empty code the answer is still empty and nothing is filled or
    // cleared.
    if (IsNonEmptyArray(answer))
        FillControls(Controls, 1, answer);
    return true;
}

AnsiString TfrmVKDialog::GetControlCaption(const TComponent* Owner, const TControl* Control)
{
    if (!Control)
        return "";
    if (IsPublishedProp(Control, "Caption")) {
        const AnsiString caption = GetStrProp(const_cast<TControl*>(Control), "Caption");
        if (!caption.empty())
            return caption;
    }
    if (!Owner)
        return "";
    // Only components owned directly by Owner are searched, and the first label linked to the
    // control wins, even if its caption is empty.
    for (Integer i = 0; i < Owner->ComponentCount(); ++i) {
        const auto* label = dynamic_cast<const TCustomLabel*>(Owner->Components(i));
        if (label && label->FocusControl() == Control)
            return label->Caption();
    }
    return "";
}

PUBLISHED(TfrmVKDialog, TVKForm)
{
    method("FormCreate", &TfrmVKDialog::FormCreate);
    method("FormKeyDown", &TfrmVKDialog::FormKeyDown);
    method("FormKeyPress", &TfrmVKDialog::FormKeyPress);
    method("FormShow", &TfrmVKDialog::FormShow);
}
