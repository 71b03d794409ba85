#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// Standard base64 (RFC 4648 alphabet with "+" and "/", "=" padding). Pure; any thread.

// The padded encoding of `bytes`.
std::string base64Encoded(std::span<const std::uint8_t> bytes);

// The bytes of a padded base64 text, or nothing when the text is not exactly that: its length
// is not a multiple of four, or it holds any character outside the alphabet (white space and
// line breaks included) or padding anywhere but in the last two places. Strict on purpose:
// OpenSSL's decoder skips white space and yields the padding as zero bytes.
std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text);

} // namespace orlune
