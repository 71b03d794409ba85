#include "Cleanup/Images/ImageHeaderReader.hpp"

#include <array>
#include <cstring>

namespace orlune {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::array<std::uint8_t, 8> kPNGSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t bigEndian32(Bytes b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

std::uint16_t bigEndian16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

bool isChunkType(Bytes b, std::size_t at) {
    for (std::size_t i = 0; i < 4; ++i) {
        const auto c = b[at + i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

bool chunkTypeIs(Bytes b, std::size_t at, const char* type) {
    return std::memcmp(b.data() + at, type, 4) == 0;
}

ImageHeaderReader::Summary readPNG(Bytes b) {
    ImageHeaderReader::Summary summary;
    std::size_t at = kPNGSignature.size();
    bool first = true;
    bool sawImageData = false;
    std::size_t frames = 1;
    while (b.size() - at >= 8) {
        const std::uint32_t length = bigEndian32(b, at);
        if (length > 0x7FFFFFFFu || !isChunkType(b, at + 4)) {
            return summary;
        }
        const std::size_t type = at + 4;
        const std::size_t data = at + 8;
        if (b.size() - data < std::size_t{length} + 4) {
            return summary;
        }
        if (first) {
            if (!chunkTypeIs(b, type, "IHDR") || length != 13) {
                return summary;
            }
            summary.pixelSize =
                ImageHeaderReader::PixelSize{bigEndian32(b, data), bigEndian32(b, data + 4)};
            first = false;
        } else if (chunkTypeIs(b, type, "acTL") && length == 8 && !sawImageData) {
            frames = bigEndian32(b, data);
        } else if (chunkTypeIs(b, type, "IDAT")) {
            sawImageData = true;
        } else if (chunkTypeIs(b, type, "IEND")) {
            summary.complete = sawImageData;
            summary.imageCount = frames;
            return summary;
        }
        at = data + length + 4;
    }
    return summary;
}

bool isStartOfFrame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isStandalone(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// One JPEG from SOI at `at`; on success `at` ends just after its EOI.
struct JPEGImage {
    bool complete = false;
    std::optional<ImageHeaderReader::PixelSize> pixelSize;
};

JPEGImage readOneJPEG(Bytes b, std::size_t& at) {
    JPEGImage image;
    at += 2; // SOI
    bool sawScan = false;
    while (true) {
        if (at >= b.size() || b[at] != 0xFF) {
            return image;
        }
        while (at < b.size() && b[at] == 0xFF) {
            ++at;
        }
        if (at >= b.size()) {
            return image;
        }
        const std::uint8_t marker = b[at++];
        if (marker == 0xD9) {
            image.complete = sawScan && image.pixelSize.has_value();
            return image;
        }
        if (marker == 0x00 || marker == 0xD8) {
            return image;
        }
        if (isStandalone(marker)) {
            continue;
        }
        if (b.size() - at < 2) {
            return image;
        }
        const std::uint16_t length = bigEndian16(b, at);
        if (length < 2 || b.size() - at < length) {
            return image;
        }
        if (isStartOfFrame(marker) && !image.pixelSize) {
            if (length < 8) {
                return image;
            }
            image.pixelSize =
                ImageHeaderReader::PixelSize{bigEndian16(b, at + 5), bigEndian16(b, at + 3)};
        }
        at += length;
        if (marker != 0xDA) {
            continue;
        }
        // Entropy-coded data runs to the next marker that is neither a stuffed zero nor a
        // restart marker.
        sawScan = true;
        while (true) {
            if (at + 1 >= b.size()) {
                at = b.size();
                return image;
            }
            if (b[at] == 0xFF && b[at + 1] != 0x00 && !(b[at + 1] >= 0xD0 && b[at + 1] <= 0xD7)) {
                break;
            }
            ++at;
        }
    }
}

ImageHeaderReader::Summary readJPEG(Bytes b) {
    ImageHeaderReader::Summary summary;
    std::size_t at = 0;
    bool first = true;
    while (first || (b.size() - at >= 2 && b[at] == 0xFF && b[at + 1] == 0xD8)) {
        const JPEGImage image = readOneJPEG(b, at);
        if (first) {
            summary.pixelSize = image.pixelSize;
            first = false;
        }
        if (!image.complete) {
            summary.complete = false;
            return summary;
        }
        summary.complete = true;
        ++summary.imageCount;
    }
    return summary;
}

} // namespace

std::optional<ImageHeaderReader::Summary> ImageHeaderReader::read(Bytes bytes) {
    if (bytes.size() >= kPNGSignature.size() &&
        std::memcmp(bytes.data(), kPNGSignature.data(), kPNGSignature.size()) == 0) {
        return readPNG(bytes);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return readJPEG(bytes);
    }
    return std::nullopt;
}

} // namespace orlune
