// TdmSingle: the data module of programs that maintain one main table through cdsMain. Over the base level it
// keeps values from one new record to the next, takes the host's default values, numbers the last key field
// on the server, logs the records the server refused, builds the current record's key condition, sorts by a
// grid title click, carries the head grid's selection column and exports a dataset: typed or as display texts
// through the spreadsheet application, and to a native .xls file (TXLSExport).
#pragma once

#include "framework/data/BaseCD.h"
#include "platform/data/DBClient.h"
#include "platform/ui/Messages.h"

#include <memory>
#include <vector>

class TOLEExcel;
class TXlsWorkbook;
class TwwDBGrid;

// A user-defined field's default formula: the formula text, the fields whose texts it reads, the field it fills.
struct TUDFFormula {
    AnsiString Formula;
    std::vector<AnsiString> SourceFields;
    AnsiString TargetField;
};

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
    virtual AnsiString StartKey() const { return {}; }
    virtual AnsiString LastWhere() const { return {}; }
    virtual AnsiString LastOrder() const { return {}; }
    virtual TwwDBGrid* HeadGrid() const { return nullptr; }
    // The colour management of the form's controls.
    virtual void RequeryColorData() {}
    virtual void OpenColorData(const AnsiString&, const AnsiString&) {}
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
    // New records: the screen customisation's default texts for the form's combo boxes, and the formulas of
    // the user-defined fields without source fields for the program, the set and the filter.
    virtual void ApplyDefaultTexts() {}
    virtual std::vector<TUDFFormula> LoadUDFFormulas(const AnsiString&, const AnsiString&, const AnsiString&)
    {
        return {};
    }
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

    // Cells count from 0. Rows past the file format's last row raise ERangeError.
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
    // Each formula's value from the counter service "QueryUDFData" into its target field; the first failure
    // to write shows one message, later ones are silent.
    void LoadUDFDefaults(TDataSet* DataSet, const std::vector<TUDFFormula>& UDFFields);
    // The folder of exported files: ClientRootPath + "c_data\" + user.
    AnsiString ExportFolder() const;
    // The export file's name in Folder for the time Stamp.
    AnsiString ExportFileName(const AnsiString& Folder, TDateTime Stamp) const;

    void cdsMainBeforeOpen(TDataSet* DataSet);
    void cdsMainAfterScroll(TDataSet* DataSet);
    void cdsMainReconcileError(TCustomClientDataSet* DataSet, EReconcileError* E, TUpdateKind UpdateKind,
                               TReconcileAction& Action);
    void MultiSelectedGetText(TField* Sender, AnsiString& Text, bool DisplayText);

protected:
    ISingleDataModuleOwner* SingleOwner() const;

private:
    AnsiString LangText(const AnsiString& Key, const AnsiString& Default) const;
    AnsiString CellText(TField* Field) const;
    bool PrepareExportFolder(AnsiString& Folder, bool Literal);
    // Writes one spreadsheet-application export; Typed chooses the typed cells.
    bool ExportThroughExcel(TDataSet* DataSet, bool Typed, bool WithDecimals);
    void WriteExcelCell(Integer Row, Integer Col, TField* Field, bool Typed, bool WithDecimals);

    std::unique_ptr<TStringList> m_keptValues;
};
