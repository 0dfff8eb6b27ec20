// TdmSingle: the data module of programs that maintain one main table through cdsMain. Over the base level it
// keeps values from one new record to the next, takes the host's default values, numbers the last key field
// on the server, logs the records the server refused, builds the current record's key condition, sorts by a
// grid title click, carries the head grid's selection column and exports a dataset: typed or as display texts
// through the spreadsheet application, and to a native .xls file (TXLSExport).
#pragma once

#include "framework/data/BaseCD.h"
#include "framework/data/libUDF.h"
#include "platform/data/DBClient.h"
#include "platform/ui/Messages.h"

#include <functional>
#include <memory>
#include <vector>

class TOLEExcel;
class TXlsWorkbook;
class TwwDBGrid;

// What the single-table data module reads of its form beyond the base levels. The single-table form
// implements it; a data module without it (alone, in tests) sorts, exports under the current folder and
// leaves colours alone.
class ISingleDataModuleOwner {
public:
    virtual bool SortEnabled() const { return true; }
    virtual bool IsColorManage() const { return false; }
    // The client installation's folder (with its trailing backslash), under which the exports are written.
    virtual AnsiString ClientRootPath() const { return {}; }
    virtual AnsiString PendingNumber() const { return {}; }
    // The form's start key and the where and order texts of its last main open (its fields StartKey,
    // LastWhere and LastOrder, which these names cannot share).
    virtual AnsiString StartKeyText() const { return {}; }
    virtual AnsiString LastWhereText() const { return {}; }
    virtual AnsiString LastOrderText() const { return {}; }
    virtual TwwDBGrid* HeadGrid() const { return nullptr; }
    // The colour management of the form's controls: the form's own operations of these names.
    virtual bool RequeryColorData() { return false; }
    virtual bool OpenColorData(const AnsiString&, const AnsiString&) { return false; }
    virtual void RestoreColors() {}
    virtual void ApplyColors(TDataSet*) {}
    // The key values of the current record in key-field order (raw texts, a Variant array).
    virtual Variant KeyValueArray() const { return Variant(); }
    // The progress window of the exports (the form owns it; the data module never shows a form itself):
    // shown with Caption (converted by the window) over 0..Max, stepped once per record, closed in every case.
    virtual void ShowProgress(const AnsiString&, Integer) {}
    virtual void SetProgressMax(Integer) {}
    virtual void StepProgress() {}
    virtual void CloseProgress() {}
    // The form's window, the parent of the opened export file.
    virtual HWND WindowHandle() const { return 0; }
    // New records: the screen customisation's default texts for the form's combo boxes, and the user-defined-
    // field formulas of the program, the set and the filter, their sources bound to the form's fields (a new
    // collection for the caller; none without formulas).
    virtual void ApplyDefaultTexts() {}
    virtual TUDFFieldsPtr LoadUDFFormulas(const AnsiString&, const AnsiString&, const AnsiString&) { return nullptr; }
    // The user-interface code page ("936", "950", ...).
    virtual AnsiString UICodePage() const { return "936"; }

protected:
    ~ISingleDataModuleOwner() = default;
};

// The native .xls export filter: a sheet written cell by cell, the file opened by CreateStream (so a name
// that cannot be written fails before any row is read) and written by CloseStream.
class TXLSExport {
public:
    TXLSExport();
    ~TXLSExport();
    TXLSExport(const TXLSExport&) = delete;
    TXLSExport& operator=(const TXLSExport&) = delete;

    // Raises EFCreateError when the file cannot be created.
    void CreateStream(const AnsiString& FileName);
    // Writes the workbook to the file opened by CreateStream; nothing when none was opened. Raises on failure.
    void CloseStream();
    // Ends the page; the single sheet needs nothing more.
    void StorePage() {}

    // Cells count from 0; an empty text leaves the cell blank. Rows past the file format's last row raise
    // ERangeError.
    void WriteText(Integer Row, Integer Col, const AnsiString& Text);
    void WriteNumber(Integer Row, Integer Col, double Value);
    const AnsiString& FileName() const { return m_fileName; }
    TXlsWorkbook& Workbook() { return *m_book; }

private:
    std::unique_ptr<TXlsWorkbook> m_book;
    AnsiString m_fileName;
};

