// TQBEForm: the query-by-example dialog of a module form. It offers the header's fields in a criteria grid
// (general page), free condition lines with a sort list (advanced page) and condition lines on the detail
// lines (detail page), builds the where text and order list the owner opens its data with, and keeps the
// user's query schemes on the application server.
//
// Every value the user gives reaches the condition only as an SQL literal: numbers are read and written back,
// texts are single-quoted with inner quotes doubled, dates become digits. Column expressions come from the
// datasets and the server's select lists, never from the user.
#pragma once

#include "framework/forms/BaseCF.h"
#include "framework/forms/VKForm.h"
#include "platform/ui/StdCtrls.h"

#include <memory>
#include <vector>

class TBitBtn;
class TBitCheckBox;
class TClientDataSet;
class TComboBox;
class TExtPageControl;
class TFCheckListBox;
class TFDbCheckBox;
class TLabel;
class TMemo;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TRadioGroup;
class TSpeedButton;
class TTabSheet;
class TToolBar;
class TToolButton;
class TListBox;
class TListItem;
class TListView;
class THintWindow;
class TEdit;
class TStringAlignGrid;
class TVkComboBox;
class TwwDBComboBox;
class TwwDataSource;
class TfrmBase;

// One field of the criteria grid.
class TRecordInfo : public TObject {
    DECLARE_CLASS(TRecordInfo, TObject)
public:
    TRecordInfo();
    ~TRecordInfo() override;

    AnsiString Caption;   // display label, trimmed
    AnsiString EditMask;  // the date or year-month mask, else empty
    AnsiString FieldExpr; // the column as the server's query names it
    TFieldType FieldType = ftString;
    bool IsCheckBox = false;
    // "display<TAB>value" lines.
    TStringList* PickList() const { return m_pickList.get(); }

private:
    std::unique_ptr<TStringList, TObjectFree> m_pickList;
};

// "FIELD=Label" lines owning their TRecordInfo.
class TRecordInfoList : public TStringList {
    DECLARE_CLASS(TRecordInfoList, TStringList)
public:
    ~TRecordInfoList() override;
    void ClearRecords();
    TRecordInfo* FindByLabel(const AnsiString& Label) const;
    TRecordInfo* Records(Integer Index) const;
};

// Field kinds the dialog tells apart.
bool IsQBETextKind(TFieldType Type);
bool IsQBENumericKind(TFieldType Type);
// The kinds whose typed value the advanced page writes unquoted (after reading it as a number).
bool IsQBEPlainNumberKind(TFieldType Type);

// One criteria row as its cells read: label, operator code ("=", "LLIKE", "IN", ...), value, logic.
struct TQBEGridRow {
    AnsiString Field;
    AnsiString Operator;
    AnsiString Value;
    AnsiString Logic;
};

// The owner's date settings the value conversions read.
struct TQBEDateFormat {
    Integer Kind = 1;
    AnsiString Separator = "/";
    AnsiString YearMonthMask; // the year-month edit mask; other masks are date masks
};

// The typed number written back as an SQL number ("007" -> "7"); empty when Text is no finite number.
AnsiString QBENumberText(const AnsiString& Text);
// A date typed by date kind and separator as "YYYYMMDD" digits; empty when a part is no integer.
AnsiString ConvertDateValue(const AnsiString& Text, Integer Kind, const AnsiString& Separator);
// The clause of one criteria row followed by a blank and its logic ("E = 'x' AND"); empty when the row gives
// none (a missing field, operator or value, an unknown label, an invalid number or date).
AnsiString BuildRowClause(const TQBEGridRow& Row, const TRecordInfoList& Records, const TQBEDateFormat& Dates);
// The rows' clauses, each in parentheses, joined by their logic; the last logic removed.
AnsiString BuildGridCondition(const std::vector<AnsiString>& Clauses);
// Whether Column stands in List as a whole word (bounded by start, end, blank, comma, CR or LF).
bool IsSelectWord(const AnsiString& Column, const AnsiString& List);

// What the advanced page's Add builds from the chosen field, operator (position in the operator list) and value.
struct TQBEAssign {
    AnsiString Column;    // after the TAB of the chosen line: a field name or an expression
    AnsiString FieldName;
    TFieldType FieldType = ftString;
    Integer OperatorIndex = 0;
    AnsiString Value;
    AnsiString SelectColumns;
    AnsiString Table;
    Byte SQLType = 0;
};
// "(column operator value)"; empty when no clause can be written (a value that is no number for a number
// field; the creation and change dates for an SQL type other than 0 and 1).
AnsiString BuildAssignClause(const TQBEAssign& Assign);

