#include "platform/graphics/Bitmap.h"

#include "platform/graphics/BitmapBackend.h"
#include "platform/graphics/BmpFormat.h"

TBitmap::TBitmap() = default;

TBitmap::~TBitmap()
{
    // The canvas's backend points at the pixels; it goes first.
    m_canvas.reset();
}

void TBitmap::Assign(const TPersistent* source)
{
    if (!source) {
        m_pixels = TPixelBuffer();
        m_pixelFormat = pfDevice;
        m_resourceName.clear();
        Changed();
        return;
    }
    const auto* bitmap = dynamic_cast<const TBitmap*>(source);
    if (!bitmap) {
        TGraphic::Assign(source);
        return;
    }
    if (bitmap == this)
        return;
    m_pixels = bitmap->m_pixels;
    m_pixelFormat = bitmap->m_pixelFormat;
    m_handleType = bitmap->m_handleType;
    m_transparentMode = bitmap->m_transparentMode;
    m_transparentColor = bitmap->m_transparentColor;
    const AnsiString name = bitmap->m_resourceName;
    if (Transparent() != bitmap->Transparent())
        SetTransparent(bitmap->Transparent());
    Changed();
    m_resourceName = name;
}

Cardinal TBitmap::NewPixelColor() const
{
    if (m_canvas && m_canvas->Brush()->Style() != bsClear)
        return ColorToRGB(m_canvas->Brush()->Color());
    return kWhite;
}

void TBitmap::SetSize(Integer width, Integer height)
{
    if (width == Width() && height == Height())
        return;
    m_pixels.Resize(width, height, NewPixelColor());
    Changed();
}

void TBitmap::SetImage(const TPixelBuffer& pixels, const AnsiString& name)
{
    m_pixels = pixels;
    Changed();
    m_resourceName = name;
}

TCanvas* TBitmap::Canvas()
{
    if (!m_canvas) {
        m_canvas = std::make_unique<TCanvas>(std::make_unique<TBitmapBackend>(m_pixels));
        m_canvas->OnChange = Method(this, &TBitmap::CanvasChanged);
    }
    return m_canvas.get();
}

void TBitmap::CanvasChanged(TObject*)
{
    Changed();
}

TRGBTriple* TBitmap::ScanLine(Integer row)
{
    if (row < 0 || row >= Height())
        throw EInvalidGraphicOperation("Scan line index out of range");
    return m_pixels.ScanLine(row);
}

TPixelFormat TBitmap::PixelFormat() const
{
    return Monochrome() ? pf1bit : m_pixelFormat == pf1bit ? pfDevice : m_pixelFormat;
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == PixelFormat())
        return;
    m_pixelFormat = format;
    if ((format == pf1bit) != Monochrome())
        SetMonochrome(format == pf1bit);
    else
        Changed();
}

void TBitmap::SetMonochrome(bool monochrome)
{
    if (monochrome == Monochrome())
        return;
    const TColor brush = m_canvas ? m_canvas->Brush()->Color() : clWhite;
    m_pixels.SetMonochrome(monochrome, ColorToRGB(brush));
    if (!monochrome && m_pixelFormat == pf1bit)
        m_pixelFormat = pfDevice;
    Changed();
}

TColor TBitmap::TransparentColor() const
{
    if (m_transparentMode == tmFixed && m_transparentColor != clDefault)
        return m_transparentColor;
    if (Empty())
        return clDefault;
    return static_cast<TColor>(m_pixels.Get(0, Height() - 1));
}

void TBitmap::SetTransparentColor(TColor color)
{
    if (color == m_transparentColor && (m_transparentMode == tmFixed) == (color != clDefault))
        return;
    m_transparentColor = color;
    m_transparentMode = color == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode mode)
{
    if (mode == m_transparentMode)
        return;
    if (mode == tmAuto)
        m_transparentColor = clDefault;
    else if (m_transparentColor == clDefault)
        m_transparentColor = TransparentColor();
    m_transparentMode = mode;
    Changed();
}

void TBitmap::Mask(TColor transparentColor)
{
    m_pixels.SetMonochrome(false);
    m_pixels.SetMonochrome(true, ColorToRGB(transparentColor));
    Changed();
}

void TBitmap::Changed()
{
    m_resourceName.clear();
    TGraphic::Changed();
}

void TBitmap::Draw(TCanvas* canvas, const TRect& rect) const
{
    TBlit blit;
    blit.Dest = rect;
    blit.Source = Rect(0, 0, Width(), Height());
    blit.Pixels = &m_pixels;
    blit.SourceBkColor = m_canvas && m_canvas->HandleAllocated() ? m_canvas->Context().State().BkColor : kWhite;
    blit.SourceName = m_resourceName;
    if (Transparent()) {
        blit.Key = TKeyMode::Skip;
        blit.KeyColor = ColorToRGB(TransparentColor()) & 0xFFFFFF;
    } else {
        blit.Rop = static_cast<Cardinal>(canvas->CopyMode());
    }
    canvas->Context().Transfer(blit);
}

void TBitmap::LoadFromStream(TStream* stream)
{
    TPixelBuffer pixels;
    const Cardinal bits = ReadBmp(stream, pixels);
    m_pixels = std::move(pixels);
    switch (bits) {
    case 1:
        m_pixelFormat = pf1bit;
        break;
    case 4:
        m_pixelFormat = pf4bit;
        break;
    case 8:
        m_pixelFormat = pf8bit;
        break;
    case 32:
        m_pixelFormat = pf32bit;
        break;
    default:
        m_pixelFormat = pf24bit;
    }
    Changed();
}

void TBitmap::SaveToStream(TStream* stream) const
{
    WriteBmp(stream, m_pixels);
}

void TBitmap::LoadFromResourceName(HINSTANCE instance, const AnsiString& name)
{
    TPixelBuffer pixels;
    Integer colors = 0;
    if (!FindModuleImage(instance, name, pixels, &colors))
        throw EResNotFound("Resource " + name + " not found");
    m_pixels = std::move(pixels);
    m_pixelFormat = colors <= 16 ? pf4bit : colors <= 256 ? pf8bit : pf24bit;
    Changed();
    m_resourceName = name;
}

void TBitmap::DefineProperties(TFiler* filer)
{
    // The image as the class library streams it: a 32-bit byte count and a bitmap file.
    filer->DefineBinaryProperty(
        "Data",
        [this](TStream* stream) {
            Integer size = 0;
            stream->ReadBuffer(&size, sizeof size);
            if (size == 0) {
                Assign(nullptr);
                return;
            }
            LoadFromStream(stream);
        },
        [this](TStream* stream) {
            TMemoryStream image;
            SaveToStream(&image);
            const auto size = static_cast<Integer>(image.Size());
            stream->WriteBuffer(&size, sizeof size);
            stream->WriteBuffer(image.Memory(), size);
        },
        !Empty());
}
