// The pixel backend for people: draws on any Cairo surface (an image surface for PNG snapshots, a window's
// surface for the screen) with real fonts through Pango.
//   - Shapes cover exactly the pixels the in-memory bitmap backend covers (PixelSpans.h) and are filled
//     without anti-aliasing, so lines and frames stay sharp. Pen and brush drawing with the plain copy mode,
//     fills, inversion and focus rectangles are Cairo drawing; other raster operations (XOR pens, ternary blits
//     such as 0xE20746) read the pixels back, combine them and write them again.
//   - Text is GB (ANSI code page) text, converted to UTF-8 here; faces are mapped by TFontMap; a negative font
//     height is the character (em) height in pixels, a positive one the cell height. Every line of a font has the
//     same ascent, so texts of different scripts share their baseline.
// The surface's own pixels are the record: GetPixel and Pixels() read them back. A backend is used on the thread
// that made it (its fonts come from that thread's Pango font map).
#pragma once

#include "platform/graphics/CanvasBackend.h"
#include "platform/graphics/PixelBuffer.h"
#include "platform/graphics/PixelSpans.h"

#include <memory>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

class TCairoFonts;
struct TPixelInk;

class TCairoBackend : public TCanvasBackend {
public:
    // Draws on surface (referenced while the backend lives); size is its size in device pixels.
    TCairoBackend(cairo_surface_t* surface, TSize size);
    // A new 24-bit image surface of the size, filled with the colour ($00BBGGRR).
    explicit TCairoBackend(TSize size, Cardinal fill = kWhite);
    ~TCairoBackend() override;
    TCairoBackend(const TCairoBackend&) = delete;
    TCairoBackend& operator=(const TCairoBackend&) = delete;

    cairo_surface_t* Surface() const { return m_surface; }
    // Another surface of the same window (after a resize); nothing drawn is carried over.
    void SetSurface(cairo_surface_t* surface, TSize size);
    // Finishes pending drawing on the surface (before it is shown or written).
    void Flush();
    // The pixels of part of the surface; parts outside it read white.
    TPixelBuffer ReadPixels(const TRect& rect) const;

    TSize Size() const override { return m_size; }
    // The surface's pixels, read back; valid until the next drawing call.
    const TPixelBuffer* Pixels() const override;
    TFontMetrics Metrics(const TFontSpec& font) const override;
    Integer TextWidth(const TFontSpec& font, std::string_view text) const override;

    void Polyline(const TDrawState& state, const std::vector<TPoint>& points) override;
    void Polygon(const TDrawState& state, const std::vector<TPoint>& points) override;
    void Rectangle(const TDrawState& state, const TRect& rect) override;
    void Ellipse(const TDrawState& state, const TRect& rect) override;
    void FillRect(const TDrawState& state, const TRect& rect, const TBrushSpec& brush) override;
    void FrameRect(const TDrawState& state, const TRect& rect, const TBrushSpec& brush) override;
    void InvertRect(const TDrawState& state, const TRect& rect) override;
    void FocusRect(const TDrawState& state, const TRect& rect) override;
    void TextOut(const TDrawState& state, const TTextOutput& text) override;
    void SetPixel(const TDrawState& state, TPoint point, Cardinal rgb) override;
    Cardinal GetPixel(TPoint point) const override;
    void Blit(const TDrawState& state, const TBlit& blit) override;
    void PatBlt(const TDrawState& state, const TRect& rect, Cardinal rop) override;

private:
    void Attach(cairo_surface_t* surface, TSize size);
    void Release();
    TRect SurfaceRect() const { return Rect(0, 0, m_size.cx, m_size.cy); }
    // Puts ink on the pixels through the pen's raster operation (R2_*), within the clip.
    void Paint(const TClipRegion& clip, const TPixelSpans& spans, const TPixelInk& ink, Integer rop2);
    void FillSpans(const TClipRegion& clip, const TPixelSpans& spans, const TPixelInk& ink);
    void InvertSpans(const TClipRegion& clip, const TPixelSpans& spans);
    void CombineSpans(const TClipRegion& clip, const TPixelSpans& spans, const TPixelInk& ink, Integer rop2);
    // The part of rect that is on the surface and inside the clip.
    TRect VisiblePart(const TRect& rect, const TClipRegion& clip) const;
    // Writes pixels at rect.TopLeft(), only where covered (all when covered is empty), within the clip.
    void WritePixels(const TRect& rect, const TPixelBuffer& pixels, const std::vector<bool>& covered,
                     const TClipRegion& clip);
    void Changed() { m_pixelsValid = false; }

    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    TSize m_size;
    std::unique_ptr<TCairoFonts> m_fonts;
    mutable TPixelBuffer m_pixels;
    mutable bool m_pixelsValid = false;
};
