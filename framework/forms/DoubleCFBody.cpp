// The body grid's extras: title sorting and key titles, cell colours from the body's colour rules, the body's
// user-defined fields (labels, in-grid editors, look-ups, formulas) and the detail table's field look-ups.
#include "framework/forms/DoubleCF.h"

#include "controls/FDBGrid.h"
#include "foundation/libProps.h"
#include "foundation/libStrs.h"
#include "framework/data/libUDF.h"
#include "framework/host/Brokers.h"
#include "framework/host/MT_Doc.h"
#include "framework/query/libColormanage.h"
#include "platform/data/DB.h"
#include "platform/data/wwClient.h"
#include "platform/data/wwDatSrc.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/dbctrls/wwdbdlg.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// The editor the grid's control-type lines give a field ("FIELD;CustomEdit;NAME"), among the form's components.
TWinControl* GridEditorOf(const TwwDBGrid* Grid, const TComponent* Form, const TField* Field)
{
    // Null comes back for a missing field, a column without a control-type line, a type other than
    // "CustomEdit", or a name the form does not own. Callers cast the result to the editor class
    // they need, so null simply means "not mine".
    AnsiString type;
    AnsiString name;
    if (!Field || !Grid->GetControlType(Field->FieldName(), type, name) || !SameText(Trim(type), "CustomEdit"))
        return nullptr;
    return dynamic_cast<TWinControl*>(Form->FindComponent(Trim(name)));
}

bool Editing(const TDataSet* DataSet)
{
    // A null data set counts as not editing, so callers need no check of their own.
    return DataSet && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

// Whether Name is one of the items of a list where every item is followed by ";".
bool InNameList(const AnsiString& List, const AnsiString& Name)
{
    // Whole items are compared, so looking for "UDF1" does not hit "UDF10;". The ";" after the
    // last item can leave an empty item, which is skipped.
    for (const AnsiString& item : SplitTrimmed(List, ';'))
        if (!item.empty() && SameText(item, Name))
            return true;
    return false;
}

constexpr Integer kDefaultButtonOK = 2;

AnsiString BodyEditorName(const AnsiString& FieldName)
{
    // "UDF01" gives "cboUDF01G_UDF". The same name is used for the component, for the grid's
    // control-type line and for the test whether the editor exists, so all three must come from
    // here.
    return "cbo" + FieldName + "G_UDF";
}

} // namespace

// ---- Title sorting and key titles ----

void TfrmDouble::gdBody1TitleButtonClick(TObject*, const AnsiString& FieldName)
{
    if (TdmDouble* dm = DoubleModule())
        dm->SortBodyByField(FieldName);
}

void TfrmDouble::gdBody1CalcTitleImage(TObject*, TField* Field, Integer& ImageIndex)
{
    const TdmDouble* dm = DoubleModule();
    if (!dm || !Field || Field != dm->BodySortField)
        return;
    // Image 0 marks ascending and 1 descending. Columns other than the sorted one leave above with
    // the index the grid passed in.
    ImageIndex = TdmSingle::IsAscending(dm->cdsBody1) ? 0 : 1;
}

void TfrmDouble::gdBody1CalcTitleAttributes(TObject*, const AnsiString& FieldName, TFont*, TBrush* Brush,
                                            TAlignment&)
{
    const TdmDouble* dm = DoubleModule();
    if (!dm || !Brush)
        return;
    for (const AnsiString& key : KeyFieldNames(dm->DetailKeyFields))
        if (SameText(key, FieldName))
            Brush->SetColor(KeyFieldColor);
}

// ---- Colours ----

TColorComponents* TfrmDouble::BodyColorComponents() const
{
    return m_bodyColorComponents.get();
}

void TfrmDouble::CreateColorComponents(const AnsiString& Text)
{
    TfrmSingle::CreateColorComponents(Text);
    // The old set is freed before the new one is built. With the assignment alone the new set
    // would be created first, and both would exist under the form for a moment.
    m_bodyColorComponents.reset();
    m_bodyColorComponents = TColorComponents::CreateFromXML(this, Text, "body");
}

