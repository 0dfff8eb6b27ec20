// The window system the controls sit on: window handles (integer ids), the message queue, focus, activation,
// mouse capture, key state, the clock and the system metrics. It keeps every window's state in memory; a
// window backend (WindowBackend.h) may mirror it on a display. Only the user-interface thread touches windows;
// PostMessage may also be called from other threads.
#pragma once

#include "platform/rtl/Types.h"
#include "platform/ui/Messages.h"

#include <optional>

class TObject;

// ---- Window styles and commands -----------------------------------------------------------------------------------

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

constexpr DWORD CS_VREDRAW = 0x0001;
constexpr DWORD CS_HREDRAW = 0x0002;
constexpr DWORD CS_DBLCLKS = 0x0008;
constexpr DWORD CS_SAVEBITS = 0x0800;

constexpr Integer SW_HIDE = 0;
constexpr Integer SW_SHOWNORMAL = 1;
constexpr Integer SW_NORMAL = 1;
constexpr Integer SW_SHOWMINIMIZED = 2;
constexpr Integer SW_SHOWMAXIMIZED = 3;
constexpr Integer SW_MAXIMIZE = 3;
constexpr Integer SW_SHOWNOACTIVATE = 4;
constexpr Integer SW_SHOW = 5;
constexpr Integer SW_MINIMIZE = 6;
constexpr Integer SW_SHOWMINNOACTIVE = 7;
constexpr Integer SW_SHOWNA = 8;
constexpr Integer SW_RESTORE = 9;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;

constexpr UINT GW_OWNER = 4;
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;

constexpr Integer GWL_EXSTYLE = -20;
constexpr Integer GWL_STYLE = -16;
constexpr Integer GWL_HWNDPARENT = -8;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// ---- Message boxes (answered by the user, User.h) -------------------------------------------------------------------

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

constexpr Integer IDOK = 1;
constexpr Integer IDCANCEL = 2;
constexpr Integer IDABORT = 3;
constexpr Integer IDRETRY = 4;
constexpr Integer IDIGNORE = 5;
constexpr Integer IDYES = 6;
constexpr Integer IDNO = 7;

// Shows a system message box through the user and answers the ID* of the button chosen.
Integer MessageBox(HWND owner, const AnsiString& text, const AnsiString& caption, UINT type);
// A warning sound; recorded by the user (0 is the simple beep).
bool MessageBeep(UINT type);

// ---- Windows ------------------------------------------------------------------------------------------------------

// Creates a window. Child windows (WS_CHILD) lie in parent's client area; other windows are top-level and
// parent is their owner. The window starts invalid (it paints when first shown). Messages for it go to proc;
// object is the control behind it (FindControl gives it back), or null.
HWND CreateWindowEx(DWORD exStyle, const AnsiString& className, const AnsiString& windowName, DWORD style,
                    Integer x, Integer y, Integer width, Integer height, HWND parent, const TWndMethod& proc,
                    TObject* object = nullptr);
// Destroys the window and its children (each gets WM_DESTROY, children first); focus, capture and
// activation held by them are dropped. Posted messages for them are discarded when their turn comes.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
// The window's own visibility flag and that of every parent.
bool IsWindowVisible(HWND window);
bool IsWindowEnabled(HWND window);
// WM_ENABLE follows a change; answers whether the window was disabled before.
bool EnableWindow(HWND window, bool enable);
// Shows or hides (SW_*); showing a top-level window activates it unless the command says otherwise.
bool ShowWindow(HWND window, Integer command);
bool IsIconic(HWND window);
bool IsZoomed(HWND window);
// Moves, sizes and orders a window; WM_MOVE and WM_SIZE follow a change of place and of size.
bool SetWindowPos(HWND window, HWND insertAfter, Integer x, Integer y, Integer width, Integer height, UINT flags);
bool MoveWindow(HWND window, Integer x, Integer y, Integer width, Integer height, bool repaint = true);
bool BringWindowToTop(HWND window);
// Window rectangle in screen coordinates; client rectangle from (0, 0).
bool GetWindowRect(HWND window, TRect& rect);
bool GetClientRect(HWND window, TRect& rect);
bool ClientToScreen(HWND window, TPoint& point);
bool ScreenToClient(HWND window, TPoint& point);
// The frame and caption around the client area that the styles give a window.
TRect WindowFrameInsets(DWORD style, DWORD exStyle);
// A menu bar (any non-zero id) takes a line above a top-level window's client area.
using HMENU = std::uintptr_t;
bool SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
// The window's menu bar changed (an item opened or closed): the display draws it again.
bool DrawMenuBar(HWND window);

