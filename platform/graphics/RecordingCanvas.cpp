#include "platform/graphics/RecordingCanvas.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

TRect PointBounds(const std::vector<TPoint>& points, Integer penWidth)
{
    if (points.empty())
        return {};
    TRect r{points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (const TPoint& p : points) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    const Integer half = std::max(1, penWidth) / 2;
    return Rect(r.Left - half, r.Top - half, r.Right + half + 1, r.Bottom + half + 1);
}

// Whether something within bounds changes pixels of the one-pixel frame of rect.
bool TouchesFrame(const TRect& bounds, const TRect& rect)
{
    TRect common;
    if (!IntersectRect(common, bounds, rect))
        return false;
    const TRect inside = Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
    const bool withinInside = common.Left >= inside.Left && common.Top >= inside.Top && common.Right <= inside.Right &&
                              common.Bottom <= inside.Bottom;
    return !withinInside;
}

} // namespace

TRect TDrawOp::Bounds() const
{
    switch (Kind) {
    case dkPolyline:
    case dkPolygon:
        return PointBounds(Points, State.Pen.Width);
    case dkPixel:
        return ::Bounds(Points.empty() ? 0 : Points[0].X, Points.empty() ? 0 : Points[0].Y, 1, 1);
    case dkText: {
        const TSize extent = SimpleTextExtent(State.Font, Run.Text);
        TRect r = ::Bounds(Run.Origin.X, Run.Origin.Y, extent.cx, extent.cy);
        if (Options & ETO_CLIPPED)
            IntersectRect(r, r, Rect);
        if (Options & ETO_OPAQUE)
            UnionRect(r, r, Rect);
        return r;
    }
    default:
        return Rect;
    }
}

TDrawOp& TRecordingBackend::Add(TDrawOpKind kind, const TDrawState& state)
{
    TDrawOp& op = m_ops.emplace_back();
    op.Kind = kind;
    op.State = state;
    return op;
}

void TRecordingBackend::Polyline(const TDrawState& state, const std::vector<TPoint>& points)
{
    Add(dkPolyline, state).Points = points;
}

void TRecordingBackend::Polygon(const TDrawState& state, const std::vector<TPoint>& points)
{
    Add(dkPolygon, state).Points = points;
}

void TRecordingBackend::Rectangle(const TDrawState& state, const TRect& rect)
{
    Add(dkRectangle, state).Rect = rect;
}

void TRecordingBackend::Ellipse(const TDrawState& state, const TRect& rect)
{
    Add(dkEllipse, state).Rect = rect;
}

void TRecordingBackend::FillRect(const TDrawState& state, const TRect& rect, const TBrushSpec& brush)
{
    TDrawOp& op = Add(dkFillRect, state);
    op.Rect = rect;
    op.Brush = brush;
}

void TRecordingBackend::FrameRect(const TDrawState& state, const TRect& rect, const TBrushSpec& brush)
{
    TDrawOp& op = Add(dkFrameRect, state);
    op.Rect = rect;
    op.Brush = brush;
}

void TRecordingBackend::InvertRect(const TDrawState& state, const TRect& rect)
{
    Add(dkInvertRect, state).Rect = rect;
}

