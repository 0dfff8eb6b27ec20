// A string grid with cell properties on a shown form, with an edit beside it to take the focus away, and a log
// of the edit life-cycle events.
#pragma once

#include "../ControlsFixture.h"

#include "controls/Aligrid.h"
#include "platform/ui/Input.h"

#include <string>
#include <vector>

// The grid with its protected operations shown to the tests.
class TProbeAlignGrid : public TStringAlignGrid {
    DECLARE_CLASS(TProbeAlignGrid, TStringAlignGrid)
public:
    explicit TProbeAlignGrid(TComponent* owner) : TStringAlignGrid(owner) {}
    using TCustomGrid::EditorMode;
    using TCustomGrid::HideEditor;
    using TCustomGrid::ShowEditor;
    using TCustomGrid::MoveColumn;
    using TCustomGrid::MoveRow;
    void PaintNow() { Paint(); }
};

// Records the edit life cycle; refuses as many validations as asked.
class TEditLog : public TObject {
public:
    static std::string At(const char* what, Integer col, Integer row)
    {
        return std::string(what) + " " + std::to_string(col) + "," + std::to_string(row);
    }
    void BeforeEdit(TObject*, Integer col, Integer row) { Events.push_back(At("before", col, row)); }
    void AfterEdit(TObject*, Integer col, Integer row) { Events.push_back(At("after", col, row)); }
    void CancelEdit(TObject*, Integer col, Integer row) { Events.push_back(At("cancel", col, row)); }
    void ValidateEdit(TObject*, Integer col, Integer row, bool& result)
    {
        Events.push_back(At("validate", col, row));
        if (Refuse > 0) {
            --Refuse;
            result = false;
        }
    }
    void EditButtonClick(TObject*) { Events.push_back("button"); }
    void ComboBoxClick(TObject*) { Events.push_back("combo"); }

    std::vector<std::string> Events;
    int Refuse = 0;
};

class AligridTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        grid = Add<TProbeAlignGrid>(form.get(), "sg1");
        grid->SetBounds(0, 0, 380, 200);
        grid->SetDefaultColWidth(60);
        grid->SetDefaultRowHeight(20);
        grid->SetColCount(4);
        grid->SetRowCount(4);
        other = Add<TTestEdit>(form.get(), "edOther", 0, 220);
        grid->OnBeforeEdit = Method(&log, &TEditLog::BeforeEdit);
        grid->OnAfterEdit = Method(&log, &TEditLog::AfterEdit);
        grid->OnCancelEdit = Method(&log, &TEditLog::CancelEdit);
        grid->OnValidateEdit = Method(&log, &TEditLog::ValidateEdit);
        grid->OnEditButtonClick = Method(&log, &TEditLog::EditButtonClick);
        grid->OnComboBoxClick = Method(&log, &TEditLog::ComboBoxClick);
        Application->ProcessMessages();
    }

    void TearDown() override
    {
        // A failure inside a message handler is shown to the user instead of reaching the test.
        for (const TShown& shown : Script().Shown())
            ADD_FAILURE() << "shown: " << shown.Text;
        ControlsTest::TearDown();
    }

    // Editing with the editor always shown, as the query form has it.
    void AlwaysEditing()
    {
        grid->SetOptions(grid->Options() + TGridOptions{goEditing, goAlwaysShowEditor, goTabs});
        grid->SetFocus();
        Application->ProcessMessages();
        events.clear();
    }

    TNewInplaceEdit* Editor() const { return grid->NewInplaceEditor(); }

    // A client point inside the cell.
    TPoint InCell(Integer col, Integer row) const
    {
        const TRect r = grid->CellRect(col, row);
        return Point(r.Left + 5, r.Top + 5);
    }
    void ClickCell(Integer col, Integer row) { ClickControlAt(grid, InCell(col, row)); }

    TProbeAlignGrid* grid = nullptr;
    TTestEdit* other = nullptr;
    TEditLog log;
    std::vector<std::string>& events = log.Events;
};
