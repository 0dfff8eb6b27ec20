// A person at a real display: ParvikWorkCenter's window on a private Xvfb server, driven by xdotool through the
// X server only (keys, clicks, the window manager's close request) and read back from the screen's pixels. Skipped
// only where Xvfb or xdotool is missing.
//
// Xlib's names collide with the platform's: this file includes no platform header.
#include "TempFolder.h"
#include "platform/x11/XClient.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The quick search's field box (its text, left of the arrow), from the top-left corner of the dialog's client area.
constexpr int kFieldBoxLeft = 148;
constexpr int kFieldBoxTop = 72;

bool HaveTool(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 4096> buffer{};
    size_t read = 0;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), read);
    pclose(pipe);
    return output;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {},
            const std::string& output = "/dev/null")
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("DISPLAY=", 0) != 0)
            environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A private X server on a display number it picks itself (-displayfd), so test programs side by side never race.
class TXvfb {
public:
    TXvfb()
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string fd = std::to_string(ends[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                              nullptr};
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        std::string number;
        char c = 0;
        while (m_pid > 0 && read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ends[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~TXvfb()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

struct TGeometry {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

// The person: xdotool's keys and clicks, and what the screen shows.
class TPerson {
public:
    explicit TPerson(std::string display) : m_display(std::move(display)) {}

    std::string Xdo(const std::string& arguments) const
    {
        return Run("DISPLAY=" + m_display + " xdotool " + arguments);
    }
    void Key(const std::string& keys) const { Xdo("key --clearmodifiers " + keys); }
    void Click(int x, int y, int button = 1) const
    {
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
        std::this_thread::sleep_for(50ms);
        Xdo("click " + std::to_string(button));
    }

    // The program's mapped windows (by _NET_WM_PID), oldest first.
    std::vector<unsigned long> Windows(pid_t pid) const
    {
        std::vector<unsigned long> windows;
        std::istringstream in(Xdo("search --onlyvisible --pid " + std::to_string(pid)));
        for (unsigned long id = 0; in >> id;)
            windows.push_back(id);
        return windows;
    }

    TGeometry Geometry(unsigned long window) const
    {
        TGeometry g;
        std::istringstream in(Xdo("getwindowgeometry --shell " + std::to_string(window)));
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X")
                g.X = value;
            else if (key == "Y")
                g.Y = value;
            else if (key == "WIDTH")
                g.Width = value;
            else if (key == "HEIGHT")
                g.Height = value;
        }
        return g;
    }

    // Polls until a window of the program appears that was not among before; 0 after the timeout. Hints (one line
    // of text, lower than any menu or box) that the pointer resting on a button brings are not what is awaited.
    unsigned long WaitNewWindow(pid_t pid, const std::vector<unsigned long>& before,
                                std::chrono::milliseconds timeout = 20s) const
    {
        constexpr int hintHeight = 20;
        const std::set<unsigned long> known(before.begin(), before.end());
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            for (const unsigned long window : Windows(pid)) {
                if (known.count(window) == 0 && Geometry(window).Height >= hintHeight)
                    return window;
            }
            std::this_thread::sleep_for(100ms);
        }
        return 0;
    }

    // Polls until the window is gone from the screen.
    bool WaitGone(pid_t pid, unsigned long window, std::chrono::milliseconds timeout = 20s) const
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            const auto windows = Windows(pid);
            if (std::find(windows.begin(), windows.end(), window) == windows.end())
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The pixels of a rectangle of the screen, row by row; empty when it cannot be read.
    std::vector<unsigned long> Pixels(const TGeometry& area) const
    {
        std::vector<unsigned long> pixels;
        Display* dpy = XOpenDisplay(m_display.c_str());
        if (!dpy)
            return pixels;
        if (XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), area.X, area.Y, static_cast<unsigned>(area.Width),
                                      static_cast<unsigned>(area.Height), AllPlanes, ZPixmap)) {
            for (int y = 0; y < area.Height; ++y) {
                for (int x = 0; x < area.Width; ++x)
                    pixels.push_back(XGetPixel(image, x, y));
            }
            XDestroyImage(image);
        }
        XCloseDisplay(dpy);
        return pixels;
    }

    // Polls until a rectangle of the screen shows other pixels than before.
    bool WaitChanged(const TGeometry& area, const std::vector<unsigned long>& before,
                     std::chrono::milliseconds timeout = 10s) const
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (Pixels(area) != before)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // Whether a rectangle of the screen shows more than one colour (text, lines, pictures).
    bool ShowsSomething(const TGeometry& area) const
    {
        const std::vector<unsigned long> pixels = Pixels(area);
        return std::set<unsigned long>(pixels.begin(), pixels.end()).size() > 1;
    }

    // What the window manager's close box sends.
    void CloseBox(unsigned long window) const { SendCloseRequest(m_display, window); }

    // The window's WM_CLASS (instance name) and the window it is transient for (0 when none).
    std::string ClassName(unsigned long window) const
    {
        std::string name;
        Display* dpy = XOpenDisplay(m_display.c_str());
        if (!dpy)
            return name;
        XClassHint hint{};
        if (XGetClassHint(dpy, window, &hint) != 0) {
            name = hint.res_name ? hint.res_name : "";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        XCloseDisplay(dpy);
        return name;
    }
    unsigned long TransientFor(unsigned long window) const
    {
        Display* dpy = XOpenDisplay(m_display.c_str());
        if (!dpy)
            return 0;
        Window owner = 0;
        if (XGetTransientForHint(dpy, window, &owner) == 0)
            owner = 0;
        XCloseDisplay(dpy);
        return owner;
    }

private:
    std::string m_display;
};

// Waits for the process to end; its exit status, or -1 when it did not end in time (then killed, unless not to).
int WaitExit(pid_t pid, std::chrono::milliseconds timeout, bool killLate = true)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(50ms);
    }
    if (killLate) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return -1;
}

class DisplayRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTool("Xvfb") || !HaveTool("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed: the real-display run is skipped";
#if defined(__SANITIZE_ADDRESS__)
        // The run keeps a person's pace with the window; under the sanitizers the window falls behind it. The plain
        // build runs it, and the sanitizer build covers the same drawing and input code headless.
        GTEST_SKIP() << "the real-display run is left to the plain build: the sanitizer build is too slow for it";
#endif
        m_temp = std::make_unique<TTempFolder>("yr_display_");
        m_folder = m_temp->Path();
        m_xvfb = std::make_unique<TXvfb>();
        ASSERT_FALSE(m_xvfb->Display().empty()) << "Xvfb did not start";
        const std::string bin = YR_BINARY_DIR "/bin/";
        ASSERT_EQ(std::system(("'" + bin + "yrsetup' --data-root '" + (m_folder / "data-root").string() +
                               "' >/dev/null 2>&1").c_str()),
                  0);
    }
    void TearDown() override
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_xvfb.reset();
        m_temp.reset();
    }

    pid_t Start()
    {
        m_pid = Spawn({YR_BINARY_DIR "/bin/ParvikWorkCenter", "--display", "--data-root",
                       (m_folder / "data-root").string(), "--log", (m_folder / "run.log").string()},
                      {"DISPLAY=" + m_xvfb->Display()}, (m_folder / "output.txt").string());
        return m_pid;
    }
    std::string Output() const
    {
        std::ifstream in(m_folder / "output.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::unique_ptr<TTempFolder> m_temp;
    std::filesystem::path m_folder;
    std::unique_ptr<TXvfb> m_xvfb;
    pid_t m_pid = -1;
};

} // namespace

