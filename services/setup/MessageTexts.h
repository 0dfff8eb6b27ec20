// The texts of the coded messages, by kind and code, as the host's "GetMessage" answers them. Each text is a
// format string: it has a placeholder for every argument its callers always pass (a label, a bound, a text) and
// none where a caller passes no argument, so formatting never runs short of arguments. Kind "T" uses the
// text of kind "E".
#pragma once

#include <span>

struct TMessageText {
    const char* Kind; // "C", "D", "E", "I", "Q", "W"
    const char* Code; // six digits
    const char* Text; // GB text
};

std::span<const TMessageText> MessageTexts();
