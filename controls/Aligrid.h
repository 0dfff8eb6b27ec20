// The framework's string grid: a string grid whose cells, columns and rows each carry their own alignment,
// word wrap, editability, colours, fonts, edit mask, hint and control (edit button, check box, pick list).
// A cell without a value of its own takes it from its column, then its row, then the grid. The in-place
// editor honours the cell's control and runs an edit life cycle (before-edit, validate, after-edit, cancel)
// through messages the grid sends or posts to itself.
#pragma once

#include "controls/ControlEvents.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TStringAlignGrid;
class TBitmap;

// Scoped: the names alLeft and alRight already belong to the control alignment TAlign.
enum class TMyAlign : Byte { alRight, alLeft, alCenter, alDefault };
// The names follow the enumerators in the order of their numbers, here alRight 0 to alDefault 3. A
// value added to or moved in an enum needs the same change in its list.
PUBLISHED_ENUM_NAMES(TMyAlign, alRight, alLeft, alCenter, alDefault);
// ww_default is the inherit value that a record starts with. The grid's own setting starts at
// ww_none, because the search for a value ends at the grid and needs a real answer there.
enum T_Wordwrap : Byte { ww_none, ww_wordwrap, ww_ellipsis, ww_default };
PUBLISHED_ENUM_NAMES(T_Wordwrap, ww_none, ww_wordwrap, ww_ellipsis, ww_default);
// One type serves the step after an edit, the step after Tab and the helpers StepCell, AppendLine
// and FirstCell, so a new value concerns all of them.
enum T_nextcell : Byte { nc_rightdown, nc_downright, nc_leftdown, nc_downleft, nc_leftup, nc_upleft, nc_rightup, nc_upright };
PUBLISHED_ENUM_NAMES(T_nextcell, nc_rightdown, nc_downright, nc_leftdown, nc_downleft, nc_leftup, nc_upleft, nc_rightup,
                     nc_upright);
enum T_lastcell : Byte { lc_newcolrow, lc_stop, lc_first, lc_exit };
PUBLISHED_ENUM_NAMES(T_lastcell, lc_newcolrow, lc_stop, lc_first, lc_exit);
// The numbers run from greater (0) to less (2), not as negative, zero and positive. Compare
// results by name and never treat them as a sign.
enum t_relation : Byte { rel_greater, rel_equal, rel_less };
enum TCellControlKind : Byte { ck_none, ck_button, ck_checkbox, ck_picklist, ck_text };
PUBLISHED_ENUM_NAMES(TCellControlKind, ck_none, ck_button, ck_checkbox, ck_picklist, ck_text);

using TCellEvent = TEvent<void(TObject* sender, Integer col, Integer row)>;
using TCellEventBool = TEvent<void(TObject* sender, Integer col, Integer row, bool& result)>;
using TShowHintCellProc = TEvent<void(TObject* sender, Integer col, Integer row, AnsiString& hintStr, bool& canShow,
                                      THintInfo& hintInfo)>;
using TCompareFunction = TEvent<t_relation(TObject* sender, Integer colRow, Integer compare1, Integer compare2)>;
using TColEvent = TIndexEvent;
using TRowEvent = TIndexEvent;
using TCalcCellColorsEvent = TEvent<void(TObject* sender, Integer col, Integer row, const TRect& rect,
                                         TGridDrawState state, TFont* font, TBrush* brush)>;
using TSortColRowProc = TEvent<void(Integer colRow, Integer fromIndex, Integer toIndex, bool rows, bool ascending)>;
// TColEvent and TRowEvent are both aliases of TIndexEvent and so one and the same type; overloads
// cannot tell them apart.
PUBLISHED_EVENT(TCellEvent);
PUBLISHED_EVENT(TCellEventBool);
PUBLISHED_EVENT(TShowHintCellProc);
PUBLISHED_EVENT(TCompareFunction);
PUBLISHED_EVENT(TCalcCellColorsEvent);

// The life-cycle messages the grid sends or posts to itself (WParam column, LParam row).
constexpr UINT WM_CELLCANCELEDIT = WM_USER + 2000;
// These values start at WM_USER, the range private to a window class, so they need to be unique
// only among the messages of this grid. With WM_USER at 1024 the six run from 3024 to 3029.
constexpr UINT WM_CELLENDEDITENTER = WM_USER + 2001;
constexpr UINT WM_CELLENDEDIT = WM_USER + 2002;
constexpr UINT WM_CELLBEFOREEDIT = WM_USER + 2003;
constexpr UINT WM_CELLRESHOWEDITOR = WM_USER + 2004;
constexpr UINT WM_CELLEDITSHOWN = WM_USER + 2005;

