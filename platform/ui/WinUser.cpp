/*
 * Keeps an in-process model of windows behind the Win32 calls: the window tree and stacking order,
 * activation, focus, capture, message queues, timers and key state, all held in the one
 * TWindowSystem that Sys() returns. Device input enters through PostInput, gets its window when
 * PeekMessage reaches it, and then travels through GetMessage, TranslateMessage and
 * DispatchMessage to the window's Proc. SendMessage skips the queues and calls Proc at once.
 * WindowBackend() is told of changes and supplies the screen size, device contexts and waiting. A
 * handler may destroy windows, so code that sends a message looks the handle up again before using
 * the record further.
 */
#include "platform/ui/WinUser.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/User.h"
#include "platform/ui/WindowBackend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Shown, enabled, minimized and maximized are bits of Style, not separate flags, so writing Style
// directly changes what every query answers.
struct TWindow {
    HWND Handle = 0;
    TWndMethod Proc;
    // Borrowed pointer: CreateWindowEx stores it, GetWindowObject hands it back, and nothing here
    // deletes it.
    TObject* Object = nullptr;
    AnsiString ClassName;
    AnsiString Text;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    HWND Parent = 0;  // child windows
    HWND Owner = 0;   // top-level windows
    TRect Rect;       // in the parent's client coordinates; top-level windows in screen coordinates
    // Derived from Style, ExStyle and Menu, so it has to be recomputed whenever one of them
    // changes; the client rectangle and all coordinate conversions read it.
    TRect Insets;     // frame and caption widths around the client area
    std::vector<HWND> Children; // back() lies on top
    HMENU Menu = 0;
    bool Invalid = false;
    // Counts only while Invalid is set; InvalidateRect and GetUpdateRect treat it as empty
    // otherwise.
    TRect Update;

    // Tests the link and not WS_CHILD: a window created with that style but no parent is handled
    // as top-level.
    bool IsChildWindow() const { return Parent != 0; }
    bool Visible() const { return (Style & WS_VISIBLE) != 0; }
    bool Enabled() const { return (Style & WS_DISABLED) == 0; }
};

// A handle sits in exactly one stacking list, its parent's Children or TopLevel, and SiblingList
// picks which. The desktop is in Windows but in neither list.
struct TWindowSystem {
    // Recursive because Find locks it again inside functions that already hold it, such as
    // CreateWindowEx and PeekMessage. It is released before a window procedure is called.
    std::recursive_mutex Lock;
    // Holding the records by pointer keeps a TWindow* valid while other windows come and go; it
    // ends when DestroyWindow erases that window.
    std::map<HWND, std::unique_ptr<TWindow>> Windows; // ordered by handle: parents before their children
    std::vector<HWND> TopLevel;                       // back() lies on top
    // Counts upward and is not handed out again after a window dies: the desktop takes 0x00010010,
    // the first created window 0x00010011.
    HWND NextHandle = 0x00010010;
    HWND Desktop = 0;

    std::deque<TMsg> Translated; // characters of a key, taken before anything posted later
    std::deque<TMsg> Posted;     // messages posted by the program, taken before device input as on Windows
    std::deque<TMsg> Input;      // device input; hwnd 0 means its window is chosen when it is taken
    bool QuitPosted = false;
    Integer QuitCode = 0;

    // Bit 0x80 means the key is down; bit 1 is the toggle that flips on each new press.
    std::array<Byte, 256> Keys{};
    HWND Focus = 0;
    HWND Active = 0;
    HWND Foreground = 0;
    HWND Capture = 0;
    // Moves as soon as mouse input is posted, while LastPos moves when a message is taken from a
    // queue.
    TPoint Cursor;
    HCURSOR Shape = -2; // the arrow
    DWORD LastTime = 0;
    TPoint LastPos;
    DWORD ButtonReleases = 0;
    struct TTimer {
        HWND Window = 0;
        UINT Id = 0;
        UINT Elapse = 0;
        // A GetTickCount value that wraps with it, so compare it through MillisecondsUntil and not
        // with < or >.
        DWORD Due = 0;
    };
    std::vector<TTimer> Timers;

    TWindowSystem()
    {
        // The desktop gets no rectangle here; GetWindowRect and GetClientRect answer for it with
        // the backend's screen size.
        auto desktop = std::make_unique<TWindow>();
        desktop->Handle = Desktop = NextHandle++;
        desktop->ClassName = "#32769";
        desktop->Style = WS_VISIBLE | WS_POPUP;
        Windows.emplace(Desktop, std::move(desktop));
    }
};

TWindowSystem& Sys()
{
    // Built on the first call, and the language guarantees that threads arriving together get one
    // finished instance.
    static TWindowSystem system;
    return system;
}

// The lock covers the lookup alone. The returned pointer stays good until the window is destroyed,
// so it must not be carried across a SendMessage.
TWindow* Find(HWND handle)
{
    auto& sys = Sys();
    std::lock_guard lock(sys.Lock);
    auto it = sys.Windows.find(handle);
    return it == sys.Windows.end() ? nullptr : it->second.get();
}

// Used by calls that change a window, so the desktop handle is refused there just like an unknown
// one.
TWindow* FindReal(HWND handle)
{
    return handle == Sys().Desktop ? nullptr : Find(handle);
}

std::vector<HWND>& SiblingList(TWindow& window)
{
    // Needs the parent to be in the map still, since the lookup result is used unchecked;
    // DestroyWindow takes the children down before their parent.
    if (window.IsChildWindow())
        return Find(window.Parent)->Children;
    return Sys().TopLevel;
}

// With the list {A, B, C}, raising A gives {B, C, A}, and sending C to the bottom gives {C, A, B}.
// A handle that is not in the list changes nothing.
void RaiseInList(std::vector<HWND>& list, HWND handle, bool top)
{
    auto it = std::find(list.begin(), list.end(), handle);
    if (it == list.end())
        return;
    list.erase(it);
    if (top)
        list.push_back(handle);
    else
        list.insert(list.begin(), handle);
}

// Declared ahead because this and ClientOriginOf call each other, climbing one parent per round
// until a top-level window ends the recursion.
TRect ScreenRectOf(const TWindow& window);

// Screen position of the window's client area.
TPoint ClientOriginOf(const TWindow& window)
{
    const TRect rect = ScreenRectOf(window);
    return {rect.Left + window.Insets.Left, rect.Top + window.Insets.Top};
}

TRect ScreenRectOf(const TWindow& window)
{
    if (!window.IsChildWindow())
        return window.Rect;
    const TWindow* parent = Find(window.Parent);
    if (!parent)
        return window.Rect;
    // For a top-level window at (100, 50) with insets of 4 left and 23 top, the client origin is
    // (104, 73), so a child at (10, 10) lands at (114, 83).
    TRect rect = window.Rect;
    const TPoint origin = ClientOriginOf(*parent);
    OffsetRect(rect, origin.X, origin.Y);
    return rect;
}

// Starts at (0, 0), so Right and Bottom are the client size. A 200 by 100 window with insets 4,
// 23, 4, 4 gives 192 by 73; insets larger than the window give 0 instead of a negative size.
TRect ClientRectOf(const TWindow& window)
{
    const Integer width = window.Rect.Width() - window.Insets.Left - window.Insets.Right;
    const Integer height = window.Rect.Height() - window.Insets.Top - window.Insets.Bottom;
    return {0, 0, std::max(width, 0), std::max(height, 0)};
}

