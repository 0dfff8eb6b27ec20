#include "program/Yruk27CD.h"

#include "foundation/libProps.h"
#include "framework/host/Brokers.h"
#include "program/LibGMP.h"
#include "platform/com/Sconnect.h"
#include "platform/data/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

#include <initializer_list>

namespace {

constexpr Integer kTextSize = 255;
constexpr Integer kLevelSize = 2;
constexpr Integer kStampSize = 17;
constexpr Integer kStampWidth = 23;
constexpr Integer kUserSize = 10;
constexpr Integer kUDFWidth = 20;

template <class T>
T* AddField(TDataSet* DataSet, TComponent* Owner, const AnsiString& Name, Integer Size = 0)
{
    T* field = T::Create(Owner);
    field->SetFieldName(Name);
    field->SetName(DataSet->Name() + Name);
    if (Size > 0)
        field->SetSize(Size);
    field->SetDataSet(DataSet);
    return field;
}

template <class T>
T* AddLabelledField(TDataSet* DataSet, TComponent* Owner, const AnsiString& Name, Integer Size,
                    const AnsiString& Label, Integer Width)
{
    T* field = AddField<T>(DataSet, Owner, Name, Size);
    field->SetDisplayLabel(Label);
    field->SetDisplayWidth(Width);
    return field;
}

void AddStampFields(TDataSet* DataSet, TComponent* Owner, std::initializer_list<const char*> Names)
{
    for (const AnsiString name : Names) {
        const bool stamp = name == "MODI_DATE" || name == "CREATE_DATE";
        auto* field = AddField<TStringField>(DataSet, Owner, name, stamp ? kStampSize : kUserSize);
        if (stamp)
            field->SetDisplayWidth(kStampWidth);
    }
}

// The user-defined columns in the tables' order: six texts, six numbers, six texts, six numbers.
void AddUDFFields(TDataSet* DataSet, TComponent* Owner)
{
    const auto texts = [&](Integer from, Integer to, bool wide) {
        for (Integer i = from; i <= to; ++i) {
            auto* field = AddField<TStringField>(DataSet, Owner, Format("UDF%.2d", {i}), kTextSize);
            if (wide)
                field->SetDisplayWidth(kUDFWidth);
        }
    };
    const auto numbers = [&](Integer from, Integer to) {
        for (Integer i = from; i <= to; ++i)
            AddField<TFloatField>(DataSet, Owner, Format("UDF%.2d", {i}));
    };
    texts(1, 6, true);
    numbers(51, 56);
    texts(7, 12, false);
    numbers(57, 62);
}

} // namespace

TdmYruk27::TdmYruk27(TComponent* owner) : TdmDouble(owner)
{
    SetName("dmYruk27");
    // The design-time server; the address the client settings name replaces this one when connecting.
    MIDAS->SetServerGUID("{BB7E4B70-77C3-11D2-9FDC-0080C844E23B}");
    MIDAS->SetServerName("WiqIS01S.Class1");
    MIDAS->SetAddress("127.0.0.1");
    BuildHeaderFields();
    BuildDetailFields();
    cdsMain->BeforePost = Method(this, &TdmYruk27::cdsMainBeforePost);
    cdsBody1->OnNewRecord = Method(this, &TdmYruk27::cdsBody1NewRecord);
}

void TdmYruk27::BuildHeaderFields()
{
    cdsMain->SetProviderName("pvdMain");
    cdsMain->ControlType()->Add("MK001;CustomEdit;cboMK001G");
    cdsMainMK001 = AddLabelledField<TStringField>(cdsMain, this, "MK001", kLevelSize, "检验水平", 16);
    cdsMainMK002 = AddLabelledField<TStringField>(cdsMain, this, "MK002", kTextSize, "备注", 20);
    AddField<TFloatField>(cdsMain, this, "FLAG");
    AddStampFields(cdsMain, this, {"MODI_DATE", "MODIFIER", "CREATE_DATE", "USR_GROUP", "CREATOR", "COMPANY"});
    AddUDFFields(cdsMain, this);
    cdsMainqryBody = AddField<TDataSetField>(cdsMain, this, "qryBody");
    for (Integer i = 0; i < cdsMain->FieldCount(); ++i) {
        TField* field = cdsMain->Fields()->Fields(i);
        field->SetVisible(field == cdsMainMK001 || field == cdsMainMK002);
    }
}

