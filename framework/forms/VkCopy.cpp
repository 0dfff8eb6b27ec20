/*
 * Builds and runs a two-step dialog whose tabs are hidden, with up to eight key rows on a source
 * page and on a destination page. ShowCopyDialog creates the form, gives it the converter, fills
 * the rows and shows it modally; the converter must come before FillPages, which converts texts
 * with it. The first press of BBOK collects the source keys, lets the owner TfrmDouble fetch the
 * data into three Variants and turns the page. Only then does the button carry mrOk, so the next
 * press closes the dialog, after FormCloseQuery has checked for blanks.
 */
#include "framework/forms/VkCopy.h"

#include "controls/F2Button.h"
#include "foundation/CodeConverter.h"
#include "foundation/libProps.h"
#include "framework/forms/DoubleCF.h"
#include "platform/data/DB.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinUser.h"

#include <memory>

namespace {

const TColor kEditColor = TColor(13158400);
constexpr Integer kLookupGlyph = 8;
constexpr Integer kLabelLeft = 11;
constexpr Integer kLabelWidth = 123;
constexpr Integer kEditLeft = 140;
constexpr Integer kEditWidth = 257;
constexpr Integer kEditHeight = 21;
// Indexed by row, like kEditTops. If RowCount grows without new entries here, the missing ones are
// zero and those rows land at the top of the box.
constexpr std::array<Integer, TfrmCopy::RowCount> kLabelTops = {24, 50, 78, 105, 131, 158, 185, 212};
constexpr std::array<Integer, TfrmCopy::RowCount> kEditTops = {22, 49, 76, 103, 129, 156, 183, 210};

AnsiString RowName(const char* Prefix, Integer Index)
{
    // Index counts from zero but the names count from one: row 0 of "edSource" is "edSource1".
    return Prefix + IntToStr(Index + 1);
}

template <class T>
T* NewControl(TComponent* Owner, TWinControl* Parent, const AnsiString& Name)
{
    T* control = T::Create(Owner);
    control->SetName(Name);
    control->SetParent(Parent);
    return control;
}

TLabel* NewRowLabel(TComponent* Owner, TWinControl* Parent, const char* Prefix, Integer Index)
{
    auto* label = NewPlacedControl<TLabel>(Parent, Owner, RowName(Prefix, Index).c_str(),
                                           {kLabelLeft, kLabelTops[std::size_t(Index)], kLabelWidth, 13});
    // The fixed width matters for the right-aligned captions: they end at 11 + 123 = 134, six
    // pixels before the edits at 140.
    label->SetAutoSize(false);
    label->SetAlignment(taRightJustify);
    label->SetCaption(RowName(Prefix, Index));
    // Visibility marks a row as in use. Row 0 starts visible, FillPages shows the rest, and
    // CollectSourceKeys and FormCloseQuery skip hidden rows.
    label->SetVisible(Index == 0);
    return label;
}

template <class T>
T* NewRowEdit(TComponent* Owner, TWinControl* Parent, const char* Prefix, Integer Index)
{
    auto* edit = NewPlacedControl<T>(Parent, Owner, RowName(Prefix, Index).c_str(),
                                     {kEditLeft, kEditTops[std::size_t(Index)], kEditWidth, kEditHeight});
    edit->SetColor(kEditColor);
    edit->SetText("");
    edit->SetVisible(Index == 0);
    return edit;
}

TBitBtn* NewButton(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Caption, Integer Left)
{
    auto* button = NewPlacedControl<TBitBtn>(Parent, Owner, Name, {Left, 8, 90, 25});
    button->SetCaption(Caption);
    return button;
}

} // namespace

TfrmCopy::TfrmCopy(TComponent* owner) : TVKForm(owner)
{
    SetName("frmCopy");
    SetCaption("复制");
    SetBorderStyle(bsDialog);
    SetClientWidth(507);
    SetClientHeight(341);

    // The pages come first in the tab order, the buttons after them.
    PageControl1 = NewControl<TPageControl>(this, this, "PageControl1");
    PageControl1->SetAlign(alClient);
    PageControl1->SetTabStop(false);
    // BuildPage sets the page and box members that BuildRows then takes as parents, so the pages
    // must be built before the rows.
    BuildPage(tbsSource, GroupBox1, "tbsSource", "GroupBox1", "来源");
    BuildPage(tbsDest, GroupBox2, "tbsDest", "GroupBox2", "目的");
    BuildRows();
    BuildButtons();

    OnCreate = Method(this, &TfrmCopy::FormCreate);
    OnKeyDown = Method(this, &TfrmCopy::FormKeyDown);
    OnKeyPress = Method(this, &TfrmCopy::FormKeyPress);
    OnCloseQuery = Method(this, &TfrmCopy::FormCloseQuery);
}

