// Where windows appear. The window system (WinUser.h) keeps every window in memory and tells the backend what
// changed; a display backend mirrors the windows on screen and turns the user's keys and clicks into queued
// messages. Without one the backend is headless: nothing is shown and no input ever arrives by itself, so
// the user (User.h) acts whenever a loop waits.
#pragma once

#include "platform/rtl/Types.h"
#include "platform/ui/Messages.h"

#include <memory>

class TWindowBackend {
public:
    virtual ~TWindowBackend() = default;

    // True when windows are shown on a display a person sees.
    virtual bool HasDisplay() const { return false; }
    // The screen's size in pixels.
    virtual TPoint ScreenSize() const { return m_screenSize; }
    void SetScreenSize(TPoint size) { m_screenSize = size; }

    // A window was created, destroyed, or changed place, size, visibility, text or style.
    virtual void WindowCreated(HWND) {}
    virtual void WindowDestroyed(HWND) {}
    virtual void WindowChanged(HWND) {}
    // A window needs painting.
    virtual void WindowInvalidated(HWND) {}
    virtual void FocusChanged(HWND) {}
    virtual void ActiveChanged(HWND) {}
    virtual void CaptureChanged(HWND) {}
    // A window's menu bar must be drawn again (DrawMenuBar).
    virtual void MenuBarChanged(HWND) {}
    // The mouse cursor's shape changed (a TCursor value).
    virtual void CursorChanged(Integer) {}
    // The device context a window paints on between BeginPaint and EndPaint; headless nothing draws (0).
    virtual HDC BeginPaint(HWND) { return 0; }
    virtual void EndPaint(HWND, HDC) {}
    // The device context of the whole window (its non-client area included), given back with EndPaint.
    virtual HDC GetWindowDC(HWND) { return 0; }
    // A warning sound.
    virtual void Beep() {}

    // Waits until input was queued (PostInput) and answers true; false when no input can come.
    virtual bool WaitForInput() { return false; }
    // Called after a message was posted, possibly from another thread, to end a WaitForInput.
    virtual void Wake() {}

private:
    TPoint m_screenSize{1024, 768};
};

// The backend in use; headless until SetWindowBackend installs another.
TWindowBackend& WindowBackend();
// Installs a backend; null restores a fresh headless one. Install it before the first window is created.
void SetWindowBackend(std::unique_ptr<TWindowBackend> backend);
