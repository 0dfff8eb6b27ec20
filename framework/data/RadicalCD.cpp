/*
 * Connects a data module to its application server and look-up server, opens its datasets, stamps
 * audit columns on records and handles the display, input and checking of special fields.
 * ConnectServer runs first and in order: connection, login, server settings, look-up server,
 * datasets. Field handlers come in threes, a get-text for display, a set-text that stores a normal
 * form, and a validate that refuses bad values through FieldError. DateMode and DateSeparator
 * steer the date handlers, Today feeds the audit stamps and the month-day check, and Brokers links
 * to the host for messages, settings and code look-ups.
 */
#include "framework/data/RadicalCD.h"

#include "platform/com/Sconnect.h"

#include "foundation/TarvenorINI.h"
#include "foundation/libProps.h"
#include "foundation/libStrs.h"
#include "framework/data/KnlRadical.h"
#include "framework/host/Brokers.h"
#include "framework/host/ServerInterface.h"
#include "platform/com/ComObj.h"
#include "platform/com/ObjBrkr.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Windows.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace {

const char* const kLookupServerGUID = "{BB19C8CE-93C6-11D2-B924-0080C8938389}";
// The tail of an edit mask: 1 keeps the literal characters in the text, and the blank stands in
// unfilled places. Set-text handlers therefore meet texts such as "  /  " for a field left empty.
const char* const kEmptyMask = ";1; ";

// The audit columns with their language keys and default labels.
struct TSystemField {
    const char* Name;
    const char* Key;
    const char* Label;
};
// IsSystemField, SetSystemFieldsVisible and LabelSystemFields walk this table, so a column added
// here is covered by all three. SetSystemFields writes its columns by name and has to be changed
// separately.
const TSystemField kSystemFields[] = {
    {"COMPANY", "sCompany", "公司编号"},     {"CREATOR", "sCreator", "录入者"},
    {"USR_GROUP", "sGroup", "组编号"},       {"CREATE_DATE", "sCreateDate", "录入日期"},
    {"MODIFIER", "sModifier", "更改者"},     {"MODI_DATE", "sModiDate", "更改日期"},
    {"FLAG", "sFlag", "标识"},
};

// Text before and after the first separator (the second part ends at a further separator).
std::pair<AnsiString, AnsiString> SplitPair(const AnsiString& text, const AnsiString& separator)
{
    // Searching for an empty separator would succeed at position 0 and leave the first part empty,
    // so the text is returned whole.
    if (separator.empty())
        return {text, {}};
    const auto at = text.find(separator);
    if (at == AnsiString::npos)
        return {text, {}};
    AnsiString second = text.substr(at + separator.size());
    const auto further = second.find(separator);
    if (further != AnsiString::npos)
        second.resize(further);
    return {text.substr(0, at), second};
}

bool IsDateTimeField(const TField* field)
{
    const TFieldType type = field->DataType();
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

// A number as SQL writes it: shortest round-trip digits, "." as decimal point whatever the user's settings.
AnsiString SqlNumber(double value)
{
    // The shortest form of a double takes at most 24 characters, so the result code needs no test.
    // 0.1 gives "0.1", without trailing binary noise.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return AnsiString(buffer, result.ptr);
}

// Dates and times as the server stores them, quoted: 'YYYY-MM-DD hh:nn:ss.zzz'.
AnsiString SqlDateTime(TDateTime value)
{
    Word y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    char text[64];
    // The time is written for pure dates too: the fifth of July 2021 gives '2021-07-05
    // 00:00:00.000'.
    std::snprintf(text, sizeof text, "'%04u-%02u-%02u %02u:%02u:%02u.%03u'", unsigned(y), unsigned(mo), unsigned(d),
                  unsigned(h), unsigned(mi), unsigned(s), unsigned(ms));
    return text;
}

AnsiString SqlBytes(const AnsiString& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    AnsiString text = "X'";
    for (const char c : bytes) {
        // The cast keeps bytes above 127 from becoming a negative index. The bytes of "AB" give
        // X'4142'.
        text += digits[static_cast<unsigned char>(c) >> 4];
        text += digits[static_cast<unsigned char>(c) & 15];
    }
    return text + "'";
}

// "=literal" for the field's value, or " IS NULL" (a bare "=" would be no SQL at all).
AnsiString SqlComparison(const TField* field)
{
    if (field->IsNull())
        return " IS NULL";
    // Numbers are written bare, while dates, bytes and texts become quoted literals. An integer 5
    // gives "=5"; the text it's gives ='it''s', as QuotedStr doubles the inner quote.
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return "=" + IntToStr(field->AsLargeInt());
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: return "=" + SqlNumber(field->AsFloat());
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return "=" + SqlDateTime(field->AsDateTime());
    case ftBytes:
    case ftVarBytes: return "=" + SqlBytes(field->AsString());
    default: return "=" + QuotedStr(field->AsString());
    }
}

bool IsBlankText(const AnsiString& text)
{
    return Trim(text).empty();
}

