#include "services/volmerix/TxnComponent.h"

#include "platform/com/ComObj.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "services/setup/AppServerClient.h"

#include <vector>

const char* const TxnComponentProgID = "VolmerixC.Class1";
const char* const TxnManagerClass = "Volmerix.TxnManager";

namespace {

const char* const kMainProvider = "pvdMain";
// The document array around the k header keys: three elements before them, four after.
constexpr Integer kDocumentFixed = 7;
// Positions (from 1) in item 3 of the rights text.
constexpr std::size_t kConfirmRightPosition = 4;
constexpr std::size_t kUnconfirmRightPosition = 5;

Integer Count(const Variant& array)
{
    return array.IsArray() ? VarArrayHighBound(array, 1) - VarArrayLowBound(array, 1) + 1 : 0;
}

Variant Element(const Variant& array, Integer index)
{
    return index < Count(array) ? array[VarArrayLowBound(array, 1) + index] : Variant();
}

AnsiString Text(const Variant& value)
{
    return value.IsEmpty() || value.IsNull() || value.IsArray() ? AnsiString() : VarToStr(value);
}

AnsiString Quoted(const AnsiString& value)
{
    return "'" + StringReplace(value, "'", "''", {rfReplaceAll}) + "'";
}

std::vector<AnsiString> Items(const AnsiString& list, char separator)
{
    std::vector<AnsiString> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(separator, start);
        if (end == AnsiString::npos)
            end = list.size();
        items.push_back(Trim(list.substr(start, end - start)));
        start = end + 1;
    }
    return items;
}

// The key field names of a key list (an item may carry a comment after a blank).
std::vector<AnsiString> KeyNames(const AnsiString& list)
{
    std::vector<AnsiString> names;
    for (AnsiString item : Items(list, ',')) {
        item = item.substr(0, item.find(' '));
        if (!item.empty())
            names.push_back(item);
    }
    return names;
}

bool IsDateText(const AnsiString& text)
{
    if (text.size() != 8)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    TDateTime date = 0;
    return TryEncodeDate(StrToInt(text.substr(0, 4)), StrToInt(text.substr(4, 2)), StrToInt(text.substr(6, 2)), date);
}

// The right letter at Position of item 3 of the rights text.
bool HasRight(const AnsiString& rights, std::size_t position)
{
    const std::vector<AnsiString> items = Items(rights, ',');
    return items.size() > 3 && items[3].size() >= position && items[3][position - 1] == 'Y';
}

Variant Wide(const AnsiString& text)
{
    return Variant(MultiByteToWide(936, text));
}

// Refusals carry their own texts; the component's messages are its own.
class ETxnRefused : public Exception {
public:
    ETxnRefused(Integer code, const AnsiString& text, Variant desc = Variant())
        : Exception(text), Code(code), Desc(std::move(desc))
    {
    }
    Integer Code;
    Variant Desc;
};

[[noreturn]] void Refuse(Integer code, const AnsiString& text, const Variant& desc = Variant())
{
    throw ETxnRefused(code, text, desc);
}

} // namespace

struct TTxnComponent::TRequest {
    AnsiString ClassName;
    AnsiString Program; // the transaction program, whose server settings name the document
    AnsiString Company;
    AnsiString User;
    bool Confirm = false;
    std::vector<AnsiString> Keys;
    AnsiString Flag;
    AnsiString Date; // empty when none was sent

    static TRequest Parse(const Variant& Params, const Variant& Info);
};

TTxnComponent::TRequest TTxnComponent::TRequest::Parse(const Variant& Params, const Variant& Info)
{
    TRequest request;
    if (Count(Params) < 6 || Count(Info) < 2)
        Refuse(TxnError::BadRequest, "审核交易的参数不完整。");
    request.ClassName = Trim(Text(Element(Info, 0)));
    if (!SameText(request.ClassName, TxnManagerClass))
        Refuse(TxnError::UnknownClass, "交易元件不认识类别 " + request.ClassName + "。");
    request.Program = Trim(Text(Element(Info, 1)));
    if (request.Program.empty() && AnsiStartsText("TXN", Text(Element(Params, 0))))
        request.Program = Trim(Text(Element(Params, 0)).substr(3));
    request.Company = Trim(Text(Element(Params, 1)));
    request.User = Trim(Text(Element(Params, 3)));
    const Variant document = Element(Params, 5);
    const Integer keys = Count(document) - kDocumentFixed;
    if (request.Program.empty() || request.Company.empty() || request.User.empty() || keys < 1)
        Refuse(TxnError::BadRequest, "审核交易的参数不完整。");
    const AnsiString op = UpperCase(Trim(Text(Element(document, 2))));
    if (op != "DO" && op != "UNDO")
        Refuse(TxnError::BadRequest, "审核交易没有指定要审核还是撤销审核。");
    request.Confirm = op == "DO";
    for (Integer i = 0; i < keys; ++i)
        request.Keys.push_back(Text(Element(document, 3 + i)));
    request.Flag = Trim(Text(Element(document, keys + 3)));
    request.Date = Trim(Text(Element(document, keys + 5)));
    return request;
}

