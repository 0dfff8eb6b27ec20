/*
 * Mirrors an in-memory window system onto an X display. A top-level window gets one X window with
 * a back buffer when it is first visible; child windows exist only in memory and paint into their
 * root's buffer. Changes reach the display through SyncTop. X events come back through PumpEvents
 * and Handle, which turn input into posted messages. Painting runs from BeginPaint to EndPaint,
 * which marks the buffer dirty for Present to copy. The Syncing flag keeps a change that came from
 * the display from being sent back to it.
 */
#include "platform/ui/X11Backend.h"

#include "platform/graphics/CairoBackend.h"
#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Input.h"
#include "platform/ui/WinUser.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <unistd.h>

// Xlib last: its macros (None, Bool, Status, KeyPress...) must not reach the platform headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

namespace {

// StructureNotifyMask brings the map, unmap and configure events that keep Mapped and the geometry
// true. Client messages, selection events and keyboard-map changes arrive without a mask bit.
constexpr long kEventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask;
// Compared with the server's event times; a gap of exactly 500 is already too long.
constexpr unsigned long kDoubleClickMs = 500;
// The longest WaitForInput sleeps in one call, in milliseconds.
constexpr int kIdleTickMs = 100;
// In pixels, for each axis separately and inclusive.
constexpr int kDoubleClickDistance = 4;
// The button face a window shows before it first paints.
constexpr double kFaceRed = 0xD4 / 255.0;
constexpr double kFaceGreen = 0xD0 / 255.0;
constexpr double kFaceBlue = 0xC8 / 255.0;

bool IsTopLevel(HWND window)
{
    // The style decides, not the presence of a parent or owner: an owned dialog without WS_CHILD
    // still gets its own X window.
    return window != GetDesktopWindow() && (GetWindowLong(window, GWL_STYLE) & WS_CHILD) == 0;
}

// Captionless pop-ups (lists, drop-downs, menus, hints) float without a window-manager frame.
bool IsPopup(HWND window)
{
    const auto style = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
    // WS_CAPTION is a mask of two bits, so it is compared as a whole: a pop-up with just the
    // border bit still counts as captionless.
    return (style & WS_POPUP) != 0 && (style & WS_CAPTION) != WS_CAPTION;
}

// Climbs through parents while the window is a child and stops after the first window that is not,
// so a disabled owner does not matter. A null window gives true.
bool EnabledChain(HWND window)
{
    for (; window; window = (GetWindowLong(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : 0) {
        if (!IsWindowEnabled(window))
            return false;
    }
    return true;
}

TPoint ClientOrigin(HWND window)
{
    // The screen position of the client area's corner (0, 0).
    TPoint origin{0, 0};
    ClientToScreen(window, origin);
    return origin;
}

TSize ClientSize(HWND window)
{
    TRect client;
    GetClientRect(window, client);
    // X refuses a window with a zero side, so an empty client area counts as 1 by 1.
    return {std::max<Integer>(client.Width(), 1), std::max<Integer>(client.Height(), 1)};
}

// A top-level window's X window shows its client area and, above it, its menu bar; the window manager draws
// the rest of the frame.
Integer MenuBarHeight(HWND window)
{
    // Zero for children and for windows without a menu, so callers can add or subtract it without
    // a test.
    return GetMenu(window) != 0 && IsTopLevel(window) ? GetSystemMetrics(SM_CYMENU) : 0;
}

TPoint TopOrigin(HWND window)
{
    const TPoint origin = ClientOrigin(window);
    // With the client area at (100, 120) and a bar 20 high, the X window starts at (100, 100).
    return {origin.X, origin.Y - MenuBarHeight(window)};
}

TSize TopSize(HWND window)
{
    const TSize size = ClientSize(window);
    // A client area of 300 by 200 under a bar 20 high needs an X window of 300 by 220.
    return {size.cx, size.cy + MenuBarHeight(window)};
}

// Keys that name themselves: the class library's virtual-key code of an unshifted X key symbol; 0 for none.
Word VirtualKeyOf(KeySym sym)
{
    // Both cases of a letter give the capital's code: XK_c and XK_C both become 'C'.
    if (sym >= XK_a && sym <= XK_z)
        return static_cast<Word>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z)
        return static_cast<Word>('A' + (sym - XK_A));
    if (sym >= XK_0 && sym <= XK_9)
        return static_cast<Word>('0' + (sym - XK_0));
    // The symbols run in the same order as the codes, so the offset carries over: XK_F5 becomes
    // VK_F1 + 4.
    if (sym >= XK_F1 && sym <= XK_F12)
        return static_cast<Word>(VK_F1 + (sym - XK_F1));
    if (sym >= XK_KP_0 && sym <= XK_KP_9)
        return static_cast<Word>(VK_NUMPAD0 + (sym - XK_KP_0));
    // Built once, on the first call that gets this far. Left and right modifiers share one code,
    // and the keypad's navigation symbols share those of the separate keys.
    static const std::map<KeySym, Word> named = {
        {XK_BackSpace, VK_BACK},   {XK_Tab, VK_TAB},          {XK_ISO_Left_Tab, VK_TAB},  {XK_Return, VK_RETURN},
        {XK_KP_Enter, VK_RETURN},  {XK_Escape, VK_ESCAPE},    {XK_space, VK_SPACE},       {XK_Prior, VK_PRIOR},
        {XK_Next, VK_NEXT},        {XK_End, VK_END},          {XK_Home, VK_HOME},         {XK_Left, VK_LEFT},
        {XK_Up, VK_UP},            {XK_Right, VK_RIGHT},      {XK_Down, VK_DOWN},         {XK_Insert, VK_INSERT},
        {XK_Delete, VK_DELETE},    {XK_KP_Home, VK_HOME},     {XK_KP_End, VK_END},        {XK_KP_Prior, VK_PRIOR},
        {XK_KP_Next, VK_NEXT},     {XK_KP_Left, VK_LEFT},     {XK_KP_Right, VK_RIGHT},    {XK_KP_Up, VK_UP},
        {XK_KP_Down, VK_DOWN},     {XK_KP_Insert, VK_INSERT}, {XK_KP_Delete, VK_DELETE},  {XK_KP_Multiply, VK_MULTIPLY},
        {XK_KP_Add, VK_ADD},       {XK_KP_Subtract, VK_SUBTRACT}, {XK_KP_Decimal, VK_DECIMAL},
        {XK_KP_Divide, VK_DIVIDE}, {XK_Shift_L, VK_SHIFT},    {XK_Shift_R, VK_SHIFT},     {XK_Control_L, VK_CONTROL},
        {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU},      {XK_Alt_R, VK_MENU},        {XK_Meta_L, VK_MENU},
        {XK_Caps_Lock, VK_CAPITAL}, {XK_Num_Lock, VK_NUMLOCK}, {XK_Scroll_Lock, VK_SCROLL}, {XK_Pause, VK_PAUSE},
        {XK_Print, VK_SNAPSHOT},   {XK_Menu, VK_APPS},        {XK_Super_L, VK_LWIN},      {XK_Super_R, VK_RWIN},
        // The US punctuation keys (the OEM codes).
        {XK_semicolon, 0xBA},      {XK_equal, 0xBB},          {XK_comma, 0xBC},           {XK_minus, 0xBD},
        {XK_period, 0xBE},         {XK_slash, 0xBF},          {XK_grave, 0xC0},           {XK_bracketleft, 0xDB},
        {XK_backslash, 0xDC},      {XK_bracketright, 0xDD},   {XK_apostrophe, 0xDE},
    };
    const auto it = named.find(sym);
    // A symbol missing from the table gives 0, for which Key sends characters without a key.
    return it == named.end() ? 0 : it->second;
}

TShiftState ShiftOf(unsigned int state)
{
    // X reports the state from just before the event, so pressing Shift itself does not yet show
    // ssShift.
    TShiftState shift;
    if (state & ShiftMask)
        shift.Include(ssShift);
    if (state & ControlMask)
        shift.Include(ssCtrl);
    // Mod1 is taken as Alt, its usual place; the server's modifier map is not asked.
    if (state & Mod1Mask)
        shift.Include(ssAlt);
    if (state & Button1Mask)
        shift.Include(ssLeft);
    if (state & Button2Mask)
        shift.Include(ssMiddle);
    if (state & Button3Mask)
        shift.Include(ssRight);
    return shift;
}

WPARAM MouseKeysOf(unsigned int state)
{
    // Alt has no MK_ flag and is left out. The result is the state before the event; Button
    // corrects it for the button that changed.
    WPARAM keys = 0;
    if (state & ShiftMask)
        keys |= MK_SHIFT;
    if (state & ControlMask)
        keys |= MK_CONTROL;
    if (state & Button1Mask)
        keys |= MK_LBUTTON;
    if (state & Button2Mask)
        keys |= MK_MBUTTON;
    if (state & Button3Mask)
        keys |= MK_RBUTTON;
    return keys;
}

// The text of a key symbol without an input method: Unicode symbols and Latin-1 name their code point.
std::string Utf8OfKeySym(KeySym sym)
{
    unsigned long code = 0;
    // Unicode symbols are the code point plus 0x01000000: 0x010020AC stands for U+20AC.
    if (sym >= 0x01000100 && sym <= 0x0110FFFF)
        code = sym - 0x01000000;
    else if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
        code = sym;
    std::string text;
    // Function keys, arrows and other symbols outside the two ranges have no text.
    if (code == 0) {
        return text;
    } else if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        // Two bytes: 0xE9 gives 0xC3 0xA9.
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // Three bytes: 0x20AC gives 0xE2 0x82 0xAC.
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    return text;
}

// The input method needs a locale Xlib supports; a program started in the C locale gets UTF-8 character
// handling (only the character type: numbers and collation stay as they are).
void PrepareInputLocale()
{
    if (XSupportsLocale())
        return;
    // Copied, because a later setlocale call may overwrite the string it returned.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    for (const char* name : {"", "C.UTF-8"}) {
        // A candidate must suit both the C library and Xlib; the first one that does stays set.
        if (std::setlocale(LC_CTYPE, name) && XSupportsLocale())
            return;
    }
    // A failed try may have left a locale set that Xlib does not support, so the one found at the
    // start comes back.
    std::setlocale(LC_CTYPE, previous.c_str());
}

unsigned int CursorShapeOf(Integer cursor)
{
    // Cursors that lack a case of their own show as the arrow.
    switch (cursor) {
    case crCross: return XC_crosshair;
    case crIBeam: return XC_xterm;
    case crSizeNS:
    case crVSplit: return XC_sb_v_double_arrow;
    case crSizeWE:
    case crHSplit: return XC_sb_h_double_arrow;
    case crSizeAll: return XC_fleur;
    case crUpArrow: return XC_sb_up_arrow;
    case crHourGlass:
    case crSQLWait:
    case crAppStart: return XC_watch;
    case crNo:
    case crNoDrop: return XC_X_cursor;
    case crHandPoint: return XC_hand2;
    case crHelp: return XC_question_arrow;
    default: return XC_left_ptr;
    }
}

// Xlib reports errors (a window gone between a request and its reply) through a global handler; the
// default one ends the process.
int IgnoreXError(Display*, XErrorEvent*)
{
    // Xlib ignores the value; returning at all is what keeps the process running. A failed request
    // therefore shows just in its own result, where it has one.
    return 0;
}

} // namespace

