// The X11 backend on a private Xvfb server: real key and mouse events, typed by xdotool, reach the controls.
// Xvfb and xdotool are part of the tool set; without them these tests fail rather than pass unseen.
#include "platform/rtl/Windows.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/X11Backend.h"

#include "XClient.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

// The display libraries are built without frame pointers: under the sanitizers, a block allocated inside them is
// traced through them in full, so that the leak suppressions can tell their own blocks from the program's.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern char** environ;

namespace {

template <class T>
using Owned = std::unique_ptr<T, TObjectFree>;

bool HaveTool(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// A form that takes user message 10 as F2 pressed in the control it names.
class TLookupForm : public TForm {
    DECLARE_CLASS(TLookupForm, TForm)
public:
    explicit TLookupForm(TComponent* owner) : TForm(owner) {}
    std::vector<TControl*> F2Requests;

    void Dispatch(TMessage& message) override
    {
        if (message.Msg == WM_F2REQUEST) {
            F2Requests.push_back(reinterpret_cast<TControl*>(message.LParam));
            message.Result = 1;
            return;
        }
        TForm::Dispatch(message);
    }
};

// One Xvfb for the whole program, on a display number nobody uses.
class XvfbServer {
public:
    static XvfbServer& Instance()
    {
        static XvfbServer server;
        return server;
    }
    const std::string& Display() const { return m_display; }
    bool Running() const { return !m_display.empty(); }

    ~XvfbServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    // The server picks a free display number itself and writes it to a pipe (-displayfd), so test programs
    // running side by side never race for one.
    XvfbServer()
    {
        if (!HaveTool("Xvfb"))
            return;
        int ends[2];
        if (pipe(ends) != 0)
            return;
        const std::string fd = std::to_string(ends[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const bool spawned = posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv.data(), environ) == 0;
        close(ends[1]);
        std::string number;
        char c = 0;
        while (spawned && read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ends[0]);
        if (!spawned)
            return;
        m_pid = pid;
        if (number.empty() || !DisplayAnswers(":" + number))
            return;
        m_display = ":" + number;
    }

    pid_t m_pid = 0;
    std::string m_display;
};

class X11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HaveTool("xdotool")) << "xdotool is missing (tools/packages.txt)";
        ASSERT_TRUE(XvfbServer::Instance().Running()) << "Xvfb is missing or would not start";
        setenv("DISPLAY", XvfbServer::Instance().Display().c_str(), 1);
        auto backend = TX11Backend::Open(XvfbServer::Instance().Display());
        ASSERT_TRUE(backend);
        m_backend = backend.get();
        SetWindowBackend(std::move(backend));
    }

    void TearDown() override
    {
        Application->ProcessMessages();
        SetWindowBackend(nullptr);
        ResetKeyboardState();
    }

    // Handles what the display sends until the condition holds; false when it never does.
    bool PumpUntil(const std::function<bool()>& done)
    {
        for (int round = 0; round < 500; ++round) {
            m_backend->PumpEvents();
            Application->ProcessMessages();
            if (done())
                return true;
            usleep(10000);
        }
        return false;
    }

    static void Xdotool(const std::string& arguments)
    {
        ASSERT_EQ(std::system(("LC_ALL=C.UTF-8 xdotool " + arguments).c_str()), 0) << arguments;
    }

    static TPoint ScreenCentre(TWinControl* control)
    {
        TPoint centre{control->Width() / 2, control->Height() / 2};
        ClientToScreen(control->Handle(), centre);
        return centre;
    }

    template <class T>
    Owned<T> ShownForm()
    {
        Owned<T> form(T::Create(nullptr));
        form->SetCaption("X11");
        form->SetBounds(100, 100, 360, 200);
        form->Show();
        return form;
    }

    TX11Backend* m_backend = nullptr;
};

} // namespace

