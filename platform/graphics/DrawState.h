// What a device context applies to a drawing call: the selected pen, brush and font, the text and background
// colours, the background mode, the pen's raster operation and the clip region. Backends get it with every
// call; the recording backend keeps it with every operation.
#pragma once

#include "platform/graphics/Graphics.h"
#include "platform/graphics/Region.h"
#include "platform/graphics/WinGDI.h"

struct TPenSpec {
    TColor Color = clBlack;
    Integer Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;

    bool operator==(const TPenSpec&) const = default;
};

struct TBrushSpec {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;

    bool operator==(const TBrushSpec&) const = default;
};

// A font as selected: a TFont's description, or one made from a LOGFONT, which may fix the average
// character width (Width; 0 means the face's own).
struct TFontSpec {
    AnsiString Name = "宋体";
    Integer Height = -12;
    Integer Width = 0;
    TFontStyles Style;
    TFontCharset Charset = DEFAULT_CHARSET;
    TFontPitch Pitch = fpDefault;

    bool operator==(const TFontSpec&) const = default;
};

struct TDrawState {
    TPenSpec Pen;
    TBrushSpec Brush;
    TFontSpec Font;
    Cardinal TextColor = 0x000000;   // $00BBGGRR
    Cardinal BkColor = 0xFFFFFF;     // $00BBGGRR
    Integer BkMode = OPAQUE;
    Integer Rop2 = R2_COPYPEN;
    TClipRegion Clip;                // device pixels
};

TPenSpec PenSpecOf(const TPen& pen);
TBrushSpec BrushSpecOf(const TBrush& brush);
TFontSpec FontSpecOf(const TFont& font);
TFontSpec FontSpecOf(const LOGFONT& font);
LOGFONT LogFontOf(const TFontSpec& font);
// The R2_* code of a pen mode.
Integer Rop2OfPenMode(TPenMode mode);