// The header condition with the detail count sub-query of the detail condition.
struct TQBEDetailQuery {
    AnsiString MasterCondition;
    AnsiString DetailCondition;
    AnsiString MasterTable;
    AnsiString MasterKeyFields; // comma list
    AnsiString DetailTable;
    AnsiString DetailKeyFields; // comma list; only the first word of an item is the field
    AnsiString CompanyDatabase;
    AnsiString DetailJoin;
};
AnsiString BuildCombinedCondition(const TQBEDetailQuery& Query);

// One item of the sort list: its column and whether it sorts descending.
struct TQBESortItem {
    AnsiString Column;
    bool Descending = false;
};
AnsiString BuildOrderList(const std::vector<TQBESortItem>& Items, const AnsiString& SelectColumns,
                          const AnsiString& Table);

// The pages of the dialog as schemes store them.
constexpr Integer QBEGeneralPage = 0;
constexpr Integer QBEAdvancedPage = 1;
constexpr Integer QBEDetailPage = 2;

// A scheme's text and what it holds (the fields of the pages it was saved from).
struct TQBESchemeContent {
    AnsiString TopRows;
    std::vector<TQBEGridRow> Rows; // general page: display texts of the cells
    AnsiString Condition;          // advanced page: Memo1
    std::vector<AnsiString> SortItems;
    std::vector<bool> SortDescending;
    bool WithDetail = false;
    AnsiString DetailCondition; // Memo2
};
AnsiString BuildSchemeText(Integer Page, const TQBESchemeContent& Content);
TQBESchemeContent ParseSchemeText(Integer Page, const AnsiString& Text);

class TQBEForm : public TVKForm, public IQueryForm {
    DECLARE_CLASS(TQBEForm, TVKForm)
public:
    explicit TQBEForm(TComponent* owner);
    ~TQBEForm() override;

    // The criteria grid's columns.
    enum TGridColumn : Integer { kFieldCol = 0, kOperatorCol = 1, kValueCol = 2, kLogicCol = 3 };

    // Components.
    TPanel* Panel2 = nullptr;
    TVkComboBox* cbTopRow = nullptr;
    TPanel* pnlCondition = nullptr;
    TLabel* lblCondition = nullptr;
    // The saved schemes: the name (renamed in place, F2) and the creation date as a short date.
    TListView* lstCondition = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* btnInsert = nullptr;
    TToolButton* btnOpen = nullptr;
    TToolButton* btnDelete = nullptr;
    // The scheme list's view style: the button turns through the four, its menu picks one.
    TToolButton* ToolButton1 = nullptr;
    TPopupMenu* mnList = nullptr;
    TMenuItem* N7 = nullptr;
    TMenuItem* N8 = nullptr;
    TMenuItem* N9 = nullptr;
    TMenuItem* N10 = nullptr;
    TExtPageControl* ExtPageControl1 = nullptr;
    TTabSheet* TabSheet1 = nullptr;
    TTabSheet* TabSheet2 = nullptr;
    TTabSheet* TabSheet3 = nullptr;
    TStringAlignGrid* sg1 = nullptr;
    TMemo* moMsgLNG = nullptr;
    TMemo* Memo1 = nullptr;
    TComboBox* cboField = nullptr;
    TComboBox* CbOperator = nullptr;
    TwwDBComboBox* cboValue = nullptr;
    TFDbCheckBox* ckbValue = nullptr;
    TBitBtn* BbAssign = nullptr;
    TBitBtn* BBClear = nullptr;
    TRadioGroup* rgLogic = nullptr;
    TFCheckListBox* ListBox1 = nullptr;
    TFCheckListBox* ListBox2 = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TSpeedButton* SpeedButton2 = nullptr;
    TBitCheckBox* chkBody = nullptr;
    TMemo* Memo2 = nullptr;
    TComboBox* cboField2 = nullptr;
    TComboBox* CbOperator2 = nullptr;
    TwwDBComboBox* cboValue2 = nullptr;
    TFDbCheckBox* ckbValue2 = nullptr;
    TBitBtn* BbAssign2 = nullptr;
    TBitBtn* BBClear2 = nullptr;
    TRadioGroup* rgLogic2 = nullptr;
    TPanel* Panel1 = nullptr;
    TBitBtn* BBOK = nullptr;
    TBitBtn* BBCancel = nullptr;
    TClientDataSet* cdsTemp = nullptr;
    TClientDataSet* cdsTemp2 = nullptr;
    TwwDataSource* wwDataSource1 = nullptr;
    TwwDataSource* wwDataSource2 = nullptr;

