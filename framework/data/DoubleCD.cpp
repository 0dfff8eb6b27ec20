/*
 * Keeps the lines of a document in step with their header, from opening through editing to saving
 * and export. The constructor creates the line datasets and wires their events, and OpenDataSets
 * then reads the line key list, nests cdsBody1 in the header and opens it, which also clones the
 * second cursor. A new line is filled by InitBodyRecord with keys, number and defaults, and
 * posting or deleting a line can put the header into edit. While the header is still being
 * inserted its lines carry placeholder keys, so UpdateDetailKeys has to run before the save.
 * KeyFields and DetailKeyFields are paired by position throughout, so the order of both lists
 * matters.
 */
#include "framework/data/DoubleCD.h"

#include "foundation/libLogs.h"
#include "foundation/libProps.h"
#include "framework/data/KnlDouble.h"
#include "framework/host/Brokers.h"
#include "framework/query/OleExcel.h"
#include "platform/com/ComObj.h"
#include "platform/dbgrids/wwDBGrid.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WinUser.h"

#include <algorithm>
#include <exception>

namespace {

// Texts are looked up under this fixed name, so a derived module shares the texts of this level.
const char* const kLangClass = "TdmDouble";
const char* const kExportProgressText = "查询结果转 Excel 文件进度";

// Comma items, trimmed; empty items kept so that positions of two lists stay paired.
std::vector<AnsiString> CommaItems(const AnsiString& list)
{
    std::vector<AnsiString> items;
    // A blank list has to give no items at all; the loop below would give one empty item for it.
    if (Trim(list).empty())
        return items;
    size_t start = 0;
    // The test is <= so that a trailing comma still yields its empty item: "A," has size 2, the
    // second pass starts at 2 and adds an empty text, then start becomes 3 and the loop ends.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(',', start), list.size());
        items.push_back(Trim(list.substr(start, end - start)));
        start = end + 1;
    }
    return items;
}

// An item of a key list is a field name, perhaps followed by a blank and more text.
AnsiString FirstWord(const AnsiString& item)
{
    const AnsiString trimmed = Trim(item);
    // Without a blank find gives npos and substr keeps the whole item; "ITEM DESC" becomes "ITEM".
    return trimmed.substr(0, trimmed.find(' '));
}

// Empty items stay as empty names, so index i means the same position in the header list and in
// the line list.
std::vector<AnsiString> KeyNames(const AnsiString& list)
{
    std::vector<AnsiString> names = CommaItems(list);
    for (AnsiString& name : names)
        name = FirstWord(name);
    return names;
}

// Decides which key fields can hold the placeholder text; a numeric or date key could not take it.
bool IsTextField(const TField* field)
{
    const TFieldType type = field->DataType();
    return type == ftString || type == ftFixedChar || type == ftWideString;
}

bool IsEditing(const TDataSet* dataSet)
{
    return dataSet->State() == dsEdit || dataSet->State() == dsInsert;
}

void EnsureEditing(TDataSet* dataSet)
{
    // Only a browsing dataset is switched; a record already being inserted or edited keeps its
    // state and its values.
    if (dataSet->State() == dsBrowse)
        dataSet->Edit();
}

AnsiString CountText(Integer recNo, Integer count)
{
    // An empty dataset or a cursor without a record number shows "0/0"; record 3 of 12 shows
    // "3/12".
    if (recNo <= 0 || count <= 0)
        return "0/0";
    return IntToStr(recNo) + "/" + IntToStr(count);
}

AnsiString DeniedList(const AnsiString& denied)
{
    AnsiString keys = Trim(denied);
    // Each pass searches from the start again; this ends because the inserted line break holds no
    // semicolon. "A;B" comes out as A and B on two lines, below a blank line.
    for (size_t at; (at = keys.find(';')) != AnsiString::npos;)
        keys.replace(at, 1, "\r\n");
    return "\r\n\r\n" + keys;
}

} // namespace

