#include "platform/graphics/WinGDI.h"

#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/GdiObjects.h"
#include "platform/graphics/PixelBuffer.h"

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace {

std::string_view Counted(std::string_view text, Integer count)
{
    if (count < 0 || static_cast<size_t>(count) >= text.size())
        return text;
    return text.substr(0, static_cast<size_t>(count));
}

std::vector<TPoint> PointList(const TPoint* points, Integer count)
{
    if (!points || count <= 0)
        return {};
    return std::vector<TPoint>(points, points + count);
}

// Stock and system-colour objects are made once and never deleted.
HGDIOBJ Permanent(Integer key, const TGdiObject& object)
{
    static std::mutex lock;
    static std::map<Integer, HGDIOBJ> made;
    std::lock_guard guard(lock);
    const auto found = made.find(key);
    if (found != made.end())
        return found->second;
    TGdiObject permanent = object;
    permanent.Permanent = true;
    const HGDIOBJ handle = AddGdiObject(permanent);
    made.emplace(key, handle);
    return handle;
}

TGdiObject BrushObject(TColor color, TBrushStyle style)
{
    TGdiObject object;
    object.Kind = TGdiObject::Brush;
    object.BrushSpec = TBrushSpec{color, style};
    return object;
}

TGdiObject PenObject(TColor color, TPenStyle style)
{
    TGdiObject object;
    object.Kind = TGdiObject::Pen;
    object.PenSpec = TPenSpec{color, 1, style, pmCopy};
    return object;
}

std::optional<TBrushSpec> BrushOf(HBRUSH brush)
{
    const auto object = FindGdiObject(brush);
    if (!object || object->Kind != TGdiObject::Brush)
        return std::nullopt;
    return object->BrushSpec;
}

} // namespace

LOGFONT LogFontOf(const TFont& font)
{
    return LogFontOf(FontSpecOf(font));
}

HFONT CreateFontIndirect(const LOGFONT& font)
{
    TGdiObject object;
    object.Kind = TGdiObject::Font;
    object.FontSpec = FontSpecOf(font);
    return AddGdiObject(object);
}

HFONT CreateFont(Integer height, Integer width, Integer escapement, Integer orientation, Integer weight, Cardinal italic,
                 Cardinal underline, Cardinal strikeOut, Cardinal charset, Cardinal outputPrecision,
                 Cardinal clipPrecision, Cardinal quality, Cardinal pitchAndFamily, const AnsiString& faceName)
{
    LOGFONT font;
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    font.lfItalic = static_cast<Byte>(italic);
    font.lfUnderline = static_cast<Byte>(underline);
    font.lfStrikeOut = static_cast<Byte>(strikeOut);
    font.lfCharSet = static_cast<Byte>(charset);
    font.lfOutPrecision = static_cast<Byte>(outputPrecision);
    font.lfClipPrecision = static_cast<Byte>(clipPrecision);
    font.lfQuality = static_cast<Byte>(quality);
    font.lfPitchAndFamily = static_cast<Byte>(pitchAndFamily);
    font.lfFaceName = faceName;
    return CreateFontIndirect(font);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    return AddGdiObject(BrushObject(static_cast<TColor>(color & 0xFFFFFF), bsSolid));
}

HPEN CreatePen(Integer style, Integer width, COLORREF color)
{
    TGdiObject object = PenObject(static_cast<TColor>(color & 0xFFFFFF),
                                  style >= PS_SOLID && style <= PS_INSIDEFRAME ? static_cast<TPenStyle>(style) : psSolid);
    object.PenSpec.Width = width < 1 ? 1 : width;
    return AddGdiObject(object);
}

HGDIOBJ GetStockObject(Integer index)
{
    switch (index) {
    case WHITE_BRUSH:
        return Permanent(index, BrushObject(clWhite, bsSolid));
    case BLACK_BRUSH:
        return Permanent(index, BrushObject(clBlack, bsSolid));
    case NULL_BRUSH:
        return Permanent(index, BrushObject(clWhite, bsClear));
    case WHITE_PEN:
        return Permanent(index, PenObject(clWhite, psSolid));
    case BLACK_PEN:
        return Permanent(index, PenObject(clBlack, psSolid));
    case NULL_PEN:
        return Permanent(index, PenObject(clBlack, psClear));
    default:
        return 0;
    }
}

HBRUSH GetSysColorBrush(Integer index)
{
    if (index < 0 || index > 30)
        return 0;
    // Keyed apart from the stock objects; the brush keeps the symbolic system colour.
    return Permanent(1000 + index, BrushObject(static_cast<TColor>(0x80000000u | static_cast<Cardinal>(index)), bsSolid));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->SelectObject(object) : 0;
}

BOOL DeleteObject(HGDIOBJ object)
{
    return RemoveGdiObject(object);
}

BOOL GetObject(HGDIOBJ object, LOGFONT& font)
{
    const auto found = FindGdiObject(object);
    if (!found || found->Kind != TGdiObject::Font)
        return false;
    font = LogFontOf(found->FontSpec);
    return true;
}

// ---- Device-context state -------------------------------------------------------------------------------------

Integer SetBkMode(HDC dc, Integer mode)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->SetBkMode(mode) : 0;
}

Integer GetBkMode(HDC dc)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->State().BkMode : 0;
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->SetBkColor(color) : CLR_INVALID;
}

COLORREF GetBkColor(HDC dc)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->State().BkColor : CLR_INVALID;
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->SetTextColor(color) : CLR_INVALID;
}

COLORREF GetTextColor(HDC dc)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->State().TextColor : CLR_INVALID;
}

Integer SetROP2(HDC dc, Integer mode)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->SetRop2(mode) : 0;
}

Integer GetROP2(HDC dc)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->State().Rop2 : 0;
}

