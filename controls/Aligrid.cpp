// TStringAlignGrid: the property records and their look-up, the in-place editor and the edit life cycle,
// navigation and row/column operations, painting and cell hints, persistence and text exchange.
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

// The check-box pictures of check-box cells: a raised 13 x 12 box on an olive ground, which is the transparent
// colour (the bottom-left pixel); "CHECK" adds a tick rising beyond the box. Sixteen colours.
YR_MODULE_IMAGE(CHECK, CONTROL_CHECK_PALETTE R"(
        oooooooooooooooobno
        wwwwwwwwwwwwgoobnoo
        wlllllllllllgobnooo
        wlllllllllllgbnoooo
        wlllllllllllbnooooo
        wllllllllllbnoooooo
        wlllllllllbngoooooo
        wllbnllllbnlgoooooo
        wlllbnllbnllgoooooo
        wllllbnbnlllgoooooo
        wlllllbnllllgoooooo
        wlllllnlllllgoooooo
        wggggggggggggoooooo
        ooooooooooooooooooo
)");

YR_MODULE_IMAGE(UNCHECK, CONTROL_CHECK_PALETTE R"(
        ooooooooooooooooooo
        wwwwwwwwwwwwgoooooo
        wlllllllllllgoooooo
        wlllllllllllgoooooo
        wlllllllllllgoooooo
        wlllllllllllgoooooo
        wlllllllllllgoooooo
        wlllllllllllgoooooo
        wlllllllllllgoooooo
        wlllllllllllgoooooo
        wlllllllllllgoooooo
        wlllllllllllgoooooo
        wggggggggggggoooooo
        ooooooooooooooooooo
)");

// ---- TMyFont, TMyBrush --------------------------------------------------------------------------------------

void TMyFont::Changed()
{
    TFont::Changed();
    if (m_grid)
        m_grid->Invalidate();
}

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
    ListOnly = false;
    DropDownRows = 8;
    const auto* strings = dynamic_cast<const TStrings*>(source);
    if (!strings)
        return;
    TStringList::Assign(strings);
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

void TControlInfo::SetPickList(const TStrings* source)
{
    if (m_kind != ck_picklist)
        return;
    if (!m_pickList)
        m_pickList.reset(TGridStrings::Create());
    m_pickList->Assign(source);
    Changed();
}

void TControlInfo::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TControlInfo*>(source);
    if (!other) {
        if (source) {
            TPersistent::Assign(source);
            return;
        }
        SetKind(ck_none);
        m_text.clear();
        m_checkedValue.clear();
        m_uncheckedValue.clear();
        m_pickList.reset();
        Changed();
        return;
    }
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

void Repaint(TStringAlignGrid* grid)
{
    if (grid)
        grid->Invalidate();
}

template <class T, class Source>
void AssignOwned(std::unique_ptr<T, TObjectFree>& own, const Source* value, TStringAlignGrid* grid)
{
    if (!value) {
        if (!own)
            return;
        own.reset();
        Repaint(grid);
        return;
    }
    if (own.get() == value)
        return;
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
        if (m_grid)
            m_control->OnChange = Method(m_grid, &TStringAlignGrid::Changed);
    }
    m_control->Assign(value);
}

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

bool TCellProperties::IsEmpty() const
{
    return Alignment == TMyAlign::alDefault && Wordwrap == ww_default && Editable == 0 && EditMask.empty() &&
           !m_brush && !m_selectedBrush && !m_font && !m_selectedFont && !m_control;
}

TCellProperties* TCellProperties::Clone() const
{
    TCellProperties* copy = static_cast<TCellProperties*>(ClassType()->Create());
    copy->m_grid = m_grid;
    copy->Assign(this);
    return copy;
}

// ---- TStringAlignGrid: construction -------------------------------------------------------------------------

TStringAlignGrid::TStringAlignGrid(TComponent* owner) : TStringGrid(owner)
{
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
    m_propertiesClass = TCellProperties::StaticClass();
    m_alignment = TMyAlign::alLeft;
    m_wordwrap = ww_none;
    ShowCellHints = true;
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
    m_fixedBrush.reset(TMyBrush::Create(this));
    m_fixedBrush->SetColor(FixedColor());
    m_fixedFont.reset(TMyFont::Create(this));
    m_defaultControl.reset(TControlInfo::Create());
    m_brush.reset(TBrush::Create());
    m_background.reset(TBitmap::Create());
    m_checkBitmap.reset(TBitmap::Create());
    m_checkBitmap->LoadFromResourceName(HInstance(), "CHECK");
    m_uncheckBitmap.reset(TBitmap::Create());
    m_uncheckBitmap->LoadFromResourceName(HInstance(), "UNCHECK");
    OnCompareCol = Method(this, &TStringAlignGrid::CompareColTexts);
    OnCompareRow = Method(this, &TStringAlignGrid::CompareRowTexts);
    SortProc = Method(this, &TStringAlignGrid::SortColRow);
}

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
    auto* props = static_cast<TCellProperties*>(m_propertiesClass->Create());
    props->m_grid = this;
    return props;
}

TCellProperties* TStringAlignGrid::Find(const TPropList& list, Integer index)
{
    if (index < 0 || index >= static_cast<Integer>(list.size()))
        return nullptr;
    return list[index].get();
}

namespace {

void CheckIndex(Integer index)
{
    if (index < 0)
        throw EListError(Format("List index out of bounds (%d)", {index}));
}

} // namespace

TCellProperties* TStringAlignGrid::Ensure(TPropList& list, Integer index)
{
    CheckIndex(index);
    if (index >= static_cast<Integer>(list.size()))
        list.resize(index + 1);
    if (!list[index])
        list[index].reset(NewProperties());
    return list[index].get();
}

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

TCellProperties* TStringAlignGrid::GetPropFixedCol(Integer col)
{
    return Ensure(m_propFixedCol, col);
}

TCellProperties* TStringAlignGrid::GetPropFixedRow(Integer row)
{
    return Ensure(m_propFixedRow, row);
}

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

void TStringAlignGrid::ResetPropCell(Integer col, Integer row)
{
    GetPropCell(col, row)->Assign(nullptr);
    Invalidate();
}

TCellProperties* TStringAlignGrid::ColLevel(Integer col, bool fixed) const
{
    return fixed ? FindPropFixedCol(col) : FindPropCol(col);
}

TCellProperties* TStringAlignGrid::RowLevel(Integer row, bool fixed) const
{
    return fixed ? FindPropFixedRow(row) : FindPropRow(row);
}

bool TStringAlignGrid::IsFixedCell(Integer col, Integer row) const
{
    return col < FixedCols() || row < FixedRows();
}

// ---- alignment, word wrap, editability -----------------------------------------------------------------------

TMyAlign TStringAlignGrid::GetAlignCell(Integer col, Integer row) const
{
    const bool fixed = IsFixedCell(col, row);
    for (const TCellProperties* props : {FindPropCell(col, row), ColLevel(col, fixed), RowLevel(row, fixed)}) {
        if (props && props->Alignment != TMyAlign::alDefault)
            return props->Alignment;
    }
    return m_alignment == TMyAlign::alDefault ? TMyAlign::alLeft : m_alignment;
}

void TStringAlignGrid::SetAlignCell(Integer col, Integer row, TMyAlign value)
{
    GetPropCell(col, row)->Alignment = value;
    Invalidate();
}

void TStringAlignGrid::SetAlignCol(Integer col, TMyAlign value)
{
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
    if (TCellProperties* props = FindPropCell(col, row))
        props->Alignment = TMyAlign::alDefault;
    Invalidate();
}

T_Wordwrap TStringAlignGrid::GetWordwrapCell(Integer col, Integer row) const
{
    const bool fixed = IsFixedCell(col, row);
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
    for (const TCellProperties* props : {FindPropCell(col, row), ColLevel(col, fixed), RowLevel(row, fixed)}) {
        if (props && props->Editable != 0)
            return props->Editable == 2;
    }
    return Editable;
}

void TStringAlignGrid::SetEditCell(Integer col, Integer row, bool value)
{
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
    if (!props->m_font) {
        props->m_font.reset(TMyFont::Create(this));
        props->m_font->Assign(Font());
    }
    return props->m_font.get();
}

TMyBrush* TStringAlignGrid::EnsureBrush(TCellProperties* props)
{
    if (!props->m_brush) {
        props->m_brush.reset(TMyBrush::Create(this));
        props->m_brush->Assign(Brush());
    }
    return props->m_brush.get();
}

TFont* TStringAlignGrid::GetFontCell(Integer col, Integer row)
{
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
    return fixed ? static_cast<TBrush*>(m_fixedBrush.get()) : Brush();
}

TColor TStringAlignGrid::GetColorCell(Integer col, Integer row) const
{
    return GetCellDrawBrush(col, row)->Color();
}

namespace {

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
    for (const TCellProperties* props : {FindPropCell(col, row), FindPropCol(col), FindPropRow(row)}) {
        if (props && props->SelectedBrush())
            return props->SelectedBrush()->Color();
    }
    return m_selectedCellColor;
}

TColor TStringAlignGrid::GetSelectedFontColorCell(Integer col, Integer row) const
{
    for (const TCellProperties* props : {FindPropCell(col, row), FindPropCol(col), FindPropRow(row)}) {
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
    for (const TCellProperties* props : {FindPropCell(col, row), FindPropCol(col), FindPropRow(row)}) {
        if (props && !props->EditMask.empty())
            return props->EditMask;
    }
    return m_editMask;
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
    if (col >= 0 && row >= 0 && col < static_cast<Integer>(m_hintCell.size())) {
        const THintList& hints = m_hintCell[col];
        if (row < static_cast<Integer>(hints.size()) && hints[row])
            return *hints[row];
    }
    return Hint();
}

void TStringAlignGrid::SetHintCell(Integer col, Integer row, const AnsiString& text)
{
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
    if (TCellProperties* props = FindPropCell(col, row))
        props->SetControl(nullptr);
    Invalidate();
}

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
    control->SetKind(kind);
    switch (kind) {
    case ck_button:
    case ck_text: control->SetText(text); break;
    case ck_checkbox: {
        const auto semicolon = text.find(';');
        const bool split = semicolon != AnsiString::npos;
        control->SetCheckedValue(split ? text.substr(0, semicolon) : AnsiString());
        control->SetUncheckedValue(split ? text.substr(semicolon + 1) : AnsiString());
        break;
    }
    case ck_picklist:
        control->PickList()->SetText(text);
        control->PickList()->ListOnly = listOnly;
        break;
    case ck_none: break;
    }
    Invalidate();
}

