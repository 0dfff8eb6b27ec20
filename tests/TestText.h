// Texts in tests: UTF-8 as scripts, logs and the database hold it (narrow literals are compiled to GB bytes), and
// lines joined as a file or a failure message shows them.
#pragma once

#include <string>
#include <vector>

inline std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
