/*
 * Asks for a scheme name in a modal dialog and passes the answer back in a Variant array.
 * ShowDocuCondition creates the form, runs it and reads the edit box and the Replace flag before
 * the form is freed. The OK handler is the gate: it closes the dialog only with a non-blank name
 * that the DOCUS lookup did not find or that the user agreed to overwrite. Nothing is saved here;
 * the caller acts on the name and the flag.
 */
#include "framework/forms/DocuConditionCF.h"

#include "controls/DBLabel.h"
#include "framework/forms/RadicalCF.h"
#include "framework/host/Brokers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"

#include <memory>

namespace {

constexpr Integer kNameLimit = 20;
constexpr TColor kNameColor = TColor(11534335);

} // namespace

TfrmDocuCondition::TfrmDocuCondition(TComponent* owner) : TVKForm(owner)
{
    SetName("frmDocuCondition");
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons{});
    // Lets FormKeyPress see Enter before the focused control does.
    KeyPreview = true;
    SetClientWidth(260);
    SetClientHeight(80);
    if (const auto* form = dynamic_cast<const TCustomForm*>(owner))
        SetCaption(form->Caption());

    edConName = TEdit::Create(this);
    edConName->SetName("edConName");
    edConName->SetParent(this);
    edConName->SetBounds(70, 12, 176, 21);
    edConName->SetColor(kNameColor);
    edConName->SetMaxLength(kNameLimit);
    lblCondition = TDBLabel::Create(this);
    lblCondition->SetName("lblCondition");
    lblCondition->SetParent(this);
    lblCondition->SetBounds(12, 16, 54, 13);
    lblCondition->SetCaption("方案名");
    lblCondition->SetFocusControl(edConName);

    btnOk = TButton::Create(this);
    btnOk->SetName("btnOk");
    btnOk->SetParent(this);
    btnOk->SetBounds(90, 46, 75, 25);
    btnOk->SetCaption("确定");
    btnOk->OnClick = Method(this, &TfrmDocuCondition::btnOkClick);
    btnCancel = TButton::Create(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetBounds(171, 46, 75, 25);
    btnCancel->SetCaption("取消");
    btnCancel->Cancel = true;
    // Closes the dialog without a handler; btnOk has no ModalResult, so btnOkClick can refuse and
    // keep it open.
    btnCancel->ModalResult = mrCancel;

    OnCreate = Method(this, &TfrmDocuCondition::FormCreate);
    OnKeyPress = Method(this, &TfrmDocuCondition::FormKeyPress);
}

void TfrmDocuCondition::FormCreate(TObject* Sender)
{
    TVKForm::FormCreate(Sender);
    // Borrowed from the owner. With any other kind of owner the form takes no Brokers from it.
    if (const auto* form = dynamic_cast<const TfrmRadical*>(Owner()))
        Brokers = form->Brokers;
    Replace = false;
    ApplyCodeConverter();
}

void TfrmDocuCondition::FormKeyPress(TObject*, char& Key)
{
    // Enter moves the focus on like Tab, except on the buttons, where it must still press them.
    if (Key != 13 || ActiveControl() == btnOk || ActiveControl() == btnCancel)
        return;
    Key = 0;
    SelectNext(ActiveControl(), true, true);
}

void TfrmDocuCondition::btnOkClick(TObject*)
{
    const AnsiString name = Trim(edConName->Text());
    if (name.empty()) {
        ShowMessageDlg(GetLangText("TfrmDocuCondition", "sProjNameEmpty", "方案名不可空白!", true), mtError, {mbOK});
        edConName->SetFocus();
        return;
    }
    Variant rows;
    const auto* form = dynamic_cast<const TfrmRadical*>(Owner());
    // Name, user ID and program ID form the lookup key. Without Brokers or a TfrmRadical owner the
    // lookup is skipped and the name counts as new.
    const bool exists = Brokers && form &&
                        Brokers->CheckValue("DOCUS", "01", VarArrayOf({VarToStr(form->ConvertForDB(Variant(name))),
                                                                       Brokers->UserID, Brokers->ProgramID}),
                                            rows);
    if (exists) {
        const AnsiString question =
            GetLangText("TfrmDocuCondition", "sReplaceProj", "此方案名已存在！是否将原来的方案替换为此方案?", true);
        if (ShowMessageDlg(question, mtConfirmation, {mbOK, mbCancel}) != mrOk) {
            edConName->SetFocus();
            return;
        }
        Replace = true;
    }
    ModalResult = mrOk;
}

void ShowDocuCondition(TComponent* Owner, Variant& Result)
{
    std::unique_ptr<TfrmDocuCondition, TObjectFree> form(TfrmDocuCondition::Create(Owner));
    if (form->ShowModal() != mrOk) {
        // One element only, so callers must test the name before reading the flag at index 1; an
        // accepted name is never empty.
        Result = VarArrayOf({""});
        return;
    }
    // Trimmed again because the box keeps the raw text: " A " was checked as "A" and must be
    // returned as "A".
    Result = VarArrayOf({Trim(form->edConName->Text()), form->Replace});
}

PUBLISHED(TfrmDocuCondition, TVKForm)
{
    method("FormCreate", &TfrmDocuCondition::FormCreate);
    method("FormKeyPress", &TfrmDocuCondition::FormKeyPress);
    method("btnOkClick", &TfrmDocuCondition::btnOkClick);
}
