#include "platform/graphics/Canvas.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoBackend.h"
#include "platform/graphics/GdiObjects.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/rtl/SysUtils.h"

#include <atomic>

TCanvas::TCanvas()
    : m_font(std::make_unique<TFont>()), m_brush(std::make_unique<TBrush>()), m_pen(std::make_unique<TPen>())
{
    m_font->OnChange = Method(this, &TCanvas::FontChanged);
    m_brush->OnChange = Method(this, &TCanvas::BrushChanged);
    m_pen->OnChange = Method(this, &TCanvas::PenChanged);
}

TCanvas::TCanvas(std::unique_ptr<TCanvasBackend> backend) : TCanvas()
{
    SetBackend(std::move(backend));
}

TCanvas::~TCanvas()
{
    Detach();
}

TDeviceContext* TCanvas::CurrentContext() const
{
    if (m_ownContext && m_ownContext->Handle() == m_handle)
        return m_ownContext.get();
    return m_handle ? FindDeviceContext(m_handle) : nullptr;
}

void TCanvas::Detach()
{
    if (TDeviceContext* context = CurrentContext(); context && context->Owner() == this)
        context->SetOwner(nullptr);
    m_handle = 0;
    m_fontValid = m_penValid = m_brushValid = false;
}

void TCanvas::SetBackend(std::unique_ptr<TCanvasBackend> backend)
{
    Detach();
    m_ownContext.reset();
    if (!backend)
        return;
    m_ownContext = std::make_unique<TDeviceContext>(std::move(backend), this);
    m_handle = m_ownContext->Handle();
}

void TCanvas::SetHandle(HDC dc)
{
    if (dc == m_handle)
        return;
    Detach();
    if (FindDeviceContext(dc))
        m_handle = dc;
}

TCanvasBackend* TCanvas::Backend() const
{
    TDeviceContext* context = CurrentContext();
    return context ? &context->Backend() : nullptr;
}

void TCanvas::CreateHandle()
{
    if (m_ownContext)
        SetHandle(m_ownContext->Handle());
}

TDeviceContext& TCanvas::RequiredState(bool font, bool pen, bool brush)
{
    TDeviceContext* context = CurrentContext();
    if (!context) {
        CreateHandle();
        context = CurrentContext();
        if (!context)
            throw EInvalidOperation("Canvas does not allow drawing");
    }
    if (context->Owner() != this) {
        // Another canvas drew here since: what this one had selected is gone, and so is that one's.
        if (TCanvas* previous = context->Owner())
            previous->m_fontValid = previous->m_penValid = previous->m_brushValid = false;
        context->SetOwner(this);
        m_fontValid = m_penValid = m_brushValid = false;
    }
    if (font && !m_fontValid)
        RealizeOwn(kOwnFontHandle);
    if (pen && !m_penValid)
        RealizeOwn(kOwnPenHandle);
    if (brush && !m_brushValid)
        RealizeOwn(kOwnBrushHandle);
    return *context;
}

void TCanvas::RealizeOwn(HGDIOBJ which)
{
    TDeviceContext* context = CurrentContext();
    if (!context)
        return;
    if (which == kOwnFontHandle) {
        context->SelectOwnFont(FontSpecOf(*m_font), m_font->Color());
        m_fontValid = true;
    } else if (which == kOwnPenHandle) {
        context->SelectOwnPen(PenSpecOf(*m_pen));
        m_penValid = true;
    } else if (which == kOwnBrushHandle) {
        context->SelectOwnBrush(BrushSpecOf(*m_brush));
        m_brushValid = true;
    }
}

void TCanvas::FontChanged(TObject*)
{
    m_fontValid = false;
}

void TCanvas::PenChanged(TObject*)
{
    m_penValid = false;
}

void TCanvas::BrushChanged(TObject*)
{
    m_brushValid = false;
}

void TCanvas::Refresh()
{
    m_fontValid = m_penValid = m_brushValid = false;
}

HDC TCanvas::Handle()
{
    return RequiredState(true, true, true).Handle();
}

TDeviceContext& TCanvas::Context()
{
    return RequiredState(false, false, false);
}

void TCanvas::Changing()
{
    OnChanging(this);
}

void TCanvas::Changed()
{
    OnChange(this);
}

TPoint TCanvas::PenPos()
{
    TDeviceContext& dc = RequiredState(false, false, false);
    return dc.Position();
}

TRect TCanvas::ClipRect()
{
    TDeviceContext& dc = RequiredState(false, false, false);
    return dc.ClipBox();
}

TColor TCanvas::Pixels(Integer x, Integer y)
{
    TDeviceContext& dc = RequiredState(false, false, false);
    return static_cast<TColor>(dc.GetPixel(Point(x, y)));
}

void TCanvas::SetPixels(Integer x, Integer y, TColor color)
{
    Changing();
    TDeviceContext& dc = RequiredState(false, true, false);
    dc.SetPixel(Point(x, y), ColorToRGB(color));
    Changed();
}

void TCanvas::MoveTo(Integer x, Integer y)
{
    TDeviceContext& dc = RequiredState(false, false, false);
    dc.MoveTo(Point(x, y));
}

void TCanvas::LineTo(Integer x, Integer y)
{
    Changing();
    TDeviceContext& dc = RequiredState(false, true, true);
    dc.LineTo(Point(x, y));
    Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& points)
{
    Changing();
    TDeviceContext& dc = RequiredState(false, true, true);
    dc.Polyline(points);
    Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& points)
{
    Changing();
    TDeviceContext& dc = RequiredState(false, true, true);
    dc.Polygon(points);
    Changed();
}

