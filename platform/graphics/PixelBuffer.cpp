#include "platform/graphics/PixelBuffer.h"

#include "platform/graphics/Graphic.h"
#include "platform/graphics/WinGDI.h"

#include <algorithm>

TPixelBuffer::TPixelBuffer(Integer width, Integer height, Cardinal fill)
{
    Resize(width, height, fill);
}

void TPixelBuffer::Resize(Integer width, Integer height, Cardinal fill)
{
    if (width < 0 || height < 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        Int64{width} * height > kMaxBitmapPixels)
        throw EInvalidGraphic("Invalid bitmap size " + std::to_string(width) + " x " + std::to_string(height));
    if (width == m_width && height == m_height)
        return;
    if (m_monochrome)
        fill = ToMonochrome(fill);
    std::vector<TRGBTriple> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), RGBToPixel(fill));
    const Integer keepWidth = std::min(width, m_width);
    const Integer keepHeight = std::min(height, m_height);
    for (Integer y = 0; y < keepHeight; ++y)
        std::copy_n(ScanLine(y), keepWidth, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
    m_pixels = std::move(pixels);
    m_width = width;
    m_height = height;
}

void TPixelBuffer::Fill(Cardinal rgb)
{
    std::fill(m_pixels.begin(), m_pixels.end(), RGBToPixel(m_monochrome ? ToMonochrome(rgb) : rgb));
}

Cardinal TPixelBuffer::Get(Integer x, Integer y) const
{
    if (!Contains(x, y))
        return CLR_INVALID;
    return PixelToRGB(ScanLine(y)[x]);
}

void TPixelBuffer::Set(Integer x, Integer y, Cardinal rgb)
{
    if (!Contains(x, y))
        return;
    ScanLine(y)[x] = RGBToPixel(m_monochrome ? ToMonochrome(rgb) : rgb);
}

TRGBTriple* TPixelBuffer::ScanLine(Integer row)
{
    return m_pixels.data() + static_cast<std::ptrdiff_t>(row) * m_width;
}

const TRGBTriple* TPixelBuffer::ScanLine(Integer row) const
{
    return m_pixels.data() + static_cast<std::ptrdiff_t>(row) * m_width;
}

void TPixelBuffer::SetMonochrome(bool monochrome, Cardinal background)
{
    if (m_monochrome == monochrome)
        return;
    m_monochrome = monochrome;
    if (!monochrome)
        return;
    const TRGBTriple match = RGBToPixel(background & 0xFFFFFF);
    for (TRGBTriple& pixel : m_pixels)
        pixel = RGBToPixel(pixel == match ? kWhite : kBlack);
}

bool TPixelBuffer::operator==(const TPixelBuffer& other) const
{
    return m_width == other.m_width && m_height == other.m_height && m_monochrome == other.m_monochrome &&
           m_pixels == other.m_pixels;
}

Cardinal ApplyRop3(Cardinal rop, Cardinal pattern, Cardinal source, Cardinal dest)
{
    const Cardinal table = (rop >> 16) & 0xFF;
    Cardinal result = 0;
    for (Cardinal index = 0; index < 8; ++index) {
        if (!(table & (1u << index)))
            continue;
        const Cardinal p = (index & 4) ? pattern : ~pattern;
        const Cardinal s = (index & 2) ? source : ~source;
        const Cardinal d = (index & 1) ? dest : ~dest;
        result |= p & s & d;
    }
    return result & 0xFFFFFF;
}

Cardinal ApplyRop2(Integer rop2, Cardinal pen, Cardinal dest)
{
    if (rop2 < R2_BLACK || rop2 > R2_WHITE)
        rop2 = R2_COPYPEN;
    const Cardinal table = static_cast<Cardinal>(rop2 - 1);
    Cardinal result = 0;
    for (Cardinal index = 0; index < 4; ++index) {
        if (!(table & (1u << index)))
            continue;
        const Cardinal p = (index & 2) ? pen : ~pen;
        const Cardinal d = (index & 1) ? dest : ~dest;
        result |= p & d;
    }
    return result & 0xFFFFFF;
}

bool RopUsesSource(Cardinal rop)
{
    // The table differs between source 0 and source 1 somewhere.
    const Cardinal table = (rop >> 16) & 0xFF;
    return ((table >> 2) & 0x33) != (table & 0x33);
}

bool RopUsesPattern(Cardinal rop)
{
    const Cardinal table = (rop >> 16) & 0xFF;
    return (table >> 4) != (table & 0x0F);
}

Cardinal ToMonochrome(Cardinal rgb)
{
    const Cardinal sum = GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb);
    return sum >= 384 ? kWhite : kBlack;
}

Cardinal PixelToRGB(const TRGBTriple& pixel)
{
    return RGB(pixel.rgbtRed, pixel.rgbtGreen, pixel.rgbtBlue);
}

TRGBTriple RGBToPixel(Cardinal rgb)
{
    return TRGBTriple{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
}
