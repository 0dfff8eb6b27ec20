// The daily alert logs and the exception report, plain text files in the installation's "Log" folder.
// Every call opens, appends one line and closes, so a log is complete after each call; a line that cannot be
// written is skipped and nothing is raised.
#pragma once

#include "platform/rtl/System.h"

class Exception;

// Appends "[time] Text" to "Alert_<Name>_<stamp>[.log]"; Period "M" stamps by month, "Y" by year, else by day.
Boolean WriteAlertLog(const AnsiString& Name, const AnsiString& Text, const AnsiString& Period = "D");

// Writes a report block for E (may be null), the procedure where it happened and a note of the programmer's.
void LogErrorInfo(const Exception* E, const AnsiString& ProcName, const AnsiString& ProgrammerMessage);

// Appends "[date time] Text" to today's exception report.
Boolean WriteAlertLine(const AnsiString& Text);

// The base folder of the exception report (never empty).
AnsiString GetAlertBasePath();
