#include "framework/data/BaseCD.h"

#include "platform/com/Sconnect.h"

#include "foundation/libLogs.h"
#include "foundation/libProps.h"
#include "foundation/libStrs.h"
#include "foundation/libXML.h"
#include "framework/data/KnlBase.h"
#include "framework/host/Brokers.h"
#include "framework/host/ServerInterface.h"
#include "platform/com/ComObj.h"
#include "platform/data/wwClient.h"
#include "platform/data/wwDatSrc.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

const char* const kDigitTypeNames[] = {"cdtPrice", "cdtMoney", "cdtUnitCost", "cdtCostsAmount"};
const char* const kBaseLimitedCallFailed = "BaseCD-876(对单身或子单身加基础数据权限时出错):";
const char* const kBaseLimitedReadFailed = "BaseCD-876(解读对单身或子单身加基础数据权限的结果时出错):";
constexpr Integer kMaxEditDecimals = 21;
constexpr Integer kDeniedKeysShown = 4;

bool IsWordDelimiter(char c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == ',' || c == ':' || c == ';';
}

AnsiString ReplaceAll(AnsiString text, const AnsiString& from, const AnsiString& to)
{
    for (size_t at = text.find(from); at != AnsiString::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The text after the first comma; nothing when there is none.
AnsiString DropFirstItem(const AnsiString& text)
{
    const auto comma = text.find(',');
    return comma == AnsiString::npos ? AnsiString() : text.substr(comma + 1);
}

// The position of the first "FROM" outside parentheses; the first anywhere when none stands outside.
size_t OuterFromPosition(const AnsiString& upper)
{
    Integer depth = 0;
    for (size_t i = 0; i + 1 < upper.size(); ++i) {
        if (upper[i] == '(')
            ++depth;
        else if (upper[i] == ')')
            --depth;
        else if (depth == 0 && upper.compare(i, 4, "FROM") == 0)
            return i;
    }
    return upper.find("FROM");
}

// "cdsMain:A,B;cdsBody1:C" as (dataset name, field names) groups.
std::vector<std::pair<AnsiString, std::vector<AnsiString>>> FieldListGroups(const AnsiString& list)
{
    std::vector<std::pair<AnsiString, std::vector<AnsiString>>> groups;
    for (const AnsiString& group : SplitTrimmed(list, ';')) {
        const auto colon = group.find(':');
        if (group.empty() || colon == AnsiString::npos)
            continue;
        groups.emplace_back(Trim(group.substr(0, colon)), SplitTrimmed(group.substr(colon + 1), ','));
    }
    return groups;
}

bool ReadDigitType(const AnsiString& name, TCurrencyDigitType& type)
{
    for (size_t i = 0; i < std::size(kDigitTypeNames); ++i) {
        if (SameText(Trim(name), kDigitTypeNames[i])) {
            type = static_cast<TCurrencyDigitType>(i);
            return true;
        }
    }
    return false;
}

// The key of a CurrencyFieldLists line split at "||": the currency field and the digit type's name.
std::pair<AnsiString, AnsiString> SplitCurrencyKey(const AnsiString& key)
{
    const auto at = key.find("||");
    if (at == AnsiString::npos)
        return {Trim(key), {}};
    return {Trim(key.substr(0, at)), Trim(key.substr(at + 2))};
}

// Element i of a zero- or otherwise-based one-dimensional answer.
Variant Element(const Variant& array, Integer i)
{
    return array.Get({VarArrayLowBound(array, 1) + i});
}

Integer ElementCount(const Variant& array)
{
    return array.IsArray() ? VarArrayHighBound(array, 1) - VarArrayLowBound(array, 1) + 1 : 0;
}

class TControlsQuiet {
public:
    explicit TControlsQuiet(TDataSet* dataSet) : m_dataSet(dataSet) { m_dataSet->DisableControls(); }
    ~TControlsQuiet() { m_dataSet->EnableControls(); }
    TControlsQuiet(const TControlsQuiet&) = delete;
    TControlsQuiet& operator=(const TControlsQuiet&) = delete;

private:
    TDataSet* m_dataSet;
};

class TDataSetEventsDetached {
public:
    explicit TDataSetEventsDetached(TDataSet* dataSet) : m_dataSet(dataSet) { DisableDataSetEvents(dataSet, m_saved); }
    ~TDataSetEventsDetached() { RestoreDataSetEvents(m_dataSet, m_saved); }
    TDataSetEventsDetached(const TDataSetEventsDetached&) = delete;
    TDataSetEventsDetached& operator=(const TDataSetEventsDetached&) = delete;

private:
    TDataSet* m_dataSet;
    TDataSetEvents m_saved;
};

// The permitted keys of the server's answer: an array of keys or a text of lines.
std::vector<AnsiString> PermittedKeys(const Variant& keys)
{
    std::vector<AnsiString> list;
    if (keys.IsArray()) {
        for (Integer i = 0; i < ElementCount(keys); ++i)
            list.push_back(VarToStr(Element(keys, i)));
        return list;
    }
    TStringList lines;
    lines.SetText(VarToStr(keys));
    for (Integer i = 0; i < lines.Count(); ++i)
        list.push_back(lines.Strings(i));
    return list;
}

// The record's key: the key-list fields, each padded with blanks to its size, joined by "-".
AnsiString RecordKey(const TDataSet* dataSet, const AnsiString& keyList)
{
    AnsiString key;
    bool first = true;
    for (AnsiString name : SplitTrimmed(keyList, ',')) {
        if (const auto dot = name.find('.'); dot != AnsiString::npos)
            name = name.substr(dot + 1);
        const TField* field = name.empty() ? nullptr : dataSet->FindField(name);
        if (!field)
            continue;
        AnsiString text = field->AsString();
        if (Integer(text.size()) < field->Size())
            text.append(size_t(field->Size()) - text.size(), ' ');
        key += (first ? "" : "-") + text;
        first = false;
    }
    return key;
}

} // namespace

AnsiString CurrencyDigitTypeName(TCurrencyDigitType Type)
{
    return kDigitTypeNames[static_cast<size_t>(Type)];
}

Integer FindWholeWord(const AnsiString& Word, const AnsiString& Text)
{
    if (Word.empty())
        return 0;
    for (size_t at = Text.find(Word); at != AnsiString::npos; at = Text.find(Word, at + 1)) {
        const size_t end = at + Word.size();
        const bool startOk = at == 0 || IsWordDelimiter(Text[at - 1]);
        const bool endOk = end == Text.size() || IsWordDelimiter(Text[end]);
        if (startOk && endOk)
            return Integer(at) + 1;
    }
    return 0;
}

Integer MainPacketSize(const TBrokers* Brokers)
{
    const Integer size = Brokers ? Brokers->GetMaxRecord() : 0;
    return size == 0 ? TdmBase::DefaultPacketRecords : size;
}

// ---- Creation ----

TdmBase::TdmBase(TComponent* owner)
    : TdmRadical(owner), m_precisions(std::make_unique<TStringList>()),
      m_decimalFieldLists(std::make_unique<TStringList>()), m_currencyFieldLists(std::make_unique<TStringList>())
{
    cdsMain = TwwClientDataSet::Create(this);
    cdsMain->SetName("cdsMain");
    cdsMain->FetchOnDemand = false;
    cdsMain->SetPacketRecords(DefaultPacketRecords);
    cdsMain->SetRemoteServer(MIDAS);
    cdsMain->ValidateWithMask = true;
    cdsMain->BeforeOpen = Method(this, &TdmBase::cdsMainBeforeOpen);
    cdsMain->AfterOpen = Method(this, &TdmBase::cdsMainAfterOpen);
    cdsMain->AfterEdit = Method(this, &TdmBase::cdsMainAfterEdit);
    cdsMain->BeforePost = Method(this, &TdmBase::cdsMainBeforePost);
    cdsMain->BeforeScroll = Method(this, &TdmBase::cdsMainBeforeScroll);
    cdsMain->AfterScroll = Method(this, &TdmBase::cdsMainAfterScroll);
    cdsMain->OnNewRecord = Method(this, &TdmBase::cdsMainNewRecord);

    dsMain = TwwDataSource::Create(this);
    dsMain->SetName("dsMain");
    dsMain->SetDataSet(cdsMain);

    cdsMainColor = TwwClientDataSet::Create(this);
    cdsMainColor->SetName("cdsMainColor");
    cdsMainColor->FetchOnDemand = false;
    cdsMainColor->SetPacketRecords(DefaultPacketRecords);
    cdsMainColor->SetRemoteServer(MIDAS);

    dsMainColor = TwwDataSource::Create(this);
    dsMainColor->SetName("dsMainColor");

    OnCreate = Method(this, &TdmBase::DataModuleCreate);
    OnDestroy = Method(this, &TdmBase::DataModuleDestroy);
}

TdmBase::~TdmBase() = default;

void TdmBase::DataModuleCreate(TObject* Sender)
{
    TdmRadical::DataModuleCreate(Sender);
    FetchOnScroll = true;
    MoneyAutoZero = true;
    MoneyThousand = true;
    QuantityAutoZero = true;
    QuantityThousand = true;
}

void TdmBase::DataModuleDestroy(TObject* Sender)
{
    m_currencyCache.clear();
    for (Integer i = 0; i < ComponentCount(); ++i) {
        if (auto* dataSet = dynamic_cast<TDataSet*>(Components(i)))
            dataSet->Close();
    }
    if (MIDAS->Connected())
        MIDAS->Close();
    TdmRadical::DataModuleDestroy(Sender);
}

IBaseDataModuleOwner* TdmBase::BaseOwner() const
{
    return dynamic_cast<IBaseDataModuleOwner*>(Owner());
}

// ---- Opening ----

bool TdmBase::IsLocalServer()
{
    return IsLocalHost(ServerAddress());
}

bool TdmBase::OpenDataSets()
{
    auto setting = [this](const char* name) {
        return Brokers ? Brokers->ServerSettings()->Values(name) : AnsiString();
    };
    const Integer packet = MainPacketSize(Brokers);
    cdsMain->SetPacketRecords(packet);
    MainTable = setting("M11_TABLE");
    SetKeyFields(setting("M11_KEY"));
    if (Brokers && UpperCase(Brokers->GetSysInfoValue("SYS150")).starts_with("Y")) {
        SetMasterSelect(setting("M11_SELECT"));
        SetDetailSelect(setting("D11_SELECT"));
    }
    cdsMain->Open();
    LabelSystemFields(cdsMain);
    const bool opened = cdsMain->Active();
    try {
        cdsMainColor->SetPacketRecords(packet);
        cdsMainColor->SetRemoteServer(MIDAS);
        cdsMainColor->SetProviderName(ServerProvider::Color);
        cdsMainColor->Open();
    } catch (const std::exception&) {
        // Colours are a nicety: the records show without them.
    }
    return opened;
}

void TdmBase::SetKeyFields(const AnsiString& Value)
{
    if (SameText(KeyFields, Value))
        return;
    KeyFields = Value;
}

void TdmBase::SetMasterSelect(const AnsiString& Value)
{
    AnsiString columns = DropFirstItem(UpperCase(Value));
    if (const auto from = columns.find("FROM"); from != AnsiString::npos)
        columns.resize(from);
    MasterColumns = ReplaceAll(Trim(columns), " AS ", " ");
}

void TdmBase::SetDetailSelect(const AnsiString& Value)
{
    const AnsiString upper = UpperCase(Value);
    const size_t from = std::min(OuterFromPosition(upper), upper.size());
    DetailColumns = DropFirstItem(ReplaceAll(Trim(upper.substr(0, from)), " AS ", " "));

    DetailJoin.clear();
    size_t restStart = std::min(from + 4, upper.size());
    while (restStart < upper.size() && static_cast<unsigned char>(upper[restStart]) <= ' ')
        ++restStart;
    const AnsiString rest = TrimRight(upper.substr(restStart));
    size_t join = AnsiString::npos;
    for (const char* keyword : {"LEFT", "RIGHT", "INNER"})
        join = std::min(join, rest.find(keyword));
    if (join == AnsiString::npos)
        return;
    size_t end = rest.find("WHERE");
    if (end == AnsiString::npos || end < join)
        end = rest.size();
    DetailJoin = " " + Value.substr(restStart + join, end - join);
}

void TdmBase::ShowManagerFields(bool Show)
{
    SetSystemFieldsVisible(cdsMain, Show);
}

void TdmBase::LoadFieldPrecisions(const AnsiString& TableName)
{
    if (TableName.empty() || !Brokers)
        return;
    Variant rows;
    if (!Brokers->QueryData("NUMFD", "01", VarArrayOf({Variant(TableName)}), rows) || !rows.IsArray())
        return;
    for (Integer i = 0; i < ElementCount(rows); ++i) {
        const Variant row = Element(rows, i);
        if (ElementCount(row) < 3)
            continue;
        const AnsiString field = Trim(VarToStr(Element(row, 0)));
        if (field.empty() || m_precisions->IndexOfName(field) >= 0)
            continue;
        m_precisions->Add(field + "=" + Trim(VarToStr(Element(row, 1))) + "." + Trim(VarToStr(Element(row, 2))));
    }
}

// ---- Decimals ----

void TdmBase::SetDecimalFieldList(Integer Kind, const AnsiString& List)
{
    const AnsiString kind = IntToStr(Kind);
    if (m_decimalFieldLists->Values(kind) == List)
        return;
    m_decimalFieldLists->SetValues(kind, List);
    if (!List.empty())
        ApplyDecimalFormat(List, Kind, false);
}

AnsiString TdmBase::GetDecimalFieldList(Integer Kind) const
{
    return m_decimalFieldLists->Values(IntToStr(Kind));
}

Integer TdmBase::GetKindDecimals(Integer Kind) const
{
    return m_decimalFieldLists->IndexOfName(IntToStr(Kind)) < 0 ? -1 : Kind;
}

void TdmBase::ApplyDecimalFormat(const AnsiString& List, Integer Decimals, bool Money)
{
    const AnsiString editFormat =
        Decimals == -1 ? AnsiString("##0.#######")
                       : "##0." + AnsiString(size_t(std::clamp(Decimals, 0, kMaxEditDecimals)), '#');
    for (const auto& [dataSetName, fields] : FieldListGroups(List)) {
        auto* dataSet = dynamic_cast<TDataSet*>(FindComponent(dataSetName));
        if (!dataSet)
            continue;
        const TDataSetEventsDetached quiet(dataSet);
        for (const AnsiString& name : fields) {
            auto* field = dynamic_cast<TNumericField*>(dataSet->FindField(name));
            if (!field)
                continue;
            if (!field->OnGetText) {
                field->OnGetText = Money ? Method(this, &TdmBase::MoneyFieldGetText)
                                         : Method(this, &TdmBase::QuantityFieldGetText);
            }
            field->SetEditFormat(editFormat);
            if (!field->OnSetText)
                field->OnSetText = Method(this, &TdmBase::NumberFieldSetText);
        }
    }
}

Integer TdmBase::GetNumberFieldDecimals(const AnsiString& FieldName)
{
    if (Trim(FieldName).empty())
        return -1;
    Integer decimals = GetSys068Decimals(FieldName);
    if (decimals == -1)
        decimals = GetKindDecimalsOfField(FieldName);
    if (decimals == -1)
        decimals = GetCurrencyFieldDecimals(FieldName);
    return decimals;
}

Integer TdmBase::GetSys068Decimals(const AnsiString& FieldName)
{
    if (FindWholeWord(FieldName, Sys068Fields) == 0)
        return -1;
    if (Sys068Value.empty() && Brokers)
        Sys068Value = Brokers->GetSysInfoValue("sys068");
    return StrToIntDef(Trim(Sys068Value), 3);
}

Integer TdmBase::GetKindDecimalsOfField(const AnsiString& FieldName) const
{
    for (Integer i = 0; i < m_decimalFieldLists->Count(); ++i) {
        if (FindWholeWord(FieldName, m_decimalFieldLists->ValueFromIndex(i)) > 0)
            return GetKindDecimals(StrToIntDef(m_decimalFieldLists->Names(i), -1));
    }
    return -1;
}

// ---- Currencies ----

AnsiString TdmBase::GetCurrencyFieldList(const TField* CurrencyField, TCurrencyDigitType DigitType) const
{
    const AnsiString field = CurrencyField ? CurrencyField->Name() : AnsiString("SYS003");
    return m_currencyFieldLists->Values(field + "||" + CurrencyDigitTypeName(DigitType));
}

Integer TdmBase::GetCurrencyFieldDecimals(const AnsiString& FieldName)
{
    for (Integer i = 0; i < m_currencyFieldLists->Count(); ++i) {
        if (FindWholeWord(FieldName, m_currencyFieldLists->ValueFromIndex(i)) == 0)
            continue;
        const auto [currencyField, typeName] = SplitCurrencyKey(m_currencyFieldLists->Names(i));
        TCurrencyDigitType type = cdtPrice;
        if (!ReadDigitType(typeName, type))
            return -1;
        if (const auto* field = dynamic_cast<TField*>(FindComponent(currencyField)))
            return GetCurrencyDecimals(field->AsString(), type);
        if (SameText(currencyField, "SYS003") && Brokers)
            return GetCurrencyDecimals(Brokers->GetSysInfoValue("SYS003"), type);
        return -1;
    }
    return -1;
}

Integer TdmBase::GetCurrencyDecimals(const AnsiString& Code, TCurrencyDigitType DigitType)
{
    if (Code.empty() || !Brokers)
        return -1;
    for (const TCurrencySetting& setting : m_currencyCache) {
        if (SameText(setting.Code, Code))
            return setting.DecimalsOf(DigitType);
    }
    const AnsiString query = "SELECT HUVMF.MF001,HUVMF.MF003,HUVMF.MF004,HUVMF.MF005,HUVMF.MF006 FROM $$HUVMF HUVMF "
                             "WHERE HUVMF.MF001=" + QuotedStr(Code);
    // A failing request raises and caches nothing: the next use asks again.
    const Variant answer = Brokers->CallCounter(
        "SimpleSql", VarArrayOf({Variant(query), Variant("MF001,MF003,MF004,MF005,MF006"),
                                 Variant(Brokers->Database), Variant("N")}));
    if (!answer.IsArray()) {
        m_currencyCache.push_back({Code, {}}); // unknown to the server: no decimals
        return 0;
    }
    Integer decimals = -1;
    for (Integer i = 0; i < ElementCount(answer); ++i) {
        const Variant row = Element(answer, i);
        TCurrencySetting setting;
        setting.Code = VarToStr(Element(row, 0));
        for (size_t d = 0; d < setting.Decimals.size(); ++d)
            setting.Decimals[d] = StrToIntDef(Trim(VarToStr(Element(row, Integer(d) + 1))), 0);
        decimals = setting.DecimalsOf(DigitType);
        m_currencyCache.push_back(std::move(setting));
    }
    return decimals;
}

void TdmBase::ApplyCurrencyFormat(TDataSet* DataSet, TField* CurrencyField, const AnsiString& Currency)
{
    std::vector<TField*> currencyFields;
    if (CurrencyField) {
        if (CurrencyField->DataSet() == DataSet)
            currencyFields.push_back(CurrencyField);
    } else {
        for (Integer i = 0; i < m_currencyFieldLists->Count(); ++i) {
            const AnsiString name = SplitCurrencyKey(m_currencyFieldLists->Names(i)).first;
            auto* field = SameText(name, "SYS003") ? nullptr : dynamic_cast<TField*>(FindComponent(name));
            if (field && (!DataSet || field->DataSet() == DataSet) &&
                std::find(currencyFields.begin(), currencyFields.end(), field) == currencyFields.end())
                currencyFields.push_back(field);
        }
    }
    for (TField* field : currencyFields) {
        for (size_t t = 0; t < std::size(kDigitTypeNames); ++t) {
            const auto type = static_cast<TCurrencyDigitType>(t);
            const AnsiString list = GetCurrencyFieldList(field, type);
            if (Trim(list).empty())
                continue;
            const AnsiString code = Currency.empty() ? field->AsString() : Currency;
            Integer decimals = -1;
            try {
                decimals = GetCurrencyDecimals(code, type);
            } catch (const Exception&) {
                // Unknown for now: the fields keep the general format until the look-up works.
            }
            ApplyDecimalFormat(list, decimals, true);
        }
    }
}

void TdmBase::HookCurrencyField(TField* Field)
{
    if (Field && !Field->OnChange)
        Field->OnChange = Method(this, &TdmBase::CurrencyFieldChange);
}

void TdmBase::CurrencyFieldChange(TField* Sender)
{
    if (Sender)
        ApplyCurrencyFormat(Sender->DataSet(), Sender, Sender->AsString());
}

void TdmBase::ApplyCurrencyFormats()
{
    std::vector<TField*> done;
    for (Integer i = 0; i < m_currencyFieldLists->Count(); ++i) {
        auto* field = dynamic_cast<TField*>(FindComponent(SplitCurrencyKey(m_currencyFieldLists->Names(i)).first));
        if (!field || std::find(done.begin(), done.end(), field) != done.end())
            continue;
        done.push_back(field);
        CurrencyFieldChange(field);
    }
}

// ---- Number texts ----

AnsiString TdmBase::NumberFormat(Integer Decimals, bool Thousand, bool AutoZero)
{
    const AnsiString fraction(size_t(std::max(Decimals, 0)), AutoZero ? '0' : '#');
    return AnsiString("#") + (Thousand ? "," : "") + "##0." + fraction;
}

void TdmBase::MoneyFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    if (!Sender || Sender->IsNull()) {
        Text.clear();
        return;
    }
    Integer decimals = -1;
    try {
        decimals = GetCurrencyFieldDecimals(Sender->FieldName());
    } catch (const Exception&) {
        // The currency cannot be read now: the plain value is shown.
    }
    Text = decimals == -1 ? Sender->AsString()
                          : FormatFloat(NumberFormat(decimals, MoneyThousand, MoneyAutoZero),
                                        RoundFloat(decimals, Sender->AsFloat()));
}

