// TfrmDouble: the document form, the level of master-detail programs. Under the header pages of the
// single-table form it shows the body grid gdBody1 over the data module's nested detail cdsBody1, and adds the
// document save (lines posted and recalculated, header keys copied into the lines, header and lines applied as
// one unit), the range refresh, the closing-date check, locking by the confirm state with its stamp, print
// requests to the host, the body counts and key texts in the status bar, and the keys that move between the
// header and the lines. Confirm and unconfirm go through the outside transaction component "VolmerixC.Class1",
// void and un-void are written by the form itself, and the batch commands confirm or unconfirm the selected
// documents. Copy runs the wizard TfrmCopy: the source document is read by its keys, a new document is started and
// filled with the source's copyable values and lines. Document types whose settings route confirm, unconfirm or
// void through the outside sign-off system are sent there as jobs (with the mapped field values and the printed
// form's page images), their sign-off status locks them, the status window shows the history and an approved
// document is confirmed from the sign-off menu; a document link goes to the launcher's message centre.
#pragma once

#include "framework/data/DoubleCD.h"
#include "framework/forms/SingleCF.h"

#include <array>
#include <memory>
#include <vector>

class TBitmap;
class TFDBGrid;
class TImage;
class TImageList;
class TMenuItem;
class TPageControl;
class TPanel;
class TPopupMenu;
class TSplitter;
class TStringList;
class TTabSheet;
class TToolButton;
class TVKConfirmDateForm;

// The field names of a key list: trimmed items, each cut at its first blank (the rest is a comment).
std::vector<AnsiString> KeyFieldNames(const AnsiString& List);

// The file name the page images of a document are written under: its key values joined by "||", each "||"
// written "-" and each "*" a blank, and every byte that could leave the folder or is no file-name character
// (\ / : < > " | ? #, control bytes) written "_"; double-byte characters stay whole.
AnsiString SignOffImageBaseName(const AnsiString& KeyValues);

// The page images of a document read back for its sign-off job: the bytes one after the other and their sizes
// joined by ";".
struct TSignOffImages {
    std::vector<Byte> Bytes;
    AnsiString Sizes;
};

// The confirm operations (LastConfirmOp).
namespace ConfirmOp {
constexpr Byte Unvoid = 0;
constexpr Byte Void = 1;
constexpr Byte Unconfirm = 2;
constexpr Byte Confirm = 3;
} // namespace ConfirmOp

// The operation mask bits of the confirm commands.
namespace MaskBit {
constexpr Integer Confirm = 5;
constexpr Integer Unconfirm = 6;
constexpr Integer Void = 7;
} // namespace MaskBit

class TfrmDouble : public TfrmSingle, public IDoubleDataModuleOwner {
    DECLARE_CLASS(TfrmDouble, TfrmSingle)
public:
    explicit TfrmDouble(TComponent* owner);
    ~TfrmDouble() override;

    // Components added to the single-table form.
    TSplitter* sprBody = nullptr;
    TPageControl* pgBody = nullptr;
    TTabSheet* tbsBody1 = nullptr;
    TFDBGrid* gdBody1 = nullptr;
    TPanel* pnlFoot = nullptr;
    TImage* ImgConfirm = nullptr;
    TToolButton* btnConfirm = nullptr;
    TToolButton* btnUnConfirm = nullptr;
    TToolButton* btnInvalid = nullptr;
    TToolButton* btnFlow = nullptr;
    TToolButton* btnAttach = nullptr;
    TToolButton* btnSepOrquin = nullptr;
    TToolButton* btnOrquin = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* miConfirm = nullptr;
    TMenuItem* miUnConfirm = nullptr;
    TMenuItem* miInvalid = nullptr;
    TMenuItem* miBodyToExcel = nullptr;
    TMenuItem* miBodyToExcel2 = nullptr;
    TMenuItem* miBBConfirm = nullptr;
    TMenuItem* miBBCancelConfirm = nullptr;
    TPopupMenu* DropDownPopupMenu = nullptr;
    TMenuItem* VKPager = nullptr;
    TMenuItem* Attach = nullptr;
    TMenuItem* mnuCopy = nullptr;
    TPopupMenu* popOrquin = nullptr;
    TMenuItem* miGoConfirm = nullptr;
    TMenuItem* miGoUnConfirm = nullptr;
    TMenuItem* miGoInvalid = nullptr;
    TMenuItem* miSeprator = nullptr;
    TMenuItem* miViewOrquin = nullptr;
    TMenuItem* miSeprator2 = nullptr;
    TMenuItem* mConfirmErp = nullptr;
    TMenuItem* mUpdateConfirm = nullptr;

