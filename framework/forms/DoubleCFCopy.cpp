// The document form's copy: the wizard asks for the source document's keys, the form reads that document with its
// lines, starts a new document and fills it with the source's copyable values; the keys of the new document come
// from the wizard's second page.
#include "framework/forms/DoubleCF.h"

#include "foundation/libProps.h"
#include "framework/forms/VkCopy.h"
#include "platform/data/DB.h"
#include "platform/data/wwClient.h"
#include "platform/data/wwDatSrc.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"

namespace {

bool InKeyList(const TField* Field, const AnsiString& KeyList)
{
    for (const AnsiString& name : KeyFieldNames(KeyList))
        if (SameText(name, Field->FieldName()))
            return true;
    return false;
}

// A copyable value: the field's own, but never that of a key field or a system field.
void CopyableValue(const TField* Field, const AnsiString& KeyList, Variant& Value)
{
    if (!Field || InKeyList(Field, KeyList) || TdmRadical::IsSystemField(Field->FieldName()))
        Value = Variant();
    else
        Value = Field->Value();
}

// Element Index of an array; Unassigned when Values is no array or the index lies outside it.
Variant ElementOf(const Variant& Values, Integer Index)
{
    if (!VarIsArray(Values) || Index < VarArrayLowBound(Values) || Index > VarArrayHighBound(Values))
        return Variant();
    return Values.Get({Index});
}

// The texts of the named fields of the current record.
Variant KeyTexts(const TDataSet* DataSet, const std::vector<AnsiString>& Names)
{
    Variant texts = VarArrayCreate({0, Integer(Names.size()) - 1}, varVariant);
    for (std::size_t i = 0; i < Names.size(); ++i)
        texts.Put({Integer(i)}, DataSet->FieldByName(Names[i])->AsString());
    return texts;
}

// Constraints of a dataset off while the copied values are written; on again however the writing ends.
class TConstraintsOff {
public:
    explicit TConstraintsOff(TDataSet* DataSet) : m_dataSet(DataSet) { m_dataSet->DisableConstraints(); }
    ~TConstraintsOff() { m_dataSet->EnableConstraints(); }
    TConstraintsOff(const TConstraintsOff&) = delete;
    TConstraintsOff& operator=(const TConstraintsOff&) = delete;

private:
    TDataSet* m_dataSet;
};

} // namespace

void TfrmDouble::GetCopyHeaderValue(TField* Field, Variant& Value)
{
    const TdmDouble* dm = DoubleModule();
    CopyableValue(Field, dm ? dm->KeyFields : AnsiString(), Value);
}

void TfrmDouble::GetCopyBodyValue(TField* Field, Variant& Value)
{
    const TdmDouble* dm = DoubleModule();
    CopyableValue(Field, dm ? dm->DetailKeyFields : AnsiString(), Value);
}

bool TfrmDouble::ShowCopyDialog(TComponent* Owner, TDataSet* DataSet, TDataSource* DataSource,
                                const AnsiString& KeyFields, Variant& Header, Variant& Rows, Variant& Extras)
{
    return ::ShowCopyDialog(Owner, DataSet, DataSource, KeyFields, Header, Rows, Extras);
}

void TfrmDouble::mnuCopyClick(TObject*)
{
    CopyDocument();
}

void TfrmDouble::CopyDocument()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    Variant header;
    Variant rows;
    Variant extras;
    if (!ShowCopyDialog(this, dm->cdsMain, dm->dsMain, dm->KeyFields, header, rows, extras))
        return;
    if (dm->cdsMain->State() != dsInsert) {
        ShowMessage(GetLangText("TfrmDouble", "sCancelCopy", "cdsMain.State 不正常, 复制行动因此取消!! ", false));
        return;
    }
    FillCopiedHeader(header);
    FillCopiedLines(rows, extras);
}