TControlInfo* TStringAlignGrid::GetCellControl(Integer col, Integer row) const
{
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
    property("EditMask", &TStringAlignGrid::EditMask, &TStringAlignGrid::SetEditMask);
    property("Alignment", &TStringAlignGrid::Alignment, &TStringAlignGrid::SetAlignment).Default(1);
    property("Wordwrap", &TStringAlignGrid::Wordwrap, &TStringAlignGrid::SetWordwrap).Default(0);
    property("Editable", &TStringAlignGrid::Editable).Default(true);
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

namespace {

// Selects the first item that begins with text, ignoring case.
bool SelectByPrefix(TCustomListBox* list, const AnsiString& text)
{
    if (text.empty())
        return false;
    for (Integer i = 0; i < list->Count(); ++i) {
        const AnsiString item = list->Items()->Strings(i);
        if (item.size() >= text.size() && AnsiCompareText(item.substr(0, text.size()), text) == 0) {
            list->SetItemIndex(i);
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

// The extent of a text in a font, measured outside painting.
TSize TextSize(const TFont* font, const AnsiString& text)
{
    std::unique_ptr<TBitmap, TObjectFree> measure(TBitmap::Create());
    measure->Canvas()->Font()->Assign(font);
    return measure->Canvas()->TextExtent(text);
}

} // namespace

// ---- TPopupListbox ------------------------------------------------------------------------------------------

TPopupListbox::TPopupListbox(TComponent* owner) : TCustomListBox(owner)
{
    SetStyle(lbOwnerDrawFixed);
    SetItemHeight(14);
    SetVisible(false);
}

void TPopupListbox::CreateParams(TCreateParams& params)
{
    // A top-level tool window above the others that never takes the activation.
    TCustomListBox::CreateParams(params);
    params.Style = WS_POPUP | WS_BORDER;
    params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    params.WindowClass.style |= CS_SAVEBITS;
}

void TPopupListbox::SetItems(const TStrings* pickList)
{
    Items()->BeginUpdate();
    Items()->Clear();
    if (pickList) {
        for (Integer i = 0; i < pickList->Count(); ++i) {
            const AnsiString line = pickList->Strings(i);
            Items()->Add(line.substr(0, line.find('\t')));
        }
    }
    Items()->EndUpdate();
}

void TPopupListbox::DrawItem(Integer index, TRect rect, TOwnerDrawState)
{
    Canvas()->FillRect(rect);
    if (index < 0 || index >= Count())
        return;
    TMyAlign alignment = TMyAlign::alLeft;
    if (const auto* editor = dynamic_cast<const TNewInplaceEdit*>(Owner()))
        alignment = editor->Alignment;
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    TRect textRect = rect;
    switch (alignment) {
    case TMyAlign::alRight:
        format |= DT_RIGHT;
        textRect.Right -= 2;
        break;
    case TMyAlign::alCenter: format |= DT_CENTER; break;
    default:
        format |= DT_LEFT;
        textRect.Left += 2;
        break;
    }
    Canvas()->DrawText(Items()->Strings(index), textRect, format);
}

void TPopupListbox::KeyPress(char& key)
{
    const auto ch = static_cast<unsigned char>(key);
    if (key == '\b' || key == '\x1b') {
        SearchText.clear();
    } else if (ch >= ' ') {
        const DWORD now = GetTickCount();
        if (now - LastKeyTime > 2000)
            SearchText.clear();
        LastKeyTime = now;
        if (SearchText.size() < 32)
            SearchText += key;
        if (SelectByPrefix(this, SearchText) || SelectByPrefix(this, AnsiString(1, key)))
            key = 0;
    }
    TCustomListBox::KeyPress(key);
}

void TPopupListbox::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TCustomListBox::MouseUp(button, shift, x, y);
    if (auto* editor = dynamic_cast<TNewInplaceEdit*>(Owner())) {
        if (button == mbLeft)
            editor->CloseUp(PtInRect(Rect(0, 0, Width(), Height()), Point(x, y)));
    }
}

PUBLISHED(TPopupListbox, TCustomListBox)
{
}

// ---- TNewInplaceEdit ----------------------------------------------------------------------------------------

TNewInplaceEdit::TNewInplaceEdit(TComponent* owner) : TInplaceEdit(owner)
{
}

TStringAlignGrid* TNewInplaceEdit::AlignGrid() const
{
    return dynamic_cast<TStringAlignGrid*>(Grid());
}

void TNewInplaceEdit::UpdateContents()
{
    TStringAlignGrid* grid = AlignGrid();
    if (!grid) {
        TInplaceEdit::UpdateContents();
        return;
    }
    const Integer col = grid->Col();
    const Integer row = grid->Row();
    const TControlInfo* control = grid->GetCellControl(col, row);
    Integer style = 0;
    if (control->Kind() == ck_button)
        style = 1;
    else if (control->Kind() == ck_picklist && control->PickList() && grid->GetEditCell(col, row))
        style = 2;
    SetButtonStyle(style);
    TInplaceEdit::UpdateContents();
    EditCol = col;
    EditRow = row;
    Font()->Assign(grid->GetCellDrawFont(col, row));
    SetColor(grid->GetColorCell(col, row));
    Multiline = grid->EditMultiline;
    ImeMode = grid->ImeMode;
    ImeName = grid->ImeName;
}

void TNewInplaceEdit::SetButtonStyle(Integer style)
{
    m_buttonStyle = style;
    TStringAlignGrid* grid = AlignGrid();
    if (style == 2) {
        if (m_pickListBox) {
            if (grid) {
                m_pickListBox->Canvas()->Brush()->Assign(grid->GetCellDrawBrush(grid->Col(), grid->Row()));
                m_pickListBox->Canvas()->Font()->Assign(grid->GetCellDrawFont(grid->Col(), grid->Row()));
                m_pickListBox->SetItemHeight(TextSize(m_pickListBox->Canvas()->Font(), "w").cy);
            }
        } else {
            m_pickListBox = TPopupListbox::Create(this);
            m_pickListBox->SetVisible(false);
            m_pickListBox->OnMouseUp = Method(this, &TNewInplaceEdit::ListMouseUp);
            m_pickListBox->SetItemHeight(14);
        }
        m_activeList = m_pickListBox;
    } else {
        m_activeList = nullptr;
    }
    Invalidate();
}

TRect TNewInplaceEdit::ButtonRect() const
{
    return Rect(Width() - ButtonWidth, 0, Width(), Height());
}

bool TNewInplaceEdit::EditCanModify()
{
    bool result = TInplaceEdit::EditCanModify();
    TStringAlignGrid* grid = AlignGrid();
    if (grid && EditCol >= 0 && EditRow >= 0) {
        const TGridStrings* pickList = grid->GetCellPickList(grid->Col(), grid->Row());
        if (pickList && pickList->ListOnly)
            result = false;
    }
    return result;
}

bool TNewInplaceEdit::InCheckBoxCell() const
{
    const TStringAlignGrid* grid = AlignGrid();
    return grid && grid->IsCheckBoxCell(grid->Col(), grid->Row());
}

void TNewInplaceEdit::ToggleCheckBox()
{
    TStringAlignGrid* grid = AlignGrid();
    const Integer col = grid->Col();
    const Integer row = grid->Row();
    const TControlInfo* control = grid->GetCellControl(col, row);
    const bool checked = grid->Cells(col, row) == control->CheckedValue();
    grid->SetCells(col, row, checked ? control->UncheckedValue() : control->CheckedValue());
}

bool TNewInplaceEdit::IncrementalSearch(char& key)
{
    TStringAlignGrid* grid = AlignGrid();
    const TGridStrings* pickList = grid->GetCellPickList(grid->Col(), grid->Row());
    if (!m_droppedDown && m_activeList && m_activeList == m_pickListBox)
        m_pickListBox->SetItems(pickList);
    bool found = false;
    if (key == '\b') {
        if (!SearchText.empty())
            SearchText.pop_back();
    } else if (static_cast<unsigned char>(key) >= ' ' && m_activeList) {
        const DWORD now = GetTickCount();
        if (now - LastKeyTime > 2000)
            SearchText.clear();
        LastKeyTime = now;
        if (SearchText.size() < 32)
            SearchText += key;
        found = SelectByPrefix(m_activeList, SearchText) || SelectByPrefix(m_activeList, AnsiString(1, key));
        if (found) {
            key = 0;
            const AnsiString text = m_activeList->Items()->Strings(m_activeList->ItemIndex());
            SetText(text);
            grid->SetEditText(grid->Col(), grid->Row(), text);
            grid->DoComboBoxClick();
        }
    }
    if (found)
        SelectAll();
    else
        key = 0;
    return found;
}

void TNewInplaceEdit::KeyPress(char& key)
{
    TStringAlignGrid* grid = AlignGrid();
    if (!grid) {
        TInplaceEdit::KeyPress(key);
        return;
    }
    if (EditCol == -1 || EditRow == -1)
        key = 0;
    if (ReadOnly()) {
        TInplaceEdit::KeyPress(key);
        return;
    }
    if (key == '\r' && Multiline && !grid->CanEditModify())
        key = 0;
    if (key == '\x1b' && !Multiline) {
        SetText(RestoreText);
        PostMessage(grid->Handle(), WM_CELLCANCELEDIT, static_cast<WPARAM>(EditCol), static_cast<LPARAM>(EditRow));
        key = '\r';
    }
    if (key == '\t')
        key = 0;
    const auto ch = static_cast<unsigned char>(key);
    if (ch >= ' ' && !grid->CanEditAcceptKey(key)) {
        key = 0;
        MessageBeep(0);
    }
    if ((key == '\b' || key == '\x16' || key == '\x18' || static_cast<unsigned char>(key) >= ' ') &&
        !grid->CanEditModify())
        key = 0;
    if (key != 0 && InCheckBoxCell()) {
        if (key == ' ')
            ToggleCheckBox();
        key = 0;
    }
    if (key != 0 && m_buttonStyle == 2) {
        const TGridStrings* pickList = grid->GetCellPickList(grid->Col(), grid->Row());
        if (pickList && pickList->ListOnly)
            IncrementalSearch(key);
    }
    TInplaceEdit::KeyPress(key);
}

namespace {

// Takes the character message the key just pressed has queued for the window off the queue.
void KillMessage(HWND window, UINT message)
{
    TMsg msg{};
    if (PeekMessage(msg, window, message, message, PM_REMOVE) && msg.message == WM_QUIT)
        PostQuitMessage(static_cast<int>(msg.wParam));
}

} // namespace

void TNewInplaceEdit::KeyDown(Word& key, TShiftState shift)
{
    TStringAlignGrid* grid = AlignGrid();
    if (!grid) {
        TInplaceEdit::KeyDown(key, shift);
        return;
    }
    if (m_buttonStyle == 1 && key == VK_RETURN && shift == TShiftState{ssAlt} && !Multiline) {
        grid->DoEditButtonClick();
        KillMessage(Handle(), WM_CHAR);
        KillMessage(Handle(), WM_SYSCHAR);
    } else if (key == VK_RETURN && !Multiline && !shift.Contains(ssAlt) && !shift.Contains(ssCtrl)) {
        grid->KeyDown(key, shift);
        key = 0;
    } else if (key == VK_DELETE && shift != TShiftState{ssCtrl}) {
        const TGridStrings* pickList = grid->GetCellPickList(grid->Col(), grid->Row());
        if (InCheckBoxCell() || (pickList && pickList->ListOnly))
            key = 0;
    }
    const bool staysInside = Multiline && (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME ||
                                           key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN);
    if (staysInside)
        TCustomMaskEdit::KeyDown(key, shift);
    else
        TInplaceEdit::KeyDown(key, shift);
}

void TNewInplaceEdit::DoDropDownKeys(Word& key, TShiftState shift)
{
    switch (key) {
    case VK_RETURN:
    case VK_ESCAPE:
        if (m_droppedDown && !shift.Contains(ssAlt)) {
            CloseUp(key == VK_RETURN);
            key = 0;
        }
        break;
    case VK_UP:
    case VK_DOWN:
        if (shift.Contains(ssAlt)) {
            if (m_droppedDown)
                CloseUp(true);
            else
                DropDown();
            key = 0;
        }
        break;
    default: break;
    }
}

void TNewInplaceEdit::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_SETFOCUS:
        // The editor never takes the focus in a check-box cell.
        if (InCheckBoxCell())
            return;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
        if (m_buttonStyle == 2) {
            Word key = static_cast<Word>(message.WParam);
            DoDropDownKeys(key, KeyDataToShiftState(message.LParam));
            if (key == 0)
                return;
            if (m_droppedDown && m_activeList) {
                m_activeList->Perform(message.Msg, message.WParam, message.LParam);
                return;
            }
        }
        break;
    case CM_CANCELMODE: {
        const auto* from = reinterpret_cast<const TControl*>(message.LParam);
        if (from != this && from != m_activeList)
            CloseUp(false);
        SearchText.clear();
        break;
    }
    case WM_CANCELMODE: StopTracking(); break;
    case WM_KILLFOCUS: CloseUp(false); break;
    case CM_HINTSHOW: ShowEditorHint(message); break;
    default: break;
    }
    TInplaceEdit::Dispatch(message);
}

void TNewInplaceEdit::ShowEditorHint(TMessage& message)
{
    TStringAlignGrid* grid = AlignGrid();
    auto* info = reinterpret_cast<THintInfo*>(message.LParam);
    if (!grid || !info || !grid->ShowCellHints)
        return;
    AnsiString hint = grid->GetHintCell(grid->Col(), grid->Row());
    bool canShow = true;
    if (grid->OnShowHintCell)
        grid->OnShowHintCell(grid, grid->Col(), grid->Row(), hint, canShow, *info);
    info->HintStr = canShow ? hint : AnsiString();
}

void TNewInplaceEdit::DropDown()
{
    TStringAlignGrid* grid = AlignGrid();
    if (m_droppedDown || !m_activeList || !grid)
        return;
    const TGridStrings* pickList = grid->GetCellPickList(grid->Col(), grid->Row());
    m_pickListBox->SetWidth(Width());
    m_pickListBox->SetItems(pickList);
    m_pickListBox->SetColor(Color());
    m_pickListBox->SetFont(Font());
    const Integer rows = pickList ? pickList->DropDownRows : 8;
    const Integer itemHeight = m_pickListBox->ItemHeight();
    const Integer count = m_pickListBox->Count();
    const Integer height = (count < rows ? count : rows) * itemHeight + 4;
    Integer selected = 0;
    for (Integer i = 0; i < count; ++i) {
        if (AnsiCompareText(m_pickListBox->Items()->Strings(i), Text()) == 0) {
            selected = i;
            break;
        }
    }
    m_pickListBox->SetItemIndex(count > 0 ? selected : -1);
    Integer width = m_pickListBox->ClientWidth();
    for (Integer i = 0; i < count; ++i)
        width = std::max(width, TextSize(Font(), m_pickListBox->Items()->Strings(i)).cx);
    const TPoint origin = Parent() ? Parent()->ClientToScreen(Point(Left(), Top())) : Point(Left(), Top());
    Integer top = origin.Y + Height();
    if (top + height > Screen->Height())
        top = origin.Y - height;
    m_pickListBox->SetBounds(origin.X, top, width + (m_pickListBox->Width() - m_pickListBox->ClientWidth()), height);
    m_pickListBox->SetVisible(true);
    m_droppedDown = true;
    Invalidate();
}

void TNewInplaceEdit::CloseUp(bool accept)
{
    if (!m_droppedDown)
        return;
    if (GetCapture())
        SendMessage(GetCapture(), WM_CANCELMODE, 0, 0);
    AnsiString text;
    const bool haveItem = m_activeList && m_activeList->ItemIndex() >= 0;
    if (haveItem)
        text = m_activeList->Items()->Strings(m_activeList->ItemIndex());
    m_pickListBox->SetVisible(false);
    m_droppedDown = false;
    Invalidate();
    TStringAlignGrid* grid = AlignGrid();
    if (!accept || !grid || !(EditCanModify() || !ReadOnly()))
        return;
    grid->SetCells(grid->Col(), grid->Row(), text);
    grid->DoComboBoxClick();
    SetModified(true);
}

void TNewInplaceEdit::ListMouseUp(TObject*, TMouseButton button, TShiftState, Integer x, Integer y)
{
    if (button == mbLeft)
        CloseUp(PtInRect(m_pickListBox->ClientRect(), Point(x, y)));
}

void TNewInplaceEdit::TrackButton(Integer x, Integer y)
{
    const bool pressed = PtInRect(ButtonRect(), Point(x, y));
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    Invalidate();
}

void TNewInplaceEdit::StopTracking()
{
    if (!m_tracking)
        return;
    TrackButton(-1, -1);
    m_tracking = false;
    ReleaseCapture();
}

void TNewInplaceEdit::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TStringAlignGrid* grid = AlignGrid();
    if (grid && InCheckBoxCell()) {
        ToggleCheckBox();
    } else if (grid) {
        const TGridStrings* pickList = grid->GetCellPickList(grid->Col(), grid->Row());
        const bool inButton = PtInRect(ButtonRect(), Point(x, y));
        const bool acts = (button == mbLeft && m_buttonStyle != 0 && inButton) ||
                          (button == mbLeft && m_buttonStyle == 2 && pickList && pickList->ListOnly) ||
                          (button == mbLeft && shift.Contains(ssDouble) && m_buttonStyle != 0 && ReadOnly());
        if (acts && m_buttonStyle == 2) {
            if (m_droppedDown) {
                CloseUp(false);
            } else {
                SetCapture(Handle());
                m_tracking = true;
                TrackButton(x, y);
                if (m_activeList)
                    DropDown();
            }
        } else if (acts && m_buttonStyle == 1 && !m_pressed) {
            SetCapture(Handle());
            m_tracking = true;
            TrackButton(x, y);
        }
    }
    TInplaceEdit::MouseDown(button, shift, x, y);
}

