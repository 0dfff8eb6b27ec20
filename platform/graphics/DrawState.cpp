#include "platform/graphics/DrawState.h"

#include "platform/graphics/WinGDI.h"

TPenSpec PenSpecOf(const TPen& pen)
{
    return TPenSpec{pen.Color(), pen.Width(), pen.Style(), pen.Mode()};
}

TBrushSpec BrushSpecOf(const TBrush& brush)
{
    return TBrushSpec{brush.Color(), brush.Style()};
}

TFontSpec FontSpecOf(const TFont& font)
{
    TFontSpec spec;
    spec.Name = font.Name();
    spec.Height = font.Height();
    spec.Style = font.Style();
    spec.Charset = font.Charset();
    spec.Pitch = font.Pitch();
    return spec;
}

TFontSpec FontSpecOf(const LOGFONT& font)
{
    TFontSpec spec;
    spec.Name = font.lfFaceName;
    spec.Height = font.lfHeight;
    spec.Width = font.lfWidth < 0 ? -font.lfWidth : font.lfWidth;
    if (font.lfWeight >= FW_BOLD)
        spec.Style.Include(fsBold);
    if (font.lfItalic)
        spec.Style.Include(fsItalic);
    if (font.lfUnderline)
        spec.Style.Include(fsUnderline);
    if (font.lfStrikeOut)
        spec.Style.Include(fsStrikeOut);
    spec.Charset = static_cast<TFontCharset>(font.lfCharSet);
    switch (font.lfPitchAndFamily & 0x3) {
    case FIXED_PITCH:
        spec.Pitch = fpFixed;
        break;
    case VARIABLE_PITCH:
        spec.Pitch = fpVariable;
        break;
    default:
        spec.Pitch = fpDefault;
    }
    return spec;
}

LOGFONT LogFontOf(const TFontSpec& font)
{
    LOGFONT log;
    log.lfHeight = font.Height;
    log.lfWidth = font.Width;
    log.lfWeight = font.Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    log.lfItalic = font.Style.Contains(fsItalic) ? 1 : 0;
    log.lfUnderline = font.Style.Contains(fsUnderline) ? 1 : 0;
    log.lfStrikeOut = font.Style.Contains(fsStrikeOut) ? 1 : 0;
    log.lfCharSet = font.Charset;
    log.lfPitchAndFamily = font.Pitch == fpFixed ? FIXED_PITCH : font.Pitch == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    log.lfFaceName = font.Name;
    return log;
}

Integer Rop2OfPenMode(TPenMode mode)
{
    static constexpr Integer kCodes[] = {
        R2_BLACK,       R2_WHITE,     R2_NOP,         R2_NOT,       R2_COPYPEN,    R2_NOTCOPYPEN,
        R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,  R2_NOTMERGEPEN,
        R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN,
    };
    const auto index = static_cast<size_t>(mode);
    return index < std::size(kCodes) ? kCodes[index] : R2_COPYPEN;
}
