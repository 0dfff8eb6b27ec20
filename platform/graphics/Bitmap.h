// TBitmap: an image of 24-bit pixels (or black and white when monochrome) with its own canvas drawing on them.
// ScanLine always gives 24-bit rows (TRGBTriple), whatever PixelFormat says; PixelFormat keeps what the image was
// loaded or declared as, and pf1bit is the same as Monochrome.
#pragma once

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/ModuleImages.h"
#include "platform/graphics/PixelBuffer.h"

#include <memory>

PUBLISHED_ENUM(TPixelFormat, pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom);
PUBLISHED_ENUM(TTransparentMode, tmAuto, tmFixed);
PUBLISHED_ENUM(TBitmapHandleType, bmDIB, bmDDB);

class TBitmap : public TGraphic {
    DECLARE_CLASS(TBitmap, TGraphic)
public:
    TBitmap();
    ~TBitmap() override;

    // From another bitmap (pixels, format, transparency), or nullptr for an empty bitmap.
    void Assign(const TPersistent* source) override;

    bool Empty() const override { return m_pixels.Empty(); }
    Integer Width() const override { return m_pixels.Width(); }
    void SetWidth(Integer width) override { SetSize(width, Height()); }
    Integer Height() const override { return m_pixels.Height(); }
    void SetHeight(Integer height) override { SetSize(Width(), height); }
    // The overlapping part keeps its pixels; new pixels take the canvas brush colour.
    void SetSize(Integer width, Integer height);

    TCanvas* Canvas();
    // Row of 24-bit pixels, top row 0; raises EInvalidGraphicOperation outside the image.
    TRGBTriple* ScanLine(Integer row);
    const TPixelBuffer& Image() const { return m_pixels; }
    // Replaces the whole image (size, pixels, monochrome) in one step; name becomes ResourceName.
    void SetImage(const TPixelBuffer& pixels, const AnsiString& name = {});

    TPixelFormat PixelFormat() const;
    // pf1bit makes the bitmap monochrome; any other format makes it colour again.
    void SetPixelFormat(TPixelFormat format);
    bool Monochrome() const { return m_pixels.Monochrome(); }
    // Turning monochrome keeps white what equals the canvas brush colour and makes everything else black.
    void SetMonochrome(bool monochrome);
    TBitmapHandleType HandleType() const { return m_handleType; }
    void SetHandleType(TBitmapHandleType type) { m_handleType = type; }
    // tmAuto: the colour of the bottom-left pixel (clDefault for an empty bitmap), as plain RGB.
    TColor TransparentColor() const;
    // clDefault goes back to tmAuto, any other colour fixes it.
    void SetTransparentColor(TColor color);
    TTransparentMode TransparentMode() const { return m_transparentMode; }
    void SetTransparentMode(TTransparentMode mode);
    // Turns the bitmap into its mask: white where it had transparentColor, black elsewhere, monochrome.
    void Mask(TColor transparentColor);

    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) const override;
    // The image text of a module (ModuleImages.h); a missing name raises EResNotFound.
    void LoadFromResourceName(HINSTANCE instance, const AnsiString& name);
    // The resource the pixels came from, until they are changed; shown in recorded drawing.
    const AnsiString& ResourceName() const { return m_resourceName; }

protected:
    void Changed() override;
    void Draw(TCanvas* canvas, const TRect& rect) const override;
    void DefineProperties(TFiler* filer) override;

private:
    void CanvasChanged(TObject* sender);
    Cardinal NewPixelColor() const;

    TPixelBuffer m_pixels;
    std::unique_ptr<TCanvas> m_canvas;
    TPixelFormat m_pixelFormat = pfDevice;
    TBitmapHandleType m_handleType = bmDIB;
    TTransparentMode m_transparentMode = tmAuto;
    TColor m_transparentColor = clDefault;
    AnsiString m_resourceName;
};

YR_DECLARE_EXCEPTION(EResNotFound, Exception);
