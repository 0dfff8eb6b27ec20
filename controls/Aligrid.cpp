// TStringAlignGrid: construction, the property records of cells, columns and rows and their look-up, and the
// published properties.
#include "controls/Aligrid.h"

#include "controls/ControlImages.h"
#include "controls/GridTools.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ModuleImages.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Mask.h"

#include <algorithm>
#include <limits>

// ---- TMyFont, TMyBrush --------------------------------------------------------------------------------------

void TMyFont::Changed()
{
    // The inherited notification runs first, then the grid repaints. m_grid may be null, and such
    // a font changes without touching a grid.
    TFont::Changed();
    if (m_grid)
        m_grid->Invalidate();
}

// EnsureBrush and AssignOwned create their brushes with the grid as argument, so a caller who
// edits a brush it got from the grid needs no Invalidate of its own.
void TMyBrush::Changed()
{
    TBrush::Changed();
    if (m_grid)
        m_grid->Invalidate();
}

PUBLISHED(TMyFont, TFont)
{
}

PUBLISHED(TMyBrush, TBrush)
{
}

// ---- TGridStrings -------------------------------------------------------------------------------------------

void TGridStrings::Assign(const TPersistent* source)
{
    // Both settings go back to their defaults before the source is examined, so a plain TStrings
    // brings its lines and leaves ListOnly false and DropDownRows 8. A null source, or one that is
    // no TStrings, stops after this reset and leaves the present lines alone.
    ListOnly = false;
    DropDownRows = 8;
    const auto* strings = dynamic_cast<const TStrings*>(source);
    if (!strings)
        return;
    TStringList::Assign(strings);
    // Only another TGridStrings carries the three extra settings; they are copied after the lines.
    if (const auto* gridStrings = dynamic_cast<const TGridStrings*>(source)) {
        ListOnly = gridStrings->ListOnly;
        DropDownRows = gridStrings->DropDownRows;
        Separator = gridStrings->Separator;
    }
}

PUBLISHED(TGridStrings, TStringList)
{
}

// ---- TControlInfo -------------------------------------------------------------------------------------------

TControlInfo::~TControlInfo() = default;

// Keeps the rule that a control holds data only for its present kind: whatever the new kind does
// not use is cleared. The text survives a switch between ck_button and ck_text, but not a detour
// through ck_checkbox. Setting the same kind again clears nothing and raises no OnChange.
void TControlInfo::SetKind(TCellControlKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    switch (kind) {
    case ck_none:
        m_text.clear();
        m_checkedValue.clear();
        m_uncheckedValue.clear();
        m_pickList.reset();
        break;
    case ck_button:
    case ck_text:
        m_checkedValue.clear();
        m_uncheckedValue.clear();
        m_pickList.reset();
        break;
    case ck_checkbox:
        m_text.clear();
        m_pickList.reset();
        break;
    case ck_picklist:
        // The list exists as soon as the kind is ck_picklist, and SetControlCell relies on that
        // when it writes through PickList() straight after SetKind.
        if (!m_pickList)
            m_pickList.reset(TGridStrings::Create());
        m_text.clear();
        m_checkedValue.clear();
        m_uncheckedValue.clear();
        break;
    }
    Changed();
}

void TControlInfo::SetText(const AnsiString& text)
{
    if (m_kind != ck_text || text == m_text)
        return;
    m_text = text;
    Changed();
}

// Values are accepted only while the kind is ck_checkbox and are silently dropped otherwise, so
// SetKind has to come before this call. An unchanged value raises no OnChange.
void TControlInfo::SetCheckedValue(const AnsiString& value)
{
    if (m_kind != ck_checkbox || value == m_checkedValue)
        return;
    m_checkedValue = value;
    Changed();
}

void TControlInfo::SetUncheckedValue(const AnsiString& value)
{
    if (m_kind != ck_checkbox || value == m_uncheckedValue)
        return;
    m_uncheckedValue = value;
    Changed();
}

// Copies the source into the control's own list; the caller keeps its list. For a kind other than
// ck_picklist the call does nothing.
void TControlInfo::SetPickList(const TStrings* source)
{
    if (m_kind != ck_picklist)
        return;
    if (!m_pickList)
        m_pickList.reset(TGridStrings::Create());
    m_pickList->Assign(source);
    Changed();
}

// Three cases: another TControlInfo is copied, null resets to an empty ck_none control, and an
// object of another class is handed to the inherited Assign.
void TControlInfo::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TControlInfo*>(source);
    if (!other) {
        if (source) {
            TPersistent::Assign(source);
            return;
        }
        // SetKind returns at once when the kind is already ck_none, so the fields are cleared and
        // Changed is called here as well. Coming from another kind, OnChange therefore fires
        // twice.
        SetKind(ck_none);
        m_text.clear();
        m_checkedValue.clear();
        m_uncheckedValue.clear();
        m_pickList.reset();
        Changed();
        return;
    }
    // The kind goes first because the setters below test it. Copying a check box with "Y" and "N"
    // onto a ck_none control: SetKind makes it ck_checkbox, SetText is ignored, both values are
    // stored, and SetPickList is ignored. OnChange fires for each setter that changed something,
    // three times here.
    SetKind(other->m_kind);
    SetText(other->m_text);
    SetCheckedValue(other->m_checkedValue);
    SetUncheckedValue(other->m_uncheckedValue);
    SetPickList(other->m_pickList.get());
}