HWND GetParent(HWND window);
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND window, UINT command);
HWND GetAncestor(HWND window, UINT flags);
bool IsChild(HWND parent, HWND window);
HWND GetDesktopWindow();
Integer GetWindowLong(HWND window, Integer index);
Integer SetWindowLong(HWND window, Integer index, Integer value);
AnsiString GetWindowText(HWND window);
bool SetWindowText(HWND window, const AnsiString& text);
AnsiString GetClassName(HWND window);
// The control behind a window, or null for windows without one.
TObject* GetWindowObject(HWND window);

// The first top-level window with that class name and title; an empty value matches any.
HWND FindWindow(const AnsiString& className, const AnsiString& windowName);
// The deepest visible window at a screen point.
HWND WindowFromPoint(TPoint point);
// The visible child of parent at a point in parent's client coordinates; parent itself when none.
HWND ChildWindowFromPoint(HWND parent, TPoint point);

// ---- Painting -----------------------------------------------------------------------------------------------------

// Marks the window for painting; WM_PAINT comes when the queue holds nothing else.
bool InvalidateRect(HWND window, const TRect* rect, bool erase);
bool ValidateRect(HWND window, const TRect* rect);
bool GetUpdateRect(HWND window, TRect* rect, bool erase);
// Sends WM_PAINT now when the window needs painting.
bool UpdateWindow(HWND window);
// Validates the window and answers the device context its painting draws on (the window backend makes it;
// 0 headless); EndPaint gives it back.
HDC BeginPaint(HWND window);
void EndPaint(HWND window, HDC dc);
// The device context of the whole window, frame and scroll bars included, its origin at the window's top-left
// corner (0 headless); ReleaseDC gives it back. It does not validate the window.
HDC GetWindowDC(HWND window);
void ReleaseDC(HWND window, HDC dc);

// ---- Activation, focus and capture --------------------------------------------------------------------------------

HWND GetActiveWindow();
// Activates a top-level window: WM_ACTIVATE (WA_INACTIVE) to the old one, then (WA_ACTIVE) to the new one.
HWND SetActiveWindow(HWND window);
HWND GetForegroundWindow();
bool SetForegroundWindow(HWND window);
HWND GetFocus();
// WM_KILLFOCUS to the old focus, WM_SETFOCUS to the new one; a window of an inactive top-level window activates it.
HWND SetFocus(HWND window);
HWND GetCapture();
HWND SetCapture(HWND window);
// WM_CAPTURECHANGED tells the window that had the capture.
bool ReleaseCapture();

// ---- Messages -----------------------------------------------------------------------------------------------------

// A queued message. Chars holds the characters a key types when a backend knows them (an input method);
// empty, TranslateMessage derives them from the virtual key and the key state.
struct TMsg {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    TPoint pt;
    AnsiString Chars;
};

// Calls the window's procedure now and answers its result; 0 for a window that does not exist.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message; false when the window does not exist. Window 0 makes a message for no window.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a key or mouse message as an input device delivers it. With hwnd 0 the window is chosen when the
// message is taken: keys go to the focus, the mouse to the capture or the window at pt (screen coordinates;
// lParam then becomes that window's client point); input for a disabled window is dropped.
bool PostInput(const TMsg& message);
void PostQuitMessage(Integer exitCode);
// Takes the next message for window (0: any) within [filterMin, filterMax] (0, 0: all): posted messages in
// order, then WM_QUIT, then WM_PAINT for a window that needs painting, then WM_TIMER for a timer that is due.
// False when there is none.
bool PeekMessage(TMsg& message, HWND window, UINT filterMin, UINT filterMax, UINT remove);
// Waits for a message; false for WM_QUIT. When no message can ever come (no display and an empty queue) it
// answers false too, with message WM_NULL, so a headless loop cannot hang.
bool GetMessage(TMsg& message, HWND window, UINT filterMin, UINT filterMax);
// Waits for input through the window backend; false when none can come. A timer that is due counts as input.
bool WaitMessage();
// Timers of the event loop: after every elapse milliseconds on the clock (GetTickCount) the window gets
// WM_TIMER (wParam the id) when the loop finds no other message; a timer that fell due several times fires once.
// Setting an id again restarts it. A window's timers end with it.
UINT SetTimer(HWND window, UINT id, UINT elapse);
bool KillTimer(HWND window, UINT id);
// Milliseconds until the next timer falls due (0 when one is due); -1 without timers.
Integer NextTimerDue();
// Queues the WM_CHAR (WM_SYSCHAR) messages a key-down message types; they come before anything queued later.
bool TranslateMessage(const TMsg& message);
// Hands the message to its window's procedure; a message for a window gone meanwhile is dropped.
LRESULT DispatchMessage(const TMsg& message);
// How many messages wait in the queue (posted and translated; paints and quit not counted).
Integer QueuedMessageCount();
// The time and cursor position of the message last taken from the queue.
DWORD GetMessageTime();
TPoint GetMessagePos();

