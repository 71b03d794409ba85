#include "tests/Support/Net/TestCertificate.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace orlune::testsupport {
namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    require(added == 1, "add extension");
}

} // namespace

TestCertificate::TestCertificate() {
    key_.reset(EVP_EC_gen("P-256"));
    require(key_ != nullptr, "key");

    certificate_.reset(X509_new());
    X509* cert = certificate_.get();
    require(cert != nullptr, "certificate");
    require(X509_set_version(cert, 2) == 1, "version");

    // A random serial: clients may remember certificates they saw by issuer and serial.
    unsigned char serial[16];
    require(RAND_bytes(serial, sizeof serial) == 1, "serial");
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    require(number != nullptr, "serial number");
    const bool serialSet = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
    BN_free(number);
    require(serialSet, "serial number");

    require(X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr, "not before");
    require(X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600) != nullptr, "not after");
    X509_NAME* name = X509_get_subject_name(cert);
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                                       0) == 1,
            "name");
    require(X509_set_issuer_name(cert, name) == 1, "issuer");
    require(X509_set_pubkey(cert, key_.get()) == 1, "public key");

    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert, NID_ext_key_usage, "serverAuth");
    addExtension(cert, NID_subject_key_identifier, "hash");
    addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1");
    require(X509_sign(cert, key_.get(), EVP_sha256()) > 0, "signature");

    BIO* out = BIO_new(BIO_s_mem());
    require(out != nullptr, "buffer");
    const bool written = PEM_write_bio_X509(out, cert) == 1;
    char* data = nullptr;
    const long length = BIO_get_mem_data(out, &data);
    if (written && length > 0) {
        pem_.assign(data, static_cast<std::size_t>(length));
    }
    BIO_free(out);
    require(!pem_.empty(), "PEM");
}

} // namespace orlune::testsupport
