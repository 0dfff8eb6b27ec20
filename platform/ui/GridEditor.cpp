// The grid's in-place editor and the protocol that shows, loads, moves and hides it.
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"

#include <algorithm>

// ---- TInplaceEdit ---------------------------------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TComponent* owner) : TCustomMaskEdit(owner)
{
    SetTabStop(false);
    SetVisible(false);
}

void TInplaceEdit::Deselect()
{
    // The caret goes to the end of the text, as a deselected edit shows it.
    SetSelStart(static_cast<Integer>(Text().size()));
}

void TInplaceEdit::UpdateContents()
{
    // Loading is no edit: the grid is not told, so the cell's text is never written back while it loads.
    m_loading = true;
    try {
        SetText("");
        SetEditMask(m_grid->GetEditMask(m_grid->Col(), m_grid->Row()));
        SetText(m_grid->GetEditText(m_grid->Col(), m_grid->Row()));
        SetMaxLength(std::max<Integer>(0, m_grid->GetEditLimit()));
    } catch (...) {
        m_loading = false;
        throw;
    }
    m_loading = false;
}

void TInplaceEdit::Move(const TRect& loc)
{
    if (loc.Width() <= 0 || loc.Height() <= 0) {
        Hide();
        return;
    }
    SetBoundsRect(loc);
    SetVisible(true);
    if (m_grid->Focused())
        SetFocus();
}

void TInplaceEdit::UpdateLoc(const TRect& loc)
{
    Move(loc);
}

void TInplaceEdit::Hide()
{
    if (!Visible())
        return;
    // The grid takes the focus back before the editor goes, so the focus stays in the grid.
    if (Focused() && m_grid->CanFocus())
        m_grid->SetFocus();
    SetVisible(false);
}

bool TInplaceEdit::EditCanModify()
{
    return m_grid->CanEditModify();
}

void TInplaceEdit::Change()
{
    TCustomMaskEdit::Change();
    if (m_loading || !m_grid)
        return;
    m_grid->Perform(WM_COMMAND, MakeWParam(0, EN_CHANGE), static_cast<LPARAM>(Handle()));
}

LRESULT TInplaceEdit::DialogCode() const
{
    LRESULT code = TCustomMaskEdit::DialogCode();
    if (m_grid && m_grid->Options().Contains(goTabs))
        code |= DLGC_WANTTAB;
    return code;
}

void TInplaceEdit::SendToGrid(Word& key, TShiftState shift)
{
    m_grid->KeyDown(key, shift);
    key = 0;
}

void TInplaceEdit::KeyDown(Word& key, TShiftState shift)
{
    // Keys that move between cells go to the grid. Left, Right, Home and End leave the text only when the
    // editor is always shown (else they move the caret): with Ctrl, or at the edge of the text.
    const bool forwardMovement = m_grid->Options().Contains(goAlwaysShowEditor);
    const bool ctrl = shift.Contains(ssCtrl);
    const auto length = static_cast<Integer>(Text().size());
    const bool nothingSelected = SelLength() == 0;
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE: SendToGrid(key, shift); break;
    case VK_INSERT:
        if (shift.Empty())
            SendToGrid(key, shift);
        else if (shift == TShiftState{ssShift} && !m_grid->CanEditModify())
            key = 0;
        break;
    case VK_LEFT:
    case VK_HOME:
        if (forwardMovement && (ctrl || (SelStart() == 0 && nothingSelected)))
            SendToGrid(key, shift);
        break;
    case VK_RIGHT:
    case VK_END:
        if (forwardMovement && (ctrl || (SelStart() == length && nothingSelected)))
            SendToGrid(key, shift);
        break;
    case VK_DELETE:
        if (ctrl)
            SendToGrid(key, shift);
        else if (!m_grid->CanEditModify())
            key = 0;
        break;
    case VK_TAB:
        if (!shift.Contains(ssAlt))
            SendToGrid(key, shift);
        break;
    default: break;
    }
    if (key != 0)
        TCustomMaskEdit::KeyDown(key, shift);
}

void TInplaceEdit::KeyPress(char& key)
{
    // The grid sees every character first (its key press switches the editor off on Enter).
    m_grid->KeyPress(key);
    if (static_cast<unsigned char>(key) >= ' ' && !m_grid->CanEditAcceptKey(key)) {
        key = 0;
        MessageBeep(0);
    }
    switch (key) {
    case '\t':
    case '\x1b': key = 0; break;
    case '\r':
        if (SelStart() == 0 && SelLength() == static_cast<Integer>(Text().size()))
            Deselect();
        else
            SelectAll();
        key = 0;
        break;
    default:
        if ((key == '\b' || key == '\x16' || key == '\x18' || static_cast<unsigned char>(key) >= ' ') &&
            !m_grid->CanEditModify())
            key = 0;
        break;
    }
    if (key != 0)
        TCustomMaskEdit::KeyPress(key);
}

