/*
 * Connects a form to its host application through late-bound COM calls. Connect expects HostObject
 * to be set, fetches the validator, pick-window and counter objects that SubObjectMask asks for,
 * and then reads the program record through the validator. Look-ups, pick windows, program starts
 * and document hand-offs go through these objects, with arguments packed in Variant arrays that
 * are read by position, so element order matters. ShowMsg fetches a coded text from the host,
 * converts and formats it, and shows it in a dialog. The owner form supplies the code pages, user
 * rights and look-up mode.
 */
#include "framework/host/Brokers.h"

#include "foundation/CodeConverter.h"
#include "foundation/TranslatorU.h"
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

// DefaultButton is an index into this table, so the order must stay: the 2 passed by the calls
// below means "OK".
const char* const MessageButtonNames[11] = {"Yes", "No",    "OK",      "Cancel",   "Abort", "Retry",
                                            "Ignore", "All", "NoToAll", "YesToAll", "Help"};

namespace {

const char* const kContinueQuestion = "是否继续?";
const char* const kUnknownNumber = "unKnow";
constexpr Integer kMaxRecordCap = 40;
constexpr Integer kBeepsOnFailure = 3;
constexpr Integer kStartInHost = ExecWorkKind::StartMode;
// What the pick-window component finds in its reserved element: the request comes from a module form.
constexpr Integer kPickFromModule = 0;
const char* const kUpdateTebrol = "请更新TebrolC.dll";
const char* const kSignOffMark = "§";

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
    // The type alone isn't enough, since a varDispatch Variant can hold a null pointer; calling
    // through it would fail.
    return value.Type() == varDispatch && value.AsDispatch();
}

// Element index of a zero-based array when it exists; Unassigned otherwise.
Variant ElementOr(const Variant& array, Integer index)
{
    // Records may be shorter than the code asks for. A missing element becomes Unassigned instead
    // of raising an error, and VarToStr turns that into an empty string.
    if (index < VarArrayLowBound(array, 1) || index > VarArrayHighBound(array, 1))
        return Variant();
    return array.Get({index});
}

// Splits at commas and trims each part. The result has at least one element, even for an empty
// list, so size() - 1 is a valid index for the caller.
std::vector<AnsiString> SplitFields(const AnsiString& list)
{
    std::vector<AnsiString> fields;
    size_t start = 0;
    while (true) {
        const auto comma = list.find(',', start);
        // The last part has no comma after it and takes the rest of the string. "A, B" gives "A"
        // and then "B".
        fields.push_back(Trim(list.substr(start, comma == AnsiString::npos ? AnsiString::npos : comma - start)));
        if (comma == AnsiString::npos)
            return fields;
        start = comma + 1;
    }
}

Variant DefaultStartOptions()
{
    return VarArrayOf({0, 4, Variant()});
}

