#include "framework/query/VkColorQBE.h"

#include "controls/BtChkBox.h"
#include "framework/forms/BaseCF.h"
#include "framework/host/Brokers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"

namespace {

const char* const kColorManagePath = "InputSettings003/IsColorManage";

TPanel* NewPanel(TColorQBEForm* form, const char* name, TAlign align, Integer height)
{
    TPanel* panel = TPanel::Create(form);
    panel->SetName(name);
    panel->SetParent(form);
    panel->SetAlign(align);
    if (height > 0)
        panel->SetHeight(height);
    panel->SetCaption("");
    return panel;
}

TBitBtn* NewButton(TColorQBEForm* form, TWinControl* parent, const char* name, const char* caption, Integer left,
                   TModalResult result)
{
    TBitBtn* button = TBitBtn::Create(form);
    button->SetName(name);
    button->SetParent(parent);
    button->SetBounds(left, 5, 94, 30);
    button->SetCaption(caption);
    button->ModalResult = result;
    return button;
}

} // namespace

TColorQBEForm::TColorQBEForm(TComponent* owner) : TVKForm(owner)
{
    SetName("ColorQBEForm");
    SetCaption("颜色筛选");
    SetHeight(415);

    pnlHead = NewPanel(this, "pnlHead", alTop, 33);
    pnlHead->SetVisible(false);
    chkColorManage = TBitCheckBox::Create(this);
    chkColorManage->SetName("chkColorManage");
    chkColorManage->SetParent(pnlHead);
    chkColorManage->SetBounds(32, 8, 105, chkColorManage->Height());
    chkColorManage->SetCaption("启用颜色管理");
    chkColorManage->OnClick = Method(this, &TColorQBEForm::chkColorManageClick);

    pnlFoot = NewPanel(this, "pnlFoot", alBottom, 41);
    BBOK = NewButton(this, pnlFoot, "BBOK", "确定(&O)", 91, mrOk);
    BBOK->SetDefault(true);
    BBCancel = NewButton(this, pnlFoot, "BBCancel", "取消(&C)", 250, mrCancel);
    BBCancel->SetAnchors({akTop, akRight});
    BBCancel->Cancel = true;

    pnlMain = NewPanel(this, "pnlMain", alClient, 0);
    boxMain = TScrollBox::Create(this);
    boxMain->SetName("boxMain");
    boxMain->SetParent(pnlMain);
    boxMain->SetAlign(alClient);

    OnCreate = Method(this, &TColorQBEForm::FormCreate);
    OnShow = Method(this, &TColorQBEForm::FormShow);
    OnDestroy = Method(this, &TColorQBEForm::FormDestroy);
    OnCloseQuery = Method(this, &TColorQBEForm::FormCloseQuery);
}

TColorQBEForm::~TColorQBEForm() = default;

void TColorQBEForm::FormCreate(TObject* Sender)
{
    TVKForm::FormCreate(Sender);
    if (auto* form = dynamic_cast<TfrmBase*>(Owner()))
        chkColorManage->SetChecked(form->ReadInputSetting("InputSettings003", "IsColorManage", false));
    m_conditions.reset(new TColorConditions);
}

void TColorQBEForm::FormShow(TObject* Sender)
{
    TVKForm::FormShow(Sender);
    ApplyCodeConverter();
}

void TColorQBEForm::FormDestroy(TObject*)
{
    m_conditions.reset();
}

bool TColorQBEForm::GetColorManage() const
{
    return chkColorManage->Checked();
}

TBitCheckBox* TColorQBEForm::ConditionBox(Integer Index) const
{
    return dynamic_cast<TBitCheckBox*>(FindComponent("chkColor" + IntToStr(Index)));
}

