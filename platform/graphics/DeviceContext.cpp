#include "platform/graphics/DeviceContext.h"

#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiObjects.h"

#include <map>
#include <mutex>

namespace {

struct TContextTable {
    std::mutex Lock;
    std::map<HDC, TDeviceContext*> Contexts;
};

TContextTable& Contexts()
{
    static TContextTable table;
    return table;
}

} // namespace

TDeviceContext* FindDeviceContext(HDC dc)
{
    TContextTable& table = Contexts();
    std::lock_guard guard(table.Lock);
    const auto found = table.Contexts.find(dc);
    return found == table.Contexts.end() ? nullptr : found->second;
}

TDeviceContext::TDeviceContext(std::unique_ptr<TCanvasBackend> backend, TCanvas* owner)
    : m_handle(NewHandleNumber()), m_backend(std::move(backend)), m_owner(owner), m_font(kOwnFontHandle),
      m_brush(kOwnBrushHandle), m_pen(kOwnPenHandle)
{
    TContextTable& table = Contexts();
    std::lock_guard guard(table.Lock);
    table.Contexts.emplace(m_handle, this);
}

TDeviceContext::~TDeviceContext()
{
    TContextTable& table = Contexts();
    std::lock_guard guard(table.Lock);
    table.Contexts.erase(m_handle);
}

// ---- Objects and state ----------------------------------------------------------------------------------------

HGDIOBJ TDeviceContext::SelectObject(HGDIOBJ object)
{
    if (object == kOwnFontHandle || object == kOwnBrushHandle || object == kOwnPenHandle) {
        HGDIOBJ& slot = object == kOwnFontHandle ? m_font : object == kOwnBrushHandle ? m_brush : m_pen;
        const HGDIOBJ previous = slot;
        if (m_owner)
            m_owner->RealizeOwn(object);
        slot = object;
        return previous;
    }
    const auto found = FindGdiObject(object);
    if (!found)
        return 0;
    HGDIOBJ previous = 0;
    switch (found->Kind) {
    case TGdiObject::Font:
        previous = m_font;
        m_font = object;
        m_state.Font = found->FontSpec;
        break;
    case TGdiObject::Brush:
        previous = m_brush;
        m_brush = object;
        m_state.Brush = found->BrushSpec;
        break;
    case TGdiObject::Pen:
        previous = m_pen;
        m_pen = object;
        m_state.Pen = found->PenSpec;
        break;
    }
    return previous;
}

void TDeviceContext::SelectOwnFont(const TFontSpec& font, TColor color)
{
    m_state.Font = font;
    m_state.TextColor = ColorToRGB(color);
    m_font = kOwnFontHandle;
}

void TDeviceContext::SelectOwnBrush(const TBrushSpec& brush)
{
    m_state.Brush = brush;
    const Cardinal rgb = ColorToRGB(brush.Color);
    if (brush.Style == bsSolid) {
        m_state.BkColor = rgb;
        m_state.BkMode = OPAQUE;
    } else {
        // Nothing uses the background colour in transparent mode; hatches must not match it.
        m_state.BkColor = ~rgb & 0xFFFFFF;
        m_state.BkMode = TRANSPARENT;
    }
    m_brush = kOwnBrushHandle;
}

void TDeviceContext::SelectOwnPen(const TPenSpec& pen)
{
    m_state.Pen = pen;
    m_state.Rop2 = Rop2OfPenMode(pen.Mode);
    m_pen = kOwnPenHandle;
}

Integer TDeviceContext::SetBkMode(Integer mode)
{
    const Integer previous = m_state.BkMode;
    if (mode == TRANSPARENT || mode == OPAQUE)
        m_state.BkMode = mode;
    return previous;
}

COLORREF TDeviceContext::SetBkColor(COLORREF color)
{
    const COLORREF previous = m_state.BkColor;
    m_state.BkColor = ColorToRGB(static_cast<TColor>(color)) & 0xFFFFFF;
    return previous;
}

COLORREF TDeviceContext::SetTextColor(COLORREF color)
{
    const COLORREF previous = m_state.TextColor;
    m_state.TextColor = ColorToRGB(static_cast<TColor>(color)) & 0xFFFFFF;
    return previous;
}

Integer TDeviceContext::SetRop2(Integer mode)
{
    const Integer previous = m_state.Rop2;
    if (mode >= R2_BLACK && mode <= R2_WHITE)
        m_state.Rop2 = mode;
    return previous;
}