// A whole number of at most nine digits (so that sums stay in range); nothing else.
bool ReadNumber(const AnsiString& text, Integer& value)
{
    const AnsiString trimmed = Trim(text);
    // A sign is refused with every other character that is no digit. On false value keeps what the
    // caller put there, which MDFieldSetText and SecondFldSetText use as their zero.
    if (trimmed.empty() || trimmed.size() > 9)
        return false;
    for (const char c : trimmed) {
        if (c < '0' || c > '9')
            return false;
    }
    value = StrToInt(trimmed);
    return true;
}

// The first value of the first row of an answer (the value itself when it is no array).
Variant FirstValue(const Variant& answer)
{
    if (!answer.IsArray())
        return answer;
    std::vector<Integer> at;
    // The lowest index of each dimension is collected, so the routine works for a plain list and
    // for a table alike. A dimension without elements means there is no first value, and an empty
    // Variant is returned.
    for (Integer dim = 1; dim <= VarArrayDimCount(answer); ++dim) {
        if (VarArrayHighBound(answer, dim) < VarArrayLowBound(answer, dim))
            return Variant();
        at.push_back(VarArrayLowBound(answer, dim));
    }
    return answer.Get(at);
}

AnsiString Digits(Integer width, Integer value)
{
    return IntToZeroStr(width, value);
}

} // namespace