TEST_F(DisplayRun, APersonWorksInTheRealWindowAndClosesItByItsCloseBox)
{
    const TPerson person(m_xvfb->Display());
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const unsigned long main = person.WaitNewWindow(pid, {}, 60s);
    ASSERT_NE(main, 0u) << "the window never showed: " << Output();
    EXPECT_EQ(person.ClassName(main), "ParvikWorkCenter");
    const TGeometry window = person.Geometry(main);
    // The menu bar is part of the window on the screen, above the client area.
    EXPECT_TRUE(person.ShowsSomething({window.X, window.Y, 200, 19})) << "no menu bar drawn";

    // The menu bar's export item: Alt+F opens its menu, E the export sub-menu, Enter its first item. The export
    // asks whether to open the file it wrote: a message dialog whose text shows.
    const auto before = person.Windows(pid);
    person.Key("alt+f");
    const unsigned long menu = person.WaitNewWindow(pid, before);
    ASSERT_NE(menu, 0u) << "the menu did not open";
    EXPECT_TRUE(person.ShowsSomething(person.Geometry(menu)));
    const auto withMenu = person.Windows(pid);
    person.Key("e");
    const unsigned long subMenu = person.WaitNewWindow(pid, withMenu);
    ASSERT_NE(subMenu, 0u) << "the export sub-menu did not open";
    person.Key("Return");
    EXPECT_TRUE(person.WaitGone(pid, subMenu));
    EXPECT_TRUE(person.WaitGone(pid, menu));
    const unsigned long exported = person.WaitNewWindow(pid, before, 60s);
    ASSERT_NE(exported, 0u) << "the export asked nothing";
    const TGeometry asked = person.Geometry(exported);
    EXPECT_TRUE(person.ShowsSomething({asked.X + 56, asked.Y + 8, asked.Width - 64, 14})) << "no text in the box";
    person.Key("Escape");
    ASSERT_TRUE(person.WaitGone(pid, exported));

    // The delete confirmation: a dialog above the window whose text area shows its text.
    person.Key("F8");
    const unsigned long confirm = person.WaitNewWindow(pid, before);
    ASSERT_NE(confirm, 0u) << "no delete confirmation";
    const TGeometry box = person.Geometry(confirm);
    EXPECT_TRUE(person.ShowsSomething({box.X + 56, box.Y + 8, box.Width - 64, 14})) << "the confirmation shows no text";
    EXPECT_EQ(person.TransientFor(confirm), main);
    person.Key("Escape");
    ASSERT_TRUE(person.WaitGone(pid, confirm));

    // A click on the menu bar opens its first menu; a click outside closes it.
    person.Click(window.X + 20, window.Y + 9);
    const unsigned long clicked = person.WaitNewWindow(pid, before);
    ASSERT_NE(clicked, 0u) << "a click on the menu bar opened nothing";
    person.Click(window.X + window.Width - 20, window.Y + window.Height - 20);
    EXPECT_TRUE(person.WaitGone(pid, clicked));

    // The window's places at its default size, from its top-left corner: the first range's formula and remark
    // cells in the detail grid, and the tool bar's Modify and Cancel buttons.
    const auto at = [&window](int x, int y) { return TGeometry{window.X + x, window.Y + y, 0, 0}; };
    const TGeometry formulaCell = at(237, 295);
    const TGeometry remarkCell = at(380, 295);
    const TGeometry modifyButton = at(62, 32);
    const TGeometry cancelButton = at(286, 32);

    // The formula editor: F2 on the first range's formula while browsing opens it to view. Check (the tool bar's
    // 检查) answers in a box; Quit (退出) closes the editor.
    person.Click(formulaCell.X, formulaCell.Y);
    person.Key("F2");
    const unsigned long editor = person.WaitNewWindow(pid, before);
    ASSERT_NE(editor, 0u) << "F2 on the formula opened no editor";
    const TGeometry editorArea = person.Geometry(editor);
    const auto withEditor = person.Windows(pid);
    person.Click(editorArea.X + 345, editorArea.Y + 50);
    const unsigned long checked = person.WaitNewWindow(pid, withEditor);
    ASSERT_NE(checked, 0u) << "a click on Check answered nothing";
    const TGeometry answer = person.Geometry(checked);
    EXPECT_TRUE(person.ShowsSomething({answer.X + 56, answer.Y + 8, answer.Width - 64, 14})) << "no text in the answer";
    person.Key("Return");
    ASSERT_TRUE(person.WaitGone(pid, checked));
    person.Click(editorArea.X + 420, editorArea.Y + 50);
    EXPECT_TRUE(person.WaitGone(pid, editor)) << "a click on Quit left the editor open";

    // The quick search (the menu's 快速定位 with the detail grid focused): its field list is a combo box whose list
    // opens as a window of its own just below it; a click on its last row picks that field, which the box shows.
    person.Click(formulaCell.X, formulaCell.Y);
    std::this_thread::sleep_for(700ms);
    person.Key("alt+f");
    const unsigned long tools = person.WaitNewWindow(pid, before);
    ASSERT_NE(tools, 0u) << "the menu did not open";
    person.Key("f");
    EXPECT_TRUE(person.WaitGone(pid, tools));
    const unsigned long search = person.WaitNewWindow(pid, before);
    ASSERT_NE(search, 0u) << "快速定位 on the grid opened no search";
    const TGeometry searchArea = person.Geometry(search);
    const TGeometry fieldBox{searchArea.X + kFieldBoxLeft, searchArea.Y + kFieldBoxTop, 100, 16};
    const auto withSearch = person.Windows(pid);
    person.Click(fieldBox.X + 40, fieldBox.Y + 8);
    const unsigned long fieldList = person.WaitNewWindow(pid, withSearch);
    ASSERT_NE(fieldList, 0u) << "the field list did not open";
    std::this_thread::sleep_for(300ms);
    const std::vector<unsigned long> fieldShown = person.Pixels(fieldBox);
    const TGeometry fieldRows = person.Geometry(fieldList);
    EXPECT_NEAR(fieldRows.Y, fieldBox.Y + 20, 4) << "the list opens just below the box";
    EXPECT_TRUE(person.ShowsSomething(fieldRows));
    std::this_thread::sleep_for(700ms);
    person.Click(fieldRows.X + 20, fieldRows.Y + fieldRows.Height - 6);
    EXPECT_TRUE(person.WaitGone(pid, fieldList));
    EXPECT_TRUE(person.WaitChanged(fieldBox, fieldShown)) << "the picked field does not show in the box";
    const auto stillOpen = person.Windows(pid);
    EXPECT_NE(std::find(stillOpen.begin(), stillOpen.end(), search), stillOpen.end()) << "the pick closed the search";
    person.Key("Escape");
    ASSERT_TRUE(person.WaitGone(pid, search));

    // The look-up pop-up of the detail grid: while the level is modified, a second click on a range's remark edits
    // it in its in-cell combo; a right-click there shows the look-up menu, whose "F2 查询窗口" opens the phrase list.
    person.Click(modifyButton.X, modifyButton.Y);
    person.Click(remarkCell.X, remarkCell.Y);
    std::this_thread::sleep_for(700ms);
    person.Click(remarkCell.X, remarkCell.Y);
    std::this_thread::sleep_for(700ms);
    person.Click(remarkCell.X, remarkCell.Y, 3);
    const unsigned long lookUps = person.WaitNewWindow(pid, before);
    ASSERT_NE(lookUps, 0u) << "a right-click on the remark in the grid showed no pop-up menu";
    const TGeometry lookUpItems = person.Geometry(lookUps);
    EXPECT_TRUE(person.ShowsSomething(lookUpItems));
    person.Click(lookUpItems.X + 40, lookUpItems.Y + 11);
    EXPECT_TRUE(person.WaitGone(pid, lookUps));
    const unsigned long phrases = person.WaitNewWindow(pid, before);
    ASSERT_NE(phrases, 0u) << "\"F2 查询窗口\" opened no look-up window";
    EXPECT_TRUE(person.ShowsSomething(person.Geometry(phrases)));
    person.Key("Escape");
    ASSERT_TRUE(person.WaitGone(pid, phrases));
    // Cancel the modification; the box that asks whether to drop the changes is answered with Enter.
    person.Click(cancelButton.X, cancelButton.Y);
    const unsigned long dropChanges = person.WaitNewWindow(pid, before);
    ASSERT_NE(dropChanges, 0u) << "cancelling asked nothing";
    person.Key("Return");
    ASSERT_TRUE(person.WaitGone(pid, dropChanges));
    person.Xdo("mousemove " + std::to_string(window.X + 600) + " " + std::to_string(window.Y + 150));

    // A new level: the level combo's list opens below it (Alt+Down) and Y2 is picked by mouse, its second row.
    person.Key("F5");
    std::this_thread::sleep_for(300ms);
    person.Key("alt+Down");
    const unsigned long list = person.WaitNewWindow(pid, before);
    ASSERT_NE(list, 0u) << "the level list did not open";
    const TGeometry rows = person.Geometry(list);
    person.Click(rows.X + 20, rows.Y + 1 + 16 + 8);
    EXPECT_TRUE(person.WaitGone(pid, list));

    // The new level is dropped from the menu, by the keyboard: Alt+F, down to "取消" (the sixth item), Enter, and
    // Enter again in the box that asks whether to drop it.
    person.Key("alt+f");
    const unsigned long functions = person.WaitNewWindow(pid, before);
    ASSERT_NE(functions, 0u);
    for (int step = 0; step < 5; ++step)
        person.Key("Down");
    person.Key("Return");
    const unsigned long dropIt = person.WaitNewWindow(pid, before);
    ASSERT_NE(dropIt, 0u) << "dropping the new level asked nothing";
    person.Key("Return");
    ASSERT_TRUE(person.WaitGone(pid, dropIt));

    // The close box closes the window and the program ends cleanly (a box still asking is answered with Enter).
    int status = -1;
    for (int attempt = 0; attempt < 12 && status < 0; ++attempt) {
        if (person.Windows(pid).size() > 1)
            person.Key("Return");
        else
            person.CloseBox(main);
        status = WaitExit(pid, 2s, false);
    }
    m_pid = status < 0 ? m_pid : -1;
    EXPECT_EQ(status, 0) << Output();
}