void TColorQBEForm::CreateCheckBoxes(const TColorConditions* Conditions)
{
    if (!Conditions)
        return;
    // Measured in the dialog's font on a canvas of its own: the dialog need not be on screen yet.
    TBitmap measure;
    measure.SetSize(1, 1);
    TCanvas* canvas = measure.Canvas();
    canvas->Font()->Assign(Font());
    for (Integer i = 0; i < Conditions->Count(); ++i) {
        const TColorCondition* condition = Conditions->Items(i);
        TBitCheckBox* box = TBitCheckBox::Create(this);
        box->SetCaption(condition->Msg);
        const Integer width = canvas->TextWidth(condition->Msg) + 3 * canvas->TextWidth("0") + 4;
        box->SetBounds(20, 5 + 20 * i, width, box->Height());
        box->SetParent(boxMain);
        box->SetName("chkColor" + IntToStr(i));
        // A colour that is no number leaves the box in its default colours.
        try {
            if (!Trim(condition->BkColor).empty())
                box->SetColor(ColorOfText(condition->BkColor));
        } catch (const Exception&) {
        }
        try {
            if (!Trim(condition->ColorX).empty())
                box->Font()->SetColor(ColorOfText(condition->ColorX));
        } catch (const Exception&) {
        }
    }
}

void TColorQBEForm::LoadCheckStates(const TColorConditions* Conditions)
{
    if (!Conditions)
        return;
    for (Integer i = 0; i < Conditions->Count(); ++i) {
        if (TBitCheckBox* box = ConditionBox(i))
            box->SetChecked(Conditions->Items(i)->Checked);
    }
}

bool TColorQBEForm::Execute(bool Enabled, TColorConditions* Conditions)
{
    if (!Conditions || !m_conditions)
        return false;
    chkColorManage->SetChecked(Enabled);
    InitialColorManage = Enabled;
    boxMain->SetEnabled(chkColorManage->Checked());
    m_conditions->Assign(Conditions);
    LoadCheckStates(m_conditions.get());
    if (ShowModal() != mrOk)
        return false;
    Conditions->Assign(m_conditions.get());
    return true;
}

void TColorQBEForm::chkColorManageClick(TObject*)
{
    const bool on = chkColorManage->Checked();
    boxMain->SetEnabled(on);
    if (on)
        return;
    for (Integer i = 0; TBitCheckBox* box = ConditionBox(i); ++i)
        box->SetChecked(false);
}

void TColorQBEForm::FormCloseQuery(TObject*, bool& CanClose)
{
    CanClose = true;
    if (ModalResult != mrOk || !m_conditions)
        return;
    for (Integer i = 0; i < m_conditions->Count(); ++i) {
        if (const TBitCheckBox* box = ConditionBox(i))
            m_conditions->Items(i)->Checked = box->Checked();
    }
    if (chkColorManage->Checked() != InitialColorManage)
        WriteColorManage();
}

// The user's switch is a convenience: a setting that cannot be written leaves the dialog's answer as it is.
void TColorQBEForm::WriteColorManage()
{
    const auto* form = dynamic_cast<const TfrmRadical*>(Owner());
    if (!form || !form->Brokers)
        return;
    const TBrokers* brokers = form->Brokers;
    try {
        brokers->CallCounter("SetUserDefine",
                             VarArrayOf({brokers->CompanyID, brokers->UserID, brokers->ProgramID,
                                         AnsiString(kColorManagePath),
                                         AnsiString(chkColorManage->Checked() ? "True" : "False")}));
    } catch (const Exception&) {
    }
}

TColorQBEForm* CreateColorQBEForm(TComponent* Owner, const TColorConditions* Conditions)
{
    TColorQBEForm* form = TColorQBEForm::Create(Owner);
    if (auto* owner = dynamic_cast<TVKForm*>(Owner))
        form->VkConverter = owner->VkConverter; // the dialog speaks its owner's language
    if (Conditions)
        form->Conditions()->Assign(Conditions);
    form->CreateCheckBoxes(Conditions);
    return form;
}

PUBLISHED(TColorQBEForm, TVKForm)
{
    method("FormCreate", &TColorQBEForm::FormCreate);
    method("FormShow", &TColorQBEForm::FormShow);
    method("FormDestroy", &TColorQBEForm::FormDestroy);
    method("chkColorManageClick", &TColorQBEForm::chkColorManageClick);
    method("FormCloseQuery", &TColorQBEForm::FormCloseQuery);
}
