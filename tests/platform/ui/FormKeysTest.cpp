// Requests and keys as the module forms handle them: user messages naming the asking control, key preview,
// swallowed keys, Enter as Tab and the dialog keys.
#include "UiFixture.h"

namespace {

// A form that treats user messages 10 to 13 as F2, F3, F4 and F11 pressed in the control they name.
class TLookupForm : public TForm {
    DECLARE_CLASS(TLookupForm, TForm)
public:
    explicit TLookupForm(TComponent* owner) : TForm(owner) { KeyPreview = true; }

    struct Request {
        Word Key;
        TControl* Control;
    };
    std::vector<Request> Requests;

    void Dispatch(TMessage& message) override
    {
        static const Word keys[] = {VK_F2, VK_F3, VK_F4, VK_F11};
        if (message.Msg >= WM_F2REQUEST && message.Msg <= WM_USER + 13) {
            Requests.push_back({keys[message.Msg - WM_F2REQUEST], reinterpret_cast<TControl*>(message.LParam)});
            message.Result = 1;
            return;
        }
        TForm::Dispatch(message);
    }
};

} // namespace

TEST_F(UiTest, UserMessageCarriesTheAskingControlToTheFormsHandler)
{
    auto form = ShownForm<TLookupForm>();
    auto* edit = Add<TTestEdit>(form.get(), "edCode");

    // Sent: the sender waits for the handler.
    EXPECT_EQ(SendMessage(form->Handle(), WM_F2REQUEST, 0, reinterpret_cast<LPARAM>(edit)), 1);
    // Posted: handled with the queue, as the pop-up menu's request is.
    PostMessage(form->Handle(), WM_USER + 12, 0, reinterpret_cast<LPARAM>(edit));
    EXPECT_EQ(form->Requests.size(), 1u);
    Application->ProcessMessages();

    ASSERT_EQ(form->Requests.size(), 2u);
    EXPECT_EQ(form->Requests[0].Key, VK_F2);
    EXPECT_EQ(form->Requests[0].Control, edit);
    EXPECT_EQ(form->Requests[1].Key, VK_F4);
    EXPECT_EQ(form->Requests[1].Control, edit);
}

TEST_F(UiTest, KeyPreviewSeesKeysFirstAndASwallowedKeyNeverReachesTheControl)
{
    auto form = ShownForm();
    form->KeyPreview = true;
    auto* edit = Add<TTestEdit>(form.get(), "edCode");
    edit->SetFocus();
    std::vector<std::string> log;
    form->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        log.push_back("form " + std::to_string(key));
        if (key == VK_F2)
            key = 0;
    };
    edit->OnKeyDown = [&](TObject*, Word& key, TShiftState) { log.push_back("edit " + std::to_string(key)); };
    edit->OnKeyPress = [&](TObject*, char& key) { log.push_back(std::string("char ") + key); };

    PressKey(VK_F2);
    PressKey('A');

    const std::vector<std::string> expected = {"form 113", "form 65", "edit 65", "char a"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(edit->Text(), "a");
}

TEST_F(UiTest, WithoutKeyPreviewTheFormDoesNotSeeTheControlsKeys)
{
    auto form = ShownForm();
    auto* edit = Add<TTestEdit>(form.get(), "edCode");
    edit->SetFocus();
    Integer formKeys = 0;
    form->OnKeyDown = [&](TObject*, Word&, TShiftState) { ++formKeys; };
    PressKey(VK_F3);
    EXPECT_EQ(formKeys, 0);
}

TEST_F(UiTest, ModifiersReachTheKeyHandlerAsShiftState)
{
    auto form = ShownForm();
    form->KeyPreview = true;
    auto* edit = Add<TTestEdit>(form.get(), "edCode");
    edit->SetFocus();
    std::vector<TShiftState> states;
    bool controlHeld = false;
    form->OnKeyDown = [&](TObject*, Word& key, TShiftState shift) {
        if (key == 'V' || key == 'S') {
            states.push_back(shift);
            controlHeld = GetKeyState(VK_CONTROL) < 0;
        }
    };

    PressKey('V', {ssCtrl, ssAlt});
    PressKey('S', {ssCtrl});

    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], (TShiftState{ssCtrl, ssAlt}));
    EXPECT_EQ(states[1], TShiftState{ssCtrl});
    EXPECT_TRUE(controlHeld);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0); // released after the press
}

