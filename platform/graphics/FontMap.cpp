#include "platform/graphics/FontMap.h"

#include "platform/rtl/Windows.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return SameName(name, n); });
}

// The Windows faces of the Chinese desktop. UTF-8 literals: narrow ones are compiled to the ANSI code page.
bool ChineseFace(std::string_view name)
{
    static constexpr std::u8string_view kFaces[] = {
        u8"宋体", u8"SimSun", u8"新宋体", u8"NSimSun", u8"黑体", u8"SimHei", u8"仿宋", u8"仿宋_GB2312", u8"FangSong",
        u8"楷体", u8"楷体_GB2312", u8"KaiTi", u8"微软雅黑", u8"Microsoft YaHei", u8"細明體", u8"MingLiU",
        u8"新細明體", u8"PMingLiU", u8"標楷體", u8"DFKai-SB"};
    return std::any_of(std::begin(kFaces), std::end(kFaces), [&](std::u8string_view face) {
        return SameName(name, std::string_view(reinterpret_cast<const char*>(face.data()), face.size()));
    });
}

bool SerifFace(std::string_view name)
{
    return OneOf(name, {"Times New Roman", "Times", "MS Serif", "Roman", "Georgia", "Garamond"});
}

bool MonospaceFace(std::string_view name)
{
    return OneOf(name, {"Courier New", "Courier", "Lucida Console", "Fixedsys", "Terminal", "Consolas"});
}

constexpr std::array<std::string_view, 6> kChinese = {
    kChineseFamily, "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Source Han Sans SC", "AR PL UMing CN",
    "Droid Sans Fallback"};
constexpr std::array<std::string_view, 4> kSans = {"DejaVu Sans", "Liberation Sans", "Noto Sans", "FreeSans"};
constexpr std::array<std::string_view, 4> kSerif = {"DejaVu Serif", "Liberation Serif", "Noto Serif", "FreeSerif"};
constexpr std::array<std::string_view, 4> kMonospace = {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono",
                                                        "FreeMono"};

} // namespace

TFontMap::TFontMap(std::vector<std::string> families) : m_families(std::move(families)) {}

const TFontMap& TFontMap::System()
{
    static const TFontMap map = [] {
        // A font map of its own: the default one belongs to the calling thread.
        PangoFontMap* fonts = pango_cairo_font_map_new();
        PangoFontFamily** list = nullptr;
        int count = 0;
        pango_font_map_list_families(fonts, &list, &count);
        std::vector<std::string> names;
        for (int k = 0; k < count; ++k)
            names.emplace_back(pango_font_family_get_name(list[k]));
        g_free(list);
        g_object_unref(fonts);
        return TFontMap(std::move(names));
    }();
    return map;
}

bool TFontMap::Installed(const std::string& family) const
{
    return std::any_of(m_families.begin(), m_families.end(), [&](const std::string& f) { return SameName(f, family); });
}

std::string TFontMap::FamilyFor(const TFontSpec& font) const
{
    const std::string name = AnsiToUtf8(font.Name);
    if (!name.empty() && Installed(name))
        return name;

    const bool chinese = ChineseFace(name) || font.Charset == GB2312_CHARSET || font.Charset == CHINESEBIG5_CHARSET;
    std::vector<std::string_view> candidates;
    auto add = [&](const auto& list) { candidates.insert(candidates.end(), list.begin(), list.end()); };
    if (chinese)
        add(kChinese);
    else if (MonospaceFace(name) || font.Pitch == fpFixed)
        add(kMonospace);
    else if (SerifFace(name))
        add(kSerif);
    else
        add(kSans);
    add(kChinese);
    for (std::string_view candidate : candidates)
        if (Installed(std::string(candidate)))
            return std::string(candidate);
    return "sans-serif";
}