void TdmBase::QuantityFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    if (!Sender || Sender->IsNull()) {
        Text.clear();
        return;
    }
    Integer decimals = GetSys068Decimals(Sender->FieldName());
    if (decimals == -1)
        decimals = GetKindDecimalsOfField(Sender->FieldName());
    Text = decimals == -1
               ? Sender->AsString()
               : FormatFloat(NumberFormat(decimals, QuantityThousand, QuantityAutoZero), Sender->AsFloat());
}

void TdmBase::RefuseInput(const AnsiString& Code, const std::vector<FormatArg>& Args) const
{
    if (Brokers)
        Brokers->ShowMsg("E", Code, Args, 936, true, 2);
    Abort();
}

void TdmBase::NumberFieldSetText(TField* Sender, const AnsiString& Text)
{
    if (!Sender || !dynamic_cast<TNumericField*>(Sender))
        return;
    double value = 0;
    const AnsiString typed = Trim(ReplaceAll(Text, ",", ""));
    if (!typed.empty() && !TryStrToFloat(typed, value))
        RefuseInput("000032", {Sender->DisplayLabel() + ": \"" + Trim(Text) + "\" 不是有效的数字!"});
    Integer decimals = -1;
    try {
        decimals = GetNumberFieldDecimals(Sender->FieldName());
    } catch (const Exception& e) {
        RefuseInput("000032", {Sender->DisplayLabel() + ": " + e.Message()});
    }
    // Unknown decimals keep the typed digits: rounding them away would lose what the user entered.
    const Extended rounded = decimals < 0 ? Extended(value) : RoundFloat(decimals, value);
    CheckRange(Sender, decimals, rounded);
    Sender->SetAsFloat(double(rounded));
}