// A font inside a property record: every change repaints the owning grid.
class TMyFont : public TFont {
    DECLARE_CLASS(TMyFont, TFont)
public:
    explicit TMyFont(TStringAlignGrid* grid = nullptr) : m_grid(grid) {}
    TStringAlignGrid* Grid() const { return m_grid; }

protected:
    // The hook of the base class for any change to the font, so code that edits a record's font in
    // place needs no repaint call of its own.
    void Changed() override;

private:
    // A plain back pointer, set in the constructor and never owned. The font must not outlive its
    // grid; null stands for a font without a grid.
    TStringAlignGrid* m_grid;
};

// A brush inside a property record (and the grid's fixed-cell brush): every change repaints the owning grid.
class TMyBrush : public TBrush {
    DECLARE_CLASS(TMyBrush, TBrush)
public:
    explicit TMyBrush(TStringAlignGrid* grid = nullptr) : m_grid(grid) {}
    TStringAlignGrid* Grid() const { return m_grid; }

protected:
    void Changed() override;

private:
    TStringAlignGrid* m_grid;
};

// The lines of a pick list: a display text, optionally a TAB and a value.
class TGridStrings : public TStringList {
    DECLARE_CLASS(TGridStrings, TStringList)
public:
    TGridStrings() = default;
    // The source may be any persistent object, so a plain string list, which has no ListOnly,
    // DropDownRows or Separator to offer, can be passed too.
    void Assign(const TPersistent* source) override;

    bool ListOnly = false;
    Integer DropDownRows = 8;
    // Splits a line into what is shown and what it stands for: "Red", a TAB and "1" shows Red and
    // carries the value 1. It is a string, so it may be longer than one character.
    AnsiString Separator = "\t";
};

// The control of a cell, column or row.
class TControlInfo : public TPersistent {
    DECLARE_CLASS(TControlInfo, TPersistent)
public:
    TControlInfo() = default;
    ~TControlInfo() override;

    TCellControlKind Kind() const { return m_kind; }
    // Because the pick list exists only for ck_picklist, changing the kind creates or frees it.
    // Don't keep a pointer from PickList() across this call.
    void SetKind(TCellControlKind kind);
    // Kept for ck_text only.
    const AnsiString& Text() const { return m_text; }
    void SetText(const AnsiString& text);
    const AnsiString& CheckedValue() const { return m_checkedValue; }
    // SetControlCell gives both check box values in one text: "yes;no" means yes for checked and
    // no for unchecked.
    void SetCheckedValue(const AnsiString& value);
    const AnsiString& UncheckedValue() const { return m_uncheckedValue; }
    void SetUncheckedValue(const AnsiString& value);
    // Present exactly while the kind is ck_picklist.
    TGridStrings* PickList() const { return m_pickList.get(); }
    // The source is const and stays with the caller; the control holds its lines in a TGridStrings
    // of its own.
    void SetPickList(const TStrings* source);

    void Assign(const TPersistent* source) override;
    TNotifyEvent OnChange;

protected:
    virtual void Changed();

private:
    TCellControlKind m_kind = ck_none;
    AnsiString m_text;
    AnsiString m_checkedValue;
    AnsiString m_uncheckedValue;
    // Freed through TObjectFree instead of a plain delete, like the other framework objects held
    // in smart pointers here.
    std::unique_ptr<TGridStrings, TObjectFree> m_pickList;
};

// The optional properties of one cell, column, row, fixed column or fixed row; every value starts at inherit.
class TCellProperties : public TObject {
    DECLARE_CLASS(TCellProperties, TObject)
public:
    explicit TCellProperties(TStringAlignGrid* grid = nullptr);
    ~TCellProperties() override;

    TStringAlignGrid* Grid() const { return m_grid; }

    TMyAlign Alignment = TMyAlign::alDefault;
    T_Wordwrap Wordwrap = ww_default;
    // Three states, since a bool could not say "ask the next level". With 0 in the cell, 1 in its
    // column and 2 in its row the cell is not editable, because the column is asked before the row
    // and the grid's own Editable is not reached.
    Byte Editable = 0; // 0 inherit, 1 not editable, 2 editable
    AnsiString EditMask;