bool IsFieldEditing(const TField* Field)
{
    const TDataSet* dataSet = Field ? Field->DataSet() : nullptr;
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

TdmRadical::TdmRadical(TComponent* owner) : TDataModule(owner)
{
    // Every component is created with the module as owner, which frees it with the module and lets
    // the loops over Components find it.
    SOB = TSimpleObjectBroker::Create(this);
    SOB->SetName("SOB");

    MIDAS = TSocketConnection::Create(this);
    MIDAS->SetName("MIDAS");
    MIDAS->SupportCallbacks = false;
    MIDAS->SetAddress(ServerClass::LoopbackAddress);
    // The program's data module names the server class; the application server is the default.
    MIDAS->SetServerName(ServerClass::AppServer);

    cdsSaveCondition = TClientDataSet::Create(this);
    cdsSaveCondition->SetName("cdsSaveCondition");
    // Having a provider name, this dataset is opened by OpenProviderDataSets once the server has
    // accepted the login, unless it is open by then.
    cdsSaveCondition->SetRemoteServer(MIDAS);
    cdsSaveCondition->SetProviderName(ServerProvider::ConSave);
    cdsSaveCondition->IndexDefs()->Add("Index1", "NCONDITION;CREATOR;PROGRAMME", {});

    scLookUpData = TSocketConnection::Create(this);
    scLookUpData->SetName("scLookUpData");
    scLookUpData->SupportCallbacks = false;
    scLookUpData->SetServerGUID(kLookupServerGUID);
    scLookUpData->SetServerName(ServerClass::LookupServer);
    scLookUpData->SetAddress(ServerClass::LoopbackAddress);
    // No dataset of the module uses the look-up server: its connection is made when something first calls it.
    scLookUpData->ConnectOnFirstCall = true;

    OnCreate = Method(this, &TdmRadical::DataModuleCreate);
    OnDestroy = Method(this, &TdmRadical::DataModuleDestroy);
}

void TdmRadical::DataModuleCreate(TObject*)
{
    // The value travels to the server as the fifth login parameter, as the text "True".
    ConnectFlag = true;
}

void TdmRadical::DataModuleDestroy(TObject*) {}

// ---- The application server ----

Variant TdmRadical::ServerConnectParams() const
{
    // Raising here also covers ConnectServer, which can use Brokers without a test once the login
    // parameters have been built.
    if (!Brokers)
        throw Exception("The data module has no host link to connect with");
    auto wide = [](const AnsiString& text) { return Variant(MultiByteToWide(GetACP(), text)); };
    auto flag = [&](bool value) { return wide(value ? "True" : "False"); };
    // The server gets six values by position, so their order is part of the call. All are wide
    // texts made from the system's ANSI code page, the two flags included.
    return VarArrayOf({wide(Brokers->ProgramID), wide(Brokers->UserID), wide(Brokers->CompanyID),
                       wide(Brokers->Database), flag(ConnectFlag), flag(Brokers->ProgramEnabled)});
}

bool TdmRadical::ConnectServer()
{
    AnsiString address;
    Integer port = ServerClass::DefaultPort;
    {
        const TTarvenorIniC settings;
        // In the server list the first index picks the column (0 address, 1 port) and the second
        // the server, and the first server is the one used. With faulty settings or no list the
        // address stays empty and the port is the default.
        if (settings.ErrorCode.empty() && settings.ServerList.IsArray() &&
            VarArrayHighBound(settings.ServerList, 2) >= 0) {
            address = VarToStr(settings.ServerList.Get({0, 0}));
            port = settings.ServerList.Get({1, 0}).AsInteger();
        }
    }
    MIDAS->Close();
    MIDAS->SetAddress(address);
    MIDAS->SetObjectBroker(nullptr);
    MIDAS->SetPort(port);
    // On the local machine the server object is created directly through COM and handed to the
    // connection; other addresses are reached over the socket.
    if (address == ServerClass::LoopbackAddress) {
        const Variant server = CreateOleObject(ServerClass::AppServer);
        MIDAS->SetAppServer(server);
        AppServer = server;
    } else {
        MIDAS->Open();
        AppServer = MIDAS->AppServer();
    }
    // Without an automation object there is nothing to call, so the login is not attempted.
    if (AppServer.Type() != varDispatch)
        return false;

    const Integer answer = OleCall(AppServer, ServerMember::Connect, {ServerConnectParams()}).AsInteger();
    // A refused connection opens no data and reads no settings: nothing the server did not grant is used.
    if (answer != 0) {
        if (Brokers)
            Brokers->ServerSettings()->Clear();
        return false;
    }
    // The server's settings are in place before any dataset opens, so code that runs during
    // opening can read them.
    Brokers->ServerSettings()->SetText(VarToStr(OleCall(AppServer, ServerMember::SvrData)));
    // This follows the main connection because the look-up connection copies its address and port
    // from it.
    ConnectLookupServer();
    OpenDataSets();
    // Comes after OpenDataSets and opens what that step left closed.
    OpenProviderDataSets();
    return true;
}

bool TdmRadical::ConnectLookupServer()
{
    scLookUpData->Close();
    scLookUpData->SetAddress(MIDAS->Address());
    scLookUpData->SetPort(MIDAS->Port());
    scLookUpData->SetObjectBroker(nullptr);
    if (!scLookUpData->Connected()) {
        // The same choice as for the application server: a COM object on the local machine, the
        // socket elsewhere.
        if (MIDAS->Address() == ServerClass::LoopbackAddress)
            scLookUpData->SetAppServer(CreateOleObject(ServerClass::LookupServer));
        else
            scLookUpData->Open();
    }
    return true;
}

bool TdmRadical::IsLocalServer()
{
    return ServerAddress() == ServerClass::LoopbackAddress;
}

AnsiString TdmRadical::ServerAddress() const
{
    return MIDAS->Address();
}

void TdmRadical::CloseConnections()
{
    if (MIDAS->Connected())
        MIDAS->Close();
    if (scLookUpData->Connected())
        scLookUpData->Close();
}

void TdmRadical::OpenProviderDataSets()
{
    for (Integer i = 0; i < ComponentCount(); ++i) {
        auto* dataSet = dynamic_cast<TCustomClientDataSet*>(Components(i));
        // Datasets without a provider are filled in other ways and stay as they are; those already
        // active are not opened again.
        if (dataSet && !dataSet->ProviderName().empty() && !dataSet->Active())
            dataSet->Open();
    }
}

bool TdmRadical::ApplyDataSet(TDataSet* DataSet)
{
    auto* clientDataSet = dynamic_cast<TCustomClientDataSet*>(DataSet);
    // Null and datasets that are not client datasets answer false, as does a save in which the
    // server refused a record.
    return clientDataSet && ApplyDataSetUpdates(Brokers, clientDataSet);
}

void TdmRadical::RefreshToday()
{
    // The server's date is preferred so that stamps do not depend on the clock of each
    // workstation. A failed call falls through to the local date in the form yyyymmdd.
    if (AppServer.Type() == varDispatch) {
        try {
            Today = VarToStr(OleCall(AppServer, ServerMember::WhatIs, {ServerQuestion::Today}));
            return;
        } catch (const Exception&) {
            // The local date stands in for the server's.
        }
    }
    Today = FormatDateTime("yyyymmdd", Date());
}

// ---- Audit columns ----

void TdmRadical::SetSystemFields(TDataSet* DataSet)
{
    if (!DataSet)
        return;
    TField* flag = DataSet->FindField("FLAG");
    // A missing FLAG column or a text that is no number counts as version 0, so the other audit
    // columns are still stamped.
    const Int64 version = flag ? StrToIntDef(Trim(flag->AsString()), 0) : 0;
    if (version < 0)
        return; // already pending: stamped once until it is saved
    auto write = [DataSet](const char* name, const AnsiString& value) {
        // Columns the dataset does not have are skipped, so tables with just some of the audit
        // columns can use the routine.
        if (TField* field = DataSet->FindField(name))
            SetFieldText(field, value, false);
    };
    const AnsiString user = Brokers ? Brokers->UserID : AnsiString();
    // A new record gets its creator's data and version -1, a changed one its modifier's data.
    // Version 5 becomes -6, which NormalizeFlags turns into 6 at saving. In other states nothing
    // is written.
    if (DataSet->State() == dsInsert) {
        write("COMPANY", Brokers ? Brokers->CompanyID : AnsiString());
        write("CREATOR", user);
        write("CREATE_DATE", Today);
        write("USR_GROUP", Brokers ? Brokers->UserGroup : AnsiString());
        write("FLAG", "-1");
    } else if (DataSet->State() == dsEdit) {
        write("MODIFIER", user);
        write("MODI_DATE", Today);
        // The next version negated; after 999 comes 0, which is not pending and so is not made positive.
        write("FLAG", IntToStr(-((version + 1) % 1000)));
    }
}

void TdmRadical::FillNullFields(TDataSet* DataSet)
{
    FillNullDefaults(DataSet);
}

bool TdmRadical::IsSystemField(const AnsiString& FieldName)
{
    for (const TSystemField& field : kSystemFields) {
        if (SameText(FieldName, field.Name))
            return true;
    }
    return false;
}

void TdmRadical::SetSystemFieldsVisible(TDataSet* DataSet, bool Show)
{
    if (!DataSet)
        return;
    const TDataSetControlsOff quiet(DataSet);
    for (const TSystemField& system : kSystemFields) {
        if (TField* field = DataSet->FindField(system.Name)) {
            field->SetVisible(Show);
            // While the columns are shown they are read-only, as the program fills them in; hiding
            // them lifts that again.
            field->SetReadOnly(Show);
        }
    }
}

void TdmRadical::LabelSystemFields(TDataSet* DataSet)
{
    if (!DataSet)
        return;
    const IDataModuleOwner* owner = DataModuleOwnerOf(this);
    const TDataSetControlsOff quiet(DataSet);
    for (const TSystemField& system : kSystemFields) {
        TField* field = DataSet->FindField(system.Name);
        if (!field)
            continue;
        // The owner supplies the label in the user's language under the given key, with the
        // table's text as default; without an owner that text is used directly.
        field->SetDisplayLabel(owner ? owner->GetLangText("TdmRadical", system.Key, system.Label, false)
                                     : AnsiString(system.Label));
        // The two date columns are displayed through DateTimeFieldGetText, which also replaces a
        // handler set before.
        if (SameText(system.Name, "CREATE_DATE") || SameText(system.Name, "MODI_DATE"))
            field->OnGetText = Method(this, &TdmRadical::DateTimeFieldGetText);
    }
}

void TdmRadical::TranslateFields()
{
    for (Integer i = 0; i < ComponentCount(); ++i) {
        auto* dataSet = dynamic_cast<TCustomClientDataSet*>(Components(i));
        if (!dataSet)
            continue;
        const TDataSetControlsOff quiet(dataSet);
        for (Integer f = 0; f < dataSet->FieldCount(); ++f) {
            TField* field = dataSet->Fields()->Fields(f);
            field->SetDisplayLabel(VarToStr(ConvertForUI(field->DisplayLabel())));
            const TFieldType type = field->DataType();
            // Just text fields get the converting handlers; numbers and dates hold no characters
            // to convert.
            if (type != ftString && type != ftFixedChar && type != ftWideString && type != ftMemo)
                continue;
            // A handler already present is kept, so fields with their own display or input
            // routine, such as dates or codes, do not lose it.
            if (!field->OnGetText)
                field->OnGetText = Method(this, &TdmRadical::DOGetText);
            if (!field->OnSetText)
                field->OnSetText = Method(this, &TdmRadical::DOSetText);
        }
    }
}

// ---- Checks and conditions ----

bool TdmRadical::CheckNotExists(TField* Field, const AnsiString& Table, const AnsiString& QueryCode,
                                const AnsiString& FieldList, const AnsiString& Mode)
{
    // With no field, no edit in progress or no text there is nothing to compare, and the value
    // counts as free.
    if (!Field || !IsFieldEditing(Field) || Field->AsString().empty())
        return true;
    const std::vector<AnsiString> names = SplitTrimmed(FieldList.empty() ? Field->FieldName() : FieldList, ',');
    // The array is one longer than the list of names: for two fields, slots 0 and 1 carry their
    // values and slot 2 an empty text.
    Variant values = VarArrayCreate({0, Integer(names.size())}, varVariant);
    for (size_t i = 0; i < names.size(); ++i)
        values.Put({Integer(i)}, Field->DataSet()->FieldByName(names[i])->AsString());
    values.Put({Integer(names.size())}, AnsiString());
    Variant found;
    // Without a host, or when the host finds no match, the value is accepted.
    if (!Brokers || !Brokers->CheckValue(Table, QueryCode, values, found))
        return true;
    if (Mode == "E") {
        Brokers->ShowMsg("E", "000002", {Field->DisplayLabel()});
        // Abort raises, so mode "E" does not return to the caller and the input is stopped. A mode
        // other than "E" or "W" just answers false without a message.
        Abort();
    }
    if (Mode == "W")
        Brokers->ShowMsg("W", "000005", {Field->DisplayLabel()}); // anything but OK aborts
    return false;
}

void TdmRadical::BuildKeyCondition(TDataSet* DataSet, const AnsiString& Fields, const AnsiString& QualifiedNames,
                                   const AnsiString& DefaultTable, AnsiString& Condition) const
{
    if (!DataSet)
        return;
    const std::vector<AnsiString> names = SplitTrimmed(Fields, ',');
    // The two lists are paired by position, Fields naming where the value comes from and
    // QualifiedNames the column to compare. When the second is empty the first serves for both.
    const std::vector<AnsiString> qualified = SplitTrimmed(QualifiedNames.empty() ? Fields : QualifiedNames, ',');
    for (size_t i = 0; i < names.size(); ++i) {
        AnsiString name = names[i];
        // The dataset knows its fields without a table, so "A.X" is looked up as X.
        if (const auto dot = name.find('.'); dot != AnsiString::npos)
            name = name.substr(dot + 1);
        const TField* field = DataSet->FindField(name);
        // A name the dataset lacks adds no comparison, which leaves the condition wider by that
        // field.
        if (!field)
            continue;
        const AnsiString item = i < qualified.size() && !qualified[i].empty() ? qualified[i] : name;
        AnsiString table = DefaultTable;
        AnsiString column = item;
        // A table written in the name wins over DefaultTable: with default T, "MK001" gives
        // T.MK001 and "A.X" gives A.X. With no table at all the column stands alone.
        if (const auto dot = item.find('.'); dot != AnsiString::npos) {
            table = item.substr(0, dot);
            column = item.substr(dot + 1);
        }
        const AnsiString target = table.empty() ? column : table + "." + column;
        // Text already in Condition is kept and extended. Two fields holding "A" and 5 give
        // T.MK001='A' and T.MK002=5.
        Condition += (Condition.empty() ? "" : " and ") + target + SqlComparison(field);
    }
}

// ---- Field handlers ----

void TdmRadical::FieldError(const AnsiString& Kind, const AnsiString& Code) const
{
    if (Brokers)
        Brokers->ShowMsg(Kind, Code, {""});
    // Abort raises with or without a host, so this routine does not return. The validate handlers
    // rely on that and go on after the call as if the value were good.
    Abort();
}

Variant TdmRadical::ConvertForUI(const Variant& Value) const
{
    const IDataModuleOwner* owner = DataModuleOwnerOf(this);
    // Without an owner no conversion is known and the value passes unchanged; ConvertFromUI does
    // the same in the other direction.
    return owner ? owner->ConvertForUI(Value) : Value;
}

Variant TdmRadical::ConvertFromUI(const Variant& Value) const
{
    const IDataModuleOwner* owner = DataModuleOwnerOf(this);
    return owner ? owner->ConvertFromUI(Value) : Value;
}

AnsiString TdmRadical::YearMask() const
{
    // Modes 4 and 5 count years from 1911 and need two or three digits; the others show the full
    // four.
    switch (DateMode) {
    case 4: return "99";
    case 5: return "999";
    default: return "9999";
    }
}

AnsiString TdmRadical::TimeFieldEditMask() const
{
    // The colon stays in the text, and ParseTimeText needs it to tell hours from minutes.
    return "99:99;1; ";
}

void TdmRadical::TimeFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    FormatTimeText(Sender, Text);
}

