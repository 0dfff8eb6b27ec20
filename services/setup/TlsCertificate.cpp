#include "services/setup/TlsCertificate.h"

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/Windows.h"
#include "services/setup/DataRootLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdio>
#include <memory>

namespace {

const char* const kCertificateName = "TlsCertificate.pem";
const char* const kKeyName = "TlsKey.pem";
const char* const kTrustName = "TlsTrust.pem";

[[noreturn]] void Fail(const AnsiString& what)
{
    char text[256] = "no further detail";
    if (const unsigned long error = ERR_get_error())
        ERR_error_string_n(error, text, sizeof text);
    ERR_clear_error();
    throw Exception(what + ": " + AnsiString(text));
}

struct TFileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using TFile = std::unique_ptr<FILE, TFileClose>;

// Opens path for writing, created or emptied, with the permissions mode from the start.
TFile CreateFile(const std::string& path, mode_t mode)
{
    const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (handle < 0 || fchmod(handle, mode) != 0) {
        if (handle >= 0)
            close(handle);
        throw Exception("Cannot write " + AnsiString(path));
    }
    return TFile(fdopen(handle, "w"));
}

void AddExtension(X509* certificate, int id, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value.c_str());
    if (!extension || X509_add_ext(certificate, extension, -1) != 1) {
        X509_EXTENSION_free(extension);
        Fail("Cannot make the certificate's extensions");
    }
    X509_EXTENSION_free(extension);
}

bool IsNumericAddress(const std::string& host)
{
    in6_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

} // namespace

void MakeSelfSignedCertificate(const AnsiString& host, const std::string& certificatePath,
                               const std::string& keyPath)
{
    const std::string name = host;
    if (name.empty() || name.find_first_of(",\r\n") != std::string::npos)
        throw Exception("Invalid host name for the certificate: \"" + host + "\"");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key)
        Fail("Cannot make the key");
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!certificate)
        Fail("Cannot make the certificate");
    X509* made = certificate.get();
    X509_set_version(made, 2);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
    if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(made)))
        Fail("Cannot make the certificate's serial number");
    X509_gmtime_adj(X509_getm_notBefore(made), -60 * 60);
    X509_gmtime_adj(X509_getm_notAfter(made), 10L * 365 * 24 * 60 * 60);
    X509_NAME* subject = X509_get_subject_name(made);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(name.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(made, subject);
    X509_set_pubkey(made, key.get());
    AddExtension(made, NID_subject_alt_name, (IsNumericAddress(name) ? "IP:" : "DNS:") + name);
    AddExtension(made, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(made, NID_key_usage, "critical,digitalSignature");
    AddExtension(made, NID_ext_key_usage, "serverAuth");
    AddExtension(made, NID_subject_key_identifier, "hash");
    if (X509_sign(made, key.get(), EVP_sha256()) == 0)
        Fail("Cannot sign the certificate");

    const TFile keyFile = CreateFile(keyPath, S_IRUSR | S_IWUSR);
    if (PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        Fail("Cannot write the key " + AnsiString(keyPath));
    const TFile certificateFile = CreateFile(certificatePath, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (PEM_write_X509(certificateFile.get(), made) != 1)
        Fail("Cannot write the certificate " + AnsiString(certificatePath));
}

std::vector<std::string> SetUpServerCertificate(const AnsiString& host)
{
    const AnsiString server = ServerFolder();
    const AnsiString client = ClientFolder();
    MakeSelfSignedCertificate(host, MapPath(server + kCertificateName), MapPath(server + kKeyName));
    {
        // The clients trust this certificate alone: a copy of it in the client folder.
        std::FILE* in = std::fopen(MapPath(server + kCertificateName).c_str(), "rb");
        const TFile source(in);
        const TFile copy = CreateFile(MapPath(client + kTrustName), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
        char buffer[4096];
        for (std::size_t got; source && (got = std::fread(buffer, 1, sizeof buffer, source.get())) > 0;)
            std::fwrite(buffer, 1, got, copy.get());
    }
    TIniFile serverSettings(server + "TarvenorS.ini");
    serverSettings.WriteString("AppServer", "TlsCertificate", kCertificateName);
    serverSettings.WriteString("AppServer", "TlsKey", kKeyName);
    TIniFile clientSettings(client + "TarvenorC.ini");
    clientSettings.WriteString("Server Information", "TlsTrust", kTrustName);
    return {"made the TLS certificate for " + std::string(AnsiToUtf8(host, 936)) + ": " +
                MapPath(server + kCertificateName) + " and its key " + MapPath(server + kKeyName),
            "clients trust it through " + MapPath(client + kTrustName)};
}
