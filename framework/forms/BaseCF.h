// TfrmBase: the level of the module main form that edits the data module's cdsMain. It carries the edit state
// (browse, edit, insert), the record commands with their tool bar buttons and menu items, their enabling by
// state, rights, the host's operation mask, record-level rights and the extra rights text, and the status bar.
// The derived levels override the commands; the base behaviour here keeps the data safe on its own.
#pragma once

#include "framework/data/BaseCD.h"
#include "framework/forms/RadicalCF.h"

#include <memory>

class TCustomClientDataSet;
class TDataSet;
class TImageList;
class TMainMenu;
class TMenuItem;
class TMT_Doc;
class TStatusBar;
class TToolBar;
class TToolButton;
class TVkUserIntl;
class TfrmSearchDlg;
class TvkSearchDialog;
class TwwDBGrid;

// The query form as the form levels see it. The single-table level creates one and hands it over; the base
// level reads its condition and order for Refresh and frees it on close when it was handed over as owned.
class IQueryForm {
public:
    // Binds the header dataset: its table, key fields (comma list) and the server query's select columns.
    virtual void InitMaster(TDataSet* DataSet, const AnsiString& TableName, const AnsiString& KeyFields,
                            const AnsiString& SelectColumns, bool NoTopRowLimit) = 0;
    // Binds the detail dataset; an empty JoinText keeps the join given before.
    virtual void InitDetail(TDataSet* DataSet, const AnsiString& TableName, const AnsiString& KeyFields,
                            const AnsiString& SelectColumns, const AnsiString& JoinText) = 0;
    virtual void SetTopRows(Integer Rows) = 0;
    // The row limit the user chose (500 when the text is no number).
    virtual Integer GetTopRows() const = 0;
    // Shows the form; true when the user asked for the query, with its where text and order list (the key
    // fields when the user chose no order).
    virtual bool Execute(AnsiString& Condition, AnsiString& OrderBy) = 0;
    // Fills the page (0 general, 1 advanced, 2 detail) from a saved scheme text; false when it cannot.
    virtual bool LoadScheme(Integer Page, const AnsiString& SchemeText) = 0;
    // Builds the where text and order list from what the form holds, without showing it.
    virtual void BuildCondition(AnsiString& Condition, AnsiString& OrderBy) = 0;
    // The where text and the order list of the last query; empty when none.
    virtual AnsiString Condition() const = 0;
    virtual AnsiString OrderList() const = 0;
    // Frees the query form (a form frees itself through the component model).
    virtual void Release() = 0;

protected:
    ~IQueryForm() = default;
};

// The rights bits the base level reads (see ApplyRights and RecordChanged).
namespace BaseRight {
constexpr Integer RecordLevel = 31;
constexpr Integer Add = 36;
constexpr Integer Query = 37;
constexpr Integer SignOff = 43;
constexpr Integer OwnFirst = 38;   // edit, delete, confirm, unconfirm, print (38-42), void 45
constexpr Integer GroupFirst = 47; // the same for the user's group, 47-52
constexpr Integer OtherFirst = 54; // and for other groups, 54-59
} // namespace BaseRight

// The operation mask bits the base level tests.
namespace MaskBit {
constexpr Integer Add = 0;
constexpr Integer Edit = 1;
constexpr Integer Query = 2;
constexpr Integer Delete = 3;
constexpr Integer Print = 4;
} // namespace MaskBit

class TfrmBase : public TfrmRadical, public IBaseDataModuleOwner {
    DECLARE_CLASS(TfrmBase, TfrmRadical)
public:
    explicit TfrmBase(TComponent* owner);
    ~TfrmBase() override;

    // Components of the form.
    TToolBar* ToolBar1 = nullptr;
    TToolButton* btnAdd = nullptr;
    TToolButton* btnQuery = nullptr;
    TToolButton* btnEdit = nullptr;
    TToolButton* btnDelete = nullptr;
    TToolButton* btnPrint = nullptr;
    TToolButton* btnFirst = nullptr;
    TToolButton* btnPrior = nullptr;
    TToolButton* btnNext = nullptr;
    TToolButton* btnLast = nullptr;
    TToolButton* btnReFresh = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* mnData = nullptr;
    TMenuItem* miAdd = nullptr;
    TMenuItem* miQuery = nullptr;
    TMenuItem* miEdit = nullptr;
    TMenuItem* miDelete = nullptr;
    TMenuItem* miViewItem = nullptr;
    TMenuItem* miFirst = nullptr;
    TMenuItem* miPrior = nullptr;
    TMenuItem* miNext = nullptr;
    TMenuItem* miLast = nullptr;
    TMenuItem* MenuItem11 = nullptr;
    TMenuItem* miToolBar = nullptr;
    TMenuItem* miManager = nullptr;
    TMenuItem* mnSearch = nullptr;
    TMenuItem* NG = nullptr;
    TMenuItem* mnExit = nullptr;
    TMenuItem* miExit = nullptr;
    TImageList* ImageList1 = nullptr;
    TStatusBar* Status = nullptr;
    TvkSearchDialog* vkSearchDialog1 = nullptr;
    TVkUserIntl* VkUserIntl1 = nullptr;

