// The application server's TLS certificate: a self-signed one made for a host name, with its key, and the
// settings that name them on both sides of the connection.
#pragma once

#include "platform/rtl/SysUtils.h"

#include <string>
#include <vector>

// Writes a new key (P-256, readable by its owner only) and a certificate signed with it for host (a name or a
// numeric address), valid for ten years, both PEM, to the Linux paths given. Raises Exception naming the cause.
void MakeSelfSignedCertificate(const AnsiString& host, const std::string& certificatePath,
                               const std::string& keyPath);

// Makes the server's certificate for host (TlsCertificate.pem, TlsKey.pem in the server folder, named in
// TarvenorS.ini [AppServer] TlsCertificate and TlsKey) and the clients' copy of it (TlsTrust.pem in the client
// folder, named in TarvenorC.ini [Server Information] TlsTrust). Answers what it wrote, one line each.
std::vector<std::string> SetUpServerCertificate(const AnsiString& host);
