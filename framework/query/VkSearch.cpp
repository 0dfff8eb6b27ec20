/*
 * Runs a modal find window over a data grid and moves the grid's dataset to the matching record.
 * Execute copies the dialog's settings and the visible fields into a new form; from then on
 * btnNextClick reads the form's controls, and only the typed text is copied back to the dialog.
 * Dialog and form point at each other: FormShow sets the dialog's link, and FormDestroy or
 * Notification clears it. SearchGridData does the actual search and depends on neither of them.
 * Captions, font and messages can come from a TVkUserIntl, which the dialog refers to but does not
 * own.
 */
#include "framework/query/VkSearch.h"

#include "controls/VKCheckBox.h"
#include "controls/VkRadioButton.h"
#include "foundation/libProps.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Starting texts of each TVkUserMessages, both the dialog's own set and the one inside a
// TVkUserIntl.
const char* const kNoActiveDataSet = "DataSource does not reference an active DataSet";
const char* const kSearchedTextBlank = "The search string cannot be blank.";
const char* const kSearchedTextNotFound = "Search string \"%s\" not found";

// The text without its trailing control characters and blanks.
std::string_view WithoutTrailingBlanks(std::string_view text)
{
    // "abc \r\n" becomes "abc", and a text of blanks only becomes empty. The cast keeps bytes
    // above 127 from looking like control characters. The result points into the caller's text and
    // is valid only as long as that is.
    size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(0, end);
}

// The grid column of the field: its place among the visible fields; a field the grid does not show (or no
// field) searches the last column.
Integer SearchColumn(const TwwDBGrid* grid, const TDataSet* dataSet, const AnsiString& fieldName)
{
    const TField* field = dataSet->FindField(fieldName);
    for (Integer i = 0; i < grid->FieldCount(); ++i) {
        // The field is tested for null, so an unknown name matches no column and falls through to
        // the last one: index 4 in a grid of five.
        if (field && grid->Fields(i) == field)
            return i;
    }
    return grid->FieldCount() - 1;
}

// Fills the form's field list with the visible fields: display labels in cbbFields, names in the form's list.
void FillFieldList(TfrmSearchDlg& form, const TDataSet& dataSet, bool sortByLabel)
{
    // "label<TAB>name" lines, so that sorting the lines sorts by display label.
    std::unique_ptr<TStringList, TObjectFree> lines(TStringList::Create());
    for (Integer i = 0; i < dataSet.FieldCount(); ++i) {
        const TField* field = dataSet.Fields()->Fields(i);
        if (field->Visible())
            lines->Add(field->DisplayLabel() + "\t" + field->FieldName());
    }
    // Lines with equal labels are ordered by the field name after the tab. Without sorting the
    // dataset's field order stays.
    if (sortByLabel)
        lines->Sort();
    for (Integer i = 0; i < lines->Count(); ++i) {
        const AnsiString line = lines->Strings(i);
        // The last tab is the one added above, so a label that contains a tab itself still stays
        // whole.
        const size_t tab = line.rfind('\t');
        // Label and name are added in step, because SelectedFieldName uses the combo's index in
        // the name list. Sorting or changing only one of them would pair labels with the wrong
        // fields.
        form.cbbFields->Items()->Add(line.substr(0, tab));
        form.FieldNames()->Add(line.substr(tab + 1));
    }
    // Chooses the first field at the start, so that a search has a column without the user picking
    // one.
    if (form.cbbFields->Items()->Count() > 0)
        form.cbbFields->SetItemIndex(0);
}

} // namespace

// ---- TVkUserDialogInfo, TVkUserMessages, TVkUserIntl -------------------------------------------------------------

void TVkUserDialogInfo::Assign(const TPersistent* source)
{
    // A source of another class, or null, is left to the base class to deal with.
    const auto* info = dynamic_cast<const TVkUserDialogInfo*>(source);
    if (!info) {
        TPersistent::Assign(source);
        return;
    }
    // Captions are copied one by one: a new one must be added here, in ApplyUserIntl and in the
    // published list below.
    BtnClose = info->BtnClose;
    BtnNext = info->BtnNext;
    ChkCaseSentitive = info->ChkCaseSentitive;
    ChkWholeWords = info->ChkWholeWords;
    GrpDirection = info->GrpDirection;
    GrpFields = info->GrpFields;
    GrpOptions = info->GrpOptions;
    GrpOrigin = info->GrpOrigin;
    LblSearchText = info->LblSearchText;
    RbBackward = info->RbBackward;
    RbForward = info->RbForward;
    RbFromCursor = info->RbFromCursor;
    RbFromBeginning = info->RbFromBeginning;
}

