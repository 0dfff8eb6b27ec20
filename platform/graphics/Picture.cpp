#include "platform/graphics/Picture.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

TPicture::~TPicture() = default;

void TPicture::Adopt(std::unique_ptr<TGraphic> graphic)
{
    if (graphic)
        graphic->OnChange = Method(this, &TPicture::GraphicChanged);
    m_graphic.reset(graphic.release());
    Changed();
}

void TPicture::SetGraphic(const TGraphic* graphic)
{
    if (!graphic) {
        Adopt(nullptr);
        return;
    }
    if (graphic == m_graphic.get())
        return;
    std::unique_ptr<TGraphic> copy(static_cast<TGraphic*>(graphic->ClassType()->Create()));
    copy->Assign(graphic);
    Adopt(std::move(copy));
}

TBitmap* TPicture::Bitmap()
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(m_graphic.get()))
        return bitmap;
    Adopt(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(m_graphic.get());
}

void TPicture::Assign(const TPersistent* source)
{
    if (!source) {
        SetGraphic(nullptr);
        return;
    }
    if (const auto* picture = dynamic_cast<const TPicture*>(source)) {
        if (picture != this)
            SetGraphic(picture->Graphic());
        return;
    }
    if (const auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        SetGraphic(graphic);
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::AssignTo(TPersistent* dest) const
{
    if (m_graphic && dynamic_cast<TGraphic*>(dest)) {
        dest->Assign(m_graphic.get());
        return;
    }
    TPersistent::AssignTo(dest);
}

void TPicture::LoadFromFile(const AnsiString& fileName)
{
    if (!SameText(ExtractFileExt(fileName), ".bmp"))
        throw EInvalidGraphic("Unknown picture file extension (" + ExtractFileExt(fileName) + ")");
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromFile(fileName);
    Adopt(std::move(bitmap));
}

void TPicture::SaveToFile(const AnsiString& fileName) const
{
    if (m_graphic)
        m_graphic->SaveToFile(fileName);
}

void TPicture::Changed()
{
    OnChange(this);
}

void TPicture::GraphicChanged(TObject*)
{
    Changed();
}

void TPicture::DefineProperties(TFiler* filer)
{
    // The class name as a short string, then the graphic's own data.
    filer->DefineBinaryProperty(
        "Data",
        [this](TStream* stream) {
            Byte length = 0;
            stream->ReadBuffer(&length, 1);
            AnsiString name(length, '\0');
            if (length > 0)
                stream->ReadBuffer(name.data(), length);
            if (!SameText(name, "TBitmap"))
                throw EInvalidGraphic("Unknown picture class " + name);
            auto bitmap = std::make_unique<TBitmap>();
            Integer size = 0;
            stream->ReadBuffer(&size, sizeof size);
            if (size > 0)
                bitmap->LoadFromStream(stream);
            Adopt(std::move(bitmap));
        },
        [this](TStream* stream) {
            const AnsiString name = m_graphic->ClassName();
            const auto length = static_cast<Byte>(name.size());
            stream->WriteBuffer(&length, 1);
            stream->WriteBuffer(name.data(), length);
            TMemoryStream image;
            m_graphic->SaveToStream(&image);
            const auto size = static_cast<Integer>(image.Size());
            stream->WriteBuffer(&size, sizeof size);
            stream->WriteBuffer(image.Memory(), size);
        },
        m_graphic && !m_graphic->Empty());
}
