// The application server's own log: one line per event worth keeping (refused connections, failed calls,
// the daemon's start and stop), appended to "AppServer_<yyyymmdd>.log" in the server folder's Log folder under
// the data root. Written in UTF-8, since it is read on Linux. Never holds passwords or record contents.
#pragma once

#include "platform/rtl/System.h"

// Appends "[yyyy-mm-dd hh:nn:ss] text" (text in the ANSI code page). Safe from any thread; a log that cannot be
// written is passed over, so logging never fails a call.
void AppServerLog(const AnsiString& text);

// Raises Exception naming the Linux path and the cause when today's log cannot be written (the daemon's start).
void CheckAppServerLog();

// Also copies every line to standard error (the daemon in the foreground).
void SetAppServerLogEcho(bool echo);