    // Fields.
    AnsiString RequiredFields;
    AnsiString FieldAccessListB;
    AnsiString FieldAccessListA;
    AnsiString Sys024List1;
    AnsiString Sys024List2;
    TFormEditState State = esBrowse;
    bool OpenedWithValues = false;
    AnsiString SpecialFieldList;
    bool ItemDocumentMode = false;
    bool SaveFailed = false;
    TMT_Doc* FormatDocument = nullptr;
    bool IsFocusPageOne = true;
    bool IsKeepOnAdd = true;
    AnsiString LastWhere;
    AnsiString LastOrder;
    IQueryForm* QBEForm = nullptr;
    bool AddRight = false;
    bool QueryRight = false;
    bool EditRight = false;
    bool DeleteRight = false;
    bool ConfirmRight = false;
    bool UnconfirmRight = false;
    bool PrintRight = false;
    bool SignOffRight = false;
    bool VoidRight = false;
    bool PreviewMode = false;

    // The data module as the base level knows it; null when the form has none of this level.
    TdmBase* BaseModule() const;
    // Hands the query form over; Owned makes this form free it on close.
    void SetQBEForm(IQueryForm* Form, bool Owned);
    bool OwnsQBEForm() const { return m_ownsQBEForm; }

    // Commands the later levels override.
    virtual bool Add(bool ResetDefaults);
    virtual bool Edit();
    virtual bool Delete(bool Ask);
    virtual bool Query() { return true; }
    virtual bool Print() { return true; }
    virtual bool Save() = 0;
    virtual bool Cancel(bool Ask);
    virtual bool Exit();
    virtual bool ViewDocument();
    virtual void ApplyRights();
    virtual void Refresh();
    virtual bool KeepEditAfterFailedSave() { return false; }
    bool CheckRequired(TDataSet* DataSet) override;
    virtual void StateChanged(Integer Code);
    void RecordChanged(TDataSet* DataSet) override;
    virtual void SaveGridLayouts();
    virtual void LoadGridLayouts();
    virtual void PaintFieldColors() {}
    virtual void AdjustWhere(const AnsiString& Where, AnsiString& NewWhere) { NewWhere = Where; }
    virtual bool OpenColorData(const AnsiString& Where, const AnsiString& Order);
    virtual bool RequeryColorData();
    virtual void ColorDataOpened() {}
    // Opens DataSet with the where and order texts; cdsMain also remembers them and reopens its colours.
    // False when the open failed (the failure is shown to the user).
    virtual bool OpenMain(TCustomClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order);

    // Overrides of the root level.
    void AfterShow() override;
    void InitContext() override;
    void InitDefaults() override;
    void RefreshToolbar() override;
    AnsiString GetHelpID(const AnsiString& Prefix) override;
    TFormEditState EditState() const override { return State; }

    // Field handling.
    // True when no field of List ("cdsMain:MK001,MK002;cdsBody1:ML002") is empty in DataSet; else E/000003
    // names the field, its page is brought up and it gets the focus.
    bool CheckRequiredList(TDataSet* DataSet, const AnsiString& List);
    // Replaces RequiredFields by List with the groups of one dataset merged (old fields first, no repeats).
    void SetRequiredFields(const AnsiString& List);
    void AddRequiredFields(const AnsiString& List);
    // The comma items of List, trimmed, without empty items and repeats.
    static void MergeFieldList(const AnsiString& List, AnsiString& Merged);
    // Mode "ReadOnly" makes the listed fields and their controls read-only; "Disabled" takes them off the screen.
    void SetFieldAccess(const AnsiString& List, const AnsiString& Mode);
    // The screen-format document from the server, loaded on first use; the default document when none loads.
    TMT_Doc* GetFormatDocument();
    void ApplyGridFormat(TComponent* Grid);
    // A per-user setting; Default when the service, the answer or the key is missing. Never raises.
    bool ReadInputSetting(const AnsiString& Section, const AnsiString& Key, bool Default);
    void LoadRequiredFields() override;
    void AfterInit() override;
    // The look-up keys never reach a read-only control: the key is cleared and the handling aborted.
    void F2Key(Word& Key, TWinControl* Control) override;
    void F3Key(Word& Key, TWinControl* Control) override;
    void F4Key(Word& Key, TWinControl* Control) override;
    void F11Key(Word& Key, TWinControl* Control) override;
    // The special-character window for a control bound to one of FieldList's fields ("cdsMain:MK002,MK003");
    // the chosen character goes into the field while editing.
    void OpenF11Window(TWinControl* Control, const AnsiString& FieldList, bool AllowReadOnly);
    // A date combo editor erased down to its separators empties its date field.
    void DateFieldDBComboDlgExit(TObject* Sender);

