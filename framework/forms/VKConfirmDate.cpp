/*
 * Asks for one date in a small dialog and leaves it in ConfirmDate as YYYYMMDD text, or "0" when
 * the entry is no valid date. Prepare fills in the starting date and the translated captions, so
 * it belongs before the dialog is shown. While typing, keys overwrite a fixed mask instead of
 * inserting text, and leaving the field checks the date. OK stores the date, and the close query
 * stores it once more and keeps the dialog open on "0"; Cancel closes without a check.
 */
#include "framework/forms/VKConfirmDate.h"

#include "controls/F2Button.h"
#include "foundation/libStrs.h"
#include "framework/host/Brokers.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinUser.h"

namespace {

constexpr Integer kDateGlyph = 9;
const TColor kDateColor = TColor(11534335);

} // namespace

TVKConfirmDateForm::TVKConfirmDateForm(TComponent* owner) : TfrmVKDialog(owner)
{
    SetName("VKConfirmDateForm");
    SetCaption("审核");
    SetClientWidth(281);
    SetClientHeight(183);

    Panel1 = TPanel::Create(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetAlign(alClient);
    Panel1->SetCaption("");

    lbl01 = TLabel::Create(this);
    lbl01->SetName("lbl01");
    lbl01->SetParent(Panel1);
    lbl01->SetBounds(32, 64, 24, 13);
    lbl01->SetCaption("审核");

    edDate01 = TEdit::Create(this);
    edDate01->SetName("edDate01");
    edDate01->SetParent(Panel1);
    edDate01->SetBounds(61, 61, 100, 21);
    edDate01->SetColor(kDateColor);
    edDate01->SetHint("[F2]日期快手");
    edDate01->SetShowHint(true);
    edDate01->OnExit = Method(this, &TVKConfirmDateForm::edDate01Exit);
    edDate01->OnKeyPress = Method(this, &TVKConfirmDateForm::edDate01KeyPress);
    lbl01->SetFocusControl(edDate01);

    btn01 = TF2Button::Create(this);
    btn01->SetName("btn01");
    btn01->SetParent(Panel1);
    btn01->SetGlyphIndex(kDateGlyph);
    btn01->SetFlat(true);
    btn01->SetHint("日期快手");
    btn01->SetGap(2);
    btn01->SetAutoAlign(true);
    // Ties the button to the edit, whose F2 handling ends in PickDate.
    btn01->SetF2Control(edDate01);

    Panel2 = TPanel::Create(this);
    Panel2->SetName("Panel2");
    Panel2->SetParent(this);
    Panel2->SetAlign(alBottom);
    Panel2->SetHeight(41);
    Panel2->SetCaption("");

    btnOK = TBitBtn::Create(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(Panel2);
    btnOK->SetBounds(56, 8, 75, 25);
    btnOK->SetCaption("确定");
    // The click puts this value into the form's ModalResult, which FormCloseQuery reads to tell OK
    // from Cancel.
    btnOK->ModalResult = mrOk;
    btnOK->OnClick = Method(this, &TVKConfirmDateForm::btnOKClick);

    btnCancel = TBitBtn::Create(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(Panel2);
    btnCancel->SetBounds(152, 8, 75, 25);
    btnCancel->SetCaption("取消");
    btnCancel->ModalResult = mrCancel;
    // Makes Escape act as this button.
    btnCancel->Cancel = true;

    OnCloseQuery = Method(this, &TVKConfirmDateForm::FormCloseQuery);
    OnKeyDown = Method(this, &TVKConfirmDateForm::FormKeyDown);
}

void TVKConfirmDateForm::Prepare(const AnsiString& Sys025, const AnsiString& DateText, const AnsiString& FieldLabel)
{
    // With Sys025 equal to "1" the dialog proposes today and ignores DateText; otherwise it
    // proposes DateText. A date that is not above zero leaves the edit empty.
    const TDateTime date = Sys025 != "1" ? YYYYMMDDToDate(DateText) : Date();
    edDate01->SetText(date > 0 ? FormatDateByKind(DateFormatKind, DateSeparator, date) : AnsiString());
    const AnsiString confirm = GetLangText("TVKConfirmDateForm", "sConfirm", "审核", true);
    // A label that already holds the confirm word gets the fixed caption, so the word does not
    // appear twice; otherwise the word is put before the label. The test for an empty word is
    // needed because find reports an empty text as found everywhere.
    if (!confirm.empty() && FieldLabel.find(confirm) != AnsiString::npos)
        lbl01->SetCaption(GetLangText("TVKConfirmDateForm", "sConfirmDate", "审核日期", true));
    else
        lbl01->SetCaption(confirm + FieldLabel);
    // Comes after the caption, whose width decides where the edit starts.
    PlaceControls();
    btnOK->SetCaption(GetLangText("TVKConfirmDateForm", "btnOK", "确定", true));
    btnCancel->SetCaption(GetLangText("TVKConfirmDateForm", "btnCancel", "取消", true));
    // Gives ConfirmDate a value matching the proposed date even if nothing is typed.
    StoreDate();
}

void TVKConfirmDateForm::PlaceControls()
{
    // The edit follows the label and the button follows the edit, so this order must stay. A label
    // at 32 with width 24 puts the edit at 61, and with the edit 100 wide the button goes to 163.
    edDate01->SetLeft(lbl01->Left() + lbl01->Width() + 5);
    edDate01->SetTop(lbl01->Top() - 3);
    btn01->SetLeft(edDate01->Left() + edDate01->Width() + 2);
    btn01->SetTop(edDate01->Top());
}

void TVKConfirmDateForm::StoreDate()
{
    // The text is read piece by piece; a month or day out of range is no date either.
    const AnsiString date = DateStrToYYYYMMDD(edDate01->Text(), DateFormatKind, DateSeparator);
    ConfirmDate = IsValidYYYYMMDD(date) ? date : AnsiString("0");
}

void TVKConfirmDateForm::edDate01KeyPress(TObject*, char& Key)
{
    // An empty field first receives the mask, so the typed digit has a position to overwrite.
    if (Trim(edDate01->Text()).empty()) {
        edDate01->SetText(GetDateEditMask());
        edDate01->SetSelStart(0);
    }
    const char key = Key;
    if (key >= '0' && key <= '9' && DateSeparator.empty())
        return; // without a separator the edit types the digits itself
    // Clearing the key stops the edit from typing it; from here on only "$", backspace and digits
    // have an effect, and "$" enters today's date.
    Key = 0;
    if (key == '$')
        edDate01->SetText(FormatDateByKind(DateFormatKind, DateSeparator, Date()));
    else if (key == '\b')
        BackSpace();
    else if (key >= '0' && key <= '9')
        OverType(key);
}

void TVKConfirmDateForm::BackSpace()
{
    Integer caret = edDate01->SelStart();
    if (caret <= 0)
        return;
    --caret;
    AnsiString text = edDate01->Text();
    // A digit is blanked rather than removed, so the later positions do not shift; a separator is
    // only stepped over. In "2024/05/01" with the caret at 7 the 5 at index 6 becomes a space. The
    // second test catches a caret inside a separator of several bytes.
    if (text.compare(std::size_t(caret), DateSeparator.size(), DateSeparator) != 0 &&
        DateSeparator.find(text[std::size_t(caret)]) == AnsiString::npos) {
        text[std::size_t(caret)] = ' ';
        edDate01->SetText(text);
    }
    edDate01->SetSelStart(caret);
    edDate01->SetSelLength(0);
}

void TVKConfirmDateForm::OverType(char Digit)
{
    AnsiString text = edDate01->Text();
    std::size_t caret = std::size_t(std::max<Integer>(edDate01->SelStart(), 0));
    // A caret in front of a separator jumps over it: in "2024/05/01" at 4, typing 1 writes index
    // 5, giving "2024/15/01" with the caret at 6. Digits arrive here only when there is a
    // separator, as the key handler returns earlier without one.
    if (caret < text.size() && text.compare(caret, DateSeparator.size(), DateSeparator) == 0)
        caret += DateSeparator.size();
    if (caret >= text.size())
        return; // past the end the text keeps its length
    text[caret] = Digit;
    edDate01->SetText(text);
    // Setting the text resets the caret, so it is placed again behind the digit.
    edDate01->SetSelStart(Integer(caret + 1));
    edDate01->SetSelLength(0);
}

void TVKConfirmDateForm::edDate01Exit(TObject*)
{
    // Someone on the way to Cancel must not be held back by a bad date.
    if (ActiveControl() == btnCancel)
        return;
    // With the separators taken out, an untouched mask of blanks counts as empty and may be left;
    // FormCloseQuery still refuses it on OK.
    const AnsiString digits =
        Trim(DateSeparator.empty() ? edDate01->Text() : StringReplace(edDate01->Text(), DateSeparator, "", {rfReplaceAll}));
    if (digits.empty() || StrToDateByKind(edDate01->Text(), DateFormatKind, DateSeparator) != 0)
        return;
    if (Broker)
        Broker->ShowMsg("E", "000005", {""});
    if (edDate01->CanFocus())
        edDate01->SetFocus();
}

void TVKConfirmDateForm::btnOKClick(TObject*)
{
    StoreDate();
}

void TVKConfirmDateForm::FormCloseQuery(TObject*, bool& CanClose)
{
    // Only OK demands a date; every other way of closing goes through.
    if (ModalResult != mrOk)
        return;
    // The text is read again, so the result matches what the edit holds at the moment of closing.
    StoreDate();
    if (ConfirmDate != "0")
        return;
    if (Broker)
        Broker->ShowMsg("E", "000003", {lbl01->Caption()});
    CanClose = false;
}

void TVKConfirmDateForm::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    const TWinControl* active = ActiveControl();
    // Delete would shorten the text and shift the mask's positions, so it is swallowed. The edit
    // is recognised by "Date" in its name, which a renamed control must keep.
    if (Key == VK_DELETE && active && active->Name().find("Date") != AnsiString::npos) {
        Key = 0;
        return;
    }
    TfrmVKDialog::FormKeyDown(Sender, Key, Shift);
}

void TVKConfirmDateForm::F2Key(Word& Key, TWinControl* Control)
{
    TfrmVKDialog::F2Key(Key, Control);
    if (Control == edDate01)
        PickDate(edDate01);
}

PUBLISHED(TVKConfirmDateForm, TfrmVKDialog)
{
    method("edDate01Exit", &TVKConfirmDateForm::edDate01Exit);
    method("edDate01KeyPress", &TVKConfirmDateForm::edDate01KeyPress);
    method("btnOKClick", &TVKConfirmDateForm::btnOKClick);
    method("FormCloseQuery", &TVKConfirmDateForm::FormCloseQuery);
    method("FormKeyDown", &TVKConfirmDateForm::FormKeyDown);
}