    // Own objects; setting one from none frees it, from another object creates it on first use and copies.
    TMyBrush* Brush() const { return m_brush.get(); }
    // A null Brush() means inherit. Setting none frees the object, so a pointer fetched earlier is
    // dead afterwards; the other four owned objects follow the same rule.
    void SetBrush(const TBrush* value);
    TMyBrush* SelectedBrush() const { return m_selectedBrush.get(); }
    void SetSelectedBrush(const TBrush* value);
    TMyFont* Font() const { return m_font.get(); }
    void SetFont(const TFont* value);
    TMyFont* SelectedFont() const { return m_selectedFont.get(); }
    void SetSelectedFont(const TFont* value);
    TControlInfo* Control() const { return m_control.get(); }
    void SetControl(const TControlInfo* value);

    // WriteData, ReadProperty, Assign, IsEmpty and Clone are virtual as a set. A derived record
    // with an extra property has to extend each of them, or the property gets lost when the record
    // is streamed, copied or tested for content.
    virtual void WriteData(TWriter* writer) const;
    // Handles one property at a time, chosen by its tag, so the tags used here must match those
    // WriteData puts out.
    virtual void ReadProperty(Integer tag, TReader* reader, TStringAlignGrid* grid);
    // Copies every property; with none resets them all to inherit.
    virtual void Assign(const TCellProperties* source);
    virtual bool IsEmpty() const;
    // Virtual so that a record of a derived class is copied as that class and keeps its extra
    // properties.
    virtual TCellProperties* Clone() const;

private:
    friend class TStringAlignGrid;
    TStringAlignGrid* m_grid;
    std::unique_ptr<TMyBrush, TObjectFree> m_brush;
    std::unique_ptr<TMyBrush, TObjectFree> m_selectedBrush;
    std::unique_ptr<TMyFont, TObjectFree> m_font;
    std::unique_ptr<TMyFont, TObjectFree> m_selectedFont;
    std::unique_ptr<TControlInfo, TObjectFree> m_control;
};
using TCellPropertiesClass = TClass;

class TNewInplaceEdit;

// The pop-up list of a pick-list cell: owner-drawn, fixed item height, shown above other windows.
class TPopupListbox : public TCustomListBox {
    DECLARE_CLASS(TPopupListbox, TCustomListBox)
public:
    explicit TPopupListbox(TComponent* owner);

    // The display parts (text before the first TAB) of the pick-list lines.
    void SetItems(const TStrings* pickList);
    void Dispatch(TMessage& message) override;
    AnsiString SearchText;
    // An unsigned 32-bit time, so subtracting it from a later reading stays right when the counter
    // wraps: 5 minus 4294967290 gives 11.
    DWORD LastKeyTime = 0;
    // A field apart from TGridStrings::Separator. Both start as TAB, but changing one does not
    // change the other by itself.
    AnsiString Separator = "\t";

protected:
    // Window styles belong here because the window handle is created from these parameters; once
    // the handle exists, changing them needs more than setting a field.
    void CreateParams(TCreateParams& params) override;
    void DrawItem(Integer index, TRect rect, TOwnerDrawState state) override;
    // The key comes by reference: setting it to zero swallows it, so that nothing later in the
    // chain acts on it.
    void KeyPress(char& key) override;
    void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    friend class TNewInplaceEdit;
};

// The grid's in-place editor: an edit button for ck_button cells, a drop-down list for ck_picklist cells,
// never focused in ck_checkbox cells, incremental search in list-only pick lists.
class TNewInplaceEdit : public TInplaceEdit {
    DECLARE_CLASS(TNewInplaceEdit, TInplaceEdit)
public:
    explicit TNewInplaceEdit(TComponent* owner);

    TMyAlign Alignment = TMyAlign::alLeft;
    bool Multiline = false;
    Integer ButtonWidth = 16;
    Integer ButtonStyle() const { return m_buttonStyle; }
    void SetButtonStyle(Integer style);
    TPopupListbox* PickListBox() const { return m_pickListBox; }
    TCustomListBox* ActiveList() const { return m_activeList; }
    bool DroppedDown() const { return m_droppedDown; }
    bool Pressed() const { return m_pressed; }
    AnsiString SearchText;
    DWORD LastKeyTime = 0;
    // The editor keeps the cell it is editing itself, because the grid's current cell may already
    // be another one when the end of the edit is handled. -1 stands for no cell.
    Integer EditCol = -1;
    Integer EditRow = -1;
    bool BeforeEditSent = false;
    // The text a cancelled edit goes back to. If a cell held "12" and the entry "abc" is refused,
    // this must stay "12" when the editor reopens on the cell; reading the cell again would make
    // "abc" the text to restore.
    AnsiString RestoreText;
    // The cell holds a refused entry: RestoreText stays the text from before the edit.
    bool RestoreHeld = false;
    Integer ImeMode = 3;
    AnsiString ImeName;

