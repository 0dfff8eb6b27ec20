// Fonts of the Cairo backend: Pango fonts for the class library's font descriptions, their metrics, text widths
// and drawing. Text comes in the ANSI code page and is converted to UTF-8 only here. Glyphs are grey-scale
// anti-aliased with hinted (whole-pixel) advances, so widths add up as the layout rules expect. A font with a
// fixed average character width (from a LOGFONT) is drawn stretched to it. Used on the thread that made it.
#pragma once

#include "platform/graphics/FontMetrics.h"

#include <map>
#include <memory>
#include <string_view>
#include <tuple>

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;

class TCairoFonts {
public:
    TCairoFonts();
    ~TCairoFonts();
    TCairoFonts(const TCairoFonts&) = delete;
    TCairoFonts& operator=(const TCairoFonts&) = delete;

    TFontMetrics Metrics(const TFontSpec& font);
    Integer TextWidth(const TFontSpec& font, std::string_view text);
    // Draws text with the top-left corner of its cell at origin (the baseline at origin.Y + Ascent), in rgb
    // ($00BBGGRR), underlining the character at byte offset underline (-1: none), within cr's clip.
    void Draw(cairo_t* cr, const TFontSpec& font, TPoint origin, std::string_view text, Integer underline,
              Cardinal rgb);

private:
    struct TEntry;
    using TKey = std::tuple<AnsiString, Integer, Integer, unsigned, Integer, Integer>;
    TEntry& Find(const TFontSpec& font);

    PangoContext* m_context = nullptr;
    std::map<TKey, std::unique_ptr<TEntry>> m_entries;
};