TVkUserMessages::TVkUserMessages()
    : NoActiveDataSet(kNoActiveDataSet), SearchedTextBlank(kSearchedTextBlank),
      SearchedTextNotFound(kSearchedTextNotFound)
{
}

void TVkUserMessages::Assign(const TPersistent* source)
{
    const auto* messages = dynamic_cast<const TVkUserMessages*>(source);
    if (!messages) {
        TPersistent::Assign(source);
        return;
    }
    NoActiveDataSet = messages->NoActiveDataSet;
    SearchedTextBlank = messages->SearchedTextBlank;
    SearchedTextNotFound = messages->SearchedTextNotFound;
}

// Creates and owns its font, messages and captions. The setters copy into these objects and keep
// no pointer to what they are given, so the caller still owns its argument.
TVkUserIntl::TVkUserIntl(TComponent* owner)
    : TComponent(owner), m_dialogFont(TFont::Create()), m_userMessages(TVkUserMessages::Create()),
      m_userDialogInfo(TVkUserDialogInfo::Create())
{
    m_dialogFont->SetName("MS Sans Serif");
    m_dialogFont->SetSize(9);
}

TVkUserIntl::~TVkUserIntl() = default;

void TVkUserIntl::Assign(const TPersistent* source)
{
    const auto* intl = dynamic_cast<const TVkUserIntl*>(source);
    if (!intl) {
        TComponent::Assign(source);
        return;
    }
    // Goes through the copying setters, so the two objects share nothing afterwards and either can
    // be freed first.
    SetDialogFont(intl->DialogFont());
    SetUserMessages(intl->UserMessages());
    SetUserDialogInfo(intl->UserDialogInfo());
}

void TVkUserIntl::SetDialogFont(const TFont* font)
{
    m_dialogFont->Assign(font);
}

void TVkUserIntl::SetUserMessages(const TVkUserMessages* messages)
{
    m_userMessages->Assign(messages);
}

void TVkUserIntl::SetUserDialogInfo(const TVkUserDialogInfo* info)
{
    m_userDialogInfo->Assign(info);
}

// ---- TvkSearchDialog -----------------------------------------------------------------------------------------------

TvkSearchDialog::TvkSearchDialog(TComponent* owner)
    : TwwCustomDialog(owner), m_defaultMessages(TVkUserMessages::Create())
{
}

TvkSearchDialog::~TvkSearchDialog() = default;

void TvkSearchDialog::SetSearchGrid(TwwDBGrid* grid)
{
    // Stops here for the same grid, so that its free notification is not taken off and registered
    // again.
    if (m_searchGrid == grid)
        return;
    if (m_searchGrid)
        m_searchGrid->RemoveFreeNotification(this);
    // The dialog does not own the grid. The free notification lets Notification clear this pointer
    // when the grid is destroyed first.
    m_searchGrid = grid;
    if (grid)
        grid->FreeNotification(this);
}

void TvkSearchDialog::SetUserIntl(TVkUserIntl* userIntl)
{
    if (m_userIntl == userIntl)
        return;
    if (m_userIntl)
        m_userIntl->RemoveFreeNotification(this);
    m_userIntl = userIntl;
    if (userIntl)
        userIntl->FreeNotification(this);
}

void TvkSearchDialog::Notification(TComponent* component, TOperation operation)
{
    TwwCustomDialog::Notification(component, operation);
    if (operation != opRemove)
        return;
    // Tested without else, as each pointer is checked on its own. Without these resets the dialog
    // would go on using a freed component.
    if (component == m_searchGrid)
        m_searchGrid = nullptr;
    if (component == m_userIntl)
        m_userIntl = nullptr;
    if (component == DialogForm) {
        // Both pointers to the form are set together in FormShow and so must be cleared together.
        DialogForm = nullptr;
        Form = nullptr;
    }
}