    void UpdateContents() override;
    // Asked by the edit control before it changes its text; false leaves the text as it was.
    bool EditCanModify() override;
    TRect ButtonRect() const;
    void DropDown();
    // The accept flag separates taking the chosen line from just closing the list, so each way of
    // closing it has to say which one it means.
    void CloseUp(bool accept);
    TStringAlignGrid* AlignGrid() const;

    void Dispatch(TMessage& message) override;

protected:
    void KeyPress(char& key) override;
    void KeyDown(Word& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void MouseMove(TShiftState shift, Integer x, Integer y) override;
    void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void BoundsChanged(bool moved, bool sized) override;
    void PaintWindow(HDC dc) override;
    void DoDropDownKeys(Word& key, TShiftState shift);
    void TrackButton(Integer x, Integer y);
    void StopTracking();

private:
    friend class TStringAlignGrid;
    friend class TPopupListbox;
    void ListMouseUp(TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y);
    bool IncrementalSearch(char& key);
    void ShowEditorHint(TMessage& message);
    void PaintButton(TCanvas* canvas, TRect button) const;
    void ToggleCheckBox();
    bool InCheckBoxCell() const;

    Integer m_buttonStyle = 0;
    TPopupListbox* m_pickListBox = nullptr;
    // Held as the base list type, so code that needs members of TPopupListbox has to go through
    // m_pickListBox.
    TCustomListBox* m_activeList = nullptr;
    bool m_droppedDown = false;
    // Kept apart from m_pressed because the pointer can leave the button while the mouse button is
    // still held: tracking goes on, yet the button is no longer drawn pressed. Moving back over it
    // presses it again.
    bool m_tracking = false;
    bool m_pressed = false;
};

class TStringAlignGrid : public TStringGrid {
    DECLARE_CLASS(TStringAlignGrid, TStringGrid)
public:
    explicit TStringAlignGrid(TComponent* owner);
    // Declared here and defined where TBitmap is a complete type; this header only
    // forward-declares it, and the bitmap pointers need the full type to free their objects.
    ~TStringAlignGrid() override;

    // ---- published properties ----
    const AnsiString& EditMask() const { return m_editMask; }
    void SetEditMask(const AnsiString& mask);
    TMyAlign Alignment() const { return m_alignment; }
    void SetAlignment(TMyAlign value);
    T_Wordwrap Wordwrap() const { return m_wordwrap; }
    void SetWordwrap(T_Wordwrap value);
    // A plain field, unlike the properties with a setter: assigning it runs no code and counts
    // from the next time it is read.
    bool Editable = true;
    // Keeps no copy, so the base class holds the single value. The qualified name is needed, as an
    // unqualified call would call this method again without end.
    TColor FixedColor() const { return TCustomGrid::FixedColor(); }
    void SetFixedColor(TColor color);
    TColor SelectedCellColor() const { return m_selectedCellColor; }
    void SetSelectedCellColor(TColor color);
    TColor SelectedFontColor() const { return m_selectedFontColor; }
    void SetSelectedFontColor(TColor color);
    bool ShowCellHints = true;
    bool SelectEditText = true;
    bool EditMultiline = false;
    Integer ImeMode = 3;
    AnsiString ImeName;
    bool AutoEditNextCell = false;
    // Direction and end-of-grid rule form two pairs, one for the step after an edit and one for
    // Tab. StepCell takes one of each, so don't mix the pairs.
    T_nextcell NextCellEdit = nc_rightdown;
    T_nextcell NextCellTab = nc_rightdown;
    T_lastcell AfterLastCellEdit = lc_newcolrow;
    T_lastcell AfterLastCellTab = lc_first;
    bool DrawSelection() const { return m_drawSelection; }
    void SetDrawSelection(bool value);
    bool AutoAdjustLastCol() const { return m_autoAdjustLastCol; }
    void SetAutoAdjustLastCol(bool value);
    Integer GridLineWidth() const { return TCustomGrid::GridLineWidth(); }
    void SetGridLineWidth(Integer width);
    bool RedrawWhileScroll = false;
    TColor GridLineColor() const { return m_gridLineColor; }
    void SetGridLineColor(TColor color);