TEST(DisplayChoiceTest, WindowsStayHeadlessUnlessTheHostAsksForADisplay)
{
    EXPECT_FALSE(WindowBackend().HasDisplay());

    const char* saved = std::getenv("DISPLAY");
    const std::string previous = saved ? saved : "";
    for (const char* display : {"", ":399"}) {
        setenv("DISPLAY", display, 1);
        EXPECT_FALSE(InstallDisplayBackendIfAvailable()) << "DISPLAY=" << display;
        EXPECT_FALSE(WindowBackend().HasDisplay());
    }
    setenv("DISPLAY", previous.c_str(), 1);
}

TEST_F(X11Test, TheHostPicksTheDisplayWhenItAnswers)
{
    SetWindowBackend(nullptr);
    ASSERT_TRUE(InstallDisplayBackendIfAvailable());
    EXPECT_TRUE(WindowBackend().HasDisplay());
    EXPECT_EQ(WindowBackend().ScreenSize(), (TPoint{1024, 768}));
    m_backend = dynamic_cast<TX11Backend*>(&WindowBackend());
    ASSERT_NE(m_backend, nullptr);
}

TEST_F(X11Test, TypedTextClicksAndF2ReachTheFormsControls)
{
    auto form = ShownForm<TLookupForm>();
    auto* edit = TEdit::Create(form.get());
    edit->SetBounds(10, 10, 200, 21);
    edit->SetParent(form.get());
    // F2 asks the form for a look-up naming the edit, as the system's edits do.
    edit->OnKeyDown = [&](TObject*, Word& key, TShiftState shift) {
        if (key == VK_F2 && shift.Empty())
            SendMessage(form->Handle(), WM_F2REQUEST, 0, reinterpret_cast<LPARAM>(edit));
    };
    auto* button = TButton::Create(form.get());
    button->SetBounds(10, 50, 90, 25);
    button->SetParent(form.get());
    Integer clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    edit->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return m_backend->IsMapped(form->Handle()); }));
    ASSERT_NE(m_backend->XWindowOf(form->Handle()), 0u);

    Xdotool("type --delay 10 'Ab1 x'");
    EXPECT_TRUE(PumpUntil([&] { return edit->Text() == "Ab1 x"; })) << edit->Text();

    Xdotool("key F2");
    ASSERT_TRUE(PumpUntil([&] { return !form->F2Requests.empty(); }));
    EXPECT_EQ(form->F2Requests.front(), edit);

    const TPoint centre = ScreenCentre(button);
    Xdotool("mousemove " + std::to_string(centre.X) + " " + std::to_string(centre.Y) + " click 1");
    EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(edit->Text(), "Ab1 x");
}

TEST_F(X11Test, TextOutsideTheKeyboardArrivesInTheCodePage)
{
    auto form = ShownForm<TForm>();
    auto* edit = TEdit::Create(form.get());
    edit->SetBounds(10, 10, 200, 21);
    edit->SetParent(form.get());
    edit->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return m_backend->IsMapped(form->Handle()); }));

    // Keys of a Chinese layout: their symbols are the Unicode characters, whose UTF-8 text becomes GB bytes.
    BindSpareKeys(XvfbServer::Instance().Display(), {0x10068C0, 0x1004FEE});
    Xdotool("key U68C0 U4FEE");
    EXPECT_TRUE(PumpUntil([&] { return edit->Text() == "检修"; })) << edit->Text();
}

TEST_F(X11Test, TheWindowManagersCloseBoxClosesTheForm)
{
    auto form = ShownForm<TForm>();
    Integer closes = 0;
    form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    ASSERT_TRUE(PumpUntil([&] { return m_backend->IsMapped(form->Handle()); }));

    SendCloseRequest(XvfbServer::Instance().Display(), m_backend->XWindowOf(form->Handle()));

    EXPECT_TRUE(PumpUntil([&] { return closes == 1; }));
    EXPECT_FALSE(form->Visible());
}

