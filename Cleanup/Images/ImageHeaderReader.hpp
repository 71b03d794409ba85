#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace orlune {

// Reads the structure of PNG and JPEG bytes without decoding a pixel: whether the data are
// complete, how many images they hold and the pixel size of the first. PNG: the chunk walk from
// IHDR to IEND (an animated PNG counts its frames). JPEG: the marker walk from SOI to EOI,
// through the entropy-coded scans; a second JPEG right after the first (as multi-picture files
// have) counts as another image. Pure; any thread; bounded by the input's length.
struct ImageHeaderReader {
    ImageHeaderReader() = delete;

    struct PixelSize {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool operator==(const PixelSize&) const = default;
    };

    struct Summary {
        // Every structure up to the end marker is present and well formed.
        bool complete = false;
        std::size_t imageCount = 0;
        // Of the first image; nothing when its header is missing.
        std::optional<PixelSize> pixelSize;
        bool operator==(const Summary&) const = default;
    };

    // Nothing when the bytes do not start as a PNG or a JPEG.
    static std::optional<Summary> read(std::span<const std::uint8_t> bytes);
};

} // namespace orlune
