// The controls library's tests: a shown form that records the look-up requests its controls send, and a
// recording canvas to paint controls on.
#pragma once

#include "../platform/ui/UiFixture.h"

#include "platform/graphics/RecordingCanvas.h"

#include <algorithm>
#include <utility>
#include <vector>

// A form that keeps every F2 request (WParam, the asking control) instead of opening a look-up window.
class TRequestForm : public TForm {
    DECLARE_CLASS(TRequestForm, TForm)
public:
    explicit TRequestForm(TComponent* owner) : TForm(owner) {}

    std::vector<std::pair<WPARAM, TObject*>> Requests;

    void Dispatch(TMessage& message) override
    {
        if (message.Msg == WM_F2REQUEST) {
            Requests.emplace_back(message.WParam, reinterpret_cast<TObject*>(message.LParam));
            return;
        }
        TForm::Dispatch(message);
    }
};

class ControlsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        form = ShownForm<TRequestForm>();
    }

    // The dialogs shown so far whose text is exactly text.
    static int ShownWithText(const AnsiString& text)
    {
        const auto& shown = Script().Shown();
        return static_cast<int>(
            std::count_if(shown.begin(), shown.end(), [&](const TShown& s) { return s.Text == text; }));
    }

    Owned<TRequestForm> form;
};

// Paints a windowed control on a recording canvas and answers it.
inline std::unique_ptr<TRecordingCanvas> PaintRecorded(TWinControl* control)
{
    auto canvas = std::make_unique<TRecordingCanvas>(TSize{400, 300});
    control->Perform(WM_PAINT, canvas->Handle(), 0);
    return canvas;
}