void TNewInplaceEdit::MouseMove(TShiftState shift, Integer x, Integer y)
{
    if (m_tracking) {
        TrackButton(x, y);
        if (m_droppedDown && m_activeList) {
            const TPoint listPoint = m_activeList->ScreenToClient(ClientToScreen(Point(x, y)));
            if (PtInRect(m_activeList->ClientRect(), listPoint)) {
                StopTracking();
                m_activeList->Perform(WM_LBUTTONDOWN, 0, MakeLParam(listPoint.X, listPoint.Y));
                return;
            }
        }
    }
    TInplaceEdit::MouseMove(shift, x, y);
    if (TStringAlignGrid* grid = AlignGrid()) {
        const TPoint gridPoint = grid->ScreenToClient(ClientToScreen(Point(x, y)));
        grid->MouseMove(shift, gridPoint.X, gridPoint.Y);
    }
}

void TNewInplaceEdit::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    const bool wasPressed = m_pressed;
    StopTracking();
    if (button == mbLeft && m_buttonStyle == 1 && wasPressed) {
        if (TStringAlignGrid* grid = AlignGrid())
            grid->DoEditButtonClick();
    }
    TInplaceEdit::MouseUp(button, shift, x, y);
}

void TNewInplaceEdit::BoundsChanged(bool moved, bool sized)
{
    TInplaceEdit::BoundsChanged(moved, sized);
}

PUBLISHED(TNewInplaceEdit, TInplaceEdit)
{
}

// ---- TStringAlignGrid: the edit life cycle ------------------------------------------------------------------

TInplaceEdit* TStringAlignGrid::CreateEditor()
{
    TNewInplaceEdit* editor = TNewInplaceEdit::Create(this);
    editor->EditCol = -1;
    editor->EditRow = -1;
    return editor;
}

bool TStringAlignGrid::CanEditShow()
{
    if (Options().Contains(goAlwaysShowEditor) && !EditorMode()) {
        // Switching the mode on asks again from inside; that inner question is no request to show.
        if (m_switchingMode)
            return false;
        m_switchingMode = true;
        try {
            SetEditorMode(true);
        } catch (...) {
            m_switchingMode = false;
            throw;
        }
        m_switchingMode = false;
    }
    bool result = TStringGrid::CanEditShow();
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (editor && editor->EditCol >= 0 && editor->EditRow >= 0 && (editor->EditCol != Col() || editor->EditRow != Row())) {
        PostMessage(Handle(), WM_CELLENDEDIT, static_cast<WPARAM>(editor->EditCol),
                    static_cast<LPARAM>(editor->EditRow));
        editor->BeforeEditSent = false;
    }
    if (!ComponentState().Contains(csDesigning))
        result = result && GetEditCell(Col(), Row());
    if (result) {
        if (editor && !editor->BeforeEditSent) {
            editor->BeforeEditSent = true;
            Perform(WM_CELLBEFOREEDIT, static_cast<WPARAM>(Col()), static_cast<LPARAM>(Row()));
            editor->RestoreText = GetCellText(Col(), Row());
        }
        if (editor && !SelectEditText)
            editor->Deselect();
        PostMessage(Handle(), WM_CELLEDITSHOWN, static_cast<WPARAM>(Col()), static_cast<LPARAM>(Row()));
    } else {
        if (editor) {
            editor->EditCol = -1;
            editor->EditRow = -1;
        }
        SetEditorMode(false);
    }
    return result;
}

AnsiString TStringAlignGrid::GetEditMask(Integer col, Integer row)
{
    if (IsCheckBoxCell(col, row))
        return {};
    return GetEditMaskCell(col, row);
}

void TStringAlignGrid::KeyPress(char& key)
{
    if (key == '\r' && EditMultiline)
        return;
    TStringGrid::KeyPress(key);
}

void TStringAlignGrid::MoveTo(Integer col, Integer row)
{
    // One move, so no cell in between is entered or left.
    if (col == Col() && row == Row())
        return;
    FocusCell(col, row, true);
}

void TStringAlignGrid::ReopenEditor()
{
    ShowEditor();
    m_editing = true;
}

void TStringAlignGrid::CellBeforeEdit(Integer col, Integer row)
{
    if (col >= 0 && row >= 0 && OnBeforeEdit)
        OnBeforeEdit(this, col, row);
    m_editing = true;
}

bool TStringAlignGrid::Validate(Integer col, Integer row)
{
    bool result = true;
    if (OnValidateEdit)
        OnValidateEdit(this, col, row, result);
    if (!result) {
        // Back to the refused cell; the cell just entered was not edited, so its end is not told.
        if (TNewInplaceEdit* editor = NewInplaceEditor()) {
            editor->EditCol = -1;
            editor->EditRow = -1;
        }
        MoveTo(col, row);
        ReopenEditor();
    }
    return result;
}

void TStringAlignGrid::CellEndEditEnter(Integer col, Integer row)
{
    m_editing = false;
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (editor)
        editor->BeforeEditSent = false;
    if (col >= 0 && row >= 0) {
        if (editor && editor->Text() != GetCellText(col, row))
            SetEditText(col, row, editor->Text());
        if (Validate(col, row) && OnAfterEdit)
            OnAfterEdit(this, col, row);
    }
    if (!AutoEditNextCell || m_editing || col < 0 || row < 0)
        return;
    Integer nextCol = Col();
    Integer nextRow = Row();
    FindNextEditCell(nextCol, nextRow);
    if (nextCol < 0 || nextRow < 0)
        return;
    if ((editor = NewInplaceEditor())) {
        editor->EditCol = -1;
        editor->EditRow = -1;
    }
    MoveTo(nextCol, nextRow);
    ReopenEditor();
}

void TStringAlignGrid::CellEndEdit(Integer col, Integer row)
{
    m_editing = false;
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (editor)
        editor->BeforeEditSent = false;
    if (col < 0 || row < 0)
        return;
    if (!Validate(col, row) || !OnAfterEdit)
        return;
    OnAfterEdit(this, col, row);
    if ((editor = NewInplaceEditor()))
        editor->BeforeEditSent = true;
}

void TStringAlignGrid::CellCancelEdit(Integer col, Integer row)
{
    m_editing = false;
    if (TNewInplaceEdit* editor = NewInplaceEditor())
        editor->BeforeEditSent = false;
    if (col >= 0 && row >= 0 && OnCancelEdit)
        OnCancelEdit(this, col, row);
}

void TStringAlignGrid::EndEdit(bool cancel)
{
    m_editing = false;
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (!editor || !editor->Visible())
        return;
    if (cancel) {
        editor->Perform(WM_CHAR, VK_ESCAPE, 0);
        return;
    }
    HideEditor();
    CellEndEdit(Col(), Row());
}

void TStringAlignGrid::CellReshowEditor()
{
    ShowEditor();
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (!editor)
        return;
    if (m_savedSelLength < 0) {
        editor->SelectAll();
        return;
    }
    editor->SetSelStart(m_savedSelStart);
    editor->SetSelLength(m_savedSelLength);
}

void TStringAlignGrid::DoExit()
{
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (editor && EditorMode()) {
        m_reentryWanted = true;
        m_savedSelStart = editor->SelStart();
        m_savedSelLength = editor->SelLength();
        EndEdit(false);
        if (m_editing) {
            // A refused validation keeps the user on the cell.
            SetFocus();
            return;
        }
        TStringGrid::DoExit();
        SetEditorMode(false);
        return;
    }
    TStringGrid::DoExit();
}

void TStringAlignGrid::DoEnter()
{
    TStringGrid::DoEnter();
    // An editor already shown takes the focus on with the grid, as the class library's grid hands it on.
    if (EditorMode() && InplaceEditor() && InplaceEditor()->Visible())
        UpdateEdit();
    if (m_reentryWanted && Options().Contains(goAlwaysShowEditor))
        PostMessage(Handle(), WM_CELLRESHOWEDITOR, 0, 0);
}

