#include "framework/host/Brokers.h"

#include "foundation/CodeConverter.h"
#include "foundation/libStrs.h"
#include "framework/forms/RadicalCF.h"
#include "framework/host/HostInterface.h"
#include "platform/com/ComObj.h"
#include "platform/data/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinUser.h"

#include <algorithm>
#include <utility>

const char* const MessageButtonNames[11] = {"Yes", "No",    "OK",      "Cancel",   "Abort", "Retry",
                                            "Ignore", "All", "NoToAll", "YesToAll", "Help"};

namespace {

const char* const kContinueQuestion = "是否继续?";
const char* const kUnknownNumber = "unKnow";
constexpr Integer kMaxRecordCap = 40;
constexpr Integer kBeepsOnFailure = 3;
constexpr Integer kStartInHost = 2;

// The texts of a failed program start, by the host's answer -1 .. -7; "%s" is the program's name.
const char* const kStartErrors[] = {
    "[%s]作业程序文档不存在!",
    "[%s]作业程序文档装入失败!",
    "[%s]作业程序启动时无法录入公用元件!",
    "[%s]作业程序启动时取作业权限错误!",
    "[%s]作业程序无运行作业权限!",
    "[%s]作业程序起始化错误!",
    "[%s]作业程序发生不可预知的错误!",
};

bool IsAutomationObject(const Variant& value)
{
    return value.Type() == varDispatch && value.AsDispatch();
}

// Element index of a zero-based array when it exists; Unassigned otherwise.
Variant ElementOr(const Variant& array, Integer index)
{
    if (index < VarArrayLowBound(array, 1) || index > VarArrayHighBound(array, 1))
        return Variant();
    return array.Get({index});
}

std::vector<AnsiString> SplitFields(const AnsiString& list)
{
    std::vector<AnsiString> fields;
    size_t start = 0;
    while (true) {
        const auto comma = list.find(',', start);
        fields.push_back(Trim(list.substr(start, comma == AnsiString::npos ? AnsiString::npos : comma - start)));
        if (comma == AnsiString::npos)
            return fields;
        start = comma + 1;
    }
}

AnsiString SystemCodePageLabel()
{
    const Cardinal acp = GetACP();
    return acp == 936 || acp == 950 ? IntToStr(acp) : AnsiString("437");
}

// The validator's lookups share one call form; a failing call is a lookup that found nothing.
bool AskValidator(const Variant& validator, const char* member, const AnsiString& table, const AnsiString& queryCode,
                  Variant database, Variant values, Variant& result)
{
    try {
        return OleCall(validator, member, {table, queryCode, ByRef(database), ByRef(values), ByRef(result)})
            .AsBoolean();
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

TMessageStyle MessageStyleOf(const AnsiString& Kind)
{
    if (Kind == "T")
        return {"E", mtError, {mbYes, mbNo, mbCancel, mbYesToAll}};
    if (Kind == "C")
        return {"C", mtWarning, {mbOK, mbCancel}};
    if (Kind == "D")
        return {"D", mtWarning, {mbYes, mbNo, mbCancel}};
    if (Kind == "E")
        return {"E", mtError, {mbOK}};
    if (Kind == "I")
        return {"I", mtInformation, {mbOK}};
    if (Kind == "Q")
        return {"Q", mtConfirmation, {mbOK, mbCancel}};
    if (Kind == "W")
        return {"W", mtWarning, {mbOK, mbCancel}};
    return {Kind, mtCustom, {mbOK}};
}

TBrokers::TBrokers(TComponent* owner)
    : TComponent(owner), m_sysInfo(TStringList::Create()), m_serverSettings(TStringList::Create())
{
}

TBrokers::~TBrokers()
{
    PickWindow.Clear();
    Validator.Clear();
    Counter.Clear();
    HostObject.Clear();
}

// ---- The owner form ----

Byte TBrokers::UIConvertKind() const
{
    const auto* form = dynamic_cast<const TVKForm*>(Owner());
    return form ? form->GetUIConvertType() : 0;
}

AnsiString TBrokers::UICodePage() const
{
    const auto* form = dynamic_cast<const TVKForm*>(Owner());
    return form ? form->GetUICodePage() : SystemCodePageLabel();
}

AnsiString TBrokers::SysCodePage() const
{
    const auto* form = dynamic_cast<const TVKForm*>(Owner());
    return form ? form->GetSysCodePage() : SystemCodePageLabel();
}

// Host texts are GB; a BIG5 interface sees them converted, and its own texts go back as GB.
AnsiString TBrokers::ConvertMessageText(const AnsiString& Text) const
{
    const auto* form = dynamic_cast<const TVKForm*>(Owner());
    if (!form)
        return Text;
    switch (UIConvertKind()) {
    case 1: return form->VkConverter->TranslateBIG5ToGB(Text);
    case 2: return form->VkConverter->TranslateGBToBIG5(Text);
    default: return Text;
    }
}

// ---- Connecting ----

bool TBrokers::Connect()
{
    if (!IsAutomationObject(HostObject))
        return false;
    try {
        if ((SubObjectMask & 2) && !IsAutomationObject(Validator))
            Validator = OleGet(HostObject, HostMember::ComValidator);
        if ((SubObjectMask & 4) && !IsAutomationObject(PickWindow))
            PickWindow = OleGet(HostObject, HostMember::ComTebrol);
        if ((SubObjectMask & 8) && !IsAutomationObject(Counter))
            Counter = OleGet(HostObject, HostMember::ComCounter);
        LoadProgramInfo();
        return true;
    } catch (const Exception&) {
        for (Integer i = 0; i < kBeepsOnFailure; ++i)
            MessageBeep(0);
        return false;
    }
}

// ---- Coded messages ----

AnsiString TBrokers::GetMessageText(const AnsiString& Kind, const AnsiString& Code) const
{
    if (!IsAutomationObject(HostObject))
        return {};
    return VarToStr(OleCall(HostObject, HostMember::GetMessage, {Kind, Code}));
}

TModalResult TBrokers::ShowMsg(const AnsiString& Kind, const AnsiString& Code, const std::vector<FormatArg>& Args,
                               Integer, bool AbortIfCancel, Integer DefaultButton)
{
    const TMessageStyle style = MessageStyleOf(Kind);
    AnsiString text = ConvertMessageText(GetMessageText(style.TextKind, Code));
    if (UICodePage() == "950" || SysCodePage() == "950")
        text += "    ";
    // The host's text is a format string: only the run-time library's checked Format reads it.
    text = Format(text + " ", Args);
    if (Kind == "T")
        text += "\r\n" + ConvertMessageText(kContinueQuestion);
    const TModalResult result = RunDialog(text, style, DefaultButton);
    if (Kind == "W" && result != mrOk && AbortIfCancel)
        Abort();
    if (auto* form = dynamic_cast<TfrmRadical*>(Owner()))
        form->AfterMessage();
    return result;
}

TModalResult TBrokers::ShowMsg(const AnsiString& Kind, const AnsiString& Code, const std::vector<FormatArg>& Args,
                               Integer CodePage, Integer DefaultButton, bool AbortIfCancel)
{
    return ShowMsg(Kind, Code, Args, CodePage, AbortIfCancel, DefaultButton);
}

TModalResult TBrokers::RunDialog(const AnsiString& Text, const TMessageStyle& Style, Integer DefaultButton) const
{
    AnsiString text = Text;
    const Byte kind = UIConvertKind();
    if (kind != 0 || GetACP() != 936)
        text += "      ";
    std::unique_ptr<TForm, TObjectFree> dialog(CreateMessageDialog(text, Style.DialogType, Style.Buttons));
    if (const auto* owner = dynamic_cast<const TCustomForm*>(Owner()))
        dialog->SetCaption(owner->Caption());
    const bool english = UICodePage() == "437";
    const AnsiString defaultName =
        DefaultButton >= 0 && DefaultButton < Integer(std::size(MessageButtonNames)) ? MessageButtonNames[DefaultButton]
                                                                                       : "";
    for (TButton* button : static_cast<TMessageForm*>(dialog.get())->Buttons()) {
        if (!english)
            button->SetCaption(kind == 2 ? ConvertMessageText(LocalizeButtonCaption(button->Name()))
                                         : LocalizeButtonCaption(button->Name()));
        const bool isDefault = SameText(button->Name(), defaultName);
        button->SetDefault(isDefault);
        if (isDefault)
            button->SetTabOrder(0);
    }
    TCodeConverter::SetFontCharset(kind, dialog->Font());
    return dialog->ShowModal();
}

// ---- Counter gateway and validator ----

Variant TBrokers::CallCounter(const AnsiString& ServiceName, const Variant& Params) const
{
    if (!IsAutomationObject(Counter))
        return Variant();
    Variant service = ServiceName;
    Variant params = Params;
    return OleCall(Counter, CounterMember::GetCounter,
                   {ByRef(service), ByRef(params), VarArrayOf({CompanyID, Database})});
}

bool TBrokers::SetBaseLimited() const
{
    try {
        OlePut(Validator, ValidatorMember::BaseLimited, m_serverSettings->Values("BaseLimited"));
    } catch (const Exception&) {
        // The validator works without it.
    }
    return true;
}

bool TBrokers::CheckValue(const AnsiString& Table, const AnsiString& QueryCode, const Variant& Values,
                          Variant& Result) const
{
    if (!IsAutomationObject(Validator))
        return false;
    SetBaseLimited();
    return AskValidator(Validator, ValidatorMember::CheckValue, Table, QueryCode, Database, Values, Result);
}

bool TBrokers::QueryData(const AnsiString& Table, const AnsiString& QueryCode, const Variant& Values,
                         Variant& Result) const
{
    if (!IsAutomationObject(Validator))
        return false;
    SetBaseLimited();
    return AskValidator(Validator, ValidatorMember::QueryData, Table, QueryCode, Database, Values, Result);
}

AnsiString TBrokers::GetNextNumber(TDataSet* DataSet, const AnsiString& Table, const AnsiString& KeyFields,
                                   const AnsiString& DateText) const
{
    const std::vector<AnsiString> fields = SplitFields(KeyFields);
    Variant values = VarArrayCreate({0, Integer(fields.size()) - 1}, varVariant);
    for (size_t i = 0; i + 1 < fields.size(); ++i)
        values.Put({Integer(i)}, DataSet->FieldByName(fields[i])->AsString());
    values.Put({Integer(fields.size()) - 1}, AnsiString());
    if (!IsAutomationObject(Validator))
        return kUnknownNumber;
    SetBaseLimited();
    try {
        Variant table = Table, keys = KeyFields, date = DateText, program = ProgramID, database = Database, number;
        const bool found = OleCall(Validator, ValidatorMember::QueryMaxSeq,
                                   {ByRef(table), ByRef(keys), ByRef(values), ByRef(date), ByRef(program),
                                    ByRef(database), ByRef(number)})
                               .AsBoolean();
        return found ? VarToStr(number) : AnsiString(kUnknownNumber);
    } catch (const Exception&) {
        return kUnknownNumber;
    }
}

// ---- System parameters ----

bool TBrokers::LoadSysInfo()
{
    if (!IsAutomationObject(Counter))
        return false;
    Variant company = CompanyID;
    const Variant answer = OleCall(Counter, CounterMember::GetSysInfo, {ByRef(company)});
    if (VarArrayDimCount(answer) != 2)
        return false;
    for (Integer i = VarArrayLowBound(answer, 2); i <= VarArrayHighBound(answer, 2); ++i)
        SetSysInfoValue(VarToStr(answer.Get({0, i})), VarToStr(answer.Get({1, i})));
    return true;
}

void TBrokers::SetSysInfoValue(const AnsiString& Name, const AnsiString& Value)
{
    if (!Name.empty())
        m_sysInfo->SetValues(Name, Value);
}

AnsiString TBrokers::GetSysInfoValue(const AnsiString& Name) const
{
    return Name.empty() ? AnsiString() : m_sysInfo->Values(Name);
}

// ---- The program record ----

void TBrokers::LoadProgramInfo()
{
    ProgramCaption.clear();
    Variant record;
    if (!CheckValue("ZEBMB", "06", VarArrayOf({ProgramID, Database}), record) || VarArrayDimCount(record) != 1 ||
        VarArrayHighBound(record, 1) < VarArrayLowBound(record, 1))
        return;
    auto text = [&](Integer index) { return VarToStr(ElementOr(record, index)); };
    ProgramCaption = text(0);
    PrintProgID = text(1);
    TxnProgram = text(2);
    TxnClassID = text(3);
    SignOffSetting4 = text(4);
    SignOffSetting5 = text(5);
    SignOffSetting6 = text(6);
    ProgramEnabled = text(7) == "Y";
    const AnsiString policy = text(8);
    EmptyBodyPolicy = policy == "W" ? 1 : policy == "E" ? 2 : policy == "Z" ? 3 : 0;
    if (VarArrayHighBound(record, 1) > 8 && UICodePage() == "437")
        ProgramCaption = text(9);
}

AnsiString TBrokers::GetProgramName(const AnsiString& ProgID) const
{
    const Variant rows = CallCounter(
        CounterService::SimpleSQL,
        VarArrayOf({"SELECT MB002,MB011,MB012,MB013 FROM ZEBMB WHERE MB001=" + QuotedStr(ProgID),
                    "MB002,MB011,MB012,MB013", Database, "N"}));
    if (VarArrayDimCount(rows) != 1 || VarArrayHighBound(rows, 1) < VarArrayLowBound(rows, 1))
        return ProgID;
    const Variant row = rows.Get({VarArrayLowBound(rows, 1)});
    if (VarArrayDimCount(row) != 1)
        return ProgID;
    return VarToStr(ElementOr(row, UICodePage() == "437" ? 1 : 0));
}

Integer TBrokers::GetMaxRecord() const
{
    return std::min(StrToIntDef(m_serverSettings->Values("MAX_RECORD"), 0), kMaxRecordCap);
}

// ---- Program start ----

Integer TBrokers::RunProgram(const AnsiString& ProgID, const Variant& Params, Variant Options, Variant& Result,
                             bool ShowErrors)
{
    if (HostObject.IsEmpty() || HostObject.IsNull())
        return -1;
    auto* owner = dynamic_cast<TWinControl*>(Owner());
    Variant who = VarArrayOf({UserID, CompanyID, ProgID, Integer(owner ? owner->Handle() : 0)});
    Result = Variant();
    if (Options.IsEmpty() || Options.IsNull())
        Options = VarArrayOf({0, 4, Variant()});
    Variant params = Params;
    Variant mode = kStartInHost;
    const Integer answer = OleCall(HostObject, HostMember::ExecWork,
                                   {ByRef(who), ByRef(params), ByRef(Options), ByRef(mode), ByRef(Result)})
                               .AsInteger();
    if (!ShowErrors || answer >= 0)
        return answer;
    const AnsiString error = answer >= -7 ? ConvertMessageText(kStartErrors[-answer - 1]) : AnsiString();
    const AnsiString name = ConvertMessageText(GetProgramName(ProgID));
    ShowMsg("E", "000032", {Format(error, {name})}, 936, true, 2);
    return answer;
}

PUBLISHED(TBrokers, TComponent)
{
    property("ProgramID", &TBrokers::ProgramID);
    property("UserID", &TBrokers::UserID);
    property("UserGroup", &TBrokers::UserGroup);
    property("CompanyID", &TBrokers::CompanyID);
    property("Database", &TBrokers::Database);
}
