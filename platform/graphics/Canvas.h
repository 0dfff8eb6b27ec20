// TCanvas: the class library's drawing surface with its pen, brush and font, drawing on a backend (recording,
// in-memory bitmap, or pixels on screen). It keeps the class library's habits that drawing code relies on:
//   - pen, brush and font are selected into the device context lazily, when a call needs them: the font sets
//     the text colour; a solid brush sets an opaque background of its colour, any other brush (bsClear) a
//     transparent background. SetBkMode, SetTextColor and friends on Handle() hold until the object they
//     belong to changes and is selected again;
//   - Handle() selects all three first, as the class library does before handing the context out;
//   - Draw and StretchDraw set the background colour from the brush and the text colour from the font, so a
//     monochrome bitmap draws its black pixels in the font colour and its white ones in the brush colour;
//   - DrawFocusRect inverts, so drawing it twice on the same rectangle leaves nothing.
// Text positions and sizes come from the backend's metrics (FontMetrics.h for the recording and bitmap
// backends); DrawText's layout rules are in TextLayout.h.
#pragma once

#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Types.h"
#include "platform/graphics/WinGDI.h"

#include <memory>
#include <vector>

class TGraphic;
class TBitmap;

// Copy modes: the raster operations of CopyRect and of drawing bitmaps.
using TCopyMode = Integer;
constexpr TCopyMode cmBlackness = BLACKNESS;
constexpr TCopyMode cmDstInvert = DSTINVERT;
constexpr TCopyMode cmMergeCopy = MERGECOPY;
constexpr TCopyMode cmMergePaint = MERGEPAINT;
constexpr TCopyMode cmNotSrcCopy = NOTSRCCOPY;
constexpr TCopyMode cmNotSrcErase = NOTSRCERASE;
constexpr TCopyMode cmPatCopy = PATCOPY;
constexpr TCopyMode cmPatInvert = PATINVERT;
constexpr TCopyMode cmPatPaint = PATPAINT;
constexpr TCopyMode cmSrcAnd = SRCAND;
constexpr TCopyMode cmSrcCopy = SRCCOPY;
constexpr TCopyMode cmSrcErase = SRCERASE;
constexpr TCopyMode cmSrcInvert = SRCINVERT;
constexpr TCopyMode cmSrcPaint = SRCPAINT;
constexpr TCopyMode cmWhiteness = WHITENESS;

class TCanvas : public TPersistent {
    DECLARE_CLASS(TCanvas, TPersistent)
public:
    // Without a surface: drawing raises EInvalidOperation unless a descendant's CreateHandle provides one.
    TCanvas();
    explicit TCanvas(std::unique_ptr<TCanvasBackend> backend);
    ~TCanvas() override;

    // The canvas's own surface: a device context it owns (a new handle, fresh state); nullptr drops it.
    void SetBackend(std::unique_ptr<TCanvasBackend> backend);
    TCanvasBackend* Backend() const;
    bool HandleAllocated() const { return CurrentContext() != nullptr; }
    // The device context drawn on, its pen, brush and font selected first.
    HDC Handle();
    // Draws on another device context (a window's while it paints); 0 lets go of it. The canvas selects its own
    // pen, brush and font into it again. A handle that no longer exists leaves the canvas without one.
    void SetHandle(HDC dc);
    // The device context without selecting anything (for graphics classes drawing themselves).
    TDeviceContext& Context();
    // Deselects pen, brush and font, so the next drawing selects them again.
    void Refresh();

    TFont* Font() const { return m_font.get(); }
    void SetFont(const TFont* font) { m_font->Assign(font); }
    TBrush* Brush() const { return m_brush.get(); }
    void SetBrush(const TBrush* brush) { m_brush->Assign(brush); }
    TPen* Pen() const { return m_pen.get(); }
    void SetPen(const TPen* pen) { m_pen->Assign(pen); }
    TPoint PenPos();
    void SetPenPos(TPoint position) { MoveTo(position.X, position.Y); }
    TCopyMode CopyMode() const { return m_copyMode; }
    void SetCopyMode(TCopyMode mode) { m_copyMode = mode; }
    // ETO_* options of TextOut and TextRect.
    Integer TextFlags() const { return m_textFlags; }
    void SetTextFlags(Integer flags) { m_textFlags = flags; }
    TRect ClipRect();
    TColor Pixels(Integer x, Integer y);
    void SetPixels(Integer x, Integer y, TColor color);

