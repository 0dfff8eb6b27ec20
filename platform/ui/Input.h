// Keyboard and mouse input as the devices deliver it: queued messages for the focused window (keys) or the
// window under the mouse (buttons), which the message loop then handles like a person's typing and clicking.
// A display backend feeds its events through PostKeyInput and PostMouseInput; scripts and tests use the
// conveniences below, which queue and then process the messages.
#pragma once

#include "platform/ui/Controls.h"

// One key going down or up, with the modifier keys already in the state shift says. Alt without Ctrl makes
// system-key messages. chars, when given, are the characters the key types (an input method's text).
void PostKeyInput(Word key, bool down, TShiftState shift = {}, const AnsiString& chars = {});
// A mouse message at a screen point: to the window holding the capture, else the window there.
void PostMouseInput(UINT message, TPoint screen, TShiftState shift = {});

// Presses and releases the key with its modifiers, then handles the queued messages.
void PressKey(Word key, TShiftState shift = {});
// Types text: each byte as a WM_CHAR to the focused window, then handles the queued messages.
void TypeText(const AnsiString& text);
// Clicks (down and up) the button at a point of the control's client area (its centre by default), then
// handles the queued messages.
void ClickControl(TControl* control, TMouseButton button = mbLeft, TShiftState shift = {});
void ClickControlAt(TControl* control, TPoint client, TMouseButton button = mbLeft, TShiftState shift = {});
void DoubleClickControl(TControl* control);
// Moves the mouse to a point of the control's client area, then handles the queued messages.
void MoveMouseTo(TControl* control, TPoint client);