// ---- The implementation -------------------------------------------------------------------------------------------

// A top-level window on screen: its X window, the back buffer its windows paint into and the screen surface
// the buffer is copied to.
struct TX11Top {
    Window XWin = 0;
    // Null without an input method; Key then looks keys up without one.
    XIC Ic = nullptr;
    // Kept in the program's memory, so an Expose needs a copy and no repainting.
    cairo_surface_t* Buffer = nullptr;
    cairo_surface_t* Screen = nullptr;
    // The size of the X window and of both surfaces, menu bar included; SyncTop compares against
    // it to notice a change.
    TSize Size;
    std::string Title;
    // The bar's height when last synchronised; a difference means the client area shifted within
    // the buffer.
    Integer MenuHeight = 0;
    // Follows MapNotify and UnmapNotify, not the request to map: until the server confirms,
    // nothing is copied and no focus is set.
    bool Mapped = false;
    // The buffer holds pixels the screen does not show yet.
    bool Dirty = false;
    // Starts true so that the first Present after mapping paints the bar.
    bool BarDirty = true;
};

struct TX11Backend::TImpl {
    Display* Dpy = nullptr;
    int ScreenNo = 0;
    Window Root = 0;
    // Null when no input method could be opened.
    XIM Im = nullptr;
    Atom WmProtocols = 0;
    Atom WmDelete = 0;
    Atom NetWmName = 0;
    Atom NetWmPid = 0;
    Atom Utf8String = 0;
    // The two ends of a pipe: Wake writes to one, WaitForInput polls the other. Both stay -1 if
    // the pipe could not be made.
    int WakeRead = -1;
    int WakeWrite = -1;
    bool Syncing = false; // a change that came from the display, not to be sent back to it
    // One cursor shared by the X windows; 0 until the first CursorChanged.
    Cursor Shape = 0;

    // The windows reported by WindowCreated and not yet destroyed, children included; invalidation
    // and clipping walk this set.
    std::set<HWND> Windows;
    std::map<HWND, TX11Top> Tops;
    // The way back from an X window to its key in Tops. Entries come and go together with the X
    // window, which Handle relies on.
    std::map<Window, HWND> ByX;
    std::map<HWND, std::pair<TRect, bool>> ChildPlaces; // where each child was last, to repaint what it left
    // Device contexts open between BeginPaint or GetWindowDC and EndPaint. PaintRoots has the same
    // keys and names the top-level window whose buffer each draws into.
    std::map<HDC, std::unique_ptr<TDeviceContext>> Paints;
    std::map<HDC, HWND> PaintRoots;

