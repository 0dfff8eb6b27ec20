// How an outside component reaches the application server as a client: in this process when the client
// settings name the loopback address, else over TCP at the first server and port they name.
#pragma once

#include "platform/rtl/Variants.h"

class TComponent;

// The server object "WiqIS01S.Class1", not yet connected; a socket connection is made as a component of Owner,
// which must outlive the answer.
Variant OpenAppServer(TComponent* Owner);
// "Connect" of a server object for the user of the company, for the program: the server's answer (0 connected).
// The company's database is read from the system database; -1 when the company has none.
Integer ConnectAppServer(const Variant& Server, const AnsiString& Program, const AnsiString& User,
                         const AnsiString& Company);