void TfrmDouble::ColorDataOpened()
{
    TfrmSingle::ColorDataOpened();
    TdmDouble* dm = DoubleModule();
    if (!dm || !IsColorManage())
        return;
    // The line colours travel inside the header colour data as a nested data set field. Without
    // that field the method leaves cdsBodyColor as it is, and the cell painting checks that it is
    // active.
    auto* nested = dynamic_cast<TDataSetField*>(dm->cdsMainColor->FindField("qryBodyColor"));
    if (!nested)
        return;
    try {
        // The data set is closed first, so that it is bound to the nested field and opened afresh
        // on the newly opened header colours.
        dm->cdsBodyColor->Close();
        dm->cdsBodyColor->SetDataSetField(nested);
        dm->cdsBodyColor->Open();
    } catch (const Exception&) {
        // The lines show without their colours.
    }
}

void TfrmDouble::gdBody1CalcCellColors(TObject*, TField* Field, TGridDrawState, bool, TFont* AFont, TBrush* ABrush)
{
    if (!AFont || !ABrush)
        return;
    // Runs before the colour-management checks, so link columns keep their look when no colour
    // rules are in force.
    DrawLinkFont(Field, AFont);
    TdmDouble* dm = DoubleModule();
    if (State != esBrowse || !IsColorManage() || !m_bodyColorComponents || !dm || !Field ||
        !dm->cdsBodyColor->Active() || !dm->cdsMainColor->Active())
        return;
    try {
        AnsiString headKeys = dm->KeyFields;
        // KeyFields separates its names with commas while Locate expects semicolons: "A,B" becomes
        // "A;B". The work is done on a copy, leaving the data module's setting untouched.
        std::replace(headKeys.begin(), headKeys.end(), ',', ';');
        // Moving cdsMainColor to the current header also switches the nested cdsBodyColor to that
        // header's lines, so this must come before the line's colours are looked up. A header
        // without colour data leaves the cell as it is.
        if (!dm->cdsMainColor->Locate(headKeys, KeyValueArray(), {}))
            return;
        const std::vector<AnsiString> names = KeyFieldNames(dm->DetailKeyFields);
        if (names.empty())
            return;
        // Names and values must stay in step: two detail keys A and B give bounds 0 to 1 and the
        // key list "A;B".
        Variant values = VarArrayCreate({0, Integer(names.size()) - 1}, varVariant);
        AnsiString keys;
        for (Integer i = 0; i < Integer(names.size()); ++i) {
            const TField* key = dm->cdsBody1->FindField(names[size_t(i)]);
            // A key field absent from the lines still fills its slot with an empty text, so the
            // later values do not shift.
            values.Put({i}, key ? key->AsString() : AnsiString());
            keys += (i ? ";" : "") + names[size_t(i)];
        }
        m_bodyColorComponents->CalcCellColors(gdBody1, Field, keys, values, dm->cdsBodyColor, AFont, ABrush);
    } catch (const Exception&) {
        // A cell that cannot be coloured keeps the grid's colours.
    }
}

// ---- Links ----

void TfrmDouble::gdBody1MouseMove(TObject*, TShiftState Shift, Integer X, Integer Y)
{
    if (State == esBrowse)
        TrackLink(gdBody1, Shift, X, Y);
}

void TfrmDouble::gdBody1MouseDown(TObject*, TMouseButton Button, TShiftState, Integer, Integer)
{
    TdmDouble* dm = DoubleModule();
    if (Button != mbLeft || !LinkArmed || !dm)
        return;
    // The link is followed before it is disarmed; another click does nothing until LinkArmed is
    // set again.
    FollowLink(gdBody1, dm->cdsBody1);
    LinkArmed = false;
}

void TfrmDouble::gdBody1MouseUp(TObject*, TMouseButton, TShiftState, Integer, Integer)
{
    LinkArmed = false;
    gdBody1->SetCursor(crDefault);
}

void TfrmDouble::gdBody1KeyUp(TObject*, Word&, TShiftState)
{
    LinkArmed = false;
    gdBody1->SetCursor(crDefault);
}

// ---- User-defined fields ----

