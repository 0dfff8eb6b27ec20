#include "platform/graphics/CanvasBackend.h"

#include "platform/graphics/PixelBuffer.h"
#include "platform/graphics/WinGDI.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws with solid rectangles only, so every pixel backend shows the same 3-D pictures.
class TFramePainter {
public:
    TFramePainter(TCanvasBackend& backend, const TDrawState& state) : m_backend(backend), m_state(state) {}

    void Fill(const TRect& r, TColor color) { m_backend.FillRect(m_state, r, TBrushSpec{color, bsSolid}); }
    void HLine(Integer left, Integer right, Integer y, TColor color) { Fill(Rect(left, y, right, y + 1), color); }
    void VLine(Integer x, Integer top, Integer bottom, TColor color) { Fill(Rect(x, top, x + 1, bottom), color); }

    // One ring of a 3-D edge: top and left in topLeft, then bottom and right in bottomRight.
    void Ring(const TRect& r, TColor topLeft, TColor bottomRight, Cardinal sides)
    {
        if (sides & BF_TOP)
            HLine(r.Left, r.Right - 1, r.Top, topLeft);
        if (sides & BF_LEFT)
            VLine(r.Left, r.Top, r.Bottom - 1, topLeft);
        if (sides & BF_BOTTOM)
            HLine(r.Left, r.Right, r.Bottom - 1, bottomRight);
        if (sides & BF_RIGHT)
            VLine(r.Right - 1, r.Top, r.Bottom, bottomRight);
    }

    void Edge(TRect r, Cardinal edge, Cardinal flags);
    void PushButton(const TRect& r, Cardinal state);
    // A filled triangle pointing down (dx = 0, dy = 1), up, left or right, centred in r.
    void Arrow(const TRect& r, Integer dx, Integer dy, TColor color);
    void Check(const TRect& r, TColor color);
    // A filled circle of the diameter with its bounding square at (left, top), drawn as rows of pixels.
    void Disc(Integer left, Integer top, Integer diameter, TColor color)
    {
        const double radius = diameter / 2.0;
        for (Integer row = 0; row < diameter; ++row) {
            const double dy = row + 0.5 - radius;
            const double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
            const auto from = static_cast<Integer>(std::lround(radius - half));
            const auto to = static_cast<Integer>(std::lround(radius + half));
            if (to > from)
                HLine(left + from, left + to, top + row, color);
        }
    }

private:
    TCanvasBackend& m_backend;
    const TDrawState& m_state;
};

void TFramePainter::Edge(TRect r, Cardinal edge, Cardinal flags)
{
    const Cardinal sides = flags & BF_RECT;
    TColor outerTL = clNone, outerBR = clNone, innerTL = clNone, innerBR = clNone;
    if (flags & BF_MONO) {
        if (edge & BDR_OUTER)
            outerTL = outerBR = clWindowFrame;
        if (edge & BDR_INNER)
            innerTL = innerBR = clWindow;
    } else if (flags & BF_FLAT) {
        if (edge & BDR_OUTER)
            outerTL = outerBR = clBtnShadow;
        if (edge & BDR_INNER)
            innerTL = innerBR = clBtnFace;
    } else {
        if (edge & BDR_RAISEDOUTER) {
            outerTL = (flags & BF_SOFT) ? clBtnHighlight : cl3DLight;
            outerBR = cl3DDkShadow;
        } else if (edge & BDR_SUNKENOUTER) {
            outerTL = (flags & BF_SOFT) ? cl3DDkShadow : clBtnShadow;
            outerBR = clBtnHighlight;
        }
        if (edge & BDR_RAISEDINNER) {
            innerTL = (flags & BF_SOFT) ? cl3DLight : clBtnHighlight;
            innerBR = clBtnShadow;
        } else if (edge & BDR_SUNKENINNER) {
            innerTL = (flags & BF_SOFT) ? clBtnShadow : cl3DDkShadow;
            innerBR = cl3DLight;
        }
    }
    if (outerTL != clNone) {
        Ring(r, outerTL, outerBR, sides);
        r = Rect(r.Left + ((sides & BF_LEFT) ? 1 : 0), r.Top + ((sides & BF_TOP) ? 1 : 0),
                 r.Right - ((sides & BF_RIGHT) ? 1 : 0), r.Bottom - ((sides & BF_BOTTOM) ? 1 : 0));
    }
    if (innerTL != clNone) {
        Ring(r, innerTL, innerBR, sides);
        r = Rect(r.Left + ((sides & BF_LEFT) ? 1 : 0), r.Top + ((sides & BF_TOP) ? 1 : 0),
                 r.Right - ((sides & BF_RIGHT) ? 1 : 0), r.Bottom - ((sides & BF_BOTTOM) ? 1 : 0));
    }
    if ((flags & BF_MIDDLE) && !IsRectEmpty(r))
        Fill(r, (flags & BF_MONO) ? clWindow : clBtnFace);
}

