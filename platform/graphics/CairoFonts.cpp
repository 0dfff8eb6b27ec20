#include "platform/graphics/CairoFonts.h"

#include "platform/graphics/FontMap.h"
#include "platform/graphics/TextLayout.h"
#include "platform/rtl/Windows.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Sample texts in UTF-8 (narrow literals are compiled to the ANSI code page).
std::string Utf8(std::u8string_view text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Both scripts, so the line height holds Chinese text drawn with a fallback face too.
const std::string kHeightSample = Utf8(u8"Ag国");
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const std::string kWideSample = Utf8(u8"国");
// Texts whose widths a font keeps; past that it starts again.
constexpr std::size_t kKeptWidths = 4096;

// The character height a font description asks for; 0 means the default form size.
Integer CharacterHeight(const TFontSpec& font)
{
    if (font.Height < 0)
        return -font.Height;
    return font.Height == 0 ? 12 : font.Height;
}

struct TLogical {
    Integer Width = 0;
    Integer Height = 0;
    Integer Baseline = 0;
};

// The text as Pango takes it: UTF-8 without NUL characters, which it refuses as invalid.
std::string DisplayText(std::string_view ansi)
{
    std::string utf8 = AnsiToUtf8(ansi);
    std::replace(utf8.begin(), utf8.end(), '\0', ' ');
    return utf8;
}

TLogical Measure(PangoLayout* layout, const std::string& utf8)
{
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return TLogical{logical.width, logical.height, PANGO_PIXELS(pango_layout_get_baseline(layout))};
}

} // namespace

struct TCairoFonts::TEntry {
    PangoFontDescription* Description = nullptr;
    PangoLayout* Layout = nullptr;  // for measuring
    double XScale = 1.0;
    TFontMetrics Metrics;
    // Widths of texts measured before: forms measure the same captions and titles at every open.
    std::unordered_map<std::string, Integer> Widths;

    ~TEntry()
    {
        if (Layout)
            g_object_unref(Layout);
        if (Description)
            pango_font_description_free(Description);
    }
};

TCairoFonts::TCairoFonts() : m_context(pango_font_map_create_context(pango_cairo_font_map_get_default()))
{
    cairo_font_options_t* options = cairo_font_options_create();
    // Grey-scale glyphs look the same on every screen; whole-pixel advances keep widths additive.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    pango_context_set_language(m_context, pango_language_from_string("zh-cn"));
}

TCairoFonts::~TCairoFonts()
{
    m_entries.clear();
    g_object_unref(m_context);
}

TCairoFonts::TEntry& TCairoFonts::Find(const TFontSpec& font)
{
    const TKey key{font.Name, font.Height, font.Width, static_cast<unsigned>(font.Style.Bits()), font.Charset,
                   static_cast<Integer>(font.Pitch)};
    auto found = m_entries.find(key);
    if (found != m_entries.end())
        return *found->second;

    auto entry = std::make_unique<TEntry>();
    entry->Description = pango_font_description_new();
    const std::string family = TFontMap::System().FamilyFor(font);
    pango_font_description_set_family(entry->Description, family.c_str());
    pango_font_description_set_weight(entry->Description,
                                      font.Style.Contains(fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(entry->Description,
                                     font.Style.Contains(fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    const Integer height = CharacterHeight(font);
    pango_font_description_set_absolute_size(entry->Description, height * PANGO_SCALE);
    entry->Layout = pango_layout_new(m_context);
    pango_layout_set_single_paragraph_mode(entry->Layout, TRUE);
    pango_layout_set_font_description(entry->Layout, entry->Description);

    TLogical line = Measure(entry->Layout, kHeightSample);
    if (font.Height > 0 && line.Height > 0) {
        // A positive height is the whole cell: scale the character height so the cell fits.
        const double em = static_cast<double>(height) * height / line.Height;
        pango_font_description_set_absolute_size(entry->Description, em * PANGO_SCALE);
        pango_layout_set_font_description(entry->Layout, entry->Description);
        line = Measure(entry->Layout, kHeightSample);
    }
    TFontMetrics& metrics = entry->Metrics;
    metrics.Height = line.Height;
    metrics.Ascent = line.Baseline;
    metrics.Descent = line.Height - line.Baseline;
    const Integer alphabet = Measure(entry->Layout, kAlphabet).Width;
    metrics.AveCharWidth = std::max(1, (alphabet / 26 + 1) / 2);
    metrics.MaxCharWidth = std::max(Measure(entry->Layout, "W").Width, Measure(entry->Layout, kWideSample).Width);
    if (font.Width > 0) {
        entry->XScale = static_cast<double>(font.Width) / metrics.AveCharWidth;
        metrics.AveCharWidth = font.Width;
        metrics.MaxCharWidth = static_cast<Integer>(std::lround(metrics.MaxCharWidth * entry->XScale));
    }
    return *m_entries.emplace(key, std::move(entry)).first->second;
}

TFontMetrics TCairoFonts::Metrics(const TFontSpec& font)
{
    return Find(font).Metrics;
}

Integer TCairoFonts::TextWidth(const TFontSpec& font, std::string_view text)
{
    if (text.empty())
        return 0;
    TEntry& entry = Find(font);
    std::string key(text);
    if (const auto known = entry.Widths.find(key); known != entry.Widths.end())
        return known->second;
    Integer width = Measure(entry.Layout, DisplayText(text)).Width;
    if (entry.XScale != 1.0)
        width = static_cast<Integer>(std::lround(width * entry.XScale));
    if (entry.Widths.size() >= kKeptWidths)
        entry.Widths.clear();
    entry.Widths.emplace(std::move(key), width);
    return width;
}

void TCairoFonts::Draw(cairo_t* cr, const TFontSpec& font, TPoint origin, std::string_view text, Integer underline,
                       Cardinal rgb)
{
    if (text.empty())
        return;
    TEntry& entry = Find(font);
    const std::string utf8 = DisplayText(text);
    PangoLayout* layout = pango_layout_new(m_context);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_font_description(layout, entry.Description);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));

    PangoAttrList* attributes = pango_attr_list_new();
    if (font.Style.Contains(fsUnderline))
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.Style.Contains(fsStrikeOut))
        pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);

    // Every text of the font sits on the same baseline, whatever faces its characters came from.
    const Integer baseline = PANGO_PIXELS(pango_layout_get_baseline(layout));
    cairo_save(cr);
    cairo_set_source_rgb(cr, GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0, GetBValue(rgb) / 255.0);
    cairo_translate(cr, origin.X, origin.Y + entry.Metrics.Ascent - baseline);
    if (entry.XScale != 1.0)
        cairo_scale(cr, entry.XScale, 1.0);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
    if (underline >= 0 && static_cast<size_t>(underline) < text.size()) {
        // The prefixed character gets a one-pixel line just under the baseline, whatever the font's own underline
        // metrics (many faces have none).
        const auto at = static_cast<size_t>(underline);
        const std::string before = DisplayText(text.substr(0, at));
        PangoRectangle mark{};
        pango_layout_index_to_pos(layout, static_cast<int>(before.size()), &mark);
        const double left = mark.x / static_cast<double>(PANGO_SCALE);
        const double width = mark.width / static_cast<double>(PANGO_SCALE);
        cairo_rectangle(cr, std::min(left, left + width), baseline + 1, std::abs(width), 1);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    g_object_unref(layout);
}
