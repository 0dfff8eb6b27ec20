#include "platform/graphics/Glyphs.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ModuleImages.h"

#include <string>

namespace {

constexpr Integer kMaxBmpID = 64;
constexpr Integer kSide = 16;
constexpr Cardinal kOlive = RGB(128, 128, 0);
constexpr Cardinal kSilver = RGB(192, 192, 192);
constexpr Cardinal kGray = RGB(128, 128, 128);

struct TGlyphArt {
    Integer Number;
    const char* Text;
};

const TGlyphArt kGlyphs[] = {
    {4, R"(
        16 16 4
        o 808000
        k 000000
        w FFFFFF
        r FF0000
        oooooooooooooooo
        oooooooooooooooo
        oooooooookkooooo
        ooooooookrrkoooo
        oooooookrrrrkooo
        ooooookrrrrrrkoo
        oooookwrrrrrrrko
        ooookwwwrrrrrkoo
        oookwwwwwrrrkooo
        ookwwwwwwwrkoooo
        ookwwwwwwwkooooo
        oookwwwwwkoooooo
        ooookkkkkooooooo
        oooooooooooooooo
        ookkkkkkkkkkkkoo
        oooooooooooooooo
    )"},
    {8, R"(
        16 16 4
        o 808000
        k 000000
        w FFFFFF
        b 0000FF
        oooooooooooooooo
        oooookkkkooooooo
        ooookwwwwkoooooo
        oookwwbwwwkooooo
        ookwwbwwwwwkoooo
        ookwbwwwwwwkoooo
        ookwwwwwwwwkoooo
        ookwwwwwwwwkoooo
        oookwwwwwwkooooo
        ooookwwwwkkkoooo
        oooookkkkokkkooo
        oooooooooookkkoo
        ooooooooooookkko
        oooooooooooookko
        oooooooooooooooo
        oooooooooooooooo
    )"},
    {9, R"(
        16 16 4
        o 808000
        k 000000
        w FFFFFF
        r FF0000
        oooooooooooooooo
        oooooooooooooooo
        okkkkkkkkkkkkkko
        okrrkrrrrrrkrrko
        okrrrrrrrrrrrrko
        okkkkkkkkkkkkkko
        okwwwwwwwwwwwwko
        okwkwwkwwkwwkwko
        okwwwwwwwwwwwwko
        okwkwwkwwkwwkwko
        okwwwwwwwwwwwwko
        okwkwwkwwrrwwwko
        okwwwwwwwrrwwwko
        okkkkkkkkkkkkkko
        oooooooooooooooo
        oooooooooooooooo
    )"},
    {11, R"(
        16 16 3
        o 808000
        k 000000
        w FFFFFF
        oooooooooooooooo
        oookkkkkkkkkoooo
        oookwwwwwwwkkooo
        oookwkkkkkwkwkoo
        oookwwwwwwwkkkko
        oookwkkkkkkwwwko
        oookwwwwwwwwwwko
        oookwkkkkwkkkwko
        oookwwwwwwwwwwko
        oookwkkkkkkkwwko
        oookwwwwwwwwwwko
        oookwkkkwkkkkwko
        oookwwwwwwwwwwko
        oookkkkkkkkkkkko
        oooooooooooooooo
        oooooooooooooooo
    )"},
    {39, R"(
        16 16 4
        o 808000
        k 000000
        b 0000FF
        y FFC880
        oooooooooooooooo
        oooooookkkoooooo
        oooooookyyykoooo
        oooookyyyyykoooo
        oooookyyyyykoooo
        oooookyyyyykoooo
        oooooookyykooooo
        ooooooookkoooooo
        oooookkbbkkkoooo
        ooookbbbbbbbkooo
        oookbbbbbbbbbkoo
        oookbbbbbbbbbkoo
        oookbbbbbbbbbkoo
        oookkkkkkkkkkkoo
        oooooooooooooooo
        oooooooooooooooo
    )"},
    {47, R"(
        16 16 2
        o 808000
        r FF0000
        oooooooooooooooo
        oooooooooooooooo
        oorroooooooorroo
        oorrroooooorrroo
        ooorrroooorrrooo
        oooorrroorrroooo
        ooooorrrrrrooooo
        oooooorrrroooooo
        oooooorrrroooooo
        ooooorrrrrrooooo
        oooorrroorrroooo
        ooorrroooorrrooo
        oorrroooooorrroo
        oorroooooooorroo
        oooooooooooooooo
        oooooooooooooooo
    )"},
};

// Numbers with two frames: the second is the disabled look.
bool HasDisabledFrame(Integer n)
{
    return n == 4;
}

// The disabled look of a frame: its dark pixels and its outline, in white one pixel down and right, grey on top.
TPixelBuffer DisabledFrame(const TPixelBuffer& glyph)
{
    TPixelBuffer result(glyph.Width(), glyph.Height(), kOlive);
    auto opaque = [&](Integer x, Integer y) { return glyph.Contains(x, y) && glyph.Get(x, y) != kOlive; };
    std::vector<TPoint> shape;
    for (Integer y = 0; y < glyph.Height(); ++y)
        for (Integer x = 0; x < glyph.Width(); ++x) {
            if (!opaque(x, y))
                continue;
            const Cardinal rgb = glyph.Get(x, y);
            const bool dark = GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb) < 384;
            if (dark || !opaque(x - 1, y) || !opaque(x + 1, y) || !opaque(x, y - 1) || !opaque(x, y + 1))
                shape.push_back(Point(x, y));
        }
    for (const TPoint& p : shape)
        result.Set(p.X + 1, p.Y + 1, kWhite);
    for (const TPoint& p : shape)
        result.Set(p.X, p.Y, kGray);
    return result;
}

