#include "platform/ui/Input.h"

#include "platform/ui/Forms.h"

namespace {

constexpr LPARAM kAltDown = 0x20000000;
constexpr LPARAM kPreviousDown = 0x40000000;
constexpr LPARAM kTransition = static_cast<LPARAM>(0x80000000u);

WPARAM MouseKeys(TShiftState shift, UINT message)
{
    WPARAM keys = 0;
    if (shift.Contains(ssShift))
        keys |= MK_SHIFT;
    if (shift.Contains(ssCtrl))
        keys |= MK_CONTROL;
    if (shift.Contains(ssLeft) || message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)
        keys |= MK_LBUTTON;
    if (shift.Contains(ssRight) || message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK)
        keys |= MK_RBUTTON;
    if (shift.Contains(ssMiddle) || message == WM_MBUTTONDOWN || message == WM_MBUTTONDBLCLK)
        keys |= MK_MBUTTON;
    return keys;
}

// Modifiers go down in the order Ctrl, Alt, Shift and up in the reverse order.
const Word kModifiers[] = {VK_CONTROL, VK_MENU, VK_SHIFT};
const TShiftStateItem kModifierStates[] = {ssCtrl, ssAlt, ssShift};

TPoint CentreOf(const TControl* control)
{
    const TRect client = control->ClientRect();
    return {client.Width() / 2, client.Height() / 2};
}

void ProcessQueued()
{
    if (Application)
        Application->ProcessMessages();
}

} // namespace

void PostKeyInput(Word key, bool down, TShiftState shift, const AnsiString& chars)
{
    const bool alt = shift.Contains(ssAlt) || key == VK_MENU;
    const bool system = (alt && !shift.Contains(ssCtrl)) || key == VK_F10;
    TMsg message;
    message.message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    message.wParam = key;
    message.lParam = 1 | (alt ? kAltDown : 0) | (down ? 0 : kPreviousDown | kTransition);
    message.Chars = chars;
    PostInput(message);
}

void PostMouseInput(UINT message, TPoint screen, TShiftState shift)
{
    TMsg m;
    m.message = message;
    m.wParam = MouseKeys(shift, message);
    m.pt = screen;
    PostInput(m);
}

void PressKey(Word key, TShiftState shift)
{
    TShiftState held;
    for (size_t i = 0; i < 3; ++i) {
        if (shift.Contains(kModifierStates[i])) {
            held.Include(kModifierStates[i]);
            PostKeyInput(kModifiers[i], true, held);
        }
    }
    PostKeyInput(key, true, shift);
    PostKeyInput(key, false, shift);
    for (size_t i = 3; i-- > 0;) {
        if (shift.Contains(kModifierStates[i])) {
            held.Exclude(kModifierStates[i]);
            PostKeyInput(kModifiers[i], false, held);
        }
    }
    ProcessQueued();
}

void TypeText(const AnsiString& text)
{
    for (char c : text) {
        TMsg message;
        message.message = WM_CHAR;
        message.wParam = static_cast<Byte>(c);
        message.lParam = 1;
        PostInput(message);
    }
    ProcessQueued();
}

void ClickControlAt(TControl* control, TPoint client, TMouseButton button, TShiftState shift)
{
    static const UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT ups[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    const TPoint screen = control->ClientToScreen(client);
    PostMouseInput(WM_MOUSEMOVE, screen, shift);
    PostMouseInput(downs[button], screen, shift);
    ProcessQueued();
    PostMouseInput(ups[button], screen, shift);
    ProcessQueued();
}

void ClickControl(TControl* control, TMouseButton button, TShiftState shift)
{
    ClickControlAt(control, CentreOf(control), button, shift);
}

void DoubleClickControl(TControl* control)
{
    const TPoint screen = control->ClientToScreen(CentreOf(control));
    PostMouseInput(WM_LBUTTONDOWN, screen);
    ProcessQueued();
    PostMouseInput(WM_LBUTTONUP, screen);
    ProcessQueued();
    PostMouseInput(WM_LBUTTONDBLCLK, screen);
    ProcessQueued();
    PostMouseInput(WM_LBUTTONUP, screen);
    ProcessQueued();
}

void MoveMouseTo(TControl* control, TPoint client)
{
    PostMouseInput(WM_MOUSEMOVE, control->ClientToScreen(client));
    ProcessQueued();
}