void TControlInfo::Changed()
{
    if (OnChange)
        OnChange(this);
}

PUBLISHED(TControlInfo, TPersistent)
{
}

// ---- TCellProperties ----------------------------------------------------------------------------------------

TCellProperties::TCellProperties(TStringAlignGrid* grid) : m_grid(grid)
{
}

TCellProperties::~TCellProperties() = default;

namespace {

// Records may exist without a grid, and for those there is nothing to repaint.
void Repaint(TStringAlignGrid* grid)
{
    if (grid)
        grid->Invalidate();
}

// Shared by the four font and brush setters of a record. The record keeps its own copy of the
// value, created on first use, and the caller's object stays the caller's. Null removes the copy,
// which means "inherit from the next level" in the grid's look-ups.
template <class T, class Source>
void AssignOwned(std::unique_ptr<T, TObjectFree>& own, const Source* value, TStringAlignGrid* grid)
{
    if (!value) {
        if (!own)
            return;
        // Once the object is gone it can no longer report a change, so the repaint is requested
        // here. Pointers to it handed out earlier are invalid from now on.
        own.reset();
        Repaint(grid);
        return;
    }
    // A caller may pass back the very object it got from this record; there is nothing to copy
    // then.
    if (own.get() == value)
        return;
    // Created with the grid, so later changes made directly to the object reach the grid through
    // its Changed method.
    if (!own)
        own.reset(T::Create(grid));
    own->Assign(value);
}

} // namespace

void TCellProperties::SetBrush(const TBrush* value)
{
    AssignOwned(m_brush, value, m_grid);
}

void TCellProperties::SetSelectedBrush(const TBrush* value)
{
    AssignOwned(m_selectedBrush, value, m_grid);
}

void TCellProperties::SetFont(const TFont* value)
{
    AssignOwned(m_font, value, m_grid);
}

void TCellProperties::SetSelectedFont(const TFont* value)
{
    AssignOwned(m_selectedFont, value, m_grid);
}

// Follows the same pattern as AssignOwned, but a TControlInfo is created without a grid and
// reports through OnChange instead, which has to be connected by hand.
void TCellProperties::SetControl(const TControlInfo* value)
{
    if (!value) {
        if (!m_control)
            return;
        m_control.reset();
        Repaint(m_grid);
        return;
    }
    if (m_control.get() == value)
        return;
    if (!m_control) {
        m_control.reset(TControlInfo::Create());
        // Connected before the Assign below, so that the copying itself already makes the grid
        // repaint.
        if (m_grid)
            m_control->OnChange = Method(m_grid, &TStringAlignGrid::Changed);
    }
    m_control->Assign(value);
}

// Null puts every setting back to "inherit", the state that IsEmpty reports as true. Otherwise all
// settings are copied, while m_grid stays as it is: a record keeps belonging to its own grid even
// when the source comes from another one.
void TCellProperties::Assign(const TCellProperties* source)
{
    if (!source) {
        Alignment = TMyAlign::alDefault;
        Wordwrap = ww_default;
        Editable = 0;
        EditMask.clear();
        SetBrush(nullptr);
        SetSelectedBrush(nullptr);
        SetFont(nullptr);
        SetSelectedFont(nullptr);
        SetControl(nullptr);
        Repaint(m_grid);
        return;
    }
    // Copying a record onto itself is a no-op.
    if (source == this)
        return;
    Alignment = source->Alignment;
    Wordwrap = source->Wordwrap;
    SetBrush(source->Brush());
    SetSelectedBrush(source->SelectedBrush());
    SetFont(source->Font());
    SetSelectedFont(source->SelectedFont());
    Editable = source->Editable;
    EditMask = source->EditMask;
    SetControl(source->Control());
    Repaint(m_grid);
}

// True for a record that overrides nothing. For the grid's look-ups such a record counts the same
// as no record at all, so every new setting added to the class needs a test here, and a line in
// both branches of Assign.
bool TCellProperties::IsEmpty() const
{
    return Alignment == TMyAlign::alDefault && Wordwrap == ww_default && Editable == 0 && EditMask.empty() &&
           !m_brush && !m_selectedBrush && !m_font && !m_selectedFont && !m_control;
}

// Creates the copy through ClassType, so a record of a derived class yields an object of that
// class. The caller owns the result.
TCellProperties* TCellProperties::Clone() const
{
    TCellProperties* copy = static_cast<TCellProperties*>(ClassType()->Create());
    // Has to precede Assign, which creates the fonts and brushes with this grid and connects the
    // control to it.
    copy->m_grid = m_grid;
    copy->Assign(this);
    return copy;
}

// ---- TStringAlignGrid: construction -------------------------------------------------------------------------

TStringAlignGrid::TStringAlignGrid(TComponent* owner) : TStringGrid(owner)
{
    // Tells the framework that the grid paints its whole area itself, so nothing behind it has to
    // be drawn first.
    ControlStyle.Include(csOpaque);
    m_gridLineColor = TColor(0x00C0C0C0);
    m_hasHintData = false;
    m_hasCellData = false;
    Editable = true;
    Initialize();
}