const TVkUserMessages* TvkSearchDialog::Messages() const
{
    // The result belongs to the TVkUserIntl or to this dialog; callers must not free it or keep it
    // beyond them.
    return m_userIntl ? m_userIntl->UserMessages() : m_defaultMessages.get();
}

TDataSet* TvkSearchDialog::GetSearchDataSet()
{
    // Either link of the chain may be unset; the resulting null is what CheckDataSet turns into an
    // error.
    if (!m_searchGrid || !m_searchGrid->DataSource())
        return nullptr;
    return m_searchGrid->DataSource()->DataSet();
}

void TvkSearchDialog::DoInitDialog()
{
    // DialogForm must be set before this call, as it is what the handler receives; FormShow sees
    // to that.
    if (OnInitDialog)
        OnInitDialog(DialogForm);
}

void TvkSearchDialog::CheckDataSet()
{
    // Called by Execute and again on each Next, because the dataset may be closed while the form
    // is open.
    const TDataSet* dataSet = GetSearchDataSet();
    if (!dataSet || !dataSet->Active())
        throw ESearchError(Messages()->NoActiveDataSet);
}

bool TvkSearchDialog::Execute()
{
    // Comes first, so that a missing or closed dataset raises before any form is created.
    CheckDataSet();
    TDataSet* dataSet = GetSearchDataSet();
    // Application is the form's owner, but the smart pointer frees the form when Execute ends,
    // also after an exception.
    std::unique_ptr<TfrmSearchDlg, TObjectFree> form(TfrmSearchDlg::Create(Application));
    form->SearchDialog = this;
    form->Grid = m_searchGrid;
    form->FreeNotification(this);
    // The controls start from the dialog's properties. What the user changes in them is not
    // written back, so the next run starts from the properties again.
    form->cbbText->SetText(m_lastSearchText);
    form->SetCaption(m_caption);
    form->chkCase->SetChecked(m_caseSensitive);
    form->chkWholeWords->SetChecked(m_wholeWordsOnly);
    form->rbForward->SetChecked(m_direction == sdForward);
    form->rbBackward->SetChecked(m_direction == sdBackward);
    form->rbCursor->SetChecked(m_origin == soFromCursor);
    form->rbBeginning->SetChecked(m_origin == soFromBeginning);

    // The field list is taken from the dataset's visible fields, not from the grid's columns. A
    // field shown here but missing in the grid makes SearchColumn choose the last column.
    FillFieldList(*form, *dataSet, m_sortFields == sfSortByFieldName);

    // The text typed is kept for the next run however the form ends.
    struct TKeepText {
        TvkSearchDialog* Dialog;
        const TfrmSearchDlg* Form;
        // Runs on a normal return and when ShowModal throws. keepText is declared after form and
        // so destroyed before it, while cbbText still exists; swapping the two declarations would
        // read a freed control.
        ~TKeepText() { Dialog->SetLastSearchText(Form->cbbText->Text()); }
    } keepText{this, form.get()};
    return form->ShowModal() == mrOk;
}

// ---- TfrmSearchDlg -------------------------------------------------------------------------------------------------

