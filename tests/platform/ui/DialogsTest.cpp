// Message boxes, message dialogs and modal forms answered by the scripted user.
#include "UiFixture.h"

#include "platform/rtl/FileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A small modal dialog: a name to enter and OK / Cancel buttons.
class TNameDialog : public TForm {
    DECLARE_CLASS(TNameDialog, TForm)
public:
    // The dialog owns its controls, so they are freed with it. The edit is added first and so
    // comes first in the tab order; it has the focus when the dialog opens, which the typing test
    // relies on.
    explicit TNameDialog(TComponent* owner) : TForm(owner)
    {
        SetCaption("Name");
        SetClientSize(300, 120);
        edName = TTestEdit::Create(this);
        edName->SetName("edName");
        edName->SetBounds(8, 8, 200, 21);
        edName->SetParent(this);
        btnOK = TButton::Create(this);
        btnOK->SetName("btnOK");
        btnOK->SetBounds(8, 80, 75, 25);
        // A click on the button passes this value to the form, and a form with a modal result
        // leaves its modal loop. No handler has to close the dialog.
        btnOK->ModalResult = mrOk;
        btnOK->SetDefault(true);
        btnOK->SetParent(this);
        btnOK->OnClick = Method(this, &TNameDialog::btnOKClick);
        btnCancel = TButton::Create(this);
        btnCancel->SetName("btnCancel");
        btnCancel->SetBounds(90, 80, 75, 25);
        btnCancel->ModalResult = mrCancel;
        // Makes Escape act as a click on this button, so the dialog closes with mrCancel.
        btnCancel->Cancel = true;
        btnCancel->SetParent(this);
    }

    TTestEdit* edName;
    TButton* btnOK;
    TButton* btnCancel;
    AnsiString Entered;

    // Runs only on the OK path, so Entered keeps its initial value when the dialog is cancelled.
    void btnOKClick(TObject*) { Entered = edName->Text(); }
};

} // namespace

TEST_F(UiTest, ScriptedMessageDialogRecordsWhatItShowedAndAnswersCancel)
{
    // Answers are queued in advance because MessageDlg does not return until it has one.
    Script().Answer(mrCancel);
    const Integer answer = MessageDlg("删除这一行?", mtConfirmation, mbYesNoCancel, 0);

    EXPECT_EQ(answer, mrCancel);
    ASSERT_EQ(Script().Shown().size(), 1u);
    const TShown& shown = Script().Shown()[0];
    EXPECT_EQ(shown.Kind, TShownKind::MessageDialog);
    // The caption comes from the dialog's type, here mtConfirmation; the caller passes only the
    // text.
    EXPECT_EQ(shown.Caption, "Confirm");
    EXPECT_EQ(shown.Text, "删除这一行?");
    EXPECT_EQ(shown.Icon, TShownIcon::Confirmation);
    EXPECT_EQ(shown.Buttons, (std::vector<AnsiString>{"Yes", "No", "Cancel"}));
    EXPECT_EQ(shown.DefaultButton, "Yes");
    EXPECT_EQ(shown.Answer, mrCancel);
    // Tells an answer taken from the script from one the user object chose by itself.
    EXPECT_TRUE(shown.Scripted);
}