void TdmRadical::TimeFieldSetText(TField* Sender, const AnsiString& Text)
{
    ParseTimeText(Sender, Text);
}

void TdmRadical::TimeFieldValidate(TField* Sender)
{
    if (!IsValidTimeText(Sender))
        FieldError("E", "100187");
}

AnsiString TdmRadical::DayFieldEditMask() const
{
    return "99;1; ";
}

AnsiString TdmRadical::MonthFieldEditMask() const
{
    return "99;1; ";
}

void TdmRadical::DayFieldSetText(TField* Sender, const AnsiString& Text)
{
    ParseDayText(Sender, Text);
}

void TdmRadical::MonthFieldSetText(TField* Sender, const AnsiString& Text)
{
    ParseMonthText(Sender, Text);
}

void TdmRadical::DayFieldValidate(TField* Sender)
{
    if (!IsFieldEditing(Sender) || Sender->AsString().empty())
        return;
    Integer day = 0;
    // The day is checked without regard to any month, so 31 passes here. An empty field passes
    // before this point.
    if (!ReadNumber(Sender->AsString(), day) || day < 1 || day > 31)
        FieldError("E", "000005");
}

void TdmRadical::MonthFieldValidate(TField* Sender)
{
    if (!IsFieldEditing(Sender) || Sender->AsString().empty())
        return;
    Integer month = 0;
    if (!ReadNumber(Sender->AsString(), month) || month < 1 || month > 12)
        FieldError("E", "100002");
}