void TfrmDouble::LabelUDFFields()
{
    TfrmSingle::LabelUDFFields();
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    const AnsiString table = Trim(Brokers->ServerSettings()->Values("D11_TABLE"));
    const bool chinese = GetUICodePage() == "950" || GetUICodePage() == "936";
    Integer found = 0;
    for (Integer i = 1; i <= 100; ++i) {
        // The format pads to two digits, so 1 gives UDF01 and 100 gives UDF100. Numbers without a
        // field are skipped.
        TField* field = dm->cdsBody1->FindField(Format("UDF%.2d", {i}));
        if (!field)
            continue;
        // Counts the fields that exist, not the loop number: with only UDF01 and UDF03 present,
        // UDF03 gets 2 in its default label.
        ++found;
        Variant answer;
        AnsiString label;
        // An array answer holds the Chinese label first and the other one second: with a lower
        // bound of 0, code pages 950 and 936 read element 0, the rest element 1. A plain answer is
        // taken as it is.
        if (!table.empty() && Brokers->CheckValue("ZEBMD", "02", VarArrayOf({table, field->FieldName()}), answer))
            label = Trim(VarToStr(answer.IsArray() ? answer.Get({VarArrayLowBound(answer, 1) + (chinese ? 0 : 1)})
                                                   : answer));
        if (label.empty())
            label = Format(GetLangText("TfrmDouble", "sDefItem", "自定义项%d", false), {found});
        field->SetDisplayLabel(label);
        // Each field starts hidden. BuildBodyUDFEditors passes over hidden fields, so one has to
        // be made visible before that method runs to get an editor.
        field->SetVisible(false);
    }
}

void TfrmDouble::BuildBodyUDFEditors()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    TMT_Doc* document = GetFormatDocument();
    TFields* fields = dm->cdsBody1->Fields();
    for (Integer i = 0; i < fields->Count(); ++i) {
        TField* field = fields->Fields(i);
        if (!field->Visible() || !AnsiStartsText("UDF", field->FieldName()))
            continue;
        const AnsiString name = BodyEditorName(field->FieldName());
        // One editor found ends the whole run, not just this field, because the editors are made
        // together in one pass. A second component of the same name under one owner would raise an
        // exception.
        if (FindComponent(name))
            return; // made by an earlier showing
        TwwDBCustomCombo* editor = nullptr;
        if (document->GetFieldValue("gdBody1", field->FieldName(), "ControlType") == "Combo") {
            auto* combo = TwwDBComboBox::Create(this);
            AnsiString items = document->GetFieldValue("gdBody1", field->FieldName(), "Items");
            // One item a line; a parsed document has its line ends as line feeds alone.
            items = StringReplace(StringReplace(items, "\r\n", "\t", {rfReplaceAll}), "\n", "\t", {rfReplaceAll});
            std::unique_ptr<TStringList, TObjectFree> lines(TStringList::Create());
            for (std::size_t start = 0; start < items.size();) {
                // Without a further tab the end of the text is the cut, so the last item is still
                // added and start then passes the size. A trailing tab adds no empty item, but an
                // empty line in the middle does.
                const std::size_t tab = std::min(items.find('\t', start), items.size());
                lines->Add(items.substr(start, tab - start));
                start = tab + 1;
            }
            combo->SetItems(lines.get());
            combo->SetStyle(csDropDownList);
            editor = combo;
        } else {
            auto* dialog = TwwDBComboDlg::Create(this);
            const AnsiString source = document->GetFieldValue(gdBody1->Name(), field->FieldName(), "DataSource");
            // A column with a real look-up source names its field in the hint; an empty source or
            // "Custom" announces the common-phrase look-up instead.
            const AnsiString hint =
                !source.empty() && source != "Custom"
                    ? Format(GetLangText("TfrmDouble", "sF2Query", "[F2]%s查询", false), {field->DisplayLabel()})
                    : "[F2]" + GetLangText("TfrmDouble", "sHINT_PHRASE", "常用语查询", false);
            dialog->SetHint(VarToStr(ConvertForUI(Variant(hint))));
            dialog->OnCustomDlg = Method(this, &TfrmDouble::BodyCustomDlg);
            editor = dialog;
        }
        // The form owns the editor while the grid is its parent: ownership lets FindComponent find
        // it by this name, which the control-type line below refers to.
        editor->SetName(name);
        editor->SetVisible(false);
        editor->SetParent(gdBody1);
        editor->SetDataSource(dm->dsBody1);
        editor->SetDataField(field->FieldName());
        gdBody1->SetControlType(field->FieldName(), "CustomEdit", name);
    }
}

