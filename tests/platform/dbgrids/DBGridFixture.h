// The world of the data-grid tests: a shown form holding a client dataset, its data source and a grid of class
// TGrid on them, the grid painting on a recording canvas of 400 x 200. Each fixture fills the dataset.
#pragma once

#include "platform/data/wwClient.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/User.h"

#include <gtest/gtest.h>

#include <memory>

template <class TGrid>
class DBGridFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUser(nullptr);
        ResetKeyboardState();
        Application->ProcessMessages();
        form.reset(TForm::Create(nullptr));
        form->SetBounds(100, 100, 500, 400);
        cds = TwwClientDataSet::Create(form.get());
        FillDataSet();
        source = TDataSource::Create(form.get());
        source->SetDataSet(cds);
        grid = TGrid::Create(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(0, 0, 400, 200);
        grid->SetDataSource(source);
        form->Show();
        if (FocusGrid())
            grid->SetFocus();
        Application->ProcessMessages();
        auto backend = std::make_unique<TRecordingBackend>(TSize{400, 200});
        recording = backend.get();
        grid->Canvas()->SetBackend(std::move(backend));
    }

    void TearDown() override
    {
        form.reset();
        Application->ProcessMessages();
        SetUser(nullptr);
        ResetKeyboardState();
    }

    // Defines cds's fields and records and leaves its cursor where the tests start.
    virtual void FillDataSet() = 0;
    // Whether the grid takes the focus once the form shows.
    virtual bool FocusGrid() const { return false; }

    std::unique_ptr<TForm, TObjectFree> form;
    TwwClientDataSet* cds = nullptr;
    TDataSource* source = nullptr;
    TGrid* grid = nullptr;
    TRecordingBackend* recording = nullptr;
};