TStringAlignGrid::~TStringAlignGrid() = default;

void TStringAlignGrid::Initialize()
{
    // NewProperties creates every record through this class reference. A replacement must derive
    // from TCellProperties, because the result is cast to it without a check.
    m_propertiesClass = TCellProperties::StaticClass();
    m_alignment = TMyAlign::alLeft;
    m_wordwrap = ww_none;
    ShowCellHints = true;
    // No cell has these coordinates, so this stands for "no cell".
    m_hintCellPos = {-1, -1};
    m_selectedCellColor = clActiveCaption;
    m_selectedFontColor = clWhite;
    AutoEditNextCell = false;
    NextCellEdit = nc_rightdown;
    NextCellTab = nc_rightdown;
    m_drawSelection = true;
    AfterLastCellEdit = lc_newcolrow;
    AfterLastCellTab = lc_first;
    SelectEditText = true;
    // Fallbacks for fixed cells without a record of their own, used by GetCellDrawBrush and
    // GetCellDrawFont. The colour is copied once here; SetFixedColor keeps it in step afterwards.
    m_fixedBrush.reset(TMyBrush::Create(this));
    m_fixedBrush->SetColor(FixedColor());
    m_fixedFont.reset(TMyFont::Create(this));
    m_defaultControl.reset(TControlInfo::Create());
    // A plain TBrush and not a TMyBrush: Brush() recolours it while cells are being looked up for
    // drawing, and a TMyBrush tied to the grid would answer that with another Invalidate.
    m_brush.reset(TBrush::Create());
    m_background.reset(TBitmap::Create());
    m_checkBitmap.reset(TBitmap::Create());
    m_checkBitmap->LoadFromResourceName(HInstance(), "CHECK");
    m_uncheckBitmap.reset(TBitmap::Create());
    m_uncheckBitmap->LoadFromResourceName(HInstance(), "UNCHECK");
    // Default handlers for comparing and sorting. The two compare events are published, so a form
    // can put its own in their place.
    OnCompareCol = Method(this, &TStringAlignGrid::CompareColTexts);
    OnCompareRow = Method(this, &TStringAlignGrid::CompareRowTexts);
    SortProc = Method(this, &TStringAlignGrid::SortColRow);
}

// Has the signature of TControlInfo's OnChange, which is how a changed cell control leads to a
// repaint. The sender is not needed, since the whole grid is invalidated.
void TStringAlignGrid::Changed(TObject*)
{
    Invalidate();
}

TBrush* TStringAlignGrid::Brush() const
{
    // The grid's own brush follows its colour.
    if (m_brush->Color() != Color())
        m_brush->SetColor(Color());
    return m_brush.get();
}

// Null when there is no in-place editor or when it is of another class, so callers have to test
// the result.
TNewInplaceEdit* TStringAlignGrid::NewInplaceEditor() const
{
    return dynamic_cast<TNewInplaceEdit*>(InplaceEditor());
}

// ---- published property setters ----------------------------------------------------------------------------

void TStringAlignGrid::SetEditMask(const AnsiString& mask)
{
    if (mask == m_editMask)
        return;
    m_editMask = mask;
    Invalidate();
}

void TStringAlignGrid::SetAlignment(TMyAlign value)
{
    if (value == m_alignment)
        return;
    m_alignment = value;
    Invalidate();
}

void TStringAlignGrid::SetWordwrap(T_Wordwrap value)
{
    if (value == m_wordwrap)
        return;
    m_wordwrap = value;
    Invalidate();
}

// The colour lives in two places, in the inherited grid and in m_fixedBrush, from which the fixed
// cells are drawn. Both must be set together. The brush is tested because it exists only once
// Initialize has run.
void TStringAlignGrid::SetFixedColor(TColor color)
{
    TCustomGrid::SetFixedColor(color);
    if (m_fixedBrush)
        m_fixedBrush->SetColor(color);
    Invalidate();
}

void TStringAlignGrid::SetSelectedCellColor(TColor color)
{
    m_selectedCellColor = color;
    Invalidate();
}

void TStringAlignGrid::SetSelectedFontColor(TColor color)
{
    m_selectedFontColor = color;
    Invalidate();
}

void TStringAlignGrid::SetDrawSelection(bool value)
{
    m_drawSelection = value;
    Invalidate();
}

void TStringAlignGrid::SetGridLineColor(TColor color)
{
    m_gridLineColor = color;
    Invalidate();
}

// ---- records ------------------------------------------------------------------------------------------------

TCellProperties* TStringAlignGrid::NewProperties()
{
    // Returns a record that nobody owns yet; Ensure puts it straight into a list. The grid is set
    // afterwards because creation through the class reference takes no arguments.
    auto* props = static_cast<TCellProperties*>(m_propertiesClass->Create());
    props->m_grid = this;
    return props;
}

// The reading counterpart of Ensure: an index outside the list or an entry never filled gives
// null, and nothing is created or enlarged. Look-ups for drawing use this way, so painting does
// not fill the lists with empty records.
TCellProperties* TStringAlignGrid::Find(const TPropList& list, Integer index)
{
    if (index < 0 || index >= static_cast<Integer>(list.size()))
        return nullptr;
    return list[index].get();
}