// ---- Clipping -------------------------------------------------------------------------------------------------

TRect TDeviceContext::SurfaceRect() const
{
    const TSize size = m_backend->Size();
    return Rect(0, 0, size.cx, size.cy);
}

Integer TDeviceContext::ExcludeClip(const TRect& rect)
{
    m_state.Clip.Exclude(ToDevice(rect), SurfaceRect());
    return ClipKind();
}

Integer TDeviceContext::IntersectClip(const TRect& rect)
{
    m_state.Clip.Intersect(ToDevice(rect), SurfaceRect());
    return ClipKind();
}

Integer TDeviceContext::ResetClip()
{
    m_state.Clip.Reset();
    return ClipKind();
}

TRect TDeviceContext::ClipBox() const
{
    TRect box = m_state.Clip.Bounds(SurfaceRect());
    OffsetRect(box, -m_origin.X, -m_origin.Y);
    return box;
}

Integer TDeviceContext::Save()
{
    m_saved.push_back(TSaved{m_state, m_origin, m_position, m_font, m_brush, m_pen});
    return static_cast<Integer>(m_saved.size());
}

bool TDeviceContext::Restore(Integer saved)
{
    // A positive number restores that saved level, a negative one counts back from the latest.
    const Integer depth = static_cast<Integer>(m_saved.size());
    const Integer level = saved < 0 ? depth + saved + 1 : saved;
    if (level < 1 || level > depth)
        return false;
    const TSaved& entry = m_saved[static_cast<size_t>(level - 1)];
    m_state = entry.State;
    m_origin = entry.Origin;
    m_position = entry.Position;
    m_font = entry.Font;
    m_brush = entry.Brush;
    m_pen = entry.Pen;
    m_saved.resize(static_cast<size_t>(level - 1));
    return true;
}

// ---- Drawing --------------------------------------------------------------------------------------------------

TPoint TDeviceContext::ToDevice(TPoint point) const
{
    return Point(point.X + m_origin.X, point.Y + m_origin.Y);
}

TRect TDeviceContext::ToDevice(const TRect& rect) const
{
    TRect r = rect;
    OffsetRect(r, m_origin.X, m_origin.Y);
    return r;
}

void TDeviceContext::LineTo(TPoint point)
{
    m_backend->Polyline(m_state, {ToDevice(m_position), ToDevice(point)});
    m_position = point;
}

void TDeviceContext::Polyline(const std::vector<TPoint>& points)
{
    std::vector<TPoint> device;
    device.reserve(points.size());
    for (const TPoint& p : points)
        device.push_back(ToDevice(p));
    m_backend->Polyline(m_state, device);
}

void TDeviceContext::Polygon(const std::vector<TPoint>& points)
{
    std::vector<TPoint> device;
    device.reserve(points.size());
    for (const TPoint& p : points)
        device.push_back(ToDevice(p));
    m_backend->Polygon(m_state, device);
}

void TDeviceContext::Rectangle(const TRect& rect)
{
    m_backend->Rectangle(m_state, ToDevice(rect));
}

void TDeviceContext::Ellipse(const TRect& rect)
{
    m_backend->Ellipse(m_state, ToDevice(rect));
}

void TDeviceContext::FillRect(const TRect& rect, const TBrushSpec& brush)
{
    m_backend->FillRect(m_state, ToDevice(rect), brush);
}

void TDeviceContext::FrameRect(const TRect& rect, const TBrushSpec& brush)
{
    m_backend->FrameRect(m_state, ToDevice(rect), brush);
}

void TDeviceContext::InvertRect(const TRect& rect)
{
    m_backend->InvertRect(m_state, ToDevice(rect));
}

void TDeviceContext::FocusRect(const TRect& rect)
{
    m_backend->FocusRect(m_state, ToDevice(rect));
}

void TDeviceContext::ExtTextOut(TPoint point, Cardinal options, const TRect* rect, std::string_view text)
{
    TTextOutput output;
    output.Run = TTextRun{ToDevice(point), AnsiString(text), -1};
    if (rect)
        output.Rect = ToDevice(*rect);
    output.Options = rect ? options & (ETO_OPAQUE | ETO_CLIPPED) : 0;
    m_backend->TextOut(m_state, output);
}

