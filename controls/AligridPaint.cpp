// TStringAlignGrid: drawing of cells, buttons and check boxes, and the cell hints.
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

// This picture has the same 19 x 14 size as CHECK although the box fills only 13 columns.
// PaintCheckBox centres the whole picture, so with two different sizes the box would jump when the
// cell is toggled.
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

// ---- drawing ------------------------------------------------------------------------------------------------

void TStringAlignGrid::DrawCell(Integer col, Integer row, const TRect& rect, TGridDrawState state)
{
    // The steps share this working copy and each may change it for the next. The button comes
    // first because it takes 16 pixels off the right edge, which keeps background and text clear
    // of it. With DefaultDrawing on, OnDrawCell gets the area left after the text inset; with it
    // off, the cell's own rectangle.
    TRect area = rect;
    if (DefaultDrawing)
        DrawCellButton(col, row, state, area);
    // Also called without DefaultDrawing, so that OnDrawCell finds the cell's font and brush
    // already on the canvas.
    DrawCellBackground(col, row, state, area);
    // A check-box cell ends here: it gets no text and no OnDrawCell call. In a fixed row or column
    // it is drawn as ordinary text.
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
    // A button shows just on the selected or focused cell of a grid that can be edited and does
    // not select whole rows. In the other cases rect stays as it is and the text may use the full
    // width.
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

// Paints the 16 pixel wide face at the right edge of the cell and returns the colour for the sign
// on it. rect is not narrowed here; the callers do that once they have placed their sign from the
// same right edge.
TColor TStringAlignGrid::DrawButtonFace(Integer col, Integer row, const TRect& rect)
{
    TCanvas* canvas = Canvas();
    const Integer x0 = rect.Right - 16;
    const Integer middle = (rect.Bottom - rect.Top) / 2;
    TRect face = Rect(x0, rect.Top, rect.Right, rect.Bottom);
    canvas->Brush()->SetColor(clBtnFace);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(face);
    // Draws one raised edge and then shrinks face by a pixel, so the second call lands just inside
    // the first. The end points lie one pixel beyond the face because a polyline leaves out its
    // last pixel.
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
    // For a cell that cannot be edited, a highlight arrow is laid down first, two pixels right of
    // and one below the place where DrawComboButton puts its own. The shadow colour returned for
    // that one gives the embossed, disabled look.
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
    // The arrow is placed from the top and the halved height. In a row 20 pixels high, middle is
    // 10, the base lies at Top + 8 and the tip at Top + 11.
    const Integer x0 = rect.Right - 16;
    const Integer middle = (rect.Bottom - rect.Top) / 2;
    Canvas()->Brush()->SetColor(glyph);
    Canvas()->Pen()->SetColor(glyph);
    Canvas()->Polygon({Point(x0 + 4, rect.Top + middle - 2), Point(x0 + 10, rect.Top + middle - 2),
                       Point(x0 + 7, rect.Top + middle + 1)});
    // Reserves the button's width, so that the background fill and the text that follow stop at
    // its left edge.
    rect.Right -= 16;
}

void TStringAlignGrid::DrawEditButton(Integer col, Integer row, TGridDrawState, TRect& rect)
{
    DrawButtonFace(col, row, rect);
    const Integer x0 = rect.Right - 16;
    const Integer middle = (rect.Bottom - rect.Top) / 2;
    // In a row of 20 pixels the dots start at Top + 10. Heights of 4 and 5 give a middle of 2 and
    // start them at Top + 3.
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
    // The focused cell takes the selection colours only with goDrawFocusSelected or goRowSelect;
    // other selected cells do not depend on those options.
    const bool focusedShown = !state.Contains(gdFocused) || Options().Contains(goDrawFocusSelected) ||
                              Options().Contains(goRowSelect);
    if (m_drawSelection && state.Contains(gdSelected) && focusedShown) {
        canvas->Brush()->SetColor(GetSelectedColorCell(col, row));
        canvas->Font()->SetColor(GetSelectedFontColorCell(col, row));
    }
    // Drawn before the fill: FillRect leaves out the right and bottom edges, so with a line one
    // pixel wide those two sides stay visible while the left and top ones are painted over.
    if (!fixed) {
        canvas->Pen()->SetColor(m_gridLineColor);
        canvas->Pen()->SetWidth(GridLineWidth());
        canvas->Polyline({Point(rect.Left, rect.Top), Point(rect.Right, rect.Top), Point(rect.Right, rect.Bottom),
                          Point(rect.Left, rect.Bottom), Point(rect.Left, rect.Top)});
    }
    // Called after the selection colours and before the fill, so the handler has the last word on
    // both and its brush is the one used below. It is also called when the default drawing is off.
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
    // Fixed cells keep their plain fill, as do all cells when there is no background picture.
    if (fixed || m_background->Width() == 0 || m_background->Height() == 0)
        return;
    TileBackground(rect, state);
    // The clear brush keeps the text from covering the tiles with a solid ground. The font colour
    // is replaced here for selected and focused cells, even if OnCalcCellColors has just set one.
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
    // Changes the caller's rectangle, so OnDrawCell sees the inset area too.
    InflateRect(rect, -2, -2);
    // An ampersand in the data is shown as a character instead of underlining the next one. As no
    // vertical flag is set, the text starts at the top of the cell.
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

// The text must equal the control's CheckedValue exactly; anything else shows the unchecked
// picture. The grid keeps ownership of the bitmap returned.
TBitmap* TStringAlignGrid::CheckBitmapOf(Integer col, Integer row) const
{
    return GetCellText(col, row) == GetCellControl(col, row)->CheckedValue() ? m_checkBitmap.get()
                                                                              : m_uncheckBitmap.get();
}

// Draws the picture alone and relies on DrawCellBackground having filled the cell before.
void TStringAlignGrid::DrawCheckBoxCell(Integer col, Integer row, const TRect& rect)
{
    if (!IsCheckBoxCell(col, row))
        return;
    PaintCheckBox(Canvas(), col, row, rect);
}

// Takes the canvas as a parameter because the in-place editor paints the same box on its own
// canvas; sharing the arithmetic keeps both alike.
void TStringAlignGrid::PaintCheckBox(TCanvas* canvas, Integer col, Integer row, const TRect& rect) const
{
    const TBitmap* bitmap = CheckBitmapOf(col, row);
    const Integer width = bitmap->Width();
    const Integer height = bitmap->Height();
    // The box sits at the left of its picture, the rest being room for the tick, so centring alone
    // would leave it too far left; the 2 makes up for most of that. With a 19 x 14 picture in a 60
    // x 20 cell, left is 20 + 2 = 22 and top is 3 + 1 = 4.
    const Integer left = rect.Left + (rect.Width() - width) / 2 + 2;
    const Integer top = rect.Top + (rect.Height() - height) / 2 + 1;
    canvas->Brush()->Assign(GetCellDrawBrush(col, row));
    canvas->Brush()->SetStyle(bsClear);
    canvas->BrushCopy(Rect(left, top, left + width, top + height), bitmap, Rect(0, 0, width, height),
                      bitmap->TransparentColor());
}

// DrawCellBackground passes the canvas's own font and brush, so what a handler sets on them
// applies directly to the fill and the text.
void TStringAlignGrid::DoCalcCellColors(Integer col, Integer row, const TRect& rect, TGridDrawState state, TFont* font,
                                        TBrush* brush)
{
    if (OnCalcCellColors)
        OnCalcCellColors(this, col, row, rect, state, font, brush);
}

void TStringAlignGrid::Paint()
{
    // The inherited call comes first; the lines, the tiles and the focus frame below are laid over
    // its result.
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
    // Adds up the fixed columns and those from LeftCol on, leaving out the columns scrolled away,
    // with one pixel for each line. One fixed column of 20 and three of 64 give 21 + 195 = 216, so
    // a client width of 300 is tiled from 217 on.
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
    // The right strip ends at the bottom of the rows and the lower one spans the full width, so
    // the corner is tiled once. The empty state keeps the picture from being inverted.
    if (width < ClientWidth())
        TileBackground(Rect(width + 1, 0, ClientWidth(), height), {});
    if (height < ClientHeight())
        TileBackground(Rect(0, height, ClientWidth(), ClientHeight()), {});
}

// Adjusts the focus frame of the current cell when it holds a button, a list or a check box; other
// cells are left alone. It must run last in Paint, since the frame is made by inverting pixels and
// later drawing would spoil it.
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
        // Drawing the same focus frame twice removes it. Where the cell already has one, the first
        // call takes it away and the second puts back a frame that stops short of the button.
        Canvas()->DrawFocusRect(current);
        Canvas()->DrawFocusRect(Rect(current.Left, current.Top, current.Right - 16, current.Bottom));
        break;
    case ck_checkbox: Canvas()->DrawFocusRect(current); break;
    default: break;
    }
}