namespace {

// Only negative indexes are refused. There is no upper limit, because the lists grow on demand and
// do not depend on the grid's current column and row counts.
void CheckIndex(Integer index)
{
    if (index < 0)
        throw EListError(Format("List index out of bounds (%d)", {index}));
}

} // namespace

// Returns the record at the index, creating it if needed. With an empty list and index 4 the list
// grows to five entries, of which 0 to 3 stay null and only 4 gets a record. Records are held by
// pointer, so one already handed out stays valid when the list grows.
TCellProperties* TStringAlignGrid::Ensure(TPropList& list, Integer index)
{
    CheckIndex(index);
    if (index >= static_cast<Integer>(list.size()))
        list.resize(index + 1);
    if (!list[index])
        list[index].reset(NewProperties());
    return list[index].get();
}

// Cells are stored by column first and then by row. Both indexes are checked before anything
// grows, so a bad row does not leave an enlarged column list behind. The call creates the record;
// use FindPropCell to ask whether there is one.
TCellProperties* TStringAlignGrid::GetPropCell(Integer col, Integer row)
{
    CheckIndex(col);
    CheckIndex(row);
    if (col >= static_cast<Integer>(m_propCell.size()))
        m_propCell.resize(col + 1);
    return Ensure(m_propCell[col], row);
}

TCellProperties* TStringAlignGrid::GetPropCol(Integer col)
{
    return Ensure(m_propCol, col);
}

TCellProperties* TStringAlignGrid::GetPropRow(Integer row)
{
    return Ensure(m_propRow, row);
}

// Fixed columns and rows have lists of their own, apart from those of the ordinary ones, so column
// 2 can have one style for its titles and another for its values.
TCellProperties* TStringAlignGrid::GetPropFixedCol(Integer col)
{
    return Ensure(m_propFixedCol, col);
}

TCellProperties* TStringAlignGrid::GetPropFixedRow(Integer row)
{
    return Ensure(m_propFixedRow, row);
}

// Only the column needs a test here; Find covers the row.
TCellProperties* TStringAlignGrid::FindPropCell(Integer col, Integer row) const
{
    if (col < 0 || col >= static_cast<Integer>(m_propCell.size()))
        return nullptr;
    return Find(m_propCell[col], row);
}

TCellProperties* TStringAlignGrid::FindPropCol(Integer col) const
{
    return Find(m_propCol, col);
}

TCellProperties* TStringAlignGrid::FindPropRow(Integer row) const
{
    return Find(m_propRow, row);
}

TCellProperties* TStringAlignGrid::FindPropFixedCol(Integer col) const
{
    return Find(m_propFixedCol, col);
}

TCellProperties* TStringAlignGrid::FindPropFixedRow(Integer row) const
{
    return Find(m_propFixedRow, row);
}

// Empties the record but keeps it in the list. It goes through GetPropCell, so it creates a record
// where there was none and raises EListError for a negative index, unlike the resets of single
// settings below.
void TStringAlignGrid::ResetPropCell(Integer col, Integer row)
{
    GetPropCell(col, row)->Assign(nullptr);
    Invalidate();
}

// "fixed" describes the cell and not the column. With one fixed row, cell (3, 0) is a title and
// reads the fixed record of column 3, while cell (3, 1) reads the ordinary one.
TCellProperties* TStringAlignGrid::ColLevel(Integer col, bool fixed) const
{
    return fixed ? FindPropFixedCol(col) : FindPropCol(col);
}

TCellProperties* TStringAlignGrid::RowLevel(Integer row, bool fixed) const
{
    return fixed ? FindPropFixedRow(row) : FindPropRow(row);
}

// One fixed direction is enough. With one fixed column and one fixed row, (0, 5) and (3, 0) are
// fixed and (1, 1) is not.
bool TStringAlignGrid::IsFixedCell(Integer col, Integer row) const
{
    return col < FixedCols() || row < FixedRows();
}

// ---- alignment, word wrap, editability -----------------------------------------------------------------------

TMyAlign TStringAlignGrid::GetAlignCell(Integer col, Integer row) const
{
    // The look-up order used throughout: the cell, then its column, then its row, then the grid.
    // The first level that says something other than alDefault wins, so a column beats a row where
    // they cross. Callers never receive alDefault, as the grid's own alDefault is turned into
    // alLeft.
    const bool fixed = IsFixedCell(col, row);
    for (const TCellProperties* props : {FindPropCell(col, row), ColLevel(col, fixed), RowLevel(row, fixed)}) {
        if (props && props->Alignment != TMyAlign::alDefault)
            return props->Alignment;
    }
    return m_alignment == TMyAlign::alDefault ? TMyAlign::alLeft : m_alignment;
}

void TStringAlignGrid::SetAlignCell(Integer col, Integer row, TMyAlign value)
{
    // Storing alDefault is allowed and hands the decision back to the column, the row or the grid.
    GetPropCell(col, row)->Alignment = value;
    Invalidate();
}

void TStringAlignGrid::SetAlignCol(Integer col, TMyAlign value)
{
    // Does not reach the title cells of the column, which read the fixed record that
    // SetAlignFixedCol writes.
    GetPropCol(col)->Alignment = value;
    Invalidate();
}

void TStringAlignGrid::SetAlignFixedCol(Integer col, TMyAlign value)
{
    GetPropFixedCol(col)->Alignment = value;
    Invalidate();
}