TfrmSearchDlg::TfrmSearchDlg(TComponent* owner) : TForm(owner), m_fieldNames(TStringList::Create())
{
    // The captions set in this constructor are those seen without a TVkUserIntl; with one,
    // ApplyUserIntl replaces them when the form is shown.
    SetName("frmSearchDlg");
    SetCaption("Find text");
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetFormStyle(fsStayOnTop);
    SetPosition(poDesktopCenter);
    KeyPreview = true;
    SetClientWidth(377);
    SetClientHeight(216);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-12);

    lblText = NewPlacedControl<TLabel>(this, this, "lblText", {8, 12, 80, 13});
    lblText->SetCaption("&Text to find");
    cbbText = NewPlacedControl<TComboBox>(this, this, "cbbText", {92, 8, 194, 21});
    cbbText->SetStyle(csSimple);
    cbbText->OnKeyDown = Method(this, &TfrmSearchDlg::cbbTextKeyDown);
    // Lets the label's accelerator, Alt+T, move the focus to the text box.
    lblText->SetFocusControl(cbbText);

    grpOptions = NewPlacedControl<TGroupBox>(this, this, "grpOptions", {8, 40, 120, 76});
    grpOptions->SetCaption("Options");
    chkCase = NewPlacedControl<TVKCheckBox>(grpOptions, this, "chkCase", {8, 20, 108, 17});
    chkCase->SetCaption("&Case sentitive");
    chkWholeWords = NewPlacedControl<TVKCheckBox>(grpOptions, this, "chkWholeWords", {8, 46, 108, 17});
    chkWholeWords->SetCaption("&Whole words only");

    grpFields = NewPlacedControl<TGroupBox>(this, this, "grpFields", {136, 40, 150, 76});
    grpFields->SetCaption("&Search Field");
    cbbFields = NewPlacedControl<TComboBox>(grpFields, this, "cbbFields", {8, 30, 134, 22});
    // With this style the item height does not follow the font by itself; FormShow sets it.
    cbbFields->SetStyle(csOwnerDrawFixed);
    cbbFields->OnChange = Method(this, &TfrmSearchDlg::cbbFieldsChange);

    grpDirection = NewPlacedControl<TGroupBox>(this, this, "grpDirection", {8, 128, 120, 76});
    grpDirection->SetCaption("Direction");
    rbForward = NewPlacedControl<TVkRadioButton>(grpDirection, this, "rbForward", {8, 20, 108, 17});
    rbForward->SetCaption("Forwar&d");
    rbBackward = NewPlacedControl<TVkRadioButton>(grpDirection, this, "rbBackward", {8, 46, 108, 17});
    rbBackward->SetCaption("&Backward");

    grpOrigin = NewPlacedControl<TGroupBox>(this, this, "grpOrigin", {136, 128, 150, 76});
    grpOrigin->SetCaption("Origin");
    rbCursor = NewPlacedControl<TVkRadioButton>(grpOrigin, this, "rbCursor", {8, 20, 138, 17});
    rbCursor->SetCaption("&From cursor");
    rbBeginning = NewPlacedControl<TVkRadioButton>(grpOrigin, this, "rbBeginning", {8, 46, 138, 17});
    rbBeginning->SetCaption("From b&eginning");
    // Only this button of the pair has a click handler; it turns rbCursor on when rbBeginning ends
    // up unchecked.
    rbBeginning->OnClick = Method(this, &TfrmSearchDlg::rbBeginningClick);

    btnNext = NewPlacedControl<TButton>(this, this, "btnNext", {294, 8, 75, 25});
    btnNext->SetCaption("&Next");
    // Enter presses the default button and Esc the one with Cancel set, from controls that do not
    // take these keys themselves.
    btnNext->SetDefault(true);
    btnNext->OnClick = Method(this, &TfrmSearchDlg::btnNextClick);
    btnClose = NewPlacedControl<TButton>(this, this, "btnClose", {294, 40, 75, 25});
    btnClose->SetCaption("Cl&ose");
    btnClose->Cancel = true;
    btnClose->OnClick = Method(this, &TfrmSearchDlg::btnCloseClick);

    OnCreate = Method(this, &TfrmSearchDlg::FormCreate);
    OnDestroy = Method(this, &TfrmSearchDlg::FormDestroy);
    OnShow = Method(this, &TfrmSearchDlg::FormShow);
    OnActivate = Method(this, &TfrmSearchDlg::FormActivate);
}

TfrmSearchDlg::~TfrmSearchDlg() = default;

AnsiString TfrmSearchDlg::SelectedFieldName() const
{
    // The index is checked against the names and not the combo's items, since it is the name list
    // that is read.
    const Integer index = cbbFields->ItemIndex();
    if (index < 0 || index >= m_fieldNames->Count())
        return {};
    return m_fieldNames->Strings(index);
}

void TfrmSearchDlg::FormCreate(TObject*)
{
    // Must run before FillFieldList: emptying the list later would leave the combo's items without
    // names.
    m_fieldNames->Clear();
}