// Climbs parents, not owners, so an owned dialog is its own root. Unknown handles and the desktop
// give 0.
HWND RootOf(HWND handle)
{
    TWindow* window = FindReal(handle);
    while (window && window->IsChildWindow())
        window = Find(window->Parent);
    return window ? window->Handle : 0;
}

// A window contains itself, and owner links are not followed. Handle 0 is in no window, so callers
// can pass an empty Focus without a test.
bool ContainsWindow(HWND ancestor, HWND handle)
{
    for (TWindow* window = FindReal(handle); window; window = window->Parent ? Find(window->Parent) : nullptr) {
        if (window->Handle == ancestor)
            return true;
    }
    return false;
}

// Replaces any partial update area with the full client area, for the window and everything below
// it.
void InvalidateTree(TWindow& window)
{
    window.Invalid = true;
    window.Update = ClientRectOf(window);
    for (HWND child : window.Children) {
        if (TWindow* c = Find(child))
            InvalidateTree(*c);
    }
}

// After the active window went away or hid: its owner when it can be active, else the topmost window that can.
void ActivateNext(HWND leaving)
{
    auto& sys = Sys();
    // The record may be gone already, because DestroyWindow erases the window before calling here;
    // hence the null check before Owner is read.
    const TWindow* left = Find(leaving);
    auto usable = [&](HWND handle) {
        const TWindow* window = FindReal(handle);
        // Class TPUtilWindow is what AllocateHWnd creates; those message-only helpers must never
        // become the active window.
        return window && handle != leaving && window->Visible() && window->Enabled() &&
               (window->Style & WS_CHILD) == 0 && window->ClassName != "TPUtilWindow";
    };
    HWND next = 0;
    if (left && usable(left->Owner))
        next = left->Owner;
    // Walks from the back because the last entry lies on top; the !next test skips the walk once
    // the owner was chosen.
    for (auto it = sys.TopLevel.rbegin(); !next && it != sys.TopLevel.rend(); ++it) {
        if (usable(*it))
            next = *it;
    }
    if (next) {
        SetActiveWindow(next);
        return;
    }
    // Nothing can take over, so the state must not go on naming the leaving window.
    if (sys.Active == leaving)
        sys.Active = 0;
    if (ContainsWindow(leaving, sys.Focus))
        SetFocus(0);
}

bool MatchesFilter(const TMsg& message, HWND window, UINT filterMin, UINT filterMax)
{
    // The handle must match exactly: a filter on a parent does not let messages for its children
    // through.
    if (window != 0 && message.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return message.message >= filterMin && message.message <= filterMax;
}

void SetKeyByte(Integer virtualKey, bool down)
{
    Byte& key = Sys().Keys[static_cast<Byte>(virtualKey)];
    if (down) {
        // The toggle flips only when the key was up, so auto-repeat leaves it alone. Starting at
        // 0x00, press, release, press, release gives 0x81, 0x01, 0x80, 0x00.
        if ((key & 0x80) == 0)
            key ^= 1;
        key |= 0x80;
    } else {
        key &= static_cast<Byte>(~0x80);
    }
}

// Left and right modifier keys also move the generic one.
void SetKeyWithGeneric(Integer virtualKey, bool down)
{
    SetKeyByte(virtualKey, down);
    // CharsForKey looks only at the generic codes, so without this step a key reported as
    // VK_LSHIFT would not shift the characters.
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT: SetKeyByte(VK_SHIFT, down); break;
    case VK_LCONTROL:
    case VK_RCONTROL: SetKeyByte(VK_CONTROL, down); break;
    case VK_LMENU:
    case VK_RMENU: SetKeyByte(VK_MENU, down); break;
    default: break;
    }
}