void TStringAlignGrid::SetAlignRow(Integer row, TMyAlign value)
{
    GetPropRow(row)->Alignment = value;
    Invalidate();
}

void TStringAlignGrid::SetAlignFixedRow(Integer row, TMyAlign value)
{
    GetPropFixedRow(row)->Alignment = value;
    Invalidate();
}

void TStringAlignGrid::ResetAlignCell(Integer col, Integer row)
{
    // Uses the look-up that creates nothing: without a record there is nothing to reset, and a
    // negative index is simply ignored.
    if (TCellProperties* props = FindPropCell(col, row))
        props->Alignment = TMyAlign::alDefault;
    Invalidate();
}

T_Wordwrap TStringAlignGrid::GetWordwrapCell(Integer col, Integer row) const
{
    const bool fixed = IsFixedCell(col, row);
    // Same order as for the alignment, with ww_default as "not set" and ww_none as the last
    // resort.
    for (const TCellProperties* props : {FindPropCell(col, row), ColLevel(col, fixed), RowLevel(row, fixed)}) {
        if (props && props->Wordwrap != ww_default)
            return props->Wordwrap;
    }
    return m_wordwrap == ww_default ? ww_none : m_wordwrap;
}

void TStringAlignGrid::ResetWordwrapCell(Integer col, Integer row)
{
    if (TCellProperties* props = FindPropCell(col, row))
        props->Wordwrap = ww_default;
    Invalidate();
}

bool TStringAlignGrid::GetEditCell(Integer col, Integer row) const
{
    const bool fixed = IsFixedCell(col, row);
    // A record's Editable has three states: 0 inherits, 1 forbids, 2 allows. If column 2 holds 1
    // and cell (2, 4) holds 2, that cell can be edited and the rest of the column cannot, whatever
    // the grid's own flag says.
    for (const TCellProperties* props : {FindPropCell(col, row), ColLevel(col, fixed), RowLevel(row, fixed)}) {
        if (props && props->Editable != 0)
            return props->Editable == 2;
    }
    return Editable;
}

void TStringAlignGrid::SetEditCell(Integer col, Integer row, bool value)
{
    // False is stored as 1, an explicit refusal, and not as 0, which would let the column, row or
    // grid decide. ResetEditCell is the way back to 0.
    GetPropCell(col, row)->Editable = value ? 2 : 1;
}

void TStringAlignGrid::SetEditCol(Integer col, bool value)
{
    GetPropCol(col)->Editable = value ? 2 : 1;
}

void TStringAlignGrid::SetEditRow(Integer row, bool value)
{
    GetPropRow(row)->Editable = value ? 2 : 1;
}

void TStringAlignGrid::ResetEditCell(Integer col, Integer row)
{
    if (TCellProperties* props = FindPropCell(col, row))
        props->Editable = 0;
    Invalidate();
}

// ---- fonts and brushes ----------------------------------------------------------------------------------------

TMyFont* TStringAlignGrid::EnsureFont(TCellProperties* props)
{
    // The first request makes a font of its own for the record, starting as a copy of the grid's
    // font. From then on it overrides the lower levels and no longer follows the grid's font.
    // Because the copy comes from the grid and not from the column, merely asking for a cell's
    // font hides a font set for its column.
    if (!props->m_font) {
        props->m_font.reset(TMyFont::Create(this));
        props->m_font->Assign(Font());
    }
    return props->m_font.get();
}

TMyBrush* TStringAlignGrid::EnsureBrush(TCellProperties* props)
{
    // Works like EnsureFont. The copy starts with the grid's colour of that moment and does not
    // follow later changes of it.
    if (!props->m_brush) {
        props->m_brush.reset(TMyBrush::Create(this));
        props->m_brush->Assign(Brush());
    }
    return props->m_brush.get();
}

TFont* TStringAlignGrid::GetFontCell(Integer col, Integer row)
{
    // Meant for changing the font, since the call creates both the record and the font.
    // GetCellDrawFont tells which font applies without creating either.
    return EnsureFont(GetPropCell(col, row));
}

TFont* TStringAlignGrid::GetFontCol(Integer col)
{
    return EnsureFont(GetPropCol(col));
}

TFont* TStringAlignGrid::GetFontFixedCol(Integer col)
{
    return EnsureFont(GetPropFixedCol(col));
}

TFont* TStringAlignGrid::GetFontRow(Integer row)
{
    return EnsureFont(GetPropRow(row));
}

TFont* TStringAlignGrid::GetFontFixedRow(Integer row)
{
    return EnsureFont(GetPropFixedRow(row));
}

void TStringAlignGrid::ResetFontCell(Integer col, Integer row)
{
    // Frees the cell's font, so a pointer obtained from GetFontCell must not be used after this.
    if (TCellProperties* props = FindPropCell(col, row))
        props->SetFont(nullptr);
    Invalidate();
}

TBrush* TStringAlignGrid::GetBrushCell(Integer col, Integer row)
{
    return EnsureBrush(GetPropCell(col, row));
}

TBrush* TStringAlignGrid::GetBrushCol(Integer col)
{
    return EnsureBrush(GetPropCol(col));
}

