// For tests that run programs as a user would: a shell command line with its exit status and what it wrote
// (stdout and stderr), and a temporary folder removed with everything in it (TempFolder.h).
#pragma once

#include "TempFolder.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

struct TShellResult {
    int ExitCode = -1;
    std::string Output;
};

inline TShellResult Shell(const std::string& command)
{
    TShellResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    size_t read = 0;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.Output.append(buffer.data(), read);
    const int status = pclose(pipe);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