// The key state follows the messages as the program takes them, so GetKeyState answers for the message
// being handled. Input that no window can take (a disabled one under a modal window) still moves it.
void TrackKeys(const TMsg& message)
{
    auto& sys = Sys();
    switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: SetKeyWithGeneric(static_cast<Integer>(message.wParam), true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: SetKeyWithGeneric(static_cast<Integer>(message.wParam), false); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: SetKeyByte(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: SetKeyByte(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: SetKeyByte(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: SetKeyByte(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: SetKeyByte(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: SetKeyByte(VK_MBUTTON, false); break;
    default: break;
    }
    // Counted whether the release reaches a window or is dropped, since both ways come through
    // here.
    if (message.message == WM_LBUTTONUP || message.message == WM_RBUTTONUP || message.message == WM_MBUTTONUP)
        ++sys.ButtonReleases;
}

// Called for messages removed from a queue. WM_QUIT, WM_PAINT and WM_TIMER made by PeekMessage
// leave the time and position as they were.
void TrackInput(const TMsg& message)
{
    TrackKeys(message);
    auto& sys = Sys();
    sys.LastTime = message.time;
    sys.LastPos = message.pt;
}

bool KeyDown(Integer virtualKey)
{
    return (Sys().Keys[static_cast<Byte>(virtualKey)] & 0x80) != 0;
}

// The characters a key types on a US keyboard with the current modifier state.
AnsiString CharsForKey(Word key)
{
    const bool shift = KeyDown(VK_SHIFT);
    const bool ctrl = KeyDown(VK_CONTROL);
    const bool alt = KeyDown(VK_MENU);
    // Reads the toggle bit, not the down bit: caps lock counts after the key has been let go.
    const bool caps = (Sys().Keys[VK_CAPITAL] & 1) != 0;
    if (ctrl && alt)
        return {};
    if (ctrl) {
        // Ctrl with a letter gives control codes 1 to 26: for C that is 67 - 65 + 1 = 3.
        if (key >= 'A' && key <= 'Z')
            return AnsiString(1, static_cast<char>(key - 'A' + 1));
        switch (key) {
        case VK_RETURN: return "\n";
        case VK_BACK: return "\x7F";
        case VK_ESCAPE: return "\x1B";
        case VK_SPACE: return " ";
        default: return {};
        }
    }
    if (key >= 'A' && key <= 'Z') {
        // Shift and caps lock cancel each other out, so having both gives a lower-case letter.
        const bool upper = shift != caps;
        return AnsiString(1, static_cast<char>(upper ? key : key - 'A' + 'a'));
    }
    if (key >= '0' && key <= '9') {
        // Indexed by the digit, beginning with 0: shift and 0 gives ), shift and 2 gives @. Caps
        // lock has no say here.
        static const char shifted[] = ")!@#$%^&*(";
        return AnsiString(1, shift ? shifted[key - '0'] : static_cast<char>(key));
    }
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        return AnsiString(1, static_cast<char>('0' + key - VK_NUMPAD0));
    struct Oem {
        Word Key;
        char Plain;
        char Shifted;
    };
    static const Oem oem[] = {{0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'},
                              {0xBE, '.', '>'}, {0xBF, '/', '?'}, {0xC0, '`', '~'}, {0xDB, '[', '{'},
                              {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}};
    for (const Oem& entry : oem) {
        if (entry.Key == key)
            return AnsiString(1, shift ? entry.Shifted : entry.Plain);
    }
    switch (key) {
    case VK_SPACE: return " ";
    // Enter types a carriage return here but a line feed in the Ctrl branch above.
    case VK_RETURN: return "\r";
    case VK_ESCAPE: return "\x1B";
    case VK_BACK: return "\b";
    case VK_TAB: return "\t";
    case VK_MULTIPLY: return "*";
    case VK_ADD: return "+";
    case VK_SUBTRACT: return "-";
    case VK_DECIMAL: return ".";
    case VK_DIVIDE: return "/";
    default: return {};
    }
}

bool IsInputMessage(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// A disabled ancestor blocks the whole branch under it. A handle that names no window gives true,
// so callers check for a missing target themselves.
bool EnabledChain(HWND handle)
{
    for (const TWindow* window = FindReal(handle); window; window = window->Parent ? Find(window->Parent) : nullptr) {
        if (!window->Enabled())
            return false;
    }
    return true;
}

// Device input goes to the window that takes it when the program reads it, as it does on the desktop: keys
// to the focus (else the active window), the mouse to the capture (else the window under it). Input no
// window takes, or that a disabled window would get, is dropped (false).
bool ResolveInput(TMsg& message)
{
    auto& sys = Sys();
    if (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) {
        // Queued keys have no window until now, so a focus change made while handling an earlier
        // message already applies to the next key.
        message.hwnd = sys.Focus ? sys.Focus : sys.Active;
        return message.hwnd != 0;
    }
    // With a capture set the pointer position is not looked up, so a drag keeps reporting to its
    // window even outside it.
    HWND target = sys.Capture;
    if (!target)
        target = WindowFromPoint(message.pt);
    if (!target || target == sys.Desktop || !EnabledChain(target))
        return false;
    // Only lParam gets client coordinates; pt stays in screen coordinates. With the client origin
    // at (104, 73), a pt of (110, 80) gives (6, 7).
    TPoint client = message.pt;
    ScreenToClient(target, client);
    message.hwnd = target;
    message.lParam = MakeLParam(client.X, client.Y);
    return true;
}

LRESULT CallProc(HWND handle, TMessage& message)
{
    TWndMethod proc;
    {
        TWindow* window = Find(handle);
        if (!window)
            return 0;
        // Runs a local copy, because the handler may destroy its own window and with it the Proc
        // stored in the record.
        proc = window->Proc;
    }
    proc(message);
    return message.Result;
}

} // namespace

// ---- Message boxes ------------------------------------------------------------------------------------------------

Integer MessageBox(HWND owner, const AnsiString& text, const AnsiString& caption, UINT type)
{
    return User().MessageBox(owner, text, caption, type);
}

bool MessageBeep(UINT type)
{
    User().Beep(type);
    return true;
}

// ---- Windows ------------------------------------------------------------------------------------------------------

TRect WindowFrameInsets(DWORD style, DWORD exStyle)
{
    // The thickest matching frame wins and the kinds do not add up; only the client edge comes on
    // top of them.
    Integer frame = 0;
    if (style & WS_THICKFRAME)
        frame = 4;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        frame = 3;
    else if (style & WS_BORDER)
        frame = 1;
    if (exStyle & WS_EX_CLIENTEDGE)
        frame += 2;
    TRect insets{frame, frame, frame, frame};
    if (style & WS_VSCROLL)
        insets.Right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        insets.Bottom += GetSystemMetrics(SM_CYHSCROLL);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
    // plain border must not get a caption. With WS_THICKFRAME and WS_CAPTION the insets are 4
    // left, 4 + 19 = 23 top, 4 right and 4 bottom.
    if ((style & WS_CAPTION) == WS_CAPTION)
        insets.Top += (exStyle & WS_EX_TOOLWINDOW) ? 16 : 19;
    return insets;
}

HWND CreateWindowEx(DWORD exStyle, const AnsiString& className, const AnsiString& windowName, DWORD style,
                    Integer x, Integer y, Integer width, Integer height, HWND parent, const TWndMethod& proc,
                    TObject* object)
{
    auto& sys = Sys();
    HWND handle = 0;
    {
        std::lock_guard lock(sys.Lock);
        // Without a usable parent, WS_CHILD alone still makes a top-level window. For a top-level
        // window the parent argument becomes the owner.
        const bool child = (style & WS_CHILD) != 0 && parent != 0 && parent != sys.Desktop;
        // Only a child fails over an unknown parent; a top-level window is created without an
        // owner instead.
        if (child && !Find(parent))
            return 0;
        auto window = std::make_unique<TWindow>();
        handle = window->Handle = sys.NextHandle++;
        window->Proc = proc;
        window->Object = object;
        window->ClassName = className;
        window->Text = windowName;
        window->Style = style;
        window->ExStyle = exStyle;
        window->Rect = Bounds(x, y, std::max(width, 0), std::max(height, 0));
        window->Insets = WindowFrameInsets(style, exStyle);
        // Born fully invalid, so the first WM_PAINT comes as soon as the window is visible, with
        // no call to InvalidateRect.
        window->Invalid = true;
        window->Update = ClientRectOf(*window);
        if (child) {
            window->Parent = parent;
            Find(parent)->Children.push_back(handle);
        } else {
            window->Owner = Find(parent) ? parent : 0;
            sys.TopLevel.push_back(handle);
        }
        sys.Windows.emplace(handle, std::move(window));
    }
    // Told after the record is in the map and the lock is free, so the backend can query the new
    // handle. Creation itself sends the window no message.
    WindowBackend().WindowCreated(handle);
    return handle;
}

bool DestroyWindow(HWND handle)
{
    auto& sys = Sys();
    TWindow* window = FindReal(handle);
    if (!window)
        return false;
    // Owned windows and children go first, so no window outlives the one it belongs to.
    std::vector<HWND> owned;
    // Handles are collected first, because each DestroyWindow removes entries from TopLevel, which
    // would break this loop.
    for (HWND top : sys.TopLevel) {
        if (const TWindow* w = Find(top); w && w->Owner == handle)
            owned.push_back(top);
    }
    for (HWND o : owned)
        DestroyWindow(o);
    // A copy, since each child erases itself from the parent's list as it goes.
    const std::vector<HWND> children = window->Children;
    for (HWND child : children)
        DestroyWindow(child);
    // A WM_DESTROY handler of an owned or child window may have destroyed this one in the
    // meantime.
    if (!IsWindow(handle))
        return true;
    // Released while the window still exists, so that it receives its WM_CAPTURECHANGED.
    if (sys.Capture == handle)
        ReleaseCapture();
    // Both are noted before WM_DESTROY, whose handler may move the activation or the focus.
    const bool wasActive = sys.Active == handle;
    const bool hadFocus = ContainsWindow(handle, sys.Focus);
    SendMessage(handle, WM_DESTROY, 0, 0);
    {
        std::lock_guard lock(sys.Lock);
        window = Find(handle);
        if (!window)
            return true;
        // Unlinked before the record is erased, since the record tells which list holds it.
        auto& siblings = SiblingList(*window);
        siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
        if (sys.Foreground == handle)
            sys.Foreground = 0;
        if (sys.Capture == handle)
            sys.Capture = 0;
        if (ContainsWindow(handle, sys.Focus))
            sys.Focus = 0;
        std::erase_if(sys.Timers, [handle](const auto& timer) { return timer.Window == handle; });
        // Messages already queued for the window stay in the queues; DispatchMessage discards them
        // when their handle no longer exists.
        sys.Windows.erase(handle);
    }
    WindowBackend().WindowDestroyed(handle);
    if (wasActive || sys.Active == handle)
        ActivateNext(handle);
    else if (hadFocus && sys.Focus == 0)
        WindowBackend().FocusChanged(0);
    return true;
}

bool IsWindow(HWND handle)
{
    return handle != 0 && Find(handle) != nullptr;
}

// Needs the window and each ancestor up to its top-level window to be shown; a visible child in a
// hidden form gives false.
bool IsWindowVisible(HWND handle)
{
    for (TWindow* window = Find(handle); window; window = window->Parent ? Find(window->Parent) : nullptr) {
        if (!window->Visible())
            return false;
        if (!window->IsChildWindow())
            return true;
    }
    return false;
}

// Looks at the window's own bit alone; EnabledChain also considers the ancestors.
bool IsWindowEnabled(HWND handle)
{
    const TWindow* window = Find(handle);
    return window && window->Enabled();
}

bool EnableWindow(HWND handle, bool enable)
{
    TWindow* window = FindReal(handle);
    if (!window)
        return false;
    // The result is the earlier state, not success: disabling an enabled window returns false, and
    // enabling it again returns true.
    const bool wasDisabled = !window->Enabled();
    // Already in the wanted state, so neither the backend nor the window hears of it.
    if (wasDisabled == !enable)
        return wasDisabled;
    if (enable)
        window->Style &= ~WS_DISABLED;
    else
        window->Style |= WS_DISABLED;
    // A disabled child must not keep receiving keys, nor may anything inside it. A top-level
    // window keeps its focus here.
    if (!enable && ContainsWindow(handle, Sys().Focus) && window->IsChildWindow())
        SetFocus(0);
    WindowBackend().WindowChanged(handle);
    SendMessage(handle, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

bool ShowWindow(HWND handle, Integer command)
{
    TWindow* window = FindReal(handle);
    if (!window)
        return false;
    // The result tells whether the window was visible before the call, not whether the call
    // worked.
    const bool wasVisible = window->Visible();
    // Every command except SW_HIDE shows the window, the minimizing ones included.
    const bool show = command != SW_HIDE;
    switch (command) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: window->Style = (window->Style & ~WS_MAXIMIZE) | WS_MINIMIZE; break;
    case SW_SHOWMAXIMIZED: window->Style = (window->Style & ~WS_MINIMIZE) | WS_MAXIMIZE; break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: window->Style &= ~(WS_MINIMIZE | WS_MAXIMIZE); break;
    default: break;
    }
    if (show != wasVisible) {
        // Sent before WS_VISIBLE changes, so the handler still sees the old state. The handle is
        // looked up again because the handler may destroy the window.
        SendMessage(handle, WM_SHOWWINDOW, show ? 1 : 0, 0);
        window = FindReal(handle);
        if (!window)
            return wasVisible;
        if (show) {
            window->Style |= WS_VISIBLE;
            // Hidden windows are not painted, so the whole tree has to be drawn afresh once it
            // appears.
            InvalidateTree(*window);
        } else {
            window->Style &= ~WS_VISIBLE;
        }
    }
    WindowBackend().WindowChanged(handle);
    auto& sys = Sys();
    if (show && !window->IsChildWindow()) {
        // Minimizing and the no-activate commands show the window without taking the activation
        // from another one.
        const bool activates = command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_SHOWMAXIMIZED ||
                               command == SW_RESTORE;
        if (activates && window->Enabled())
            SetActiveWindow(handle);
    } else if (!show) {
        if (sys.Active == handle)
            ActivateNext(handle);
        else if (ContainsWindow(handle, sys.Focus) && window->IsChildWindow())
            SetFocus(0);
    }
    return wasVisible;
}

bool IsIconic(HWND handle)
{
    const TWindow* window = Find(handle);
    return window && (window->Style & WS_MINIMIZE) != 0;
}

bool IsZoomed(HWND handle)
{
    const TWindow* window = Find(handle);
    return window && (window->Style & WS_MAXIMIZE) != 0;
}

bool SetWindowPos(HWND handle, HWND insertAfter, Integer x, Integer y, Integer width, Integer height, UINT flags)
{
    TWindow* window = FindReal(handle);
    if (!window)
        return false;
    const TRect old = window->Rect;
    TRect rect = old;
    if ((flags & SWP_NOMOVE) == 0) {
        rect.Left = x;
        rect.Top = y;
    }
    if ((flags & SWP_NOSIZE) == 0) {
        rect.Right = rect.Left + std::max(width, 0);
        rect.Bottom = rect.Top + std::max(height, 0);
    } else {
        // The old size is laid from the new corner: (10, 10, 110, 60) moved to (30, 40) becomes
        // (30, 40, 130, 90).
        rect.Right = rect.Left + old.Width();
        rect.Bottom = rect.Top + old.Height();
    }
    const bool moved = rect.TopLeft() != old.TopLeft();
    const bool sized = rect.Width() != old.Width() || rect.Height() != old.Height();
    window->Rect = rect;
    // insertAfter only chooses between the two ends of the list: HWND_BOTTOM sends the window to
    // the bottom, any other value raises it to the top.
    if ((flags & SWP_NOZORDER) == 0)
        RaiseInList(SiblingList(*window), handle, insertAfter != HWND_BOTTOM);
    if (moved || sized || (flags & SWP_NOZORDER) == 0)
        WindowBackend().WindowChanged(handle);
    if (sized)
        InvalidateRect(handle, nullptr, true);
    if (moved) {
        const TRect client = window->Rect;
        // Reports the corner of the client area, in the parent's client coordinates, or in screen
        // coordinates for a top-level window.
        SendMessage(handle, WM_MOVE, 0,
                    MakeLParam(client.Left + window->Insets.Left, client.Top + window->Insets.Top));
    }
    if (sized) {
        // The WM_MOVE handler may have destroyed the window.
        window = FindReal(handle);
        if (window) {
            const TRect client = ClientRectOf(*window);
            const WPARAM kind = IsIconic(handle) ? SIZE_MINIMIZED : IsZoomed(handle) ? SIZE_MAXIMIZED : SIZE_RESTORED;
            SendMessage(handle, WM_SIZE, kind, MakeLParam(client.Right, client.Bottom));
        }
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(handle, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(handle, SW_HIDE);
    window = FindReal(handle);
    // Either flag alone prevents the activation, so a plain move that keeps the stacking order
    // does not take it from another window.
    if (window && !window->IsChildWindow() && (flags & (SWP_NOACTIVATE | SWP_NOZORDER)) == 0 && window->Visible() &&
        window->Enabled())
        SetActiveWindow(handle);
    return true;
}

bool MoveWindow(HWND handle, Integer x, Integer y, Integer width, Integer height, bool)
{
    // The unnamed repaint argument has no effect: SetWindowPos invalidates the window whenever its
    // size changes.
    return SetWindowPos(handle, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool BringWindowToTop(HWND handle)
{
    TWindow* window = FindReal(handle);
    if (!window)
        return false;
    RaiseInList(SiblingList(*window), handle, true);
    WindowBackend().WindowChanged(handle);
    // A child is only raised among its siblings; the activation stays where it is.
    if (!window->IsChildWindow() && window->Visible() && window->Enabled())
        SetActiveWindow(handle);
    return true;
}

bool GetWindowRect(HWND handle, TRect& rect)
{
    const TWindow* window = Find(handle);
    if (!window)
        return false;
    rect = handle == Sys().Desktop ? Bounds(0, 0, WindowBackend().ScreenSize().X, WindowBackend().ScreenSize().Y)
                                   : ScreenRectOf(*window);
    return true;
}

bool GetClientRect(HWND handle, TRect& rect)
{
    const TWindow* window = Find(handle);
    if (!window)
        return false;
    rect = handle == Sys().Desktop ? Bounds(0, 0, WindowBackend().ScreenSize().X, WindowBackend().ScreenSize().Y)
                                   : ClientRectOf(*window);
    return true;
}

bool ClientToScreen(HWND handle, TPoint& point)
{
    const TWindow* window = FindReal(handle);
    // Client and screen coordinates are the same for the desktop, so the point stays as it is and
    // the call succeeds; an unknown handle fails.
    if (!window)
        return handle == Sys().Desktop;
    const TPoint origin = ClientOriginOf(*window);
    point.X += origin.X;
    point.Y += origin.Y;
    return true;
}

bool ScreenToClient(HWND handle, TPoint& point)
{
    const TWindow* window = FindReal(handle);
    if (!window)
        return handle == Sys().Desktop;
    const TPoint origin = ClientOriginOf(*window);
    point.X -= origin.X;
    point.Y -= origin.Y;
    return true;
}

namespace {

// The menu bar takes height from a top-level window only. With a caption and a thick frame the top
// inset grows from 23 to 23 + 19 = 42.
TRect InsetsOf(const TWindow& window)
{
    TRect insets = WindowFrameInsets(window.Style, window.ExStyle);
    if (window.Menu && !window.IsChildWindow())
        insets.Top += GetSystemMetrics(SM_CYMENU);
    return insets;
}

} // namespace

bool SetMenu(HWND handle, HMENU menu)
{
    TWindow* window = FindReal(handle);
    if (!window)
        return false;
    window->Menu = menu;
    window->Insets = InsetsOf(*window);
    WindowBackend().WindowChanged(handle);
    return true;
}

bool DrawMenuBar(HWND handle)
{
    if (!FindReal(handle))
        return false;
    WindowBackend().MenuBarChanged(handle);
    return true;
}

HMENU GetMenu(HWND handle)
{
    const TWindow* window = Find(handle);
    return window ? window->Menu : 0;
}

HWND GetParent(HWND handle)
{
    const TWindow* window = FindReal(handle);
    if (!window)
        return 0;
    if (window->IsChildWindow())
        return window->Parent;
    // An owner is reported for popups alone; other top-level windows give 0 even when they have
    // one.
    return (window->Style & WS_POPUP) ? window->Owner : 0;
}

HWND SetParent(HWND childHandle, HWND newParent)
{
    auto& sys = Sys();
    TWindow* window = FindReal(childHandle);
    // Refuses to put a window inside itself or its own descendants, since the loops that climb
    // parents would then never end.
    if (!window || childHandle == newParent || ContainsWindow(childHandle, newParent))
        return 0;
    // A former top-level window reports the desktop, which keeps 0 free to mean failure.
    const HWND old = window->IsChildWindow() ? window->Parent : sys.Desktop;
    {
        std::lock_guard lock(sys.Lock);
        // The old list has to be fetched before Parent changes, because SiblingList follows
        // Parent.
        auto& siblings = SiblingList(*window);
        siblings.erase(std::remove(siblings.begin(), siblings.end(), childHandle), siblings.end());
        TWindow* parent = FindReal(newParent);
        // Passing 0, the desktop or an unknown handle makes the window top-level. Rect keeps its
        // numbers, now read in the new parent's coordinates, so the window can shift on the
        // screen.
        if (parent) {
            window->Parent = newParent;
            parent->Children.push_back(childHandle);
        } else {
            window->Parent = 0;
            sys.TopLevel.push_back(childHandle);
        }
    }
    WindowBackend().WindowChanged(childHandle);
    return old;
}

HWND GetWindow(HWND handle, UINT command)
{
    const TWindow* window = FindReal(handle);
    if (!window || command != GW_OWNER)
        return 0;
    return window->Owner;
}

HWND GetAncestor(HWND handle, UINT flags)
{
    const TWindow* window = FindReal(handle);
    if (!window)
        return 0;
    // Unlike GetParent, a top-level window gives the desktop here, not 0.
    if (flags == GA_PARENT)
        return window->IsChildWindow() ? window->Parent : Sys().Desktop;
    if (flags == GA_ROOT)
        return RootOf(handle);
    return 0;
}

bool IsChild(HWND parent, HWND handle)
{
    return handle != parent && ContainsWindow(parent, handle);
}

HWND GetDesktopWindow()
{
    return Sys().Desktop;
}

Integer GetWindowLong(HWND handle, Integer index)
{
    const TWindow* window = Find(handle);
    if (!window)
        return 0;
    switch (index) {
    case GWL_STYLE: return static_cast<Integer>(window->Style);
    case GWL_EXSTYLE: return static_cast<Integer>(window->ExStyle);
    // This index reads and writes the owner link, not Parent; SetParent is the call that moves a
    // window in the tree.
    case GWL_HWNDPARENT: return static_cast<Integer>(window->Owner);
    default: return 0;
    }
}

Integer SetWindowLong(HWND handle, Integer index, Integer value)
{
    TWindow* window = FindReal(handle);
    if (!window)
        return 0;
    const Integer old = GetWindowLong(handle, index);
    switch (index) {
    // The bits are stored as given. Changing WS_VISIBLE or WS_DISABLED this way sends none of the
    // messages that ShowWindow and EnableWindow send.
    case GWL_STYLE: window->Style = static_cast<DWORD>(value); break;
    case GWL_EXSTYLE: window->ExStyle = static_cast<DWORD>(value); break;
    case GWL_HWNDPARENT: window->Owner = static_cast<HWND>(value); break;
    default: return 0;
    }
    // New style bits may bring or remove a frame, caption or scroll bar.
    window->Insets = InsetsOf(*window);
    WindowBackend().WindowChanged(handle);
    return old;
}

AnsiString GetWindowText(HWND handle)
{
    const TWindow* window = Find(handle);
    return window ? window->Text : AnsiString();
}

bool SetWindowText(HWND handle, const AnsiString& text)
{
    TWindow* window = FindReal(handle);
    if (!window)
        return false;
    // Writing the same text again does not trouble the backend.
    if (window->Text == text)
        return true;
    window->Text = text;
    WindowBackend().WindowChanged(handle);
    return true;
}

AnsiString GetClassName(HWND handle)
{
    const TWindow* window = Find(handle);
    return window ? window->ClassName : AnsiString();
}

TObject* GetWindowObject(HWND handle)
{
    const TWindow* window = Find(handle);
    return window ? window->Object : nullptr;
}

HWND FindWindow(const AnsiString& className, const AnsiString& windowName)
{
    const auto& top = Sys().TopLevel;
    // Searches from the topmost window down. An empty class or title matches any window, and both
    // comparisons ignore case.
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        const TWindow* window = Find(*it);
        if (!window)
            continue;
        if (!className.empty() && !SameText(window->ClassName, className))
            continue;
        if (!windowName.empty() && !AnsiSameText(window->Text, windowName))
            continue;
        return window->Handle;
    }
    return 0;
}

namespace {

// The point is in the client coordinates of window, the same system as each child's Rect. The
// topmost hit is followed down and its siblings are not tried again.
HWND DeepestAt(const TWindow& window, TPoint clientPoint)
{
    for (auto it = window.Children.rbegin(); it != window.Children.rend(); ++it) {
        const TWindow* child = Find(*it);
        // Disabled children are passed over, so a click on one goes to whatever enabled window
        // lies behind it, at last the parent.
        if (!child || !child->Visible() || !child->Enabled() || !PtInRect(child->Rect, clientPoint))
            continue;
        // For a child at (10, 10) with insets of 1, the point (25, 30) becomes (14, 19) inside it.
        TPoint inner{clientPoint.X - child->Rect.Left - child->Insets.Left,
                     clientPoint.Y - child->Rect.Top - child->Insets.Top};
        return DeepestAt(*child, inner);
    }
    return window.Handle;
}

} // namespace

HWND WindowFromPoint(TPoint point)
{
    const auto& top = Sys().TopLevel;
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        const TWindow* window = Find(*it);
        // A disabled top-level window is still found, unlike a disabled child. ResolveInput then
        // drops the input, so a click does not fall through to the windows beneath.
        if (!window || !window->Visible() || window->ClassName == "TPUtilWindow" || !PtInRect(window->Rect, point))
            continue;
        const TPoint origin = ClientOriginOf(*window);
        return DeepestAt(*window, {point.X - origin.X, point.Y - origin.Y});
    }
    return Sys().Desktop;
}

// Looks one level down only and includes disabled children. The parent comes back when no child is
// hit, even for a point outside it.
HWND ChildWindowFromPoint(HWND parent, TPoint point)
{
    const TWindow* window = Find(parent);
    if (!window)
        return 0;
    for (auto it = window->Children.rbegin(); it != window->Children.rend(); ++it) {
        const TWindow* child = Find(*it);
        if (child && child->Visible() && PtInRect(child->Rect, point))
            return child->Handle;
    }
    return parent;
}

// ---- Painting -----------------------------------------------------------------------------------------------------

bool InvalidateRect(HWND handle, const TRect* rect, bool)
{
    // Handle 0 means all windows; the desktop's own entry is turned down by FindReal in the inner
    // call.
    if (handle == 0) {
        for (auto& [h, window] : Sys().Windows)
            InvalidateRect(h, nullptr, true);
        return true;
    }
    TWindow* window = FindReal(handle);
    if (!window)
        return false;
    const TRect area = rect ? *rect : ClientRectOf(*window);
    // Grows to the box around both areas: (0, 0, 10, 10) and (20, 5, 30, 15) give (0, 0, 30, 15).
    // A stale Update of a valid window is left out.
    UnionRect(window->Update, window->Invalid ? window->Update : TRect{}, area);
    window->Invalid = true;
    WindowBackend().WindowInvalidated(handle);
    return true;
}

bool ValidateRect(HWND handle, const TRect*)
{
    TWindow* window = FindReal(handle);
    if (!window)
        return false;
    // The rectangle argument is ignored: the whole window becomes valid.
    window->Invalid = false;
    window->Update = {};
    return true;
}

bool GetUpdateRect(HWND handle, TRect* rect, bool)
{
    const TWindow* window = FindReal(handle);
    if (!window)
        return false;
    if (rect)
        *rect = window->Invalid ? window->Update : TRect{};
    return window->Invalid;
}

bool UpdateWindow(HWND handle)
{
    TWindow* window = FindReal(handle);
    if (!window)
        return false;
    if (window->Invalid && IsWindowVisible(handle)) {
        // Cleared before the handler runs, so an InvalidateRect made while painting survives and
        // brings another paint. A hidden window stays invalid until it is shown.
        window->Invalid = false;
        SendMessage(handle, WM_PAINT, 0, 0);
    }
    return true;
}

HDC BeginPaint(HWND handle)
{
    // Validating also proves that the window exists, so the backend is asked for a context only
    // for a real one.
    if (!ValidateRect(handle, nullptr))
        return 0;
    return WindowBackend().BeginPaint(handle);
}

void EndPaint(HWND handle, HDC dc)
{
    // The window may have been destroyed between BeginPaint and this call.
    if (IsWindow(handle))
        WindowBackend().EndPaint(handle, dc);
}

HDC GetWindowDC(HWND handle)
{
    if (!FindReal(handle))
        return 0;
    return WindowBackend().GetWindowDC(handle);
}

void ReleaseDC(HWND handle, HDC dc)
{
    EndPaint(handle, dc);
}

// ---- Activation, focus and capture --------------------------------------------------------------------------------

HWND GetActiveWindow()
{
    return Sys().Active;
}

HWND SetActiveWindow(HWND handle)
{
    auto& sys = Sys();
    // A child activates the top-level window it lives in.
    const HWND top = RootOf(handle);
    const TWindow* window = FindReal(top);
    if (!window || !window->Enabled())
        return 0;
    const HWND old = sys.Active;
    if (top == old)
        return old;
    // All state is in place before any message goes out, so handlers that ask see the new active
    // window.
    sys.Active = top;
    sys.Foreground = top;
    RaiseInList(sys.TopLevel, top, true);
    WindowBackend().ActiveChanged(top);
    if (old && IsWindow(old))
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(top));
    // The handler of the old window may have activated yet another one; telling this window that
    // it is active would then be untrue.
    if (sys.Active != top)
        return old;
    SendMessage(top, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(old));
    // As the default window procedure does: an activated window without the focus inside takes it itself.
    if (sys.Active == top && IsWindow(top) && !ContainsWindow(top, sys.Focus))
        SetFocus(top);
    return old;
}

HWND GetForegroundWindow()
{
    return Sys().Foreground;
}

bool SetForegroundWindow(HWND handle)
{
    const HWND top = RootOf(handle);
    if (!top)
        return false;
    Sys().Foreground = top;
    SetActiveWindow(top);
    return true;
}

HWND GetFocus()
{
    return Sys().Focus;
}

HWND SetFocus(HWND handle)
{
    auto& sys = Sys();
    const HWND old = sys.Focus;
    if (handle != 0) {
        if (!FindReal(handle))
            return 0;
        const HWND top = RootOf(handle);
        // Activation comes first, because only the active window's tree may hold the focus. It can
        // put the focus on the top-level window itself for a moment.
        if (top != sys.Active)
            SetActiveWindow(top);
        // Handlers run by the activation may have destroyed the target.
        if (!IsWindow(handle))
            return 0;
    }
    if (sys.Focus == handle)
        return old;
    // Read again, because activating may have moved the focus. If it went from A to the form B on
    // the way, B gets the WM_KILLFOCUS here while the caller still gets A back.
    const HWND leaving = sys.Focus;
    sys.Focus = handle;
    WindowBackend().FocusChanged(handle);
    if (leaving && IsWindow(leaving))
        SendMessage(leaving, WM_KILLFOCUS, handle, 0);
    // Skipped when the WM_KILLFOCUS handler has already put the focus elsewhere.
    if (handle && sys.Focus == handle)
        SendMessage(handle, WM_SETFOCUS, leaving, 0);
    return old;
}

HWND GetCapture()
{
    return Sys().Capture;
}

HWND SetCapture(HWND handle)
{
    auto& sys = Sys();
    const HWND old = sys.Capture;
    // An unknown window leaves the capture alone and gets the current holder as its answer.
    if (!FindReal(handle) || old == handle)
        return old;
    sys.Capture = handle;
    WindowBackend().CaptureChanged(handle);
    if (old && IsWindow(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(handle));
    return old;
}

bool ReleaseCapture()
{
    auto& sys = Sys();
    const HWND old = sys.Capture;
    if (!old)
        return true;
    // Cleared before the message, so a WM_CAPTURECHANGED handler that releases again returns at
    // once and does not recurse.
    sys.Capture = 0;
    WindowBackend().CaptureChanged(0);
    if (IsWindow(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

// ---- Messages -----------------------------------------------------------------------------------------------------

LRESULT SendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    TMessage m{message, wParam, lParam, 0};
    return CallProc(handle, m);
}

bool PostMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    TMsg m;
    m.hwnd = handle;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    {
        auto& sys = Sys();
        std::lock_guard lock(sys.Lock);
        // Handle 0 is allowed and queues a message without a window, but a nonzero handle has to
        // exist.
        if (handle != 0 && !Find(handle))
            return false;
        m.pt = sys.Cursor;
        sys.Posted.push_back(std::move(m));
    }
    // Woken after the lock is released, so a thread leaving its wait need not block on it.
    WindowBackend().Wake();
    return true;
}

bool PostInput(const TMsg& message)
{
    TMsg m = message;
    auto& sys = Sys();
    {
        std::lock_guard lock(sys.Lock);
        if (m.hwnd != 0 && !Find(m.hwnd))
            return false;
        // A time of 0 asks for the current one to be filled in.
        if (m.time == 0)
            m.time = GetTickCount();
        // Mouse input moves the cursor; other input carries the position the cursor has at that
        // moment.
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
            sys.Cursor = m.pt;
        else
            m.pt = sys.Cursor;
        sys.Input.push_back(std::move(m));
    }
    WindowBackend().Wake();
    return true;
}

void PostQuitMessage(Integer exitCode)
{
    auto& sys = Sys();
    {
        std::lock_guard lock(sys.Lock);
        // A flag and not a queue entry, so PeekMessage can deliver what is still queued before it
        // reports WM_QUIT.
        sys.QuitPosted = true;
        sys.QuitCode = exitCode;
    }
    WindowBackend().Wake();
}

namespace {

// Signed distance on the wrapping millisecond clock: how long until due (negative when past).
Integer MillisecondsUntil(DWORD due, DWORD now)
{
    // Stays right across the wrap: due 5 and now 0xFFFFFFFB give 10; due 100 and now 130 give -30.
    // It holds for distances below 2^31 milliseconds.
    return static_cast<Integer>(static_cast<std::int32_t>(due - now));
}

// The first timer of the window (0: any) that is due, as its WM_TIMER message; taking it starts its next period.
bool TakeDueTimer(TMsg& message, HWND handle, bool remove)
{
    auto& sys = Sys();
    std::lock_guard lock(sys.Lock);
    const DWORD now = GetTickCount();
    // Takes the first due timer in list order, not the one longest overdue.
    for (auto& timer : sys.Timers) {
        if ((handle != 0 && timer.Window != handle) || MillisecondsUntil(timer.Due, now) > 0)
            continue;
        message = TMsg{};
        message.hwnd = timer.Window;
        message.message = WM_TIMER;
        message.wParam = timer.Id;
        message.time = now;
        message.pt = sys.Cursor;
        // Counted from now and not from the old due time, so missed periods merge into one
        // message: with a period of 100, a timer due at 1000 and taken at 1350 is next due at
        // 1450.
        if (remove)
            timer.Due = now + timer.Elapse;
        return true;
    }
    return false;
}

} // namespace

// Never waits. Sources are tried in a fixed order: translated characters, posted messages, device
// input, then WM_QUIT, WM_PAINT and WM_TIMER, which are made up on the spot when no queue has a
// match.
bool PeekMessage(TMsg& message, HWND handle, UINT filterMin, UINT filterMax, UINT remove)
{
    auto& sys = Sys();
    bool found = false;
    {
        std::lock_guard lock(sys.Lock);
        for (auto* queue : {&sys.Translated, &sys.Posted, &sys.Input}) {
            auto it = queue->begin();
            while (it != queue->end()) {
                // Resolving writes the window into the queued entry, so input that was only peeked
                // at, or held back by the filter, keeps that window later on.
                if (it->hwnd == 0 && IsInputMessage(it->message) && !ResolveInput(*it)) {
                    TrackKeys(*it);
                    it = queue->erase(it);
                    continue;
                }
                if (MatchesFilter(*it, handle, filterMin, filterMax))
                    break;
                ++it;
            }
            if (it == queue->end())
                continue;
            message = *it;
            if (remove & PM_REMOVE)
                queue->erase(it);
            found = true;
            break;
        }
    }
    if (found) {
        // Only removal moves the key state; otherwise peeking and then taking the same message
        // would track it twice.
        if (remove & PM_REMOVE)
            TrackInput(message);
        return true;
    }
    const auto wants = [&](UINT number) {
        return (filterMin == 0 && filterMax == 0) || (number >= filterMin && number <= filterMax);
    };
    // Reported only to callers that do not ask for one window, and kept until a call removes it.
    if (sys.QuitPosted && handle == 0 && wants(WM_QUIT)) {
        message = TMsg{};
        message.message = WM_QUIT;
        message.wParam = static_cast<WPARAM>(sys.QuitCode);
        if (remove & PM_REMOVE)
            sys.QuitPosted = false;
        return true;
    }
    if (wants(WM_PAINT)) {
        for (auto& [h, window] : sys.Windows) {
            if (!window->Invalid || (handle != 0 && h != handle) || !IsWindowVisible(h) || h == sys.Desktop)
                continue;
            message = TMsg{};
            message.hwnd = h;
            message.message = WM_PAINT;
            // Cleared when taken, so a handler that never calls BeginPaint does not receive
            // WM_PAINT over and over.
            if (remove & PM_REMOVE)
                window->Invalid = false;
            return true;
        }
    }
    return wants(WM_TIMER) && TakeDueTimer(message, handle, (remove & PM_REMOVE) != 0);
}

UINT SetTimer(HWND handle, UINT id, UINT elapse)
{
    auto& sys = Sys();
    {
        std::lock_guard lock(sys.Lock);
        if (!Find(handle))
            return 0;
        // A period of 0 becomes 1, since a timer with no period would be due again at the moment
        // it is taken.
        const DWORD due = GetTickCount() + std::max<UINT>(elapse, 1);
        const auto it = std::find_if(sys.Timers.begin(), sys.Timers.end(),
                                     [&](const auto& timer) { return timer.Window == handle && timer.Id == id; });
        // Setting the same window and id again restarts the existing timer with the new period
        // instead of adding a second one.
        if (it != sys.Timers.end())
            *it = {handle, id, std::max<UINT>(elapse, 1), due};
        else
            sys.Timers.push_back({handle, id, std::max<UINT>(elapse, 1), due});
    }
    // A loop that is already waiting has to work out its waiting time anew.
    WindowBackend().Wake();
    return id;
}

bool KillTimer(HWND handle, UINT id)
{
    auto& sys = Sys();
    std::lock_guard lock(sys.Lock);
    const auto before = sys.Timers.size();
    std::erase_if(sys.Timers, [&](const auto& timer) { return timer.Window == handle && timer.Id == id; });
    return sys.Timers.size() != before;
}

// Gives -1 without timers, 0 when one is due or overdue, else the milliseconds to the nearest.
// Timers 20 late and 50 ahead give 0.
Integer NextTimerDue()
{
    auto& sys = Sys();
    std::lock_guard lock(sys.Lock);
    if (sys.Timers.empty())
        return -1;
    const DWORD now = GetTickCount();
    Integer next = std::numeric_limits<Integer>::max();
    for (const auto& timer : sys.Timers)
        next = std::min(next, std::max<Integer>(0, MillisecondsUntil(timer.Due, now)));
    return next;
}

bool GetMessage(TMsg& message, HWND handle, UINT filterMin, UINT filterMax)
{
    for (;;) {
        if (PeekMessage(message, handle, filterMin, filterMax, PM_REMOVE))
            return message.message != WM_QUIT;
        // When the wait reports failure, the loop ends as it does for WM_QUIT, with an emptied
        // message.
        if (!WaitMessage()) {
            message = TMsg{};
            return false;
        }
    }
}

bool WaitMessage()
{
    // Checks for work already at hand first, so that it does not sleep with messages in a queue or
    // a timer due.
    if (QueuedMessageCount() > 0 || NextTimerDue() == 0)
        return true;
    return WindowBackend().WaitForInput();
}

bool TranslateMessage(const TMsg& message)
{
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN)
        return false;
    // Text that came with the key message wins over the US keyboard table. The table reads the
    // current key state, so translate a message before taking the next one.
    const AnsiString chars = message.Chars.empty() ? CharsForKey(static_cast<Word>(message.wParam)) : message.Chars;
    if (chars.empty())
        return false;
    const UINT kind = message.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    auto& sys = Sys();
    std::lock_guard lock(sys.Lock);
    // One message per byte: a key that carries two bytes of text gives two WM_CHAR messages in
    // order.
    for (char c : chars) {
        TMsg m = message;
        m.message = kind;
        // Going through Byte keeps high characters positive: 0xE9 becomes 233 and is not
        // sign-extended.
        m.wParam = static_cast<Byte>(c);
        m.Chars.clear();
        sys.Translated.push_back(std::move(m));
    }
    return true;
}

LRESULT DispatchMessage(const TMsg& message)
{
    if (message.hwnd == 0 || !IsWindow(message.hwnd))
        return 0;
    return SendMessage(message.hwnd, message.message, message.wParam, message.lParam);
}

// Counts queue entries only; timers, pending paints and a posted quit are not in it.
Integer QueuedMessageCount()
{
    auto& sys = Sys();
    std::lock_guard lock(sys.Lock);
    return static_cast<Integer>(sys.Translated.size() + sys.Posted.size() + sys.Input.size());
}

DWORD ButtonReleaseCount()
{
    return Sys().ButtonReleases;
}

void DropInput(const TMsg& message)
{
    // Keeps the key state in step for input the program discards, without touching GetMessageTime
    // and GetMessagePos.
    TrackKeys(message);
}

DWORD GetMessageTime()
{
    return Sys().LastTime;
}

TPoint GetMessagePos()
{
    return Sys().LastPos;
}

HWND AllocateHWnd(const TWndMethod& proc)
{
    // A top-level window of no size that is never shown; its class name keeps it out of
    // WindowFromPoint and ActivateNext.
    return CreateWindowEx(WS_EX_TOOLWINDOW, "TPUtilWindow", "", WS_POPUP, 0, 0, 0, 0, 0, proc);
}

void DeallocateHWnd(HWND handle)
{
    DestroyWindow(handle);
}

// ---- Keyboard, mouse, clock and metrics ---------------------------------------------------------------------------

SmallInt GetKeyState(Integer virtualKey)
{
    const Byte key = Sys().Keys[static_cast<Byte>(virtualKey)];
    // The down bit becomes the sign bit of the 16-bit result, so a held key tests as negative; a
    // key byte of 0x81 gives 0x8001.
    return static_cast<SmallInt>(((key & 0x80) ? 0x8000 : 0) | (key & 1));
}

SmallInt GetAsyncKeyState(Integer virtualKey)
{
    // Answers from the same state as GetKeyState, which follows the messages taken, and drops the
    // toggle bit.
    return static_cast<SmallInt>(GetKeyState(virtualKey) & 0x8000);
}

void SetKeyDown(Integer virtualKey, bool down)
{
    SetKeyWithGeneric(virtualKey, down);
}

void ResetKeyboardState()
{
    // Clears the toggles as well as the held keys, so caps lock is off afterwards.
    Sys().Keys.fill(0);
}

bool GetCursorPos(TPoint& point)
{
    point = Sys().Cursor;
    return true;
}

bool SetCursorPos(Integer x, Integer y)
{
    // Only records the position; no mouse message is queued.
    Sys().Cursor = {x, y};
    return true;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    auto& sys = Sys();
    const HCURSOR old = sys.Shape;
    // The backend hears only of real changes, so setting the same shape on every mouse move costs
    // little.
    if (old == cursor)
        return old;
    sys.Shape = cursor;
    WindowBackend().CursorChanged(cursor);
    return old;
}

HCURSOR GetCursor()
{
    return Sys().Shape;
}

DWORD GetTickCount()
{
    const long double ms = static_cast<long double>(Now()) * MSecsPerDay;
    // Keeps the low 32 bits, so the count wraps about every 49.7 days. A Now() of 45000.5 is
    // 3888043200000 ms and gives 1097797120.
    return static_cast<DWORD>(static_cast<std::uint64_t>(static_cast<Int64>(std::llround(ms))));
}

// Apart from the screen size the answers are fixed. WindowFrameInsets takes its scroll bar widths
// from here but has its own numbers for frames and captions, so change the two together.
Integer GetSystemMetrics(Integer index)
{
    const TPoint screen = WindowBackend().ScreenSize();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: return screen.X;
    case SM_CYSCREEN: return screen.Y;
    // The screen height less one caption: 600 gives 581.
    case SM_CYFULLSCREEN: return screen.Y - 19;
    case SM_CYMAXIMIZED: return screen.Y;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CXSMICON:
    case SM_CYSMICON:
    case SM_CYSMCAPTION: return 16;
    case SM_CYCAPTION:
    case SM_CYMENU: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_MOUSEPRESENT: return 1;
    case SM_SWAPBUTTON: return 0;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CMONITORS: return 1;
    default: return 0;
    }
}
