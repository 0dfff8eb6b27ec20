// The in-memory pixel backend of bitmap canvases: lines, rectangles, polygons, ellipses, fills with solid and
// hatched brushes, pen raster operations, inversion, focus rectangles and bitmap transfers with any ternary
// raster operation really change the pixels. Transfers between colour and monochrome follow the system:
// a monochrome source draws its white pixels in the destination's background colour and its black ones in
// the text colour; a colour source copied to a monochrome surface turns pixels of the source context's
// background colour white and all others black. Text is drawn as one hollow box per character, with the
// simple metrics; real glyphs are left to a backend with fonts.
#pragma once

#include "platform/graphics/CanvasBackend.h"
#include "platform/graphics/PixelBuffer.h"

class TBitmapBackend : public TCanvasBackend {
public:
    // The pixels stay the caller's; they must outlive the backend.
    explicit TBitmapBackend(TPixelBuffer& pixels) : m_pixels(pixels) {}

    TSize Size() const override { return TSize{m_pixels.Width(), m_pixels.Height()}; }
    const TPixelBuffer* Pixels() const override { return &m_pixels; }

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
    bool Visible(const TDrawState& state, Integer x, Integer y) const;
    // Sets a pixel through the pen's raster operation.
    void Plot(const TDrawState& state, Integer x, Integer y, Cardinal rgb);
    void PenPixel(const TDrawState& state, Integer x, Integer y, Cardinal rgb);
    void PenSegment(const TDrawState& state, TPoint from, TPoint to, Integer& step);
    // The brush's colour at a pixel; false where a hatch leaves a transparent background alone.
    bool BrushPixel(const TDrawState& state, const TBrushSpec& brush, Integer x, Integer y, Cardinal& rgb) const;
    void FillArea(const TDrawState& state, const TRect& rect, const TBrushSpec& brush, bool throughPen);
    void Invert(const TDrawState& state, Integer x, Integer y);

    TPixelBuffer& m_pixels;
};
