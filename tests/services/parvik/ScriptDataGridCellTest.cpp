// "cell GRID ROW FIELD" on a data grid over a client dataset: the row is a record counted from the first, the
// field names a column the grid shows (or "#<column index>" counting the indicator), and a cell the grid does
// not have stops the script with a script error.
#include "services/host/HostObject.h"
#include "services/host/ScriptFile.h"
#include "services/host/ScriptRunner.h"
#include "services/host/ScriptUser.h"

#include "platform/data/wwClient.h"
#include "platform/dbgrids/wwDBGrid.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

// A window with an edit holding the focus and a data grid of five levels; the ID field is hidden.
struct TLevelsWindow {
    Owned<TForm> Form{TForm::Create(nullptr)};
    TEdit* Name = nullptr;
    TwwClientDataSet* Levels = nullptr;
    TDataSource* Source = nullptr;
    TwwDBGrid* Grid = nullptr;

    TLevelsWindow()
    {
        Form->SetName("frmLevels");
        Form->SetBounds(0, 0, 500, 300);
        Name = TEdit::Create(Form.get());
        Name->SetName("edName");
        Name->SetParent(Form.get());
        Levels = TwwClientDataSet::Create(Form.get());
        Levels->SetName("cdsLevels");
        Levels->FieldDefs()->Add("ID", ftInteger);
        Levels->FieldDefs()->Add("NAME", ftString, 10);
        Levels->FieldDefs()->Add("AMOUNT", ftFloat);
        Levels->FieldDefs()->Add("FLAG", ftString, 1);
        Levels->CreateDataSet();
        for (Integer i = 1; i <= 5; ++i)
            Levels->AppendRecord({i, AnsiString(1, char('a' + i - 1)), i * 10.0, AnsiString(i % 2 ? "Y" : "N")});
        Levels->MergeChangeLog();
        Levels->FieldByName("ID")->SetVisible(false);
        Levels->First();
        Source = TDataSource::Create(Form.get());
        Source->SetDataSet(Levels);
        Grid = TwwDBGrid::Create(Form.get());
        Grid->SetName("grdLevels");
        Grid->SetParent(Form.get());
        Grid->SetBounds(0, 40, 480, 200);
        Grid->SetDataSource(Source);
        Form->Show();
        Name->SetFocus();
        Application->ProcessMessages();
    }

    Integer Id() const { return Levels->FieldByName("ID")->AsInteger(); }
    AnsiString SelectedField() const { return Grid->SelectedField() ? Grid->SelectedField()->FieldName() : ""; }
};

class ScriptDataGridCell : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto user = std::make_unique<TScriptUser>([this](const std::string& line) { Log.push_back(line); });
        m_user = user.get();
        SetUser(std::move(user));
        m_folder = std::filesystem::temp_directory_path() / ("yr_script_cell_" + std::to_string(getpid()));
    }

    void TearDown() override
    {
        Application->ProcessMessages();
        SetUser(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Runs the script in the window as the host does: each step when the window waits.
    void Run(const std::string& text)
    {
        Log.clear();
        m_runner = std::make_unique<TScriptRunner>(
            ParseScript(text, "test"), *m_user, *m_host, [this](const std::string& line) { Log.push_back(line); },
            m_folder.string());
        m_user->SetMainForm([this] { return Window.Form.get(); });
        m_runner->RunPrelude();
        while (m_runner->Step(*Window.Form))
            Application->ProcessMessages();
    }

    const TScriptRunner& Runner() const { return *m_runner; }

    std::string Joined() const
    {
        std::string text;
        for (const std::string& line : Log)
            text += line + "\n";
        return text;
    }

    std::vector<std::string> Log;
    TLevelsWindow Window;

private:
    TScriptUser* m_user = nullptr;
    DispatchPtr m_hostDispatch = MakeAutoObject<THostObject>();
    THostObject* m_host = static_cast<THostObject*>(m_hostDispatch.Get());
    std::unique_ptr<TScriptRunner> m_runner;
    std::filesystem::path m_folder;
};

struct CellCase {
    const char* step;
    Integer id;        // the record made current
    const char* field; // the field of the selected column
};

} // namespace

