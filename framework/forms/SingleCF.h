// TfrmSingle: the form level that maintains the records of one main table. The current record is entered page by
// page on pgHead, all records show in the head grid on the last page. Over the base level it adds the page
// rights, the save road with keep-on-add and the host's add/edit-with-values dialog mode, the query with its row
// limit through the query dialog, the key and required-field colours, the page keys, the options dialog, the
// user-defined fields, the colour rules of the head section with the colour filter, the grid links into other
// programs (table ZEBMR), the print-format menus (table WARRANT, the user's default in UserDef.ini), the records'
// attachments (SingleCFAttach.cpp) and the import of records from an XML document (SingleCFImport.cpp).
#pragma once

#include "framework/data/SingleCD.h"
#include "framework/forms/BaseCF.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/Grids.h"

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
class TColorComponents;
class TColorConditions;
class TColorQBEForm;

// One link of a grid column into another program, as a ZEBMR row gives it (values trimmed).
struct TLinkDefinition {
    AnsiString SourceA;   // MR004
    AnsiString SourceB;   // MR005
    AnsiString Program;   // MR006
    AnsiString TargetA;   // MR007
    AnsiString TargetB;   // MR008
    AnsiString Separator; // MR009
};

// The hourglass while the form works; the cursor before it comes back in every case.
class THourGlass {
public:
    THourGlass();
    ~THourGlass();
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;

private:
    TCursor m_saved;
};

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
    // The key texts (KeyValues with "||") of the program's records that have attachments, sorted.
    TStringList* AttachmentKeys() const { return m_attachmentKeys.get(); }
    AnsiString FormatKeyField;
    bool ImportDone = false;
    TWinControl* EditFocusControl = nullptr;
    TWinControl* AddFocusControl = nullptr;
    TComponent* LastControl = nullptr;
    TStringList* PageEndControls() const { return m_pageEndControls.get(); }
    TTabSheet* PreviousPage = nullptr;
    bool StartKeyOpened = false;
    // The grid columns that carry links, each followed by #3; LinkArmed while Ctrl is held over a link cell, so
    // that the next left click follows the link.
    AnsiString LinkFields;
    bool LinkArmed = false;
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
    void LoadRequiredFields() override;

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
    // (cdsSaveCondition reopened for the user and the program, unless AskServer is false and it is open with
    // what the query form just loaded); none when the store cannot be read.
    virtual std::vector<AnsiString> LoadSavedConditionNames(bool AskServer = true);

    // Seams for the later levels. Each answers false when the facility is not there yet.
    // The options dialog: after OK the form takes its input and number-display settings (true).
    virtual bool ShowOptions();
    // The server removes a deleted record's attachments with it, in the same transaction; this checks that none
    // is left for the key and forgets the key (true), or answers false when some remain or cannot be read.
    virtual bool RemoveAttachments(const AnsiString& KeyText);
    // The attachment dialog ("VezareZ.Class1") for the current record: only with AttachmentsEnabled, not while
    // inserting, and while editing or with records to move over (miLast enabled). A dialog that cannot be made
    // is logged, not shown.
    virtual void ShowAttachments();
    // Whether the current record's key text is among AttachmentKeys.
    virtual bool HasAttachment();
    // AttachmentKeys from ATTACH, for the program and company; empty when they cannot be read.
    virtual void LoadAttachmentKeys();
    virtual bool ExportMain(bool WithFormats);

    // Colour rules of the head section (made when the form shows with colour management on) and the colour
    // filter over the head grid's conditions. The document form adds the body section through
    // CreateColorComponents.
    TColorComponents* ColorComponents() const { return m_colorComponents.get(); }
    TColorQBEForm* ColorQBEForm = nullptr;
    // The program's colour-rule document from the server; empty when it has none or cannot be read.
    void GetColorSetName(AnsiString& Text);
    // Raises EColorRuleError for a document that cannot be read; the form then has no colour components.
    virtual void CreateColorComponents(const AnsiString& Text);
    // The text after the first "Key=" up to the next ";".
    static void ParseColorValue(const AnsiString& Text, const AnsiString& Key, AnsiString& Value);
    // The conditions of the head grid's item; null when there is none.
    TColorConditions* HeadColorConditions() const;
    // pmColorCondition gets one owner-drawn item per condition; false without conditions.
    bool BuildColorMenu();
    virtual void ColorConditionClick(TObject* Sender);
    void DrawColorMenuItem(TObject* Sender, TCanvas* Canvas, TRect Rect, bool Selected);
    // Reopens cdsMain on the ticked conditions within the last query condition, which stays the base.
    virtual bool ApplyColorFilter();
    // Colour management off for this form at once: colours back, the filter button hidden.
    void TurnColorManageOff();
    void gdHeadCalcCellColors(TObject* Sender, TField* Field, TGridDrawState State, bool Highlight, TFont* AFont,
                              TBrush* ABrush);
    // Grid links. LoadLinkFields reads the program's link columns from ZEBMR into LinkFields.
    void LoadLinkFields();
    // Whether a column is one of LinkFields (names compared without case).
    bool IsLinkField(const AnsiString& FieldName) const;
    // A grid cell's font: black, or blue and underlined for a link column in browse state.
    void DrawLinkFont(const TField* Field, TFont* AFont) const;
    // Opens the target program of the link on Grid's selected column, on the records that match DataSet's
    // current record. A blank value, a column without links or a selector that matches no link does nothing.
    virtual void FollowLink(TwwDBGrid* Grid, TDataSet* DataSet);
    // The target program's condition for a link with the record's values of its two source columns; empty when
    // the values give none (or a target column is no plain column name). Values are quoted literals.
    static AnsiString LinkCondition(const TLinkDefinition& Link, const AnsiString& ValueA, const AnsiString& ValueB,
                                    Byte SQLType);
    // For each ZEBMR row of Program and Kind: the target column read from Table (or OtherTable) under Where,
    // appended to Result as "MR004,C|N,value;".
    virtual void GetLinkValues(const AnsiString& Program, const AnsiString& Table, AnsiString& Result,
                               const AnsiString& Where, const AnsiString& Kind, const AnsiString& OtherTable);
    // Sign-off settings of a program for a company (or "****"): ["0", value] when there is a row, else
    // ["N", ""]. No caller at this level.
    virtual void GetSignOffSetting(const AnsiString& Program, const AnsiString& Company, Variant& Result);
    // The default sign-off pair of a program for a company (or "****") when sign-off is on (SYS060), else
    // ["N", ""].
    virtual void GetSignOffDefault(const AnsiString& Program, const AnsiString& Company, Variant& Result);

    // Print formats. BuildFormatMenu fills Menu with the print program's formats from WARRANT (once, or again
    // with Force), and ticks the user's default for the current record's format key.
    virtual void BuildFormatMenu(TMenuItem* Menu, bool Force);
    // The value of FormatKeyField (the first key field when empty) in the current record; empty without it.
    virtual void GetFormatKey(AnsiString& Key);
    // The user's default format for the print program and the current record; empty when there is none.
    AnsiString DefaultPrintFormat();
    // Sets or clears the clicked format as the user's default, after asking.
    void MenuItemVoucherFormatClick(TObject* Sender);
    // Open mode 11: the host's start key is an XML document of records to import; ImportDone closes the form
    // once it is shown.
    virtual void ImportXML(const AnsiString& Text);

    // User-defined fields. UDFFormulas: the header's formulas with source fields, loaded once by InitContext;
    // their source fields' changes recompute them.
    TUDFFields* UDFFormulas() const { return m_udfFormulas.get(); }
    // The active lines of the formula set for the program in their order; Filter "Y" keeps the lines with
    // source names, "N" those without, anything else all. Sources are bound through FindFieldByQualifiedName.
    TUDFFieldsPtr LoadUDFFormulas(const AnsiString& ProgramID, const AnsiString& SetID,
                                  const AnsiString& Filter) override;
    // LoadUDFFormulas with the filter "Y", each bound source field's change hooked to FieldChanged (a handler it
    // had runs first).
    TUDFFieldsPtr HookUDFFormulas(const AnsiString& ProgramID, const AnsiString& SetID);
    // Recomputes, in order, the formulas of UDFFormulas that read Field (a cdsMain field) into their target
    // columns. A column whose formula fails or gives no answer keeps its value; the first failure of one change
    // shows one message.
    virtual void FieldChanged(TField* Field);
    // Evaluates one formula on the server; unbound sources take the value of Values named like them. A failure
    // of the service raises.
    virtual TUDFAnswer ComputeUDFValue(TUDFField* Item, const TStrings* Values, AnsiString& Value);
    // "TABLE.FIELDx": the cdsMain field FIELD when TABLE is the main table (server setting M11_TABLE).
    virtual TField* FindFieldByQualifiedName(const AnsiString& Name);
    // The cdsMain field of that name when Table is the main table.
    virtual TField* FindFieldByTable(const AnsiString& Table, const AnsiString& FieldName);
    // Fills every formula column of DataSet from the named parameters of the set: Values[i] is the parameter
    // of the set's i-th ZEBTJ row.
    void ApplyUDFFormulas(const AnsiString& ProgramID, const AnsiString& SetID, TDataSet* DataSet,
                          const Variant& Values);
    // Binds edUDFnn and cboUDFnn to the cdsMain fields UDFnn and labels them from the user-defined-field table.
    void LabelUDFFields() override;
    // The F2 hints of the user-defined-field edits.
    void SetUDFHints();
    void F2Key(Word& Key, TWinControl* Control) override;
    // The F2 look-up of a user-defined field, by the screen customisation's settings of the edit (or of the
    // field under Section): the pick window of the linked table, else the common phrases.
    void UDFLookup(TDataSet* DataSet, TWinControl* Control);
    void UDFLookup(TDataSet* DataSet, TField* Field, const AnsiString& Section);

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
    // The link hint and cursor over the head grid; a left click with LinkArmed follows the link.
    void gdHeadMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y);
    void gdHeadMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
    void gdHeadKeyUp(TObject* Sender, Word& Key, TShiftState Shift);

    // The data module's owner interface.
    bool SortEnabled() const override { return m_sortEnabled; }
    bool IsColorManage() const override { return m_isColorManage; }
    AnsiString PendingNumber() const override { return m_pendingNumber; }
    TwwDBGrid* HeadGrid() const override;
    Variant KeyValueArray() const override;
    AnsiString UICodePage() const override { return GetUICodePage(); }
    AnsiString StartKeyText() const override { return StartKey; }
    AnsiString LastWhereText() const override { return LastWhere; }
    AnsiString LastOrderText() const override { return LastOrder; }
    bool OpenColorData(const AnsiString& Where, const AnsiString& Order) override;
    bool RequeryColorData() override;
    void RestoreColors() override;
    void ApplyColors(TDataSet* ColorDataSet) override;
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
    // The field FIELD of DataSet for "TABLE.FIELDx" when TABLE is Table.
    static TField* FieldOfQualifiedName(TDataSet* DataSet, const AnsiString& Table, const AnsiString& Name);
    // The change handler a formula source field had before the formulas hooked it.
    virtual TFieldNotifyEvent ChainedUDFChange(const TField* Field) const;
    TFieldNotifyEvent ChainedChangeOf(const TUDFFields* Formulas, const TField* Field) const;
    // Recomputes, in order, the formulas of Formulas that read Field into their target columns of DataSet.
    void RecomputeFormulasReading(const TUDFFields* Formulas, TField* Field, TDataSet* DataSet);
    // The upper-cased field names of the required-field group of a dataset.
    std::vector<AnsiString> RequiredFieldsOf(const AnsiString& DataSetName) const;
    // The rows a "SimpleSql" statement of the company database answers; none for an error answer.
    std::vector<Variant> SimpleSqlRows(const AnsiString& Statement, const AnsiString& Columns) const;
    // The link hint and cursor of a grid for the cell at X, Y: on over a link cell with a value, off elsewhere.
    void TrackLink(TwwDBGrid* Grid, TShiftState Shift, Integer X, Integer Y);
    void ClearLinkHint(TwwDBGrid* Grid);
    // The bitmap and speed buttons placed on Parent enabled or disabled (a control's own parts are its own).
    static void EnableButtonsIn(TWinControl* Parent, bool Enabled);

