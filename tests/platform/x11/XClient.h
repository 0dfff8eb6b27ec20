// What the tests ask of the X server directly, kept apart from the platform headers (Xlib's names collide).
#pragma once

#include <atomic>
#include <string>
#include <vector>

// Whether a client can connect to the display.
bool DisplayAnswers(const std::string& display);
// Sends the window manager's close request (WM_DELETE_WINDOW) to the window.
void SendCloseRequest(const std::string& display, unsigned long window);
// Binds spare key codes to the key symbols (Unicode ones such as U+68C0 too) for good, so tools can press them.
void BindSpareKeys(const std::string& display, const std::vector<unsigned long>& symbols);
// Another program's side of the clipboard: reads the CLIPBOARD selection as UTF-8 text (empty when nobody
// offers text), or offers UTF-8 text until stop is set.
std::string ReadClipboardUtf8(const std::string& display);
void OfferClipboardUtf8(const std::string& display, const std::string& text, const std::atomic<bool>& stop,
                        std::atomic<bool>& offered);
// The colour ($RRGGBB) the server shows at a point of a window.
unsigned long PixelAt(const std::string& display, unsigned long window, int x, int y);
// Whether the window bypasses the window manager (override-redirect).
bool IsOverrideRedirect(const std::string& display, unsigned long window);