void TFramePainter::PushButton(const TRect& r, Cardinal state)
{
    if (state & DFCS_FLAT)
        Edge(r, BDR_OUTER, BF_RECT | BF_MIDDLE | BF_FLAT);
    else if (state & (DFCS_PUSHED | DFCS_CHECKED))
        Edge(r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_SOFT);
    else
        Edge(r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
}

void TFramePainter::Arrow(const TRect& r, Integer dx, Integer dy, TColor color)
{
    const Integer size = std::max(2, (std::min(r.Width(), r.Height()) - 4) / 4);
    const Integer cx = r.Left + r.Width() / 2;
    const Integer cy = r.Top + r.Height() / 2;
    for (Integer row = 0; row <= size; ++row) {
        const Integer half = size - row;
        if (dy != 0) {
            // Widest row first for a down arrow, last for an up arrow.
            const Integer y = dy > 0 ? cy - size / 2 + row : cy + size / 2 - row;
            HLine(cx - half, cx + half + 1, y, color);
        } else {
            const Integer x = dx > 0 ? cx - size / 2 + row : cx + size / 2 - row;
            VLine(x, cy - half, cy + half + 1, color);
        }
    }
}

void TFramePainter::Check(const TRect& r, TColor color)
{
    // A tick of three-pixel strokes: down from the left third, then up to the right.
    const Integer left = r.Left + r.Width() / 4;
    const Integer bottom = r.Top + (r.Height() * 3) / 4;
    for (Integer i = 0; i < 3; ++i)
        VLine(left + i, bottom - 3 + i - 1, bottom + i - 1, color);
    for (Integer i = 0; i < 4; ++i)
        VLine(left + 3 + i, bottom + 1 - i - 3, bottom + 1 - i, color);
}

} // namespace

TFontMetrics TCanvasBackend::Metrics(const TFontSpec& font) const
{
    return SimpleFontMetrics(font);
}

Integer TCanvasBackend::TextWidth(const TFontSpec& font, std::string_view text) const
{
    return SimpleTextExtent(font, text).cx;
}

void TCanvasBackend::DrawEdge(const TDrawState& state, const TRect& rect, Cardinal edge, Cardinal flags)
{
    TFramePainter painter(*this, state);
    painter.Edge(rect, edge, flags);
}

void TCanvasBackend::DrawFrameControl(const TDrawState& state, const TRect& rect, Cardinal type, Cardinal flags)
{
    TFramePainter painter(*this, state);
    const Cardinal kind = flags & 0xFF;
    const bool inactive = (flags & DFCS_INACTIVE) != 0;
    const Integer shift = (flags & DFCS_PUSHED) ? 1 : 0;
    const TRect glyph = Rect(rect.Left + shift, rect.Top + shift, rect.Right + shift, rect.Bottom + shift);

    if (type == DFC_BUTTON && !(kind & (DFCS_BUTTONPUSH | DFCS_BUTTONRADIO))) {
        // A 13-pixel check box, vertically centred at the left.
        const Integer side = std::min({13, rect.Width(), rect.Height()});
        const Integer top = rect.Top + (rect.Height() - side) / 2;
        const TRect box = Bounds(rect.Left, top, side, side);
        painter.Edge(box, EDGE_SUNKEN, BF_RECT);
        painter.Fill(Rect(box.Left + 2, box.Top + 2, box.Right - 2, box.Bottom - 2),
                     inactive || (flags & DFCS_PUSHED) ? clBtnFace : clWindow);
        if (flags & DFCS_CHECKED)
            painter.Check(box, inactive || (kind & DFCS_BUTTON3STATE) ? clGrayText : clWindowText);
        return;
    }
    if (type == DFC_BUTTON && (kind & DFCS_BUTTONRADIO)) {
        // A round 12-pixel button: a shadowed rim, the well, and the dot when checked.
        const Integer side = std::min({12, rect.Width(), rect.Height()});
        const Integer top = rect.Top + (rect.Height() - side) / 2;
        painter.Disc(rect.Left, top, side, clBtnShadow);
        painter.Disc(rect.Left + 1, top + 1, side - 1, clBtnHighlight);
        painter.Disc(rect.Left + 1, top + 1, side - 2, clBtnShadow);
        painter.Disc(rect.Left + 2, top + 2, side - 4, inactive ? clBtnFace : clWindow);
        if (flags & DFCS_CHECKED)
            painter.Disc(rect.Left + side / 2 - 2, top + side / 2 - 2, 4, inactive ? clGrayText : clWindowText);
        return;
    }

    painter.PushButton(rect, flags);
    if (type != DFC_SCROLL)
        return;
    Integer dx = 0, dy = 1;
    if (kind == DFCS_SCROLLUP)
        dy = -1;
    else if (kind == DFCS_SCROLLLEFT || kind == DFCS_SCROLLRIGHT) {
        dy = 0;
        dx = kind == DFCS_SCROLLLEFT ? -1 : 1;
    }
    if (inactive) {
        // Etched: a highlight copy one pixel down and right under the shadow-coloured arrow.
        painter.Arrow(Rect(glyph.Left + 1, glyph.Top + 1, glyph.Right + 1, glyph.Bottom + 1), dx, dy, clBtnHighlight);
        painter.Arrow(glyph, dx, dy, clBtnShadow);
        return;
    }
    painter.Arrow(glyph, dx, dy, clBtnText);
}

bool BlitReadsSource(const TBlit& blit)
{
    return RopUsesSource(blit.Rop) || blit.Key != TKeyMode::None || blit.Mask;
}

TBlitPixel ReadBlitSource(const TBlit& blit, const TDrawState& state, bool toMono, Integer sx, Integer sy,
                          Cardinal& source)
{
    if (!blit.Pixels->Contains(sx, sy))
        return TBlitPixel::Leave;
    source = blit.Pixels->Get(sx, sy);
    if (blit.Mask && blit.Mask->Contains(sx, sy) && blit.Mask->Get(sx, sy) == kWhite)
        return TBlitPixel::Leave;
    if (blit.Key == TKeyMode::Skip && source == blit.KeyColor)
        return TBlitPixel::Leave;
    if (blit.Key == TKeyMode::Brush && source == blit.KeyColor)
        return TBlitPixel::Brush;
    const bool fromMono = blit.Pixels->Monochrome();
    if (fromMono && !toMono)
        source = source == kWhite ? state.BkColor : state.TextColor;
    else if (!fromMono && toMono)
        source = source == (blit.SourceBkColor & 0xFFFFFF) ? kWhite : kBlack;
    return TBlitPixel::Combine;
}