    TShowHintCellProc OnShowHintCell;
    TCellEvent OnAfterEdit;
    TCellEvent OnCancelEdit;
    TCellEvent OnBeforeEdit;
    // The handler answers through its result reference, not through a return value. A refusal
    // keeps the user on the cell, so OnAfterEdit belongs only to entries that pass.
    TCellEventBool OnValidateEdit;
    TCompareFunction OnCompareRow;
    TCompareFunction OnCompareCol;
    TNotifyEvent OnColWidthsChanged;
    TNotifyEvent OnRowHeightsChanged;
    TColEvent OnFixedColClick;
    TRowEvent OnFixedRowClick;
    TNotifyEvent OnEditButtonClick;
    TNotifyEvent OnComboBoxClick;
    // The handler changes the given font and brush in place while a cell is being painted. It
    // should leave the fonts and brushes of the records alone: changing those repaints the grid,
    // which would call the handler again.
    TCalcCellColorsEvent OnCalcCellColors;
    // The sort entry point (SortColRow unless replaced).
    TSortColRowProc SortProc;

    // ---- state ----
    TMyFont* FixedFont() const { return m_fixedFont.get(); }
    TMyBrush* FixedBrush() const { return m_fixedBrush.get(); }
    TControlInfo* DefaultControl() const { return m_defaultControl.get(); }
    // The grid's own brush: the colour of its cells without a brush of their own.
    TBrush* Brush() const;
    TBitmap* BackgroundBitmap() const { return m_background.get(); }
    TCellPropertiesClass PropertiesClass() const { return m_propertiesClass; }
    bool Editing() const { return m_editing; }
    bool ReentryWanted() const { return m_reentryWanted; }
    TNewInplaceEdit* NewInplaceEditor() const;

    // ---- records ----
    TCellProperties* GetPropCell(Integer col, Integer row);
    // The Get methods create a missing record, so merely looking at a column through them adds
    // one. Use the Find methods for queries; const methods such as GetAlignCell have no other
    // choice.
    TCellProperties* GetPropCol(Integer col);
    TCellProperties* GetPropRow(Integer row);
    // Kept in a list apart from the normal column records, so the same column index can have two
    // records. ColLevel picks one of them by its fixed flag.
    TCellProperties* GetPropFixedCol(Integer col);
    TCellProperties* GetPropFixedRow(Integer row);
    void ResetPropCell(Integer col, Integer row);
    // Without creating: the record, or none.
    TCellProperties* FindPropCell(Integer col, Integer row) const;
    TCellProperties* FindPropCol(Integer col) const;
    TCellProperties* FindPropRow(Integer row) const;
    TCellProperties* FindPropFixedCol(Integer col) const;
    TCellProperties* FindPropFixedRow(Integer row) const;

    // ---- alignment, word wrap, editability ----
    TMyAlign GetAlignCell(Integer col, Integer row) const;
    void SetAlignCell(Integer col, Integer row, TMyAlign value);
    void SetAlignCol(Integer col, TMyAlign value);
    void SetAlignFixedCol(Integer col, TMyAlign value);
    void SetAlignRow(Integer row, TMyAlign value);
    void SetAlignFixedRow(Integer row, TMyAlign value);
    void ResetAlignCell(Integer col, Integer row);
    T_Wordwrap GetWordwrapCell(Integer col, Integer row) const;
    void ResetWordwrapCell(Integer col, Integer row);
    bool GetEditCell(Integer col, Integer row) const;
    // A bool can only give a definite answer: true becomes 2 and false 1 in the record. Going back
    // to 0, inherit, takes ResetEditCell.
    void SetEditCell(Integer col, Integer row, bool value);
    void SetEditCol(Integer col, bool value);
    void SetEditRow(Integer row, bool value);
    void ResetEditCell(Integer col, Integer row);

    // ---- fonts and brushes ----
    TFont* GetFontCell(Integer col, Integer row);
    TFont* GetFontCol(Integer col);
    TFont* GetFontFixedCol(Integer col);
    TFont* GetFontRow(Integer row);
    TFont* GetFontFixedRow(Integer row);
    void ResetFontCell(Integer col, Integer row);
    TBrush* GetBrushCell(Integer col, Integer row);
    TBrush* GetBrushCol(Integer col);
    TBrush* GetBrushFixedCol(Integer col);
    TBrush* GetBrushRow(Integer row);
    TBrush* GetBrushFixedRow(Integer row);
    void ResetBrushCell(Integer col, Integer row);
    TColor GetColorCell(Integer col, Integer row) const;
    // Gives the font that applies after the search through the levels. It may belong to a column,
    // a row or the grid, so changing it would alter other cells as well.
    TFont* GetCellDrawFont(Integer col, Integer row) const;
    TBrush* GetCellDrawBrush(Integer col, Integer row) const;
    void SetSelectedColorCell(Integer col, Integer row, TColor color);
    void SetSelectedColorCol(Integer col, TColor color);
    void SetSelectedColorRow(Integer row, TColor color);
    void ResetSelectedColorCell(Integer col, Integer row);
    TColor GetSelectedColorCell(Integer col, Integer row) const;
    TColor GetSelectedFontColorCell(Integer col, Integer row) const;
    void ResetSelectedFontCell(Integer col, Integer row);