TEST_F(X11Test, CopiedTextReachesOtherProgramsAndTheirsComesBackInTheCodePage)
{
    m_backend->ShareClipboard();
    Clipboard()->SetAsText("检修 A1");
    std::string pasted;
    std::atomic<bool> done{false};
    std::thread other([&] {
        pasted = ReadClipboardUtf8(XvfbServer::Instance().Display());
        done = true;
    });
    // The program answers the other one's request while it handles its own events.
    const bool answered = PumpUntil([&] { return done.load(); });
    other.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(pasted, AnsiToUtf8("检修 A1"));

    std::atomic<bool> stop{false};
    std::atomic<bool> offered{false};
    std::thread owner(OfferClipboardUtf8, XvfbServer::Instance().Display(), AnsiToUtf8("班组 B2"), std::cref(stop),
                      std::ref(offered));
    while (!offered)
        usleep(1000);
    const AnsiString text = Clipboard()->AsText();
    stop = true;
    owner.join();
    EXPECT_EQ(text, "班组 B2");
}

TEST_F(X11Test, ControlsPaintAtTheirPlaceInTheFormsWindow)
{
    auto form = ShownForm<TForm>();
    auto* button = TButton::Create(form.get());
    button->SetBounds(10, 50, 90, 25);
    button->SetParent(form.get());
    ASSERT_TRUE(PumpUntil([&] { return m_backend->IsMapped(form->Handle()); }));
    const unsigned long window = m_backend->XWindowOf(form->Handle());
    const auto pixel = [&](int x, int y) { return PixelAt(XvfbServer::Instance().Display(), window, x, y); };

    // The button's lower frame line is darker than its face; the form's window shows no bare X background.
    EXPECT_TRUE(PumpUntil([&] { return pixel(55, 74) != pixel(55, 60); }));
    EXPECT_NE(pixel(55, 60), 0xFFFFFFu);
    EXPECT_NE(pixel(5, 5), 0xFFFFFFu);
    EXPECT_EQ(pixel(55, 76), pixel(5, 5));
}

TEST_F(X11Test, AModalDialogWaitsForTheUsersClick)
{
    Owned<TForm> dialog(TForm::Create(nullptr));
    dialog->SetCaption("ModalX");
    dialog->SetBounds(200, 150, 300, 160);
    auto* ok = TButton::Create(dialog.get());
    ok->SetBounds(20, 40, 90, 25);
    ok->ModalResult = mrOk;
    ok->SetParent(dialog.get());

    // Another program clicks once the dialog is on screen; until then the modal loop sleeps on the display.
    std::thread person([] {
        std::system("xdotool search --sync --onlyvisible --name '^ModalX$' mousemove --window %1 65 52 click 1");
    });
    const TModalResult result = dialog->ShowModal();
    person.join();
    EXPECT_EQ(result, mrOk);
}

TEST_F(X11Test, APopUpFloatsFreeAndItsCaptureSeesClicksOutsideTheProgram)
{
    auto form = ShownForm<TForm>();
    std::vector<UINT> popupMessages;
    std::vector<TPoint> clicks;
    const TWndMethod proc = [&](TMessage& message) {
        popupMessages.push_back(message.Msg);
        if (message.Msg == WM_LBUTTONDOWN)
            clicks.push_back({static_cast<SmallInt>(message.LParamLo()), static_cast<SmallInt>(message.LParamHi())});
    };
    const HWND popup = CreateWindowEx(WS_EX_TOOLWINDOW, "ComboLBox", "", WS_POPUP | WS_VISIBLE | WS_BORDER, 120, 160,
                                      150, 80, form->Handle(), proc);
    ASSERT_NE(popup, 0u);
    ASSERT_TRUE(PumpUntil([&] { return m_backend->IsMapped(popup); }));
    EXPECT_TRUE(IsOverrideRedirect(XvfbServer::Instance().Display(), m_backend->XWindowOf(popup)));
    EXPECT_FALSE(IsOverrideRedirect(XvfbServer::Instance().Display(), m_backend->XWindowOf(form->Handle())));

    // A drop-down holds the capture so that a click anywhere else closes it.
    SetCapture(popup);
    Xdotool("mousemove 900 700 click 1");
    EXPECT_TRUE(PumpUntil([&] { return !clicks.empty(); }));
    ASSERT_FALSE(clicks.empty());
    TPoint expected{900, 700};
    ScreenToClient(popup, expected);
    EXPECT_EQ(clicks.front(), expected);
    ReleaseCapture();
    DestroyWindow(popup);
}

