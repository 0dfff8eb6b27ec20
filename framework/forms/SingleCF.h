// TfrmSingle: the form level that maintains the records of one main table. The current record is entered page by
// page on pgHead, all records show in the head grid on the last page. Over the base level it adds the page
// rights, the save road with keep-on-add and the host's add/edit-with-values dialog mode, the query with its row
// limit, the key and required-field colours and the page keys. What belongs to later levels (options dialog,
// user-defined fields, links, attachments, print formats, colour rules) goes through the virtual seams below;
// their commands report that they are not available rather than pretend to work.
#pragma once

#include "framework/data/SingleCD.h"
#include "framework/forms/BaseCF.h"
#include "platform/graphics/Graphics.h"

#include <memory>
#include <vector>

class TExtPageControl;
class TImageList;
class TVkBtnDBEdit;
class TVkDBComboBox;
class TFDBGrid;
class TPanel;
class TPopupMenu;
class TStringList;
class TTabSheet;
class TfrmShowStatus;

// The colours of the entry controls.
constexpr TColor KeyFieldColor = TColor(RGB(0, 200, 200));
constexpr TColor RequiredFieldColor = TColor(RGB(255, 255, 175));

class TfrmSingle : public TfrmBase, public ISingleDataModuleOwner {
    DECLARE_CLASS(TfrmSingle, TfrmBase)
public:
    explicit TfrmSingle(TComponent* owner);
    // Both bases answer to these names; the form's own fields are meant.
    using TfrmBase::LastWhere;
    using TfrmBase::LastOrder;
    using TfrmRadical::StartKey;
    ~TfrmSingle() override;

    // Components added to the base level.
    TToolButton* btnOK = nullptr;
    TToolButton* btnCancel = nullptr;
    TPanel* pnlHead = nullptr;
    TExtPageControl* pgHead = nullptr;
    TTabSheet* tbsHead1 = nullptr;
    TTabSheet* tbsUDF = nullptr;
    TTabSheet* tbsBrowse = nullptr;
    TFDBGrid* gdHead = nullptr;
    TMenuItem* miPreview = nullptr;
    TMenuItem* miPrint = nullptr;
    TMenuItem* MenuItem1 = nullptr;
    TMenuItem* miVoucherFormats = nullptr;
    TMenuItem* miOK = nullptr;
    TMenuItem* miCancel = nullptr;
    TMenuItem* miExport = nullptr;
    TMenuItem* miTable2Excel = nullptr;
    TMenuItem* miTable2Excel2 = nullptr;
    TMenuItem* P1 = nullptr;
    TMenuItem* miBBPrint = nullptr;
    TMenuItem* miBBSelectAll = nullptr;
    TMenuItem* miBBUnSelectAll = nullptr;
    TMenuItem* miTools = nullptr;
    TMenuItem* miCacl = nullptr;
    TMenuItem* miOptions = nullptr;
    TPopupMenu* popOpenTebrol = nullptr;
    TPopupMenu* mnCondition = nullptr;
    TPopupMenu* popPrint = nullptr;
    TMenuItem* miDirectPrint = nullptr;
    TMenuItem* miPriewPrint = nullptr;
    TMenuItem* miVoucherFormatsPrint = nullptr;
    TPopupMenu* pmMultiSelect = nullptr;
    TPopupMenu* pmColorCondition = nullptr;
    // The tool images this level adds to ImageList1 when the form is created: the calculator, then the colour
    // filter.
    TImageList* imgSingle = nullptr;
    // The sort arrows of the grid titles.
    TImageList* SortMapList = nullptr;
    // The user-defined-field editors of tbsUDF, invisible until the user-defined fields label them.
    TVkBtnDBEdit* edUDF[24] = {};  // edUDF01..edUDF12, edUDF51..edUDF62
    TVkDBComboBox* cboUDF[12] = {}; // cboUDF01..cboUDF12
    // Made at creation, right of btnCancel: the colour filter drops pmColorCondition down; the calculator
    // works on the active control.
    TToolButton* ColorFilterButton = nullptr;
    TToolButton* CalculatorButton = nullptr;