TEST_F(ScriptDataGridCell, MovesTheDatasetToTheRecordAndSelectsTheFieldsColumn)
{
    const CellCase cases[] = {
        {"cell grdLevels 3 NAME", 3, "NAME"},
        {"cell grdLevels 5 amount", 5, "AMOUNT"},   // field names in any case
        {"cell grdLevels 1 FLAG", 1, "FLAG"},        // back to the first record
        {"cell grdLevels 2 #2", 2, "AMOUNT"},        // column 0 is the indicator, then NAME, AMOUNT
        {"cell grdLevels 4 #3", 4, "FLAG"},
    };
    for (const CellCase& c : cases) {
        Window.Name->SetFocus();
        Run(std::string(c.step) + "\n");
        EXPECT_TRUE(Runner().Complete()) << c.step << "\n" << Joined();
        EXPECT_EQ(Window.Id(), c.id) << c.step;
        EXPECT_EQ(Window.SelectedField(), c.field) << c.step;
        EXPECT_EQ(Window.Grid->Row() - Window.Grid->FixedRows() + 1, Window.Levels->RecNo())
            << c.step << ": the grid's current row shows the current record";
        EXPECT_TRUE(Window.Grid->Focused()) << c.step;
    }
}

TEST_F(ScriptDataGridCell, ASecondStepOnTheSameRecordOnlyMovesTheColumn)
{
    Run("cell grdLevels 4 NAME\ncell grdLevels 4 FLAG\n");
    EXPECT_TRUE(Runner().Complete()) << Joined();
    EXPECT_EQ(Window.Id(), 4) << "the same record stays current";
    EXPECT_EQ(Window.SelectedField(), "FLAG");
    EXPECT_EQ(Window.Grid->SelectedIndex(), 2);
}

TEST_F(ScriptDataGridCell, ACellTheGridDoesNotHaveIsAScriptError)
{
    const std::pair<const char*, const char*> cases[] = {
        {"cell grdLevels 6 NAME", "the grid grdLevels has no row 6"},
        {"cell grdLevels 1 ID", "the grid grdLevels has no column ID"}, // a hidden field has no column
        {"cell grdLevels 1 MISSING", "the grid grdLevels has no column MISSING"},
        {"cell grdLevels 1 #0", "the grid grdLevels has no column #0"}, // the indicator
        {"cell grdLevels 1 #4", "the grid grdLevels has no column #4"},
        {"cell cdsLevels 1 NAME", "cdsLevels is a TwwClientDataSet, not a grid"},
    };
    Window.Levels->MoveBy(1); // a failed step leaves the dataset where it is
    for (const auto& [step, problem] : cases) {
        Run(std::string(step) + "\n");
        EXPECT_TRUE(Runner().Failed()) << step;
        ASSERT_FALSE(Log.empty()) << step;
        EXPECT_EQ(Log.back(), std::string("script-error line=1 text=\"") + problem + "\"") << step;
        EXPECT_EQ(Window.Id(), 2) << step << ": a failed step moves no record";
    }
}

TEST_F(ScriptDataGridCell, AGridOverAClosedDatasetShowsNoRecords)
{
    Window.Levels->Close();
    Run("cell grdLevels 1 NAME\n");
    EXPECT_TRUE(Runner().Failed());
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), "script-error line=1 text=\"the grid grdLevels shows no records\"");
}

// "current" makes a cell of the row the grid is on current: a record being entered stays as it is, where a
// numbered row would move the dataset and so post or drop it.
TEST_F(ScriptDataGridCell, TheCurrentRowKeepsARecordBeingEntered)
{
    Window.Levels->Append();
    Window.Levels->FieldByName("ID")->SetAsInteger(6);
    Run("cell grdLevels current AMOUNT\n");
    EXPECT_TRUE(Runner().Complete()) << Joined();
    EXPECT_EQ(Window.Levels->State(), dsInsert) << "the new record is still being entered";
    EXPECT_EQ(Window.Id(), 6);
    EXPECT_EQ(Window.SelectedField(), "AMOUNT");

    Window.Levels->Cancel();
    Window.Levels->First();
    Window.Levels->MoveBy(2);
    Window.Levels->Edit();
    Window.Levels->FieldByName("NAME")->SetAsString("z");
    Run("cell grdLevels current FLAG\n");
    EXPECT_EQ(Window.Levels->State(), dsEdit) << "the edited record is not posted";
    EXPECT_EQ(Window.Id(), 3);
    EXPECT_EQ(Window.SelectedField(), "FLAG");
}