    // Fields.
    TDataSet* MasterDataSet = nullptr;
    AnsiString MasterTable;
    AnsiString MasterKeyFields;
    AnsiString MasterSelectColumns;
    AnsiString MasterCondition;
    AnsiString OrderBy;
    TDataSet* DetailDataSet = nullptr;
    AnsiString DetailTable;
    AnsiString DetailKeyFields;
    AnsiString DetailSelectColumns;
    AnsiString DetailJoin;
    AnsiString DetailCondition;
    AnsiString CombinedCondition;
    bool FirstActivation = true;
    bool HasDetail = false;
    bool Converted = false;
    AnsiString LastGridField;
    Integer LabelWidth = 14;
    // The long-item hint of the sort lists and the item it shows (-1 none).
    THintWindow* HintWindow = nullptr;
    Integer HintItem = -1;
    Integer ItemDrawFormat = 1024;
    TStringList* FieldNames() const { return m_fieldNames.get(); }
    TStringList* DetailFieldNames() const { return m_detailFieldNames.get(); }
    TRecordInfoList* RecordInfos() const { return m_recordInfos.get(); }

    // Called after the owner's scheme list changed (saved, deleted or renamed), so it rebuilds its menu.
    TNotifyEvent OnSchemesChanged;
    // Whether InitMaster loads the scheme list (the owner binds its query form once before it shows without).
    bool SchemeListOnBind = true;
    // True once after the scheme list was loaded (cdsSaveCondition reopened for the user and the program): the
    // first caller takes it and reads the schemes from that dataset instead of asking the server again.
    bool TakeFreshSchemes();

    // IQueryForm.
    void InitMaster(TDataSet* DataSet, const AnsiString& TableName, const AnsiString& KeyFields,
                    const AnsiString& SelectColumns, bool NoTopRowLimit) override;
    void InitDetail(TDataSet* DataSet, const AnsiString& TableName, const AnsiString& KeyFields,
                    const AnsiString& SelectColumns, const AnsiString& JoinText) override;
    void SetTopRows(Integer Value) override;
    Integer GetTopRows() const override;
    bool Execute(AnsiString& Condition, AnsiString& Order) override;
    bool LoadScheme(Integer Page, const AnsiString& SchemeText) override;
    void BuildCondition(AnsiString& Condition, AnsiString& Order) override;
    AnsiString Condition() const override;
    AnsiString OrderList() const override { return OrderBy; }
    void Release() override;

    // Building the condition from the active page (BBOK and BuildCondition).
    void DoCondition();
    // The message line Index of moMsgLNG (empty when missing).
    AnsiString MsgLine(Integer Index) const;
    // The active page as schemes store it (0 general, 1 advanced, 2 detail).
    Integer ActivePageIndex() const;
    void SetActivePageIndex(Integer Page);

    // Field lists.
    void BuildFieldLists();
    void BuildDetailFieldList();
    void BuildGridFieldList();

    // The criteria grid: its data rows as the cells read (operators as display texts), and the row's clause.
    std::vector<TQBEGridRow> GridRows() const;
    AnsiString BuildRowClause(Integer Row) const;
    AnsiString BuildGridCondition() const;
    // Sets up the value cell of Row for the field of its field cell (empty value, mask, pick list, alignment).
    void SetUpGridValueCell(Integer Row);
    // A row may be added when every row has a field (and a single row its operator and logic).
    bool CanAddGridRow() const;
    // Appends (inserts before Row) a data row with the first operator and logic when a row may be added.
    bool AppendGridRow();
    bool InsertGridRow(Integer Row);
    // Removes every data row without a field (the only one is cleared instead); true when any was removed.
    bool RemoveEmptyGridRows();
    // Removes the data row (the only one is cleared instead).
    void RemoveGridRow(Integer Row);
    // Numeric input: in the value column of a row on a number field only digits, "." and Backspace can be typed.
    bool NumericInput(Integer Row) const;