TTxnComponent::TTxnComponent() = default;

TTxnComponent::~TTxnComponent()
{
    CloseCOM();
}

const TDispatchTable& TTxnComponent::DispatchTable() const
{
    static const TDispatchTable table = TDispatchTableOf<TTxnComponent>(&TAutoObject::DispatchTable())
                                            .Method("DoIt2", &TTxnComponent::DoIt2)
                                            .Method("DoCheck", &TTxnComponent::DoCheck)
                                            .Method("CloseCOM", &TTxnComponent::CloseCOM)
                                            .Property("ReturnSeq", &TTxnComponent::ReturnSeq)
                                            .Property("ErrorCode", &TTxnComponent::ErrorCode)
                                            .Property("ResultDesc", &TTxnComponent::ResultDesc)
                                            .Property("ErrorDescript", &TTxnComponent::ErrorDescript);
    return table;
}

bool TTxnComponent::DoIt2(Variant& Params, const Variant& Info)
{
    return Run(Params, Info, true);
}

bool TTxnComponent::DoCheck(Variant& Params, const Variant& Info)
{
    return Run(Params, Info, false);
}

void TTxnComponent::CloseCOM()
{
    m_owner.reset();
    m_server = Variant();
}

void TTxnComponent::Fail(Integer Code, const AnsiString& Text, const Variant& Desc)
{
    m_errorCode = Code;
    m_errorDescript = Text;
    m_resultDesc = Desc;
}

bool TTxnComponent::Run(Variant& Params, const Variant& Info, bool Perform)
{
    m_returnSeq.clear();
    Fail(TxnError::None, "");
    try {
        return Transact(TRequest::Parse(Params, Info), Perform);
    } catch (const ETxnRefused& e) {
        Fail(e.Code, e.Message(), e.Desc);
    } catch (const Exception& e) {
        Fail(TxnError::Failure, "审核交易失败: " + e.Message());
    }
    CloseCOM();
    return false;
}

// The application server for the user: in this process at the loopback address, else over TCP, as the client
// settings name it.
Variant TTxnComponent::Connect(const TRequest& Request)
{
    CloseCOM();
    m_owner.reset(TComponent::Create(nullptr));
    m_server = OpenAppServer(m_owner.get());
    const Integer answer = ConnectAppServer(m_server, Request.Program, Request.User, Request.Company);
    if (answer < 0)
        Refuse(TxnError::UnknownCompany, "找不到公司 " + Request.Company + "。");
    if (answer != 0)
        Refuse(TxnError::ConnectRefused,
               "应用服务器拒绝了用户 " + Request.User + " 对程序 " + Request.Program + " 的连接 (" +
                   IntToStr(answer) + ")。");
    return m_server;
}