void TfrmSearchDlg::FormDestroy(TObject*)
{
    // The dialog must not keep pointing at a form that is gone.
    if (SearchDialog && SearchDialog->DialogForm == this) {
        SearchDialog->DialogForm = nullptr;
        SearchDialog->Form = nullptr;
    }
}

void TfrmSearchDlg::ApplyUserIntl(const TVkUserIntl& intl)
{
    // Copies the font, so later changes to the TVkUserIntl's font do not reach an open form.
    Font()->Assign(intl.DialogFont());
    const TVkUserDialogInfo& info = *intl.UserDialogInfo();
    btnClose->SetCaption(info.BtnClose);
    btnNext->SetCaption(info.BtnNext);
    chkCase->SetCaption(info.ChkCaseSentitive);
    chkWholeWords->SetCaption(info.ChkWholeWords);
    grpDirection->SetCaption(info.GrpDirection);
    grpFields->SetCaption(info.GrpFields);
    grpOptions->SetCaption(info.GrpOptions);
    grpOrigin->SetCaption(info.GrpOrigin);
    lblText->SetCaption(info.LblSearchText);
    rbBackward->SetCaption(info.RbBackward);
    rbForward->SetCaption(info.RbForward);
    rbCursor->SetCaption(info.RbFromCursor);
    rbBeginning->SetCaption(info.RbFromBeginning);
}

void TfrmSearchDlg::FormShow(TObject*)
{
    // The order of steps matters: the font has to be in place before the item height is measured
    // from it, and the links have to be set before DoInitDialog passes DialogForm on.
    if (SearchDialog && SearchDialog->UserIntl())
        ApplyUserIntl(*SearchDialog->UserIntl());
    if (SearchDialog) {
        SearchDialog->DialogForm = this;
        SearchDialog->Form = this;
    }
    // A text height of 13 gives items 15 high.
    cbbFields->SetItemHeight(MeasureText(Font(), "A").cy + 2);
    // Comes last, so that an OnInitDialog handler finds the form set up and can still change
    // captions or controls.
    if (SearchDialog)
        SearchDialog->DoInitDialog();
}

void TfrmSearchDlg::FormActivate(TObject*)
{
    // Setting the focus to a control that cannot take it raises an exception, hence the test.
    if (cbbText->CanFocus())
        cbbText->SetFocus();
}

void TfrmSearchDlg::ShowMessageBox(const AnsiString& text, UINT icon)
{
    // The message box carries the form's caption as its title, so SetCaption on the dialog changes
    // both.
    Application->MessageBox(text, Caption(), MB_OK | icon);
}

void TfrmSearchDlg::btnNextClick(TObject*)
{
    if (!SearchDialog)
        return;
    // A BeforeSearch handler can call off the search quietly by raising EAbort; any other
    // exception passes on to the caller.
    try {
        if (SearchDialog->BeforeSearch)
            SearchDialog->BeforeSearch(this);
    } catch (const EAbort&) {
        return;
    }
    const TVkUserMessages* messages = SearchDialog->Messages();
    const AnsiString text = cbbText->Text();
    // The blank test belongs to the messages: with ShowMessages off, an empty text goes on to the
    // search.
    if (SearchDialog->ShowMessages() && text.empty()) {
        ShowMessageBox(messages->SearchedTextBlank, MB_ICONERROR);
        if (cbbText->CanFocus())
            cbbText->SetFocus();
        return;
    }
    SearchDialog->CheckDataSet();
    // These options come from the form's controls, so a change made between two clicks applies to
    // the next search.
    const AnsiString fieldName = SelectedFieldName();
    const bool caseSensitive = chkCase->Checked();
    const bool wholeWords = chkWholeWords->Checked();
    // Anything but a checked rbForward counts as backward, also when neither button is checked.
    const bool backward = !rbForward->Checked();

    if (rbBeginning->Checked()) {
        const bool found = SearchGridData(Grid, fieldName, text, caseSensitive, wholeWords, backward, true);
        // The start from the beginning is good for one search. Switching to the cursor lets the
        // next click go on from the match instead of finding the same record again.
        rbBeginning->SetChecked(false);
        rbCursor->SetChecked(true);
        if (found)
            return;
    }
    // By now rbBeginning is unchecked on either path, so this search starts at the cursor.
    bool found = SearchGridData(Grid, fieldName, text, caseSensitive, wholeWords, backward, rbBeginning->Checked());
    // The handler gets found by reference and can change it: setting it to true suppresses the
    // message below.
    if (SearchDialog->AfterSearch)
        SearchDialog->AfterSearch(this, found);
    if (!found && SearchDialog->ShowMessages())
        ShowMessageBox(Format(messages->SearchedTextNotFound, {text}), MB_ICONINFORMATION);
}

