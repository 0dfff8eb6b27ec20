#include "platform/graphics/ModuleImages.h"

#include "platform/graphics/Graphic.h"
#include "platform/rtl/SysUtils.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <vector>

namespace {

struct TImageEntry {
    HINSTANCE Module;
    AnsiString Name;  // upper case
    TPixelBuffer Pixels;
    Integer Colors;
};

struct TImageTable {
    std::mutex Lock;
    std::vector<TImageEntry> Images;
};

TImageTable& Images()
{
    static TImageTable table;
    return table;
}

[[noreturn]] void Malformed(const AnsiString& why, size_t line)
{
    throw EInvalidGraphic("Image text: " + why + " (line " + std::to_string(line) + ")");
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

struct TTextLine {
    std::string_view Text;
    size_t Number;
};

std::vector<TTextLine> Lines(std::string_view text)
{
    std::vector<TTextLine> lines;
    size_t number = 0;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = text.find('\n', start);
        const std::string_view line = Trim(text.substr(start, end == std::string_view::npos ? end : end - start));
        ++number;
        if (!line.empty())
            lines.push_back(TTextLine{line, number});
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

Integer Number(std::string_view word, size_t line)
{
    Integer value = 0;
    if (word.empty() || word.size() > 6)
        Malformed("bad number \"" + AnsiString(word) + "\"", line);
    for (char c : word) {
        if (c < '0' || c > '9')
            Malformed("bad number \"" + AnsiString(word) + "\"", line);
        value = value * 10 + (c - '0');
    }
    return value;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

} // namespace

HINSTANCE ModuleOfAddress(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info))
        return 0;
    return reinterpret_cast<HINSTANCE>(info.dli_fbase);
}

TPixelBuffer ParseImageText(std::string_view text, Integer* colors)
{
    const std::vector<TTextLine> lines = Lines(text);
    if (lines.empty())
        Malformed("no size line", 1);
    const std::vector<std::string_view> size = Words(lines[0].Text);
    if (size.size() != 3)
        Malformed("the first line must give width, height and the number of colours", lines[0].Number);
    const Integer width = Number(size[0], lines[0].Number);
    const Integer height = Number(size[1], lines[0].Number);
    const Integer count = Number(size[2], lines[0].Number);
    if (count < 1 || count > 94)
        Malformed("between 1 and 94 colours", lines[0].Number);
    if (lines.size() != static_cast<size_t>(1 + count + height))
        Malformed("expected " + std::to_string(count) + " colour lines and " + std::to_string(height) + " rows",
                  lines.back().Number);

    std::map<char, Cardinal> palette;
    for (Integer k = 0; k < count; ++k) {
        const TTextLine& line = lines[static_cast<size_t>(1 + k)];
        const std::vector<std::string_view> words = Words(line.Text);
        if (words.size() != 2 || words[0].size() != 1 || words[1].size() != 6)
            Malformed("a colour line is a character and RRGGBB", line.Number);
        Cardinal rrggbb = 0;
        for (char c : words[1]) {
            const int digit = HexDigitValue(c);
            if (digit < 0)
                Malformed("bad colour \"" + AnsiString(words[1]) + "\"", line.Number);
            rrggbb = rrggbb * 16 + static_cast<Cardinal>(digit);
        }
        if (!palette.emplace(words[0][0], RGB(static_cast<Byte>(rrggbb >> 16), static_cast<Byte>(rrggbb >> 8),
                                             static_cast<Byte>(rrggbb)))
                 .second)
            Malformed("colour character given twice", line.Number);
    }

    TPixelBuffer pixels(width, height);
    for (Integer y = 0; y < height; ++y) {
        const TTextLine& line = lines[static_cast<size_t>(1 + count + y)];
        if (line.Text.size() != static_cast<size_t>(width))
            Malformed("a row must have " + std::to_string(width) + " characters", line.Number);
        for (Integer x = 0; x < width; ++x) {
            const auto found = palette.find(line.Text[static_cast<size_t>(x)]);
            if (found == palette.end())
                Malformed("unknown colour character '" + AnsiString(1, line.Text[static_cast<size_t>(x)]) + "'",
                          line.Number);
            pixels.Set(x, y, found->second);
        }
    }
    if (colors)
        *colors = count;
    return pixels;
}

bool FindModuleImage(HINSTANCE module, std::string_view name, TPixelBuffer& pixels, Integer* colors)
{
    const AnsiString key = UpperCase(AnsiString(name));
    TImageTable& table = Images();
    std::lock_guard guard(table.Lock);
    for (const TImageEntry& entry : table.Images) {
        if ((module == 0 || entry.Module == module) && entry.Name == key) {
            pixels = entry.Pixels;
            if (colors)
                *colors = entry.Colors;
            return true;
        }
    }
    return false;
}

TModuleImageRegistration::TModuleImageRegistration(HINSTANCE module, std::string_view name, std::string_view text)
    : m_module(module), m_name(UpperCase(AnsiString(name)))
{
    Integer colors = 0;
    TPixelBuffer pixels = ParseImageText(text, &colors);
    TImageTable& table = Images();
    std::lock_guard guard(table.Lock);
    table.Images.push_back(TImageEntry{m_module, m_name, std::move(pixels), colors});
}

TModuleImageRegistration::~TModuleImageRegistration()
{
    TImageTable& table = Images();
    std::lock_guard guard(table.Lock);
    for (auto entry = table.Images.begin(); entry != table.Images.end(); ++entry) {
        if (entry->Module == m_module && entry->Name == m_name) {
            table.Images.erase(entry);
            return;
        }
    }
}