class TdmSingle : public TdmBase {
    DECLARE_CLASS(TdmSingle, TdmBase)
public:
    explicit TdmSingle(TComponent* owner);
    ~TdmSingle() override;

    static constexpr const char* MultiSelectedName = "MultiSelected";

    TOLEExcel* OLEExcel1 = nullptr;

    bool AutoNumber = false;
    TStringList* KeptValues() const { return m_keptValues.get(); }
    TField* SortField = nullptr;
    TField* MultiSelectedField = nullptr;
    Integer KeyCount = 0;
    // Names in [0, i], values in [1, i]; Unassigned for none.
    Variant DefaultValues;
    AnsiString DefaultIndexFields;
    bool MultiSelectVisible = false;
    AnsiString AutoNumberField;

    // Overridden operations of the base levels.
    void SetDefaultValues() override;
    void SetKeyFields(const AnsiString& Value) override;
    bool CheckModifyRights() override;
    bool ApplyDataSet(TDataSet* DataSet) override;

    virtual void SetAutoNumber(bool Value);
    virtual void ApplyDefaultValues();
    virtual void GetAutoNumberField(AnsiString& Name) { Name = AutoNumberField; }
    // The dataset's visible fields to ClientRootPath\c_data\<user>\<program>_<yyyymmddhhnnss>.xls. False after a
    // failed file creation; an exception while rows are written reaches the caller.
    virtual bool ExportToXLSFile(TDataSet* DataSet);
    virtual void UpdateDetailKeys() {}
    virtual bool ExportToExcel(TDataSet* DataSet, bool WithDecimals);
    virtual bool ExportToExcelText(TDataSet* DataSet);
    virtual void FetchAllRecords(TDataSet* DataSet);
    // The decimals of the first decimal kind (0 to 10) whose list names FieldName as a whole word, within the
    // group of DataSetName when one is given; Default when none does.
    virtual Integer GetFieldDecimals(const AnsiString& FieldName, Integer Default, const AnsiString& DataSetName = {});
    // The display text of a combo box item for Value: the part before the TAB of the first item whose value
    // after the TAB equals Value (an item without a TAB is its own value); Value itself otherwise.
    virtual void GetComboDisplayText(TDataSet* DataSet, const AnsiString& FieldName, const AnsiString& Value,
                                     AnsiString& Text);
    virtual void ApplyLocalCurrencyFormats();

    void KeepValues();
    void RestoreKeptValues();
    void ClearKeptValues();
    static void StoreFieldValues(TDataSet* DataSet, TStringList* List);
    static void RestoreFieldValues(TDataSet* DataSet, TStringList* List);
    void SaveKeyValues();
    bool GetKeyCondition(AnsiString& Condition);
    void SortByField(const AnsiString& FieldName);
    // One title click on DataSet's column FieldName: another sortable field sorts ascending, the same one again
    // toggles descending and ascending, no field goes back to DefaultFields; Current follows. Nothing while the
    // form is not browsing. False when the order was left alone.
    bool StepTitleSort(TCustomClientDataSet* DataSet, const AnsiString& FieldName, TField*& Current,
                       const AnsiString& DefaultFields);
    static bool IsAscending(TDataSet* DataSet);
    void SetMultiSelectVisible(bool Visible);
    void CreateMultiSelectedField();
    void SyncColorRecord();
    // Each formula's value from the counter service "QueryUDFData" into its target field of DataSet. A column
    // the server gives no value for, or fails for, keeps its value; the first failure of the call shows one
    // message, later ones are silent.
    void LoadUDFDefaults(TDataSet* DataSet, const TUDFFields* UDFFields);
    void LoadUDFDefaults(TDataSet* DataSet, const TUDFFieldsPtr& UDFFields)
    {
        LoadUDFDefaults(DataSet, UDFFields.get());
    }
    // The folder of exported files: ClientRootPath + "c_data\" + user.
    AnsiString ExportFolder() const;
    // The export file's name in Folder for the time Stamp.
    AnsiString ExportFileName(const AnsiString& Folder, TDateTime Stamp) const;
    // The name a new export takes: ExportFileName, or, when a file of that name is there already (two exports in
    // the same second), the first of its names with "_2", "_3", ... before the extension that is still free.
    AnsiString NewExportFileName(const AnsiString& Folder, TDateTime Stamp) const;

