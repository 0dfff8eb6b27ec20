// Graphics value types that properties hold: colours, fonts, brushes and pens, with the class library's numeric
// values and identifier maps ("clRed", "clBtnFace", "GB2312_CHARSET", "crHourGlass"). Drawing (TCanvas) builds
// on these.
#pragma once

#include "platform/rtl/Classes.h"

// A colour: $00BBGGRR for plain RGB, or a system colour (the high bit set, the low byte the system index).
enum TColor : Integer {
    clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
    clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
    clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
    clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clLtGray = 0xC0C0C0,
    clDkGray = 0x808080, clWhite = 0xFFFFFF, clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6,
    clCream = 0xF0FBFF, clMedGray = 0xA4A0A0, clNone = 0x1FFFFFFF, clDefault = 0x20000000,

    clScrollBar = static_cast<Integer>(0x80000000u), clBackground = static_cast<Integer>(0x80000001u),
    clActiveCaption = static_cast<Integer>(0x80000002u), clInactiveCaption = static_cast<Integer>(0x80000003u),
    clMenu = static_cast<Integer>(0x80000004u), clWindow = static_cast<Integer>(0x80000005u),
    clWindowFrame = static_cast<Integer>(0x80000006u), clMenuText = static_cast<Integer>(0x80000007u),
    clWindowText = static_cast<Integer>(0x80000008u), clCaptionText = static_cast<Integer>(0x80000009u),
    clActiveBorder = static_cast<Integer>(0x8000000Au), clInactiveBorder = static_cast<Integer>(0x8000000Bu),
    clAppWorkSpace = static_cast<Integer>(0x8000000Cu), clHighlight = static_cast<Integer>(0x8000000Du),
    clHighlightText = static_cast<Integer>(0x8000000Eu), clBtnFace = static_cast<Integer>(0x8000000Fu),
    clBtnShadow = static_cast<Integer>(0x80000010u), clGrayText = static_cast<Integer>(0x80000011u),
    clBtnText = static_cast<Integer>(0x80000012u), clInactiveCaptionText = static_cast<Integer>(0x80000013u),
    clBtnHighlight = static_cast<Integer>(0x80000014u), cl3DDkShadow = static_cast<Integer>(0x80000015u),
    cl3DLight = static_cast<Integer>(0x80000016u), clInfoText = static_cast<Integer>(0x80000017u),
    clInfoBk = static_cast<Integer>(0x80000018u), clHotLight = static_cast<Integer>(0x8000001Au),
    clGradientActiveCaption = static_cast<Integer>(0x8000001Bu),
    clGradientInactiveCaption = static_cast<Integer>(0x8000001Cu),
    clMenuHighlight = static_cast<Integer>(0x8000001Du), clMenuBar = static_cast<Integer>(0x8000001Eu),
};
PUBLISHED_INTEGER(TColor);

// A character set of a font (a byte; the Windows character-set numbers).
enum TFontCharset : Byte {
    ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, MAC_CHARSET = 77, SHIFTJIS_CHARSET = 128,
    HANGEUL_CHARSET = 129, JOHAB_CHARSET = 130, GB2312_CHARSET = 134, CHINESEBIG5_CHARSET = 136,
    GREEK_CHARSET = 161, TURKISH_CHARSET = 162, VIETNAMESE_CHARSET = 163, HEBREW_CHARSET = 177,
    ARABIC_CHARSET = 178, BALTIC_CHARSET = 186, RUSSIAN_CHARSET = 204, THAI_CHARSET = 222,
    EASTEUROPE_CHARSET = 238, OEM_CHARSET = 255,
};
PUBLISHED_INTEGER(TFontCharset);

// A mouse cursor; the class library keeps it with the controls, its identifier map lives here with the others.
enum TCursor : SmallInt {
    crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6, crSizeNS = -7,
    crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13,
    crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19,
    crHelp = -20, crHandPoint = -21, crSizeAll = -22, crSize = -22,
};
PUBLISHED_INTEGER(TCursor);

PUBLISHED_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut);
PUBLISHED_SET(TFontStyles, TFontStyle);
PUBLISHED_ENUM(TFontPitch, fpDefault, fpVariable, fpFixed);
PUBLISHED_ENUM(TBrushStyle, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
               bsDiagCross);
PUBLISHED_ENUM(TPenStyle, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame);
PUBLISHED_ENUM(TPenMode, pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
               pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor);