    void SetState(TFormEditState Value);
    // The rights of a command: the extra rights entry of its button when there is one, else Right and the
    // operation mask bit. The commands check it themselves, so a direct call cannot pass a refused right.
    bool CommandAllowed(const AnsiString& ButtonName, bool Right, Integer Bit) const;
    // The extra rights text's value for a component name ("Y", "N", ...); false when it names none.
    bool ExtraRightOf(const AnsiString& Name, AnsiString& Value) const;
    bool MaskAllows(Integer Bit) const { return (OperationMask >> Bit) & 1; }
    bool HasRight(Integer Bit) const { return (UserRights >> Bit) & 1; }

    // Handlers.
    void FormCreate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormActivate(TObject*) {}
    void miAddClick(TObject* Sender);
    void miQueryClick(TObject* Sender);
    void miEditClick(TObject* Sender);
    void miDeleteClick(TObject* Sender);
    void miViewItemClick(TObject* Sender);
    void miFirstClick(TObject* Sender);
    void miPriorClick(TObject* Sender);
    void miNextClick(TObject* Sender);
    void miLastClick(TObject* Sender);
    void NGClick(TObject* Sender);
    void miToolBarClick(TObject* Sender);
    void miManagerClick(TObject* Sender);
    // Quick locate works on the data grid that has the focus (or holds the focused editor).
    void MenuItem11Click(TObject* Sender);
    void mnSearchClick(TObject* Sender);
    void vkSearchDialog1SelectField(TfrmSearchDlg* Sender, const AnsiString& FieldName, const AnsiString& DisplayLabel);
    void vkSearchDialog1InitDialog(TfrmSearchDlg* Sender);
    void vkSearchDialog1BeforeSearch(TfrmSearchDlg* Sender);
    void vkSearchDialog1AfterSearch(TfrmSearchDlg* Sender, bool& Found);
    void miExitClick(TObject* Sender);

protected:
    // The status bar's record panel: the current record's number and the server's total.
    virtual void ShowRecordNumber();
    // Writes the record panel's count, widening the panel when the count is wider than it (a million records).
    void ShowRecordCount(const AnsiString& Text);
    // Builders of the levels' menus and tool buttons; an empty handler leaves the click unassigned. A tool
    // button goes to the end of ToolBar1, its text as caption and hint.
    TMenuItem* NewMenuItem(TMenuItem* Parent, const char* Name, const char* Caption, Word Key, TNotifyEvent Handler);
    TPopupMenu* NewPopupMenu(const char* Name);
    TToolButton* NewToolButton(const char* Name, const char* Text, Integer Image, TNotifyEvent Handler);
    template <class F>
    static TNotifyEvent HandlerOf(F* Form, void (F::*Handler)(TObject*))
    {
        return Handler ? Method(Form, Handler) : TNotifyEvent();
    }

private:
    void BuildToolBar();
    void BuildMenu();
    void BuildStatusBar();
    void BuildSearchDialog();
    TwwDBGrid* SearchGridOf(TControl* Control) const;
    TToolButton* AddButton(const char* Name, const char* Caption, Integer Image, void (TfrmBase::*Handler)(TObject*));
    TMenuItem* AddItem(TMenuItem* Parent, const char* Name, const char* Caption, Word Key,
                       void (TfrmBase::*Handler)(TObject*));
    void SetCommandEnabled(TToolButton* Button, TMenuItem* Item, bool Enabled);
    void ApplyExtraRights();
    void SetRecordRights(Integer First);
    void FreeQBEForm();
    AnsiString StateWord(Integer Code) const;
    void FocusRequiredField(TDataSet* DataSet, TField* Field);
    void AbortOnReadOnly(Word& Key, TWinControl* Control);
    void ApplySys024();
    void BlankShortHints();

    std::unique_ptr<TMT_Doc, TObjectFree> m_formatDocument;

    bool m_ownsQBEForm = false;
    size_t m_recordCountFits = 0;  // the longest record count measured to fit its panel
};