// A window of no control (a hidden utility window) whose messages go to proc.
HWND AllocateHWnd(const TWndMethod& proc);
void DeallocateHWnd(HWND window);

// ---- Keyboard, mouse, clock and metrics ---------------------------------------------------------------------------

// The key's state as of the message last taken: the high bit (a negative value) when down, bit 0 toggled.
SmallInt GetKeyState(Integer virtualKey);
SmallInt GetAsyncKeyState(Integer virtualKey);
// Sets a key's state directly (a backend that learns of modifier keys outside the queue).
void SetKeyDown(Integer virtualKey, bool down);
// Releases every key and button.
void ResetKeyboardState();
// How many mouse button releases have been taken from the queue, or dropped, so far.
DWORD ButtonReleaseCount();
// Input a backend drops (its window is disabled) still moves the key and button state.
void DropInput(const TMsg& message);

bool GetCursorPos(TPoint& point);
bool SetCursorPos(Integer x, Integer y);
// The mouse cursor's shape: a cursor number (TCursor, the arrow at start). WM_SETCURSOR handlers set it.
using HCURSOR = Integer;
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Milliseconds on the injectable clock (DateUtils), wrapping at 2^32.
DWORD GetTickCount();

constexpr Integer SM_CXSCREEN = 0;
constexpr Integer SM_CYSCREEN = 1;
constexpr Integer SM_CXVSCROLL = 2;
constexpr Integer SM_CYHSCROLL = 3;
constexpr Integer SM_CYCAPTION = 4;
constexpr Integer SM_CXBORDER = 5;
constexpr Integer SM_CYBORDER = 6;
constexpr Integer SM_CXDLGFRAME = 7;
constexpr Integer SM_CXFIXEDFRAME = 7;
constexpr Integer SM_CYDLGFRAME = 8;
constexpr Integer SM_CYFIXEDFRAME = 8;
constexpr Integer SM_CYVTHUMB = 9;
constexpr Integer SM_CXHTHUMB = 10;
constexpr Integer SM_CXICON = 11;
constexpr Integer SM_CYICON = 12;
constexpr Integer SM_CXCURSOR = 13;
constexpr Integer SM_CYCURSOR = 14;
constexpr Integer SM_CYMENU = 15;
constexpr Integer SM_CXFULLSCREEN = 16;
constexpr Integer SM_CYFULLSCREEN = 17;
constexpr Integer SM_MOUSEPRESENT = 19;
constexpr Integer SM_CYVSCROLL = 20;
constexpr Integer SM_CXHSCROLL = 21;
constexpr Integer SM_SWAPBUTTON = 23;
constexpr Integer SM_CXMIN = 28;
constexpr Integer SM_CYMIN = 29;
constexpr Integer SM_CXSIZE = 30;
constexpr Integer SM_CYSIZE = 31;
constexpr Integer SM_CXFRAME = 32;
constexpr Integer SM_CXSIZEFRAME = 32;
constexpr Integer SM_CYFRAME = 33;
constexpr Integer SM_CYSIZEFRAME = 33;
constexpr Integer SM_CXDOUBLECLK = 36;
constexpr Integer SM_CYDOUBLECLK = 37;
constexpr Integer SM_CMOUSEBUTTONS = 43;
constexpr Integer SM_CXEDGE = 45;
constexpr Integer SM_CYEDGE = 46;
constexpr Integer SM_CXSMICON = 49;
constexpr Integer SM_CYSMICON = 50;
constexpr Integer SM_CYSMCAPTION = 51;
constexpr Integer SM_CXMAXIMIZED = 61;
constexpr Integer SM_CYMAXIMIZED = 62;
constexpr Integer SM_CXDRAG = 68;
constexpr Integer SM_CYDRAG = 69;
constexpr Integer SM_CMONITORS = 80;

// The classic Windows values; the screen size comes from the window backend.
Integer GetSystemMetrics(Integer index);