void TStringAlignGrid::DoComboBoxClick()
{
    if (OnComboBoxClick)
        OnComboBoxClick(this);
}

void TStringAlignGrid::DoEditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

void TStringAlignGrid::Dispatch(TMessage& message)
{
    const auto col = static_cast<Integer>(message.WParam);
    const auto row = static_cast<Integer>(message.LParam);
    switch (message.Msg) {
    case WM_CELLCANCELEDIT: CellCancelEdit(col, row); return;
    case WM_CELLENDEDITENTER: CellEndEditEnter(col, row); return;
    case WM_CELLENDEDIT: CellEndEdit(col, row); return;
    case WM_CELLBEFOREEDIT: CellBeforeEdit(col, row); return;
    case WM_CELLRESHOWEDITOR: CellReshowEditor(); return;
    case WM_CELLEDITSHOWN: return;
    case WM_CHAR: {
        const auto ch = static_cast<unsigned char>(message.WParam);
        if (Options().Contains(goEditing) && (ch == '\b' || ch >= ' ')) {
            ShowEditorChar(static_cast<char>(ch));
            if (!EditorMode()) {
                char key = static_cast<char>(ch);
                KeyPress(key);
            }
            return;
        }
        break;
    }
    case WM_COMMAND: {
        TNewInplaceEdit* editor = NewInplaceEditor();
        if (editor && editor->HandleAllocated() && static_cast<HWND>(message.LParam) == editor->Handle()) {
            if (message.WParamHi() == EN_CHANGE && editor->EditCol >= 0 && editor->EditRow >= 0)
                editor->RestoreText = GetCellText(editor->EditCol, editor->EditRow);
            return;
        }
        break;
    }
    case CM_FONTCHANGED: {
        TStringGrid::Dispatch(message);
        if (TNewInplaceEdit* editor = NewInplaceEditor())
            editor->Font()->Assign(GetCellDrawFont(Col(), Row()));
        return;
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE: ClipboardMessage(message.Msg); break;
    case CM_HINTSHOW:
        if (ShowCellHint(message))
            return;
        break;
    case WM_SIZE:
        TStringGrid::Dispatch(message);
        if (m_autoAdjustLastCol)
            AdjustLastCol();
        return;
    case WM_HSCROLL:
    case WM_VSCROLL:
        TStringGrid::Dispatch(message);
        if (RedrawWhileScroll && message.WParamLo() == SB_THUMBTRACK)
            Perform(message.Msg, MakeWParam(SB_THUMBPOSITION, message.WParamHi()), message.LParam);
        return;
    default: break;
    }
    TStringGrid::Dispatch(message);
}

// ---- navigation ---------------------------------------------------------------------------------------------

namespace {

// Reversed for Shift: each direction n becomes n xor 4.
T_nextcell Reversed(T_nextcell direction)
{
    return static_cast<T_nextcell>(direction ^ 4);
}

} // namespace

void TStringAlignGrid::StepCell(T_nextcell direction, T_lastcell afterLast, Integer& col, Integer& row)
{
    const Integer fixedCols = FixedCols();
    const Integer fixedRows = FixedRows();
    bool end = false;
    switch (direction) {
    case nc_rightdown:
        if (++col >= ColCount()) {
            col = fixedCols;
            end = ++row >= RowCount();
        }
        break;
    case nc_downright:
        if (++row >= RowCount()) {
            row = fixedRows;
            end = ++col >= ColCount();
        }
        break;
    case nc_leftdown:
        if (--col < fixedCols) {
            col = ColCount() - 1;
            end = ++row >= RowCount();
        }
        break;
    case nc_downleft:
        if (++row >= RowCount()) {
            row = fixedRows;
            end = --col < fixedCols;
        }
        break;
    case nc_leftup:
        if (--col < fixedCols) {
            col = ColCount() - 1;
            end = --row < fixedRows;
        }
        break;
    case nc_upleft:
        if (--row < fixedRows) {
            row = RowCount() - 1;
            end = --col < fixedCols;
        }
        break;
    case nc_rightup:
        if (++col >= ColCount()) {
            col = fixedCols;
            end = --row < fixedRows;
        }
        break;
    case nc_upright:
        if (--row < fixedRows) {
            row = RowCount() - 1;
            end = ++col >= ColCount();
        }
        break;
    }
    if (!end)
        return;
    col = -1;
    row = -1;
    switch (afterLast) {
    case lc_newcolrow: AppendLine(direction, col, row); break;
    case lc_stop: break;
    case lc_first: FirstCell(direction, col, row); break;
    case lc_exit:
        if (TCustomForm* form = GetParentForm(this))
            form->Perform(WM_NEXTDLGCTL, 0, 0);
        break;
    }
}

void TStringAlignGrid::AppendLine(T_nextcell direction, Integer& col, Integer& row)
{
    switch (direction) {
    case nc_rightdown:
        InsertRow(RowCount());
        col = FixedCols();
        row = RowCount() - 1;
        break;
    case nc_downright:
        InsertColumn(ColCount());
        col = ColCount() - 1;
        row = FixedRows();
        break;
    case nc_leftdown:
        InsertRow(RowCount());
        col = ColCount() - 1;
        row = RowCount() - 1;
        break;
    case nc_downleft:
        InsertColumn(FixedCols());
        col = FixedCols();
        row = FixedRows();
        break;
    case nc_leftup:
        InsertRow(FixedRows());
        col = ColCount() - 1;
        row = FixedRows();
        break;
    case nc_upleft:
        InsertColumn(FixedCols());
        col = FixedCols();
        row = RowCount() - 1;
        break;
    case nc_rightup:
        InsertRow(FixedRows());
        col = FixedCols();
        row = FixedRows();
        break;
    case nc_upright:
        InsertColumn(ColCount());
        col = ColCount() - 1;
        row = RowCount() - 1;
        break;
    }
}

void TStringAlignGrid::FirstCell(T_nextcell direction, Integer& col, Integer& row) const
{
    switch (direction) {
    case nc_rightdown:
    case nc_downright:
        col = FixedCols();
        row = FixedRows();
        break;
    case nc_leftdown:
    case nc_downleft:
        col = ColCount() - 1;
        row = FixedRows();
        break;
    case nc_leftup:
    case nc_upleft:
        col = ColCount() - 1;
        row = RowCount() - 1;
        break;
    case nc_rightup:
    case nc_upright:
        col = FixedCols();
        row = RowCount() - 1;
        break;
    }
}

void TStringAlignGrid::FindNextEditCell(Integer& col, Integer& row)
{
    const Integer startCol = col;
    const Integer startRow = row;
    const Integer colCount = ColCount();
    const Integer rowCount = RowCount();
    // Each pass visits every cell at most once, so a full round comes back to the start.
    for (;;) {
        StepCell(NextCellEdit, AfterLastCellEdit, col, row);
        if (col == startCol && row == startRow)
            return;
        if (col < 0 || row < 0)
            return;
        if (ColCount() != colCount || RowCount() != rowCount)
            return;
        if (GetEditCell(col, row))
            return;
    }
}

void TStringAlignGrid::KeyDown(Word& key, TShiftState shift)
{
    if (key == VK_RETURN && AutoEditNextCell && !EditMultiline) {
        const T_nextcell saved = NextCellEdit;
        if (shift.Contains(ssShift))
            NextCellEdit = Reversed(saved);
        try {
            Perform(WM_CELLENDEDITENTER, static_cast<WPARAM>(Col()), static_cast<LPARAM>(Row()));
        } catch (...) {
            NextCellEdit = saved;
            throw;
        }
        NextCellEdit = saved;
        key = 0;
    } else if (key == VK_INSERT && shift.Contains(ssShift)) {
        Perform(WM_PASTE, 0, 0);
    } else if (key == VK_INSERT && shift.Contains(ssCtrl)) {
        Perform(WM_COPY, 0, 0);
    } else if (key == VK_DELETE && shift.Contains(ssShift)) {
        Perform(WM_CUT, 0, 0);
    } else if (key == VK_TAB && !shift.Contains(ssAlt)) {
        TabToNextCell(shift.Contains(ssShift));
        key = 0;
    }
    TStringGrid::KeyDown(key, shift);
}

void TStringAlignGrid::TabToNextCell(bool backwards)
{
    const T_nextcell direction = backwards ? Reversed(NextCellTab) : NextCellTab;
    Integer col = Col();
    Integer row = Row();
    do {
        StepCell(direction, AfterLastCellTab, col, row);
    } while (col >= 0 && row >= 0 && !(col == Col() && row == Row()) && !TabStops(col));
    if (col < 0 || row < 0)
        return;
    MoveTo(col, row);
}

void TStringAlignGrid::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (button == mbLeft) {
        const TGridCoord cell = MouseCoord(x, y);
        const bool corner = cell.X < FixedCols() && cell.Y < FixedRows();
        if (cell.X >= 0 && cell.Y >= 0 && !corner) {
            if (cell.X < FixedCols()) {
                if (OnFixedRowClick)
                    OnFixedRowClick(this, cell.Y);
            } else if (cell.Y < FixedRows()) {
                if (OnFixedColClick)
                    OnFixedColClick(this, cell.X);
            }
        }
    }
    TStringGrid::MouseDown(button, shift, x, y);
}

void TStringAlignGrid::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    TStringGrid::MouseUp(button, shift, x, y);
    if (m_autoAdjustLastCol)
        AdjustLastCol();
}

// ---- row and column operations ------------------------------------------------------------------------------

namespace {

template <class T>
void InsertEntry(std::vector<T>& list, Integer index)
{
    if (index < static_cast<Integer>(list.size()))
        list.insert(list.begin() + index, T());
}

template <class T>
void DeleteEntry(std::vector<T>& list, Integer index)
{
    if (index < static_cast<Integer>(list.size()))
        list.erase(list.begin() + index);
}

template <class T>
void ExchangeEntries(std::vector<T>& list, Integer index1, Integer index2)
{
    const auto needed = static_cast<size_t>(std::max(index1, index2)) + 1;
    if (list.size() < needed)
        list.resize(needed);
    std::swap(list[index1], list[index2]);
}

template <class T>
void MoveEntryOf(std::vector<T>& list, Integer fromIndex, Integer toIndex)
{
    const auto needed = static_cast<size_t>(std::max(fromIndex, toIndex)) + 1;
    if (list.size() < needed)
        list.resize(needed);
    T item = std::move(list[fromIndex]);
    list.erase(list.begin() + fromIndex);
    list.insert(list.begin() + toIndex, std::move(item));
}

} // namespace

bool TStringAlignGrid::HideEditorFor(bool onLine)
{
    TInplaceEdit* editor = InplaceEditor();
    if (!onLine || !editor || !editor->Visible())
        return false;
    HideEditor();
    return true;
}

void TStringAlignGrid::InsertRow(Integer row)
{
    row = std::max(row, FixedRows());
    const bool hidden = HideEditorFor(Row() >= row);
    SetRowCount(RowCount() + 1);
    FollowEditedRow([row](Integer r) { return r >= row ? r + 1 : r; });
    InsertEntry(m_propRow, row);
    for (auto& cells : m_propCell)
        InsertEntry(cells, row);
    for (auto& hints : m_hintCell)
        InsertEntry(hints, row);
    for (Integer r = RowCount() - 1; r > row; --r) {
        for (Integer c = 0; c < ColCount(); ++c) {
            SetCells(c, r, Cells(c, r - 1));
            SetObjects(c, r, Objects(c, r - 1));
        }
    }
    for (Integer c = 0; c < ColCount(); ++c) {
        SetCells(c, row, {});
        SetObjects(c, row, nullptr);
    }
    if (Row() >= row && Row() + 1 < RowCount())
        MoveCurrentQuietly(Col(), Row() + 1);
    if (hidden)
        ShowEditor();
    Invalidate();
}