    // ---- edit mask, hint, text ----
    AnsiString GetEditMaskCell(Integer col, Integer row) const;
    void SetEditMaskCell(Integer col, Integer row, const AnsiString& mask);
    void ResetEditMaskCell(Integer col, Integer row);
    AnsiString GetHintCell(Integer col, Integer row) const;
    // Hints are stored in m_hintCell, not in the property records, so they exist per cell and have
    // no column or row level to inherit from.
    void SetHintCell(Integer col, Integer row, const AnsiString& text);
    AnsiString GetCellText(Integer col, Integer row) const;
    void SetCellText(Integer col, Integer row, const AnsiString& text);

    // ---- controls ----
    TControlInfo* GetControlCell(Integer col, Integer row);
    TControlInfo* GetControlCol(Integer col);
    TControlInfo* GetControlRow(Integer row);
    void ResetControlCell(Integer col, Integer row);
    // Column control with row < 0, row control with col < 0; text: check box "checked;unchecked", pick list lines.
    void SetControlCell(Integer col, Integer row, TCellControlKind kind, const AnsiString& text, bool listOnly);
    // Looks up the control that applies and creates nothing, whereas GetControlCell gives the cell
    // one of its own.
    TControlInfo* GetCellControl(Integer col, Integer row) const;
    bool IsCheckBoxCell(Integer col, Integer row) const;
    TGridStrings* GetCellPickList(Integer col, Integer row) const;
    bool IsFixedCell(Integer col, Integer row) const;

    // ---- edit life cycle ----
    void EndEdit(bool cancel);
    void ReopenEditor();

    // ---- navigation and row/column operations ----
    void StepCell(T_nextcell direction, T_lastcell afterLast, Integer& col, Integer& row);
    void FindNextEditCell(Integer& col, Integer& row);
    // Cell records and hints are indexed by column first. A new row therefore means a shift inside
    // every column's list, while a new column is a single insertion in the outer list.
    void InsertRow(Integer row);
    void InsertColumn(Integer col);
    void RemoveRow(Integer row);
    void ExchangeRows(Integer row1, Integer row2);
    void ExchangeCols(Integer col1, Integer col2);
    // Has the signature of TSortColRowProc, so it can serve as SortProc. colRow is the line whose
    // texts are compared; fromIndex to toIndex are the lines that change places.
    void SortColRow(Integer colRow, Integer fromIndex, Integer toIndex, bool rows, bool ascending);
    t_relation CompareColTexts(TObject* sender, Integer colRow, Integer compare1, Integer compare2);
    t_relation CompareRowTexts(TObject* sender, Integer colRow, Integer compare1, Integer compare2);
    void AdjustLastCol();

    // ---- text and clipboard exchange ----
    // Writes the cells of rect as separated lines; a new memory stream (owned by the caller) when none is given.
    TStream* CellsToStream(TStream* stream, char separator, TGridRect rect) const;
    // The reading side of CellsToStream. The separator must be the one used for writing, or a
    // whole line ends up in one cell.
    void StreamToCells(TStream* stream, char separator, TGridRect rect);
    bool CopyCellsToClipboard(char separator, TGridRect rect) const;
    void PasteCellsFromClipboard(char separator, TGridRect rect);

    // ---- drawing ----
    void TileBackground(const TRect& rect, TGridDrawState state);
    // -1 while no cell is under the hint.
    Integer HintCol() const { return m_hintCellPos.X; }
    Integer HintRow() const { return m_hintCellPos.Y; }