TEST_F(DisplayRun, ACtrlClickOnALevelsLinkOpensTheLevelInASecondWindow)
{
    const TPerson person(m_xvfb->Display());
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const unsigned long main = person.WaitNewWindow(pid, {}, 60s);
    ASSERT_NE(main, 0u) << "the window never showed: " << Output();
    const TGeometry window = person.Geometry(main);
    const auto at = [&window](int x, int y) { return TGeometry{window.X + x, window.Y + y, 0, 0}; };
    // The level box on the detail page shows Y1, the first level.
    const TGeometry levelBox{window.X + 92, window.Y + 89, 160, 16};
    const std::vector<unsigned long> firstLevel = person.Pixels(levelBox);

    // The browse page's tab, then Y2's code in the browse grid, clicked with Ctrl held.
    const TGeometry browseTab = at(97, 62);
    const TGeometry secondCode = at(100, 135);
    person.Click(browseTab.X, browseTab.Y);
    std::this_thread::sleep_for(500ms);
    const auto before = person.Windows(pid);
    person.Xdo("keydown ctrl");
    person.Xdo("mousemove " + std::to_string(secondCode.X) + " " + std::to_string(secondCode.Y));
    std::this_thread::sleep_for(200ms);
    person.Xdo("mousemove " + std::to_string(secondCode.X + 2) + " " + std::to_string(secondCode.Y));
    std::this_thread::sleep_for(200ms);
    person.Xdo("click 1");
    person.Xdo("keyup ctrl");

    // A window of its own, the same program's, on level Y2.
    const unsigned long second = person.WaitNewWindow(pid, before, 60s);
    ASSERT_NE(second, 0u) << "the link opened no window: " << Output();
    EXPECT_EQ(person.ClassName(second), "ParvikWorkCenter");
    EXPECT_EQ(person.TransientFor(second), 0u);
    const TGeometry opened = person.Geometry(second);
    EXPECT_EQ(opened.Width, window.Width);
    EXPECT_EQ(opened.Height, window.Height);
    const TGeometry openedLevel{opened.X + 92, opened.Y + 89, 160, 16};
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(person.ShowsSomething(openedLevel));
    EXPECT_NE(person.Pixels(openedLevel), firstLevel) << "the second window does not show Y2";
    if (const char* shots = std::getenv("YR_DISPLAY_SHOTS"))
        ::Run("DISPLAY=" + m_xvfb->Display() + " import -window root '" + std::string(shots) + "/program-start.png'");

    // Its close box closes it alone; the first window's closes the program.
    person.CloseBox(second);
    EXPECT_TRUE(person.WaitGone(pid, second));
    const auto still = person.Windows(pid);
    EXPECT_NE(std::find(still.begin(), still.end(), main), still.end()) << "closing the second window closed the first";
    person.CloseBox(main);
    const int status = WaitExit(pid, 20s, false);
    m_pid = status < 0 ? m_pid : -1;
    EXPECT_EQ(status, 0) << Output();
}

