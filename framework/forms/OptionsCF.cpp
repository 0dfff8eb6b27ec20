/*
 * Lets a user edit input and number-display settings and writes back just what was changed. The
 * constructor builds the controls; FormShow loads the stored values into the check boxes and then
 * takes a snapshot of them as name=True or name=False lines. Clicking a number box redraws the
 * matching sample. On OK, SaveOptions compares the boxes with the snapshot, sends the differences
 * through Broker and gathers failures into one message. The load must come before the snapshot, or
 * loaded values would count as edits.
 */
#include "framework/forms/OptionsCF.h"

#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "foundation/CodeConverter.h"
#include "foundation/libStrs.h"
#include "foundation/libXML.h"
#include "framework/data/BaseCD.h"
#include "framework/forms/BaseCF.h"
#include "framework/host/Brokers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

const char* const AllProgramsSettingsKey = "********************";

namespace {

// One decimal digit is enough to make the auto-zero switch visible: with three decimals the sample
// ends in .900 when it is on and in .9 when it is off.
constexpr double kSampleValue = 9999999.9;

// The one spelling used for the snapshot, the stored values and the number document. Changed
// compares these texts, so they must all come from here.
AnsiString BoolText(bool Value)
{
    return Value ? "True" : "False";
}

AnsiString StateText(const TBitCheckBox* Box)
{
    return BoolText(Box->Checked());
}

// "#,##0.00" and its variants: the thousands separator and the decimals as zeros or optional digits.
AnsiString SampleFormat(bool Thousand, Integer Decimals, bool AutoZero)
{
    // SampleFormat(true, 3, true) gives "#,##0.000" and SampleFormat(false, 2, false) gives
    // "###0.##". The max turns the -1 of an unknown currency into no decimals; cast to size_t
    // directly it would ask for a huge string.
    return AnsiString("#") + (Thousand ? "," : "") + "##0." + AnsiString(size_t(std::max(Decimals, 0)), AutoZero ? '0' : '#');
}

void StyleHintLabel(TLabel* Label)
{
    Label->Font()->SetColor(clRed);
    Label->Font()->SetName("宋体");
    Label->Font()->SetHeight(-13);
}

} // namespace

// The pages need pgMain as their parent, so it is made first. The form's handlers are attached
// last, since FormCreate relies on the list, both panels and the memo.
TfrmOptions::TfrmOptions(TComponent* owner) : TfrmVKDialog(owner)
{
    SetName("frmOptions");
    SetCaption("选项");
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(poDesktopCenter);
    SetClientWidth(474);
    SetClientHeight(272);

    pgMain = TExtPageControl::Create(this);
    pgMain->SetName("pgMain");
    pgMain->SetParent(this);
    pgMain->SetBounds(8, 8, 458, 218);
    BuildGeneralPage();
    BuildDisplayPage();
    BuildButtons();

    mmoMsg = TMemo::Create(this);
    mmoMsg->SetName("mmoMsg");
    mmoMsg->SetParent(this);
    mmoMsg->SetBounds(8, 236, 60, 24);
    mmoMsg->SetVisible(false);
    mmoMsg->Lines()->Add("选项");

    OnCreate = Method(this, &TfrmOptions::FormCreate);
    OnShow = Method(this, &TfrmOptions::FormShow);
    OnDestroy = Method(this, &TfrmOptions::FormDestroy);
}

// Defined here and not in the header, because the header only forward-declares TStringList and the
// unique_ptr needs the full type to delete it.
TfrmOptions::~TfrmOptions() = default;

// ---- Building the dialog ----

TBitCheckBox* TfrmOptions::AddCheckBox(TWinControl* Parent, const char* Name, const char* Caption, Integer Left,
                                       Integer Top, bool Checked)
{
    // The dialog owns the box and so frees it; Parent only decides where it is drawn. The initial
    // state is set before a caller attaches OnClick, so building the dialog cannot run a sample
    // refresh too early.
    auto* box = TBitCheckBox::Create(this);
    box->SetName(Name);
    box->SetParent(Parent);
    box->SetBounds(Left, Top, 200, 17);
    box->SetCaption(Caption);
    box->SetChecked(Checked);
    return box;
}

TLabel* TfrmOptions::AddLabel(TWinControl* Parent, const char* Name, const char* Caption, Integer Left, Integer Top)
{
    auto* label = TLabel::Create(this);
    label->SetName(Name);
    label->SetParent(Parent);
    label->SetLeft(Left);
    label->SetTop(Top);
    label->SetCaption(Caption);
    return label;
}

