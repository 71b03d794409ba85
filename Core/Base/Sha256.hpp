#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orlune {

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits, most significant nibble first. Pure;
// any thread. Throws std::runtime_error only if OpenSSL cannot compute a digest at all.
std::string sha256Hex(std::string_view bytes);

// SHA-256 over bytes handed in pieces, for files too large to hold at once. One user at a time;
// move-only. Throws std::runtime_error only if OpenSSL cannot compute a digest at all.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(Sha256Hasher&&) noexcept;
    Sha256Hasher& operator=(Sha256Hasher&&) noexcept;

    void update(std::string_view bytes);
    // The digest of everything handed in, as sha256Hex writes it; the hasher is spent then.
    std::string finalHex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace orlune