void TfrmDouble::SetBodyDateEditors()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    const AnsiString mask = dm->DateFieldEditMask();
    TFields* fields = dm->cdsBody1->Fields();
    for (Integer i = 0; i < fields->Count(); ++i) {
        TField* field = fields->Fields(i);
        auto* editor = dynamic_cast<TwwDBComboDlg*>(GridEditorOf(gdBody1, this, field));
        // Date fields are recognised only by carrying the data module's date mask. The editors
        // must exist and be entered in the grid's control types by now; one added later gets no
        // exit handler.
        if (editor && field->EditMask() == mask)
            editor->OnExit = Method(this, &TfrmBase::DateFieldDBComboDlgExit);
    }
}

void TfrmDouble::CollectComboFields()
{
    TfrmSingle::CollectComboFields();
    TdmDouble* dm = DoubleModule();
    if (!dm || (GetSysCodePage() == "936" && GetUICodePage() == "936"))
        return;
    const std::vector<AnsiString> required = RequiredFieldsOf(dm->cdsBody1->Name());
    AnsiString fields;
    TFields* all = dm->cdsBody1->Fields();
    for (Integer i = 0; i < all->Count(); ++i) {
        TField* field = all->Fields(i);
        const auto* combo = dynamic_cast<const TwwDBCustomComboBox*>(GridEditorOf(gdBody1, this, field));
        // Only enabled in-grid combos bound to the lines themselves count; a column without such
        // an editor gives null here.
        if (!combo || !combo->Enabled() || !combo->DataSource() || combo->DataSource()->DataSet() != dm->cdsBody1)
            continue;
        // Fields the user cannot fill in, and those already required, are left out. The search is
        // exact and upper-cases only the field name, so it relies on the required list holding
        // upper-case names.
        if (field->ReadOnly() || !field->Visible() || 
            std::find(required.begin(), required.end(), UpperCase(field->FieldName())) != required.end())
            continue;
        fields += (fields.empty() ? "" : ",") + field->FieldName();
    }
    // The entry has the form "dataset:FIELD1,FIELD2"; with no field collected, nothing is added.
    if (!fields.empty())
        AddRequiredFields(dm->cdsBody1->Name() + ":" + fields);
}

// ---- Formulas ----

TFieldNotifyEvent TfrmDouble::ChainedUDFChange(const TField* Field) const
{
    // Body formulas are asked first; a field without a chained handler there falls back to the
    // header level's answer.
    if (const TFieldNotifyEvent chained = ChainedChangeOf(BodyUDFFormulas.get(), Field))
        return chained;
    return TfrmSingle::ChainedUDFChange(Field);
}

void TfrmDouble::FieldChanged(TField* Field)
{
    TfrmSingle::FieldChanged(Field);
    TdmDouble* dm = DoubleModule();
    if (!dm || !Field || !BodyUDFFormulas || BodyUDFFormulas->Count() == 0)
        return;
    if (Field->DataSet() == dm->cdsBody1) {
        // A change in a line touches only that line, so its formulas are recomputed at once,
        // without the pending list.
        RecomputeFormulasReading(BodyUDFFormulas.get(), Field, dm->cdsBody1);
        return;
    }
    if (Field->DataSet() != dm->cdsMain)
        return;
    for (Integer i = 0; i < BodyUDFFormulas->Count(); ++i) {
        const TUDFField* formula = BodyUDFFormulas->GetItem(i);
        if (!formula->RelatedFields()->FindByField(Field))
            continue;
        // A header change could affect every line, so it is only noted here;
        // ApplyPendingBodyFormulas does the work once the header is posted.
        HeaderUDFPending = true;
        // Each formula is listed once however often its source fields change: two changes feeding
        // UDF01 and one feeding UDF02 leave "UDF01;UDF02;".
        if (!InNameList(PendingUDFFields, formula->FieldName))
            PendingUDFFields += formula->FieldName + ";";
    }
}