// Tiles are counted from the corner of the client area, not of rect, so the pattern runs on
// without a seam from cell to cell. A selected cell gets the picture in inverted colours.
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
    // The <= includes the partly visible last tile: a width of 120 with tiles of 50 needs i = 0 to
    // 2.
    for (Integer i = 0; i <= ClientWidth() / width; ++i) {
        for (Integer j = 0; j <= ClientHeight() / height; ++j) {
            const TRect tile = Rect(i * width, j * height, (i + 1) * width, (j + 1) * height);
            TRect part;
            if (!IntersectRect(part, tile, rect))
                continue;
            // Moves the part into the tile's own coordinates. With tiles 50 wide and rect starting
            // at 60, tile 1 begins at 50 and copying starts at column 10 of the picture.
            TRect source = part;
            OffsetRect(source, -tile.Left, -tile.Top);
            canvas->CopyRect(part, m_background->Canvas(), source);
        }
    }
    // The canvas is shared with the rest of the drawing, so an inverting mode left on it would
    // affect later copies.
    canvas->SetCopyMode(saved);
}

// ---- cell hints ---------------------------------------------------------------------------------------------

bool TStringAlignGrid::ShowCellHint(TMessage& message)
{
    auto* info = reinterpret_cast<THintInfo*>(message.LParam);
    // False tells the caller that the message was not dealt with here; message and hint data are
    // then untouched.
    if (!info || info->HintControl != this || !ShowCellHints)
        return false;
    const TGridCoord cell = MouseCoord(info->CursorPos.X, info->CursorPos.Y);
    // Remembered so that MouseMove can tell when the pointer leaves this cell.
    m_hintCellPos = cell;
    const TRect rect = CellRect(cell.X, cell.Y);
    info->HintPos = ClientToScreen(Point(rect.Left, rect.Top));
    AnsiString hint = GetHintCell(cell.X, cell.Y);
    bool canShow = true;
    if (OnShowHintCell)
        OnShowHintCell(this, cell.X, cell.Y, hint, canShow, *info);
    // Filled in after the event, so the value that hint has by then is the one shown. A Result of
    // 0 lets the hint appear and 1 suppresses it.
    info->HintStr = hint;
    message.Result = canShow ? 0 : 1;
    return true;
}

