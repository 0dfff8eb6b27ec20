// Forms shown, closed, released and run modally, in the order the host's controller relies on.
#include "UiFixture.h"

namespace {

Integer g_formsDestroyed = 0;

class TCountedForm : public TForm {
    DECLARE_CLASS(TCountedForm, TForm)
public:
    explicit TCountedForm(TComponent* owner) : TForm(owner) {}
    ~TCountedForm() override { ++g_formsDestroyed; }
};

class TFailingForm : public TForm {
    DECLARE_CLASS(TFailingForm, TForm)
public:
    explicit TFailingForm(TComponent* owner) : TForm(owner)
    {
        OnCreate = [](TObject*) { throw Exception("create failed"); };
    }
};

// Records the form's life as the host's controller hears it.
struct TEventLog {
    std::vector<std::string> Events;

    void Hook(TCustomForm* form, TCloseAction action = caHide)
    {
        form->OnShow = [this](TObject*) { Events.push_back("show"); };
        form->OnHide = [this](TObject*) { Events.push_back("hide"); };
        form->OnCloseQuery = [this](TObject*, bool&) { Events.push_back("closequery"); };
        form->OnClose = [this, action](TObject*, TCloseAction& a) {
            Events.push_back("close");
            a = action;
        };
        form->OnDestroy = [this](TObject*) { Events.push_back("destroy"); };
    }
};

} // namespace

TEST_F(UiTest, ModalRunShowsAsksClosesAndHidesInThatOrder)
{
    TEventLog log;
    Owned<TForm> form(TForm::Create(nullptr));
    log.Hook(form.get());
    Script().Act([](TCustomForm& shown) { shown.ModalResult = mrOk; });

    EXPECT_EQ(form->ShowModal(), mrOk);

    EXPECT_EQ(log.Events, (std::vector<std::string>{"show", "closequery", "close", "hide"}));
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->FormState().Contains(fsModal));
}

TEST_F(UiTest, ReleasedFormIsFreedOnceWhenItsOwnerFreesItFirst)
{
    g_formsDestroyed = 0;
    auto* form = TCountedForm::Create(nullptr);
    TEventLog log;
    log.Hook(form, caFree);
    Script().Act([](TCustomForm& shown) { shown.Close(); });

    EXPECT_EQ(form->ShowModal(), mrCancel);
    // The close action asked for a release; the controller frees the form before the queue gets to it.
    form->Free();
    EXPECT_EQ(g_formsDestroyed, 1);
    Application->ProcessMessages();
    EXPECT_EQ(g_formsDestroyed, 1);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"show", "closequery", "close", "hide", "destroy"}));
}

TEST_F(UiTest, ReleasedFormIsFreedByTheQueueOnce)
{
    g_formsDestroyed = 0;
    auto* form = TCountedForm::Create(nullptr);
    TEventLog log;
    log.Hook(form, caFree);
    form->Show();
    form->Close();
    EXPECT_EQ(g_formsDestroyed, 0); // only released: freed when the queue comes to it
    form->Release();                // a second release of the same form
    Application->ProcessMessages();
    EXPECT_EQ(g_formsDestroyed, 1);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"show", "closequery", "close", "destroy"}));
}

TEST_F(UiTest, ControllerHearsShowCloseHideCloseDestroyForAModalRun)
{
    // The host's controller hooks the form's events and, after the modal loop, closes and frees the form.
    std::vector<Integer> notified;
    auto* form = TForm::Create(nullptr);
    TCloseEvent ownClose = [](TObject*, TCloseAction& action) { action = caFree; };
    form->OnShow = [&](TObject*) { notified.push_back(272); };
    form->OnHide = [&](TObject*) { notified.push_back(288); };
    form->OnClose = [&](TObject* sender, TCloseAction& action) {
        ownClose(sender, action);
        notified.push_back(320);
    };
    form->OnDestroy = [&](TObject*) { notified.push_back(304); };
    Script().Act([](TCustomForm& shown) { shown.Close(); });

    form->ShowModal();
    TCloseAction ignored = caNone;
    form->OnClose(form, ignored);
    form->Free();
    Application->ProcessMessages();

    EXPECT_EQ(notified, (std::vector<Integer>{272, 320, 288, 320, 304}));
}

TEST_F(UiTest, CloseQueryRefusingKeepsAModelessFormOpen)
{
    auto form = ShownForm();
    bool mayClose = false;
    Integer closes = 0;
    form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = mayClose; };
    form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };

    form->Close();
    PostMessage(form->Handle(), WM_CLOSE, 0, 0);
    Application->ProcessMessages();
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(closes, 0);

    mayClose = true;
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(closes, 1);
}