void TfrmDouble::ApplyPendingBodyFormulas()
{
    TdmDouble* dm = DoubleModule();
    if (!dm || !HeaderUDFPending || !BodyUDFFormulas || BodyUDFFormulas->Count() == 0)
        return;
    TwwClientDataSet* body = dm->cdsBody1;
    // A closed or empty body has nothing to recompute, so no question is asked and the pending
    // list is simply dropped below.
    if (body->Active() && !body->IsEmpty()) {
        // A refusal aborts and keeps the pending list: the next header post asks again.
        Brokers->ShowMsg("W", "200399", {""}, 936, true, kDefaultButtonOK);
        RecomputePendingLines(body);
    }
    // Reached only when the recompute ended normally; an exception leaves the flag and the list in
    // place for the next header post.
    HeaderUDFPending = false;
    PendingUDFFields.clear();
}

void TfrmDouble::RecomputePendingLines(TwwClientDataSet* Body)
{
    // Kept for the whole pass, so a formula failing on many lines brings up one message rather
    // than one per line.
    bool failureShown = false;
    const TBookmark mark = Body->GetBookmark();
    // The grid stays detached while the loop walks the lines and is attached again when this
    // object leaves scope, also after an exception.
    const TDataSetControlsOff controlsOff(Body);
    for (Body->First(); !Body->Eof(); Body->Next()) {
        for (Integer i = 0; i < BodyUDFFormulas->Count(); ++i) {
            TUDFField* formula = BodyUDFFormulas->GetItem(i);
            TField* target = Body->FindField(formula->FieldName);
            if (!target || !InNameList(PendingUDFFields, formula->FieldName))
                continue;
            AnsiString value;
            try {
                // A line whose value would not change is never put into edit state, so it is not
                // posted and not marked as changed.
                if (ComputeUDFValue(formula, nullptr, value) == TUDFAnswer::None || target->AsString() == value)
                    continue;
                // The first changed formula opens the line for editing; further ones on the same
                // line reuse that state.
                if (!Editing(Body))
                    Body->Edit();
                SetFieldText(target, value, true);
            } catch (const EAbort&) {
                // EAbort is itself an Exception, so it needs its own handler ahead of the general
                // one; otherwise an abort would be reported as a formula failure and the loop
                // would go on.
                throw;
            } catch (const Exception&) {
                if (!failureShown)
                    ShowUDFFailure(*Brokers, this, target->DisplayLabel(), AnsiString());
                failureShown = true;
            }
        }
        // Posted after all formulas of the line, so several changed fields cost one post, and
        // before Next moves on.
        if (Editing(Body))
            Body->Post();
    }
    if (Body->BookmarkValid(mark))
        Body->GotoBookmark(mark);
}

// ---- Field look-ups ----

TField* TfrmDouble::FindFieldByTable(const AnsiString& Table, const AnsiString& FieldName)
{
    // The header table wins; the lines are searched only when the level above finds nothing.
    if (TField* field = TfrmSingle::FindFieldByTable(Table, FieldName))
        return field;
    const TdmDouble* dm = DoubleModule();
    const AnsiString detailTable = Trim(Brokers->ServerSettings()->Values("D11_TABLE"));
    // An unset D11_TABLE matches no table, not even an empty Table argument.
    if (!dm || detailTable.empty() || !SameText(Trim(Table), detailTable))
        return nullptr;
    return dm->cdsBody1->FindField(FieldName);
}

TField* TfrmDouble::FindFieldByQualifiedName(const AnsiString& Name)
{
    if (TField* field = TfrmSingle::FindFieldByQualifiedName(Name))
        return field;
    const TdmDouble* dm = DoubleModule();
    // Same order as FindFieldByTable: header first, then the lines under the D11_TABLE name.
    return dm ? FieldOfQualifiedName(dm->cdsBody1, Brokers->ServerSettings()->Values("D11_TABLE"), Name) : nullptr;
}
