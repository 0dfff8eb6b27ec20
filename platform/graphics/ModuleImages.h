// Images a library (or the program) carries inside itself, found by resource name as the class library finds
// bitmap resources: TBitmap::LoadFromResourceName(HInstance(), "CHECK"). Each image is written in the source
// as image text, read by our own code:
//     3 2 2        the width, the height and the number of colours
//     o 808000     one line per colour: a character (not a blank) and the colour as RRGGBB
//     w FFFFFF
//     owo          one line of characters per pixel row, top row first
//     wow
// Blank lines are skipped and lines may be indented. A library registers its images once, at load:
//     YR_MODULE_IMAGE(CHECK, R"(...)");
// and they are forgotten when it unloads.
#pragma once

#include "platform/graphics/PixelBuffer.h"

#include <cstdint>
#include <string_view>

// A module: the load address of a shared library or of the program.
using HINSTANCE = std::uintptr_t;

// The module holding the address; 0 when none does.
HINSTANCE ModuleOfAddress(const void* address);

// The module of the code calling it: every library including this header has its own copy, found once per load
// of the library.
[[gnu::visibility("hidden")]] inline HINSTANCE HInstance()
{
    static const char marker = 0;
    static const HINSTANCE module = ModuleOfAddress(&marker);
    return module;
}

// Reads image text; a malformed text raises EInvalidGraphic naming the line. colors receives the palette size.
TPixelBuffer ParseImageText(std::string_view text, Integer* colors = nullptr);

// The image of that name (ignoring case) in the module; module 0 searches every module. False when missing.
bool FindModuleImage(HINSTANCE module, std::string_view name, TPixelBuffer& pixels, Integer* colors = nullptr);

// Keeps one image registered while it lives; the text is parsed (and checked) when registered.
class TModuleImageRegistration {
public:
    TModuleImageRegistration(HINSTANCE module, std::string_view name, std::string_view text);
    ~TModuleImageRegistration();
    TModuleImageRegistration(const TModuleImageRegistration&) = delete;
    TModuleImageRegistration& operator=(const TModuleImageRegistration&) = delete;

private:
    HINSTANCE m_module;
    AnsiString m_name;
};

#define YR_MODULE_IMAGE(Name, Text)                                                                                    \
    namespace {                                                                                                        \
    const TModuleImageRegistration yrModuleImage_##Name(HInstance(), #Name, Text);                                     \
    }