void TRecordingBackend::FocusRect(const TDrawState& state, const TRect& rect)
{
    for (size_t k = m_ops.size(); k-- > 0;) {
        const TDrawOp& earlier = m_ops[k];
        if (earlier.Kind == dkFocusRect && earlier.Rect == rect) {
            m_ops.erase(m_ops.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
        if (TouchesFrame(earlier.Bounds(), rect))
            break;
    }
    Add(dkFocusRect, state).Rect = rect;
}

void TRecordingBackend::TextOut(const TDrawState& state, const TTextOutput& text)
{
    TDrawOp& op = Add(dkText, state);
    op.Run = text.Run;
    op.Options = text.Options;
    op.Rect = text.Rect;
}

void TRecordingBackend::SetPixel(const TDrawState& state, TPoint point, Cardinal rgb)
{
    TDrawOp& op = Add(dkPixel, state);
    op.Points = {point};
    op.Color = rgb;
}

Cardinal TRecordingBackend::GetPixel(TPoint point) const
{
    for (auto op = m_ops.rbegin(); op != m_ops.rend(); ++op)
        if (op->Kind == dkPixel && op->Points.front() == point)
            return op->Color;
    return CLR_INVALID;
}

void TRecordingBackend::Blit(const TDrawState& state, const TBlit& blit)
{
    TDrawOp& op = Add(dkBlit, state);
    op.Rect = blit.Dest;
    op.Source = blit.Source;
    op.Rop = blit.Rop;
    op.Key = blit.Key;
    op.KeyColor = blit.KeyColor;
    op.SourceBkColor = blit.SourceBkColor;
    op.ImageName = blit.SourceName;
    if (blit.Pixels)
        op.Image = std::make_shared<const TPixelBuffer>(*blit.Pixels);
    if (blit.Mask)
        op.Mask = std::make_shared<const TPixelBuffer>(*blit.Mask);
}

void TRecordingBackend::PatBlt(const TDrawState& state, const TRect& rect, Cardinal rop)
{
    TDrawOp& op = Add(dkPatBlt, state);
    op.Rect = rect;
    op.Rop = rop;
}

void TRecordingBackend::DrawEdge(const TDrawState& state, const TRect& rect, Cardinal edge, Cardinal flags)
{
    TDrawOp& op = Add(dkEdge, state);
    op.Rect = rect;
    op.Type = edge;
    op.Flags = flags;
}

void TRecordingBackend::DrawFrameControl(const TDrawState& state, const TRect& rect, Cardinal type, Cardinal flags)
{
    TDrawOp& op = Add(dkFrameControl, state);
    op.Rect = rect;
    op.Type = type;
    op.Flags = flags;
}

void ReplayOps(const std::vector<TDrawOp>& ops, TCanvasBackend& target)
{
    for (const TDrawOp& op : ops) {
        switch (op.Kind) {
        case dkPolyline:
            target.Polyline(op.State, op.Points);
            break;
        case dkPolygon:
            target.Polygon(op.State, op.Points);
            break;
        case dkRectangle:
            target.Rectangle(op.State, op.Rect);
            break;
        case dkEllipse:
            target.Ellipse(op.State, op.Rect);
            break;
        case dkFillRect:
            target.FillRect(op.State, op.Rect, op.Brush);
            break;
        case dkFrameRect:
            target.FrameRect(op.State, op.Rect, op.Brush);
            break;
        case dkInvertRect:
            target.InvertRect(op.State, op.Rect);
            break;
        case dkFocusRect:
            target.FocusRect(op.State, op.Rect);
            break;
        case dkText:
            target.TextOut(op.State, TTextOutput{op.Run, op.Options, op.Rect});
            break;
        case dkPixel:
            target.SetPixel(op.State, op.Points.front(), op.Color);
            break;
        case dkBlit: {
            TBlit blit;
            blit.Dest = op.Rect;
            blit.Source = op.Source;
            blit.Pixels = op.Image.get();
            blit.Mask = op.Mask.get();
            blit.SourceBkColor = op.SourceBkColor;
            blit.Rop = op.Rop;
            blit.Key = op.Key;
            blit.KeyColor = op.KeyColor;
            blit.SourceName = op.ImageName;
            target.Blit(op.State, blit);
            break;
        }
        case dkPatBlt:
            target.PatBlt(op.State, op.Rect, op.Rop);
            break;
        case dkEdge:
            target.DrawEdge(op.State, op.Rect, op.Type, op.Flags);
            break;
        case dkFrameControl:
            target.DrawFrameControl(op.State, op.Rect, op.Type, op.Flags);
            break;
        }
    }
}

TRecordingCanvas::TRecordingCanvas(TSize size) : TCanvas(std::make_unique<TRecordingBackend>(size))
{
}

TRecordingBackend& TRecordingCanvas::Recording() const
{
    auto* recording = dynamic_cast<TRecordingBackend*>(Backend());
    if (!recording)
        throw EInvalidOperation("The canvas no longer records");
    return *recording;
}

std::vector<TDrawOp> TRecordingCanvas::OpsOf(TDrawOpKind kind) const
{
    std::vector<TDrawOp> found;
    for (const TDrawOp& op : Ops())
        if (op.Kind == kind)
            found.push_back(op);
    return found;
}

std::vector<AnsiString> TRecordingCanvas::Texts() const
{
    std::vector<AnsiString> texts;
    for (const TDrawOp& op : Ops())
        if (op.Kind == dkText)
            texts.push_back(op.Run.Text);
    return texts;
}