void TdmYruk27::BuildDetailFields()
{
    cdsBody1->SetDataSetField(cdsMainqryBody);
    for (const char* line : {"ML005;CustomEdit;cboML005", "ML001;CustomEdit;cboML001", "ML004;CustomEdit;cboML004G"})
        cdsBody1->ControlType()->Add(line);
    cdsBody1ML002 = AddLabelledField<TFloatField>(cdsBody1, this, "ML002", 0, "起始批量", 10);
    cdsBody1ML002->OnValidate = Method(this, &TdmYruk27::cdsBody1ML002Validate);
    cdsBody1ML003 = AddLabelledField<TFloatField>(cdsBody1, this, "ML003", 0, "截止批量", 10);
    cdsBody1ML003->OnValidate = Method(this, &TdmYruk27::cdsBody1ML003Validate);
    cdsBody1ML004 = AddLabelledField<TStringField>(cdsBody1, this, "ML004", kTextSize, "计算公式", 20);
    cdsBody1ML004->OnGetText = Method(this, &TdmYruk27::cdsBody1ML004GetText);
    cdsBody1ML004->OnSetText = Method(this, &TdmYruk27::cdsBody1ML004SetText);
    cdsBody1ML005 = AddLabelledField<TStringField>(cdsBody1, this, "ML005", kTextSize, "备注", 20);
    cdsBody1ML001 = AddLabelledField<TStringField>(cdsBody1, this, "ML001", kLevelSize, "检验水平", 2);
    AddStampFields(cdsBody1, this, {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE"});
    AddField<TFloatField>(cdsBody1, this, "FLAG");
    AddUDFFields(cdsBody1, this);
    for (Integer i = cdsBody1ML001->Index(); i < cdsBody1->FieldCount(); ++i)
        cdsBody1->Fields()->Fields(i)->SetVisible(false);
}

TFormEditState TdmYruk27::FormState() const
{
    const IDataModuleOwner* owner = DataModuleOwnerOf(this);
    return owner ? owner->EditState() : esBrowse;
}

// ---- Header ----

void TdmYruk27::SetDefaultValues()
{
    TdmDouble::SetDefaultValues();
    SetFieldText(cdsMainMK001, "Y1", true);
}

void TdmYruk27::cdsMainBeforePost(TDataSet* DataSet)
{
    TdmBase::cdsMainBeforePost(DataSet);
    if (FormState() != esInsert || cdsMainMK001->AsString().empty())
        return;
    if (CheckNotExists(cdsMainMK001, "YRUMK", "01", "MK001", "N"))
        return;
    Brokers->ShowMsg("E", "000002", {cdsMainMK001->DisplayLabel()});
    Abort();
}

// ---- Lines ----

// A new range continues the last one: from its end + 1 to its end + 2; the first range of a level is 1 to 2.
void TdmYruk27::cdsBody1NewRecord(TDataSet* DataSet)
{
    TdmDouble::cdsBody1NewRecord(DataSet);
    if (cdsBody1->State() != dsInsert)
        return;
    double lastEnd = 0;
    if (BodyClone && BodyClone->Active() && !BodyClone->IsEmpty()) {
        BodyClone->Last();
        if (BodyClone->FieldByName("ML002")->AsFloat() != 0)
            lastEnd = BodyClone->FieldByName("ML003")->AsFloat();
    }
    if (lastEnd == 0) {
        SetFieldText(cdsBody1ML002, "1", true);
        SetFieldText(cdsBody1ML003, "2", true);
        return;
    }
    SetFieldText(cdsBody1ML002, FloatToStr(lastEnd + 1), true);
    SetFieldText(cdsBody1ML003, FloatToStr(lastEnd + 2), true);
}

void TdmYruk27::CheckRangeBound(TField* Field)
{
    if (Field->AsFloat() <= 0) {
        Brokers->ShowMsg("E", "100006", {Field->DisplayLabel()});
        Abort();
    }
    CheckBodyDuplicate(Field);
}

void TdmYruk27::cdsBody1ML002Validate(TField* Sender)
{
    CheckRangeBound(Sender);
}

void TdmYruk27::cdsBody1ML003Validate(TField* Sender)
{
    CheckRangeBound(Sender);
}

void TdmYruk27::CheckBodyDuplicate(TField* Field)
{
    if (!IsBodyDuplicate(Field, "ML001+ML002+ML003"))
        return;
    Brokers->ShowMsg("E", "000014", {""});
    Abort();
}

// ---- Formula ----

AnsiString TdmYruk27::FormulaParameterLines() const
{
    const auto* owner = dynamic_cast<const IYruk27DataModuleOwner*>(Owner());
    return AnsiString("N\t") + (owner ? owner->FormulaParameterName() : AnsiString(DefaultParameterName));
}

bool TdmYruk27::FormulaFits(const AnsiString& Stored) const
{
    const Integer size = cdsBody1ML004->Size();
    if (Integer(Stored.size()) <= size)
        return true;
    const IDataModuleOwner* owner = DataModuleOwnerOf(this);
    const AnsiString format = "%s 保存后有 %d 个字节, 超过 %d 个字节, 请简化公式!";
    const AnsiString text = owner ? owner->GetLangText("TdmYruk27", "sFormulaTooLong", format, true) : format;
    Brokers->ShowMsg("E", "000032", {Format(text, {cdsBody1ML004->DisplayLabel(), Integer(Stored.size()), size})});
    return false;
}

void TdmYruk27::cdsBody1ML004GetText(TField* Sender, AnsiString& Text, bool)
{
    TFormularParameters params;
    params.SetText(FormulaParameterLines());
    Text = TranslateFormula(Sender->AsString(), params, 1);
}

void TdmYruk27::cdsBody1ML004SetText(TField* Sender, const AnsiString& Text)
{
    TFormularParameters params;
    params.SetText(FormulaParameterLines());
    const AnsiString stored = TranslateFormula(Text, params, -1);
    if (!FormulaFits(stored))
        Abort();
    Sender->SetAsString(stored);
}

PUBLISHED(TdmYruk27, TdmDouble)
{
    method("cdsMainBeforePost", &TdmYruk27::cdsMainBeforePost);
    method("cdsBody1NewRecord", &TdmYruk27::cdsBody1NewRecord);
    method("cdsBody1ML002Validate", &TdmYruk27::cdsBody1ML002Validate);
    method("cdsBody1ML003Validate", &TdmYruk27::cdsBody1ML003Validate);
    method("cdsBody1ML004GetText", &TdmYruk27::cdsBody1ML004GetText);
    method("cdsBody1ML004SetText", &TdmYruk27::cdsBody1ML004SetText);
}
