// A script run in process against a small window of its own: what each step does to the controls, what the
// scripted user writes to the event log, and how a step that cannot be done stops the script.
#include "services/host/HostObject.h"
#include "TestText.h"
#include "services/host/ScriptFile.h"
#include "services/host/ScriptRunner.h"
#include "services/host/ScriptUser.h"

#include "platform/graphics/PngSnapshot.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Hands the object to TObjectFree instead of a plain delete.
template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

// The window: a name edit, buttons that count, ask or open a dialog, a grid of ranges and a menu.
struct TTestWindow {
    // Owner of the components below, which are created with it as their owner. The raw pointers
    // are borrowed and hold as long as the form lives.
    Owned<TForm> Form{TForm::Create(nullptr)};
    TEdit* Name = nullptr;
    TButton* Go = nullptr;
    TButton* Ask = nullptr;
    TButton* Open = nullptr;
    TButton* Boom = nullptr;
    TStringGrid* Grid = nullptr;
    TToolButton* ToolSave = nullptr;
    TMenuItem* Save = nullptr;
    TMenuItem* Locked = nullptr;
    // Written by the event handlers and read by the tests: the counters show whether a click
    // arrived, Asked keeps the message box's answer, and DialogResult and DialogText what the
    // dialog left behind.
    Integer Clicks = 0;
    Integer Saves = 0;
    Integer Asked = 0;
    Integer DialogResult = 0;
    AnsiString DialogText;

    // Makes the form both owner and parent of the control, so it is freed with the form and drawn
    // on it. The size stays at the class's default.
    template <class T>
    T* Add(const char* name, Integer left, Integer top)
    {
        T* control = T::Create(Form.get());
        control->SetName(name);
        control->SetParent(Form.get());
        control->SetLeft(left);
        control->SetTop(top);
        return control;
    }

    TTestWindow()
    {
        Form->SetName("frmTest");
        Form->SetCaption("Test");
        // SnapshotWritesTheWindowBesideTheOthers expects a picture of exactly this width and
        // height.
        Form->SetBounds(0, 0, 400, 260);
        Name = Add<TEdit>("edName", 8, 8);
        Go = Add<TButton>("btnGo", 140, 8);
        Go->OnClick = [this](TObject*) { ++Clicks; };
        Ask = Add<TButton>("btnAsk", 220, 8);
        Ask->OnClick = [this](TObject*) {
            Asked = Application->MessageBox("Delete level X1?", "Levels", MB_YESNO | MB_ICONQUESTION);
        };
        Open = Add<TButton>("btnOpen", 300, 8);
        Open->OnClick = [this](TObject*) { OpenDialog(); };
        Boom = Add<TButton>("btnBoom", 300, 40);
        // The exception leaves the handler on purpose, so that it reaches
        // Application->OnException.
        Boom->OnClick = [](TObject*) { throw EConvertError("'x' is not a valid integer value"); };
        Grid = Add<TStringGrid>("grdRanges", 8, 80);
        // Row 0 holds the headings by which a cell step finds its column, which leaves rows 1 and
        // 2 for scripts; row 3 is refused.
        Grid->SetColCount(3);
        Grid->SetRowCount(3);
        Grid->SetCells(1, 0, "ML002");
        Grid->SetCells(2, 0, "ML003");
        auto* bar = Add<TToolBar>("tbrMain", 0, 0);
        // The alignment replaces the position given to Add and keeps the bar away from the edit
        // and buttons at the top, where it could cover them and make a click fail.
        bar->SetAlign(alBottom);
        ToolSave = TToolButton::Create(Form.get());
        ToolSave->SetName("tbnSave");
        ToolSave->SetParent(bar);
        // Shares the counter with the menu item, so a test that uses both expects 2.
        ToolSave->OnClick = [this](TObject*) { ++Saves; };
        auto* menu = TMainMenu::Create(Form.get());
        auto* file = TMenuItem::Create(Form.get());
        file->SetName("mnuFile");
        file->SetCaption("&File");
        menu->Items()->Add(file);
        Save = TMenuItem::Create(Form.get());
        Save->SetName("mnuSave");
        Save->SetCaption("&Save");
        Save->OnClick = [this](TObject*) { ++Saves; };
        file->Add(Save);
        Locked = TMenuItem::Create(Form.get());
        Locked->SetName("mnuLocked");
        Locked->SetCaption("&Locked");
        Locked->SetEnabled(false);
        // Would raise the counter if it ran, which is how a test notices a click getting through
        // to a disabled item.
        Locked->OnClick = [this](TObject*) { ++Saves; };
        file->Add(Locked);
        Form->SetMenu(menu);
        Form->Show();
        Application->ProcessMessages();
    }