    // Settings a program form fills in its start-up overrides; left empty, the feature stays off.
    AnsiString ConfirmFieldName;
    TField* ConfirmField = nullptr;
    AnsiString ConfirmDateFieldName;
    AnsiString BodyConfirmFieldName;
    AnsiString SignOffStatusFieldName;
    TField* SignOffStatusField = nullptr;
    AnsiString StatusKeyFieldNames; // up to five cdsBody1 fields whose texts panel 1 shows
    bool ClosingCheckEnabled = false;
    TDateTime ClosingDate = 0;
    bool PrintAfterSave = false;
    Byte ConfirmAfterSaveMode = 2; // 1: confirm a new document right after its save; 2: never
    AnsiString SignOffMode = "N";
    AnsiString BodyCopyFields;
    Byte BodySortEnabled = 1;

    // State.
    Byte LastConfirmOp = 0;
    Byte EmptyBodyPolicy = 0; // 1 ask, 2 refuse, otherwise accept
    bool BatchRunning = false;
    TStringList* SignOffDocTypes() const { return m_signOffDocTypes.get(); }
    TStringList* SignOffSettings() const { return m_signOffSettings.get(); }
    // Each a TCustomEdit or a TField of cdsBody1, or null.
    std::array<TObject*, 5> StatusKeyControls{};
    Integer SavedHeadHeight = 0;
    bool RangeRefresh = false;
    Variant CopySourceHeaderKeys;
    Variant CopySourceBodyKeys;
    TUDFFieldsPtr BodyUDFFormulas;
    bool HeaderUDFPending = false;
    AnsiString PendingUDFFields;
    AnsiString CopyFormulaSet = "F01";
    TBitmap* ConfirmStamp() const { return m_confirmStamp.get(); }
    TBitmap* VoidStamp() const { return m_voidStamp.get(); }
    TBitmap* NoGoodStamp() const { return m_noGoodStamp.get(); }
    // The confirm-date dialog, made on first use and owned by the form.
    TVKConfirmDateForm* ConfirmDateForm = nullptr;

    TdmDouble* DoubleModule() const;

    // Overrides of the levels above.
    void F2Key(Word& Key, TWinControl* Control) override;
    void AfterInit() override;
    void InitContext() override;
    void InitDefaults() override;
    void LoadRequiredFields() override;
    void RefreshToolbar() override;
    bool Add(bool ClearKept) override;
    bool Edit() override;
    bool Delete(bool Ask) override;
    bool Query() override;
    bool Print() override;
    bool Save() override;
    bool Cancel(bool Ask) override;
    void Refresh() override;
    bool CheckRequired(TDataSet* DataSet) override;
    void StateChanged(Integer Code) override;
    void pgHeadChange(TObject* Sender) override;
    void RefreshBatchMenu() override;
    void AfterFirstOpen() override;
    void SavedConditionClick(TObject* Sender) override;
    bool ApplyColorFilter() override;
    bool OpenMain(TCustomClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order) override;
    void LabelUDFFields() override;
    void CollectComboFields() override;
    void FieldChanged(TField* Field) override;
    TField* FindFieldByTable(const AnsiString& Table, const AnsiString& FieldName) override;
    // "TABLE.FIELDx" of the main table (cdsMain) or of the detail table (server setting D11_TABLE, cdsBody1).
    TField* FindFieldByQualifiedName(const AnsiString& Name) override;
    // The head section's colour rules, then the body section's (BodyColorComponents).
    void CreateColorComponents(const AnsiString& Text) override;
    // With colour management on, the body's colour lines are bound to the header colours' "qryBodyColor".
    void ColorDataOpened() override;
    TColorComponents* BodyColorComponents() const;

    // The in-grid editors of the visible body user-defined fields (cboUDFnnG_UDF): a drop-down list where the
    // screen format makes the column a combo, else a dialog editor whose button runs the F2 look-up.
    void BuildBodyUDFEditors();
    // The body's dialog editors of date fields clear a date typed as separators only.
    void SetBodyDateEditors();

