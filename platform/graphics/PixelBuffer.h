// The pixels of a bitmap: 24-bit rows, top row first, each pixel blue, green, red (the class library's
// TRGBTriple), so a scan line can be walked pixel by pixel. A monochrome buffer holds only black and white.
// Also the raster-operation arithmetic that every pixel surface shares.
#pragma once

#include "platform/graphics/Graphics.h"
#include "platform/rtl/System.h"

#include <vector>

struct TRGBTriple {
    Byte rgbtBlue = 0;
    Byte rgbtGreen = 0;
    Byte rgbtRed = 0;

    bool operator==(const TRGBTriple&) const = default;
};
static_assert(sizeof(TRGBTriple) == 3);

class TPixelBuffer {
public:
    TPixelBuffer() = default;
    TPixelBuffer(Integer width, Integer height, Cardinal fill = 0xFFFFFF);

    Integer Width() const { return m_width; }
    Integer Height() const { return m_height; }
    bool Empty() const { return m_width == 0 || m_height == 0; }
    bool Contains(Integer x, Integer y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    // New size; the overlapping part keeps its pixels, new pixels take fill. Raises EInvalidGraphic for a
    // negative or unreasonably large size.
    void Resize(Integer width, Integer height, Cardinal fill = 0xFFFFFF);
    void Fill(Cardinal rgb);

    // $00BBGGRR; outside the buffer Get answers CLR_INVALID and Set does nothing.
    Cardinal Get(Integer x, Integer y) const;
    // A monochrome buffer stores the nearest of black and white.
    void Set(Integer x, Integer y, Cardinal rgb);

    TRGBTriple* ScanLine(Integer row);
    const TRGBTriple* ScanLine(Integer row) const;

    bool Monochrome() const { return m_monochrome; }
    // Turning monochrome: pixels equal to background become white, all others black (the system's rule for
    // colour-to-monochrome copies). Turning back keeps the black and white pixels.
    void SetMonochrome(bool monochrome, Cardinal background = 0xFFFFFF);

    bool operator==(const TPixelBuffer& other) const;

private:
    Integer m_width = 0;
    Integer m_height = 0;
    bool m_monochrome = false;
    std::vector<TRGBTriple> m_pixels;
};

// The largest side and pixel count a bitmap may have.
constexpr Integer kMaxBitmapSide = 32767;
constexpr Int64 kMaxBitmapPixels = Int64{64} * 1024 * 1024;

constexpr Cardinal kWhite = 0xFFFFFF;
constexpr Cardinal kBlack = 0x000000;

// A ternary raster operation (the code's bits 16..23 are the truth table) on three colours, bit by bit.
Cardinal ApplyRop3(Cardinal rop, Cardinal pattern, Cardinal source, Cardinal dest);
// A binary raster operation (R2_* code) of pen and destination.
Cardinal ApplyRop2(Integer rop2, Cardinal pen, Cardinal dest);
// Whether the operation reads the source, the pattern, the destination.
bool RopUsesSource(Cardinal rop);
bool RopUsesPattern(Cardinal rop);
// The nearest of black and white.
Cardinal ToMonochrome(Cardinal rgb);
Cardinal PixelToRGB(const TRGBTriple& pixel);
TRGBTriple RGBToPixel(Cardinal rgb);
