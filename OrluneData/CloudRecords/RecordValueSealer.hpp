#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// AES-256-GCM with one key, for record values that only the client may read. A sealed text is
// standard Base64 of a random 12-byte nonce, the ciphertext and the 16-byte tag; the associated
// data binds it to its record. Pure apart from the nonce; any thread.
class RecordValueSealer {
public:
    using Key = std::array<std::uint8_t, 32>;

    explicit RecordValueSealer(const Key& key)
        : key_(key) {}

    static Key randomKey();
    // The key as padded Base64, and back (none for anything else).
    static std::string keyText(const Key& key);
    static std::optional<Key> keyFromText(std::string_view text);

    // 16 lower-case hexadecimal digits of a SHA-256 over the key: names the key in what it
    // seals (telling a value sealed with another key from a damaged one) and reveals nothing
    // of it.
    std::string keyID() const;

    // Throws std::runtime_error only if OpenSSL cannot encrypt at all.
    std::string seal(std::string_view plaintext, std::string_view associatedData) const;
    // None when the text was not sealed with this key and associated data, or was changed.
    std::optional<std::string> open(std::string_view sealed, std::string_view associatedData) const;

private:
    Key key_;
};

} // namespace orlune
