// The host's log-in at the application server. With "127.0.0.1" in TarvenorC.ini the server runs in the
// process and needs none; any other address is an appserverd, which serves only connections that present a
// session ticket. The host logs the user in once: the password comes from the password file (its first line),
// else the environment variable YR_PASSWORD, else, at a display, the log-in dialog (up to three tries); the
// ticket the server answers becomes the process's (SetSessionTicket), presented by every connection the module
// and the outside components make. The password is wiped once used and never logged.
#pragma once

#include "platform/rtl/System.h"

#include <string>

constexpr const char* PasswordVariable = "YR_PASSWORD";

// False, after saying why on stderr, when the user could not be logged in.
bool LogInToServer(const AnsiString& user, const std::string& passwordFile, bool interactive);