    // Blocks in ShowModal until something closes the dialog, so the steps meant for it have to be
    // queued before the click that opens it.
    void OpenDialog()
    {
        Owned<TForm> dialog(TForm::Create(nullptr));
        dialog->SetName("dlgFind");
        dialog->SetCaption("Find");
        auto* text = TEdit::Create(dialog.get());
        text->SetName("edFind");
        text->SetParent(dialog.get());
        auto* ok = TButton::Create(dialog.get());
        ok->SetName("btnOK");
        ok->SetParent(dialog.get());
        ok->SetTop(40);
        // A button with a modal result closes its dialog with that result and needs no click
        // handler.
        ok->ModalResult = mrOk;
        DialogResult = dialog->ShowModal();
        // Read while the dialog still exists; it is freed when this method returns.
        DialogText = text->Text();
    }
};

// Runs scripts against a TTestWindow. The scripted user and the runner both write to Log, so a
// test sees steps, boxes and errors in the order they happened. The window is built with the
// fixture, before SetUp installs the user.
class ScriptRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto user = std::make_unique<TScriptUser>([this](const std::string& line) { Log.push_back(line); });
        // SetUser takes the ownership, so the plain pointer is taken first. It is good until
        // TearDown replaces the user.
        User = user.get();
        SetUser(std::move(user));
        // Logs the error before showing it, so the error line comes ahead of the line for the box
        // that ShowException brings up.
        Application->OnException = [this](TObject*, Exception* e) {
            User->LogError(*e);
            Application->ShowException(*e);
        };
        // The process id keeps test processes running at the same time out of each other's folder.
        m_folder = std::filesystem::temp_directory_path() / ("yr_script_run_" + std::to_string(getpid()));
    }

    void TearDown() override
    {
        // What is still queued is handled while the scripted user and the exception handler are in
        // place.
        Application->ProcessMessages();
        Application->OnException = nullptr;
        SetUser(nullptr);
        // Popup choices are kept outside the fixture, so leftovers would reach the next test.
        ClearPopupChoices();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Runs the script in the window as the host does: each step when the window waits.
    void Run(const std::string& text)
    {
        // Each call makes a new runner, so line numbers start at 1 again and Failed and Complete
        // speak of the latest script. Log is not emptied here; a test that runs twice clears it
        // where it matters.
        m_runner = std::make_unique<TScriptRunner>(ParseScript(text, "test"), *User, *m_host, [this](const std::string& line) {
            Log.push_back(line);
        }, m_folder.string());
        User->SetMainForm([this] { return Window.Form.get(); });
        m_runner->RunPrelude();
        // Step returns false when the script is finished or has failed. Between steps the messages
        // are processed, so that the effects of one step are there for the next.
        while (m_runner->Step(*Window.Form))
            Application->ProcessMessages();
    }

    // Needs an earlier Run, which creates the runner.
    TScriptRunner& Runner() { return *m_runner; }
    THostObject& Host() { return *m_host; }
    const std::filesystem::path& Folder() const { return m_folder; }

    std::vector<std::string> Log;
    TScriptUser* User = nullptr;
    TTestWindow Window;

private:
    // Keeps the host alive for the plain pointer below, which is taken from it and must therefore
    // be declared after it. The runner is declared later still and so is destroyed before the
    // host.
    DispatchPtr m_hostDispatch = MakeAutoObject<THostObject>();
    THostObject* m_host = static_cast<THostObject*>(m_hostDispatch.Get());
    std::unique_ptr<TScriptRunner> m_runner;
    std::filesystem::path m_folder;
};

} // namespace

