// One run of the host: loads the module library, hands its controller the host object, drives the controller's
// protocol, runs the window (and the script, when one is given) until the window is gone, and writes the event
// log, one event a line, UTF-8:
//   notify <code>                       a notification from the controller (256 created ... 304 destroyed)
//   ExecWork ... / CallHelp ... / Pick ...  the host object's own lines
//   msgbox ... / dialog ... / error ...     what the user was shown (ScriptUser.h)
//   > <step> / snapshot ... / script-error ...  the script (ScriptRunner.h)
//   result <ResultCode> <ResultValue>   once the form is gone
// README.md ("Scripting the host") describes the script and the log.
#pragma once

#include "platform/rtl/System.h"

#include <optional>
#include <string>

struct THostSessionOptions {
    std::string User;
    std::string Company;
    std::string Database;
    std::string Module;          // the module library; empty: YRUK27C.so beside the program
    Integer Mode = 0;
    Integer Rights = 255;
    std::optional<std::string> StartKey;
    bool Modal = false;
    bool Display = false;        // use the display when it answers (never with a script)
    std::optional<Integer> DependencyVersion;
    std::string Script;          // the script file; empty: none
    std::string SnapshotFolder;  // where snapshots go; without a script the window is written there once
    std::string LogFile;         // empty: stdout
    std::string PasswordFile;    // the log-in password's file (ServerLogIn.h); empty: YR_PASSWORD or ask
};

// Answers the exit status: 0 when the window ran and closed (with a script: and every step ran), 1 when the
// module could not be run, the user not logged in at the server, or a step failed or never ran, 2 when the script cannot be read or the log not
// written. Raises what the module raises while it creates its window.
int RunHostSession(const THostSessionOptions& options);