TEST_F(X11Test, KeysArriveWithTheClassLibrarysCodesAndShiftStates)
{
    struct Case {
        const char* Keys;
        Word Key;
        TShiftState Shift;
    };
    const Case cases[] = {
        {"ctrl+s", 'S', TShiftState{ssCtrl}},  {"Return", VK_RETURN, {}}, {"KP_Enter", VK_RETURN, {}},
        {"shift+Home", VK_HOME, TShiftState{ssShift}}, {"F11", VK_F11, {}},
        {"Down", VK_DOWN, {}},                  {"Delete", VK_DELETE, {}},  {"shift+F3", VK_F3, TShiftState{ssShift}},
        {"minus", 0xBD, {}},                     {"Next", VK_NEXT, {}},
    };
    auto form = ShownForm<TForm>();
    form->KeyPreview = true;
    auto* edit = TEdit::Create(form.get());
    edit->SetBounds(10, 10, 200, 21);
    edit->SetParent(form.get());
    edit->SetFocus();
    std::vector<std::pair<Word, TShiftState>> seen;
    form->OnKeyDown = [&](TObject*, Word& key, TShiftState shift) {
        if (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU)
            seen.emplace_back(key, shift);
        key = 0;
    };
    ASSERT_TRUE(PumpUntil([&] { return m_backend->IsMapped(form->Handle()); }));

    for (const Case& c : cases) {
        seen.clear();
        Xdotool(std::string("key ") + c.Keys);
        ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); })) << c.Keys;
        EXPECT_EQ(seen.front().first, c.Key) << c.Keys;
        EXPECT_TRUE(seen.front().second == c.Shift) << c.Keys;
    }
}

TEST_F(X11Test, ShiftTabMovesTheFocusBack)
{
    auto form = ShownForm<TForm>();
    auto* first = TEdit::Create(form.get());
    first->SetBounds(10, 10, 200, 21);
    first->SetParent(form.get());
    auto* second = TEdit::Create(form.get());
    second->SetBounds(10, 40, 200, 21);
    second->SetParent(form.get());
    second->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return m_backend->IsMapped(form->Handle()); }));

    Xdotool("key shift+Tab");
    EXPECT_TRUE(PumpUntil([&] { return first->Focused(); }));
    Xdotool("key Tab");
    EXPECT_TRUE(PumpUntil([&] { return second->Focused(); }));
}

TEST_F(X11Test, ThePointerLeavingTheWindowEndsTheHintOfTheControlItLeft)
{
    auto form = ShownForm<TForm>();
    auto* button = TButton::Create(form.get());
    button->SetBounds(10, 10, 90, 25);
    button->SetParent(form.get());
    button->SetHint("Save");
    button->SetShowHint(true);
    Integer left = 0;
    button->WindowProc = [&, inherited = button->WindowProc](TMessage& message) {
        if (message.Msg == CM_MOUSELEAVE)
            ++left;
        inherited(message);
    };
    ASSERT_TRUE(PumpUntil([&] { return m_backend->IsMapped(form->Handle()); }));

    const TPoint centre = ScreenCentre(button);
    Xdotool("mousemove " + std::to_string(centre.X) + " " + std::to_string(centre.Y));
    ASSERT_TRUE(PumpUntil([&] { return Application->HintShowing(); })) << "the hint shows after its pause";
    EXPECT_EQ(Application->CurrentHint().HintControl, button);

    Xdotool("mousemove 2 2");
    EXPECT_TRUE(PumpUntil([&] { return left == 1; })) << "the control hears the pointer leave";
    EXPECT_FALSE(Application->HintShowing());
}