    // The interface program forms override, in this order.
    virtual void LoadSignOffSettings();
    virtual void LoadWebSignOffSettings();
    virtual void ViewWebApprovalOpinion();
    virtual void CopyDocument();
    // Op: ConfirmOp. False when the state did not change.
    virtual bool ChangeConfirmState(Byte Op, bool AskDate);
    // Hooks of the copy: the source document was read, the new header was filled, a new line was filled.
    virtual void CopySourceLoaded() {}
    virtual void CopyHeaderFilled() {}
    virtual void CopyBodyRowFilled() {}
    virtual void TxnSucceeded(Byte /*Op*/, const Variant& /*Context*/, const Variant& /*Result*/) {}
    virtual void TxnFailed(Byte /*Op*/, const Variant& /*Context*/, const Variant& /*Result*/) {}
    virtual bool RunConfirmTxn(const Variant& Context, Variant& Result, bool AskDate);
    virtual bool ExecuteConfirmTxn(const Variant& Context, Variant& Result, bool AskDate);
    // [component class, transaction program], the program record's entry winning over the defaults.
    virtual bool GetTxnServerInfo(Variant& Info);
    virtual bool CheckConfirmDate(const AnsiString& /*Date*/) { return true; }
    virtual bool BuildConfirmTxnParams(Byte Op, bool AskDate, Variant& Params, Variant& Info);
    virtual bool NeedsSignOffSendInfo();
    // Target: [user, company, print program, window]; Params: [preview, header key texts...].
    virtual bool BuildPrintParams(Variant& Target, Variant& Params);
    virtual bool CanChangeConfirmState(Byte /*Op*/) { return true; }
    // The value of a source field that the copy writes into the new document; Unassigned for the key fields
    // (header M11_KEY, lines D11_KEY) and the system fields, which are never copied.
    virtual void GetCopyHeaderValue(TField* Field, Variant& Value);
    virtual void GetCopyBodyValue(TField* Field, Variant& Value);
    virtual void GetTxnProgID(AnsiString& S);
    virtual void GetTxnProgram(AnsiString& S);
    virtual void RefreshSignOffMenu();
    // Runs after every successful apply of a save.
    virtual void AfterSave() {}

    // The copy wizard over DataSet and its key fields KeyFields; on OK the header values, the lines and their
    // extras that FetchCopySource collected.
    virtual bool ShowCopyDialog(TComponent* Owner, TDataSet* DataSet, TDataSource* DataSource,
                                const AnsiString& KeyFields, Variant& Header, Variant& Rows, Variant& Extras);
    virtual void PlaceConfirmImage();
    // What a program keeps of a source line beside its field values (GetCopyBodyExtra), handed back once the new
    // line is posted (SetCopyBodyExtra, only for an array).
    virtual void SetCopyBodyExtra(const Variant& /*Extra*/) {}
    virtual void GetCopyBodyExtra(Variant& /*Extra*/) {}
    // Reopens cdsMain on the document whose header keys are SourceKeys (texts in key order), collects its copyable
    // header values, lines and line extras and starts a new document. False, after the error box through Form,
    // when there is no such document; false when nothing was given or a document is being entered or edited.
    bool FetchCopySource(TVKForm* Form, const Variant& SourceKeys, Variant& Header, Variant& Rows, Variant& Extras);
    // Whether the sign-off rules ask a sign-off for Op of the current document, and the hand-off itself.
    virtual bool SignOffRequired(Byte Op);
    virtual bool SendToSignOff(Byte Op);
    // Whether the document waits in the sign-off system's queue already.
    bool IsInJobQueue();
    // The history rows (ten texts each) of a "GetOQApprove" answer, followed by one Unassigned element; an
    // answer reporting an error shows it and gives no rows.
    Variant ParseApproveInfo(const AnsiString& Answer);
    // The folder of the page images: the client folder's c_temp, then the company; made when missing.
    AnsiString SignOffImageFolder() const;
    // Has the host render the printed form's pages as Folder + Base + "#" + page + ".GIF" (".JPG" when the
    // program's sign-off setting 5 holds the JPG mark), after deleting earlier pages of the same document.
    void ExportFormImages(const AnsiString& Folder, const AnsiString& Base, const AnsiString& PrintFormat);
    // Reads the pages written under Folder + Base (exactly Base, "#", the page number and the extension) in page
    // order, and deletes them.
    TSignOffImages LoadFormImages(const AnsiString& Folder, const AnsiString& Base);
    // The link text of the current document for the launcher's message centre, empty without one; its values
    // are HTML-escaped.
    AnsiString MessageCentreText();
    // Hands the link to the launcher's message centre window and minimises the form.
    void SendToMessageCentre();