    void Dispatch(TMessage& message) override;

protected:
    // Virtual, but a call from the constructor would still run this class's version, because a
    // derived part does not exist yet at that time.
    virtual void Initialize();
    // The rectangle goes by reference through the drawing steps, so a step that uses up space,
    // such as a button, can narrow what is left for the next one. That makes the order of the
    // steps matter.
    virtual void DrawCellBackground(Integer col, Integer row, TGridDrawState state, TRect& rect);
    virtual void DrawCellText(Integer col, Integer row, TGridDrawState state, TRect& rect);
    virtual void DrawCellButton(Integer col, Integer row, TGridDrawState state, TRect& rect);
    virtual void DrawCheckBoxCell(Integer col, Integer row, const TRect& rect);
    virtual void DrawComboButton(Integer col, Integer row, TGridDrawState state, TRect& rect);
    virtual void DrawEditButton(Integer col, Integer row, TGridDrawState state, TRect& rect);
    virtual void DoComboBoxClick();
    virtual void DoEditButtonClick();
    virtual void DoCalcCellColors(Integer col, Integer row, const TRect& rect, TGridDrawState state, TFont* font,
                                  TBrush* brush);

    void DefineProperties(TFiler* filer) override;
    // Streamed cell texts wait until here, because the properties that set the size of the grid
    // must be in place before the texts can go into their cells.
    void Loaded() override;
    // The base grid creates its editor through this method, which is how the grid gets a
    // TNewInplaceEdit without any change to the base.
    TInplaceEdit* CreateEditor() override;
    bool CanEditShow() override;
    AnsiString GetEditMask(Integer col, Integer row) override;
    void KeyPress(char& key) override;
    void KeyDown(Word& key, TShiftState shift) override;
    void DoEnter() override;
    void DoExit() override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void MouseMove(TShiftState shift, Integer x, Integer y) override;
    // Records and hints are found by position, so they have to move along with the row. Moving row
    // 5 to 2 turns rows 2 to 4 into 3 to 5; without this the formatting would stay behind at the
    // old numbers.
    void RowMoved(Integer fromIndex, Integer toIndex) override;
    void ColumnMoved(Integer fromIndex, Integer toIndex) override;
    void TopLeftChanged() override;
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;
    void Paint() override;
    void DrawCell(Integer col, Integer row, const TRect& rect, TGridDrawState state) override;

private:
    friend class TNewInplaceEdit;
    friend class TCellProperties;
    using TPropPtr = std::unique_ptr<TCellProperties, TObjectFree>;
    using TPropList = std::vector<TPropPtr>;
    using THintList = std::vector<std::optional<AnsiString>>;

    TCellProperties* NewProperties();
    // Lists may be shorter than the grid and hold null entries, so both an index past the end and
    // an empty slot mean no record.
    static TCellProperties* Find(const TPropList& list, Integer index);
    // The list needs at least index + 1 entries: a record at index 5 calls for six, and those
    // before it may stay null. The list holds pointers, so records already handed out keep their
    // address when it grows.
    TCellProperties* Ensure(TPropList& list, Integer index);
    TCellProperties* ColLevel(Integer col, bool fixed) const;
    TCellProperties* RowLevel(Integer row, bool fixed) const;
    TControlInfo* EnsureControl(TCellProperties* props);
    TMyFont* EnsureFont(TCellProperties* props);
    TMyBrush* EnsureBrush(TCellProperties* props);
    void Changed(TObject* sender);

    // Life-cycle message handlers.
    void CellBeforeEdit(Integer col, Integer row);
    void CellEndEditEnter(Integer col, Integer row);
    // A posted message arrives after the grid may have moved on, so the cell has to come from the
    // arguments and not from the current position.
    void CellEndEdit(Integer col, Integer row);
    void CellCancelEdit(Integer col, Integer row);
    void CellReshowEditor();
    // Validates the cell left behind; a refusal brings the editor back to it.
    bool Validate(Integer col, Integer row);
    bool RunsEditOf(const TNewInplaceEdit* editor, Integer col, Integer row) const;
    void MoveTo(Integer col, Integer row);

    // Helpers of the row/column operations.
    bool HideEditorFor(bool onLine);
    // Reads the texts of all the pairs before anything is written. ExchangeCellTexts takes the
    // result next to the same list of cells, so entry i of one must belong to entry i of the
    // other.
    std::vector<std::pair<AnsiString, AnsiString>>
    CellTextsOf(const std::vector<std::pair<TGridCoord, TGridCoord>>& cells) const;
    void ExchangeCellTexts(const std::vector<std::pair<TGridCoord, TGridCoord>>& cells,
                           const std::vector<std::pair<AnsiString, AnsiString>>& texts);
    void MoveCurrentQuietly(Integer col, Integer row);
    // The map turns an old row number into the new one, so the edit stays with its row. Inserting
    // at row 3 maps 5 to 6 and leaves 2 alone; exchanging rows 2 and 7 maps each to the other.
    void FollowEditedRow(const std::function<Integer(Integer)>& map);
    void FollowEditedCol(const std::function<Integer(Integer)>& map);
    void AppendLine(T_nextcell direction, Integer& col, Integer& row);
    void FirstCell(T_nextcell direction, Integer& col, Integer& row) const;
    void TabToNextCell(bool backwards);
    // lo and hi are both part of the range. Passing the wanted relation in lets one routine sort
    // up and down, and the compare function need not know the direction.
    void QuickSort(Integer lo, Integer hi, const TCompareFunction& compare, Integer colRow, bool rows, t_relation rel);

