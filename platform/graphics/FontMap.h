// Which installed font draws a face the class library names. The system's windows ask for Windows faces
// ("宋体", "SimSun", "Tahoma", "MS Sans Serif", "Arial", "Times New Roman"); a face that is installed under its own
// name is used as it is, a Chinese face is drawn with WenQuanYi Micro Hei (the font the set-up installs), a Latin
// one with an installed sans (or serif, or monospace) face, falling back to the Chinese face, which has Latin
// letters too. Names are compared without regard to case; family names in and out are UTF-8 except the face
// name asked for, which is the class library's (ANSI code page) text.
#pragma once

#include "platform/graphics/DrawState.h"

#include <string>
#include <vector>

class TFontMap {
public:
    // families: the family names installed (UTF-8).
    explicit TFontMap(std::vector<std::string> families);
    // The families fontconfig knows on this machine, read once.
    static const TFontMap& System();

    // The installed family that draws the font (UTF-8); "sans-serif" when none of the candidates is installed.
    std::string FamilyFor(const TFontSpec& font) const;
    bool Installed(const std::string& family) const;
    const std::vector<std::string>& Families() const { return m_families; }

private:
    std::vector<std::string> m_families;
};

// The family the Chinese faces are drawn with.
constexpr const char* kChineseFamily = "WenQuanYi Micro Hei";