TBrush* TStringAlignGrid::GetBrushFixedCol(Integer col)
{
    return EnsureBrush(GetPropFixedCol(col));
}

TBrush* TStringAlignGrid::GetBrushRow(Integer row)
{
    return EnsureBrush(GetPropRow(row));
}

TBrush* TStringAlignGrid::GetBrushFixedRow(Integer row)
{
    return EnsureBrush(GetPropFixedRow(row));
}

void TStringAlignGrid::ResetBrushCell(Integer col, Integer row)
{
    if (TCellProperties* props = FindPropCell(col, row))
        props->SetBrush(nullptr);
    Invalidate();
}

TFont* TStringAlignGrid::GetCellDrawFont(Integer col, Integer row) const
{
    const bool fixed = IsFixedCell(col, row);
    // Finds the font that applies and creates nothing. The result belongs to a record or to the
    // grid: the caller must not free it, and a change to it affects every cell that shares it.
    for (const TCellProperties* props : {FindPropCell(col, row), ColLevel(col, fixed), RowLevel(row, fixed)}) {
        if (props && props->Font())
            return props->Font();
    }
    return fixed ? static_cast<TFont*>(m_fixedFont.get()) : Font();
}

TBrush* TStringAlignGrid::GetCellDrawBrush(Integer col, Integer row) const
{
    const bool fixed = IsFixedCell(col, row);
    for (const TCellProperties* props : {FindPropCell(col, row), ColLevel(col, fixed), RowLevel(row, fixed)}) {
        if (props && props->Brush())
            return props->Brush();
    }
    // The fallback differs by area: fixed cells take the brush that follows FixedColor, the others
    // the one that follows Color.
    return fixed ? static_cast<TBrush*>(m_fixedBrush.get()) : Brush();
}

TColor TStringAlignGrid::GetColorCell(Integer col, Integer row) const
{
    return GetCellDrawBrush(col, row)->Color();
}

namespace {

// Wraps a colour for SetSelectedBrush, which takes a brush. There is one brush per thread and the
// next call recolours it, so the result may only be passed on to something that copies it at once,
// as AssignOwned does. It must not be kept or freed.
TBrush* BrushOfColor(TColor color)
{
    static thread_local std::unique_ptr<TBrush, TObjectFree> brush;
    if (!brush)
        brush.reset(TBrush::Create());
    brush->SetColor(color);
    return brush.get();
}

} // namespace

void TStringAlignGrid::SetSelectedColorCell(Integer col, Integer row, TColor color)
{
    GetPropCell(col, row)->SetSelectedBrush(BrushOfColor(color));
    Invalidate();
}

void TStringAlignGrid::SetSelectedColorCol(Integer col, TColor color)
{
    GetPropCol(col)->SetSelectedBrush(BrushOfColor(color));
    Invalidate();
}

void TStringAlignGrid::SetSelectedColorRow(Integer row, TColor color)
{
    GetPropRow(row)->SetSelectedBrush(BrushOfColor(color));
    Invalidate();
}

void TStringAlignGrid::ResetSelectedColorCell(Integer col, Integer row)
{
    if (TCellProperties* props = FindPropCell(col, row))
        props->SetSelectedBrush(nullptr);
    Invalidate();
}

TColor TStringAlignGrid::GetSelectedColorCell(Integer col, Integer row) const
{
    // Selection colours know no fixed levels: the ordinary column and row records are asked for
    // any cell, in the order cell, column, row, and then the grid's colour.
    for (const TCellProperties* props : {FindPropCell(col, row), FindPropCol(col), FindPropRow(row)}) {
        if (props && props->SelectedBrush())
            return props->SelectedBrush()->Color();
    }
    return m_selectedCellColor;
}

TColor TStringAlignGrid::GetSelectedFontColorCell(Integer col, Integer row) const
{
    for (const TCellProperties* props : {FindPropCell(col, row), FindPropCol(col), FindPropRow(row)}) {
        // Only the colour of the selected font is taken here; its other attributes play no part in
        // this result.
        if (props && props->SelectedFont())
            return props->SelectedFont()->Color();
    }
    return m_selectedFontColor;
}

void TStringAlignGrid::ResetSelectedFontCell(Integer col, Integer row)
{
    if (TCellProperties* props = FindPropCell(col, row))
        props->SetSelectedFont(nullptr);
    Invalidate();
}

// ---- edit mask, hint, text ---------------------------------------------------------------------------------

AnsiString TStringAlignGrid::GetEditMaskCell(Integer col, Integer row) const
{
    // A title is no value: fixed cells take only a mask given to the fixed levels, never a column's or the grid's.
    const bool fixed = IsFixedCell(col, row);
    // An empty mask means "not set" and the search goes on, so a cell cannot switch off its
    // column's mask by being given an empty one.
    for (const TCellProperties* props : {FindPropCell(col, row), ColLevel(col, fixed), RowLevel(row, fixed)}) {
        if (props && !props->EditMask.empty())
            return props->EditMask;
    }
    return fixed ? AnsiString() : m_editMask;
}

void TStringAlignGrid::SetEditMaskCell(Integer col, Integer row, const AnsiString& mask)
{
    GetPropCell(col, row)->EditMask = mask;
    Invalidate();
}

