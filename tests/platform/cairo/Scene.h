// A small window's worth of drawing in the desktop style: a label, an edit, a button, a check box and a grid
// with Chinese captions, drawn only through the canvas, as the controls draw themselves.
#pragma once

#include "platform/graphics/Canvas.h"
#include "platform/graphics/RecordingCanvas.h"

constexpr TSize kSceneSize{320, 176};

void PaintScene(TCanvas& canvas);

// A recording measured with another backend's fonts, so a replay there puts every text where direct drawing does.
class TMeasuredRecording : public TRecordingBackend {
public:
    TMeasuredRecording(TSize size, const TCanvasBackend& fonts) : TRecordingBackend(size), m_fonts(fonts) {}

    TFontMetrics Metrics(const TFontSpec& font) const override { return m_fonts.Metrics(font); }
    Integer TextWidth(const TFontSpec& font, std::string_view text) const override
    {
        return m_fonts.TextWidth(font, text);
    }

private:
    const TCanvasBackend& m_fonts;
};
