// TSelectPanel: a group box for a query condition on one value: a range (start and end, put in order when the
// user leaves the panel), a list of single values, or both with a check box that lets the user choose. Each
// value can be picked from the form's look-up window through the F2 buttons, which ask the panel's owner form
// for the look-up of the inner edit or the list (WM_F2REQUEST).
#pragma once

#include "controls/BtChkBox.h"
#include "controls/F2Button.h"
#include "platform/ui/ComCtrlsListView.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Mask.h"

#include <memory>

// The unit's own enumerations; TValueType and TDateType are names other units use too.
namespace SelectPnl {
PUBLISHED_ENUM(TSelectStyle, sp_Range, sp_Discrete, sp_UserChoice);
PUBLISHED_ENUM(TValueType, vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask);
PUBLISHED_ENUM(TDateType, dt_NoneCare, dt_YYYYMMDD, dt_MMDDYYYY, dt_DDMMYYYY, dt_YYMMDD, dt_YYYMMDD);
PUBLISHED_ENUM(TCheckDuplicate, cd_None, cd_CheckCase, cd_CaseInsensitive);

// The date a panel's date text stands for under its order and separator; 0 when it cannot be read (an
// empty text or one equal to emptyText counts as 0 too).
TDateTime ReadPanelDate(const AnsiString& text, TDateType dateType, const AnsiString& dateSign,
                        const AnsiString& emptyText);
// Integer texts compared by their whole value, whatever their length; a text that is not an integer is 0.
Integer CompareIntegerTexts(const AnsiString& a, const AnsiString& b);
// A float text rewritten as integer part, point and fraction part without the blanks around them; a text
// that is no number stays as it is.
AnsiString CleanFloatText(const AnsiString& text);
} // namespace SelectPnl

using TOpenWinClickEvent = TEvent<void(TObject* SenderParent, TObject* Sender)>;
using TDeleteClickEvent = TEvent<void(TObject* Sender, bool& Accept)>;
using TStyleChangingEvent = TEvent<void(TObject* Sender, SelectPnl::TSelectStyle NowStyle,
                                        SelectPnl::TSelectStyle& NewStyle, bool& Accept)>;
using TStyleChangeEvent =
    TEvent<void(TObject* Sender, SelectPnl::TSelectStyle OldStyle, SelectPnl::TSelectStyle NewStyle)>;
using TListViewSelectItemEvent = TEvent<void(TObject* Sender, TListItem* xItem, Integer xIndex, bool xIsSelect)>;
using TListViewDataChangeEvent = TLVChangeEvent;
using TListViewDataChangingEvent = TLVChangingEvent;
PUBLISHED_EVENT(TOpenWinClickEvent);
// TDeleteClickEvent has the signature of TCloseQueryEvent, which names it for the type information.
PUBLISHED_EVENT(TStyleChangingEvent);
PUBLISHED_EVENT(TStyleChangeEvent);
PUBLISHED_EVENT(TListViewSelectItemEvent);

// The panel's edits: a mask edit whose change notification the panel can hold back while it re-masks it.
class TToskMaskEdit : public TMaskEdit {
    DECLARE_CLASS(TToskMaskEdit, TMaskEdit)
public:
    explicit TToskMaskEdit(TComponent* owner) : TMaskEdit(owner) {}
    bool NoChangeNotify = false;

protected:
    void Change() override;
};

// The panel's list: a left click first takes the focus and is handled only when it got it.
class TToskListView : public TListView {
    DECLARE_CLASS(TToskListView, TListView)
public:
    explicit TToskListView(TComponent* owner) : TListView(owner) {}
    // Kept only.
    bool ColumnsAutoSize = true;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
};

class TSelectPanel : public TCustomGroupBox {
    DECLARE_CLASS(TSelectPanel, TCustomGroupBox)
public:
    using TSelectStyle = SelectPnl::TSelectStyle;
    using TValueType = SelectPnl::TValueType;
    using TDateType = SelectPnl::TDateType;
    using TCheckDuplicate = SelectPnl::TCheckDuplicate;

    explicit TSelectPanel(TComponent* owner);
    ~TSelectPanel() override;

    // Inner controls, owned by the panel.
    TToskCheckBox* ChoiceCheckBox = nullptr;
    TPanel* RangePage = nullptr;
    TLabel* StartLabel = nullptr;
    TLabel* EndLabel = nullptr;
    TToskMaskEdit* StartValueEdit = nullptr;
    TToskMaskEdit* EndValueEdit = nullptr;
    TF2Button* StartF2Button = nullptr;
    TF2Button* EndF2Button = nullptr;
    TPanel* ListPage = nullptr;
    TToskListView* ValueList = nullptr;
    TF2Button* ListF2Button = nullptr;
    TGSpeedButton* DeleteButton = nullptr;
    TGSpeedButton* ClearButton = nullptr;

