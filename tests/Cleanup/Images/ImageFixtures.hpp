#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orlune::testsupport {

using ImageBytes = std::vector<std::uint8_t>;

// The chunk checksum of PNG (CRC-32), so the fixtures are well-formed files.
inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit) {
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    }
    return ~crc;
}

inline void putBigEndian32(ImageBytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline void putChunk(ImageBytes& out, const char* type, const ImageBytes& data) {
    putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian32(out, crc32(out.data() + start, out.size() - start));
}

// A PNG of the given header size with `idatBytes` of (undecoded) image data; `frames` above 1
// adds an animation control chunk. Only the structure matters to the reader.
inline ImageBytes png(std::uint32_t width, std::uint32_t height, std::size_t idatBytes = 12,
                      std::uint32_t frames = 1, bool withEnd = true) {
    ImageBytes out{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    ImageBytes header;
    putBigEndian32(header, width);
    putBigEndian32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    putChunk(out, "IHDR", header);
    if (frames > 1) {
        ImageBytes control;
        putBigEndian32(control, frames);
        putBigEndian32(control, 0);
        putChunk(out, "acTL", control);
    }
    putChunk(out, "IDAT", ImageBytes(idatBytes, 0x78));
    if (withEnd) {
        putChunk(out, "IEND", {});
    }
    return out;
}

inline void putSegment(ImageBytes& out, std::uint8_t marker, const ImageBytes& data) {
    out.push_back(0xFF);
    out.push_back(marker);
    const auto length = static_cast<std::uint16_t>(data.size() + 2);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), data.begin(), data.end());
}

// A baseline JPEG's marker structure: SOI, APP0, SOF0 of the given size, SOS, a scan holding a
// stuffed 0xFF and a restart marker, EOI.
inline ImageBytes jpeg(std::uint16_t width, std::uint16_t height, bool withFrame = true,
                       bool withEnd = true) {
    ImageBytes out{0xFF, 0xD8};
    putSegment(out, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    if (withFrame) {
        putSegment(out, 0xC0,
                   {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                    static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 1, 1,
                    0x11, 0});
    }
    putSegment(out, 0xDA, {1, 1, 0, 0, 63, 0});
    out.insert(out.end(), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0x78});
    if (withEnd) {
        out.insert(out.end(), {0xFF, 0xD9});
    }
    return out;
}

inline ImageBytes joined(ImageBytes a, const ImageBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace orlune::testsupport