bool TfrmDouble::FetchCopySource(TVKForm* Form, const Variant& SourceKeys, Variant& Header, Variant& Rows,
                                 Variant& Extras)
{
    TdmDouble* dm = DoubleModule();
    if (!dm || VarIsEmpty(SourceKeys))
        return false;
    // Reopening cdsMain would drop a document being entered or edited: the copy starts from browsing only.
    if (State != esBrowse)
        return false;
    // Every key value is a quoted literal, whatever the field's kind: it is the user's text.
    const std::vector<AnsiString> keys = KeyFieldNames(dm->KeyFields);
    AnsiString condition;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!condition.empty())
            condition += " and ";
        condition += QualifiedName(keys[i]) + "=" + QuotedStr(VarToStr(ElementOf(SourceKeys, Integer(i))));
    }
    TwwClientDataSet* main = dm->cdsMain;
    OpenMain(main, condition, QBEForm ? QBEForm->OrderList() : AnsiString());
    if (!main->Active() || main->IsEmpty()) {
        TVKForm* box = Form ? Form : this;
        box->ShowMessageDlg(GetLangText("TfrmDouble", "sNoOriginInfo", "来源信息不存在!!", true), mtError, {mbOK});
        return false;
    }
    TwwClientDataSet* body = dm->cdsBody1;
    if (!body->Active())
        body->Open();

    Header = VarArrayCreate({0, main->FieldCount() - 1}, varVariant);
    for (Integer i = 0; i < main->FieldCount(); ++i) {
        Variant value;
        GetCopyHeaderValue(main->Fields()->Fields(i), value);
        Header.Put({i}, value);
    }
    CopySourceHeaderKeys = Variant();
    try {
        CopySourceHeaderKeys = KeyTexts(main, keys);
    } catch (const Exception&) {
        // The formula sets then go without the source's keys.
    }
    CopySourceLoaded();

    const Integer count = body->RecordCount();
    Rows = VarArrayCreate({0, count}, varVariant);
    Extras = VarArrayCreate({0, count}, varVariant);
    CopySourceBodyKeys = VarArrayCreate({0, count - 1}, varVariant);
    const std::vector<AnsiString> detailKeys = KeyFieldNames(dm->DetailKeyFields);
    {
        TDataSetControlsOff quiet(body);
        Integer line = 0;
        for (body->First(); !body->Eof() && line < count; body->Next(), ++line) {
            Rows.Put({line}, CopyBodyRow(body));
            Variant extra;
            GetCopyBodyExtra(extra);
            Extras.Put({line}, extra);
            try {
                CopySourceBodyKeys.Put({line}, KeyTexts(body, detailKeys));
            } catch (const Exception&) {
            }
        }
    }
    return Add(true);
}

Variant TfrmDouble::CopyBodyRow(TDataSet* Body)
{
    Variant row = VarArrayCreate({0, Body->FieldCount() - 1}, varVariant);
    for (Integer i = 0; i < Body->FieldCount(); ++i) {
        Variant value;
        GetCopyBodyValue(Body->Fields()->Fields(i), value);
        row.Put({i}, value);
    }
    return row;
}

void TfrmDouble::WriteCopiedValues(TDataSet* DataSet, const Variant& Values)
{
    for (Integer i = 0; i < DataSet->FieldCount(); ++i) {
        const Variant value = ElementOf(Values, i);
        if (value.IsEmpty() || value.IsNull())
            continue;
        TField* field = DataSet->Fields()->Fields(i);
        const bool readOnly = field->ReadOnly();
        field->SetReadOnly(false);
        try {
            field->SetValue(value);
        } catch (...) {
            field->SetReadOnly(readOnly);
            throw;
        }
        field->SetReadOnly(readOnly);
    }
}

void TfrmDouble::FillCopiedHeader(const Variant& Header)
{
    TwwClientDataSet* main = DoubleModule()->cdsMain;
    TConstraintsOff constraints(main);
    WriteCopiedValues(main, Header);
    try {
        ApplyUDFFormulas(UpperCase(ExtractProgramID()), CopyFormulaSet, main, CopySourceHeaderKeys);
    } catch (const Exception&) {
        // A formula that cannot be worked out leaves its column as copied.
    }
    CopyHeaderFilled();
}

void TfrmDouble::FillCopiedLines(const Variant& Rows, const Variant& Extras)
{
    if (!VarIsArray(Rows))
        return;
    TdmDouble* dm = DoubleModule();
    TwwClientDataSet* body = dm->cdsBody1;
    TConstraintsOff constraints(body);
    // The lines are part of the new header already: each post need not put the header into edit.
    struct TAutoEditOff {
        TdmDouble* Dm;
        bool Was;
        ~TAutoEditOff() { Dm->AutoEditHeader = Was; }
    } autoEdit{dm, dm->AutoEditHeader};
    dm->AutoEditHeader = false;
    const AnsiString program = UpperCase(ExtractProgramID());
    for (Integer i = VarArrayLowBound(Rows); i <= VarArrayHighBound(Rows); ++i) {
        const Variant row = Rows.Get({i});
        if (!VarIsArray(row))
            continue;
        if (body->State() != dsInsert)
            body->Append();
        WriteCopiedValues(body, row);
        CopyBodyRowFilled();
        try {
            ApplyUDFFormulas(program, CopyFormulaSet + "D", body, ElementOf(CopySourceBodyKeys, i));
        } catch (const Exception&) {
        }
        body->Post();
        if (const Variant extra = ElementOf(Extras, i); VarIsArray(extra))
            SetCopyBodyExtra(extra);
    }
}