AnsiString TdmRadical::DateFieldEditMask() const
{
    const AnsiString& sep = DateSeparator;
    // Modes 2 and 3 put the year last. With "/" mode 2 gives "99/99/9999;1; " and mode 1 gives
    // "9999/99/99;1; ".
    if (DateMode == 2 || DateMode == 3)
        return "99" + sep + "99" + sep + YearMask() + kEmptyMask;
    return YearMask() + sep + "99" + sep + "99" + kEmptyMask;
}

void TdmRadical::DateFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    Text.clear();
    if (Sender->IsNull())
        return;
    if (IsDateTimeField(Sender)) {
        Text = FormatDateByKind(DateMode, DateSeparator, Sender->AsDateTime());
        return;
    }
    const AnsiString stored = Sender->AsString();
    // A stored text that is no date is shown as it stands rather than as some other day.
    Text = IsValidYYYYMMDD(stored) && !stored.empty()
               ? FormatDateByKind(DateMode, DateSeparator, YYYYMMDDToDate(stored))
               : stored;
}

void TdmRadical::DateFieldSetText(TField* Sender, const AnsiString& Text)
{
    if (IsDateTimeField(Sender)) {
        const TDateTime date = StrToDateByKind(Text, DateMode, DateSeparator);
        // Zero or less means that the text gave no date, and the field becomes Null rather than
        // showing the calendar's base day.
        if (date > 0)
            Sender->SetAsDateTime(date);
        else
            Sender->Clear();
        return;
    }
    const AnsiString date = DateStrToYYYYMMDD(Text, DateMode, DateSeparator);
    // The conversion answers "0" when there is no date; an empty text is stored in its place.
    Sender->SetAsString(date == "0" ? AnsiString() : date);
}

