// A headless world per test: a fresh scripted user, an empty queue and released keys; forms are freed by
// the tests that make them.
#pragma once

#include "platform/rtl/DateUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/ShellAPI.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/User.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

// A control that takes the keyboard like a single-line edit: it keeps arrows and characters, so Tab, Enter
// and Escape are left to the form, and typed characters land in its text.
class TTestEdit : public TWinControl {
    DECLARE_CLASS(TTestEdit, TWinControl)
public:
    explicit TTestEdit(TComponent* owner) : TWinControl(owner)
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

protected:
    void KeyPress(char& key) override
    {
        TWinControl::KeyPress(key);
        if (static_cast<unsigned char>(key) >= ' ')
            SetText(Text() + key);
    }
};

// A graphic control that counts its paints.
class TTestShape : public TGraphicControl {
    DECLARE_CLASS(TTestShape, TGraphicControl)
public:
    explicit TTestShape(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 40, 40); }
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUser(nullptr);
        ClearShellRequests();
        ResetKeyboardState();
        Application->ProcessMessages();
    }

    void TearDown() override
    {
        Application->ProcessMessages();
        SetUser(nullptr);
        ResetKeyboardState();
        ResetClockForTesting();
    }

    static TScriptedUser& Script() { return *ScriptedUser(); }

    // A shown form of the given class with a caption.
    template <class T = TForm>
    static Owned<T> ShownForm(const char* caption = "Test")
    {
        Owned<T> form(T::Create(nullptr));
        form->SetCaption(caption);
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
};
