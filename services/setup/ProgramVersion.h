#pragma once
// What each program prints for --version: its name and the version of the build (YR_VERSION, set by CMake).
#include <cstdio>

inline int PrintProgramVersion(const char* program)
{
    std::printf("%s %s\n", program, YR_VERSION);
    return 0;
}