TEST_F(UiTest, CloseQueryRefusingKeepsTheModalLoopRunning)
{
    Owned<TForm> form(TForm::Create(nullptr));
    Integer asked = 0;
    form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++asked > 1; };
    Script()
        .Act([](TCustomForm& shown) { shown.ModalResult = mrOk; })
        .Act([](TCustomForm& shown) { shown.ModalResult = mrYes; });

    EXPECT_EQ(form->ShowModal(), mrYes);
    EXPECT_EQ(asked, 2);
}

TEST_F(UiTest, AFormThatNeverClosesEndsTheHeadlessLoopWithAnError)
{
    Owned<TForm> form(TForm::Create(nullptr));
    form->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
    EXPECT_THROW(form->ShowModal(), EInvalidOperation);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->FormState().Contains(fsModal));
    EXPECT_TRUE(Application->ModalForms().empty());
}

TEST_F(UiTest, ShowModalRefusesAVisibleForm)
{
    auto form = ShownForm();
    EXPECT_THROW(form->ShowModal(), EInvalidOperation);
}

TEST_F(UiTest, ModalFormDisablesTheOtherFormsAndGivesTheActivationBack)
{
    auto owner = ShownForm();
    auto* ownerEdit = Add<TTestEdit>(owner.get(), "edOwner");
    ownerEdit->SetFocus();
    Owned<TForm> dialog(TForm::Create(nullptr));
    auto* dialogEdit = Add<TTestEdit>(dialog.get(), "edDialog");
    bool ownerEnabledInside = true;
    TWinControl* activeInside = nullptr;
    Script().Act([&](TCustomForm& shown) {
        ownerEnabledInside = IsWindowEnabled(owner->Handle());
        activeInside = Screen->ActiveControl();
        shown.ModalResult = mrOk;
    });

    dialog->ShowModal();

    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_EQ(activeInside, dialogEdit); // the first control in tab order took the focus
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    EXPECT_EQ(GetActiveWindow(), owner->Handle());
    EXPECT_TRUE(ownerEdit->Focused());
}

TEST_F(UiTest, ActivationFiresBetweenForms)
{
    auto first = ShownForm();
    auto second = ShownForm();
    std::vector<std::string> log;
    first->OnActivate = [&](TObject*) { log.push_back("first on"); };
    first->OnDeactivate = [&](TObject*) { log.push_back("first off"); };
    second->OnActivate = [&](TObject*) { log.push_back("second on"); };
    second->OnDeactivate = [&](TObject*) { log.push_back("second off"); };
    EXPECT_TRUE(second->Active());

    first->SetFocus();
    EXPECT_EQ(log, (std::vector<std::string>{"second off", "first on"}));
    EXPECT_TRUE(first->Active());
    EXPECT_FALSE(second->Active());
    EXPECT_EQ(Screen->ActiveForm(), first.get());
    EXPECT_EQ(Screen->Forms(0), first.get());
}

TEST_F(UiTest, OnCreateRunsOnceTheWholeFormExistsAndItsExceptionIsShown)
{
    Owned<TFailingForm> form(TFailingForm::Create(nullptr));
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(Script().Shown()[0].Text, "create failed.");
    EXPECT_EQ(Script().Shown()[0].Icon, TShownIcon::Error);
}

TEST_F(UiTest, PaintComesWhenTheQueueIsEmptyAndTheFormClosesItselfThere)
{
    // A form whose start failed closes itself at its first paint.
    auto* form = TCountedForm::Create(nullptr);
    g_formsDestroyed = 0;
    Integer paints = 0;
    form->OnPaint = [&](TObject*) {
        ++paints;
        form->Close();
    };
    form->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    form->Show();
    EXPECT_EQ(paints, 0);
    Application->ProcessMessages();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(g_formsDestroyed, 1);
}

TEST_F(UiTest, RunEndsWhenTheMainFormCloses)
{
    auto* form = Application->CreateForm(TForm::StaticClass());
    EXPECT_EQ(Application->MainForm(), form);
    Script().Act([](TCustomForm& shown) { shown.Close(); });
    Application->Run();
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(Script().PendingAnswers() == 0);
    form->Free();
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(UiTest, RunEndsWhenTheScriptedUserHasNothingLeftToDo)
{
    auto form = ShownForm();
    Integer idled = 0;
    Application->OnIdle = [&](TObject*, bool&) { ++idled; };
    Application->Run();
    Application->OnIdle = nullptr;
    EXPECT_GE(idled, 1);
}