void TCanvas::Rectangle(const TRect& rect)
{
    Changing();
    TDeviceContext& dc = RequiredState(false, true, true);
    dc.Rectangle(rect);
    Changed();
}

void TCanvas::Ellipse(const TRect& rect)
{
    Changing();
    TDeviceContext& dc = RequiredState(false, true, true);
    dc.Ellipse(rect);
    Changed();
}

void TCanvas::FillRect(const TRect& rect)
{
    Changing();
    TDeviceContext& dc = RequiredState(false, false, true);
    dc.FillRect(rect, dc.State().Brush);
    Changed();
}

void TCanvas::FrameRect(const TRect& rect)
{
    Changing();
    TDeviceContext& dc = RequiredState(false, false, true);
    dc.FrameRect(rect, dc.State().Brush);
    Changed();
}

void TCanvas::DrawFocusRect(const TRect& rect)
{
    Changing();
    TDeviceContext& dc = RequiredState(false, false, true);
    dc.FocusRect(rect);
    Changed();
}

void TCanvas::TextOut(Integer x, Integer y, const AnsiString& text)
{
    Changing();
    TDeviceContext& dc = RequiredState(true, false, true);
    dc.ExtTextOut(Point(x, y), static_cast<Cardinal>(m_textFlags), nullptr, text);
    dc.MoveTo(Point(x + dc.TextExtent(text).cx, y));
    Changed();
}

void TCanvas::TextRect(const TRect& rect, Integer x, Integer y, const AnsiString& text)
{
    Changing();
    TDeviceContext& dc = RequiredState(true, false, true);
    Cardinal options = ETO_CLIPPED | static_cast<Cardinal>(m_textFlags);
    if (m_brush->Style() != bsClear)
        options |= ETO_OPAQUE;
    dc.ExtTextOut(Point(x, y), options, &rect, text);
    Changed();
}

TSize TCanvas::TextExtent(const AnsiString& text)
{
    TDeviceContext& dc = RequiredState(true, false, false);
    return dc.TextExtent(text);
}

Integer TCanvas::DrawText(const AnsiString& text, TRect& rect, Cardinal format)
{
    Changing();
    TDeviceContext& dc = RequiredState(true, false, true);
    const Integer height = dc.DrawText(text, rect, format);
    Changed();
    return height;
}

bool TCanvas::DrawFrameControl(TRect& rect, Cardinal type, Cardinal state)
{
    Changing();
    TDeviceContext& dc = RequiredState(false, false, false);
    dc.DrawFrameControl(rect, type, state);
    Changed();
    return true;
}

bool TCanvas::DrawEdge(TRect& rect, Cardinal edge, Cardinal flags)
{
    Changing();
    TDeviceContext& dc = RequiredState(false, false, false);
    dc.DrawEdge(rect, edge, flags);
    Changed();
    return true;
}

void TCanvas::DrawGraphic(const TRect& rect, const TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    Changing();
    TDeviceContext& dc = RequiredState(false, false, false);
    dc.SetBkColor(ColorToRGB(m_brush->Color()));
    dc.SetTextColor(ColorToRGB(m_font->Color()));
    graphic->Draw(this, rect);
    Changed();
}

void TCanvas::Draw(Integer x, Integer y, const TGraphic* graphic)
{
    if (!graphic)
        return;
    DrawGraphic(Bounds(x, y, graphic->Width(), graphic->Height()), graphic);
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic* graphic)
{
    DrawGraphic(rect, graphic);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect)
{
    if (!source)
        return;
    Changing();
    TDeviceContext& dc = RequiredState(true, false, true);
    dc.StretchBlt(dest, source->RequiredState(false, false, true), sourceRect, static_cast<Cardinal>(m_copyMode));
    Changed();
}

void TCanvas::BrushCopy(const TRect& dest, const TBitmap* bitmap, const TRect& source, TColor color)
{
    if (!bitmap)
        return;
    Changing();
    TDeviceContext& dc = RequiredState(false, false, true);
    TBlit blit;
    blit.Dest = dest;
    blit.Source = source;
    blit.Pixels = &bitmap->Image();
    blit.SourceBkColor = kWhite;
    blit.Key = TKeyMode::Brush;
    blit.KeyColor = ColorToRGB(color) & 0xFFFFFF;
    blit.SourceName = bitmap->ResourceName();
    dc.Transfer(blit);
    Changed();
}

namespace {

std::atomic<TTextMetrics> g_textMetrics{TTextMetrics::Fixed};

} // namespace

void SetTextMetrics(TTextMetrics metrics)
{
    g_textMetrics = metrics;
}

TTextMetrics TextMetrics()
{
    return g_textMetrics;
}

TCanvas& MeasuringCanvas()
{
    // Cairo's fonts belong to the thread that made them, so each thread keeps its own canvas.
    thread_local std::unique_ptr<TCanvas> canvas;
    thread_local TTextMetrics made = TTextMetrics::Fixed;
    const TTextMetrics metrics = g_textMetrics;
    if (!canvas || made != metrics) {
        std::unique_ptr<TCanvasBackend> backend;
        if (metrics == TTextMetrics::DrawingFonts)
            backend = std::make_unique<TCairoBackend>(TSize{1, 1});
        else
            backend = std::make_unique<TRecordingBackend>();
        canvas = std::make_unique<TCanvas>(std::move(backend));
        made = metrics;
    }
    return *canvas;
}