TEST_F(ScriptRun, StepsActOnTheControlsAsAPersonWould)
{
    // Shift+Home selects the typed "X1 " back to the start, so typing Y replaces it and leaves
    // "Y". The column ml003 is matched without regard to case and is column 2.
    Run("focus edName\n"
        "type \"X1 \"\n"
        "key Shift+Home\n"
        "type Y\n"
        "click btnGo\n"
        "click mnuSave\n"
        "click mnuLocked\n"
        "click tbnSave\n"
        "cell grdRanges 2 ml003\n");
    EXPECT_TRUE(Runner().Complete()) << Joined(Log);
    EXPECT_EQ(Window.Name->Text(), "Y");
    EXPECT_EQ(Window.Clicks, 1);
    EXPECT_EQ(Window.Saves, 2) << "the menu item and the tool button save; a disabled menu item does nothing";
    EXPECT_EQ(Window.Grid->Row(), 2);
    EXPECT_EQ(Window.Grid->Col(), 2);
    EXPECT_TRUE(Window.Grid->Focused());
    // A step is logged with "> " in front before whatever it causes.
    EXPECT_EQ(Log.front(), "> focus edName");
}

TEST_F(ScriptRun, TypedTextIsConvertedToTheUserInterfaceCodePage)
{
    // Text comes in by two ways, set and type. The End key puts the caret behind the first half,
    // so the typed half is appended.
    Run(Utf8(u8"set edName \"检验\"\nfocus edName\nkey End\ntype \"水准\"\n"));
    EXPECT_EQ(Window.Name->Text(), "检验水准");
}

TEST_F(ScriptRun, MessageBoxIsAnsweredAndLoggedWithTheCodedMessageItShows)
{
    User->MessageGiven("Q", "000123", "Delete level %s?");
    // The answer is queued first, because the box is answered while the click is still running. No
    // differs from the default Yes, so the result shows that the queued answer was used.
    Run("answer No\nclick btnAsk\n");
    EXPECT_EQ(Window.Asked, IDNO);
    const std::vector<std::string> expected = {
        "> answer No", "> click btnAsk",
        "msgbox source=box kind=- code=- icon=confirmation caption=\"Levels\" text=\"Delete level X1?\" "
        "buttons=Yes,No default=Yes answer=No by=script"};
    // The step forgets a message the host gave before it: only one given while the step runs names the box.
    EXPECT_EQ(Log, expected);

    Log.clear();
    // Now the message is given while the step runs, so its kind and code name the box, although
    // the box replaces %s by X1 and goes on after the template's end. With no answer queued, the
    // default button Yes is taken.
    Window.Ask->OnClick = [this](TObject*) {
        User->MessageGiven("Q", "000123", "Delete level %s?");
        Window.Asked = Application->MessageBox("Delete level X1?\r\n\"sure\"", "Levels", MB_YESNO | MB_ICONQUESTION);
    };
    Run("click btnAsk\n");
    EXPECT_EQ(Window.Asked, IDYES);
    ASSERT_EQ(Log.size(), 2u) << Joined(Log);
    // Line breaks and quotes in the text are escaped, so a box stays one line in the log.
    EXPECT_EQ(Log[1], "msgbox source=box kind=Q code=000123 icon=confirmation caption=\"Levels\" "
                      "text=\"Delete level X1?\\r\\n\\\"sure\\\"\" buttons=Yes,No default=Yes answer=Yes by=default");
}

TEST_F(ScriptRun, AMessageOfAnotherTextDoesNotNameTheBox)
{
    Window.Ask->OnClick = [this](TObject*) {
        // Given during the step, but its text does not match the box, so the box must not borrow
        // its code.
        User->MessageGiven("E", "000002", "The level already exists");
        Application->MessageBox("Delete level X1?", "Levels", MB_OK);
    };
    Run("click btnAsk\n");
    ASSERT_EQ(Log.size(), 2u) << Joined(Log);
    EXPECT_NE(Log[1].find("kind=- code=-"), std::string::npos) << Log[1];
}

