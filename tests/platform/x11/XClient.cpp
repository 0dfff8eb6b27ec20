#include "XClient.h"

#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool DisplayAnswers(const std::string& display)
{
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return false;
    XCloseDisplay(dpy);
    return true;
}

void SendCloseRequest(const std::string& display, unsigned long window)
{
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, window, False, NoEventMask, &event);
    XCloseDisplay(dpy);
}

void BindSpareKeys(const std::string& display, const std::vector<unsigned long>& symbols)
{
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return;
    int low = 0;
    int high = 0;
    XDisplayKeycodes(dpy, &low, &high);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(low), high - low + 1, &perCode);
    size_t next = 0;
    for (int code = high; code >= low && next < symbols.size(); --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - low) * perCode + i] == NoSymbol;
        if (!empty)
            continue;
        KeySym bound[2] = {symbols[next], symbols[next]};
        XChangeKeyboardMapping(dpy, code, 2, bound, 1);
        ++next;
    }
    XFree(map);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

std::string ReadClipboardUtf8(const std::string& display)
{
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return {};
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const Atom property = XInternAtom(dpy, "TEST_PASTE", False);
    XConvertSelection(dpy, clipboard, utf8, property, window, CurrentTime);
    std::string text;
    XEvent event;
    for (;;) {
        XNextEvent(dpy, &event);
        if (event.type != SelectionNotify)
            continue;
        if (event.xselection.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long remaining = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                                   &remaining, &data) == Success && data) {
                text.assign(reinterpret_cast<const char*>(data), count);
                XFree(data);
            }
        }
        break;
    }
    XCloseDisplay(dpy);
    return text;
}

void OfferClipboardUtf8(const std::string& display, const std::string& text, const std::atomic<bool>& stop,
                        std::atomic<bool>& offered)
{
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return;
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    XSetSelectionOwner(dpy, clipboard, window, CurrentTime);
    XSync(dpy, False);
    offered = true;
    while (!stop) {
        if (XPending(dpy) == 0) {
            usleep(5000);
            continue;
        }
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        if (request.target == utf8) {
            XChangeProperty(dpy, request.requestor, request.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            reply.property = request.property;
        }
        XSendEvent(dpy, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(dpy);
    }
    XCloseDisplay(dpy);
}

unsigned long PixelAt(const std::string& display, unsigned long window, int x, int y)
{
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return 0;
    unsigned long pixel = 0;
    if (XImage* image = XGetImage(dpy, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
        pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XCloseDisplay(dpy);
    return pixel;
}

bool IsOverrideRedirect(const std::string& display, unsigned long window)
{
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return false;
    XWindowAttributes attributes{};
    const bool found = XGetWindowAttributes(dpy, window, &attributes) != 0;
    XCloseDisplay(dpy);
    return found && attributes.override_redirect;
}
