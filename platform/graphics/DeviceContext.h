// A device context: a backend and the drawing state that the GDI-style calls of WinGDI.h act on. A canvas with
// a surface owns one; its handle is the canvas's Handle(). Drawing calls take logical coordinates, which the
// viewport origin moves to the backend's device pixels.
#pragma once

#include "platform/graphics/CanvasBackend.h"
#include "platform/graphics/WinGDI.h"

#include <memory>
#include <string_view>
#include <vector>

class TCanvas;

class TDeviceContext {
public:
    // owner is the canvas whose TFont, TBrush and TPen the context's own objects stand for (may be null).
    TDeviceContext(std::unique_ptr<TCanvasBackend> backend, TCanvas* owner);
    ~TDeviceContext();
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;

    HDC Handle() const { return m_handle; }
    TCanvasBackend& Backend() const { return *m_backend; }
    // The canvas drawing on this context, whose own objects SelectObject can bring back.
    TCanvas* Owner() const { return m_owner; }
    void SetOwner(TCanvas* owner) { m_owner = owner; }
    const TDrawState& State() const { return m_state; }

    // ---- Objects and state ----
    HGDIOBJ SelectObject(HGDIOBJ object);
    // The canvas's own objects, as the class library's canvas selects them: the font sets the text colour, a
    // solid brush sets an opaque background of its colour, any other brush a transparent one.
    void SelectOwnFont(const TFontSpec& font, TColor color);
    void SelectOwnBrush(const TBrushSpec& brush);
    void SelectOwnPen(const TPenSpec& pen);
    Integer SetBkMode(Integer mode);
    COLORREF SetBkColor(COLORREF color);
    COLORREF SetTextColor(COLORREF color);
    Integer SetRop2(Integer mode);
    TPoint Origin() const { return m_origin; }
    void SetOrigin(TPoint origin) { m_origin = origin; }
    TPoint Position() const { return m_position; }
    void MoveTo(TPoint point) { m_position = point; }

    // ---- Clipping, in logical coordinates; answers the region kind ----
    Integer ExcludeClip(const TRect& rect);
    Integer IntersectClip(const TRect& rect);
    Integer ResetClip();
    TRect ClipBox() const;
    Integer ClipKind() const { return m_state.Clip.Kind(); }

    Integer Save();
    bool Restore(Integer saved);

    // ---- Drawing, in logical coordinates ----
    void LineTo(TPoint point);
    void Polyline(const std::vector<TPoint>& points);
    void Polygon(const std::vector<TPoint>& points);
    void Rectangle(const TRect& rect);
    void Ellipse(const TRect& rect);
    void FillRect(const TRect& rect, const TBrushSpec& brush);
    void FrameRect(const TRect& rect, const TBrushSpec& brush);
    void InvertRect(const TRect& rect);
    void FocusRect(const TRect& rect);
    void ExtTextOut(TPoint point, Cardinal options, const TRect* rect, std::string_view text);
    Integer DrawText(std::string_view text, TRect& rect, Cardinal format);
    TSize TextExtent(std::string_view text) const;
    TEXTMETRIC TextMetrics() const;
    COLORREF SetPixel(TPoint point, COLORREF color);
    COLORREF GetPixel(TPoint point) const;
    // Copies from another context's pixels (nothing to copy when it keeps none: the call is still recorded).
    void StretchBlt(const TRect& dest, const TDeviceContext& source, const TRect& sourceRect, Cardinal rop);
    // A transfer whose source the caller describes (a bitmap's pixels); blit.Dest is logical here.
    void Transfer(TBlit blit);
    void PatBlt(const TRect& rect, Cardinal rop);
    void DrawEdge(TRect& rect, Cardinal edge, Cardinal flags);
    void DrawFrameControl(TRect& rect, Cardinal type, Cardinal state);

private:
    struct TSaved {
        TDrawState State;
        TPoint Origin;
        TPoint Position;
        HGDIOBJ Font, Brush, Pen;
    };

    TRect ToDevice(const TRect& rect) const;
    TPoint ToDevice(TPoint point) const;
    TRect SurfaceRect() const;

    HDC m_handle;
    std::unique_ptr<TCanvasBackend> m_backend;
    TCanvas* m_owner;
    TDrawState m_state;
    TPoint m_origin;
    TPoint m_position;
    HGDIOBJ m_font;
    HGDIOBJ m_brush;
    HGDIOBJ m_pen;
    std::vector<TSaved> m_saved;
};

// The context of a handle; null for 0, a stale or an unknown handle.
TDeviceContext* FindDeviceContext(HDC dc);