TEST_F(UiTest, EnterMovesToTheNextControlInTabOrderThroughSelectNext)
{
    auto form = ShownForm();
    form->KeyPreview = true;
    // Made out of tab order; a disabled control in between is passed over.
    auto* third = Add<TTestEdit>(form.get(), "edThird", 0, 60);
    auto* first = Add<TTestEdit>(form.get(), "edFirst", 0, 0);
    auto* skipped = Add<TTestEdit>(form.get(), "edSkipped", 0, 20);
    auto* second = Add<TTestEdit>(form.get(), "edSecond", 0, 40);
    first->SetTabOrder(0);
    skipped->SetTabOrder(1);
    second->SetTabOrder(2);
    third->SetTabOrder(3);
    skipped->SetEnabled(false);
    form->OnKeyPress = [&](TObject*, char& key) {
        if (key == '\r') {
            key = 0;
            form->SelectNext(form->ActiveControl(), true, true);
        }
    };
    std::vector<std::string> log;
    for (TTestEdit* edit : {first, second, third}) {
        edit->OnEnter = [&log, edit](TObject*) { log.push_back("enter " + edit->Name()); };
        edit->OnExit = [&log, edit](TObject*) { log.push_back("exit " + edit->Name()); };
    }
    first->SetFocus();
    log.clear();

    PressKey(VK_RETURN);
    EXPECT_EQ(form->ActiveControl(), second);
    EXPECT_TRUE(second->Focused());
    EXPECT_EQ(log, (std::vector<std::string>{"exit edFirst", "enter edSecond"}));

    PressKey(VK_RETURN);
    PressKey(VK_RETURN);
    EXPECT_EQ(form->ActiveControl(), first); // wraps around
    EXPECT_EQ(second->Text(), "");            // the swallowed Enter typed nothing
}

TEST_F(UiTest, NextDialogControlMessageMovesForwardAndBack)
{
    auto form = ShownForm();
    auto* first = Add<TTestEdit>(form.get(), "edFirst");
    auto* second = Add<TTestEdit>(form.get(), "edSecond");
    first->SetFocus();
    form->Perform(WM_NEXTDLGCTL, 0, 0);
    EXPECT_EQ(form->ActiveControl(), second);
    form->Perform(WM_NEXTDLGCTL, 1, 0);
    EXPECT_EQ(form->ActiveControl(), first);
}

TEST_F(UiTest, TabAndShiftTabAreDialogKeysOfTheForm)
{
    auto form = ShownForm();
    form->KeyPreview = true;
    auto* first = Add<TTestEdit>(form.get(), "edFirst");
    auto* second = Add<TTestEdit>(form.get(), "edSecond");
    Integer previewedTabs = 0;
    form->OnKeyDown = [&](TObject*, Word& key, TShiftState) { previewedTabs += key == VK_TAB ? 1 : 0; };
    first->SetFocus();
    PressKey(VK_TAB);
    EXPECT_EQ(form->ActiveControl(), second);
    PressKey(VK_TAB, {ssShift});
    EXPECT_EQ(form->ActiveControl(), first);
    EXPECT_EQ(previewedTabs, 0); // the dialog navigation took them before the key events
}

TEST_F(UiTest, EnterClicksTheDefaultButtonAndEscapeTheCancelButton)
{
    auto form = ShownForm();
    form->KeyPreview = true;
    auto* edit = Add<TTestEdit>(form.get(), "edCode");
    auto* ok = Add<TButton>(form.get(), "btnOK", 0, 100);
    auto* cancel = Add<TButton>(form.get(), "btnCancel", 80, 100);
    ok->SetDefault(true);
    cancel->Cancel = true;
    std::vector<std::string> log;
    ok->OnClick = [&](TObject*) { log.push_back("ok"); };
    cancel->OnClick = [&](TObject*) { log.push_back("cancel"); };
    form->OnKeyPress = [&](TObject*, char& key) { log.push_back("press " + std::to_string(key)); };
    edit->SetFocus();

    PressKey(VK_RETURN);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(log, (std::vector<std::string>{"ok", "cancel"}));

    // With the focus on the cancel button, Enter clicks it instead of the default one.
    cancel->SetFocus();
    log.clear();
    PressKey(VK_RETURN);
    EXPECT_EQ(log, std::vector<std::string>{"cancel"});
}

TEST_F(UiTest, ArrowsMoveAmongButtonsButStayInAnEdit)
{
    auto form = ShownForm();
    auto* first = Add<TButton>(form.get(), "btn1");
    auto* second = Add<TButton>(form.get(), "btn2", 80);
    auto* edit = Add<TTestEdit>(form.get(), "edCode", 0, 40);
    first->SetFocus();
    PressKey(VK_RIGHT);
    EXPECT_EQ(form->ActiveControl(), second);
    edit->SetFocus();
    PressKey(VK_LEFT);
    EXPECT_EQ(form->ActiveControl(), edit);
}

TEST_F(UiTest, ShortCutsGoToTheFormBeforeTheControl)
{
    auto form = ShownForm();
    auto* edit = Add<TTestEdit>(form.get(), "edCode");
    edit->SetFocus();
    Integer saves = 0;
    Integer editKeys = 0;
    form->OnShortCut = [&](TMessage& message, bool& handled) {
        if (message.CharCode() == 'S' && GetKeyState(VK_CONTROL) < 0) {
            ++saves;
            handled = true;
        }
    };
    edit->OnKeyDown = [&](TObject*, Word& key, TShiftState) { editKeys += key == 'S' ? 1 : 0; };
    PressKey('S', {ssCtrl});
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(editKeys, 0);
}