TEST_F(ScriptRun, StepsQueuedForADialogRunInsideIt)
{
    // The two in-dialog steps wait in a queue until btnOpen shows the dialog. After the click it
    // would be too late, as that step does not return while the dialog is open.
    Run("in-dialog set edFind Y2\n"
        "in-dialog click btnOK\n"
        "click btnOpen\n");
    EXPECT_TRUE(Runner().Complete()) << Joined(Log);
    EXPECT_EQ(Window.DialogText, "Y2");
    EXPECT_EQ(Window.DialogResult, mrOk);
    // An in-dialog step is logged twice: once when it is queued and again when it runs, between
    // the dialog's open and close lines.
    const std::vector<std::string> expected = {
        "> in-dialog set edFind Y2", "> in-dialog click btnOK", "> click btnOpen",
        "dialog open class=TForm caption=\"Find\"", "> in-dialog set edFind Y2", "> in-dialog click btnOK",
        "dialog close class=TForm result=OK"};
    EXPECT_EQ(Log, expected);
}

TEST_F(ScriptRun, ADialogAnswerClosesTheDialogWithItsResult)
{
    // The dialog has just an OK button, so the result Ignore comes from the answer itself and not
    // from a click.
    Run("dialog Ignore\nclick btnOpen\n");
    EXPECT_EQ(Window.DialogResult, mrIgnore);
    EXPECT_EQ(Log.back(), "dialog close class=TForm result=Ignore");
}

TEST_F(ScriptRun, ADialogNobodyAnswersIsClosedByTheUser)
{
    // With nothing queued the dialog is cancelled instead of blocking the run, and this does not
    // count as a script failure.
    Run("click btnOpen\n");
    EXPECT_EQ(Window.DialogResult, mrCancel);
    EXPECT_TRUE(Runner().Complete());
}

TEST_F(ScriptRun, UnknownNameStopsTheScriptAtThatStep)
{
    Run("click btnGo\nclick btnNowhere\nclick btnGo\n");
    EXPECT_TRUE(Runner().Failed());
    EXPECT_FALSE(Runner().Complete());
    EXPECT_EQ(Window.Clicks, 1);
    EXPECT_EQ(Log.back(), "script-error line=2 text=\"no component named btnNowhere in TForm\"");
}

TEST_F(ScriptRun, StepsThatCannotBeDoneAreScriptErrors)
{
    // A name may exist and still be of the wrong kind: a menu item has no window to focus and an
    // edit has no cells. Column #0 is the fixed one at the left.
    const std::pair<const char*, const char*> cases[] = {
        {"focus mnuSave", "mnuSave is a TMenuItem, not a windowed control"},
        {"cell edName 1 ML002", "edName is a TEdit, not a grid"},
        {"cell grdRanges 3 ML002", "the grid grdRanges has no row 3"},
        {"cell grdRanges 1 ML009", "the grid grdRanges has no column ML009"},
        {"cell grdRanges 1 #0", "the grid grdRanges has no column #0"},
    };
    for (const auto& [step, problem] : cases) {
        Log.clear();
        Run(std::string(step) + "\n");
        EXPECT_TRUE(Runner().Failed()) << step;
        EXPECT_EQ(Log.back(), std::string("script-error line=1 text=\"") + problem + "\"") << step;
    }
    Window.Go->SetVisible(false);
    Log.clear();
    Run("click btnGo\n");
    EXPECT_EQ(Log.back(), "script-error line=1 text=\"btnGo is not showing\"");
    // Shown again before it is disabled, so the refusal below can come from the disabled state
    // alone.
    Window.Go->SetVisible(true);
    Window.Go->SetEnabled(false);
    Log.clear();
    Run("focus btnGo\n");
    EXPECT_EQ(Log.back(), "script-error line=1 text=\"btnGo cannot take the focus\"");
}

