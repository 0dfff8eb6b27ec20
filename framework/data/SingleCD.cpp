/*
 * Serves the main dataset of a data form: it fills new records, builds key conditions, sorts,
 * keeps the colour record in step with the cursor and exports rows to spreadsheets. What it needs
 * from the form, such as texts, the grid, colours and progress, comes through SingleOwner(), which
 * may be null. New records take kept values, which a successful insert stores for the next one.
 * The exports take two routes, a workbook built in memory by TXLSExport and a hidden Excel driven
 * through OLEExcel1. Both share the same steps: prepare the folder, walk the rows under guard
 * objects, then offer the finished file.
 */
#include "framework/data/SingleCD.h"

#include "foundation/libLogs.h"
#include "foundation/libProps.h"
#include "framework/host/Brokers.h"
#include "framework/query/OleExcel.h"
#include "platform/com/ComObj.h"
#include "platform/data/wwClient.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/dbgrids/wwDBGrid.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ShellAPI.h"
#include "services/excel/XlsWriter.h"

#include <algorithm>

namespace {

const char* const kLangClass = "TdmSingle";
const char* const kProgressText = "查询结果转 Excel 文件进度";

// Trims every piece and drops blank ones, so "A, B,,C" split at ',' gives A, B and C. A blank list
// gives an empty vector.
std::vector<AnsiString> SplitNames(const AnsiString& list, char separator)
{
    std::vector<AnsiString> names;
    size_t start = 0;
    // The last piece has no separator after it, so its end is clamped to the list's length and
    // start then moves one past that. For "AB" end is 2 and start becomes 3, which stops the loop.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(separator, start), list.size());
        const AnsiString name = Trim(list.substr(start, end - start));
        if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

// Nested, blob, memo, variant and raw byte fields have no usable order, and calculated or
// aggregate fields cannot carry a client dataset index. Internally calculated fields pass.
bool IsSortable(const TField* field)
{
    switch (field->DataType()) {
    case ftDataSet: case ftADT: case ftArray: case ftReference: case ftBlob: case ftMemo: case ftGraphic:
    case ftFmtMemo: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob:
    case ftVariant: case ftBytes: case ftVarBytes:
        return false;
    default:
        return field->FieldKind() != fkCalculated && field->FieldKind() != fkAggregate;
    }
}

// Used by the untyped Excel export, which tests currency and BCD fields separately.
bool IsNumberCell(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat || type == ftAutoInc ||
           type == ftLargeint;
}

// The native file's number cells; every other kind is written as the text the user sees.
bool IsNativeNumber(TFieldType type)
{
    // Narrower than IsNumberCell: word, auto-increment and large integer fields go to the native
    // file as text, as do currency and BCD.
    return type == ftSmallint || type == ftInteger || type == ftFloat;
}

} // namespace

// ---- TXLSExport ----

TXLSExport::TXLSExport() : m_book(std::make_unique<TXlsWorkbook>())
{
    // The write methods address sheet 0 without a check, so it has to exist before the first cell.
    m_book->AddSheet(u"Sheet1");
}

TXLSExport::~TXLSExport() = default;

// Writes an empty file first, so a path that cannot be written fails here, before any row is read.
// The name is stored only after that succeeds, so a failed create leaves CloseStream with nothing
// to save.
void TXLSExport::CreateStream(const AnsiString& FileName)
{
    ReplaceFileContents(FileName, {});
    m_fileName = FileName;
}

// The cells stay in memory until this call saves the workbook. Without a preceding CreateStream it
// does nothing.
void TXLSExport::CloseStream()
{
    if (m_fileName.empty())
        return;
    const AnsiString name = m_fileName;
    // Cleared before saving, so a second call does nothing even when SaveToFile throws.
    m_fileName.clear();
    m_book->SaveToFile(name);
}

// An empty text leaves the cell blank, as the spreadsheet application keeps it: a zero-length string cell makes
// the file unreadable to some readers.
void TXLSExport::WriteText(Integer Row, Integer Col, const AnsiString& Text)
{
    if (Text.empty())
        return;
    m_book->Sheet(0).SetAnsiText(Row, Col, Text);
}

void TXLSExport::WriteNumber(Integer Row, Integer Col, double Value)
{
    m_book->Sheet(0).SetNumber(Row, Col, Value);
}

// ---- TdmSingle ----

TdmSingle::TdmSingle(TComponent* owner) : TdmBase(owner), m_keptValues(std::make_unique<TStringList>())
{
    // These assignments take over the dataset's events. The BeforeOpen and AfterScroll handlers
    // therefore call their TdmBase counterparts themselves, and dropping those calls would lose
    // the base behaviour.
    cdsMain->BeforeOpen = Method(this, &TdmSingle::cdsMainBeforeOpen);
    cdsMain->AfterScroll = Method(this, &TdmSingle::cdsMainAfterScroll);
    cdsMain->OnReconcileError = Method(this, &TdmSingle::cdsMainReconcileError);
    OLEExcel1 = TOLEExcel::Create(this);
    OLEExcel1->SetName("OLEExcel1");
    OLEExcel1->AutoCloseExcel = true;
    // The Excel export notices a failed start, cell or save only by catching an exception.
    OLEExcel1->ExceptRaise = true;
    OLEExcel1->ThousandSign = AnsiString(1, ',');
    OLEExcel1->UICodePage = "950";
}

TdmSingle::~TdmSingle() = default;

// A cast across to the interface, null when there is no owner or the owner does not implement it.
// Callers must test the result.
ISingleDataModuleOwner* TdmSingle::SingleOwner() const
{
    return dynamic_cast<ISingleDataModuleOwner*>(Owner());
}

AnsiString TdmSingle::LangText(const AnsiString& Key, const AnsiString& Default) const
{
    return OwnerLangText(this, kLangClass, Key, Default);
}

// ---- Defaults and kept values ----

void TdmSingle::SetDefaultValues()
{
    // The order sets the priority: a later step can overwrite what an earlier one put in the same
    // field. Kept values therefore yield to DefaultValues, and formula results from
    // LoadUDFDefaults come last.
    TdmBase::SetDefaultValues();
    RestoreKeptValues();
    ApplyDefaultValues();
    ISingleDataModuleOwner* single = SingleOwner();
    if (!single)
        return;
    single->ApplyDefaultTexts();
    LoadUDFDefaults(cdsMain, single->LoadUDFFormulas(Brokers ? Brokers->ProgramID : AnsiString(), "Z01", "N"));
}

// Asks for the value of each formula whose field exists in the dataset and puts it there. A
// formula that gives no value leaves its field unchanged, and one that fails does not stop the
// others.
void TdmSingle::LoadUDFDefaults(TDataSet* DataSet, const TUDFFields* UDFFields)
{
    if (!Brokers || !DataSet || !UDFFields)
        return;
    bool shown = false;
    // Reports only the first failure of a call, so a series of bad formulas shows one message
    // instead of one per field.
    auto fail = [&](const AnsiString& Label, const AnsiString& Reason) {
        if (shown)
            return;
        shown = true;
        ShowUDFFailure(*Brokers, DataModuleOwnerOf(this), Label, Reason);
    };
    for (Integer i = 0; i < UDFFields->Count(); ++i) {
        const TUDFField* formula = UDFFields->GetItem(i);
        TField* target = DataSet->FindField(formula->FieldName);
        if (!target)
            continue;
        AnsiString value;
        // Getting the value and assigning it are tried separately because they are reported
        // differently: a failed query passes on its own message, a refused assignment only the
        // field's label.
        try {
            if (QueryUDFValue(*Brokers, *formula, nullptr, value) != TUDFAnswer::Value)
                continue;
        } catch (const Exception& e) {
            fail(target->DisplayLabel(), e.Message());
            continue;
        }
        try {
            SetFieldText(target, value, true);
        } catch (const Exception&) {
            fail(target->DisplayLabel(), AnsiString());
        }
    }
}

// Derives KeyCount from the list and, when numbering is on and no field was chosen yet, takes the
// last key as the numbered one. "COMPANY,ORDNO" gives a count of 2 and ORDNO.
void TdmSingle::SetKeyFields(const AnsiString& Value)
{
    TdmBase::SetKeyFields(Value);
    const std::vector<AnsiString> names = SplitNames(KeyFields, ',');
    KeyCount = Integer(names.size());
    if (AutoNumber && AutoNumberField.empty() && !names.empty()) {
        AutoNumberField = names.back();
        // A required field refuses to post while blank, and an automatic number may not be there
        // yet at that point.
        if (TField* field = cdsMain->FindField(AutoNumberField))
            field->SetRequired(false);
    }
}

// Unlike SetKeyFields, a change here replaces an AutoNumberField that was already chosen: on picks
// the last key field, off leaves the name empty. Setting the current value again changes nothing.
void TdmSingle::SetAutoNumber(bool Value)
{
    if (AutoNumber == Value)
        return;
    AutoNumber = Value;
    AutoNumberField.clear();
    const std::vector<AnsiString> names = SplitNames(KeyFields, ',');
    if (!Value || names.empty())
        return;
    AutoNumberField = names.back();
    if (TField* field = cdsMain->FindField(AutoNumberField))
        field->SetRequired(false);
}

// DefaultValues is a two-dimensional array with field names in row 0 and their values in row 1. A
// column holding "QTY" and 5 sets QTY to 5. Another shape is ignored, and so are names the dataset
// does not have.
void TdmSingle::ApplyDefaultValues()
{
    if (!DefaultValues.IsArray() || VarArrayDimCount(DefaultValues) != 2)
        return;
    for (Integer i = VarArrayLowBound(DefaultValues, 2); i <= VarArrayHighBound(DefaultValues, 2); ++i) {
        const AnsiString name = VarToStr(DefaultValues.Get({0, i}));
        if (TField* field = cdsMain->FindField(name))
            field->SetValue(DefaultValues.Get({1, i}));
    }
}

// The names already in m_keptValues decide which fields are kept. ApplyDataSet calls this after a
// successful insert, and RestoreKeptValues puts the values into the next record.
void TdmSingle::KeepValues()
{
    StoreFieldValues(cdsMain, m_keptValues.get());
}

void TdmSingle::RestoreKeptValues()
{
    AutoNumber = false;
    RestoreFieldValues(cdsMain, m_keptValues.get());
}

// Keeps the names but replaces each value with one blank. RestoreFieldValues trims that blank away
// and so gives the field an empty text.
void TdmSingle::ClearKeptValues()
{
    for (Integer i = 0; i < m_keptValues->Count(); ++i)
        m_keptValues->SetStrings(i, m_keptValues->Names(i) + "= ");
}

void TdmSingle::StoreFieldValues(TDataSet* DataSet, TStringList* List)
{
    // Runs backwards because entries may be deleted on the way, which would shift the ones still
    // to be visited.
    for (Integer i = List->Count() - 1; i >= 0; --i) {
        // An entry may be a bare name or already hold "name=value". "DEPT" with the field value
        // A01 becomes "DEPT=A01 ", and the next call finds the name in front of the sign.
        const AnsiString name = List->Names(i).empty() ? Trim(List->Strings(i)) : List->Names(i);
        TField* field = DataSet->FindField(name);
        if (!field)
            continue;
        try {
            // A null field loses its entry, so restoring leaves that field alone instead of giving
            // it an empty text.
            if (field->IsNull()) {
                List->Delete(i);
                continue;
            }
            List->SetStrings(i, name + "=" + field->AsString() + " ");
        } catch (const Exception&) {
            List->Delete(i);
        }
    }
}

void TdmSingle::RestoreFieldValues(TDataSet* DataSet, TStringList* List)
{
    for (Integer i = 0; i < List->Count(); ++i) {
        TField* field = DataSet->FindField(List->Names(i));
        if (!field)
            continue;
        try {
            // The trim removes the blank that StoreFieldValues appends, and with it any outer
            // blanks of the value itself.
            SetFieldText(field, Trim(List->ValueFromIndex(i)), true);
        } catch (const Exception&) {
            // A kept value the new record refuses stays unset.
        }
    }
}

// ---- Keys ----

void TdmSingle::SaveKeyValues()
{
    // The smallest of three sizes bounds the loop, so neither list is read past its end: three
    // names, a KeyCount of 2 and four slots fill two values. A negative KeyCount counts as 0.
    const std::vector<AnsiString> names = SplitNames(KeyFields, ',');
    const size_t count = std::min({names.size(), size_t(std::max<Integer>(KeyCount, 0)), KeyValues.size()});
    for (size_t i = 0; i < count; ++i) {
        TField* field = cdsMain->FindField(names[i]);
        // Keys are saved as text whatever the field's type, and a key field the dataset lacks
        // saves an empty Variant.
        KeyValues[i] = field ? Variant(field->AsString()) : Variant();
    }
}

// Joins the key fields of the current record into an SQL condition. With MainTable ORD and keys
// ORDNO and LINE holding A1 and 2 it gives "ORD.ORDNO = 'A1' and ORD.LINE = 2". It returns false
// with an empty condition when the dataset is not browsing or no key field is found.
bool TdmSingle::GetKeyCondition(AnsiString& Condition)
{
    Condition.clear();
    if (cdsMain->State() != dsBrowse)
        return false;
    const IDataModuleOwner* owner = DataModuleOwnerOf(this);
    const ISingleDataModuleOwner* single = SingleOwner();
    // The form's edit state is separate from the dataset's: the form can still be inserting while
    // the dataset is back in browse state.
    const bool inserting = owner && owner->EditState() == esInsert;
    const AnsiString prefix = MainTable.empty() ? AnsiString() : MainTable + ".";
    for (const AnsiString& name : SplitNames(KeyFields, ',')) {
        TField* field = cdsMain->FindField(name);
        if (!field)
            continue;
        AnsiString value;
        // During an insert the automatic number is read from the owner's PendingNumber instead of
        // the field.
        if (inserting && AutoNumber && SameText(name, AutoNumberField))
            value = QuotedStr(single ? single->PendingNumber() : AnsiString());
        else if (field->DataType() == ftString || field->DataType() == ftWideString ||
                 field->DataType() == ftFixedChar)
            value = QuotedStr(field->AsString());
        else
            value = field->AsString();
        if (!Condition.empty())
            Condition += " and ";
        Condition += prefix + field->FieldName() + " = " + value;
    }
    return !Condition.empty();
}

// ---- Sorting ----

bool TdmSingle::IsAscending(TDataSet* DataSet)
{
    // An index given by field names is ascending by nature, while a named one is ascending unless
    // its definition says descending. No index at all counts as not ascending, which makes
    // StepTitleSort begin with ascending order.
    auto* cds = dynamic_cast<TCustomClientDataSet*>(DataSet);
    if (!cds)
        return false;
    if (!cds->IndexFieldNames().empty())
        return true;
    if (cds->IndexName().empty())
        return false;
    const Integer at = cds->IndexDefs()->IndexOf(cds->IndexName());
    return at < 0 || !cds->IndexDefs()->Items(at)->Options.Contains(ixDescending);
}

// Moves the sort one step and returns true when it set a new order. The first call for a field
// sorts ascending, the second descending, the third ascending again. An empty or unknown name goes
// back to DefaultFields if a field sort was active. Current is the caller's memory of the sorted
// field, so it must live between calls.
bool TdmSingle::StepTitleSort(TCustomClientDataSet* DataSet, const AnsiString& FieldName, TField*& Current,
                              const AnsiString& DefaultFields)
{
    TField* field = FieldName.empty() ? nullptr : DataSet->FindField(FieldName);
    if (field && !IsSortable(field))
        return false;
    if (!field) {
        if (!Current)
            return false;
        Current = nullptr;
        DataSet->SetIndexName("");
        DataSet->SetIndexFieldNames(DefaultFields);
        return true;
    }
    const IDataModuleOwner* owner = DataModuleOwnerOf(this);
    // A field sort is refused while the form is editing or inserting. The return to the default
    // order above is not bound by this.
    if (owner && owner->EditState() != esBrowse)
        return false;
    if (field != Current || !IsAscending(DataSet)) {
        Current = field;
        DataSet->SetIndexName("");
        DataSet->SetIndexFieldNames(field->FieldName());
        return true;
    }
    const AnsiString name = field->FieldName();
    TIndexDefs* defs = DataSet->IndexDefs();
    const Integer at = defs->IndexOf(name);
    // The descending index bears the field's name, so later rounds find it again instead of adding
    // a second one. Its fields and options are set anew because a found definition may have been
    // made differently.
    TIndexDef* def = at < 0 ? defs->Add(name, name, TIndexOptions{ixDescending}) : defs->Items(at);
    def->Fields = name;
    def->DescFields = name;
    def->Options = TIndexOptions{ixDescending};
    // A client dataset uses either index field names or a named index, so one is cleared before
    // the other is set.
    DataSet->SetIndexFieldNames("");
    DataSet->SetIndexName(name);
    return true;
}

void TdmSingle::SortByField(const AnsiString& FieldName)
{
    const ISingleDataModuleOwner* single = SingleOwner();
    if ((single && !single->SortEnabled()) || !cdsMain->Active())
        return;
    // The count is compared across the sort. Only when it changed is the cursor moved one on and
    // one back.
    const Integer before = cdsMain->RecordCount();
    if (!StepTitleSort(cdsMain, FieldName, SortField, DefaultIndexFields))
        return;
    if (cdsMain->RecordCount() == before)
        return;
    try {
        TDataSourceEvents saved;
        // The data source's events are put back on both ways out, after the two moves and when one
        // of them throws. The error itself is logged and goes no further.
        DisableDataSourceEvents(dsMain, saved);
        try {
            cdsMain->Next();
            cdsMain->Prior();
        } catch (...) {
            RestoreDataSourceEvents(dsMain, saved);
            throw;
        }
        RestoreDataSourceEvents(dsMain, saved);
    } catch (const Exception& e) {
        WriteAlertLog(Brokers ? Brokers->ProgramID : AnsiString(), "Single-763:" + e.Message(), "D");
    }
}

// ---- Selection column ----

void TdmSingle::SetMultiSelectVisible(bool Visible)
{
    // The wish is stored as well as applied, because the field may not exist yet and
    // CreateMultiSelectedField reads it on creation.
    MultiSelectVisible = Visible;
    if (TField* field = cdsMain->FindField(MultiSelectedName))
        field->SetVisible(Visible);
}

// Adds the selection column in code, once; a later open finds it and returns. It must run while
// the dataset is closed, since fields cannot be added to an open one.
void TdmSingle::CreateMultiSelectedField()
{
    if (cdsMain->FindField(MultiSelectedName))
        return;
    auto* field = TStringField::Create(cdsMain);
    field->SetFieldName(MultiSelectedName);
    field->SetSize(1);
    // An internally calculated field needs no column in the server's data. What it shows comes
    // from MultiSelectedGetText.
    field->SetFieldKind(fkInternalCalc);
    field->SetReadOnly(true);
    field->SetVisible(MultiSelectVisible);
    const ISingleDataModuleOwner* single = SingleOwner();
    // Without an owner the code page is taken as 936, which gives the Chinese label.
    const AnsiString codePage = single ? single->UICodePage() : AnsiString("936");
    field->SetDisplayLabel(codePage == "950" || codePage == "936" ? "选定" : "Selected");
    field->OnGetText = Method(this, &TdmSingle::MultiSelectedGetText);
    field->SetDataSet(cdsMain);
    field->SetIndex(0);
    if (TwwDBGrid* grid = single ? single->HeadGrid() : nullptr)
        grid->SetControlType(MultiSelectedName, "CheckBox", "Y;N");
}

// The text comes from the grid's own selection and not from the field's value. 'Y' and 'N' must
// match the "Y;N" pair given to the check box column.
void TdmSingle::MultiSelectedGetText(TField*, AnsiString& Text, bool)
{
    const ISingleDataModuleOwner* single = SingleOwner();
    TwwDBGrid* grid = single ? single->HeadGrid() : nullptr;
    Text = AnsiString(1, grid && grid->IsSelected() ? 'Y' : 'N');
}

// ---- Events ----

void TdmSingle::cdsMainBeforeOpen(TDataSet* DataSet)
{
    TdmBase::cdsMainBeforeOpen(DataSet);
    CreateMultiSelectedField();
    MultiSelectedField = cdsMain->FindField(MultiSelectedName);
    const ISingleDataModuleOwner* single = SingleOwner();
    // A new set of rows starts without the selection made on the previous one.
    if (TwwDBGrid* grid = single ? single->HeadGrid() : nullptr)
        grid->UnselectAll();
}

void TdmSingle::cdsMainAfterScroll(TDataSet* DataSet)
{
    const ISingleDataModuleOwner* single = SingleOwner();
    // The colour record is not followed while the owner has a start key text.
    if (!single || single->StartKeyText().empty())
        SyncColorRecord();
    TdmBase::cdsMainAfterScroll(DataSet);
}

// Shows the server's message to the user and writes only the context and the previous error to the
// log. The action argument is not touched, so the dataset goes on with the one it passed in.
void TdmSingle::cdsMainReconcileError(TCustomClientDataSet*, EReconcileError* E, TUpdateKind, TReconcileAction&)
{
    if (!E)
        return;
    const AnsiString message = VarToStr(ConvertForUI(Variant(E->Message())));
    Application->MessageBox(message, Application->Title(), MB_OK | MB_ICONERROR);
    const AnsiString failed = LangText("sFailedSave", "保存失败");
    const AnsiString program = Brokers ? Brokers->ProgramID : AnsiString();
    try {
        WriteAlertLog(program, "Single" + failed + "Context :" + E->Context, "D");
        WriteAlertLog(program, "Single" + failed + "PreviousError :" + IntToStr(E->PreviousError), "D");
    } catch (const Exception&) {
        // A log that cannot be written does not stop the reconciling.
    }
}

// Adds a second check to the base rights: when the server setting is present, the first dataset
// nested in cdsMain, other than cdsBody1, must also pass CheckBaseLimited. Without the setting or
// such a dataset the base answer stands.
bool TdmSingle::CheckModifyRights()
{
    if (!TdmBase::CheckModifyRights())
        return false;
    if (!Brokers || Brokers->ServerSettings()->Values("H11_KEY").empty())
        return true;
    TDataSet* nested = nullptr;
    for (Integer i = 0; i < ComponentCount() && !nested; ++i) {
        auto* cds = dynamic_cast<TClientDataSet*>(Components(i));
        if (cds && cds->DataSetField() && cds->DataSetField()->DataSet() == cdsMain && cds->Name() != "cdsBody1")
            nested = cds;
    }
    if (!nested)
        return true;
    AnsiString denied;
    if (CheckBaseLimited(nested, "H11", denied))
        return true;
    // The refusal is either the word "ALL", which gets a general message, or a list of keys parted
    // by ';', which is shown one per line.
    if (denied == "ALL") {
        Brokers->ShowMsg("E", "200570", {AnsiString()}, 936, true, 2);
    } else {
        AnsiString keys = denied;
        for (size_t at; (at = keys.find(';')) != AnsiString::npos;)
            keys.replace(at, 1, "\r\n");
        Brokers->ShowMsg("E", "200571", {"\r\n\r\n" + keys}, 936, true, 2);
    }
    return false;
}

// Values are kept for the next record only when an insert succeeded. The colour data is refreshed
// whatever the result: requeried after an insert, otherwise reopened with the last conditions.
bool TdmSingle::ApplyDataSet(TDataSet* DataSet)
{
    const bool result = TdmBase::ApplyDataSet(DataSet);
    const IDataModuleOwner* owner = DataModuleOwnerOf(this);
    const bool inserting = owner && owner->EditState() == esInsert;
    if (result && inserting)
        KeepValues();
    ISingleDataModuleOwner* single = SingleOwner();
    if (single && single->IsColorManage() && cdsMainColor->Active()) {
        if (inserting)
            single->RequeryColorData();
        else
            single->OpenColorData(single->LastWhereText(), single->LastOrderText());
        SyncColorRecord();
    }
    return result;
}

// Finds the colour row with the current record's key and has the owner apply it.
void TdmSingle::SyncColorRecord()
{
    ISingleDataModuleOwner* single = SingleOwner();
    if (!single || !single->IsColorManage())
        return;
    try {
        // Both datasets load in packets. When the colour side has fewer rows than cdsMain, one
        // more packet is fetched so that Locate has a better chance of finding the row.
        if (cdsMainColor->Active() && cdsMainColor->RecordCount() < cdsMain->RecordCount())
            cdsMainColor->GetNextPacket();
        // Runs before the lookup, so a record without a colour row does not keep the colours of
        // the one before it.
        single->RestoreColors();
        if (!cdsMainColor->Active())
            return;
        // Locate expects field names parted by semicolons, so "A,B" becomes "A;B".
        AnsiString keys = KeyFields;
        for (char& c : keys) {
            if (c == ',')
                c = ';';
        }
        // The raw key texts: Locate compares values, so quoting them would find nothing with a quote inside.
        if (cdsMainColor->Locate(keys, single->KeyValueArray()))
            single->ApplyColors(cdsMainColor);
    } catch (const Exception&) {
        // Colours are decoration: a failure leaves the controls as they are.
    }
}

// ---- Number formats and display texts ----

Integer TdmSingle::GetFieldDecimals(const AnsiString& FieldName, Integer Default, const AnsiString& DataSetName)
{
    // Each list has the form "cdsMain:QTY,PRICE;cdsBody1:AMT". Looking up PRICE for cdsMain
    // returns the decimals of the first kind that lists it. Lower kinds win when a field appears
    // twice, and Default is returned when none has it.
    for (Integer kind = 0; kind <= 10; ++kind) {
        const AnsiString list = GetDecimalFieldList(kind);
        if (list.empty())
            continue;
        for (const AnsiString& group : SplitNames(list, ';')) {
            const auto colon = group.find(':');
            const AnsiString owner = colon == AnsiString::npos ? AnsiString() : Trim(group.substr(0, colon));
            // An entry without a dataset prefix has an empty owner, so it matches only when the
            // caller gives no dataset name.
            if (!DataSetName.empty() && !SameText(owner, DataSetName))
                continue;
            const AnsiString fields = colon == AnsiString::npos ? group : group.substr(colon + 1);
            for (const AnsiString& name : SplitNames(fields, ',')) {
                if (SameText(name, FieldName))
                    return GetKindDecimals(kind);
            }
        }
    }
    return Default;
}

void TdmSingle::GetComboDisplayText(TDataSet* DataSet, const AnsiString& FieldName, const AnsiString& Value,
                                    AnsiString& Text)
{
    // Turns a stored code into the caption of the combo box bound to the field. Combo items read
    // "caption, tab, code", so with an item of Open, tab, 1 the value 1 yields Open. The value
    // itself remains when there is no combo box or no matching item.
    Text = Value;
    auto* cds = dynamic_cast<TwwClientDataSet*>(DataSet);
    if (!cds || !Owner())
        return;
    AnsiString controlType;
    AnsiString parameters;
    if (!cds->GetControlType(FieldName, controlType, parameters) || !SameText(controlType, "CustomEdit"))
        return;
    TComponent* control = Owner()->FindComponent(Trim(parameters));
    // The class must be exactly TwwDBComboBox; a control of a derived class is passed over.
    if (!control || control->ClassType() != TwwDBComboBox::StaticClass())
        return;
    const TStrings* items = static_cast<TwwDBComboBox*>(control)->Items();
    for (Integer i = 0; i < items->Count(); ++i) {
        const AnsiString item = items->Strings(i);
        const auto tab = item.find('\t');
        // An item without a tab is both code and caption.
        const AnsiString stored = tab == AnsiString::npos ? item : item.substr(tab + 1);
        if (stored == Value) {
            Text = tab == AnsiString::npos ? item : item.substr(0, tab);
            return;
        }
    }
}

void TdmSingle::ApplyLocalCurrencyFormats()
{
    for (const TCurrencyDigitType type : {cdtPrice, cdtMoney, cdtUnitCost, cdtCostsAmount}) {
        const AnsiString list = GetCurrencyFieldList(nullptr, type);
        if (list.empty() || !Brokers)
            continue;
        const Integer decimals = GetCurrencyDecimals(Brokers->GetSysInfoValue("SYS003"), type);
        // A negative number of decimals leaves the fields' formats as they are.
        if (decimals >= 0)
            ApplyDecimalFormat(list, decimals, true);
    }
}

// A client dataset counts only the rows loaded so far, so the exports call this before they trust
// RecordCount. It ends on the first record, where their row loops start.
void TdmSingle::FetchAllRecords(TDataSet* DataSet)
{
    if (auto* cds = dynamic_cast<TCustomClientDataSet*>(DataSet)) {
        while (cds->GetNextPacket() > 0) {
        }
    }
    DataSet->First();
}

// ---- Exports ----

AnsiString TdmSingle::ExportFolder() const
{
    const ISingleDataModuleOwner* single = SingleOwner();
    const AnsiString user = Brokers ? Brokers->UserID : AnsiString();
    // No separator is added after the root path, so the path must bring its own. Without an owner
    // the folder is relative to the current directory.
    return (single ? single->ClientRootPath() : AnsiString()) + "c_data\\" + user;
}

AnsiString TdmSingle::ExportFileName(const AnsiString& Folder, TDateTime Stamp) const
{
    const AnsiString program = Brokers ? Brokers->ProgramID : AnsiString();
    // In this format "nn" stands for minutes, since "mm" means the month. The stamp is exact only
    // to the second, which is why NewExportFileName exists.
    return Folder + "\\" + program + "_" + FormatDateTime("yyyymmddhhnnss", Stamp) + ".xls";
}

// Two exports within one second would get the same name, so a taken name is followed by the same
// one with "_2", then "_3", until a free one is found.
AnsiString TdmSingle::NewExportFileName(const AnsiString& Folder, TDateTime Stamp) const
{
    const AnsiString name = ExportFileName(Folder, Stamp);
    if (!FileExists(name))
        return name;
    const AnsiString stem = ChangeFileExt(name, "");
    const AnsiString extension = ExtractFileExt(name);
    for (Integer suffix = 2;; ++suffix) {
        const AnsiString candidate = stem + "_" + IntToStr(suffix) + extension;
        if (!FileExists(candidate))
            return candidate;
    }
}

// Creates the folder when it is missing and tells the user if that fails, so callers need no
// message of their own. Literal selects the fixed text instead of the one looked up for the user's
// language; the other export helpers use it the same way.
bool TdmSingle::PrepareExportFolder(AnsiString& Folder, bool Literal)
{
    Folder = ExportFolder();
    if (DirectoryExists(Folder) || ForceDirectories(Folder))
        return true;
    const AnsiString text = Literal ? VarToStr(ConvertForUI(Variant("创建目录：" + Folder + " 失败!")))
                                    : Format(LangText("sCreateDirError", "创建目录%s失败!"), {Folder});
    Application->MessageBox(text, Application->Title(), MB_OK | MB_ICONWARNING);
    return false;
}

// ---- Shared export pieces ----

TdmSingle::TExportWalk::TExportWalk(TDataSet* DataSet, bool QuietScroll)
    : m_dataSet(DataSet), m_mark(DataSet->GetBookmark()), m_quiet(QuietScroll)
{
    // The bookmark was taken in the initialiser list, before the walk can move the cursor. From
    // here the bound controls stay still until the destructor enables them.
    m_dataSet->DisableControls();
    if (!m_quiet)
        return;
    m_beforeScroll = m_dataSet->BeforeScroll;
    m_afterScroll = m_dataSet->AfterScroll;
    m_dataSet->BeforeScroll = nullptr;
    m_dataSet->AfterScroll = nullptr;
}

// The scroll handlers return before the cursor does, so they run for the record the user was on.
// The controls are enabled last and so show only the final position.
TdmSingle::TExportWalk::~TExportWalk()
{
    if (m_quiet) {
        m_dataSet->BeforeScroll = m_beforeScroll;
        m_dataSet->AfterScroll = m_afterScroll;
    }
    try {
        if (m_dataSet->BookmarkValid(m_mark))
            m_dataSet->GotoBookmark(m_mark);
    } catch (const Exception&) {
        // A position that cannot be restored leaves the cursor where the walk ended.
    }
    m_dataSet->EnableControls();
}

// Opens the progress display for as long as the object lives, so it also closes when the export
// throws. A null owner turns every call into nothing.
TdmSingle::TExportProgress::TExportProgress(ISingleDataModuleOwner* Owner, const AnsiString& Text, Integer Max)
    : m_owner(Owner)
{
    if (m_owner)
        m_owner->ShowProgress(Text, Max);
}

TdmSingle::TExportProgress::~TExportProgress()
{
    if (m_owner)
        m_owner->CloseProgress();
}

void TdmSingle::TExportProgress::SetMax(Integer Max) const
{
    if (m_owner)
        m_owner->SetProgressMax(Max);
}

void TdmSingle::TExportProgress::Step() const
{
    if (m_owner)
        m_owner->StepProgress();
}

// Keeps the dataset's field order. The exports use positions in this vector as columns, so
// headings and cells line up.
std::vector<TField*> TdmSingle::VisibleFields(TDataSet* DataSet)
{
    std::vector<TField*> fields;
    for (Integer i = 0; i < DataSet->Fields()->Count(); ++i) {
        if (DataSet->Fields()->Fields(i)->Visible())
            fields.push_back(DataSet->Fields()->Fields(i));
    }
    return fields;
}

// The cast is needed because GetComboDisplayText is not const. A field without a matching combo
// item gives its plain display text.
AnsiString TdmSingle::CellText(TField* Field) const
{
    AnsiString text;
    const_cast<TdmSingle*>(this)->GetComboDisplayText(Field->DataSet(), Field->FieldName(), Field->DisplayText(),
                                                      text);
    return text;
}

// Tells the user about the failure itself and only returns false.
bool TdmSingle::CreateNativeFile(TXLSExport& Filter, const AnsiString& FileName)
{
    try {
        Filter.CreateStream(FileName);
        return true;
    } catch (const Exception&) {
        Application->MessageBox("create file: " + FileName + "  failed!", Application->Title(), MB_OK);
        return false;
    }
}

void TdmSingle::WriteNativeCell(TXLSExport& Filter, Integer Row, Integer Col, TField* Field)
{
    const TFieldType type = Field->DataType();
    if (IsNativeNumber(type)) {
        // A null number leaves the cell blank, since AsFloat would turn it into a zero.
        if (!Field->IsNull())
            Filter.WriteNumber(Row, Col, Field->AsFloat());
        return;
    }
    if (type == ftBoolean)
        Filter.WriteText(Row, Col, Field->AsBoolean() ? "Y" : "N");
    else
        Filter.WriteText(Row, Col, CellText(Field));
}

// Saves the file whether or not the rows succeed, so a failed export still leaves the rows written
// before the error. That error is then passed on to the caller.
void TdmSingle::WriteNativeRows(TXLSExport& Filter, const std::function<void()>& Rows)
{
    try {
        Rows();
    } catch (...) {
        Filter.StorePage();
        try {
            Filter.CloseStream();
        } catch (const Exception&) {
            // The rows' failure is the one the caller hears of.
        }
        throw;
    }
    // On the normal way a failed save is not caught and reaches the caller.
    Filter.StorePage();
    Filter.CloseStream();
}

// Call it after the file is closed, because a yes opens it in the program registered for its type.
void TdmSingle::OfferNativeFile(const AnsiString& FileName)
{
    const AnsiString question =
        VarToStr(ConvertForUI(Variant("转出文档: \r" + FileName + "\r\r" + "是否打开文档?")));
    if (Application->MessageBox(question, Application->Title(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const ISingleDataModuleOwner* single = SingleOwner();
    ShellExecute(single ? single->WindowHandle() : 0, "OPEN", FileName, "", "", SW_SHOWNORMAL);
}

// Excel stays hidden while it is filled. SaveExcelBook later either shows it or disconnects.
bool TdmSingle::OpenExcelBook(bool Literal)
{
    try {
        OLEExcel1->Connect(true);
        OLEExcel1->SetVisible(false);
        OLEExcel1->NewWorkbook();
        OLEExcel1->SetSheetName(Brokers ? Brokers->ProgramID : AnsiString());
        return true;
    } catch (const Exception&) {
        const AnsiString text = Literal ? VarToStr(ConvertForUI(Variant("创建新的 EXCEL 文件")))
                                        : LangText("sFailedCreateExcell", "创建新的 EXCEL 文件");
        Application->MessageBox(text, Application->Title(), MB_OK | MB_ICONWARNING);
        return false;
    }
}

void TdmSingle::WriteExcelCell(TOLEExcel* Excel, Integer Row, Integer Col, TField* Field, bool Typed,
                               bool WithDecimals)
{
    // Strings and booleans are written the same way in both modes. Beyond those, untyped mode
    // writes only numbers, as displayed, while typed mode chooses a form by field type.
    const TFieldType type = Field->DataType();
    switch (type) {
    case ftString: case ftWideString:
        Excel->WriteText(Row, Col, CellText(Field), true, nullptr);
        return;
    case ftBoolean:
        Excel->WriteText(Row, Col, Field->AsBoolean() ? "Y" : "N", true, nullptr);
        return;
    case ftFixedChar:
        Excel->WriteText(Row, Col, Field->DisplayText(), true, nullptr);
        return;
    default:
        break;
    }
    if (!Typed) {
        if (IsNumberCell(type) || type == ftCurrency || type == ftBCD)
            Excel->WriteText(Row, Col, Field->DisplayText(), true, nullptr);
        return;
    }
    if (Field->IsNull())
        return;
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
        Excel->WriteInteger(Row, Col, Field->AsInteger(), true);
        return;
    case ftLargeint:
        // Goes through a double because an Integer cannot hold the whole range of a large integer.
        Excel->WriteFloat(Row, Col, Field->AsFloat(), false, nullptr);
        return;
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: {
        // Percent fields are written as shown, so the cell keeps the percent form instead of the
        // bare fraction.
        if (Field->EditMask() == PercentFieldEditMask()) {
            Excel->WriteText(Row, Col, Field->DisplayText(), true, nullptr);
            return;
        }
        if (!WithDecimals) {
            Excel->WriteText(Row, Col, Field->AsString(), true, nullptr);
            return;
        }
        // A field in no decimal list gets 7. A listed 2 sets Decimals to 2 and asks for the
        // format; a negative result sets it to 0 and writes the number without one.
        const Integer decimals = GetFieldDecimals(Field->FieldName(), 7, Field->DataSet()->Name());
        Excel->Decimals = Word(std::max<Integer>(decimals, 0));
        Excel->WriteFloat(Row, Col, Field->AsFloat(), decimals >= 0, nullptr);
        return;
    }
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        Excel->WriteText(Row, Col, Field->DisplayText(), true, nullptr);
        return;
    case ftMemo: case ftFmtMemo: case ftOraClob:
        // The memo's text itself: its display text is only the "(MEMO)" marker.
        Excel->WriteText(Row, Col, Field->AsString(), true, nullptr);
        return;
    default:
        return;
    }
}

// Makes a failed cell stand out in the sheet: index 3 is red in Excel's default palette. An
// exception from here ends the row loop in ExportThroughExcel.
void TdmSingle::MarkExcelCellFailed(TOLEExcel* Excel, Integer Row, Integer Col)
{
    const Variant cell = Excel->Cell(Row, Col);
    OlePut(OleGet(cell, "Font"), "ColorIndex", 3);
    OlePut(cell, "Value", "Error!");
}

void TdmSingle::SaveExcelBook(bool Literal)
{
    AnsiString folder;
    if (!PrepareExportFolder(folder, Literal))
        return;
    // The name is picked at saving time, so it carries the moment the export finished. It is also
    // a free one, so SaveAs does not meet an existing file.
    const AnsiString fileName = NewExportFileName(folder, Now());
    try {
        OLEExcel1->SaveAs(fileName);
    } catch (const Exception&) {
        const AnsiString text = Literal ? VarToStr(ConvertForUI(Variant("保存为---->  " + fileName + " 失败!")))
                                        : Format(LangText("sSaveAsError", "保存为----> %s 失败!"), {fileName});
        Application->MessageBox(text, Application->Title(), MB_OK | MB_ICONWARNING);
        return;
    }
    const AnsiString question =
        Literal ? VarToStr(ConvertForUI(Variant("转出文档: \r" + fileName + "\r\r" + "是否打开文档?")))
                : Format(LangText("sOpenDoc", "转出文档: \r%s\r\r是否打开文档?"), {fileName});
    // Yes hands the open workbook to the user in Excel itself; no drops the connection.
    if (Application->MessageBox(question, Application->Title(), MB_YESNO | MB_ICONQUESTION) == IDYES)
        OLEExcel1->SetVisible(true);
    else
        OLEExcel1->Connect(false);
}

// ---- Exports of one dataset ----

bool TdmSingle::ExportToXLSFile(TDataSet* DataSet)
{
    // Having nothing to export counts as success. So does a folder that cannot be made, which the
    // user was already told about; only a file that cannot be created returns false.
    if (!DataSet || !DataSet->Active() || DataSet->IsEmpty())
        return true;
    AnsiString folder;
    if (!PrepareExportFolder(folder, true))
        return true;
    const AnsiString fileName = NewExportFileName(folder, Now());
    TXLSExport filter;
    if (!CreateNativeFile(filter, fileName))
        return false;
    {
        // The braces end the walk and the progress display before the question appears, so the
        // form is back to normal while the user decides.
        const TExportWalk walk(DataSet);
        const TExportProgress progress(SingleOwner(), kProgressText, DataSet->RecordCount());
        FetchAllRecords(DataSet);
        // The display opened with the count of the rows loaded at that time; after the fetch the
        // full count is known.
        progress.SetMax(DataSet->RecordCount());
        const std::vector<TField*> fields = VisibleFields(DataSet);
        WriteNativeRows(filter, [&] {
            for (size_t c = 0; c < fields.size(); ++c)
                filter.WriteText(0, Integer(c), fields[c]->DisplayLabel());
            // Native rows and columns count from 0, with the labels in row 0 and the data from row
            // 1. The Excel route counts from 1, so its data starts in row 2.
            for (Integer row = 1; !DataSet->Eof(); DataSet->Next(), ++row) {
                progress.Step();
                for (size_t c = 0; c < fields.size(); ++c)
                    WriteNativeCell(filter, row, Integer(c), fields[c]);
            }
        });
    }
    OfferNativeFile(fileName);
    return true;
}

bool TdmSingle::ExportToExcel(TDataSet* DataSet, bool WithDecimals)
{
    return ExportThroughExcel(DataSet, true, WithDecimals);
}

// Untyped export also switches the messages to their fixed texts, since ExportThroughExcel passes
// !Typed as the literal flag.
bool TdmSingle::ExportToExcelText(TDataSet* DataSet)
{
    return ExportThroughExcel(DataSet, false, false);
}

// Common path of both Excel exports. It returns false only when the walk broke off; an Excel that
// could not be started was already reported and returns true.
bool TdmSingle::ExportThroughExcel(TDataSet* DataSet, bool Typed, bool WithDecimals)
{
    if (!DataSet || !DataSet->Active() || DataSet->IsEmpty())
        return true;
    if (!OpenExcelBook(!Typed))
        return true;
    bool result = true;
    {
        const TExportWalk walk(DataSet);
        const TExportProgress progress(SingleOwner(), Typed ? LangText("sConvertStat", kProgressText) : kProgressText,
                                       DataSet->RecordCount());
        try {
            FetchAllRecords(DataSet);
            progress.SetMax(DataSet->RecordCount());
            const std::vector<TField*> fields = VisibleFields(DataSet);
            for (size_t c = 0; c < fields.size(); ++c)
                OLEExcel1->WriteText(1, Integer(c) + 1, fields[c]->DisplayLabel(), true, nullptr);
            for (Integer row = 2; !DataSet->Eof(); DataSet->Next(), ++row) {
                progress.Step();
                for (size_t c = 0; c < fields.size(); ++c) {
                    // Each cell has its own catch, so one bad value is marked in the sheet and the
                    // remaining cells are still written.
                    try {
                        WriteExcelCell(OLEExcel1, row, Integer(c) + 1, fields[c], Typed, WithDecimals);
                    } catch (const Exception&) {
                        MarkExcelCellFailed(OLEExcel1, row, Integer(c) + 1);
                    }
                }
            }
        } catch (const Exception&) {
            // An error outside a single cell ends the walk, but the book is still saved below with
            // the rows written so far.
            result = false;
        }
    }
    // Runs after the walk has ended, so the cursor and controls are restored before the save
    // messages appear.
    SaveExcelBook(!Typed);
    return result;
}