void TdmRadical::DateFieldValidate(TField* Sender)
{
    // A field of a date type cannot hold a text that is no date, so just text fields are checked.
    if (IsFieldEditing(Sender) && !IsDateTimeField(Sender) && !IsValidYYYYMMDD(Sender->AsString()))
        FieldError("E", "000005");
}

AnsiString TdmRadical::MDFieldEditMask() const
{
    return "99" + DateSeparator + "99" + kEmptyMask;
}

void TdmRadical::MDFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    Text.clear();
    const AnsiString stored = Sender->AsString();
    if (stored.empty())
        return;
    const AnsiString month = stored.substr(0, 2);
    const AnsiString day = stored.size() > 2 ? stored.substr(2, 2) : AnsiString();
    // The stored form is month then day. "0705" is shown as "05/07" in mode 3 and as "07/05" in
    // the others; mode 2 differs here from the full date just in having no year.
    Text = DateMode == 3 ? day + DateSeparator + month : month + DateSeparator + day;
}

void TdmRadical::MDFieldSetText(TField* Sender, const AnsiString& Text)
{
    // The separator stays in an unfilled mask, so such a text is not blank to Trim and has to be
    // compared as a whole.
    if (Text == "  " + DateSeparator + "  " || IsBlankText(Text)) {
        Sender->Clear();
        return;
    }
    const auto [first, second] = SplitPair(Text, DateSeparator);
    Integer a = 0, b = 0;
    // A part that cannot be read stays 0, so "7/" is stored as "0700" in mode 1 and then refused
    // by MDFieldValidate.
    ReadNumber(first, a);
    ReadNumber(second, b);
    const Integer month = DateMode == 3 ? b : a;
    const Integer day = DateMode == 3 ? a : b;
    Sender->SetAsString(Digits(2, month % 100) + Digits(2, day % 100));
}

void TdmRadical::MDFieldValidate(TField* Sender)
{
    if (!IsFieldEditing(Sender) || Sender->AsString().empty())
        return;
    // Month and day are checked as a date of the current year, taken from Today or the local
    // clock, so whether "0229" passes depends on that year being a leap year.
    const AnsiString year = Today.size() >= 4 ? Today.substr(0, 4) : FormatDateTime("yyyy", Date());
    const AnsiString date = year + Sender->AsString();
    if (date.size() != 8 || !IsValidYYYYMMDD(date))
        FieldError("E", "000005");
}

AnsiString TdmRadical::YMFieldEditMask() const
{
    if (DateMode == 2 || DateMode == 3)
        return "99" + DateSeparator + YearMask() + kEmptyMask;
    return YearMask() + DateSeparator + "99" + kEmptyMask;
}

void TdmRadical::YMFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    Text.clear();
    const AnsiString stored = Sender->AsString();
    const AnsiString yearText = stored.substr(0, 4);
    const AnsiString month = stored.size() > 4 ? stored.substr(4, 2) : AnsiString();
    if (!(yearText > "0") || !(month > "0"))
        return;
    const Integer year = StrToIntDef(yearText, 0);
    // "200507" is shown as "07/2005" in modes 2 and 3, "94/07" in mode 4, "094/07" in mode 5 and
    // "2005/07" otherwise. A missing year or month shows nothing.
    switch (DateMode) {
    case 2:
    case 3: Text = month + DateSeparator + yearText; break;
    case 4: Text = IntToStr(year - 1911) + DateSeparator + month; break;
    case 5: Text = Digits(3, year - 1911) + DateSeparator + month; break;
    default: Text = yearText + DateSeparator + month; break;
    }
}

void TdmRadical::YMFieldSetText(TField* Sender, const AnsiString& Text)
{
    AnsiString result;
    ParseYearMonthText(Text, DateMode, DateSeparator, result);
    Sender->SetAsString(result);
}

void TdmRadical::YMFieldValidate(TField* Sender)
{
    const AnsiString text = Sender->AsString();
    if (!IsFieldEditing(Sender) || text.empty())
        return;
    Integer year = 0;
    // The length is tested first: FieldError leaves the routine, so cutting the month out at
    // position 4 below finds at least six characters. "202113" passes this line and fails on the
    // month.
    if (text.size() < 6 || !ReadNumber(text.substr(0, 4), year) || year < 1753 || year > 9999)
        FieldError("E", "200820");
    Integer month = 0;
    if (!ReadNumber(text.substr(4, 2), month) || month < 1 || month > 12)
        FieldError("E", "100002");
}

AnsiString TdmRadical::YearFieldEditMask() const
{
    return YearMask() + kEmptyMask;
}

void TdmRadical::YearFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    Text.clear();
    Integer year = 0;
    if (Sender->IsNull() || !ReadNumber(Sender->AsString(), year))
        return;
    switch (DateMode) {
    // 2005 is shown as "94" in mode 4 and as "094" in mode 5, matching the width of their masks.
    case 4: Text = IntToStr(year - 1911); break;
    case 5: Text = Digits(3, year - 1911); break;
    default: Text = Digits(4, year); break;
    }
}