void TfrmSearchDlg::btnCloseClick(TObject*)
{
    Close();
}

void TfrmSearchDlg::cbbTextKeyDown(TObject*, Word& Key, TShiftState)
{
    // Clearing Key before the click keeps the key from being handled a second time. Both keys go
    // through the buttons, so they run the same code as a mouse click.
    if (Key == VK_ESCAPE) {
        Key = 0;
        btnClose->Click();
    } else if (Key == VK_RETURN) {
        Key = 0;
        btnNext->Click();
    }
}

void TfrmSearchDlg::cbbFieldsChange(TObject*)
{
    if (!SearchDialog || !SearchDialog->OnSelectField)
        return;
    const Integer index = cbbFields->ItemIndex();
    // Label and field name come from the same index; with nothing chosen the handler gets two
    // empty strings.
    const AnsiString label = index >= 0 ? cbbFields->Items()->Strings(index) : AnsiString();
    SearchDialog->OnSelectField(this, SelectedFieldName(), label);
}

void TfrmSearchDlg::rbBeginningClick(TObject*)
{
    // Keeps one of the two origins on when this one is unchecked.
    if (!rbBeginning->Checked())
        rbCursor->SetChecked(true);
}

// ---- the search ----------------------------------------------------------------------------------------------------

bool SearchGridData(TwwDBGrid* Grid, const AnsiString& FieldName, const AnsiString& Text, bool CaseSensitive,
                    bool WholeWords, bool Backward, bool FromBeginning)
{
    // The dataset is taken from the grid's own data link. A missing grid, link or dataset, or a
    // closed dataset, counts as not found and raises nothing.
    TDataSet* dataSet = Grid && Grid->DataLink() ? Grid->DataLink()->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        return false;
    // Settles a pending edit or insert before the cursor can move; it can raise if the record
    // cannot be posted.
    dataSet->CheckBrowseMode();
    // A local that lives until the function returns, so it spans both the search and the move to
    // the match.
    const TDataSetControlsOff disabled(dataSet);
    // The records are read in place: the cursor moves once, to a match; a search from the cursor never looks at
    // the current record.
    TwwDBGridCellText cell(*Grid, Grid->Fields(SearchColumn(Grid, dataSet, FieldName)));
    // The second argument asks to ignore case, hence the negation.
    const TAnsiTextMatch wanted(Text, !CaseSensitive);
    const Integer found = dataSet->FindRecord(Backward, FromBeginning, [&] {
        // Trailing blanks are cut so that a padded value such as "abc  " still equals "abc" with
        // WholeWords.
        const std::string_view text = WithoutTrailingBlanks(cell.Read());
        // WholeWords compares the cell's entire text, not single words in it: "Total" does not
        // match a cell "Total sum" with it, but does without it.
        return WholeWords ? wanted.Equals(text) : wanted.OccursIn(text);
    });
    // Record numbers start at 1, so 0 is free to mean no match; the cursor has not moved in that
    // case.
    if (found == 0)
        return false;
    dataSet->SetRecNo(found);
    return true;
}

// ---- published -----------------------------------------------------------------------------------------------------

