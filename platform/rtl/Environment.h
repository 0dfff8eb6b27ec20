// The process's surroundings: data root, module and program paths, user and computer names, the temporary
// folder and environment variables. Every answer can be overridden for tests; ResetEnvironment drops them all.
//
// Names come back as AnsiString (bytes in the ANSI code page), as the system sees them; Linux paths stay in
// Linux form ("/home/u/.local/share/yruk27c"). Setters that take a Linux folder take it in UTF-8, as the
// command line and the Linux environment give it.
#pragma once

#include "platform/rtl/System.h"

#include <optional>
#include <string>

// The data root holds every file of an installation (registry hive, settings, client and server folders,
// databases, the folders standing in for drive letters). Chosen by, in order: SetDataRoot (the programs'
// command-line option), the environment variable YR_DATA_ROOT, "$XDG_DATA_HOME/yruk27c", "~/.local/share/yruk27c".
void SetDataRoot(const std::string& utf8Folder); // empty: back to the environment and the default
AnsiString DataRoot();
std::string DataRootUtf8();

// The file of the loaded module that holds address (dladdr); the running program for the main executable.
AnsiString GetModuleFileNameOf(const void* address);
// The file of a module handle from dlopen; nullptr means the running program.
AnsiString GetModuleFileName(void* moduleHandle);
void SetModuleFileNameOverride(const AnsiString& fileName); // empty: ask the loader again

// The running program's full file name (/proc/self/exe). A hosted run's program path contains "PARVIK".
AnsiString ProgramFileName();
void SetProgramFileName(const AnsiString& fileName); // empty: ask the system again

// The logon user name and the computer name.
AnsiString GetUserName();
void SetUserName(const AnsiString& name);
AnsiString GetComputerName();
void SetComputerName(const AnsiString& name);

// The temporary folder with a trailing "/": TMPDIR, else /tmp.
AnsiString GetTempPath();
void SetTempPath(const AnsiString& folder);

// Environment variables, with a process-local overlay: SetEnvironmentVariable shadows the real environment
// (std::nullopt hides a variable) without touching it, so tests stay independent of each other.
AnsiString GetEnvironmentVariable(const AnsiString& name);
bool EnvironmentVariableExists(const AnsiString& name);
void SetEnvironmentVariable(const AnsiString& name, std::optional<AnsiString> value);

// Drops every override above (data root, paths, names, variables, and the path service's drive folders).
void ResetEnvironment();
