/*
 * Builds the entry form for inspection levels and ties its controls to the data module. The
 * constructor creates the controls and hooks the key handler; FormCreate then makes the data
 * module, links the controls to its data sources and runs the inherited creation last. F2 takes
 * two ways: while the document is browsed, FormKeyDown opens the formula dialog for viewing; while
 * it is edited, F2Key leads to the phrase picker or the formula editor, and a changed result is
 * written into the current record.
 */
#include "program/Yruk27CF.h"

#include "controls/FDBGrid.h"
#include "controls/VktEdit.h"
#include "foundation/libProps.h"
#include "framework/host/Brokers.h"
#include "platform/data/DB.h"
#include "platform/data/wwDatSrc.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/dbctrls/wwdbdlg.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "program/Yruk27DF.h"

namespace {

constexpr Integer kPhraseGlyph = 11;
constexpr Integer kDropDownRows = 8;

// The levels: display text, TAB, the stored code. The browse grid's list writes X2 to X9 with a blank after
// the point.
void FillLevels(TStrings* Items, bool BrowseGrid)
{
    Items->Add("Y1.化学及一般药\tY1");
    Items->Add("Y2.中药材\tY2");
    Items->Add("X1.计量自定1\tX1");
    // One number fills all three places: i = 2 gives "X2.计量自定2", a TAB and the code "X2".
    for (Integer i = 2; i <= 9; ++i)
        Items->Add(Format(BrowseGrid ? "X%d. 计量自定%d\tX%d" : "X%d.计量自定%d\tX%d", {i, i, i}));
}

void SetLevelComboStyle(TwwDBCustomComboBox* Combo)
{
    Combo->SetDataField("MK001");
    Combo->SetStyle(csDropDown);
    // With the map list on, the part of an item before the TAB is shown and the part after it is
    // what MK001 stores.
    Combo->SetMapList(true);
    Combo->SetAllowClearKey(false);
    Combo->SetShowMatchText(true);
    Combo->SetDropDownCount(kDropDownRows);
}

} // namespace

TfrmYruk27::TfrmYruk27(TComponent* owner) : TfrmDouble(owner)
{
    SetName("frmYruk27");
    BuildHeaderControls();
    BuildBrowseControls();
    BuildBodyControls();
    OnCreate = Method(this, &TfrmYruk27::FormCreate);
    // The handler already in OnKeyDown is saved before it is replaced, since FormKeyDown passes on
    // the keys it does not take. With the two lines swapped, FormKeyDown would call itself without
    // end.
    m_documentKeyDown = OnKeyDown;
    OnKeyDown = Method(this, &TfrmYruk27::FormKeyDown);
}

// F2 on a range's formula while the document is browsed shows the formula in the editor, to look at it: the
// document form would swallow the key on its read-only grid.
void TfrmYruk27::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    TdmYruk27* dm = Dm();
    if (Key == VK_F2 && Shift.Empty() && !IsEditing() && dm && ActiveControl() == gdBody1 &&
        gdBody1->SelectedField() == dm->cdsBody1ML004 && dm->cdsBody1->Active() && !dm->cdsBody1->IsEmpty()) {
        Key = 0;
        ViewLineFormula();
        return;
    }
    if (m_documentKeyDown)
        m_documentKeyDown(Sender, Key, Shift);
}

void TfrmYruk27::BuildHeaderControls()
{
    // Invisible: its caption serves as the display name that FormulaParameterName returns.
    lbl01 = TLabel::Create(this);
    lbl01->SetName("lbl01");
    lbl01->SetParent(tbsHead1);
    lbl01->SetCaption("批量");
    lbl01->SetVisible(false);

    cboMK001 = TVkDBComboBox::Create(this);
    cboMK001->SetName("cboMK001");
    cboMK001->SetParent(tbsHead1);
    cboMK001->SetBounds(80, 12, 180, 20);
    cboMK001->SetCaption("检验水平");
    SetLevelComboStyle(cboMK001);
    FillLevels(cboMK001->Items(), false);

    edMK002 = TVkBtnDBEdit::Create(this);
    edMK002->SetName("edMK002");
    edMK002->SetParent(tbsHead1);
    edMK002->SetBounds(80, 40, 400, 20);
    edMK002->SetDataField("MK002");
    edMK002->SetCaption("备注");
    edMK002->SetHint("[F2]常用语查询");
    edMK002->SetShowHint(true);
    edMK002->SetButtonHint("常用语查询");
    edMK002->SetGlyphIndex(kPhraseGlyph);
}

