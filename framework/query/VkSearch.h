// Find in a data grid: TvkSearchDialog, pointed at a grid, shows TfrmSearchDlg for one run; each Next searches
// the grid's dataset record by record, comparing the text the grid shows in one column (SearchGridData).
// TVkUserIntl carries the form's font, captions and messages for other languages.
#pragma once

#include "platform/dbctrls/wwDialog.h"
#include "platform/dbgrids/wwDBGrid.h"
#include "platform/ui/Forms.h"

#include <memory>

class TButton;
class TComboBox;
class TGroupBox;
class TLabel;
class TVKCheckBox;
class TVkRadioButton;
class TfrmSearchDlg;

PUBLISHED_ENUM(TSearchDirection, sdForward, sdBackward);
PUBLISHED_ENUM(TSearchSortFields, sfSortByFieldName, sfSortByFieldNo);
PUBLISHED_ENUM(TSearchOrigin, soFromCursor, soFromBeginning);

YR_DECLARE_EXCEPTION(ESearchError, Exception);

using TVkAfterExecuteEvent = TEvent<void(TfrmSearchDlg* Sender, bool& Found)>;
using TVkOnInitSearchDlgEvent = TEvent<void(TfrmSearchDlg* Sender)>;
using TVkSelectFieldEvent =
    TEvent<void(TfrmSearchDlg* Sender, const AnsiString& FieldName, const AnsiString& DisplayLabel)>;
PUBLISHED_EVENT(TVkAfterExecuteEvent);
PUBLISHED_EVENT(TVkOnInitSearchDlgEvent);
PUBLISHED_EVENT(TVkSelectFieldEvent);

// Captions of the search form's controls.
class TVkUserDialogInfo : public TPersistent {
    DECLARE_CLASS(TVkUserDialogInfo, TPersistent)
public:
    void Assign(const TPersistent* source) override;

    AnsiString BtnClose = "Cl&ose";
    AnsiString BtnNext = "&Next";
    AnsiString ChkCaseSentitive = "&Case sentitive";
    AnsiString ChkWholeWords = "&Whole words only";
    AnsiString GrpDirection = "Direction";
    AnsiString GrpFields = "&Search Field";
    AnsiString GrpOptions = "Options";
    AnsiString GrpOrigin = "Origin";
    AnsiString LblSearchText = "&Text to find";
    AnsiString RbBackward = "&Backward";
    AnsiString RbForward = "Forwar&d";
    AnsiString RbFromCursor = "&From cursor";
    AnsiString RbFromBeginning = "From b&eginning";
};

// Texts of the search's messages; SearchedTextNotFound holds one %s for the search text.
class TVkUserMessages : public TPersistent {
    DECLARE_CLASS(TVkUserMessages, TPersistent)
public:
    TVkUserMessages();
    void Assign(const TPersistent* source) override;

    AnsiString NoActiveDataSet;
    AnsiString SearchedTextBlank;
    AnsiString SearchedTextNotFound;
};

class TVkUserIntl : public TComponent {
    DECLARE_CLASS(TVkUserIntl, TComponent)
public:
    explicit TVkUserIntl(TComponent* owner);
    ~TVkUserIntl() override;
    // Another TVkUserIntl: copies its font, messages and captions.
    void Assign(const TPersistent* source) override;

    TFont* DialogFont() const { return m_dialogFont.get(); }
    void SetDialogFont(const TFont* font);
    TVkUserMessages* UserMessages() const { return m_userMessages.get(); }
    void SetUserMessages(const TVkUserMessages* messages);
    TVkUserDialogInfo* UserDialogInfo() const { return m_userDialogInfo.get(); }
    void SetUserDialogInfo(const TVkUserDialogInfo* info);

private:
    std::unique_ptr<TFont, TObjectFree> m_dialogFont;
    std::unique_ptr<TVkUserMessages, TObjectFree> m_userMessages;
    std::unique_ptr<TVkUserDialogInfo, TObjectFree> m_userDialogInfo;
};

class TvkSearchDialog : public TwwCustomDialog {
    DECLARE_CLASS(TvkSearchDialog, TwwCustomDialog)
public:
    explicit TvkSearchDialog(TComponent* owner);
    ~TvkSearchDialog() override;

    // Checks the dataset, shows the search form modally and keeps its text for the next run; true when the form
    // closed with OK.
    bool Execute() override;
    // The grid's data source's dataset, or null.
    virtual TDataSet* GetSearchDataSet();
    virtual void DoInitDialog();
    // Raises ESearchError unless the search dataset exists and is open.
    virtual void CheckDataSet();
    TDataSet* GetPrimaryDataSet() override { return GetSearchDataSet(); }