void TStringAlignGrid::InsertColumn(Integer col)
{
    col = std::max(col, FixedCols());
    const bool hidden = HideEditorFor(Col() >= col);
    SetColCount(ColCount() + 1);
    FollowEditedCol([col](Integer c) { return c >= col ? c + 1 : c; });
    InsertEntry(m_propCol, col);
    InsertEntry(m_propCell, col);
    InsertEntry(m_hintCell, col);
    for (Integer c = ColCount() - 1; c > col; --c) {
        for (Integer r = 0; r < RowCount(); ++r) {
            SetCells(c, r, Cells(c - 1, r));
            SetObjects(c, r, Objects(c - 1, r));
        }
    }
    for (Integer r = 0; r < RowCount(); ++r) {
        SetCells(col, r, {});
        SetObjects(col, r, nullptr);
    }
    if (Col() >= col && Col() + 1 < ColCount())
        MoveCurrentQuietly(Col() + 1, Row());
    if (hidden)
        ShowEditor();
    Invalidate();
}

void TStringAlignGrid::RemoveRow(Integer row)
{
    if (row < FixedRows() || row >= RowCount())
        return;
    HideEditorFor(Row() >= row);
    FollowEditedRow([row](Integer r) { return r == row ? -1 : r > row ? r - 1 : r; });
    DeleteEntry(m_propRow, row);
    for (auto& cells : m_propCell)
        DeleteEntry(cells, row);
    for (auto& hints : m_hintCell)
        DeleteEntry(hints, row);
    for (Integer r = row; r < RowCount() - 1; ++r) {
        for (Integer c = 0; c < ColCount(); ++c) {
            SetCells(c, r, Cells(c, r + 1));
            SetObjects(c, r, Objects(c, r + 1));
        }
    }
    for (Integer c = 0; c < ColCount(); ++c) {
        SetCells(c, RowCount() - 1, {});
        SetObjects(c, RowCount() - 1, nullptr);
    }
    const bool keepsLastRow = RowCount() == FixedRows() + 1;
    if (Row() > row)
        MoveCurrentQuietly(Col(), Row() - 1);
    if (!keepsLastRow)
        SetRowCount(RowCount() - 1);
    ShowEditor();
    Invalidate();
}

void TStringAlignGrid::ExchangeRows(Integer row1, Integer row2)
{
    if (row1 == row2)
        return;
    const bool hidden = HideEditorFor(Row() == row1 || Row() == row2);
    FollowEditedRow([row1, row2](Integer r) { return r == row1 ? row2 : r == row2 ? row1 : r; });
    std::vector<std::pair<TGridCoord, TGridCoord>> cells;
    for (Integer c = 0; c < ColCount(); ++c)
        cells.push_back({{c, row1}, {c, row2}});
    const auto texts = CellTextsOf(cells);
    ExchangeEntries(m_propRow, row1, row2);
    if (m_propCell.size() < static_cast<size_t>(ColCount()))
        m_propCell.resize(ColCount());
    if (m_hintCell.size() < static_cast<size_t>(ColCount()))
        m_hintCell.resize(ColCount());
    for (auto& cells : m_propCell)
        ExchangeEntries(cells, row1, row2);
    for (auto& hints : m_hintCell)
        ExchangeEntries(hints, row1, row2);
    ExchangeCellTexts(cells, texts);
    if (Row() == row1)
        MoveCurrentQuietly(Col(), row2);
    else if (Row() == row2)
        MoveCurrentQuietly(Col(), row1);
    if (hidden)
        ShowEditor();
    Invalidate();
}

void TStringAlignGrid::ExchangeCols(Integer col1, Integer col2)
{
    if (col1 == col2)
        return;
    const bool hidden = HideEditorFor(Col() == col1 || Col() == col2);
    FollowEditedCol([col1, col2](Integer c) { return c == col1 ? col2 : c == col2 ? col1 : c; });
    std::vector<std::pair<TGridCoord, TGridCoord>> cells;
    for (Integer r = 0; r < RowCount(); ++r)
        cells.push_back({{col1, r}, {col2, r}});
    const auto texts = CellTextsOf(cells);
    ExchangeEntries(m_propCol, col1, col2);
    ExchangeEntries(m_propCell, col1, col2);
    ExchangeEntries(m_hintCell, col1, col2);
    ExchangeCellTexts(cells, texts);
    if (Col() == col1)
        MoveCurrentQuietly(col2, Row());
    else if (Col() == col2)
        MoveCurrentQuietly(col1, Row());
    if (hidden)
        ShowEditor();
    Invalidate();
}

std::vector<std::pair<AnsiString, AnsiString>>
TStringAlignGrid::CellTextsOf(const std::vector<std::pair<TGridCoord, TGridCoord>>& cells) const
{
    // Read with the properties the cells had: a check-box cell gives its checked or unchecked value, and a
    // plain text is never read through a check box that only arrives with the exchange.
    std::vector<std::pair<AnsiString, AnsiString>> texts;
    for (const auto& [a, b] : cells)
        texts.emplace_back(GetCellText(a.X, a.Y), GetCellText(b.X, b.Y));
    return texts;
}

void TStringAlignGrid::ExchangeCellTexts(const std::vector<std::pair<TGridCoord, TGridCoord>>& cells,
                                         const std::vector<std::pair<AnsiString, AnsiString>>& texts)
{
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto& [a, b] = cells[i];
        TObject* objectA = Objects(a.X, a.Y);
        TObject* objectB = Objects(b.X, b.Y);
        SetCells(a.X, a.Y, texts[i].second);
        SetCells(b.X, b.Y, texts[i].first);
        SetObjects(a.X, a.Y, objectB);
        SetObjects(b.X, b.Y, objectA);
    }
}

void TStringAlignGrid::FollowEditedRow(const std::function<Integer(Integer)>& map)
{
    // The editor's cell follows its line, so the end of its edit is told for the cell that was edited.
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (!editor || editor->EditRow < 0)
        return;
    editor->EditRow = map(editor->EditRow);
    if (editor->EditRow < 0)
        editor->EditCol = -1;
}

void TStringAlignGrid::FollowEditedCol(const std::function<Integer(Integer)>& map)
{
    TNewInplaceEdit* editor = NewInplaceEditor();
    if (!editor || editor->EditCol < 0)
        return;
    editor->EditCol = map(editor->EditCol);
    if (editor->EditCol < 0)
        editor->EditRow = -1;
}

void TStringAlignGrid::MoveCurrentQuietly(Integer col, Integer row)
{
    // The current cell follows its line; no cell is entered or left.
    MoveCurrent(col, row, true, false);
}

void TStringAlignGrid::RowMoved(Integer fromIndex, Integer toIndex)
{
    if (fromIndex == toIndex)
        return;
    MoveEntryOf(m_propRow, fromIndex, toIndex);
    for (auto& cells : m_propCell)
        MoveEntryOf(cells, fromIndex, toIndex);
    for (auto& hints : m_hintCell)
        MoveEntryOf(hints, fromIndex, toIndex);
    TStringGrid::RowMoved(fromIndex, toIndex);
    if (TNewInplaceEdit* editor = NewInplaceEditor()) {
        if (editor->EditRow == fromIndex)
            editor->EditRow = toIndex;
        else if (editor->EditRow == toIndex)
            editor->EditRow = toIndex + 1;
    }
}

void TStringAlignGrid::ColumnMoved(Integer fromIndex, Integer toIndex)
{
    if (fromIndex == toIndex)
        return;
    MoveEntryOf(m_propCol, fromIndex, toIndex);
    MoveEntryOf(m_propCell, fromIndex, toIndex);
    MoveEntryOf(m_hintCell, fromIndex, toIndex);
    TStringGrid::ColumnMoved(fromIndex, toIndex);
    if (TNewInplaceEdit* editor = NewInplaceEditor()) {
        if (editor->EditCol == fromIndex)
            editor->EditCol = toIndex;
        else if (editor->EditCol == toIndex)
            editor->EditCol = toIndex + 1;
    }
}

// ---- sorting ------------------------------------------------------------------------------------------------

void TStringAlignGrid::SortColRow(Integer colRow, Integer fromIndex, Integer toIndex, bool rows, bool ascending)
{
    const TCompareFunction& compare = rows ? OnCompareCol : OnCompareRow;
    if (!compare)
        return;
    QuickSort(fromIndex, toIndex, compare, colRow, rows, ascending ? rel_less : rel_greater);
}

void TStringAlignGrid::QuickSort(Integer lo, Integer hi, const TCompareFunction& compare, Integer colRow, bool rows,
                                 t_relation rel)
{
    if (hi - lo <= 0)
        return;
    auto cmp = [&](Integer a, Integer b) { return compare(this, colRow, a, b); };
    auto exchange = [&](Integer a, Integer b) {
        if (a == b)
            return;
        if (rows)
            ExchangeRows(a, b);
        else
            ExchangeCols(a, b);
    };
    Integer i = lo;
    Integer j = hi - 1;
    for (;;) {
        while (i < hi && cmp(i, hi) == rel)
            ++i;
        while (j != lo && cmp(hi, j) == rel)
            --j;
        if (j <= i)
            break;
        exchange(i, j);
        ++i;
        --j;
    }
    exchange(i, hi);
    QuickSort(lo, i - 1, compare, colRow, rows, rel);
    QuickSort(i + 1, hi, compare, colRow, rows, rel);
}

namespace {

t_relation Relation(const AnsiString& a, const AnsiString& b)
{
    const int c = a.compare(b);
    return c < 0 ? rel_less : c == 0 ? rel_equal : rel_greater;
}

} // namespace

t_relation TStringAlignGrid::CompareColTexts(TObject*, Integer colRow, Integer compare1, Integer compare2)
{
    return Relation(GetCellText(colRow, compare1), GetCellText(colRow, compare2));
}

t_relation TStringAlignGrid::CompareRowTexts(TObject*, Integer colRow, Integer compare1, Integer compare2)
{
    return Relation(GetCellText(compare1, colRow), GetCellText(compare2, colRow));
}

// ---- last column, scrolling, sizes --------------------------------------------------------------------------

void TStringAlignGrid::AdjustLastCol()
{
    Integer widths = 0;
    for (Integer c = 0; c < ColCount() - 1; ++c)
        widths += ColWidths(c);
    const bool lines = Options().Contains(goFixedVertLine) || Options().Contains(goVertLine);
    const Integer lineWidths = lines ? ColCount() * GridLineWidth() : 0;
    if (widths < ClientWidth())
        SetColWidths(ColCount() - 1, ClientWidth() - widths - lineWidths);
}

void TStringAlignGrid::SetAutoAdjustLastCol(bool value)
{
    m_autoAdjustLastCol = value;
    if (value)
        AdjustLastCol();
}

void TStringAlignGrid::SetGridLineWidth(Integer width)
{
    if (width == GridLineWidth())
        return;
    TCustomGrid::SetGridLineWidth(width);
    if (m_autoAdjustLastCol)
        AdjustLastCol();
}

void TStringAlignGrid::TopLeftChanged()
{
    TStringGrid::TopLeftChanged();
    if (EditorMode())
        PostMessage(Handle(), WM_CELLEDITSHOWN, static_cast<WPARAM>(Col()), static_cast<LPARAM>(Row()));
}

void TStringAlignGrid::ColWidthsChanged()
{
    TStringGrid::ColWidthsChanged();
    if (OnColWidthsChanged)
        OnColWidthsChanged(this);
}

void TStringAlignGrid::RowHeightsChanged()
{
    TStringGrid::RowHeightsChanged();
    if (OnRowHeightsChanged)
        OnRowHeightsChanged(this);
}

// ---- drawing ------------------------------------------------------------------------------------------------

void TStringAlignGrid::DrawCell(Integer col, Integer row, const TRect& rect, TGridDrawState state)
{
    TRect area = rect;
    if (DefaultDrawing)
        DrawCellButton(col, row, state, area);
    DrawCellBackground(col, row, state, area);
    if (DefaultDrawing && !IsFixedCell(col, row) && IsCheckBoxCell(col, row)) {
        DrawCheckBoxCell(col, row, area);
        return;
    }
    DrawCellText(col, row, state, area);
    if (OnDrawCell)
        OnDrawCell(this, col, row, area, state);
}