TEST_F(ScriptRun, AClickAPersonCouldNotMakeIsAScriptErrorNamingTheControl)
{
    // Outside its parent's client area, then covered by another control, then reachable again.
    auto* panel = TPanel::Create(Window.Form.get());
    panel->SetName("pnlSmall");
    // The panel is 60 wide and the button starts at 80, so no part of it shows.
    panel->SetBounds(10, 150, 60, 40);
    panel->SetParent(Window.Form.get());
    auto* inside = TButton::Create(Window.Form.get());
    inside->SetName("btnInside");
    inside->SetBounds(80, 5, 40, 20);
    inside->SetParent(panel);
    Integer clicks = 0;
    inside->OnClick = [&](TObject*) { ++clicks; };
    Run("click btnInside\n");
    EXPECT_EQ(Log.back(), "script-error line=1 text=\"btnInside is clipped by its parent pnlSmall\"");

    // From 5 to 45 the button now fits in the panel, so the covering panel is the one thing left
    // that can block the click.
    inside->SetLeft(5);
    auto* cover = TPanel::Create(Window.Form.get());
    cover->SetName("pnlCover");
    cover->SetBounds(0, 0, 60, 40);
    cover->SetParent(panel);
    // The cover has the same parent as the button and must lie above it to hide it.
    cover->BringToFront();
    Log.clear();
    Run("click btnInside\n");
    EXPECT_EQ(Log.back(), "script-error line=1 text=\"btnInside is covered by pnlCover\"");

    // Partly clipped, the button is clicked in what of it shows.
    cover->SetVisible(false);
    // The button spans 40 to 80 and the panel ends at 60. Its middle, 60, lies just outside, so a
    // click aimed at the centre of the whole button would miss.
    inside->SetLeft(40);
    Log.clear();
    Run("click btnInside\n");
    EXPECT_FALSE(Runner().Failed()) << Log.back();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScriptRun, ErrorAHandlerLetsThroughIsLoggedAndShownButTheScriptGoesOn)
{
    // An exception from the program's own handler is an event to log, unlike a step that cannot be
    // done; the second click must still count.
    Run("click btnBoom\nclick btnGo\n");
    EXPECT_TRUE(Runner().Complete()) << Joined(Log);
    EXPECT_EQ(Window.Clicks, 1);
    ASSERT_GE(Log.size(), 3u);
    EXPECT_EQ(Log[1], "error class=EConvertError text=\"'x' is not a valid integer value\"");
    // Finding the text at position 0 makes this a check of the line's beginning, leaving the rest
    // open.
    EXPECT_EQ(Log[2].rfind("msgbox source=box kind=- code=- icon=error", 0), 0u) << Log[2];
}

TEST_F(ScriptRun, PickAnswersGoToTheHostsQueue)
{
    // No step opens a window that would take these, so all four are reported as unused when the
    // script ends, and then dropped.
    Run("pick row X1 \"Two words\"\npick date 20260101\npick phrase #2\npick characters\n");
    TPickAnswerQueue& queue = Host().Services().AnswerQueue();
    EXPECT_EQ(Log.back(), "unused answers=0 picks=4 popups=0");
    EXPECT_EQ(queue.Pending(TPickKind::Row), 0u) << "what no window asked for is dropped at the end";

    // Queued before a step, they are there for the windows the step opens.
    Window.Go->OnClick = [this](TObject*) {
        // Plays the part of windows asking for their picks. Values of a row are read by index, so
        // 1 is the second word; "#2" arrives as the number 2, and characters without a value as an
        // empty variant.
        TPickAnswerQueue& answers = Host().Services().AnswerQueue();
        const Variant row = answers.Answer({TPickKind::Row, "", {}, Variant()});
        EXPECT_EQ(VarToStr(row.Get({1})), "Two words");
        EXPECT_EQ(answers.Answer({TPickKind::Phrase, "", {}, Variant()}).AsInteger(), 2);
        EXPECT_TRUE(answers.Answer({TPickKind::Characters, "", {}, Variant()}).IsEmpty());
        ++Window.Clicks;
    };
    Log.clear();
    Run("pick row X1 \"Two words\"\npick phrase #2\npick characters\nclick btnGo\n");
    EXPECT_EQ(Window.Clicks, 1);
    // The handler took every pick, so no line about unused answers follows the click.
    EXPECT_EQ(Log.back(), "> click btnGo");
}

