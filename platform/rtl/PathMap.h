// The path service: file names in settings and in the system's code are Windows style; every file routine
// turns them into Linux paths here, and only here.
//
// Windows name -> Linux path (MapPath):
//   - "\" and "/" both separate folders; repeated separators count as one ("C:\Client\\Log" is fine).
//   - "X:\rest" (and the drive-relative "X:rest") lies in the drive's folder: SetDriveRoot, else the
//     environment variable YR_DRIVE_X (UTF-8 Linux folder), else <data root>/drives/x (lower-case letter).
//   - A name starting with a separator and no drive is an absolute Linux path ("/tmp/x", "\tmp\x").
//     Network names ("\\server\share") are not supported: they read as "/server/share".
//   - Other names are relative to the current folder ("..\Data").
//   - Each component that exists is found without regard to case (an existing "Log" answers "LOG"; an exact
//     match wins, then the first in byte order); components that do not exist keep their spelling.
//   - The name is AnsiString bytes in the ANSI code page; the result is UTF-8 for the Linux calls.
//
// Linux path -> Windows name (ToWindowsPath), for the places that build names from pieces and show them:
//   a path inside a drive's folder becomes "X:\..."; any other path keeps its text with "/" written "\"
//   ("/tmp/x" -> "\tmp\x"), which MapPath turns back into the same Linux path.
#pragma once

#include "platform/rtl/System.h"

#include <string>
#include <string_view>

struct stat;

std::string MapPath(const AnsiString& fileName);
// MapPath, with what stat says of the path it maps to (exists false where there is nothing there): one look at the
// file system for a name that was mapped before.
std::string MapPathAndStat(const AnsiString& fileName, struct stat& info, bool& exists);
AnsiString ToWindowsPath(const AnsiString& fileName);

// The Linux folder of drive letter (A..Z, either case); SetDriveRoot with an empty folder restores the default.
std::string DriveRoot(char drive);
void SetDriveRoot(char drive, const std::string& utf8Folder);
void ResetDriveRoots();

// The case rule of names of files, profile sections and keys, and registry keys: equal keys mean the same
// name. Upper-cased UTF-16 code unit by code unit, as the Windows file system compares.
WideString NameKey(std::string_view ansiName);
WideString NameKeyUtf8(std::string_view utf8Name);
bool SameName(std::string_view ansiA, std::string_view ansiB);

// The file system's names and the system's names (UTF-8 <-> ANSI code page).
AnsiString FromSystemPath(const std::string& utf8Path);