    // The clipboard: a window of no size that owns the selection and receives its transfers.
    Window ClipWin = 0;
    Atom Clipboard = 0;
    Atom Targets = 0;
    // The property on ClipWin where another program puts the text asked of it.
    Atom Transfer = 0;
    // Set once the clipboard store refers to this object, which must then withdraw it before it
    // goes.
    bool SharesClipboard = false;
    // The program's own clipboard contents by format; they count only while ClipWin owns the
    // selection.
    std::map<UINT, AnsiString> ClipData;

    // The last press that could begin a double click; a LastButton of 0 means there is none.
    Time LastPress = 0;
    unsigned int LastButton = 0;
    TPoint LastPressPos;

    ~TImpl();
    void CreateXWindow(HWND window, TX11Top& top);
    void DestroyTop(HWND window);
    void SetIdentity(Window xWindow);
    void SyncTop(HWND window);
    void Resize(HWND window, TX11Top& top, TSize size);
    void InvalidateTree(HWND root);
    void PaintMenuBar(HWND window, TX11Top& top);
    void Present();
    void Handle(XEvent& event);
    void Key(XKeyEvent& event, bool down);
    void Button(XButtonEvent& event, bool down);
    void Motion(XMotionEvent& event);
    void Configure(HWND window, TX11Top& top);
    void PostMouse(UINT message, HWND root, TPoint local, WPARAM keys);
    HWND WindowAt(HWND root, TPoint screen) const;
    HWND RootOf(HWND window) const { return GetAncestor(window, GA_ROOT); }
    void AnswerSelection(const XSelectionRequestEvent& request);
    // Asks the server on each call, since another program can take the selection at any moment.
    bool OwnsClipboard() const { return XGetSelectionOwner(Dpy, Clipboard) == ClipWin; }
    std::optional<AnsiString> ReadClipboardText();
};

namespace {

// The platform clipboard on the desktop's: what the program copies is offered to other programs as text, and
// text other programs copied is read in the code page.
class TX11Clipboard : public TClipboardStore {
public:
    // Keeps a reference, so the store must be gone before the implementation is; ~TImpl sees to
    // that.
    explicit TX11Clipboard(TX11Backend::TImpl& impl) : m_impl(impl) {}
    // Drops the data but keeps the selection: until someone else claims it, Get finds nothing and
    // requests for text are refused.
    void Clear() override { m_impl.ClipData.clear(); }
    void Set(UINT format, const AnsiString& data) override
    {
        m_impl.ClipData[format] = data;
        // Claimed again with each format. From then on Get answers from ClipData, and other
        // programs' requests arrive in Handle.
        XSetSelectionOwner(m_impl.Dpy, m_impl.Clipboard, m_impl.ClipWin, CurrentTime);
        XFlush(m_impl.Dpy);
    }
    std::optional<AnsiString> Get(UINT format) const override
    {
        // The program's own data must come from memory: ReadClipboardText handles no
        // SelectionRequest while it waits, so asking itself would run into the time limit.
        if (m_impl.OwnsClipboard()) {
            const auto it = m_impl.ClipData.find(format);
            return it == m_impl.ClipData.end() ? std::nullopt : std::optional<AnsiString>(it->second);
        }
        // Other programs' data is fetched as text alone.
        if (format != CF_TEXT)
            return std::nullopt;
        return m_impl.ReadClipboardText();
    }

private:
    TX11Backend::TImpl& m_impl;
};

} // namespace

TX11Backend::TImpl::~TImpl()
{
    // The order matters from here on: the store refers to this object, device contexts draw into
    // the buffers, input contexts belong to the input method, and all of these need the
    // connection, which closes after them.
    if (SharesClipboard)
        SetClipboardStore(nullptr);
    Paints.clear();
    // DestroyTop erases the entry, so the first one is a new one each time round.
    while (!Tops.empty())
        DestroyTop(Tops.begin()->first);
    if (Shape)
        XFreeCursor(Dpy, Shape);
    if (Im)
        XCloseIM(Im);
    if (Dpy)
        XCloseDisplay(Dpy);
    if (WakeRead >= 0)
        close(WakeRead);
    if (WakeWrite >= 0)
        close(WakeWrite);
}

void TX11Backend::TImpl::CreateXWindow(HWND window, TX11Top& top)
{
    const TPoint origin = TopOrigin(window);
    top.Size = TopSize(window);
    top.MenuHeight = MenuBarHeight(window);
    XSetWindowAttributes attributes{};
    // The window manager leaves such a window alone: no frame, no placing of its own.
    attributes.override_redirect = IsPopup(window) ? True : False;
    attributes.event_mask = kEventMask;
    attributes.background_pixel = WhitePixel(Dpy, ScreenNo);
    top.XWin = XCreateWindow(Dpy, Root, origin.X, origin.Y, static_cast<unsigned>(top.Size.cx),
                             static_cast<unsigned>(top.Size.cy), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWEventMask | CWBackPixel, &attributes);
    // Entered before events are read again, since Handle drops those of unknown windows.
    ByX[top.XWin] = window;
    // With this protocol the close box sends a message that Handle turns into SC_CLOSE; without it
    // the window manager may cut the whole connection.
    XSetWMProtocols(Dpy, top.XWin, &WmDelete, 1);
    XSizeHints hints{};
    // Marks place and size as the user's choice, which window managers tend to respect instead of
    // placing the window themselves.
    hints.flags = USPosition | USSize;
    hints.x = origin.X;
    hints.y = origin.Y;
    hints.width = top.Size.cx;
    hints.height = top.Size.cy;
    XSetWMNormalHints(Dpy, top.XWin, &hints);
    SetIdentity(top.XWin);
    // A dialog stays above the window it belongs to: its owner's, else the window active when it opened.
    HWND owner = GetWindow(window, GW_OWNER);
    // The owner may have no X window, for one if it was never visible; the active window then
    // stands in.
    if (owner == 0 || Tops.count(RootOf(owner)) == 0)
        owner = GetActiveWindow();
    // The hint needs another window that has an X window. Pop-ups go without it, as the window
    // manager does not handle them.
    if (owner && RootOf(owner) != window && Tops.count(RootOf(owner)) != 0 && !IsPopup(window))
        XSetTransientForHint(Dpy, top.XWin, Tops[RootOf(owner)].XWin);
    if (Shape)
        XDefineCursor(Dpy, top.XWin, Shape);
    // The plainest style: the program offers no area for text being composed or for the method's
    // status.
    if (Im)
        top.Ic = XCreateIC(Im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, top.XWin,
                           XNFocusWindow, top.XWin, nullptr);
    if (top.Ic) {
        long filter = 0;
        XGetICValues(top.Ic, XNFilterEvents, &filter, nullptr);
        // XSelectInput replaces the mask, so the events the input method wants are added to the
        // program's own.
        XSelectInput(Dpy, top.XWin, kEventMask | filter);
    }
    // The X window copies its visual from the root, which uses the screen's default one, so the
    // cairo surface must name the same.
    Visual* visual = DefaultVisual(Dpy, ScreenNo);
    top.Screen = cairo_xlib_surface_create(Dpy, top.XWin, visual, top.Size.cx, top.Size.cy);
    top.Buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, top.Size.cx, top.Size.cy);
    // Filled at once, so a copy made before the first painting shows the button face and not
    // black.
    cairo_t* cr = cairo_create(top.Buffer);
    cairo_set_source_rgb(cr, kFaceRed, kFaceGreen, kFaceBlue);
    cairo_paint(cr);
    cairo_destroy(cr);
}

