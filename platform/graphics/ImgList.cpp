#include "platform/graphics/ImgList.h"

#include "platform/rtl/SysUtils.h"

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner)
{
}

void TCustomImageList::Change()
{
    OnChange(this);
}

void TCustomImageList::SetSize(Integer width, Integer height)
{
    if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        throw EInvalidOperation("Invalid image size");
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    m_images.clear();
    Change();
}

void TCustomImageList::SetMasked(bool masked)
{
    if (m_masked == masked)
        return;
    m_masked = masked;
    Change();
}

void TCustomImageList::SetBkColor(TColor color)
{
    if (m_bkColor == color)
        return;
    m_bkColor = color;
    Change();
}

template <class MaskOf>
Integer TCustomImageList::AddStrip(const TBitmap* image, MaskOf maskOf)
{
    if (!image)
        throw EInvalidOperation("Image list: no image to add");
    const TPixelBuffer& strip = image->Image();
    const Integer first = Count();
    const Integer count = std::max(1, strip.Width() / m_width);
    for (Integer k = 0; k < count; ++k) {
        TImage entry{TPixelBuffer(m_width, m_height, kWhite), TPixelBuffer(m_width, m_height, kWhite)};
        entry.Mask.SetMonochrome(true);
        for (Integer y = 0; y < m_height; ++y)
            for (Integer x = 0; x < m_width; ++x) {
                const Integer sx = k * m_width + x;
                if (!strip.Contains(sx, y))
                    continue;
                entry.Pixels.Set(x, y, strip.Get(sx, y));
                entry.Mask.Set(x, y, maskOf(sx, y) ? kWhite : kBlack);
            }
        m_images.push_back(std::move(entry));
    }
    Change();
    return first;
}

Integer TCustomImageList::Add(const TBitmap* image, const TBitmap* mask)
{
    return AddStrip(image, [mask](Integer x, Integer y) {
        return mask && mask->Image().Contains(x, y) && mask->Image().Get(x, y) == kWhite;
    });
}

Integer TCustomImageList::AddMasked(const TBitmap* image, TColor maskColor)
{
    if (!image)
        throw EInvalidOperation("Image list: no image to add");
    const Cardinal key = ColorToRGB(maskColor == clDefault ? image->TransparentColor() : maskColor) & 0xFFFFFF;
    const TPixelBuffer& strip = image->Image();
    return AddStrip(image, [&strip, key](Integer x, Integer y) { return strip.Get(x, y) == key; });
}

void TCustomImageList::AddImages(const TCustomImageList* list)
{
    if (!list || list == this || list->m_images.empty())
        return;
    for (const TImage& source : list->m_images) {
        TImage entry{TPixelBuffer(m_width, m_height, kWhite), TPixelBuffer(m_width, m_height, kWhite)};
        entry.Mask.SetMonochrome(true);
        for (Integer y = 0; y < m_height; ++y)
            for (Integer x = 0; x < m_width; ++x) {
                if (!source.Pixels.Contains(x, y))
                    continue;
                entry.Pixels.Set(x, y, source.Pixels.Get(x, y));
                entry.Mask.Set(x, y, source.Mask.Get(x, y));
            }
        m_images.push_back(std::move(entry));
    }
    Change();
}

void TCustomImageList::CheckIndex(Integer index) const
{
    if (index < 0 || index >= Count())
        throw EInvalidOperation("Image list index out of bounds (" + std::to_string(index) + ")");
}

void TCustomImageList::Replace(Integer index, const TBitmap* image, const TBitmap* mask)
{
    CheckIndex(index);
    const Integer added = Add(image, mask);
    m_images[static_cast<size_t>(index)] = std::move(m_images[static_cast<size_t>(added)]);
    m_images.resize(static_cast<size_t>(added));
    Change();
}

void TCustomImageList::Delete(Integer index)
{
    if (index == -1) {
        Clear();
        return;
    }
    CheckIndex(index);
    m_images.erase(m_images.begin() + index);
    Change();
}

void TCustomImageList::Clear()
{
    if (m_images.empty())
        return;
    m_images.clear();
    Change();
}

