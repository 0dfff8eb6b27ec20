// A string grid of 400 x 200 on a shown form, focused.
#pragma once

#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Input.h"
#include "platform/ui/User.h"

#include <gtest/gtest.h>

#include <memory>

class StringGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUser(nullptr);
        ResetKeyboardState();
        Application->ProcessMessages();
        form.reset(TForm::Create(nullptr));
        form->SetBounds(100, 100, 500, 400);
        grid = TStringGrid::Create(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(0, 0, 400, 200);
        form->Show();
        grid->SetFocus();
        Application->ProcessMessages();
    }

    void TearDown() override
    {
        form.reset();
        Application->ProcessMessages();
        SetUser(nullptr);
        ResetKeyboardState();
    }

    std::unique_ptr<TForm, TObjectFree> form;
    TStringGrid* grid = nullptr;
};