    // Persistence helpers.
    TPropPtr ReadRecord(TReader* reader);
    void DefineOlderProperties(TFiler* filer);
    // Must read entries in exactly the order WritePropList writes them, as the reader cannot skip
    // back.
    void ReadPropList(TReader* reader, TPropList& list);
    void WritePropList(TWriter* writer, const TPropList& list, Integer count) const;
    void ReadPropCell(TReader* reader);
    void WritePropCell(TWriter* writer) const;
    void ReadHintCell(TReader* reader);
    void WriteHintCell(TWriter* writer) const;
    void ReadCells(TReader* reader);
    void WriteCells(TWriter* writer) const;
    bool HoldsCellText() const;
    void ClipboardMessage(UINT msg);
    TColor DrawButtonFace(Integer col, Integer row, const TRect& rect);
    TBitmap* CheckBitmapOf(Integer col, Integer row) const;
    void PaintCheckBox(TCanvas* canvas, Integer col, Integer row, const TRect& rect) const;
    void TileBeyondCells();
    void PaintFocusRect(const TRect& current);
    bool ShowCellHint(TMessage& message);

    AnsiString m_editMask;
    TMyAlign m_alignment = TMyAlign::alLeft;
    T_Wordwrap m_wordwrap = ww_none;
    // A system colour that follows the user's theme, while the selected font starts as a fixed
    // white.
    TColor m_selectedCellColor = clActiveCaption;
    TColor m_selectedFontColor = clWhite;
    bool m_drawSelection = true;
    bool m_autoAdjustLastCol = false;
    TColor m_gridLineColor = TColor(0x00C0C0C0);

    // The column comes first: the record of column 3, row 7 is m_propCell[3][7]. Check the outer
    // size before the inner one.
    std::vector<TPropList> m_propCell; // [col][row]
    TPropList m_propCol;
    TPropList m_propRow;
    TPropList m_propFixedCol;
    TPropList m_propFixedRow;
    std::vector<THintList> m_hintCell; // [col][row]
    // The class NewProperties makes records from, so a derived grid can bring its own record type.
    TCellPropertiesClass m_propertiesClass = nullptr;

    std::unique_ptr<TMyFont, TObjectFree> m_fixedFont;
    std::unique_ptr<TMyBrush, TObjectFree> m_fixedBrush;
    std::unique_ptr<TControlInfo, TObjectFree> m_defaultControl;
    std::unique_ptr<TBrush, TObjectFree> m_brush;
    std::unique_ptr<TBitmap, TObjectFree> m_background;
    std::unique_ptr<TBitmap, TObjectFree> m_checkBitmap;
    std::unique_ptr<TBitmap, TObjectFree> m_uncheckBitmap;

    // Edit state.
    bool m_editing = false;
    // The cell whose end of edit was posted last, and the text from before its edit.
    TGridCoord m_leftCell{-1, -1};
    // A copy of its own, because the editor's RestoreText is overwritten once the next cell starts
    // its edit, which can happen before the posted end of the last one is handled.
    AnsiString m_leftRestoreText;
    bool m_reentryWanted = false;
    bool m_switchingMode = false;
    Integer m_savedSelStart = 0;
    // -1 means no selection is saved; 0 would not do, as it is a valid length for a bare caret.
    Integer m_savedSelLength = -1;

    // Hint state.
    TGridCoord m_hintCellPos{-1, -1};

    // Persistence state: streamed cell texts until Loaded, and the two has-data marks.
    std::unique_ptr<std::vector<std::vector<std::optional<AnsiString>>>> m_streamedCells;
    bool m_hasHintData = false;
    bool m_hasCellData = false;
};

// The platform's edit-mask formatting of a value.
AnsiString GridFormatMaskText(const AnsiString& editMask, const AnsiString& value);
