// TdmDouble: the data module of header/detail ("document") programs. Over the single-table level it adds the
// detail dataset cdsBody1, nested in cdsMain through the header's dataset field "qryBody" so that a header
// and its lines travel and are saved as one unit, and a second cursor on the lines (BodyClone) for scans that
// must not move the visible detail cursor. It numbers and fills new lines, copies the header keys into the
// lines, checks base-data permissions of header, lines and sub-lines, sorts the lines by a title click,
// writes the record counts into the form's status bar, logs the lines the server refused and exports the
// records with their lines to spreadsheets.
#pragma once

#include "framework/data/SingleCD.h"

#include "platform/data/wwClient.h"
#include "platform/data/wwDatSrc.h"

#include <functional>
#include <vector>

class TwwDBGrid;

// What the master-detail data module reads of its document form beyond the lower levels (edit state, text
// conversion and language texts come through IDataModuleOwner, required-field checks through
// IBaseDataModuleOwner, UDF formulas through ISingleDataModuleOwner). The document form implements it; a data
// module without it (alone, in tests) shows nothing, sorts the lines and copies no fields from the last line.
class IDoubleDataModuleOwner {
public:
    // Status panel 1: the key texts of the current line.
    virtual void ShowKeyInStatusBar() {}
    // The pending header-driven body formulas, run after cdsMain was posted.
    virtual void ApplyPendingBodyFormulas() {}
    // Writes Text into panel Index (from 0) of the form's status bar.
    virtual void SetStatusPanelText(Integer /*Index*/, const AnsiString& /*Text*/) {}
    // Whether the header pages pgHead show the browse page tbsBrowse.
    virtual bool IsHeadBrowsePageActive() const { return false; }
    // Whether the body pages pgBody are visible.
    virtual bool IsBodyPagesVisible() const { return false; }
    // The body grid gdBody1.
    virtual TwwDBGrid* BodyGrid() const { return nullptr; }
    // The form's BodySortEnabled setting: title-click sorting of the lines allowed.
    virtual bool IsBodySortEnabled() const { return true; }
    // The form's BodyCopyFields: comma list of detail fields a new line takes from the last line when null.
    virtual AnsiString BodyCopyFieldList() const { return {}; }
    // The screen customisation's default texts for the UDF combo columns of Grid, written into its dataset.
    virtual void ApplyGridDefaultTexts(TwwDBGrid* /*Grid*/) {}
    // The program identifier (the form's ExtractProgramID).
    virtual AnsiString DocumentProgramID() const { return {}; }
    // The form's window, owner of the reconcile error box.
    virtual HWND FormWindowHandle() const { return 0; }

protected:
    ~IDoubleDataModuleOwner() = default;
};

class TdmDouble : public TdmSingle {
    DECLARE_CLASS(TdmDouble, TdmSingle)
public:
    // The placeholder of a new document's header keys in its lines until the save copies the real keys.
    static constexpr const char* KeyPlaceholder = "~~~~~~~~~~~~~~~~~~~~";

    explicit TdmDouble(TComponent* owner);
    ~TdmDouble() override;

    TwwClientDataSet* cdsBody1 = nullptr;
    TwwDataSource* dsBody1 = nullptr;
    TwwClientDataSet* cdsBodyColor = nullptr;
    TwwDataSource* dsBodyColor = nullptr;

    // Comma list (server setting D11_KEY); only the first word of an item is the field name. Set through
    // SetDetailKeyFields.
    AnsiString DetailKeyFields;
    // "HEADER->DETAIL" items joined by ",".
    AnsiString HeaderDetailMap;
    // Set through SetBodyAutoSeq.
    bool BodyAutoSeq = false;
    // The last item of DetailKeyFields while BodyAutoSeq is on, else empty.
    AnsiString BodySeqField;
    // A second cursor on the lines, re-cloned whenever cdsBody1 opens and when an add or edit begins.
    TwwClientDataSet* BodyClone = nullptr;
    TField* BodySortField = nullptr;
    bool AutoEditHeader = false;
    // "IndexName=<name>", "IndexFieldNames=<list>" or empty: cdsBody1's order when the module was created.
    AnsiString BodyIndexSetting;
    AnsiString DefaultBodyIndexFields;

