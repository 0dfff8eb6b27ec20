/*
 * Builds a modal dialog in code and hands its two inputs back as one Variant. AskSignOffSendInfo
 * creates it, runs it modally and reads Result afterwards. While it is open, FormShow presets the
 * fields, F2Key serves the look-up, and FormCloseQuery decides whether an OK may close the window.
 * Result is filled in that last step, so it must be read after ShowModal and before the dialog is
 * freed.
 */
#include "framework/forms/SetOQINFO.h"

#include "controls/F2Button.h"
#include "framework/host/Brokers.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <memory>

namespace {

constexpr Integer kPersonGlyph = 39;
const TColor kInputColor = TColor(11534335);

} // namespace

TfrmSetOQINFO::TfrmSetOQINFO(TComponent* owner) : TfrmVKDialog(owner)
{
    SetName("frmSetOQINFO");
    SetCaption("传送表单信息");
    SetBorderIcons(TBorderIcons{});
    SetPosition(poDesktopCenter);
    SetClientWidth(311);
    SetClientHeight(183);

    Panel1 = TPanel::Create(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetAlign(alClient);
    Panel1->SetCaption("");
    Panel1->Font()->SetSize(16);

    lbl01 = TLabel::Create(this);
    lbl01->SetName("lbl01");
    lbl01->SetParent(Panel1);
    lbl01->SetBounds(40, 40, 36, 13);
    lbl01->SetCaption("急件");

    cbo01 = TComboBox::Create(this);
    cbo01->SetName("cbo01");
    cbo01->SetParent(Panel1);
    cbo01->SetBounds(120, 36, 121, 21);
    // A list-only combo takes no typed text, so ItemIndex alone identifies the choice.
    cbo01->SetStyle(csDropDownList);
    cbo01->SetColor(kInputColor);
    for (const char* item : {"1.一般", "2.急件", ""})
        cbo01->Items()->Add(item);
    lbl01->SetFocusControl(cbo01);

    lbl02 = TLabel::Create(this);
    lbl02->SetName("lbl02");
    lbl02->SetParent(Panel1);
    lbl02->SetBounds(40, 84, 72, 13);
    lbl02->SetCaption("表单关系人");

    ed02 = TEdit::Create(this);
    ed02->SetName("ed02");
    ed02->SetParent(Panel1);
    ed02->SetBounds(120, 80, 121, 21);
    ed02->SetMaxLength(10);
    ed02->SetColor(kInputColor);
    ed02->SetHint("[F2]人员信息查询");
    ed02->SetShowHint(true);
    ed02->OnExit = Method(this, &TfrmSetOQINFO::ed02Exit);
    lbl02->SetFocusControl(ed02);

    F2Button1 = TF2Button::Create(this);
    F2Button1->SetName("F2Button1");
    F2Button1->SetParent(Panel1);
    F2Button1->SetGlyphIndex(kPersonGlyph);
    F2Button1->SetFlat(true);
    F2Button1->SetHint("人员信息查询");
    F2Button1->SetAutoAlign(true);
    F2Button1->SetF2Control(ed02);

    Panel2 = TPanel::Create(this);
    Panel2->SetName("Panel2");
    Panel2->SetParent(this);
    Panel2->SetAlign(alBottom);
    Panel2->SetHeight(41);
    Panel2->SetCaption("");

    btnOK = TBitBtn::Create(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(Panel2);
    btnOK->SetBounds(64, 8, 75, 25);
    btnOK->SetCaption("审核");
    btnOK->ModalResult = mrOk;

    btnCancel = TBitBtn::Create(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(Panel2);
    btnCancel->SetBounds(168, 8, 75, 25);
    btnCancel->SetCaption("取消");
    btnCancel->ModalResult = mrCancel;
    // Cancel makes Esc act as this button, which ends the dialog with mrCancel and skips the
    // checks in FormCloseQuery.
    btnCancel->Cancel = true;

    OnShow = Method(this, &TfrmSetOQINFO::FormShow);
    OnCloseQuery = Method(this, &TfrmSetOQINFO::FormCloseQuery);
}

// Without a Broker the contact stays empty, and OK is then refused until one is entered.
void TfrmSetOQINFO::FormShow(TObject* Sender)
{
    TfrmVKDialog::FormShow(Sender);
    cbo01->SetItemIndex(0);
    if (Broker)
        ed02->SetText(Broker->UserID);
}

void TfrmSetOQINFO::F2Key(Word& Key, TWinControl* Control)
{
    TfrmVKDialog::F2Key(Key, Control);
    if (Control == ed02)
        ShowLookup(ed02, "VKTMA", "01", ed02->Text());
}

// Anything but mrOk closes unchecked and leaves Result unset. The empty test comes before
// ValidateCode so that a blank field gets its own message, naming the field by its label. A
// missing Broker drops only that message; the close is still refused.
void TfrmSetOQINFO::FormCloseQuery(TObject*, bool& CanClose)
{
    if (ModalResult != mrOk)
        return;
    if (ed02->Text().empty()) {
        if (Broker)
            Broker->ShowMsg("E", "000003", {lbl02->Caption()});
        if (ed02->CanFocus())
            ed02->SetFocus();
        CanClose = false;
        return;
    }
    if (!ValidateCode({ed02}, "VKTMA", "01", Variant(), "E")) {
        if (ed02->CanFocus())
            ed02->SetFocus();
        CanClose = false;
        return;
    }
    // ItemIndex counts from 0 while the stored urgency starts at 1: the preset first item, index
    // 0, gives 1 and "2.急件", index 1, gives 2.
    Result = VarArrayOf({cbo01->ItemIndex() + 1, ed02->Text()});
}

bool AskSignOffSendInfo(TComponent* Owner, Variant& Info)
{
    // The smart pointer frees the dialog on every way out, even though Owner owns it too, so
    // Result has to be taken before the return.
    const std::unique_ptr<TfrmSetOQINFO, TObjectFree> dialog(TfrmSetOQINFO::Create(Owner));
    const bool sent = dialog->ShowModal() == mrOk;
    // Info is overwritten after a cancel as well, so callers should test the returned bool before
    // using it.
    Info = dialog->Result;
    return sent;
}

PUBLISHED(TfrmSetOQINFO, TfrmVKDialog)
{
    method("FormShow", &TfrmSetOQINFO::FormShow);
    method("FormCloseQuery", &TfrmSetOQINFO::FormCloseQuery);
    method("ed02Exit", &TfrmSetOQINFO::ed02Exit);
}