TdmDouble::TdmDouble(TComponent* owner) : TdmSingle(owner)
{
    // An event holds one handler, so cdsMainAfterScroll and cdsMainNewRecord call the lower
    // level's version themselves.
    cdsMain->AfterPost = Method(this, &TdmDouble::cdsMainAfterPost);
    cdsMain->AfterScroll = Method(this, &TdmDouble::cdsMainAfterScroll);
    cdsMain->OnNewRecord = Method(this, &TdmDouble::cdsMainNewRecord);

    cdsBody1 = TwwClientDataSet::Create(this);
    cdsBody1->SetName("cdsBody1");
    cdsBody1->ValidateWithMask = true;
    cdsBody1->AfterOpen = Method(this, &TdmDouble::cdsBody1AfterOpen);
    cdsBody1->AfterEdit = Method(this, &TdmDouble::cdsBody1AfterEdit);
    cdsBody1->BeforePost = Method(this, &TdmDouble::cdsBody1BeforePost);
    cdsBody1->AfterPost = Method(this, &TdmDouble::cdsBody1AfterPost);
    cdsBody1->AfterDelete = Method(this, &TdmDouble::cdsBody1AfterDelete);
    cdsBody1->AfterScroll = Method(this, &TdmDouble::cdsBody1AfterScroll);
    cdsBody1->OnNewRecord = Method(this, &TdmDouble::cdsBody1NewRecord);
    cdsBody1->OnReconcileError = Method(this, &TdmDouble::cdsBody1ReconcileError);

    dsBody1 = TwwDataSource::Create(this);
    dsBody1->SetName("dsBody1");
    dsBody1->SetDataSet(cdsBody1);
    // A data source reports both record moves and field changes here, so the key text in the
    // status bar follows either.
    dsBody1->OnDataChange = Method(this, &TdmDouble::dsBody1DataChange);

    cdsBodyColor = TwwClientDataSet::Create(this);
    cdsBodyColor->SetName("cdsBodyColor");
    dsBodyColor = TwwDataSource::Create(this);
    dsBodyColor->SetName("dsBodyColor");
    dsBodyColor->SetDataSet(cdsBodyColor);

    // Created here rather than on OnCreate, so that a program replacing that handler still has its clone.
    BodyClone = TwwClientDataSet::Create(this);
    BodyClone->SetName("BodyClone");

    OnCreate = Method(this, &TdmDouble::DataModuleCreate);
    OnDestroy = Method(this, &TdmDouble::DataModuleDestroy);
}

TdmDouble::~TdmDouble() = default;

// Gives null when the module has no owner or its owner does not implement the interface; callers
// have to test the result before using it.
IDoubleDataModuleOwner* TdmDouble::DoubleOwner() const
{
    return dynamic_cast<IDoubleDataModuleOwner*>(Owner());
}

AnsiString TdmDouble::LangText(const AnsiString& Key, const AnsiString& Default) const
{
    return OwnerLangText(this, kLangClass, Key, Default);
}

// ---- Creation ----

void TdmDouble::DataModuleCreate(TObject* Sender)
{
    AutoEditHeader = true;
    // With no key list set yet this only switches the numbering on; the field itself is found when
    // SetDetailKeyFields receives the list.
    SetBodyAutoSeq(true);
    // A client dataset is ordered either by a named index or by a field list, so one setting is
    // enough. The prefix records which kind it was, and RestoreBodyIndex cuts it off again.
    if (!cdsBody1->IndexName().empty())
        BodyIndexSetting = "IndexName=" + cdsBody1->IndexName();
    else if (!cdsBody1->IndexFieldNames().empty())
        BodyIndexSetting = "IndexFieldNames=" + cdsBody1->IndexFieldNames();
    TdmSingle::DataModuleCreate(Sender);
}

void TdmDouble::DataModuleDestroy(TObject* Sender)
{
    // The lower level runs first, while the clone still exists. Afterwards the pointer is cleared,
    // because the methods that use the clone test it for null.
    TdmSingle::DataModuleDestroy(Sender);
    if (BodyClone) {
        BodyClone->Free();
        BodyClone = nullptr;
    }
}

// ---- Key lists ----

void TdmDouble::SetDetailKeyFields(const AnsiString& Value)
{
    if (DetailKeyFields != Value)
        DetailKeyFields = Value;
    // A sequence field that is already set is kept; otherwise the last key name is taken, so
    // "TYPE,NO,SEQ" gives "SEQ".
    if (!BodyAutoSeq || !BodySeqField.empty())
        return;
    const std::vector<AnsiString> names = KeyNames(DetailKeyFields);
    if (!names.empty())
        BodySeqField = names.back();
}

void TdmDouble::SetBodyAutoSeq(bool Value)
{
    if (BodyAutoSeq == Value)
        return;
    // Past this point the value really changes: switching off clears the sequence field, switching
    // on takes it from the current key list. Setting the same value again leaves BodySeqField as
    // it is.
    BodyAutoSeq = Value;
    BodySeqField.clear();
    const std::vector<AnsiString> names = KeyNames(DetailKeyFields);
    if (Value && !names.empty())
        BodySeqField = names.back();
}

// Copies the current header's keys into the current line, pairing the lists by position up to the
// shorter one. With "A,B" and "X,Y,SEQ", A goes to X and B to Y, while SEQ keeps the line's own
// number.
void TdmDouble::CopyHeaderKeys()
{
    const std::vector<AnsiString> heads = KeyNames(KeyFields);
    const std::vector<AnsiString> details = KeyNames(DetailKeyFields);
    for (size_t i = 0; i < heads.size() && i < details.size(); ++i) {
        TField* head = cdsMain->FindField(heads[i]);
        TField* detail = cdsBody1->FindField(details[i]);
        // A name without a field drops only its own pair; the other positions still match.
        if (!head || !detail)
            continue;
        // Called just before a write, so a line with no key pair to fill is not put into edit for
        // nothing.
        EnsureEditing(cdsBody1);
        detail->SetValue(head->Value());
    }
}

