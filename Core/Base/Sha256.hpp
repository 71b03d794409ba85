#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orlune {

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits, most significant nibble first. Pure;
// any thread. Throws std::runtime_error only if OpenSSL cannot compute a digest at all.
std::string sha256Hex(std::string_view bytes);

// SHA-256 over bytes that arrive in pieces (a download, a file read in chunks). One thread at a
// time; move-only. Throws std::runtime_error only if OpenSSL cannot compute a digest at all.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(Sha256Hasher&&) noexcept;
    Sha256Hasher& operator=(Sha256Hasher&&) noexcept;
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest of everything given so far, in sha256Hex's form. Ends the hasher: a later
    // update or finalHex throws std::logic_error.
    std::string finalHex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace orlune