BOOL SetViewportOrgEx(HDC dc, Integer x, Integer y, TPoint* old)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    if (old)
        *old = context->Origin();
    context->SetOrigin(Point(x, y));
    return true;
}

BOOL GetViewportOrgEx(HDC dc, TPoint& origin)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    origin = context->Origin();
    return true;
}

Integer SaveDC(HDC dc)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->Save() : 0;
}

BOOL RestoreDC(HDC dc, Integer saved)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context && context->Restore(saved);
}

Integer ExcludeClipRect(HDC dc, Integer left, Integer top, Integer right, Integer bottom)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->ExcludeClip(Rect(left, top, right, bottom)) : RGN_ERROR;
}

Integer IntersectClipRect(HDC dc, Integer left, Integer top, Integer right, Integer bottom)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->IntersectClip(Rect(left, top, right, bottom)) : RGN_ERROR;
}

Integer SelectClipRgn(HDC dc, std::nullptr_t)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->ResetClip() : RGN_ERROR;
}

Integer GetClipBox(HDC dc, TRect& box)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return RGN_ERROR;
    box = context->ClipBox();
    return context->ClipKind();
}

// ---- Drawing ----------------------------------------------------------------------------------------------------

BOOL MoveToEx(HDC dc, Integer x, Integer y, TPoint* old)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    if (old)
        *old = context->Position();
    context->MoveTo(Point(x, y));
    return true;
}

BOOL LineTo(HDC dc, Integer x, Integer y)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    context->LineTo(Point(x, y));
    return true;
}

BOOL Polyline(HDC dc, const TPoint* points, Integer count)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context || count < 2 || !points)
        return false;
    context->Polyline(PointList(points, count));
    return true;
}

BOOL Polygon(HDC dc, const TPoint* points, Integer count)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context || count < 2 || !points)
        return false;
    context->Polygon(PointList(points, count));
    return true;
}

BOOL Rectangle(HDC dc, Integer left, Integer top, Integer right, Integer bottom)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    context->Rectangle(Rect(left, top, right, bottom));
    return true;
}

BOOL Ellipse(HDC dc, Integer left, Integer top, Integer right, Integer bottom)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    context->Ellipse(Rect(left, top, right, bottom));
    return true;
}

Integer FillRect(HDC dc, const TRect& rect, HBRUSH brush)
{
    TDeviceContext* context = FindDeviceContext(dc);
    const auto spec = BrushOf(brush);
    if (!context || !spec)
        return 0;
    context->FillRect(rect, *spec);
    return 1;
}

Integer FrameRect(HDC dc, const TRect& rect, HBRUSH brush)
{
    TDeviceContext* context = FindDeviceContext(dc);
    const auto spec = BrushOf(brush);
    if (!context || !spec)
        return 0;
    context->FrameRect(rect, *spec);
    return 1;
}

BOOL InvertRect(HDC dc, const TRect& rect)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    context->InvertRect(rect);
    return true;
}

BOOL DrawFocusRect(HDC dc, const TRect& rect)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    context->FocusRect(rect);
    return true;
}

COLORREF SetPixel(HDC dc, Integer x, Integer y, COLORREF color)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->SetPixel(Point(x, y), color) : CLR_INVALID;
}

COLORREF GetPixel(HDC dc, Integer x, Integer y)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->GetPixel(Point(x, y)) : CLR_INVALID;
}

BOOL BitBlt(HDC dest, Integer x, Integer y, Integer width, Integer height, HDC source, Integer sourceX,
            Integer sourceY, DWORD rop)
{
    return StretchBlt(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

BOOL StretchBlt(HDC dest, Integer x, Integer y, Integer width, Integer height, HDC source, Integer sourceX,
                Integer sourceY, Integer sourceWidth, Integer sourceHeight, DWORD rop)
{
    TDeviceContext* to = FindDeviceContext(dest);
    if (!to)
        return false;
    const TRect destRect = Bounds(x, y, width, height);
    if (!RopUsesSource(rop)) {
        to->PatBlt(destRect, rop);
        return true;
    }
    TDeviceContext* from = FindDeviceContext(source);
    if (!from)
        return false;
    to->StretchBlt(destRect, *from, Bounds(sourceX, sourceY, sourceWidth, sourceHeight), rop);
    return true;
}

BOOL PatBlt(HDC dc, Integer x, Integer y, Integer width, Integer height, DWORD rop)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    context->PatBlt(Bounds(x, y, width, height), rop);
    return true;
}

Integer DrawText(HDC dc, std::string_view text, Integer count, TRect& rect, UINT format)
{
    TDeviceContext* context = FindDeviceContext(dc);
    return context ? context->DrawText(Counted(text, count), rect, format) : 0;
}

BOOL TextOut(HDC dc, Integer x, Integer y, std::string_view text, Integer count)
{
    return ExtTextOut(dc, x, y, 0, nullptr, text, count);
}

BOOL ExtTextOut(HDC dc, Integer x, Integer y, UINT options, const TRect* rect, std::string_view text, Integer count)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    context->ExtTextOut(Point(x, y), options, rect, Counted(text, count));
    return true;
}

BOOL GetTextExtentPoint32(HDC dc, std::string_view text, Integer count, TSize& size)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    size = context->TextExtent(Counted(text, count));
    return true;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC& metrics)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    metrics = context->TextMetrics();
    return true;
}

BOOL DrawEdge(HDC dc, TRect& rect, UINT edge, UINT flags)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    context->DrawEdge(rect, edge, flags);
    return true;
}

BOOL DrawFrameControl(HDC dc, TRect& rect, UINT type, UINT state)
{
    TDeviceContext* context = FindDeviceContext(dc);
    if (!context)
        return false;
    context->DrawFrameControl(rect, type, state);
    return true;
}
