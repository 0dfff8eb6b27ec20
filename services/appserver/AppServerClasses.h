// The classes of the application-server library and how other code reaches them: by the class registry
// (ClassRegistry.ini names this library and its entry DllGetAutoObject), or registered in the process (the
// daemon, and tests that link the library).
#pragma once

#include "platform/rtl/ActiveX.h"
#include "platform/rtl/System.h"

extern const char* const AppServerProgID;    // "WiqIS01S.Class1"
extern const char* const AppServerClassID;
extern const char* const LookupServerProgID; // "TebrolS.Class1"
extern const char* const LookupServerClassID;

// Registers both classes with this process's class registry.
void RegisterAppServerClasses();

// The library's entry: a new object for either ProgID (one reference for the caller), null for any other.
extern "C" IDispatch* DllGetAutoObject(const char* progID);