    TSelectStyle Style() const { return m_style; }
    void SetStyle(TSelectStyle value);
    bool UserChoice() const { return m_userChoice; }
    void SetUserChoice(bool value);
    const AnsiString& HintWord() const { return m_hintWord; }
    void SetHintWord(const AnsiString& value);
    TStrings* BeginWords() const;
    void SetBeginWords(const TStrings* value);
    TStrings* FinalWords() const;
    void SetFinalWords(const TStrings* value);
    TValueType ValueType = SelectPnl::vt_String;
    TDateType DateType = SelectPnl::dt_NoneCare;
    AnsiString DateSign = "/";
    bool AutoChangeDateSite = true;
    AnsiString Discard;
    bool UseDiscard = false;
    const AnsiString& EditMask() const { return m_editMask; }
    void SetEditMask(const AnsiString& value);
    bool CanOpenWin() const { return m_canOpenWin; }
    void SetCanOpenWin(bool value);
    Integer GlyphIndex() const { return m_glyphIndex; }
    void SetGlyphIndex(Integer value);
    bool UseVertical() const { return m_useVertical; }
    void SetUseVertical(bool value);
    Integer OtherWidth = 200;
    Integer OtherHeight = 105;
    TCheckDuplicate CheckDuplicate() const { return m_checkDuplicate; }
    void SetCheckDuplicate(TCheckDuplicate value);
    bool SortListBox() const { return m_sortListBox; }
    void SetSortListBox(bool value);
    TStrings* ChildHints() const;
    void SetChildHints(const TStrings* value);
    TListItems* Items() const { return ValueList->Items(); }
    void SetItems(const TListItems* value) { ValueList->SetItems(value); }
    TListColumns* Columns() const { return ValueList->Columns(); }
    void SetColumns(const TListColumns* value) { ValueList->SetColumns(value); }
    TStrings* ColumnCaptions() const;
    void SetColumnCaptions(const TStrings* value);
    bool ShowColumnHeader() const { return ValueList->ShowColumnHeaders(); }
    void SetShowColumnHeader(bool value) { ValueList->SetShowColumnHeaders(value); }
    bool HideSelection() const { return ValueList->HideSelection(); }
    void SetHideSelection(bool value) { ValueList->SetHideSelection(value); }
    bool ColumnsAutoSize() const { return ValueList->ColumnsAutoSize; }
    void SetColumnsAutoSize(bool value) { ValueList->ColumnsAutoSize = value; }

    // The text the start edit shows when empty under the current mask.
    const AnsiString& EmptyMaskText() const { return m_emptyMaskText; }
    // 0: by caption, n: by the n-th sub-item column.
    Integer SortColumn = 0;
    bool SortAscending = true;
    // The list is in use: not the range style, and in the user's choice only when the list is chosen.
    bool ListInUse() const;
    // Adds a value to the list, refusing one already there under CheckDuplicate; null when refused.
    TListItem* AddValue(const AnsiString& value);
    // Puts the range in order now, as leaving the panel does.
    void NormaliseRange();
    // Sorts the list by SortColumn and SortAscending.
    void SortList();

    void SetEnabled(bool enabled) override;
    void SetFocus() override;
    void Dispatch(TMessage& message) override;

    TOpenWinClickEvent OnOpenWinClick;
    TNotifyEvent OnClearClick;
    TDeleteClickEvent OnDeleteClick;
    TNotifyEvent OnTypeClick;
    TStyleChangingEvent OnStyleChanging;
    TStyleChangeEvent OnStyleChange;
    TListViewSelectItemEvent OnItemSelect;
    TListViewDataChangeEvent OnItemChange;
    TListViewDataChangingEvent OnItemChanging;

protected:
    void DoExit() override;
    void Resize() override;
    void Loaded() override;

private:
    bool Designing() const;
    bool Loading() const;
    void BuildControls();
    void BindEvents();
    // The inner controls' events reach the panel's own (see BindEvents).
    void PassClicks(TControl* control, bool asSender);
    void PassMouse(TControl* control, bool asSender);
    void PassDrag(TControl* control);
    void PassKeys(TWinControl* control);
    TPoint ToPanel(const TControl* control, Integer x, Integer y) const;
    void ExchangeSize();
    void UpdateVisibility();
    void Layout();
    void LayoutVerticalRange();
    void LayoutHorizontalRange();
    void LayoutList();
    void PlacePages(TPanel* front, TPanel* back, const TRect& bounds);
    void SizeCheckBox();
    void ApplyChildHints();
    void WordsChanged(TStringList* words, TLabel* label);
    void AssignWords(TStringList* words, const TStrings* value);
    void RemoveDuplicates();
    bool ShouldExchange(const AnsiString& start, const AnsiString& end) const;
    bool IsBlankOrDiscard(const AnsiString& text) const;
    Integer CompareItems(TListItem* a, TListItem* b) const;

    void F2ButtonClick(TObject* Sender);
    void DeleteButtonClick(TObject* Sender);
    void ClearButtonClick(TObject* Sender);
    void ChoiceCheckBoxClick(TObject* Sender);
    void ValueListColumnClick(TObject* Sender, TListColumn* Column);
    void ValueListSelectItem(TObject* Sender, TListItem* Item, bool Selected);
    void ValueListCompare(TObject* Sender, TListItem* Item1, TListItem* Item2, Integer Data, Integer& Compare);

    TSelectStyle m_style = SelectPnl::sp_Range;
    bool m_userChoice = true;
    AnsiString m_hintWord;
    std::unique_ptr<TStringList, TObjectFree> m_beginWords;
    std::unique_ptr<TStringList, TObjectFree> m_finalWords;
    std::unique_ptr<TStringList, TObjectFree> m_childHints;
    std::unique_ptr<TStringList, TObjectFree> m_columnCaptions;
    AnsiString m_editMask;
    AnsiString m_emptyMaskText;
    bool m_canOpenWin = true;
    Integer m_glyphIndex = 8;
    bool m_useVertical = false;
    TCheckDuplicate m_checkDuplicate = SelectPnl::cd_None;
    bool m_sortListBox = false;
    bool m_enabled = true;
    bool m_layingOut = false;
};
