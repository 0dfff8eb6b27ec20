#include "platform/graphics/PngSnapshot.h"

#include "platform/graphics/CairoBackend.h"
#include "platform/graphics/Graphic.h"
#include "platform/rtl/FileUtils.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

struct TSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using TSurfacePtr = std::unique_ptr<cairo_surface_t, TSurfaceDeleter>;

struct TReadCursor {
    std::string_view Data;
    size_t Position = 0;
};

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length)
{
    auto* cursor = static_cast<TReadCursor*>(closure);
    if (cursor->Data.size() - cursor->Position < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, cursor->Data.data() + cursor->Position, length);
    cursor->Position += length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

TPixelBuffer RenderCanvas(TSize size, const TCanvasPaint& paint, TColor background)
{
    auto backend = std::make_unique<TCairoBackend>(size, ColorToRGB(background));
    TCairoBackend& surface = *backend;
    TCanvas canvas(std::move(backend));
    if (paint)
        paint(canvas);
    surface.Flush();
    return surface.ReadPixels(Rect(0, 0, size.cx, size.cy));
}

TPixelBuffer RenderOps(TSize size, const std::vector<TDrawOp>& ops, TColor background)
{
    TCairoBackend surface(size, ColorToRGB(background));
    ReplayOps(ops, surface);
    surface.Flush();
    return surface.ReadPixels(Rect(0, 0, size.cx, size.cy));
}

std::string EncodePng(const TPixelBuffer& pixels)
{
    if (pixels.Empty())
        throw EInvalidGraphic("An empty image has no PNG form");
    TSurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels.Width(), pixels.Height()));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        throw EInvalidGraphic("Cannot make an image of " + std::to_string(pixels.Width()) + " x " +
                              std::to_string(pixels.Height()));
    unsigned char* data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    for (Integer y = 0; y < pixels.Height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        const TRGBTriple* source = pixels.ScanLine(y);
        for (Integer x = 0; x < pixels.Width(); ++x)
            row[x] = 0xFF000000u | (std::uint32_t{source[x].rgbtRed} << 16) |
                     (std::uint32_t{source[x].rgbtGreen} << 8) | source[x].rgbtBlue;
    }
    cairo_surface_mark_dirty(image.get());
    std::string png;
    if (cairo_surface_write_to_png_stream(image.get(), AppendBytes, &png) != CAIRO_STATUS_SUCCESS)
        throw EInvalidGraphic("Cannot encode the image as PNG");
    return png;
}

TPixelBuffer DecodePng(std::string_view png)
{
    TReadCursor cursor{png, 0};
    TSurfacePtr decoded(cairo_image_surface_create_from_png_stream(ReadBytes, &cursor));
    if (cairo_surface_status(decoded.get()) != CAIRO_STATUS_SUCCESS)
        throw EInvalidGraphic("Not a readable PNG image");
    const int width = cairo_image_surface_get_width(decoded.get());
    const int height = cairo_image_surface_get_height(decoded.get());
    // Whatever the file's format, the picture as it looks on white.
    TCairoBackend surface(TSize{width, height}, kWhite);
    cairo_t* cr = cairo_create(surface.Surface());
    cairo_set_source_surface(cr, decoded.get(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return surface.ReadPixels(Rect(0, 0, width, height));
}

void SavePng(const TPixelBuffer& pixels, const AnsiString& fileName)
{
    ReplaceFileContents(fileName, EncodePng(pixels));
}

TPixelBuffer LoadPng(const AnsiString& fileName)
{
    return DecodePng(LoadFileToString(fileName));
}

void SnapshotToPng(const AnsiString& fileName, TSize size, const TCanvasPaint& paint, TColor background)
{
    SavePng(RenderCanvas(size, paint, background), fileName);
}

void SnapshotOpsToPng(const AnsiString& fileName, TSize size, const std::vector<TDrawOp>& ops, TColor background)
{
    SavePng(RenderOps(size, ops, background), fileName);
}
