// The system's drawing interface at the level of device contexts: the numbers the controls pass (DT_*, DFC_*,
// BDR_*, ROP codes) and the calls that take a device context. A context is a canvas's Handle(); the calls
// act on that canvas's current state, exactly as the class library's canvas left it (see Canvas.h).
#pragma once

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Types.h"

#include <cstdint>
#include <string_view>

// Handles are integer ids, never pointers; 0 is no handle. A stale handle makes a call fail, not crash.
using HDC = std::uintptr_t;
using HGDIOBJ = std::uintptr_t;
using HFONT = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HPEN = HGDIOBJ;
using UINT = Cardinal;
using DWORD = Cardinal;
using COLORREF = Cardinal;
using BOOL = bool;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// ---- Background mode, raster operations -----------------------------------------------------------------------

constexpr Integer TRANSPARENT = 1;
constexpr Integer OPAQUE = 2;

// Ternary raster operations: bits 16..23 are the truth table, indexed by pattern * 4 + source * 2 + destination.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Binary raster operations of pens (SetROP2): the code minus one is the truth table, indexed by pen * 2 + destination.
constexpr Integer R2_BLACK = 1;
constexpr Integer R2_NOTMERGEPEN = 2;
constexpr Integer R2_MASKNOTPEN = 3;
constexpr Integer R2_NOTCOPYPEN = 4;
constexpr Integer R2_MASKPENNOT = 5;
constexpr Integer R2_NOT = 6;
constexpr Integer R2_XORPEN = 7;
constexpr Integer R2_NOTMASKPEN = 8;
constexpr Integer R2_MASKPEN = 9;
constexpr Integer R2_NOTXORPEN = 10;
constexpr Integer R2_NOP = 11;
constexpr Integer R2_MERGENOTPEN = 12;
constexpr Integer R2_COPYPEN = 13;
constexpr Integer R2_MERGEPENNOT = 14;
constexpr Integer R2_MERGEPEN = 15;
constexpr Integer R2_WHITE = 16;

// ---- Text -----------------------------------------------------------------------------------------------------

constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
// Tab stops every N average character widths, N in bits 8..15 of the format; those bits then mean nothing else.
constexpr UINT DT_TABSTOP = 0x80;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_EXTERNALLEADING = 0x200;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_INTERNAL = 0x1000;
constexpr UINT DT_EDITCONTROL = 0x2000;
constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_MODIFYSTRING = 0x10000;
constexpr UINT DT_RTLREADING = 0x20000;
constexpr UINT DT_WORD_ELLIPSIS = 0x40000;
constexpr UINT DT_NOFULLWIDTHCHARBREAK = 0x80000;
constexpr UINT DT_HIDEPREFIX = 0x100000;
constexpr UINT DT_PREFIXONLY = 0x200000;

constexpr UINT ETO_OPAQUE = 0x2;
constexpr UINT ETO_CLIPPED = 0x4;

// ---- Frame controls and edges ----------------------------------------------------------------------------------

constexpr UINT DFC_CAPTION = 1;
constexpr UINT DFC_MENU = 2;
constexpr UINT DFC_SCROLL = 3;
constexpr UINT DFC_BUTTON = 4;

constexpr UINT DFCS_CAPTIONCLOSE = 0x0;
constexpr UINT DFCS_CAPTIONMIN = 0x1;
constexpr UINT DFCS_CAPTIONMAX = 0x2;
constexpr UINT DFCS_CAPTIONRESTORE = 0x3;
constexpr UINT DFCS_CAPTIONHELP = 0x4;
constexpr UINT DFCS_MENUARROW = 0x0;
constexpr UINT DFCS_MENUCHECK = 0x1;
constexpr UINT DFCS_MENUBULLET = 0x2;
constexpr UINT DFCS_SCROLLUP = 0x0;
constexpr UINT DFCS_SCROLLDOWN = 0x1;
constexpr UINT DFCS_SCROLLLEFT = 0x2;
constexpr UINT DFCS_SCROLLRIGHT = 0x3;
constexpr UINT DFCS_SCROLLCOMBOBOX = 0x5;
constexpr UINT DFCS_SCROLLSIZEGRIP = 0x8;
constexpr UINT DFCS_BUTTONCHECK = 0x0;
constexpr UINT DFCS_BUTTONRADIOIMAGE = 0x1;
constexpr UINT DFCS_BUTTONRADIOMASK = 0x2;
constexpr UINT DFCS_BUTTONRADIO = 0x4;
constexpr UINT DFCS_BUTTON3STATE = 0x8;
constexpr UINT DFCS_BUTTONPUSH = 0x10;
constexpr UINT DFCS_INACTIVE = 0x100;
constexpr UINT DFCS_PUSHED = 0x200;
constexpr UINT DFCS_CHECKED = 0x400;
constexpr UINT DFCS_TRANSPARENT = 0x800;
constexpr UINT DFCS_HOT = 0x1000;
constexpr UINT DFCS_ADJUSTRECT = 0x2000;
constexpr UINT DFCS_FLAT = 0x4000;
constexpr UINT DFCS_MONO = 0x8000;

