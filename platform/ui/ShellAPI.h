// The shell service: "open" a document or a web address, show a file's properties. Documents open only when
// they exist and are not programs; addresses only with http or https. With a display the desktop's opener
// (xdg-open) opens them; headless they are only recorded. Every request is recorded, refused ones too.
#pragma once

#include "platform/rtl/System.h"
#include "platform/ui/WinUser.h"

#include <functional>
#include <string>
#include <vector>

using HINSTANCE = std::uintptr_t;

// Results of ShellExecute: above 32 is success.
constexpr HINSTANCE SE_ERR_FNF = 2;
constexpr HINSTANCE SE_ERR_PNF = 3;
constexpr HINSTANCE SE_ERR_ACCESSDENIED = 5;
constexpr HINSTANCE SE_ERR_NOASSOC = 31;

constexpr Cardinal SEE_MASK_INVOKEIDLIST = 0x0000000C;
constexpr Cardinal SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr Cardinal SEE_MASK_FLAG_NO_UI = 0x00000400;

struct SHELLEXECUTEINFO {
    Cardinal cbSize = sizeof(SHELLEXECUTEINFO);
    Cardinal fMask = 0;
    HWND hwnd = 0;
    AnsiString lpVerb;
    AnsiString lpFile;
    AnsiString lpParameters;
    AnsiString lpDirectory;
    Integer nShow = SW_SHOWNORMAL;
    HINSTANCE hInstApp = 0;
};

// Verbs "open" (also empty and "explore") and "properties"; a program named as the file is refused, except a
// web browser given an address as its parameters, which opens that address.
HINSTANCE ShellExecute(HWND owner, const AnsiString& operation, const AnsiString& file, const AnsiString& parameters,
                       const AnsiString& directory, Integer showCommand);
bool ShellExecuteEx(SHELLEXECUTEINFO* info);

enum class TShellAction { OpenDocument, OpenUrl, Properties };

struct TShellRequest {
    TShellAction Action = TShellAction::OpenDocument;
    AnsiString Target; // the file as given (or the address)
    bool Refused = false;
    AnsiString Reason;
};
const std::vector<TShellRequest>& ShellRequests();
void ClearShellRequests();

// Hands a document path or an address (UTF-8) to the desktop; the default runs xdg-open when the window
// backend has a display and does nothing headless.
using TShellLauncher = std::function<bool(const std::string& utf8Target)>;
void SetShellLauncher(TShellLauncher launcher); // empty restores the default
