// TPicture: holds one graphic (a bitmap here) for a control's Picture or Glyph-like property; assigning copies.
#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

#include <memory>

class TPicture : public TPersistent {
    DECLARE_CLASS(TPicture, TPersistent)
public:
    TPicture() = default;
    ~TPicture() override;

    TGraphic* Graphic() const { return m_graphic.get(); }
    // Keeps a copy of graphic (of the same class); nullptr empties the picture.
    void SetGraphic(const TGraphic* graphic);
    // The bitmap, made (empty) when the picture holds none.
    TBitmap* Bitmap();
    void SetBitmap(const TBitmap* bitmap) { SetGraphic(bitmap); }
    Integer Width() const { return m_graphic ? m_graphic->Width() : 0; }
    Integer Height() const { return m_graphic ? m_graphic->Height() : 0; }

    // From another picture, a graphic, or nullptr.
    void Assign(const TPersistent* source) override;
    // By extension; ".bmp" is the one format known, others raise EInvalidGraphic.
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName) const;

    TNotifyEvent OnChange;

protected:
    void AssignTo(TPersistent* dest) const override;
    void DefineProperties(TFiler* filer) override;
    virtual void Changed();

private:
    void GraphicChanged(TObject* sender);
    void Adopt(std::unique_ptr<TGraphic> graphic);

    std::unique_ptr<TGraphic, TObjectFree> m_graphic;
};