void TfrmOptions::BuildGeneralPage()
{
    tsGeneral = TTabSheet::Create(this);
    tsGeneral->SetName("tsGeneral");
    tsGeneral->SetPageControl(pgMain);
    tsGeneral->SetCaption("常规");
    chkKeepOnAdd = AddCheckBox(tsGeneral, "chkKeepOnAdd", "保存后继续录入下一笔(&N)", 16, 16, true);
    chkFocusPageOne = AddCheckBox(tsGeneral, "chkFocusPageOne", "修改时转至第一页(&F)", 16, 44, true);
    chkColorManage = AddCheckBox(tsGeneral, "chkColorManage", "启用颜色管理", 16, 72, false);
    chkFastInput = AddCheckBox(tsGeneral, "chkFastInput", "启用模糊输入", 16, 100, true);
    lblStart = AddLabel(tsGeneral, "lblStart", "(下次开启生效)", 224, 74);
    StyleHintLabel(lblStart);
    lbl02 = AddLabel(tsGeneral, "lbl02", "(下次开启生效)", 224, 102);
    StyleHintLabel(lbl02);
}

// Builds a preview panel and returns its inner controls through the two references, which the
// caller binds to the form's members. Needs tsDisplay to exist. Both panels get the same bounds,
// so they overlap and ShowPanel must keep one visible at a time.
TPanel* TfrmOptions::BuildSamplePanel(const char* Name, TGroupBox*& Group, TLabel*& Sample)
{
    const AnsiString name = Name;
    auto* panel = TPanel::Create(this);
    panel->SetName(name);
    panel->SetParent(tsDisplay);
    panel->SetCaption("");
    panel->SetBevelOuter(bvNone);
    panel->SetBounds(128, 8, 314, 128);
    // Drops the "pnl" prefix: "pnlNumber" becomes "Number", which yields "grpNumberExample" and
    // "lblNumberExample". A panel name without a three-letter prefix would give wrong control
    // names.
    const AnsiString kind = name.substr(3); // "Number" or "Money"
    Group = TGroupBox::Create(this);
    Group->SetName("grp" + kind + "Example");
    Group->SetParent(panel);
    Group->SetCaption("示例");
    Group->SetBounds(0, 0, 314, 52);
    Sample = AddLabel(Group, ("lbl" + kind + "Example").c_str(), "1234567.7", 16, 24);
    return panel;
}

void TfrmOptions::BuildDisplayPage()
{
    tsDisplay = TTabSheet::Create(this);
    tsDisplay->SetName("tsDisplay");
    tsDisplay->SetPageControl(pgMain);
    tsDisplay->SetCaption("显示");

    lstType = TListBox::Create(this);
    lstType->SetName("lstType");
    lstType->SetParent(tsDisplay);
    lstType->SetBounds(8, 26, 110, 110);
    // The order of these two items is the index ShowPanel tests: 0 for numbers, 1 for money.
    lstType->Items()->Add("数值");
    lstType->Items()->Add("金额");
    lstType->OnClick = Method(this, &TfrmOptions::lstTypeClick);
    lblType = AddLabel(tsDisplay, "lblType", "分类(&C)", 8, 8);
    lblType->SetFocusControl(lstType);

    pnlNumber = BuildSamplePanel("pnlNumber", grpNumberExample, lblNumberExample);
    chkNumberThousand = AddCheckBox(pnlNumber, "chkNumberThousand", "使用(,)千位分隔符(&U)", 0, 64, true);
    chkNumberAutoZero = AddCheckBox(pnlNumber, "chkNumberAutoZero", "小数位自动补零(&Z)", 0, 90, true);
    chkNumberThousand->OnClick = Method(this, &TfrmOptions::chkNumberThousandClick);
    chkNumberAutoZero->OnClick = Method(this, &TfrmOptions::chkNumberAutoZeroClick);

    pnlMoney = BuildSamplePanel("pnlMoney", grpMoneyExample, lblMoneyExample);
    chkMoneyThousand = AddCheckBox(pnlMoney, "chkMoneyThousand", "使用千位分隔符(,)(&U)", 0, 64, true);
    chkMoneyAutoZero = AddCheckBox(pnlMoney, "chkMoneyAutoZero", "小数位自动补零(&Z)", 0, 90, true);
    chkMoneyThousand->OnClick = Method(this, &TfrmOptions::chkMoneyThousandClick);
    chkMoneyAutoZero->OnClick = Method(this, &TfrmOptions::chkMoneyAutoZeroClick);

    lblNumberHint = TDBLabel::Create(this);
    lblNumberHint->SetName("lblNumberHint");
    lblNumberHint->SetParent(tsDisplay);
    lblNumberHint->SetAutoCaption(false);
    lblNumberHint->SetAutoAlign(false);
    lblNumberHint->SetBounds(8, 146, 430, 34);
    lblNumberHint->SetCaption("数值格式用于一般数字的表示。\r\n金额格式则提供了单价、金额的专用格式");
}

