// A headless world per test for menus and common controls: the ui world, with no pending pop-up choices.
#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImgList.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/UiFixture.h"

#include <initializer_list>

// Images of size x size, each filled with one of the colours.
inline TImageList* SolidImages(TComponent* owner, std::initializer_list<TColor> colours, Integer size = 16)
{
    auto* images = TImageList::Create(owner);
    images->SetSize(size, size);
    for (TColor colour : colours) {
        TBitmap picture;
        picture.SetSize(size, size);
        picture.Canvas()->Brush()->SetColor(colour);
        picture.Canvas()->FillRect(Rect(0, 0, size, size));
        images->Add(&picture, nullptr);
    }
    return images;
}

// A control that takes the focus and keeps arrows and characters, as an edit does.
using TFocusBox = TTestEdit;

class ComCtrlsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ClearPopupChoices();
    }

    void TearDown() override
    {
        ClearPopupChoices();
        UiTest::TearDown();
    }

    static TMenuItem* NewItem(TComponent* owner, TMenuItem* parent, const char* caption, const char* shortCut = "")
    {
        TMenuItem* item = TMenuItem::Create(owner);
        item->SetCaption(caption);
        item->SetShortCut(TextToShortCut(shortCut));
        parent->Add(item);
        return item;
    }
};