void TfrmCopy::BuildPage(TTabSheet*& Page, TGroupBox*& Box, const char* PageName, const char* BoxName,
                         const char* Caption)
{
    Page = NewControl<TTabSheet>(this, PageControl1, PageName);
    // With no tab to click, the user reaches the second page only through BBOKClick, which checks
    // the keys and fetches the data first.
    Page->SetTabVisible(false);
    Box = NewControl<TGroupBox>(this, Page, BoxName);
    Box->SetAlign(alClient);
    Box->SetCaption(Caption);
}

void TfrmCopy::BuildRows()
{
    // All eight rows are created up front, so later code can index the arrays without null checks,
    // whatever the number of key fields.
    for (Integer i = 0; i < RowCount; ++i) {
        const auto row = std::size_t(i);
        lblSource[row] = NewRowLabel(this, GroupBox1, "lblSource", i);
        edSource[row] = NewRowEdit<TEdit>(this, GroupBox1, "edSource", i);
        lblSource[row]->SetFocusControl(edSource[row]);
        lblDest[row] = NewRowLabel(this, GroupBox2, "lblDest", i);
        edDest[row] = NewRowEdit<TDBEdit>(this, GroupBox2, "edDest", i);
        lblDest[row]->SetFocusControl(edDest[row]);
        btnDest[row] = NewControl<TF2Button>(this, GroupBox2, RowName("btnDest", i));
        btnDest[row]->SetGlyphIndex(kLookupGlyph);
        btnDest[row]->SetFlat(true);
        btnDest[row]->SetVisible(false);
        btnDest[row]->SetGap(2);
        btnDest[row]->SetAutoAlign(true);
        btnDest[row]->SetF2Control(edDest[row]);
    }
}

void TfrmCopy::BuildButtons()
{
    Panel1 = NewControl<TPanel>(this, this, "Panel1");
    Panel1->SetAlign(alBottom);
    Panel1->SetHeight(41);
    Panel1->SetCaption("");
    Panel1->SetBevelOuter(bvRaised);
    Panel1->SetBevelInner(bvLowered);
    BBPrior = NewButton(this, Panel1, "BBPrior", "上一步(&P)", 206);
    BBPrior->SetVisible(false);
    BBOK = NewButton(this, Panel1, "BBOK", "下一步(&N)", 306);
    BBOK->OnClick = Method(this, &TfrmCopy::BBOKClick);
    BBCancel = NewButton(this, Panel1, "BBCancel", "取消(&C)", 404);
    // Cancel closes from either page. BBOK has no modal result yet, so its first press can't close
    // the dialog.
    BBCancel->ModalResult = mrCancel;
    BBCancel->Cancel = true;
}

void TfrmCopy::FormCreate(TObject* Sender)
{
    TVKForm::FormCreate(Sender);
    PageControl1->SetActivePage(tbsSource);
}

void TfrmCopy::FillPages(TDataSet* DataSet, TDataSource* DataSource, const AnsiString& KeyFields)
{
    const std::vector<AnsiString> names = KeyFieldNames(KeyFields);
    // Ten key names give a count of 8, and the last two get no row.
    const Integer count = std::min<Integer>(Integer(names.size()), RowCount);
    for (Integer i = 0; i < count; ++i) {
        const auto row = std::size_t(i);
        // A null DataSet ends like an unknown field: the error box appears and the rows filled so
        // far stay as they are.
        TField* field = DataSet ? DataSet->FindField(names[row]) : nullptr;
        if (!field) {
            ShowMessageDlg("Error happend in VkCopy", mtError, {mbOK});
            return;
        }
        edDest[row]->SetDataSource(DataSource);
        edDest[row]->SetDataField(field->FieldName());
        lblSource[row]->SetCaption(field->DisplayLabel());
        lblDest[row]->SetCaption(field->DisplayLabel());
        // The source edit gets a plain copy of the text, so typing there leaves the record alone,
        // whereas the destination edit is bound to the field.
        edSource[row]->SetText(VkConverter->ConvertToUI(field->Text()).AsString());
        for (TControl* control :
             std::initializer_list<TControl*>{lblSource[row], edSource[row], lblDest[row], edDest[row]})
            control->SetVisible(true);
        // Each used row but the last has a look-up button, and row 0 has one regardless. With
        // three keys, rows 0 and 1 show it; with one key, row 0 does.
        btnDest[row]->SetVisible(i == 0 || i + 1 < count);
    }
}

void TfrmCopy::ShowError(const AnsiString& Text)
{
    ShowMessageDlg(Text, mtError, {mbOK});
}

void TfrmCopy::ShowBlankError(Integer Index)
{
    const AnsiString blank = VkConverter->ConvertToUI(AnsiString(" 不可空白 !")).AsString();
    // The destination caption serves blank source rows too, because FillPages gives both labels of
    // a row the same text.
    ShowError(lblDest[std::size_t(Index)]->Caption() + blank);
}

