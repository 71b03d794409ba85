#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orlune {

// An image an image generator produced: its encoded bytes and their media type as the provider
// reported it. Equal when bytes and media type are equal.
struct GeneratedImage {
    std::vector<std::uint8_t> data;
    std::string mimeType;

    bool operator==(const GeneratedImage&) const = default;
};

} // namespace orlune