bool TTxnComponent::Transact(const TRequest& Request, bool Perform)
{
    const Variant server = Connect(Request);
    std::unique_ptr<TStringList, TObjectFree> settings(TStringList::Create());
    settings->SetText(VarToStr(OleCall(server, "SvrData")));
    const AnsiString table = Trim(settings->Values("M11_TABLE"));
    const std::vector<AnsiString> keyNames = KeyNames(settings->Values("M11_KEY"));
    const AnsiString confirmName = Trim(settings->Values("TXN_CONFIRM_FIELD"));
    const AnsiString dateName = Trim(settings->Values("TXN_CONFIRM_DATE_FIELD"));
    const AnsiString bodyName = Trim(settings->Values("TXN_BODY_CONFIRM_FIELD"));
    if (table.empty() || keyNames.empty() || confirmName.empty())
        Refuse(TxnError::NotSetUp, "程序 " + Request.Program + " 没有设定审核栏位。");
    if (keyNames.size() != Request.Keys.size())
        Refuse(TxnError::BadRequest, "审核交易的单据键值与程序 " + Request.Program + " 的设定不符。");
    const bool allowed = HasRight(settings->Values("POWER_DATA"),
                                  Request.Confirm ? kConfirmRightPosition : kUnconfirmRightPosition);
    if (!allowed)
        Refuse(TxnError::NoRight, Request.Confirm ? "您没有审核这个程序单据的权限。" : "您没有撤销审核这个程序单据的权限。");

    AnsiString condition;
    AnsiString keyText;
    for (std::size_t i = 0; i < keyNames.size(); ++i) {
        condition += (i ? " and " : "") + table + "." + keyNames[i] + "=" + Quoted(Request.Keys[i]);
        keyText += (i ? "-" : "") + Request.Keys[i];
    }
    auto* header = TClientDataSet::Create(m_owner.get());
    header->SetAppServer(server);
    header->SetProviderName(kMainProvider);
    header->DataRequest(VarArrayOf({Wide(condition), Variant(AnsiString())}));
    header->Open();
    if (header->IsEmpty())
        Refuse(TxnError::NotFound, "找不到单据 " + keyText + "。");

    TField* state = header->FindField(confirmName);
    if (!state)
        Refuse(TxnError::NotSetUp, "程序 " + Request.Program + " 的审核栏位 " + confirmName + " 不存在。");
    TField* flag = header->FindField("FLAG");
    const AnsiString version = flag && !flag->IsNull() ? IntToStr(Integer(flag->AsFloat())) : AnsiString("0");
    if (!Request.Flag.empty() && StrToIntDef(Request.Flag, -1) != StrToIntDef(version, 0))
        Refuse(TxnError::Changed, "单据 " + keyText + " 已被其他人修改, 请重新查询后再试。");

    const AnsiString letter = state->IsNull() ? AnsiString() : Trim(state->AsString());
    if (letter == "V")
        Refuse(TxnError::WrongState, "单据 " + keyText + " 已作废, 不能审核或撤销审核。");
    if (Request.Confirm && letter == "Y")
        Refuse(TxnError::WrongState, "单据 " + keyText + " 已经审核, 不能再审核。");
    if (!Request.Confirm && (letter.empty() || letter == "N"))
        Refuse(TxnError::WrongState, "单据 " + keyText + " 尚未审核, 不能撤销审核。");
    if (letter != "" && letter != "N" && letter != "Y" && letter != "U")
        Refuse(TxnError::WrongState, "单据 " + keyText + " 的审核码 " + letter + " 不能审核或撤销审核。");

    AnsiString date = Request.Date;
    if (Request.Confirm && date.empty())
        date = VarToStr(OleCall(server, "WhatIs", {AnsiString("TODAY")}));
    if (Request.Confirm && !IsDateText(date))
        Refuse(TxnError::BadDate, "审核日期 " + date + " 不是有效的日期。",
               VarArrayOf({AnsiString("E"), AnsiString("000005"), VarArrayOf({AnsiString()})}));
    if (!Perform)
        return true;

    // The new state as one change of the header and its lines; the server writes it only over the version read.
    const AnsiString newLetter = Request.Confirm ? "Y" : "N";
    const AnsiString today = VarToStr(OleCall(server, "WhatIs", {AnsiString("TODAY")}));
    auto stamp = [&](TDataSet* row) {
        if (TField* modifier = row->FindField("MODIFIER"))
            modifier->SetAsString(Request.User);
        if (TField* modified = row->FindField("MODI_DATE"))
            modified->SetAsString(today);
        if (TField* rowFlag = row->FindField("FLAG"))
            rowFlag->SetAsFloat(double((Integer(rowFlag->IsNull() ? 0 : rowFlag->AsFloat()) + 1) % 1000));
    };
    header->Edit();
    state->SetAsString(newLetter);
    if (Request.Confirm && !dateName.empty())
        if (TField* dateField = header->FindField(dateName))
            dateField->SetAsString(date);
    stamp(header);
    if (!bodyName.empty()) {
        for (Integer i = 0; i < header->FieldCount(); ++i) {
            auto* nested = dynamic_cast<TDataSetField*>(header->Fields()->Fields(i));
            if (!nested)
                continue;
            auto* lines = TClientDataSet::Create(m_owner.get());
            lines->SetDataSetField(nested);
            lines->Open();
            TField* lineState = lines->FindField(bodyName);
            for (lines->First(); lineState && !lines->Eof(); lines->Next()) {
                lines->Edit();
                lineState->SetAsString(newLetter);
                stamp(lines);
                lines->Post();
            }
        }
    }
    header->Post();
    AnsiString refusal;
    header->OnReconcileError = [&refusal](TCustomClientDataSet*, EReconcileError* error, TUpdateKind,
                                          TReconcileAction& action) {
        if (refusal.empty())
            refusal = error->Message();
        action = raCancel;
    };
    if (header->ApplyUpdates(0) != 0 || !refusal.empty())
        Refuse(TxnError::Refused, "应用服务器没有接受单据 " + keyText + " 的变更: " + refusal);
    return true;
}