private:
    void BuildPages();
    void BuildSingleMenus();
    void BuildUDFEditors();
    void AddToolImages();
    bool RunQuery(const AnsiString& Where, const AnsiString& Order, Integer RowLimit);
    void ShowBrowsePage();
    void TryFocus(TWinControl* Control);
    void GoToPage(bool Forward);
    // User-defined fields.
    struct TUDFLookupSettings;
    void RunUDFLookup(TDataSet* DataSet, TField* Field, const TUDFLookupSettings& Settings);
    void UDFSourceChange(TField* Sender);
    // Gives back the fields hooked by the formulas now kept that Formulas does not hook, then keeps Formulas.
    void ReplaceUDFFormulas(TUDFFieldsPtr Formulas);
    void RecomputeUDFField(TUDFField* Item, const TStrings* Values, TDataSet* DataSet);
    void ReportUDFFailure(const AnsiString& ColumnLabel, const AnsiString& Reason);
    void SetUpColors();

    std::unique_ptr<TStringList> m_pageEndControls;
    std::unique_ptr<TStringList> m_attachmentKeys = std::make_unique<TStringList>();
    std::unique_ptr<TColorComponents, TObjectFree> m_colorComponents;
    // Owned by the form as a component, so a form freed during an export takes the window with it.
    TfrmShowStatus* m_progress = nullptr;
    AnsiString m_progressCaption; // as the data module gave it: the window converts it
    bool m_sortEnabled = true;
    bool m_isColorManage = false;
    AnsiString m_pendingNumber;
    TUDFFieldsPtr m_udfFormulas;
    std::vector<const TUDFField*> m_udfComputing; // formulas being written, outermost first: a cycle stops there
    bool m_udfFailureShown = false;
    TNotifyEvent m_inheritedShow;
    TNotifyEvent m_inheritedCreate;
    TNotifyEvent m_inheritedResize;
};