void TStringAlignGrid::ResetEditMaskCell(Integer col, Integer row)
{
    if (TCellProperties* props = FindPropCell(col, row))
        props->EditMask.clear();
    Invalidate();
}

AnsiString TStringAlignGrid::GetHintCell(Integer col, Integer row) const
{
    // A hint counts as set once SetHintCell has stored it, even if its text is empty; then the
    // cell has an empty hint and not the grid's. Cells without an entry, and any negative index,
    // get the grid's Hint.
    if (col >= 0 && row >= 0 && col < static_cast<Integer>(m_hintCell.size())) {
        const THintList& hints = m_hintCell[col];
        if (row < static_cast<Integer>(hints.size()) && hints[row])
            return *hints[row];
    }
    return Hint();
}

void TStringAlignGrid::SetHintCell(Integer col, Integer row, const AnsiString& text)
{
    // Both indexes are checked before either list grows. As with the records, hints are stored by
    // column and then by row, and entries skipped over by the growth stay unset.
    CheckIndex(col);
    CheckIndex(row);
    if (col >= static_cast<Integer>(m_hintCell.size()))
        m_hintCell.resize(col + 1);
    THintList& hints = m_hintCell[col];
    if (row >= static_cast<Integer>(hints.size()))
        hints.resize(row + 1);
    hints[row] = text;
    m_hasHintData = true;
}

AnsiString TStringAlignGrid::GetCellText(Integer col, Integer row) const
{
    // A check box cell reads as exactly one of its two values. With "Y" and "N", a stored "Y"
    // gives "Y", while an empty cell or any other text gives "N". The stored text itself is not
    // altered. Fixed cells return it as it is, because a column's check box does not apply to its
    // title.
    const AnsiString stored = Cells(col, row);
    if (IsFixedCell(col, row))
        return stored;
    const TControlInfo* control = GetCellControl(col, row);
    if (control->Kind() != ck_checkbox)
        return stored;
    return stored == control->CheckedValue() ? control->CheckedValue() : control->UncheckedValue();
}

void TStringAlignGrid::SetCellText(Integer col, Integer row, const AnsiString& text)
{
    SetCells(col, row, text);
}

// ---- controls -----------------------------------------------------------------------------------------------

TControlInfo* TStringAlignGrid::EnsureControl(TCellProperties* props)
{
    // The new control starts as a copy of the grid's default control. OnChange is connected only
    // after the copying, so creating the control causes no repaint, but every later change does.
    if (!props->m_control) {
        props->m_control.reset(TControlInfo::Create());
        props->m_control->Assign(m_defaultControl.get());
        props->m_control->OnChange = Method(this, &TStringAlignGrid::Changed);
    }
    return props->m_control.get();
}

TControlInfo* TStringAlignGrid::GetControlCell(Integer col, Integer row)
{
    return EnsureControl(GetPropCell(col, row));
}

TControlInfo* TStringAlignGrid::GetControlCol(Integer col)
{
    return EnsureControl(GetPropCol(col));
}

TControlInfo* TStringAlignGrid::GetControlRow(Integer row)
{
    return EnsureControl(GetPropRow(row));
}

void TStringAlignGrid::ResetControlCell(Integer col, Integer row)
{
    // Removes the control altogether, so the column, the row or the default decides again.
    // Pointers from GetControlCell are invalid afterwards.
    if (TCellProperties* props = FindPropCell(col, row))
        props->SetControl(nullptr);
    Invalidate();
}

// A negative index chooses the level: (2, 5) sets cell (2, 5), (2, -1) the whole of column 2, (-1,
// 5) the whole of row 5. With both negative nothing happens. What the text means depends on the
// kind.
void TStringAlignGrid::SetControlCell(Integer col, Integer row, TCellControlKind kind, const AnsiString& text,
                                      bool listOnly)
{
    TControlInfo* control = nullptr;
    if (col >= 0 && row >= 0)
        control = GetControlCell(col, row);
    else if (col >= 0)
        control = GetControlCol(col);
    else if (row >= 0)
        control = GetControlRow(row);
    if (!control)
        return;
    // Must come before the values, because the setters ignore a value that does not fit the
    // present kind.
    control->SetKind(kind);
    switch (kind) {
    case ck_button:
    case ck_text: control->SetText(text); break;
    case ck_checkbox: {
        // The text is split at the first semicolon: "Y;N" gives "Y" checked and "N" unchecked, and
        // in "Y;N;X" the unchecked value is "N;X". Without a semicolon both values become empty.
        const auto semicolon = text.find(';');
        const bool split = semicolon != AnsiString::npos;
        control->SetCheckedValue(split ? text.substr(0, semicolon) : AnsiString());
        control->SetUncheckedValue(split ? text.substr(semicolon + 1) : AnsiString());
        break;
    }
    case ck_picklist:
        // Written straight into the list, bypassing SetPickList and its Changed call; the
        // Invalidate at the end takes care of the repaint.
        control->PickList()->SetText(text);
        control->PickList()->ListOnly = listOnly;
        break;
    case ck_none: break;
    }
    Invalidate();
}