Variant TfrmCopy::CollectSourceKeys()
{
    std::vector<Integer> rows;
    for (Integer i = 0; i < RowCount; ++i)
        if (edSource[std::size_t(i)]->Visible())
            rows.push_back(i);
    // The bounds are inclusive: three visible rows make elements 0 to 3, with the keys in 0 to 2.
    Variant keys = VarArrayCreate({0, Integer(rows.size())}, varVariant);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        TEdit* edit = edSource[std::size_t(rows[k])];
        if (Trim(edit->Text()).empty()) {
            ShowBlankError(rows[k]);
            // SetFocus raises an exception on a control that can't take the focus, hence the test.
            if (edit->CanFocus())
                edit->SetFocus();
            return Variant();
        }
        keys.Put({Integer(k)}, VkConverter->ConvertFromUI(edit->Text()));
    }
    return keys;
}

void TfrmCopy::BBOKClick(TObject*)
{
    // On the destination page the button's modal result closes the wizard.
    if (PageControl1->ActivePage() != tbsSource)
        return;
    const Variant keys = CollectSourceKeys();
    auto* form = dynamic_cast<TfrmDouble*>(Owner());
    // The tests run in this order, so the owner is asked only with complete keys. When the fetch
    // answers false, the source page stays open and the user can change the keys and press again.
    if (keys.IsEmpty() || !form || !form->FetchCopySource(this, keys, HeaderValues, BodyRows, BodyExtras))
        return;
    // The last argument tells FindNextPage not to demand a visible tab; otherwise it would pass
    // over tbsDest, whose tab is hidden.
    TTabSheet* next = PageControl1->FindNextPage(tbsSource, true, false);
    PageControl1->SetActivePage(next);
    if (next != tbsDest)
        return;
    // Granted only once the data is fetched and the page has turned, so mrOk implies filled
    // results.
    BBOK->ModalResult = mrOk;
    if (edDest[0]->CanFocus())
        edDest[0]->SetFocus();
}

void TfrmCopy::FormCloseQuery(TObject*, bool& CanClose)
{
    // Cancelling skips the blank checks.
    if (ModalResult != mrOk)
        return;
    for (Integer i = 0; i < RowCount; ++i) {
        const auto row = std::size_t(i);
        if (!edSource[row]->Visible() || !edDest[row]->Visible())
            continue;
        // Both texts of a row must be non-blank. The focus goes to the destination edit in either
        // case, since that page is the one showing.
        if (!Trim(edSource[row]->Text()).empty() && !Trim(edDest[row]->Text()).empty())
            continue;
        ShowBlankError(i);
        if (edDest[row]->CanFocus())
            edDest[row]->SetFocus();
        CanClose = false;
        return;
    }
}

void TfrmCopy::FormKeyDown(TObject*, Word& Key, TShiftState Shift)
{
    // Combinations with Shift, Ctrl or Alt are left to the focused control.
    if (!Shift.Empty())
        return;
    switch (Key) {
    case VK_UP:
    case VK_DOWN:
        SelectNext(ActiveControl(), Key == VK_DOWN, true);
        // Zero marks the key as handled, so the edit doesn't also move its caret.
        Key = 0;
        return;
    case VK_F2: F2Key(Key, ActiveControl()); return;
    default: return;
    }
}

void TfrmCopy::FormKeyPress(TObject*, char& Key)
{
    if (Key != '\r')
        return;
    // Enter works like Tab here. Clearing the character keeps a single-line edit from beeping at
    // it.
    Key = 0;
    SelectNext(ActiveControl(), true, true);
}

void TfrmCopy::F2Key(Word& Key, TWinControl* Control)
{
    if (auto* owner = dynamic_cast<TVKForm*>(Owner()))
        owner->F2Key(Key, Control);
}

PUBLISHED(TfrmCopy, TVKForm)
{
    method("FormCreate", &TfrmCopy::FormCreate);
    method("FormKeyDown", &TfrmCopy::FormKeyDown);
    method("FormKeyPress", &TfrmCopy::FormKeyPress);
    method("FormCloseQuery", &TfrmCopy::FormCloseQuery);
    method("BBOKClick", &TfrmCopy::BBOKClick);
}

bool ShowCopyDialog(TComponent* Owner, TDataSet* DataSet, TDataSource* DataSource, const AnsiString& KeyFields,
                    Variant& Header, Variant& Rows, Variant& Extras)
{
    std::unique_ptr<TfrmCopy, TObjectFree> wizard(TfrmCopy::Create(Owner));
    if (wizard->WindowState() == wsMinimized)
        wizard->SetWindowState(wsNormal);
    wizard->SetBorderStyle(bsDialog);
    // With an owner of another class, the wizard keeps the converter it was created with.
    if (auto* owner = dynamic_cast<TVKForm*>(Owner))
        wizard->VkConverter = owner->VkConverter;
    wizard->ApplyCodeConverter();
    wizard->FillPages(DataSet, DataSource, KeyFields);
    if (wizard->ShowModal() != mrOk)
        return false;
    // The caller's Variants are written only after OK; a cancelled dialog leaves them untouched.
    // They must be copied here, before the form is freed on return.
    Header = wizard->HeaderValues;
    Rows = wizard->BodyRows;
    Extras = wizard->BodyExtras;
    return true;
}