void TdmBase::CheckRange(TField* Field, Integer Decimals, Extended Value) const
{
    const Integer line = m_precisions->IndexOfName(Field->FieldName());
    if (line < 0)
        return;
    const AnsiString spec = m_precisions->ValueFromIndex(line);
    const auto dot = spec.find('.');
    const Integer precision = StrToIntDef(Trim(spec.substr(0, dot)), 0);
    const Integer scale = dot == AnsiString::npos ? 0 : StrToIntDef(Trim(spec.substr(dot + 1)), 0);
    if (precision - scale <= 0)
        return;
    const Integer fraction = std::min(Decimals, scale);
    AnsiString bound(size_t(precision - scale), '9');
    if (fraction > 0)
        bound += "." + AnsiString(size_t(fraction), '9');
    const Extended limit = StrToFloat(bound);
    if (CompareFloat(Value, limit) > 0)
        RefuseInput("100280", {Field->DisplayLabel(), bound});
    if (CompareFloat(Value, -limit) < 0)
        RefuseInput("100288", {Field->DisplayLabel(), "-" + bound});
}

bool ReadNumberDisplaySwitches(TBrokers* Brokers, TNumberDisplaySwitches& Switches)
{
    if (!Brokers)
        return false;
    try {
        const Variant answer = Brokers->CallCounter(
            "GetUserDefine", VarArrayOf({Variant(Brokers->CompanyID), Variant(Brokers->UserID),
                                         Variant(Brokers->ProgramID), Variant("NumberFieldsSetting")}));
        if (VarIsEmptyOrNull(answer))
            return false;
        const IXMLDOMDocument document = LoadXMLDocument(VarToStr(answer));
        const XmlNode root = document ? document->documentElement() : XmlNode();
        if (!root)
            return false;
        auto flag = [&root](const char* name) {
            const XmlNode node = root.selectSingleNode(name);
            return !node || SameText(Trim(node.text()), "True");
        };
        // All four are read before any is set.
        const TNumberDisplaySwitches read{flag("QuantityFieldAutoZero"), flag("QuantityFieldThousand"),
                                          flag("MoneyFieldAutoZero"), flag("MoneyFieldThousand")};
        Switches = read;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// The user's options stay as they were when nothing is stored.
void TdmBase::LoadNumberFieldsSetting()
{
    TNumberDisplaySwitches switches;
    if (!ReadNumberDisplaySwitches(Brokers, switches))
        return;
    QuantityAutoZero = switches.QuantityAutoZero;
    QuantityThousand = switches.QuantityThousand;
    MoneyAutoZero = switches.MoneyAutoZero;
    MoneyThousand = switches.MoneyThousand;
}

// ---- Base-data permissions ----

void TdmBase::LogBaseLimited(const AnsiString& Text) const
{
    WriteAlertLog(Brokers ? Brokers->ProgramID : AnsiString(), Text);
}

bool TdmBase::DenyBaseLimited(const AnsiString& Reason, AnsiString& DeniedKeys) const
{
    LogBaseLimited(Reason);
    DeniedKeys = "ALL";
    return false;
}

AnsiString TdmBase::BaseLimitedCondition(const AnsiString& Level, const AnsiString& LevelKeys) const
{
    auto setting = [this](const AnsiString& name) {
        return Brokers ? Brokers->ServerSettings()->Values(name) : AnsiString();
    };
    AnsiString condition;
    if (UpperCase(Level).starts_with("F")) {
        if (auto* body = dynamic_cast<TDataSet*>(FindComponent("cdsBody1")))
            BuildKeyCondition(body, setting("D11_KEY"), LevelKeys, setting("D11_TABLE"), condition);
    } else {
        BuildKeyCondition(cdsMain, KeyFields, LevelKeys, setting(Level + "TABLE"), condition);
    }
    return condition;
}

bool TdmBase::CheckBaseLimited(TDataSet* DataSet, AnsiString Level, AnsiString& DeniedKeys)
{
    DeniedKeys.clear();
    if (!DataSet || !DataSet->Active() || DataSet->IsEmpty())
        return true;
    if (Level.find('_') == AnsiString::npos)
        Level += "_";
    const AnsiString levelKeys = Brokers ? Brokers->ServerSettings()->Values(Level + "KEY") : AnsiString();
    const Integer count = DataSet->RecordCount();

    Variant answer;
    try {
        if (AppServer.Type() != varDispatch)
            throw Exception("no application server");
        answer = OleCall(AppServer, ServerMember::GetBaseLimitedRecs,
                         {Level, BaseLimitedCondition(Level, levelKeys), count});
    } catch (const Exception& e) {
        return DenyBaseLimited(kBaseLimitedCallFailed + e.Message(), DeniedKeys);
    }
    // Without an answer nothing says the records are permitted.
    if (VarIsEmptyOrNull(answer) || (answer.IsArray() && ElementCount(answer) == 0))
        return DenyBaseLimited(AnsiString(kBaseLimitedCallFailed) + "no answer", DeniedKeys);

    try {
        const Integer permitted = (answer.IsArray() ? Element(answer, 0) : answer).AsInteger();
        if (permitted == 0) {
            DeniedKeys = "ALL";
            return false;
        }
        if (permitted < 0 || permitted == count)
            return true;
        const std::vector<AnsiString> keys = PermittedKeys(ElementCount(answer) > 1 ? Element(answer, 1) : Variant());
        const TControlsQuiet quiet(DataSet);
        TBookmark back = DataSet->GetBookmark();
        bool firstDenied = true;
        Integer denied = 0;
        for (DataSet->First(); !DataSet->Eof() && denied < kDeniedKeysShown; DataSet->Next()) {
            const AnsiString key = RecordKey(DataSet, levelKeys);
            const bool known =
                std::any_of(keys.begin(), keys.end(), [&key](const AnsiString& k) { return SameText(k, key); });
            if (known)
                continue;
            DeniedKeys += (denied ? ";" : "") + key;
            ++denied;
            if (firstDenied)
                back = DataSet->GetBookmark();
            firstDenied = false;
        }
        if (denied == kDeniedKeysShown)
            DeniedKeys += ";...";
        DataSet->GotoBookmark(back);
        return false;
    } catch (const Exception& e) {
        LogBaseLimited(kBaseLimitedReadFailed + e.Message());
        if (DeniedKeys.empty())
            DeniedKeys = "ALL";
        return false;
    }
}

// ---- Events of cdsMain ----

void TdmBase::cdsMainNewRecord(TDataSet* DataSet)
{
    SetSystemFields(DataSet);
    SetDefaultValues();
    FillNullFields(DataSet);
}

void TdmBase::cdsMainAfterEdit(TDataSet* DataSet)
{
    const IDataModuleOwner* owner = DataModuleOwnerOf(this);
    if (owner && owner->EditState() == esEdit)
        SetSystemFields(DataSet);
}

void TdmBase::cdsMainBeforeScroll(TDataSet*)
{
    if (FetchOnScroll)
        FetchNextPacketQuiet(cdsMain, dsMain);
}

void TdmBase::cdsMainAfterScroll(TDataSet*)
{
    IBaseDataModuleOwner* owner = BaseOwner();
    if (!owner)
        return;
    try {
        owner->RecordChanged(cdsMain);
    } catch (const Exception&) {
        // The form's reaction to a new record never stops the scroll.
    }
}

void TdmBase::cdsMainBeforePost(TDataSet*)
{
    IBaseDataModuleOwner* owner = BaseOwner();
    if (owner && !owner->CheckRequired(cdsMain))
        Abort();
}

void TdmBase::cdsMainAfterOpen(TDataSet*)
{
    ApplyCurrencyFormats();
    if (AppServer.Type() == varDispatch)
        TotalCount = OleCall(AppServer, ServerMember::GetRecCount).AsInteger();
}

PUBLISHED(TdmBase, TdmRadical)
{
    method("DataModuleCreate", &TdmBase::DataModuleCreate);
    method("DataModuleDestroy", &TdmBase::DataModuleDestroy);
    method("CurrencyFieldChange", &TdmBase::CurrencyFieldChange);
    method("MoneyFieldGetText", &TdmBase::MoneyFieldGetText);
    method("QuantityFieldGetText", &TdmBase::QuantityFieldGetText);
    method("NumberFieldSetText", &TdmBase::NumberFieldSetText);
    method("cdsMainNewRecord", &TdmBase::cdsMainNewRecord);
    method("cdsMainAfterEdit", &TdmBase::cdsMainAfterEdit);
    method("cdsMainBeforeScroll", &TdmBase::cdsMainBeforeScroll);
    method("cdsMainAfterScroll", &TdmBase::cdsMainAfterScroll);
    method("cdsMainBeforePost", &TdmBase::cdsMainBeforePost);
    method("cdsMainBeforeOpen", &TdmBase::cdsMainBeforeOpen);
    method("cdsMainAfterOpen", &TdmBase::cdsMainAfterOpen);
}