    void SetDetailKeyFields(const AnsiString& Value);
    void SetBodyAutoSeq(bool Value);
    void CopyHeaderKeys();
    void FillKeyPlaceholders();
    // Copies the header keys into every line of a new document before its save. A line that cannot take
    // them raises (after indexes, events and controls are restored), so no line keeps placeholder keys.
    void UpdateDetailKeys() override;
    // Raises when a mapped field does not exist.
    void CopyMappedFields();
    bool IsBodyDuplicate(TField* Field, const AnsiString& KeyFields);
    bool SyncBodyClone();
    void SortBodyByField(const AnsiString& FieldName);
    void GetAutoNumberField(AnsiString& Name) override;
    bool CheckModifyRights() override;
    bool OpenDataSets() override;
    void ShowManagerFields(bool Show) override;

    // The most detail lines an export writes besides its label row.
    static constexpr Integer MaxExportRows = 65535;
    // The records on screen with their lines: a label row, then one row per detail line preceded by its
    // header's key columns; through the spreadsheet application (typed cells) or to a native .xls file.
    // Owner, and Flag of the native export, play no part: the progress window is the owner form's.
    bool ExportMasterDetailToExcel(TDataSet* Header, TDataSet* Detail, bool WithDecimals, TComponent* Owner);
    bool ExportMasterDetailToXLS(TDataSet* Header, TDataSet* Detail, bool Flag, TComponent* Owner);
    // One cell of the spreadsheet-application export by the field's type; raises when it cannot be written.
    void WriteMasterDetailCell(TOLEExcel* Excel, Integer Row, Integer Col, TField* Field, bool WithDecimals);

    virtual void InitBodyRecord();
    virtual void MarkMasterModified();
    // Back to the design-time order of the lines; always true.
    virtual bool RestoreBodyIndex();

    // Hooks for program data modules.
    virtual bool RejectBodyPost() { return false; }
    virtual void GetNextBodySeq(TDataSet* DataSet, const AnsiString& FieldName, AnsiString& No);
    virtual bool BodyRowHook(const Variant&) { return false; }
    virtual void InitBodyFlags(Integer Count, const std::vector<AnsiString>& Values, std::vector<Byte>& Flags);
    virtual void BeforeBodyPost() {}

    // Handlers.
    void DataModuleCreate(TObject* Sender);
    void DataModuleDestroy(TObject* Sender);
    void cdsMainNewRecord(TDataSet* DataSet);
    void cdsMainAfterPost(TDataSet* DataSet);
    void cdsMainAfterScroll(TDataSet* DataSet);
    void cdsBody1AfterOpen(TDataSet* DataSet);
    void cdsBody1NewRecord(TDataSet* DataSet);
    void cdsBody1AfterEdit(TDataSet* DataSet);
    void cdsBody1BeforePost(TDataSet* DataSet);
    void cdsBody1AfterPost(TDataSet* DataSet);
    void cdsBody1AfterDelete(TDataSet* DataSet);
    void cdsBody1AfterScroll(TDataSet* DataSet);
    void dsBody1DataChange(TObject* Sender, TField* Field);
    void cdsBody1ReconcileError(TCustomClientDataSet* DataSet, EReconcileError* E, TUpdateKind UpdateKind,
                                TReconcileAction& Action);

protected:
    IDoubleDataModuleOwner* DoubleOwner() const;

private:
    AnsiString LangText(const AnsiString& Key, const AnsiString& Default) const;
    void ShowBodyCount();
    void CopyFromLastRow();
    void RebuildNestedDetail();
    bool CheckSubDetailRights();
    TCustomClientDataSet* FindSubDetail() const;
    void ShowDeniedMessage(const AnsiString& AllCode, const AnsiString& ListCode, const AnsiString& Denied) const;
    // The header fields named in KeyFields, in field order.
    std::vector<TField*> ExportKeyFields(TDataSet* Header) const;
    // The lines of all headers (fetched in full), with a warning when they exceed MaxExportRows.
    Integer CountExportRows(TDataSet* Header, TDataSet* Detail) const;
    // Row (1, 2, ...) for each line of each header, one progress step before each, at most MaxExportRows.
    static void WalkExportRows(TDataSet* Header, TDataSet* Detail, const TExportProgress& Progress,
                               const std::function<void(Integer)>& Row);
};