void TStringAlignGrid::DrawCellButton(Integer col, Integer row, TGridDrawState state, TRect& rect)
{
    if (!state.Contains(gdSelected) && !state.Contains(gdFocused))
        return;
    if (!Options().Contains(goEditing) || Options().Contains(goRowSelect))
        return;
    switch (GetCellControl(col, row)->Kind()) {
    case ck_button: DrawEditButton(col, row, state, rect); break;
    case ck_picklist: DrawComboButton(col, row, state, rect); break;
    default: break;
    }
}

TColor TStringAlignGrid::DrawButtonFace(Integer col, Integer row, const TRect& rect)
{
    TCanvas* canvas = Canvas();
    const Integer x0 = rect.Right - 16;
    const Integer middle = (rect.Bottom - rect.Top) / 2;
    TRect face = Rect(x0, rect.Top, rect.Right, rect.Bottom);
    canvas->Brush()->SetColor(clBtnFace);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(face);
    auto frame = [canvas, &face](TColor topLeft, TColor bottomRight) {
        canvas->Pen()->SetWidth(1);
        canvas->Pen()->SetColor(topLeft);
        canvas->Polyline({Point(face.Left, face.Bottom - 1), Point(face.Left, face.Top), Point(face.Right, face.Top)});
        canvas->Pen()->SetColor(bottomRight);
        canvas->Polyline({Point(face.Right - 1, face.Top), Point(face.Right - 1, face.Bottom - 1),
                          Point(face.Left - 1, face.Bottom - 1)});
        InflateRect(face, -1, -1);
    };
    frame(cl3DLight, cl3DDkShadow);
    frame(clBtnHighlight, clBtnShadow);
    if (Enabled() && GetEditCell(col, row))
        return clBtnText;
    canvas->Brush()->SetColor(clBtnHighlight);
    canvas->Pen()->SetColor(clBtnHighlight);
    canvas->Polygon({Point(x0 + 6, rect.Top + middle - 1), Point(x0 + 12, rect.Top + middle - 1),
                     Point(x0 + 9, rect.Top + middle + 2)});
    return clBtnShadow;
}

void TStringAlignGrid::DrawComboButton(Integer col, Integer row, TGridDrawState, TRect& rect)
{
    const TColor glyph = DrawButtonFace(col, row, rect);
    const Integer x0 = rect.Right - 16;
    const Integer middle = (rect.Bottom - rect.Top) / 2;
    Canvas()->Brush()->SetColor(glyph);
    Canvas()->Pen()->SetColor(glyph);
    Canvas()->Polygon({Point(x0 + 4, rect.Top + middle - 2), Point(x0 + 10, rect.Top + middle - 2),
                       Point(x0 + 7, rect.Top + middle + 1)});
    rect.Right -= 16;
}

void TStringAlignGrid::DrawEditButton(Integer col, Integer row, TGridDrawState, TRect& rect)
{
    DrawButtonFace(col, row, rect);
    const Integer x0 = rect.Right - 16;
    const Integer middle = (rect.Bottom - rect.Top) / 2;
    const Integer y = middle == 2 ? rect.Top + 3 : rect.Top + middle;
    Canvas()->Brush()->SetColor(clBlack);
    for (const Integer x : {x0 + 3, x0 + 7, x0 + 11})
        Canvas()->FillRect(Rect(x, y, x + 2, y + 2));
    rect.Right -= 16;
}

void TStringAlignGrid::DrawCellBackground(Integer col, Integer row, TGridDrawState state, TRect& rect)
{
    TCanvas* canvas = Canvas();
    const bool fixed = IsFixedCell(col, row);
    canvas->Font()->Assign(GetCellDrawFont(col, row));
    canvas->Brush()->Assign(GetCellDrawBrush(col, row));
    const bool focusedShown = !state.Contains(gdFocused) || Options().Contains(goDrawFocusSelected) ||
                              Options().Contains(goRowSelect);
    if (m_drawSelection && state.Contains(gdSelected) && focusedShown) {
        canvas->Brush()->SetColor(GetSelectedColorCell(col, row));
        canvas->Font()->SetColor(GetSelectedFontColorCell(col, row));
    }
    if (!fixed) {
        canvas->Pen()->SetColor(m_gridLineColor);
        canvas->Pen()->SetWidth(GridLineWidth());
        canvas->Polyline({Point(rect.Left, rect.Top), Point(rect.Right, rect.Top), Point(rect.Right, rect.Bottom),
                          Point(rect.Left, rect.Bottom), Point(rect.Left, rect.Top)});
    }
    DoCalcCellColors(col, row, rect, state, canvas->Font(), canvas->Brush());
    if (!DefaultDrawing)
        return;
    canvas->FillRect(rect);
    const bool vertical = Options().Contains(fixed ? goFixedVertLine : goVertLine);
    const bool horizontal = Options().Contains(fixed ? goFixedHorzLine : goHorzLine);
    if (!vertical)
        rect.Bottom += GridLineWidth();
    if (!horizontal)
        rect.Right += GridLineWidth();
    SetBkMode(canvas->Handle(), TRANSPARENT);
    if (fixed || m_background->Width() == 0 || m_background->Height() == 0)
        return;
    TileBackground(rect, state);
    canvas->Brush()->SetStyle(bsClear);
    if (state.Contains(gdSelected) || state.Contains(gdFocused))
        canvas->Font()->SetColor(clHighlightText);
}

void TStringAlignGrid::DrawCellText(Integer col, Integer row, TGridDrawState, TRect& rect)
{
    if (!DefaultDrawing)
        return;
    const TMyAlign alignment = GetAlignCell(col, row);
    const T_Wordwrap wordwrap = GetWordwrapCell(col, row);
    AnsiString text = GetCellText(col, row);
    const AnsiString mask = GetEditMaskCell(col, row);
    if (!mask.empty()) {
        // A value that adds nothing to the blank mask is not shown.
        const AnsiString formatted = GridFormatMaskText(mask, text);
        text = formatted != GridFormatMaskText(mask, "") ? formatted : AnsiString();
    }
    InflateRect(rect, -2, -2);
    UINT format = DT_NOPREFIX;
    switch (alignment) {
    case TMyAlign::alRight: format |= DT_RIGHT; break;
    case TMyAlign::alCenter: format |= DT_CENTER; break;
    default: format |= DT_LEFT; break;
    }
    if (wordwrap == ww_wordwrap)
        format |= DT_WORDBREAK;
    else if (wordwrap == ww_ellipsis)
        format |= DT_END_ELLIPSIS;
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->DrawText(text, rect, format);
}

TBitmap* TStringAlignGrid::CheckBitmapOf(Integer col, Integer row) const
{
    return GetCellText(col, row) == GetCellControl(col, row)->CheckedValue() ? m_checkBitmap.get()
                                                                              : m_uncheckBitmap.get();
}

void TStringAlignGrid::DrawCheckBoxCell(Integer col, Integer row, const TRect& rect)
{
    if (!IsCheckBoxCell(col, row))
        return;
    PaintCheckBox(Canvas(), col, row, rect);
}

void TStringAlignGrid::PaintCheckBox(TCanvas* canvas, Integer col, Integer row, const TRect& rect) const
{
    const TBitmap* bitmap = CheckBitmapOf(col, row);
    const Integer width = bitmap->Width();
    const Integer height = bitmap->Height();
    const Integer left = rect.Left + (rect.Width() - width) / 2 + 2;
    const Integer top = rect.Top + (rect.Height() - height) / 2 + 1;
    canvas->Brush()->Assign(GetCellDrawBrush(col, row));
    canvas->Brush()->SetStyle(bsClear);
    canvas->BrushCopy(Rect(left, top, left + width, top + height), bitmap, Rect(0, 0, width, height),
                      bitmap->TransparentColor());
}

void TStringAlignGrid::DoCalcCellColors(Integer col, Integer row, const TRect& rect, TGridDrawState state, TFont* font,
                                        TBrush* brush)
{
    if (OnCalcCellColors)
        OnCalcCellColors(this, col, row, rect, state, font, brush);
}

void TStringAlignGrid::Paint()
{
    TStringGrid::Paint();
    TCanvas* canvas = Canvas();
    const TRect current = CellRect(Col(), Row());
    canvas->Pen()->SetColor(m_gridLineColor);
    canvas->Pen()->SetWidth(GridLineWidth());
    canvas->Polyline({Point(current.Right, current.Top), Point(current.Right, current.Bottom),
                      Point(current.Left, current.Bottom)});
    if (m_background->Width() > 0 && m_background->Height() > 0)
        TileBeyondCells();
    PaintFocusRect(current);
}

void TStringAlignGrid::TileBeyondCells()
{
    Integer width = 0;
    for (Integer c = 0; c < FixedCols(); ++c)
        width += ColWidths(c) + 1;
    for (Integer c = LeftCol(); c < ColCount(); ++c)
        width += ColWidths(c) + 1;
    Integer height = 0;
    for (Integer r = 0; r < FixedRows(); ++r)
        height += RowHeights(r) + 1;
    for (Integer r = TopRow(); r < RowCount(); ++r)
        height += RowHeights(r) + 1;
    if (width < ClientWidth())
        TileBackground(Rect(width + 1, 0, ClientWidth(), height), {});
    if (height < ClientHeight())
        TileBackground(Rect(0, height, ClientWidth(), ClientHeight()), {});
}

void TStringAlignGrid::PaintFocusRect(const TRect& current)
{
    if (!DefaultDrawing || ComponentState().Contains(csDesigning))
        return;
    const TCustomForm* form = GetParentForm(this);
    if (!form || form->ActiveControl() != this)
        return;
    const TGridOptions options = Options();
    if ((options.Contains(goEditing) && options.Contains(goAlwaysShowEditor)) || options.Contains(goRowSelect) ||
        m_drawSelection)
        return;
    switch (GetCellControl(Col(), Row())->Kind()) {
    case ck_button:
    case ck_picklist:
        if (!options.Contains(goEditing))
            break;
        Canvas()->DrawFocusRect(current);
        Canvas()->DrawFocusRect(Rect(current.Left, current.Top, current.Right - 16, current.Bottom));
        break;
    case ck_checkbox: Canvas()->DrawFocusRect(current); break;
    default: break;
    }
}

void TStringAlignGrid::TileBackground(const TRect& rect, TGridDrawState state)
{
    const Integer width = m_background->Width();
    const Integer height = m_background->Height();
    if (width == 0 || height == 0)
        return;
    TCanvas* canvas = Canvas();
    const TCopyMode saved = canvas->CopyMode();
    if (state.Contains(gdSelected))
        canvas->SetCopyMode(cmNotSrcCopy);
    for (Integer i = 0; i <= ClientWidth() / width; ++i) {
        for (Integer j = 0; j <= ClientHeight() / height; ++j) {
            const TRect tile = Rect(i * width, j * height, (i + 1) * width, (j + 1) * height);
            TRect part;
            if (!IntersectRect(part, tile, rect))
                continue;
            TRect source = part;
            OffsetRect(source, -tile.Left, -tile.Top);
            canvas->CopyRect(part, m_background->Canvas(), source);
        }
    }
    canvas->SetCopyMode(saved);
}

// ---- cell hints ---------------------------------------------------------------------------------------------

bool TStringAlignGrid::ShowCellHint(TMessage& message)
{
    auto* info = reinterpret_cast<THintInfo*>(message.LParam);
    if (!info || info->HintControl != this || !ShowCellHints)
        return false;
    const TGridCoord cell = MouseCoord(info->CursorPos.X, info->CursorPos.Y);
    m_hintCellPos = cell;
    const TRect rect = CellRect(cell.X, cell.Y);
    info->HintPos = ClientToScreen(Point(rect.Left, rect.Top));
    AnsiString hint = GetHintCell(cell.X, cell.Y);
    bool canShow = true;
    if (OnShowHintCell)
        OnShowHintCell(this, cell.X, cell.Y, hint, canShow, *info);
    info->HintStr = hint;
    message.Result = canShow ? 0 : 1;
    return true;
}

void TStringAlignGrid::MouseMove(TShiftState shift, Integer x, Integer y)
{
    if (m_hintCellPos.X >= 0 || m_hintCellPos.Y >= 0) {
        if (!(MouseCoord(x, y) == m_hintCellPos)) {
            Application->CancelHint();
            m_hintCellPos = {-1, -1};
        }
    }
    TStringGrid::MouseMove(shift, x, y);
}

