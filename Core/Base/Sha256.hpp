#pragma once

#include <string>
#include <string_view>

namespace orlune {

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits, most significant nibble first. Pure;
// any thread. Throws std::runtime_error only if OpenSSL cannot compute a digest at all.
std::string sha256Hex(std::string_view bytes);

} // namespace orlune