void TdmDouble::FillKeyPlaceholders()
{
    const std::vector<AnsiString> details = KeyNames(DetailKeyFields);
    // The bound i + 1 leaves out the last key, which is the line's own sequence: of "X,Y,SEQ" only
    // X and Y are filled. The line must already be in insert or edit state, as it is when a new
    // record is initialised.
    for (size_t i = 0; i + 1 < details.size(); ++i) {
        TField* field = cdsBody1->FindField(details[i]);
        if (!field || !IsTextField(field))
            continue;
        const AnsiString placeholder(KeyPlaceholder);
        // The placeholder is cut to the width of the field, so a key of size 4 gets "~~~~"; a
        // field that reports no size takes the full text.
        field->SetAsString(field->Size() > 0 ? placeholder.substr(0, size_t(field->Size())) : placeholder);
    }
}

void TdmDouble::UpdateDetailKeys()
{
    if (!cdsBody1->Active() || cdsBody1->IsEmpty())
        return;
    // Both settings are read before the walk, since assigning one kind of order clears the other.
    const AnsiString keptFields = cdsBody1->IndexFieldNames();
    const AnsiString keptName = cdsBody1->IndexName();
    std::exception_ptr failure;
    Integer failedRow = 0;
    {
        // The two guards last until the end of this inner block, so controls and events are back
        // on before an error is raised below.
        const TDataSetControlsOff controls(cdsBody1);
        const TDataSourceEventsOff events(dsBody1);
        try {
            // The row version is not rewritten by the walk, so the rows cannot move under it; without one the
            // stored order is just as stable.
            cdsBody1->SetIndexFieldNames(cdsBody1->FindField("FLAG") ? AnsiString("FLAG") : AnsiString());
            // Each row is visited once: a failing row ends the walk instead of being tried again.
            const Integer rows = cdsBody1->RecordCount();
            cdsBody1->First();
            for (Integer row = 1; row <= rows && !cdsBody1->Eof(); ++row) {
                try {
                    cdsBody1->Edit();
                    CopyHeaderKeys();
                    cdsBody1->Post();
                } catch (...) {
                    // The exception is kept instead of being passed on, because the original order
                    // must be restored first.
                    failure = std::current_exception();
                    failedRow = row;
                    // Takes the row out of edit state and drops its half-written keys before the
                    // order is changed back.
                    cdsBody1->Cancel();
                    break;
                }
                cdsBody1->Next();
            }
        } catch (...) {
            // The first failure is the one reported. If it arose outside the edit of a row,
            // failedRow is still 0.
            if (!failure)
                failure = std::current_exception();
        }
        // Restoring the order has its own try, so it is attempted after a failed walk too, and its
        // own error counts only when nothing failed earlier.
        try {
            if (!keptName.empty())
                cdsBody1->SetIndexName(keptName);
            else
                cdsBody1->SetIndexFieldNames(keptFields);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (!failure)
        return;
    // A line left with placeholder keys would be saved as an orphan: the save must not go on.
    AnsiString reason;
    // The stored exception is raised again only to read its text. One that is neither of the two
    // types passes on to the caller unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        reason = e.Message();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    throw Exception(Format("单身第 %d 笔写入单头键值失败: %s", {failedRow, reason}));
}

void TdmDouble::CopyMappedFields()
{
    for (const AnsiString& item : CommaItems(HeaderDetailMap)) {
        // For "CUST->CUST_NO" the arrow is at 4: the header name is the text before it and the
        // line's name starts at 6, behind the two arrow characters. Items without an arrow are
        // skipped.
        const size_t arrow = item.find("->");
        if (item.empty() || arrow == AnsiString::npos)
            continue;
        TField* head = cdsMain->FieldByName(Trim(item.substr(0, arrow)));
        TField* detail = cdsBody1->FieldByName(Trim(item.substr(arrow + 2)));
        const AnsiString text = head->AsString();
        // Equal texts are not written, so the line is not put into edit and no field change is
        // raised for them.
        if (text == detail->AsString())
            continue;
        EnsureEditing(cdsBody1);
        SetFieldText(detail, text, true);
    }
}

bool TdmDouble::IsBodyDuplicate(TField* Field, const AnsiString& KeyFields)
{
    // Without a clone there is nothing to compare with, and the answer is false, meaning no
    // duplicate.
    return BodyClone && IsDuplicateKey(BodyClone, Field, KeyFields);
}

bool TdmDouble::SyncBodyClone()
{
    return BodyClone && TryCloneCursor(cdsBody1, BodyClone);
}

// Extends the header's automatic number field to the pair "line field,header field". With header
// keys "TYPE,NO", line keys "D_TYPE,D_NO,SEQ" and "NO" from the lower level, the position is 1 and
// the result "D_NO,NO". If no line key matches, the part before the comma is empty; if the header
// has no such field, so is the whole name.
void TdmDouble::GetAutoNumberField(AnsiString& Name)
{
    AnsiString head;
    TdmSingle::GetAutoNumberField(head);
    Name.clear();
    if (head.empty())
        return;
    const std::vector<AnsiString> heads = KeyNames(KeyFields);
    const std::vector<AnsiString> details = KeyNames(DetailKeyFields);
    const auto at = std::find_if(heads.begin(), heads.end(), [&head](const AnsiString& n) { return SameText(n, head); });
    const size_t p = size_t(at - heads.begin());
    Name = (at != heads.end() && p < details.size() ? details[p] : AnsiString()) + "," + head;
}

// ---- Sorting and order ----

void TdmDouble::SortBodyByField(const AnsiString& FieldName)
{
    const IDoubleDataModuleOwner* owner = DoubleOwner();
    if ((owner && !owner->IsBodySortEnabled()) || !cdsBody1->Active())
        return;
    // Sorting alone cannot change the number of lines. A different count afterwards shows that
    // cdsBody1 no longer holds the same set, and the nesting is then rebuilt.
    const Integer before = cdsBody1->RecordCount();
    if (!StepTitleSort(cdsBody1, FieldName, BodySortField, DefaultBodyIndexFields))
        return;
    if (cdsBody1->RecordCount() != before)
        RebuildNestedDetail();
}

void TdmDouble::RebuildNestedDetail()
{
    try {
        // The event guards sit outside the inner block: the controls come back on first, while
        // data source events stay off until the key text has been written once.
        const TDataSourceEventsOff mainEvents(dsMain);
        const TDataSourceEventsOff bodyEvents(dsBody1);
        {
            const TDataSetControlsOff mainControls(cdsMain);
            const TDataSetControlsOff bodyControls(cdsBody1);
            // Moving the header away and back makes the nested lines load again. On record 5 of 5
            // the way is 4 and back to 5, on record 2 of 5 it is 3 and back to 2, so the user
            // stays on the same header.
            if (cdsMain->Eof() || cdsMain->RecNo() >= cdsMain->RecordCount()) {
                cdsMain->Prior();
                cdsMain->Next();
            } else {
                cdsMain->Next();
                cdsMain->Prior();
            }
        }
        if (IDoubleDataModuleOwner* owner = DoubleOwner())
            owner->ShowKeyInStatusBar();
    } catch (const Exception& e) {
        const IDoubleDataModuleOwner* owner = DoubleOwner();
        const AnsiString program = owner && !owner->DocumentProgramID().empty() ? owner->DocumentProgramID()
                                   : Brokers                                    ? Brokers->ProgramID
                                                                                : AnsiString();
        // A failure here is only logged; it does not reach the title click that asked for the
        // sort.
        WriteAlertLog(program, "DoubleCD-1025:" + e.Message(), "D");
    }
}

bool TdmDouble::RestoreBodyIndex()
{
    if (BodyIndexSetting.starts_with("IndexName=")) {
        cdsBody1->SetIndexName(BodyIndexSetting.substr(10));
    } else if (BodyIndexSetting.starts_with("IndexFieldNames=")) {
        cdsBody1->SetIndexFieldNames(BodyIndexSetting.substr(16));
    } else {
        // With no recorded order, the lines are sorted by the first line key beyond the header's
        // keys. Two header keys and "X,Y,SEQ" give k = 2 and so "SEQ"; X and Y are equal in all
        // lines of one header and would not order them.
        const std::vector<AnsiString> details = KeyNames(DetailKeyFields);
        const size_t k = KeyNames(KeyFields).size();
        cdsBody1->SetIndexName("");
        cdsBody1->SetIndexFieldNames(k < details.size() ? details[k] : AnsiString());
    }
    // Forgets the column of the last title sort, which no longer describes the order.
    BodySortField = nullptr;
    return true;
}

// ---- New lines ----

void TdmDouble::GetNextBodySeq(TDataSet* DataSet, const AnsiString& FieldName, AnsiString& No)
{
    GetNextSeqNo(DataSet, FieldName, No);
}

void TdmDouble::InitBodyFlags(Integer Count, const std::vector<AnsiString>&, std::vector<Byte>& Flags)
{
    // One zeroed flag for each index from 0 to Count: 3 gives four flags. A negative Count gives
    // an empty list instead of a huge size.
    Flags.assign(size_t(std::max(Count + 1, 0)), 0);
}

// Fills a line that has just been inserted. The order matters: keys, number and mapped header
// values are written first, and CopyFromLastRow then fills only what is still null, so it cannot
// replace them.
void TdmDouble::InitBodyRecord()
{
    // A header being inserted has no keys yet: UpdateDetailKeys copies them in at save time.
    if (cdsMain->State() == dsInsert)
        FillKeyPlaceholders();
    else
        CopyHeaderKeys();

    // The clone may not be open yet, and numbering and copying from the last line both need it.
    if (BodyClone && !BodyClone->Active())
        SyncBodyClone();
    // The number is sought on the clone, because moving cdsBody1 itself would leave the line that
    // is being inserted.
    if (!BodySeqField.empty() && BodyClone && BodyClone->Active()) {
        AnsiString no;
        GetNextBodySeq(BodyClone, BodySeqField, no);
        // An empty number leaves the field untouched, so an override of GetNextBodySeq can decline
        // to number the line.
        if (!no.empty())
            SetFieldText(cdsBody1->FindField(BodySeqField), no, true);
    }
    CopyMappedFields();
    CopyFromLastRow();

    IDoubleDataModuleOwner* owner = DoubleOwner();
    if (owner)
        owner->ApplyGridDefaultTexts(owner->BodyGrid());
    if (ISingleDataModuleOwner* single = SingleOwner()) {
        const AnsiString program = owner && !owner->DocumentProgramID().empty() ? owner->DocumentProgramID()
                                   : Brokers                                    ? Brokers->ProgramID
                                                                                : AnsiString();
        LoadUDFDefaults(cdsBody1, single->LoadUDFFormulas(program, "Z01D", "ALL"));
    }
}

void TdmDouble::CopyFromLastRow()
{
    const IDoubleDataModuleOwner* owner = DoubleOwner();
    if (!owner || !BodyClone || !BodyClone->Active())
        return;
    // Moves only the clone; the visible cursor stays on the new line.
    BodyClone->Last();
    if (BodyClone->IsEmpty())
        return;
    for (const AnsiString& name : CommaItems(owner->BodyCopyFieldList())) {
        TField* field = name.empty() ? nullptr : cdsBody1->FindField(name);
        TField* source = field ? BodyClone->FindField(name) : nullptr;
        // Only null fields are filled, so a value set by an earlier step wins over the last
        // line's.
        if (field && source && field->IsNull())
            SetFieldText(field, source->AsString(), true);
    }
}

void TdmDouble::MarkMasterModified()
{
    // A header being inserted or edited already counts as changed and is left alone.
    if (cdsMain->State() == dsBrowse)
        cdsMain->Edit();
}

// ---- Opening and rights ----

bool TdmDouble::OpenDataSets()
{
    // The header has to be open first, because the nested dataset fields looked up below belong to
    // it.
    if (!TdmSingle::OpenDataSets())
        return false;
    // Has to be set before lines are added, since keys, placeholders and numbering are all derived
    // from it. Without Brokers the list is empty and those steps find nothing to fill.
    SetDetailKeyFields(Brokers ? Brokers->ServerSettings()->Values("D11_KEY") : AnsiString());
    // The program's resource names the nested field; a module without one takes the header's "qryBody".
    if (!cdsBody1->DataSetField())
        if (auto* nested = dynamic_cast<TDataSetField*>(cdsMain->FindField("qryBody")))
            cdsBody1->SetDataSetField(nested);
    // Opening fires cdsBody1AfterOpen, which points the clone at the newly opened lines.
    cdsBody1->Open();
    try {
        if (auto* color = dynamic_cast<TDataSetField*>(cdsMainColor->FindField("qryBodyColor"))) {
            cdsBodyColor->SetDataSetField(color);
            cdsBodyColor->Open();
        }
    } catch (const std::exception&) {
        // The lines show without their colours.
    }
    LabelSystemFields(cdsBody1);
    return cdsBody1->Active();
}

void TdmDouble::ShowManagerFields(bool Show)
{
    TdmSingle::ShowManagerFields(Show);
    SetSystemFieldsVisible(cdsBody1, Show);
}

// "ALL" selects the message without a list; anything else is taken as a list separated by
// semicolons and shown one entry to a line. Without Brokers nothing is shown, but the callers
// still refuse.
void TdmDouble::ShowDeniedMessage(const AnsiString& AllCode, const AnsiString& ListCode,
                                  const AnsiString& Denied) const
{
    if (!Brokers)
        return;
    if (Denied == "ALL")
        Brokers->ShowMsg("E", AllCode, {AnsiString()}, 936, true, 2);
    else
        Brokers->ShowMsg("E", ListCode, {DeniedList(Denied)}, 936, true, 2);
}

// Checks header, lines and sub-lines in that order and stops at the first refusal, so the user
// gets one message and not three.
bool TdmDouble::CheckModifyRights()
{
    if (!TdmSingle::CheckModifyRights())
        return false;
    AnsiString denied;
    if (!CheckBaseLimited(cdsBody1, "D11", denied)) {
        ShowDeniedMessage("200572", "200573", denied);
        return false;
    }
    // Without a configured key list for a third level there are no sub-lines to check, and the
    // rights found so far are enough.
    if (!Brokers || Brokers->ServerSettings()->Values("F11_KEY").empty())
        return true;
    return CheckSubDetailRights();
}

// Finds the sub-line dataset by its nesting, not by its name: the first component of this module
// whose dataset field belongs to cdsBody1. Null means that the document has no third level.
TCustomClientDataSet* TdmDouble::FindSubDetail() const
{
    for (Integer i = 0; i < ComponentCount(); ++i) {
        auto* cds = dynamic_cast<TCustomClientDataSet*>(Components(i));
        if (cds && cds->DataSetField() && cds->DataSetField()->DataSet() == cdsBody1)
            return cds;
    }
    return nullptr;
}

bool TdmDouble::CheckSubDetailRights()
{
    TCustomClientDataSet* sub = FindSubDetail();
    if (!sub || !cdsBody1->Active())
        return true;
    const TDataSetControlsOff controls(cdsBody1);
    // The walk below moves the visible cursor, so the user's line is remembered here and restored
    // before any message appears.
    const TBookmark mark = cdsBody1->GetBookmark();
    bool result = true;
    AnsiString denied;
    // The nested set holds only the sub-lines of the current line, so each line has to be visited
    // to check them all.
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        if (!CheckBaseLimited(sub, "F11", denied)) {
            result = false;
            break;
        }
    }
    if (cdsBody1->BookmarkValid(mark))
        cdsBody1->GotoBookmark(mark);
    if (!result)
        ShowDeniedMessage("200574", "200575", denied);
    return result;
}

// ---- Master-detail exports ----

std::vector<TField*> TdmDouble::ExportKeyFields(TDataSet* Header) const
{
    const std::vector<AnsiString> keys = KeyNames(KeyFields);
    std::vector<TField*> fields;
    for (Integer i = 0; i < Header->Fields()->Count(); ++i) {
        TField* field = Header->Fields()->Fields(i);
        // Whole names: a field whose name only lies inside a key name is no key column.
        if (std::any_of(keys.begin(), keys.end(),
                        [field](const AnsiString& key) { return SameText(key, field->FieldName()); }))
            fields.push_back(field);
    }
    return fields;
}

Integer TdmDouble::CountExportRows(TDataSet* Header, TDataSet* Detail) const
{
    Integer total = 0;
    // The line count belongs to the current header, so the headers are walked and their counts
    // added: headers with 2, 0 and 5 lines give 7.
    for (Header->First(); !Header->Eof(); Header->Next())
        total += Detail->RecordCount();
    Header->First();
    // Together with the label row, 65535 lines fill the 65536 rows of an .xls sheet. The user is
    // only warned; the returned total is not cut, and WalkExportRows keeps the limit.
    if (total > MaxExportRows) {
        const AnsiString limit = IntToStr(MaxExportRows);
        const AnsiString text = "记录数超出" + limit + "条(共：" + IntToStr(total) + "条),系统将只输出前" + limit +
                                "条记录！";
        Application->MessageBox(VarToStr(ConvertForUI(Variant(text))), Application->Title(),
                                MB_OK | MB_ICONWARNING);
    }
    return total;
}

void TdmDouble::WalkExportRows(TDataSet* Header, TDataSet* Detail, const TExportProgress& Progress,
                               const std::function<void(Integer)>& Row)
{
    // Counts across all headers, and both loops test it, so the limit holds for the whole export
    // and not for each header. A header without lines produces no row.
    Integer written = 0;
    for (Header->First(); !Header->Eof() && written < MaxExportRows; Header->Next()) {
        for (Detail->First(); !Detail->Eof() && written < MaxExportRows; Detail->Next()) {
            Progress.Step();
            Row(++written);
        }
    }
}

void TdmDouble::WriteMasterDetailCell(TOLEExcel* Excel, Integer Row, Integer Col, TField* Field, bool WithDecimals)
{
    const TFieldType type = Field->DataType();
    const bool number = type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd;
    // The general cell writer takes everything except plain numbers without decimals. Percent
    // fields go to it as well, as their mask needs its handling, and so do integers, which are not
    // in the list above.
    if (WithDecimals || !number || Field->EditMask() == PercentFieldEditMask()) {
        WriteExcelCell(Excel, Row, Col, Field, true, WithDecimals);
        return;
    }
    // Without decimals a number keeps the general format and shows as the user sees it.
    const Variant cell = Excel->Cell(Row, Col);
    // The format is set before the value, so the text is read under the general format and not
    // under an earlier one.
    OlePut(cell, "NumberFormatLocal", "G/通用格式");
    OlePut(cell, "Value", Field->DisplayText());
}

bool TdmDouble::ExportMasterDetailToExcel(TDataSet* Header, TDataSet* Detail, bool WithDecimals, TComponent*)
{
    // Nothing to export counts as success, and so does a workbook that was not opened; false is
    // left for an error during the writing.
    if (!Header || !Header->Active() || Header->IsEmpty() || !Detail || !Detail->Active())
        return true;
    if (!OpenExcelBook(false))
        return true;
    bool result = true;
    {
        // The lines' position is given back after the header's, which brings its lines back first. The walk
        // is the export's own: the form hears of no record change on the way.
        const TExportWalk detailWalk(Detail, true);
        const TExportWalk headerWalk(Header, true);
        const TExportProgress progress(SingleOwner(), TdmSingle::LangText("sConvertStat", kExportProgressText),
                                       Header->RecordCount());
        try {
            // Headers not fetched yet would be missing from both the count and the walk, so all
            // are loaded first.
            FetchAllRecords(Header);
            progress.SetMax(CountExportRows(Header, Detail));
            // The columns are fixed once, header keys first and then the visible line fields;
            // labels and cells use the same list, so they stay aligned.
            std::vector<TField*> fields = ExportKeyFields(Header);
            for (TField* field : VisibleFields(Detail))
                fields.push_back(field);
            for (size_t c = 0; c < fields.size(); ++c)
                OLEExcel1->WriteText(1, Integer(c) + 1, fields[c]->DisplayLabel(), true, nullptr);
            WalkExportRows(Header, Detail, progress, [&](Integer line) {
                const Integer row = line + 1;
                for (size_t c = 0; c < fields.size(); ++c) {
                    // Caught for each cell, so one value that cannot be written marks its own cell
                    // and the rest of the export goes on.
                    try {
                        WriteMasterDetailCell(OLEExcel1, row, Integer(c) + 1, fields[c], WithDecimals);
                    } catch (const Exception&) {
                        MarkExcelCellFailed(OLEExcel1, row, Integer(c) + 1);
                    }
                }
            });
        } catch (const Exception&) {
            result = false;
        }
    }
    // Runs after a failed walk too, so the rows written up to then are kept although the result is
    // false.
    SaveExcelBook(false);
    return result;
}

bool TdmDouble::ExportMasterDetailToXLS(TDataSet* Header, TDataSet* Detail, bool, TComponent*)
{
    if (!Header || !Header->Active() || Header->IsEmpty() || !Detail || !Detail->Active())
        return true;
    AnsiString folder;
    if (!PrepareExportFolder(folder, true))
        return true;
    const AnsiString fileName = NewExportFileName(folder, Now());
    TXLSExport filter;
    if (!CreateNativeFile(filter, fileName))
        return false;
    {
        // Declared in the same order as in the other export: the guards end in reverse, header
        // first, because restoring the header reloads its lines.
        const TExportWalk detailWalk(Detail, true);
        const TExportWalk headerWalk(Header, true);
        const TExportProgress progress(SingleOwner(), kExportProgressText, Header->RecordCount());
        WriteNativeRows(filter, [&] {
            FetchAllRecords(Header);
            // The walk takes at most MaxExportRows steps, so the bar gets the same bound: 70000
            // lines give a maximum of 65535.
            progress.SetMax(std::min(CountExportRows(Header, Detail), MaxExportRows));
            const std::vector<TField*> keys = ExportKeyFields(Header);
            const std::vector<TField*> lines = VisibleFields(Detail);
            Integer col = 0;
            for (const std::vector<TField*>* fields : {&keys, &lines}) {
                for (TField* field : *fields)
                    filter.WriteText(0, col++, field->DisplayLabel());
            }
            // Rows of the native file count from 0 and the labels take row 0, so the line number
            // serves as the row without a shift.
            WalkExportRows(Header, Detail, progress, [&](Integer row) {
                Integer c = 0;
                // Keys are written as text, so a code such as 0012 keeps its leading zeros.
                for (TField* field : keys)
                    filter.WriteText(row, c++, field->AsString());
                for (TField* field : lines)
                    WriteNativeCell(filter, row, c++, field);
            });
        });
    }
    // The file is offered after the block has ended, when both cursors are back on the user's
    // records.
    OfferNativeFile(fileName);
    return true;
}

// ---- Status bar ----

void TdmDouble::ShowBodyCount()
{
    IDoubleDataModuleOwner* owner = DoubleOwner();
    if (!owner)
        return;
    owner->SetStatusPanelText(2, LangText("sBodyRecCount", "单身笔数"));
    // A closed dataset is not asked for its counts; it shows as "0/0".
    const Integer count = cdsBody1->Active() ? cdsBody1->RecordCount() : 0;
    const Integer recNo = cdsBody1->Active() ? cdsBody1->RecNo() : 0;
    owner->SetStatusPanelText(3, VarToStr(ConvertForUI(Variant(CountText(recNo, count)))));
}

// ---- Handlers ----

void TdmDouble::cdsMainNewRecord(TDataSet* DataSet)
{
    TdmBase::cdsMainNewRecord(DataSet);
}

void TdmDouble::cdsMainAfterPost(TDataSet*)
{
    if (IDoubleDataModuleOwner* owner = DoubleOwner())
        owner->ApplyPendingBodyFormulas();
}

void TdmDouble::cdsMainAfterScroll(TDataSet* DataSet)
{
    TdmSingle::cdsMainAfterScroll(DataSet);
    IDoubleDataModuleOwner* owner = DoubleOwner();
    if (!owner)
        return;
    // Header and line counts share panels 2 and 3. The browse page shows the header's count,
    // otherwise visible body pages show the lines'; cdsBody1AfterScroll keeps to the same rule.
    if (owner->IsHeadBrowsePageActive()) {
        owner->SetStatusPanelText(2, LangText("sHeadRecCount", "单头笔数"));
        const Integer recNo = cdsMain->Active() ? cdsMain->RecNo() : 0;
        owner->SetStatusPanelText(3, VarToStr(ConvertForUI(Variant(CountText(recNo, TotalCount)))));
    } else if (owner->IsBodyPagesVisible()) {
        ShowBodyCount();
    }
}

void TdmDouble::cdsBody1AfterOpen(TDataSet*)
{
    SyncBodyClone();
}

void TdmDouble::cdsBody1NewRecord(TDataSet* DataSet)
{
    // A line can only be added while its header is being edited or inserted; otherwise the new
    // record is dropped before anything is written to it.
    if (!IsEditing(cdsMain)) {
        DataSet->Cancel();
        return;
    }
    SetSystemFields(DataSet);
    InitBodyRecord();
    // Comes after InitBodyRecord, because CopyFromLastRow skips fields that already hold a value.
    FillNullFields(DataSet);
    const IDoubleDataModuleOwner* owner = DoubleOwner();
    // Puts the cursor on the first column that is not fixed. FixedCols includes the indicator
    // column, which the selected index does not count: 3 fixed columns with an indicator give
    // index 2.
    if (TwwDBGrid* grid = owner ? owner->BodyGrid() : nullptr)
        grid->SetSelectedIndex(std::max(0, grid->FixedCols() - grid->IndicatorOffset()));
}

void TdmDouble::cdsBody1AfterEdit(TDataSet* DataSet)
{
    SetSystemFields(DataSet);
}

// Required fields are checked first, then BeforeBodyPost may still change the line, and
// RejectBodyPost judges the result. Abort stops the post without a message of its own, so a hook
// that rejects has to tell the user why.
void TdmDouble::cdsBody1BeforePost(TDataSet*)
{
    IBaseDataModuleOwner* owner = BaseOwner();
    if (owner && !owner->CheckRequired(cdsBody1))
        Abort();
    BeforeBodyPost();
    if (RejectBodyPost())
        Abort();
}

void TdmDouble::cdsBody1AfterPost(TDataSet*)
{
    // A program that clears AutoEditHeader can post lines without the header going into edit.
    if (AutoEditHeader)
        MarkMasterModified();
}

void TdmDouble::cdsBody1AfterDelete(TDataSet*)
{
    if (AutoEditHeader)
        MarkMasterModified();
}

void TdmDouble::cdsBody1AfterScroll(TDataSet*)
{
    // While the header's browse page is active the panels belong to the header count, and moving
    // through the lines must not overwrite it.
    const IDoubleDataModuleOwner* owner = DoubleOwner();
    if (owner && owner->IsBodyPagesVisible() && !owner->IsHeadBrowsePageActive())
        ShowBodyCount();
}

void TdmDouble::dsBody1DataChange(TObject*, TField*)
{
    if (IDoubleDataModuleOwner* owner = DoubleOwner())
        owner->ShowKeyInStatusBar();
}

// Only shows and logs the refusal. The action is not touched, so the choice made before the call
// decides what happens to the line.
void TdmDouble::cdsBody1ReconcileError(TCustomClientDataSet*, EReconcileError* E, TUpdateKind, TReconcileAction&)
{
    if (!E)
        return;
    const IDataModuleOwner* form = DataModuleOwnerOf(this);
    const AnsiString caption =
        form ? form->GetLangText(kLangClass, "sSaveError", "保存错误", false) : AnsiString("保存错误");
    const IDoubleDataModuleOwner* owner = DoubleOwner();
    MessageBox(owner ? owner->FormWindowHandle() : 0, E->Message(), caption, MB_OK | MB_ICONERROR);
    try {
        WriteAlertLog("保存失败", "Context :" + E->Context, "D");
        WriteAlertLog("保存失败", "PreviousError :" + IntToStr(E->PreviousError), "D");
    } catch (...) {
        // A log that cannot be written does not stop the reconciling.
    }
}

// Registers the handlers under the names by which they can be looked up at run time; when a method
// is renamed, its text here and any resource that uses it must change too.
PUBLISHED(TdmDouble, TdmSingle)
{
    method("DataModuleCreate", &TdmDouble::DataModuleCreate);
    method("DataModuleDestroy", &TdmDouble::DataModuleDestroy);
    method("cdsMainNewRecord", &TdmDouble::cdsMainNewRecord);
    method("cdsMainAfterPost", &TdmDouble::cdsMainAfterPost);
    method("cdsMainAfterScroll", &TdmDouble::cdsMainAfterScroll);
    method("cdsBody1AfterOpen", &TdmDouble::cdsBody1AfterOpen);
    method("cdsBody1NewRecord", &TdmDouble::cdsBody1NewRecord);
    method("cdsBody1AfterEdit", &TdmDouble::cdsBody1AfterEdit);
    method("cdsBody1BeforePost", &TdmDouble::cdsBody1BeforePost);
    method("cdsBody1AfterPost", &TdmDouble::cdsBody1AfterPost);
    method("cdsBody1AfterDelete", &TdmDouble::cdsBody1AfterDelete);
    method("cdsBody1AfterScroll", &TdmDouble::cdsBody1AfterScroll);
    method("dsBody1DataChange", &TdmDouble::dsBody1DataChange);
    method("cdsBody1ReconcileError", &TdmDouble::cdsBody1ReconcileError);
}