void TNewInplaceEdit::PaintWindow(HDC dc)
{
    TStringAlignGrid* grid = AlignGrid();
    const bool inside = grid && EditCol >= 0 && EditRow >= 0 && EditCol < grid->ColCount() && EditRow < grid->RowCount();
    if (!inside || dc == 0) {
        TInplaceEdit::PaintWindow(dc);
        return;
    }
    TControlPainter painter;
    if (grid->IsCheckBoxCell(grid->Col(), grid->Row())) {
        // The check box stands in for the text.
        painter.Paint(dc, this, false, [&] {
            TCanvas* canvas = painter.Canvas();
            canvas->Brush()->Assign(grid->GetCellDrawBrush(grid->Col(), grid->Row()));
            canvas->FillRect(ClientRect());
            grid->PaintCheckBox(canvas, grid->Col(), grid->Row(), ClientRect());
            canvas->DrawFocusRect(ClientRect());
        });
        return;
    }
    if (m_buttonStyle != 0) {
        TRect button = ButtonRect();
        painter.Paint(dc, this, false, [&] { PaintButton(painter.Canvas(), button); });
        ExcludeClipRect(dc, button.Left, button.Top, button.Right, button.Bottom);
    }
    TInplaceEdit::PaintWindow(dc);
}

void TNewInplaceEdit::PaintButton(TCanvas* canvas, TRect button) const
{
    if (m_buttonStyle == 2) {
        UINT flags = DFCS_SCROLLCOMBOBOX;
        if (!m_activeList)
            flags |= DFCS_INACTIVE;
        if (m_pressed)
            flags |= DFCS_FLAT | DFCS_PUSHED;
        canvas->DrawFrameControl(button, DFC_SCROLL, flags);
        return;
    }
    canvas->DrawFrameControl(button, DFC_BUTTON, DFCS_BUTTONPUSH | (m_pressed ? DFCS_FLAT : 0));
    const Integer side = std::max<Integer>(2, std::min<Integer>(Height(), 16) / 8);
    const Integer centre = button.Left + button.Width() / 2 + (m_pressed ? 1 : 0);
    const Integer top = (Height() - side) / 2;
    canvas->Brush()->SetColor(clBlack);
    for (const Integer x : {centre - side / 2 - side - 2, centre - side / 2, centre - side / 2 + side + 2})
        canvas->FillRect(Rect(x, top, x + side, top + side));
}

// ---- persistence --------------------------------------------------------------------------------------------