Integer TDeviceContext::DrawText(std::string_view text, TRect& rect, Cardinal format)
{
    const TFontMetrics metrics = m_backend->Metrics(m_state.Font);
    TTextMeasure measure;
    measure.LineHeight = metrics.Height;
    measure.AveCharWidth = metrics.AveCharWidth;
    measure.Width = [this](std::string_view s) { return m_backend->TextWidth(m_state.Font, s); };
    const TTextLayout layout = LayoutText(text, rect, format, measure);
    // With DT_TABSTOP bits 8..15 are the tab size, not DT_CALCRECT or DT_NOCLIP.
    const Cardinal flags = (format & DT_TABSTOP) ? format & ~0xFF00u : format;
    if (flags & DT_CALCRECT) {
        rect = layout.Bounds;
        return layout.Height;
    }
    for (const TTextRun& run : layout.Runs) {
        TTextOutput output;
        output.Run = run;
        output.Run.Origin = ToDevice(run.Origin);
        output.Rect = ToDevice(rect);
        output.Options = (flags & DT_NOCLIP) ? 0 : ETO_CLIPPED;
        m_backend->TextOut(m_state, output);
    }
    return layout.Height;
}

TSize TDeviceContext::TextExtent(std::string_view text) const
{
    return TSize{m_backend->TextWidth(m_state.Font, text), m_backend->Metrics(m_state.Font).Height};
}

TEXTMETRIC TDeviceContext::TextMetrics() const
{
    const TFontMetrics metrics = m_backend->Metrics(m_state.Font);
    TEXTMETRIC tm;
    tm.tmHeight = metrics.Height;
    tm.tmAscent = metrics.Ascent;
    tm.tmDescent = metrics.Descent;
    tm.tmAveCharWidth = metrics.AveCharWidth;
    tm.tmMaxCharWidth = metrics.MaxCharWidth;
    tm.tmWeight = m_state.Font.Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    tm.tmItalic = m_state.Font.Style.Contains(fsItalic) ? 1 : 0;
    tm.tmUnderlined = m_state.Font.Style.Contains(fsUnderline) ? 1 : 0;
    tm.tmStruckOut = m_state.Font.Style.Contains(fsStrikeOut) ? 1 : 0;
    tm.tmCharSet = m_state.Font.Charset;
    return tm;
}

COLORREF TDeviceContext::SetPixel(TPoint point, COLORREF color)
{
    const Cardinal rgb = ColorToRGB(static_cast<TColor>(color)) & 0xFFFFFF;
    m_backend->SetPixel(m_state, ToDevice(point), rgb);
    return rgb;
}

COLORREF TDeviceContext::GetPixel(TPoint point) const
{
    const TPoint device = ToDevice(point);
    if (!m_state.Clip.Contains(device.X, device.Y))
        return CLR_INVALID;
    return m_backend->GetPixel(device);
}

void TDeviceContext::StretchBlt(const TRect& dest, const TDeviceContext& source, const TRect& sourceRect,
                                Cardinal rop)
{
    TBlit blit;
    blit.Dest = dest;
    blit.Source = source.ToDevice(sourceRect);
    blit.Pixels = source.Backend().Pixels();
    blit.SourceBkColor = source.State().BkColor;
    blit.Rop = rop;
    Transfer(blit);
}

void TDeviceContext::Transfer(TBlit blit)
{
    blit.Dest = ToDevice(blit.Dest);
    m_backend->Blit(m_state, blit);
}

void TDeviceContext::PatBlt(const TRect& rect, Cardinal rop)
{
    m_backend->PatBlt(m_state, ToDevice(rect), rop);
}

void TDeviceContext::DrawEdge(TRect& rect, Cardinal edge, Cardinal flags)
{
    m_backend->DrawEdge(m_state, ToDevice(rect), edge, flags);
    if (!(flags & BF_ADJUST))
        return;
    // The rectangle left inside the edges drawn.
    const Integer width = ((edge & BDR_OUTER) ? 1 : 0) + ((edge & BDR_INNER) ? 1 : 0);
    if (flags & BF_LEFT)
        rect.Left += width;
    if (flags & BF_TOP)
        rect.Top += width;
    if (flags & BF_RIGHT)
        rect.Right -= width;
    if (flags & BF_BOTTOM)
        rect.Bottom -= width;
}

void TDeviceContext::DrawFrameControl(TRect& rect, Cardinal type, Cardinal state)
{
    m_backend->DrawFrameControl(m_state, ToDevice(rect), type, state);
    if (state & DFCS_ADJUSTRECT)
        InflateRect(rect, -2, -2);
}
