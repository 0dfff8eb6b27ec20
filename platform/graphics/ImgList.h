// Image lists: equally sized images kept with their masks, drawn by index (tool buttons, grid title arrows).
// A mask is white where the image is transparent.
#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/PixelBuffer.h"
#include "platform/rtl/Classes.h"

#include <vector>

PUBLISHED_ENUM(TDrawingStyle, dsFocus, dsSelected, dsNormal, dsTransparent);

class TCustomImageList : public TComponent {
    DECLARE_CLASS(TCustomImageList, TComponent)
public:
    explicit TCustomImageList(TComponent* owner);

    Integer Width() const { return m_width; }
    // A new size empties the list; sizes below 1 raise EInvalidOperation.
    void SetWidth(Integer width) { SetSize(width, m_height); }
    Integer Height() const { return m_height; }
    void SetHeight(Integer height) { SetSize(m_width, height); }
    void SetSize(Integer width, Integer height);
    Integer Count() const { return static_cast<Integer>(m_images.size()); }
    bool Masked() const { return m_masked; }
    void SetMasked(bool masked);
    // clNone draws masked images transparently; another colour fills their transparent part.
    TColor BkColor() const { return m_bkColor; }
    void SetBkColor(TColor color);
    TDrawingStyle DrawingStyle = dsNormal;
    Integer AllocBy = 4;

    // Adds every image of the strip (image width / Width images, at least one), masked by mask (may be null:
    // all opaque). Answers the index of the first one added; a null image raises EInvalidOperation.
    Integer Add(const TBitmap* image, const TBitmap* mask);
    // The same with the mask made from maskColor (clDefault: the image's transparent colour).
    Integer AddMasked(const TBitmap* image, TColor maskColor);
    // Appends copies of another list's images (of this list's size).
    void AddImages(const TCustomImageList* list);
    void Replace(Integer index, const TBitmap* image, const TBitmap* mask);
    // -1 deletes every image; other indexes outside the list raise EInvalidOperation.
    void Delete(Integer index);
    void Clear();

    // Nothing for an index outside the list. A disabled image is drawn embossed in the button highlight and
    // shadow colours.
    void Draw(TCanvas* canvas, Integer x, Integer y, Integer index, bool enabled = true) const;
    // The image drawn onto image, resized to the list's size; false for an index outside the list.
    bool GetBitmap(Integer index, TBitmap* image) const;

    void Assign(const TPersistent* source) override;

    TNotifyEvent OnChange;

protected:
    virtual void Change();

private:
    struct TImage {
        TPixelBuffer Pixels;
        TPixelBuffer Mask;
    };
    // The images of a strip, each with its mask made by maskOf(x, y) on the strip.
    template <class MaskOf>
    Integer AddStrip(const TBitmap* image, MaskOf maskOf);
    void CheckIndex(Integer index) const;
    AnsiString ImageName(Integer index) const;

    Integer m_width = 16;
    Integer m_height = 16;
    bool m_masked = true;
    TColor m_bkColor = clNone;
    std::vector<TImage> m_images;
};

class TImageList : public TCustomImageList {
    DECLARE_CLASS(TImageList, TCustomImageList)
public:
    explicit TImageList(TComponent* owner) : TCustomImageList(owner) {}
};
