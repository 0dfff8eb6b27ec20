#include "platform/ui/FormSnapshot.h"

#include "platform/graphics/PngSnapshot.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include <algorithm>

namespace {

TRect Intersection(const TRect& a, const TRect& b)
{
    TRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom));
    if (r.Right < r.Left)
        r.Right = r.Left;
    if (r.Bottom < r.Top)
        r.Bottom = r.Top;
    return r;
}

// The close box at the right of the caption bar: a raised button face with a cross.
void PaintCloseBox(TCanvas& canvas, const TRect& caption)
{
    const Integer side = caption.Height() - 4;
    if (side < 6)
        return;
    TRect box = Bounds(caption.Right - side - 2, caption.Top + 2, side + 2, side);
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(box);
    TRect edge = box;
    canvas.DrawEdge(edge, EDGE_RAISED, BF_RECT);
    canvas.Pen()->SetColor(clBtnText);
    const Integer inset = side / 4 + 1;
    const TRect cross(box.Left + inset + 1, box.Top + inset, box.Right - inset - 1, box.Bottom - inset);
    for (Integer shift = 0; shift < 2; ++shift) {
        canvas.MoveTo(cross.Left + shift, cross.Top);
        canvas.LineTo(cross.Right + shift, cross.Bottom);
        canvas.MoveTo(cross.Right - 1 + shift, cross.Top);
        canvas.LineTo(cross.Left - 1 + shift, cross.Bottom);
    }
}

void PaintCaptionBar(TCanvas& canvas, const TCustomForm& form, const TRect& caption)
{
    canvas.Brush()->SetColor(clActiveCaption);
    canvas.FillRect(caption);
    canvas.SetFont(form.Font());
    canvas.Font()->SetColor(clCaptionText);
    canvas.Font()->SetStyle(TFontStyles{fsBold});
    canvas.Brush()->SetStyle(bsClear);
    const Integer y = caption.Top + (caption.Height() - canvas.TextHeight(form.Caption())) / 2;
    canvas.TextRect(TRect(caption.Left + 4, caption.Top, caption.Right - caption.Height(), caption.Bottom),
                    caption.Left + 4, y, form.Caption());
    canvas.Brush()->SetStyle(bsSolid);
    if (form.BorderIcons().Contains(biSystemMenu))
        PaintCloseBox(canvas, caption);
}

// The frame a desktop draws around a top-level form: border, caption bar and menu bar.
void PaintFrame(TCanvas& canvas, const TCustomForm& form)
{
    const TRect insets = form.BorderInsets();
    const TRect window(0, 0, form.Width(), form.Height());
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(window);
    const Integer frame = insets.Left;
    if (frame >= 2) {
        TRect edge = window;
        canvas.DrawEdge(edge, EDGE_RAISED, BF_RECT);
    }
    const Integer menuHeight = form.Menu() ? GetSystemMetrics(SM_CYMENU) : 0;
    const Integer captionHeight = insets.Top - frame - menuHeight;
    if (captionHeight > 1)
        PaintCaptionBar(canvas, form, TRect(frame, frame, form.Width() - frame, frame + captionHeight - 1));
    if (menuHeight > 0)
        PaintMenuBar(canvas, *form.Menu(), form.Font(),
                     TRect(frame, insets.Top - menuHeight, form.Width() - frame, insets.Top));
    canvas.Refresh();
}

// Paints the scroll bars of a control whose window lies at bounds (device pixels), clipped to clip.
void PaintNonClientArea(HDC dc, TWinControl& control, const TRect& bounds, const TRect& clip)
{
    if (!control.ScrollBarShown(true) && !control.ScrollBarShown(false))
        return;
    if (clip.Width() <= 0 || clip.Height() <= 0)
        return;
    const Integer saved = SaveDC(dc);
    SetViewportOrgEx(dc, bounds.Left, bounds.Top, nullptr);
    IntersectClipRect(dc, clip.Left - bounds.Left, clip.Top - bounds.Top, clip.Right - bounds.Left,
                      clip.Bottom - bounds.Top);
    try {
        control.Perform(WM_NCPAINT, dc, 0);
    } catch (...) {
        RestoreDC(dc, saved);
        throw;
    }
    RestoreDC(dc, saved);
}

// Paints a windowed control and then its windowed children on dc, as the window system would paint each
// window: its client area at origin (device pixels), clipped to clip and erased with the control's colour.
void PaintWindowTree(HDC dc, TWinControl& control, TPoint origin, const TRect& clip)
{
    const TRect client = control.ClientRect();
    const TRect area = Intersection(clip, Bounds(origin.X, origin.Y, client.Width(), client.Height()));
    if (area.Width() <= 0 || area.Height() <= 0)
        return;
    const Integer saved = SaveDC(dc);
    SetViewportOrgEx(dc, origin.X, origin.Y, nullptr);
    IntersectClipRect(dc, area.Left - origin.X, area.Top - origin.Y, area.Right - origin.X, area.Bottom - origin.Y);
    HBRUSH brush = CreateSolidBrush(ColorToRGB(control.Color()));
    FillRect(dc, client, brush);
    DeleteObject(brush);
    try {
        control.Perform(WM_PAINT, dc, 0);
    } catch (...) {
        RestoreDC(dc, saved);
        throw;
    }
    RestoreDC(dc, saved);
    for (Integer i = 0; i < control.ControlCount(); ++i) {
        auto* child = dynamic_cast<TWinControl*>(control.Controls(i));
        if (!child || !child->Visible())
            continue;
        const TRect insets = child->BorderInsets();
        const TRect bounds = Bounds(origin.X + child->Left(), origin.Y + child->Top(), child->Width(), child->Height());
        PaintWindowTree(dc, *child, {bounds.Left + insets.Left, bounds.Top + insets.Top}, Intersection(area, bounds));
        PaintNonClientArea(dc, *child, bounds, Intersection(area, bounds));
    }
}

} // namespace

TPixelBuffer RenderForm(TCustomForm* form)
{
    if (!form)
        throw EInvalidOperation("No form to render");
    const TSize size{std::max<Integer>(form->Width(), 1), std::max<Integer>(form->Height(), 1)};
    return RenderCanvas(size, [form, size](TCanvas& canvas) {
        PaintFrame(canvas, *form);
        const TRect insets = form->BorderInsets();
        PaintWindowTree(canvas.Handle(), *form, {insets.Left, insets.Top},
                        TRect(insets.Left, insets.Top, size.cx - insets.Right, size.cy - insets.Bottom));
    });
}

void SaveFormToPng(TCustomForm* form, const AnsiString& fileName)
{
    SavePng(RenderForm(form), fileName);
}
