// Runs a shell command line as a user would type it; its exit status and what it wrote (stdout and stderr).
#pragma once

#include <array>
#include <cstdio>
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
