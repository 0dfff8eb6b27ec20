// The display backend for an X11 desktop. Top-level windows become X windows (pop-ups without a caption open
// override-redirect, so lists and menus float above the form without window-manager frames); each paints
// into a back buffer through the Cairo canvas backend, which is copied to the screen when the program waits
// for input. X key and mouse events become queued input in the class library's virtual-key codes; typed text
// comes from the input method (UTF-8) converted to the user-interface code page. The X clipboard backs the
// platform clipboard. Xlib stays inside the .cpp files: its names collide with the platform's.
#pragma once

#include "platform/ui/WindowBackend.h"

#include <memory>

class TX11Backend : public TWindowBackend {
public:
    // A backend on the named display (empty: $DISPLAY); null when the display cannot be opened.
    static std::unique_ptr<TX11Backend> Open(const AnsiString& displayName = {});
    ~TX11Backend() override;
    TX11Backend(const TX11Backend&) = delete;
    TX11Backend& operator=(const TX11Backend&) = delete;

    bool HasDisplay() const override { return true; }
    void WindowCreated(HWND window) override;
    void WindowDestroyed(HWND window) override;
    void WindowChanged(HWND window) override;
    void ActiveChanged(HWND window) override;
    void MenuBarChanged(HWND window) override;
    void CaptureChanged(HWND window) override;
    void CursorChanged(Integer cursor) override;
    HDC BeginPaint(HWND window) override;
    void EndPaint(HWND window, HDC dc) override;
    HDC GetWindowDC(HWND window) override;
    void Beep() override;
    bool WaitForInput() override;
    void Wake() override;

    // Backs the platform clipboard with the desktop's (the CLIPBOARD selection) while this backend lives.
    void ShareClipboard();

    // Shows what was painted and takes the events the display sent so far, without waiting; answers whether
    // any came.
    bool PumpEvents();
    // The X window showing a top-level window; 0 while it has none.
    unsigned long XWindowOf(HWND window) const;
    // Whether that X window is on screen (the server mapped it).
    bool IsMapped(HWND window) const;

    struct TImpl;

private:
    explicit TX11Backend(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> m;
};

// Installs the X11 backend when DISPLAY names a display that answers, and answers whether it did. The host
// calls it at start-up; nothing else picks a display, so tests and batch runs stay headless.
bool InstallDisplayBackendIfAvailable();