namespace {

void WriteBrush(TWriter* writer, const TBrush* brush)
{
    writer->WriteInteger(static_cast<Integer>(brush->Color()));
    writer->WriteInteger(static_cast<Integer>(brush->Style()));
}

void ReadBrush(TReader* reader, TBrush* brush)
{
    brush->SetColor(static_cast<TColor>(reader->ReadInteger()));
    brush->SetStyle(static_cast<TBrushStyle>(reader->ReadInteger()));
}

void WriteFont(TWriter* writer, const TFont* font)
{
    writer->WriteInteger(static_cast<Integer>(font->Color()));
    writer->WriteInteger(font->Height());
    writer->WriteString(font->Name());
    writer->WriteInteger(static_cast<Integer>(font->Pitch()));
    Integer style = 0;
    const TFontStyle bits[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
    for (Integer i = 0; i < 4; ++i) {
        if (font->Style().Contains(bits[i]))
            style |= 1 << i;
    }
    writer->WriteInteger(style);
}

void ReadFont(TReader* reader, TFont* font)
{
    font->SetColor(static_cast<TColor>(reader->ReadInteger()));
    font->SetHeight(reader->ReadInteger());
    font->SetName(reader->ReadString());
    font->SetPitch(static_cast<TFontPitch>(reader->ReadInteger()));
    const Integer style = reader->ReadInteger() & 0xFF;
    TFontStyles styles;
    const TFontStyle bits[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
    for (Integer i = 0; i < 4; ++i) {
        if (style & (1 << i))
            styles.Include(bits[i]);
    }
    font->SetStyle(styles);
}

void WriteControl(TWriter* writer, const TControlInfo* control)
{
    writer->WriteInteger(control->Kind());
    writer->WriteString(control->Text());
    const TGridStrings* pickList = control->PickList();
    writer->WriteInteger(pickList ? pickList->DropDownRows : 8);
    writer->WriteBoolean(pickList ? pickList->ListOnly : false);
    writer->WriteString(pickList ? pickList->Text() : AnsiString());
    writer->WriteString(control->CheckedValue());
    writer->WriteString(control->UncheckedValue());
}

void ReadControl(TReader* reader, TControlInfo* control)
{
    control->SetKind(static_cast<TCellControlKind>(reader->ReadInteger()));
    control->SetText(reader->ReadString());
    std::unique_ptr<TGridStrings, TObjectFree> pickList(TGridStrings::Create());
    const Integer rows = reader->ReadInteger();
    const bool listOnly = reader->ReadBoolean();
    pickList->SetText(reader->ReadString());
    pickList->DropDownRows = rows;
    pickList->ListOnly = listOnly;
    if (control->PickList())
        control->SetPickList(pickList.get());
    control->SetCheckedValue(reader->ReadString());
    control->SetUncheckedValue(reader->ReadString());
}

} // namespace

void TCellProperties::WriteData(TWriter* writer) const
{
    if (Alignment != TMyAlign::alDefault) {
        writer->WriteInteger(1);
        writer->WriteInteger(static_cast<Integer>(Alignment));
    }
    if (Wordwrap != ww_default) {
        writer->WriteInteger(2);
        writer->WriteInteger(Wordwrap);
    }
    if (Editable != 0) {
        writer->WriteInteger(3);
        writer->WriteInteger(Editable);
    }
    const std::pair<Integer, const TBrush*> brushes[] = {{4, Brush()}, {5, SelectedBrush()}};
    for (const auto& [tag, brush] : brushes) {
        if (!brush)
            continue;
        writer->WriteInteger(tag);
        WriteBrush(writer, brush);
    }
    const std::pair<Integer, const TFont*> fonts[] = {{6, Font()}, {7, SelectedFont()}};
    for (const auto& [tag, font] : fonts) {
        if (!font)
            continue;
        writer->WriteInteger(tag);
        WriteFont(writer, font);
    }
    if (!EditMask.empty()) {
        writer->WriteInteger(8);
        writer->WriteStr(EditMask);
    }
    if (Control() && Control()->Kind() != ck_none) {
        writer->WriteInteger(9);
        WriteControl(writer, Control());
    }
    writer->WriteInteger(0);
}

void TCellProperties::ReadProperty(Integer tag, TReader* reader, TStringAlignGrid*)
{
    switch (tag) {
    case 1: Alignment = static_cast<TMyAlign>(reader->ReadInteger()); break;
    case 2: Wordwrap = static_cast<T_Wordwrap>(reader->ReadInteger()); break;
    case 3: Editable = static_cast<Byte>(reader->ReadInteger()); break;
    case 4:
    case 5: {
        std::unique_ptr<TBrush, TObjectFree> brush(TBrush::Create());
        ReadBrush(reader, brush.get());
        tag == 4 ? SetBrush(brush.get()) : SetSelectedBrush(brush.get());
        break;
    }
    case 6:
    case 7: {
        std::unique_ptr<TFont, TObjectFree> font(TFont::Create());
        ReadFont(reader, font.get());
        tag == 6 ? SetFont(font.get()) : SetSelectedFont(font.get());
        break;
    }
    case 8: EditMask = reader->ReadStr(); break;
    case 9: {
        std::unique_ptr<TControlInfo, TObjectFree> control(TControlInfo::Create());
        ReadControl(reader, control.get());
        SetControl(control.get());
        break;
    }
    default: throw EReadError(Format("Invalid cell property tag %d", {tag}));
    }
}

TStringAlignGrid::TPropPtr TStringAlignGrid::ReadRecord(TReader* reader)
{
    TPropPtr props(NewProperties());
    for (Integer tag = reader->ReadInteger(); tag != 0; tag = reader->ReadInteger())
        props->ReadProperty(tag, reader, this);
    return props;
}

void TStringAlignGrid::ReadPropList(TReader* reader, TPropList& list)
{
    reader->ReadListBegin();
    while (!reader->EndOfList()) {
        const Integer index = reader->ReadInteger() & 0xFFFF;
        TPropPtr props = ReadRecord(reader);
        if (index >= static_cast<Integer>(list.size()))
            list.resize(index + 1);
        list[index] = std::move(props);
    }
    reader->ReadListEnd();
    Invalidate();
}

void TStringAlignGrid::WritePropList(TWriter* writer, const TPropList& list, Integer count) const
{
    writer->WriteListBegin();
    for (Integer i = 0; i < count && i < static_cast<Integer>(list.size()); ++i) {
        if (!list[i] || list[i]->IsEmpty())
            continue;
        writer->WriteInteger(i);
        list[i]->WriteData(writer);
    }
    writer->WriteListEnd();
}

void TStringAlignGrid::ReadPropCell(TReader* reader)
{
    reader->ReadListBegin();
    while (!reader->EndOfList()) {
        const Integer col = reader->ReadInteger() & 0xFFFF;
        const Integer row = reader->ReadInteger() & 0xFFFF;
        TPropPtr props = ReadRecord(reader);
        if (col >= static_cast<Integer>(m_propCell.size()))
            m_propCell.resize(col + 1);
        TPropList& cells = m_propCell[col];
        if (row >= static_cast<Integer>(cells.size()))
            cells.resize(row + 1);
        cells[row] = std::move(props);
    }
    reader->ReadListEnd();
    Invalidate();
}

void TStringAlignGrid::WritePropCell(TWriter* writer) const
{
    writer->WriteListBegin();
    for (Integer col = 0; col < ColCount(); ++col) {
        for (Integer row = 0; row < RowCount(); ++row) {
            const TCellProperties* props = FindPropCell(col, row);
            if (!props || props->IsEmpty())
                continue;
            writer->WriteInteger(col);
            writer->WriteInteger(row);
            props->WriteData(writer);
        }
    }
    writer->WriteListEnd();
}

void TStringAlignGrid::ReadHintCell(TReader* reader)
{
    reader->ReadListBegin();
    while (!reader->EndOfList()) {
        const Integer col = reader->ReadInteger();
        const Integer row = reader->ReadInteger();
        SetHintCell(col, row, reader->ReadString());
    }
    reader->ReadListEnd();
    m_hasHintData = true;
}

void TStringAlignGrid::WriteHintCell(TWriter* writer) const
{
    writer->WriteListBegin();
    for (Integer col = 0; col < ColCount() && col < static_cast<Integer>(m_hintCell.size()); ++col) {
        const THintList& hints = m_hintCell[col];
        for (Integer row = 0; row < RowCount() && row < static_cast<Integer>(hints.size()); ++row) {
            if (!hints[row])
                continue;
            writer->WriteInteger(col);
            writer->WriteInteger(row);
            writer->WriteString(*hints[row]);
        }
    }
    writer->WriteListEnd();
}

void TStringAlignGrid::ReadCells(TReader* reader)
{
    if (!m_streamedCells)
        m_streamedCells = std::make_unique<std::vector<std::vector<std::optional<AnsiString>>>>();
    auto& buffer = *m_streamedCells;
    reader->ReadListBegin();
    while (!reader->EndOfList()) {
        const Integer col = reader->ReadInteger();
        const Integer row = reader->ReadInteger();
        const AnsiString text = reader->ReadString();
        if (col < 0 || row < 0)
            continue;
        if (col >= static_cast<Integer>(buffer.size()))
            buffer.resize(col + 1);
        if (row >= static_cast<Integer>(buffer[col].size()))
            buffer[col].resize(row + 1);
        buffer[col][row] = text;
    }
    reader->ReadListEnd();
    m_hasCellData = true;
}

void TStringAlignGrid::WriteCells(TWriter* writer) const
{
    writer->WriteListBegin();
    for (Integer col = 0; col < ColCount(); ++col) {
        for (Integer row = 0; row < RowCount(); ++row) {
            const AnsiString text = GetCellText(col, row);
            if (text.empty())
                continue;
            writer->WriteInteger(col);
            writer->WriteInteger(row);
            writer->WriteString(text);
        }
    }
    writer->WriteListEnd();
}

namespace {

// The records of an older binary property: fixed-size little-endian fields, one record after another.
template <class Apply>
void ReadBinaryRecords(TStream* stream, Integer indexes, Apply apply)
{
    const Integer size = indexes * 2 + 1;
    std::vector<Byte> record(static_cast<size_t>(size));
    while (stream->Read(record.data(), size) == size) {
        const Integer first = record[0] | (record[1] << 8);
        const Integer second = indexes == 2 ? (record[2] | (record[3] << 8)) : 0;
        apply(first, second, record[static_cast<size_t>(size - 1)]);
    }
}

} // namespace

void TStringAlignGrid::DefineOlderProperties(TFiler* filer)
{
    const TStreamProc noWrite;
    const TWriterProc noWriter;
    auto binaryCell = [&](const char* name, auto apply) {
        filer->DefineBinaryProperty(name, [this, apply](TStream* s) { ReadBinaryRecords(s, 2, apply); }, noWrite,
                                    false);
    };
    auto binaryLine = [&](const char* name, auto apply) {
        filer->DefineBinaryProperty(name, [this, apply](TStream* s) { ReadBinaryRecords(s, 1, apply); }, noWrite,
                                    false);
    };
    binaryCell("AlignCell", [this](Integer c, Integer r, Byte v) { SetAlignCell(c, r, static_cast<TMyAlign>(v)); });
    binaryLine("AlignCol", [this](Integer i, Integer, Byte v) { SetAlignCol(i, static_cast<TMyAlign>(v)); });
    binaryLine("FixedAlignCol", [this](Integer i, Integer, Byte v) { SetAlignFixedCol(i, static_cast<TMyAlign>(v)); });
    binaryLine("AlignRow", [this](Integer i, Integer, Byte v) { SetAlignRow(i, static_cast<TMyAlign>(v)); });
    binaryLine("FixedAlignRow", [this](Integer i, Integer, Byte v) { SetAlignFixedRow(i, static_cast<TMyAlign>(v)); });
    binaryCell("EditCell", [this](Integer c, Integer r, Byte v) { SetEditCell(c, r, v != 0); });
    binaryLine("EditCol", [this](Integer i, Integer, Byte v) { SetEditCol(i, v != 0); });
    binaryLine("EditRow", [this](Integer i, Integer, Byte v) { SetEditRow(i, v != 0); });

    // Lists of (column, row, value) or (index, value).
    auto cellList = [&](const char* name, auto apply) {
        filer->DefineProperty(name, [apply](TReader* reader) {
            reader->ReadListBegin();
            while (!reader->EndOfList()) {
                const Integer col = reader->ReadInteger();
                const Integer row = reader->ReadInteger();
                apply(reader, col, row);
            }
            reader->ReadListEnd();
        }, noWriter, false);
    };
    auto lineList = [&](const char* name, auto apply) {
        filer->DefineProperty(name, [apply](TReader* reader) {
            reader->ReadListBegin();
            while (!reader->EndOfList()) {
                const Integer index = reader->ReadInteger();
                apply(reader, index);
            }
            reader->ReadListEnd();
        }, noWriter, false);
    };
    cellList("FontCell", [this](TReader* r, Integer c, Integer w) { ReadFont(r, GetFontCell(c, w)); });
    lineList("FontCol", [this](TReader* r, Integer i) { ReadFont(r, GetFontCol(i)); });
    lineList("FontFixedCol", [this](TReader* r, Integer i) { ReadFont(r, GetFontFixedCol(i)); });
    lineList("FontRow", [this](TReader* r, Integer i) { ReadFont(r, GetFontRow(i)); });
    lineList("FontFixedRow", [this](TReader* r, Integer i) { ReadFont(r, GetFontFixedRow(i)); });
    cellList("BrushCell", [this](TReader* r, Integer c, Integer w) { ReadBrush(r, GetBrushCell(c, w)); });
    lineList("BrushCol", [this](TReader* r, Integer i) { ReadBrush(r, GetBrushCol(i)); });
    lineList("BrushFixedCol", [this](TReader* r, Integer i) { ReadBrush(r, GetBrushFixedCol(i)); });
    lineList("BrushRow", [this](TReader* r, Integer i) { ReadBrush(r, GetBrushRow(i)); });
    lineList("BrushFixedRow", [this](TReader* r, Integer i) { ReadBrush(r, GetBrushFixedRow(i)); });
    auto color = [](TReader* r) { return static_cast<TColor>(r->ReadInteger()); };
    cellList("ColorCell", [this, color](TReader* r, Integer c, Integer w) { GetBrushCell(c, w)->SetColor(color(r)); });
    lineList("ColorCol", [this, color](TReader* r, Integer i) { GetBrushCol(i)->SetColor(color(r)); });
    lineList("ColorFixedCol", [this, color](TReader* r, Integer i) { GetBrushFixedCol(i)->SetColor(color(r)); });
    lineList("ColorRow", [this, color](TReader* r, Integer i) { GetBrushRow(i)->SetColor(color(r)); });
    lineList("ColorFixedRow", [this, color](TReader* r, Integer i) { GetBrushFixedRow(i)->SetColor(color(r)); });
    cellList("SelectedColorCell",
             [this, color](TReader* r, Integer c, Integer w) { SetSelectedColorCell(c, w, color(r)); });
    lineList("SelectedColorCol", [this, color](TReader* r, Integer i) { SetSelectedColorCol(i, color(r)); });
    lineList("SelectedColorRow", [this, color](TReader* r, Integer i) { SetSelectedColorRow(i, color(r)); });
}

void TStringAlignGrid::DefineProperties(TFiler* filer)
{
    TStringGrid::DefineProperties(filer);
    filer->DefineProperty(
        "HintCell", [this](TReader* r) { ReadHintCell(r); }, [this](TWriter* w) { WriteHintCell(w); },
        m_hasHintData);
    filer->DefineProperty(
        "Cells", [this](TReader* r) { ReadCells(r); }, [this](TWriter* w) { WriteCells(w); }, m_hasCellData);
    filer->DefineProperty(
        "PropCell", [this](TReader* r) { ReadPropCell(r); }, [this](TWriter* w) { WritePropCell(w); }, true);
    filer->DefineProperty(
        "PropCol", [this](TReader* r) { ReadPropList(r, m_propCol); },
        [this](TWriter* w) { WritePropList(w, m_propCol, ColCount()); }, true);
    filer->DefineProperty(
        "PropFixedCol", [this](TReader* r) { ReadPropList(r, m_propFixedCol); },
        [this](TWriter* w) { WritePropList(w, m_propFixedCol, ColCount()); }, true);
    filer->DefineProperty(
        "PropRow", [this](TReader* r) { ReadPropList(r, m_propRow); },
        [this](TWriter* w) { WritePropList(w, m_propRow, RowCount()); }, true);
    filer->DefineProperty(
        "PropFixedRow", [this](TReader* r) { ReadPropList(r, m_propFixedRow); },
        [this](TWriter* w) { WritePropList(w, m_propFixedRow, RowCount()); }, true);
    DefineOlderProperties(filer);
}

void TStringAlignGrid::Loaded()
{
    TStringGrid::Loaded();
    if (m_streamedCells) {
        const auto& buffer = *m_streamedCells;
        for (Integer col = 0; col < ColCount(); ++col) {
            for (Integer row = 0; row < RowCount(); ++row) {
                const bool have = col < static_cast<Integer>(buffer.size()) &&
                                  row < static_cast<Integer>(buffer[col].size()) && buffer[col][row];
                SetCells(col, row, have ? *buffer[col][row] : AnsiString());
            }
        }
        if (!ComponentState().Contains(csDesigning))
            m_streamedCells.reset();
    }
    m_reentryWanted = Options().Contains(goAlwaysShowEditor);
    m_savedSelStart = 0;
    m_savedSelLength = SelectEditText ? -1 : 0;
    if (TInplaceEdit* editor = InplaceEditor())
        editor->Hide();
}

// ---- text and clipboard exchange ------------------------------------------------------------------------------

TStream* TStringAlignGrid::CellsToStream(TStream* stream, char separator, TGridRect rect) const
{
    if (!stream)
        stream = TMemoryStream::Create();
    if (rect.Right < rect.Left || rect.Right < 0)
        rect.Right = ColCount() - 1;
    if (rect.Left < 0)
        rect.Left = 0;
    if (rect.Bottom < rect.Top || rect.Bottom < 0)
        rect.Bottom = RowCount() - 1;
    if (rect.Top < 0)
        rect.Top = 0;
    for (Integer row = rect.Top; row <= rect.Bottom; ++row) {
        AnsiString line;
        for (Integer col = rect.Left; col <= rect.Right; ++col)
            line += GetCellText(col, row) + separator;
        StreamWriteString(stream, line + "\r\n");
    }
    return stream;
}

void TStringAlignGrid::StreamToCells(TStream* stream, char separator, TGridRect rect)
{
    if (!stream)
        return;
    if (rect.Top < 0)
        rect.Top = 0;
    if (rect.Left < 0)
        rect.Left = 0;
    if (rect.Bottom < rect.Top)
        rect.Bottom = std::numeric_limits<Integer>::max();
    if (rect.Right < rect.Left)
        rect.Right = std::numeric_limits<Integer>::max();
    AnsiString text(static_cast<size_t>(stream->Size()), '\0');
    stream->SetPosition(0);
    if (!text.empty())
        text.resize(static_cast<size_t>(std::max<Integer>(0, stream->Read(text.data(), static_cast<Integer>(text.size())))));
    text = text.substr(0, text.find('\0'));
    std::unique_ptr<TStringList, TObjectFree> lines(TStringList::Create());
    lines->SetText(text);
    for (Integer j = 0; j < lines->Count() && rect.Top + j <= rect.Bottom; ++j) {
        const Integer row = rect.Top + j;
        if (row >= RowCount())
            SetRowCount(RowCount() + 1);
        AnsiString rest = lines->Strings(j) + separator;
        for (Integer col = rect.Left; col <= rect.Right && rest.size() > 1; ++col) {
            if (col >= ColCount())
                SetColCount(ColCount() + 1);
            const auto at = rest.find(separator);
            SetCells(col, row, rest.substr(0, at));
            rest.erase(0, at + 1);
        }
    }
}

void TStringAlignGrid::CopyCellsToClipboard(char separator, TGridRect rect) const
{
    std::unique_ptr<TMemoryStream, TObjectFree> stream(TMemoryStream::Create());
    CellsToStream(stream.get(), separator, rect);
    StreamToClipboard(stream.get(), CF_TEXT);
}

void TStringAlignGrid::PasteCellsFromClipboard(char separator, TGridRect rect)
{
    std::unique_ptr<TMemoryStream, TObjectFree> stream(TMemoryStream::Create());
    ClipboardToStream(stream.get(), CF_TEXT);
    StreamToCells(stream.get(), separator, rect);
}

void TStringAlignGrid::ClipboardMessage(UINT msg)
{
    TGridRect rect = Selection();
    switch (msg) {
    case WM_COPY: CopyCellsToClipboard('\t', rect); break;
    case WM_CUT:
        if (rect.Right < rect.Left || rect.Right < 0)
            rect.Right = ColCount() - 1;
        rect.Left = std::max<Integer>(rect.Left, 0);
        if (rect.Bottom < rect.Top || rect.Bottom < 0)
            rect.Bottom = RowCount() - 1;
        rect.Top = std::max<Integer>(rect.Top, 0);
        CopyCellsToClipboard('\t', rect);
        for (Integer row = rect.Top; row <= rect.Bottom; ++row)
            for (Integer col = rect.Left; col <= rect.Right; ++col)
                SetCells(col, row, {});
        break;
    case WM_PASTE: PasteCellsFromClipboard('\t', rect); break;
    default: break;
    }
}