// Bytes a URL path or query keeps as they are; every other byte (GB bytes included) is written %XX.
bool IsUrlSafe(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

AnsiString PercentEncode(const AnsiString& text)
{
    static const char* const hex = "0123456789ABCDEF";
    AnsiString encoded;
    for (const char ch : text) {
        // A plain char may be signed. Without the cast, a GB byte such as 0xB8 would be negative
        // and c >> 4 would index outside hex.
        const auto c = static_cast<unsigned char>(ch);
        if (IsUrlSafe(c)) {
            encoded += ch;
        } else {
            encoded += '%';
            // High digit first, then low: a space, 0x20, becomes %20. A slash becomes %2F, so a
            // value can't add a path segment of its own.
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

} // namespace

// GB trail bytes lie above 0x3F, so no byte of a double-byte character is taken for one of these.
AnsiString HtmlEscape(const AnsiString& text)
{
    // The output goes to a second string in a single pass, so the ampersands of the inserted
    // entities aren't escaped again.
    AnsiString escaped;
    for (const char ch : text) {
        switch (ch) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += ch;
        }
    }
    return escaped;
}

namespace {

AnsiString SystemCodePageLabel()
{
    const Cardinal acp = GetACP();
    // Only 936 and 950 keep their number. Any other system code page, 1252 for instance, is
    // reported as "437", which the rest of this code treats as the English interface.
    return acp == 936 || acp == 950 ? IntToStr(acp) : AnsiString("437");
}

// The validator's lookups share one call form; a failing call is a lookup that found nothing.
bool AskValidator(const Variant& validator, const char* member, const AnsiString& table, const AnsiString& queryCode,
                  Variant database, Variant values, Variant& result)
{
    try {
        // database and values are this function's own copies, so whatever the validator writes
        // into them is dropped. Only result reaches the caller.
        return OleCall(validator, member, {table, queryCode, ByRef(database), ByRef(values), ByRef(result)})
            .AsBoolean();
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

TMessageStyle MessageStyleOf(const AnsiString& Kind)
{
    // "T" borrows the texts of "E", so the host is asked for an "E" text. ShowMsg still tests the
    // caller's own kind to add the question that these buttons answer.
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
    // An unknown kind keeps its letter for the text request and gets a plain box with OK.
    return {Kind, mtCustom, {mbOK}};
}

TBrokers::TBrokers(TComponent* owner)
    : TComponent(owner), m_sysInfo(TStringList::Create()), m_serverSettings(TStringList::Create())
{
}

TBrokers::~TBrokers()
{
    // The objects obtained from the host are released before the host itself.
    PickWindow.Clear();
    Validator.Clear();
    Counter.Clear();
    HostObject.Clear();
}

// ---- The owner form ----

Byte TBrokers::UIConvertKind() const
{
    const auto* form = dynamic_cast<const TVKForm*>(Owner());
    // Zero means no conversion, and is also the answer when the owner isn't a TVKForm. Kind 1
    // turns BIG5 into GB and kind 2 GB into BIG5, as ConvertMessageText shows.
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

// Host texts are GB; a BIG5 interface sees them converted (through the table file), and its own texts go
// back as GB.
AnsiString TBrokers::ConvertMessageText(const AnsiString& Text) const
{
    switch (UIConvertKind()) {
    case 1: return ConvertBig5ToGB(Text);
    case 2: return ConvertGBToBig5(Text);
    default: return Text;
    }
}

// ---- Connecting ----

bool TBrokers::Connect()
{
    if (!IsAutomationObject(HostObject))
        return false;
    try {
        // Each bit asks for one object: 2 the validator, 4 the pick window, 8 the counter. A mask
        // of 6 fetches the first two. An object already held is kept, so a repeated Connect
        // fetches only what is still missing.
        if ((SubObjectMask & 2) && !IsAutomationObject(Validator))
            Validator = OleGet(HostObject, HostMember::ComValidator);
        if ((SubObjectMask & 4) && !IsAutomationObject(PickWindow))
            PickWindow = OleGet(HostObject, HostMember::ComTebrol);
        if ((SubObjectMask & 8) && !IsAutomationObject(Counter))
            Counter = OleGet(HostObject, HostMember::ComCounter);
        // Must follow the validator fetch, because the record is read through CheckValue. Without
        // a validator the caption stays empty, yet Connect still answers true.
        LoadProgramInfo();
        return true;
    } catch (const Exception&) {
        // The failure is only audible and returned as false. Objects fetched before the exception
        // are kept.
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
    // The request uses the style's kind, which differs from the caller's for "T". Only the host's
    // text is converted here; callers convert their own arguments.
    AnsiString text = ConvertMessageText(GetMessageText(style.TextKind, Code));
    if (UICodePage() == "950" || SysCodePage() == "950")
        text += "    ";
    // The host's text is a format string: only the run-time library's checked Format reads it.
    text = Format(text + " ", Args);
    // The question is added after Format, so it isn't read as part of the format string.
    if (Kind == "T")
        text += "\r\n" + ConvertMessageText(kContinueQuestion);
    const TModalResult result = RunDialog(text, style, DefaultButton);
    // Abort raises the run-time library's silent exception. A warning not answered with OK thus
    // ends the caller's operation, and AfterMessage below isn't reached.
    if (Kind == "W" && result != mrOk && AbortIfCancel)
        Abort();
    if (auto* form = dynamic_cast<TfrmRadical*>(Owner()))
        form->AfterMessage();
    return result;
}

TModalResult TBrokers::ShowMsg(const AnsiString& Kind, const AnsiString& Code, const std::vector<FormatArg>& Args,
                               Integer CodePage, Integer DefaultButton, bool AbortIfCancel)
{
    // The two overloads differ only in the order of the last two arguments. The types choose: 936,
    // true, 2 takes the other one, 936, 2, true this one.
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
    // An index outside the table, such as -1, gives an empty name that matches no named button, so
    // the dialog has no default button.
    const AnsiString defaultName =
        DefaultButton >= 0 && DefaultButton < Integer(std::size(MessageButtonNames)) ? MessageButtonNames[DefaultButton]
                                                                                       : "";
    // The cast relies on CreateMessageDialog returning a TMessageForm.
    for (TButton* button : static_cast<TMessageForm*>(dialog.get())->Buttons()) {
        // An English interface keeps the captions the dialog was built with. Otherwise they are
        // localized, and for kind 2 also converted to BIG5.
        if (!english)
            button->SetCaption(kind == 2 ? ConvertMessageText(LocalizeButtonCaption(button->Name()))
                                         : LocalizeButtonCaption(button->Name()));
        // Compares the component name, since the caption may just have been translated.
        const bool isDefault = SameText(button->Name(), defaultName);
        button->SetDefault(isDefault);
        // First in the tab order, the default button also gets the focus when the dialog opens.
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
    // ByRef needs Variants it can point to, and the parameters are const, so the call works on
    // local copies.
    Variant service = ServiceName;
    Variant params = Params;
    // The company and database accompany each request; ServiceName selects the work. Exceptions
    // from the counter go on to the caller.
    return OleCall(Counter, CounterMember::GetCounter,
                   {ByRef(service), ByRef(params), VarArrayOf({CompanyID, Database})});
}

bool TBrokers::SetBaseLimited() const
{
    try {
        // CheckValue, QueryData and GetNextNumber send this before they ask, so a changed setting
        // counts from the next look-up on.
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
    // One slot per key field. For "A,B,C", slots 0 and 1 take the record's values and slot 2, the
    // number being asked for, stays an empty string.
    Variant values = VarArrayCreate({0, Integer(fields.size()) - 1}, varVariant);
    // Writing i + 1 on the left avoids subtracting from an unsigned size. With a single key field
    // the loop doesn't run and DataSet isn't read.
    for (size_t i = 0; i + 1 < fields.size(); ++i)
        values.Put({Integer(i)}, DataSet->FieldByName(fields[i])->AsString());
    values.Put({Integer(fields.size()) - 1}, AnsiString());
    if (!IsAutomationObject(Validator))
        return kUnknownNumber;
    SetBaseLimited();
    // Only the validator call is covered. An unknown key field raises in the loop above and
    // reaches the caller, while a failed query becomes kUnknownNumber.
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
    // The answer is a table with names in row 0 and values in row 1; the second dimension counts
    // the parameters. Anything of another shape is refused.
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
    // Cleared first, so a failed look-up leaves no old caption behind. The other fields keep their
    // earlier values in that case.
    ProgramCaption.clear();
    Variant record;
    // The record must be a one-dimensional array with at least one element before text() may read
    // it.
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
    // "W" gives 1, "E" 2 and "Z" 3. Other letters give 0, and so does a record too short to have
    // element 8.
    EmptyBodyPolicy = policy == "W" ? 1 : policy == "E" ? 2 : policy == "Z" ? 3 : 0;
    // Element 9 holds the caption for the English interface. The bound is tested first, so a
    // record ending at element 8 keeps the caption from element 0 instead of an empty one.
    if (VarArrayHighBound(record, 1) > 8 && UICodePage() == "437")
        ProgramCaption = text(9);
}

AnsiString TBrokers::GetProgramName(const AnsiString& ProgID) const
{
    // QuotedStr doubles any quote inside ProgID, which keeps the whole value within the SQL
    // literal.
    const Variant rows = CallCounter(
        CounterService::SimpleSQL,
        VarArrayOf({"SELECT MB002,MB011,MB012,MB013 FROM ZEBMB WHERE MB001=" + QuotedStr(ProgID),
                    "MB002,MB011,MB012,MB013", Database, "N"}));
    // With no counter, no row or an unexpected shape, the program's ID stands in for its name, so
    // messages still have something to show.
    if (VarArrayDimCount(rows) != 1 || VarArrayHighBound(rows, 1) < VarArrayLowBound(rows, 1))
        return ProgID;
    // The answer is an array of rows, each itself an array of columns; only the first row is used.
    const Variant row = rows.Get({VarArrayLowBound(rows, 1)});
    if (VarArrayDimCount(row) != 1)
        return ProgID;
    // Column 1 is MB011, used for the English interface; column 0 is MB002, used for the others.
    return VarToStr(ElementOr(row, UICodePage() == "437" ? 1 : 0));
}

Integer TBrokers::GetMaxRecord() const
{
    // A missing or non-numeric setting counts as 0. A setting of 25 stays 25, and 500 is cut to
    // 40.
    return std::min(StrToIntDef(m_serverSettings->Values("MAX_RECORD"), 0), kMaxRecordCap);
}

// ---- The owner form ----

TfrmRadical* TBrokers::OwnerForm() const
{
    return dynamic_cast<TfrmRadical*>(Owner());
}

// A window handle for the host: the given one, else the owner form's.
Integer TBrokers::OwnerWindow(HWND Window)
{
    if (Window)
        return Integer(Window);
    auto* owner = dynamic_cast<TWinControl*>(Owner());
    // Zero means no window: the owner isn't a windowed control.
    return owner ? Integer(owner->Handle()) : 0;
}

// ---- Pick windows ----

Variant TBrokers::PickWindowRequest(const Variant& Table, const Variant& QueryCode, const Variant& KeyValues,
                                    const AnsiString& TextA, bool FlagA, bool FlagB, HWND Window,
                                    const AnsiString& TextB, const AnsiString& TextC, const AnsiString& TextD)
{
    const TfrmRadical* form = OwnerForm();
    // Without a TfrmRadical as owner there are no rights, and both holds() answers are false.
    const std::uint64_t rights = form ? form->UserRights : 0;
    auto holds = [rights](Integer a, Integer b) {
        // One of the two bits is enough: with only bit 35 set, holds(33, 35) is true. The 1 must
        // be 64 bits wide, since shifting a 32-bit value by 33 is undefined.
        return (rights & ((std::uint64_t{1} << a) | (std::uint64_t{1} << b))) != 0;
    };
    // The component reads these 19 elements by position, so inserting one would shift the meaning
    // of those after it.
    return VarArrayOf({Table, QueryCode, KeyValues, FlagA, TextA, CompanyID, Database, OwnerWindow(Window), 1, FlagB,
                       kPickFromModule, TextB, TextC, TextD, m_serverSettings->Values("BaseLimited"), holds(33, 35),
                       holds(32, 34), HostObject, UserID});
}

void TBrokers::ShowPickWindow(const Variant& Table, const Variant& QueryCode, const Variant& KeyValues,
                              const AnsiString& TextA, bool FlagA, bool FlagB, const AnsiString& TextE, HWND Window,
                              const AnsiString& TextB, const AnsiString& TextC, const AnsiString& TextD,
                              Variant& Result)
{
    // A nonzero look-up mode means the form wants the request recorded or a stored result played
    // back, so no window opens.
    if (const TfrmRadical* form = OwnerForm(); form && form->LookupMode != 0) {
        RecordPickRequest(Table, QueryCode, KeyValues, TextA, FlagA, FlagB, TextE, Window, TextB, TextC, TextD,
                          Result);
        return;
    }
    Variant request = PickWindowRequest(Table, QueryCode, KeyValues, TextA, FlagA, FlagB, Window, TextB, TextC, TextD);
    // Without the component the result is Unassigned, which clears anything the caller had in it.
    Result = IsAutomationObject(PickWindow) ? OleCall(PickWindow, PickWindowMember::F2GetData, {ByRef(request)})
                                            : Variant();
}

void TBrokers::RecordPickRequest(const Variant& Table, const Variant& QueryCode, const Variant& KeyValues,
                                 const AnsiString& TextA, bool, bool, const AnsiString&, HWND,
                                 const AnsiString& TextB, const AnsiString& TextC, const AnsiString& TextD,
                                 Variant& Result)
{
    TfrmRadical* form = OwnerForm();
    if (!form)
        return;
    // Mode 2 plays back the stored LookupResult. Mode 1 stores the request in F2OpenParam and
    // leaves Result as it was.
    if (form->LookupMode == 2) {
        Result = form->LookupResult;
        return;
    }
    if (form->LookupMode != 1)
        return;
    // TextC and TextD count only together with TextB: when TextB is empty, all three are recorded
    // as empty strings.
    const bool texts = !TextB.empty();
    form->F2OpenParam = VarArrayOf({Table, QueryCode, KeyValues, 1, TextA, Database, kPickFromModule,
                                    texts ? TextB : AnsiString(), texts ? TextC : AnsiString(),
                                    texts ? TextD : AnsiString(), m_serverSettings->Values("BaseLimited"),
                                    AnsiString(), AnsiString(), "9"});
}

AnsiString TBrokers::PickDate(bool Flag, const AnsiString& Text) const
{
    if (!IsAutomationObject(PickWindow))
        return {};
    return VarToStr(OleCall(PickWindow, PickWindowMember::ShowInputDay, {VarArrayOf({Flag, Text, Database})}));
}

AnsiString TBrokers::PickPhrase(const AnsiString& Text)
{
    if (!IsAutomationObject(PickWindow))
        return {};
    Variant text = Text;
    const Variant answer =
        OleCall(PickWindow, PickWindowMember::GetPhrase2, {UserID, CompanyID, OwnerWindow(), ByRef(text)});
    // The text travels both ways: the component writes the chosen phrase into it. A negative
    // answer discards it and returns an empty string.
    return answer.AsInteger() < 0 ? AnsiString() : VarToStr(text);
}

Variant TBrokers::PickCharacters(const Variant& Mode, const Variant& Flag, const AnsiString& User,
                                 const AnsiString& Company, const Variant&, HWND Window)
{
    if (!IsAutomationObject(PickWindow))
        return Variant();
    Variant mode = Mode;
    // An empty user or company is replaced by the broker's own. The window handle goes as text
    // here, unlike in the other pick-window calls.
    return OleCall(PickWindow, PickWindowMember::ShowCharaters,
                   {User.empty() ? UserID : User, Company.empty() ? CompanyID : Company, ByRef(mode), Flag,
                    IntToStr(OwnerWindow(Window))});
}

AnsiString TBrokers::CalcExpression(const AnsiString& Expr)
{
    if (!IsAutomationObject(PickWindow))
        return {};
    Variant expr = Expr;
    try {
        return VarToStr(OleCall(PickWindow, PickWindowMember::GetCalcValue, {ByRef(expr), OwnerWindow()}));
    } catch (const Exception&) {
        // An old pick-window component has no calculator.
    }
    const TfrmRadical* form = OwnerForm();
    // The hint is an argument of the message, and ShowMsg converts only the host's text, so it has
    // to be converted beforehand.
    const AnsiString hint = form ? VarToStr(form->ConvertForUI(kUpdateTebrol)) : AnsiString(kUpdateTebrol);
    ShowMsg("E", "000032", {hint}, 936, true, 2);
    return {};
}

// ---- Program start ----

Integer TBrokers::RunProgram(const AnsiString& ProgID, const Variant& Params, Variant Options, Variant& Result,
                             bool ShowErrors)
{
    // Without a host the answer is -1, the same as the first start error, but no message is shown
    // even when ShowErrors is set.
    if (HostObject.IsEmpty() || HostObject.IsNull())
        return -1;
    Variant who = VarArrayOf({UserID, CompanyID, ProgID, OwnerWindow()});
    // Emptied before the call, so a failed start can't leave the result of an earlier one.
    Result = Variant();
    if (Options.IsEmpty() || Options.IsNull())
        Options = DefaultStartOptions();
    Variant params = Params;
    Variant mode = kStartInHost;
    const Integer answer = OleCall(HostObject, HostMember::ExecWork,
                                   {ByRef(who), ByRef(params), ByRef(Options), ByRef(mode), ByRef(Result)})
                               .AsInteger();
    if (!ShowErrors || answer >= 0)
        return answer;
    // Answer -1 takes entry 0 and -7 takes entry 6. Anything below -7 has no entry and gives an
    // empty text.
    const AnsiString error = answer >= -7 ? ConvertMessageText(kStartErrors[-answer - 1]) : AnsiString();
    const AnsiString name = ConvertMessageText(GetProgramName(ProgID));
    // The name is put into the error text here, and the finished text then goes to ShowMsg as an
    // argument. A percent sign in it is therefore not read as a format code.
    ShowMsg("E", "000032", {Format(error, {name})}, 936, true, 2);
    return answer;
}

Variant TBrokers::ExecPrint(const Variant& Who, const Variant& PrintParams, const AnsiString& Format)
{
    Variant who = Who;
    Variant params;
    // The fourth element exists only when a format is given, so the host can tell the two cases
    // apart by the array's size.
    Variant options = Format.empty() ? VarArrayOf({ExecWorkKind::PrintOption, 0, PrintParams})
                                     : VarArrayOf({ExecWorkKind::PrintOption, 0, PrintParams, Format});
    Variant mode = ExecWorkKind::PrintMode;
    Variant result;
    return OleCall(HostObject, HostMember::ExecWork,
                   {ByRef(who), ByRef(params), ByRef(options), ByRef(mode), ByRef(result)});
}

// ---- Document hand-off ----

bool TBrokers::SendDocument(Integer Kind, const Variant& P)
{
    switch (Kind) {
    case 1: return SendSignOffJob(P);
    case 2: return SendToPager(P);
    // Starts the program named by MessageProgramID with a link built from the query text in P. It
    // answers false whatever the host returns, so true comes only from kinds 1 and 2.
    case 3: {
        Variant who = VarArrayOf({UserID, CompanyID, MessageProgramID});
        Variant params = VarArrayOf({"0", VarArrayOf({AnsiString(), AnsiString(), MessageCentreLink(VarToStr(P))})});
        Variant options = DefaultStartOptions();
        Variant mode = kStartInHost;
        Variant result;
        OleCall(HostObject, HostMember::ExecWork,
                {ByRef(who), ByRef(params), ByRef(options), ByRef(mode), ByRef(result)});
        return false;
    }
    default: return false;
    }
}

// The job record carries the document array; its layout follows the size of P (14 elements, or 16 with the
// form images in P[12] and P[13]).
bool TBrokers::SendSignOffJob(const Variant& P)
{
    Integer answer = -1;
    try {
        if (VarArrayDimCount(P) != 1)
            return false;
        // Counted from both bounds: an array from 0 to 13 has 14 elements. Other sizes than 14 and
        // 16 are refused before any element is read.
        const Integer count = VarArrayHighBound(P, 1) - VarArrayLowBound(P, 1) + 1;
        if (count != 14 && count != 16)
            return false;
        const bool images = count == 16;
        auto p = [&](Integer index) { return ElementOr(P, index); };
        // The order differs from P: elements 1 and 2 come before element 0, and both are turned
        // into strings.
        std::vector<Variant> document = {UserID, CompanyID, ProgramID, VarToStr(p(1)), VarToStr(p(2)), p(0), p(3)};
        for (Integer i = 4; i <= 11; ++i)
            document.push_back(p(i));
        // With images in 12 and 13, the last two document values move to 14 and 15. The document
        // has 17 elements in both layouts: seven, eight from the loop, and these two.
        document.push_back(p(images ? 14 : 12));
        document.push_back(p(images ? 15 : 13));
        // The mark anywhere in SignOffSetting5 selects "SP8"; otherwise the job names "SP7".
        const AnsiString form = AnsiPos(kSignOffMark, SignOffSetting5) > 0 ? "SP8" : "SP7";
        std::vector<Variant> job = {CompanyID, ProgramID,   p(6),           UserID,        VarArrayOf(document),
                                    "N",       AnsiString(), Variant::Null(), Variant::Null(), AnsiString(),
                                    "936"};
        if (images) {
            job.push_back(p(12));
            job.push_back(p(13));
        }
        // The form name comes last, so its position depends on the images: index 11 without them,
        // 13 with them.
        job.push_back(form);
        // The job is wrapped in a second array because the service takes a list of parameters,
        // here just one.
        const Variant reply = CallCounter(CounterService::InsertOQJob, VarArrayOf({VarArrayOf(job)}));
        // No counter, or no answer, is no accepted job.
        if (reply.IsEmpty() || reply.IsNull())
            return false;
        answer = reply.AsInteger();
    } catch (const Exception&) {
        return false;
    }
    // The messages are shown outside the try block, so an exception raised while showing them
    // isn't swallowed. Only answer 0 counts as accepted; 1 and 2 have their own error texts, and
    // other answers fail silently.
    switch (answer) {
    case 0: ShowMsg("I", "200007", {""}, 936, true, 2); return true;
    case 1: ShowMsg("E", "200128", {}, 936, true, 2); return false;
    case 2: ShowMsg("E", "200129", {}, 936, true, 2); return false;
    default: return false;
    }
}

// Only a pager that took the message counts as a hand-off.
bool TBrokers::SendToPager(const Variant& P)
{
    try {
        if (VarArrayDimCount(P) != 1)
            return false;
        // CreateOleObject raises when the pager's class isn't registered. The catch below turns
        // that into false, so a machine without a pager gets no error box here.
        Variant pager = CreateOleObject(PagerMember::ProgID);
        if (!IsAutomationObject(pager))
            return false;
        Variant user = UserID;
        OleCall(pager, PagerMember::ShowSendParvik,
                {ByRef(user), VarArrayOf({CompanyID, ProgramID}), ElementOr(P, 0), Variant()});
        pager.Clear();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// The query travels inside an HTML attribute: it is percent-encoded, the names shown are HTML-escaped.
AnsiString TBrokers::MessageCentreLink(const AnsiString& QueryText) const
{
    // Each part is encoded on its own, so the slashes written here remain the only separators. A
    // double quote in the query becomes %22 and can't end the attribute early.
    return AnsiString("<A href=\"zarq://Quenlo/") + PercentEncode(CompanyID) + "/" + PercentEncode(ProgramID) +
           "/query/" + PercentEncode(QueryText) + "\">" + HtmlEscape(GetProgramName(ProgramID)) + "</A>";
}

PUBLISHED(TBrokers, TComponent)
{
    // The string is the name under which a property is published, so renaming the C++ member must
    // not change it.
    property("ProgramID", &TBrokers::ProgramID);
    property("UserID", &TBrokers::UserID);
    property("UserGroup", &TBrokers::UserGroup);
    property("CompanyID", &TBrokers::CompanyID);
    property("Database", &TBrokers::Database);
}