TControlInfo* TStringAlignGrid::GetCellControl(Integer col, Integer row) const
{
    // A control of kind ck_none counts as not set, so it cannot hide one given to the column or
    // row. Fixed levels are not consulted, which is why GetCellText tests for fixed cells first.
    // The result is never null, since the default control is the last resort, and callers use it
    // without a test.
    for (const TCellProperties* props : {FindPropCell(col, row), FindPropCol(col), FindPropRow(row)}) {
        if (props && props->Control() && props->Control()->Kind() != ck_none)
            return props->Control();
    }
    return m_defaultControl.get();
}

bool TStringAlignGrid::IsCheckBoxCell(Integer col, Integer row) const
{
    return GetCellControl(col, row)->Kind() == ck_checkbox;
}

TGridStrings* TStringAlignGrid::GetCellPickList(Integer col, Integer row) const
{
    // Null tells the caller that the cell has no pick list. Otherwise the list still belongs to
    // the control and is gone once the control changes to another kind.
    const TControlInfo* control = GetCellControl(col, row);
    return control->Kind() == ck_picklist ? control->PickList() : nullptr;
}

AnsiString GridFormatMaskText(const AnsiString& editMask, const AnsiString& value)
{
    return FormatMaskText(editMask, value);
}

// ---- publishing ---------------------------------------------------------------------------------------------

PUBLISHED(TCellProperties, TObject)
{
}

PUBLISHED(TStringAlignGrid, TStringGrid)
{
    // Properties with a setter repaint or update other state when assigned; those bound directly
    // to a field, such as ShowCellHints, just store the value. Default only declares a starting
    // value and sets nothing: the values themselves come from the constructor and Initialize, so a
    // change there has to be repeated here.
    property("EditMask", &TStringAlignGrid::EditMask, &TStringAlignGrid::SetEditMask);
    property("Alignment", &TStringAlignGrid::Alignment, &TStringAlignGrid::SetAlignment).Default(1);
    property("Wordwrap", &TStringAlignGrid::Wordwrap, &TStringAlignGrid::SetWordwrap).Default(0);
    property("Editable", &TStringAlignGrid::Editable).Default(true);
    // Published again with this class's setter, so that an assignment by property name also
    // reaches m_fixedBrush.
    property("FixedColor", &TStringAlignGrid::FixedColor, &TStringAlignGrid::SetFixedColor);
    property("SelectedCellColor", &TStringAlignGrid::SelectedCellColor, &TStringAlignGrid::SetSelectedCellColor);
    property("SelectedFontColor", &TStringAlignGrid::SelectedFontColor, &TStringAlignGrid::SetSelectedFontColor);
    property("ShowCellHints", &TStringAlignGrid::ShowCellHints).Default(true);
    property("OnShowHintCell", &TStringAlignGrid::OnShowHintCell);
    property("OnAfterEdit", &TStringAlignGrid::OnAfterEdit);
    property("OnCancelEdit", &TStringAlignGrid::OnCancelEdit);
    property("OnBeforeEdit", &TStringAlignGrid::OnBeforeEdit);
    property("OnValidateEdit", &TStringAlignGrid::OnValidateEdit);
    property("SelectEditText", &TStringAlignGrid::SelectEditText).Default(true);
    property("EditMultiline", &TStringAlignGrid::EditMultiline).Default(false);
    property("ImeMode", &TStringAlignGrid::ImeMode).Default(3);
    property("ImeName", &TStringAlignGrid::ImeName);
    property("AutoEditNextCell", &TStringAlignGrid::AutoEditNextCell).Default(false);
    property("NextCellEdit", &TStringAlignGrid::NextCellEdit).Default(0);
    property("NextCellTab", &TStringAlignGrid::NextCellTab).Default(0);
    property("AfterLastCellEdit", &TStringAlignGrid::AfterLastCellEdit).Default(0);
    property("AfterLastCellTab", &TStringAlignGrid::AfterLastCellTab).Default(2);
    property("DrawSelection", &TStringAlignGrid::DrawSelection, &TStringAlignGrid::SetDrawSelection).Default(true);
    // Initialize has already filled both compare events with the text comparison, and assigning
    // one replaces that default.
    property("OnCompareRow", &TStringAlignGrid::OnCompareRow);
    property("OnCompareCol", &TStringAlignGrid::OnCompareCol);
    property("OnColWidthsChanged", &TStringAlignGrid::OnColWidthsChanged);
    property("OnRowHeightsChanged", &TStringAlignGrid::OnRowHeightsChanged);
    property("AutoAdjustLastCol", &TStringAlignGrid::AutoAdjustLastCol, &TStringAlignGrid::SetAutoAdjustLastCol)
        .Default(false);
    property("GridLineWidth", &TStringAlignGrid::GridLineWidth, &TStringAlignGrid::SetGridLineWidth).Default(1);
    property("OnFixedColClick", &TStringAlignGrid::OnFixedColClick);
    property("OnFixedRowClick", &TStringAlignGrid::OnFixedRowClick);
    property("RedrawWhileScroll", &TStringAlignGrid::RedrawWhileScroll).Default(false);
    property("GridLineColor", &TStringAlignGrid::GridLineColor, &TStringAlignGrid::SetGridLineColor);
    property("OnEditButtonClick", &TStringAlignGrid::OnEditButtonClick);
    property("OnComboBoxClick", &TStringAlignGrid::OnComboBoxClick);
    property("OnCalcCellColors", &TStringAlignGrid::OnCalcCellColors);
}
