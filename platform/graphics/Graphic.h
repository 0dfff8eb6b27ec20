// TGraphic: the abstract picture that canvases draw and pictures hold (bitmaps here).
#pragma once

#include "platform/rtl/Types.h"
#include "platform/rtl/Classes.h"

class TCanvas;

YR_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
YR_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);

class TGraphic : public TPersistent {
    DECLARE_CLASS(TGraphic, TPersistent)
public:
    virtual bool Empty() const = 0;
    virtual Integer Width() const = 0;
    virtual void SetWidth(Integer width) = 0;
    virtual Integer Height() const = 0;
    virtual void SetHeight(Integer height) = 0;
    bool Transparent() const { return m_transparent; }
    virtual void SetTransparent(bool transparent);
    bool Modified() const { return m_modified; }
    void SetModified(bool modified);

    virtual void LoadFromStream(TStream* stream) = 0;
    virtual void SaveToStream(TStream* stream) const = 0;
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName) const;

    TNotifyEvent OnChange;

protected:
    // Marks the graphic modified and tells the listener.
    virtual void Changed();
    // Draws the whole graphic stretched into rect; canvases call it from Draw and StretchDraw.
    virtual void Draw(TCanvas* canvas, const TRect& rect) const = 0;

private:
    friend class TCanvas;
    bool m_transparent = false;
    bool m_modified = false;
};
