#pragma once

#include "Core/Base/CHandle.hpp"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace orlune::testsupport {

// A self-signed certificate for 127.0.0.1 with its key, made at run time (P-256, valid from an
// hour ago for a day), so that no key lives in the repository. The TLS loopback server presents
// it; a transport trusts it through its loopback certificate authority.
class TestCertificate {
public:
    // Throws std::runtime_error when OpenSSL cannot make it.
    TestCertificate();

    X509* certificate() const { return certificate_.get(); }
    EVP_PKEY* key() const { return key_.get(); }
    // The certificate in PEM form.
    const std::string& pem() const { return pem_; }

private:
    CHandle<EVP_PKEY, EVP_PKEY_free> key_;
    CHandle<X509, X509_free> certificate_;
    std::string pem_;
};

} // namespace orlune::testsupport