    void cdsMainBeforeOpen(TDataSet* DataSet);
    void cdsMainAfterScroll(TDataSet* DataSet);
    void cdsMainReconcileError(TCustomClientDataSet* DataSet, EReconcileError* E, TUpdateKind UpdateKind,
                               TReconcileAction& Action);
    void MultiSelectedGetText(TField* Sender, AnsiString& Text, bool DisplayText);

protected:
    ISingleDataModuleOwner* SingleOwner() const;
    // The text of Key in the language package "TdmSingle", else Default (converted for the interface).
    AnsiString LangText(const AnsiString& Key, const AnsiString& Default) const;

    // The pieces the exports of this level and of the document level share.

    // A dataset's position and controls for the time of a walk: controls disabled, the position given back
    // (when it still exists) and the controls enabled in every case. QuietScroll also sets the scroll events
    // aside while the walk moves the cursor; they are back before the position is given back.
    class TExportWalk {
    public:
        explicit TExportWalk(TDataSet* DataSet, bool QuietScroll = false);
        ~TExportWalk();
        TExportWalk(const TExportWalk&) = delete;
        TExportWalk& operator=(const TExportWalk&) = delete;

    private:
        TDataSet* m_dataSet;
        TBookmark m_mark;
        bool m_quiet;
        TDataSetNotifyEvent m_beforeScroll;
        TDataSetNotifyEvent m_afterScroll;
    };

    // The owner form's progress window for one export: shown with Text over 0..Max, closed in every case.
    class TExportProgress {
    public:
        TExportProgress(ISingleDataModuleOwner* Owner, const AnsiString& Text, Integer Max);
        ~TExportProgress();
        TExportProgress(const TExportProgress&) = delete;
        TExportProgress& operator=(const TExportProgress&) = delete;
        void SetMax(Integer Max) const;
        void Step() const;

    private:
        ISingleDataModuleOwner* m_owner;
    };

    static std::vector<TField*> VisibleFields(TDataSet* DataSet);
    // What a cell shows for Field: its display text through the field's combo box.
    AnsiString CellText(TField* Field) const;
    // The export folder, created when missing; false after the warning (Literal: the fixed text, else the
    // language text).
    bool PrepareExportFolder(AnsiString& Folder, bool Literal);

    // OLEExcel1 connected, invisible, with a one-sheet workbook named after the program; false after the
    // warning.
    bool OpenExcelBook(bool Literal);
    // One cell of Excel by the field's type: typed (numbers with their formats) or as display texts. Raises
    // when the cell cannot be written.
    void WriteExcelCell(TOLEExcel* Excel, Integer Row, Integer Col, TField* Field, bool Typed, bool WithDecimals);
    // A cell that could not be written: "Error!" in red.
    static void MarkExcelCellFailed(TOLEExcel* Excel, Integer Row, Integer Col);
    // The workbook saved under the export folder and offered: Yes shows the application, No closes it.
    void SaveExcelBook(bool Literal);

    // The native file opened for writing; false after the message.
    static bool CreateNativeFile(TXLSExport& Filter, const AnsiString& FileName);
    // One cell by the field's type: numbers, "Y"/"N" flags, else the cell text.
    void WriteNativeCell(TXLSExport& Filter, Integer Row, Integer Col, TField* Field);
    // Runs Rows, then stores the page and closes the file in every case; an exception of Rows reaches the caller.
    static void WriteNativeRows(TXLSExport& Filter, const std::function<void()>& Rows);
    // The question whether to open the written file; Yes opens it.
    void OfferNativeFile(const AnsiString& FileName);

private:
    // Writes one spreadsheet-application export; Typed chooses the typed cells.
    bool ExportThroughExcel(TDataSet* DataSet, bool Typed, bool WithDecimals);

    std::unique_ptr<TStringList> m_keptValues;
};