    // Fields.
    bool AttachmentsEnabled = false;
    AnsiString FormatKeyField;
    bool ImportDone = false;
    TWinControl* EditFocusControl = nullptr;
    TWinControl* AddFocusControl = nullptr;
    TComponent* LastControl = nullptr;
    TStringList* PageEndControls() const { return m_pageEndControls.get(); }
    TTabSheet* PreviousPage = nullptr;
    bool StartKeyOpened = false;
    // The fields of the same names are the answers of the data module's owner interface below.
    void SetSortEnabled(bool Value) { m_sortEnabled = Value; }
    void SetIsColorManage(bool Value) { m_isColorManage = Value; }
    void SetPendingNumber(const AnsiString& Value) { m_pendingNumber = Value; }

    TdmSingle* SingleModule() const;

    // Commands.
    bool Add(bool ResetDefaults) override;
    bool Edit() override;
    bool Delete(bool Ask) override;
    bool Query() override;
    bool Save() override;
    bool Cancel(bool Ask) override;
    bool CheckRequired(TDataSet* DataSet) override;
    void StateChanged(Integer Code) override;
    void RefreshToolbar() override;
    void PaintFieldColors() override;
    bool OpenMain(TCustomClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order) override;
    void AfterShow() override;
    void InitContext() override;
    void InitDefaults() override;
    void AfterInit() override;

    virtual void AddWithValues(const Variant& Values);
    virtual void EditWithValues(const Variant& Values);
    virtual void AfterFirstOpen() {}
    virtual void RefreshBatchMenu();
    virtual void pgHeadChange(TObject* Sender);
    void pgHeadChanging(TObject* Sender, bool& AllowChange);
    // Page i (0..14, never the browse page) enabled by rights bit i while editing; the browse page while not.
    void EnablePages(bool Editing);

    // The key fields' values of the current record joined by Separator; the pending number stands for the
    // auto-numbered field while inserting.
    void KeyValues(const AnsiString& Separator, AnsiString& Text) const;
    // The key fields' texts with single quotes doubled, for conditions.
    void KeyValueArray(Variant& Values) const;
    // The next serial number from the counter service; "unknown" with E/000033 on any failure.
    virtual void GetNextSeqNo(AnsiString& No);
    // Unless both the system and the interface code page are 936, the visible, editable data-aware combo boxes
    // bound to cdsMain fields (the user-defined ones aside) become required fields.
    virtual void CollectComboFields();
    // The row limit of a query: system parameter SYS151; 0 (no limit) when it is missing or not a number.
    Integer QueryRowLimit();

    // The host's calculator over the control's field or text; a result is written back where it may be.
    // Every failure is swallowed: the calculator never stops the entry.
    void Calculate(TWinControl* Control);

    // The saved query conditions: mnCondition gets one item per saved scheme ("mnu0", "mnu1", ...); btnQuery
    // drops the menu down only when there is one.
    void BuildConditionMenu();
    virtual void SavedConditionClick(TObject* Sender);
    // The names of the user's saved schemes for this program, as the server's scheme store keeps them
    // (cdsSaveCondition reopened for the user and the program); none when the store cannot be read.
    virtual std::vector<AnsiString> LoadSavedConditionNames();

    // Seams for the later levels. Each answers false when the facility is not there yet.
    virtual bool ShowOptions();
    virtual bool RemoveAttachments(const AnsiString& KeyText);
    virtual bool ExportMain(bool WithFormats);
    virtual bool ApplyColorFilter();
    // The print formats of the current record under miVoucherFormats and popPrint's format item.
    virtual void BuildFormatMenu();
    virtual void ShowPrintFormats();
    // Open mode 11: the host's start key is an XML document of records to import; ImportDone closes the form
    // once it is shown.
    virtual void ImportXML(const AnsiString& Text);