    // A document whose confirm field reads "Y", "U" or "V" may be neither edited nor deleted.
    bool IsLocked() const;
    // True unless the closing-date check is on and the document is dated on or before ClosingDate.
    bool ClosingDateAllows();
    // The header field holding the document's date: by default the data module's numbering field.
    virtual TField* DocumentDateField();
    // ConfirmField, else the cdsMain field named ConfirmFieldName.
    TField* ConfirmFieldOf() const;
    // The stamp and the confirm commands by the document's confirm state.
    void RefreshConfirmState();
    void BuildStatusKeyControls();
    // Header key condition "TABLE.KEY=value and ..." of the current document; the range from it onwards.
    AnsiString CurrentDocumentCondition() const;
    AnsiString RangeCondition() const;
    // Copies the mapped header fields into every line.
    void RecalculateBody();
    // True when the body may be saved as it is (the empty-body policy allows it).
    bool EmptyBodyAllows();
    // Moves the focus to the lines: first body page, layout, gdBody1 focused.
    void GoToBody(bool FirstField);

    // Handlers.
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormKeyPress(TObject* Sender, char& Key);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void pgHeadResize(TObject* Sender);
    void pnlHeadResize(TObject* Sender);
    void pgBodyEnter(TObject*) {}
    void gdBody1ColEnter(TObject*) {}
    void gdBody1DblClick(TObject*) {}
    void VezareZlick(TObject*) {}
    void gdBody1Enter(TObject* Sender);
    void gdBody1Exit(TObject* Sender);
    void gdBody1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void gdHeadDblClick(TObject* Sender);
    void btnReFreshClick(TObject* Sender);
    void btnVezareZlick(TObject* Sender);
    // btnAttach's image: the paper clip with a file (17) when the current document has attachments, else 16.
    void ShowAttachmentImage();
    void mnuCopyClick(TObject* Sender);
    void miOpenTebrolClick(TObject* Sender);
    void miOpenF3WindowClick(TObject* Sender);
    void miOpenF4WindowClick(TObject* Sender);
    void miBBSelectAllClick(TObject* Sender);
    void miConfirmClick(TObject* Sender);
    void miUnConfirmClick(TObject* Sender);
    void miInvalidClick(TObject* Sender);
    void miBBConfirmClick(TObject* Sender);
    void miBBCancelConfirmClick(TObject* Sender);
    void miBodyToExcelClick(TObject* Sender);
    void miBodyToExcel2Click(TObject* Sender);
    void btnOrquinClick(TObject* Sender);
    void miGoConfirmClick(TObject* Sender);
    void miGoUnConfirmClick(TObject* Sender);
    void miGoInvalidClick(TObject* Sender);
    void miViewOrquinClick(TObject* Sender);
    void mConfirmErpClick(TObject* Sender);
    void mUpdateConfirmClick(TObject* Sender);
    void VKPagerClick(TObject* Sender);
    // The custom dialog of the body's combo dialog editors: the F2 look-up of the asking control.
    void BodyCustomDlg(TObject* Sender);
    // A title click sorts the lines by its column (again: the other way); the sorted column shows its arrow.
    void gdBody1TitleButtonClick(TObject* Sender, const AnsiString& FieldName);
    void gdBody1CalcTitleImage(TObject* Sender, TField* Field, Integer& ImageIndex);
    // The titles of the detail key columns take the key colour.
    void gdBody1CalcTitleAttributes(TObject* Sender, const AnsiString& FieldName, TFont* Font, TBrush* Brush,
                                    TAlignment& Alignment);
    // The link hint and cursor over the body grid; a left click with LinkArmed follows the link of the line.
    void gdBody1MouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y);
    void gdBody1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
    void gdBody1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
    void gdBody1KeyUp(TObject* Sender, Word& Key, TShiftState Shift);
    // Black plain cells; in browse state link columns blue and underlined, then the body's colour rules of the
    // current header and line.
    void gdBody1CalcCellColors(TObject* Sender, TField* Field, TGridDrawState State, bool Highlight, TFont* AFont,
                               TBrush* ABrush);

    // The data module's owner interface.
    void ShowKeyInStatusBar() override;
    void SetStatusPanelText(Integer Index, const AnsiString& Text) override;
    bool IsHeadBrowsePageActive() const override;
    bool IsBodyPagesVisible() const override;
    TwwDBGrid* BodyGrid() const override;
    bool IsBodySortEnabled() const override { return BodySortEnabled != 0; }
    AnsiString BodyCopyFieldList() const override { return BodyCopyFields; }
    AnsiString DocumentProgramID() const override { return ExtractProgramID(); }
    HWND FormWindowHandle() const override;
    // After the header is posted: the body formulas that header changes touched are recomputed on every line,
    // once the user agreed to W/200399 (a refusal aborts and leaves them pending).
    void ApplyPendingBodyFormulas() override;

