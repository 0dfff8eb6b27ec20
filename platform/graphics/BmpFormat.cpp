#include "platform/graphics/BmpFormat.h"

#include "platform/graphics/Graphic.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"

#include <array>
#include <vector>

namespace {

constexpr Cardinal kFileHeaderSize = 14;
constexpr Cardinal kInfoHeaderSize = 40;

[[noreturn]] void Invalid()
{
    throw EInvalidGraphic("Bitmap image is not valid");
}

Cardinal U16(const Byte* p)
{
    return static_cast<Cardinal>(p[0]) | (static_cast<Cardinal>(p[1]) << 8);
}

Cardinal U32(const Byte* p)
{
    return U16(p) | (U16(p + 2) << 16);
}

void Put16(std::vector<Byte>& out, Cardinal value)
{
    out.push_back(static_cast<Byte>(value & 0xFF));
    out.push_back(static_cast<Byte>((value >> 8) & 0xFF));
}

void Put32(std::vector<Byte>& out, Cardinal value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::vector<Byte> ReadBytes(TStream* stream, Cardinal count)
{
    // A header that claims more than the stream holds is damaged; do not allocate for it.
    if (static_cast<Int64>(count) > stream->Size() - stream->Position())
        Invalid();
    std::vector<Byte> bytes(count);
    if (count > 0 && stream->Read(bytes.data(), static_cast<Integer>(count)) != static_cast<Integer>(count))
        Invalid();
    return bytes;
}

Cardinal RowBytes(Integer width, Cardinal bits)
{
    return static_cast<Cardinal>(((static_cast<Int64>(width) * bits + 31) / 32) * 4);
}

} // namespace

Cardinal ReadBmp(TStream* stream, TPixelBuffer& pixels)
{
    const std::vector<Byte> file = ReadBytes(stream, kFileHeaderSize);
    if (file[0] != 'B' || file[1] != 'M')
        Invalid();
    const Cardinal offBits = U32(&file[10]);
    const std::vector<Byte> sizeBytes = ReadBytes(stream, 4);
    const Cardinal infoSize = U32(sizeBytes.data());
    if (infoSize < kInfoHeaderSize || infoSize > 1024)
        Invalid();
    std::vector<Byte> info = ReadBytes(stream, infoSize - 4);
    info.insert(info.begin(), sizeBytes.begin(), sizeBytes.end());

    const auto width = static_cast<Integer>(U32(&info[4]));
    const auto rawHeight = static_cast<Integer>(U32(&info[8]));
    const Cardinal bits = U16(&info[14]);
    const Cardinal compression = U32(&info[16]);
    Cardinal colorsUsed = U32(&info[32]);
    const bool topDown = rawHeight < 0;
    const Integer height = topDown ? -rawHeight : rawHeight;
    if (width < 0 || width > kMaxBitmapSide || height > kMaxBitmapSide || Int64{width} * height > kMaxBitmapPixels)
        Invalid();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        Invalid();
    if (compression != 0 && !(compression == 3 && bits == 32))
        Invalid();

    std::vector<Cardinal> palette;
    if (bits <= 8) {
        if (colorsUsed == 0 || colorsUsed > (1u << bits))
            colorsUsed = 1u << bits;
        const std::vector<Byte> entries = ReadBytes(stream, colorsUsed * 4);
        for (Cardinal k = 0; k < colorsUsed; ++k)
            palette.push_back(RGB(entries[k * 4 + 2], entries[k * 4 + 1], entries[k * 4]));
    }
    const Cardinal consumed = kFileHeaderSize + infoSize + static_cast<Cardinal>(palette.size()) * 4;
    if (offBits < consumed && offBits != 0)
        Invalid();
    if (offBits > consumed)
        ReadBytes(stream, offBits - consumed);

    const Cardinal rowBytes = RowBytes(width, bits);
    const std::vector<Byte> data = ReadBytes(stream, rowBytes * static_cast<Cardinal>(height));
    TPixelBuffer image(width, height);
    for (Integer row = 0; row < height; ++row) {
        const Byte* line = data.data() + static_cast<size_t>(row) * rowBytes;
        const Integer y = topDown ? row : height - 1 - row;
        for (Integer x = 0; x < width; ++x) {
            Cardinal rgb = 0;
            if (bits == 24 || bits == 32) {
                const Byte* p = line + static_cast<size_t>(x) * (bits / 8);
                rgb = RGB(p[2], p[1], p[0]);
            } else {
                const Cardinal bitOffset = static_cast<Cardinal>(x) * bits;
                const Byte byte = line[bitOffset / 8];
                const Cardinal index = (byte >> (8 - bits - bitOffset % 8)) & ((1u << bits) - 1);
                if (index >= palette.size())
                    Invalid();
                rgb = palette[index];
            }
            image.Set(x, y, rgb);
        }
    }
    const bool blackAndWhite = bits == 1 && palette.size() == 2 &&
                               ((palette[0] == kBlack && palette[1] == kWhite) ||
                                (palette[0] == kWhite && palette[1] == kBlack));
    if (blackAndWhite)
        image.SetMonochrome(true, kWhite);
    pixels = std::move(image);
    return bits;
}

void WriteBmp(TStream* stream, const TPixelBuffer& pixels)
{
    const bool mono = pixels.Monochrome();
    const Cardinal bits = mono ? 1 : 24;
    const Cardinal paletteBytes = mono ? 8 : 0;
    const Cardinal rowBytes = RowBytes(pixels.Width(), bits);
    const Cardinal imageBytes = rowBytes * static_cast<Cardinal>(pixels.Height());
    const Cardinal offBits = kFileHeaderSize + kInfoHeaderSize + paletteBytes;

    std::vector<Byte> out;
    out.reserve(offBits + imageBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, offBits + imageBytes);
    Put32(out, 0);
    Put32(out, offBits);
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<Cardinal>(pixels.Width()));
    Put32(out, static_cast<Cardinal>(pixels.Height()));
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0);
    Put32(out, imageBytes);
    Put32(out, 3780);  // 96 pixels per inch
    Put32(out, 3780);
    Put32(out, mono ? 2 : 0);
    Put32(out, 0);
    if (mono) {
        Put32(out, 0x00000000);
        Put32(out, 0x00FFFFFF);
    }
    for (Integer row = pixels.Height() - 1; row >= 0; --row) {
        std::vector<Byte> line(rowBytes, 0);
        const TRGBTriple* source = pixels.ScanLine(row);
        for (Integer x = 0; x < pixels.Width(); ++x) {
            if (mono) {
                if (source[x] == RGBToPixel(kWhite))
                    line[static_cast<size_t>(x) / 8] |= static_cast<Byte>(0x80 >> (x % 8));
                continue;
            }
            line[static_cast<size_t>(x) * 3] = source[x].rgbtBlue;
            line[static_cast<size_t>(x) * 3 + 1] = source[x].rgbtGreen;
            line[static_cast<size_t>(x) * 3 + 2] = source[x].rgbtRed;
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    stream->WriteBuffer(out.data(), static_cast<Integer>(out.size()));
}
