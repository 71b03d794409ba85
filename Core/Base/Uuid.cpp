/*
 * Identifiers are held as 16 bytes and converted to and from hyphenated hexadecimal text, two
 * digits per byte with the high nibble first. Random ones take their bytes from the secure source
 * and then have their version and variant bits fixed.
 */
#include "Core/Base/Uuid.hpp"

#include "Core/Base/SecureRandom.hpp"

namespace orlune {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isHyphenPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::random() {
    Bytes bytes;
    secureRandomBytes(bytes.data(), bytes.size());
    // The high nibble becomes the version, 4: 0xAB turns into 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become binary 10, the standard variant: 0xFF turns into 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // 36 characters less 4 hyphens leave 32 digits, which keeps nibble / 2 within the 16 bytes.
    if (text.size() != 36) {
        return std::nullopt;
    }
    Bytes bytes{};
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            continue;
        }
        const int v = hexValue(text[i]);
        if (v < 0) {
            return std::nullopt;
        }
        auto& byte = bytes[nibble / 2];
        // An even nibble sets the high half, an odd one fills the low: "E6" gives 0xE0, then 0xE6.
        byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? v << 4 : byte | v);
        ++nibble;
    }
    return Uuid(bytes);
}

std::string Uuid::uuidString() const {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // These are byte indices, not text positions: four bytes make the first eight digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(kHexDigits[bytes_[i] >> 4]);
        out.push_back(kHexDigits[bytes_[i] & 0x0F]);
    }
    return out;
}

} // namespace orlune

std::size_t std::hash<orlune::Uuid>::operator()(const orlune::Uuid& id) const noexcept {
    // FNV-1a over the bytes: stable and cheap; ids are random already.
    std::uint64_t h = 1469598103934665603ULL;
    for (const auto b : id.bytes()) {
        h = (h ^ b) * 1099511628211ULL;
    }
    return static_cast<std::size_t>(h);
}