PUBLISHED(TVkUserDialogInfo, TPersistent)
{
    // Saved forms refer to properties by these names, so even the spelling of ChkCaseSentitive has
    // to stay, or forms that use it no longer load.
    property("BtnClose", &TVkUserDialogInfo::BtnClose);
    property("BtnNext", &TVkUserDialogInfo::BtnNext);
    property("ChkCaseSentitive", &TVkUserDialogInfo::ChkCaseSentitive);
    property("ChkWholeWords", &TVkUserDialogInfo::ChkWholeWords);
    property("GrpDirection", &TVkUserDialogInfo::GrpDirection);
    property("GrpFields", &TVkUserDialogInfo::GrpFields);
    property("GrpOptions", &TVkUserDialogInfo::GrpOptions);
    property("GrpOrigin", &TVkUserDialogInfo::GrpOrigin);
    property("LblSearchText", &TVkUserDialogInfo::LblSearchText);
    property("RbBackward", &TVkUserDialogInfo::RbBackward);
    property("RbForward", &TVkUserDialogInfo::RbForward);
    property("RbFromCursor", &TVkUserDialogInfo::RbFromCursor);
    property("RbFromBeginning", &TVkUserDialogInfo::RbFromBeginning);
}

PUBLISHED(TVkUserMessages, TPersistent)
{
    property("SearchedTextBlank", &TVkUserMessages::SearchedTextBlank);
    property("SearchedTextNotFound", &TVkUserMessages::SearchedTextNotFound);
}

PUBLISHED(TVkUserIntl, TComponent)
{
    // These three are objects, and writing them goes through the copying setters, so the component
    // keeps its own instances.
    property("DialogFont", &TVkUserIntl::DialogFont, &TVkUserIntl::SetDialogFont);
    property("UserMessages", &TVkUserIntl::UserMessages, &TVkUserIntl::SetUserMessages);
    property("UserDialogInfo", &TVkUserIntl::UserDialogInfo, &TVkUserIntl::SetUserDialogInfo);
}

PUBLISHED(TvkSearchDialog, TwwCustomDialog)
{
    property("Caption", &TvkSearchDialog::Caption, &TvkSearchDialog::SetCaption);
    // A property equal to its default is not written to a saved form. Each Default must therefore
    // match the member's starting value in the class, as with ShowMessages, which is true in both;
    // otherwise a loaded dialog would differ from the saved one.
    property("CaseSensitive", &TvkSearchDialog::CaseSensitive, &TvkSearchDialog::SetCaseSensitive).Default(false);
    property("Direction", &TvkSearchDialog::Direction, &TvkSearchDialog::SetDirection).Default(sdForward);
    property("SearchGrid", &TvkSearchDialog::SearchGrid, &TvkSearchDialog::SetSearchGrid);
    property("ShowMessages", &TvkSearchDialog::ShowMessages, &TvkSearchDialog::SetShowMessages).Default(true);
    property("SortFields", &TvkSearchDialog::SortFields, &TvkSearchDialog::SetSortFields).Default(sfSortByFieldName);
    property("Origin", &TvkSearchDialog::Origin, &TvkSearchDialog::SetOrigin).Default(soFromCursor);
    property("UserIntl", &TvkSearchDialog::UserIntl, &TvkSearchDialog::SetUserIntl);
    property("WholeWordsOnly", &TvkSearchDialog::WholeWordsOnly, &TvkSearchDialog::SetWholeWordsOnly).Default(false);
    property("AfterSearch", &TvkSearchDialog::AfterSearch);
    property("BeforeSearch", &TvkSearchDialog::BeforeSearch);
    property("OnInitDialog", &TvkSearchDialog::OnInitDialog);
    property("OnSelectField", &TvkSearchDialog::OnSelectField);
}

PUBLISHED(TfrmSearchDlg, TForm)
{
    // Publishing the handlers makes them available by name, so a name here has to change along
    // with its method.
    method("FormCreate", &TfrmSearchDlg::FormCreate);
    method("FormDestroy", &TfrmSearchDlg::FormDestroy);
    method("FormShow", &TfrmSearchDlg::FormShow);
    method("FormActivate", &TfrmSearchDlg::FormActivate);
    method("btnNextClick", &TfrmSearchDlg::btnNextClick);
    method("btnCloseClick", &TfrmSearchDlg::btnCloseClick);
    method("cbbTextKeyDown", &TfrmSearchDlg::cbbTextKeyDown);
    method("cbbFieldsChange", &TfrmSearchDlg::cbbFieldsChange);
    method("rbBeginningClick", &TfrmSearchDlg::rbBeginningClick);
}