// With nothing queued, the scripted user answers as if Enter were pressed. The set of buttons
// alone then decides the result.
TEST_F(UiTest, UnscriptedDialogsAnswerAsEnterWould)
{
    struct Case {
        TMsgDlgButtons Buttons;
        Integer Expected;
    };
    const Case cases[] = {
        {mbOKCancel, mrOk},
        {mbYesNoCancel, mrYes},
        // Enter clicks the focused button: the first in tab order, whichever is the default.
        {TMsgDlgButtons{mbAbort, mbRetry, mbIgnore}, mrAbort},
        {TMsgDlgButtons{mbNo, mbCancel}, mrNo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageDlg("?", mtWarning, c.Buttons, 0), c.Expected);
    EXPECT_EQ(Script().Shown().back().DefaultButton, "");
}

TEST_F(UiTest, DialogAnswersByButtonNameAndRefusesAnAnswerItDoesNotOffer)
{
    // Answers are used up in the order they were queued. The first names a button, without regard
    // to case, and the second gives a result.
    Script().Answer("no").Answer(mrAbort);
    EXPECT_EQ(MessageDlg("Save?", mtWarning, mbYesNoCancel, 0), mrNo);
    // The dialog has no Abort button. Throwing shows the wrong script at once, where returning
    // mrAbort would hand the caller a result it could not get from a person.
    EXPECT_THROW(MessageDlg("Save?", mtWarning, mbYesNoCancel, 0), EInvalidOperation);
}

TEST_F(UiTest, CreatedMessageDialogHasNamedButtonsTheCallerMayRework)
{
    // As the host link does: its own captions, and the default moved to the button it names.
    Owned<TForm> dialog(CreateMessageDialog("E/000014", mtError, {mbYes, mbNo, mbCancel, mbYesToAll}));
    // Lists all the component names to try. FindComponent finds only the buttons that were
    // created, so present ends up in this list's order whatever the order of the set.
    const char* const names[] = {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll",
                                 "YesToAll", "Help"};
    std::vector<AnsiString> present;
    for (const char* name : names) {
        if (auto* button = dynamic_cast<TButton*>(dialog->FindComponent(name))) {
            present.push_back(name);
            button->SetCaption(AnsiString("*") + name);
            // Every button found is set, so the default is taken from the one that had it and
            // given to Cancel alone.
            button->SetDefault(AnsiSameText(name, "Cancel"));
            // The default mark is not enough by itself: Enter clicks the focused button, and the
            // focus starts at the first in tab order. Cancel is therefore moved to the front as
            // well.
            if (button->Default())
                button->SetTabOrder(0);
        }
    }
    EXPECT_EQ(present, (std::vector<AnsiString>{"Yes", "No", "Cancel", "YesToAll"}));
    EXPECT_EQ(dialog->Caption(), "Error");

    // Nothing is scripted, so the answer is that of Enter, now Cancel after the rework.
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    const TShown& shown = Script().Shown().back();
    // The record uses the buttons' component names, not the captions that were changed to begin
    // with a star, and lists them in tab order.
    EXPECT_EQ(shown.DefaultButton, "Cancel");
    EXPECT_EQ(shown.Buttons.front(), "Cancel");
    EXPECT_EQ(shown.Icon, TShownIcon::Error);
}

TEST_F(UiTest, MessageDialogShowsItsTextWrappedBesideTheIconOfItsKindAboveCentredButtons)
{
    struct Case {
        TMsgDlgType Type;
        bool Icon;
    };
    // mtCustom is the kind without an icon, which checks that the layout also holds when there is
    // no image.
    for (const Case& c : {Case{mtConfirmation, true}, Case{mtWarning, true}, Case{mtCustom, false}}) {
        SCOPED_TRACE(static_cast<int>(c.Type));
        // Many words: the lines break at no more than half the screen's width.
        AnsiString message = "Line one\r\n";
        // Sixty words on one line are meant to be wider than half the screen, so the label has to
        // break them.
        for (int i = 0; i < 60; ++i)
            message += "word" + IntToStr(i) + " ";
        Owned<TForm> dialog(CreateMessageDialog(message, c.Type, {mbYes, mbNo}));
        auto* text = dynamic_cast<TLabel*>(dialog->FindComponent("Message"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Caption(), message);
        EXPECT_TRUE(text->WordWrap());
        EXPECT_LE(text->Width(), Screen->Width() / 2);
        // The message's own line break gives just two lines. A height of more than three shows
        // that the label wrapped the rest.
        EXPECT_GT(text->Height(), 3 * MeasureText(dialog->Font(), "W").cy) << "the text is broken into lines";
        auto* image = dialog->FindComponent("Image");
        EXPECT_EQ(image != nullptr, c.Icon);
        const Integer textLeft = text->Left();
        // The cast yields null when there is no image, so the custom kind skips the icon's checks.
        if (auto* picture = dynamic_cast<TControl*>(image)) {
            EXPECT_EQ(picture->Width(), 32);
            EXPECT_LT(picture->Left() + picture->Width(), textLeft) << "the icon stands left of the text";
        }
        auto* yes = dynamic_cast<TButton*>(dialog->FindComponent("Yes"));
        auto* no = dynamic_cast<TButton*>(dialog->FindComponent("No"));
        ASSERT_TRUE(yes && no);
        EXPECT_GT(yes->Top(), text->Top() + text->Height()) << "the buttons stand below the text";
        EXPECT_LE(yes->Top() + yes->Height(), dialog->ClientHeight());
        const Integer leftGap = yes->Left();
        const Integer rightGap = dialog->ClientWidth() - (no->Left() + no->Width());
        // One pixel of difference is allowed because an odd remainder cannot be halved: 151 spare
        // pixels give 75 and 76.
        EXPECT_LE(std::abs(leftGap - rightGap), 1) << "the buttons are centred";
        EXPECT_LE(text->Left() + text->Width(), dialog->ClientWidth());
    }
}

TEST_F(UiTest, SystemMessageBoxTakesItsButtonsAndDefaultFromTheFlags)
{
    // With no answer queued the default button decides, and MB_DEFBUTTON2 makes that the second
    // one, No.
    EXPECT_EQ(MessageBox(0, "Replace?", "Save", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
    // A queued answer takes precedence over the default from the flags, yet the record still names
    // No as the default button.
    Script().Answer(IDYES);
    EXPECT_EQ(MessageBox(0, "Replace?", "Save", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDYES);
    const TShown& shown = Script().Shown().back();
    EXPECT_EQ(shown.Kind, TShownKind::MessageBox);
    EXPECT_EQ(shown.Caption, "Save");
    EXPECT_EQ(shown.Buttons, (std::vector<AnsiString>{"Yes", "No"}));
    EXPECT_EQ(shown.DefaultButton, "No");
    EXPECT_EQ(shown.Icon, TShownIcon::Confirmation);
}

TEST_F(UiTest, ShowMessageUsesTheApplicationTitle)
{
    Application->SetTitle("YRUK27");
    ShowMessage("Saved");
    // The application object is shared by the tests, so the title is put back. The record took its
    // caption when the box was shown and is not affected.
    Application->SetTitle("");
    EXPECT_EQ(Script().Shown().back().Caption, "YRUK27");
    EXPECT_EQ(Script().Shown().back().Buttons, std::vector<AnsiString>{"OK"});
    EXPECT_EQ(Script().Shown().back().Icon, TShownIcon::None);
}

TEST_F(UiTest, ModalDialogIsDrivenFromInsideItsLoop)
{
    Owned<TNameDialog> dialog(TNameDialog::Create(nullptr));
    // ShowModal blocks, so the steps are queued first and run inside its loop, on the form being
    // shown.
    Script().Act([](TCustomForm& form) {
        auto* edit = static_cast<TTestEdit*>(form.FindComponent("edName"));
        EXPECT_TRUE(edit->Focused());
        // The keys go to whatever has the focus, which is why the edit's focus is checked first.
        TypeText("Lot A");
        ClickControl(static_cast<TControl*>(form.FindComponent("btnOK")));
    });

    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(dialog->Entered, "Lot A");
    const TShown& shown = Script().Shown().back();
    EXPECT_EQ(shown.Kind, TShownKind::ModalForm);
    // For a modal form the record's text is the name of its class.
    EXPECT_EQ(shown.Text, "TNameDialog");
    EXPECT_EQ(shown.Answer, mrOk);
}

TEST_F(UiTest, EscapeInAModalDialogCancelsIt)
{
    Owned<TNameDialog> dialog(TNameDialog::Create(nullptr));
    // Escape clicks the button marked Cancel. btnOKClick does not run, so nothing is taken over
    // from the edit.
    Script().Act([](TCustomForm&) { PressKey(VK_ESCAPE); });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(dialog->Entered, "");
}

TEST_F(UiTest, MessageBoxInsideAModalDialogTakesTheNextAnswer)
{
    Owned<TNameDialog> dialog(TNameDialog::Create(nullptr));
    // Runs whenever the dialog is about to close. It asks only on OK with an empty name, so the
    // later Cancel passes without a second question.
    dialog->OnCloseQuery = [&](TObject*, bool& canClose) {
        if (dialog->ModalResult == mrOk && dialog->edName->Text().empty())
            canClose = MessageDlg("Name is empty. Close anyway?", mtWarning, {mbYes, mbNo}, 0) == mrYes;
    };
    // Read in order: OK is clicked, the close query opens a message box that takes mrNo, and the
    // dialog stays open. The next action then clicks Cancel, which closes it.
    Script()
        .Act([](TCustomForm& form) { static_cast<TNameDialog&>(form).btnOK->Click(); })
        .Answer(mrNo)
        .Act([](TCustomForm& form) { static_cast<TNameDialog&>(form).btnCancel->Click(); });

    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    // Entries are in order of opening, so the dialog is at 0 and the box opened within it at 1.
    // The dialog's answer is known only when it closes, after the box's.
    ASSERT_EQ(Script().Shown().size(), 2u);
    EXPECT_EQ(Script().Shown()[1].Text, "Name is empty. Close anyway?");
    EXPECT_EQ(Script().Shown()[1].Answer, mrNo);
    EXPECT_EQ(Script().Shown()[0].Answer, mrCancel);
}

TEST_F(UiTest, AbortInAHandlerIsSilentAndOtherFailuresAreShown)
{
    Owned<TNameDialog> dialog(TNameDialog::Create(nullptr));
    // The button sets no modal result: a click that fails keeps the dialog open.
    dialog->btnOK->ModalResult = mrNone;
    Integer clicks = 0;
    // The first click aborts and the second throws an ordinary error, so one handler covers both
    // kinds of failure.
    dialog->btnOK->OnClick = [&](TObject*) {
        if (++clicks == 1)
            Abort();
        throw EConvertError("'x' is not a valid integer value");
    };
    // Both clicks leave the dialog open, so a third action has to end it; ShowModal would not
    // return otherwise.
    Script()
        .Act([](TCustomForm& form) { static_cast<TNameDialog&>(form).btnOK->Click(); })
        .Act([](TCustomForm& form) { static_cast<TNameDialog&>(form).btnOK->Click(); })
        .Act([](TCustomForm& form) { form.ModalResult = mrCancel; });

    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(clicks, 2);
    // One entry is the dialog itself and the other the error box. The aborted click added none.
    ASSERT_EQ(Script().Shown().size(), 2u);
    // The box ends the exception's message with a full stop that the thrown text did not have.
    EXPECT_EQ(Script().Shown()[1].Text, "'x' is not a valid integer value.");
    EXPECT_EQ(Script().Shown()[1].Icon, TShownIcon::Error);
}

TEST_F(UiTest, ExceptionHandlerCanTakeOverFromTheShownBox)
{
    AnsiString caught;
    // An assigned handler replaces the error box, so the list of shown dialogs stays empty.
    Application->OnException = [&](TObject*, Exception* e) { caught = e->Message(); };
    try {
        throw EDatabaseError("Key violation");
    } catch (...) {
        // Called inside the catch block because it works on the exception being handled there,
        // which is not passed as an argument.
        Application->HandleException(nullptr);
    }
    // The handler refers to a local variable and the application outlives this test, so it must be
    // removed before the function ends.
    Application->OnException = nullptr;
    EXPECT_EQ(caught, "Key violation");
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(UiTest, FileDialogsTakeTheScriptedNameOrAreCancelled)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "yr_ui_dialogs";
    std::filesystem::create_directories(folder);
    const AnsiString existing = AnsiString((folder / "old.txt").string());
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the dialogs look for it.
    std::ofstream(existing) << "x";

    Owned<TSaveDialog> save(TSaveDialog::Create(nullptr));
    save->Title = "Export";
    save->DefaultExt = "xls";
    save->Options.Include(ofOverwritePrompt);
    EXPECT_FALSE(save->Execute()); // nothing scripted: the user cancels

    // The name has no extension, so DefaultExt is added: "new" becomes "new.xls".
    Script().Answer(AnsiString((folder / "new").string()));
    ASSERT_TRUE(save->Execute());
    EXPECT_EQ(save->FileName, AnsiString((folder / "new.xls").string()));

    // Replacing an existing file needs the user's consent.
    Script().Answer(existing).Answer(IDNO);
    // The first answer is the file name and the second refuses the overwrite question that
    // ofOverwritePrompt brings up. The refusal makes Execute return false, and the box is the last
    // thing recorded.
    EXPECT_FALSE(save->Execute());
    EXPECT_EQ(Script().Shown().back().Kind, TShownKind::MessageBox);

    Owned<TOpenDialog> open(TOpenDialog::Create(nullptr));
    Script().Answer(existing);
    ASSERT_TRUE(open->Execute());
    EXPECT_EQ(open->Files()->Count(), 1);
    EXPECT_EQ(Script().Shown().back().Kind, TShownKind::OpenDialog);
    std::filesystem::remove_all(folder);
}

TEST_F(UiTest, DesktopUserShowsABoxAsAModalDialogThatTakesTheKeyboard)
{
    // Replaces the scripted user with one that shows real dialogs, so the answer has to come
    // through the keyboard queue.
    SetUser(std::make_unique<TDesktopUser>());
    // The person presses Enter: the box's default button (the second) answers.
    PostKeyInput(VK_RETURN, true);
    PostKeyInput(VK_RETURN, false);
    // Should the keys not land, the dialog ends with Abort instead of waiting for a person forever.
    Application->OnIdle = [](TObject*, bool&) {
        // Idle time comes only after the queued keys have been taken. If they did not close the
        // box, its result becomes Abort, which fails the check for IDNO instead of hanging the
        // run.
        if (TCustomForm* form = Application->ModalForm())
            form->ModalResult = mrAbort;
    };
    const Integer answer = MessageBox(0, "Replace the file?", "Export", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    // Removed so that later tests do not have their modal forms ended while idle.
    Application->OnIdle = nullptr;
    EXPECT_EQ(answer, IDNO);
}