void TfrmYruk27::BuildBrowseControls()
{
    cboMK001G = TwwDBComboBox::Create(this);
    cboMK001G->SetName("cboMK001G");
    cboMK001G->SetParent(tbsBrowse);
    cboMK001G->SetVisible(false);
    SetLevelComboStyle(cboMK001G);
    FillLevels(cboMK001G->Items(), true);
}

void TfrmYruk27::BuildBodyControls()
{
    gdBody1->SetFixedDataCols(0);
    const auto comboDialog = [this](const char* name, const char* field, const char* hint) {
        auto* combo = TwwDBComboDlg::Create(this);
        combo->SetName(name);
        combo->SetParent(tbsBody1);
        combo->SetVisible(false);
        combo->SetDataField(field);
        combo->SetHint(hint);
        combo->SetShowHint(true);
        // The handler is a member of the base form, so the object is cast to that class to match
        // the member pointer.
        combo->OnCustomDlg = Method(static_cast<TfrmDouble*>(this), &TfrmDouble::BodyCustomDlg);
        combo->SetPopupMenu(popOpenTebrol);
        return combo;
    };
    cboML005 = comboDialog("cboML005", "ML005", "[F2]常用语查询");
    cboML004G = comboDialog("cboML004G", "ML004", "[F2]开启输入公式画面");
    // A formula is not typed into this combo; it changes through the editor that EditLineFormula
    // opens.
    cboML004G->SetReadOnly(true);
}

TdmYruk27* TfrmYruk27::Dm() const
{
    // Null when there is no data module or it is of another class. A method tests the result or
    // relies on a caller that has: ViewLineFormula is called only after FormKeyDown's test.
    return dynamic_cast<TdmYruk27*>(DataModule);
}

TClass TfrmYruk27::DataModuleClass() const
{
    return TdmYruk27::StaticClass();
}

// The data module comes first: the document form's creation reads it.
void TfrmYruk27::FormCreate(TObject* Sender)
{
    DataModule = dynamic_cast<TDataModule*>(DataModuleClass()->Create(this));
    if (TdmYruk27* dm = Dm()) {
        // The list needs one element type, so the three different controls are cast to their
        // common base.
        for (TCustomDBEdit* edit : {static_cast<TCustomDBEdit*>(cboMK001), static_cast<TCustomDBEdit*>(edMK002),
                                    static_cast<TCustomDBEdit*>(cboMK001G)})
            edit->SetDataSource(dm->dsMain);
        cboML005->SetDataSource(dm->dsBody1);
        cboML004G->SetDataSource(dm->dsBody1);
    }
    TfrmDouble::FormCreate(Sender);
}

void TfrmYruk27::InitDefaults()
{
    TfrmDouble::InitDefaults();
    AddFocusControl = cboMK001;
    EditFocusControl = edMK002;
    TdmYruk27* dm = Dm();
    if (!dm)
        return;
    dm->SetBodyAutoSeq(false);
    SetRequiredFields("CdsMain:MK001;CdsBody1:ML002,ML003,ML004");
    dm->SetDecimalFieldList(0, "cdsBody1:ML002,ML003");
}

bool TfrmYruk27::CheckRequired(TDataSet* DataSet)
{
    // The inherited check comes first, so the bounds, listed as required in InitDefaults, are
    // checked as required fields before they are compared as numbers.
    if (!TfrmDouble::CheckRequired(DataSet))
        return false;
    TdmYruk27* dm = Dm();
    if (!dm || DataSet != dm->cdsBody1)
        return true;
    TField* start = DataSet->FieldByName("ML002");
    TField* end = DataSet->FieldByName("ML003");
    // Equal bounds are refused too: 100 to 100 fails, 100 to 101 passes. Abort raises a silent
    // exception, so the caller stops without a second message.
    if (start->AsFloat() >= end->AsFloat()) {
        Brokers->ShowMsg("E", "100083", {end->DisplayLabel(), start->DisplayLabel()}, 936, 2, true);
        Abort();
    }
    return true;
}