    // Query schemes.
    bool SaveScheme(const AnsiString& Name, bool Replace);
    AnsiString SchemeText() const;
    void LoadSchemeList();
    // The name of the selected scheme of the list; empty when none is selected.
    AnsiString SelectedSchemeName() const;
    // Renames a scheme of the list after the checks of the rename; false (with its message) when refused.
    bool RenameScheme(const AnsiString& OldName, const AnsiString& NewName);
    // Deletes the scheme after the user's yes.
    void DeleteScheme(const AnsiString& Name);
    // Finds the scheme row and loads it; false (message line 4) when it fails.
    bool OpenScheme(const AnsiString& Name);
    // The scheme list's view styles (icon, small icon, list, report), each checking its menu item.
    void ViewIconExecute(TObject* Sender);
    void ViewSmallIconExecute(TObject* Sender);
    void ViewListExecute(TObject* Sender);
    void ViewReportExecute(TObject* Sender);

    // Handlers.
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormKeyPress(TObject* Sender, char& Key);
    void BBOKClick(TObject* Sender);
    void BbAssignClick(TObject* Sender);
    void BbAssign2Click(TObject* Sender);
    void BBClearClick(TObject* Sender);
    void BBClear2Click(TObject* Sender);
    void cboFieldChange(TObject* Sender);
    void cboField2Change(TObject* Sender);
    void chkBodyClick(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);
    void SpeedButton2Click(TObject* Sender);
    void ExtPageControl1Change(TObject* Sender);
    void Memo1Change(TObject* Sender);
    void Memo2Change(TObject* Sender);
    void btnInsertClick(TObject* Sender);
    void btnDeleteClick(TObject* Sender);
    void ToolButton1Click(TObject* Sender);
    void lstConditionEdited(TObject* Sender, TListItem* Item, AnsiString& S);

protected:
    TfrmBase* OwnerForm() const;
    TQBEDateFormat DateFormat() const;
    Variant ServerObject() const;
    AnsiString UserID() const;
    AnsiString ProgramID() const;
    AnsiString ForUI(const AnsiString& Text) const;
    AnsiString FromUI(const AnsiString& Text) const;
    AnsiString ForDB(const AnsiString& Text) const;
    void ShowError(const AnsiString& Text);

private:
    struct TFieldLine {
        AnsiString Line; // padded label, TAB, column
        AnsiString Name;
    };
    std::vector<TFieldLine> FieldLines(TDataSet* DataSet, const AnsiString& SelectColumns, bool Detail) const;
    AnsiString OperatorCode(const AnsiString& Display) const;
    void sg1SelectCell(TObject* Sender, Integer ACol, Integer ARow, bool& CanSelect);
    void sg1ValidateEdit(TObject* Sender, Integer ACol, Integer ARow, bool& Result);
    void sg1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void sg1KeyPress(TObject* Sender, char& Key);
    void sg1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
    void sg1WindowProc(TMessage& Message);
    void FillNewGridRow(Integer Row);
    void ClearGridRow(Integer Row);
    // The "QBE" field of the value editor takes the mask, handlers and validation of the chosen field's kind.
    void SetUpValueField(bool Detail);
    void ValueKeyPress(bool Detail, char& Key);
    TField* ChosenField(bool Detail) const;
    void ListBox2DragOver(TObject* Sender, TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept);
    void ListBox2DragDrop(TObject* Sender, TObject* Source, Integer X, Integer Y);
    void ShowLongItemHint(TCustomListBox* List, Integer X, Integer Y);
    void HideLongItemHint();
    void SetSchemeViewStyle(Integer Style);
    void lstConditionKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void AssignClause(bool Detail);
    void SetUpValueEditor(bool Detail);
    std::vector<TQBESortItem> SortItems() const;
    void ClearGrid();
    void NotifySchemesChanged();

    std::unique_ptr<TStringList, TObjectFree> m_fieldNames;
    std::unique_ptr<TStringList, TObjectFree> m_detailFieldNames;
    std::unique_ptr<TRecordInfoList, TObjectFree> m_recordInfos;
    TWndMethod m_gridWindowProc;
    bool m_freshSchemes = false;
};