    // Handlers.
    void FormCloseSingle(TObject* Sender, TCloseAction& Action);
    void FormKeyDownSingle(TObject* Sender, Word& Key, TShiftState Shift);
    void miOKClick(TObject* Sender);
    void miCancelClick(TObject* Sender);
    void miPrintClick(TObject* Sender);
    void miPreviewClick(TObject* Sender);
    void miOptionsClick(TObject* Sender);
    void miCaclClick(TObject* Sender);
    void btnCalcClick(TObject* Sender);
    void btnColorQueryClick(TObject* Sender);
    void popPrintPopup(TObject* Sender);
    void MenuItem1Click(TObject* Sender);
    void miVoucherFormatsClick(TObject* Sender);
    void FormCreateSingle(TObject* Sender);
    void miTable2ExcelClick(TObject* Sender);
    void miTable2Excel2Click(TObject* Sender);
    void P1Click(TObject* Sender);
    void miBBPrintClick(TObject* Sender);
    void miBBSelectAllClick(TObject* Sender);
    void miBBUnSelectAllClick(TObject* Sender);
    void FormKeyPressSingle(TObject* Sender, char& Key);
    void FormShowSingle(TObject* Sender);
    void FormResizeSingle(TObject* Sender);
    void gdHeadTitleButtonClick(TObject* Sender, const AnsiString& FieldName);
    void gdHeadDblClick(TObject* Sender);
    // Space on the selection column toggles the record's selection; any Space refreshes the tool bar.
    void gdHeadKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    // The grid is read-only except on the selection column.
    void gdHeadColEnter(TObject* Sender);
    void gdHeadCalcTitleAttributes(TObject* Sender, const AnsiString& FieldName, TFont* Font, TBrush* Brush,
                                   TAlignment& Alignment);
    void gdHeadCalcTitleImage(TObject* Sender, TField* Field, Integer& ImageIndex);

    // The data module's owner interface.
    bool SortEnabled() const override { return m_sortEnabled; }
    bool IsColorManage() const override { return m_isColorManage; }
    AnsiString PendingNumber() const override { return m_pendingNumber; }
    TwwDBGrid* HeadGrid() const override;
    Variant KeyValueArray() const override;
    AnsiString UICodePage() const override { return GetUICodePage(); }
    // The form's window when it has one; the opened export file belongs to it.
    HWND WindowHandle() const override { return HandleAllocated() ? const_cast<TfrmSingle*>(this)->Handle() : 0; }
    AnsiString ClientRootPath() const override { return ClientPath; }
    // The progress window of the exports: made on the first show, freed when the export closes it.
    void ShowProgress(const AnsiString& Caption, Integer Max) override;
    void SetProgressMax(Integer Max) override;
    void StepProgress() override;
    void CloseProgress() override;
    // The progress window now open; null between exports.
    TfrmShowStatus* ProgressWindow() const { return m_progress; }

protected:
    // Tells the user that a command's facility is not there yet.
    void ShowNotAvailable(const AnsiString& What);

private:
    void BuildPages();
    void BuildSingleMenus();
    void BuildUDFEditors();
    void AddToolImages();
    bool RunQuery(const AnsiString& Where, const AnsiString& Order, Integer RowLimit);
    void ShowBrowsePage();
    void TryFocus(TWinControl* Control);
    void GoToPage(bool Forward);

    std::unique_ptr<TStringList> m_pageEndControls;
    // Owned by the form as a component, so a form freed during an export takes the window with it.
    TfrmShowStatus* m_progress = nullptr;
    AnsiString m_progressCaption; // as the data module gave it: the window converts it
    bool m_sortEnabled = true;
    bool m_isColorManage = false;
    AnsiString m_pendingNumber;
    TNotifyEvent m_inheritedShow;
    TNotifyEvent m_inheritedCreate;
    TNotifyEvent m_inheritedResize;
};