using TFontName = AnsiString;

// $00BBGGRR from the three components.
constexpr Cardinal RGB(Byte red, Byte green, Byte blue)
{
    return static_cast<Cardinal>(red) | (static_cast<Cardinal>(green) << 8) | (static_cast<Cardinal>(blue) << 16);
}
constexpr Byte GetRValue(Cardinal rgb) { return static_cast<Byte>(rgb & 0xFF); }
constexpr Byte GetGValue(Cardinal rgb) { return static_cast<Byte>((rgb >> 8) & 0xFF); }
constexpr Byte GetBValue(Cardinal rgb) { return static_cast<Byte>((rgb >> 16) & 0xFF); }

// The RGB value of a colour; system colours come from the system colour table.
Cardinal ColorToRGB(TColor color);
// The system colour table (the classic Windows scheme); tests and themes may change entries.
Cardinal GetSysColor(Integer index);
void SetSysColor(Integer index, Cardinal rgb);

bool ColorToIdent(Integer color, AnsiString& ident);
bool IdentToColor(const AnsiString& ident, Integer& color);
// "clRed", or "$00FF8000" for a colour without a name.
AnsiString ColorToString(TColor color);
// A colour name or a number ("$00FF8000", "255"); anything else raises EConvertError.
TColor StringToColor(const AnsiString& text);

bool CharsetToIdent(Integer charset, AnsiString& ident);
bool IdentToCharset(const AnsiString& ident, Integer& charset);
bool CursorToIdent(Integer cursor, AnsiString& ident);
bool IdentToCursor(const AnsiString& ident, Integer& cursor);
AnsiString CursorToString(TCursor cursor);
TCursor StringToCursor(const AnsiString& text);

// The default font of new TFont objects (the class library's DefFontData), and the screen's resolution.
// The system's windows were designed on a Chinese desktop, whose default font is SimSun at height -12.
struct TFontData {
    Integer Height = -12;
    TFontPitch Pitch = fpDefault;
    TFontStyles Style;
    TFontCharset Charset = DEFAULT_CHARSET;
    TFontName Name = "宋体";
};
TFontData& DefFontData();
constexpr Integer ScreenLogPixels = 96;

// A persistent drawing attribute that reports its changes (a canvas or control listens to OnChange).
class TGraphicsObject : public TPersistent {
    DECLARE_CLASS(TGraphicsObject, TPersistent)
public:
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
};

class TFont : public TGraphicsObject {
    DECLARE_CLASS(TFont, TGraphicsObject)
public:
    TFont();

    void Assign(const TPersistent* source) override;
    bool Equals(const TFont& other) const;

    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    // Negative: character height in pixels; positive: cell height.
    Integer Height() const { return m_data.Height; }
    void SetHeight(Integer height);
    // Points, from Height at PixelsPerInch.
    Integer Size() const;
    void SetSize(Integer size);
    const TFontName& Name() const { return m_data.Name; }
    // An empty name is ignored, as the class library does.
    void SetName(const TFontName& name);
    TFontStyles Style() const { return m_data.Style; }
    void SetStyle(TFontStyles style);
    TFontPitch Pitch() const { return m_data.Pitch; }
    void SetPitch(TFontPitch pitch);
    TFontCharset Charset() const { return m_data.Charset; }
    void SetCharset(TFontCharset charset);

    Integer PixelsPerInch = ScreenLogPixels;

private:
    TFontData m_data;
    TColor m_color = clWindowText;
};

class TBrush : public TGraphicsObject {
    DECLARE_CLASS(TBrush, TGraphicsObject)
public:
    void Assign(const TPersistent* source) override;

    TColor Color() const { return m_color; }
    // Giving a clear brush a colour makes it solid, as the class library does.
    void SetColor(TColor color);
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle style);

private:
    TColor m_color = clWhite;
    TBrushStyle m_style = bsSolid;
};

class TPen : public TGraphicsObject {
    DECLARE_CLASS(TPen, TGraphicsObject)
public:
    void Assign(const TPersistent* source) override;

    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TPenMode Mode() const { return m_mode; }
    void SetMode(TPenMode mode);
    TPenStyle Style() const { return m_style; }
    void SetStyle(TPenStyle style);
    Integer Width() const { return m_width; }
    void SetWidth(Integer width);

private:
    TColor m_color = clBlack;
    TPenMode m_mode = pmCopy;
    TPenStyle m_style = psSolid;
    Integer m_width = 1;
};
