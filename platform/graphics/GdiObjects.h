// Fonts, brushes and pens made by the CreateXxx calls, kept by handle until DeleteObject, and the handle
// numbers of device contexts. Handles are small integers; a deleted or unknown one is simply not found.
#pragma once

#include "platform/graphics/DrawState.h"
#include "platform/graphics/WinGDI.h"

#include <optional>

struct TGdiObject {
    enum TKind { Font, Brush, Pen };
    TKind Kind = Font;
    TFontSpec FontSpec;
    TBrushSpec BrushSpec;
    TPenSpec PenSpec;
    bool Permanent = false;  // stock and system-colour objects survive DeleteObject
};

// Selecting one of these gives a canvas its own TFont, TBrush or TPen back.
constexpr HGDIOBJ kOwnFontHandle = 1;
constexpr HGDIOBJ kOwnBrushHandle = 2;
constexpr HGDIOBJ kOwnPenHandle = 3;

HGDIOBJ AddGdiObject(const TGdiObject& object);
std::optional<TGdiObject> FindGdiObject(HGDIOBJ handle);
bool RemoveGdiObject(HGDIOBJ handle);
// A fresh handle number for a device context.
std::uintptr_t NewHandleNumber();
