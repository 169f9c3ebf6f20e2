/*
 * Builds a throwaway certificate chain with OpenSSL and returns it as PEM text. makeTestCa creates
 * two P-256 keys, a self-signed authority and a server certificate issued by it. Each certificate
 * takes the same path: makeCert fills in the fields, addExtension adds to them, and signing comes
 * last because the signature covers everything before it. writeTempFile serves clients that take
 * certificates by file path.
 */
#include "test_tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace testsupport {
namespace {

// The free function is a template argument, so the smart pointers stay as small as raw ones. It
// must return void, which BIO_free_all does and BIO_free does not.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    // The context supplies the certificates that values such as "hash" and "keyid:always" are
    // computed from.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so the extension made here is still ours to free; -1 appends it.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate. A null issuer makes it name itself as issuer, which is why the
// subject is filled in before the issuer name is copied.
Cert makeCert(EVP_PKEY* key, const char* commonName, long serial, X509* issuer) {
    Cert cert(X509_new());
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago to a day ahead, which leaves room for small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    return cert;
}

std::string pem(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    // The data belongs to the BIO and has no terminating zero, so it is copied by length before
    // the BIO is freed.
    return std::string(data, static_cast<size_t>(n));
}

std::string pem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted and loads without a password.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(n));
}

}  // namespace

TestCa makeTestCa(const std::vector<std::string>& names) {
    // Shared by all calls: the first uses 1000 and 1001, the next 1002 and 1003. The issuer name
    // is the same each time, so serials tell the certificates apart.
    static std::atomic<long> serial{1000};
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    check(caKey && serverKey, "key");

    Cert ca = makeCert(caKey.get(), "Brightfield Test CA", serial++, nullptr);
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Needed before the server certificate is built, whose authority key identifier is copied from
    // this one.
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "sign authority");

    Cert server = makeCert(serverKey.get(), "localhost", serial++, ca.get());
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    std::string san;
    for (const auto& n : names) san += (san.empty() ? "" : ",") + n;
    addExtension(server.get(), ca.get(), NID_subject_alt_name, san);
    check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "sign server");

    return TestCa{pem(ca.get()), TlsIdentity{pem(server.get()), pem(serverKey.get())}};
}

std::string writeTempFile(const std::string& stem, const std::string& text) {
    static std::atomic<int> counter{0};
    auto path = std::filesystem::temp_directory_path() /
                (stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // path is returned. Deleting the file is up to the caller.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

}  // namespace testsupport