TEST_F(DisplayRun, TheWheelAndAClickOnTheScrollBarsTrackScrollTheBrowseGrid)
{
    if (!HaveTool("sqlite3"))
        GTEST_SKIP() << "sqlite3 is not installed: the levels that overflow the grid cannot be added";
    // Sixty levels more than the browse grid shows.
    const std::string database = (m_folder / "data-root/drives/c/VKT/Server/Data/KYUcbk98.db").string();
    ASSERT_EQ(std::system(("sqlite3 '" + database +
                           "' \"WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM c WHERE n<60) INSERT INTO "
                           "YRUMK (MK001, MK002, FLAG, CREATE_DATE, USR_GROUP, CREATOR, COMPANY) SELECT "
                           "printf('L%03d',n), 'level', 1, '20240611', 'G01', 'VK', 'KYUcbk98' FROM c;\"")
                              .c_str()),
              0);
    const TPerson person(m_xvfb->Display());
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const unsigned long main = person.WaitNewWindow(pid, {}, 60s);
    ASSERT_NE(main, 0u) << "the window never showed: " << Output();
    const TGeometry window = person.Geometry(main);
    const auto at = [&window](int x, int y) { return TGeometry{window.X + x, window.Y + y, 0, 0}; };
    person.Click(at(97, 62).X, at(97, 62).Y); // the browse page's tab
    std::this_thread::sleep_for(500ms);

    // The grid's vertical bar at its right edge: arrows, track and thumb drawn; the rows left of it.
    const TGeometry bar{window.X + window.Width - 20, window.Y + 72, 16, 320};
    const TGeometry rows{window.X + 20, window.Y + 90, 260, 280};
    EXPECT_TRUE(person.ShowsSomething(bar)) << "no scroll bar drawn";

    // The wheel over the rows moves the current record, and the rows show it.
    const TGeometry over = at(200, 200);
    person.Xdo("mousemove " + std::to_string(over.X) + " " + std::to_string(over.Y));
    std::this_thread::sleep_for(200ms);
    const std::vector<unsigned long> before = person.Pixels(rows);
    const std::vector<unsigned long> barBefore = person.Pixels(bar);
    person.Xdo("click --repeat 3 --delay 50 5");
    EXPECT_TRUE(person.WaitChanged(rows, before)) << "the wheel left the grid as it was";

    // A click on the track below the thumb moves a page of records: other rows show, and the thumb moves down.
    const std::vector<unsigned long> afterWheel = person.Pixels(rows);
    person.Click(bar.X + 8, bar.Y + bar.Height - 30);
    EXPECT_TRUE(person.WaitChanged(rows, afterWheel)) << "a click on the track did not scroll the grid";
    EXPECT_NE(person.Pixels(bar), barBefore) << "the thumb did not move";
    if (const char* shots = std::getenv("YR_DISPLAY_SHOTS"))
        ::Run("DISPLAY=" + m_xvfb->Display() + " import -window root '" + std::string(shots) + "/browse-scrolled.png'");

    person.CloseBox(main);
    const int status = WaitExit(pid, 20s, false);
    m_pid = status < 0 ? m_pid : -1;
    EXPECT_EQ(status, 0) << Output();
}
