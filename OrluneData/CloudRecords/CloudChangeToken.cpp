#include "OrluneData/CloudRecords/CloudChangeToken.hpp"

namespace orlune {

namespace {

void put(std::vector<std::uint8_t>& out, std::int64_t value) {
    const auto u = static_cast<std::uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(u >> shift));
    }
}

std::int64_t get(const std::vector<std::uint8_t>& in, std::size_t at) {
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        u = (u << 8) | in[at + i];
    }
    return static_cast<std::int64_t>(u);
}

} // namespace

std::vector<std::uint8_t> CloudChangeToken::bytes() const {
    std::vector<std::uint8_t> out;
    out.reserve(16);
    put(out, epoch);
    put(out, sequence);
    return out;
}

std::optional<CloudChangeToken> CloudChangeToken::parse(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != 16) {
        return std::nullopt;
    }
    return CloudChangeToken{get(bytes, 0), get(bytes, 8)};
}

} // namespace orlune