    void MoveTo(Integer x, Integer y);
    void LineTo(Integer x, Integer y);
    void Polyline(const std::vector<TPoint>& points);
    void Polygon(const std::vector<TPoint>& points);
    void Rectangle(Integer x1, Integer y1, Integer x2, Integer y2) { Rectangle(Rect(x1, y1, x2, y2)); }
    void Rectangle(const TRect& rect);
    void Ellipse(Integer x1, Integer y1, Integer x2, Integer y2) { Ellipse(Rect(x1, y1, x2, y2)); }
    void Ellipse(const TRect& rect);
    void FillRect(const TRect& rect);
    void FrameRect(const TRect& rect);
    void DrawFocusRect(const TRect& rect);

    // Moves the pen position to the text's end.
    void TextOut(Integer x, Integer y, const AnsiString& text);
    // Clipped to rect, which is filled with the brush first unless the brush is bsClear.
    void TextRect(const TRect& rect, Integer x, Integer y, const AnsiString& text);
    TSize TextExtent(const AnsiString& text);
    Integer TextWidth(const AnsiString& text) { return TextExtent(text).cx; }
    Integer TextHeight(const AnsiString& text) { return TextExtent(text).cy; }
    Integer DrawText(const AnsiString& text, TRect& rect, Cardinal format);
    bool DrawFrameControl(TRect& rect, Cardinal type, Cardinal state);
    bool DrawEdge(TRect& rect, Cardinal edge, Cardinal flags);

    void Draw(Integer x, Integer y, const TGraphic* graphic);
    void StretchDraw(const TRect& rect, const TGraphic* graphic);
    // Copies part of another canvas with CopyMode.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);
    // Copies part of a bitmap, putting the brush where the bitmap has color; a bsClear brush leaves the
    // destination showing there.
    void BrushCopy(const TRect& dest, const TBitmap* bitmap, const TRect& source, TColor color);

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void Changing();
    virtual void Changed();
    // Called when drawing needs a device context and there is none: takes the canvas's own surface again;
    // a descendant may SetHandle or SetBackend here.
    virtual void CreateHandle();
    // The current device context with the named objects selected; raises EInvalidOperation without one.
    TDeviceContext& RequiredState(bool font, bool pen, bool brush);

private:
    friend class TDeviceContext;
    TDeviceContext* CurrentContext() const;
    void Detach();
    void RealizeOwn(HGDIOBJ which);
    void FontChanged(TObject* sender);
    void PenChanged(TObject* sender);
    void BrushChanged(TObject* sender);
    void DrawGraphic(const TRect& rect, const TGraphic* graphic);

    std::unique_ptr<TFont> m_font;
    std::unique_ptr<TBrush> m_brush;
    std::unique_ptr<TPen> m_pen;
    std::unique_ptr<TDeviceContext> m_ownContext;
    HDC m_handle = 0;
    bool m_fontValid = false;
    bool m_penValid = false;
    bool m_brushValid = false;
    TCopyMode m_copyMode = cmSrcCopy;
    Integer m_textFlags = 0;
};

// How text is measured for layout away from any drawing (auto-sized labels, MeasureText): with the fixed metrics
// of the recording backend (FontMetrics.h; the default, which tests compute with), or with the fonts the windows
// are drawn with (Cairo/Pango), as a program for people sets it before it builds a window, so that what is laid
// out is what shows, on the screen and in its pictures alike.
enum class TTextMetrics { Fixed, DrawingFonts };
void SetTextMetrics(TTextMetrics metrics);
TTextMetrics TextMetrics();
// Measures text the given way while it lives, then as before.
class TTextMetricsScope {
public:
    explicit TTextMetricsScope(TTextMetrics metrics) : m_before(TextMetrics()) { SetTextMetrics(metrics); }
    ~TTextMetricsScope() { SetTextMetrics(m_before); }
    TTextMetricsScope(const TTextMetricsScope&) = delete;
    TTextMetricsScope& operator=(const TTextMetricsScope&) = delete;

private:
    TTextMetrics m_before;
};
// A canvas without a surface of its own that measures text the way set; one per thread, kept.
TCanvas& MeasuringCanvas();
