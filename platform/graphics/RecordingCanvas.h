// The recording backend: every drawing call becomes an operation in a display list, with the device context's
// pen, brush, font, colours, background mode and clip region at that moment, so tests can see exactly what was
// drawn. Text is measured with the simple documented metrics of FontMetrics.h. Coordinates are device pixels.
// A focus rectangle drawn again on the same rectangle removes the first one from the list, as inverting twice
// does on a screen, unless something drawn in between touched its frame.
#pragma once

#include "platform/graphics/Canvas.h"
#include "platform/graphics/CanvasBackend.h"
#include "platform/graphics/PixelBuffer.h"

#include <memory>
#include <vector>

enum TDrawOpKind {
    dkPolyline, dkPolygon, dkRectangle, dkEllipse, dkFillRect, dkFrameRect, dkInvertRect, dkFocusRect, dkText,
    dkPixel, dkBlit, dkPatBlt, dkEdge, dkFrameControl
};

struct TDrawOp {
    TDrawOpKind Kind = dkPolyline;
    TDrawState State;
    std::vector<TPoint> Points;  // dkPolyline, dkPolygon
    TRect Rect;                  // rectangles; dkText: the clip or opaque rectangle; dkBlit: the destination
    TBrushSpec Brush;            // dkFillRect, dkFrameRect: the brush they used
    TTextRun Run;                // dkText
    Cardinal Options = 0;        // dkText: ETO_* options
    Cardinal Rop = 0;            // dkBlit, dkPatBlt
    Cardinal Type = 0;           // dkEdge: the edge; dkFrameControl: the type
    Cardinal Flags = 0;          // dkEdge: BF_* flags; dkFrameControl: DFCS_* state
    Cardinal Color = 0;          // dkPixel
    TRect Source;                // dkBlit
    TKeyMode Key = TKeyMode::None;
    Cardinal KeyColor = 0;
    Cardinal SourceBkColor = 0;
    std::shared_ptr<const TPixelBuffer> Image;  // dkBlit: a copy of the source pixels, when it had any
    std::shared_ptr<const TPixelBuffer> Mask;
    AnsiString ImageName;

    const AnsiString& Text() const { return Run.Text; }
    // The device pixels the operation may touch.
    TRect Bounds() const;
};

class TRecordingBackend : public TCanvasBackend {
public:
    // size: the surface's size, for clipping arithmetic; empty for an unbounded recording.
    explicit TRecordingBackend(TSize size = {}) : m_size(size) {}

    const std::vector<TDrawOp>& Ops() const { return m_ops; }
    void Clear() { m_ops.clear(); }

    TSize Size() const override { return m_size; }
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
    // The colour last set at the point, CLR_INVALID when none was.
    Cardinal GetPixel(TPoint point) const override;
    void Blit(const TDrawState& state, const TBlit& blit) override;
    void PatBlt(const TDrawState& state, const TRect& rect, Cardinal rop) override;
    void DrawEdge(const TDrawState& state, const TRect& rect, Cardinal edge, Cardinal flags) override;
    void DrawFrameControl(const TDrawState& state, const TRect& rect, Cardinal type, Cardinal flags) override;

private:
    TDrawOp& Add(TDrawOpKind kind, const TDrawState& state);

    TSize m_size;
    std::vector<TDrawOp> m_ops;
};

// Carries the recorded operations out again on another backend (pixels, or a screen).
void ReplayOps(const std::vector<TDrawOp>& ops, TCanvasBackend& target);

// A canvas on a recording backend.
class TRecordingCanvas : public TCanvas {
    DECLARE_CLASS(TRecordingCanvas, TCanvas)
public:
    explicit TRecordingCanvas(TSize size = {});

    TRecordingBackend& Recording() const;
    const std::vector<TDrawOp>& Ops() const { return Recording().Ops(); }
    void ClearOps() { Recording().Clear(); }
    // The operations of one kind, in drawing order.
    std::vector<TDrawOp> OpsOf(TDrawOpKind kind) const;
    // The texts drawn, one per text operation, in drawing order.
    std::vector<AnsiString> Texts() const;
};