TEST_F(ScriptRun, ExecWorkAnswerIsSet)
{
    // A number sets the answer and turns the data root off, data-root turns it on. The final 0
    // shows that a number after data-root switches back.
    Run("exec-answer -4\n");
    EXPECT_EQ(Host().ExecWorkAnswer, -4);
    EXPECT_FALSE(Host().AnswerFromDataRoot);
    Run("exec-answer data-root\n");
    EXPECT_TRUE(Host().AnswerFromDataRoot);
    Run("exec-answer 0\n");
    EXPECT_FALSE(Host().AnswerFromDataRoot);
}

TEST_F(ScriptRun, SnapshotWritesTheWindowBesideTheOthers)
{
    // The path is relative to the folder given to the runner, and the missing "shots" folder is
    // created on the way.
    Run("snapshot shots/first.png\n");
    EXPECT_TRUE(Runner().Complete()) << Joined(Log);
    EXPECT_EQ(Log.back(), "snapshot shots/first.png");
    const TPixelBuffer picture = LoadPng((Folder() / "shots" / "first.png").string());
    EXPECT_EQ(picture.Width(), 400);
    EXPECT_EQ(picture.Height(), 260);
}

TEST_F(ScriptRun, AnswersNeverAskedForAreReportedAndDropped)
{
    // Message box and dialog answers are counted together, which gives 2, and popup choices apart.
    // The click asks for none of them.
    Run("answer Yes\ndialog OK\npopup \"File|Save\"\nclick btnGo\n");
    EXPECT_TRUE(Runner().Complete());
    EXPECT_EQ(Log.back(), "unused answers=2 picks=0 popups=1");
    EXPECT_EQ(User->PendingAnswers(), 0);
    EXPECT_EQ(PendingPopupChoices(), 0);
}

TEST_F(ScriptRun, NamesAreAlsoFoundOnAWindowShownBesideTheModules)
{
    // Has neither the main form as owner nor a place in it, so its button can be found only by
    // looking at other shown windows. It starts at 420, to the right of the main window's 400, so
    // neither covers the other.
    Owned<TForm> side(TForm::Create(nullptr));
    side->SetName("frmSide");
    side->SetBounds(420, 0, 200, 100);
    auto* stop = TButton::Create(side.get());
    stop->SetName("btnStop");
    stop->SetParent(side.get());
    Integer stops = 0;
    stop->OnClick = [&stops](TObject*) { ++stops; };
    side->Show();
    // The same button by its bare name and with its form's name in front; both must reach it,
    // which makes two stops.
    Run("click btnStop\nclick frmSide.btnStop\n");
    EXPECT_TRUE(Runner().Complete()) << Joined(Log);
    EXPECT_EQ(stops, 2);
}

TEST_F(ScriptRun, EchoWritesItsWordsToTheLog)
{
    // The "> " line keeps the step as written, quotes included; the echo line has the words joined
    // by spaces without them. No words at all is allowed.
    Run("echo\necho saving \"level X1\"\n");
    EXPECT_EQ(Log, (std::vector<std::string>{"> echo", "echo", "> echo saving \"level X1\"", "echo saving level X1"}));
}

TEST_F(ScriptRun, FileDialogsTakeTheQueuedFileOrAreCancelled)
{
    AnsiString chosen;
    bool took = false;
    Window.Go->OnClick = [&](TObject*) {
        TFileRequest request;
        request.Save = true;
        request.Title = "Export";
        // Goes in as the suggested name and comes back as the chosen one.
        request.FileName = "levels.xls";
        // The leading :: is needed because the fixture's own User member hides the global
        // function.
        took = ::User().ChooseFile(request);
        chosen = request.FileName;
    };
    Run("file /tmp/out.xls\nclick btnGo\n");
    EXPECT_TRUE(took);
    EXPECT_EQ(chosen, "/tmp/out.xls");
    EXPECT_EQ(Log.back(), "file-dialog kind=save title=\"Export\" file=\"/tmp/out.xls\" answer=OK by=script");
    // An answer step serves a file dialog too. Cancel makes ChooseFile return false, and the log
    // shows the suggested name, not the file of the earlier run.
    Run("answer Cancel\nclick btnGo\n");
    EXPECT_FALSE(took);
    EXPECT_EQ(Log.back(), "file-dialog kind=save title=\"Export\" file=\"levels.xls\" answer=Cancel by=script");
}
