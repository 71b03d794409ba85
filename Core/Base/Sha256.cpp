/*
 * Bytes are hashed with OpenSSL's EVP interface, in one call or piece by piece, and both ways end
 * in the same hex formatter. The incremental hasher initialises its context on construction, takes
 * any number of updates and gives its digest once. A null context marks a hasher that can no
 * longer be used.
 */
#include "Core/Base/Sha256.hpp"

#include "Core/Base/CHandle.hpp"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace orlune {
namespace {

std::string hexDigits(const unsigned char* digest, unsigned int length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // The high nibble goes first: 0xAF gives "af".
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0F]);
    }
    return out;
}

} // namespace

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
            1 ||
        length != 32) {
        throw std::runtime_error("SHA-256 digest failed");
    }
    return hexDigits(digest.data(), length);
}

// Defined here so that the header needs no OpenSSL types.
struct Sha256Hasher::Context {
    CHandle<EVP_MD_CTX, EVP_MD_CTX_free> md;
};

Sha256Hasher::Sha256Hasher()
    : context_(std::make_unique<Context>()) {
    context_->md.reset(EVP_MD_CTX_new());
    if (!context_->md || EVP_DigestInit_ex(context_->md.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 digest failed");
    }
}

// These are defaulted where Context is complete, because destroying the unique_ptr needs its full
// type.
Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher&&) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&&) noexcept = default;

void Sha256Hasher::update(const void* data, std::size_t size) {
    // A moved-from hasher has no context_, a finished one has no md; both are refused.
    if (!context_ || !context_->md) {
        throw std::logic_error("the SHA-256 hasher has finished");
    }
    // An empty piece changes nothing and may carry a null pointer, so it skips OpenSSL.
    if (size > 0 && EVP_DigestUpdate(context_->md.get(), data, size) != 1) {
        throw std::runtime_error("SHA-256 digest failed");
    }
}

std::string Sha256Hasher::finalHex() {
    if (!context_ || !context_->md) {
        throw std::logic_error("the SHA-256 hasher has finished");
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    const bool ok = EVP_DigestFinal_ex(context_->md.get(), digest.data(), &length) == 1;
    // Released before the result is checked, so a failed finish also ends the hasher.
    context_->md.reset();
    if (!ok || length != 32) {
        throw std::runtime_error("SHA-256 digest failed");
    }
    return hexDigits(digest.data(), length);
}

} // namespace orlune
