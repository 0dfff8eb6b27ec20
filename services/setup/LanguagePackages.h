// The language packages the installation ships: for the module's forms and for the host's coded messages, in the
// client folder's "MultiLanguage\CHS|CHT|ENG". The simplified-Chinese texts are the programs' own, the
// traditional-Chinese ones are made from them with the suite's GB to BIG5 conversion, the English ones are
// written here. Files are XML in UTF-8; the reader gives their texts in the system's code page.
#pragma once

#include "platform/rtl/System.h"

#include <string>
#include <vector>

// The package of the host's coded messages: one element per kind and code ("E000002") with the text in "Msg".
extern const char* const HostMessagePackage;

// Writes every package into the three language folders under Folder (the client folder, ending in "\"), over
// what is there. Answers what was written, one line per language (UTF-8). Raises when a file cannot be written;
// without the conversion library the traditional-Chinese packages are left out, and the answer says so.
std::vector<std::string> InstallLanguagePackages(const AnsiString& Folder);
