#include "platform/graphics/Graphics.h"

#include "platform/rtl/SysUtils.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace {

const TIdentMapEntry kColors[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

const TIdentMapEntry kCharsets[] = {
    {ANSI_CHARSET, "ANSI_CHARSET"},
    {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
    {SYMBOL_CHARSET, "SYMBOL_CHARSET"},
    {MAC_CHARSET, "MAC_CHARSET"},
    {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"},
    {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
    {JOHAB_CHARSET, "JOHAB_CHARSET"},
    {GB2312_CHARSET, "GB2312_CHARSET"},
    {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"},
    {GREEK_CHARSET, "GREEK_CHARSET"},
    {TURKISH_CHARSET, "TURKISH_CHARSET"},
    {VIETNAMESE_CHARSET, "VIETNAMESE_CHARSET"},
    {HEBREW_CHARSET, "HEBREW_CHARSET"},
    {ARABIC_CHARSET, "ARABIC_CHARSET"},
    {BALTIC_CHARSET, "BALTIC_CHARSET"},
    {RUSSIAN_CHARSET, "RUSSIAN_CHARSET"},
    {THAI_CHARSET, "THAI_CHARSET"},
    {EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"},
    {OEM_CHARSET, "OEM_CHARSET"},
};

const TIdentMapEntry kCursors[] = {
    {crDefault, "crDefault"},     {crArrow, "crArrow"},         {crCross, "crCross"},
    {crIBeam, "crIBeam"},         {crSize, "crSize"},           {crSizeNESW, "crSizeNESW"},
    {crSizeNS, "crSizeNS"},       {crSizeNWSE, "crSizeNWSE"},   {crSizeWE, "crSizeWE"},
    {crUpArrow, "crUpArrow"},     {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"},       {crHSplit, "crHSplit"},       {crVSplit, "crVSplit"},
    {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},     {crNo, "crNo"},
    {crAppStart, "crAppStart"},   {crHelp, "crHelp"},           {crHandPoint, "crHandPoint"},
    {crSizeAll, "crSizeAll"},     {crNone, "crNone"},
};

// The classic Windows scheme, indexed by the low byte of a system colour.
std::array<Cardinal, 31>& SysColors()
{
    static std::array<Cardinal, 31> colors = {
        RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
        RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
        RGB(212, 208, 200),
    };
    return colors;
}

// Rounds a * b / c to the nearest integer, halves away from zero (the system's MulDiv).
Integer MulDiv(Integer a, Integer b, Integer c)
{
    if (c == 0)
        return -1;
    const long double exact = static_cast<long double>(a) * b / c;
    return static_cast<Integer>(std::lround(exact));
}

[[maybe_unused]] const bool kRegistered = [] {
    RegisterIntegerConsts(TypeInfo<TColor>(), &IdentToColor, &ColorToIdent);
    RegisterIntegerConsts(TypeInfo<TFontCharset>(), &IdentToCharset, &CharsetToIdent);
    RegisterIntegerConsts(TypeInfo<TCursor>(), &IdentToCursor, &CursorToIdent);
    return true;
}();

} // namespace

Cardinal GetSysColor(Integer index)
{
    auto& colors = SysColors();
    return index >= 0 && index < static_cast<Integer>(colors.size()) ? colors[static_cast<size_t>(index)] : 0;
}

void SetSysColor(Integer index, Cardinal rgb)
{
    auto& colors = SysColors();
    if (index >= 0 && index < static_cast<Integer>(colors.size()))
        colors[static_cast<size_t>(index)] = rgb & 0xFFFFFF;
}

Cardinal ColorToRGB(TColor color)
{
    if (color < 0)
        return GetSysColor(color & 0xFF);
    return static_cast<Cardinal>(color);
}

bool ColorToIdent(Integer color, AnsiString& ident)
{
    return IntToIdent(color, ident, kColors);
}

bool IdentToColor(const AnsiString& ident, Integer& color)
{
    return IdentToInt(ident, color, kColors);
}

AnsiString ColorToString(TColor color)
{
    AnsiString ident;
    if (ColorToIdent(color, ident))
        return ident;
    char text[16];
    std::snprintf(text, sizeof text, "$%.8X", static_cast<unsigned>(color));
    return text;
}

TColor StringToColor(const AnsiString& text)
{
    Integer color = 0;
    if (IdentToColor(text, color))
        return static_cast<TColor>(color);
    return static_cast<TColor>(StrToInt(text));
}

bool CharsetToIdent(Integer charset, AnsiString& ident)
{
    return IntToIdent(charset, ident, kCharsets);
}

bool IdentToCharset(const AnsiString& ident, Integer& charset)
{
    return IdentToInt(ident, charset, kCharsets);
}

bool CursorToIdent(Integer cursor, AnsiString& ident)
{
    return IntToIdent(cursor, ident, kCursors);
}

bool IdentToCursor(const AnsiString& ident, Integer& cursor)
{
    return IdentToInt(ident, cursor, kCursors);
}

AnsiString CursorToString(TCursor cursor)
{
    AnsiString ident;
    if (CursorToIdent(cursor, ident))
        return ident;
    return IntToStr(static_cast<Int64>(cursor));
}

TCursor StringToCursor(const AnsiString& text)
{
    Integer cursor = 0;
    if (IdentToCursor(text, cursor))
        return static_cast<TCursor>(cursor);
    return static_cast<TCursor>(StrToInt(text));
}

TFontData& DefFontData()
{
    static TFontData data;
    return data;
}

// ---------------------------------------------------------------------------------------------------------------
// TGraphicsObject, TFont, TBrush, TPen

void TGraphicsObject::Changed()
{
    OnChange(this);
}

TFont::TFont() : m_data(DefFontData())
{
}

void TFont::Assign(const TPersistent* source)
{
    const auto* font = dynamic_cast<const TFont*>(source);
    if (!font) {
        TGraphicsObject::Assign(source);
        return;
    }
    if (font == this)
        return;
    m_data = font->m_data;
    m_color = font->m_color;
    // A font from another resolution keeps its point size.
    if (PixelsPerInch != font->PixelsPerInch)
        m_data.Height = -MulDiv(font->Size(), PixelsPerInch, 72);
    Changed();
}

bool TFont::Equals(const TFont& other) const
{
    return m_color == other.m_color && m_data.Height == other.m_data.Height && m_data.Pitch == other.m_data.Pitch &&
           m_data.Style == other.m_data.Style && m_data.Charset == other.m_data.Charset &&
           m_data.Name == other.m_data.Name;
}

void TFont::SetColor(TColor color)
{
    if (m_color == color)
        return;
    m_color = color;
    Changed();
}

void TFont::SetHeight(Integer height)
{
    if (m_data.Height == height)
        return;
    m_data.Height = height;
    Changed();
}

Integer TFont::Size() const
{
    return -MulDiv(m_data.Height, 72, PixelsPerInch);
}

void TFont::SetSize(Integer size)
{
    SetHeight(-MulDiv(size, PixelsPerInch, 72));
}

void TFont::SetName(const TFontName& name)
{
    if (name.empty() || m_data.Name == name)
        return;
    m_data.Name = name;
    Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (m_data.Style == style)
        return;
    m_data.Style = style;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch)
{
    if (m_data.Pitch == pitch)
        return;
    m_data.Pitch = pitch;
    Changed();
}

void TFont::SetCharset(TFontCharset charset)
{
    if (m_data.Charset == charset)
        return;
    m_data.Charset = charset;
    Changed();
}

void TBrush::Assign(const TPersistent* source)
{
    const auto* brush = dynamic_cast<const TBrush*>(source);
    if (!brush) {
        TGraphicsObject::Assign(source);
        return;
    }
    if (brush == this)
        return;
    m_color = brush->m_color;
    m_style = brush->m_style;
    Changed();
}

void TBrush::SetColor(TColor color)
{
    const TBrushStyle style = m_style == bsClear ? bsSolid : m_style;
    if (m_color == color && m_style == style)
        return;
    m_color = color;
    m_style = style;
    Changed();
}

void TBrush::SetStyle(TBrushStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    Changed();
}

void TPen::Assign(const TPersistent* source)
{
    const auto* pen = dynamic_cast<const TPen*>(source);
    if (!pen) {
        TGraphicsObject::Assign(source);
        return;
    }
    if (pen == this)
        return;
    m_color = pen->m_color;
    m_mode = pen->m_mode;
    m_style = pen->m_style;
    m_width = pen->m_width;
    Changed();
}

void TPen::SetColor(TColor color)
{
    if (m_color == color)
        return;
    m_color = color;
    Changed();
}

void TPen::SetMode(TPenMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Changed();
}

void TPen::SetStyle(TPenStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    Changed();
}

void TPen::SetWidth(Integer width)
{
    if (m_width == width)
        return;
    m_width = width;
    Changed();
}

PUBLISHED(TGraphicsObject, TPersistent)
{
}

PUBLISHED(TFont, TGraphicsObject)
{
    property("Charset", &TFont::Charset, &TFont::SetCharset);
    property("Color", &TFont::Color, &TFont::SetColor);
    property("Height", &TFont::Height, &TFont::SetHeight);
    property("Name", &TFont::Name, &TFont::SetName);
    property("Pitch", &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
    property("Size", &TFont::Size, &TFont::SetSize).Stored(false);
    property("Style", &TFont::Style, &TFont::SetStyle);
}

PUBLISHED(TBrush, TGraphicsObject)
{
    property("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite);
    property("Style", &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
}

PUBLISHED(TPen, TGraphicsObject)
{
    property("Color", &TPen::Color, &TPen::SetColor).Default(clBlack);
    property("Mode", &TPen::Mode, &TPen::SetMode).Default(pmCopy);
    property("Style", &TPen::Style, &TPen::SetStyle).Default(psSolid);
    property("Width", &TPen::Width, &TPen::SetWidth).Default(1);
}