void TdmRadical::YearFieldSetText(TField* Sender, const AnsiString& Text)
{
    Integer year = 0;
    // A blank or unreadable year is no year at all (not "0000", nor 1911 in the other calendar).
    if (!ReadNumber(Text, year) || DateMode < 1 || DateMode > 5) {
        Sender->SetAsString(AnsiString());
        return;
    }
    // The stored year has four digits in every mode: "110" typed in mode 4 gives "2021", and
    // "2021" in mode 1 stays as it is.
    Sender->SetAsString(Digits(4, DateMode >= 4 ? year + 1911 : year));
}

AnsiString TdmRadical::PercentFieldEditMask() const
{
    // The percent sign is kept in the text, and ParsePercentText cuts the number off at it.
    return "###.##%;1; ";
}

void TdmRadical::PercentFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    FormatPercentText(Sender, Text);
}

void TdmRadical::PercentFieldSetText(TField* Sender, const AnsiString& Text)
{
    ParsePercentText(Sender, Text);
}

AnsiString TdmRadical::SecondFieldEditMask() const
{
    return "9999:99:99;1; ";
}

void TdmRadical::SecondFldGetText(TField* Sender, AnsiString& Text, bool)
{
    Text = Sender->IsNull() ? AnsiString() : SecondsToTimeSpanStr(Sender->AsLargeInt());
}

void TdmRadical::SecondFldSetText(TField* Sender, const AnsiString& Text)
{
    if (Trim(Text) == "0") {
        Sender->SetAsInteger(0);
        return;
    }
    AnsiString rest = Text;
    Integer parts[3] = {0, 0, 0};
    bool negative = false;
    for (Integer& part : parts) {
        const AnsiString piece = Trim(FetchToken(rest, ":"));
        // A minus is noted separately because ReadNumber refuses the piece and leaves 0, which
        // would hide a negative input.
        negative = negative || (!piece.empty() && piece[0] == '-');
        ReadNumber(piece, part);
    }
    const AnsiString span = Format("%.4d:%.2d:%.2d", {parts[0], parts[1], parts[2]});
    auto inRange = [&](size_t at) {
        Integer value = 0;
        return ReadNumber(span.substr(at, 2), value) && value <= 59;
    };
    // The format pads but does not cut, so hours above 9999 or a three-digit minute make the span
    // longer than ten characters. Positions 5 and 8 are where minutes and seconds begin.
    if (negative || span.size() != 10 || !inRange(5) || !inRange(8))
        FieldError("E", "100187");
    // The field stores seconds: "1:5:30" becomes the span "0001:05:30", which added to zero gives
    // 3930.
    Sender->SetAsLargeInt(AddTimeSpanStr("0000:00:00", span, 1).Get({0}).AsInt64());
}

void TdmRadical::NumberFieldDisplayFormat(Integer Decimals, AnsiString& Format) const
{
    // Zero decimals means up to seven, shown as needed, and 2 gives "#,##0.00". A negative number
    // leaves Format as the caller passed it.
    if (Decimals == 0)
        Format = "#,##0.#######";
    else if (Decimals > 0)
        Format = "#,##0." + AnsiString(static_cast<size_t>(Decimals), '0');
}

void TdmRadical::NumberFieldEditFormat(AnsiString& Format) const
{
    Format = "##0.#######";
}

void TdmRadical::DOGetText(TField* Sender, AnsiString& Text, bool)
{
    // The stored text keeps its own form and is converted for display alone; DOSetText converts
    // the input back before storing it.
    Text = VarToStr(ConvertForUI(Sender->AsString()));
}

void TdmRadical::DOSetText(TField* Sender, const AnsiString& Text)
{
    Sender->SetAsString(VarToStr(ConvertFromUI(Text)));
}

void TdmRadical::DateTimeFieldGetText(TField* Sender, AnsiString& Text, bool)
{
    Text.clear();
    if (Sender->IsNull())
        return;
    // Audit dates may be held as text, which is turned into a date and time first so that both
    // kinds end in the same display form.
    const TDateTime value = IsDateTimeField(Sender) ? Sender->AsDateTime() : StrToDateTimeStamp(Sender->AsString());
    Text = FormatDateTimeByKind(DateMode, DateSeparator, value);
}

// ---- Code input ----

void TdmRadical::CodeFieldInput(TField* Sender, const AnsiString& Text, const AnsiString& ModeParameter,
                                const AnsiString& Table, const AnsiString& QueryCode, const Variant& Values)
{
    const AnsiString mode = Brokers ? Brokers->GetSysInfoValue(ModeParameter) : AnsiString();
    const AnsiString converted = VarToStr(ConvertFromUI(Text));
    // Typed text is stored directly when it is empty, when the system setting is "1" or when there
    // is no host to show a window.
    if (Text.empty() || mode == "1" || !Brokers) {
        Sender->SetAsString(converted);
        return;
    }
    Variant keys = Values;
    // Without usable key values from the caller, the typed text itself becomes the single key of
    // the search.
    if (!keys.IsArray() || VarArrayHighBound(keys, 1) < VarArrayLowBound(keys, 1))
        keys = VarArrayOf({Text});
    keys = ConvertFromUI(keys);
    // Setting "2" uses the query that follows the given one: code "61" becomes "62". With other
    // settings the code is used as passed.
    const AnsiString query = mode == "2" ? IntToStr(StrToIntDef(QueryCode, 0) + 1) : QueryCode;
    Variant picked;
    Brokers->ShowPickWindow(Table, query, keys, "", false, true, "", 0, "", "", "", picked);
    // A choice comes back as an array and its first value goes into the field. When nothing was
    // chosen the typed text is kept.
    if (picked.IsArray())
        Sender->SetAsString(VarToStr(FirstValue(picked)));
    else
        Sender->SetAsString(converted);
    Sender->FocusControl();
}

