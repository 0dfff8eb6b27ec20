// A headless world per test for menus and common controls: a fresh scripted user, no pending pop-up choices,
// released keys and an empty queue.
#pragma once

#include "platform/graphics/RecordingCanvas.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"
#include "platform/ui/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

// A control that takes the focus and keeps arrows and characters, as an edit does.
class TFocusBox : public TWinControl {
    DECLARE_CLASS(TFocusBox, TWinControl)
public:
    explicit TFocusBox(TComponent* owner) : TWinControl(owner)
    {
        SetTabStop(true);
        SetBounds(0, 0, 100, 21);
    }

    void Dispatch(TMessage& message) override
    {
        if (message.Msg == WM_GETDLGCODE) {
            message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
            return;
        }
        TWinControl::Dispatch(message);
    }
};

class ComCtrlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUser(nullptr);
        ClearPopupChoices();
        ResetKeyboardState();
        Application->ProcessMessages();
    }

    void TearDown() override
    {
        Application->ProcessMessages();
        ClearPopupChoices();
        SetUser(nullptr);
        ResetKeyboardState();
    }

    static Owned<TForm> ShownForm()
    {
        Owned<TForm> form(TForm::Create(nullptr));
        form->SetBounds(100, 100, 400, 300);
        form->Show();
        return form;
    }

    template <class T>
    static T* Add(TWinControl* parent, const char* name, Integer left = 0, Integer top = 0)
    {
        T* control = T::Create(parent);
        control->SetName(name);
        control->SetLeft(left);
        control->SetTop(top);
        control->SetParent(parent);
        return control;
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