void TfrmOptions::BuildButtons()
{
    btnOK = TBitBtn::Create(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(this);
    btnOK->SetBounds(306, 238, 75, 25);
    btnOK->SetCaption("确定");
    btnOK->SetDefault(true);
    // ModalResult closes the dialog with mrOk; btnOKClick adds the saving. Cancel has no handler,
    // so leaving that way writes nothing.
    btnOK->ModalResult = mrOk;
    btnOK->OnClick = Method(this, &TfrmOptions::btnOKClick);

    btnCancel = TBitBtn::Create(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetBounds(391, 238, 75, 25);
    btnCancel->SetCaption("取消");
    btnCancel->Cancel = true;
    btnCancel->ModalResult = mrCancel;
}

// ---- Accessors ----

TStringList* TfrmOptions::Snapshot()
{
    if (!m_snapshot)
        m_snapshot = std::make_unique<TStringList>();
    return m_snapshot.get();
}

// The accessors read the boxes live, not the stored settings. After Cancel they would still return
// the discarded choices, so the caller must test the modal result first.
bool TfrmOptions::FocusPageOne() const { return chkFocusPageOne->Checked(); }
bool TfrmOptions::KeepOnAdd() const { return chkKeepOnAdd->Checked(); }
bool TfrmOptions::MoneyAutoZero() const { return chkMoneyAutoZero->Checked(); }
bool TfrmOptions::MoneyThousand() const { return chkMoneyThousand->Checked(); }
bool TfrmOptions::NumberAutoZero() const { return chkNumberAutoZero->Checked(); }
bool TfrmOptions::NumberThousand() const { return chkNumberThousand->Checked(); }
bool TfrmOptions::ColorManage() const { return chkColorManage->Checked(); }

// SyncControls takes the snapshot from this list. A new check box must be added here too: without
// a snapshot entry Changed reports it as changed each time, and a save that tests it would write
// it on every OK.
std::array<TBitCheckBox*, 8> TfrmOptions::CheckBoxes() const
{
    return {chkKeepOnAdd,      chkFocusPageOne,   chkColorManage,   chkFastInput,
            chkNumberThousand, chkNumberAutoZero, chkMoneyThousand, chkMoneyAutoZero};
}

// ---- Handlers ----

void TfrmOptions::FormCreate(TObject* Sender)
{
    TfrmVKDialog::FormCreate(Sender);
    AnsiString caption = mmoMsg->Lines()->Strings(0);
    // The caption can be set without a converter, in which case the text stays as it is. On code
    // page 950, Traditional Chinese, it also goes from GB to BIG5.
    if (VkConverter) {
        caption = VarToStr(VkConverter->ConvertFromUI(caption));
        if (GetSysCodePage() == "950")
            caption = VkConverter->TranslateGBToBIG5(caption);
    }
    SetCaption(caption);
    pgMain->SetActivePageIndex(0);
    // Both panels start hidden; the one for the selected item appears when FormShow reaches
    // SyncControls.
    pnlNumber->SetVisible(false);
    pnlMoney->SetVisible(false);
    lstType->SetItemIndex(0);
    AfterCreate();
}

void TfrmOptions::FormShow(TObject* Sender)
{
    TfrmVKDialog::FormShow(Sender);
    // Runs at every showing, so a dialog that is opened again starts from the stored values and
    // compares against a fresh snapshot.
    LoadOptions();
    SyncControls();
}

void TfrmOptions::FormDestroy(TObject*)
{
    m_snapshot.reset();
}

void TfrmOptions::btnOKClick(TObject*)
{
    // The dialog closes with OK whatever SaveOptions returns: the choices stay valid for the
    // opening form even when the store did not take them.
    ModalResult = mrOk;
    SaveOptions();
}

void TfrmOptions::lstTypeClick(TObject*)
{
    ShowPanel(lstType->ItemIndex());
}

void TfrmOptions::chkMoneyThousandClick(TObject*) { RefreshMoneySample(); }
void TfrmOptions::chkMoneyAutoZeroClick(TObject*) { RefreshMoneySample(); }
void TfrmOptions::chkNumberThousandClick(TObject*) { RefreshNumberSample(); }
void TfrmOptions::chkNumberAutoZeroClick(TObject*) { RefreshNumberSample(); }

void TfrmOptions::ShowPanel(Integer Index)
{
    // Hides each panel placed directly on the page, so a further TPanel added there would vanish
    // too unless it gets its own index below. An index of -1, no selection, leaves both hidden.
    for (Integer i = 0; i < tsDisplay->ControlCount(); ++i) {
        if (auto* panel = dynamic_cast<TPanel*>(tsDisplay->Controls(i)))
            panel->SetVisible(false);
    }
    if (Index == 0)
        pnlNumber->SetVisible(true);
    else if (Index == 1)
        pnlMoney->SetVisible(true);
}

void TfrmOptions::SyncControls()
{
    lstTypeClick(this);
    // One call per sample is enough, because each refresh reads both of its boxes.
    chkMoneyThousandClick(this);
    chkNumberThousandClick(this);
    TStringList* snapshot = Snapshot();
    // Old lines must go first: with two lines of one name, a look-up by name would find the stale
    // one.
    snapshot->Clear();
    for (const TBitCheckBox* box : CheckBoxes())
        snapshot->Add(box->Name() + "=" + StateText(box));
}

// ---- Samples ----

void TfrmOptions::RefreshNumberSample()
{
    // With both boxes set the sample reads 9,999,999.900; with both cleared, 9999999.9.
    const AnsiString format = SampleFormat(chkNumberThousand->Checked(), 3, chkNumberAutoZero->Checked());
    lblNumberExample->SetCaption(FormatFloat(format, kSampleValue));
}

void TfrmOptions::RefreshMoneySample()
{
    const AnsiString format =
        SampleFormat(chkMoneyThousand->Checked(), LocalMoneyDecimals(), chkMoneyAutoZero->Checked());
    lblMoneyExample->SetCaption(FormatFloat(format, kSampleValue));
}

// The money decimals of the local currency; 2 outside a main form with a data module, -1 when unknown.
Integer TfrmOptions::LocalMoneyDecimals() const
{
    const auto* form = dynamic_cast<const TfrmBase*>(Owner());
    TdmBase* dm = form ? form->BaseModule() : nullptr;
    if (!dm || !Broker)
        return 2;
    // This runs while the dialog is being shown and on every click of a money box. Catching the
    // failure keeps the dialog usable; the -1 ends as a sample format without decimals.
    try {
        return dm->GetCurrencyDecimals(Broker->GetSysInfoValue("sys003"), cdtMoney);
    } catch (const Exception&) {
        return -1;
    }
}

// ---- Reading and writing the settings ----

void TfrmOptions::LoadOptions()
{
    LoadNumberOptions();
    LoadInputOptions();
}

// The boxes keep what they show when nothing readable is stored.
void TfrmOptions::LoadNumberOptions()
{
    TNumberDisplaySwitches switches;
    if (!ReadNumberDisplaySwitches(Broker, switches))
        return;
    // The stored switches speak of quantities where the dialog speaks of numbers;
    // NumberFieldsDocument makes the same translation on the way back.
    chkNumberAutoZero->SetChecked(switches.QuantityAutoZero);
    chkNumberThousand->SetChecked(switches.QuantityThousand);
    chkMoneyAutoZero->SetChecked(switches.MoneyAutoZero);
    chkMoneyThousand->SetChecked(switches.MoneyThousand);
}

void TfrmOptions::LoadInputOptions()
{
    auto* form = dynamic_cast<TfrmBase*>(Owner());
    if (!form)
        return;
    // Section and value names must match the paths in SaveOptions, where they are joined with a
    // slash. The last arguments equal the states BuildGeneralPage gives the boxes.
    chkFocusPageOne->SetChecked(form->ReadInputSetting("InputSettings001", "IsFocusPageOne", true));
    chkKeepOnAdd->SetChecked(form->ReadInputSetting("InputSettings002", "IsKeepOnAdd", true));
    chkColorManage->SetChecked(form->ReadInputSetting("InputSettings003", "IsColorManage", false));
    chkFastInput->SetChecked(form->ReadInputSetting("InputSettings004", "FastInputEnabled", true));
}

// The four switches travel as one document, so a change to one of them rewrites all four. The
// values are just True or False and need no escaping.
AnsiString TfrmOptions::NumberFieldsDocument() const
{
    auto element = [](const char* name, bool value) {
        return AnsiString("  <") + name + ">" + BoolText(value) + "</" + name + ">";
    };
    return "<NumberFieldsSetting Enabled=\"True\">" + element("QuantityFieldAutoZero", NumberAutoZero()) +
           element("QuantityFieldThousand", NumberThousand()) + element("MoneyFieldAutoZero", MoneyAutoZero()) +
           element("MoneyFieldThousand", MoneyThousand()) + "</NumberFieldsSetting>";
}

// Compares as text against the snapshot. Not const, because Snapshot creates the list on first
// use; with an empty list every box counts as changed.
bool TfrmOptions::Changed(const TBitCheckBox* Box)
{
    const TStringList* snapshot = Snapshot();
    return snapshot->IndexOfName(Box->Name()) < 0 || snapshot->Values(Box->Name()) != StateText(Box);
}

// One write to the settings store; a refusal, an error or a missing store adds a line to Failures.
bool TfrmOptions::WriteSetting(const AnsiString& ProgramKey, const AnsiString& Path, const AnsiString& Value,
                               AnsiString& Failures)
{
    AnsiString reason;
    try {
        // Success needs an answer that is neither empty nor Null and reads as true. A missing
        // Broker gives an empty Variant and so takes the same path as a refusal.
        const Variant answer =
            Broker ? Broker->CallCounter("SetUserDefine", VarArrayOf({Variant(Broker->CompanyID), Variant(Broker->UserID),
                                                                     Variant(ProgramKey), Variant(Path), Variant(Value)}))
                   : Variant();
        if (!VarIsEmptyOrNull(answer) && answer.AsBoolean())
            return true;
        reason = "设置服务无回应";
    } catch (const Exception& e) {
        reason = e.Message();
    }
    // The line break goes in front of every entry but the first, so the text neither starts nor
    // ends with an empty line.
    Failures += (Failures.empty() ? "" : "\r\n") + Path + ": " + reason;
    return false;
}

bool TfrmOptions::SaveOptions()
{
    // Keep-on-add and first-page focus are stored for all programs of the user, colour management
    // and fast input under the current program's id.
    const AnsiString programID = Broker ? Broker->ProgramID : AnsiString();
    const struct {
        TBitCheckBox* Box;
        AnsiString ProgramKey;
        const char* Path;
    } inputs[] = {
        {chkKeepOnAdd, AllProgramsSettingsKey, "InputSettings002/IsKeepOnAdd"},
        {chkFocusPageOne, AllProgramsSettingsKey, "InputSettings001/IsFocusPageOne"},
        {chkColorManage, programID, "InputSettings003/IsColorManage"},
        {chkFastInput, programID, "InputSettings004/FastInputEnabled"},
    };
    AnsiString failures;
    for (const auto& input : inputs) {
        // The result of each write is not needed here: failures collects the reasons, and one
        // failed write does not stop the ones after it.
        if (Changed(input.Box))
            WriteSetting(input.ProgramKey, input.Path, StateText(input.Box), failures);
    }
    if (Changed(chkNumberThousand) || Changed(chkNumberAutoZero) || Changed(chkMoneyThousand) ||
        Changed(chkMoneyAutoZero))
        WriteSetting(AllProgramsSettingsKey, ".", NumberFieldsDocument(), failures);
    if (failures.empty())
        return true;
    // The choices still hold for this window; the user learns they will not be there next time.
    const AnsiString text = "选项未能保存：\r\n" + failures;
    if (Broker)
        Broker->ShowMsg("E", "000032", {text}, 936, false);
    else
        ShowMessage(text);
    return false;
}

// Registers the handlers under their names; a renamed handler needs its string changed as well.
PUBLISHED(TfrmOptions, TfrmVKDialog)
{
    method("FormCreate", &TfrmOptions::FormCreate);
    method("FormShow", &TfrmOptions::FormShow);
    method("FormDestroy", &TfrmOptions::FormDestroy);
    method("btnOKClick", &TfrmOptions::btnOKClick);
    method("lstTypeClick", &TfrmOptions::lstTypeClick);
    method("chkMoneyThousandClick", &TfrmOptions::chkMoneyThousandClick);
    method("chkMoneyAutoZeroClick", &TfrmOptions::chkMoneyAutoZeroClick);
    method("chkNumberThousandClick", &TfrmOptions::chkNumberThousandClick);
    method("chkNumberAutoZeroClick", &TfrmOptions::chkNumberAutoZeroClick);
}