PUBLISHED(TInplaceEdit, TCustomMaskEdit)
{
}

// ---- the grid's side ------------------------------------------------------------------------------------------

void TCustomGrid::Notification(TComponent* component, TOperation operation)
{
    TCustomControl::Notification(component, operation);
    if (operation == opRemove && component == m_editor) {
        m_editor = nullptr;
        m_inplaceCol = -1;
        m_inplaceRow = -1;
    }
}

TInplaceEdit* TCustomGrid::CreateEditor()
{
    return TInplaceEdit::Create(this);
}

bool TCustomGrid::IsActiveControl() const
{
    // The grid is active also while its editor has the focus: the class library asks for the grid alone, which
    // would leave a focused editor unreloaded when the program writes its cell, and its old text would later be
    // stored over the new one.
    if (const TCustomForm* form = GetParentForm(this))
        return form->ActiveControl() == this || (m_editor && form->ActiveControl() == m_editor);
    for (HWND window = GetFocus(); window; window = GetParent(window)) {
        if (HandleAllocated() && window == const_cast<TCustomGrid*>(this)->Handle())
            return true;
    }
    return false;
}

bool TCustomGrid::CanEditShow()
{
    const bool editing = m_options.Contains(goEditing) && !m_options.Contains(goRowSelect);
    return editing && m_editorMode && !ComponentState().Contains(csDesigning) && HandleAllocated() &&
           (m_options.Contains(goAlwaysShowEditor) || IsActiveControl());
}

bool TCustomGrid::CanEditModify()
{
    return m_canEditModify;
}

bool TCustomGrid::CanEditAcceptKey(char)
{
    return true;
}

AnsiString TCustomGrid::GetEditText(Integer, Integer)
{
    return {};
}

void TCustomGrid::SetEditText(Integer, Integer, const AnsiString&)
{
}

AnsiString TCustomGrid::GetEditMask(Integer, Integer)
{
    return {};
}

Integer TCustomGrid::GetEditLimit()
{
    return 0;
}

void TCustomGrid::SetEditorMode(bool value)
{
    if (!value) {
        HideEditor();
        return;
    }
    ShowEditor();
    if (m_editor)
        m_editor->Deselect();
}

void TCustomGrid::ShowEditor()
{
    m_editorMode = true;
    UpdateEdit();
}

void TCustomGrid::HideEditor()
{
    m_editorMode = false;
    HideEdit();
}

void TCustomGrid::HideEdit()
{
    if (!m_editor)
        return;
    // The text goes back to its cell even when storing it fails; the editor is hidden all the same.
    struct Hider {
        TCustomGrid* grid;
        ~Hider()
        {
            grid->m_inplaceCol = -1;
            grid->m_inplaceRow = -1;
            grid->m_editor->Hide();
        }
    } hider{this};
    UpdateText();
}

void TCustomGrid::ShowEditorChar(char ch)
{
    ShowEditor();
    if (m_editor)
        PostMessage(m_editor->Handle(), WM_CHAR, static_cast<unsigned char>(ch), 0);
}

void TCustomGrid::UpdateText()
{
    if (m_inplaceCol != -1 && m_inplaceRow != -1)
        SetEditText(m_inplaceCol, m_inplaceRow, m_editor->Text());
}

void TCustomGrid::UpdateEdit()
{
    auto load = [this] {
        m_inplaceCol = Col();
        m_inplaceRow = Row();
        m_editor->UpdateContents();
        m_canEditModify = GetEditLimit() != -1; // a limit of -1 makes the cell read-only
        m_editor->SelectAll();
    };
    if (!CanEditShow())
        return;
    if (!m_editor) {
        m_editor = CreateEditor();
        m_editor->SetGrid(this);
        m_editor->SetParent(this);
        load();
    } else if (Col() != m_inplaceCol || Row() != m_inplaceRow) {
        // Another cell: the old one keeps what was typed, then the editor loads the new one.
        HideEdit();
        load();
    }
    // Asked again: loading the editor may have changed the answer.
    if (CanEditShow())
        m_editor->Move(CellRect(Col(), Row()));
}

void TCustomGrid::InvalidateEditor()
{
    m_inplaceCol = -1;
    m_inplaceRow = -1;
    UpdateEdit();
}