    AnsiString Caption() const { return m_caption; }
    void SetCaption(const AnsiString& caption) { m_caption = caption; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool value) { m_caseSensitive = value; }
    TSearchDirection Direction() const { return m_direction; }
    void SetDirection(TSearchDirection direction) { m_direction = direction; }
    TwwDBGrid* SearchGrid() const { return m_searchGrid; }
    void SetSearchGrid(TwwDBGrid* grid);
    bool ShowMessages() const { return m_showMessages; }
    void SetShowMessages(bool value) { m_showMessages = value; }
    TSearchSortFields SortFields() const { return m_sortFields; }
    void SetSortFields(TSearchSortFields sortFields) { m_sortFields = sortFields; }
    TSearchOrigin Origin() const { return m_origin; }
    void SetOrigin(TSearchOrigin origin) { m_origin = origin; }
    TVkUserIntl* UserIntl() const { return m_userIntl; }
    void SetUserIntl(TVkUserIntl* userIntl);
    bool WholeWordsOnly() const { return m_wholeWordsOnly; }
    void SetWholeWordsOnly(bool value) { m_wholeWordsOnly = value; }

    // The search text of the last run, shown again by the next.
    AnsiString LastSearchText() const { return m_lastSearchText; }
    void SetLastSearchText(const AnsiString& text) { m_lastSearchText = text; }
    // The messages in use: the UserIntl's, else the dialog's own defaults.
    const TVkUserMessages* Messages() const;

    // The search form while it is shown, else null.
    TfrmSearchDlg* DialogForm = nullptr;

    TVkAfterExecuteEvent AfterSearch;
    TVkOnInitSearchDlgEvent BeforeSearch;
    TVkOnInitSearchDlgEvent OnInitDialog;
    TVkSelectFieldEvent OnSelectField;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    AnsiString m_caption = "Search text";
    bool m_caseSensitive = false;
    TSearchDirection m_direction = sdForward;
    TwwDBGrid* m_searchGrid = nullptr;
    bool m_showMessages = true;
    TSearchSortFields m_sortFields = sfSortByFieldName;
    TSearchOrigin m_origin = soFromCursor;
    TVkUserIntl* m_userIntl = nullptr;
    bool m_wholeWordsOnly = false;
    AnsiString m_lastSearchText;
    std::unique_ptr<TVkUserMessages, TObjectFree> m_defaultMessages;
};

class TfrmSearchDlg : public TForm {
    DECLARE_CLASS(TfrmSearchDlg, TForm)
public:
    explicit TfrmSearchDlg(TComponent* owner);
    ~TfrmSearchDlg() override;

    TLabel* lblText = nullptr;
    TComboBox* cbbText = nullptr;
    TGroupBox* grpOptions = nullptr;
    TVKCheckBox* chkCase = nullptr;
    TVKCheckBox* chkWholeWords = nullptr;
    TGroupBox* grpFields = nullptr;
    TComboBox* cbbFields = nullptr;
    TGroupBox* grpDirection = nullptr;
    TVkRadioButton* rbForward = nullptr;
    TVkRadioButton* rbBackward = nullptr;
    TGroupBox* grpOrigin = nullptr;
    TVkRadioButton* rbCursor = nullptr;
    TVkRadioButton* rbBeginning = nullptr;
    TButton* btnNext = nullptr;
    TButton* btnClose = nullptr;

    // The dialog that shows the form and the grid it searches.
    TvkSearchDialog* SearchDialog = nullptr;
    TwwDBGrid* Grid = nullptr;
    // Field names parallel to cbbFields' items.
    TStringList* FieldNames() const { return m_fieldNames.get(); }
    // The field name of the chosen item; "" when none is chosen.
    AnsiString SelectedFieldName() const;

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormActivate(TObject* Sender);
    void btnNextClick(TObject* Sender);
    void btnCloseClick(TObject* Sender);
    void cbbTextKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void cbbFieldsChange(TObject* Sender);
    void rbBeginningClick(TObject* Sender);

private:
    void ApplyUserIntl(const TVkUserIntl& intl);
    void ShowMessageBox(const AnsiString& text, UINT icon);

    std::unique_ptr<TStringList, TObjectFree> m_fieldNames;
};

// Searches Grid's dataset for Text in the column of FieldName, from the record after the cursor (before it when
// Backward), or from the first (last) record with FromBeginning. Found: the cursor stays on the record. Not
// found: the cursor returns where it was.
bool SearchGridData(TwwDBGrid* Grid, const AnsiString& FieldName, const AnsiString& Text, bool CaseSensitive,
                    bool WholeWords, bool Backward, bool FromBeginning);