void TfrmYruk27::RefreshToolbar()
{
    // The inherited refresh runs first, so that the setting below has the last word on the copy
    // item.
    TfrmDouble::RefreshToolbar();
    if (Dm())
        mnuCopy->SetVisible(true);
}

void TfrmYruk27::GetCopyBodyValue(TField* Field, Variant& Value)
{
    // The inherited answer stands for the other fields; only the two bounds are overwritten with
    // the field's own value.
    TfrmDouble::GetCopyBodyValue(Field, Value);
    TdmYruk27* dm = Dm();
    if (dm && (Field == dm->cdsBody1ML002 || Field == dm->cdsBody1ML003))
        Value = Field->Value();
}

AnsiString TfrmYruk27::FormulaParameterName() const
{
    return lbl01 ? lbl01->Caption() : AnsiString(TdmYruk27::DefaultParameterName);
}

// ---- Look-ups ----

bool TfrmYruk27::IsOnBodyGrid(const TWinControl* Control) const
{
    // An in-place cell editor is a child of the grid, so a control counts as well when its parent
    // is the grid.
    return Control == gdBody1 || (Control && Control->Parent() == gdBody1);
}

void TfrmYruk27::F2Key(Word& Key, TWinControl* Control)
{
    if (!Control)
        return;
    if (!IsOnBodyGrid(Control)) {
        // The field name is read as a property by its name, so the test does not depend on the
        // control's class.
        if (IsEditing() && Dm() && Trim(GetStrPropByName(Control, "DataField")) == "MK002")
            PickPhraseInto(Dm()->cdsMainMK002);
        TfrmDouble::F2Key(Key, Control);
        return;
    }
    BodyGridF2();
    TfrmDouble::F2Key(Key, Control);
}

// A line is changed only while the document is being edited: in browse state, or without the right to edit,
// the look-ups must neither put the line into edit nor stamp it.
void TfrmYruk27::BodyGridF2()
{
    TdmYruk27* dm = Dm();
    const TField* field = dm ? gdBody1->SelectedField() : nullptr;
    if (!field || !IsEditing() || !dm->cdsBody1->Active())
        return;
    if (field == dm->cdsBody1ML005)
        PickPhraseInto(dm->cdsBody1ML005);
    else if (field == dm->cdsBody1ML004)
        EditLineFormula();
}

bool TfrmYruk27::PickPhraseInto(TField* Field)
{
    const AnsiString phrase = Brokers->PickPhrase(Field->Text());
    // An empty answer and the text already there both count as no change, so the record is not put
    // into edit for nothing.
    if (phrase.empty() || phrase == Field->Text())
        return false;
    TDataSet* dataSet = Field->DataSet();
    // The document can be in edit while this record is still in browse state, where a field cannot
    // be assigned.
    if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
        dataSet->Edit();
    SetFieldText(Field, phrase, true);
    return true;
}

void TfrmYruk27::ViewLineFormula()
{
    TStringList params;
    params.SetText(Dm()->FormulaParameterLines());
    // The last argument forbids changes, so the dialog keeps its Modify button disabled; the
    // returned text is dropped.
    EditFormula(this, "N", Dm()->cdsBody1ML004->AsString(), &params, false, false);
}

bool TfrmYruk27::EditLineFormula()
{
    TdmYruk27* dm = Dm();
    TStringList params;
    params.SetText(dm->FormulaParameterLines());
    const AnsiString before = dm->cdsBody1ML004->AsString();
    const AnsiString after = EditFormula(this, "N", before, &params, false);
    // A cancelled edit returns the old text and ends here. The length is tested before Edit, so a
    // formula that is too long leaves the line untouched.
    if (after == before || !dm->FormulaFits(after))
        return false;
    TDataSet* lines = dm->cdsBody1;
    if (lines->State() != dsEdit && lines->State() != dsInsert)
        lines->Edit();
    SetFieldText(dm->cdsBody1ML004, after, true);
    return true;
}

PUBLISHED(TfrmYruk27, TfrmDouble)
{
    method("FormCreate", &TfrmYruk27::FormCreate);
    method("FormKeyDown", &TfrmYruk27::FormKeyDown);
}