protected:
    void ShowRecordNumber() override;
    TFieldNotifyEvent ChainedUDFChange(const TField* Field) const override;

private:
    void BuildBody();
    void BuildDoubleMenus();
    void LoadStamps();
    void ShowBodyLayout(bool Browse);
    void ReopenBody();
    void AllowBodyKeys(bool Insert, bool Delete);
    void SetOKEnabled(bool Enabled);
    // One "TABLE.FIELD" of the header table, or FIELD alone without a table setting.
    AnsiString QualifiedName(const AnsiString& FieldName) const;
    bool AutoConfirmAllowed() const;
    void SaveApplied(const AnsiString& NumberBefore);
    // Tells the server whether its saves number new documents; the server keeps it for its connection, so it is
    // sent only when it or the server object changed since it was last sent.
    void SendNumbering(const Variant& Server, bool Numbered);
    void AfterApply(bool Inserted, const AnsiString& NumberBefore, bool& NumberChanged);
    void FinishSave(bool Inserted, bool NumberChanged);
    // Confirm, unconfirm and void.
    bool ChangeVoidState(Byte Op);
    void ReportTxnSucceeded(const Variant& Result);
    void ReportTxnFailed(const Variant& Result);
    // The failure report of a batch: the answer to its question, mrNone when none was asked.
    TModalResult ReportBatchFailure(const Variant& Result);
    void RunBatch(Byte Op);
    bool AskConfirmDate(AnsiString& Date);
    // The confirm date sent without asking: today when SYS025 is "1", else the header's confirm date.
    AnsiString ConfirmDateBySys025();
    TField* SignOffStatusFieldOf() const;
    // Sign-off.
    void PlaceSignOffButton();
    void AddSignOffRows(const Variant& Rows);
    // The nine setting values of the document type of the current document; false when none applies.
    bool CurrentSignOffSetting(std::vector<AnsiString>& Values);
    AnsiString SignOffStatus() const;
    AnsiString SentValue(const TField* Field) const;
    // The transaction component's check of Op for the current document; false, after its report, when it refused.
    bool RunTxnCheck(Byte Op);
    // Writes the sign-off status into the header and applies it.
    bool WriteSignOffStatus(const AnsiString& Status);
    // The header's row version, stepped as the server steps it on a change the form writes itself.
    void StepHeaderVersion();
    // mConfirmErp confirms (unconfirms a confirmed document) with the confirm (unconfirm) right; mUpdateConfirm
    // changes the document and needs the edit right.
    bool MayConfirmApproved() const;
    bool MayReopenApproved() const;
    void OpenApprovalOpinion(const AnsiString& Url);
    // Copy: the values of one source line, the copyable values written into the current record of DataSet.
    Variant CopyBodyRow(TDataSet* Body);
    void WriteCopiedValues(TDataSet* DataSet, const Variant& Values);
    void FillCopiedHeader(const Variant& Header);
    void FillCopiedLines(const Variant& Rows, const Variant& Extras);
    void RecomputePendingLines(TwwClientDataSet* Body);

    std::unique_ptr<TStringList, TObjectFree> m_signOffDocTypes;
    std::unique_ptr<TStringList, TObjectFree> m_signOffSettings;
    std::unique_ptr<TBitmap, TObjectFree> m_confirmStamp;
    std::unique_ptr<TBitmap, TObjectFree> m_voidStamp;
    std::unique_ptr<TBitmap, TObjectFree> m_noGoodStamp;
    std::unique_ptr<TColorComponents, TObjectFree> m_bodyColorComponents;
    // The handlers of the levels above, run first by this level's own.
    TNotifyEvent m_inheritedCreate;
    TNotifyEvent m_inheritedDestroy;
    TNotifyEvent m_inheritedShow;
    TKeyPressEvent m_inheritedKeyPress;
    TKeyEvent m_inheritedKeyDown;
    // What SendNumbering last told which server object (none yet: null).
    DispatchPtr m_numberingServer;
    bool m_numberingSent = false;
};