void TdmRadical::CostFieldSetText(TField* Sender, const AnsiString& Text, const AnsiString& Table,
                                  const AnsiString& QueryCode, const Variant& Values)
{
    CodeFieldInput(Sender, Text, "SYS056", Table, QueryCode, Values);
}

void TdmRadical::CustomerFieldSetText(TField* Sender, const AnsiString& Text)
{
    // The three named variants differ in the system setting that decides between direct input and
    // the window, and in the table and query they pass.
    CodeFieldInput(Sender, Text, "SYS054", "WIQMA", "61", Variant());
}

void TdmRadical::ProviderFieldSetText(TField* Sender, const AnsiString& Text, const AnsiString& QueryCode)
{
    CodeFieldInput(Sender, Text, "SYS055", "XOLMA", QueryCode, Variant());
}

void TdmRadical::BarCodeFieldSetText(TField* Sender, const AnsiString& Text, const AnsiString& Table,
                                     const AnsiString& QueryCode, const Variant& Values)
{
    if (Text.empty()) {
        Sender->SetAsString(AnsiString());
        return;
    }
    const AnsiString converted = VarToStr(ConvertFromUI(Text));
    // With "2" in the mode control the input is first looked up through the host, and the first
    // value found replaces it. If nothing is found, the SYS053 setting below decides.
    if (BarCodeModeControl && GetStrPropByName(BarCodeModeControl, "Text") == "2" && Brokers) {
        Variant row;
        if (Brokers->CheckValue("KUDMH", "01", VarArrayOf({converted}), row)) {
            Sender->SetAsString(VarToStr(FirstValue(row)));
            Sender->FocusControl();
            return;
        }
    }
    const AnsiString mode = Brokers ? Brokers->GetSysInfoValue("SYS053") : AnsiString();
    if (mode == "1")
        Sender->SetAsString(converted);
    else if (mode == "2" || mode == "3")
        CodeFieldInput(Sender, Text, "SYS053", Table, QueryCode, Values);
}

// Makes the handlers available by name, so that streamed components can be bound to them by text;
// each string therefore has to match the name used there. Input routines that take a table or
// query code are not listed, since they do not have the parameters of a field event and are called
// from code.
PUBLISHED(TdmRadical, TDataModule)
{
    method("DataModuleCreate", &TdmRadical::DataModuleCreate);
    method("DataModuleDestroy", &TdmRadical::DataModuleDestroy);
    method("TimeFieldGetText", &TdmRadical::TimeFieldGetText);
    method("TimeFieldSetText", &TdmRadical::TimeFieldSetText);
    method("TimeFieldValidate", &TdmRadical::TimeFieldValidate);
    method("DayFieldSetText", &TdmRadical::DayFieldSetText);
    method("MonthFieldSetText", &TdmRadical::MonthFieldSetText);
    method("DayFieldValidate", &TdmRadical::DayFieldValidate);
    method("MonthFieldValidate", &TdmRadical::MonthFieldValidate);
    method("DateFieldGetText", &TdmRadical::DateFieldGetText);
    method("DateFieldSetText", &TdmRadical::DateFieldSetText);
    method("DateFieldValidate", &TdmRadical::DateFieldValidate);
    method("MDFieldGetText", &TdmRadical::MDFieldGetText);
    method("MDFieldSetText", &TdmRadical::MDFieldSetText);
    method("MDFieldValidate", &TdmRadical::MDFieldValidate);
    method("YMFieldGetText", &TdmRadical::YMFieldGetText);
    method("YMFieldSetText", &TdmRadical::YMFieldSetText);
    method("YMFieldValidate", &TdmRadical::YMFieldValidate);
    method("YearFieldGetText", &TdmRadical::YearFieldGetText);
    method("YearFieldSetText", &TdmRadical::YearFieldSetText);
    method("PercentFieldGetText", &TdmRadical::PercentFieldGetText);
    method("PercentFieldSetText", &TdmRadical::PercentFieldSetText);
    method("SecondFldGetText", &TdmRadical::SecondFldGetText);
    method("SecondFldSetText", &TdmRadical::SecondFldSetText);
    method("DOGetText", &TdmRadical::DOGetText);
    method("DOSetText", &TdmRadical::DOSetText);
    method("DateTimeFieldGetText", &TdmRadical::DateTimeFieldGetText);
    method("CustomerFieldSetText", &TdmRadical::CustomerFieldSetText);
}