void TStringAlignGrid::MouseMove(TShiftState shift, Integer x, Integer y)
{
    // A position of -1, -1 means that no cell hint is being followed. Leaving the remembered cell
    // cancels the hint, so that the next cell can show its own.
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
    // The edit position can lie outside the grid, for instance after rows were removed; the cell
    // is then not asked for its kind and the inherited painting does the work.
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
    // The button is painted first and then cut out of the clipping region, so the inherited text
    // painting cannot cover it. The other way round, the button itself would be clipped away.
    if (m_buttonStyle != 0) {
        TRect button = ButtonRect();
        painter.Paint(dc, this, false, [&] { PaintButton(painter.Canvas(), button); });
        ExcludeClipRect(dc, button.Left, button.Top, button.Right, button.Bottom);
    }
    TInplaceEdit::PaintWindow(dc);
}

// Style 2 is the drop-down arrow, greyed while there is no active list; other styles get a push
// button with three dots.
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
    // The limits 16 and 2 make this 2 at every height. In a button 16 wide the dots then start 3,
    // 7 and 11 pixels from its left, as in DrawEditButton, and one pixel further right while
    // pressed.
    const Integer side = std::max<Integer>(2, std::min<Integer>(Height(), 16) / 8);
    const Integer centre = button.Left + button.Width() / 2 + (m_pressed ? 1 : 0);
    const Integer top = (Height() - side) / 2;
    canvas->Brush()->SetColor(clBlack);
    for (const Integer x : {centre - side / 2 - side - 2, centre - side / 2, centre - side / 2 + side + 2})
        canvas->FillRect(Rect(x, top, x + side, top + side));
}