// Digits three pixels wide and five high, one bit per pixel, rows top first.
const Word kDigits[10] = {
    0b111101101101111, 0b010110010010111, 0b111001111100111, 0b111001111001111, 0b101101111001001,
    0b111100111001111, 0b111100111101111, 0b111001001010010, 0b111101111101111, 0b111101111001111,
};

TPixelBuffer NumberTile(Integer n)
{
    TPixelBuffer tile(kSide, kSide, kOlive);
    for (Integer y = 2; y < kSide - 2; ++y)
        for (Integer x = 1; x < kSide - 1; ++x) {
            const bool frame = y == 2 || y == kSide - 3 || x == 1 || x == kSide - 2;
            tile.Set(x, y, frame ? kGray : kSilver);
        }
    const std::string digits = std::to_string(n);
    const Integer width = static_cast<Integer>(digits.size()) * 4 - 1;
    Integer left = (kSide - width) / 2;
    for (char digit : digits) {
        const Word bits = kDigits[digit - '0'];
        for (Integer row = 0; row < 5; ++row)
            for (Integer col = 0; col < 3; ++col)
                if (bits & (1u << (14 - row * 3 - col)))
                    tile.Set(left + col, 5 + row, kBlack);
        left += 4;
    }
    return tile;
}

TPixelBuffer GlyphPixels(Integer n)
{
    for (const TGlyphArt& art : kGlyphs) {
        if (art.Number != n)
            continue;
        TPixelBuffer frame = ParseImageText(art.Text);
        if (!HasDisabledFrame(n))
            return frame;
        const TPixelBuffer disabled = DisabledFrame(frame);
        TPixelBuffer strip(kSide * 2, kSide, kOlive);
        for (Integer y = 0; y < kSide; ++y)
            for (Integer x = 0; x < kSide; ++x) {
                strip.Set(x, y, frame.Get(x, y));
                strip.Set(kSide + x, y, disabled.Get(x, y));
            }
        return strip;
    }
    return NumberTile(n);
}

} // namespace

Integer GetMaxBmpID()
{
    return kMaxBmpID;
}

bool LoadBmp(TBitmap* bitmap, Integer n)
{
    if (!bitmap || n < 1 || n > kMaxBmpID)
        return false;
    bitmap->SetImage(GlyphPixels(n), "BMP" + std::to_string(n));
    return true;
}