constexpr UINT BDR_RAISEDOUTER = 0x1;
constexpr UINT BDR_SUNKENOUTER = 0x2;
constexpr UINT BDR_RAISEDINNER = 0x4;
constexpr UINT BDR_SUNKENINNER = 0x8;
constexpr UINT BDR_OUTER = 0x3;
constexpr UINT BDR_INNER = 0xC;
constexpr UINT BDR_RAISED = 0x5;
constexpr UINT BDR_SUNKEN = 0xA;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;

constexpr UINT BF_LEFT = 0x1;
constexpr UINT BF_TOP = 0x2;
constexpr UINT BF_RIGHT = 0x4;
constexpr UINT BF_BOTTOM = 0x8;
constexpr UINT BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr UINT BF_TOPRIGHT = BF_TOP | BF_RIGHT;
constexpr UINT BF_BOTTOMLEFT = BF_BOTTOM | BF_LEFT;
constexpr UINT BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_DIAGONAL = 0x10;
constexpr UINT BF_MIDDLE = 0x800;
constexpr UINT BF_SOFT = 0x1000;
constexpr UINT BF_ADJUST = 0x2000;
constexpr UINT BF_FLAT = 0x4000;
constexpr UINT BF_MONO = 0x8000;

// ---- Clip regions ----------------------------------------------------------------------------------------------

constexpr Integer RGN_ERROR = 0;
constexpr Integer NULLREGION = 1;
constexpr Integer SIMPLEREGION = 2;
constexpr Integer COMPLEXREGION = 3;

// ---- System colour indices (GetSysColor) ----------------------------------------------------------------------

constexpr Integer COLOR_SCROLLBAR = 0;
constexpr Integer COLOR_BACKGROUND = 1;
constexpr Integer COLOR_ACTIVECAPTION = 2;
constexpr Integer COLOR_INACTIVECAPTION = 3;
constexpr Integer COLOR_MENU = 4;
constexpr Integer COLOR_WINDOW = 5;
constexpr Integer COLOR_WINDOWFRAME = 6;
constexpr Integer COLOR_MENUTEXT = 7;
constexpr Integer COLOR_WINDOWTEXT = 8;
constexpr Integer COLOR_CAPTIONTEXT = 9;
constexpr Integer COLOR_ACTIVEBORDER = 10;
constexpr Integer COLOR_INACTIVEBORDER = 11;
constexpr Integer COLOR_APPWORKSPACE = 12;
constexpr Integer COLOR_HIGHLIGHT = 13;
constexpr Integer COLOR_HIGHLIGHTTEXT = 14;
constexpr Integer COLOR_BTNFACE = 15;
constexpr Integer COLOR_BTNSHADOW = 16;
constexpr Integer COLOR_GRAYTEXT = 17;
constexpr Integer COLOR_BTNTEXT = 18;
constexpr Integer COLOR_INACTIVECAPTIONTEXT = 19;
constexpr Integer COLOR_BTNHIGHLIGHT = 20;
constexpr Integer COLOR_3DDKSHADOW = 21;
constexpr Integer COLOR_3DLIGHT = 22;
constexpr Integer COLOR_INFOTEXT = 23;
constexpr Integer COLOR_INFOBK = 24;

// ---- Fonts, brushes, pens ---------------------------------------------------------------------------------------

constexpr Integer FW_NORMAL = 400;
constexpr Integer FW_BOLD = 700;
constexpr Byte DEFAULT_PITCH = 0;
constexpr Byte FIXED_PITCH = 1;
constexpr Byte VARIABLE_PITCH = 2;

constexpr Integer PS_SOLID = 0;
constexpr Integer PS_DASH = 1;
constexpr Integer PS_DOT = 2;
constexpr Integer PS_DASHDOT = 3;
constexpr Integer PS_DASHDOTDOT = 4;
constexpr Integer PS_NULL = 5;
constexpr Integer PS_INSIDEFRAME = 6;

constexpr Integer WHITE_BRUSH = 0;
constexpr Integer BLACK_BRUSH = 4;
constexpr Integer NULL_BRUSH = 5;
constexpr Integer WHITE_PEN = 6;
constexpr Integer BLACK_PEN = 7;
constexpr Integer NULL_PEN = 8;