// Which program the window belongs to, for the window manager and tools: WM_CLASS by the program's name and
// _NET_WM_PID (with WM_CLIENT_MACHINE, set with the title).
void TX11Backend::TImpl::SetIdentity(Window xWindow)
{
    std::string name = ProgramFileName();
    // "/opt/app/tool" gives "tool". Without a slash the search gives npos, and npos + 1 wraps to
    // 0, which keeps the whole name.
    name = name.substr(name.find_last_of('/') + 1);
    if (name.empty())
        name = "yruk27c";
    XClassHint classHint{};
    classHint.res_name = name.data();
    classHint.res_class = name.data();
    XSetClassHint(Dpy, xWindow, &classHint);
    // Xlib takes 32-bit property items as an array of long, even where long has 64 bits, so the
    // variable must be a long.
    const long pid = static_cast<long>(getpid());
    XChangeProperty(Dpy, xWindow, NetWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    // The last byte is held back and stays zero, because a name cut to fit may come without its
    // end.
    if (gethostname(host, sizeof host - 1) == 0) {
        XTextProperty machine{};
        char* hostName = host;
        if (XStringListToTextProperty(&hostName, 1, &machine) != 0) {
            XSetWMClientMachine(Dpy, xWindow, &machine);
            XFree(machine.value);
        }
    }
}

void TX11Backend::TImpl::DestroyTop(HWND window)
{
    // Does nothing for a window without an X window, so WindowDestroyed can call it for children
    // too.
    const auto it = Tops.find(window);
    if (it == Tops.end())
        return;
    TX11Top& top = it->second;
    // Paints still open on this window go first, since they draw into its buffer. An EndPaint that
    // comes later finds no entry and returns.
    for (auto p = PaintRoots.begin(); p != PaintRoots.end();) {
        if (p->second == window) {
            Paints.erase(p->first);
            p = PaintRoots.erase(p);
        } else {
            ++p;
        }
    }
    if (top.Ic)
        XDestroyIC(top.Ic);
    if (top.Screen)
        cairo_surface_destroy(top.Screen);
    if (top.Buffer)
        cairo_surface_destroy(top.Buffer);
    if (top.XWin) {
        // Events still queued for this X window then find no owner, and Handle drops them.
        ByX.erase(top.XWin);
        XDestroyWindow(Dpy, top.XWin);
    }
    Tops.erase(it);
    XFlush(Dpy);
}

void TX11Backend::TImpl::SyncTop(HWND window)
{
    const bool visible = IsWindowVisible(window);
    auto it = Tops.find(window);
    if (it == Tops.end()) {
        // The X window is made when the window is first visible; hiding it later just unmaps it.
        if (!visible)
            return;
        it = Tops.emplace(window, TX11Top{}).first;
        CreateXWindow(window, it->second);
    }
    TX11Top& top = it->second;
    // Sent when it differs from the last one sent. The first call fills the older text properties,
    // the second gives _NET_WM_NAME the plain UTF-8.
    if (std::string title = AnsiToUtf8(GetWindowText(window)); title != top.Title) {
        Xutf8SetWMProperties(Dpy, top.XWin, title.c_str(), nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        XChangeProperty(Dpy, top.XWin, NetWmName, Utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        top.Title = std::move(title);
    }
    const TSize size = TopSize(window);
    // Runs during Syncing too: when the user drags the frame, the buffer must still follow.
    if (size.cx != top.Size.cx || size.cy != top.Size.cy)
        Resize(window, top, size);
    // A bar that comes or goes moves the client area within the buffer: from 0 to 20, everything
    // below it lands 20 pixels lower and must repaint.
    if (top.MenuHeight != MenuBarHeight(window)) {
        top.MenuHeight = MenuBarHeight(window);
        top.BarDirty = true;
        InvalidateTree(window);
    }
    // While Syncing, the display already has this place and size; sending them back could fight
    // the window manager during a drag.
    if (!Syncing) {
        const TPoint origin = TopOrigin(window);
        XMoveResizeWindow(Dpy, top.XWin, origin.X, origin.Y, static_cast<unsigned>(size.cx),
                          static_cast<unsigned>(size.cy));
        // On a window already mapped, XMapRaised just raises it.
        if (visible)
            XMapRaised(Dpy, top.XWin);
        else
            XUnmapWindow(Dpy, top.XWin);
    }
    XFlush(Dpy);
}

// A new back buffer of the size keeps what the old one showed; everything repaints.
void TX11Backend::TImpl::Resize(HWND window, TX11Top& top, TSize size)
{
    cairo_surface_t* buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.cx, size.cy);
    cairo_t* cr = cairo_create(buffer);
    cairo_set_source_rgb(cr, kFaceRed, kFaceGreen, kFaceBlue);
    cairo_paint(cr);
    // The old picture stays at the top left. Growing from 200 to 300 wide leaves 100 columns in
    // the face colour until the windows repaint.
    cairo_set_source_surface(cr, top.Buffer, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(top.Buffer);
    top.Buffer = buffer;
    top.Size = size;
    top.BarDirty = true;
    // Cairo does not notice that an X window changed size; without this call it would clip to the
    // old one.
    cairo_xlib_surface_set_size(top.Screen, size.cx, size.cy);
    InvalidateTree(window);
}

// The form paints its menu bar (WM_NCPAINT) at the top of the back buffer.
void TX11Backend::TImpl::PaintMenuBar(HWND window, TX11Top& top)
{
    // Cleared before the message goes out, so a MenuBarChanged raised during the painting is kept
    // for the next Present.
    top.BarDirty = false;
    TDeviceContext dc(std::make_unique<TCairoBackend>(top.Buffer, top.Size), nullptr);
    dc.IntersectClip(Rect(0, 0, top.Size.cx, top.MenuHeight));
    // Here wParam carries the device context's handle, and lParam the bar's width and height.
    SendMessage(window, WM_NCPAINT, static_cast<WPARAM>(dc.Handle()), MakeLParam(top.Size.cx, top.MenuHeight));
    static_cast<TCairoBackend&>(dc.Backend()).Flush();
    // Present tests Dirty right after this call, so the bar reaches the screen in the same pass.
    top.Dirty = true;
}

void TX11Backend::TImpl::InvalidateTree(HWND root)
{
    // Children are separate entries in the set, so each is invalidated on its own.
    for (const HWND window : Windows) {
        if (IsWindow(window) && RootOf(window) == root)
            InvalidateRect(window, nullptr, true);
    }
}

void TX11Backend::TImpl::Present()
{
    bool any = false;
    for (auto& [window, top] : Tops) {
        if (top.BarDirty && top.Mapped && top.MenuHeight > 0)
            PaintMenuBar(window, top);
        // An unmapped window keeps its Dirty mark, and its picture is copied once it is mapped.
        if (!top.Dirty || !top.Mapped)
            continue;
        cairo_surface_flush(top.Buffer);
        cairo_t* cr = cairo_create(top.Screen);
        cairo_set_source_surface(cr, top.Buffer, 0, 0);
        // Replaces the screen's pixels instead of blending over them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(top.Screen);
        top.Dirty = false;
        any = true;
    }
    // One flush serves the whole pass, and none is sent when nothing changed.
    if (any)
        XFlush(Dpy);
}

void TX11Backend::TImpl::AnswerSelection(const XSelectionRequestEvent& request)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Older programs may name no property; by convention the target's name then serves as one.
    reply.property = request.property ? request.property : request.target;
    const auto text = ClipData.find(CF_TEXT);
    if (request.target == Targets) {
        const Atom offered[] = {Targets, Utf8String, XA_STRING};
        // Atoms go as 32-bit items, which Xlib reads as an array of long-sized Atom values.
        XChangeProperty(Dpy, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
    } else if ((request.target == Utf8String || request.target == XA_STRING) && text != ClipData.end()) {
        // CF_TEXT data ends at its first zero byte, which other programs do not expect. Without
        // one, find gives npos and the whole text goes.
        const AnsiString bytes = text->second.substr(0, text->second.find('\0'));
        const std::string utf8 = AnsiToUtf8(bytes);
        XChangeProperty(Dpy, request.requestor, reply.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    } else {
        // A property of 0 is the refusal. It is still sent, because the asking program waits for
        // some answer.
        reply.property = 0;
    }
    // With no event mask the event goes to the program that created the asking window.
    XSendEvent(Dpy, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(Dpy);
}

// Asks the owner for UTF-8 text and waits for its answer (a program that never answers costs two seconds).
std::optional<AnsiString> TX11Backend::TImpl::ReadClipboardText()
{
    if (XGetSelectionOwner(Dpy, Clipboard) == 0)
        return std::nullopt;
    // Removes a leftover of an earlier transfer, so it cannot be taken for this answer.
    XDeleteProperty(Dpy, ClipWin, Transfer);
    XConvertSelection(Dpy, Clipboard, Utf8String, Transfer, ClipWin, CurrentTime);
    XFlush(Dpy);
    XEvent event;
    // 200 rounds of at most 10 ms each make up the two seconds.
    for (int round = 0; round < 200; ++round) {
        // Takes just the answer out of the queue; other events stay there for PumpEvents.
        if (XCheckTypedWindowEvent(Dpy, ClipWin, SelectionNotify, &event)) {
            // The owner could not supply UTF-8 text.
            if (event.xselection.property == 0)
                return std::nullopt;
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long remaining = 0;
            unsigned char* data = nullptr;
            // The length counts 32-bit units, so up to 64 MiB are read. True deletes the property
            // once it has been read to its end.
            if (XGetWindowProperty(Dpy, ClipWin, Transfer, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                                   &count, &remaining, &data) != Success || !data)
                return std::nullopt;
            const std::string utf8(reinterpret_cast<const char*>(data), count);
            XFree(data);
            // CF_TEXT carries its closing zero byte, which X text lacks.
            return Utf8ToAnsi(utf8) + '\0';
        }
        pollfd fd{ConnectionNumber(Dpy), POLLIN, 0};
        poll(&fd, 1, 10);
    }
    return std::nullopt;
}

void TX11Backend::TImpl::Handle(XEvent& event)
{
    // Events of the clipboard window end here. An answer that comes after ReadClipboardText gave
    // up is dropped; SelectionClear means another program now owns the clipboard.
    if (event.xany.window == ClipWin && ClipWin != 0) {
        if (event.type == SelectionRequest)
            AnswerSelection(event.xselectionrequest);
        else if (event.type == SelectionClear)
            ClipData.clear();
        return;
    }
    // Another layout, or keys a tool bound for a moment: look-ups must see the new map.
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    // Events may still arrive for an X window that was just destroyed.
    const auto found = ByX.find(event.xany.window);
    if (found == ByX.end())
        return;
    const HWND window = found->second;
    TX11Top& top = Tops[window];
    switch (event.type) {
    // The buffer still holds the picture, so no window has to paint.
    case Expose: top.Dirty = true; break;
    case MapNotify:
        top.Mapped = true;
        top.Dirty = true;
        // ActiveChanged skips a window that is not mapped yet, as X gives focus just to viewable
        // windows; the focus is set here instead.
        if (GetActiveWindow() == window && !IsPopup(window))
            XSetInputFocus(Dpy, top.XWin, RevertToParent, CurrentTime);
        break;
    case UnmapNotify: top.Mapped = false; break;
    case ConfigureNotify: Configure(window, top); break;
    case FocusIn:
        if (top.Ic)
            XSetICFocus(top.Ic);
        // Modifiers released while another program had the keyboard would stay down.
        for (const Word key : {VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU,
                               VK_RMENU})
            SetKeyDown(key, false);
        // A disabled window, such as a form under a modal dialog, is not activated. Syncing keeps
        // ActiveChanged from sending the focus straight back.
        if (GetActiveWindow() != window && !IsPopup(window) && IsWindowEnabled(window)) {
            Syncing = true;
            SetActiveWindow(window);
            Syncing = false;
        }
        break;
    case FocusOut:
        if (top.Ic)
            XUnsetICFocus(top.Ic);
        break;
    case KeyPress: Key(event.xkey, true); break;
    case KeyRelease: Key(event.xkey, false); break;
    case ButtonPress: Button(event.xbutton, true); break;
    case ButtonRelease: Button(event.xbutton, false); break;
    case MotionNotify: Motion(event.xmotion); break;
    case LeaveNotify:
        // The pointer went to another window (not a grab's passing leave, nor into a child of this one).
        if (event.xcrossing.mode == NotifyNormal && event.xcrossing.detail != NotifyInferior)
            PostMessage(window, WM_MOUSELEAVE, 0, 0);
        break;
    case ClientMessage:
        // The window manager's close box: the form decides (its Close runs OnCloseQuery and OnClose).
        if (event.xclient.message_type == WmProtocols && static_cast<Atom>(event.xclient.data.l[0]) == WmDelete &&
            EnabledChain(window))
            PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    default: break;
    }
}

// The window manager moved or sized the window: the window system follows.
void TX11Backend::TImpl::Configure(HWND window, TX11Top& top)
{
    int x = 0;
    int y = 0;
    Window child = 0;
    // The event's own coordinates may be relative to a frame the window manager put around the
    // window; translating the corner to the root gives its true screen place.
    XTranslateCoordinates(Dpy, top.XWin, Root, 0, 0, &x, &y, &child);
    XWindowAttributes attributes{};
    XGetWindowAttributes(Dpy, top.XWin, &attributes);
    const TPoint origin = TopOrigin(window);
    const TSize size = TopSize(window);
    // The echo of the program's own move or resize ends here.
    if (origin.X == x && origin.Y == y && size.cx == attributes.width && size.cy == attributes.height)
        return;
    TRect outer;
    GetWindowRect(window, outer);
    // What the in-memory frame adds around client area and bar. With a client area of 300 by 200,
    // a bar of 20 and an outer size of 308 by 246, it is 8 and 26.
    const Integer frameX = outer.Width() - size.cx;
    const Integer frameY = outer.Height() - size.cy;
    Syncing = true;
    // Adds the frame back: with a frame of 8 and 26, an X window of 400 by 320 makes the outer
    // size 408 by 346. The place is shifted by the distance from outer corner to X window in the
    // same way.
    SetWindowPos(window, 0, x - (origin.X - outer.Left), y - (origin.Y - outer.Top), attributes.width + frameX,
                 attributes.height + frameY, SWP_NOZORDER | SWP_NOACTIVATE);
    Syncing = false;
}

void TX11Backend::TImpl::Key(XKeyEvent& event, bool down)
{
    std::string text;
    KeySym sym = 0;
    // Just a press yields text; a release passes on the key alone.
    if (down) {
        char buffer[64];
        Status status = 0;
        const auto owner = ByX.find(event.window);
        const auto top = owner == ByX.end() ? Tops.end() : Tops.find(owner->second);
        const XIC ic = top == Tops.end() ? nullptr : top->second.Ic;
        int length = ic ? Xutf8LookupString(ic, &event, buffer, sizeof buffer, &sym, &status)
                        : XLookupString(&event, buffer, sizeof buffer, &sym, nullptr);
        // The length is then the number of bytes needed, and the same event can be looked up again
        // with enough room.
        if (ic && status == XBufferOverflow) {
            text.resize(static_cast<size_t>(length));
            length = Xutf8LookupString(ic, &event, text.data(), length, &sym, &status);
        } else if (length > 0) {
            text.assign(buffer, static_cast<size_t>(length));
        }
        // Just these two statuses mean that the buffer holds text.
        if (ic && status != XLookupChars && status != XLookupBoth)
            text.clear();
        // Without an input method the buffer is Latin-1: control characters stay, the rest comes from the symbol.
        if (!ic && !(text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x20))
            text = Utf8OfKeySym(sym);
    }
    const AnsiString chars = text.empty() ? AnsiString{} : Utf8ToAnsi(text);
    // An input method's committed text carries no key.
    const Word key = event.keycode == 0 ? 0 : VirtualKeyOf(XLookupKeysym(&event, 0));
    if (key == 0) {
        for (const char c : chars) {
            TMsg message;
            message.message = WM_CHAR;
            // Each byte of the code page is one message. The cast keeps bytes from 0x80 up
            // positive: 0xE9 arrives as 233.
            message.wParam = static_cast<unsigned char>(c);
            message.lParam = 1;
            PostInput(message);
        }
        return;
    }
    const TShiftState shift = ShiftOf(event.state);
    // With Ctrl or Alt the class library derives the control characters itself.
    const bool plain = !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
    PostKeyInput(key, down, shift, plain ? chars : AnsiString{});
}

// The window under the pointer in this X window: in-memory windows of other forms may overlap it.
HWND TX11Backend::TImpl::WindowAt(HWND root, TPoint screen) const
{
    // Goes down one level at a time, converting the screen point for each window, until no deeper
    // child lies there. A point outside the root gives the root itself.
    HWND target = root;
    for (;;) {
        TPoint point = screen;
        ScreenToClient(target, point);
        const HWND child = ChildWindowFromPoint(target, point);
        if (child == 0 || child == target)
            return target;
        target = child;
    }
}

void TX11Backend::TImpl::PostMouse(UINT message, HWND root, TPoint local, WPARAM keys)
{
    const TPoint topOrigin = TopOrigin(root);
    // Local coordinates count from the X window's corner, menu bar included; the screen point is
    // common ground for all windows.
    const TPoint screen{topOrigin.X + local.X, topOrigin.Y + local.Y};
    // A press on the menu bar opens its menu; the form tracks it from there.
    if (GetCapture() == 0 && local.Y < MenuBarHeight(root)) {
        if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && EnabledChain(root))
            PostMessage(root, WM_NCLBUTTONDOWN, HTMENU, MakeLParam(screen.X, screen.Y));
        return;
    }
    TMsg m;
    m.message = message;
    m.wParam = keys;
    m.pt = screen;
    // With a capture, the target and client point are left unset and just the screen point goes
    // along.
    if (GetCapture() == 0) {
        const HWND target = WindowAt(root, screen);
        // A disabled window, or one inside a disabled parent, gets no mouse message.
        if (!EnabledChain(target)) {
            DropInput(m);
            return;
        }
        TPoint client = screen;
        ScreenToClient(target, client);
        m.hwnd = target;
        m.lParam = MakeLParam(client.X, client.Y);
    }
    PostInput(m);
}

void TX11Backend::TImpl::Button(XButtonEvent& event, bool down)
{
    const HWND root = ByX[event.window];
    WPARAM keys = MouseKeysOf(event.state);
    // X reports a wheel notch as a press and release of button 4 (up) or 5 (down); the press alone
    // counts.
    if (event.button == Button4 || event.button == Button5) {
        if (!down)
            return;
        // One notch in the units of WM_MOUSEWHEEL, positive for up.
        const Integer delta = event.button == Button4 ? 120 : -120;
        // The wheel turns what lies under the pointer (the capture's window while one holds the mouse), and
        // the focus when the pointer is over none of this window's controls.
        const TPoint topOrigin = TopOrigin(root);
        HWND target = GetCapture() ? GetCapture() : WindowAt(root, {topOrigin.X + event.x, topOrigin.Y + event.y});
        if (!target || target == root || !EnabledChain(target))
            target = GetFocus();
        if (target) {
            TMsg m;
            m.hwnd = target;
            m.message = WM_MOUSEWHEEL;
            // The keys go in the low word, the turn in the high word.
            m.wParam = MakeWParam(static_cast<Integer>(keys), delta);
            const TPoint screen{topOrigin.X + event.x, topOrigin.Y + event.y};
            m.pt = screen;
            // Wheel messages carry the screen point, unlike the other mouse messages, which carry
            // the client point.
            m.lParam = MakeLParam(screen.X, screen.Y);
            PostInput(m);
        }
        return;
    }
    // Rows follow X's numbering of the buttons: left, middle, right. Columns are press, release
    // and double click.
    static const UINT messages[3][3] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                                        {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK},
                                        {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK}};
    static const WPARAM buttonKeys[3] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
    // Further buttons, such as sideways wheels, have no message here.
    if (event.button < Button1 || event.button > Button3)
        return;
    const unsigned int index = event.button - Button1;
    // The state is as it was before the event.
    keys = down ? keys | buttonKeys[index] : keys & ~buttonKeys[index];
    UINT message = messages[index][down ? 0 : 1];
    if (down) {
        const bool doubled = event.button == LastButton && event.time - LastPress < kDoubleClickMs &&
                             std::abs(event.x - LastPressPos.X) <= kDoubleClickDistance &&
                             std::abs(event.y - LastPressPos.Y) <= kDoubleClickDistance;
        if (doubled) {
            message = messages[index][2];
            // The pair is used up: quick presses at 0, 200 and 400 ms give press, double click,
            // press.
            LastButton = 0;
        } else {
            LastButton = event.button;
            LastPress = event.time;
            LastPressPos = {event.x, event.y};
        }
    }
    PostMouse(message, root, {event.x, event.y}, keys);
}

void TX11Backend::TImpl::Motion(XMotionEvent& event)
{
    // Only the last of a run of moves matters.
    XEvent next;
    while (XCheckTypedWindowEvent(Dpy, event.window, MotionNotify, &next))
        event = next.xmotion;
    PostMouse(WM_MOUSEMOVE, ByX[event.window], {event.x, event.y}, MouseKeysOf(event.state));
}

// ---- TX11Backend --------------------------------------------------------------------------------------------------

std::unique_ptr<TX11Backend> TX11Backend::Open(const AnsiString& displayName)
{
    // A null name lets Xlib take the display from the environment.
    Display* dpy = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!dpy)
        return nullptr;
    // The handler holds for the whole process, not just for this connection.
    XSetErrorHandler(IgnoreXError);
    auto impl = std::make_unique<TImpl>();
    // From here on the implementation owns the connection and closes it in its destructor.
    impl->Dpy = dpy;
    impl->ScreenNo = DefaultScreen(dpy);
    impl->Root = RootWindow(dpy, impl->ScreenNo);
    impl->WmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    impl->WmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    impl->NetWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
    impl->NetWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    impl->Utf8String = XInternAtom(dpy, "UTF8_STRING", False);
    // Held keys repeat as presses alone, as they do on the desktop the class library was made for.
    XkbSetDetectableAutoRepeat(dpy, True, nullptr);
    // The locale must be settled first: both the modifiers and the input method are bound to the
    // one current at the call.
    PrepareInputLocale();
    XSetLocaleModifiers("");
    impl->Im = XOpenIM(dpy, nullptr, nullptr, nullptr);
    impl->Clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    impl->Targets = XInternAtom(dpy, "TARGETS", False);
    impl->Transfer = XInternAtom(dpy, "YR_CLIPBOARD", False);
    // Never mapped: it exists to own the selection and receive transfers.
    impl->ClipWin = XCreateSimpleWindow(dpy, impl->Root, -10, -10, 1, 1, 0, 0, 0);
    int pipeEnds[2];
    // Without the pipe, waiting still works through the connection and the time limit, but Wake
    // has no effect.
    if (pipe(pipeEnds) == 0) {
        impl->WakeRead = pipeEnds[0];
        impl->WakeWrite = pipeEnds[1];
        // Non-blocking at both ends: the draining loop in PumpEvents must stop at an empty pipe,
        // and Wake must not hang on a full one.
        for (const int end : pipeEnds)
            fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    auto backend = std::unique_ptr<TX11Backend>(new TX11Backend(std::move(impl)));
    backend->SetScreenSize({DisplayWidth(dpy, backend->m->ScreenNo), DisplayHeight(dpy, backend->m->ScreenNo)});
    return backend;
}

TX11Backend::TX11Backend(std::unique_ptr<TImpl> impl) : m(std::move(impl))
{
}

// Defined here because TImpl must be complete to be destroyed; its destructor does the releasing.
TX11Backend::~TX11Backend() = default;

void TX11Backend::WindowCreated(HWND window)
{
    // Children are recorded too, although they get no X window: painting clips around them and
    // repainting looks them up.
    m->Windows.insert(window);
    if (IsTopLevel(window))
        m->SyncTop(window);
}

void TX11Backend::WindowDestroyed(HWND window)
{
    m->Windows.erase(window);
    m->ChildPlaces.erase(window);
    m->DestroyTop(window);
}

void TX11Backend::WindowChanged(HWND window)
{
    if (!IsWindow(window))
        return;
    if (IsTopLevel(window)) {
        m->SyncTop(window);
        return;
    }
    // A child that moved, sized, showed or hid uncovers its parent's pixels.
    TRect place;
    GetWindowRect(window, place);
    const bool visible = IsWindowVisible(window);
    auto& last = m->ChildPlaces[window];
    // A change that moves nothing and shows or hides nothing causes no repainting here.
    if (last.first == place && last.second == visible)
        return;
    last = {place, visible};
    if (const HWND parent = GetParent(window))
        InvalidateRect(parent, nullptr, true);
    // Its own pixels in the buffer stay where it was: it and what it holds paint again.
    InvalidateRect(window, nullptr, true);
    // IsChild reaches deeper levels too, whose pixels also lie at the old place.
    for (const HWND other : m->Windows) {
        if (IsWindow(other) && IsChild(window, other))
            InvalidateRect(other, nullptr, true);
    }
}

void TX11Backend::MenuBarChanged(HWND window)
{
    const auto it = m->Tops.find(window);
    // Just a mark; the next Present paints the bar if the window is mapped and has one.
    if (it != m->Tops.end())
        it->second.BarDirty = true;
}

void TX11Backend::ActiveChanged(HWND window)
{
    // During Syncing the display itself gave the focus, so it needs no request.
    if (m->Syncing || window == 0)
        return;
    const auto it = m->Tops.find(m->RootOf(window));
    if (it == m->Tops.end() || !it->second.Mapped || IsPopup(it->first))
        return;
    XRaiseWindow(m->Dpy, it->second.XWin);
    XSetInputFocus(m->Dpy, it->second.XWin, RevertToParent, CurrentTime);
    XFlush(m->Dpy);
}

// The capture follows the pointer outside the program's windows too (a drop-down closes on a click elsewhere).
void TX11Backend::CaptureChanged(HWND window)
{
    // A null window means that the capture ended, and the pointer is let go. So it is for a window
    // that is not mapped, since X cannot grab for it.
    const auto it = window ? m->Tops.find(m->RootOf(window)) : m->Tops.end();
    if (it == m->Tops.end() || !it->second.Mapped) {
        XUngrabPointer(m->Dpy, CurrentTime);
    } else {
        // With True for owner events, moves and clicks over the program's own windows are still
        // reported to those; others go to the grabbing window.
        XGrabPointer(m->Dpy, it->second.XWin, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
    }
    XFlush(m->Dpy);
}

void TX11Backend::CursorChanged(Integer cursor)
{
    const Cursor shape = XCreateFontCursor(m->Dpy, CursorShapeOf(cursor));
    // The windows get the new shape before the old one is freed. X windows made later pick it up
    // from Shape.
    for (auto& [window, top] : m->Tops)
        XDefineCursor(m->Dpy, top.XWin, shape);
    if (m->Shape)
        XFreeCursor(m->Dpy, m->Shape);
    m->Shape = shape;
    XFlush(m->Dpy);
}

// A window paints into its top-level window's back buffer, moved to its place and clipped to what of it shows:
// inside every parent, and not under its visible children.
HDC TX11Backend::BeginPaint(HWND window)
{
    const HWND root = m->RootOf(window);
    const auto it = m->Tops.find(root);
    // Without an X window there is no buffer to paint into, and the caller gets 0.
    if (it == m->Tops.end())
        return 0;
    TX11Top& top = it->second;
    auto dc = std::make_unique<TDeviceContext>(std::make_unique<TCairoBackend>(top.Buffer, top.Size), nullptr);
    const TPoint rootOrigin = TopOrigin(root);
    const TPoint origin = ClientOrigin(window);
    // Counted from the X window's corner, so the menu bar is included: a client area at (110, 150)
    // in an X window at (100, 100) starts at (10, 50).
    dc->SetOrigin({origin.X - rootOrigin.X, origin.Y - rootOrigin.Y});
    // Ends with the root, whose client area excludes the menu bar, so no window paints over the
    // bar.
    for (HWND area = window; area; area = area == root ? 0 : GetParent(area)) {
        const TPoint areaOrigin = ClientOrigin(area);
        const TSize size = ClientSize(area);
        dc->IntersectClip(Bounds(areaOrigin.X - origin.X, areaOrigin.Y - origin.Y, size.cx, size.cy));
    }
    for (const HWND child : m->Windows) {
        if (!IsWindow(child) || IsTopLevel(child) || GetParent(child) != window || !IsWindowVisible(child))
            continue;
        TRect rect;
        GetWindowRect(child, rect);
        // The child's outer rectangle is cut out, so its frame and scroll bars are kept as well.
        dc->ExcludeClip(Rect(rect.Left - origin.X, rect.Top - origin.Y, rect.Right - origin.X, rect.Bottom - origin.Y));
    }
    // Taken first, because the pointer is empty once it has moved into the map.
    const HDC handle = dc->Handle();
    m->Paints[handle] = std::move(dc);
    m->PaintRoots[handle] = root;
    return handle;
}

// A child window's frame and scroll bars paint into the back buffer from the window's corner, clipped to the
// window and to what of it shows inside every parent.
HDC TX11Backend::GetWindowDC(HWND window)
{
    const HWND root = m->RootOf(window);
    const auto it = m->Tops.find(root);
    // A top-level window gets none, because the window manager draws its frame.
    if (it == m->Tops.end() || window == root)
        return 0;
    TX11Top& top = it->second;
    auto dc = std::make_unique<TDeviceContext>(std::make_unique<TCairoBackend>(top.Buffer, top.Size), nullptr);
    const TPoint rootOrigin = TopOrigin(root);
    TRect rect;
    GetWindowRect(window, rect);
    const TPoint origin = rect.TopLeft();
    dc->SetOrigin({origin.X - rootOrigin.X, origin.Y - rootOrigin.Y});
    dc->IntersectClip(Rect(0, 0, rect.Width(), rect.Height()));
    // Starts at the parent: the window's own client area would cut away the very frame to be
    // painted.
    for (HWND area = GetParent(window); area; area = area == root ? 0 : GetParent(area)) {
        const TPoint areaOrigin = ClientOrigin(area);
        const TSize size = ClientSize(area);
        dc->IntersectClip(Bounds(areaOrigin.X - origin.X, areaOrigin.Y - origin.Y, size.cx, size.cy));
    }
    const HDC handle = dc->Handle();
    m->Paints[handle] = std::move(dc);
    m->PaintRoots[handle] = root;
    return handle;
}

void TX11Backend::EndPaint(HWND, HDC dc)
{
    const auto it = m->PaintRoots.find(dc);
    // Covers the 0 of a refused BeginPaint and contexts that DestroyTop already removed.
    if (it == m->PaintRoots.end())
        return;
    // The drawing must have reached the buffer before Present copies it, and the context goes only
    // after that.
    if (auto& paints = m->Paints[dc])
        static_cast<TCairoBackend&>(paints->Backend()).Flush();
    m->Tops[it->second].Dirty = true;
    m->Paints.erase(dc);
    m->PaintRoots.erase(it);
}

void TX11Backend::ShareClipboard()
{
    SetClipboardStore(std::make_unique<TX11Clipboard>(*m));
    // Tells ~TImpl to withdraw the store, which refers to it.
    m->SharesClipboard = true;
}

void TX11Backend::Beep()
{
    XBell(m->Dpy, 0);
    XFlush(m->Dpy);
}

bool TX11Backend::PumpEvents()
{
    if (m->WakeRead >= 0) {
        char drained[64];
        // Several calls of Wake collapse into one; bytes left behind would make the next poll
        // return at once.
        while (read(m->WakeRead, drained, sizeof drained) > 0) {
        }
    }
    // Shows what was painted since the last call, even when no event is waiting; the second call
    // below shows what the events changed.
    m->Present();
    bool any = false;
    while (XPending(m->Dpy) > 0) {
        XEvent event;
        XNextEvent(m->Dpy, &event);
        any = true;
        // The input method keeps the events it uses for composing. They still count as activity.
        if (XFilterEvent(&event, 0))
            continue;
        m->Handle(event);
    }
    m->Present();
    return any;
}

// Waits at most a tick: the loop's idle work that waits for time to pass (a hint after its pause) gets its turn.
bool TX11Backend::WaitForInput()
{
    // Work already at hand must not wait for the poll.
    if (PumpEvents() || QueuedMessageCount() > 0)
        return true;
    pollfd fds[2] = {{ConnectionNumber(m->Dpy), POLLIN, 0}, {m->WakeRead, POLLIN, 0}};
    // Wakes for the next timer of the loop at the latest.
    const Integer timer = NextTimerDue();
    // A timer due in 30 ms limits the wait to 30, one due in 250 ms to 100; a negative value means
    // no timer and also gives 100. Without a pipe just the connection is watched.
    poll(fds, m->WakeRead >= 0 ? 2 : 1, timer >= 0 ? std::min<int>(timer, kIdleTickMs) : kIdleTickMs);
    PumpEvents();
    return true;
}

void TX11Backend::Wake()
{
    if (m->WakeWrite < 0)
        return;
    const char byte = 1;
    // The result does not matter: when the pipe is full, the poll wakes up anyway.
    [[maybe_unused]] const auto written = write(m->WakeWrite, &byte, 1);
}

unsigned long TX11Backend::XWindowOf(HWND window) const
{
    const auto it = m->Tops.find(window);
    // Just top-level windows that have been visible have one; a child gives 0.
    return it == m->Tops.end() ? 0 : it->second.XWin;
}

bool TX11Backend::IsMapped(HWND window) const
{
    const auto it = m->Tops.find(window);
    // True once the server has confirmed the mapping, not as soon as it was requested.
    return it != m->Tops.end() && it->second.Mapped;
}

bool InstallDisplayBackendIfAvailable()
{
    const char* display = std::getenv("DISPLAY");
    // Without a display named in the environment no connection is tried, and the window system
    // keeps the backend it has.
    if (!display || !*display)
        return false;
    auto backend = TX11Backend::Open();
    if (!backend)
        return false;
    // Must come before the backend is handed over, since the pointer is empty after the move.
    backend->ShareClipboard();
    SetWindowBackend(std::move(backend));
    return true;
}
