#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orlune {

// A change-feed position of the record services here: the zone's epoch (new at every creation
// of the zone, so positions of a deleted zone expire) and the last sequence number read. Sent
// as 16 bytes, both numbers big-endian.
struct CloudChangeToken {
    std::int64_t epoch = 0;
    std::int64_t sequence = 0;

    std::vector<std::uint8_t> bytes() const;
    // None for anything that is not 16 bytes.
    static std::optional<CloudChangeToken> parse(const std::vector<std::uint8_t>& bytes);
};

} // namespace orlune