AnsiString TCustomImageList::ImageName(Integer index) const
{
    return (Name().empty() ? ClassName() : Name()) + ":" + std::to_string(index);
}

void TCustomImageList::Draw(TCanvas* canvas, Integer x, Integer y, Integer index, bool enabled) const
{
    if (!canvas || index < 0 || index >= Count())
        return;
    const TImage& image = m_images[static_cast<size_t>(index)];
    TDeviceContext& dc = canvas->Context();
    const TRect dest = Bounds(x, y, m_width, m_height);
    if (m_masked && m_bkColor != clNone)
        dc.FillRect(dest, TBrushSpec{m_bkColor, bsSolid});

    TBlit blit;
    blit.Dest = dest;
    blit.Source = Rect(0, 0, m_width, m_height);
    blit.SourceName = ImageName(index);
    if (enabled) {
        blit.Pixels = &image.Pixels;
        blit.Mask = m_masked ? &image.Mask : nullptr;
        dc.Transfer(blit);
        return;
    }

    // Embossed: the dark shapes and outline of the image, in highlight one pixel down-right, shadow on top.
    TPixelBuffer shape(m_width, m_height, kBlack);
    shape.SetMonochrome(true);
    auto opaque = [&](Integer px, Integer py) {
        return image.Pixels.Contains(px, py) && !(m_masked && image.Mask.Get(px, py) == kWhite);
    };
    for (Integer py = 0; py < m_height; ++py)
        for (Integer px = 0; px < m_width; ++px) {
            if (!opaque(px, py))
                continue;
            const Cardinal rgb = image.Pixels.Get(px, py);
            const bool dark = GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb) < 384;
            const bool outline = !opaque(px - 1, py) || !opaque(px + 1, py) || !opaque(px, py - 1) ||
                                 !opaque(px, py + 1);
            if (dark || outline)
                shape.Set(px, py, kWhite);
        }
    const Integer saved = dc.Save();
    blit.Pixels = &shape;
    blit.Rop = 0x00E20746;
    blit.SourceName = ImageName(index) + " disabled";
    const TColor layers[] = {clBtnHighlight, clBtnShadow};
    for (Integer layer = 0; layer < 2; ++layer) {
        // The brush where the shape is set; black text and white background keep the rest.
        dc.SelectOwnBrush(TBrushSpec{layers[layer], bsSolid});
        dc.SetTextColor(kBlack);
        dc.SetBkColor(kWhite);
        blit.Dest = Bounds(x + 1 - layer, y + 1 - layer, m_width, m_height);
        dc.Transfer(blit);
    }
    dc.Restore(saved);
}

bool TCustomImageList::GetBitmap(Integer index, TBitmap* image) const
{
    if (!image || index < 0 || index >= Count())
        return false;
    image->SetSize(m_width, m_height);
    Draw(image->Canvas(), 0, 0, index, true);
    return true;
}

void TCustomImageList::Assign(const TPersistent* source)
{
    const auto* list = dynamic_cast<const TCustomImageList*>(source);
    if (!list) {
        TComponent::Assign(source);
        return;
    }
    if (list == this)
        return;
    m_width = list->m_width;
    m_height = list->m_height;
    m_masked = list->m_masked;
    m_bkColor = list->m_bkColor;
    DrawingStyle = list->DrawingStyle;
    AllocBy = list->AllocBy;
    m_images = list->m_images;
    Change();
}

PUBLISHED(TCustomImageList, TComponent)
{
    property("AllocBy", &TCustomImageList::AllocBy).Default(4);
    property("BkColor", &TCustomImageList::BkColor, &TCustomImageList::SetBkColor).Default(clNone);
    property("DrawingStyle", &TCustomImageList::DrawingStyle).Default(dsNormal);
    property("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight).Default(16);
    property("Masked", &TCustomImageList::Masked, &TCustomImageList::SetMasked).Default(true);
    property("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth).Default(16);
    property("OnChange", &TCustomImageList::OnChange);
}

PUBLISHED(TImageList, TCustomImageList)
{
}
