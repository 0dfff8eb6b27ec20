// Pictures of forms without a display: a form and its controls, each painted by its own Paint through the Cairo
// backend, inside a plain desktop frame (border, caption bar, menu bar) such as a window manager would draw.
// Tests compare them with stored images; the host writes a window's picture when a script asks for one.
// Controls paint only while they show, so a form is pictured as it looks once shown.
#pragma once

#include "platform/graphics/PixelBuffer.h"
#include "platform/rtl/System.h"

class TCustomForm;

// The whole window of the form: its frame (none for a form placed inside another control) and client area.
TPixelBuffer RenderForm(TCustomForm* form);
// RenderForm written as a 24-bit PNG file; the name is the system's (ANSI code page, Windows-style names
// mapped). Raises EInOutError when the file cannot be written.
void SaveFormToPng(TCustomForm* form, const AnsiString& fileName);
