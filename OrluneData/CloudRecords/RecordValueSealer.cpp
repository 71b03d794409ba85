#include "OrluneData/CloudRecords/RecordValueSealer.hpp"

#include "Core/Base/Base64.hpp"
#include "Core/Base/CHandle.hpp"
#include "Core/Base/SecureRandom.hpp"
#include "Core/Base/Sha256.hpp"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace orlune {

namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

using CipherContext = CHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace

RecordValueSealer::Key RecordValueSealer::randomKey() {
    Key key{};
    secureRandomBytes(key.data(), key.size());
    return key;
}

std::string RecordValueSealer::keyText(const Key& key) {
    return base64Encoded(key);
}

std::optional<RecordValueSealer::Key> RecordValueSealer::keyFromText(std::string_view text) {
    const auto bytes = base64Decoded(text);
    if (!bytes || bytes->size() != Key().size()) {
        return std::nullopt;
    }
    Key key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

std::string RecordValueSealer::keyID() const {
    std::string input = "orlune.note-key-id";
    input += '\x01';
    input.append(reinterpret_cast<const char*>(key_.data()), key_.size());
    return sha256Hex(input).substr(0, 16);
}

std::string RecordValueSealer::seal(std::string_view plaintext,
                                    std::string_view associatedData) const {
    std::vector<std::uint8_t> out(kNonceSize + plaintext.size() + kTagSize);
    secureRandomBytes(out.data(), kNonceSize);
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(), out.data()) &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytesOf(associatedData),
                          static_cast<int>(associatedData.size())) &&
        EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &length, bytesOf(plaintext),
                          static_cast<int>(plaintext.size())) &&
        EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + length, &length) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            out.data() + kNonceSize + plaintext.size());
    if (!ok) {
        throw std::runtime_error("cannot seal a record value");
    }
    return base64Encoded(out);
}

std::optional<std::string> RecordValueSealer::open(std::string_view sealed,
                                                   std::string_view associatedData) const {
    auto bytes = base64Decoded(sealed);
    if (!bytes || bytes->size() < kNonceSize + kTagSize) {
        return std::nullopt;
    }
    const std::size_t cipherSize = bytes->size() - kNonceSize - kTagSize;
    std::string plain(cipherSize, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok =
        ctx &&
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(), bytes->data()) &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytesOf(associatedData),
                          static_cast<int>(associatedData.size())) &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                          bytes->data() + kNonceSize, static_cast<int>(cipherSize)) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                            bytes->data() + kNonceSize + cipherSize) &&
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length,
                            &length) > 0;
    if (!ok) {
        return std::nullopt;
    }
    return plain;
}

} // namespace orlune
