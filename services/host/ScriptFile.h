// A script of user actions for the host, as text: one step a line, words separated by blanks, a word with blanks
// in double quotes (\" \\ \n \r \t inside), "#" to the line's end a comment. Texts are UTF-8 as written; the
// runner converts them to the user interface's code page. README.md ("Scripting the host") lists the steps.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Controls.h"

#include <string>
#include <vector>

// A script that cannot be read: Message names the file and line.
YR_DECLARE_EXCEPTION(EScriptError, Exception);

enum class TScriptAction {
    Key,        // key KEY                  press a key with its modifiers ("Ctrl+S", "Shift+Tab", "F2")
    Type,       // type TEXT                type text into the focused control
    Click,      // click NAME               click a control, tool button or menu item
    Focus,      // focus NAME               move the focus to a control
    Cell,       // cell GRID ROW|current FIELD  make a grid cell current
    Link,       // link GRID ROW|current FIELD  make a grid cell current and Ctrl+click it (follow its link)
    Title,      // title GRID FIELD         click a grid column's title
    Column,     // column GRID FIELD        write a grid column's texts, top to bottom, to the log
    SetText,    // set NAME TEXT            set a control's text
    Answer,     // answer BUTTON            the next message box is answered with the button
    Dialog,     // dialog RESULT            the next modal dialog closes with the modal result
    File,       // file PATH                the next file dialog chooses the file
    InDialog,   // in-dialog STEP...        the step runs in the next modal dialog that waits
    Pick,       // pick KIND [VALUE...]     the next pick window of the kind answers the values (none: cancel)
    Popup,      // popup PATH               the next pop-up menu chooses the item of the caption path
    ExecAnswer, // exec-answer N|data-root  the host answers N to ExecWork from now on, or as the data root says
    Snapshot,   // snapshot FILE            write the window as a PNG file
    Wait,       // wait                     let queued messages and idle work run
    Close,      // close                    close the window as its close box does
    Echo        // echo TEXT                write the text to the log
};

struct TScriptStep {
    TScriptAction Action = TScriptAction::Wait;
    Integer Line = 0;               // 1-based line in the script
    std::string Source;             // the step as written (UTF-8), for the log
    std::vector<std::string> Words; // the arguments, unquoted (UTF-8)
    // Key: the key and its modifiers.
    Word Key = 0;
    TShiftState Shift;
    // Cell: the row (from 1, the first row below the titles); 0 for "current", the row the grid is on.
    Integer Row = 0;
    // Answer and Dialog: the modal result (ID*/mr*); Answer may name a button instead (Words[0]).
    Integer Result = 0;
    // InDialog: the one step to run there.
    std::vector<TScriptStep> Inner;
};

struct TScript {
    std::string Name; // the file name, for messages
    std::vector<TScriptStep> Steps;
};

// Reads a script; raises EScriptError "<name>:<line>: <problem>" for the first line that is wrong.
TScript ParseScript(const std::string& text, const std::string& name);
TScript LoadScript(const std::string& fileName);

// "Ctrl+Shift+F2", "Esc", "#112" (a virtual-key number): true when the text names a key.
bool ParseKey(const std::string& text, Word& key, TShiftState& shift);
// "OK", "Cancel", "Yes", "No", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll" or a number: the modal
// result; -1 when the text names none.
Integer ParseModalResult(const std::string& text);
// The name of a modal result or button id ("OK", ...), its number when it has no name, "none" for 0.
AnsiString ModalResultName(Integer result);
