#include "Scene.h"

#include <string>

namespace {

void Label(TCanvas& canvas)
{
    canvas.Brush()->SetStyle(bsClear);
    canvas.TextOut(8, 8, "检验水准维护");
}

void Edit(TCanvas& canvas)
{
    TRect r = Rect(8, 30, 160, 52);
    canvas.DrawEdge(r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    canvas.Brush()->SetColor(clWindow);
    canvas.FillRect(r);
    TRect text = Rect(r.Left + 2, r.Top, r.Right - 2, r.Bottom);
    canvas.DrawText("Y1 一般检验", text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
}

void Button(TCanvas& canvas)
{
    TRect r = Rect(170, 28, 250, 54);
    canvas.DrawFrameControl(r, DFC_BUTTON, DFCS_BUTTONPUSH);
    canvas.Brush()->SetStyle(bsClear);
    TRect caption = r;
    canvas.DrawText("确定(&O)", caption, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    canvas.Brush()->SetColor(clBtnFace);
    canvas.DrawFocusRect(Rect(r.Left + 4, r.Top + 4, r.Right - 4, r.Bottom - 4));
}

void CheckBox(TCanvas& canvas)
{
    TRect box = Rect(8, 62, 21, 75);
    canvas.DrawFrameControl(box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
    canvas.Brush()->SetStyle(bsClear);
    canvas.TextOut(26, 62, "按批量计算");
}

void Grid(TCanvas& canvas)
{
    const Integer left = 8, top = 84, rowHeight = 22;
    const Integer widths[] = {80, 80, 140};
    const char* header[] = {"起始批量", "截止批量", "计算公式"};
    const char* rows[2][3] = {{"1", "3", "N"}, {"4", "300", "SQRT(N)+1"}};

    canvas.Brush()->SetStyle(bsClear);
    canvas.TextOut(left, top, "检验水准明细");
    const Integer gridTop = top + 18;
    Integer right = left;
    for (Integer w : widths)
        right += w;
    const Integer bottom = gridTop + 3 * rowHeight;

    canvas.Brush()->SetColor(clWindow);
    canvas.FillRect(Rect(left, gridTop, right, bottom));
    Integer x = left;
    for (size_t c = 0; c < 3; ++c) {
        TRect cell = Rect(x, gridTop, x + widths[c], gridTop + rowHeight);
        canvas.DrawEdge(cell, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        canvas.Brush()->SetStyle(bsClear);
        canvas.DrawText(header[c], cell, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        for (size_t r = 0; r < 2; ++r) {
            TRect data = Rect(x + 2, gridTop + (static_cast<Integer>(r) + 1) * rowHeight, x + widths[c] - 3,
                              gridTop + (static_cast<Integer>(r) + 2) * rowHeight);
            const bool selected = r == 1 && c == 2;
            if (selected) {
                canvas.Brush()->SetColor(clHighlight);
                canvas.FillRect(Rect(x, data.Top, x + widths[c] - 1, data.Bottom - 1));
                canvas.Font()->SetColor(clHighlightText);
            }
            canvas.Brush()->SetStyle(bsClear);
            canvas.DrawText(rows[r][c], data, DT_SINGLELINE | DT_VCENTER | (c < 2 ? DT_RIGHT : DT_LEFT));
            canvas.Font()->SetColor(clWindowText);
        }
        x += widths[c];
    }
    canvas.Pen()->SetColor(clBtnShadow);
    for (Integer r = 2; r <= 3; ++r) {
        canvas.MoveTo(left, gridTop + r * rowHeight - 1);
        canvas.LineTo(right, gridTop + r * rowHeight - 1);
    }
    x = left;
    for (Integer w : widths) {
        x += w;
        canvas.MoveTo(x - 1, gridTop + rowHeight);
        canvas.LineTo(x - 1, bottom);
    }
    canvas.Brush()->SetColor(clBlack);
    canvas.FrameRect(Rect(left - 1, gridTop - 1, right + 1, bottom + 1));
}

} // namespace

void PaintScene(TCanvas& canvas)
{
    canvas.Font()->SetName("宋体");
    canvas.Font()->SetHeight(-12);
    Label(canvas);
    Edit(canvas);
    Button(canvas);
    CheckBox(canvas);
    Grid(canvas);
}