// A font description; lfWidth is the average character width, 0 for the face's own.
struct LOGFONT {
    Integer lfHeight = 0;
    Integer lfWidth = 0;
    Integer lfEscapement = 0;
    Integer lfOrientation = 0;
    Integer lfWeight = FW_NORMAL;
    Byte lfItalic = 0;
    Byte lfUnderline = 0;
    Byte lfStrikeOut = 0;
    Byte lfCharSet = DEFAULT_CHARSET;
    Byte lfOutPrecision = 0;
    Byte lfClipPrecision = 0;
    Byte lfQuality = 0;
    Byte lfPitchAndFamily = DEFAULT_PITCH;
    AnsiString lfFaceName;
};

struct TEXTMETRIC {
    Integer tmHeight = 0;
    Integer tmAscent = 0;
    Integer tmDescent = 0;
    Integer tmInternalLeading = 0;
    Integer tmExternalLeading = 0;
    Integer tmAveCharWidth = 0;
    Integer tmMaxCharWidth = 0;
    Integer tmWeight = FW_NORMAL;
    Byte tmItalic = 0;
    Byte tmUnderlined = 0;
    Byte tmStruckOut = 0;
    Byte tmPitchAndFamily = 0;
    Byte tmCharSet = 0;
};

// The description of a font as the class library's TFont makes it.
LOGFONT LogFontOf(const TFont& font);

HFONT CreateFontIndirect(const LOGFONT& font);
HFONT CreateFont(Integer height, Integer width, Integer escapement, Integer orientation, Integer weight, Cardinal italic,
                 Cardinal underline, Cardinal strikeOut, Cardinal charset, Cardinal outputPrecision,
                 Cardinal clipPrecision, Cardinal quality, Cardinal pitchAndFamily, const AnsiString& faceName);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(Integer style, Integer width, COLORREF color);
HGDIOBJ GetStockObject(Integer index);
HBRUSH GetSysColorBrush(Integer index);
// Selecting answers the object that was selected before, so it can be selected back.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
// The description of a font handle.
BOOL GetObject(HGDIOBJ object, LOGFONT& font);

// ---- Device-context state -------------------------------------------------------------------------------------

Integer SetBkMode(HDC dc, Integer mode);
Integer GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
Integer SetROP2(HDC dc, Integer mode);
Integer GetROP2(HDC dc);
BOOL SetViewportOrgEx(HDC dc, Integer x, Integer y, TPoint* old);
BOOL GetViewportOrgEx(HDC dc, TPoint& origin);
Integer SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, Integer saved);

Integer ExcludeClipRect(HDC dc, Integer left, Integer top, Integer right, Integer bottom);
Integer IntersectClipRect(HDC dc, Integer left, Integer top, Integer right, Integer bottom);
// Clipping back to the whole surface (the call with no region).
Integer SelectClipRgn(HDC dc, std::nullptr_t);
Integer GetClipBox(HDC dc, TRect& box);

// ---- Drawing ----------------------------------------------------------------------------------------------------

BOOL MoveToEx(HDC dc, Integer x, Integer y, TPoint* old);
BOOL LineTo(HDC dc, Integer x, Integer y);
BOOL Polyline(HDC dc, const TPoint* points, Integer count);
BOOL Polygon(HDC dc, const TPoint* points, Integer count);
BOOL Rectangle(HDC dc, Integer left, Integer top, Integer right, Integer bottom);
BOOL Ellipse(HDC dc, Integer left, Integer top, Integer right, Integer bottom);
Integer FillRect(HDC dc, const TRect& rect, HBRUSH brush);
Integer FrameRect(HDC dc, const TRect& rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const TRect& rect);
// Inverts a dotted frame, so drawing it again on the same rectangle removes it.
BOOL DrawFocusRect(HDC dc, const TRect& rect);
COLORREF SetPixel(HDC dc, Integer x, Integer y, COLORREF color);
COLORREF GetPixel(HDC dc, Integer x, Integer y);

BOOL BitBlt(HDC dest, Integer x, Integer y, Integer width, Integer height, HDC source, Integer sourceX,
            Integer sourceY, DWORD rop);
BOOL StretchBlt(HDC dest, Integer x, Integer y, Integer width, Integer height, HDC source, Integer sourceX,
                Integer sourceY, Integer sourceWidth, Integer sourceHeight, DWORD rop);
BOOL PatBlt(HDC dc, Integer x, Integer y, Integer width, Integer height, DWORD rop);

// count -1: up to the text's end. Answers the height of the text drawn (see Canvas.h for the layout rules).
Integer DrawText(HDC dc, std::string_view text, Integer count, TRect& rect, UINT format);
BOOL TextOut(HDC dc, Integer x, Integer y, std::string_view text, Integer count);
BOOL ExtTextOut(HDC dc, Integer x, Integer y, UINT options, const TRect* rect, std::string_view text, Integer count);
BOOL GetTextExtentPoint32(HDC dc, std::string_view text, Integer count, TSize& size);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC& metrics);

BOOL DrawEdge(HDC dc, TRect& rect, UINT edge, UINT flags);
BOOL DrawFrameControl(HDC dc, TRect& rect, UINT type, UINT state);
