/*
 * Makes a self-signed certificate on disk that lasts as long as the object does. The constructor
 * creates a private directory, generates the key, fills in and signs the certificate, then writes
 * both as PEM; the destructor deletes the directory. The paths are therefore usable only while the
 * object lives, so a server or client must read them before then. A failed step that is checked
 * throws through fail().
 */
#include "support/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace skorvane::testing {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("test certificate: ") + what);
}

// Adds one extension, given in OpenSSL's configuration syntax. The certificate is passed as both
// issuer and subject because it signs itself.
void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) fail("extension");
    // The certificate takes a copy, appended at the end (-1), so ext is still freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

template <typename Write>
void write_pem(const std::string& path, Write write) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w"), std::fclose);
    if (!file || !write(file.get())) fail("write");
}

}  // namespace

TestCertificate::TestCertificate() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skorvane-cert-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) fail("temporary directory");
    dir_ = pattern;
    cert_path_ = dir_ + "/cert.pem";
    key_path_ = dir_ + "/key.pem";

    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) fail("key");
    std::unique_ptr<X509, void (*)(X509*)> cert(X509_new(), X509_free);
    if (!cert) fail("certificate");

    // Versions are encoded from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Starting an hour back tolerates a small clock difference.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    // Clients match an IP address against this entry rather than the common name.
    add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // The hash is taken from the public key, which must already be set.
    add_extension(cert.get(), NID_subject_key_identifier, "hash");
    // The signature covers the fields above, so signing comes last.
    if (!X509_sign(cert.get(), key.get(), EVP_sha256())) fail("sign");

    write_pem(key_path_, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    write_pem(cert_path_, [&](FILE* f) { return PEM_write_X509(f, cert.get()) == 1; });
}

TestCertificate::~TestCertificate() {
    // With an error code, a failed removal does not throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

}  // namespace skorvane::testing
